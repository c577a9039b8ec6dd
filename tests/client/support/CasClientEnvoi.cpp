/*
 * Checks the sending client from both sides. The first cases build a ClientEnvoi in the test's own
 * process on a second connection to a fresh installation: demands are written to DmdInterProcess,
 * TraiterDemandes or Executer runs, and the tables are read back. The last ones pass a row's
 * options to an end-to-end scenario. In the table, Destination 1 carries demands to the client and
 * Destination 2 what comes back. The database kind comes from genre(), which the derived suite
 * supplies.
 */
#include "support/CasClientEnvoi.h"

#include "campaigns/DemandesClient.h"
#include "client/ClientEnvoi.h"
#include "database/ContratClientEnvoi.h"
#include "database/SGBD.h"
#include "support/PortFerme.h"
#include "support/ServeurFtpTest.h"

#include <QFile>
#include <QTest>

namespace {

// The identity the client runs under. It must match the "PC1-alice" that AjouterPoste stores, or
// the client finds no workstation.
ClientEnvoi::Options options()
{
    ClientEnvoi::Options resultat;
    resultat.nomOrdinateur = QStringLiteral("PC1");
    resultat.nomUtilisateur = QStringLiteral("alice");
    return resultat;
}

// Reads one number. A query without a row also gives 0, because an invalid QVariant converts to 0.
int nombre(InstallationClient& installation, const QString& sql)
{
    return installation.Lire(sql).toInt();
}

} // namespace

void CasClientEnvoi::sansPosteLeClientNeDemarrePas()
{
    InstallationClient installation(genre());
    QVERIFY2(installation.Erreur().isEmpty(), qPrintable(installation.Erreur()));
    // The database has a workstation, but for PC2, while the client runs as PC1: same user, other
    // computer, so it must end with code 1.
    installation.AjouterPoste(QStringLiteral("PC2"), QStringLiteral("alice"), 7, 25);
    ClientEnvoi client(installation.NouvelleConnexion(), options());
    QCOMPARE(client.Executer(), 1);
}

// Each demand of this installation is obeyed and removed; another installation's stay.
void CasClientEnvoi::demandes()
{
    ServeurFtpTest ftp;
    const QString erreur = ftp.Demarrer();
    if (!erreur.isEmpty())
        QFAIL(qPrintable(erreur));
    InstallationClient installation(genre());
    QVERIFY2(installation.Erreur().isEmpty(), qPrintable(installation.Erreur()));
    installation.AjouterPoste(QStringLiteral("PC1"), QStringLiteral("alice"), 7, 25);
    InstallationClient::MessageTest message;
    message.titre = QStringLiteral("News");
    message.html = QStringLiteral("<html><body>News</body></html>");
    message.urlFtp = QStringLiteral("ftp://127.0.0.1/");
    message.portFtp = ftp.Port();
    message.utilisateurFtp = QStringLiteral("depot");
    message.motDePasseFtp = QStringLiteral("secret");
    installation.AjouterMessage(message);
    installation.LancerCampagne(1, 1, 1, 10, QStringLiteral("alice"), 7);

    ClientEnvoi client(installation.NouvelleConnexion(), options());
    // The settings are read now, before the SMTP address is changed below; the later checks
    // therefore show that the demand made the client read them again.
    QVERIFY(client.LirePoste());
    QCOMPARE(client.Poste().idNumber, 7);
    SGBD& sgbd = installation.sgbd();
    // A pause before the client took the campaign: it takes it, then pauses it.
    DemanderCommandeCampagne(sgbd, 7, 1, CommandePause);
    // Addressed to installation 8 for the same campaign. Were it obeyed here, the status below
    // would be cancelled and not paused.
    DemanderCommandeCampagne(sgbd, 8, 1, CommandeAnnuler);
    DemanderSynchroFtp(sgbd, 7, 1);
    installation.Executer(QStringLiteral("update Parametres set Smtp='smtp.exemple.test', PortSmtp=587"));
    SignalerParametresModifies(sgbd, 7);
    client.TraiterDemandes();

    QCOMPARE(nombre(installation, QStringLiteral("select Status from Ent_Suivis")),
             static_cast<int>(StatutCampagneEnPause));
    QCOMPARE(nombre(installation, QStringLiteral("select IdSuiviASP from Ent_Suivis")), 7);
    QVERIFY(QFile::exists(ftp.Racine() + QStringLiteral("/1/msg.html")));
    QCOMPARE(client.Poste().smtp, QStringLiteral("smtp.exemple.test"));
    QCOMPARE(client.Poste().portSmtp, 587);
    // Obeyed demands are deleted, so none is left for installation 7.
    QCOMPARE(
        nombre(installation,
               QStringLiteral("select count(*) from DmdInterProcess where Destination=1 and IdNumber=7")),
        0);
    // The demand of installation 8 still waits for its own client.
    QCOMPARE(
        nombre(installation,
               QStringLiteral("select count(*) from DmdInterProcess where Destination=1 and IdNumber=8")),
        1);
    QCOMPARE(nombre(installation,
                    QStringLiteral("select count(*) from DmdInterProcess where Destination=2 and Dmd=4")),
             1);
    QCOMPARE(nombre(installation,
                    QStringLiteral("select count(*) from DmdInterProcess where Destination=2 and Dmd=6 and "
                                   "Infos like 'Online copy of message 1 updated%'")),
             1);

    // The campaign is still paused at this point: cancelling must work from that state too.
    DemanderCommandeCampagne(sgbd, 7, 1, CommandeAnnuler);
    client.TraiterDemandes();
    QCOMPARE(nombre(installation, QStringLiteral("select Status from Ent_Suivis")),
             static_cast<int>(StatutCampagneAnnulee));
    QCOMPARE(nombre(installation,
                    QStringLiteral("select count(*) from DmdInterProcess where Destination=2 and Dmd=3")),
             1);

    // Quit: the loop ends, the quit demand goes.
    DemanderArretClient(sgbd, 7);
    // The quit demand is already in the table, so the loop ends by itself and returns 0, where a
    // missing workstation gave 1.
    QCOMPARE(client.Executer(), 0);
    QCOMPARE(
        nombre(installation,
               QStringLiteral("select count(*) from DmdInterProcess where Destination=1 and IdNumber=7")),
        0);
}

// An empty ligne means that nothing may be logged. A ligne ending in % gives the beginning only,
// since the rest is the transfer's own error text.
void CasClientEnvoi::copieEnLigneJournal_data()
{
    QTest::addColumn<QString>("adresse");
    QTest::addColumn<QString>("ligne");
    QTest::newRow("no address") << QString() << QString();
    QTest::newRow("the scheme an empty address is stored as") << QStringLiteral("ftp://") << QString();
    QTest::newRow("set, nothing listens")
        << QStringLiteral("ftp://127.0.0.1/site/")
        << QStringLiteral("Online copy of message 1: The upload of \"msg.html\" failed: %");
    QTest::newRow("set, not an FTP address")
        << QStringLiteral("http://www.exemple.test/")
        << QStringLiteral("Online copy of message 1: The FTP address \"http://www.exemple.test/\" of "
                          "message 1 is not valid.");
}

// Demand 9 for a message: a copy that is not set up is no error and logs nothing; a set address
// that fails is logged.
void CasClientEnvoi::copieEnLigneJournal()
{
    QFETCH(QString, adresse);
    QFETCH(QString, ligne);
    const PortFerme ferme;
    InstallationClient installation(genre());
    QVERIFY2(installation.Erreur().isEmpty(), qPrintable(installation.Erreur()));
    installation.AjouterPoste(QStringLiteral("PC1"), QStringLiteral("alice"), 7, 25);
    InstallationClient::MessageTest message;
    message.titre = QStringLiteral("News");
    message.html = QStringLiteral("<html><body>News</body></html>");
    message.urlFtp = adresse;
    message.portFtp = ferme.port();
    installation.AjouterMessage(message);
    ClientEnvoi client(installation.NouvelleConnexion(), options());
    QVERIFY(client.LirePoste());
    DemanderSynchroFtp(installation.sgbd(), 7, 1);
    client.TraiterDemandes();
    QCOMPARE(
        nombre(installation,
               QStringLiteral("select count(*) from DmdInterProcess where Destination=1 and IdNumber=7")),
        0);
    // The common end of two queries, so the count and the text read afterwards concern the same
    // rows.
    const QString journal =
        QStringLiteral(" from DmdInterProcess where Destination=2 and Dmd=6 and Infos like 'Online copy%'");
    QCOMPARE(nombre(installation, QStringLiteral("select count(*)") + journal), ligne.isEmpty() ? 0 : 1);
    if (ligne.isEmpty())
        return;
    const QString lue = installation.Lire(QStringLiteral("select Infos") + journal).toString();
    // For a line ending in %, chopped(1) drops that sign and the rest must be the start of the
    // logged text; a line without it must match whole.
    QVERIFY2(ligne.endsWith(QLatin1Char('%')) ? lue.startsWith(ligne.chopped(1)) : lue == ligne,
             qPrintable(lue));
}

void CasClientEnvoi::serveurQuiFermeApresQuelquesMails_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("421 after 5 mails") << QStringList{QStringLiteral("--close-after"), QStringLiteral("5")};
    QTest::newRow("closed without a word after 5 mails")
        << QStringList{QStringLiteral("--close-after"), QStringLiteral("5"), QStringLiteral("--close-how"),
                       QStringLiteral("reset")};
    QTest::newRow("421 after 5 mails, pipelined")
        << QStringList{QStringLiteral("--close-after"), QStringLiteral("5"), QStringLiteral("--pipelining")};
}

void CasClientEnvoi::serveurQuiFermeApresQuelquesMails()
{
    // The fetched variable hides the options() function of this file inside this method. The same
    // holds in arretsBrutauxSansDoublon.
    QFETCH(QStringList, options);
    ScenarioServeurQuiFerme(genre(), options);
}

void CasClientEnvoi::arretsBrutauxSansDoublon_data()
{
    QTest::addColumn<QStringList>("options");
    // An empty list leaves the scenario with its defaults.
    QTest::newRow("through libcurl") << QStringList{};
    QTest::newRow("pipelined") << QStringList{QStringLiteral("--pipelining")};
}

void CasClientEnvoi::arretsBrutauxSansDoublon()
{
    QFETCH(QStringList, options);
    ScenarioArretsBrutaux(genre(), options);
}
