/*
 * Builds and drives the notebook page on which a message's recipients, their declared columns, the
 * filter rules and four exclusion lists are shown and edited. The grids are views over datasets of
 * the data module dmProg, so a button or key handler works on the dataset's current row, whichever
 * grid shows it. Most handlers that change recipients first test the sending state, then take the
 * recipients lock through verrousAppli and give it back on the way out. The constructor builds the
 * tabs, Demarrer adds lookup fields and binds the grids once the data module exists, and
 * CadreDefini links the page to the open message. After that, each change of tab posts the pending
 * recipient row and reads again what the new tab needs.
 */
#include "recipients/ui/TfPageDestinataires.h"
#include "shell/ApplicationEmail.h"

#include "core/BoiteMessage.h"
#include "core/VarGlob.h"
#include "database/EcransDonnees.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/GrilleDestinataires.h"
#include "database/SGBD.h"
#include "database/Stockage.h"
#include "database/TdmProg.h"
#include "database/VerrousAppli.h"
#include "database/dataset/Abandon.h"
#include "database/dataset/DataSet.h"
#include "database/dataset/ModeleTableDonnees.h"
#include "recipients/OperationsDestinataires.h"
#include "recipients/TacheMajTableDestinataires.h"
#include "recipients/ui/DelegueCaseACocher.h"
#include "recipients/ui/OngletListe.h"
#include "recipients/ui/TfAjoutColonne.h"
#include "recipients/ui/TfAjoutDestinataire.h"
#include "recipients/ui/TfAjoutDomaine.h"
#include "recipients/ui/TfAjoutFiltre.h"
#include "recipients/ui/TfAjoutModificationEmailBounce.h"
#include "recipients/ui/TfAjoutModificationEmailListeRouge.h"
#include "recipients/ui/TfExport.h"
#include "recipients/ui/TfImportTable.h"
#include "recipients/ui/TfTacheImport.h"
#include "recipients/ui/TfVerificationEmail.h"
#include "shell/BpRollover.h"
#include "shell/CadreApplication.h"
#include "shell/ColonnesTenues.h"
#include "shell/Dbgridutils.h"
#include "shell/DelegueSaisieGrille.h"
#include "shell/DialogueSaisie.h"
#include "shell/EmplacementImage.h"
#include "shell/LigneCourante.h"
#include "shell/MessageOuvert.h"
#include "shell/TfTacheTraitement.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The refusals below are shared by several handlers, and two of them are also handed to the
// excluded domains' descriptor, so a new wording shows in both places.
const QString DansListeEnvoi =
    QStringLiteral("Function not available because the message is in the sending list");
const QString EnvoiEnCours =
    QStringLiteral("Unauthorized operation, message is sending or planned. Suspend the campaign to modify ");
const QString CampagnesDansListe =
    QStringLiteral("Unauthorized operation, campaigns are still present in the execution list");
const QString ListeVide = QStringLiteral("List empty");

// The wrapper that the page puts around what its signals and its event filter call: Qt's event
// loop does not support an exception thrown out of a slot, so a new connection should go through
// it as well.
const auto Proteger = DialogueSaisie::Proteger;

// What an action does on every way out; it never throws out of the guard's destructor.
auto Finalement(std::function<void()> action)
{
    // The result must be kept in a named variable, or the action would run at once. Guards of one
    // scope run in reverse order of declaration, and callers count on it: a recount declared first
    // runs last, after the lock has been given back.
    return qScopeGuard([action = std::move(action)] { Proteger(action); });
}

// Read anew from the global state at each call. A handler that builds SQL and then waits on
// dialogs stores the value first, so that all its steps concern the same message.
int MessageCourant()
{
    return varGlob().IndiceMessage;
}

// Locks and sending-list tests: without a lock object (before the start-up ends) everything passes.
bool MessageDansListeEnvoi()
{
    return verrousAppli && verrousAppli->EstMessageDansListeEnvoi(MessageCourant());
}

bool MessageEnCoursEnvoi()
{
    return verrousAppli && verrousAppli->EstMessageEnCoursEnvoi(MessageCourant());
}

bool CampagneDansListe()
{
    return verrousAppli && verrousAppli->ExisteCampagneDansListe();
}

bool VerrouillerDestinataires()
{
    // True obliges the caller to call DeverrouillerDestinataires on every way out. False means
    // that the user has already been told why and that there is nothing to give back. Without a
    // lock object the answer is true, and the matching release then does nothing.
    if (!verrousAppli || verrousAppli->VerrouillerEditionDestinataires())
        return true;
    boiteMessage().information(verrousAppli->Refus());
    return false;
}

void DeverrouillerDestinataires()
{
    if (verrousAppli)
        verrousAppli->DeverrouillerEditionDestinataires();
}

// A closed dataset stays closed: this reads rows again and never opens a list that nobody has
// opened yet.
void Rafraichir(DataSet& dataset)
{
    if (dataset.Active())
        dataset.Refresh();
}

// A grid is left when the focus goes to another control of the window, not when another window
// (a dialog, a box, a menu) takes it: a dialog editing the grid's row must keep it unposted.
bool FocusVersAutreFenetre(const QEvent* evenement)
{
    // The cast is unchecked, so only focus events may be passed; eventFilter tests for FocusOut
    // before it calls this.
    const Qt::FocusReason raison = static_cast<const QFocusEvent*>(evenement)->reason();
    return raison == Qt::ActiveWindowFocusReason || raison == Qt::PopupFocusReason;
}

// True while the row holds changes that are not posted yet, be it an existing row under edit or a
// new one. The exit handlers and the rule dialogs use it to choose whether there is something to
// post or to cancel.
bool EnSaisie(const DataSet& dataset)
{
    return dataset.CurrentState() == DataSet::State::Edit || dataset.CurrentState() == DataSet::State::Insert;
}

// Through the grid's model when it has one: the row is then found without the window waiting.
void Localiser(DataSet& dataset, const QString& texte, const QTableView* grille = nullptr)
{
    // An emptied search box leaves the current row where it is instead of jumping to the first
    // one.
    if (texte.trimmed().isEmpty() || !dataset.Active())
        return;
    OptionsLocate options;
    // The text typed so far is enough: with "jo" in the box, a row whose Email begins with "Jo" is
    // a match, so the search can follow each keystroke.
    options.partialKey = true;
    options.caseInsensitive = true;
    // The model is used only when it shows this very dataset. A grid without a model, with another
    // kind of model or bound to another dataset falls through to the direct Locate.
    if (auto* modele = grille ? qobject_cast<ModeleTableDonnees*>(grille->model()) : nullptr;
        modele && &modele->Dataset() == &dataset)
        modele->Localiser({QStringLiteral("Email")}, {texte}, options);
    else
        dataset.Locate(QStringLiteral("Email"), texte, options);
}

// A field, an operator and a value (untrimmed) were given.
bool SaisieComplete(const TfAjoutFiltre& dialogue)
{
    // A combo box gives index -1 while nothing is chosen. The value is tested as typed, so a
    // single space counts as a value.
    return dialogue.cbChamp->currentIndex() >= 0 && dialogue.cbOperateur->currentIndex() >= 0 &&
           !dialogue.edValeur->text().isEmpty();
}

// Told over the dialog, which stays open for the user to complete the rule.
void IncompleteRegle(const QString& texte)
{
    boiteMessage().afficher(BoiteMessage::Genre::Information, {}, texte, BoiteMessage::Ok,
                            BoiteMessage::Aucun);
}

// Only fills the fields: the caller must have put the dataset in edit or insert state before, and
// posts the row afterwards. Both the adding and the modifying of a rule go through here.
void EcrireRegle(DataSet& regles, const TfAjoutFiltre& dialogue)
{
    regles.FieldByName(QStringLiteral("Champ")).SetAsString(dialogue.cbChamp->currentText());
    regles.FieldByName(QStringLiteral("Operateur")).SetAsString(dialogue.cbOperateur->currentText());
    regles.FieldByName(QStringLiteral("Valeur")).SetAsString(dialogue.edValeur->text());
}

// A picture's normal ("_off") or hover ("_on") form; pictures drawn with a plain normal form and
// an "_over" hover form are named so.
QString Image(const QString& racine, const QString& etat)
{
    // For the root "Btn_add" and "_off", "Btn_add_off" is taken if that picture exists, otherwise
    // "Btn_add". For "_on" the choice is "Btn_add_on", otherwise "Btn_add_over". The second name
    // is returned without a test that it exists.
    if (BpRollover::ExisteImage(racine + etat))
        return racine + etat;
    return etat == QLatin1String("_off") ? racine : racine + QStringLiteral("_over");
}

EcransDonnees& ecrans()
{
    return EcransDonnees::courant();
}

// One line of the column tables below. The pointers refer to string literals, which live as long
// as the program, so the entries can be copied freely. The first text is matched with the
// dataset's field name, the second is the heading.
struct Colonne
{
    const char* champ;
    const char* titre;
    bool lectureSeule = false;
};

// The columns a list grid shows, in this order; the dataset's other fields stay hidden.
QList<Colonne> ColonnesAffichees(const DataSet& dataset)
{
    // The comparisons below need the data module's members, so nothing can be recognised before it
    // exists. An empty list has a meaning for the callers: the dataset's fields are to be left as
    // they are.
    if (!dmProg)
        return {};
    // A dataset is recognised by its address, not by a name. Only the members of dmProg listed
    // here get a fixed set of columns; the recipients are not among them, since their fields
    // depend on the message's table.
    if (&dataset == &dmProg->tDetStructsTables)
        return {{"Nom Champ", "Field name"}, {"Taille", "Length"}, {"Obligatoire", "Obligatory", true}};
    if (&dataset == &dmProg->tFiltresDestinataires)
        return {{"Champ", "Field"}, {"Operateur", "Operator"}, {"Valeur", "Value"}};
    if (&dataset == &dmProg->tListeRouge)
        return {{"Date", "Date", true}, {"Email", "Email address"}, {"Message", "Message"}};
    if (&dataset == &dmProg->tListeRougeDossier)
        return {{"Date", "Date", true}, {"Email", "Email"}, {"Message", "Status"}};
    if (&dataset == &dmProg->tDomainesExclus)
        return {{"Date", "Date", true}, {"Domain", "Excluded domain"}};
    if (&dataset == &dmProg->tHardBounces)
        return {{"Date", "Date"}, {"Email", "Email"}, {"Status", "Status"}};
    return {};
}

// The field names in the order of the table above, given to the grid's model. Moving an entry in
// ColonnesAffichees therefore moves the column on screen, whatever the order of the fields in the
// dataset.
QStringList OrdreColonnes(const DataSet& dataset)
{
    QStringList ordre;
    for (const Colonne& colonne : ColonnesAffichees(dataset))
        ordre << QLatin1String(colonne.champ);
    return ordre;
}

// Sets visibility, heading and read-only state on the fields themselves. As these settings live on
// the field objects, it is run again at each rowsReset, when the fields may be new ones.
void AppliquerColonnes(DataSet& dataset)
{
    const QList<Colonne> colonnes = ColonnesAffichees(dataset);
    // The test for an empty table stands in the loop's condition on purpose: without it, a dataset
    // that has no column table would have all its fields hidden.
    for (int i = 0; i < dataset.FieldCount() && !colonnes.isEmpty(); ++i) {
        ChampDonnees& champ = dataset.Field(i);
        // Names are compared without regard to case. For the hard bounces, Date, Email and Status
        // are found and stay visible, while a further field such as a key gives end() and is
        // hidden.
        const auto colonne = std::find_if(colonnes.begin(), colonnes.end(), [&champ](const Colonne& c) {
            return champ.Name().compare(QLatin1String(c.champ), Qt::CaseInsensitive) == 0;
        });
        champ.Visible = colonne != colonnes.end();
        if (!champ.Visible)
            continue;
        champ.DisplayLabel = QString::fromLatin1(colonne->titre);
        // Only ever sets the flag: a field that is already read-only for another reason stays so
        // when its entry does not ask for it.
        if (colonne->lectureSeule)
            champ.ReadOnly = true;
    }
}

// A dataset of the data module, none before it exists.
DataSet* Source(DataSet TdmProg::*membre)
{
    // A pointer to member can be named without an object, which lets the constructor list its
    // datasets before the data module exists. The callers take null as "no model for now", and
    // Demarrer binds the grids later.
    return dmProg ? &(dmProg->*membre) : nullptr;
}

} // namespace

// The order of the construction steps matters. The tabs must exist before the notebook's signal is
// connected, and the texts come last because they are put on widgets that all the earlier steps
// have made.
TfPageDestinataires::TfPageDestinataires(QWidget* parent) : PageApplication(parent)
{
    setObjectName(QStringLiteral("pageDestinataires"));
    m_suiteRafraichissement = new QTimer(this);
    // Single shot with a zero interval: the slot runs once, when control is back in the event
    // loop. Starting the timer again while it is pending restarts it, so several quick refreshes
    // end in one run of FinirRafraichissement.
    m_suiteRafraichissement->setSingleShot(true);
    m_suiteRafraichissement->setInterval(0);
    ConnecterGarde(m_suiteRafraichissement, &QTimer::timeout, this,
                   [this] { Proteger([this] { FinirRafraichissement(); }); });
    auto* disposition = new QVBoxLayout(this);
    disposition->setContentsMargins(0, 0, 0, 0);
    NotebookDestinataires = new QTabWidget(this);
    NotebookDestinataires->setObjectName(QStringLiteral("NotebookDestinataires"));
    disposition->addWidget(NotebookDestinataires);
    // The order of these four calls gives the tabs their indexes, which are later compared with
    // the Onglet constants and used to find a list in m_listes. A tab inserted here needs the same
    // place in that enumeration.
    ConstruireOngletDestinataires();
    ConstruireOngletStructure();
    ConstruireOngletFiltrage();
    ConstruireOngletsListes();
    // Connected after the tabs are added: a QTabWidget emits currentChanged when it receives its
    // first tab, and the handler would otherwise run on a page that is only half built.
    ConnecterGarde(NotebookDestinataires, &QTabWidget::currentChanged, this,
                   [this](int index) { Proteger([this, index] { NotebookDestinatairesChange(index); }); });
    if (dmProg) {
        // The data module reopens the recipients with another table or other columns: the grid
        // follows the new fields.
        connect(&dmProg->tDestinataires, &DataSet::rowsReset, this, [this] { RelierGrilleDestinataires(); });
    }
    // The tabs were added with empty captions and the buttons without tooltips; both are filled in
    // here.
    AppliquerTextes();
}

void TfPageDestinataires::ConstruireOngletDestinataires()
{
    tabDestinataires = CreerOnglet(QStringLiteral("tabDestinataires"), affListeDesDestinataires,
                                   QStringLiteral("affListeDesDestinataires"));
    // No dataset is passed, because this grid does not follow the fixed column tables: its columns
    // come from the message's own table and are set by RelierGrilleDestinataires, which needs the
    // grid to exist already.
    dbgDestinataires = CreerGrille(tabDestinataires, QStringLiteral("dbgDestinataires"), nullptr);
    if (dmProg) {
        RelierGrilleDestinataires();
    }
    auto* rangee = new QHBoxLayout;
    // The name given to each button is more than a label: Bulle finds the tooltip by it, Bouton
    // finds the widget by it and OuvertureMessage enables two of the buttons by it. A renamed
    // button has to be renamed in those places too.
    CreerBouton(rangee, QStringLiteral("bpDebutDestinataires"), QStringLiteral("Btn_debutMax"),
                [this] { bpDebutDestinatairesClick(); });
    CreerBouton(rangee, QStringLiteral("bpPrecedentDestinataires"), QStringLiteral("Btn_debut"),
                [this] { bpPrecedentDestinatairesClick(); });
    CreerBouton(rangee, QStringLiteral("bpSuivantDestinataires"), QStringLiteral("Btn_fin"),
                [this] { bpSuivantDestinatairesClick(); });
    CreerBouton(rangee, QStringLiteral("bpFinDestinataires"), QStringLiteral("Btn_finMax"),
                [this] { bpFinDestinatairesClick(); });
    CreerBouton(rangee, QStringLiteral("bpRefreshListeDestinataires"), QStringLiteral("btn_refresh"),
                [this] { bpRefreshListeDestinatairesClick(); });
    CreerBouton(rangee, QStringLiteral("bpAjoutDestinataire"), QStringLiteral("Btn_add"),
                [this] { bpAjoutDestinataireClick(); });
    CreerBouton(rangee, QStringLiteral("bpModificationDestinataire"), QStringLiteral("Btn_change"),
                [this] { bpModificationDestinataireClick(); });
    CreerBouton(rangee, QStringLiteral("bpSupprimeDestinataireCourant"), QStringLiteral("Btn_delete"),
                [this] { bpSupprimeDestinataireCourantClick(); });
    CreerBouton(rangee, QStringLiteral("bpSuppressionDestinataires"), QStringLiteral("Btn_deleteList"),
                [this] { bpSuppressionDestinatairesClick(); });
    CreerBouton(rangee, QStringLiteral("bpImportTable"), QStringLiteral("Btn_import"),
                [this] { bpImportTableClick(); });
    CreerBouton(rangee, QStringLiteral("bpSuppressionDernierImport"), QStringLiteral("Btn_annuleImport"),
                [this] { bpSuppressionDernierImportClick(); });
    CreerBouton(rangee, QStringLiteral("bpExportTable"), QStringLiteral("Btn_export"),
                [this] { bpExportTableClick(); });
    CreerBouton(rangee, QStringLiteral("bpVerificationDestinataires"), QStringLiteral("btn_verification"),
                [this] { bpVerificationDestinatairesClick(); });
    edRechercheEmail = CreerRecherche(rangee, QStringLiteral("gbRechercheDestinataire"),
                                      QStringLiteral("edRechercheEmail"), &gbRechercheDestinataire);
    ConnecterGarde(edRechercheEmail, &QLineEdit::textChanged, this,
                   [this] { Proteger([this] { edRechercheEmailChange(); }); });
    // The cast relies on CreerOnglet, which gives each tab a vertical layout; the row of buttons
    // goes under the title and the grid.
    qobject_cast<QVBoxLayout*>(tabDestinataires->layout())->addLayout(rangee);
    ConnecterGarde(dbgDestinataires, &QTableView::doubleClicked, this,
                   [this] { Proteger([this] { dbgDestinatairesDblClick(); }); });
}

void TfPageDestinataires::ConstruireOngletStructure()
{
    TabSheet2 = CreerOnglet(QStringLiteral("TabSheet2"), affStructureTableDestinataires,
                            QStringLiteral("affStructureTableDestinataires"));
    // When the data module is not there yet, Source gives null and the grid is made without a
    // model; LierGrille then creates one from Demarrer.
    dbgStructure =
        CreerGrille(TabSheet2, QStringLiteral("dbgStructure"), Source(&TdmProg::tDetStructsTables));
    // Replaces the input delegate that CreerGrille has just set, so it must come after that call.
    // The columns drawn as check boxes are given by field name, not by position.
    dbgStructure->setItemDelegate(new DelegueCaseACocher({QStringLiteral("Obligatoire")}, *dbgStructure));
    AjouterRangeeBoutons(
        TabSheet2,
        {{QStringLiteral("bpAjoutColonne"), QStringLiteral("Btn_add"), [this] { bpAjoutColonneClick(); }},
         {QStringLiteral("bpModificationColonne"), QStringLiteral("Btn_change"),
          [this] { bpModificationColonneClick(); }},
         {QStringLiteral("bpSuppressionColonne"), QStringLiteral("Btn_delete"),
          [this] { bpSuppressionColonneClick(); }},
         {QStringLiteral("bpSuppressionDesColonnes"), QStringLiteral("Btn_deleteList"),
          [this] { bpSuppressionDesColonnesClick(); }}});
    ConnecterGarde(dbgStructure, &QTableView::doubleClicked, this,
                   [this] { Proteger([this] { dbgStructureDblClick(); }); });
    // The clicked column is a position in the model. dbgStructureCellClick turns it back into a
    // field, so the toggling goes on working if the columns are put in another order.
    ConnecterGarde(dbgStructure, &QTableView::clicked, this, [this](const QModelIndex& index) {
        Proteger([this, index] { dbgStructureCellClick(index.column()); });
    });
}

void TfPageDestinataires::ConstruireOngletFiltrage()
{
    tabFiltrage = CreerOnglet(QStringLiteral("tabFiltrage"), affRegleFiltrageAAppliquerSurEmailingEnCours,
                              QStringLiteral("affRegleFiltrageAAppliquerSurEmailingEnCours"));
    dbgFiltrage =
        CreerGrille(tabFiltrage, QStringLiteral("dbgFiltrage"), Source(&TdmProg::tFiltresDestinataires));
    AjouterRangeeBoutons(tabFiltrage,
                         {{QStringLiteral("bpAjoutRegleFiltrage"), QStringLiteral("Btn_add"),
                           [this] { bpAjoutRegleFiltrageClick(); }},
                          {QStringLiteral("bpModifierFiltrage"), QStringLiteral("Btn_change"),
                           [this] { bpModifierFiltrageClick(); }},
                          {QStringLiteral("bpSupprimeRegleFiltrage"), QStringLiteral("Btn_delete"),
                           [this] { bpSupprimeRegleFiltrageClick(); }}});
    ConnecterGarde(dbgFiltrage, &QTableView::doubleClicked, this,
                   [this] { Proteger([this] { bpModifierFiltrageClick(); }); });
}

// The exclusion lists: one widget each, told apart by their rules.
void TfPageDestinataires::ConstruireOngletsListes()
{
    using Action = DescripteurListe::Action;
    // Makes the descriptor of either remove list, the global one or the folder's, from one flag.
    // With true, nom("dbgListeRouge") gives "dbgListeRougeDossier"; with false it gives the root
    // alone. The closures stored in the descriptor outlive this call, so they copy the flag rather
    // than refer to it.
    const auto listeRouge = [this](bool dossier) {
        const QString suffixe = dossier ? QStringLiteral("Dossier") : QString();
        const auto nom = [&suffixe](const char* racine) { return QLatin1String(racine) + suffixe; };
        DescripteurListe d;
        d.nomOnglet = nom("tabListeRouge");
        // The title label is the one name that does not follow the suffix rule: the folder's is
        // told apart by a final "1".
        d.nomTitre = QStringLiteral("affListeDesDestinatairesNeDesirantPasEtreSollicite") +
                     (dossier ? QStringLiteral("1") : QString());
        d.nomGrille = nom("dbgListeRouge");
        d.suffixeNavigation = nom("ListeRouge");
        d.boutons = {{Action::Rafraichir, nom("bpRefreshListeRouge")},
                     {Action::Ajouter, nom("bpAjoutEmailListeRouge")},
                     {Action::Modifier, nom("bpModificationEmailListeRouge")},
                     {Action::Supprimer, nom("bpSuppressionEmailListeRouge")},
                     {Action::SupprimerTout, nom("bpSuppressionCompleteListeRouge")},
                     {Action::Importer, nom("bpImportListeRouge")},
                     {Action::AnnulerImport, nom("bpAnnulationImportListeRouge")},
                     {Action::Exporter, nom("bpExportListeRouge")}};
        d.nomGroupeRecherche = nom("gbRechercheListeRouge");
        d.nomRecherche = nom("edRechercheListeRouge");
        d.legende = dossier ? QStringLiteral("Remove List") : QStringLiteral("Global remove list");
        d.titre = QStringLiteral("Opt-out list");
        d.questionSupprimerTout = QStringLiteral("Do you want to delete the remove list ?");
        d.questionAnnulationImport =
            QStringLiteral("Do you confirm suppression of the last import of remove list ?");
        // A function rather than a reference, so the descriptor can be built before the data
        // module exists. It must not be called until then, since it dereferences dmProg.
        d.dataset = [dossier]() -> DataSet& {
            return dossier ? dmProg->tListeRougeDossier : dmProg->tListeRouge;
        };
        d.table = QStringLiteral("ListeRouge");
        // Worked out at each use, because the current folder changes while the page lives. Both
        // lists share one table: the global one has IdDossier=0, and with folder 12 open the
        // folder's list gives "IdDossier=12".
        d.condition = [this, dossier] {
            return QStringLiteral("IdDossier=") + QString::number(dossier ? DossierCourant() : 0);
        };
        d.sqlTri = [this, dossier](const QString& champ) {
            return OperationsDestinataires::SqlTriListeRouge(dossier ? DossierCourant() : 0, champ);
        };
        d.recompter = [dossier] {
            dossier ? ecrans().MajOngletListeRougeDossier() : ecrans().MajOngletListeRouge();
        };
        // Both remove lists ask for the same lock, so an operation on one of them also excludes
        // the other. Deleting everything and importing are the two actions flagged here as needing
        // it.
        d.verrou = DescripteurListe::Verrou::ListeRouge;
        d.verrouSupprimerTout = true;
        d.verrouImport = true;
        d.modeImport = dossier ? ImportListeRougeDossier : ImportListeRouge;
        d.genreExport = dossier ? ExportListeRougeDossier : ExportListeRouge;
        // Adding is possible on an empty list, whereas modifying needs a current row and is
        // silently ignored without one.
        d.editer = [this, dossier](bool modifier) {
            DataSet& liste = dossier ? dmProg->tListeRougeDossier : dmProg->tListeRouge;
            if (!modifier)
                DialogueListeRouge().AjouterEmail(liste);
            else if (liste.Active() && !liste.IsEmpty())
                DialogueListeRouge().ModifierEmail(liste);
        };
        return d;
    };

    // This descriptor names no search box, which is why no search field is kept for this list
    // among the pointers at the end of the method.
    DescripteurListe domaines;
    domaines.nomOnglet = QStringLiteral("tabDomainesAExclure");
    domaines.nomTitre = QStringLiteral("affListeDomaineAExclure");
    domaines.nomGrille = QStringLiteral("dbgDomainesAExclure");
    domaines.suffixeNavigation = QStringLiteral("Domaines");
    domaines.boutons = {{Action::Rafraichir, QStringLiteral("bpRefreshDomaines")},
                        {Action::Ajouter, QStringLiteral("bpAjoutDomaine")},
                        {Action::Modifier, QStringLiteral("bpModificationDomaine")},
                        {Action::Supprimer, QStringLiteral("bpSuppressionDomaine")},
                        {Action::SupprimerTout, QStringLiteral("bpSuppressionDesDomaines")},
                        {Action::Importer, QStringLiteral("bpImportDomaineAExclure")},
                        {Action::AnnulerImport, QStringLiteral("bpAnnulationImportDomaineAExclure")},
                        {Action::Exporter, QStringLiteral("bpExportDomaineAExclure")}};
    domaines.legende = QStringLiteral("Excluded domains");
    domaines.titre = QStringLiteral("List of excluded domains");
    domaines.questionSupprimerTout = QStringLiteral("Do you confirm cancellation of the list");
    domaines.questionAnnulationImport =
        QStringLiteral("Do you confirm suppression of the last import of excluded domains ?");
    domaines.dataset = []() -> DataSet& { return dmProg->tDomainesExclus; };
    domaines.table = QStringLiteral("ExcludedDomains");
    domaines.sqlTri = [](const QString& champ) {
        return OperationsDestinataires::SqlTriDomainesExclus(champ);
    };
    domaines.recompter = [] { ecrans().MajOngletDomainesExclus(); };
    // This is the one list that locks the cancelling of an import, gives its own refusals for
    // deleting everything and for importing while campaigns are listed, and asks to be read again
    // after an import.
    domaines.verrou = DescripteurListe::Verrou::DomainesExclus;
    domaines.verrouImport = true;
    domaines.verrouAnnulationImport = true;
    domaines.refusSupprimerToutEnEnvoi = CampagnesDansListe;
    domaines.refusImportEnEnvoi = DansListeEnvoi;
    domaines.rafraichirApresImport = true;
    domaines.modeImport = ImportDomainesExclus;
    domaines.genreExport = ExportDomainesExclus;
    // Adding and modifying go through a method of the page, since they must first test whether
    // campaigns are still in the execution list.
    domaines.editer = [this](bool modifier) { AjouterOuModifierDomaine(modifier); };

    // The hard bounces take no lock and no sending-list guard: the sending client changes them
    // while campaigns run.
    DescripteurListe bounces;
    bounces.nomOnglet = QStringLiteral("tabBounces");
    bounces.nomTitre = QStringLiteral("affListeEmailsNPAI");
    bounces.nomGrille = QStringLiteral("dbgHardBounces");
    bounces.suffixeNavigation = QStringLiteral("NPAI");
    // There is no refresh button here, but the list is still read again when its tab is opened, as
    // NotebookDestinatairesChange runs the refresh action itself.
    bounces.boutons = {{Action::Ajouter, QStringLiteral("bpAjoutBounce")},
                       {Action::Modifier, QStringLiteral("bpModificationBounce")},
                       {Action::Supprimer, QStringLiteral("bpSuppressionBounce")},
                       {Action::SupprimerTout, QStringLiteral("bpSuppressionDesBounces")},
                       {Action::Importer, QStringLiteral("bpImportBounces")},
                       {Action::AnnulerImport, QStringLiteral("bpAnnulationImportBounces")},
                       {Action::Exporter, QStringLiteral("bpExportBounces")}};
    bounces.nomGroupeRecherche = QStringLiteral("GroupBox1");
    bounces.nomRecherche = QStringLiteral("edRechercheBounce");
    bounces.legende = QStringLiteral("Bounces");
    bounces.titre = QStringLiteral("List of bounces");
    bounces.questionSupprimerTout = QStringLiteral("Do you want to delete the bounce list ?");
    bounces.questionAnnulationImport =
        QStringLiteral("Do you confirm suppression of the last import of bounces ?");
    bounces.dataset = []() -> DataSet& { return dmProg->tHardBounces; };
    bounces.table = QStringLiteral("HardBounces");
    bounces.sqlTri = [](const QString& champ) { return OperationsDestinataires::SqlTriHardBounces(champ); };
    bounces.recompter = [] { ecrans().MajOngletBounces(); };
    bounces.modeImport = ImportHardBounces;
    bounces.genreExport = ExportHardBounces;
    bounces.editer = [this](bool modifier) {
        DataSet& liste = dmProg->tHardBounces;
        if (!modifier)
            DialogueBounce().AjouterEmail(liste);
        else if (liste.Active() && !liste.IsEmpty())
            DialogueBounce().ModifierEmail(liste);
    };

    // The list tabs know the import and export kinds as plain integers, and the page casts them
    // back to its own enumerations. They go through Importer and Exporter, so a replaced service
    // serves the lists as well. An export started from a list carries three empty values.
    const OngletListe::Echanges echanges{[this](int mode) { Importer(static_cast<ModeImport>(mode)); },
                                         [this](int genre) {
                                             Exporter(static_cast<GenreExport>(genre), {{}, {}, {}});
                                         }};
    // The order is a contract: it must match the Onglet constants from OngletListeRouge on, which
    // Liste relies on, and the fixed positions 0 to 3 read at the end of this method.
    const std::pair<DescripteurListe, DataSet TdmProg::*> listes[] = {
        {listeRouge(false), &TdmProg::tListeRouge},
        {listeRouge(true), &TdmProg::tListeRougeDossier},
        {domaines, &TdmProg::tDomainesExclus},
        {bounces, &TdmProg::tHardBounces}};
    for (const auto& [descripteur, membre] : listes) {
        // Created without a parent; addTab hands it over to the notebook, which then owns it.
        auto* onglet = new OngletListe(descripteur, echanges);
        NotebookDestinataires->addTab(onglet, QString());
        // The lists make their own grids, so they do not pass through CreerGrille and are bound
        // here. The rows in view can only be followed once the grid has a model, hence the order
        // of the two calls.
        if (DataSet* dataset = Source(membre)) {
            ConfigurerGrille(onglet->Grille(), *dataset);
            SuivreLignesVues(*onglet->Grille());
        }
        // The lists' buttons join those of the page, so that tooltips, hover pictures and the
        // search by name treat them alike.
        for (const OngletListe::Bouton& bouton : onglet->Boutons())
            m_boutons.append({bouton.emplacement, bouton.image});
        m_listes.append(onglet);
    }
    // Shortcuts to widgets that belong to the list tabs; nothing is created or owned here. A list
    // without a search box has no shortcut for one.
    tabListeRouge = m_listes[0];
    dbgListeRouge = m_listes[0]->Grille();
    edRechercheListeRouge = m_listes[0]->Recherche();
    affListeDesDestinatairesNeDesirantPasEtreSollicite = m_listes[0]->Titre();
    tabListeRougeDossier = m_listes[1];
    dbgListeRougeDossier = m_listes[1]->Grille();
    edRechercheListeRougeDossier = m_listes[1]->Recherche();
    affListeDesDestinatairesNeDesirantPasEtreSollicite1 = m_listes[1]->Titre();
    tabDomainesAExclure = m_listes[2];
    dbgDomainesAExclure = m_listes[2]->Grille();
    affListeDomaineAExclure = m_listes[2]->Titre();
    tabBounces = m_listes[3];
    dbgHardBounces = m_listes[3]->Grille();
    edRechercheBounce = m_listes[3]->Recherche();
    affListeEmailsNPAI = m_listes[3]->Titre();
}

OngletListe* TfPageDestinataires::Liste(Onglet onglet) const
{
    // The exclusion lists follow each other in the enumeration, so a subtraction gives the
    // position: OngletListeRouge gives 0 and the tab two places further gives 2, the excluded
    // domains. An earlier tab gives a negative number and so null, which callers read as "not an
    // exclusion list".
    const int i = onglet - OngletListeRouge;
    return i >= 0 && i < m_listes.size() ? m_listes[i] : nullptr;
}

TfPageDestinataires::~TfPageDestinataires() = default;

// ---------------------------------------------------------------------------------------------
// Construction

QWidget* TfPageDestinataires::CreerOnglet(const QString& nom, QLabel*& titre, const QString& nomTitre)
{
    // Gives the tab its title and its vertical layout; the title label comes back through the
    // reference. The tab's index is the number of tabs added before it, so the order of the calls
    // counts.
    auto* onglet = new QWidget;
    onglet->setObjectName(nom);
    auto* disposition = new QVBoxLayout(onglet);
    titre = new QLabel(onglet);
    titre->setObjectName(nomTitre);
    QFont police = titre->font();
    police.setBold(true);
    titre->setFont(police);
    disposition->addWidget(titre);
    NotebookDestinataires->addTab(onglet, QString());
    return onglet;
}

QTableView* TfPageDestinataires::CreerGrille(QWidget* onglet, const QString& nom, DataSet* dataset)
{
    // Settings common to the grids of the first three tabs. A whole row is selected, and one at a
    // time, which matches the handlers: they act on the dataset's single current row.
    auto* grille = new QTableView(onglet);
    grille->setObjectName(nom);
    grille->setSelectionBehavior(QAbstractItemView::SelectRows);
    grille->setSelectionMode(QAbstractItemView::SingleSelection);
    grille->verticalHeader()->setDefaultSectionSize(20);
    grille->horizontalHeader()->setDefaultSectionSize(200);
    grille->verticalHeader()->hide();
    // The recipients grid is the exception, told by its name: its last column keeps the width
    // fitted to its content, whereas the other grids stretch theirs to fill the window.
    grille->horizontalHeader()->setStretchLastSection(nom != QLatin1String("dbgDestinataires"));
    // Without this filter, the Delete and Enter keys and the posting of a row when the focus
    // leaves would not reach the page.
    grille->installEventFilter(this);
    grille->setItemDelegate(new DelegueSaisieGrille(*grille));
    onglet->layout()->addWidget(grille);
    if (dataset)
        ConfigurerGrille(grille, *dataset);
    return grille;
}

void TfPageDestinataires::ConfigurerGrille(QTableView* grille, DataSet& dataset)
{
    // Before the grid's model hears of new fields: they are shown or hidden first.
    connect(&dataset, &DataSet::rowsReset, this, [&dataset] { AppliquerColonnes(dataset); });
    // Must come after the connection above: Qt calls the slots of a signal in the order in which
    // they were connected, and the grid's model is only created in here.
    LierGrille(grille, dataset);
}

// Gives the grid a model of the dataset, or only re-reads the columns when it has one already. It
// can therefore be called twice: once while the page is built and again from Demarrer.
void TfPageDestinataires::LierGrille(QTableView* grille, DataSet& dataset)
{
    QAbstractItemModel* ancien = grille->model();
    // Bound already (at the page's making): the columns are read again, without a new model and
    // the view's rebinding to it, which cost most of the page's start.
    if (auto* modele = qobject_cast<ModeleTableDonnees*>(ancien); modele && &modele->Dataset() == &dataset) {
        // The order is given first, because the re-reading that follows applies it.
        modele->DefinirOrdreColonnes(OrdreColonnes(dataset));
        modele->RelireColonnes();
        return;
    }
    // Background loading and column order are set before the view sees the model, so its first
    // layout already uses them.
    auto* modele = new ModeleTableDonnees(dataset, grille);
    AfficherErreursGrille(*modele);
    modele->DefinirChargementEnFond(true);
    modele->DefinirOrdreColonnes(OrdreColonnes(dataset));
    ChangerModeleGrille(*grille, modele);
    // Deleted only once the view uses the new model. On a first binding there is no old model, and
    // deleting null does nothing.
    delete ancien;
    // Comes after the change of model, since a Qt view receives a new selection model with each
    // new model and the tracking of the current row has to attach to that one.
    LigneCourante::Suivre(*grille, dataset);
}

// Makes one picture button and records it in m_boutons, from which tooltips, hover pictures and
// searches by name are served. The action is copied into the connection, so the caller may pass a
// temporary.
EmplacementImage* TfPageDestinataires::CreerBouton(QLayout* rangee, const QString& nom, const QString& image,
                                                   const std::function<void()>& action)
{
    auto* bouton = new EmplacementImage(this);
    bouton->setObjectName(nom);
    bouton->setFixedSize(32, 32);
    rangee->addWidget(bouton);
    ConnecterGarde(bouton, &EmplacementImage::clic, this, [action] { Proteger(action); });
    m_boutons.append({bouton, image});
    return bouton;
}

void TfPageDestinataires::AjouterRangeeBoutons(QWidget* onglet, const QList<DefinitionBouton>& boutons)
{
    auto* rangee = new QHBoxLayout;
    for (const DefinitionBouton& bouton : boutons)
        CreerBouton(rangee, bouton.nom, bouton.image, bouton.action);
    // The stretch takes the free width on the right and keeps the buttons packed on the left.
    rangee->addStretch();
    qobject_cast<QVBoxLayout*>(onglet->layout())->addLayout(rangee);
}

// The text field is returned, and the box around it comes back through the last parameter, which
// may be null when the caller does not need it.
QLineEdit* TfPageDestinataires::CreerRecherche(QLayout* rangee, const QString& nomGroupe,
                                               const QString& nomEdit, QGroupBox** groupe)
{
    auto* boite = new QGroupBox(this);
    boite->setObjectName(nomGroupe);
    auto* disposition = new QHBoxLayout(boite);
    auto* edit = new QLineEdit(boite);
    edit->setObjectName(nomEdit);
    edit->setMaxLength(255);
    disposition->addWidget(edit);
    rangee->addWidget(boite);
    if (groupe)
        *groupe = boite;
    return edit;
}

EmplacementImage* TfPageDestinataires::Bouton(const QString& nom) const
{
    // A plain search in the order of creation. An unknown name gives null, so the caller has to
    // test the result.
    for (const BoutonPage& bouton : m_boutons)
        if (bouton.emplacement->objectName() == nom)
            return bouton.emplacement;
    return nullptr;
}

void TfPageDestinataires::ConstruireBoutons(std::vector<std::unique_ptr<BpRollover>>& liste)
{
    // Appends to the caller's vector, which owns the hover objects; the button widgets stay with
    // the page. Each one gets its normal and its hover picture, with the names settled by Image.
    for (const BoutonPage& bouton : m_boutons)
        liste.push_back(std::make_unique<BpRollover>(bouton.emplacement,
                                                     Image(bouton.image, QStringLiteral("_off")),
                                                     Image(bouton.image, QStringLiteral("_on"))));
}

void TfPageDestinataires::ConfigurerColonnesGrilleDestinataires(QTableView& grille)
{
    if (!dmProg)
        return;
    DataSet& destinataires = dmProg->tDestinataires;
    // The fields are configured before the model is looked at, because the model takes its columns
    // from them. The answer tells whether the set of fields is another one than before.
    const bool champsChanges = GrilleDestinataires::ConfigurerChamps(destinataires);
    auto* modele = qobject_cast<ModeleTableDonnees*>(grille.model());
    if (modele && &modele->Dataset() == &destinataires) {
        // Its columns are read again in place: a new model would drop the old one's loader, whose
        // count of 10^6 rows the window would wait for.
        if (champsChanges)
            modele->DefinirChargementEnFond(true);
    } else {
        // Reached on the first binding, or when the grid shows some other dataset. The connections
        // below are made in this branch alone, so re-reading the columns of a bound grid does not
        // add a second set.
        QAbstractItemModel* ancien = grille.model();
        auto* nouveau = new ModeleTableDonnees(destinataires, &grille);
        AfficherErreursGrille(*nouveau);
        nouveau->DefinirChargementEnFond(true);
        ChangerModeleGrille(grille, nouveau);
        // The view has let go of it by now, so the old model can be freed; it may be null on the
        // first binding.
        delete ancien;
        ColonnesTenues::Suivre(grille);
        // A reset lays the header out again: the address column keeps its width, then widens for
        // the rows in view as they come and as the user scrolls, unless the user set its width.
        connect(nouveau, &QAbstractItemModel::modelReset, &grille, [&grille] {
            LargeurEmail(grille);
            AjusterAuxLignesVues(grille);
        });
        connect(nouveau, &QAbstractItemModel::dataChanged, &grille,
                [&grille] { AjusterAuxLignesVues(grille); });
        // The scroll bar outlives the models, so the model is given as the context: when the model
        // is deleted, the connection goes with it, and a later binding does not leave several of
        // them running for one scroll.
        connect(grille.verticalScrollBar(), &QScrollBar::valueChanged, nouveau,
                [&grille] { AjusterAuxLignesVues(grille); });
    }
    // Done on each call, with or without a new model. The address column first takes its standard
    // width, and the fitting that follows may widen it for the rows on screen.
    grille.setEnabled(true);
    LargeurEmail(grille);
    AjusterAuxLignesVues(grille);
}

// Called on each reset, change of data, scroll and resize, so it has to stay cheap. For a hidden
// grid it does nothing, and nothing is lost by that: the Show event brings eventFilter back here
// when the tab is opened.
void TfPageDestinataires::AjusterAuxLignesVues(QTableView& grille)
{
    // Only the rows on screen: another page of a large list would be read for nothing.
    if (grille.isVisible())
        AjusterColonnesAuContenu(grille, 60, true, LignesMesurees::Vue);
}

void TfPageDestinataires::SuivreLignesVues(QTableView& grille)
{
    // The grid must be bound before this is called: the connections go to the model it has now.
    const QAbstractItemModel* modele = grille.model();
    const auto ajuster = [&grille] { AjusterAuxLignesVues(grille); };
    connect(modele, &QAbstractItemModel::modelReset, &grille, ajuster);
    connect(modele, &QAbstractItemModel::rowsInserted, &grille, ajuster);
    connect(modele, &QAbstractItemModel::dataChanged, &grille, ajuster);
    connect(grille.verticalScrollBar(), &QScrollBar::valueChanged, &grille, ajuster);
    // Shown or resized: the rows in view are others.
    grille.installEventFilter(this);
}

void TfPageDestinataires::LargeurEmail(QTableView& grille)
{
    // With another kind of model, or none, the pointer is null and the loop's own condition ends
    // it at once. The column is found by its field name because its position depends on the
    // message's table.
    const auto* modele = qobject_cast<ModeleTableDonnees*>(grille.model());
    for (int colonne = 0; modele && colonne < modele->columnCount(); ++colonne)
        if (const ChampDonnees* champ = modele->Champ(colonne);
            champ && champ->Name().compare(QLatin1String("Email"), Qt::CaseInsensitive) == 0)
            grille.setColumnWidth(colonne, GrilleDestinataires::LargeurEmail);
}

void TfPageDestinataires::RelierGrilleDestinataires()
{
    // The model's address before and after tells whether a new one was made, and the current row
    // is tracked once for each model. The old model is freed after the new one is created, so the
    // two addresses cannot be equal by chance.
    const QAbstractItemModel* avant = dbgDestinataires->model();
    ConfigurerColonnesGrilleDestinataires(*dbgDestinataires);
    if (dbgDestinataires->model() != avant)
        LigneCourante::Suivre(*dbgDestinataires, dmProg->tDestinataires);
}

// Can run again at any time: the constructor calls it and so does Demarrer. As it puts back the
// plain captions, the counts have to be asked for after it, which Demarrer does.
void TfPageDestinataires::AppliquerTextes()
{
    const auto titre = [this](QWidget* onglet, const QString& texte) {
        NotebookDestinataires->setTabText(NotebookDestinataires->indexOf(onglet), texte);
    };
    // The counted captions are rewritten by the display object as soon as their lists are read.
    titre(tabDestinataires, QStringLiteral("Email list"));
    titre(TabSheet2, QStringLiteral("Data structure"));
    titre(tabFiltrage, QStringLiteral("Filter"));
    for (OngletListe* liste : std::as_const(m_listes)) {
        titre(liste, liste->Descripteur().legende);
        liste->AppliquerTextes();
    }
    affListeDesDestinataires->setText(QStringLiteral("Recipients list"));
    affStructureTableDestinataires->setText(QStringLiteral("Table structure"));
    affRegleFiltrageAAppliquerSurEmailingEnCours->setText(QStringLiteral("Filter rules"));
    // The search goes through all the descendants, so the boxes inside the exclusion lists' tabs
    // get the same title.
    for (auto* groupe : findChildren<QGroupBox*>())
        groupe->setTitle(QStringLiteral("Email search"));
    for (const BoutonPage& bouton : m_boutons)
        bouton.emplacement->setToolTip(Bulle(bouton.emplacement->objectName()));
}

// Turns a button's name into its tooltip, first by the exact table, then by the start of the name.
// "bpDebutNPAI" is not in the table, begins with "bpDebut" and gives "First". A name found in
// neither way gives an empty text, thus no tooltip.
QString TfPageDestinataires::Bulle(const QString& bouton)
{
    // The buttons of the two remove lists are twins, and so are the four navigation rows.
    static const QHash<QString, QString> bulles = {
        {QStringLiteral("bpAjoutDestinataire"), QStringLiteral("Add recipient")},
        {QStringLiteral("bpModificationDestinataire"), QStringLiteral("Change data")},
        {QStringLiteral("bpSupprimeDestinataireCourant"), QStringLiteral("Delete data")},
        {QStringLiteral("bpSuppressionDestinataires"), QStringLiteral("Delete all data")},
        {QStringLiteral("bpImportTable"), QStringLiteral("Import data")},
        {QStringLiteral("bpSuppressionDernierImport"), QStringLiteral("Cancel last import")},
        {QStringLiteral("bpExportTable"), QStringLiteral("Export data")},
        {QStringLiteral("bpVerificationDestinataires"), QStringLiteral("Emails list verification")},
        {QStringLiteral("bpRefreshListeDestinataires"), QStringLiteral("Refresh")},
        {QStringLiteral("bpAjoutColonne"), QStringLiteral("Add data field")},
        {QStringLiteral("bpSuppressionColonne"), QStringLiteral("Delete data field")},
        {QStringLiteral("bpModificationColonne"), QStringLiteral("Modify data field")},
        {QStringLiteral("bpSuppressionDesColonnes"), QStringLiteral("Delete all data fields")},
        {QStringLiteral("bpAjoutRegleFiltrage"), QStringLiteral("Add filter")},
        {QStringLiteral("bpSupprimeRegleFiltrage"), QStringLiteral("Delete filter")},
        {QStringLiteral("bpModifierFiltrage"), QStringLiteral("Change filter")},
        {QStringLiteral("bpAjoutDomaine"), QStringLiteral("Add domain name")},
        {QStringLiteral("bpModificationDomaine"), QStringLiteral("Modify domain name")},
        {QStringLiteral("bpSuppressionDomaine"), QStringLiteral("Delete domain name")},
        {QStringLiteral("bpSuppressionDesDomaines"), QStringLiteral("Delete all domain name")},
        {QStringLiteral("bpRefreshDomaines"), QStringLiteral("Refresh")},
        {QStringLiteral("bpImportDomaineAExclure"), QStringLiteral("Import excluded domains")},
        {QStringLiteral("bpAnnulationImportDomaineAExclure"), QStringLiteral("Cancel last import")},
        {QStringLiteral("bpExportDomaineAExclure"), QStringLiteral("Export excluded domains")},
        {QStringLiteral("bpAjoutEmailListeRouge"), QStringLiteral("Add email in remove list")},
        {QStringLiteral("bpModificationEmailListeRouge"),
         QStringLiteral("Email modification in remove list")},
        {QStringLiteral("bpSuppressionEmailListeRouge"), QStringLiteral("Remove selected opt-out recipient")},
        {QStringLiteral("bpSuppressionCompleteListeRouge"), QStringLiteral("Remove list deleted")},
        {QStringLiteral("bpRefreshListeRouge"), QStringLiteral("Refresh")},
        {QStringLiteral("bpImportListeRouge"), QStringLiteral("Import remove list")},
        {QStringLiteral("bpAnnulationImportListeRouge"), QStringLiteral("Cancel last import")},
        {QStringLiteral("bpExportListeRouge"), QStringLiteral("Export remove list")},
        {QStringLiteral("bpAjoutBounce"), QStringLiteral("Add email in bounce list")},
        {QStringLiteral("bpModificationBounce"), QStringLiteral("Email modification in bounce list")},
        {QStringLiteral("bpSuppressionBounce"), QStringLiteral("Remove selected bounce")},
        {QStringLiteral("bpSuppressionDesBounces"), QStringLiteral("Delete bounce list")},
        {QStringLiteral("bpImportBounces"), QStringLiteral("Import bounces")},
        {QStringLiteral("bpAnnulationImportBounces"), QStringLiteral("Cancel last import")},
        {QStringLiteral("bpExportBounces"), QStringLiteral("Export bounces")},
    };
    static const std::pair<QLatin1String, QString> navigation[] = {
        {QLatin1String("bpDebut"), QStringLiteral("First")},
        {QLatin1String("bpPrecedent"), QStringLiteral("Previous")},
        {QLatin1String("bpSuivant"), QStringLiteral("Next")},
        {QLatin1String("bpFin"), QStringLiteral("End")}};
    QString nom = bouton;
    // Folds the folder list's names onto the global list's: "bpAjoutEmailListeRougeDossier" loses
    // its last 7 characters and is looked up as "bpAjoutEmailListeRouge". The longer ending is
    // tested so that another name that merely ends in "Dossier" keeps its own.
    if (nom.endsWith(QLatin1String("ListeRougeDossier")))
        nom.chop(static_cast<int>(qstrlen("Dossier")));
    if (const auto trouvee = bulles.constFind(nom); trouvee != bulles.cend())
        return *trouvee;
    // Tried after the table, so a full name always wins over a prefix.
    for (const auto& [racine, texte] : navigation)
        if (nom.startsWith(racine))
            return texte;
    return {};
}

// Second stage of the start-up, for what needs the data module. The steps depend on each other:
// the lookup field must exist before the columns are chosen, the columns before the grids are
// bound, and the plain captions must be set before the counts rewrite them.
void TfPageDestinataires::Demarrer()
{
    if (!dmProg)
        return;
    // Imports that were cut short may have changed any of these tables, so the lists that are open
    // are read again when some were resumed.
    if (sgbd && TfTacheImport::ReprendreImportsInterrompus(*sgbd)) {
        for (DataSet* liste : {&dmProg->tDestinataires, &dmProg->tListeRouge, &dmProg->tListeRougeDossier,
                               &dmProg->tDomainesExclus, &dmProg->tHardBounces})
            Rafraichir(*liste);
    }
    // The remove lists name the message each address came from.
    const std::pair<DataSet*, DataSet*> listes[] = {
        {&dmProg->tListeRouge, &dmProg->tMessagesSelect},
        {&dmProg->tListeRougeDossier, &dmProg->tMessagesDossierEnCours}};
    for (const auto& [liste, messages] : listes) {
        // The lookup field is added once; a list that already has it is passed over, neither
        // closed nor reopened.
        if (liste->FindField(QStringLiteral("Message")))
            continue;
        // A field is added while the dataset is closed. The former state is remembered, so a list
        // that was closed stays closed.
        const bool ouverte = liste->Active();
        liste->Close();
        ChampDonnees::DefinitionLookup definition;
        // The row's message number is searched in the messages dataset and that row's text is
        // shown. With 7 in "Indice Message", the list shows the "Message" of the message numbered
        // 7, without storing it in the list.
        definition.cles = {QStringLiteral("Indice Message")};
        definition.source = messages;
        definition.clesSource = {QStringLiteral("Indice Message")};
        definition.champResultat = QStringLiteral("Message");
        liste->AddLookupField(QStringLiteral("Message"), QMetaType::QString, definition).Size = 100;
        if (ouverte)
            liste->Open();
    }
    // Needed here because the Message column of the remove lists has only just come into being,
    // and a dataset that is already open would otherwise keep its former visible columns until its
    // next reset.
    for (DataSet* liste : {&dmProg->tDetStructsTables, &dmProg->tFiltresDestinataires, &dmProg->tListeRouge,
                           &dmProg->tListeRougeDossier, &dmProg->tDomainesExclus, &dmProg->tHardBounces})
        AppliquerColonnes(*liste);
    // Grids bound while the page was built only read their columns again; those made before the
    // data module existed receive their model now.
    LierGrille(dbgStructure, dmProg->tDetStructsTables);
    LierGrille(dbgFiltrage, dmProg->tFiltresDestinataires);
    LierGrille(dbgListeRouge, dmProg->tListeRouge);
    LierGrille(dbgListeRougeDossier, dmProg->tListeRougeDossier);
    LierGrille(dbgDomainesAExclure, dmProg->tDomainesExclus);
    LierGrille(dbgHardBounces, dmProg->tHardBounces);
    AppliquerTextes();
    // Comes last, as AppliquerTextes has just overwritten the captions that carry these counts.
    ecrans().MajOngletListeRouge();
    ecrans().MajOngletListeRougeDossier();
    ecrans().MajOngletDomainesExclus();
    ecrans().MajOngletBounces();
}

void TfPageDestinataires::Entrer()
{
    RafraichirOngletCourant();
}

// From here on the open message drives the page: its opening enables the buttons that need one,
// and its requests fill in the recipients' domains or read the shown tab again.
void TfPageDestinataires::CadreDefini(CadreApplication& cadre)
{
    const MessageOuvert* message = &cadre.MessageCourant();
    connect(message, &MessageOuvert::ouverture, this, &TfPageDestinataires::OuvertureMessage);
    connect(message, &MessageOuvert::domainesDestinatairesDemandes, this,
            &TfPageDestinataires::RemplirDomainesDestinataires);
    connect(message, &MessageOuvert::rafraichissementOngletDemande, this,
            &TfPageDestinataires::RafraichirOngletCourant);
}

// The two buttons are found by the object names given at their making and used without a test, so
// the strings here and in the tab builders must stay the same.
void TfPageDestinataires::OuvertureMessage(bool ouvert)
{
    // Importing and adding a column need an open message's recipient table.
    for (const QString& nom : {QStringLiteral("bpImportTable"), QStringLiteral("bpAjoutColonne")})
        findChild<QWidget*>(nom)->setEnabled(ouvert);
    // The folder remove list's caption names the folder that the message page opened.
    Proteger([] { ecrans().MajOngletListeRougeDossier(); });
}

// Connected straight to a signal of the message, hence its own protection. It acts as though the
// user had just chosen the tab that is already shown.
void TfPageDestinataires::RafraichirOngletCourant()
{
    Proteger([this] { NotebookDestinatairesChange(NotebookDestinataires->currentIndex()); });
}

// Does what the loss of focus would do, for a caller that needs the typed rows written now. A
// dataset that is not being edited is left alone.
void TfPageDestinataires::ValiderSaisiesEnCours()
{
    Proteger([this] {
        dbgDestinatairesExit();
        dbgFiltrageExit();
    });
}

// Serves all the watched grids: keys, appearance or resizing, and loss of focus. Returning true
// stops the event there, so the grid itself does not act on a key that the page has handled; the
// rest goes on to the base class.
bool TfPageDestinataires::eventFilter(QObject* objet, QEvent* evenement)
{
    if (evenement->type() == QEvent::KeyPress) {
        const int touche = static_cast<QKeyEvent*>(evenement)->key();
        bool traite = false;
        Proteger([&] {
            if (objet == dbgDestinataires &&
                (touche == Qt::Key_Delete || touche == Qt::Key_Return || touche == Qt::Key_Enter)) {
                dbgDestinatairesKeyDown(touche);
                traite = true;
            } else if (touche == Qt::Key_Delete) {
                // Assumed handled and then taken back when the grid is not one of these two, so
                // Delete in an exclusion list keeps its ordinary course.
                traite = true;
                if (objet == dbgStructure)
                    dbgStructureKeyDown(touche);
                else if (objet == dbgFiltrage)
                    dbgFiltrageKeyDown(touche);
                else
                    traite = false;
            }
        });
        if (traite)
            return true;
    } else if ((evenement->type() == QEvent::Show || evenement->type() == QEvent::Resize) &&
               (objet == dbgDestinataires ||
                std::any_of(m_listes.cbegin(), m_listes.cend(),
                            [objet](const OngletListe* liste) { return liste->Grille() == objet; }))) {
        // The cast is sound because the condition above has matched the object with the recipients
        // grid or with the grid of one of the lists.
        AjusterAuxLignesVues(*static_cast<QTableView*>(objet));
    } else if (evenement->type() == QEvent::FocusOut && !FocusVersAutreFenetre(evenement)) {
        // Leaving one of these two grids for another control of the window posts the row under
        // edit; the other grids have no such rule here.
        if (objet == dbgDestinataires)
            Proteger([this] { dbgDestinatairesExit(); });
        else if (objet == dbgFiltrage)
            Proteger([this] { dbgFiltrageExit(); });
    }
    return PageApplication::eventFilter(objet, evenement);
}

// The row selected in the folders dataset comes first. The global number serves when that dataset
// is closed or empty. The data module must exist.
int TfPageDestinataires::DossierCourant() const
{
    const DataSet& dossiers = dmProg->tDossiers;
    if (dossiers.Active() && !dossiers.IsEmpty())
        return static_cast<int>(dossiers.FieldByName(QStringLiteral("Indice Dossier")).AsInteger());
    return varGlob().IndiceDossier;
}

void TfPageDestinataires::Importer(ModeImport mode)
{
    // A service put in place by the owner of the page replaces the dialog, which lets the handlers
    // be run without opening one.
    if (m_services.importer)
        m_services.importer(mode);
    else
        TfImportTable::Lancer(window(), mode);
}

void TfPageDestinataires::Exporter(GenreExport genre, const QStringList& valeurs)
{
    if (m_services.exporter)
        m_services.exporter(genre, valeurs);
    else {
        // One export dialog is shared, so its values are set before each showing, even when they
        // are empty; otherwise those of the previous export would remain.
        TfExport& dialogue = TfExport::Global(this);
        dialogue.DefinirValeurs(valeurs);
        dialogue.AfficherExport(genre);
    }
}

int TfPageDestinataires::ChercherDernierImport(const QString& table, const QString& condition)
{
    return OperationsDestinataires(*sgbd).ChercherDernierImport(table, condition);
}

// ---------------------------------------------------------------------------------------------
// Recipients

void TfPageDestinataires::dbgDestinatairesExit()
{
    // Besides the loss of focus, the actions that read or replace the table by SQL call this
    // first, so that the server works on what the user has typed.
    if (dmProg && EnSaisie(dmProg->tDestinataires))
        dmProg->tDestinataires.Post();
}

void TfPageDestinataires::bpDebutDestinatairesClick()
{
    // The sign gives the direction and the size the reach: -2 is the first row, -1 the previous
    // one, 1 the next and 2 the last.
    OngletListe::Naviguer(dmProg->tDestinataires, -2);
}

void TfPageDestinataires::bpPrecedentDestinatairesClick()
{
    OngletListe::Naviguer(dmProg->tDestinataires, -1);
}

void TfPageDestinataires::bpSuivantDestinatairesClick()
{
    OngletListe::Naviguer(dmProg->tDestinataires, 1);
}

void TfPageDestinataires::bpFinDestinatairesClick()
{
    // Through the grid's model: the last page is read, and the rows counted, without the window
    // waiting.
    DataSet& destinataires = dmProg->tDestinataires;
    // The model takes over only if it shows this dataset and the dataset is open; in the other
    // cases the ordinary move to the last row is used.
    if (auto* modele = qobject_cast<ModeleTableDonnees*>(dbgDestinataires->model());
        modele && &modele->Dataset() == &destinataires && destinataires.Active())
        modele->AllerALaFin();
    else
        OngletListe::Naviguer(destinataires, 2);
}

void TfPageDestinataires::bpRefreshListeDestinatairesClick()
{
    DataSet& destinataires = dmProg->tDestinataires;
    // The key is read before the table is reopened, since the current row is lost by that. An
    // invalid value means that there was no row to come back to, and the search below is then
    // skipped. The field is tested because the table's columns may vary.
    const QString cle = QStringLiteral("Indice Auto");
    QVariant courant;
    if (destinataires.Active() && !destinataires.IsEmpty() && destinataires.CurrentRow() >= 0 &&
        destinataires.FindField(cle))
        courant = destinataires.FieldByName(cle).Value();
    dmProg->ChangerTableDestinataires({}, {});
    // The user stays on the row he was on, found again by its key (through the grid's model: a
    // large list is not read up to it while the window waits).
    if (courant.isValid() && destinataires.Active() && destinataires.FindField(cle)) {
        if (auto* modele = qobject_cast<ModeleTableDonnees*>(dbgDestinataires->model());
            modele && &modele->Dataset() == &destinataires)
            modele->Localiser({cle}, {courant}, {});
        else
            destinataires.Locate(cle, courant);
    }
    // The grid's rows first. The rest, a statement each on a server that may be counting 10^6
    // rows meanwhile, follows in a turn of its own so that neither turn holds the window long.
    m_suiteRafraichissement->start();
}

void TfPageDestinataires::FinirRafraichissement()
{
    // This runs in a later turn of the event loop than the click that asked for it, so the data
    // module is tested again.
    if (!dmProg)
        return;
    ecrans().MajOngletFiltrage();
    // Reopened through the message page, the recipients are being counted already: a second count
    // would only load the server.
    if (!dmProg->ObservateurTableDestinatairesDefini())
        ecrans().MajOngletDestinataires();
    Rafraichir(dmProg->tDomainesExclus);
    ecrans().MajOngletDomainesExclus();
}

void TfPageDestinataires::bpAjoutDestinataireClick()
{
    // Tested before the lock is asked for, so this refusal leaves nothing to give back.
    if (MessageEnCoursEnvoi()) {
        boiteMessage().information(EnvoiEnCours);
        return;
    }
    if (!VerrouillerDestinataires())
        return;
    DataSet& destinataires = dmProg->tDestinataires;
    try {
        // The dialog is built before the new row is started: if its making fails, the dataset is
        // not left in insert state.
        TfAjoutDestinataire dialogue(destinataires, window());
        destinataires.Append();
        dialogue.setWindowTitle(QStringLiteral("Add/Change Contact"));
        dialogue.SaisirLigne(destinataires, QStringLiteral("The recipient"));
    } catch (...) {
        // The lock is given back before the error travels on to the protection around the handler,
        // which deals with it. The normal path releases it separately below.
        DeverrouillerDestinataires();
        throw;
    }
    DeverrouillerDestinataires();
    ecrans().MajOngletDestinataires();
}

// Modifies the current recipient and tells whether the row was posted. A refusal, a missing row
// and an abandoned dialog all give false. The parameter is not used, so both callers get the same
// behaviour.
bool TfPageDestinataires::ModifierDestinataire(bool /*drapeau*/)
{
    DataSet& destinataires = dmProg->tDestinataires;
    if (MessageEnCoursEnvoi()) {
        boiteMessage().information(EnvoiEnCours);
        return false;
    }
    // This test reads the current row, so it is made only when there is one. It concerns the
    // single recipient, whereas the test before it concerned the whole message.
    if (verrousAppli && destinataires.Active() && !destinataires.IsEmpty() &&
        verrousAppli->EstDestinataireEnAttenteEnvoi(destinataires)) {
        boiteMessage().information(
            QStringLiteral("Function not available, the message was already sent to this email adress"));
        return false;
    }
    if (!VerrouillerDestinataires())
        return false;
    bool poste = false;
    try {
        // With no row to edit nothing is opened, but the code still passes through the release of
        // the lock below.
        if (destinataires.Active() && !destinataires.IsEmpty()) {
            TfAjoutDestinataire dialogue(destinataires, window());
            destinataires.Edit();
            dialogue.setWindowTitle(QStringLiteral("Modify characteristics of a recipient"));
            poste = dialogue.SaisirLigne(destinataires, QStringLiteral("The recipient"));
        }
    } catch (...) {
        DeverrouillerDestinataires();
        throw;
    }
    DeverrouillerDestinataires();
    return poste;
}

void TfPageDestinataires::bpModificationDestinataireClick()
{
    ModifierDestinataire(false);
}

void TfPageDestinataires::dbgDestinatairesDblClick()
{
    ModifierDestinataire(false);
}

void TfPageDestinataires::bpSupprimeDestinataireCourantClick()
{
    DataSet& destinataires = dmProg->tDestinataires;
    // An open dataset with rows may still have no current one, shown by a negative row number;
    // nothing is deleted then.
    if (destinataires.Active() && !destinataires.IsEmpty() && destinataires.CurrentRow() >= 0)
        destinataires.Delete();
}

void TfPageDestinataires::dbgDestinatairesKeyDown(int touche)
{
    DataSet& destinataires = dmProg->tDestinataires;
    // Enter posts the row, exactly as leaving the grid would.
    if (touche == Qt::Key_Return || touche == Qt::Key_Enter) {
        dbgDestinatairesExit();
        return;
    }
    // While a row is being edited, Delete belongs to the text and not to the row.
    if (touche == Qt::Key_Delete && destinataires.CurrentState() != DataSet::State::Edit)
        bpSupprimeDestinataireCourantClick();
}

void TfPageDestinataires::bpSuppressionDestinatairesClick()
{
    // Declared first so that it runs last: the count is taken after the lock has been released,
    // and also when the action was refused or given up.
    const auto recompter = Finalement([] { ecrans().MajOngletDestinataires(); });
    dbgDestinatairesExit();
    // The number is kept, as the window goes on living during the count and the confirmation: the
    // selection, the filter and the table name below must all belong to the same message.
    const int message = MessageCourant();
    const QSqlDatabase& connexion = dmProg->sqlConnectionTachePrincipaleTDestinataires;
    // Two texts for two uses: the filter goes into the statement that deletes, the selection into
    // the count made before it. Both are built on the same connection and for the same message.
    const QString filtre = dmProg->ConstruireFiltreSQL(connexion, false, message);
    const QString selection = dmProg->ConstruireRequeteDestinataires(connexion, message, false, false);
    if (MessageDansListeEnvoi()) {
        boiteMessage().information(DansListeEnvoi);
        return;
    }
    if (!VerrouillerDestinataires())
        return;
    const auto liberer = Finalement([] { DeverrouillerDestinataires(); });
    // On 10^6 rows a busy server counts for seconds.
    int nombre = 0;
    // The count is written into a local variable through a reference, which holds because the call
    // gives its result before the variable is read. When it fails or is given up, the method ends
    // with nothing deleted.
    if (!TfTacheTraitement::Lire(
            window(), *sgbd,
            [&selection, &nombre](TacheInstructions::Contexte& contexte) {
                nombre = contexte.Compter(selection);
            },
            QStringLiteral("Counting the recipients"), QStringLiteral("The count of the recipients")))
        return;
    if (nombre <= 0) {
        boiteMessage().information(ListeVide);
        return;
    }
    if (!boiteMessage().confirmationPerte(QStringLiteral("Do you confirm suppression of all data ?")))
        return;
    const QString sql = OperationsDestinataires::SqlSupprimerDestinatairesFiltres(
        TdmProg::ObtenirNomTableDestinataires(message), filtre);
    // The task refers to the statement's text, so the text is declared before it and outlives it.
    TacheInstructions tache(*sgbd, [&sql](TacheInstructions::Contexte& contexte) { contexte.Executer(sql); });
    TfTacheTraitement::LancerInstructions(window(), tache, QStringLiteral("Deleting the recipients"));
    // Told before the list is read again: a server gone away fails those reads, which must neither
    // hide the outcome nor tell the loss again.
    TfTacheTraitement::DireIssue(tache, QStringLiteral("The deletion of the recipients"));
    if (tache.ConnexionPerdue())
        ErreurBaseDeDonnees::MarquerPerteDite();
    // Read again whatever the outcome, so that the grid shows the rows the server really holds.
    OngletListe::RafraichirEnFond(&dmProg->tDestinataires);
    ecrans().MajOngletDestinataires();
}

void TfPageDestinataires::bpImportTableClick()
{
    // Three guards follow in this method and run backwards at the end: the dataset is reopened,
    // then the lock is released, then the recipients are counted. The reopening thus happens under
    // the lock, and the count finds an open dataset.
    const auto recompter = Finalement([] { ecrans().MajOngletDestinataires(); });
    // The row under edit has to be posted here, as the dataset is closed further down.
    dbgDestinatairesExit();
    if (MessageDansListeEnvoi()) {
        boiteMessage().information(DansListeEnvoi);
        return;
    }
    if (!VerrouillerDestinataires())
        return;
    const auto liberer = Finalement([] { DeverrouillerDestinataires(); });
    // The import may declare and widen columns: the dataset is closed meanwhile and reopened on
    // the table as the import left it.
    dmProg->tDestinataires.Close();
    const auto rouvrir = Finalement([] { dmProg->ChangerTableDestinataires({}, {}); });
    Importer(ImportDestinataires);
    if (Cadre())
        Cadre()->DemanderReouvertureDestinataires(false);
}

void TfPageDestinataires::bpSuppressionDernierImportClick()
{
    const auto recompter = Finalement([] { ecrans().MajOngletDestinataires(); });
    if (MessageDansListeEnvoi()) {
        boiteMessage().information(DansListeEnvoi);
        return;
    }
    if (!VerrouillerDestinataires())
        return;
    const auto liberer = Finalement([] { DeverrouillerDestinataires(); });
    // No condition is passed, since the table belongs to this message alone; the remove lists,
    // which share one table, have to give theirs.
    OngletListe::AnnulerDernierImport(
        TdmProg::ObtenirNomTableDestinataires(MessageCourant()), {}, &dmProg->tDestinataires,
        QStringLiteral("Do you confirm suppression of the last import of recipients ?"));
}

void TfPageDestinataires::bpExportTableClick()
{
    DataSet& destinataires = dmProg->tDestinataires;
    // The lock is asked for last: with a closed or empty list the test stops earlier and no lock
    // is taken that would have to be given back.
    if (!destinataires.Active() || destinataires.IsEmpty() || !VerrouillerDestinataires())
        return;
    const auto liberer = Finalement([] { DeverrouillerDestinataires(); });
    // Gives an empty text when there is no folder or message row, so an export can start without
    // either of them.
    const auto texte = [](DataSet& dataset, const char* champ) {
        return dataset.Active() && !dataset.IsEmpty() ? dataset.FieldByName(QLatin1String(champ)).AsString()
                                                      : QString();
    };
    Exporter(ExportDestinataires,
             {texte(dmProg->tDossiers, "Dossier"), texte(dmProg->tMessages, "Message"), {}});
}

// Opens the address verification under the sending lock, so that the message cannot go out while
// its list is being checked. Without a frame the first test passes; with one, the message must be
// loaded.
void TfPageDestinataires::bpVerificationDestinatairesClick()
{
    if (Cadre() && !Cadre()->MessageCourant().Charge())
        return;
    dbgDestinatairesExit();
    if (verrousAppli) {
        // The page's hold on the message's editing is given up before the sending lock is asked
        // for. A remove list or a domain list locked elsewhere ends the action without a message.
        verrousAppli->DeverrouillerEditionMessage();
        if (verrousAppli->EstListeRougeVerrouillee() || verrousAppli->EstDomainesExclusVerrouille())
            return;
        if (!verrousAppli->VerrouillerEnvoiMessage()) {
            boiteMessage().information(verrousAppli->Refus());
            return;
        }
    }
    // The lock is held until the call below returns, whether normally or by an error.
    const auto liberer = Finalement([] {
        if (verrousAppli)
            verrousAppli->DeverrouillerEnvoiMessage();
    });
    // Built at the first use and kept for the following ones; the main window is its parent.
    if (!fVerificationEmail)
        fVerificationEmail = new TfVerificationEmail(*this, window());
    fVerificationEmail->VerifierEtAfficher();
}

void TfPageDestinataires::edRechercheEmailChange()
{
    Localiser(dmProg->tDestinataires, edRechercheEmail->text(), dbgDestinataires);
}

// Runs at each change of tab and also for a plain refresh of the tab shown. An index of -1, which
// a QTabWidget gives when it has no current tab, matches no list and no case, so nothing is read
// for it.
void TfPageDestinataires::NotebookDestinatairesChange(int index)
{
    if (!dmProg)
        return;
    // The recipient row under edit is posted first, before the code below may reopen its table.
    dbgDestinatairesExit();
    // A folder number of 0 stands for no folder: the lists and the filter are then not read.
    const bool dossierCourant = varGlob().IndiceDossier != 0;
    // The declared columns of all the tables share one dataset, so it is narrowed to those of the
    // current message's table before it is looked at.
    if (index == OngletStructure && dossierCourant && sgbd)
        dmProg->FiltrerStructureTable(TdmProg::ObtenirNomTableDestinataires(MessageCourant()),
                                      dmProg->sqlConnectionTachePrincipale);
    // Adding or changing a filter rule only asks for the recipients to be reopened, and the
    // request is met here, at the next change of tab. That lets the user enter several rules for a
    // single reopening.
    if (Cadre())
        Cadre()->RouvrirTableDestinatairesDemandee();
    if (!dossierCourant)
        return;
    // An exclusion list refreshes itself through the same action as its button, rows and count
    // included in what its descriptor provides.
    if (OngletListe* liste = Liste(static_cast<Onglet>(index))) {
        liste->Executer(DescripteurListe::Action::Rafraichir);
        return;
    }
    switch (index) {
    case OngletFiltrage:
        Rafraichir(dmProg->tFiltresDestinataires);
        ecrans().MajOngletFiltrage();
        break;
    default:
        break;
    }
}

void TfPageDestinataires::RemplirDomainesDestinataires()
{
    Proteger([this] {
        if (!dmProg || !sgbd)
            return;
        // The domain of the current row stands for the whole table: if it is already filled,
        // nothing is done. The lock is the last condition, so it is taken only when there is work
        // to do.
        DataSet& destinataires = dmProg->tDestinataires;
        if (MessageEnCoursEnvoi() || !destinataires.Active() || destinataires.IsEmpty() ||
            destinataires.Eof() ||
            !destinataires.FieldByName(QStringLiteral("Domaine")).AsString().isEmpty() ||
            !VerrouillerDestinataires())
            return;
        const auto liberer = Finalement([] { DeverrouillerDestinataires(); });
        TacheMajTableDestinataires tache(*sgbd, TdmProg::ObtenirNomTableDestinataires(MessageCourant()));
        TacheMajTableDestinataires::Affichage affichage;
        // The percentage is read first and passed by value, so the function that runs on the
        // dialog's side does not touch the task.
        affichage.progression = [](const TacheMajTableDestinataires& t) {
            const int position = t.Pourcent();
            TfTacheTraitement::AppelSynchronise(
                [position](TfTacheTraitement& dialogue) { dialogue.DefinirPosition(position); });
        };
        affichage.terminer = [](bool reussi) { TfTacheTraitement::TerminerTravail(reussi); };
        tache.DefinirAffichage(affichage);
        TfTacheTraitement::Lancer(window(), tache, false, false, QStringLiteral("Corvanel"),
                                  QStringLiteral("Updating recipients"));
        // Told once the progress dialog is over. The recipients are read again in either case, as
        // a part of them may have been updated.
        if (!tache.Erreur().isEmpty())
            boiteMessage().erreur(tache.Erreur());
        OngletListe::RafraichirEnFond(&destinataires);
    });
}

// ---------------------------------------------------------------------------------------------
// Declared columns

TfAjoutColonne& TfPageDestinataires::DialogueColonne()
{
    // Created at the first use, when the data module is sure to exist, then reused. As the object
    // is kept, each caller sets the window title again. The other dialog accessors of the page
    // work in the same way.
    if (!fAjoutColonne)
        fAjoutColonne = new TfAjoutColonne(dmProg->tDetStructsTables, window());
    return *fAjoutColonne;
}

void TfPageDestinataires::bpAjoutColonneClick()
{
    if (MessageDansListeEnvoi()) {
        boiteMessage().information(DansListeEnvoi);
        return;
    }
    if (!VerrouillerDestinataires())
        return;
    const auto liberer = Finalement([] { DeverrouillerDestinataires(); });
    DataSet& colonnes = dmProg->tDetStructsTables;
    // The dialog is obtained before the new row is started, so a failure in making it leaves the
    // dataset as it was.
    TfAjoutColonne& dialogue = DialogueColonne();
    colonnes.Append();
    dialogue.setWindowTitle(QStringLiteral("Add new field"));
    dialogue.SaisirColonne();
    // Puts the grid back in line with the stored columns, whether the dialog was accepted or given
    // up.
    Rafraichir(colonnes);
}

void TfPageDestinataires::bpModificationColonneClick()
{
    DataSet& colonnes = dmProg->tDetStructsTables;
    // The Email column is fixed, and its name is compared without regard to case, so "EMAIL" is
    // refused as well. The button explains the refusal, whereas a double click on the same row is
    // ignored in silence.
    if (colonnes.Active() && !colonnes.IsEmpty() &&
        colonnes.FieldByName(QStringLiteral("Nom Champ"))
                .AsString()
                .compare(QLatin1String("Email"), Qt::CaseInsensitive) == 0) {
        boiteMessage().information(QStringLiteral("Modification of Email field isn't possible"));
        return;
    }
    dbgStructureDblClick();
}

void TfPageDestinataires::dbgStructureDblClick()
{
    DataSet& colonnes = dmProg->tDetStructsTables;
    if (!colonnes.Active() || colonnes.IsEmpty() ||
        colonnes.FieldByName(QStringLiteral("Nom Champ"))
                .AsString()
                .compare(QLatin1String("Email"), Qt::CaseInsensitive) == 0)
        return;
    // Passed only with a current row that is not Email. The row is put in edit state after the
    // dialog exists and before it is shown.
    TfAjoutColonne& dialogue = DialogueColonne();
    dialogue.setWindowTitle(QStringLiteral("Modify field"));
    colonnes.Edit();
    dialogue.SaisirColonne();
}

void TfPageDestinataires::bpSuppressionColonneClick()
{
    if (MessageDansListeEnvoi()) {
        boiteMessage().information(DansListeEnvoi);
        return;
    }
    if (!VerrouillerDestinataires())
        return;
    const auto liberer = Finalement([] { DeverrouillerDestinataires(); });
    DataSet& colonnes = dmProg->tDetStructsTables;
    if (!colonnes.Active() || colonnes.IsEmpty() || colonnes.CurrentRow() < 0)
        return;
    // The name is read before the deletion, as it serves both for the Email test and for the
    // question put to the user.
    const QString nom = colonnes.FieldByName(QStringLiteral("Nom Champ")).AsString();
    if (nom.compare(QLatin1String("Email"), Qt::CaseInsensitive) == 0) {
        boiteMessage().information(QStringLiteral("Unable to delete Email field"));
        return;
    }
    if (!boiteMessage().confirmationPerte(QStringLiteral("Do you really want to remove field") +
                                          QLatin1Char(' ') + nom + QStringLiteral(" ?")))
        return;
    colonnes.Delete();
    // The recipients are reopened so that their grid drops the column that has just been removed.
    dmProg->ChangerTableDestinataires({}, {});
}

void TfPageDestinataires::dbgStructureKeyDown(int touche)
{
    // While a cell is being edited, Delete erases text; otherwise it removes the column after the
    // same tests and question as the button.
    if (touche == Qt::Key_Delete && dmProg->tDetStructsTables.CurrentState() != DataSet::State::Edit)
        bpSuppressionColonneClick();
}

void TfPageDestinataires::bpSuppressionDesColonnesClick()
{
    if (MessageDansListeEnvoi()) {
        boiteMessage().information(DansListeEnvoi);
        return;
    }
    DataSet& colonnes = dmProg->tDetStructsTables;
    // The emptiness is tested before the lock, so an empty list neither takes it nor shows a
    // refusal.
    if (!colonnes.Active() || colonnes.IsEmpty() || !VerrouillerDestinataires())
        return;
    const auto liberer = Finalement([] { DeverrouillerDestinataires(); });
    if (!boiteMessage().confirmationPerte(
            QStringLiteral("Do you confirm deletion of all fields (except email) ?")))
        return;
    // A deletion brings another row under the cursor, so Next is called only to step over Email.
    // With Name, Email and Town: Name is deleted, Email is stepped over, Town is deleted. If the
    // cursor then falls back on Email, Next reaches the end and the loop stops.
    colonnes.First();
    while (!colonnes.Eof() && !colonnes.IsEmpty()) {
        if (colonnes.FieldByName(QStringLiteral("Nom Champ"))
                .AsString()
                .compare(QLatin1String("Email"), Qt::CaseInsensitive) == 0) {
            colonnes.Next();
            if (colonnes.Eof())
                break;
        } else {
            colonnes.Delete();
        }
    }
    // Reopened once, after the loop, rather than after each column.
    dmProg->ChangerTableDestinataires({}, {});
}

// Turns a click in the "Obligatoire" column into a change of the value, written at once without a
// dialog. A click elsewhere, or on the Email row, does nothing.
void TfPageDestinataires::dbgStructureCellClick(int colonne)
{
    const auto* modele = qobject_cast<ModeleTableDonnees*>(dbgStructure->model());
    const ChampDonnees* champ = modele ? modele->Champ(colonne) : nullptr;
    DataSet& colonnes = dmProg->tDetStructsTables;
    if (!champ || champ->Name() != QLatin1String("Obligatoire") || !colonnes.Active() || colonnes.IsEmpty())
        return;
    if (colonnes.FieldByName(QStringLiteral("Nom Champ"))
            .AsString()
            .compare(QLatin1String("Email"), Qt::CaseInsensitive) == 0)
        return;
    colonnes.Edit();
    ChampDonnees& obligatoire = colonnes.FieldByName(QStringLiteral("Obligatoire"));
    // The stored value is first read as a boolean by the database object and then reversed: a
    // column that was obligatory becomes optional, and the next click makes it obligatory again.
    obligatoire.SetAsBoolean(!sgbd->LireBooleen(obligatoire.Value()));
    DialogueSaisie::Enregistrer(colonnes, true);
}

// ---------------------------------------------------------------------------------------------
// Filter rules

TfAjoutFiltre& TfPageDestinataires::DialogueFiltre()
{
    if (!fAjoutFiltre)
        fAjoutFiltre = new TfAjoutFiltre(window());
    return *fAjoutFiltre;
}

void TfPageDestinataires::dbgFiltrageExit()
{
    // The filter grid's counterpart of dbgDestinatairesExit. The test of the data module is needed
    // because the focus can leave the grid before that module exists.
    if (dmProg && EnSaisie(dmProg->tFiltresDestinataires))
        dmProg->tFiltresDestinataires.Post();
}

void TfPageDestinataires::bpAjoutRegleFiltrageClick()
{
    if (MessageDansListeEnvoi()) {
        boiteMessage().information(DansListeEnvoi);
        return;
    }
    if (!VerrouillerDestinataires())
        return;
    const auto liberer = Finalement([] { DeverrouillerDestinataires(); });
    DataSet& regles = dmProg->tFiltresDestinataires;
    TfAjoutFiltre& dialogue = DialogueFiltre();
    // The rule is written by OK, so that a refused write leaves the dialog open with the rule typed.
    const auto ecrire = [&regles, &dialogue] {
        // False keeps the dialog open with what was typed, and nothing has been written to the
        // dataset at that point.
        if (!SaisieComplete(dialogue)) {
            IncompleteRegle(QStringLiteral("Unable to create rule, incomplete field"));
            return false;
        }
        return DialogueSaisie::Poster(regles, QStringLiteral("The filter rule"), nullptr, [&] {
            // The first OK starts the new row. If the server refuses it, the dataset stays in
            // insert state and the next OK fills that same row instead of adding a second one.
            if (!EnSaisie(regles))
                regles.Append();
            EcrireRegle(regles, dialogue);
            regles.FieldByName(QStringLiteral("TypeChamp")).SetAsInteger(0);
        });
    };
    const bool poste =
        dialogue.SaisirRegle(dmProg->tDestinataires.FieldNames(), &regles, false, true, ecrire);
    // Reached with a row still open when a refused write was followed by Cancel: the row is
    // dropped, so that leaving the grid does not post it later.
    if (!poste && EnSaisie(regles))
        regles.Cancel();
    // A new rule changes which recipients are selected. The reopening is only asked for here and
    // takes place at the next change of tab.
    if (poste && Cadre())
        Cadre()->DemanderReouvertureDestinataires(true);
    ecrans().MajOngletFiltrage();
}

void TfPageDestinataires::bpModifierFiltrageClick()
{
    if (MessageDansListeEnvoi()) {
        boiteMessage().information(EnvoiEnCours);
        return;
    }
    if (!VerrouillerDestinataires())
        return;
    const auto liberer = Finalement([] { DeverrouillerDestinataires(); });
    DataSet& regles = dmProg->tFiltresDestinataires;
    if (!regles.Active() || regles.IsEmpty())
        return;
    // The row is in edit state before the dialog opens, so the writing function below has no row
    // to start, unlike the one for a new rule.
    regles.Edit();
    TfAjoutFiltre& dialogue = DialogueFiltre();
    const auto ecrire = [&regles, &dialogue] {
        if (!SaisieComplete(dialogue)) {
            IncompleteRegle(QStringLiteral("Unable tot modify, incomplete field"));
            return false;
        }
        return DialogueSaisie::Poster(regles, QStringLiteral("The filter rule"), nullptr,
                                      [&] { EcrireRegle(regles, dialogue); });
    };
    const bool poste = dialogue.SaisirRegle(dmProg->tDestinataires.FieldNames(), &regles, true, true, ecrire);
    // Also covers a dialog closed without any change, since the edit was begun before it was
    // shown.
    if (!poste && EnSaisie(regles))
        regles.Cancel();
    if (poste && Cadre())
        Cadre()->DemanderReouvertureDestinataires(true);
}

void TfPageDestinataires::bpSupprimeRegleFiltrageClick()
{
    if (MessageDansListeEnvoi()) {
        boiteMessage().information(DansListeEnvoi);
        return;
    }
    if (!VerrouillerDestinataires())
        return;
    const auto liberer = Finalement([] { DeverrouillerDestinataires(); });
    DataSet& regles = dmProg->tFiltresDestinataires;
    // The question comes last in the condition, so it is put only when there is a current rule to
    // remove. The count shown on the tab is renewed only after a real deletion.
    if (regles.Active() && !regles.IsEmpty() && regles.CurrentRow() >= 0 &&
        boiteMessage().confirmationPerte(QStringLiteral("Do you really want to remove the filter ?"))) {
        regles.Delete();
        ecrans().MajOngletFiltrage();
    }
}

void TfPageDestinataires::dbgFiltrageKeyDown(int touche)
{
    if (touche == Qt::Key_Delete && dmProg->tFiltresDestinataires.CurrentState() != DataSet::State::Edit)
        bpSupprimeRegleFiltrageClick();
}

// ---------------------------------------------------------------------------------------------
// Remove lists

TfAjoutModificationEmailListeRouge& TfPageDestinataires::DialogueListeRouge()
{
    // One dialog serves both remove lists: the list to change is handed over at each call by the
    // descriptor's editing function. The two message datasets are the ones that the lists' lookup
    // field reads.
    if (!fAjoutModificationEmailListeRouge)
        fAjoutModificationEmailListeRouge = new TfAjoutModificationEmailListeRouge(
            dmProg->tMessagesSelect, dmProg->tMessagesDossierEnCours, dmProg->tListeRougeDossier, window());
    return *fAjoutModificationEmailListeRouge;
}

// ---------------------------------------------------------------------------------------------
// Excluded domains and hard bounces

TfAjoutDomaine& TfPageDestinataires::DialogueDomaine()
{
    if (!fAjoutDomaine)
        fAjoutDomaine = new TfAjoutDomaine(dmProg->tDomainesExclus, window());
    return *fAjoutDomaine;
}

TfAjoutModificationEmailBounce& TfPageDestinataires::DialogueBounce()
{
    if (!fAjoutModificationEmailBounce)
        fAjoutModificationEmailBounce = new TfAjoutModificationEmailBounce(window());
    return *fAjoutModificationEmailBounce;
}

// Serves both buttons of the excluded domains, the flag telling which one was pressed. Campaigns
// still in the execution list refuse both, before anything is changed.
void TfPageDestinataires::AjouterOuModifierDomaine(bool modifier)
{
    if (CampagneDansListe()) {
        boiteMessage().information(CampagnesDansListe);
        return;
    }
    DataSet& domaines = dmProg->tDomainesExclus;
    // Only a modification needs a current row; a first domain can be added to an empty list.
    if (modifier && (!domaines.Active() || domaines.IsEmpty()))
        return;
    TfAjoutDomaine& dialogue = DialogueDomaine();
    dialogue.setWindowTitle(modifier ? QStringLiteral("Modify domain name")
                                     : QStringLiteral("Add domain name"));
    // The dataset enters its state once the dialog is ready, and SaisirLigne then carries the row
    // through to its end.
    modifier ? domaines.Edit() : domaines.Append();
    dialogue.SaisirLigne(domaines, QStringLiteral("The domain"), dialogue.Liaison());
}
