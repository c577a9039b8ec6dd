/*
 * Shows the open message as merged for the current recipient, in an HTML, a text and an
 * attachments tab, and drives a larger modal preview. Once BrancherDestinataires has run, a move
 * in the recipients' data set or a reset of it leads to Reconstruire, which reads the message's
 * columns through m_hote and fills the tabs. The two ConstruireApercu methods also write the
 * sender, recipient and subject labels of this page, and ReconstruirePrevisu copies them from
 * there into the dialog. The web view, the grid's model and the dialog are created on first use
 * and then kept.
 */
#include "messages/ui/ApercuPageMessage.h"

#include "core/BoiteMessage.h"
#include "core/FileFct.h"
#include "core/VarGlob.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBD.h"
#include "database/Stockage.h"
#include "database/TdmProg.h"
#include "database/dataset/ModeleTableDonnees.h"
#include "messages/ApercuMessage.h"
#include "messages/FusionChamps.h"
#include "messages/Message.h"
#include "messages/ui/ControlesPage.h"
#include "messages/ui/PiecesJointesMessage.h"
#include "messages/ui/TfPrevisu.h"
#include "shell/ApercuWeb.h"
#include "shell/ApplicationEmail.h"
#include "shell/Dbgridutils.h"
#include "shell/Ihm.h"
#include "shell/LigneCourante.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace {

// With the recipients closed or empty the record is empty, and the callers still build their
// preview from it.
EnregistrementFusion DestinataireCourant()
{
    const DataSet& destinataires = dmProg->tDestinataires;
    if (!destinataires.Active() || destinataires.IsEmpty())
        return {};
    return EnregistrementFusion(destinataires);
}

// Database errors are not caught here; ConstruireApercuHtml does that and goes on without objects.
QList<ApercuMessage::Objet> ObjetsDuMessage(int indiceMessage)
{
    QList<ApercuMessage::Objet> objets;
    RequeteLiberee requete(sgbd->OuvrirRequeteFormat(
        QStringLiteral("select * from ObjetsMessages where [Indice Message] = %d"), indiceMessage));
    for (requete->Premier(); !requete->Eof(); requete->Suivant())
        objets.append({requete->Texte(QStringLiteral("Objet")),
                       sgbd->LireBooleen(requete->Valeur(QStringLiteral("Inclure")))});
    return objets;
}

} // namespace

// Builds the widgets only and reads nothing from dmProg, so the page can be made before the
// recipients are available; BrancherDestinataires links them later.
ApercuPageMessage::ApercuPageMessage(Hote hote, QWidget* parent) : QWidget(parent), m_hote(std::move(hote))
{
    setObjectName(QStringLiteral("TabSheet6"));
    auto* disposition = new QVBoxLayout(this);
    auto* haut = new QHBoxLayout;
    dbgApercuHTML = Nommer(new QTableView, QStringLiteral("dbgApercuHTML"));
    dbgApercuHTML->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgApercuHTML->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgApercuHTML->setMaximumHeight(110);
    haut->addWidget(dbgApercuHTML, 1);
    auto* navigation = new QVBoxLayout;
    // The order matters: position i picks the caption and is also the direction handed to
    // DeplacerDestinataire, so ">" sends 2. Moving an entry changes what its button does.
    const QList<std::pair<QString, QString>> boutons = {
        {QStringLiteral("bpDebutDestinatairesApercu"), QStringLiteral("First")},
        {QStringLiteral("bpPrecedentDestinatairesApercu"), QStringLiteral("Previous")},
        {QStringLiteral("bpSuivantDestinatairesApercu"), QStringLiteral("Next")},
        {QStringLiteral("bpFinDestinatairesApercu"), QStringLiteral("End")}};
    for (int i = 0; i < boutons.size(); ++i) {
        auto* bouton =
            BoutonNomme(boutons[i].first, QStringList{"|<", "<", ">", ">|"}.at(i), boutons[i].second);
        navigation->addWidget(bouton);
        ConnecterGarde(bouton, &QPushButton::clicked, this, [this, i] { DeplacerDestinataire(i); });
    }
    auto* zoom = BoutonNomme(QStringLiteral("bpZoomApercuContenu"), QStringLiteral("Zoom"),
                             QStringLiteral("Zoom message preview"));
    navigation->addWidget(zoom);
    ConnecterGarde(zoom, &QPushButton::clicked, this, &ApercuPageMessage::bpZoomApercuContenuClick);
    haut->addLayout(navigation);
    disposition->addLayout(haut);
    auto* libelles = new QFormLayout;
    textEmetteur = Nommer(new QLabel, QStringLiteral("textEmetteur"));
    textRecepteur = Nommer(new QLabel, QStringLiteral("textRecepteur"));
    textObjet = Nommer(new QLabel, QStringLiteral("textObjet"));
    // Values, not captions: shown as they are, never as markup.
    for (QLabel* valeur : {textEmetteur, textRecepteur, textObjet})
        valeur->setTextFormat(Qt::PlainText);
    libelles->addRow(Nommer(new QLabel(QStringLiteral("From ")), QStringLiteral("affDe")), textEmetteur);
    libelles->addRow(Nommer(new QLabel(QStringLiteral("To")), QStringLiteral("affA")), textRecepteur);
    libelles->addRow(Nommer(new QLabel(QStringLiteral("Subject")), QStringLiteral("affObjet")), textObjet);
    disposition->addLayout(libelles);
    pageControlApercu = Nommer(new QTabWidget, QStringLiteral("pageControlApercu"));
    // The browser starts with the first preview: a page that is never previewed costs no web engine.
    auto* ongletHtml = Nommer(new QWidget, QStringLiteral("TabSheet9"));
    // The layout is set now although it is empty, because AfficheurWebPreVisu later adds the
    // browser through this tab's layout() without testing it for null.
    new QVBoxLayout(ongletHtml);
    ongletHtml->layout()->setContentsMargins(0, 0, 0, 0);
    afficheurTxtPreVisu = Nommer(new QPlainTextEdit, QStringLiteral("afficheurTxtPreVisu"));
    afficheurTxtPreVisu->setReadOnly(true);
    auto* pieces = Nommer(new QWidget, QStringLiteral("tabPiecesJointes"));
    auto* dispositionPieces = new QVBoxLayout(pieces);
    gridPiecesJointes = Nommer(new QTableWidget(0, 2), QStringLiteral("gridPiecesJointes"));
    gridPiecesJointes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridPiecesJointes->setSelectionBehavior(QAbstractItemView::SelectRows);
    dispositionPieces->addWidget(gridPiecesJointes, 1);
    auto* bpApercu3 =
        BoutonNomme(QStringLiteral("bpApercu3"), QStringLiteral("View"), QStringLiteral("View"));
    dispositionPieces->addWidget(bpApercu3, 0, Qt::AlignLeft);
    ConnecterGarde(bpApercu3, &QPushButton::clicked, this, [this] {
        const int ligne = gridPiecesJointes->currentRow();
        // The current row is -1 when there is none, and a cell that was never filled has no item.
        // Column 0 holds the text that is passed on as the file to open.
        if (ligne >= 0 && gridPiecesJointes->item(ligne, 0))
            PiecesJointesMessage::Ouvrir(gridPiecesJointes->item(ligne, 0)->text(), true);
    });
    // The tabs are addressed by position elsewhere: 0 for HTML, 1 for text, 2 for attachments. A
    // tab inserted before them would shift AppliquerTextes, MontrerOnglets and the place of the
    // browser.
    pageControlApercu->addTab(ongletHtml, QStringLiteral("HTML layout"));
    pageControlApercu->addTab(afficheurTxtPreVisu, QStringLiteral("Text layout"));
    pageControlApercu->addTab(pieces, QStringLiteral("Attached files"));
    disposition->addWidget(pageControlApercu, 1);
}

// Can be called repeatedly: the signals are connected once, since a double connection would build
// each preview twice. Without dmProg the flag stays false, so a later call can still connect.
void ApercuPageMessage::BrancherDestinataires()
{
    if (m_destinatairesBranches || !dmProg)
        return;
    m_destinatairesBranches = true;
    DataSet& destinataires = dmProg->tDestinataires;
    connect(&destinataires, &DataSet::scrolled, this, &ApercuPageMessage::Reconstruire);
    // A move leaves the rows as they are and needs the preview only; a reset has the grid brought
    // up to date first.
    connect(&destinataires, &DataSet::rowsReset, this, [this] {
        RafraichirGrille();
        Reconstruire();
    });
}

void ApercuPageMessage::RafraichirGrille()
{
    // The model stays with the grid: it empties while the recipients are closed and follows
    // them when they open again (another message, a reopened list).
    if (!m_modeleDestinataires) {
        m_modeleDestinataires = new ModeleTableDonnees(dmProg->tDestinataires, this);
        AfficherErreursGrille(*m_modeleDestinataires);
        m_modeleDestinataires->DefinirChargementEnFond(true);
        ChangerModeleGrille(*dbgApercuHTML, m_modeleDestinataires);
        // A reset shows every column again.
        connect(m_modeleDestinataires, &QAbstractItemModel::modelReset, dbgApercuHTML,
                [this] { TfPrevisu::MasquerColonnesFixes(*dbgApercuHTML, *m_modeleDestinataires); });
        LigneCourante::Suivre(*dbgApercuHTML, dmProg->tDestinataires);
    }
    // Also needed right after the model is created, as the connection above acts only on later
    // resets.
    TfPrevisu::MasquerColonnesFixes(*dbgApercuHTML, *m_modeleDestinataires);
}

ApercuWeb& ApercuPageMessage::AfficheurWebPreVisu()
{
    if (!afficheurWebPreVisu) {
        afficheurWebPreVisu = Nommer(new ApercuWeb, QStringLiteral("afficheurWebPreVisu"));
        // Adding the view to the layout makes the tab its parent, so Qt deletes it with the page.
        pageControlApercu->widget(0)->layout()->addWidget(afficheurWebPreVisu);
    }
    return *afficheurWebPreVisu;
}

// Does nothing while no message is open or the host reports the page as not shown, so moving
// through recipients then costs no merging. Whoever shows the page has to call this again to bring
// it up to date.
void ApercuPageMessage::Reconstruire()
{
    if (!m_hote.messageOuvert() || !m_hote.affiche())
        return;
    if (m_hote.booleen(QStringLiteral("Msg HTML")))
        ConstruireApercuHtml(AfficheurWebPreVisu(), 1);
    if (m_hote.booleen(QStringLiteral("Msg TXT")))
        ConstruireApercuTexte(*afficheurTxtPreVisu);
    if (ihm)
        ihm->AfficherPiecesJointes(*gridPiecesJointes);
}

// The message is tested before its columns are read, and the request goes out only when the HTML
// format is set and has a file path.
void ApercuPageMessage::DemanderSynchroFtpSiHtml()
{
    if (demanderSynchroFtp && m_hote.messageOuvert() && m_hote.booleen(QStringLiteral("Msg HTML")) &&
        !m_hote.colonne(QStringLiteral("Chemin Msg HTML")).isEmpty())
        demanderSynchroFtp();
}

// The dialog is a child of the page, so the "this" held by its callbacks stays valid as long as it
// lives. Closing it does not destroy it; the next zoom uses the same one.
TfPrevisu& ApercuPageMessage::Previsu()
{
    if (!m_previsu) {
        m_previsu = new TfPrevisu(this);
        m_previsu->ouvrirPieceJointe = [](const QString& chemin) {
            PiecesJointesMessage::Ouvrir(chemin, true);
        };
        // The order counts: the recipients are refreshed before ReconstruirePrevisu, so that the
        // merge uses the rows just read again.
        m_previsu->reconstruire = [this](TfPrevisu& fenetre) {
            DemanderSynchroFtpSiHtml();
            const bool html = m_hote.messageOuvert() && m_hote.booleen(QStringLiteral("Msg HTML"));
            MontrerOnglet(fenetre.pageControlPrevisu, 0, html);
            MontrerOnglet(fenetre.pageControlPrevisu, 1,
                          m_hote.messageOuvert() && m_hote.booleen(QStringLiteral("Msg TXT")));
            // A message with both formats opens on the HTML tab; without HTML the text tab is
            // chosen.
            fenetre.pageControlPrevisu->setCurrentIndex(html ? 0 : 1);
            if (dmProg->tDestinataires.Active())
                dmProg->tDestinataires.Refresh();
            ReconstruirePrevisu(fenetre);
        };
        connect(&dmProg->tDestinataires, &DataSet::scrolled, m_previsu, [this] {
            // The connection outlives the closing of the dialog, so without this test each move in
            // the page's grid would also rebuild a hidden preview.
            if (m_previsu->isVisible())
                ReconstruirePrevisu(*m_previsu);
        });
    }
    return *m_previsu;
}

void ApercuPageMessage::ReconstruirePrevisu(TfPrevisu& fenetre)
{
    if (!m_hote.messageOuvert())
        return;
    fenetre.affMessage->setText(m_hote.colonne(QStringLiteral("Message")));
    // Number 2 here and 1 for the page: the number goes to ApercuMessage::CheminFichier, so that
    // the two views do not share one preview file.
    if (m_hote.booleen(QStringLiteral("Msg HTML")))
        ConstruireApercuHtml(fenetre.AfficheurWebPreVisu(), 2);
    if (m_hote.booleen(QStringLiteral("Msg TXT")))
        ConstruireApercuTexte(*fenetre.afficheurTxtPreVisu);
    if (ihm)
        ihm->AfficherPiecesJointes(*fenetre.gridPiecesJointes);
    // Copied last, because the builders called above write the page's labels even when they fill
    // the dialog's views.
    fenetre.textEmetteur->setText(textEmetteur->text());
    fenetre.textRecepteur->setText(textRecepteur->text());
    fenetre.textObjet->setText(textObjet->text());
}

void ApercuPageMessage::bpZoomApercuContenuClick()
{
    // Comes before any column is read, so that whatever the host stores here already counts in the
    // preview.
    m_hote.validerSujet();
    if (m_hote.messageOuvert())
        Previsu().exec();
}

// Merges the HTML file with the current recipient, writes the result to the preview file of that
// number and shows it in the view. The message, its objects and the opt-out settings are gathered
// in "entree" first; when the message or the objects cannot be loaded, the preview is built
// without them.
void ApercuPageMessage::ConstruireApercuHtml(ApercuWeb& vue, int numero)
{
    const QString chemin = m_hote.colonne(QStringLiteral("Chemin Msg HTML"));
    // Also true for an empty path or a folder. The view is then emptied and the labels are left
    // alone.
    if (!QFileInfo(chemin).isFile()) {
        vue.AfficherFichier({});
        return;
    }
    // Stopped before the preview file it may still be showing is written anew below.
    vue.Arreter();
    ApercuMessage::EntreeHtml entree;
    LireFichierTexte(chemin, entree.corps);
    // Owns the loaded message. The entry below holds only a plain pointer to it, so this variable
    // has to live until ConstruireHtml has run; after a failed load the pointer is null.
    std::unique_ptr<Message> message;
    try {
        if (stockage)
            message.reset(stockage->ChargerMessage(varGlob().IndiceMessage));
    } catch (const std::exception&) {
        // The view-online tag stays as written.
    }
    entree.message = message.get();
    entree.destinataire = DestinataireCourant();
    entree.texteLienDesabonnement = m_hote.texteLarge(QStringLiteral("Txt Balise Desabonnement HTML"));
    // The field is read only when the settings are open and have a row; otherwise the page address
    // is empty. DonnerUrlDesabonnement receives it along with the message's own address.
    const QString pagePoste = dmProg->tParamAppli.Active() && !dmProg->tParamAppli.IsEmpty()
                                  ? dmProg->tParamAppli.FieldByName(QStringLiteral("URLWebRemove")).AsString()
                                  : QString();
    entree.parametres = ParametresDesabonnementCourants(
        varGlob(),
        DonnerUrlDesabonnement(varGlob(), m_hote.colonne(QStringLiteral("URLWebRemove")), pagePoste));
    // Only database errors are absorbed here; any other exception leaves the method before a file
    // is written.
    try {
        entree.objets = ObjetsDuMessage(varGlob().IndiceMessage);
    } catch (const ErreurBaseDeDonnees&) {
        // Objects left out: the preview shows their references as written.
    }
    entree.cheminHtml = chemin;
    const QString fichier = ApercuMessage::CheminFichier(numero);
    if (!ApercuMessage::EcrireFichier(fichier, ApercuMessage::ConstruireHtml(entree))) {
        // An old preview of another recipient is not shown for this one.
        boiteMessage().erreur(QStringLiteral("The preview could not be written to %1.").arg(fichier));
        vue.AfficherFichier({});
    } else {
        vue.AfficherFichier(fichier);
    }
    // The fields are merged into a local copy, so the message's own subject keeps its placeholders
    // for the next recipient.
    QString titre = m_hote.texteLarge(QStringLiteral("Titre"));
    FusionnerChampsWide(entree.destinataire, titre);
    // With the settings closed or empty the address part stays blank: a sender "Shop" is shown as
    // "Shop <>".
    const QString emetteur = m_hote.texteLarge(QStringLiteral("Sender")) + QStringLiteral(" <") +
                             (dmProg->tParamAppli.Active() && !dmProg->tParamAppli.IsEmpty()
                                  ? dmProg->tParamAppli.FieldByName(QStringLiteral("Email CVL")).AsString()
                                  : QString()) +
                             QStringLiteral(">");
    textEmetteur->setText(emetteur);
    textRecepteur->setText(entree.destinataire.ValeurDe(QStringLiteral("Email")));
    textObjet->setText(titre);
}

// Unlike the HTML builder, a missing file only clears the text box here; the recipient and subject
// labels are still filled.
void ApercuPageMessage::ConstruireApercuTexte(QPlainTextEdit& memo)
{
    const QString chemin = m_hote.colonne(QStringLiteral("Chemin Msg TXT"));
    const EnregistrementFusion destinataire = DestinataireCourant();
    if (!QFileInfo(chemin).isFile()) {
        memo.clear();
    } else {
        QString corps;
        std::unique_ptr<Message> message;
        try {
            // The body is read before the message is loaded, so a failed load costs only the
            // message. A failed read skips the load, and ConstruireTexte then gets a null message.
            LireFichierUtf8(chemin, corps);
            if (stockage)
                message.reset(stockage->ChargerMessage(varGlob().IndiceMessage));
        } catch (const std::exception&) {
            // The text reached so far is shown.
        }
        // The opt-out sentence of the open message, not of the chooser's row.
        memo.setPlainText(
            ApercuMessage::ConstruireTexte(corps, message.get(), destinataire,
                                           m_hote.texteLarge(QStringLiteral("Txt Desabonnement Msg Texte"))));
    }
    QString titre = m_hote.texteLarge(QStringLiteral("Titre"));
    FusionnerChampsWide(destinataire, titre);
    textRecepteur->setText(destinataire.ValeurDe(QStringLiteral("Email")));
    textObjet->setText(titre);
}

// The host's validerSujet comes before the move, because a move that emits "scrolled" rebuilds the
// preview from the host's columns at once.
void ApercuPageMessage::DeplacerDestinataire(int sens)
{
    m_hote.validerSujet();
    DataSet& destinataires = dmProg->tDestinataires;
    TfPrevisu::Deplacer(destinataires, sens);
    // The grid has no rows until its model exists, and a negative current row means that there is
    // nothing to select.
    if (m_modeleDestinataires && destinataires.CurrentRow() >= 0)
        dbgApercuHTML->selectRow(destinataires.CurrentRow());
}

void ApercuPageMessage::AppliquerTextes()
{
    pageControlApercu->setTabText(0, QStringLiteral("HTML layout"));
    pageControlApercu->setTabText(1, QStringLiteral("Text layout"));
    pageControlApercu->setTabText(2, QStringLiteral("Attached files"));
    // The constructor makes the two columns without titles; they get them here.
    gridPiecesJointes->setHorizontalHeaderLabels({QStringLiteral("Attached files"), QStringLiteral("State")});
}

// The attachments tab, position 2, depends on neither format and is left as it is.
void ApercuPageMessage::MontrerOnglets(bool html, bool texte)
{
    MontrerOnglet(pageControlApercu, 0, html);
    MontrerOnglet(pageControlApercu, 1, texte);
}
