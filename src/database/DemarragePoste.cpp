/*
 * Prepares this workstation's settings row and the shared datasets in two phases, one before the
 * first paint and one after it. The first phase finds the row and deals with compaction, then
 * creates the shared objects and opens the datasets before it completes the row and copies its
 * numbers into varGlob(). The counters and the clearing of quit demands come last because they
 * follow the publishing of those numbers. The steps share tParamAppli and its current row, so the
 * workstation's row is looked up again after each reopening.
 */
#include "database/DemarragePoste.h"

#include "core/ClientHttp.h"
#include "core/UtilsAppli.h"
#include "core/UtilsInternet.h"
#include "core/VarGlob.h"
#include "database/CompteursAppli.h"
#include "database/ContratClientEnvoi.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/ObjetsPartages.h"
#include "database/ParametresPoste.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(journalDemarrage, "email.demarrage")

// Only the proxy look-up uses this address.
const QString AdresseSiteEditeur = QStringLiteral("https://www.example.com/");

// Leaves an open dataset as it is; a caller that needs fresh rows must close it first.
void Ouvrir(DataSet& dataset)
{
    if (!dataset.Active())
        dataset.Open();
}

} // namespace

DemarragePoste::DemarragePoste(SGBD& base, TdmProg& module) : m_base(base), m_module(module) {}

bool DemarragePoste::EstCompactageDu(const QDateTime& derniereCompaction, const QDateTime& maintenant)
{
    if (!derniereCompaction.isValid() || !maintenant.isValid())
        return false;
    // Calendar arithmetic on the wall-clock readings, as the stored dates are: a change of
    // daylight-saving time does not move the limit.
    const QDateTime de(derniereCompaction.date(), derniereCompaction.time(), Qt::UTC);
    const QDateTime a(maintenant.date(), maintenant.time(), Qt::UTC);
    // The integer division drops the part of a day: 9 days 23 hours gives 9 and is not due, 10
    // full days give 10 and are. A last date in the future gives zero or less, so it is not due
    // either.
    return de.msecsTo(a) / (24LL * 3600 * 1000) > 9;
}

void DemarragePoste::Executer()
{
    ExecuterAvantAffichage();
    ExecuterApresAffichage();
}

void DemarragePoste::ExecuterAvantAffichage()
{
    // Read afresh: the row may have changed since the dataset was last open.
    DataSet& parametres = m_module.tParamAppli;
    parametres.Close();
    parametres.Open();
    AssurerParametresPoste(parametres, varGlob());
    TraiterCompactage();
    ObjetsPartages::Creer(m_base, m_module);
    OuvrirDataSets();
    CompleterParametresPoste();
    PublierPoste();
    ReprendreCompteurs();
    // Needs the IdNumber that PublierPoste has just set. Demands addressed to other installations
    // and other kinds of demand stay in the table.
    m_base.ExecuterRequeteFormat(QStringLiteral("delete from DmdInterProcess where IdNumber=%d and Dmd=%d"),
                                 varGlob().IdNumber, int(DemandeQuitter));
}

void DemarragePoste::TraiterCompactage()
{
    DataSet& parametres = m_module.tParamAppli;
    ChampDonnees& date = parametres.FieldByName(QStringLiteral("Last Database Compress"));
    // With no row or no date the method ends without writing one, so neither the compaction nor
    // the purge takes place.
    if (parametres.IsEmpty() || date.IsNull())
        return;
    // On any engine but Access only the date is brought up to date; the callback and the
    // soft-bounce purge below are not reached.
    if (m_base.CodeSGBD() != SGBD::CodeAccess) {
        parametres.Edit();
        date.SetAsDateTime(QDateTime::currentDateTime());
        parametres.Post();
        return;
    }
    if (!EstCompactageDu(date.AsDateTime(), QDateTime::currentDateTime()))
        return;
    // The callback is optional: the date and the purge below go ahead without it.
    if (compacter)
        compacter();
    parametres.Open();
    // The row of this workstation, not whichever row the reopened dataset starts on.
    AssurerParametresPoste(parametres, varGlob());
    parametres.Edit();
    // The field is looked up again instead of using `date`, which was obtained before the
    // compaction and the reopening.
    parametres.FieldByName(QStringLiteral("Last Database Compress"))
        .SetAsDateTime(QDateTime::currentDateTime());
    parametres.Post();
    // Removes the soft bounces not updated for 365 days and those with a negative count. It runs
    // only when a compaction was due, not at each start.
    m_base.ExecuterRequeteFormat(
        QStringLiteral("delete from SoftBounces where UpdateDate < %s or NbError < 0"),
        m_base.FormaterDateSQL(QDate::currentDate().addDays(-365)));
}

void DemarragePoste::ReprendreCompteurs()
{
    // Once the workstation's number is known, before any page adds its share.
    try {
        compteursAppli->ReprendreParts();
    } catch (const ErreurBaseDeDonnees& erreur) {
        // The program still works; the settings' integrity check resets what stays.
        qCWarning(journalDemarrage).noquote()
            << "The in-use counters left by an earlier run could not be taken back:" << erreur.Message();
    }
}

void DemarragePoste::OuvrirDataSets()
{
    TdmProg& m = m_module;
    for (DataSet* d : {&m.tDossiers, &m.tEntSuivis, &m.tListeRouge, &m.tPiecesJointes, &m.tParamAppli,
                       &m.tCompteurs, &m.tParamsGenerauxAppli})
        Ouvrir(*d);
    // Closed even if already open, unlike the datasets above, because its statement is replaced
    // here.
    m.tDomainesExclus.Close();
    // Datasets translate their statement themselves, once.
    m.tDomainesExclus.SetSQL(QStringLiteral("select * from ExcludedDomains order by [Domain]"));
    m.tDomainesExclus.Open();
    m.tHardBounces.Open();
}

void DemarragePoste::ExecuterApresAffichage()
{
    Ouvrir(m_module.tMessages);
    Ouvrir(m_module.tMessagesDossierEnCours);
    EnregistrerProxy();
}

// Has ConfigurerClientHttp settle the proxy for the address, then copies the host and port the
// client ended up with into the row.
void DemarragePoste::EnregistrerProxy()
{
    DataSet& parametres = m_module.tParamAppli;
    Ouvrir(parametres);
    AssurerParametresPoste(parametres, varGlob());
    ClientHttp client;
    ConfigurerClientHttp(client, AdresseSiteEditeur);
    ChampDonnees& hoteProxy = parametres.FieldByName(QStringLiteral("HostProxyHttp"));
    ChampDonnees& portProxy = parametres.FieldByName(QStringLiteral("PortProxyHttp"));
    // Writes only when the host or the port differs, so an unchanged proxy costs no update.
    if (hoteProxy.AsString() != client.proxyHote() || portProxy.AsInteger() != client.proxyPort()) {
        parametres.Edit();
        hoteProxy.SetAsString(client.proxyHote());
        portProxy.SetAsInteger(client.proxyPort());
        parametres.Post();
    }
}

void DemarragePoste::CompleterParametresPoste()
{
    DataSet& parametres = m_module.tParamAppli;
    parametres.Close();
    parametres.Open();
    AssurerParametresPoste(parametres, varGlob());

    ChampDonnees& transfert = parametres.FieldByName(QStringLiteral("ForwardMsgNonTraite"));
    // Null and false both become true, so the flag is set after each start whatever was stored.
    // Reading and writing go through m_base, which supplies the engine's own form of a boolean.
    if (transfert.IsNull() || !m_base.LireBooleen(transfert.Value())) {
        parametres.Edit();
        transfert.SetValue(m_base.ValeurVrai());
        parametres.Post();
    }

    parametres.Edit();
    parametres.FieldByName(QStringLiteral("DefaultMessagesPath")).SetAsString(DonnerDossierMessages());
    parametres.Post();
}

void DemarragePoste::PublierPoste()
{
    DataSet& parametres = m_module.tParamAppli;
    // Relies on CompleterParametresPoste having left tParamAppli on this workstation's row; on
    // another row the program would take that workstation's numbers.
    varGlob().DefinirIndicePoste(
        static_cast<qint32>(parametres.FieldByName(QStringLiteral("IndicePoste")).AsInteger()));
    varGlob().IdNumber = static_cast<qint32>(parametres.FieldByName(QStringLiteral("IdNumber")).AsInteger());

    DataSet& generaux = m_module.tParamsGenerauxAppli;
    Ouvrir(generaux);
    // An empty table leaves the tracking server of varGlob() as it was.
    if (!generaux.IsEmpty())
        varGlob().DefinirServeurSuivi(
            generaux.FieldByName(QStringLiteral("URLTrackingServer")).AsString(),
            m_base.LireBooleen(generaux.FieldByName(QStringLiteral("DefaultURLTrackingServer")).Value()));
    for (DataSet* d : {&m_module.tEntSuiviEnvoye, &m_module.tObjetsMessages, &m_module.tEntSuiviAEnvoyer})
        Ouvrir(*d);
}
