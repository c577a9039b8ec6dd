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
#include "shell/DialogueSaisie.h"
#include "shell/EmplacementImage.h"
#include "shell/TfApplication.h"
#include "shell/TfTacheTraitement.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString DansListeEnvoi =
    QStringLiteral("Function not available because the message is in the sending list");
const QString EnvoiEnCours =
    QStringLiteral("Unauthorized operation, message is sending or planned. Suspend the campaign to modify ");
const QString CampagnesDansListe =
    QStringLiteral("Unauthorized operation, campaigns are still present in the execution list");
const QString ListeVide = QStringLiteral("List empty");
const QString AucunImport = QStringLiteral("No import to remove");

const auto Proteger = DialogueSaisie::Proteger;

// What an action does on every way out; it never throws out of the guard's destructor.
auto Finalement(std::function<void()> action)
{
    return qScopeGuard([action = std::move(action)] { Proteger(action); });
}

bool Confirmer(const QString& question)
{
    return boiteMessage().confirmation(question) == BoiteMessage::Oui;
}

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
    return !verrousAppli || verrousAppli->VerrouillerEditionDestinataires();
}

void DeverrouillerDestinataires()
{
    if (verrousAppli)
        verrousAppli->DeverrouillerEditionDestinataires();
}

void Rafraichir(DataSet& dataset)
{
    if (dataset.Active())
        dataset.Refresh();
}

bool EnSaisie(const DataSet& dataset)
{
    return dataset.CurrentState() == DataSet::State::Edit || dataset.CurrentState() == DataSet::State::Insert;
}

// Through the grid's model when it has one: the row is then found without the window waiting.
void Localiser(DataSet& dataset, const QString& texte, const QTableView* grille = nullptr)
{
    if (texte.trimmed().isEmpty() || !dataset.Active())
        return;
    OptionsLocate options;
    options.partialKey = true;
    options.caseInsensitive = true;
    if (auto* modele = grille ? qobject_cast<ModeleTableDonnees*>(grille->model()) : nullptr;
        modele && &modele->Dataset() == &dataset)
        modele->Localiser({QStringLiteral("Email")}, {texte}, options);
    else
        dataset.Locate(QStringLiteral("Email"), texte, options);
}

// A field, an operator and a value (untrimmed) were given.
bool SaisieComplete(const TfAjoutFiltre& dialogue)
{
    return dialogue.cbChamp->currentIndex() >= 0 && dialogue.cbOperateur->currentIndex() >= 0 &&
           !dialogue.edValeur->text().isEmpty();
}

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
    if (BpRollover::ExisteImage(racine + etat))
        return racine + etat;
    return etat == QLatin1String("_off") ? racine : racine + QStringLiteral("_over");
}

EcransDonnees& ecrans()
{
    return EcransDonnees::courant();
}

struct Colonne
{
    const char* champ;
    const char* titre;
    bool lectureSeule = false;
};

// The columns a list grid shows, in this order; the dataset's other fields stay hidden.
QList<Colonne> ColonnesAffichees(const DataSet& dataset)
{
    if (!dmProg)
        return {};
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

QStringList OrdreColonnes(const DataSet& dataset)
{
    QStringList ordre;
    for (const Colonne& colonne : ColonnesAffichees(dataset))
        ordre << QLatin1String(colonne.champ);
    return ordre;
}

void AppliquerColonnes(DataSet& dataset)
{
    const QList<Colonne> colonnes = ColonnesAffichees(dataset);
    for (int i = 0; i < dataset.FieldCount() && !colonnes.isEmpty(); ++i) {
        ChampDonnees& champ = dataset.Field(i);
        const auto colonne = std::find_if(colonnes.begin(), colonnes.end(), [&champ](const Colonne& c) {
            return champ.Name().compare(QLatin1String(c.champ), Qt::CaseInsensitive) == 0;
        });
        champ.Visible = colonne != colonnes.end();
        if (!champ.Visible)
            continue;
        champ.DisplayLabel = QString::fromLatin1(colonne->titre);
        if (colonne->lectureSeule)
            champ.ReadOnly = true;
    }
}

// A dataset of the data module, none before it exists.
DataSet* Source(DataSet TdmProg::*membre)
{
    return dmProg ? &(dmProg->*membre) : nullptr;
}

} // namespace

TfPageDestinataires::TfPageDestinataires(QWidget* parent) : PageApplication(parent)
{
    setObjectName(QStringLiteral("pageDestinataires"));
    auto* disposition = new QVBoxLayout(this);
    disposition->setContentsMargins(0, 0, 0, 0);
    NotebookDestinataires = new QTabWidget(this);
    NotebookDestinataires->setObjectName(QStringLiteral("NotebookDestinataires"));
    disposition->addWidget(NotebookDestinataires);
    ConstruireOngletDestinataires();
    ConstruireOngletStructure();
    ConstruireOngletFiltrage();
    for (const bool dossier : {false, true})
        ConstruireOngletListeRouge(dossier);
    ConstruireOngletDomaines();
    ConstruireOngletBounces();
    ConnecterGarde(NotebookDestinataires, &QTabWidget::currentChanged, this,
                   [this](int index) { Proteger([this, index] { NotebookDestinatairesChange(index); }); });
    if (dmProg) {
        // The data module reopens the recipients with another table or other columns: the grid
        // follows the new fields.
        connect(&dmProg->tDestinataires, &DataSet::rowsReset, this, [this] { RelierGrilleDestinataires(); });
    }
    AppliquerTextes();
}

void TfPageDestinataires::ConstruireOngletDestinataires()
{
    tabDestinataires = CreerOnglet(QStringLiteral("tabDestinataires"), affListeDesDestinataires,
                                   QStringLiteral("affListeDesDestinataires"));
    dbgDestinataires = CreerGrille(tabDestinataires, QStringLiteral("dbgDestinataires"), nullptr);
    if (dmProg) {
        RelierGrilleDestinataires();
        SuivreCurseur(dbgDestinataires, dmProg->tDestinataires);
    }
    auto* rangee = new QHBoxLayout;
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
    qobject_cast<QVBoxLayout*>(tabDestinataires->layout())->addLayout(rangee);
    ConnecterGarde(dbgDestinataires, &QTableView::doubleClicked, this,
                   [this] { Proteger([this] { dbgDestinatairesDblClick(); }); });
}

void TfPageDestinataires::ConstruireOngletStructure()
{
    TabSheet2 = CreerOnglet(QStringLiteral("TabSheet2"), affStructureTableDestinataires,
                            QStringLiteral("affStructureTableDestinataires"));
    dbgStructure =
        CreerGrille(TabSheet2, QStringLiteral("dbgStructure"), Source(&TdmProg::tDetStructsTables));
    dbgStructure->setItemDelegate(new DelegueCaseACocher({QStringLiteral("Obligatoire")}, dbgStructure));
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

// The global remove list and the current folder's are twins.
void TfPageDestinataires::ConstruireOngletListeRouge(bool dossier)
{
    const QString suffixe = dossier ? QStringLiteral("Dossier") : QString();
    QWidget*& onglet = dossier ? tabListeRougeDossier : tabListeRouge;
    onglet = CreerOnglet(dossier ? QStringLiteral("tabListeRougeDossier") : QStringLiteral("tabListeRouge"),
                         dossier ? affListeDesDestinatairesNeDesirantPasEtreSollicite1
                                 : affListeDesDestinatairesNeDesirantPasEtreSollicite,
                         QStringLiteral("affListeDesDestinatairesNeDesirantPasEtreSollicite") +
                             (dossier ? QStringLiteral("1") : QString()));
    QTableView*& grille = dossier ? dbgListeRougeDossier : dbgListeRouge;
    grille = CreerGrille(onglet, QStringLiteral("dbgListeRouge") + suffixe,
                         Source(dossier ? &TdmProg::tListeRougeDossier : &TdmProg::tListeRouge));
    auto* rangee = new QHBoxLayout;
    const auto nom = [&suffixe](const char* racine) { return QLatin1String(racine) + suffixe; };
    AjouterNavigation(rangee, QStringLiteral("ListeRouge") + suffixe,
                      [this, dossier]() -> DataSet& { return ListeRouge(dossier); });
    struct Bouton
    {
        const char* racine;
        const char* image;
        void (TfPageDestinataires::*clic)(bool dossier);
    };
    static constexpr Bouton boutons[] = {
        {"bpRefreshListeRouge", "btn_refresh", &TfPageDestinataires::bpRefreshListeRougeClick},
        {"bpAjoutEmailListeRouge", "Btn_add", &TfPageDestinataires::bpAjoutEmailListeRougeClick},
        {"bpModificationEmailListeRouge", "Btn_change",
         &TfPageDestinataires::bpModificationEmailListeRougeClick},
        {"bpSuppressionEmailListeRouge", "Btn_delete",
         &TfPageDestinataires::bpSuppressionEmailListeRougeClick},
        {"bpSuppressionCompleteListeRouge", "Btn_deleteList",
         &TfPageDestinataires::bpSuppressionCompleteListeRougeClick},
        {"bpImportListeRouge", "Btn_import", &TfPageDestinataires::bpImportListeRougeClick},
        {"bpAnnulationImportListeRouge", "Btn_annuleImport",
         &TfPageDestinataires::bpAnnulationImportListeRougeClick},
        {"bpExportListeRouge", "Btn_export", &TfPageDestinataires::bpExportListeRougeClick},
    };
    for (const Bouton& bouton : boutons)
        CreerBouton(rangee, nom(bouton.racine), QLatin1String(bouton.image),
                    [this, dossier, clic = bouton.clic] { (this->*clic)(dossier); });
    QLineEdit*& recherche = dossier ? edRechercheListeRougeDossier : edRechercheListeRouge;
    recherche = CreerRecherche(rangee, nom("gbRechercheListeRouge"), nom("edRechercheListeRouge"));
    ConnecterGarde(recherche, &QLineEdit::textChanged, this,
                   [this, dossier] { Proteger([this, dossier] { edRechercheListeRougeChange(dossier); }); });
    qobject_cast<QVBoxLayout*>(onglet->layout())->addLayout(rangee);
    ConnecterGarde(grille, &QTableView::doubleClicked, this, [this, dossier] {
        Proteger([this, dossier] { bpModificationEmailListeRougeClick(dossier); });
    });
    TrierSurClicTitre(grille,
                      [this, dossier](const QString& champ) { dbgListeRougeTitleClick(dossier, champ); });
}

void TfPageDestinataires::ConstruireOngletDomaines()
{
    tabDomainesAExclure = CreerOnglet(QStringLiteral("tabDomainesAExclure"), affListeDomaineAExclure,
                                      QStringLiteral("affListeDomaineAExclure"));
    dbgDomainesAExclure = CreerGrille(tabDomainesAExclure, QStringLiteral("dbgDomainesAExclure"),
                                      Source(&TdmProg::tDomainesExclus));
    auto* rangee = new QHBoxLayout;
    AjouterNavigation(rangee, QStringLiteral("Domaines"),
                      []() -> DataSet& { return dmProg->tDomainesExclus; });
    CreerBouton(rangee, QStringLiteral("bpRefreshDomaines"), QStringLiteral("btn_refresh"),
                [this] { bpRefreshDomainesClick(); });
    CreerBouton(rangee, QStringLiteral("bpAjoutDomaine"), QStringLiteral("Btn_add"),
                [this] { bpAjoutDomaineClick(); });
    CreerBouton(rangee, QStringLiteral("bpModificationDomaine"), QStringLiteral("Btn_change"),
                [this] { bpModificationDomaineClick(); });
    CreerBouton(rangee, QStringLiteral("bpSuppressionDomaine"), QStringLiteral("Btn_delete"),
                [this] { bpSuppressionDomaineClick(); });
    CreerBouton(rangee, QStringLiteral("bpSuppressionDesDomaines"), QStringLiteral("Btn_deleteList"),
                [this] { bpSuppressionDesDomainesClick(); });
    CreerBouton(rangee, QStringLiteral("bpImportDomaineAExclure"), QStringLiteral("Btn_import"),
                [this] { bpImportDomaineAExclureClick(); });
    CreerBouton(rangee, QStringLiteral("bpAnnulationImportDomaineAExclure"),
                QStringLiteral("Btn_annuleImport"), [this] { bpAnnulationImportDomaineAExclureClick(); });
    CreerBouton(rangee, QStringLiteral("bpExportDomaineAExclure"), QStringLiteral("Btn_export"),
                [this] { bpExportDomaineAExclureClick(); });
    rangee->addStretch();
    qobject_cast<QVBoxLayout*>(tabDomainesAExclure->layout())->addLayout(rangee);
    ConnecterGarde(dbgDomainesAExclure, &QTableView::doubleClicked, this,
                   [this] { Proteger([this] { bpModificationDomaineClick(); }); });
    TrierSurClicTitre(dbgDomainesAExclure,
                      [this](const QString& champ) { dbgDomainesAExclureTitleClick(champ); });
}

void TfPageDestinataires::ConstruireOngletBounces()
{
    tabBounces =
        CreerOnglet(QStringLiteral("tabBounces"), affListeEmailsNPAI, QStringLiteral("affListeEmailsNPAI"));
    dbgHardBounces =
        CreerGrille(tabBounces, QStringLiteral("dbgHardBounces"), Source(&TdmProg::tHardBounces));
    auto* rangee = new QHBoxLayout;
    AjouterNavigation(rangee, QStringLiteral("NPAI"), []() -> DataSet& { return dmProg->tHardBounces; });
    CreerBouton(rangee, QStringLiteral("bpAjoutBounce"), QStringLiteral("Btn_add"),
                [this] { bpAjoutBounceClick(); });
    CreerBouton(rangee, QStringLiteral("bpModificationBounce"), QStringLiteral("Btn_change"),
                [this] { bpModificationBounceClick(); });
    CreerBouton(rangee, QStringLiteral("bpSuppressionBounce"), QStringLiteral("Btn_delete"),
                [this] { bpSuppressionBounceClick(); });
    CreerBouton(rangee, QStringLiteral("bpSuppressionDesBounces"), QStringLiteral("Btn_deleteList"),
                [this] { bpSuppressionDesBouncesClick(); });
    CreerBouton(rangee, QStringLiteral("bpImportBounces"), QStringLiteral("Btn_import"),
                [this] { bpImportBouncesClick(); });
    CreerBouton(rangee, QStringLiteral("bpAnnulationImportBounces"), QStringLiteral("Btn_annuleImport"),
                [this] { bpAnnulationImportBouncesClick(); });
    CreerBouton(rangee, QStringLiteral("bpExportBounces"), QStringLiteral("Btn_export"),
                [this] { bpExportBouncesClick(); });
    edRechercheBounce =
        CreerRecherche(rangee, QStringLiteral("GroupBox1"), QStringLiteral("edRechercheBounce"));
    ConnecterGarde(edRechercheBounce, &QLineEdit::textChanged, this,
                   [this] { Proteger([this] { edRechercheBounceChange(); }); });
    qobject_cast<QVBoxLayout*>(tabBounces->layout())->addLayout(rangee);
    ConnecterGarde(dbgHardBounces, &QTableView::doubleClicked, this,
                   [this] { Proteger([this] { bpModificationBounceClick(); }); });
    TrierSurClicTitre(dbgHardBounces, [this](const QString& champ) { dbgHardBouncesTitleClick(champ); });
}

// First, previous, next and last row of a list: bpDebut<suffix>, bpPrecedent..., bpSuivant..., bpFin...
void TfPageDestinataires::AjouterNavigation(QLayout* rangee, const QString& suffixe,
                                            const std::function<DataSet&()>& liste)
{
    const struct
    {
        const char* racine;
        const char* image;
        int sens;
    } boutons[] = {{"bpDebut", "Btn_debutMax", -2},
                   {"bpPrecedent", "Btn_debut", -1},
                   {"bpSuivant", "Btn_fin", 1},
                   {"bpFin", "Btn_finMax", 2}};
    for (const auto& bouton : boutons)
        CreerBouton(rangee, QLatin1String(bouton.racine) + suffixe, QLatin1String(bouton.image),
                    [this, liste, sens = bouton.sens] { Naviguer(liste(), sens); });
}

// A click on a column title sorts the list on that field.
void TfPageDestinataires::TrierSurClicTitre(QTableView* grille,
                                            const std::function<void(const QString&)>& trier)
{
    ConnecterGarde(grille->horizontalHeader(), &QHeaderView::sectionClicked, this,
                   [grille, trier](int section) {
                       const auto* modele = qobject_cast<ModeleTableDonnees*>(grille->model());
                       if (const ChampDonnees* champ = modele ? modele->Champ(section) : nullptr)
                           Proteger([trier, nom = champ->Name()] { trier(nom); });
                   });
}

TfPageDestinataires::~TfPageDestinataires() = default;

// ---------------------------------------------------------------------------------------------
// Construction

QWidget* TfPageDestinataires::CreerOnglet(const QString& nom, QLabel*& titre, const QString& nomTitre)
{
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
    auto* grille = new QTableView(onglet);
    grille->setObjectName(nom);
    grille->setSelectionBehavior(QAbstractItemView::SelectRows);
    grille->setSelectionMode(QAbstractItemView::SingleSelection);
    grille->verticalHeader()->setDefaultSectionSize(20);
    grille->horizontalHeader()->setDefaultSectionSize(200);
    grille->verticalHeader()->hide();
    grille->horizontalHeader()->setStretchLastSection(nom != QLatin1String("dbgDestinataires"));
    grille->installEventFilter(this);
    onglet->layout()->addWidget(grille);
    if (dataset) {
        // Before the grid's model hears of new fields: they are shown or hidden first.
        connect(dataset, &DataSet::rowsReset, this, [dataset] { AppliquerColonnes(*dataset); });
        LierGrille(grille, *dataset);
        SuivreCurseur(grille, *dataset);
    }
    return grille;
}

void TfPageDestinataires::LierGrille(QTableView* grille, DataSet& dataset)
{
    QAbstractItemModel* ancien = grille->model();
    auto* modele = new ModeleTableDonnees(dataset, grille);
    modele->DefinirChargementEnFond(true);
    modele->DefinirOrdreColonnes(OrdreColonnes(dataset));
    grille->setModel(modele);
    delete ancien;
    SuivreSelection(grille, dataset);
}

// The grid's row follows the dataset's cursor (once per grid).
void TfPageDestinataires::SuivreCurseur(QTableView* grille, DataSet& dataset)
{
    connect(&dataset, &DataSet::scrolled, grille, [grille, &dataset] {
        const int ligne = dataset.CurrentRow();
        if (auto* modele = qobject_cast<ModeleTableDonnees*>(grille->model()))
            modele->AjusterNombre();
        if (ligne >= 0 && grille->model() && ligne < grille->model()->rowCount() &&
            grille->currentIndex().row() != ligne)
            grille->setCurrentIndex(grille->model()->index(ligne, qMax(0, grille->currentIndex().column())));
    });
}

// A click moves the cursor (after each new model).
void TfPageDestinataires::SuivreSelection(QTableView* grille, DataSet& dataset)
{
    ConnecterGarde(grille->selectionModel(), &QItemSelectionModel::currentRowChanged, grille,
                   [&dataset](const QModelIndex& courant) {
                       if (courant.isValid() && dataset.Active() && courant.row() != dataset.CurrentRow() &&
                           !EnSaisie(dataset))
                           Proteger([&dataset, ligne = courant.row()] { dataset.SetRecNo(ligne + 1); });
                   });
}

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
    rangee->addStretch();
    qobject_cast<QVBoxLayout*>(onglet->layout())->addLayout(rangee);
}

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
    for (const BoutonPage& bouton : m_boutons)
        if (bouton.emplacement->objectName() == nom)
            return bouton.emplacement;
    return nullptr;
}

void TfPageDestinataires::ConstruireBoutons(std::vector<std::unique_ptr<BpRollover>>& liste)
{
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
    const bool champsChanges = GrilleDestinataires::ConfigurerChamps(destinataires);
    const auto* modele = qobject_cast<ModeleTableDonnees*>(grille.model());
    if (champsChanges || !modele || &modele->Dataset() != &destinataires) {
        QAbstractItemModel* ancien = grille.model();
        auto* nouveau = new ModeleTableDonnees(destinataires, &grille);
        nouveau->DefinirChargementEnFond(true);
        grille.setModel(nouveau);
        delete ancien;
        // A reset lays the header out again: the address column keeps its width.
        connect(nouveau, &QAbstractItemModel::modelReset, &grille, [&grille] { LargeurEmail(grille); });
    }
    grille.setEnabled(true);
    LargeurEmail(grille);
}

void TfPageDestinataires::LargeurEmail(QTableView& grille)
{
    const auto* modele = qobject_cast<ModeleTableDonnees*>(grille.model());
    for (int colonne = 0; modele && colonne < modele->columnCount(); ++colonne)
        if (const ChampDonnees* champ = modele->Champ(colonne);
            champ && champ->Name().compare(QLatin1String("Email"), Qt::CaseInsensitive) == 0)
            grille.setColumnWidth(colonne, GrilleDestinataires::LargeurEmail);
}

void TfPageDestinataires::RelierGrilleDestinataires()
{
    const QAbstractItemModel* avant = dbgDestinataires->model();
    ConfigurerColonnesGrilleDestinataires(*dbgDestinataires);
    if (dbgDestinataires->model() != avant)
        SuivreSelection(dbgDestinataires, dmProg->tDestinataires);
}

void TfPageDestinataires::AppliquerTextes()
{
    const auto titre = [this](QWidget* onglet, const QString& texte) {
        NotebookDestinataires->setTabText(NotebookDestinataires->indexOf(onglet), texte);
    };
    // The counted captions are rewritten by the display object as soon as their lists are read.
    titre(tabDestinataires, QStringLiteral("Email list"));
    titre(TabSheet2, QStringLiteral("Data structure"));
    titre(tabFiltrage, QStringLiteral("Filter"));
    titre(tabListeRouge, QStringLiteral("Global remove list"));
    titre(tabListeRougeDossier, QStringLiteral("Remove List"));
    titre(tabDomainesAExclure, QStringLiteral("Excluded domains"));
    titre(tabBounces, QStringLiteral("Bounces"));
    affListeDesDestinataires->setText(QStringLiteral("Recipients list"));
    affStructureTableDestinataires->setText(QStringLiteral("Table structure"));
    affRegleFiltrageAAppliquerSurEmailingEnCours->setText(QStringLiteral("Filter rules"));
    affListeDesDestinatairesNeDesirantPasEtreSollicite->setText(QStringLiteral("Opt-out list"));
    affListeDesDestinatairesNeDesirantPasEtreSollicite1->setText(QStringLiteral("Opt-out list"));
    affListeDomaineAExclure->setText(QStringLiteral("List of excluded domains"));
    affListeEmailsNPAI->setText(QStringLiteral("List of bounces"));
    for (auto* groupe : findChildren<QGroupBox*>())
        groupe->setTitle(QStringLiteral("Email search"));
    for (const BoutonPage& bouton : m_boutons)
        bouton.emplacement->setToolTip(Bulle(bouton.emplacement->objectName()));
}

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
    if (nom.endsWith(QLatin1String("ListeRougeDossier")))
        nom.chop(static_cast<int>(qstrlen("Dossier")));
    if (const auto trouvee = bulles.constFind(nom); trouvee != bulles.cend())
        return *trouvee;
    for (const auto& [racine, texte] : navigation)
        if (nom.startsWith(racine))
            return texte;
    return {};
}

void TfPageDestinataires::Demarrer()
{
    if (!dmProg)
        return;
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
        if (liste->FindField(QStringLiteral("Message")))
            continue;
        const bool ouverte = liste->Active();
        liste->Close();
        ChampDonnees::DefinitionLookup definition;
        definition.cles = {QStringLiteral("Indice Message")};
        definition.source = messages;
        definition.clesSource = {QStringLiteral("Indice Message")};
        definition.champResultat = QStringLiteral("Message");
        liste->AddLookupField(QStringLiteral("Message"), QMetaType::QString, definition).Size = 100;
        if (ouverte)
            liste->Open();
    }
    for (DataSet* liste : {&dmProg->tDetStructsTables, &dmProg->tFiltresDestinataires, &dmProg->tListeRouge,
                           &dmProg->tListeRougeDossier, &dmProg->tDomainesExclus, &dmProg->tHardBounces})
        AppliquerColonnes(*liste);
    LierGrille(dbgStructure, dmProg->tDetStructsTables);
    LierGrille(dbgFiltrage, dmProg->tFiltresDestinataires);
    LierGrille(dbgListeRouge, dmProg->tListeRouge);
    LierGrille(dbgListeRougeDossier, dmProg->tListeRougeDossier);
    LierGrille(dbgDomainesAExclure, dmProg->tDomainesExclus);
    LierGrille(dbgHardBounces, dmProg->tHardBounces);
    AppliquerTextes();
    ecrans().MajOngletListeRouge();
    ecrans().MajOngletListeRougeDossier();
    ecrans().MajOngletDomainesExclus();
    ecrans().MajOngletBounces();
}

void TfPageDestinataires::Entrer()
{
    RafraichirOngletCourant();
}

void TfPageDestinataires::OuvertureMessage(bool ouvert)
{
    // Importing and adding a column need an open message's recipient table.
    for (const QString& nom : {QStringLiteral("bpImportTable"), QStringLiteral("bpAjoutColonne")})
        findChild<QWidget*>(nom)->setEnabled(ouvert);
    // The folder remove list's caption names the folder that the message page opened.
    Proteger([] { ecrans().MajOngletListeRougeDossier(); });
}

void TfPageDestinataires::RafraichirOngletCourant()
{
    Proteger([this] { NotebookDestinatairesChange(NotebookDestinataires->currentIndex()); });
}

void TfPageDestinataires::ValiderSaisiesEnCours()
{
    Proteger([this] {
        dbgDestinatairesExit();
        dbgFiltrageExit();
    });
}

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
                traite = true;
                if (objet == dbgStructure)
                    dbgStructureKeyDown(touche);
                else if (objet == dbgFiltrage)
                    dbgFiltrageKeyDown(touche);
                else if (objet == dbgListeRouge || objet == dbgListeRougeDossier) {
                    if (!EnSaisie(ListeRouge(objet == dbgListeRougeDossier)))
                        bpSuppressionEmailListeRougeClick(objet == dbgListeRougeDossier);
                } else if (objet == dbgDomainesAExclure) {
                    if (!EnSaisie(dmProg->tDomainesExclus))
                        bpSuppressionDomaineClick();
                } else if (objet == dbgHardBounces) {
                    if (!EnSaisie(dmProg->tHardBounces))
                        bpSuppressionBounceClick();
                } else
                    traite = false;
            }
        });
        if (traite)
            return true;
    } else if (evenement->type() == QEvent::FocusOut) {
        if (objet == dbgDestinataires)
            Proteger([this] { dbgDestinatairesExit(); });
        else if (objet == dbgFiltrage)
            Proteger([this] { dbgFiltrageExit(); });
    }
    return PageApplication::eventFilter(objet, evenement);
}

void TfPageDestinataires::Naviguer(DataSet& dataset, int sens)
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

DataSet& TfPageDestinataires::ListeRouge(bool dossier) const
{
    return dossier ? dmProg->tListeRougeDossier : dmProg->tListeRouge;
}

int TfPageDestinataires::DossierCourant() const
{
    const DataSet& dossiers = dmProg->tDossiers;
    if (dossiers.Active() && !dossiers.IsEmpty())
        return static_cast<int>(dossiers.FieldByName(QStringLiteral("Indice Dossier")).AsInteger());
    return varGlob().IndiceDossier;
}

void TfPageDestinataires::Importer(ModeImport mode)
{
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
        TfExport& dialogue = TfExport::Global(this);
        dialogue.DefinirValeurs(valeurs);
        dialogue.AfficherExport(genre);
    }
}

int TfPageDestinataires::ChercherDernierImport(const QString& table, const QString& condition)
{
    return OperationsDestinataires(*sgbd).ChercherDernierImport(table, condition);
}

void TfPageDestinataires::AnnulerDernierImport(const QString& table, const QString& condition,
                                               DataSet* dataset, const QString& question)
{
    if (!Confirmer(question))
        return;
    const int dernier = ChercherDernierImport(table, condition);
    if (stockage) {
        stockage->SupprimerImport(table, dataset, dernier, true);
        return;
    }
    if (dernier < 0) {
        boiteMessage().information(QStringLiteral("No import to suppress"));
        return;
    }
    sgbd->ExecuterRequete(
        QStringLiteral("DELETE FROM [%1] WHERE [Indice Import] = %2").arg(table).arg(dernier));
    if (dataset)
        Rafraichir(*dataset);
}

void TfPageDestinataires::SupprimerCourant(DataSet& dataset)
{
    if (!dataset.Active() || dataset.IsEmpty()) {
        boiteMessage().information(ListeVide);
        return;
    }
    if (dataset.Eof() && dataset.CurrentRow() < 0)
        return;
    if (boiteMessage().confirmation(QStringLiteral("Supprimer l'enregistrement ?"),
                                    BoiteMessage::Ok | BoiteMessage::Annuler) == BoiteMessage::Ok)
        dataset.Delete();
}

// ---------------------------------------------------------------------------------------------
// Recipients

void TfPageDestinataires::dbgDestinatairesExit()
{
    if (dmProg && EnSaisie(dmProg->tDestinataires))
        dmProg->tDestinataires.Post();
}

void TfPageDestinataires::bpDebutDestinatairesClick()
{
    Naviguer(dmProg->tDestinataires, -2);
}

void TfPageDestinataires::bpPrecedentDestinatairesClick()
{
    Naviguer(dmProg->tDestinataires, -1);
}

void TfPageDestinataires::bpSuivantDestinatairesClick()
{
    Naviguer(dmProg->tDestinataires, 1);
}

void TfPageDestinataires::bpFinDestinatairesClick()
{
    Naviguer(dmProg->tDestinataires, 2);
}

void TfPageDestinataires::bpRefreshListeDestinatairesClick()
{
    dmProg->ChangerTableDestinataires({}, {});
    ecrans().MajOngletFiltrage();
    ecrans().MajOngletDestinataires();
    Rafraichir(dmProg->tDomainesExclus);
    ecrans().MajOngletDomainesExclus();
}

void TfPageDestinataires::bpAjoutDestinataireClick()
{
    if (MessageEnCoursEnvoi()) {
        boiteMessage().information(EnvoiEnCours);
        return;
    }
    if (!VerrouillerDestinataires())
        return;
    DataSet& destinataires = dmProg->tDestinataires;
    try {
        TfAjoutDestinataire dialogue(destinataires, window());
        destinataires.Append();
        dialogue.setWindowTitle(QStringLiteral("Add/Change Contact"));
        DialogueSaisie::Enregistrer(destinataires, dialogue.exec() == QDialog::Accepted);
    } catch (...) {
        DeverrouillerDestinataires();
        throw;
    }
    DeverrouillerDestinataires();
    ecrans().MajOngletDestinataires();
}

bool TfPageDestinataires::ModifierDestinataire(bool /*drapeau*/)
{
    DataSet& destinataires = dmProg->tDestinataires;
    if (MessageEnCoursEnvoi()) {
        boiteMessage().information(EnvoiEnCours);
        return false;
    }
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
        if (destinataires.Active() && !destinataires.IsEmpty()) {
            TfAjoutDestinataire dialogue(destinataires, window());
            destinataires.Edit();
            dialogue.setWindowTitle(QStringLiteral("Modify characteristics of a recipient"));
            poste = DialogueSaisie::Enregistrer(destinataires, dialogue.exec() == QDialog::Accepted);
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
    if (destinataires.Active() && !destinataires.IsEmpty() && destinataires.CurrentRow() >= 0)
        destinataires.Delete();
}

void TfPageDestinataires::dbgDestinatairesKeyDown(int touche)
{
    DataSet& destinataires = dmProg->tDestinataires;
    if (touche == Qt::Key_Return || touche == Qt::Key_Enter) {
        dbgDestinatairesExit();
        return;
    }
    if (touche == Qt::Key_Delete && destinataires.CurrentState() != DataSet::State::Edit)
        bpSupprimeDestinataireCourantClick();
}

void TfPageDestinataires::bpSuppressionDestinatairesClick()
{
    const auto recompter = Finalement([] { ecrans().MajOngletDestinataires(); });
    dbgDestinatairesExit();
    const int message = MessageCourant();
    const QSqlDatabase& connexion = dmProg->sqlConnectionTachePrincipaleTDestinataires;
    const QString filtre = dmProg->ConstruireFiltreSQL(connexion, false, message);
    const int nombre = sgbd->CompterLignesRequeteConnexion(
        connexion, dmProg->ConstruireRequeteDestinataires(connexion, message, false, false));
    if (nombre <= 0) {
        boiteMessage().information(ListeVide);
        return;
    }
    if (MessageDansListeEnvoi()) {
        boiteMessage().information(DansListeEnvoi);
        return;
    }
    if (!VerrouillerDestinataires())
        return;
    const auto liberer = Finalement([] { DeverrouillerDestinataires(); });
    if (!Confirmer(QStringLiteral("Do you confirm suppression of all data ?")))
        return;
    OperationsDestinataires(*sgbd).SupprimerDestinatairesFiltres(
        connexion, TdmProg::ObtenirNomTableDestinataires(message), filtre);
    Rafraichir(dmProg->tDestinataires);
}

void TfPageDestinataires::bpImportTableClick()
{
    const auto recompter = Finalement([] { ecrans().MajOngletDestinataires(); });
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
    if (fApplication)
        fApplication->TableDestinatairesARouvrir = false;
}

void TfPageDestinataires::bpSuppressionDernierImportClick()
{
    const auto recompter = Finalement([] { ecrans().MajOngletDestinataires(); });
    const QString table = TdmProg::ObtenirNomTableDestinataires(MessageCourant());
    if (sgbd->CompterEnregistrements(table, QStringLiteral("[Indice Import] >= 0")) <= 0) {
        boiteMessage().information(AucunImport);
        return;
    }
    if (MessageDansListeEnvoi()) {
        boiteMessage().information(DansListeEnvoi);
        return;
    }
    if (!VerrouillerDestinataires())
        return;
    const auto liberer = Finalement([] { DeverrouillerDestinataires(); });
    AnnulerDernierImport(table, {}, &dmProg->tDestinataires,
                         QStringLiteral("Do you confirm suppression of the last import of recipients ?"));
}

void TfPageDestinataires::bpExportTableClick()
{
    DataSet& destinataires = dmProg->tDestinataires;
    if (!destinataires.Active() || destinataires.IsEmpty() || !VerrouillerDestinataires())
        return;
    const auto liberer = Finalement([] { DeverrouillerDestinataires(); });
    const auto texte = [](DataSet& dataset, const char* champ) {
        return dataset.Active() && !dataset.IsEmpty() ? dataset.FieldByName(QLatin1String(champ)).AsString()
                                                      : QString();
    };
    Exporter(ExportDestinataires,
             {texte(dmProg->tDossiers, "Dossier"), texte(dmProg->tMessages, "Message"), {}});
}

void TfPageDestinataires::bpVerificationDestinatairesClick()
{
    if (fApplication && !fApplication->tabOnglet->isTabEnabled(TfApplication::PageMessage))
        return;
    dbgDestinatairesExit();
    if (verrousAppli) {
        verrousAppli->DeverrouillerEditionMessage();
        if (verrousAppli->EstListeRougeVerrouillee() || verrousAppli->EstDomainesExclusVerrouille())
            return;
        if (!verrousAppli->VerrouillerEnvoiMessage())
            return;
    }
    const auto liberer = Finalement([] {
        if (verrousAppli)
            verrousAppli->DeverrouillerEnvoiMessage();
    });
    if (!fVerificationEmail)
        fVerificationEmail = new TfVerificationEmail(*this, window());
    fVerificationEmail->VerifierEtAfficher();
}

void TfPageDestinataires::edRechercheEmailChange()
{
    Localiser(dmProg->tDestinataires, edRechercheEmail->text(), dbgDestinataires);
}

void TfPageDestinataires::NotebookDestinatairesChange(int index)
{
    if (!dmProg)
        return;
    dbgDestinatairesExit();
    const bool dossierCourant = varGlob().IndiceDossier != 0;
    if (index == OngletStructure && dossierCourant && sgbd)
        dmProg->FiltrerStructureTable(TdmProg::ObtenirNomTableDestinataires(MessageCourant()),
                                      dmProg->sqlConnectionTachePrincipale);
    if (fApplication)
        fApplication->RouvrirTableDestinatairesDemandee();
    if (!dossierCourant)
        return;
    switch (index) {
    case OngletListeRouge:
        Rafraichir(dmProg->tListeRouge);
        ecrans().MajOngletListeRouge();
        break;
    case OngletFiltrage:
        Rafraichir(dmProg->tFiltresDestinataires);
        ecrans().MajOngletFiltrage();
        break;
    case OngletListeRougeDossier:
        Rafraichir(dmProg->tListeRougeDossier);
        ecrans().MajOngletListeRougeDossier();
        break;
    case OngletDomainesExclus:
        Rafraichir(dmProg->tDomainesExclus);
        ecrans().MajOngletDomainesExclus();
        break;
    case OngletBounces:
        Rafraichir(dmProg->tHardBounces);
        ecrans().MajOngletBounces();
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
        DataSet& destinataires = dmProg->tDestinataires;
        if (MessageEnCoursEnvoi() || !destinataires.Active() || destinataires.IsEmpty() ||
            destinataires.Eof() ||
            !destinataires.FieldByName(QStringLiteral("Domaine")).AsString().isEmpty() ||
            !VerrouillerDestinataires())
            return;
        const auto liberer = Finalement([] { DeverrouillerDestinataires(); });
        TacheMajTableDestinataires tache(*sgbd, TdmProg::ObtenirNomTableDestinataires(MessageCourant()));
        TacheMajTableDestinataires::Affichage affichage;
        affichage.progression = [](const TacheMajTableDestinataires& t) {
            const int position = t.Pourcent();
            TfTacheTraitement::AppelSynchronise(
                [position](TfTacheTraitement& dialogue) { dialogue.DefinirPosition(position); });
        };
        affichage.terminer = [](bool reussi) { TfTacheTraitement::TerminerTravail(reussi); };
        tache.DefinirAffichage(affichage);
        TfTacheTraitement::Lancer(window(), tache, false, false, QStringLiteral("Corvanel"),
                                  QStringLiteral("Updating recipients"));
        if (!tache.Erreur().isEmpty())
            boiteMessage().erreur(tache.Erreur());
        Rafraichir(destinataires);
    });
}

// ---------------------------------------------------------------------------------------------
// Declared columns

TfAjoutColonne& TfPageDestinataires::DialogueColonne()
{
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
    TfAjoutColonne& dialogue = DialogueColonne();
    colonnes.Append();
    dialogue.setWindowTitle(QStringLiteral("Add new field"));
    const bool ok = dialogue.exec() == QDialog::Accepted;
    if (ok && EnSaisie(colonnes)) {
        try {
            dialogue.EcrireSaisies();
        } catch (const ErreurBaseDeDonnees&) {
            colonnes.Cancel();
            throw;
        }
        colonnes.FieldByName(QStringLiteral("Type")).SetAsInteger(1);
    }
    DialogueSaisie::Enregistrer(colonnes, ok);
    Rafraichir(colonnes);
}

void TfPageDestinataires::bpModificationColonneClick()
{
    DataSet& colonnes = dmProg->tDetStructsTables;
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
    TfAjoutColonne& dialogue = DialogueColonne();
    dialogue.setWindowTitle(QStringLiteral("Modify field"));
    colonnes.Edit();
    const bool ok = dialogue.exec() == QDialog::Accepted;
    if (ok && EnSaisie(colonnes)) {
        try {
            dialogue.EcrireSaisies();
        } catch (const ErreurBaseDeDonnees&) {
            colonnes.Cancel();
            throw;
        }
        colonnes.FieldByName(QStringLiteral("Type")).SetAsInteger(1);
    }
    DialogueSaisie::Enregistrer(colonnes, ok);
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
    const QString nom = colonnes.FieldByName(QStringLiteral("Nom Champ")).AsString();
    if (nom.compare(QLatin1String("Email"), Qt::CaseInsensitive) == 0) {
        boiteMessage().information(QStringLiteral("Unable to delete Email field"));
        return;
    }
    if (!Confirmer(QStringLiteral("Do you really want to remove field") + QLatin1Char(' ') + nom +
                   QStringLiteral(" ?")))
        return;
    colonnes.Delete();
    dmProg->ChangerTableDestinataires({}, {});
}

void TfPageDestinataires::dbgStructureKeyDown(int touche)
{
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
    if (!colonnes.Active() || colonnes.IsEmpty() || !VerrouillerDestinataires())
        return;
    const auto liberer = Finalement([] { DeverrouillerDestinataires(); });
    if (!Confirmer(QStringLiteral("Do you confirm deletion of all fields (except email) ?")))
        return;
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
    dmProg->ChangerTableDestinataires({}, {});
}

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
    if (!dialogue.SaisirRegle(dmProg->tDestinataires.FieldNames(), &regles, false))
        return;
    if (!SaisieComplete(dialogue)) {
        boiteMessage().afficher(BoiteMessage::Genre::Information, {},
                                QStringLiteral("Unable to create rule, incomplete field"), BoiteMessage::Ok);
        return;
    }
    regles.Append();
    EcrireRegle(regles, dialogue);
    regles.FieldByName(QStringLiteral("TypeChamp")).SetAsInteger(0);
    if (DialogueSaisie::Enregistrer(regles, true) && fApplication)
        fApplication->TableDestinatairesARouvrir = true;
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
    regles.Edit();
    TfAjoutFiltre& dialogue = DialogueFiltre();
    if (!dialogue.SaisirRegle(dmProg->tDestinataires.FieldNames(), &regles, true)) {
        regles.Cancel();
        return;
    }
    if (!SaisieComplete(dialogue)) {
        boiteMessage().afficher(BoiteMessage::Genre::Information, {},
                                QStringLiteral("Unable tot modify, incomplete field"), BoiteMessage::Ok);
        regles.Cancel();
        return;
    }
    EcrireRegle(regles, dialogue);
    if (DialogueSaisie::Enregistrer(regles, true) && fApplication)
        fApplication->TableDestinatairesARouvrir = true;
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
    if (regles.Active() && !regles.IsEmpty() && regles.CurrentRow() >= 0 &&
        Confirmer(QStringLiteral("Do you really want to remove the filter ?"))) {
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
    if (!fAjoutModificationEmailListeRouge)
        fAjoutModificationEmailListeRouge = new TfAjoutModificationEmailListeRouge(
            dmProg->tMessagesSelect, dmProg->tMessagesDossierEnCours, dmProg->tListeRougeDossier, window());
    return *fAjoutModificationEmailListeRouge;
}

void TfPageDestinataires::bpRefreshListeRougeClick(bool dossier)
{
    Rafraichir(ListeRouge(dossier));
    dossier ? ecrans().MajOngletListeRougeDossier() : ecrans().MajOngletListeRouge();
}

void TfPageDestinataires::bpAjoutEmailListeRougeClick(bool dossier)
{
    DialogueListeRouge().AjouterEmail(ListeRouge(dossier));
}

void TfPageDestinataires::bpModificationEmailListeRougeClick(bool dossier)
{
    DataSet& liste = ListeRouge(dossier);
    if (!liste.Active() || liste.IsEmpty())
        return;
    DialogueListeRouge().ModifierEmail(liste);
}

void TfPageDestinataires::bpSuppressionEmailListeRougeClick(bool dossier)
{
    SupprimerCourant(ListeRouge(dossier));
}

void TfPageDestinataires::bpSuppressionCompleteListeRougeClick(bool dossier)
{
    const QString condition = QStringLiteral("IdDossier=") + QString::number(dossier ? DossierCourant() : 0);
    if (sgbd->CompterLignesRequete(QStringLiteral("ListeRouge where ") + condition) < 1) {
        boiteMessage().information(ListeVide);
        return;
    }
    if (verrousAppli && !verrousAppli->VerrouillerListeRouge())
        return;
    const auto liberer = Finalement([] {
        if (verrousAppli)
            verrousAppli->DeverrouillerListeRouge();
    });
    if (!Confirmer(QStringLiteral("Do you want to delete the remove list ?")))
        return;
    sgbd->ExecuterRequete(QStringLiteral("DELETE FROM ListeRouge where ") + condition);
    Rafraichir(ListeRouge(dossier));
    dossier ? ecrans().MajOngletListeRougeDossier() : ecrans().MajOngletListeRouge();
}

void TfPageDestinataires::bpImportListeRougeClick(bool dossier)
{
    const auto recompter = Finalement(
        [dossier] { dossier ? ecrans().MajOngletListeRougeDossier() : ecrans().MajOngletListeRouge(); });
    if (verrousAppli && !verrousAppli->VerrouillerListeRouge())
        return;
    const auto liberer = Finalement([] {
        if (verrousAppli)
            verrousAppli->DeverrouillerListeRouge();
    });
    Importer(dossier ? ImportListeRougeDossier : ImportListeRouge);
}

void TfPageDestinataires::bpAnnulationImportListeRougeClick(bool dossier)
{
    const auto recompter = Finalement(
        [dossier] { dossier ? ecrans().MajOngletListeRougeDossier() : ecrans().MajOngletListeRouge(); });
    const QString condition = QStringLiteral("IdDossier=") + QString::number(dossier ? DossierCourant() : 0);
    if (sgbd->CompterEnregistrements(QStringLiteral("ListeRouge"),
                                     QStringLiteral("[Indice Import] >= 0 and ") + condition) <= 0) {
        boiteMessage().information(AucunImport);
        return;
    }
    AnnulerDernierImport(QStringLiteral("ListeRouge"), condition, &ListeRouge(dossier),
                         QStringLiteral("Do you confirm suppression of the last import of remove list ?"));
}

void TfPageDestinataires::bpExportListeRougeClick(bool dossier)
{
    DataSet& liste = ListeRouge(dossier);
    if (!liste.Active() || liste.IsEmpty()) {
        boiteMessage().information(ListeVide);
        return;
    }
    Exporter(dossier ? ExportListeRougeDossier : ExportListeRouge, {{}, {}, {}});
}

void TfPageDestinataires::edRechercheListeRougeChange(bool dossier)
{
    Localiser(ListeRouge(dossier), (dossier ? edRechercheListeRougeDossier : edRechercheListeRouge)->text());
}

void TfPageDestinataires::dbgListeRougeTitleClick(bool dossier, const QString& champ)
{
    DataSet& liste = ListeRouge(dossier);
    const bool ouverte = liste.Active();
    liste.Close();
    liste.SetSQL(OperationsDestinataires::SqlTriListeRouge(dossier ? DossierCourant() : 0, champ));
    if (ouverte)
        liste.Open();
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

void TfPageDestinataires::bpRefreshDomainesClick()
{
    Rafraichir(dmProg->tDomainesExclus);
    ecrans().MajOngletDomainesExclus();
}

void TfPageDestinataires::AjouterOuModifierDomaine(bool modifier)
{
    if (CampagneDansListe()) {
        boiteMessage().information(CampagnesDansListe);
        return;
    }
    DataSet& domaines = dmProg->tDomainesExclus;
    if (modifier && (!domaines.Active() || domaines.IsEmpty()))
        return;
    TfAjoutDomaine& dialogue = DialogueDomaine();
    dialogue.setWindowTitle(modifier ? QStringLiteral("Modify domain name")
                                     : QStringLiteral("Add domain name"));
    modifier ? domaines.Edit() : domaines.Append();
    DialogueSaisie::Enregistrer(domaines, dialogue.exec() == QDialog::Accepted, dialogue.Liaison());
}

void TfPageDestinataires::bpAjoutDomaineClick()
{
    AjouterOuModifierDomaine(false);
}

void TfPageDestinataires::bpModificationDomaineClick()
{
    AjouterOuModifierDomaine(true);
}

void TfPageDestinataires::bpSuppressionDomaineClick()
{
    SupprimerCourant(dmProg->tDomainesExclus);
}

void TfPageDestinataires::bpSuppressionDesDomainesClick()
{
    if (sgbd->CompterLignesRequete(QStringLiteral("ExcludedDomains")) < 1) {
        boiteMessage().information(ListeVide);
        return;
    }
    if (CampagneDansListe()) {
        boiteMessage().information(CampagnesDansListe);
        return;
    }
    if (!Confirmer(QStringLiteral("Do you confirm cancellation of the list")))
        return;
    sgbd->ExecuterRequete(QStringLiteral("DELETE FROM ExcludedDomains"));
    Rafraichir(dmProg->tDomainesExclus);
    ecrans().MajOngletDomainesExclus();
}

void TfPageDestinataires::bpImportDomaineAExclureClick()
{
    if (CampagneDansListe()) {
        boiteMessage().information(DansListeEnvoi);
        return;
    }
    if (verrousAppli && !verrousAppli->VerrouillerDomainesExclus())
        return;
    const auto liberer = Finalement([] {
        if (verrousAppli)
            verrousAppli->DeverrouillerDomainesExclus();
    });
    Importer(ImportDomainesExclus);
    Rafraichir(dmProg->tDomainesExclus);
    ecrans().MajOngletDomainesExclus();
}

void TfPageDestinataires::bpAnnulationImportDomaineAExclureClick()
{
    if (sgbd->CompterEnregistrements(QStringLiteral("ExcludedDomains"),
                                     QStringLiteral("[Indice Import] >= 0")) <= 0) {
        boiteMessage().information(AucunImport);
        return;
    }
    if (verrousAppli && !verrousAppli->VerrouillerDomainesExclus())
        return;
    const auto fin = Finalement([] {
        if (verrousAppli)
            verrousAppli->DeverrouillerDomainesExclus();
        Rafraichir(dmProg->tDomainesExclus);
        ecrans().MajOngletDomainesExclus();
    });
    AnnulerDernierImport(
        QStringLiteral("ExcludedDomains"), {}, &dmProg->tDomainesExclus,
        QStringLiteral("Do you confirm suppression of the last import of excluded domains ?"));
}

void TfPageDestinataires::bpExportDomaineAExclureClick()
{
    if (!dmProg->tDomainesExclus.Active() || dmProg->tDomainesExclus.IsEmpty()) {
        boiteMessage().information(ListeVide);
        return;
    }
    Exporter(ExportDomainesExclus, {{}, {}, {}});
}

void TfPageDestinataires::dbgDomainesAExclureTitleClick(const QString& champ)
{
    DataSet& domaines = dmProg->tDomainesExclus;
    const bool ouverte = domaines.Active();
    domaines.Close();
    domaines.SetSQL(OperationsDestinataires::SqlTriDomainesExclus(champ));
    if (ouverte)
        domaines.Open();
}

void TfPageDestinataires::bpAjoutBounceClick()
{
    DialogueBounce().AjouterEmail(dmProg->tHardBounces);
}

void TfPageDestinataires::bpModificationBounceClick()
{
    if (!dmProg->tHardBounces.Active() || dmProg->tHardBounces.IsEmpty())
        return;
    DialogueBounce().ModifierEmail(dmProg->tHardBounces);
}

void TfPageDestinataires::bpSuppressionBounceClick()
{
    SupprimerCourant(dmProg->tHardBounces);
}

void TfPageDestinataires::bpSuppressionDesBouncesClick()
{
    if (sgbd->CompterLignesRequete(QStringLiteral("HardBounces")) < 1) {
        boiteMessage().information(ListeVide);
        return;
    }
    if (!Confirmer(QStringLiteral("Do you want to delete the bounce list ?")))
        return;
    sgbd->ExecuterRequete(QStringLiteral("DELETE FROM HardBounces"));
    Rafraichir(dmProg->tHardBounces);
    ecrans().MajOngletBounces();
}

void TfPageDestinataires::bpImportBouncesClick()
{
    const auto recompter = Finalement([] { ecrans().MajOngletBounces(); });
    Importer(ImportHardBounces);
}

void TfPageDestinataires::bpAnnulationImportBouncesClick()
{
    const auto recompter = Finalement([] { ecrans().MajOngletBounces(); });
    if (sgbd->CompterEnregistrements(QStringLiteral("HardBounces"), QStringLiteral("[Indice Import] >= 0")) <=
        0) {
        boiteMessage().information(AucunImport);
        return;
    }
    AnnulerDernierImport(QStringLiteral("HardBounces"), {}, &dmProg->tHardBounces,
                         QStringLiteral("Do you confirm suppression of the last import of bounces ?"));
}

void TfPageDestinataires::bpExportBouncesClick()
{
    if (!dmProg->tHardBounces.Active() || dmProg->tHardBounces.IsEmpty()) {
        boiteMessage().information(ListeVide);
        return;
    }
    Exporter(ExportHardBounces, {{}, {}, {}});
}

void TfPageDestinataires::edRechercheBounceChange()
{
    Localiser(dmProg->tHardBounces, edRechercheBounce->text());
}

void TfPageDestinataires::dbgHardBouncesTitleClick(const QString& champ)
{
    DataSet& bounces = dmProg->tHardBounces;
    const bool ouverte = bounces.Active();
    bounces.Close();
    bounces.SetSQL(OperationsDestinataires::SqlTriHardBounces(champ));
    if (ouverte)
        bounces.Open();
}
