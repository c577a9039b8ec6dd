/*
 * Lets the user browse folders and messages in a tree, open one, and create, rename, copy or
 * delete them. The tree is a copy of the database: nodes hold record indices, and before an action
 * the Localiser methods move the shared datasets of dmProg to the record of the current node.
 * Handlers then work on that dataset row and finally bring the tree up to date, either by patching
 * a node or by rebuilding it whole. Opening a message, or deleting the open one, first goes
 * through FermerMessageCourant, which resets the application-wide state. Showing and hiding the
 * dialog open and close its data.
 */
#include "messages/ui/TfSelectDossierMessage.h"
#include "shell/ApplicationEmail.h"

#include "core/BoiteMessage.h"
#include "core/VarGlob.h"
#include "database/CompteursAppli.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "database/VerrousAppli.h"
#include "database/dataset/Abandon.h"
#include "database/dataset/ChampDonnees.h"
#include "database/dataset/DataSet.h"
#include "database/regles/ReglesDossiersMessages.h"
#include "messages/ArbreDossiersMessages.h"
#include "messages/GestionDossiersMessages.h"
#include "messages/ui/TfAjoutDossier.h"
#include "messages/ui/TfAjoutMessage.h"
#include "messages/ui/TfCopierMessage.h"
#include "messages/ui/TfPageMessage.h"
#include "shell/BpRollover.h"
#include "shell/CadreApplication.h"
#include "shell/CurseurOccupe.h"
#include "shell/DialogueSaisie.h"
#include "shell/EmplacementImage.h"
#include "shell/MessageOuvert.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QStyle>
#include <QTreeWidget>

namespace {

// The two questions before a deletion; true only on Yes to both.
bool ConfirmerSuppression(const QString& question)
{
    // The second question is asked after a Yes to the first; a No to the first ends it there.
    return boiteMessage().confirmationPerte(question) &&
           boiteMessage().confirmationPerte(GestionDossiersMessages::TexteIrreversible);
}

// No refusal, or the refusal told.
bool Libre(const QString& refus)
{
    // The refusal rules return their reason as text, and an empty text means the action may go on.
    if (refus.isEmpty())
        return true;
    boiteMessage().information(refus, BoiteMessage::Ok);
    return false;
}

const QString ChampIndiceDossier = QStringLiteral("Indice Dossier");
const QString ChampIndiceMessage = QStringLiteral("Indice Message");

// A dataset that is already open is left as it is, so its current row isn't lost.
void OuvrirSiFerme(DataSet& dataset)
{
    if (!dataset.Active())
        dataset.Open();
}

} // namespace

const QString TfSelectDossierMessage::TexteSelectionnerMessage = QStringLiteral("Please select a message");
const QString TfSelectDossierMessage::TexteSelectionnerDossier =
    QStringLiteral("Please select a folder before create a message.");
const QString TfSelectDossierMessage::TexteSelectionnerCopie = QStringLiteral("Select a message to copy");
const QString TfSelectDossierMessage::TexteMessageDansSpool =
    QStringLiteral("Unable to suppress message %1, this message is in the spool");

TfSelectDossierMessage::TfSelectDossierMessage(TfPageMessage* page, QWidget* proprietaire)
    : QDialog(proprietaire), m_page(page)
{
    setObjectName(QStringLiteral("fSelectDossierMessage"));
    setMinimumSize(560, 400);
    resize(620, 460);
    // Sub-dialogs are run through this function object, so replacing it changes how all of them
    // are run, the copy dialog included.
    executerDialogue = [](QDialog& dialogue) { return dialogue.exec(); };

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // Gives the four image buttons one size, 110 by 26; Disposer counts on that width when it
    // places them.
    const auto bouton = [this](const char* nom) {
        auto* emplacement = new EmplacementImage(Panel1);
        emplacement->setObjectName(QString::fromLatin1(nom));
        emplacement->setFixedSize(110, 26);
        return emplacement;
    };
    bpDossier = bouton("bpDossier");
    bpMessage = bouton("bpMessage");
    bpSelectionMessage = bouton("bpSelectionMessage");
    bpAnnuleSelection = bouton("bpAnnuleSelection");
    treeViewDossiersMessages = new QTreeWidget(Panel1);
    treeViewDossiersMessages->setObjectName(QStringLiteral("treeViewDossiersMessages"));
    treeViewDossiersMessages->setHeaderHidden(true);
    treeViewDossiersMessages->setEditTriggers(QAbstractItemView::NoEditTriggers);
    treeViewDossiersMessages->setContextMenuPolicy(Qt::CustomContextMenu);
    treeViewDossiersMessages->setExpandsOnDoubleClick(true);
    // The tree has the focus most of the time and would handle Enter itself, so its keys are
    // caught in eventFilter before they reach it.
    treeViewDossiersMessages->installEventFilter(this);

    ConstruireMenus();

    ConnecterGarde(bpDossier, &EmplacementImage::clic, this, &TfSelectDossierMessage::bpDossierClick);
    ConnecterGarde(bpMessage, &EmplacementImage::clic, this, &TfSelectDossierMessage::bpMessageClick);
    ConnecterGarde(bpSelectionMessage, &EmplacementImage::clic, this,
                   [this] { bpSelectionMessageClick(false); });
    ConnecterGarde(bpAnnuleSelection, &EmplacementImage::clic, this,
                   &TfSelectDossierMessage::bpAnnuleSelectionClick);
    connect(treeViewDossiersMessages, &QTreeWidget::customContextMenuRequested, this,
            &TfSelectDossierMessage::treeViewDossiersMessagesContextPopup);
    // Passing true keeps quiet when the node isn't a message: a double click on a folder just
    // expands it and deserves no warning, unlike the button and the Enter key, which pass false.
    connect(treeViewDossiersMessages, &QTreeWidget::itemDoubleClicked, this,
            [this] { bpSelectionMessageClick(true); });

    // Both entry dialogs are bound to a dataset of dmProg, so they can't be built without it. They
    // belong to this dialog and are reused for creating and for editing, with the title changed
    // each time.
    fAjoutDossier = dmProg ? new TfAjoutDossier(dmProg->tDossiersSelect, this) : nullptr;
    fAjoutMessage = dmProg ? new TfAjoutMessage(dmProg->tMessagesSelect, this) : nullptr;
    fCopierMessage = new TfCopierMessage(this);
    // The lambda reads executerDialogue when it is called, so a function assigned after
    // construction is used here too.
    fCopierMessage->executer = [this](QDialog& dialogue) { return executerDialogue(dialogue); };
}

TfSelectDossierMessage::~TfSelectDossierMessage() = default;

// Builds the three menus from one table. The folder and message menus repeat entries of the tree's
// context menu with actions of their own, because visibility is set separately for each, while the
// handlers are shared.
void TfSelectDossierMessage::ConstruireMenus()
{
    const auto menu = [this](const char* nom) {
        auto* m = new QMenu(this);
        m->setObjectName(QString::fromLatin1(nom));
        return m;
    };
    popUpMenu = menu("popUpMenu");
    popUpMenuDossier = menu("popUpMenuDossier");
    popUpMenuMessage = menu("popUpMenuMessage");
    using Gestionnaire = void (TfSelectDossierMessage::*)();
    const struct
    {
        // A reference to the member pointer, so the loop below fills the member itself through the
        // table.
        QAction*& action;
        QMenu* menu;
        const char* nom;
        const char* texte;
        Gestionnaire gestionnaire;
    } elements[] = {
        {Ajoutdundossier1, popUpMenu, "Ajoutdundossier1", "Create new folder",
         &TfSelectDossierMessage::Ajoutdundossier1Click},
        {Supressiondundossier1, popUpMenu, "Supressiondundossier1", "Delete folder",
         &TfSelectDossierMessage::Supressiondundossier1Click},
        {Renommerledossier1, popUpMenu, "Renommerledossier1", "Rename folder",
         &TfSelectDossierMessage::Renommerledossier1Click},
        {N1, popUpMenu, "N1", nullptr, nullptr},
        {Ajoutdunmessage1, popUpMenu, "Ajoutdunmessage1", "Create new message",
         &TfSelectDossierMessage::Ajoutdunmessage1Click},
        {Suppressiondunmessage1, popUpMenu, "Suppressiondunmessage1", "Delete message",
         &TfSelectDossierMessage::Suppressiondunmessage1Click},
        {Copierlemessage1, popUpMenu, "Copierlemessage1", "Copy this message",
         &TfSelectDossierMessage::Copierlemessage1Click},
        {ParametresMessage1, popUpMenu, "ParametresMessage1", "Message properties",
         &TfSelectDossierMessage::ParametresMessage1Click},
        {MenuItem6, popUpMenuDossier, "MenuItem6", "Create new folder",
         &TfSelectDossierMessage::Ajoutdundossier1Click},
        {MenuItem7, popUpMenuDossier, "MenuItem7", "Delete folder",
         &TfSelectDossierMessage::Supressiondundossier1Click},
        {MenuItem8, popUpMenuDossier, "MenuItem8", "Rename folder",
         &TfSelectDossierMessage::Renommerledossier1Click},
        {Ajouterunmessage1, popUpMenuMessage, "Ajouterunmessage1", "Create new message",
         &TfSelectDossierMessage::Ajoutdunmessage1Click},
        {Supprimerlemessage1, popUpMenuMessage, "Supprimerlemessage1", "Delete message",
         &TfSelectDossierMessage::Suppressiondunmessage1Click},
        {Copierlemessage2, popUpMenuMessage, "Copierlemessage2", "Copy this message",
         &TfSelectDossierMessage::Copierlemessage1Click},
        {Paramtresmessage1, popUpMenuMessage, "Paramtresmessage1", "Message properties",
         &TfSelectDossierMessage::ParametresMessage1Click},
    };
    // An entry without text becomes a separator, which is the case of N1.
    for (const auto& element : elements) {
        element.action = element.texte ? Action(element.menu, element.nom, QString::fromLatin1(element.texte),
                                                element.gestionnaire)
                                       : element.menu->addSeparator();
        // Action already names the entries it makes; this line is what names the separator.
        element.action->setObjectName(QString::fromLatin1(element.nom));
    }
}

// The dialog lives on the stack for one showing, and its tree and menus go with it. True means a
// message was loaded into the page.
bool TfSelectDossierMessage::Afficher(TfPageMessage* page, QWidget* proprietaire)
{
    TfSelectDossierMessage choix(page, proprietaire);
    return choix.exec() == QDialog::Accepted;
}

// The lambda keeps a reference to the page and is stored in that same page. The page's top-level
// window becomes the owner, looked up at each call because the page may have been moved into
// another window.
void TfSelectDossierMessage::Brancher(TfPageMessage& page)
{
    page.AfficherChoixDossierMessage = [&page] { Afficher(&page, page.window()); };
}

QAction* TfSelectDossierMessage::Action(QMenu* menu, const char* nom, const QString& texte,
                                        void (TfSelectDossierMessage::*gestionnaire)())
{
    QAction* action = menu->addAction(texte);
    action->setObjectName(QString::fromLatin1(nom));
    // Menu handlers can throw from dataset or database calls. Catching here covers them all: the
    // rest of the handler is skipped, the user is told, and the dialog stays open.
    ConnecterGarde(action, &QAction::triggered, this, [this, gestionnaire] {
        try {
            (this->*gestionnaire)();
        } catch (const Abandon& abandon) {
            ApplicationEmail::SignalerAbandon(abandon);
        } catch (const ErreurBaseDeDonnees& erreur) {
            boiteMessage().erreur(erreur.Message());
        }
    });
    return action;
}

bool TfSelectDossierMessage::Executer(QDialog& dialogue)
{
    return executerDialogue(dialogue) == QDialog::Accepted;
}

// Built anew at each call from the current connection and counters. The connection is
// dereferenced, so sgbd must be set.
GestionDossiersMessages TfSelectDossierMessage::Gestion() const
{
    return GestionDossiersMessages(*sgbd, compteursAppli);
}

// A closed dataset stays closed; it will read fresh rows when it is next opened.
void TfSelectDossierMessage::RafraichirDataSets(std::initializer_list<DataSet*> datasets)
{
    for (DataSet* dataset : datasets)
        if (dataset->Active())
            dataset->Refresh();
}

// ---------------------------------------------------------------------------------------------
// Showing

void TfSelectDossierMessage::showEvent(QShowEvent* evenement)
{
    // The tree and images are ready before the base class handles the show event.
    FormShow();
    QDialog::showEvent(evenement);
}

void TfSelectDossierMessage::hideEvent(QHideEvent* evenement)
{
    QDialog::hideEvent(evenement);
    FormHide();
}

void TfSelectDossierMessage::FormShow()
{
    setWindowTitle(QStringLiteral("Welcome : Create/Select Folder & Message"));
    bpSelectionMessage->setToolTip(QStringLiteral("Open selected message"));
    bpAnnuleSelection->setToolTip(QStringLiteral("Cancelled"));
    // Rebuilt at each show, since FormHide drops them. The order counts: bpDossierClick uses entry
    // 0 and bpMessageClick entry 1.
    m_boutons.clear();
    m_boutons.push_back(std::make_unique<BpRollover>(bpDossier, QStringLiteral("btn_dossier_off"),
                                                     QStringLiteral("btn_dossier_on")));
    m_boutons.push_back(std::make_unique<BpRollover>(bpMessage, QStringLiteral("btn_txt_message_off"),
                                                     QStringLiteral("btn_txt_message_on")));
    m_boutons.push_back(std::make_unique<BpRollover>(bpSelectionMessage, QStringLiteral("Btn_select_off"),
                                                     QStringLiteral("Btn_select_on")));
    m_boutons.push_back(std::make_unique<BpRollover>(bpAnnuleSelection, QStringLiteral("Btn_cancel_off"),
                                                     QStringLiteral("Btn_cancel_on")));
    // Without a data module or connection the window still gets its title and images, but no tree.
    if (!dmProg || !sgbd)
        return;
    // Counts this dialog as a selection in progress; FormHide takes the count back.
    if (compteursAppli)
        compteursAppli->IncrementerSelection();
    OuvrirSiFerme(dmProg->tDossiersSelect);
    // This dataset stays open when the dialog hides, so its rows may be old and are read again.
    // FormHide closes tDossiersSelect, which is why opening is enough for that one.
    if (dmProg->tMessagesSelect.Active())
        dmProg->tMessagesSelect.Refresh();
    else
        dmProg->tMessagesSelect.Open();
    RemplirArbreDossiers();
    Disposer();
}

void TfSelectDossierMessage::FormHide()
{
    if (compteursAppli)
        compteursAppli->DecrementerSelection();
    if (dmProg)
        dmProg->tDossiersSelect.Close();
    m_boutons.clear();
}

void TfSelectDossierMessage::resizeEvent(QResizeEvent* evenement)
{
    QDialog::resizeEvent(evenement);
    Disposer();
}

// Places everything from the current size. At 620 by 460 the panel is 560 by 440, the cancel
// button starts at 430 and ends at 540, and the tree runs from 44 to 420. At the minimum width of
// 560 the cancel button starts at 370, still clear of the select button, which ends at 350.
void TfSelectDossierMessage::Disposer()
{
    Panel1->setGeometry(30, 10, width() - 60, height() - 20);
    bpDossier->move(8, 8);
    bpMessage->move(128, 8);
    bpSelectionMessage->move(240, 8);
    bpAnnuleSelection->move(Panel1->width() - 130, 8);
    treeViewDossiersMessages->setGeometry(0, 44, Panel1->width(), height() - 84);
}

// Handles Enter and Escape when the focus is outside the tree. Both go through the same methods as
// the buttons, so the warning on a missing selection is the same.
void TfSelectDossierMessage::keyPressEvent(QKeyEvent* evenement)
{
    switch (evenement->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        bpSelectionMessageClick(false);
        return;
    case Qt::Key_Escape:
        bpAnnuleSelectionClick();
        return;
    default:
        QDialog::keyPressEvent(evenement);
    }
}

bool TfSelectDossierMessage::eventFilter(QObject* objet, QEvent* evenement)
{
    if (objet == treeViewDossiersMessages && evenement->type() == QEvent::KeyPress) {
        const int touche = static_cast<QKeyEvent*>(evenement)->key();
        if (touche == Qt::Key_Delete) {
            // Triggering the menu action, rather than calling the handler, brings in the error
            // handling set up in Action. On the root nothing is deleted, but the key is still
            // consumed.
            const int niveau = Niveau(NoeudCourant());
            if (niveau == NiveauDossier)
                Supressiondundossier1->trigger();
            else if (niveau == NiveauMessage)
                Suppressiondunmessage1->trigger();
            return true;
        }
        if (touche == Qt::Key_Return || touche == Qt::Key_Enter) {
            bpSelectionMessageClick(false);
            return true;
        }
    }
    return QDialog::eventFilter(objet, evenement);
}

// ---------------------------------------------------------------------------------------------
// The tree

int TfSelectDossierMessage::Niveau(const QTreeWidgetItem* noeud)
{
    // Counts the ancestors: the root gives 0, a folder 1, a message 2, and a null node -1, which
    // is below all real levels.
    int niveau = 0;
    for (const QTreeWidgetItem* parent = noeud ? noeud->parent() : nullptr; parent; parent = parent->parent())
        ++niveau;
    return noeud ? niveau : -1;
}

// Folders and messages store their index in the same role, so folder 12 and message 12 look alike
// here; callers must check the level first. A null node gives 0, like the root.
int TfSelectDossierMessage::Indice(const QTreeWidgetItem* noeud)
{
    return noeud ? noeud->data(0, Qt::UserRole).toInt() : 0;
}

QTreeWidgetItem* TfSelectDossierMessage::NoeudCourant() const
{
    return treeViewDossiersMessages->currentItem();
}

// Looks at the direct children of the root, where the folders are, and so can't mistake a message
// for a folder. Null when the tree is empty or the folder isn't in it.
QTreeWidgetItem* TfSelectDossierMessage::NoeudDossier(int indiceDossier) const
{
    QTreeWidgetItem* racine = treeViewDossiersMessages->topLevelItem(0);
    for (int i = 0; racine && i < racine->childCount(); ++i)
        if (Indice(racine->child(i)) == indiceDossier)
            return racine->child(i);
    return nullptr;
}

void TfSelectDossierMessage::RemplirArbreDossiers()
{
    QStyle* style = treeViewDossiersMessages->style();
    const QIcon images[] = {style->standardIcon(QStyle::SP_DriveHDIcon),
                            style->standardIcon(QStyle::SP_DirIcon),
                            style->standardIcon(QStyle::SP_FileIcon)};
    // Deletes all nodes, so node pointers taken before this call are dead and the selection is
    // gone. Callers that want to keep a selection restore it by name or index.
    treeViewDossiersMessages->clear();
    auto* racine = new QTreeWidgetItem(treeViewDossiersMessages, {ArbreDossiersMessages::TexteRacine});
    racine->setIcon(0, images[0]);
    racine->setData(0, Qt::UserRole, 0);
    for (const ArbreDossiersMessages::NoeudDossier& dossier : ArbreDossiersMessages::Lire(*sgbd)) {
        auto* noeud = new QTreeWidgetItem(racine, {dossier.nom});
        noeud->setIcon(0, images[1]);
        noeud->setData(0, Qt::UserRole, dossier.indice);
        for (const ArbreDossiersMessages::NoeudMessage& message : dossier.messages) {
            auto* feuille = new QTreeWidgetItem(noeud, {message.texte});
            feuille->setIcon(0, images[2]);
            feuille->setData(0, Qt::UserRole, message.indice);
        }
    }
    racine->setExpanded(true);
    // Falls back on the root, so that the menus and buttons have a node to judge.
    if (!treeViewDossiersMessages->currentItem())
        treeViewDossiersMessages->setCurrentItem(racine);
}

// Also works from a message, by climbing to its folder. It fails on the root, on no selection, and
// when the folder is no longer in the dataset. On success tDossiersSelect is on that folder, which
// the folder handlers rely on.
bool TfSelectDossierMessage::LocaliserDossierSelectionne()
{
    QTreeWidgetItem* noeud = NoeudCourant();
    while (noeud && Niveau(noeud) > NiveauDossier)
        noeud = noeud->parent();
    if (!noeud || Niveau(noeud) != NiveauDossier)
        return false;
    OuvrirSiFerme(dmProg->tDossiersSelect);
    return dmProg->tDossiersSelect.Locate(ChampIndiceDossier, Indice(noeud));
}

// Accepts a message node only. Being at the message level, the node has a parent, so its folder
// index can be read without a check. The handlers read the current row of tMessagesSelect after
// this succeeds.
bool TfSelectDossierMessage::LocaliserMessageSelectionne()
{
    QTreeWidgetItem* noeud = NoeudCourant();
    if (Niveau(noeud) != NiveauMessage)
        return false;
    OuvrirSiFerme(dmProg->tDossiersSelect);
    OuvrirSiFerme(dmProg->tMessagesSelect);
    return TfCopierMessage::LocaliserDossierMessage(Indice(noeud->parent()), Indice(noeud));
}

void TfSelectDossierMessage::SelectionnerDossier(const QString& nom)
{
    // The recursive search also finds messages whose text equals the name, hence the level test
    // below. The first matching folder is taken, and with no match the selection doesn't change.
    const auto trouves = treeViewDossiersMessages->findItems(nom, Qt::MatchExactly | Qt::MatchRecursive);
    for (QTreeWidgetItem* noeud : trouves) {
        if (Niveau(noeud) == NiveauDossier) {
            treeViewDossiersMessages->setCurrentItem(noeud);
            return;
        }
    }
}

// Searches the current folder only, so SelectionnerDossier has to come first; on any other node it
// does nothing.
void TfSelectDossierMessage::SelectionnerMessage(int indiceMessage)
{
    QTreeWidgetItem* dossier = NoeudCourant();
    if (Niveau(dossier) != NiveauDossier)
        return;
    for (int i = 0; i < dossier->childCount(); ++i) {
        if (Indice(dossier->child(i)) == indiceMessage) {
            dossier->setExpanded(true);
            treeViewDossiersMessages->setCurrentItem(dossier->child(i));
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Menus

void TfSelectDossierMessage::PreparerMenus(int niveau)
{
    // Sets the three menus for a level in one pass. With no node, level -1 makes all three flags
    // false and leaves "Create new folder" of the folder menu as the one visible entry.
    const bool racine = niveau == NiveauRacine;
    const bool dossier = niveau == NiveauDossier;
    const bool message = niveau == NiveauMessage;
    Ajoutdundossier1->setVisible(racine || dossier);
    Supressiondundossier1->setVisible(dossier);
    Renommerledossier1->setVisible(dossier);
    // The separator is needed on a folder alone, where folder entries stand above it and "Create
    // new message" below. The root has nothing below it and a message nothing above.
    N1->setVisible(dossier);
    Ajoutdunmessage1->setVisible(dossier || message);
    for (QAction* action : {Suppressiondunmessage1, Copierlemessage1, ParametresMessage1})
        action->setVisible(message);
    MenuItem6->setVisible(true);
    MenuItem7->setVisible(dossier);
    // Offered on a message too, because renaming goes through LocaliserDossierSelectionne, which
    // climbs to the enclosing folder.
    MenuItem8->setVisible(dossier || message);
    Ajouterunmessage1->setVisible(dossier || message);
    for (QAction* action : {Supprimerlemessage1, Copierlemessage2, Paramtresmessage1})
        action->setVisible(message);
}

void TfSelectDossierMessage::treeViewDossiersMessagesContextPopup(const QPoint& position)
{
    QTreeWidgetItem* noeud = treeViewDossiersMessages->itemAt(position);
    if (!noeud)
        return;
    // The handlers act on the current node, so the node under the pointer must become current
    // before the menu opens.
    treeViewDossiersMessages->setCurrentItem(noeud);
    PreparerMenus(Niveau(noeud));
    // The position is relative to the viewport, not the tree widget, and is converted from there.
    // The menu opens 20 pixels to the right of the pointer.
    popUpMenu->popup(treeViewDossiersMessages->viewport()->mapToGlobal(position + QPoint(20, 0)));
}

void TfSelectDossierMessage::bpDossierClick()
{
    PreparerMenus(Niveau(NoeudCourant()));
    popUpMenuDossier->popup(bpDossier->mapToGlobal(QPoint(20, 20)));
    // popup returns at once, so this runs while the menu is still open. The list is empty while
    // the dialog is hidden.
    if (!m_boutons.empty())
        m_boutons[0]->Selectionner(false);
}

void TfSelectDossierMessage::bpMessageClick()
{
    const int niveau = Niveau(NoeudCourant());
    // Refuses the root and the absence of a node, since a message needs a folder. A message node
    // is accepted and stands for its folder.
    if (niveau < NiveauDossier) {
        boiteMessage().erreur(TexteSelectionnerDossier, BoiteMessage::Ok);
        return;
    }
    PreparerMenus(niveau);
    popUpMenuMessage->popup(bpMessage->mapToGlobal(QPoint(20, 20)));
    if (m_boutons.size() > 1)
        m_boutons[1]->Selectionner(false);
}

// ---------------------------------------------------------------------------------------------
// Opening and closing

void TfSelectDossierMessage::bpSelectionMessageClick(bool depuisArbre)
{
    if (Niveau(NoeudCourant()) != NiveauMessage) {
        if (!depuisArbre)
            boiteMessage().avertissement(TexteSelectionnerMessage, BoiteMessage::Ok);
        return;
    }
    if (!LocaliserMessageSelectionne())
        return;
    try {
        // The message open until now is closed before the new one is loaded. If loading then
        // fails, no message is open, and the user has to choose again.
        FermerMessageCourant();
        if (m_page && m_page->ChargerMessageDansControles()) {
            accept();
            return;
        }
    } catch (const ErreurBaseDeDonnees& erreur) {
        boiteMessage().erreur(erreur.Message());
    }
    // Reached without a page, when loading answers false, and after a database error has been
    // reported. The dialog stays open in all three cases.
    boiteMessage().information(TexteSelectionnerMessage, BoiteMessage::Ok);
}

void TfSelectDossierMessage::bpAnnuleSelectionClick()
{
    reject();
}

// Puts the application in the state of having no open message. It serves both before another
// message is opened and before the open one is deleted.
void TfSelectDossierMessage::FermerMessageCourant()
{
    if (compteursAppli)
        compteursAppli->DecrementerOuvertureMessage();
    // Without a page, or with a page that has no frame, the display part is skipped and the global
    // state is still reset.
    if (CadreApplication* cadre = m_page ? m_page->Cadre() : nullptr) {
        cadre->MessageCourant().DefinirCharge(false);
        cadre->AllerALaPage(CadreApplication::PageSuivi);
        cadre->MessageCourant().AnnoncerOuverture(false);
        cadre->DemanderReouvertureDestinataires(true);
    }
    VarGlob& etat = varGlob();
    etat.DefinirDossierCourant({});
    etat.DefinirMessageCourant({});
    etat.DefinirTitreMessage({});
    // With -1 here, the comparisons with a record's index no longer match. When a folder is
    // deleted, its open message is therefore closed once, and the loop over its messages doesn't
    // close it again.
    etat.IndiceDossier = -1;
    etat.IndiceMessage = -1;
    dmProg->tFiltresDestinataires.Close();
    RafraichirDataSets({&dmProg->tDossiers, &dmProg->tMessages});
}

// ---------------------------------------------------------------------------------------------
// Folders

void TfSelectDossierMessage::AjouterDossier()
{
    DataSet& dossiers = dmProg->tDossiersSelect;
    OuvrirSiFerme(dossiers);
    // The new row exists before the dialog opens, because the dialog's fields edit the dataset
    // directly.
    dossiers.Append();
    fAjoutDossier->setWindowTitle(QStringLiteral("Create new folder"));
    // The dialog runs while the arguments are evaluated, so Enregistrer receives the user's answer
    // and settles the pending row accordingly. False means nothing is to be shown in the tree.
    if (!DialogueSaisie::Enregistrer(dossiers, Executer(*fAjoutDossier), fAjoutDossier->Liaison()))
        return;
    // Read while the dataset is still on the new row; the rebuilt tree is then searched by this
    // name.
    const QString nom = dossiers.FieldByName(QStringLiteral("Dossier")).AsString();
    RemplirArbreDossiers();
    SelectionnerDossier(nom);
}

void TfSelectDossierMessage::Renommerledossier1Click()
{
    if (!LocaliserDossierSelectionne())
        return;
    DataSet& dossiers = dmProg->tDossiersSelect;
    fAjoutDossier->setWindowTitle(QStringLiteral("Rename folder"));
    // The row must already be the right one, since Edit acts on the current row; the location
    // above sees to that.
    dossiers.Edit();
    if (!DialogueSaisie::Enregistrer(dossiers, Executer(*fAjoutDossier), fAjoutDossier->Liaison()))
        return;
    const int indice = static_cast<int>(dossiers.FieldByName(ChampIndiceDossier).AsInteger());
    const QString nom = dossiers.FieldByName(QStringLiteral("Dossier")).AsString();
    // Changing the text of the node keeps the selection and the open branches, which a rebuild
    // would lose. The folder keeps its place even if its new name would sort elsewhere.
    if (QTreeWidgetItem* noeud = NoeudDossier(indice))
        noeud->setText(0, nom);
    // The open message's folder name is held in the global state as well, and would otherwise show
    // the old name.
    if (varGlob().IndiceDossier == indice)
        varGlob().DefinirDossierCourant(nom);
}

void TfSelectDossierMessage::Supressiondundossier1Click()
{
    if (!LocaliserDossierSelectionne() || dmProg->tDossiersSelect.Eof())
        return;
    SupprimerDossier();
}

// All refusals and questions come before the first change, so an exit up to that point leaves
// everything as it was.
void TfSelectDossierMessage::SupprimerDossier()
{
    DataSet& dossiers = dmProg->tDossiersSelect;
    // Index and name are copied now, because the refreshes made further on may move the dataset to
    // another row.
    const int indice = static_cast<int>(dossiers.FieldByName(ChampIndiceDossier).AsInteger());
    const QString nom = dossiers.FieldByName(QStringLiteral("Dossier")).AsString();
    if (!VerifierDossierLibre(indice))
        return;
    if (verrousAppli && verrousAppli->EstDossierDansListeEnvoi(indice)) {
        boiteMessage().information(ReglesDossiersMessages::TexteMessageDansListeEnvoi, BoiteMessage::Ok);
        return;
    }
    if (!ConfirmerSuppression(GestionDossiersMessages::TexteConfirmationDossier(nom)))
        return;
    // Closes the open message before its data goes, so that no page keeps showing a deleted
    // record.
    if (varGlob().IndiceDossier == indice)
        FermerMessageCourant();
    GestionDossiersMessages gestion = Gestion();
    // The folder's own confirmation covers its messages, so none of them asks again. They go
    // before the folder is marked as deleted.
    for (int message : gestion.MessagesDuDossier(indice))
        SupprimerMessage(message, false);
    gestion.MarquerDossierSupprime(indice);
    RafraichirDataSets({&dmProg->tEntSuivis, &dmProg->tDossiers, &dmProg->tDossiersSelect,
                        &dmProg->tMessagesSelect, &dmProg->tMessages, &dmProg->tPiecesJointes});
    // A whole branch has gone, so the tree is read again and the selection returns to the root.
    RemplirArbreDossiers();
}

bool TfSelectDossierMessage::VerifierDossierLibre(int indiceDossier)
{
    return Libre(Gestion().RefusDossier(indiceDossier));
}

bool TfSelectDossierMessage::VerifierMessageLibre(int indiceMessage)
{
    return Libre(Gestion().RefusMessage(indiceMessage));
}

// ---------------------------------------------------------------------------------------------
// Messages

void TfSelectDossierMessage::AjouterMessage()
{
    // A selected message is good enough: its folder is the one located.
    if (!LocaliserDossierSelectionne()) {
        boiteMessage().erreur(TexteSelectionnerDossier, BoiteMessage::Ok);
        return;
    }
    DataSet& messages = dmProg->tMessagesSelect;
    OuvrirSiFerme(messages);
    messages.Append();
    fAjoutMessage->setWindowTitle(QStringLiteral("Create new message"));
    if (DialogueSaisie::Enregistrer(messages, Executer(*fAjoutMessage), fAjoutMessage->Liaison()))
        AjouterNoeudMessage();
}

void TfSelectDossierMessage::AjouterNoeudMessage()
{
    DataSet& messages = dmProg->tMessagesSelect;
    // The folder is taken from the saved row and not from the selection, so the node goes where
    // the record really is.
    QTreeWidgetItem* dossier =
        NoeudDossier(static_cast<int>(messages.FieldByName(ChampIndiceDossier).AsInteger()));
    // The folder can be in the database and not yet in the tree; reading everything again brings
    // in both.
    if (!dossier) {
        RemplirArbreDossiers();
        return;
    }
    auto* noeud = new QTreeWidgetItem({ArbreDossiersMessages::TexteNoeudMessage(
        messages.FieldByName(QStringLiteral("Date Creation")).AsDateTime(),
        messages.FieldByName(QStringLiteral("Message")).AsString(), 4)});
    noeud->setIcon(0, treeViewDossiersMessages->style()->standardIcon(QStyle::SP_FileIcon));
    noeud->setData(0, Qt::UserRole, static_cast<int>(messages.FieldByName(ChampIndiceMessage).AsInteger()));
    // Goes to the top of the folder, and from here the folder owns the node. The folder is then
    // expanded so the new current node can be seen.
    dossier->insertChild(0, noeud);
    dossier->setExpanded(true);
    treeViewDossiersMessages->setCurrentItem(noeud);
}

void TfSelectDossierMessage::ParametresMessage1Click()
{
    if (!LocaliserMessageSelectionne())
        return;
    DataSet& messages = dmProg->tMessagesSelect;
    // Kept to find the same row again after the save.
    const int indice = static_cast<int>(messages.FieldByName(ChampIndiceMessage).AsInteger());
    // A message in the send list can't have its properties changed; this is tested before Edit, so
    // the dataset isn't left in edit state.
    if (verrousAppli && verrousAppli->EstMessageDansListeEnvoi(indice)) {
        boiteMessage().information(ReglesDossiersMessages::TexteMessageDansListeEnvoi, BoiteMessage::Ok);
        return;
    }
    messages.Edit();
    fAjoutMessage->setWindowTitle(QStringLiteral("Message properties"));
    if (!DialogueSaisie::Enregistrer(messages, Executer(*fAjoutMessage), fAjoutMessage->Liaison()))
        return;
    // Saving may leave the dataset on another row, and the name and date read next must be those
    // of the edited message.
    messages.Locate(ChampIndiceMessage, indice);
    const QString nom = messages.FieldByName(QStringLiteral("Message")).AsString();
    if (QTreeWidgetItem* noeud = NoeudCourant())
        noeud->setText(0, ArbreDossiersMessages::TexteNoeudMessage(
                              messages.FieldByName(QStringLiteral("Date Creation")).AsDateTime(), nom));
    if (varGlob().IndiceMessage == indice)
        varGlob().DefinirMessageCourant(nom);
}

void TfSelectDossierMessage::bpCopieMessageClick()
{
    if (!LocaliserMessageSelectionne()) {
        boiteMessage().erreur(TexteSelectionnerCopie, BoiteMessage::Ok);
        return;
    }
    const bool copie = fCopierMessage->OuvrirPourMessageSelectionne(-1);
    fCopierMessage->hide();
    if (!copie)
        return;
    // The copy can be in another folder, so the tree is read again. Its folder must be selected
    // before the message, as SelectionnerMessage searches the current folder.
    RemplirArbreDossiers();
    SelectionnerDossier(dmProg->tDossiersSelect.FieldByName(QStringLiteral("Dossier")).AsString());
    SelectionnerMessage(
        static_cast<int>(dmProg->tMessagesSelect.FieldByName(ChampIndiceMessage).AsInteger()));
}

void TfSelectDossierMessage::Suppressiondunmessage1Click()
{
    if (!LocaliserMessageSelectionne() || dmProg->tMessagesSelect.Eof())
        return;
    // The node is taken before the deletion and deleted after it, which removes it from the tree.
    // This holds because the path in between doesn't rebuild the tree; a call to
    // RemplirArbreDossiers there would leave this pointer dangling.
    QTreeWidgetItem* noeud = NoeudCourant();
    if (SupprimerMessageSelectionne())
        delete noeud;
}

// Two separate obstacles are tested before the questions: presence in the send list, then the
// refusal rules. True is returned only when the message was deleted, and the caller removes its
// node on that.
bool TfSelectDossierMessage::SupprimerMessageSelectionne()
{
    DataSet& messages = dmProg->tMessagesSelect;
    const int indice = static_cast<int>(messages.FieldByName(ChampIndiceMessage).AsInteger());
    if (verrousAppli && verrousAppli->EstMessageDansListeEnvoi(indice)) {
        boiteMessage().information(
            TexteMessageDansSpool.arg(messages.FieldByName(QStringLiteral("Message")).AsString()),
            BoiteMessage::Ok);
        return false;
    }
    if (!VerifierMessageLibre(indice))
        return false;
    return SupprimerMessage(indice, true);
}

// Without confirmation it asks nothing and returns true; SupprimerDossier uses it that way for
// each message. With confirmation, false means the user declined and nothing has changed.
bool TfSelectDossierMessage::SupprimerMessage(int indiceMessage, bool confirmer)
{
    CurseurOccupe sablier;
    if (confirmer) {
        QString nom;
        {
            // The name is read from the table by index, so it doesn't depend on the row a dataset
            // is on. The inner block ends the query before the question waits for the user. If the
            // row isn't found, the question is asked with an empty name.
            RequeteLiberee ligne(sgbd->OuvrirRequeteFormat(
                QStringLiteral("select Message from Messages where [Indice Message] = %d"), indiceMessage));
            if (!ligne->Eof())
                nom = ligne->Texte(0);
        }
        if (!ConfirmerSuppression(GestionDossiersMessages::TexteConfirmationMessage(nom)))
            return false;
    }
    // Must precede the deletion, for the page would otherwise still hold the message while its
    // data disappears.
    if (varGlob().IndiceMessage == indiceMessage)
        FermerMessageCourant();
    Gestion().SupprimerDonneesMessage(indiceMessage);
    // The deletion bypasses the datasets, so those that are open are read again to drop the rows
    // that have gone.
    RafraichirDataSets({&dmProg->tEntSuivis, &dmProg->tDossiers, &dmProg->tMessages, &dmProg->tListeRouge,
                        &dmProg->tEntSuiviEnvoye, &dmProg->tPiecesJointes, &dmProg->tMessagesSelect});
    return true;
}
