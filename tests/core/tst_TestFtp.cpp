/*
 * Starts one Python server process for the whole run, learns its two ports from the first line it
 * prints, then calls TesterFtp() with good and bad addresses and passwords. A fresh scripted
 * message box is installed before each test, and the texts it recorded show what the user would
 * have been told. The ports, the served folder and the process are shared, so initTestCase() has
 * to succeed before a test can mean anything.
 */
#include "core/BoiteMessage.h"
#include "core/BoiteMessageScriptee.h"
#include "core/TestFtp.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The web-copy test against real FTP and HTTP servers on the loopback.
class tst_TestFtp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_racine.isValid());
        // Only www/news is created under the served folder, which is why the address ending in
        // "absent" can serve as the missing one.
        QDir().mkpath(m_racine.filePath(QStringLiteral("www/news")));
        m_serveur.setProgram(QStringLiteral("/usr/bin/python3"));
        m_serveur.setArguments({QStringLiteral(EMAIL_SOURCE_DIR "/tests/core/serveur_ftp_test.py"),
                                QStringLiteral("--dossier"), m_racine.filePath(QStringLiteral("www")),
                                QStringLiteral("--user"), QStringLiteral("web"), QStringLiteral("--password"),
                                QStringLiteral("s3cret")});
        m_serveur.start();
        QVERIFY(m_serveur.waitForStarted());
        // The ports are unknown until the child prints its line, so the wait comes before the
        // read.
        QTRY_VERIFY_WITH_TIMEOUT(m_serveur.canReadLine(), 15000);
        const QList<QByteArray> ligne = m_serveur.readLine().trimmed().split(' ');
        // value() gives an empty array past the end, so a short line leaves a port at 0 and fails
        // the check below instead of crashing.
        QCOMPARE(ligne.value(0), QByteArray("PORTS"));
        m_portFtp = ligne.value(1).toInt();
        m_portWeb = ligne.value(2).toInt();
        QVERIFY(m_portFtp > 0 && m_portWeb > 0);
    }
    void cleanupTestCase()
    {
        // The child sees the end of its input and has five seconds to finish before it is killed.
        m_serveur.closeWriteChannel();
        if (!m_serveur.waitForFinished(5000))
            m_serveur.kill();
    }
    void init()
    {
        auto boite = std::make_unique<BoiteMessageScriptee>();
        // Taken before the move, which leaves boite null. The member does not own the box and must
        // not be used once cleanup() has run.
        m_boite = boite.get();
        BoiteMessage::installer(std::move(boite));
    }
    void cleanup() { BoiteMessage::installer(nullptr); }

    void resultats_data()
    {
        QTest::addColumn<QString>("ftp");
        QTest::addColumn<QString>("utilisateur");
        QTest::addColumn<QString>("motDePasse");
        QTest::addColumn<QString>("web");
        QTest::addColumn<bool>("succes");
        QTest::addColumn<QString>("texte");
        const QString ftp = QStringLiteral("ftp://127.0.0.1/news/");
        // The %1 stays in the row until resultats() puts the web port there; the FTP port travels
        // as a separate argument.
        const QString web = QStringLiteral("http://127.0.0.1:%1/news/");
        QTest::newRow("valid") << ftp << "web"
                               << "s3cret" << web << true << "FTP server is validated";
        QTest::newRow("wrong password") << ftp << "web"
                                        << "nope" << web << false << "Unable to connect to FTP";
        QTest::newRow("missing folder") << "ftp://127.0.0.1/absent/"
                                        << "web"
                                        << "s3cret" << web << false << "Invalid FTP directory";
        // Login and FTP folder are both good here, so the failure can come only from the web
        // address.
        QTest::newRow("web address of another folder")
            << ftp << "web"
            << "s3cret"
            << "http://127.0.0.1:%1/elsewhere/" << false << "Web URL or FTP URL is invalid";
        QTest::newRow("not an ftp address") << "http://127.0.0.1/news/"
                                            << "web"
                                            << "s3cret" << web << false << "Unable to connect to FTP";
    }
    void resultats()
    {
        QFETCH(QString, ftp);
        QFETCH(QString, utilisateur);
        QFETCH(QString, motDePasse);
        QFETCH(QString, web);
        QFETCH(bool, succes);
        QFETCH(QString, texte);
        QCOMPARE(TesterFtp(ftp, m_portFtp, utilisateur, motDePasse, web.arg(m_portWeb), true), succes);
        // Comparing the whole list also proves that one message was shown, not two.
        QCOMPARE(m_boite->textes(), QStringList{texte});
        // The test file never stays behind.
        QCOMPARE(QDir(m_racine.filePath(QStringLiteral("www/news"))).entryList(QDir::Files), QStringList());
    }

    // The last argument, false, silences the success message. Both addresses also lack the final
    // slash that the table rows have.
    void sansMessageDeSucces()
    {
        QVERIFY(TesterFtp(QStringLiteral("ftp://127.0.0.1/news"), m_portFtp, QStringLiteral("web"),
                          QStringLiteral("s3cret"), QStringLiteral("http://127.0.0.1:%1/news").arg(m_portWeb),
                          false));
        QCOMPARE(m_boite->textes(), QStringList());
    }

private:
    QTemporaryDir m_racine;
    QProcess m_serveur;
    int m_portFtp = 0;
    int m_portWeb = 0;
    BoiteMessageScriptee* m_boite = nullptr;
};

QTEST_GUILESS_MAIN(tst_TestFtp)
#include "tst_TestFtp.moc"
