#include "support/ScenariosClient.h"

#include "database/ContratClientEnvoi.h"
#include "campaigns/DemandesClient.h"
#include "campaigns/JournalSuivi.h"
#include "campaigns/TacheDmdInterProcess.h"
#include "database/Requete.h"
#include "database/SGBD.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <functional>

namespace {

constexpr int IdNumberTest = 7;
const QString Ordinateur = QStringLiteral("PC1");
const QString Utilisateur = QStringLiteral("alice");

bool attendre(const std::function<bool()>& condition, int delaiMs)
{
    QElapsedTimer chrono;
    chrono.start();
    while (chrono.elapsed() < delaiMs) {
        if (condition())
            return true;
        // Serves the demand listener's calls to this thread meanwhile.
        QTest::qWait(50);
    }
    return condition();
}

QByteArray imagePng()
{
    return QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
}

int statut(InstallationClient& installation, int indiceSuivi)
{
    return installation
        .Lire(QStringLiteral("select Status from Ent_Suivis where [Indice Suivi]=%1").arg(indiceSuivi))
        .toInt();
}

int compteur(InstallationClient& installation, int indiceSuivi, const QString& colonne)
{
    return installation
        .Lire(QStringLiteral("select [%1] from Ent_Suivis where [Indice Suivi]=%2")
                  .arg(colonne)
                  .arg(indiceSuivi))
        .toInt();
}

bool arreterClient(InstallationClient& installation, QProcess& client, qint64* dureeMs)
{
    QElapsedTimer chrono;
    chrono.start();
    DemanderArretClient(installation.sgbd(), IdNumberTest);
    const bool fini = client.waitForFinished(10000);
    if (dureeMs)
        *dureeMs = chrono.elapsed();
    return fini;
}

} // namespace

void ScenarioCampagneComplete(InstallationClient::Genre genre)
{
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
        QFile fichier(piece);
        QVERIFY(fichier.open(QIODevice::WriteOnly));
        fichier.write("%PDF-1.4 price list\n");
    }
    InstallationClient::MessageTest message;
    message.titre = QStringLiteral("Hello [Prenom], our news");
    message.html =
        QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body><p>Dear [Prenom],</p>"
                       "<img src=\"logo.png\"><p>[Email_Online_Tag]</p><p>[Remove_Tag]</p></body></html>");
    message.texte = QStringLiteral("Dear [Prenom],\r\nOur news.\r\n[Remove_Tag]\r\n");
    message.objets = {{QStringLiteral("logo.png"), imagePng()}};
    message.piecesJointes = {piece};
    installation.AjouterMessage(message);
    installation.AjouterDestinataires(1, false,
                                      {{QStringLiteral("ana@exemple.test"), QStringLiteral("Ana")},
                                       {QStringLiteral("inconnu@exemple.test"), QStringLiteral("Bob")},
                                       {QStringLiteral("rouge@exemple.test"), QStringLiteral("Rita")},
                                       {QStringLiteral("x@bloque.test"), QStringLiteral("Xavier")},
                                       {QStringLiteral("rebond@exemple.test"), QStringLiteral("Remi")},
                                       {QStringLiteral("pas-une-adresse"), QStringLiteral("Paul")},
                                       {QStringLiteral("zoe@exemple.test"), QStringLiteral("Zoé")}});
    installation.Executer(QStringLiteral("insert into ListeRouge (Indice,Email,IdDossier) values "
                                         "(1,'rouge@exemple.test',0)"));
    installation.Executer(QStringLiteral("insert into ExcludedDomains ([Indice Message],[Domain]) values "
                                         "(1,'bloque.test')"));
    installation.Executer(QStringLiteral("insert into HardBounces (Email) values ('rebond@exemple.test')"));
    installation.LancerCampagne(1, 1, 1, 7, Utilisateur);

    // The program's demand listener takes the client's notices as they come.
    JournalSuivi journal;
    int historiques = 0;
    int filesEnvoi = 0;
    RafraichissementsDemandes rafraichissements;
    rafraichissements.historique = [&] { ++historiques; };
    rafraichissements.fileEnvoi = [&] { ++filesEnvoi; };
    rafraichissements.ajouterLigneLog = [&](const QString& infos) { journal.AjouterLigne(infos); };
    TacheDmdInterProcess ecoute(installation.sgbd(), IdNumberTest, rafraichissements);
    ecoute.DefinirIntervalle(200);
    ecoute.Demarrer();

    std::unique_ptr<QProcess> client = installation.DemarrerClient(Ordinateur, Utilisateur);
    QVERIFY(client->state() == QProcess::Running);
    QVERIFY2(attendre([&] { return statut(installation, 1) == StatutCampagneTerminee; }, 60000),
             qPrintable(QStringLiteral("Status %1").arg(statut(installation, 1))));
    QVERIFY(attendre(
        [&] {
            return !journal.Lignes()
                        .filter(QStringLiteral(" - Campaign 1 finished: 2 sent, 1 failed, 4 left out."))
                        .isEmpty();
        },
        10000));
    QVERIFY(attendre([&] { return historiques > 0 && filesEnvoi > 0; }, 10000));
    QCOMPARE(journal.Lignes().filter(QStringLiteral(" - Campaign 1: inconnu@exemple.test refused: ")).size(),
             1);
    QCOMPARE(journal.Lignes().filter(QStringLiteral(" - Sending client started on PC1-alice.")).size(), 1);
    ecoute.ArreterEtAttendre();

    // What the server took.
    const QJsonArray mails = serveur.Mails();
    QCOMPARE(mails.size(), 2);
    QSet<QString> sujets;
    for (const QJsonValue& valeur : mails) {
        const QJsonObject mail = valeur.toObject();
        QVERIFY2(mail.value(QStringLiteral("defects")).toArray().isEmpty(),
                 qPrintable(QJsonDocument(mail).toJson()));
        sujets.insert(mail.value(QStringLiteral("to")).toString() + QLatin1Char('|') +
                      mail.value(QStringLiteral("subject")).toString());
        QCOMPARE(mail.value(QStringLiteral("type")).toString(), QStringLiteral("multipart/mixed"));
        const QString prenom = mail.value(QStringLiteral("to")).toString().startsWith(QLatin1String("ana"))
                                   ? QStringLiteral("Ana")
                                   : QStringLiteral("Zoé");
        QStringList types;
        bool texteVu = false;
        bool htmlVu = false;
        for (const QJsonValue& p : mail.value(QStringLiteral("parts")).toArray()) {
            const QJsonObject partie = p.toObject();
            const QString type = partie.value(QStringLiteral("type")).toString();
            types.append(type);
            const QString texte = partie.value(QStringLiteral("text")).toString();
            if (type == QLatin1String("text/plain")) {
                texteVu = true;
                QVERIFY2(texte.contains(QStringLiteral("Dear ") + prenom), qPrintable(texte));
                QVERIFY(texte.contains(QStringLiteral("To stop receiving our mails, reply STOP.")));
                QVERIFY(!texte.contains(QStringLiteral("[Remove_Tag]")));
            } else if (type == QLatin1String("text/html")) {
                htmlVu = true;
                QVERIFY2(texte.contains(QStringLiteral("Dear ") + prenom), qPrintable(texte));
                QVERIFY(texte.contains(QStringLiteral("src=\"cid:")));
                QVERIFY(texte.contains(QStringLiteral("http://web.exemple.test/en-ligne/1/msg.html")));
                QVERIFY(!texte.contains(QStringLiteral("[Remove_Tag]")));
                QVERIFY(!texte.contains(QStringLiteral("[Email_Online_Tag]")));
            } else if (type == QLatin1String("image/png")) {
                QVERIFY(!partie.value(QStringLiteral("cid")).toString().isEmpty());
                QCOMPARE(partie.value(QStringLiteral("size")).toInt(), imagePng().size());
            } else if (type == QLatin1String("application/pdf")) {
                QCOMPARE(partie.value(QStringLiteral("filename")).toString(), QStringLiteral("tarif.pdf"));
                QCOMPARE(partie.value(QStringLiteral("disposition")).toString(),
                         QStringLiteral("attachment"));
            }
        }
        QVERIFY(texteVu && htmlVu);
        QCOMPARE(types.mid(0, 3),
                 (QStringList{QStringLiteral("multipart/mixed"), QStringLiteral("multipart/related"),
                              QStringLiteral("multipart/alternative")}));
        QVERIFY(types.contains(QStringLiteral("image/png")));
        QVERIFY(types.contains(QStringLiteral("application/pdf")));
    }
    QCOMPARE(sujets, (QSet<QString>{QStringLiteral("ana@exemple.test|Hello Ana, our news"),
                                    QStringLiteral("zoe@exemple.test|Hello Zoé, our news")}));

    // One detail row per recipient handed to the server, with its result.
    QCOMPARE(installation.Lire(QStringLiteral("select count(*) from DetStat1")).toInt(), 3);
    QCOMPARE(installation.Lire(QStringLiteral("select Status from DetStat1 where [Indice Email]=1")).toInt(),
             static_cast<int>(StatutDetailOk));
    QCOMPARE(installation.Lire(QStringLiteral("select Status from DetStat1 where [Indice Email]=2")).toInt(),
             static_cast<int>(StatutDetailEmailInconnu));
    QCOMPARE(installation.Lire(QStringLiteral("select Status from DetStat1 where [Indice Email]=7")).toInt(),
             static_cast<int>(StatutDetailOk));
    QCOMPARE(
        installation.Lire(QStringLiteral("select Email from DetStat1 where [Indice Email]=7")).toString(),
        QStringLiteral("zoe@exemple.test"));

    QCOMPARE(compteur(installation, 1, QStringLiteral("Nb Sent")), 2);
    QCOMPARE(compteur(installation, 1, QStringLiteral("Nb Err")), 1);
    QCOMPARE(compteur(installation, 1, QStringLiteral("Nb Email Invalid")), 1);
    QCOMPARE(compteur(installation, 1, QStringLiteral("Nb Email Liste Rouge")), 1);
    QCOMPARE(compteur(installation, 1, QStringLiteral("ExcludedEmails")), 4);
    QCOMPARE(compteur(installation, 1, QStringLiteral("Indice Email Envoye")), 7);
    QCOMPARE(installation.Lire(QStringLiteral("select [Dernier Email Envoye] from Ent_Suivis")).toString(),
             QStringLiteral("zoe@exemple.test"));
    QCOMPARE(statut(installation, 1), static_cast<int>(StatutCampagneTerminee));

    // The listener took every notice.
    QCOMPARE(
        installation.Lire(QStringLiteral("select count(*) from DmdInterProcess where Destination=2")).toInt(),
        0);

    // The quit demand ends the client well within the program's wait.
    qint64 duree = 0;
    QVERIFY(arreterClient(installation, *client, &duree));
    QVERIFY2(duree < DelaiMaxArretClientMs, qPrintable(QString::number(duree)));
    QCOMPARE(client->exitStatus(), QProcess::NormalExit);
    QCOMPARE(client->exitCode(), 0);
    QCOMPARE(
        installation.Lire(QStringLiteral("select count(*) from DmdInterProcess where Destination=1")).toInt(),
        0);
}

void ScenarioCommandesCampagne(InstallationClient::Genre genre)
{
    ServeurSmtpBoite serveur;
    const QString erreurServeur = serveur.Demarrer();
    if (!erreurServeur.isEmpty())
        QFAIL(qPrintable(erreurServeur));
    InstallationClient installation(genre);
    if (!installation.Erreur().isEmpty())
        QFAIL(qPrintable(installation.Erreur()));

    installation.AjouterPoste(Ordinateur, Utilisateur, IdNumberTest, serveur.Port());
    InstallationClient::MessageTest message;
    message.titre = QStringLiteral("News for [Prenom]");
    message.texte = QStringLiteral("Dear [Prenom]\r\n");
    installation.AjouterMessage(message);
    constexpr int nombre = 400;
    QList<QStringList> lignes;
    for (int i = 1; i <= nombre; ++i)
        lignes.append({QStringLiteral("d%1@exemple.test").arg(i), QStringLiteral("P%1").arg(i)});
    installation.AjouterDestinataires(1, false, lignes);
    installation.LancerCampagne(1, 1, 1, nombre, Utilisateur);

    std::unique_ptr<QProcess> client = installation.DemarrerClient(Ordinateur, Utilisateur);
    QVERIFY(attendre([&] { return serveur.NombreMails() >= 5; }, 30000));

    // Pause: the campaign stops at the next recipient and stays still.
    DemanderCommandeCampagne(installation.sgbd(), IdNumberTest, 1, CommandePause);
    QVERIFY(attendre([&] { return statut(installation, 1) == StatutCampagneEnPause; }, 5000));
    QThread::msleep(500);
    const int enPause = serveur.NombreMails();
    QVERIFY(enPause < nombre);
    QThread::msleep(1500);
    QCOMPARE(serveur.NombreMails(), enPause);
    QCOMPARE(compteur(installation, 1, QStringLiteral("Nb Sent")), enPause);

    // Quit while paused, start again: still paused, nothing sent.
    qint64 duree = 0;
    QVERIFY(arreterClient(installation, *client, &duree));
    QVERIFY(duree < DelaiMaxArretClientMs);
    client = installation.DemarrerClient(Ordinateur, Utilisateur);
    QThread::msleep(1500);
    QCOMPARE(serveur.NombreMails(), enPause);

    // Resume: the rest goes out, each recipient once.
    DemanderCommandeCampagne(installation.sgbd(), IdNumberTest, 1, CommandeReprendre);
    QVERIFY(attendre([&] { return statut(installation, 1) == StatutCampagneTerminee; }, 60000));
    QCOMPARE(serveur.NombreMails(), nombre);
    QCOMPARE(compteur(installation, 1, QStringLiteral("Nb Sent")), nombre);

    // Cancel a second campaign while it is being sent; quit while sending stays within the wait.
    installation.LancerCampagne(2, 1, 1, nombre, Utilisateur);
    QVERIFY(attendre([&] { return serveur.NombreMails() >= nombre + 5; }, 30000));
    DemanderCommandeCampagne(installation.sgbd(), IdNumberTest, 2, CommandeAnnuler);
    QVERIFY(attendre([&] { return statut(installation, 2) == StatutCampagneAnnulee; }, 5000));
    QThread::msleep(500);
    const int annule = serveur.NombreMails();
    QVERIFY(annule < 2 * nombre);
    QThread::msleep(1500);
    QCOMPARE(serveur.NombreMails(), annule);
    QCOMPARE(compteur(installation, 2, QStringLiteral("Nb Sent")), annule - nombre);
    QVERIFY(installation
                .Lire(QStringLiteral(
                    "select count(*) from DmdInterProcess where Dmd=6 and Infos like '%Campaign 2 "
                    "cancelled.%'"))
                .toInt() == 1);

    installation.LancerCampagne(3, 1, 1, nombre, Utilisateur);
    QVERIFY(attendre([&] { return serveur.NombreMails() >= annule + 5; }, 30000));
    QVERIFY(arreterClient(installation, *client, &duree));
    QVERIFY2(duree < DelaiMaxArretClientMs, qPrintable(QString::number(duree)));
    QCOMPARE(statut(installation, 3), static_cast<int>(StatutCampagneEnCours));
}

void ScenarioArretsBrutaux(InstallationClient::Genre genre)
{
    ServeurSmtpBoite serveur;
    const QString erreurServeur = serveur.Demarrer();
    if (!erreurServeur.isEmpty())
        QFAIL(qPrintable(erreurServeur));
    InstallationClient installation(genre);
    if (!installation.Erreur().isEmpty())
        QFAIL(qPrintable(installation.Erreur()));

    installation.AjouterPoste(Ordinateur, Utilisateur, IdNumberTest, serveur.Port());
    InstallationClient::MessageTest message;
    message.titre = QStringLiteral("News for [Prenom]");
    message.texte = QStringLiteral("Dear [Prenom]\r\n");
    installation.AjouterMessage(message);
    constexpr int nombre = 2000;
    QList<QStringList> lignes;
    QSet<QString> tous;
    for (int i = 1; i <= nombre; ++i) {
        lignes.append({QStringLiteral("d%1@exemple.test").arg(i), QStringLiteral("P%1").arg(i)});
        tous.insert(lignes.last().first());
    }
    installation.AjouterDestinataires(1, false, lignes);
    installation.LancerCampagne(1, 1, 1, nombre, Utilisateur);

    constexpr int arrets = 6;
    for (int k = 0; k < arrets; ++k) {
        std::unique_ptr<QProcess> client = installation.DemarrerClient(Ordinateur, Utilisateur);
        const int avant = serveur.NombreMails();
        // Each kill falls while mails are still going out, whatever the machine's speed: after a
        // random time, or sooner once the server took a random share of what the later kills leave.
        const int part = std::max(1, (nombre - avant) / (arrets - k + 1));
        const int limite = avant + QRandomGenerator::global()->bounded(1, part + 1);
        const int delaiMs = QRandomGenerator::global()->bounded(50, 1200);
        QVERIFY(attendre([&] { return serveur.NombreMails() > avant; }, 30000));
        QElapsedTimer chrono;
        chrono.start();
        while (chrono.elapsed() < delaiMs && serveur.NombreMails() < limite)
            QThread::msleep(5);
        client->kill();
        QVERIFY(client->waitForFinished(10000));
        QVERIFY2(serveur.NombreMails() < nombre,
                 qPrintable(QStringLiteral("kill %1 came too late").arg(k + 1)));
    }
    QVERIFY(serveur.NombreMails() < nombre);
    std::unique_ptr<QProcess> client = installation.DemarrerClient(Ordinateur, Utilisateur);
    QVERIFY(attendre([&] { return statut(installation, 1) == StatutCampagneTerminee; }, 180000));
    QVERIFY(arreterClient(installation, *client, nullptr));

    QHash<QString, int> recus;
    for (const QJsonValue& mail : serveur.Mails())
        ++recus[mail.toObject().value(QStringLiteral("to")).toString()];
    for (auto it = recus.cbegin(); it != recus.cend(); ++it)
        QVERIFY2(it.value() == 1, qPrintable(it.key()));

    QSet<QString> interrompus;
    {
        Requete* lignesInterrompues =
            installation.sgbd().OuvrirRequete(QStringLiteral("select Email from DetStat1 where Status=%1")
                                                  .arg(static_cast<int>(StatutDetailErreur)));
        for (; !lignesInterrompues->Eof(); lignesInterrompues->Suivant())
            interrompus.insert(lignesInterrompues->Texte(0));
        installation.sgbd().LibererRequete(lignesInterrompues);
    }
    QVERIFY(interrompus.size() <= arrets);
    QCOMPARE(installation
                 .Lire(QStringLiteral(
                     "select count(*) from DmdInterProcess where Dmd=6 and Infos like '%was being "
                     "handed over%'"))
                 .toInt(),
             static_cast<int>(interrompus.size()));
    QSet<QString> atteints(recus.keyBegin(), recus.keyEnd());
    atteints.unite(interrompus);
    QCOMPARE(atteints, tous);
    QCOMPARE(installation.Lire(QStringLiteral("select count(*) from DetStat1")).toInt(), nombre);
    QCOMPARE(compteur(installation, 1, QStringLiteral("Nb Sent")) +
                 compteur(installation, 1, QStringLiteral("Nb Err")),
             nombre);
    QCOMPARE(compteur(installation, 1, QStringLiteral("Nb Err")), static_cast<int>(interrompus.size()));
}
