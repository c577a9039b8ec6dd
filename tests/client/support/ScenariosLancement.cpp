/*
 * Takes campaigns through the program's own checks and launch, then lets a real client process
 * send them to a loopback SMTP server. The first scenario passes a message through the checks,
 * launches it, and follows its Ent_Suivis row until the client marks it finished; a test send then
 * goes through the same client before the quit demand ends it. The second scenario needs neither
 * client nor server, because its launch must be refused before a campaign row exists. The helpers
 * above the scenarios build the requests and read the database and the received mails.
 */
#include "support/ScenariosLancement.h"

#include "campaigns/DemandesClient.h"
#include "campaigns/LancementCampagne.h"
#include "campaigns/VerificationCampagne.h"
#include "core/BoiteMessageScriptee.h"
#include "core/Destinataire.h"
#include "database/CompteursIdentifiants.h"
#include "database/ContratClientEnvoi.h"
#include "database/Requete.h"
#include "database/SGBD.h"
#include "database/TablesMessage.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QTest>

namespace {
constexpr int IdNumberTest = 9;
// The apostrophe would end an SQL string literal early if the name were inserted unescaped; the
// check of Poste compares the whole name.
const QString Ordinateur = QStringLiteral("PC2");
const QString Utilisateur = QStringLiteral("O'Brien");

// Returns true as soon as the condition holds and false once the delay has run out, so callers
// wrap it in QVERIFY.
bool attendre(const std::function<bool()>& condition, int delaiMs)
{
    // Serves the demand listener's calls to this thread meanwhile.
    return QTest::qWaitFor(condition, delaiMs);
}

// Queries the database at each call, so a wait can poll it while the client process changes the
// row. A null value reads as 0.
int statut(InstallationClient& installation, int indiceSuivi)
{
    return installation
        .Lire(QStringLiteral("select Status from Ent_Suivis where [Indice Suivi]=%1").arg(indiceSuivi))
        .toInt();
}

// The brackets let `nom` contain a space, as in "Taille Message". The name goes into the SQL as it
// stands, so pass only fixed column names.
QVariant colonne(InstallationClient& installation, int indiceSuivi, const QString& nom)
{
    return installation.Lire(
        QStringLiteral("select [%1] from Ent_Suivis where [Indice Suivi]=%2").arg(nom).arg(indiceSuivi));
}

QStringList colonnesDestinataires(InstallationClient& installation, int indiceMessage)
{
    // The condition 1=0 matches no row: the result carries the column names alone, whatever the
    // table holds.
    RequeteLiberee structure = installation.sgbd().OuvrirRequete(
        QStringLiteral("select * from %1 where 1=0")
            .arg(TablesMessage::ObtenirNomTableDestinataires(indiceMessage, false)));
    QStringList noms;
    for (int i = 0; i < structure->NombreChamps(); ++i)
        noms << structure->NomChamp(i);
    return noms;
}

ContexteVerification contexte(InstallationClient& installation, int indiceMessage)
{
    ContexteVerification c;
    c.smtp = QStringLiteral("127.0.0.1");
    c.emailCompte = QStringLiteral("compte@exemple.test");
    c.urlServeurSuivi = QStringLiteral("http://suivi.exemple.test");
    c.serveurSuiviParDefaut = true;
    c.colonnesDestinataires = colonnesDestinataires(installation, indiceMessage);
    // Nothing leaves the machine: every web object counts as reachable.
    c.urlAccessible = [](const QString&) { return true; };
    c.urlsInjoignables = [](const QStringList&) { return QStringList(); };
    return c;
}

// Builds an ordinary launch; callers then set what differs, such as `test`, `viaService` or the
// callback that asks for a client.
DemandeLancement demande(int indiceMessage, double tailleKo)
{
    DemandeLancement d;
    d.indiceMessage = indiceMessage;
    d.indiceDossier = 1;
    d.utilisateur = Utilisateur;
    d.idNumber = IdNumberTest;
    // An hour in the past makes the campaign due at once, so the client sends it without waiting
    // and the row is not marked Schedule.
    d.momentPlanifie = QDateTime::currentDateTime().addSecs(-3600);
    d.tailleMessageKo = tailleKo;
    d.urlServeurSuivi = QStringLiteral("http://suivi.exemple.test");
    d.urlServiceEnvoi = QStringLiteral("http://asp.exemple.test");
    return d;
}

QByteArray imagePng()
{
    return QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
}

QSet<QString> destinatairesEtSujets(const QJsonArray& mails)
{
    QSet<QString> vus;
    for (const QJsonValue& valeur : mails) {
        const QJsonObject mail = valeur.toObject();
        vus.insert(mail.value(QStringLiteral("to")).toString() + QLatin1Char('|') +
                   mail.value(QStringLiteral("subject")).toString());
    }
    return vus;
}
} // namespace

void ScenarioLancementEtTest(InstallationClient::Genre genre)
{
    // Locals are destroyed in reverse order: declared first, the server outlives the installation
    // and the client process, even when a check returns early.
    ServeurSmtpBoite serveur;
    const QString erreurServeur = serveur.Demarrer();
    if (!erreurServeur.isEmpty())
        QFAIL(qPrintable(erreurServeur));
    InstallationClient installation(genre);
    if (!installation.Erreur().isEmpty())
        QFAIL(qPrintable(installation.Erreur()));
    installation.AjouterPoste(Ordinateur, Utilisateur, IdNumberTest, serveur.Port());
    const QString piece = installation.Dossier() + QStringLiteral("/tarif.pdf");
    {
        // Leaving this block destroys the QFile, which flushes and closes it before the message
        // refers to its path.
        QFile fichier(piece);
        QVERIFY(fichier.open(QIODevice::WriteOnly));
        fichier.write("%PDF-1.4 price list\n");
    }
    InstallationClient::MessageTest message;
    message.titre = QStringLiteral("Hello [Prenom], our news");
    message.html = QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body><p>Dear [Prenom],</p>"
                                  "<img src=\"logo.png\"><p>[Remove_Tag]</p></body></html>");
    message.texte = QStringLiteral("Dear [Prenom],\r\nOur news.\r\n");
    // The object carries the same name as the src of the img tag in the HTML.
    message.objets = {{QStringLiteral("logo.png"), imagePng()}};
    message.piecesJointes = {piece};
    installation.AjouterMessage(message);
    // Its unsubscribe links lead to a page of the user's: the default tracking server answers nothing.
    installation.Executer(QStringLiteral("update Messages set URLWebRemove='https://unsub.exemple.test/u'"));
    // The accented name checks that text outside ASCII survives from the database to the subject
    // received by the server.
    installation.AjouterDestinataires(1, false,
                                      {{QStringLiteral("ana@exemple.test"), QStringLiteral("Ana")},
                                       {QStringLiteral("zoe@exemple.test"), QStringLiteral("Zoé")}});

    // The checks find nothing to correct.
    VerificationCampagne verification(installation.sgbd(), 1, contexte(installation, 1));
    verification.Verifier();
    QVERIFY2(verification.Defauts.isEmpty(), qPrintable(verification.Defauts.join(QLatin1Char('\n'))));
    QVERIFY(verification.BalisesUtilisees.contains(QStringLiteral("Prenom")));
    // The launch request carries this size, and the campaign row must later show the same figure.
    const double tailleKo = LancementCampagne::TailleKo(verification.CalculerTailleMessage(false));
    QVERIFY(tailleKo > 0);

    CompteursIdentifiants compteurs(installation.sgbd());
    LancementCampagne lancement(installation.sgbd(), compteurs);
    int clientsDemandes = 0;
    DemandeLancement reelle = demande(1, tailleKo);
    // The callback only counts the request and starts nothing. The row therefore stays in its
    // waiting status while the checks below read it; the real client starts after them.
    reelle.demarrerClientEnvoi = [&] { ++clientsDemandes; };
    const ResultatLancement resultat = lancement.Lancer(reelle);
    QCOMPARE(resultat.issue, ResultatLancement::Lancee);
    QCOMPARE(resultat.nbDestinataires, 2);
    QCOMPARE(clientsDemandes, 1);
    const int suivi = resultat.indiceSuivi;
    QCOMPARE(statut(installation, suivi), static_cast<int>(StatutCampagneAttenteTransfert));
    QCOMPARE(colonne(installation, suivi, QStringLiteral("Poste")).toString(), Utilisateur);
    QCOMPARE(colonne(installation, suivi, QStringLiteral("ToSent")).toInt(), 2);
    QCOMPARE(colonne(installation, suivi, QStringLiteral("IdCampagneClient")).toInt(), suivi);
    QCOMPARE(colonne(installation, suivi, QStringLiteral("URLTrackingServer")).toString(),
             QStringLiteral("http://suivi.exemple.test/ret2.php"));
    // QCOMPARE compares doubles with a relative tolerance, so a tiny rounding difference in the
    // column does not fail the test.
    QCOMPARE(colonne(installation, suivi, QStringLiteral("Taille Message")).toDouble(), tailleKo);
    QVERIFY(!installation.sgbd().LireBooleen(colonne(installation, suivi, QStringLiteral("Schedule"))));
    QVERIFY(!installation.sgbd().LireBooleen(colonne(installation, suivi, QStringLiteral("Test"))));
    QCOMPARE(installation.Lire(QStringLiteral("select IdMsgClient from Messages where [Indice Message]=1"))
                 .toInt(),
             1);

    std::unique_ptr<QProcess> client = installation.DemarrerClient(Ordinateur, Utilisateur);
    QVERIFY(client->state() == QProcess::Running);
    QVERIFY2(attendre([&] { return statut(installation, suivi) == StatutCampagneTerminee; }, 60000),
             qPrintable(QStringLiteral("Status %1").arg(statut(installation, suivi))));
    // The status comes from the database and the count from the SMTP server, so the count gets a
    // wait of its own.
    QVERIFY(attendre([&] { return serveur.NombreMails() == 2; }, 10000));
    QCOMPARE(destinatairesEtSujets(serveur.Mails()),
             (QSet<QString>{QStringLiteral("ana@exemple.test|Hello Ana, our news"),
                            QStringLiteral("zoe@exemple.test|Hello Zoé, our news")}));

    // The test send: three of five addresses filled, one merge value typed once for all.
    std::vector<std::unique_ptr<Destinataire>> essais;
    // The two empty addresses stand for lines left blank: five entries must give three recipients,
    // while each entry carries the same first name.
    for (const QString& adresse :
         {QStringLiteral("t1@exemple.test"), QString(), QStringLiteral("t2@exemple.test"),
          QStringLiteral("t3@exemple.test"), QString()}) {
        auto destinataire = std::make_unique<Destinataire>();
        destinataire->AjouterChamp(QStringLiteral("Email"), adresse);
        destinataire->AjouterChamp(QStringLiteral("Prenom"), QStringLiteral("Tess"));
        essais.push_back(std::move(destinataire));
    }
    // Adds no recipient, so the three rows counted after the launch come from the launch itself.
    installation.AjouterDestinataires(1, true, {});
    DemandeLancement essai = demande(1, tailleKo);
    essai.test = true;
    // The request holds a pointer to the local vector, which must stay alive until Lancer returns.
    essai.destinatairesTest = &essais;
    essai.champsDestinataires = colonnesDestinataires(installation, 1);
    const ResultatLancement resultatTest = lancement.Lancer(essai);
    QCOMPARE(resultatTest.nbDestinataires, 3);
    QCOMPARE(installation.Lire(QStringLiteral("select count(*) from DestinatairesTest1")).toInt(), 3);
    QVERIFY(installation.sgbd().LireBooleen(
        colonne(installation, resultatTest.indiceSuivi, QStringLiteral("Test"))));
    QCOMPARE(colonne(installation, resultatTest.indiceSuivi, QStringLiteral("Nb Destinataires")).toInt(), 3);
    // No second client is started: the one still running must notice the new campaign by itself.
    QVERIFY(attendre([&] { return statut(installation, resultatTest.indiceSuivi) == StatutCampagneTerminee; },
                     60000));
    // The server's count runs on from the first campaign: 2 mails plus 3. For the same reason the
    // set still holds Ana and Zoé, and the addresses are looked up one by one.
    QVERIFY(attendre([&] { return serveur.NombreMails() == 5; }, 10000));
    const QSet<QString> recus = destinatairesEtSujets(serveur.Mails());
    for (const char* adresse : {"t1@exemple.test", "t2@exemple.test", "t3@exemple.test"})
        QVERIFY2(recus.contains(QLatin1String(adresse) + QStringLiteral("|Hello Tess, our news")), adresse);

    // Comes after the last mail has been counted, so that the quit demand cannot cut the test send
    // short.
    DemanderArretClient(installation.sgbd(), IdNumberTest);
    QVERIFY(client->waitForFinished(10000));
}

void ScenarioRefusLancement(InstallationClient::Genre genre)
{
    InstallationClient installation(genre);
    if (!installation.Erreur().isEmpty())
        QFAIL(qPrintable(installation.Erreur()));
    InstallationClient::MessageTest lourd;
    lourd.titre = QStringLiteral("Big [Ville]");
    // The filler takes the place of %1: 410 * 1024 = 419840 characters, enough to pass the 400 KB
    // limit on its own.
    lourd.html = QStringLiteral("<html><body><p>[Prenom]</p>%1</body></html>")
                     .arg(QString(410 * 1024, QLatin1Char('x')));
    installation.AjouterMessage(lourd);
    installation.AjouterDestinataires(1, false,
                                      {{QStringLiteral("ana@exemple.test"), QStringLiteral("Ana")}});

    VerificationCampagne verification(installation.sgbd(), 1, contexte(installation, 1));
    verification.Verifier();
    // Prenom is a column and is not reported. The size is not a fault here either: the limit
    // belongs to the launch through the service.
    QCOMPARE(verification.Defauts, QStringList{QStringLiteral("Fields Ville unknow in recipients table")});

    BoiteMessageScriptee* boite = BoiteMessageScriptee::installerNouvelle();
    CompteursIdentifiants compteurs(installation.sgbd());
    DemandeLancement service =
        demande(1, LancementCampagne::TailleKo(verification.CalculerTailleMessage(false)));
    // Makes sure the message really exceeds the limit; otherwise the refusal below would prove
    // nothing.
    QVERIFY(service.tailleMessageKo > LancementCampagne::TailleMaxServiceKo);
    service.viaService = true;
    bool clientDemande = false;
    service.demarrerClientEnvoi = [&] { clientDemande = true; };
    // Lancer is called although the checks found a fault, and the refusal it returns is the one
    // for size.
    const ResultatLancement resultat = LancementCampagne(installation.sgbd(), compteurs).Lancer(service);
    QCOMPARE(resultat.issue, ResultatLancement::RefuseeTailleService);
    QCOMPARE(resultat.raison, QStringLiteral("Message size > 400 Ko,  unable to send via ASP"));
    // The start dialog tells it; the launch itself shows nothing.
    QVERIFY(boite->textes().isEmpty());
    // The refusal comes before anything is written or started: no campaign row, no request for a
    // client.
    QCOMPARE(installation.Lire(QStringLiteral("select count(*) from Ent_Suivis")).toInt(), 0);
    QVERIFY(!clientDemande);
    BoiteMessage::installer(nullptr);
}
