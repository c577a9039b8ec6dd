/*
 * Runs TesterFtp and the address parsing of MailWebFTP against servers on the local machine. An
 * FTP server and an FTPS server are each paired with a web server given the same root folder, so a
 * file sent by one side can be read back by the other. initTestCase starts the four once, each
 * root before the web server that uses it, and the rows share them with whatever folders earlier
 * rows created. A new scripted message box before each row records the texts shown, which the
 * tests compare with the result returned and the files left behind.
 */
#include "core/BoiteMessageScriptee.h"
#include "core/FileFct.h"
#include "shell/MailWebFTP.h"
#include "support/ServeurFtpTest.h"
#include "support/ServeurScriptTest.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_MailWebFTP : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void adresse_data();
    void adresse();
    void testFtp_data();
    void testFtp();
    void sansMessageDeSucces();
    void testFtps_data();
    void testFtps();

private:
    QStringList FichiersTestLocaux() const;

    // Stands before the servers started on it: members are destroyed in reverse order, so the
    // folder is removed after they are gone.
    QTemporaryDir m_racineFtps;
    ServeurFtpTest m_ftp;
    ServeurWebTest m_web;
    ServeurFtpsTest m_ftps;
    ServeurWebTest m_webFtps;
    BoiteMessageScriptee* m_boite = nullptr;
};

// Demarrer answers an error text, empty on success. A failure here makes Qt Test skip the test
// functions, so none of them meets a server that did not start.
void tst_MailWebFTP::initTestCase()
{
    QString erreur = m_ftp.Demarrer();
    QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
    erreur = m_web.Demarrer(m_ftp.Racine(), false);
    QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
    QVERIFY(m_racineFtps.isValid());
    erreur = m_ftps.Demarrer(m_racineFtps.path());
    QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
    erreur = m_webFtps.Demarrer(m_racineFtps.path(), false);
    QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
}

void tst_MailWebFTP::init()
{
    m_boite = BoiteMessageScriptee::installerNouvelle();
}

QStringList tst_MailWebFTP::FichiersTestLocaux() const
{
    // The test folder is the program's own temporary folder, so a file left by an earlier run
    // would be counted too.
    return QDir(DonnerDossierTemporaire()).entryList({QStringLiteral("testFTPCVL*")}, QDir::Files);
}

void tst_MailWebFTP::adresse_data()
{
    QTest::addColumn<QString>("adresse");
    QTest::addColumn<QString>("hote");
    QTest::addColumn<QString>("dossier");
    QTest::newRow("folder") << "ftp://ftp.example.org/www/news/"
                            << "ftp.example.org"
                            << "www/news";
    QTest::newRow("host alone") << "ftp://ftp.example.org/"
                                << "ftp.example.org"
                                << "";
    QTest::newRow("any case") << "FTP://ftp.example.org/a/"
                              << "ftp.example.org"
                              << "a";
    // Without a scheme nothing is taken for a host: both parts come back empty instead of
    // "ftp.example.org" being guessed.
    QTest::newRow("no slash") << "ftp.example.org"
                              << ""
                              << "";
    QTest::newRow("ftps") << "ftps://ftp.example.org/www/"
                          << "ftp.example.org"
                          << "www";
    QTest::newRow("ftps, any case, host alone") << "FTPS://ftp.example.org/"
                                                << "ftp.example.org"
                                                << "";
}

void tst_MailWebFTP::adresse()
{
    QFETCH(QString, adresse);
    QFETCH(QString, hote);
    QFETCH(QString, dossier);
    const MailWebFTP ftp(adresse, 21, QStringLiteral(" u "), QStringLiteral(" p "));
    QCOMPARE(ftp.Hote(), hote);
    QCOMPARE(ftp.Dossier(), dossier);
    QCOMPARE(ftp.Securise(), adresse.startsWith(QLatin1String("ftps://"), Qt::CaseInsensitive));
}

void tst_MailWebFTP::testFtp_data()
{
    QTest::addColumn<QString>("dossier");
    QTest::addColumn<QString>("motDePasse");
    QTest::addColumn<QString>("cheminWeb");
    QTest::addColumn<bool>("reussi");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("login folder") << ""
                                  << "secret"
                                  << "" << true << QStringList{QStringLiteral("FTP server is validated")};
    // The root keeps its folders from row to row. This row comes before those on "site", so that
    // both levels of "site/news" still have to be created.
    QTest::newRow("missing folder created")
        << "site/news"
        << "secret"
        << "site/news/" << true << QStringList{QStringLiteral("FTP server is validated")};
    QTest::newRow("wrong web address")
        << "site"
        << "secret"
        << "elsewhere/" << false << QStringList{QStringLiteral("Web URL or FTP URL is invalid")};
    QTest::newRow("wrong password") << "site"
                                    << "wrong"
                                    << "site/" << false
                                    << QStringList{QStringLiteral("Unable to connect to FTP")};
}

// Every outcome leaves neither the remote nor the local test file behind.
void tst_MailWebFTP::testFtp()
{
    QFETCH(QString, dossier);
    QFETCH(QString, motDePasse);
    QFETCH(QString, cheminWeb);
    QFETCH(bool, reussi);
    QFETCH(QStringList, messages);
    const QString adresseFtp =
        QStringLiteral("ftp://127.0.0.1/") + (dossier.isEmpty() ? QString() : dossier + QLatin1Char('/'));
    QCOMPARE(TesterFtp(adresseFtp, m_ftp.Port(), QStringLiteral("depot"), motDePasse,
                       m_web.Adresse(false) + QLatin1Char('/') + cheminWeb, true),
             reussi);
    QCOMPARE(m_boite->textes(), messages);
    if (reussi) {
        QCOMPARE(m_boite->affichages().constFirst().titre, QStringLiteral("About"));
        QVERIFY(QFileInfo(QDir(m_ftp.Racine()).filePath(dossier)).isDir());
    }
    QVERIFY(!QFile::exists(QDir(m_ftp.Racine()).filePath(dossier + QStringLiteral("/testCVL.txt"))));
    // Covers the login folder. With an empty dossier the path built just before starts with a
    // slash, which QDir::filePath returns as an absolute path, outside the root.
    QVERIFY(!QFile::exists(QDir(m_ftp.Racine()).filePath(QStringLiteral("testCVL.txt"))));
    QCOMPARE(FichiersTestLocaux(), QStringList());
}

void tst_MailWebFTP::sansMessageDeSucces()
{
    // The same successful case as the "login folder" row, with the last argument false: the result
    // is still true but no box is shown.
    QVERIFY(TesterFtp(QStringLiteral("ftp://127.0.0.1/"), m_ftp.Port(), QStringLiteral("depot"),
                      QStringLiteral("secret"), m_web.Adresse(false) + QLatin1Char('/'), false));
    QCOMPARE(m_boite->textes(), QStringList());
}

void tst_MailWebFTP::testFtps_data()
{
    QTest::addColumn<QString>("adresse");
    QTest::addColumn<bool>("autorites");
    QTest::addColumn<QStringList>("messages");
    const QStringList valide{QStringLiteral("FTP server is validated")};
    QTest::newRow("folder") << "ftps://127.0.0.1/site/news/" << true << valide;
    QTest::newRow("any case, login folder") << "FTPS://127.0.0.1/" << true << valide;
    // The server's certificate is checked: one that nobody vouches for is refused.
    QTest::newRow("certificate not trusted")
        << "ftps://127.0.0.1/site/" << false << QStringList{QStringLiteral("Unable to connect to FTP")};
}

// "ftps://host/folder/" reaches the server over TLS (as the sending client uploads), not a host
// named "ftps:".
void tst_MailWebFTP::testFtps()
{
    QFETCH(QString, adresse);
    QFETCH(bool, autorites);
    QFETCH(QStringList, messages);
    // The server keeps its commands between rows. Without this, the login of an earlier row would
    // make the refused certificate fail its check.
    m_ftps.EffacerCommandes();
    const QString dossier = adresse.section(u'/', 3, -2);
    const bool reussi = messages == QStringList{QStringLiteral("FTP server is validated")};
    QCOMPARE(TesterFtp(adresse, m_ftps.Port(), QStringLiteral("depot"), QStringLiteral("secret"),
                       m_webFtps.Adresse(false) + QLatin1Char('/') +
                           (dossier.isEmpty() ? QString() : dossier + QLatin1Char('/')),
                       true, autorites ? m_ftps.Certificat() : QString()),
             reussi);
    QCOMPARE(m_boite->textes(), messages);
    const QStringList commandes = m_ftps.Commandes();
    if (reussi) {
        QVERIFY2(commandes.contains(QStringLiteral("LOGIN depot")), qPrintable(commandes.join(u' ')));
        QVERIFY2(commandes.contains(QStringLiteral("STOR")), qPrintable(commandes.join(u' ')));
        QVERIFY2(commandes.contains(QStringLiteral("DELE")), qPrintable(commandes.join(u' ')));
        QVERIFY(QFileInfo(QDir(m_racineFtps.path()).filePath(dossier)).isDir());
    } else {
        // The refusal must come before the user name is sent, not merely before the upload.
        QVERIFY(!commandes.contains(QStringLiteral("LOGIN depot")));
    }
    QVERIFY(!QFile::exists(QDir(m_racineFtps.path()).filePath(dossier + QStringLiteral("/testCVL.txt"))));
    QCOMPARE(FichiersTestLocaux(), QStringList());
}

QTEST_GUILESS_MAIN(tst_MailWebFTP)
#include "tst_MailWebFTP.moc"
