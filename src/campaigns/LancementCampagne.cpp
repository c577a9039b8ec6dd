/*
 * Turns a launch request into one campaign row. Lancer first gets the recipient count, from the
 * filtered query or by filling the test table, then draws the campaign number and applies the size
 * limit. InsererSuivi next updates the message's links, inserts the row and records the
 * installation on it. The client is started last, when the row is there for it to find. These
 * steps open no transaction of their own.
 */
#include "campaigns/LancementCampagne.h"

#include "campaigns/InstallationCampagne.h"

#include "core/Destinataire.h"
#include "database/CompteursIdentifiants.h"
#include "database/ContratClientEnvoi.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/FiltreSQL.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "messages/ChargementMessage.h"
#include "messages/Message.h"
#include "messages/ObjetsMessage.h"

#include <QSqlField>

#include <cmath>

const QString LancementCampagne::MessageTailleService =
    QStringLiteral("Message size > 400 Ko,  unable to send via ASP");

LancementCampagne::LancementCampagne(SGBD& sgbd, CompteursIdentifiants& compteurs)
    : m_sgbd(sgbd), m_compteurs(compteurs)
{
}

double LancementCampagne::TailleKo(double octets)
{
    // Truncated, not rounded: a hair under a boundary must not show above it.
    return std::trunc(octets / 1024.0 * 100.0 + 1e-9) * 0.01;
}

QString LancementCampagne::FormaterTaille(double ko)
{
    // The decimal sign is always a point, which the insert needs because this text goes into it
    // unquoted. Short numbers are padded to six characters, so 1.5 gives two spaces and "1.50".
    return QString::asprintf("%6.2f", ko);
}

QDateTime LancementCampagne::MomentPlanifie(const QDate& date, const QTime& heure,
                                            const QDateTime& maintenant)
{
    const QDateTime moment(date, heure);
    return moment < maintenant ? maintenant : moment;
}

int LancementCampagne::CompterDestinataires(int indiceMessage)
{
    const QString requete =
        FiltreSQL(m_sgbd).ConstruireRequeteDestinataires(m_sgbd.Connexion(), indiceMessage, false, false);
    return m_sgbd.CompterLignesRequete(requete);
}

int LancementCampagne::EcrireDestinatairesTest(
    int indiceMessage, const std::vector<std::unique_ptr<Destinataire>>& destinataires,
    const QStringList& champsDestinataires)
{
    const QString table = TdmProg::ObtenirNomTableDestinataires(indiceMessage, true);
    // Rows of an earlier test must go first, or they would stay beside the new ones in the table.
    m_sgbd.ExecuterRequeteFormat(QStringLiteral("delete from %s"), table);
    QList<QSqlField> colonnes;
    {
        // The columns come from the table itself, so only a field known to both the table and the
        // message's dataset is written. The block ends the life of this query before the inserts
        // start.
        RequeteLiberee structure(m_sgbd.OuvrirRequeteFormat(QStringLiteral("select * from %s"), table));
        for (int i = 0; i < structure->NombreChamps(); ++i)
            colonnes << structure->Champ(i);
    }
    const auto estChampDestinataire = [&](const QString& nom) {
        return champsDestinataires.contains(nom, Qt::CaseInsensitive);
    };
    int ecrits = 0;
    for (const auto& destinataire : destinataires) {
        // Skipped before a number is drawn, so an entry without an address uses up no identifier
        // and is not counted.
        if (!destinataire || destinataire->ObtenirEmail().isEmpty())
            continue;
        QStringList noms{QStringLiteral("[Indice Auto]"), QStringLiteral("[Indice Message]")};
        QStringList valeurs{QString::number(m_compteurs.ObtenirNouvelIndice(
                                QStringLiteral("Indice Destinataire"), m_sgbd.Connexion(), 1)),
                            QString::number(indiceMessage)};
        // Names and values grow in step, since the insert pairs them by position. The two key
        // columns are already filled above and are passed over here, or they would appear twice in
        // the statement.
        for (const QSqlField& colonne : colonnes) {
            const QString nom = colonne.name();
            if (nom.compare(QLatin1String("Indice Auto"), Qt::CaseInsensitive) == 0 ||
                nom.compare(QLatin1String("Indice Message"), Qt::CaseInsensitive) == 0 ||
                !estChampDestinataire(nom))
                continue;
            const QString valeur = destinataire->ObtenirValeur(nom);
            noms << QLatin1Char('[') + nom + QLatin1Char(']');
            // A typed column cannot take an empty text: it stays null instead.
            const bool texte = colonne.metaType().id() == QMetaType::QString;
            if (!texte && valeur.isEmpty())
                valeurs << m_sgbd.FormaterNullSQL();
            else
                valeurs << m_sgbd.FormaterTexteSQL(valeur);
        }
        // The three texts are substituted in one call, so a "%1" or "%2" inside a recipient's
        // value is not taken for a placeholder.
        m_sgbd.ExecuterRequete(QStringLiteral("insert into %1 (%2) values (%3)")
                                   .arg(table, noms.join(QLatin1Char(',')), valeurs.join(QLatin1Char(','))));
        ++ecrits;
    }
    return ecrits;
}

ResultatLancement LancementCampagne::Lancer(const DemandeLancement& demande, const QDateTime& maintenant)
{
    ResultatLancement resultat;
    // The test table is touched only when the test flag and the recipient list are both present;
    // otherwise the filtered recipients are counted.
    resultat.nbDestinataires =
        demande.test && demande.destinatairesTest
            ? EcrireDestinatairesTest(demande.indiceMessage, *demande.destinatairesTest,
                                      demande.champsDestinataires)
            : CompterDestinataires(demande.indiceMessage);
    const QDateTime moment = demande.momentPlanifie < maintenant ? maintenant : demande.momentPlanifie;
    resultat.indiceSuivi =
        m_compteurs.ObtenirNouvelIndice(QStringLiteral("Indice Suivi"), m_sgbd.Connexion(), 1);
    // The limit applies to the hosted service alone and is strict: 400.00 passes, 400.01 is
    // refused. Returning here skips both the campaign row and the start of the client, while test
    // rows already written remain.
    if (demande.viaService && demande.tailleMessageKo > TailleMaxServiceKo) {
        resultat.issue = ResultatLancement::RefuseeTailleService;
        resultat.raison = MessageTailleService;
        return resultat;
    }
    // With the default reference time, a moment raised to now is no longer ahead of the clock at
    // this point, so an immediate launch is not marked as scheduled; one set for an hour later is.
    resultat.planifiee = moment > QDateTime::currentDateTime();
    InsererSuivi(demande, resultat, moment);
    // Calling an empty std::function would throw, so a request may leave this action out.
    if (demande.demarrerClientEnvoi)
        demande.demarrerClientEnvoi();
    return resultat;
}

void LancementCampagne::InsererSuivi(const DemandeLancement& demande, const ResultatLancement& resultat,
                                     const QDateTime& moment)
{
    int indiceListeRouge = 0;
    m_sgbd.LireEntier(indiceListeRouge, QStringLiteral("select [Indice Liste Rouge] from Compteurs"));
    // Loaded and tested before the first write of this method, so an unknown message throws
    // without changing its links or adding a campaign row.
    std::unique_ptr<Message> message = ChargerMessage(m_sgbd, demande.indiceMessage);
    if (!message)
        throw ErreurBaseDeDonnees(QStringLiteral("Message %1 not found").arg(demande.indiceMessage));
    message->MettreAJourLiens(m_compteurs);
    m_sgbd.ExecuterRequeteFormat(
        QStringLiteral("update Messages  set IdMsgClient=%d where [Indice Message]=%d"),
        demande.indiceMessage, demande.indiceMessage);
    // Click records are prepared only for an HTML message with link tracking, whereas the row
    // below stores the tracking flag whatever the format.
    if (message->EstHtml() && message->EstSuiviLiens())
        message->InitialiserClicsCampagne(demande.indiceMessage, resultat.indiceSuivi);
    const qint64 tailleFichiers = CalculerTailleFichiersMessage(m_sgbd, demande.indiceMessage);
    const SGBD& s = m_sgbd;
    // Placeholders, columns and arguments must keep the same order and types. Two values serve
    // twice: the campaign number fills [Indice Suivi] and [IdCampagneClient], and the recipient
    // count fills [Nb Destinataires] and [ToSent]. The counters of results start at literal zeros.
    m_sgbd.ExecuterRequeteFormat(
        QStringLiteral(
            "INSERT INTO Ent_Suivis ([Date Heure],[Indice Suivi],[Indice Liste Rouge],[Indice Message],"
            "[Indice Dossier],[Taille Message],[Nb Email Liste Rouge],[Nb Destinataires],[Poste],[Status],"
            "[Nb Sent],[Nb Err],[Nb Read],[Nb Email Invalid],[Nb Desabonnement],[NbLiensClic],"
            "[TailleFichiersHtmlTXT],[TrackingLiens],[ExcludedEmails],[ToSent],[SendViaASP],[Test],"
            "[Schedule],[ReadTracking],[IdCampagneClient],[URLTrackingServer],[URLASPServer]) VALUES "
            "(%s,%d,%d,%d,%d,%s,0,%d,%s,%d,0,0,0,0,0,0,%d,%s,0,%d,%s,%s,%s,%s,%d,%s,%s)"),
        s.FormaterDateHeureSQL(moment), resultat.indiceSuivi, indiceListeRouge, demande.indiceMessage,
        demande.indiceDossier, FormaterTaille(demande.tailleMessageKo), resultat.nbDestinataires,
        s.FormaterTexteSQL(demande.utilisateur), static_cast<int>(StatutCampagneAttenteTransfert),
        static_cast<int>(tailleFichiers), s.FormaterBooleenSQL(message->EstSuiviLiens()),
        resultat.nbDestinataires, s.FormaterBooleenSQL(demande.viaService),
        s.FormaterBooleenSQL(demande.test), s.FormaterBooleenSQL(resultat.planifiee),
        s.FormaterBooleenSQL(message->EstSuiviLecture()), resultat.indiceSuivi,
        s.FormaterTexteSQL(demande.urlServeurSuivi + QStringLiteral("/ret2.php")),
        s.FormaterTexteSQL(demande.urlServiceEnvoi));
    // Has to follow the insert: the update finds the row by its campaign number and its waiting
    // status.
    EnregistrerInstallationCampagne(m_sgbd, resultat.indiceSuivi, demande.idNumber);
}
