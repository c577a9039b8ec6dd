/*
 * Builds one list's tab from its descriptor and turns clicks, keys and typed text into operations
 * on the dataset that descriptor supplies. Buttons and double clicks go through one dispatcher,
 * while the Delete key, column titles and search box call their operation directly. Emptying the
 * list, importing and undoing an import share a pattern: check refusals, take the workstation lock
 * if the descriptor asks for it, then work, with scope guards to undo and recount on the way out.
 * Counts, look-ups and mass deletions run as tasks behind progress windows, and the grid is then
 * reread by its own loader.
 */
#include "recipients/ui/OngletListe.h"
#include "shell/ApplicationEmail.h"

#include "core/BoiteMessage.h"
#include "database/SGBD.h"
#include "database/Stockage.h"
#include "database/TacheInstructions.h"
#include "database/TdmProg.h"
#include "database/VerrousAppli.h"
#include "database/dataset/DataSet.h"
#include "database/dataset/ModeleTableDonnees.h"
#include "recipients/AnnulationImport.h"
#include "recipients/OperationsDestinataires.h"
#include "shell/DelegueSaisieGrille.h"
#include "shell/DialogueSaisie.h"
#include "shell/EmplacementImage.h"
#include "shell/TfTacheTraitement.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTableView>
#include <QVBoxLayout>

namespace {

using Action = DescripteurListe::Action;

const QString ListeVide = QStringLiteral("List empty");

// Each handler connected to Qt below runs its work through this, as do the scope guards and the
// Delete key.
const auto Proteger = DialogueSaisie::Proteger;

// What an action does on every way out; it never throws out of the guard's destructor.
auto Finalement(std::function<void()> action)
{
    // The guard must be kept in a named variable: dropped as a temporary, it would run its action
    // at once instead of at the end of the caller's scope.
    return qScopeGuard([action = std::move(action)] { Proteger(action); });
}

// Tells an edit or insert in progress from mere browsing, so that the Delete key does not remove a
// row while one is being typed.
bool EnSaisie(const DataSet& dataset)
{
    return dataset.CurrentState() == DataSet::State::Edit || dataset.CurrentState() == DataSet::State::Insert;
}

QString ImageAction(Action action)
{
    // Exporter leaves the switch for the return below it, so the function returns a name on every
    // path, even for a value outside the enumeration.
    switch (action) {
    case Action::Rafraichir:
        return QStringLiteral("btn_refresh");
    case Action::Ajouter:
        return QStringLiteral("Btn_add");
    case Action::Modifier:
        return QStringLiteral("Btn_change");
    case Action::Supprimer:
        return QStringLiteral("Btn_delete");
    case Action::SupprimerTout:
        return QStringLiteral("Btn_deleteList");
    case Action::Importer:
        return QStringLiteral("Btn_import");
    case Action::AnnulerImport:
        return QStringLiteral("Btn_annuleImport");
    case Action::Exporter:
        break;
    }
    return QStringLiteral("Btn_export");
}

} // namespace

// Both arguments are moved into the members first, so the body reads m_descripteur and never the
// emptied parameter. The grid gets no model here, and m_recherche stays null when the descriptor
// names no search box.
OngletListe::OngletListe(DescripteurListe descripteur, Echanges echanges, QWidget* parent)
    : QWidget(parent), m_descripteur(std::move(descripteur)), m_echanges(std::move(echanges))
{
    setObjectName(m_descripteur.nomOnglet);
    auto* disposition = new QVBoxLayout(this);
    m_titre = new QLabel(this);
    m_titre->setObjectName(m_descripteur.nomTitre);
    QFont police = m_titre->font();
    police.setBold(true);
    m_titre->setFont(police);
    disposition->addWidget(m_titre);

    m_grille = new QTableView(this);
    m_grille->setObjectName(m_descripteur.nomGrille);
    m_grille->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grille->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grille->verticalHeader()->setDefaultSectionSize(20);
    m_grille->horizontalHeader()->setDefaultSectionSize(200);
    m_grille->verticalHeader()->hide();
    m_grille->horizontalHeader()->setStretchLastSection(true);
    // Needed for eventFilter to see the Delete key before the grid does.
    m_grille->installEventFilter(this);
    m_grille->setItemDelegate(new DelegueSaisieGrille(*m_grille));
    disposition->addWidget(m_grille);
    // A double click edits the row even when the descriptor lists no Modifier button, so `editer`
    // has to be set for every list.
    ConnecterGarde(m_grille, &QTableView::doubleClicked, this,
                   [this] { Proteger([this] { Executer(Action::Modifier); }); });
    TrierSurClicTitre();

    auto* rangee = new QHBoxLayout;
    // The numbers are the directions Naviguer understands. With a suffix "X" the first entry gives
    // a button named "bpDebutX" that goes to the first row.
    const struct
    {
        const char* racine;
        const char* image;
        int sens;
    } navigation[] = {{"bpDebut", "Btn_debutMax", -2},
                      {"bpPrecedent", "Btn_debut", -1},
                      {"bpSuivant", "Btn_fin", 1},
                      {"bpFin", "Btn_finMax", 2}};
    // The direction is copied into the handler because the table is a local array, gone once the
    // constructor returns.
    for (const auto& bouton : navigation)
        CreerBouton(rangee, QLatin1String(bouton.racine) + m_descripteur.suffixeNavigation,
                    QLatin1String(bouton.image), [this, sens = bouton.sens] { Naviguer(Liste(), sens); });
    for (const auto& [action, nom] : m_descripteur.boutons)
        CreerBouton(rangee, nom, ImageAction(action), [this, action = action] { Executer(action); });
    // Something has to fill the rest of the row: an empty stretch keeps the buttons to the left,
    // otherwise the search group takes the space.
    if (m_descripteur.nomRecherche.isEmpty())
        rangee->addStretch();
    else
        CreerRecherche(rangee);
    disposition->addLayout(rangee);
}

// Makes a placeholder without its picture: the image name is only recorded in m_boutons, in order
// of creation, so the four navigation buttons come before the descriptor's actions.
EmplacementImage* OngletListe::CreerBouton(QHBoxLayout* rangee, const QString& nom, const QString& image,
                                           std::function<void()> action)
{
    auto* bouton = new EmplacementImage(this);
    bouton->setObjectName(nom);
    bouton->setFixedSize(32, 32);
    rangee->addWidget(bouton);
    ConnecterGarde(bouton, &EmplacementImage::clic, this, [action = std::move(action)] { Proteger(action); });
    m_boutons.append({bouton, image});
    return bouton;
}

void OngletListe::CreerRecherche(QHBoxLayout* rangee)
{
    auto* groupe = new QGroupBox(this);
    groupe->setObjectName(m_descripteur.nomGroupeRecherche);
    auto* disposition = new QHBoxLayout(groupe);
    m_recherche = new QLineEdit(groupe);
    m_recherche->setObjectName(m_descripteur.nomRecherche);
    m_recherche->setMaxLength(255);
    disposition->addWidget(m_recherche);
    rangee->addWidget(groupe);
    // The search runs on every change of the text, so the current row follows the typing without a
    // key to confirm.
    ConnecterGarde(m_recherche, &QLineEdit::textChanged, this, [this] { Proteger([this] { Localiser(); }); });
}

// A click on a column title sorts the list on that field.
void OngletListe::TrierSurClicTitre()
{
    // The model is looked up at click time, since it is bound after construction. With no model,
    // another kind of model or no field for the section, the click does nothing. The field's name
    // is copied before Trier closes the dataset, so the sort does not depend on the field object
    // surviving that.
    ConnecterGarde(m_grille->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        const auto* modele = qobject_cast<ModeleTableDonnees*>(m_grille->model());
        if (const ChampDonnees* champ = modele ? modele->Champ(section) : nullptr)
            Proteger([this, nom = champ->Name()] { Trier(nom); });
    });
}

// The title label stays empty until this is called; the constructor only names it and sets its
// font.
void OngletListe::AppliquerTextes()
{
    m_titre->setText(m_descripteur.titre);
}

void OngletListe::Executer(Action action)
{
    // Only the refresh recounts the caption here, because Rafraichir merely rereads rows.
    // SupprimerTout, Importer and AnnulerImport recount by themselves. An empty `editer` or
    // `recompter` would throw when called.
    switch (action) {
    case Action::Rafraichir:
        Rafraichir();
        m_descripteur.recompter();
        break;
    case Action::Ajouter:
        m_descripteur.editer(false);
        break;
    case Action::Modifier:
        m_descripteur.editer(true);
        break;
    case Action::Supprimer:
        SupprimerCourant();
        break;
    case Action::SupprimerTout:
        SupprimerTout();
        break;
    case Action::Importer:
        Importer();
        break;
    case Action::AnnulerImport:
        AnnulerImport();
        break;
    case Action::Exporter:
        Exporter();
        break;
    }
}

bool OngletListe::eventFilter(QObject* objet, QEvent* evenement)
{
    // Other keys, and events of other objects, go on to the base class untouched.
    if (objet == m_grille && evenement->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(evenement)->key() == Qt::Key_Delete) {
        Proteger([this] {
            if (!EnSaisie(Liste()))
                SupprimerCourant();
        });
        // The key is consumed even when a row is being typed and nothing was deleted, so the grid
        // never handles it itself.
        return true;
    }
    return QWidget::eventFilter(objet, evenement);
}

// Static and free of the tab's state, so it serves any dataset. A closed one is left alone, and a
// direction other than -2, -1 or 1 goes to the last row.
void OngletListe::Naviguer(DataSet& dataset, int sens)
{
    if (!dataset.Active())
        return;
    switch (sens) {
    case -2:
        dataset.First();
        break;
    case -1:
        dataset.Prior();
        break;
    case 1:
        dataset.Next();
        break;
    default:
        dataset.Last();
        break;
    }
}

// The dataset is asked of the descriptor at each call rather than kept, so `dataset` must be set
// before any action runs.
DataSet& OngletListe::Liste() const
{
    return m_descripteur.dataset();
}

QString OngletListe::Condition() const
{
    // A descriptor without a condition function gives the same empty text as one whose list is the
    // whole table.
    return m_descripteur.condition ? m_descripteur.condition() : QString();
}

// Without a lock object (before the start-up ends) every lock is granted.
bool OngletListe::Verrouiller() const
{
    if (!verrousAppli)
        return true;
    // Stays true for a list with no lock of its own, so the caller goes on. A refusal is told
    // here, and callers just return.
    bool pris = true;
    switch (m_descripteur.verrou) {
    case DescripteurListe::Verrou::ListeRouge:
        pris = verrousAppli->VerrouillerListeRouge();
        break;
    case DescripteurListe::Verrou::DomainesExclus:
        pris = verrousAppli->VerrouillerDomainesExclus();
        break;
    case DescripteurListe::Verrou::Aucun:
        break;
    }
    if (!pris)
        boiteMessage().information(verrousAppli->Refus());
    return pris;
}

// Must name the same lock as Verrouiller for each value. Callers arm it only after Verrouiller has
// succeeded, so a lock that was refused is never released.
void OngletListe::Deverrouiller() const
{
    if (!verrousAppli)
        return;
    switch (m_descripteur.verrou) {
    case DescripteurListe::Verrou::ListeRouge:
        verrousAppli->DeverrouillerListeRouge();
        break;
    case DescripteurListe::Verrou::DomainesExclus:
        verrousAppli->DeverrouillerDomainesExclus();
        break;
    case DescripteurListe::Verrou::Aucun:
        break;
    }
}

// True (and told) when the action is refused while a campaign waits in the sending list.
bool OngletListe::RefuseEnEnvoi(const QString& refus) const
{
    // An empty refusal means the action is allowed, and is tested first so that the sending list
    // is not queried for nothing.
    if (refus.isEmpty() || !verrousAppli || !verrousAppli->ExisteCampagneDansListe())
        return false;
    boiteMessage().information(refus);
    return true;
}

// Rereads at once, in the calling thread, unlike RafraichirEnFond; a closed dataset stays closed.
void OngletListe::Rafraichir()
{
    if (Liste().Active())
        Liste().Refresh();
}

// The grid's loader reads the rows: the window never waits on a server that, after a deletion of
// 10^6 rows, walks the deleted rows for seconds before it answers.
void OngletListe::RafraichirEnFond(DataSet* dataset)
{
    // A null dataset is accepted, for callers that have no grid to refresh.
    if (dataset && dataset->Active())
        dataset->RefreshDeferred();
}

void OngletListe::SupprimerCourant()
{
    DataSet& liste = Liste();
    if (!liste.Active() || liste.IsEmpty()) {
        boiteMessage().information(ListeVide);
        return;
    }
    // The list has rows but the cursor is on none of them, so there is nothing to delete and no
    // question to ask.
    if (liste.Eof() && liste.CurrentRow() < 0)
        return;
    if (boiteMessage().confirmationPerte(QStringLiteral("Delete record ?"),
                                         BoiteMessage::Ok | BoiteMessage::Annuler))
        liste.Delete();
}

void OngletListe::SupprimerTout()
{
    if (RefuseEnEnvoi(m_descripteur.refusSupprimerToutEnEnvoi))
        return;
    const bool verrou = m_descripteur.verrouSupprimerTout;
    if (verrou && !Verrouiller())
        return;
    // Armed only once the lock is held, and kept to the end of the function: the lock covers the
    // count, the question and the deletion, and every early return below gives it back.
    const auto liberer = Finalement([this, verrou] {
        if (verrou)
            Deverrouiller();
    });
    // The count and the deletion share this text, so both follow the same rule. A table T with
    // condition C=1 gives "T where C=1"; without a condition it is just "T", the whole table.
    const QString condition = Condition();
    const QString ou = condition.isEmpty() ? QString() : QStringLiteral(" where ") + condition;
    const QString selection = m_descripteur.table + ou;
    // A list of 10^6 rows on a busy server counts for seconds.
    int nombre = 0;
    // A count that did not finish ends the action here; otherwise the initial 0 would be taken for
    // an empty list.
    if (!TfTacheTraitement::Lire(
            QApplication::activeWindow(), *sgbd,
            [&selection, &nombre](TacheInstructions::Contexte& contexte) {
                nombre = contexte.Compter(selection);
            },
            QStringLiteral("Counting the rows"), QStringLiteral("The count of the list")))
        return;
    if (nombre < 1) {
        boiteMessage().information(ListeVide);
        return;
    }
    if (!boiteMessage().confirmationPerte(m_descripteur.questionSupprimerTout))
        return;
    const QString sql = QStringLiteral("DELETE FROM ") + selection;
    // The task holds `sql` by reference, so the string is declared first and outlives it.
    TacheInstructions tache(*sgbd, [&sql](TacheInstructions::Contexte& contexte) { contexte.Executer(sql); });
    TfTacheTraitement::LancerInstructions(QApplication::activeWindow(), tache,
                                          QStringLiteral("Deleting the list"));
    // Done whatever the outcome, cancelled or failed included, and before the result is told, so
    // the grid is already being reread while the message is up.
    RafraichirEnFond(&Liste());
    m_descripteur.recompter();
    TfTacheTraitement::DireIssue(tache, QStringLiteral("The deletion of the list"));
}

void OngletListe::Importer()
{
    // Declared before the lock's guard, hence run after it: the lock is released first, then the
    // caption recounted. It also recounts when the import is refused.
    const auto recompter = Finalement([this] { m_descripteur.recompter(); });
    if (RefuseEnEnvoi(m_descripteur.refusImportEnEnvoi))
        return;
    const bool verrou = m_descripteur.verrouImport;
    if (verrou && !Verrouiller())
        return;
    const auto liberer = Finalement([this, verrou] {
        if (verrou)
            Deverrouiller();
    });
    // If the import screen throws, the refresh below is skipped, but the guards still unlock and
    // recount.
    m_echanges.importer(m_descripteur.modeImport);
    // The rows came on the import's own connection: the grid shows them with the caption's count.
    Rafraichir();
}

void OngletListe::AnnulerImport()
{
    const auto recompter = Finalement([this] { m_descripteur.recompter(); });
    const bool verrou = m_descripteur.verrouAnnulationImport;
    if (verrou && !Verrouiller())
        return;
    // On the way out the lock goes first, then the refresh if asked for, then the recount from the
    // guard above. The refresh happens even when no import was found or the question was declined,
    // cases where AnnulerDernierImport asks for none.
    const auto liberer = Finalement([this, verrou] {
        if (verrou)
            Deverrouiller();
        if (m_descripteur.rafraichirApresImport)
            RafraichirEnFond(&Liste());
    });
    AnnulerDernierImport(m_descripteur.table, Condition(), &Liste(), m_descripteur.questionAnnulationImport);
}

void OngletListe::AnnulerDernierImport(const QString& table, const QString& condition, DataSet* dataset,
                                       const QString& question)
{
    // Works in two steps: Preparer finds the import and says where it stands, then SupprimerImport
    // deletes it by number once the user agrees. The condition only serves the search.
    AnnulationImport annulation(*sgbd, table, condition);
    AnnulationImport::Etape etape = AnnulationImport::Etape::Aucun;
    // Finding the import and counting its rows reads the whole table: seconds on 10^6 rows.
    const bool lu = TfTacheTraitement::Lire(
        QApplication::activeWindow(), *sgbd,
        [&annulation, &etape](TacheInstructions::Contexte& contexte) {
            // The undo object issues its queries through this function, so they run within the
            // task's context and not on the window's side.
            etape = annulation.Preparer([&contexte](const QString& sql) { return contexte.Lire(sql); });
        },
        QStringLiteral("Looking for the last import"), QStringLiteral("The look-up of the last import"));
    // Without this test a failed look-up would leave the initial Aucun and wrongly announce that
    // there is no import.
    if (!lu)
        return;
    switch (etape) {
    case AnnulationImport::Etape::Aucun:
        boiteMessage().information(QStringLiteral("No import to remove"));
        return;
    case AnnulationImport::Etape::DejaAnnule:
        boiteMessage().information(annulation.TexteDejaAnnule());
        // The import was already undone, so the grid may still show rows that are gone: this early
        // exit rereads it, while the others leave the dataset alone.
        RafraichirEnFond(dataset);
        return;
    case AnnulationImport::Etape::AConfirmer:
        break;
    }
    // The question and the import's description make one message on two lines, so the user sees
    // which import is about to go.
    if (!boiteMessage().confirmationPerte(question + QStringLiteral("\n") + annulation.Designation()))
        return;
    // The delete by that number runs under the progress dialog, whose Cancel stops it on the server.
    SupprimerImport(table, annulation, dataset);
}

// Expects an undo object that has already found its import, since the number is taken from it
// without a check.
void OngletListe::SupprimerImport(const QString& table, const AnnulationImport& annulation, DataSet* dataset)
{
    const QString sql = Stockage::SqlSupprimerImport(table, annulation.Numero());
    TacheInstructions tache(*sgbd, [&sql](TacheInstructions::Contexte& contexte) { contexte.Executer(sql); });
    TfTacheTraitement::LancerInstructions(QApplication::activeWindow(), tache,
                                          QStringLiteral("Undoing the import"));
    // Both tests count: a failure with the connection still up has a known outcome, and only a
    // lost connection leaves doubt about whether the server finished the deletion.
    if (tache.Resultat() == TacheInstructions::Issue::Echouee && tache.ConnexionPerdue())
        annulation.RetenirIssueInconnue();
    RafraichirEnFond(dataset);
    TfTacheTraitement::DireIssue(tache, QStringLiteral("The undoing of the import"));
}

// Takes no lock and checks no sending list, as it changes no row; a closed list is reported as
// empty.
void OngletListe::Exporter()
{
    if (!Liste().Active() || Liste().IsEmpty()) {
        boiteMessage().information(ListeVide);
        return;
    }
    m_echanges.exporter(m_descripteur.genreExport);
}

// The first row whose address begins with the typed text, whatever its case; none leaves the row.
void OngletListe::Localiser()
{
    const QString texte = m_recherche->text();
    // Trimming only serves the test: blanks alone leave the row where it is, but " jo" is searched
    // with its leading space.
    if (texte.trimmed().isEmpty() || !Liste().Active())
        return;
    OptionsLocate options;
    options.partialKey = true;
    options.caseInsensitive = true;
    // The field name is fixed, so a list that has a search box needs an Email field in its
    // dataset.
    Liste().Locate(QStringLiteral("Email"), texte, options);
}

// The dataset is closed before its statement changes and reopened only if it was open, so a closed
// list just keeps the new order for its next opening.
void OngletListe::Trier(const QString& champ)
{
    DataSet& liste = Liste();
    const bool ouverte = liste.Active();
    liste.Close();
    liste.SetSQL(m_descripteur.sqlTri(champ));
    if (ouverte)
        liste.Open();
}
