/*
 * Enforces the rules for recipients, their declared columns, their filters and the exclusion lists
 * by hanging handlers on the datasets it is given. Handlers that run before a change check whether
 * a message is being sent, take the edit lock and validate or complete the row; those that run
 * after it refresh the screens and release the lock. A refusal is thrown as an Abandon, which
 * stops the operation under way. Changes to declared columns go further: ChangerTable alters the
 * recipient table itself and, if that fails, puts the declaration and its filters back from copies
 * taken before the change.
 */
#include "database/regles/ReglesDestinataires.h"

#include "core/Utils.h"
#include "core/UtilsAppli.h"
#include "core/VarGlob.h"
#include "database/ChangementDeclare.h"
#include "database/EcransDonnees.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/FormatChaine.h"
#include "database/NomColonneSQL.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBD.h"
#include "database/VerrousAppli.h"
#include "database/dataset/Abandon.h"
#include "database/dataset/DataSet.h"

#include <QDateTime>
#include <QThread>

#include <memory>
#include <optional>
#include <utility>

namespace {

const QString TexteEnvoiEnCours =
    QStringLiteral("Unauthorized operation, message is sending or planned. Suspend the campaign to modify ");
const QString TexteDejaEnvoye =
    QStringLiteral("Function not available, the message was already sent to this email adress");
const QString TexteConfirmerSuppression = QStringLiteral("Do you confirm suppression of ");
const QString TexteEmailInvalide = QStringLiteral("Invalid email");
const QString TexteDomaineInvalide = QStringLiteral("Invalid domain name");
const QString TexteCampagnesDansListe =
    QStringLiteral("Unauthorized operation, campaigns are still present in the execution list");
const QString TexteModificationEmail = QStringLiteral("Modification of Email field isn't possible");
const QString TexteTailleNulle = QStringLiteral("Field size must be greater than 0 ");
const QString TexteTailleExcessive = QStringLiteral("Field size must be lower than 256");
const QString TexteChampInconnu = QStringLiteral("Unknown field name");
const QString TexteOperateurInconnu = QStringLiteral("Unknow operator");
const QString TexteValeurVide = QStringLiteral("Empty value");
const QString TexteFiltreExistant = QStringLiteral("Filter already exist");
const QString TexteDansListeEnvoi =
    QStringLiteral("Function not available because the message is in the sending list");

// The width of Det_Structs_Tables.[Nom Champ].
constexpr int LongueurMaxNomColonne = 50;

ChampDonnees& Champ(DataSet& dataset, const char* nom)
{
    return dataset.FieldByName(QString::fromLatin1(nom));
}

// Tells a new row from an edited one. The BeforePost handlers use it to assign identifiers and
// owners once, so that editing a row never gives it another identity.
bool EnInsertion(const DataSet& dataset)
{
    return dataset.CurrentState() == DataSet::State::Insert;
}

// The field of a closed dataset is declared so that its text handlers stay across Open.
ChampDonnees& ChampAvecTexte(DataSet& dataset, const QString& nom)
{
    // An existing field is reused so that its handlers land on the object the dataset already
    // holds; a field is added only when none has that name.
    if (ChampDonnees* champ = dataset.FindField(nom))
        return *champ;
    return dataset.AddField(nom);
}

// A date typed for a list's row: refused unless it reads as one, whatever the kind reads the
// column as (SQLite's as text).
QDateTime DateSaisie(const QString& texte)
{
    const QString conseil =
        QStringLiteral("Type it as 2026-12-18 14:30 or 2026-12-18; the date was not changed.");
    // Blank text gets its own message, because quoting it back as a wrong date would show the user
    // an empty pair of quotes.
    if (texte.trimmed().isEmpty())
        throw ErreurBaseDeDonnees(QStringLiteral("A date is needed. ") + conseil);
    const QDateTime date = LireDateHeure(texte);
    if (!date.isValid())
        throw ErreurBaseDeDonnees(QStringLiteral("\"%1\" is not a date. ").arg(texte.trimmed()) + conseil);
    return date;
}

} // namespace

// The operators a filter rule may hold. tFiltresDestinatairesBeforePost refuses any other text,
// but compares without regard to letter case, so "contain" passes as well as "Contain".
const QStringList ReglesDestinataires::OperateursFiltre = {
    QStringLiteral("="),  QStringLiteral(">"),  QStringLiteral(">="),      QStringLiteral("<"),
    QStringLiteral("<="), QStringLiteral("<>"), QStringLiteral("Contain"), QStringLiteral("Do not contain")};

// Names that RefusNomColonne refuses for a declared column whatever their letter case, so "email"
// is turned down just like "Email".
const QStringList ReglesDestinataires::NomsColonnesReservees = {
    QStringLiteral("Indice Auto"),  QStringLiteral("Indice Message"), QStringLiteral("Indice Import"),
    QStringLiteral("Email"),        QStringLiteral("Domaine"),        QStringLiteral("ListeRouge"),
    QStringLiteral("InListeRouge"), QStringLiteral("InHardBounces")};

// The datasets are optional one by one: a null pointer leaves out its handlers. They must outlive
// this object, because the destructor goes back to them to take the handlers off.
ReglesDestinataires::ReglesDestinataires(const DataSets& datasets, Services services)
    : m_datasets(datasets), m_services(std::move(services))
{
    // These three services have no possible default and are later called without a test, so
    // construction fails here rather than at the first edit.
    if (!m_services.sgbd || !m_services.obtenirNouvelIndice || !m_services.ouvrirTableDestinataires)
        throw ErreurBaseDeDonnees(
            QStringLiteral("The recipient rules need the database object, the identifier counters and the "
                           "recipient table."));
    if (!m_services.etat)
        m_services.etat = &varGlob();
    // The default reads the global pointer at each call instead of keeping its present value, so
    // locks installed or removed after construction are taken into account.
    if (!m_services.verrous)
        m_services.verrous = [] { return verrousAppli; };
    if (!m_services.verifierMessageHorsEnvoi)
        m_services.verifierMessageHorsEnvoi = [this](DataSet& dataset) { VerifierMessageHorsEnvoi(dataset); };
    // Position 0 labels text columns and position 1 yes/no columns. A shorter list is replaced
    // whole, since the Type handlers read both positions without checking the size.
    if (m_services.libellesTypesColonne.size() < 2)
        m_services.libellesTypesColonne = {QStringLiteral("Chaines"), QStringLiteral("Oui Non")};

    // Turns a member function into a dataset handler. The closure holds a bare pointer to this
    // object, which is why the handlers have to be withdrawn before it is destroyed.
    auto lier = [this](void (ReglesDestinataires::*methode)(DataSet&)) {
        return [this, methode](DataSet& dataset) { (this->*methode)(dataset); };
    };

    // Each slot goes through m_gestionnaires.Noter as it is filled, which is what lets the
    // destructor withdraw them all with one call. A handler assigned directly would stay behind
    // and call a dead object.
    if (DataSet* d = m_datasets.tDestinataires) {
        m_gestionnaires.Noter(d->OnNewRecord) = lier(&ReglesDestinataires::tDestinatairesNewRecord);
        m_gestionnaires.Noter(d->BeforeEdit) = lier(&ReglesDestinataires::tDestinatairesBeforeEdit);
        m_gestionnaires.Noter(d->BeforePost) = lier(&ReglesDestinataires::tDestinatairesBeforePost);
        m_gestionnaires.Noter(d->AfterPost) = lier(&ReglesDestinataires::tDestinatairesAfterPost);
        m_gestionnaires.Noter(d->AfterCancel) = lier(&ReglesDestinataires::tDestinatairesAfterCancel);
        m_gestionnaires.Noter(d->BeforeDelete) = lier(&ReglesDestinataires::tDestinatairesBeforeDelete);
        m_gestionnaires.Noter(d->AfterDelete) = lier(&ReglesDestinataires::tDestinatairesAfterDelete);
    }
    if (DataSet* d = m_datasets.tDetStructsTables) {
        m_gestionnaires.Noter(d->OnNewRecord) = lier(&ReglesDestinataires::tDetStructsTablesNewRecord);
        m_gestionnaires.Noter(d->BeforeInsert) = lier(&ReglesDestinataires::tDetStructsTablesBeforeInsert);
        m_gestionnaires.Noter(d->BeforeEdit) = lier(&ReglesDestinataires::tDetStructsTablesBeforeEdit);
        m_gestionnaires.Noter(d->AfterEdit) = lier(&ReglesDestinataires::tDetStructsTablesAfterEdit);
        m_gestionnaires.Noter(d->BeforePost) = lier(&ReglesDestinataires::tDetStructsTablesBeforePost);
        m_gestionnaires.Noter(d->AfterPost) = lier(&ReglesDestinataires::tDetStructsTablesAfterPost);
        m_gestionnaires.Noter(d->AfterCancel) = lier(&ReglesDestinataires::tDetStructsTablesAfterCancel);
        m_gestionnaires.Noter(d->BeforeDelete) = lier(&ReglesDestinataires::tDetStructsTablesBeforeDelete);
        m_gestionnaires.Noter(d->AfterDelete) = lier(&ReglesDestinataires::tDetStructsTablesAfterDelete);
        m_gestionnaires.Noter(d->BeforeClose) = lier(&ReglesDestinataires::tDetStructsTablesBeforeClose);
        // The column stores a number but shows a label. These two text handlers are set on the
        // field and not through m_gestionnaires, so the destructor has to clear them by name.
        ChampDonnees& type = ChampAvecTexte(*d, QStringLiteral("Type"));
        type.OnGetText = [this](const ChampDonnees& champ, bool) {
            return tDetStructsTablesTypeGetText(champ.Value());
        };
        type.OnSetText = [this](ChampDonnees& champ, const QString& texte) {
            champ.SetValue(tDetStructsTablesTypeSetText(texte));
        };
    }
    if (DataSet* d = m_datasets.tFiltresDestinataires) {
        m_gestionnaires.Noter(d->BeforeOpen) = lier(&ReglesDestinataires::tFiltresDestinatairesBeforeOpen);
        m_gestionnaires.Noter(d->OnNewRecord) = lier(&ReglesDestinataires::tFiltresDestinatairesNewRecord);
        // Insertion, edit and deletion share one check that takes the lock. AfterPost, AfterDelete
        // and AfterCancel each release it, so every way out of a change is covered.
        m_gestionnaires.Noter(d->BeforeInsert) =
            lier(&ReglesDestinataires::tFiltresDestinatairesBeforeChange);
        m_gestionnaires.Noter(d->BeforeEdit) = lier(&ReglesDestinataires::tFiltresDestinatairesBeforeChange);
        m_gestionnaires.Noter(d->BeforeDelete) =
            lier(&ReglesDestinataires::tFiltresDestinatairesBeforeChange);
        m_gestionnaires.Noter(d->BeforePost) = lier(&ReglesDestinataires::tFiltresDestinatairesBeforePost);
        m_gestionnaires.Noter(d->AfterPost) = lier(&ReglesDestinataires::tFiltresDestinatairesAfterChange);
        m_gestionnaires.Noter(d->AfterDelete) = lier(&ReglesDestinataires::tFiltresDestinatairesAfterChange);
        m_gestionnaires.Noter(d->AfterCancel) = lier(&ReglesDestinataires::tFiltresDestinatairesAfterCancel);
        m_gestionnaires.Noter(d->BeforeClose) = lier(&ReglesDestinataires::tFiltresDestinatairesBeforeClose);
    }
    // Wires both red lists alike; they differ only in the folder written by the BeforePost handler
    // and in the screen tab to update. BeforeEdit is filled but BeforeInsert is not, so the check
    // for campaigns in the execution list covers edits and not additions.
    auto listeAdresses = [&](DataSet* d, void (ReglesDestinataires::*beforePost)(DataSet&),
                             void (EcransDonnees::*majOnglet)()) {
        if (!d)
            return;
        m_gestionnaires.Noter(d->OnNewRecord) = lier(&ReglesDestinataires::tListeRougeNewRecord);
        m_gestionnaires.Noter(d->BeforeEdit) = lier(&ReglesDestinataires::tListeRougeBeforeEdit);
        m_gestionnaires.Noter(d->BeforePost) = lier(beforePost);
        m_gestionnaires.Noter(d->AfterPost) = [this, majOnglet](DataSet& dataset) {
            RafraichirListe(dataset, majOnglet);
        };
        // Copies the handler assigned just above, so AfterPost has to be set first; otherwise a
        // deletion would refresh nothing.
        m_gestionnaires.Noter(d->AfterDelete) = d->AfterPost;
        m_gestionnaires.Noter(d->OnPostError) = &DataSet::CancelOnError;
    };
    listeAdresses(m_datasets.tListeRouge, &ReglesDestinataires::tListeRougeBeforePost,
                  &EcransDonnees::MajOngletListeRouge);
    listeAdresses(m_datasets.tListeRougeDossier, &ReglesDestinataires::tListeRougeDossierBeforePost,
                  &EcransDonnees::MajOngletListeRougeDossier);
    if (DataSet* d = m_datasets.tDomainesExclus) {
        m_gestionnaires.Noter(d->OnNewRecord) = lier(&ReglesDestinataires::tDomainesExclusNewRecord);
        // Unlike the red lists, excluded domains apply the campaign check to insertions as well as
        // to edits.
        m_gestionnaires.Noter(d->BeforeInsert) = lier(&ReglesDestinataires::tDomainesExclusBeforeEdit);
        m_gestionnaires.Noter(d->BeforeEdit) = lier(&ReglesDestinataires::tDomainesExclusBeforeEdit);
        m_gestionnaires.Noter(d->BeforePost) = lier(&ReglesDestinataires::tDomainesExclusBeforePost);
        m_gestionnaires.Noter(d->AfterPost) = [this](DataSet& dataset) {
            RafraichirListe(dataset, &EcransDonnees::MajOngletDomainesExclus);
        };
        m_gestionnaires.Noter(d->AfterDelete) = d->AfterPost;
        m_gestionnaires.Noter(d->OnPostError) = &DataSet::CancelOnError;
    }
    if (DataSet* d = m_datasets.tHardBounces) {
        m_gestionnaires.Noter(d->OnNewRecord) = lier(&ReglesDestinataires::tHardBouncesNewRecord);
        m_gestionnaires.Noter(d->BeforePost) = lier(&ReglesDestinataires::tHardBouncesBeforePost);
        m_gestionnaires.Noter(d->AfterPost) = [this](DataSet& dataset) {
            RafraichirListe(dataset, &EcransDonnees::MajOngletBounces);
        };
        m_gestionnaires.Noter(d->AfterDelete) = d->AfterPost;
        m_gestionnaires.Noter(d->OnPostError) = &DataSet::CancelOnError;
        ChampAvecTexte(*d, QStringLiteral("Status")).OnGetText = [](const ChampDonnees& champ, bool) {
            return tHardBouncesStatusGetText(champ.Value());
        };
        // DateSaisie throws on text that is not a date, before SetValue is reached, so the field
        // keeps its former value as the message promises.
        ChampAvecTexte(*d, QStringLiteral("Date")).OnSetText = [](ChampDonnees& champ, const QString& texte) {
            champ.SetValue(DateSaisie(texte));
        };
    }
}

// Undoes what the constructor attached, since the datasets live on and their closures would
// otherwise point to a destroyed object.
ReglesDestinataires::~ReglesDestinataires()
{
    m_gestionnaires.Retirer();
    // Fields whose text handlers were set directly. Both handlers are cleared on each, though
    // Status has only a reading one and Date only a writing one; clearing an unset handler does
    // nothing.
    const std::pair<DataSet*, QString> champsTexte[] = {
        {m_datasets.tDetStructsTables, QStringLiteral("Type")},
        {m_datasets.tHardBounces, QStringLiteral("Status")},
        {m_datasets.tHardBounces, QStringLiteral("Date")}};
    for (const auto& [d, nom] : champsTexte) {
        if (!d)
            continue;
        if (ChampDonnees* champ = d->FindField(nom)) {
            champ->OnGetText = nullptr;
            champ->OnSetText = nullptr;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Shared steps

VerrousAppli* ReglesDestinataires::Verrous() const
{
    return m_services.verrous();
}

// Read from the shared state at each call, never cached, so the rules follow the user from one
// message to another.
int ReglesDestinataires::MessageCourant() const
{
    return m_services.etat->IndiceMessage;
}

// Takes the edit lock or throws, so code after a call may rely on holding it. Without a lock
// object, editing goes ahead unlocked. A refusal that carries a text is shown as information; one
// without a text stops the operation silently.
void ReglesDestinataires::VerrouillerEdition()
{
    VerrousAppli* verrous = Verrous();
    if (!verrous || verrous->VerrouillerEditionDestinataires())
        return;
    if (verrous->Refus().isEmpty())
        throw Abandon();
    throw Abandon::Information(verrous->Refus());
}

void ReglesDestinataires::DeverrouillerEdition()
{
    if (VerrousAppli* verrous = Verrous())
        verrous->DeverrouillerEditionDestinataires();
}

// With no lock object nothing is known to be sending, so the answer is false and edits are
// allowed.
bool ReglesDestinataires::EstMessageEnCoursEnvoi()
{
    VerrousAppli* verrous = Verrous();
    return verrous && verrous->EstMessageEnCoursEnvoi(MessageCourant());
}

// Default for the verifierMessageHorsEnvoi service. It ignores the dataset and looks at the
// current message, and it refuses as soon as that message is in the sending list, a different test
// from EstMessageEnCoursEnvoi.
void ReglesDestinataires::VerifierMessageHorsEnvoi(DataSet&)
{
    VerrousAppli* verrous = Verrous();
    if (verrous && verrous->EstMessageDansListeEnvoi(MessageCourant()))
        throw Abandon::Information(TexteDansListeEnvoi);
}

void ReglesDestinataires::RefuserSiCampagnesDansListe(DataSet& dataset)
{
    VerrousAppli* verrous = Verrous();
    if (verrous && verrous->ExisteCampagneDansListe()) {
        // The row leaves edit mode before the exception goes up, so the user is not left in a row
        // that may not be changed.
        dataset.Cancel();
        throw Abandon::Information(TexteCampagnesDansListe);
    }
}

void ReglesDestinataires::NormaliserAdresse(DataSet& dataset)
{
    ChampDonnees& email = Champ(dataset, "Email");
    const QString adresse = email.AsString().trimmed().toLower();
    email.SetValue(adresse);
    if (!VerifierSyntaxeEmail(adresse))
        throw Abandon::Avertissement(TexteEmailInvalide);
}

// Shared end of a post or deletion in the exclusion lists. The tab to update comes as a member
// pointer and is called on whichever screens object is current at that moment.
void ReglesDestinataires::RafraichirListe(DataSet& dataset, void (EcransDonnees::*majOnglet)())
{
    // The Access engine shows a change to other readers only after a short delay.
    if (m_services.sgbd->CodeSGBD() == SGBD::CodeAccess)
        QThread::msleep(300);
    (EcransDonnees::courant().*majOnglet)();
    dataset.Refresh();
}

// The service is optional; without it this step does nothing. Handlers call it before
// ChangerTable, so that a posted declaration is handed on before the recipient table is altered to
// match.
void ReglesDestinataires::Appliquer(DataSet& dataset)
{
    if (m_services.appliquerMisesAJour)
        m_services.appliquerMisesAJour(dataset);
}

// ---------------------------------------------------------------------------------------------
// Recipients

void ReglesDestinataires::tDestinatairesNewRecord(DataSet&)
{
    // The sending check comes before the lock, so a refusal here leaves no lock to release. Once
    // taken, the lock is held until the row is posted or cancelled.
    if (EstMessageEnCoursEnvoi())
        throw Abandon::Information(TexteEnvoiEnCours);
    VerrouillerEdition();
}

// Two checks come before the lock: one on the whole message, one on this recipient. The lock is
// taken last so that neither refusal has to give it back.
void ReglesDestinataires::tDestinatairesBeforeEdit(DataSet& dataset)
{
    if (EstMessageEnCoursEnvoi())
        throw Abandon::Information(TexteEnvoiEnCours);
    VerrousAppli* verrous = Verrous();
    if (verrous && verrous->EstDestinataireEnAttenteEnvoi(dataset))
        throw Abandon::Information(TexteDejaEnvoye);
    VerrouillerEdition();
}

void ReglesDestinataires::tDestinatairesBeforePost(DataSet& dataset)
{
    // Must come first: it may throw, and the domain further down is drawn from the cleaned
    // address. A refusal also skips the unlocking at the end, so the lock stays held while the
    // user corrects the row, until a successful post or a cancel.
    NormaliserAdresse(dataset);
    if (EnInsertion(dataset)) {
        // Identifier, message and import are set on insertion only; an edited recipient keeps the
        // ones it has.
        Champ(dataset, "Indice Auto")
            .SetValue(m_services.obtenirNouvelIndice(QStringLiteral("Indice Destinataire")));
        Champ(dataset, "Indice Message").SetValue(MessageCourant());
        // A recipient added while an import's working row is open belongs to that import.
        QVariant indiceImport = -1;
        if (DataSet* imports = m_datasets.tEntFormatsImports;
            imports && imports->Active() && !imports->IsEmpty())
            indiceImport = Champ(*imports, "Indice Import").Value();
        Champ(dataset, "Indice Import").SetValue(indiceImport);
    }
    // Recomputed on edits too, so that the domain never lags behind a corrected address.
    Champ(dataset, "Domaine").SetValue(ExtraireDomaine(Champ(dataset, "Email").AsString()));
    DeverrouillerEdition();
}

void ReglesDestinataires::tDestinatairesAfterPost(DataSet& dataset)
{
    EcransDonnees::courant().MajOngletDestinataires();
    if (dataset.IsEmpty())
        return;
    // The key is read before the refresh, because afterwards the current row may be another one or
    // none at all.
    const QVariant indiceAuto = Champ(dataset, "Indice Auto").Value();
    dataset.Refresh();
    // The refresh comes back to the row by its key already (on a large list, while its place is
    // still being found): a second search would count the rows before it again.
    if (dataset.IsEmpty() || Champ(dataset, "Indice Auto").Value() != indiceAuto)
        dataset.Locate(QStringLiteral("Indice Auto"), indiceAuto);
}

void ReglesDestinataires::tDestinatairesAfterCancel(DataSet&)
{
    DeverrouillerEdition();
}

void ReglesDestinataires::tDestinatairesBeforeDelete(DataSet& dataset)
{
    if (EstMessageEnCoursEnvoi())
        throw Abandon::Information(TexteEnvoiEnCours);
    // Here the lock is taken before the recipient check and the question to the user, so that
    // nobody else changes the row while the question is open. In return, each refusal below must
    // release it before throwing.
    VerrouillerEdition();
    VerrousAppli* verrous = Verrous();
    if (verrous && verrous->EstDestinataireEnAttenteEnvoi(dataset)) {
        DeverrouillerEdition();
        throw Abandon::Information(TexteDejaEnvoye);
    }
    const QString question = TexteConfirmerSuppression + QLatin1Char(' ') +
                             Champ(dataset, "Email").AsString() + QStringLiteral(" ?");
    if (!EcransDonnees::courant().ConfirmerSuppression(question)) {
        DeverrouillerEdition();
        // The user said no, so the deletion stops without any further message.
        throw Abandon();
    }
}

// Releases the lock taken in tDestinatairesBeforeDelete, once the list and the tab show the new
// state.
void ReglesDestinataires::tDestinatairesAfterDelete(DataSet& dataset)
{
    dataset.Refresh();
    EcransDonnees::courant().MajOngletDestinataires();
    DeverrouillerEdition();
}

// ---------------------------------------------------------------------------------------------
// Declared recipient columns

QString ReglesDestinataires::RefusNomColonne(const QString& nom, int indiceStructure,
                                             const QString& ancienNom) const
{
    // Returns the reason for refusing a name, or an empty string when it is acceptable. The cheap
    // tests come first and the query last. The name is judged as given, without trimming, so the
    // caller trims it beforehand.
    if (nom.trimmed().isEmpty())
        return QStringLiteral("A column needs a name.");
    if (!NomColonneSQLAcceptable(nom))
        return MessageNomColonneSQLRefuse(nom);
    // Fifty characters still pass; fifty-one are refused.
    if (nom.size() > LongueurMaxNomColonne)
        return QStringLiteral("A column name may hold at most %1 characters.").arg(LongueurMaxNomColonne);
    if (NomsColonnesReservees.contains(nom, Qt::CaseInsensitive))
        return QStringLiteral("\"%1\" is a column the recipient table always has; choose another name.")
            .arg(nom);
    SGBD& sgbd = *m_services.sgbd;
    // Compared here rather than in SQL, so that letter case is ignored on every kind.
    RequeteLiberee requete(sgbd.OuvrirRequeteFormat(
        QStringLiteral("select [Nom Champ] from Det_Structs_Tables where [Indice Structure Table] = %d"),
        indiceStructure));
    for (; !requete->Eof(); requete->Suivant()) {
        const QString declare = requete->Texte(0);
        // Skips the row being renamed, which the database still holds under its former name.
        // Without this, changing "Ville" to "ville" would clash with itself. On insertion
        // ancienNom is empty and no row is skipped.
        if (!ancienNom.isEmpty() && declare.compare(ancienNom, Qt::CaseInsensitive) == 0)
            continue;
        if (declare.compare(nom, Qt::CaseInsensitive) == 0)
            return QStringLiteral("A column named \"%1\" is already declared.").arg(declare);
    }
    return {};
}

void ReglesDestinataires::tDetStructsTablesNewRecord(DataSet& dataset)
{
    Champ(dataset, "Obligatoire").SetAsBoolean(false);
}

// The check comes before the lock, so a refusal holds nothing. Clearing the former name matters as
// much: tDetStructsTablesAfterPost takes a non-empty one as the sign of a possible rename.
void ReglesDestinataires::tDetStructsTablesBeforeInsert(DataSet& dataset)
{
    m_services.verifierMessageHorsEnvoi(dataset);
    VerrouillerEdition();
    AncienNomChamp().clear();
}

void ReglesDestinataires::tDetStructsTablesBeforeEdit(DataSet& dataset)
{
    m_services.verifierMessageHorsEnvoi(dataset);
    VerrouillerEdition();
    const QString nom = Champ(dataset, "Nom Champ").AsString();
    // The refusal comes once the edit has begun, so that cancelling it also releases the lock.
    if (nom.compare(QLatin1String("Email"), Qt::CaseInsensitive) == 0)
        AnnulerEditionChamp() = true;
    else
        AncienNomChamp() = nom;
}

// Second half of the refusal prepared in tDetStructsTablesBeforeEdit. The flag is lowered before
// the row is cancelled, so the next edit starts clean even if something fails on the way.
void ReglesDestinataires::tDetStructsTablesAfterEdit(DataSet& dataset)
{
    if (!AnnulerEditionChamp())
        return;
    AnnulerEditionChamp() = false;
    if (dataset.CurrentState() == DataSet::State::Edit || dataset.CurrentState() == DataSet::State::Insert)
        dataset.Cancel();
    // The caller must not go on editing a row that is no longer in edit.
    throw Abandon::Information(TexteModificationEmail);
}

// Validates the row, then records how it was before the post so that tDetStructsTablesAfterPost
// can undo it. All refusals come before the recording and the unlocking, so a refused row keeps
// both its edit mode and its lock.
void ReglesDestinataires::tDetStructsTablesBeforePost(DataSet& dataset)
{
    const bool insertion = EnInsertion(dataset);
    if (insertion)
        Champ(dataset, "Indice Structure Table").SetValue(m_services.etat->IndiceStructureTable);
    // Accepts 1 to 255. A value of 0 or less and a value of 256 or more each get their own
    // message.
    const qint64 taille = Champ(dataset, "Taille").AsInteger();
    // The row stays in edit, as for a refused name, so that the user can correct the size.
    if (taille <= 0 || taille >= 256)
        throw Abandon::Avertissement(taille <= 0 ? TexteTailleNulle : TexteTailleExcessive);
    ChampDonnees& nomChamp = Champ(dataset, "Nom Champ");
    const QString nom = nomChamp.AsString().trimmed();
    const QString ancien = insertion ? QString() : AncienNomChamp();
    // A name kept as it was is not judged again: the table already has that column.
    if (insertion || nom != ancien) {
        const int structure = static_cast<int>(Champ(dataset, "Indice Structure Table").AsInteger());
        const QString refus = RefusNomColonne(nom, structure, ancien);
        // The row stays in edit so that the user can correct the name.
        if (!refus.isEmpty())
            throw Abandon::Avertissement(refus);
    }
    // The trimmed name is what gets stored, so that it matches the name just judged.
    nomChamp.SetValue(nom);

    // OldValue still gives the stored row at this point. An insertion has no earlier row: only the
    // structure number is needed, since undoing it means deleting the row. An edit keeps name,
    // size, type and mandatory flag to write them back.
    m_insertionDeclaration = insertion;
    m_declarationAvant = {};
    m_declarationAvant.indiceStructure =
        static_cast<int>((insertion ? Champ(dataset, "Indice Structure Table").Value()
                                    : Champ(dataset, "Indice Structure Table").OldValue())
                             .toLongLong());
    if (!insertion) {
        m_declarationAvant.nom = Champ(dataset, "Nom Champ").OldValue().toString();
        m_declarationAvant.taille = Champ(dataset, "Taille").OldValue();
        m_declarationAvant.type = Champ(dataset, "Type").OldValue();
        m_declarationAvant.obligatoire = Champ(dataset, "Obligatoire").OldValue();
    }
    DeverrouillerEdition();
}

void ReglesDestinataires::tDetStructsTablesAfterPost(DataSet& dataset)
{
    // Clears the former name and releases the lock on every way out. ChangerTable throws after a
    // failed change, so plain statements at the end of the method would be skipped in that case.
    struct Fin
    {
        ReglesDestinataires* regles;
        ~Fin()
        {
            regles->AncienNomChamp().clear();
            regles->DeverrouillerEdition();
        }
    } fin{this};

    Appliquer(dataset);
    EcransDonnees::courant().AfficherNombreChamps(QString::number(dataset.RecordCount()) +
                                                  QStringLiteral(" rec."));
    const QString nouveau = Champ(dataset, "Nom Champ").AsString();
    const QString ancien = AncienNomChamp();
    const LigneDeclaration avant = m_declarationAvant;
    SGBD& sgbd = *m_services.sgbd;
    // The statement that puts the declaration back as it was before this post.
    const QString condition =
        FormaterChaine(QStringLiteral("[Indice Structure Table] = %d and [Nom Champ] = %s"),
                       {avant.indiceStructure, sgbd.FormaterTexteSQL(nouveau)});
    // Keeps null apart from zero: a null size or type goes back as an SQL null and not as 0.
    auto literal = [&sgbd](const QVariant& valeur) {
        return valeur.isNull() ? sgbd.FormaterNullSQL() : QString::number(valeur.toLongLong());
    };
    // Only prepared here; ChangerTable runs it if the table cannot be changed. An inserted
    // declaration is deleted, an edited one gets its former values back.
    auto retablir = [&, condition] {
        if (m_insertionDeclaration) {
            sgbd.ExecuterRequete(QStringLiteral("delete from Det_Structs_Tables where ") + condition);
            return;
        }
        const QString obligatoire = avant.obligatoire.isNull()
                                        ? sgbd.FormaterNullSQL()
                                        : sgbd.FormaterBooleenSQL(sgbd.LireBooleen(avant.obligatoire));
        sgbd.ExecuterRequete(FormaterChaine(
            QStringLiteral("update Det_Structs_Tables set [Nom Champ] = %s, Taille = %s, Type = %s, "
                           "Obligatoire = %s where %s"),
            {sgbd.FormaterTexteSQL(avant.nom), literal(avant.taille), literal(avant.type), obligatoire,
             condition}));
    };

    // A change of letter case only is no rename: the column keeps its values and its filter rules.
    if (!ancien.isEmpty() && ancien.compare(nouveau, Qt::CaseInsensitive) != 0) {
        // The rules are read before they are deleted, since that list is the only copy. They name
        // a column that is about to disappear, so a successful rename drops them for the current
        // message; a failed one restores them after the declaration.
        const QList<LigneFiltre> filtres = LireFiltres(ancien);
        SupprimerFiltres(ancien);
        ChangerTable(ancien, nouveau, [&] {
            retablir();
            RetablirFiltres(filtres);
        });
    } else {
        // Insertions, changes of size or type and changes of letter case end here. Empty names
        // tell the table service that there is no rename to carry out.
        ChangerTable({}, {}, retablir);
    }
}

void ReglesDestinataires::tDetStructsTablesAfterCancel(DataSet&)
{
    DeverrouillerEdition();
    AncienNomChamp().clear();
}

// Copies the declaration and its filter rules while the row can still be read, because after the
// deletion nothing else could restore them. The rules are read before SupprimerFiltres removes
// them.
void ReglesDestinataires::tDetStructsTablesBeforeDelete(DataSet& dataset)
{
    m_services.verifierMessageHorsEnvoi(dataset);
    VerrouillerEdition();
    m_declarationSupprimee.indiceStructure =
        static_cast<int>(Champ(dataset, "Indice Structure Table").AsInteger());
    m_declarationSupprimee.nom = Champ(dataset, "Nom Champ").AsString();
    m_declarationSupprimee.taille = Champ(dataset, "Taille").Value();
    m_declarationSupprimee.type = Champ(dataset, "Type").Value();
    m_declarationSupprimee.obligatoire = Champ(dataset, "Obligatoire").Value();
    m_filtresSupprimes = LireFiltres(m_declarationSupprimee.nom);
    SupprimerFiltres(m_declarationSupprimee.nom);
    DeverrouillerEdition();
}

// Brings the recipient table in line with the deletion and puts everything back if that fails,
// using the copies made in tDetStructsTablesBeforeDelete.
void ReglesDestinataires::tDetStructsTablesAfterDelete(DataSet& dataset)
{
    EcransDonnees::courant().DefinirTableDestinatairesARouvrir(true);
    EcransDonnees::courant().AfficherNombreChamps(QString::number(dataset.RecordCount()) +
                                                  QStringLiteral(" rec."));
    Appliquer(dataset);
    // The column goes now rather than at the next reopen, so that a failure can still be undone.
    const LigneDeclaration supprimee = m_declarationSupprimee;
    const QList<LigneFiltre> filtres = m_filtresSupprimes;
    // Emptied before ChangerTable, which may leave by an exception; the local copy serves the
    // undo, and no stale rule is left for a later deletion.
    m_filtresSupprimes.clear();
    ChangerTable({}, {}, [&] {
        InsererDeclaration(supprimee);
        RetablirFiltres(filtres);
    });
}

void ReglesDestinataires::tDetStructsTablesBeforeClose(DataSet& dataset)
{
    Appliquer(dataset);
}

// The stored code is the one the declarations are recorded with (TablesMessage::CodeTypeDeclare,
// a text column 1, as the recipient page also writes); the labels are indexed 0 text, 1 yes/no.
// An older text code 0 still reads as text.
QString ReglesDestinataires::tDetStructsTablesTypeGetText(const QVariant& valeur) const
{
    // Null, text that is not a number and unknown codes all show as blank instead of raising an
    // error, so an odd row does not prevent the grid from being shown.
    if (valeur.isNull())
        return {};
    bool nombre = false;
    const qlonglong code = valeur.toLongLong(&nombre);
    if (!nombre)
        return {};
    if (code == 0 || code == TablesMessage::CodeTypeDeclare(TypeDonneeChamp::Chaine))
        return m_services.libellesTypesColonne.at(0);
    if (code == TablesMessage::CodeTypeDeclare(TypeDonneeChamp::Booleen))
        return m_services.libellesTypesColonne.at(1);
    return {};
}

// Only an exact match with the second label gives yes/no; any other text, including the same label
// in another letter case, counts as a text column.
int ReglesDestinataires::tDetStructsTablesTypeSetText(const QString& texte) const
{
    return TablesMessage::CodeTypeDeclare(
        texte == m_services.libellesTypesColonne.at(1) ? TypeDonneeChamp::Booleen : TypeDonneeChamp::Chaine);
}

// Reads every column of the rules, identifier included, so that RetablirFiltres can insert them
// again as they were. Only rules of the current message are covered. The values are listed in the
// order of LigneFiltre's members, which must stay in step.
QList<ReglesDestinataires::LigneFiltre> ReglesDestinataires::LireFiltres(const QString& champ) const
{
    SGBD& sgbd = *m_services.sgbd;
    QList<LigneFiltre> filtres;
    RequeteLiberee requete(
        sgbd.OuvrirRequeteFormat(QStringLiteral("select * from Filtres_Destinataires where "
                                                "[Indice Message] = %d and [Champ] = %s"),
                                 MessageCourant(), sgbd.FormaterTexteSQL(champ)));
    for (; !requete->Eof(); requete->Suivant())
        filtres.append(
            {requete->Valeur(QStringLiteral("Indice Message")), requete->Valeur(QStringLiteral("Champ")),
             requete->Valeur(QStringLiteral("Operateur")), requete->Valeur(QStringLiteral("Valeur")),
             requete->Valeur(QStringLiteral("TypeChamp")), requete->Valeur(QStringLiteral("Indice"))});
    return filtres;
}

// Returns how many rules went. The open filter dataset is refreshed only if at least one did, as
// it would otherwise go on showing deleted rows.
int ReglesDestinataires::SupprimerFiltres(const QString& champ)
{
    SGBD& sgbd = *m_services.sgbd;
    const int supprimes = sgbd.ExecuterRequeteFormat(
        QStringLiteral("delete from Filtres_Destinataires where [Indice Message] = %d and [Champ] = %s"),
        MessageCourant(), sgbd.FormaterTexteSQL(champ));
    if (supprimes > 0 && m_datasets.tFiltresDestinataires && m_datasets.tFiltresDestinataires->Active())
        m_datasets.tFiltresDestinataires->Refresh();
    return supprimes;
}

// Inserts again the rules saved by LireFiltres, under their former identifiers. Nulls go back as
// nulls, not as empty text or zero.
void ReglesDestinataires::RetablirFiltres(const QList<LigneFiltre>& filtres)
{
    if (filtres.isEmpty())
        return;
    SGBD& sgbd = *m_services.sgbd;
    auto texte = [&sgbd](const QVariant& valeur) {
        return valeur.isNull() ? sgbd.FormaterNullSQL() : sgbd.FormaterTexteSQL(valeur.toString());
    };
    auto entier = [&sgbd](const QVariant& valeur) {
        return valeur.isNull() ? sgbd.FormaterNullSQL() : QString::number(valeur.toLongLong());
    };
    for (const LigneFiltre& filtre : filtres)
        sgbd.ExecuterRequete(FormaterChaine(
            QStringLiteral(
                "insert into Filtres_Destinataires ([Indice Message], [Champ], [Operateur], [Valeur], "
                "[TypeChamp], [Indice]) values (%s, %s, %s, %s, %s, %s)"),
            {entier(filtre.indiceMessage), texte(filtre.champ), texte(filtre.operateur), texte(filtre.valeur),
             entier(filtre.typeChamp), entier(filtre.indice)}));
    if (m_datasets.tFiltresDestinataires && m_datasets.tFiltresDestinataires->Active())
        m_datasets.tFiltresDestinataires->Refresh();
}

// Undo of a deleted declaration, under the same structure number and name. A null size, type or
// mandatory flag is written back as null.
void ReglesDestinataires::InsererDeclaration(const LigneDeclaration& ligne)
{
    SGBD& sgbd = *m_services.sgbd;
    auto entier = [&sgbd](const QVariant& valeur) {
        return valeur.isNull() ? sgbd.FormaterNullSQL() : QString::number(valeur.toLongLong());
    };
    const QString obligatoire = ligne.obligatoire.isNull()
                                    ? sgbd.FormaterNullSQL()
                                    : sgbd.FormaterBooleenSQL(sgbd.LireBooleen(ligne.obligatoire));
    sgbd.ExecuterRequete(FormaterChaine(
        QStringLiteral("insert into Det_Structs_Tables ([Indice Structure Table], [Nom Champ], Taille, Type, "
                       "Obligatoire) values (%d, %s, %s, %s, %s)"),
        {ligne.indiceStructure, sgbd.FormaterTexteSQL(ligne.nom), entier(ligne.taille), entier(ligne.type),
         obligatoire}));
}

// Makes the recipient table follow the declarations, with a rename if both names are given. On
// success it simply returns. On failure it runs annuler, reopens the table and ends with an
// Abandon that tells the whole story, so code after a call runs only if the change went through.
void ReglesDestinataires::ChangerTable(const QString& ancienNom, const QString& nouveauNom,
                                       const std::function<void()>& annuler)
{
    QString erreur;
    try {
        // Lives just as long as this one opening: the scope ends with the try block, so the undo
        // below does not run under it.
        const ChangementDeclare changement;
        erreur = m_services.ouvrirTableDestinataires(ancienNom, nouveauNom).erreur;
    } catch (const ErreurBaseDeDonnees& e) {
        // A failure may come back as text or as an exception; both end up in the same variable and
        // follow the same path.
        erreur = e.Message();
    }
    if (erreur.isEmpty())
        return;

    QString texte = QStringLiteral("The recipient table could not be changed: %1").arg(erreur);
    bool remise = false;
    try {
        annuler();
        texte += QStringLiteral("\nThe column declaration was put back as it was.");
        // Set only once annuler has finished. It decides below whether the second opening is again
        // run as a declared change.
        remise = true;
    } catch (const ErreurBaseDeDonnees& e) {
        texte += QStringLiteral("\nThe column declaration could not be put back: %1").arg(e.Message());
    }
    // Anything that goes wrong while recovering is added to the message instead of replacing it,
    // so the first cause always stays visible.
    try {
        if (DataSet* declarations = m_datasets.tDetStructsTables; declarations && declarations->Active()) {
            declarations->Refresh();
            EcransDonnees::courant().AfficherNombreChamps(QString::number(declarations->RecordCount()) +
                                                          QStringLiteral(" rec."));
        }
        // Back in line with the restored declaration (a column added halfway goes again). Not
        // restored, the declaration follows the table instead: the table keeps every value.
        std::optional<ChangementDeclare> changement;
        if (remise)
            changement.emplace();
        // Empty names: the rename was undone or could not be, so it is not asked for again.
        const QString reprise = m_services.ouvrirTableDestinataires({}, {}).erreur;
        if (!reprise.isEmpty())
            texte += QStringLiteral("\n") + reprise;
    } catch (const ErreurBaseDeDonnees& e) {
        texte += QStringLiteral("\n") + e.Message();
    }
    throw Abandon::Erreur(texte);
}

// ---------------------------------------------------------------------------------------------
// Recipient filter rules

void ReglesDestinataires::tFiltresDestinatairesBeforeOpen(DataSet& dataset)
{
    // The query is rebuilt at each opening, so the rules shown are those of the message current at
    // that moment. After a change of message the dataset has to be closed and opened again.
    dataset.SetSQL(
        FormaterChaine(QStringLiteral("SELECT * FROM Filtres_Destinataires WHERE [Indice Message] = %d"),
                       {MessageCourant()}));
}

void ReglesDestinataires::tFiltresDestinatairesNewRecord(DataSet& dataset)
{
    Champ(dataset, "Indice Message").SetValue(MessageCourant());
    // Drawn when the row is begun, not at the post. tFiltresDestinatairesBeforePost does not set
    // it again.
    Champ(dataset, "Indice").SetValue(m_services.obtenirNouvelIndice(QStringLiteral("Indice Filtre Dest")));
}

// The check comes first so that a refusal leaves no lock behind.
void ReglesDestinataires::tFiltresDestinatairesBeforeChange(DataSet& dataset)
{
    m_services.verifierMessageHorsEnvoi(dataset);
    VerrouillerEdition();
}

// Accepts a rule only if its field exists, its operator is known, its value is not blank and no
// identical rule exists. Each refusal cancels the row, unlike a refused column declaration, which
// stays open for correction.
void ReglesDestinataires::tFiltresDestinatairesBeforePost(DataSet& dataset)
{
    auto refuser = [&dataset](const QString& texte) {
        dataset.Cancel();
        throw Abandon::Avertissement(texte);
    };
    const QString champ = Champ(dataset, "Champ").AsString();
    // The field is looked up among the columns the recipient dataset has now. Without that dataset
    // the name is not checked.
    if (m_datasets.tDestinataires && !m_datasets.tDestinataires->FindField(champ))
        refuser(TexteChampInconnu);
    const QString operateur = Champ(dataset, "Operateur").AsString();
    if (!OperateursFiltre.contains(operateur, Qt::CaseInsensitive))
        refuser(TexteOperateurInconnu);
    const QString valeur = Champ(dataset, "Valeur").AsString();
    // Blanks alone are refused, but a value with spaces around it is kept as typed.
    if (valeur.trimmed().isEmpty())
        refuser(TexteValeurVide);
    SGBD& sgbd = *m_services.sgbd;
    // A duplicate has the same message, field, operator and value. The text ends with a space
    // because another condition may be appended.
    QString condition = FormaterChaine(
        QStringLiteral("[Indice Message]  = %d and Champ = %s and Operateur = %s and Valeur = %s "),
        {MessageCourant(), sgbd.FormaterTexteSQL(champ), sgbd.FormaterTexteSQL(operateur),
         sgbd.FormaterTexteSQL(valeur)});
    // An edited rule must not count itself. Posting rule 12 unchanged adds "[Indice] <> 12" and
    // finds 0 others, where the plain count would find 1 and refuse it.
    if (!EnInsertion(dataset))
        condition += FormaterChaine(QStringLiteral("and [Indice] <> %d"),
                                    {static_cast<int>(Champ(dataset, "Indice").AsInteger())});
    if (sgbd.CompterEnregistrements(QStringLiteral("Filtres_Destinataires"), condition) > 0)
        refuser(TexteFiltreExistant);
}

void ReglesDestinataires::tFiltresDestinatairesAfterChange(DataSet& dataset)
{
    // The filter decides which recipients are shown, so the recipient table is marked for
    // reopening rather than reopened on the spot.
    EcransDonnees::courant().DefinirTableDestinatairesARouvrir(true);
    Appliquer(dataset);
    DeverrouillerEdition();
}

void ReglesDestinataires::tFiltresDestinatairesAfterCancel(DataSet&)
{
    DeverrouillerEdition();
}

void ReglesDestinataires::tFiltresDestinatairesBeforeClose(DataSet& dataset)
{
    Appliquer(dataset);
}

// ---------------------------------------------------------------------------------------------
// Exclusion lists

void ReglesDestinataires::tListeRougeNewRecord(DataSet& dataset)
{
    Champ(dataset, "Date").SetValue(QDateTime::currentDateTime());
    // Marks the address as typed in, not brought by an import; the recipients use -1 in the same
    // way.
    Champ(dataset, "Indice Import").SetValue(-1);
}

void ReglesDestinataires::tListeRougeBeforeEdit(DataSet& dataset)
{
    RefuserSiCampagnesDansListe(dataset);
}

// Cleans and checks the address on every post, but sets folder and identifier on insertion only,
// so an edit never moves an entry to another folder.
void ReglesDestinataires::BeforePostListeRouge(DataSet& dataset, int idDossier)
{
    NormaliserAdresse(dataset);
    if (!EnInsertion(dataset))
        return;
    Champ(dataset, "IdDossier").SetValue(idDossier);
    Champ(dataset, "Indice").SetValue(m_services.obtenirNouvelIndice(QStringLiteral("Indice Liste Rouge")));
}

void ReglesDestinataires::tListeRougeBeforePost(DataSet& dataset)
{
    // Folder 0 stands for the general list, which belongs to no particular folder.
    BeforePostListeRouge(dataset, 0);
}

void ReglesDestinataires::tListeRougeDossierBeforePost(DataSet& dataset)
{
    // The open message's folder: the current row of the folders, else the state's folder.
    int idDossier = m_services.etat->IndiceDossier;
    if (DataSet* dossiers = m_datasets.tDossiers; dossiers && dossiers->Active() && !dossiers->IsEmpty())
        idDossier = static_cast<int>(Champ(*dossiers, "Indice Dossier").AsInteger());
    BeforePostListeRouge(dataset, idDossier);
}

void ReglesDestinataires::tDomainesExclusNewRecord(DataSet& dataset)
{
    Champ(dataset, "Indice Import").SetValue(-1);
}

void ReglesDestinataires::tDomainesExclusBeforeEdit(DataSet& dataset)
{
    RefuserSiCampagnesDansListe(dataset);
}

QString ReglesDestinataires::DomaineExclu(const QString& saisi)
{
    const QString domaine = saisi.trimmed();
    const qsizetype arobase = domaine.indexOf(QLatin1Char('@'));
    return arobase >= 0 ? domaine.mid(arobase + 1) : domaine;
}

// Judges the reduced form, the one that gets stored, so a full address is accepted if its domain
// is valid. An empty result means there is no objection.
QString ReglesDestinataires::RefusDomaineExclu(const QString& saisi)
{
    return VerifierSyntaxeDomaine(DomaineExclu(saisi)) ? QString() : TexteDomaineInvalide;
}

void ReglesDestinataires::tDomainesExclusBeforePost(DataSet& dataset)
{
    ChampDonnees& champ = Champ(dataset, "Domain");
    // Refused before the row changes: the list never shows a refused domain, dated, as if stored.
    if (const QString refus = RefusDomaineExclu(champ.AsString()); !refus.isEmpty())
        throw Abandon::Avertissement(refus);
    if (EnInsertion(dataset))
        Champ(dataset, "Indice Message").SetValue(-1);
    // Dated on every post, so an edited domain carries the date of its last change, whereas a red
    // list entry is dated once, when it is created.
    Champ(dataset, "Date").SetValue(QDateTime::currentDateTime());
    champ.SetValue(DomaineExclu(champ.AsString()));
}

void ReglesDestinataires::tHardBouncesNewRecord(DataSet& dataset)
{
    // Read once so that both dates of a new row hold exactly the same instant.
    const QDateTime maintenant = QDateTime::currentDateTime();
    Champ(dataset, "UsedDate").SetValue(maintenant);
    Champ(dataset, "Date").SetValue(maintenant);
    // Typed in, not imported: the undo of the last import must leave it (the column's default 0
    // would count as an import).
    Champ(dataset, "Indice Import").SetValue(-1);
}

void ReglesDestinataires::tHardBouncesBeforePost(DataSet& dataset)
{
    NormaliserAdresse(dataset);
}

QString ReglesDestinataires::tHardBouncesStatusGetText(const QVariant& valeur)
{
    if (valeur.isNull())
        return {};
    // Text that is not a number converts to 0 and so shows as blank, like a status that was never
    // set.
    const qint32 code = valeur.toInt();
    return code == 0 ? QString() : TraduireCodeStatut(code);
}
