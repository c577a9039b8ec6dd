#include "core/BoiteMessageScriptee.h"
#include "core/FileFct.h"
#include "shell/MailWebFTP.h"
#include "support/ServeurFtpTest.h"
#include "support/ServeurScriptTest.h"

#include <QDir>
#include <QFile>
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

private:
    QStringList FichiersTestLocaux() const;

    ServeurFtpTest m_ftp;
    ServeurWebTest m_web;
    BoiteMessageScriptee* m_boite = nullptr;
};

void tst_MailWebFTP::initTestCase()
{
    QString erreur = m_ftp.Demarrer();
    QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
    erreur = m_web.Demarrer(m_ftp.Racine(), false);
    QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
}

void tst_MailWebFTP::init()
{
    m_boite = BoiteMessageScriptee::installerNouvelle();
}

QStringList tst_MailWebFTP::FichiersTestLocaux() const
{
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
    QTest::newRow("no slash") << "ftp.example.org"
                              << ""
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
    QVERIFY(!QFile::exists(QDir(m_ftp.Racine()).filePath(QStringLiteral("testCVL.txt"))));
    QCOMPARE(FichiersTestLocaux(), QStringList());
}

void tst_MailWebFTP::sansMessageDeSucces()
{
    QVERIFY(TesterFtp(QStringLiteral("ftp://127.0.0.1/"), m_ftp.Port(), QStringLiteral("depot"),
                      QStringLiteral("secret"), m_web.Adresse(false) + QLatin1Char('/'), false));
    QCOMPARE(m_boite->textes(), QStringList());
}

QTEST_GUILESS_MAIN(tst_MailWebFTP)
#include "tst_MailWebFTP.moc"
