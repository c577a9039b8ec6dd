/*
 * Shows the open message as a recipient gets it, in a modal window with a recipient grid on top
 * and tabs for the HTML text, the plain text and the attachments. FormShow binds the grid to
 * dmProg->tDestinataires, then calls the reconstruire callback, which fills the labels and tabs
 * from outside. The navigation buttons move that same dataset. The web view is created on first
 * request, and because it makes Qt recreate the native window, exec, event and PrendreClavier work
 * together to keep the window modal, active and focused.
 */
#include "messages/ui/TfPrevisu.h"

#include "database/GrilleDestinataires.h"
#include "database/TdmProg.h"
#include "database/dataset/ModeleTableDonnees.h"
#include "shell/ApercuWeb.h"
#include "shell/ApplicationEmail.h"
#include "shell/Dbgridutils.h"
#include "shell/LigneCourante.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWindow>

TfPrevisu::TfPrevisu(QWidget* parent) : DialogueOkAnnuler(parent)
{
    setObjectName(QStringLiteral("fPrevisu"));
    setWindowTitle(QStringLiteral("Message preview"));
    setMinimumSize(300, 400);
    auto* disposition = new QVBoxLayout(this);
    auto* haut = new QHBoxLayout;
    dbgDestinataires = new QTableView;
    dbgDestinataires->setObjectName(QStringLiteral("dbgDestinataires"));
    dbgDestinataires->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgDestinataires->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgDestinataires->setMaximumHeight(130);
    // A long address is elided on its one line rather than cut across two.
    dbgDestinataires->setWordWrap(false);
    haut->addWidget(dbgDestinataires, 1);
    auto* navigation = new QVBoxLayout;
    const QStringList textes = {QStringLiteral("|<"), QStringLiteral("<"), QStringLiteral(">"),
                                QStringLiteral(">|")};
    const QStringList bulles = {QStringLiteral("First"), QStringLiteral("Previous"), QStringLiteral("Next"),
                                QStringLiteral("End")};
    // The loop index is also the direction code that Deplacer reads: button 0 is "|<" and goes to
    // the first row, button 3 is ">|" and goes to the last. Reordering the two lists without
    // changing Deplacer would make buttons do another button's move.
    for (int i = 0; i < textes.size(); ++i) {
        auto* bouton = new QPushButton(textes.at(i));
        bouton->setToolTip(bulles.at(i));
        navigation->addWidget(bouton);
        ConnecterGarde(bouton, &QPushButton::clicked, this, [this, i] { DeplacerDestinataire(i); });
    }
    haut->addLayout(navigation);
    disposition->addLayout(haut);
    auto* libelles = new QFormLayout;
    affMessage = new QLabel;
    textObjet = new QLabel;
    textRecepteur = new QLabel;
    textEmetteur = new QLabel;
    // A QLabel guesses the format by default, so a subject such as "<b>Sale</b>" would be rendered
    // as bold text. Plain text shows the characters as they are in the message.
    for (QLabel* valeur : {textObjet, textRecepteur, textEmetteur})
        valeur->setTextFormat(Qt::PlainText);
    libelles->addRow(QStringLiteral("Message"), affMessage);
    libelles->addRow(QStringLiteral("Subject"), textObjet);
    libelles->addRow(QStringLiteral("To"), textRecepteur);
    libelles->addRow(QStringLiteral("From "), textEmetteur);
    disposition->addLayout(libelles);
    pageControlPrevisu = new QTabWidget;
    auto* ongletHtml = new QWidget;
    ongletHtml->setObjectName(QStringLiteral("tabApercuHTML"));
    auto* dispositionHtml = new QVBoxLayout(ongletHtml);
    dispositionHtml->setContentsMargins(0, 0, 0, 0);
    afficheurTxtPreVisu = new QPlainTextEdit;
    afficheurTxtPreVisu->setReadOnly(true);
    auto* ongletPieces = new QWidget;
    ongletPieces->setObjectName(QStringLiteral("tabPiecesJointes"));
    auto* dispositionPieces = new QVBoxLayout(ongletPieces);
    gridPiecesJointes = new QTableWidget(0, 2);
    gridPiecesJointes->setObjectName(QStringLiteral("gridPiecesJointes"));
    gridPiecesJointes->setHorizontalHeaderLabels({QStringLiteral("Attached files"), QStringLiteral("State")});
    gridPiecesJointes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridPiecesJointes->setSelectionBehavior(QAbstractItemView::SelectRows);
    dispositionPieces->addWidget(gridPiecesJointes, 1);
    bpApercu1 = new QPushButton(QStringLiteral("View"));
    bpApercu1->setObjectName(QStringLiteral("bpApercu1"));
    bpApercu1->setToolTip(QStringLiteral("View"));
    dispositionPieces->addWidget(bpApercu1, 0, Qt::AlignLeft);
    ConnecterGarde(bpApercu1, &QPushButton::clicked, this, &TfPrevisu::bpApercu1Click);
    pageControlPrevisu->addTab(ongletHtml, QStringLiteral("HTML layout"));
    pageControlPrevisu->addTab(afficheurTxtPreVisu, QStringLiteral("Text layout"));
    pageControlPrevisu->addTab(ongletPieces, QStringLiteral("Attached files"));
    disposition->addWidget(pageControlPrevisu, 1);
    auto* fermer = new QPushButton(QStringLiteral("Close"));
    fermer->setToolTip(QStringLiteral("Close"));
    disposition->addWidget(fermer, 0, Qt::AlignHCenter);
    ConnecterGarde(fermer, &QPushButton::clicked, this, &TfPrevisu::bpOkClick);
}

// Creates the web view at the first call and hands back the same one afterwards, so a preview that
// never asks for HTML doesn't pay for a browser. The layout gives it to the HTML page, which then
// owns it.
ApercuWeb& TfPrevisu::AfficheurWebPreVisu()
{
    if (!m_vue) {
        m_vue = new ApercuWeb;
        m_vue->setObjectName(QStringLiteral("afficheurWebPreVisu"));
        m_vue->DefinirSchemasExternes({QStringLiteral("http"), QStringLiteral("https")});
        // Index 0 is the HTML page because the constructor adds that tab first; the tab order must
        // not change without this line.
        pageControlPrevisu->widget(0)->layout()->addWidget(m_vue);
        // The browser's first page remakes the window's native window, which then is no longer
        // the active one: the keys would go to the window behind.
        connect(m_vue, &ApercuWeb::ChargementFini, this, &TfPrevisu::PrendreClavier);
    }
    return *m_vue;
}

int TfPrevisu::exec()
{
    // A window the modal dialog below does not own would be blocked by it: the keys would stay
    // there and Escape would close that dialog instead of this one.
    QWidget* proprietaire = parentWidget();
    QWidget* modal = QApplication::activeModalWidget();
    // Ownership is borrowed when some other modal window is up that is neither this one nor its
    // parent. With no modal window, or when the parent itself is the modal one, the parent stays
    // as it is.
    const bool emprunte = modal && modal != this && modal != proprietaire;
    // setParent without flags would turn the dialog into an embedded child widget, so the current
    // window flags are passed along, here and when the parent is put back.
    if (emprunte)
        setParent(modal, windowFlags());
    const int resultat = DialogueOkAnnuler::exec();
    if (emprunte)
        setParent(proprietaire, windowFlags());
    return resultat;
}

bool TfPrevisu::event(QEvent* evenement)
{
    // The browser remakes the native window, in the middle of the first show or once its page is
    // in. The new one is shown before the widget gives it its modality, and a window shown
    // without modality stays off the modal stack: the dialog below would take the clicks.
    if (evenement->type() == QEvent::WinIdChange && internalWinId() && windowHandle())
        windowHandle()->setModality(windowModality());
    // The base class handles the event first, so the window is fully shown or has its new native
    // handle before PrendreClavier tries to activate it.
    const bool traite = DialogueOkAnnuler::event(evenement);
    if (evenement->type() == QEvent::Show || evenement->type() == QEvent::WinIdChange)
        PrendreClavier();
    return traite;
}

// Called after a show, after a change of native window and when the web page has loaded, so it may
// run several times in one opening and must be harmless when repeated.
void TfPrevisu::PrendreClavier()
{
    if (!isVisible())
        return;
    raise();
    activateWindow();
    // The grid takes the focus just when no widget of the window has it; a late page load
    // therefore doesn't pull the user out of the tab they are in.
    if (!focusWidget())
        dbgDestinataires->setFocus();
}

void TfPrevisu::bpApercu1Click()
{
    // currentRow is -1 when nothing is selected, and the cell or the callback may be missing; in
    // those cases the click does nothing.
    const int ligne = gridPiecesJointes->currentRow();
    if (ligne >= 0 && gridPiecesJointes->item(ligne, 0) && ouvrirPieceJointe)
        ouvrirPieceJointe(gridPiecesJointes->item(ligne, 0)->text());
}

void TfPrevisu::MasquerColonnesFixes(QTableView& grille, const ModeleTableDonnees& modele)
{
    static const QStringList fixes = {QStringLiteral("Indice Auto"), QStringLiteral("Indice Message"),
                                      QStringLiteral("Indice Import"), QStringLiteral("Domaine")};
    // Hides a column that has no field or whose name is in the list, and shows the others again.
    // The list is matched with exact case, while "Email" is recognised in any case to get its
    // fixed width.
    for (int colonne = 0; colonne < modele.columnCount(); ++colonne) {
        const ChampDonnees* champ = modele.Champ(colonne);
        grille.setColumnHidden(colonne, !champ || fixes.contains(champ->Name()));
        if (champ && champ->Name().compare(QLatin1String("Email"), Qt::CaseInsensitive) == 0)
            grille.setColumnWidth(colonne, GrilleDestinataires::LargeurEmail);
    }
}

void TfPrevisu::FormShow()
{
    if (const QScreen* ecran = screen()) {
        const QRect zone = ecran->availableGeometry();
        // Fills the screen less a margin, but not below the minimum size: an available area of
        // 1920 by 1040 gives 1870 by 940, and a width of 320 gives 300 rather than 270.
        resize(qMax(300, zone.width() - 50), qMax(400, zone.height() - 100));
        // The centre of the area is in desktop coordinates, so the window lands in the middle of
        // its own screen even when that screen doesn't start at 0,0.
        move(zone.center() - rect().center());
    }
    // The model is made once, at the first show that finds the dataset open, and reused by later
    // shows. The row tracking is set after the model because it works on the grid's current model.
    if (dmProg && dmProg->tDestinataires.Active() && !m_modele) {
        m_modele = new ModeleTableDonnees(dmProg->tDestinataires, this);
        AfficherErreursGrille(*m_modele);
        m_modele->DefinirChargementEnFond(true);
        ChangerModeleGrille(*dbgDestinataires, m_modele);
        LigneCourante::Suivre(*dbgDestinataires, dmProg->tDestinataires);
    }
    if (m_modele)
        MasquerColonnesFixes(*dbgDestinataires, *m_modele);
    // Runs last, when the grid is already bound and sized, so the builders find a complete window.
    if (reconstruire)
        reconstruire(*this);
}

void TfPrevisu::DeplacerDestinataire(int sens)
{
    if (!dmProg)
        return;
    Deplacer(dmProg->tDestinataires, sens);
}

// Any code other than 0, 1 or 2 goes to the last row. A closed dataset is left alone.
void TfPrevisu::Deplacer(DataSet& dataset, int sens)
{
    if (!dataset.Active())
        return;
    if (sens == 0)
        dataset.First();
    else if (sens == 1)
        dataset.Prior();
    else if (sens == 2)
        dataset.Next();
    else
        dataset.Last();
}
