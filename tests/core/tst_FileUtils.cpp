/*
 * Checks how module, data and system folders are worked out, and what is handed to the desktop
 * when a text is opened. The folder functions are tested on fixed paths, which need not exist, and
 * then on the running program. For the opening tests, initTestCase() routes three URL schemes to
 * this object's ouvrir slot, which stores each address in m_ouverts. No real application starts,
 * and the tests compare that list with the address expected.
 */
#include "core/FileUtils.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QTest>
#include <QUrl>

// Qt Test runs private slots only, so ouvrir is public to keep it from being run as a test. It
// must still be a slot taking a QUrl, because QDesktopServices calls it by name.
class tst_FileUtils : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    // Stands in for the desktop: records what it was asked to open.
    void ouvrir(const QUrl& url) { m_ouverts.append(url); }

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void nomEtDossierModule();
    void donnerDossierModule_data();
    void donnerDossierModule();
    void donnerDossierData_data();
    void donnerDossierData();
    void dossierDataDuProgramme();
    void dossierSysteme();
    void ouvrirAvecShell_data();
    void ouvrirAvecShell();
    void ouvrirAvecShellVide();

private:
    QList<QUrl> m_ouverts;
};

void tst_FileUtils::initTestCase()
{
    // Handlers are kept per scheme. A row using another scheme would reach the real desktop unless
    // that scheme is added here and in cleanupTestCase().
    for (const char* schema : {"file", "https", "mailto"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(schema), this, "ouvrir");
}

void tst_FileUtils::cleanupTestCase()
{
    // The handlers refer to this object and must be gone before it is destroyed.
    for (const char* schema : {"file", "https", "mailto"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(schema));
}

void tst_FileUtils::init()
{
    // ouvrirAvecShell compares the whole list with one address, so addresses from an earlier row
    // would make it fail.
    m_ouverts.clear();
}

void tst_FileUtils::nomEtDossierModule()
{
    QCOMPARE(DonnerNomModule(), QCoreApplication::applicationFilePath());
    QCOMPARE(DonnerDossierModule(), QCoreApplication::applicationDirPath() + QLatin1Char('/'));
}

void tst_FileUtils::donnerDossierModule_data()
{
    QTest::addColumn<QString>("nomModule");
    QTest::addColumn<QString>("attendu");
    // Everything up to and including the last slash is kept; an empty name gives an empty folder,
    // not a slash.
    QTest::newRow("installed program") << "/opt/email/application/email"
                                       << "/opt/email/application/";
    QTest::newRow("program in the root") << "/email"
                                         << "/";
    QTest::newRow("unknown") << ""
                             << "";
}

void tst_FileUtils::donnerDossierModule()
{
    QFETCH(QString, nomModule);
    QFETCH(QString, attendu);
    QCOMPARE(DonnerDossierModule(nomModule), attendu);
}

void tst_FileUtils::donnerDossierData_data()
{
    QTest::addColumn<QString>("dossierModule");
    QTest::addColumn<QString>("attendu");
    // The last folder is replaced by data, with or without a final slash, and the result ends with
    // one.
    QTest::newRow("installed program") << "/opt/email/application/"
                                       << "/opt/email/data/";
    QTest::newRow("without final slash") << "/opt/email/application"
                                         << "/opt/email/data/";
    QTest::newRow("case of the root kept") << "/srv/Email Corp/Application/"
                                           << "/srv/Email Corp/data/";
    // The root has no last folder to replace, and what comes out is a relative path.
    QTest::newRow("program in the root") << "/"
                                         << "data/";
}

void tst_FileUtils::donnerDossierData()
{
    QFETCH(QString, dossierModule);
    QFETCH(QString, attendu);
    QCOMPARE(DonnerDossierData(dossierModule), attendu);
}

void tst_FileUtils::dossierDataDuProgramme()
{
    // Same rule worked out through QDir: a program in /x/build/tests gives /x/build/data/.
    QDir racine(QCoreApplication::applicationDirPath());
    QVERIFY(racine.cdUp());
    QCOMPARE(DonnerDossierData(), racine.path() + QStringLiteral("/data/"));
}

void tst_FileUtils::dossierSysteme()
{
    QCOMPARE(DonnerDossierSysteme(), QString());
}

void tst_FileUtils::ouvrirAvecShell_data()
{
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QUrl>("attendu");
    QTest::newRow("file with a blank")
        << "/srv/email/messages/ma page.htm"
        << QUrl::fromLocalFile(QStringLiteral("/srv/email/messages/ma page.htm"));
    // A relative name is resolved against the current folder, which must therefore not change
    // between the filling of this table and the call.
    QTest::newRow("relative file") << "rapport.pdf"
                                   << QUrl::fromLocalFile(
                                          QDir::current().absoluteFilePath(QStringLiteral("rapport.pdf")));
    // The hash belongs to the file name. Parsed as a URL, the text would lose b.htm to the
    // fragment.
    QTest::newRow("file with a hash")
        << "/tmp/a#b.htm" << QUrl::fromLocalFile(QStringLiteral("/tmp/a#b.htm"));
    QTest::newRow("web address") << "https://exemple.fr/page?a=1"
                                 << QUrl(QStringLiteral("https://exemple.fr/page?a=1"));
    QTest::newRow("mail address") << "mailto:contact@exemple.fr"
                                  << QUrl(QStringLiteral("mailto:contact@exemple.fr"));
}

void tst_FileUtils::ouvrirAvecShell()
{
    QFETCH(QString, texte);
    QFETCH(QUrl, attendu);
    QVERIFY(OuvrirAvecShell(texte));
    // Comparing the full list also proves that the address was opened once, not twice.
    QCOMPARE(m_ouverts, QList<QUrl>{attendu});
}

void tst_FileUtils::ouvrirAvecShellVide()
{
    // An empty text is refused before anything reaches the desktop.
    QVERIFY(!OuvrirAvecShell(QString()));
    QVERIFY(m_ouverts.isEmpty());
}

// QDesktopServices belongs to Qt Gui, so this test needs a GUI application object.
QTEST_MAIN(tst_FileUtils)
#include "tst_FileUtils.moc"
