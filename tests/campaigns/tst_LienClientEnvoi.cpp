#include "campaigns/FichierConfigSGBD.h"
#include "campaigns/LienClientEnvoi.h"
#include "database/ContratClientEnvoi.h"
#include "support/BaseDemandesTest.h"

#include "core/BoiteMessageScriptee.h"
#include "core/FichierIni.h"
#include "core/UtilsAppli.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBD.h"
#include "support/FichiersTest.h"
#include "support/HorlogeManuelle.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <atomic>
#include <functional>
#include <thread>

namespace {

constexpr int MonPoste = 42;

bool ecrire(const QString& chemin, const QByteArray& contenu, bool executable)
{
    return EcrireFichierTest(chemin, contenu) &&
           (!executable ||
            QFile::setPermissions(chemin, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// Moves the clock by one pause each time the shutdown waits on it, from the moment `pret` says so
// (at once without it), until destroyed.
class AvanceurHorloge
{
public:
    AvanceurHorloge(HorlogeManuelle& horloge, qint64 pasMs, std::function<bool()> pret = {})
        : m_fil([this, &horloge, pasMs, pret] {
              while (!m_fin) {
                  if (pret && !pret())
                      QThread::msleep(5);
                  else
                      horloge.AvancerApresAttente(pasMs, 50);
              }
          })
    {
    }
    ~AvanceurHorloge()
    {
        m_fin = true;
        m_fil.join();
    }

private:
    std::atomic_bool m_fin{false};
    std::thread m_fil;
};

} // namespace

// The client programs here are stand-ins under a name of this test's own, so that parallel tests
// never see or end each other's processes. Each records its command line in "lancements.txt".
class tst_LienClientEnvoi : public QObject
{
    Q_OBJECT

    std::unique_ptr<BaseDemandesTest> m_base;
    BoiteMessageScriptee* m_boite = nullptr;
    QString m_nom;

    QString programme() const { return m_base->Chemin(QStringLiteral("application/")); }
    QString lancements() const { return programme() + QStringLiteral("lancements.txt"); }
    QString config() const { return m_base->Chemin(QStringLiteral("client/ConfigSGBD.xml")); }

    LienClientEnvoi lien() const
    {
        OptionsLienClientEnvoi options;
        options.dossierProgramme = programme();
        options.nomProgramme = m_nom;
        options.cheminConfig = config();
        return LienClientEnvoi(options);
    }

    // A client that records its start and then never reads its demands.
    bool installerClientSourd()
    {
        return ecrire(programme() + m_nom,
                      "#!/bin/bash\n"
                      "echo \"$*\" >> \"$(dirname \"$0\")/lancements.txt\"\n"
                      "exec -a \"$0\" /bin/sleep 60\n",
                      true);
    }
    // A client that finds its database through ConfigSGBD.xml, as the real one does, and quits
    // when its quit demand arrives.
    bool installerClientObeissant()
    {
        const QByteArray script =
            QByteArray("#!/bin/bash\n"
                       "echo \"$*\" >> \"$(dirname \"$0\")/lancements.txt\"\n"
                       "exec -a \"$0\" /usr/bin/python3 - <<'FIN'\n"
                       "import os, sqlite3, sys, time, xml.etree.ElementTree as ET\n"
                       "config = ET.parse('") +
            config().toUtf8() +
            QByteArray("').getroot().find('Database')\n"
                       "assert config.findtext('SGBD') == 'SQLite'\n"
                       "base = config.findtext('DatabaseName')\n"
                       "while True:\n"
                       "    c = sqlite3.connect(base, timeout=5)\n"
                       "    n = c.execute('select count(*) from DmdInterProcess where Dmd=5 "
                       "and Destination=1 and IdNumber=42').fetchone()[0]\n"
                       "    c.close()\n"
                       "    if n:\n"
                       "        open(os.path.join(os.path.dirname(base), 'quitte.txt'), "
                       "'w').write('quit')\n"
                       "        sys.exit(0)\n"
                       "    time.sleep(0.1)\n"
                       "FIN\n");
        return ecrire(programme() + m_nom, script, true);
    }
    int demandesArret()
    {
        return m_base->sgbd().CompterEnregistrements(
            QStringLiteral("DmdInterProcess"), QStringLiteral("IdNumber=%1 and Dmd=%2 and Destination=1")
                                                   .arg(MonPoste)
                                                   .arg(int(DemandeQuitter)));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        m_boite = BoiteMessageScriptee::installerNouvelle();
        m_nom = QStringLiteral("%1_t%2").arg(NomProgrammeClientEnvoi).arg(QCoreApplication::applicationPid());
    }
    void init()
    {
        m_base = std::make_unique<BaseDemandesTest>(BaseDemandesTest::Genre::SQLite);
        QVERIFY2(m_base->Erreur().isEmpty(), qPrintable(m_base->Erreur()));
        QVERIFY(QDir().mkpath(programme()));
        FichierIni ini(programme() + QStringLiteral("email.ini"));
        ini.ecrireTexte(QStringLiteral("Database"), QStringLiteral("Type"), QStringLiteral("SQLITE"));
        QVERIFY(ini.enregistrer());
        m_boite->effacer();
    }
    void cleanup()
    {
        TuerProcessus(m_nom);
        m_base.reset();
    }

    // With no client running: the settings file is written, then the client starts once with
    // "-l:EN"; a second call finds it running and neither rewrites the file nor starts another.
    void demarreUneFois()
    {
        QVERIFY(installerClientSourd());
        LienClientEnvoi l = lien();
        QString erreur;
        QCOMPARE(l.DemarrerClientEnvoi(SGBD::CodeSQLite, &erreur), LienClientEnvoi::Demarrage::Demarre);
        FichierConfigSGBD lu;
        QVERIFY(lu.Lire(config()));
        QCOMPARE(lu.CodeSGBD(), int(SGBD::CodeSQLite));
        QCOMPARE(lu.nomBase, QFileInfo(m_base->Chemin(QStringLiteral("data/email.db"))).absoluteFilePath());
        QCOMPARE(QFile::permissions(config()) &
                     ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
                 QFile::Permissions());
        QTRY_VERIFY(l.EstLance());
        QTRY_COMPARE(LireFichierTest(lancements()), QByteArray("-l:EN\n"));

        QVERIFY(QFile::remove(config()));
        QCOMPARE(l.DemarrerClientEnvoi(SGBD::CodeSQLite), LienClientEnvoi::Demarrage::DejaLance);
        QVERIFY(!QFile::exists(config()));
        // A started process is listed as soon as the start returns: only the first one is.
        QCOMPARE(l.Processus().size(), 1);
        QCOMPARE(LireFichierTest(lancements()), QByteArray("-l:EN\n"));
        QVERIFY(m_boite->textes().isEmpty());
    }

    void programmeAbsent()
    {
        QString erreur;
        QCOMPARE(lien().DemarrerClientEnvoi(SGBD::CodeSQLite, &erreur),
                 LienClientEnvoi::Demarrage::ProgrammeAbsent);
        QVERIFY(erreur.contains(m_nom));
        QVERIFY(QFile::exists(config()));
        QVERIFY(m_boite->textes().isEmpty());
    }

    // A client started with settings it cannot use would fail later for no visible reason.
    void configImpossiblePasDeDemarrage()
    {
        QVERIFY(installerClientSourd());
        QVERIFY(ecrire(m_base->Chemin(QStringLiteral("client")), "not a folder", false));
        QString erreur;
        QCOMPARE(lien().DemarrerClientEnvoi(SGBD::CodeSQLite, &erreur),
                 LienClientEnvoi::Demarrage::EchecConfig);
        QVERIFY2(erreur.contains(QLatin1String("could not be written")), qPrintable(erreur));
        // A started process is listed as soon as the start returns (the stand-in lives 60 s).
        QVERIFY(!lien().EstLance());
        QVERIFY(!QFile::exists(lancements()));
    }

    void lancementImpossible()
    {
        QVERIFY(ecrire(programme() + m_nom, "#!/bin/bash\n", false));
        QString erreur;
        QCOMPARE(lien().DemarrerClientEnvoi(SGBD::CodeSQLite, &erreur),
                 LienClientEnvoi::Demarrage::EchecLancement);
        QCOMPARE(erreur, QStringLiteral("Error process"));
        // The reason goes back to the caller: the link shows nothing itself.
        QVERIFY(m_boite->textes().isEmpty());
    }

    // A client that ignores the quit demand is ended after the 20 checks 200 ms apart.
    void fermetureClientSourd()
    {
        QVERIFY(installerClientSourd());
        LienClientEnvoi l = lien();
        QCOMPARE(l.DemarrerClientEnvoi(SGBD::CodeSQLite), LienClientEnvoi::Demarrage::Demarre);
        QTRY_VERIFY(l.EstLance());
        HorlogeManuelle horloge;
        const qint64 debut = horloge.MaintenantMs();
        LienClientEnvoi::Fermeture fermeture;
        {
            AvanceurHorloge avanceur(horloge, 200);
            fermeture = l.PreparerFermeture(m_base->sgbd(), MonPoste);
        }
        QCOMPARE(fermeture, LienClientEnvoi::Fermeture::ClientTermine);
        QCOMPARE(horloge.MaintenantMs() - debut, 20 * 200);
        QVERIFY(!l.EstLance());
        QCOMPARE(demandesArret(), 1);
    }

    // A client that quits on the demand ends the wait at the next check, and is not ended: the
    // clock stands still until the client is gone, then moves by one pause.
    void fermetureClientObeissant()
    {
        QVERIFY(installerClientObeissant());
        LienClientEnvoi l = lien();
        QCOMPARE(l.DemarrerClientEnvoi(SGBD::CodeSQLite), LienClientEnvoi::Demarrage::Demarre);
        QTRY_VERIFY(l.EstLance());
        const QString quitte = m_base->Chemin(QStringLiteral("data/quitte.txt"));
        HorlogeManuelle horloge;
        const qint64 debut = horloge.MaintenantMs();
        LienClientEnvoi::Fermeture fermeture;
        {
            // A client that never quits moves the clock after a minute, and fails the case.
            const QDeadlineTimer limite(60000);
            AvanceurHorloge avanceur(horloge, 200, [&] {
                return limite.hasExpired() || (QFile::exists(quitte) && !l.EstLance());
            });
            fermeture = l.PreparerFermeture(m_base->sgbd(), MonPoste);
        }
        QCOMPARE(fermeture, LienClientEnvoi::Fermeture::ClientArrete);
        QVERIFY2(horloge.MaintenantMs() - debut <= 200,
                 qPrintable(QString::number(horloge.MaintenantMs() - debut)));
        QCOMPARE(LireFichierTest(quitte), QByteArray("quit"));
        QCOMPARE(demandesArret(), 1);
    }

    // A second program of the same installation finds the first's client running: it neither
    // starts another nor, at its end, asks that one to quit or ends it. The first's own shutdown
    // addresses its demand to the client it started.
    void fermetureDUnAutreProgramme()
    {
        QVERIFY(installerClientSourd());
        LienClientEnvoi premier = lien();
        QCOMPARE(premier.DemarrerClientEnvoi(SGBD::CodeSQLite), LienClientEnvoi::Demarrage::Demarre);
        QTRY_VERIFY(premier.EstLance());
        QCOMPARE(premier.ProcessusDemarres(), premier.Processus());
        const qint64 client = premier.Processus().first();

        LienClientEnvoi second = lien();
        QCOMPARE(second.DemarrerClientEnvoi(SGBD::CodeSQLite), LienClientEnvoi::Demarrage::DejaLance);
        QVERIFY(second.ProcessusDemarres().isEmpty());
        QCOMPARE(second.PreparerFermeture(m_base->sgbd(), MonPoste),
                 LienClientEnvoi::Fermeture::ClientAbsent);
        QCOMPARE(demandesArret(), 0);
        QCOMPARE(premier.Processus(), QList<qint64>{client});

        HorlogeManuelle horloge;
        LienClientEnvoi::Fermeture fermeture;
        {
            AvanceurHorloge avanceur(horloge, 200);
            fermeture = premier.PreparerFermeture(m_base->sgbd(), MonPoste);
        }
        QCOMPARE(fermeture, LienClientEnvoi::Fermeture::ClientTermine);
        QVERIFY(!premier.EstLance());
        QCOMPARE(
            m_base
                ->Lire(QStringLiteral("select Param1 from DmdInterProcess where Dmd=%1 and Destination=1")
                           .arg(int(DemandeQuitter)))
                .toLongLong(),
            client);
    }

    void fermetureSansClient()
    {
        QCOMPARE(lien().PreparerFermeture(m_base->sgbd(), MonPoste),
                 LienClientEnvoi::Fermeture::ClientAbsent);
        QCOMPARE(demandesArret(), 0);
    }

    // Without a demand it would never quit: the client is ended at once.
    void fermetureInsertionEnEchec()
    {
        QVERIFY(installerClientSourd());
        LienClientEnvoi l = lien();
        QCOMPARE(l.DemarrerClientEnvoi(SGBD::CodeSQLite), LienClientEnvoi::Demarrage::Demarre);
        QTRY_VERIFY(l.EstLance());
        m_base->Executer(QStringLiteral("drop table DmdInterProcess"));
        QCOMPARE(l.PreparerFermeture(m_base->sgbd(), MonPoste), LienClientEnvoi::Fermeture::ClientTermine);
        QVERIFY(!l.EstLance());
    }

    // Two installations of one user run their clients side by side, under the same file name:
    // each sees only its own, and closing one leaves the other running.
    void deuxInstallations()
    {
        QVERIFY(installerClientSourd());
        const QString autreDossier = m_base->Chemin(QStringLiteral("autre/application/"));
        QVERIFY(QDir().mkpath(autreDossier));
        QVERIFY(QFile::copy(programme() + m_nom, autreDossier + m_nom));
        FichierIni ini(autreDossier + QStringLiteral("email.ini"));
        ini.ecrireTexte(QStringLiteral("Database"), QStringLiteral("Type"), QStringLiteral("SQLITE"));
        QVERIFY(ini.enregistrer());
        OptionsLienClientEnvoi options = lien().Options();
        options.dossierProgramme = autreDossier;
        options.cheminConfig = m_base->Chemin(QStringLiteral("autre/ConfigSGBD.xml"));
        LienClientEnvoi autre(options);
        LienClientEnvoi l = lien();

        QCOMPARE(l.DemarrerClientEnvoi(SGBD::CodeSQLite), LienClientEnvoi::Demarrage::Demarre);
        QTRY_VERIFY(l.EstLance());
        QVERIFY(!autre.EstLance());
        QCOMPARE(autre.DemarrerClientEnvoi(SGBD::CodeSQLite), LienClientEnvoi::Demarrage::Demarre);
        QTRY_VERIFY(autre.EstLance());
        QCOMPARE(l.Processus().size(), 1);
        QCOMPARE(autre.Processus().size(), 1);
        QVERIFY(l.Processus() != autre.Processus());

        m_base->Executer(QStringLiteral("drop table DmdInterProcess"));
        QCOMPARE(l.PreparerFermeture(m_base->sgbd(), MonPoste), LienClientEnvoi::Fermeture::ClientTermine);
        QVERIFY(!l.EstLance());
        QVERIFY(autre.EstLance());
        QVERIFY(TerminerProcessus(autre.Processus()));
    }
};

QTEST_GUILESS_MAIN(tst_LienClientEnvoi)
#include "tst_LienClientEnvoi.moc"
