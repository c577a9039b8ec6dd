/*
 * Ties the campaign and import datasets to their rules: the constructor puts handlers on each
 * dataset it is given, null ones being skipped, and the destructor takes the handlers off again.
 * From then on dataset events drive the code. New-record and before-post handlers fill in
 * identifiers or refuse a row by throwing, text handlers turn stored codes into words, and the
 * write-back service runs after posts and deletes and before a close. Mappings and filter rules
 * depend on tEntFormatsImports, whose current row supplies their Indice Import through
 * ImportCourant. Row counts and filter changes are passed to the screens through EcransDonnees.
 */
#include "database/regles/ReglesSuivis.h"

#include "core/UtilsAppli.h"
#include "database/EcransDonnees.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/FormatChaine.h"
#include "database/SGBD.h"
#include "database/dataset/Abandon.h"
#include "database/dataset/DataSet.h"

namespace {

const QString TexteChampInconnu = QStringLiteral("Unknown field name");
const QString TexteOperateurInconnu = QStringLiteral("Unknow operator");
const QString TexteValeurVide = QStringLiteral("Empty value");
const QString TexteChampVide = QStringLiteral("Field empty");
const QString TexteModeleExistant = QStringLiteral("This model name is already in use");
// Shared by the constructor, which declares the field, and CalculerCompteurEnvoi, which fills it,
// so both use the same name.
const QString NomCompteurEnvoi = QStringLiteral("CompteurEnvoi");

ChampDonnees& Champ(DataSet& dataset, const char* nom)
{
    return dataset.FieldByName(QString::fromLatin1(nom));
}

// The field of a closed dataset is declared so that its text handler stays across Open.
ChampDonnees& ChampAvecTexte(DataSet& dataset, const QString& nom)
{
    // Looks first, so a field that already exists is reused and not declared a second time.
    if (ChampDonnees* champ = dataset.FindField(nom))
        return *champ;
    return dataset.AddField(nom);
}

// Null counts as 0, and so does text that is not a number, because toLongLong returns 0 when it
// fails.
qint64 Nombre(const QVariant& valeur)
{
    return valeur.isNull() ? 0 : valeur.toLongLong();
}

} // namespace

// tFiltresImportBeforePost compares against this list without regard to case, but blanks are not
// trimmed: "contain" passes and "= " does not.
const QStringList ReglesSuivis::OperateursFiltre = {
    QStringLiteral("="),  QStringLiteral(">"),  QStringLiteral(">="),      QStringLiteral("<"),
    QStringLiteral("<="), QStringLiteral("<>"), QStringLiteral("Contain"), QStringLiteral("Do not contain")};

// Both required services are checked before the first handler is set, so a throw leaves the
// datasets untouched. Handlers capture this, which ties them to the object's lifetime.
ReglesSuivis::ReglesSuivis(const DataSets& datasets, Services services)
    : m_datasets(datasets), m_services(std::move(services))
{
    if (!m_services.sgbd || !m_services.obtenirNouvelIndice)
        throw ErreurBaseDeDonnees(QStringLiteral(
            "The campaign and import rules need the database object and the identifier counters."));
    // Stands in for an empty service, so that tFiltresImportBeforePost can call it without a test;
    // calling an empty std::function would throw.
    if (!m_services.tableImportee)
        m_services.tableImportee = [] { return static_cast<DataSet*>(nullptr); };

    // Makes a handler from a member function. The inner lambda copies this and the method pointer,
    // so it stays valid after the constructor returns.
    auto lier = [this](void (ReglesSuivis::*methode)(DataSet&)) {
        return [this, methode](DataSet& dataset) { (this->*methode)(dataset); };
    };
    auto appliquer = [this](DataSet& dataset) { Appliquer(dataset); };
    // Hooks the write-back onto post, delete and close. tFiltresImport does not use it: its
    // AfterPost and AfterDelete hold the filter refresh, and a second assignment would replace the
    // first.
    auto ecritureImmediate = [&](DataSet& d) {
        m_gestionnaires.Noter(d.AfterPost) = appliquer;
        m_gestionnaires.Noter(d.AfterDelete) = appliquer;
        m_gestionnaires.Noter(d.BeforeClose) = appliquer;
    };

    if (DataSet* d = m_datasets.tEntSuivis) {
        m_gestionnaires.Noter(d->OnNewRecord) = lier(&ReglesSuivis::tEntSuivisNewRecord);
        ecritureImmediate(*d);
        // Text handlers are set without m_gestionnaires; the destructor clears them by field name.
        // A handler on another field needs its name added there.
        ChampAvecTexte(*d, QStringLiteral("Status")).OnGetText = [](const ChampDonnees& champ, bool) {
            return TexteStatutCampagne(champ.Value(), false);
        };
    }
    for (DataSet* d : {m_datasets.tEntSuiviAEnvoyer, m_datasets.tEntSuiviEnvoye}) {
        if (!d)
            continue;
        // Copied into the text handler below, which outlives this loop. It separates the queue's
        // wording from the history's, where just 10 and 11 have a text.
        const bool fileAttente = d == m_datasets.tEntSuiviAEnvoyer;
        // The test keeps the field from being declared twice when rules are installed again on the
        // same dataset.
        if (!d->FindField(NomCompteurEnvoi))
            d->AddCalculatedField(NomCompteurEnvoi, QMetaType::QString, 30);
        m_gestionnaires.Noter(d->OnCalcFields) = &ReglesSuivis::CalculerCompteurEnvoi;
        ecritureImmediate(*d);
        ChampAvecTexte(*d, QStringLiteral("Status")).OnGetText = [fileAttente](const ChampDonnees& champ,
                                                                               bool) {
            if (fileAttente)
                return TexteStatutCampagne(champ.Value(), true);
            return ObtenirTexteStatutFin(static_cast<int>(Nombre(champ.Value())));
        };
        ChampAvecTexte(*d, QStringLiteral("TrackingLiens")).OnGetText =
            [this](const ChampDonnees& champ, bool) { return TexteTrackingLiens(champ); };
    }
    if (DataSet* d = m_datasets.tDetSuiviEnvoye) {
        ChampAvecTexte(*d, QStringLiteral("Status")).OnGetText = [](const ChampDonnees& champ, bool) {
            return tDetSuiviEnvoyeStatusGetText(champ.Value());
        };
        // Only changes of the whole set: a cursor move leaves the count as it is.
        m_connexionDetail =
            QObject::connect(d, &DataSet::rowsReset, d, [this, d] { dsDetSuiviEnvoyeDataChange(*d); });
    }
    if (DataSet* d = m_datasets.tEntFormatsImports) {
        m_gestionnaires.Noter(d->BeforePost) = lier(&ReglesSuivis::tEntFormatsImportsBeforePost);
        ecritureImmediate(*d);
    }
    if (DataSet* d = m_datasets.tDetFormatsImports) {
        m_gestionnaires.Noter(d->BeforePost) = lier(&ReglesSuivis::tDetFormatsImportsBeforePost);
        ecritureImmediate(*d);
    }
    if (DataSet* d = m_datasets.tFiltresImport) {
        m_gestionnaires.Noter(d->BeforeOpen) = lier(&ReglesSuivis::tFiltresImportBeforeOpen);
        m_gestionnaires.Noter(d->OnNewRecord) = lier(&ReglesSuivis::tFiltresImportNewRecord);
        m_gestionnaires.Noter(d->BeforePost) = lier(&ReglesSuivis::tFiltresImportBeforePost);
        m_gestionnaires.Noter(d->AfterPost) = lier(&ReglesSuivis::tFiltresImportAfterChange);
        // Copies the handler assigned just above, so the AfterPost line has to come first.
        m_gestionnaires.Noter(d->AfterDelete) = d->AfterPost;
        m_gestionnaires.Noter(d->OnPostError) = &DataSet::CancelOnError;
    }
    if (DataSet* d = m_datasets.tModelesImport) {
        m_gestionnaires.Noter(d->OnNewRecord) = lier(&ReglesSuivis::tModelesImportNewRecord);
        m_gestionnaires.Noter(d->BeforePost) = lier(&ReglesSuivis::tModelesImportBeforePost);
    }
}

// The datasets must still exist here, since their pointers are used. The TrackingLiens handler
// captures this and would be left pointing at a destroyed object if it stayed.
ReglesSuivis::~ReglesSuivis()
{
    QObject::disconnect(m_connexionDetail);
    m_gestionnaires.Retirer();
    for (DataSet* d : {m_datasets.tEntSuivis, m_datasets.tEntSuiviAEnvoyer, m_datasets.tEntSuiviEnvoye,
                       m_datasets.tDetSuiviEnvoye}) {
        if (!d)
            continue;
        for (const char* nom : {"Status", "TrackingLiens"})
            if (ChampDonnees* champ = d->FindField(QString::fromLatin1(nom)))
                champ->OnGetText = nullptr;
    }
}

void ReglesSuivis::Appliquer(DataSet& dataset)
{
    if (m_services.appliquerMisesAJour)
        m_services.appliquerMisesAJour(dataset);
}

// ---------------------------------------------------------------------------------------------
// Campaign rows

QString ReglesSuivis::ObtenirTexteStatutFin(int status)
{
    switch (status) {
    case 10:
        return QStringLiteral("Finished");
    case 11:
        return QStringLiteral("Cancelled");
    default:
        return {};
    }
}

QString ReglesSuivis::TexteStatutCampagne(const QVariant& status, bool fileAttente)
{
    if (status.isNull())
        return {};
    // A failed toInt returns 0, which is also the code for "Ready"; the flag keeps unreadable
    // values from showing that text.
    bool nombre = false;
    const int code = status.toInt(&nombre);
    if (!nombre)
        return {};
    switch (code) {
    case -2:
        return QStringLiteral("Transfert waiting");
    case -1:
        return QStringLiteral("Transfert");
    case 0:
        return QStringLiteral("Ready");
    case 1:
        return QStringLiteral("Running");
    case 2:
        // The one code whose wording depends on fileAttente.
        return fileAttente ? QStringLiteral("Waiting") : QStringLiteral("Wait");
    case 9:
        return QStringLiteral("Paused");
    case 10:
        return QStringLiteral("Last");
    case 11:
        return QStringLiteral("Cancelled");
    default:
        return {};
    }
}

// With 40 sent, 120 recipients and 20 excluded the text is "40 / 100".
QString ReglesSuivis::TexteCompteurEnvoi(const QVariant& nbSent, const QVariant& nbDestinataires,
                                         const QVariant& exclus)
{
    return QString::number(Nombre(nbSent)) + QStringLiteral(" / ") +
           QString::number(Nombre(nbDestinataires) - Nombre(exclus));
}

void ReglesSuivis::tEntSuivisNewRecord(DataSet& dataset)
{
    Champ(dataset, "Schedule").SetAsBoolean(false);
}

void ReglesSuivis::CalculerCompteurEnvoi(DataSet& dataset)
{
    dataset.FieldByName(NomCompteurEnvoi)
        .SetValue(TexteCompteurEnvoi(Champ(dataset, "Nb Sent").Value(),
                                     Champ(dataset, "Nb Destinataires").Value(),
                                     Champ(dataset, "ExcludedEmails").Value()));
}

QString ReglesSuivis::TexteTrackingLiens(const ChampDonnees& champ) const
{
    // Without a row there is nothing to translate, and going on would show "Yes" or "No" for a
    // campaign that does not exist.
    if (champ.Dataset().IsEmpty())
        return {};
    return m_services.sgbd->LireBooleen(champ.Value()) ? QStringLiteral("Yes") : QStringLiteral("No");
}

// ---------------------------------------------------------------------------------------------
// Tracking detail

QString ReglesSuivis::tDetSuiviEnvoyeStatusGetText(const QVariant& status)
{
    // Null would convert to 0 and be translated as if it were a real status code.
    if (status.isNull())
        return {};
    return TraduireCodeStatut(status.toInt());
}

void ReglesSuivis::dsDetSuiviEnvoyeDataChange(DataSet& dataset)
{
    // A reset that arrives while the dataset is closed leaves the displayed count alone.
    if (!dataset.Active())
        return;
    // The dataset counts once per change of its rows (one statement when paged).
    EcransDonnees::courant().AfficherNombreDetailSuivi(QString::number(dataset.RecordCount()) +
                                                       QStringLiteral(" rec."));
}

// ---------------------------------------------------------------------------------------------
// Import rows, mappings, filter rules and templates

QVariant ReglesSuivis::ImportCourant() const
{
    // Covers three cases with one error: no dataset given, dataset closed, no row. In a
    // before-post or new-record handler the throw stops the operation; tFiltresImportBeforeOpen
    // catches it.
    DataSet* imports = m_datasets.tEntFormatsImports;
    if (!imports || !imports->Active() || imports->IsEmpty())
        throw ErreurBaseDeDonnees(QStringLiteral("No import is being prepared."));
    return Champ(*imports, "Indice Import").Value();
}

// The number is drawn at the post of an inserted row, so editing an import keeps its number and
// abandoning a new row before its post uses none.
void ReglesSuivis::tEntFormatsImportsBeforePost(DataSet& dataset)
{
    if (dataset.CurrentState() == DataSet::State::Insert)
        Champ(dataset, "Indice Import")
            .SetValue(m_services.obtenirNouvelIndice(QStringLiteral("Indice Import")));
}

// Runs for edits as well as inserts, so a posted mapping is tied to whichever import is current.
// That import should be posted beforehand, as its number is drawn at its own post.
void ReglesSuivis::tDetFormatsImportsBeforePost(DataSet& dataset)
{
    Champ(dataset, "Indice Import").SetValue(ImportCourant());
}

void ReglesSuivis::tFiltresImportBeforeOpen(DataSet& dataset)
{
    qint64 indiceImport = -1;
    try {
        if (DataSet* imports = m_datasets.tEntFormatsImports; imports && imports->Active())
            indiceImport = Nombre(ImportCourant());
    } catch (const ErreurBaseDeDonnees&) {
        // No current import row: the dataset shows no rule.
    }
    // The SQL is built at each opening, so the rules of another import appear only after a close
    // and reopen. For import 12 the condition ends in "= 12"; without a current import it ends in
    // "= -1".
    dataset.SetSQL(FormaterChaine(QStringLiteral("SELECT * FROM Filtres_Import WHERE [Indice Import] = %d"),
                                  {indiceImport}));
}

void ReglesSuivis::tFiltresImportNewRecord(DataSet& dataset)
{
    Champ(dataset, "Indice Import").SetValue(ImportCourant());
}

void ReglesSuivis::tFiltresImportBeforePost(DataSet& dataset)
{
    // The row stays in edit after a refusal, for the user to correct it.
    auto refuser = [](const QString& texte) { throw Abandon::Avertissement(texte); };
    // Asked again at each post because the opened source can change. The checks run in order and
    // the first failure throws, so the user sees one reason at a time.
    DataSet* source = m_services.tableImportee();
    if (!source || !source->FindField(Champ(dataset, "Champ").AsString()))
        refuser(TexteChampInconnu);
    if (!OperateursFiltre.contains(Champ(dataset, "Operateur").AsString(), Qt::CaseInsensitive))
        refuser(TexteOperateurInconnu);
    // Only the test trims: a value of blanks is refused, while blanks around a real value are kept
    // in the row.
    if (Champ(dataset, "Valeur").AsString().trimmed().isEmpty())
        refuser(TexteValeurVide);
}

void ReglesSuivis::tFiltresImportAfterChange(DataSet&)
{
    EcransDonnees::courant().AppliquerFiltresImport();
}

void ReglesSuivis::tModelesImportNewRecord(DataSet&)
{
    // Templates are made by the save-template dialog's own statements; this list only renames.
    throw Abandon();
}

void ReglesSuivis::tModelesImportBeforePost(DataSet& dataset)
{
    // Unlike the filter rules, a refused rename is cancelled before the throw, so the row goes
    // back to its stored name.
    auto refuser = [&dataset](const QString& texte) {
        dataset.Cancel();
        throw Abandon::Avertissement(texte);
    };
    const QString refus = RefusNomModele(*m_services.sgbd, Champ(dataset, "Nom Modele").AsString(),
                                         Champ(dataset, "Indice Import").AsInteger());
    if (!refus.isEmpty())
        refuser(refus);
}

QString ReglesSuivis::RefusNomModele(SGBD& sgbd, const QString& nom, qint64 indiceImport)
{
    if (nom.trimmed().isEmpty())
        return TexteChampVide;
    // The row's own number is left out of the count, so import 7 may be posted again under the
    // name it already has. The name is compared without its surrounding blanks.
    if (sgbd.CompterLignesRequete(FormaterChaine(
            QStringLiteral(
                "select * from Ent_Formats_Imports where [Nom Modele] = %s and [Indice Import]<> %d"),
            {sgbd.FormaterTexteSQL(nom.trimmed()), indiceImport})) > 0)
        return TexteModeleExistant;
    return {};
}
