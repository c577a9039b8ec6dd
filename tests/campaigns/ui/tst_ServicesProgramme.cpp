// ctest-labels: serial
// The program's watch of its sending client: a client killed while its campaign is being sent is
// noticed, reported in the sending log and started again (at most once a minute), and the campaign
// ends with no recipient delivered twice, counted at a real SMTP server. The client's start runs
// off the window's thread: the window keeps serving events while it lasts, starts asked together
// start one client, and the close waits for a start under way.
#include "campaigns/DemandesClient.h"
#include "campaigns/JournalSuivi.h"
#include "campaigns/ui/ServicesProgramme.h"
#include "client/GroupeConnexionsSmtp.h"
#include "core/BoiteMessageScriptee.h"
#include "core/FichierIni.h"
#include "core/MesureBlocage.h"
#include "core/UtilsAppli.h"
#include "core/VarGlob.h"
#include "database/ContratClientEnvoi.h"
#include "database/Requete.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "support/InstallationClient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace {

const QString Ordinateur = QStringLiteral("PC1");
const QString Utilisateur = QStringLiteral("alice");
constexpr int IdNumberPoste = 7;

// A program folder whose "email.ini" is a named pipe: a start reading it waits until the test
// lets the settings through (at the latest after 10 s, so that a start that blocked the window's
// thread ends the case with a failure rather than hanging it).
class IniRetenu
{
public:
    explicit IniRetenu(const QString& chemin) : m_chemin(chemin) {}
    ~IniRetenu()
    {
        Liberer();
        // A reader of our own, so that the settings go even when no start came to read them.
        const int lecteur = ::open(QFile::encodeName(m_chemin).constData(), O_RDONLY | O_NONBLOCK);
        if (m_fil.joinable())
            m_fil.join();
        if (lecteur >= 0)
            ::close(lecteur);
    }

    bool Creer() { return ::mkfifo(QFile::encodeName(m_chemin).constData(), 0600) == 0; }
    // True once a start has begun to read the settings: its open of the pipe is then under way,
    // and the writing end taken here is the one the settings go through.
    bool LectureCommencee()
    {
        const std::lock_guard garde(m_verrou);
        if (m_ecrivain < 0)
            m_ecrivain = ::open(QFile::encodeName(m_chemin).constData(), O_WRONLY | O_NONBLOCK);
        return m_ecrivain >= 0;
    }
    // Lets the settings through, without waiting for them to be read.
    void Liberer()
    {
        {
            const std::lock_guard garde(m_verrou);
            m_libere = true;
        }
        m_condition.notify_all();
    }
    // From now on, the settings go through once released.
    void Armer()
    {
        m_fil = std::thread([this] {
            int ecrivain = -1;
            {
                std::unique_lock garde(m_verrou);
                m_condition.wait_for(garde, std::chrono::seconds(10), [this] { return m_libere; });
                ecrivain = std::exchange(m_ecrivain, -1);
            }
            QFile fifo(m_chemin);
            const bool ouvert = ecrivain >= 0
                                    ? fifo.open(ecrivain, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)
                                    : fifo.open(QIODevice::WriteOnly);
            if (ouvert)
                fifo.write("[Database]\nType=SQLITE\n");
        });
    }

private:
    QString m_chemin;
    std::mutex m_verrou;
    std::condition_variable m_condition;
    bool m_libere = false;
    int m_ecrivain = -1;
    std::thread m_fil;
};

// Run with the client's argument, this program stands in for the client: it records its start in
// "lancements.txt" beside itself and waits, ignoring its demands, until it is ended. Being a
// program of its own (not a script run by an interpreter), it is seen running as soon as its start
// returns, as the real client is.
int ClientDeRemplacement(const char* programme)
{
    QFile lancements(QFileInfo(QFile::decodeName(programme)).absolutePath() +
                     QStringLiteral("/lancements.txt"));
    if (!lancements.open(QIODevice::Append) || lancements.write("-l:EN\n") < 0)
        return 1;
    lancements.close();
    for (;;)
        ::pause();
}

// An installation with this program as its client, under the client's own name in its program
// folder.
struct InstallationStandIn
{
    InstallationClient installation{InstallationClient::Genre::SQLite};
    QString programme;
    OptionsLienClientEnvoi options;
    std::unique_ptr<IniRetenu> ini;

    QString Erreur() const { return installation.Erreur(); }
    int NombreLancements() const
    {
        QFile fichier(programme + QStringLiteral("lancements.txt"));
        return fichier.open(QIODevice::ReadOnly) ? int(fichier.readAll().count('\n')) : 0;
    }

    // iniRetenu: "email.ini" is held back (IniRetenu) until the case lets it through.
    bool Preparer(bool iniRetenu)
    {
        programme = installation.Dossier() + QStringLiteral("/application/");
        if (!QDir().mkpath(programme))
            return false;
        if (!QFile::copy(QCoreApplication::applicationFilePath(),
                         programme + QStringLiteral("cvlClientDesktop")))
            return false;
        if (iniRetenu) {
            ini = std::make_unique<IniRetenu>(programme + QStringLiteral("email.ini"));
            if (!ini->Creer())
                return false;
            ini->Armer();
        } else {
            FichierIni fichier(programme + QStringLiteral("email.ini"));
            fichier.ecrireTexte(QStringLiteral("Database"), QStringLiteral("Type"), QStringLiteral("SQLITE"));
            if (!fichier.enregistrer())
                return false;
        }
        options.dossierProgramme = programme;
        options.cheminConfig = installation.Dossier() + QStringLiteral("/client/ConfigSGBD.xml");
        // The stand-in never quits on demand: the close ends it after one look.
        options.nombreVerifications = 1;
        options.pauseVerificationMs = 0;
        sgbd = &installation.sgbd();
        varGlob().NomUtilisateur = Utilisateur;
        varGlob().IdNumber = IdNumberPoste;
        return true;
    }
    ~InstallationStandIn()
    {
        TerminerProcessus(LienClientEnvoi(options).Processus());
        sgbd = nullptr;
    }
};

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
        QVERIFY(QTest::qWaitFor([&] { return !services.TravailClientEnCours(); }));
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
        QVERIFY(QTest::qWaitFor([&] { return !services.TravailClientEnCours(); }));
        TerminerProcessus(services.Lien().Processus());
        services.SurveillerClientEnvoi();
        QVERIFY(QTest::qWaitFor([&] { return !services.TravailClientEnCours(); }));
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

    // A client that cannot be started: the start asked at the program's start tells the user why
    // when the answer comes back to the window's thread; the watch only writes it in the sending
    // log.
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
        QVERIFY(boite.textes().isEmpty());
        QVERIFY(QTest::qWaitFor([&] { return !services.TravailClientEnCours(); }));
        QCOMPARE(boite.textes(), QStringList{QStringLiteral("Error process")});

        installation.sgbd().ExecuterRequete(
            QStringLiteral("insert into Ent_Suivis ([Indice Suivi], Status, Poste) values (1, %1, %2)")
                .arg(int(StatutCampagneAttenteTransfert))
                .arg(installation.sgbd().FormaterTexteSQL(Utilisateur)));
        boite.effacer();
        services.SurveillerClientEnvoi();
        QVERIFY(QTest::qWaitFor([&] { return !services.TravailClientEnCours(); }));
        QVERIFY(boite.textes().isEmpty());
        QVERIFY2(journal.Lignes().last().endsWith(
                     QStringLiteral("The sending client could not be started: Error process")),
                 qPrintable(journal.Lignes().join('\n')));
    }

    // A start whose settings file is slow to read (here held back by a named pipe) runs while the
    // window's thread serves its events; the client runs once the settings come.
    void demarrageSansBlocage()
    {
        InstallationStandIn banc;
        QVERIFY2(banc.Erreur().isEmpty(), qPrintable(banc.Erreur()));
        QVERIFY(banc.Preparer(true));
        JournalSuivi journal;
        ServicesProgramme services(banc.options, journal);

        MesureBlocage veille;
        veille.Demarrer();
        services.DemarrerClientEnvoi();
        QVERIFY(QTest::qWaitFor([&] { return veille.Tours() >= 200; }, 20000));
        QVERIFY(services.TravailClientEnCours());
        QVERIFY(services.Lien().Processus().isEmpty());
        banc.ini->Liberer();
        QVERIFY(QTest::qWaitFor([&] { return !services.TravailClientEnCours(); }, 20000));
        const qint64 plusLong = veille.Arreter();
        QVERIFY2(plusLong < 100, qPrintable(QString::number(plusLong)));
        QCOMPARE(services.Lien().Processus().size(), 1);
        QVERIFY(QTest::qWaitFor([&] { return banc.NombreLancements() == 1; }));
    }

    void deuxDemandesUnClient_data()
    {
        QTest::addColumn<QString>("premiere");
        QTest::addColumn<QString>("seconde");
        // The start-up's start and the start dialog's; a start and the watch, either first.
        QTest::newRow("start, start") << "start"
                                      << "start";
        QTest::newRow("start, watch") << "start"
                                      << "watch";
        QTest::newRow("watch, start") << "watch"
                                      << "start";
    }
    // Two demands in the same turn: one client is started, counted among the running processes.
    void deuxDemandesUnClient()
    {
        QFETCH(QString, premiere);
        QFETCH(QString, seconde);
        InstallationStandIn banc;
        QVERIFY2(banc.Erreur().isEmpty(), qPrintable(banc.Erreur()));
        QVERIFY(banc.Preparer(false));
        // A queued campaign, for the watch.
        banc.installation.sgbd().ExecuterRequete(
            QStringLiteral("insert into Ent_Suivis ([Indice Suivi], Status, Poste) values (1, %1, %2)")
                .arg(int(StatutCampagneAttenteTransfert))
                .arg(banc.installation.sgbd().FormaterTexteSQL(Utilisateur)));
        JournalSuivi journal;
        ServicesProgramme services(banc.options, journal);
        auto& boite = static_cast<BoiteMessageScriptee&>(boiteMessage());
        boite.effacer();

        for (const QString& demande : {premiere, seconde}) {
            if (demande == QLatin1String("start"))
                services.DemarrerClientEnvoi();
            else
                services.SurveillerClientEnvoi();
        }
        QVERIFY(QTest::qWaitFor([&] { return !services.TravailClientEnCours(); }, 20000));
        QCOMPARE(services.Lien().Processus().size(), 1);
        QVERIFY(QTest::qWaitFor([&] { return banc.NombreLancements() >= 1; }));
        QCOMPARE(banc.NombreLancements(), 1);
        QVERIFY(boite.textes().isEmpty());
        // The watch that looked after the start found the client running: nothing in the log.
        if (premiere == QLatin1String("start"))
            QVERIFY2(journal.Lignes().isEmpty(), qPrintable(journal.Lignes().join('\n')));
    }

    void redemarrageQuandLeDetenteurPart_data()
    {
        QTest::addColumn<bool>("quitte");
        QTest::newRow("the holder quits: its claim goes") << true;
        QTest::newRow("the holder stops beating (killed, stopped)") << false;
    }
    // Another program's client held the workstation at the watch's start, so the client started
    // gave way: within the minute no client is started while the holder beats, and one is as soon
    // as the holder has left, so that the queued campaign does not wait out the minute.
    void redemarrageQuandLeDetenteurPart()
    {
        QFETCH(bool, quitte);
        InstallationStandIn banc;
        QVERIFY2(banc.Erreur().isEmpty(), qPrintable(banc.Erreur()));
        QVERIFY(banc.Preparer(false));
        SGBD& base = banc.installation.sgbd();
        base.ExecuterRequete(
            QStringLiteral("insert into Ent_Suivis ([Indice Suivi], Status, Poste) values (1, %1, %2)")
                .arg(int(StatutCampagneEnCours))
                .arg(base.FormaterTexteSQL(Utilisateur)));
        base.ExecuterRequete(
            QStringLiteral("insert into DmdInterProcess (IdNumber,Dmd,Param1,Param2,Destination,Infos) "
                           "values (%1,0,0,0,%2,'cvlClientDesktop pid 1 on elsewhere since then')")
                .arg(IdNumberPoste)
                .arg(int(DestinationReservationClient)));
        const auto battre = [&] {
            base.ExecuterRequete(
                QStringLiteral("update DmdInterProcess set Param1=Param1+1 where Destination=%1")
                    .arg(int(DestinationReservationClient)));
        };
        JournalSuivi journal;
        ServicesProgramme services(banc.options, journal);
        const QDateTime maintenant = QDateTime::currentDateTime();
        services.DefinirHorloge([&] { return maintenant; });
        const auto surveiller = [&] {
            services.SurveillerClientEnvoi();
            return QTest::qWaitFor([&] { return !services.TravailClientEnCours(); }, 20000);
        };

        QVERIFY(surveiller());
        QCOMPARE(services.Lien().Processus().size(), 1);
        QVERIFY(QTest::qWaitFor([&] { return banc.NombreLancements() == 1; }));
        // It ends, as a client does that finds the workstation held.
        QVERIFY(TerminerProcessus(services.Lien().Processus()));
        for (int regard = 0; regard < 2; ++regard) {
            battre();
            QVERIFY(surveiller());
            QVERIFY(services.Lien().Processus().isEmpty());
        }
        if (quitte)
            base.ExecuterRequete(QStringLiteral("delete from DmdInterProcess where Destination=%1")
                                     .arg(int(DestinationReservationClient)));
        QVERIFY(surveiller());
        QCOMPARE(services.Lien().Processus().size(), 1);
        QVERIFY(QTest::qWaitFor([&] { return banc.NombreLancements() == 2; }));
        QCOMPARE(journal.Lignes()
                     .filter(QStringLiteral("The sending client is not running: it is started again."))
                     .size(),
                 2);
    }

    // The program closes while a start is under way: the close waits for it, then asks the client
    // to quit and ends it; none is left running and no box comes afterwards.
    void fermetureAttendDemarrage()
    {
        InstallationStandIn banc;
        QVERIFY2(banc.Erreur().isEmpty(), qPrintable(banc.Erreur()));
        QVERIFY(banc.Preparer(true));
        JournalSuivi journal;
        ServicesProgramme services(banc.options, journal);
        auto& boite = static_cast<BoiteMessageScriptee&>(boiteMessage());
        boite.effacer();

        services.DemarrerClientEnvoi();
        services.DemarrerClientEnvoi();
        QVERIFY(services.TravailClientEnCours());
        QVERIFY(services.Lien().Processus().isEmpty());
        // The first start is under way (a start still queued when the close comes is dropped with
        // the second). Its settings come while the close has begun.
        QTRY_VERIFY_WITH_TIMEOUT(banc.ini->LectureCommencee(), 20000);
        banc.ini->Liberer();
        services.FermerClientEnvoi();
        // The start under way had started its client when the close looked: the quit demand was
        // posted, and the client ended. The start asked after it was dropped.
        QCOMPARE(banc.installation
                     .Lire(QStringLiteral("select count(*) from DmdInterProcess where Dmd=%1 and IdNumber=%2")
                               .arg(int(DemandeQuitter))
                               .arg(IdNumberPoste))
                     .toInt(),
                 1);
        QVERIFY(services.Lien().Processus().isEmpty());
        QVERIFY(banc.NombreLancements() <= 1);
        // Nothing is started again nor told once closed.
        services.DemarrerClientEnvoi();
        services.SurveillerClientEnvoi();
        QVERIFY(!services.TravailClientEnCours());
        QVERIFY(services.Lien().Processus().isEmpty());
        QVERIFY(boite.textes().isEmpty());
    }
};

int main(int argc, char* argv[])
{
    if (argc == 2 && QLatin1String(argv[1]) == ArgumentLangueClientEnvoi)
        return ClientDeRemplacement(argv[0]);
    QCoreApplication application(argc, argv);
    tst_ServicesProgramme suite;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&suite, argc, argv);
}
#include "tst_ServicesProgramme.moc"
