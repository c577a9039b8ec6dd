// The program's watch of its sending client: a client killed while its campaign is being sent is
// noticed, reported in the sending log and started again (at most once a minute), and the campaign
// ends with no recipient delivered twice, counted at a real SMTP server.
#include "campaigns/DemandesClient.h"
#include "campaigns/JournalSuivi.h"
#include "campaigns/ui/ServicesProgramme.h"
#include "client/GroupeConnexionsSmtp.h"
#include "core/BoiteMessageScriptee.h"
#include "core/FichierIni.h"
#include "core/UtilsAppli.h"
#include "core/VarGlob.h"
#include "database/ContratClientEnvoi.h"
#include "database/Requete.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "support/InstallationClient.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSet>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

const QString Ordinateur = QStringLiteral("PC1");
const QString Utilisateur = QStringLiteral("alice");
constexpr int IdNumberPoste = 7;

} // namespace

class tst_ServicesProgramme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        BoiteMessageScriptee::installerNouvelle();
        qputenv("EMAIL_COMPUTER_NAME", Ordinateur.toUtf8());
        qputenv("EMAIL_USER_NAME", Utilisateur.toUtf8());
        VarGlob::Installer(std::make_unique<VarGlob>());
    }

    void clientTueRedemarre()
    {
        ServeurSmtpBoite serveur;
        const QString erreurServeur = serveur.Demarrer();
        QVERIFY2(erreurServeur.isEmpty(), qPrintable(erreurServeur));
        InstallationClient installation(InstallationClient::Genre::SQLite);
        QVERIFY2(installation.Erreur().isEmpty(), qPrintable(installation.Erreur()));
        installation.AjouterPoste(Ordinateur, Utilisateur, IdNumberPoste, serveur.Port());
        InstallationClient::MessageTest message;
        message.titre = QStringLiteral("News for [Prenom]");
        message.texte = QStringLiteral("Dear [Prenom]\r\n");
        installation.AjouterMessage(message);
        constexpr int nombre = 3000;
        QList<QStringList> lignes;
        for (int i = 1; i <= nombre; ++i)
            lignes.append({QStringLiteral("d%1@exemple.test").arg(i), QStringLiteral("P%1").arg(i)});
        installation.AjouterDestinataires(1, false, lignes);

        // This installation's program folder: its settings file and its own copy of the client.
        const QString programme = installation.Dossier() + QStringLiteral("/application/");
        QVERIFY(QDir().mkpath(programme));
        QVERIFY(QFile::copy(QStringLiteral(EMAIL_BINARY_DIR "/bin/cvlClientDesktop"),
                            programme + QStringLiteral("cvlClientDesktop")));
        FichierIni ini(programme + QStringLiteral("email.ini"));
        ini.ecrireTexte(QStringLiteral("Database"), QStringLiteral("Type"), QStringLiteral("SQLITE"));
        QVERIFY(ini.enregistrer());
        const QString config = installation.Dossier() + QStringLiteral("/client/ConfigSGBD.xml");
        qputenv("EMAIL_CLIENT_CONFIG", QFile::encodeName(config));

        sgbd = &installation.sgbd();
        varGlob().NomUtilisateur = Utilisateur;
        varGlob().IdNumber = IdNumberPoste;
        JournalSuivi journal;
        OptionsLienClientEnvoi options;
        options.dossierProgramme = programme;
        options.cheminConfig = config;
        ServicesProgramme services(options, journal);
        QDateTime maintenant = QDateTime::currentDateTime();
        services.DefinirHorloge([&] { return maintenant; });

        // Nothing queued: a missing client is not started.
        services.SurveillerClientEnvoi();
        QVERIFY(!services.Lien().EstLance());
        QVERIFY(journal.Lignes().isEmpty());

        installation.LancerCampagne(1, 1, 1, nombre, Utilisateur, IdNumberPoste);
        services.DemarrerClientEnvoi();
        QVERIFY(QTest::qWaitFor([&] { return serveur.NombreMails() >= 100; }, 60000));
        const QList<qint64> processus = services.Lien().Processus();
        QCOMPARE(processus.size(), 1);
        ::kill(static_cast<pid_t>(processus.first()), SIGKILL);
        QVERIFY(QTest::qWaitFor([&] { return !services.Lien().EstLance(); }, 10000));
        QVERIFY2(serveur.NombreMails() < nombre, "the kill came after the campaign's end");

        services.SurveillerClientEnvoi();
        QVERIFY(QTest::qWaitFor([&] { return services.Lien().EstLance(); }, 10000));
        QVERIFY2(journal.Lignes().last().endsWith(
                     QStringLiteral("The sending client is not running: it is started again.")),
                 qPrintable(journal.Lignes().join('\n')));
        // Found gone again within the minute: left alone; after it, started again.
        TerminerProcessus(services.Lien().Processus());
        services.SurveillerClientEnvoi();
        QVERIFY(!services.Lien().EstLance());
        maintenant = maintenant.addSecs(61);
        services.SurveillerClientEnvoi();
        QVERIFY(QTest::qWaitFor([&] { return services.Lien().EstLance(); }, 10000));

        QVERIFY(QTest::qWaitFor(
            [&] {
                return installation
                           .Lire(QStringLiteral("select Status from Ent_Suivis where [Indice Suivi]=1"))
                           .toInt() == StatutCampagneTerminee;
            },
            180000));
        QCOMPARE(services.Lien().PreparerFermeture(installation.sgbd(), IdNumberPoste),
                 LienClientEnvoi::Fermeture::ClientArrete);

        QHash<QString, int> recus;
        for (const QJsonValue& mail : serveur.Mails())
            ++recus[mail.toObject().value(QStringLiteral("to")).toString()];
        for (auto it = recus.cbegin(); it != recus.cend(); ++it)
            QVERIFY2(it.value() == 1, qPrintable(it.key()));
        // An interrupted hand-over is reported and never resent; its mail may or may not have
        // reached the server before the kill. Every recipient is received or reported.
        QSet<QString> atteints(recus.keyBegin(), recus.keyEnd());
        RequeteLiberee interrompus = installation.sgbd().OuvrirRequete(
            QStringLiteral("select Email from DetStat1 where Status=%1").arg(int(StatutDetailErreur)));
        int nombreInterrompus = 0;
        for (; !interrompus->Eof(); interrompus->Suivant(), ++nombreInterrompus)
            atteints.insert(interrompus->Texte(0));
        // Two stops, each leaving at most one hand-over open per SMTP connection.
        QVERIFY2(nombreInterrompus <= 2 * GroupeConnexionsSmtp::NombreMaximal,
                 qPrintable(QString::number(nombreInterrompus)));
        QCOMPARE(atteints.size(), nombre);
        sgbd = nullptr;
    }

    // A client that cannot be started: the start asked at the program's start tells the user why;
    // the watch only writes it in the sending log.
    void clientImpossibleADemarrer()
    {
        InstallationClient installation(InstallationClient::Genre::SQLite);
        QVERIFY2(installation.Erreur().isEmpty(), qPrintable(installation.Erreur()));
        const QString programme = installation.Dossier() + QStringLiteral("/application/");
        QVERIFY(QDir().mkpath(programme));
        QFile client(programme + QStringLiteral("cvlClientDesktop"));
        QVERIFY(client.open(QIODevice::WriteOnly));
        client.write("#!/bin/bash\n");
        client.close();
        QVERIFY(client.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        FichierIni ini(programme + QStringLiteral("email.ini"));
        ini.ecrireTexte(QStringLiteral("Database"), QStringLiteral("Type"), QStringLiteral("SQLITE"));
        QVERIFY(ini.enregistrer());
        const QString config = installation.Dossier() + QStringLiteral("/client/ConfigSGBD.xml");
        qputenv("EMAIL_CLIENT_CONFIG", QFile::encodeName(config));
        sgbd = &installation.sgbd();
        const auto sansBase = qScopeGuard([] { sgbd = nullptr; });
        varGlob().NomUtilisateur = Utilisateur;
        JournalSuivi journal;
        OptionsLienClientEnvoi options;
        options.dossierProgramme = programme;
        options.cheminConfig = config;
        ServicesProgramme services(options, journal);
        auto& boite = static_cast<BoiteMessageScriptee&>(boiteMessage());
        boite.effacer();

        services.DemarrerClientEnvoi();
        QCOMPARE(boite.textes(), QStringList{QStringLiteral("Error process")});

        installation.sgbd().ExecuterRequete(
            QStringLiteral("insert into Ent_Suivis ([Indice Suivi], Status, Poste) values (1, %1, %2)")
                .arg(int(StatutCampagneAttenteTransfert))
                .arg(installation.sgbd().FormaterTexteSQL(Utilisateur)));
        boite.effacer();
        services.SurveillerClientEnvoi();
        QVERIFY(boite.textes().isEmpty());
        QVERIFY2(journal.Lignes().last().endsWith(
                     QStringLiteral("The sending client could not be started: Error process")),
                 qPrintable(journal.Lignes().join('\n')));
    }
};

QTEST_GUILESS_MAIN(tst_ServicesProgramme)
#include "tst_ServicesProgramme.moc"
