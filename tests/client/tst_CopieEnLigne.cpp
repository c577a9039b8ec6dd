/*
 * Uploads the online copy of a message over FTP and compares the reported result with the files
 * found under the server's root. Each case builds its own SQLite installation, adds one message
 * made by messageEnLigne, then calls MettreAJourCopieEnLigne with number 1. The upload cases start
 * their FTP server first, because its port is written into the message.
 */
#include "client/CopieEnLigne.h"
#include "support/InstallationClient.h"
#include "support/ServeurFtpTest.h"

#include <QFile>
#include <QTest>

class TestCopieEnLigne : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deposeLeCorpsEtSesObjets();
    void mauvaisMotDePasse();
    void sansReglagesFtpRienAFaire_data();
    void sansReglagesFtpRienAFaire();
};

namespace {

// A file that cannot be opened reads as empty, so a missing upload fails the comparison with its
// expected content.
QByteArray lire(const QString& chemin)
{
    QFile fichier(chemin);
    return fichier.open(QIODevice::ReadOnly) ? fichier.readAll() : QByteArray();
}

InstallationClient::MessageTest messageEnLigne(int port, const QString& motDePasse)
{
    InstallationClient::MessageTest message;
    message.titre = QStringLiteral("News");
    message.html = QStringLiteral("<html><body><img src=\"logo.png\"></body></html>");
    // The object's name is the one the HTML's src refers to, so the page and its image belong
    // together.
    message.objets = {{QStringLiteral("logo.png"), QByteArray("PNG-bytes")}};
    message.urlFtp = QStringLiteral("127.0.0.1/site");
    message.portFtp = port;
    message.utilisateurFtp = QStringLiteral("depot");
    message.motDePasseFtp = motDePasse;
    return message;
}

} // namespace

void TestCopieEnLigne::deposeLeCorpsEtSesObjets()
{
    ServeurFtpTest serveur;
    const QString erreur = serveur.Demarrer();
    if (!erreur.isEmpty())
        QFAIL(qPrintable(erreur));
    InstallationClient installation(InstallationClient::Genre::SQLite);
    QVERIFY2(installation.Erreur().isEmpty(), qPrintable(installation.Erreur()));
    installation.AjouterMessage(messageEnLigne(serveur.Port(), QStringLiteral("secret")));

    const ResultatCopieEnLigne resultat = MettreAJourCopieEnLigne(installation.sgbd(), 1);
    QVERIFY2(resultat.reussi, qPrintable(resultat.erreur));
    // The list is compared in order: the body comes first, then its object.
    QCOMPARE(resultat.fichiers, (QStringList{QStringLiteral("msg.html"), QStringLiteral("logo.png")}));
    QCOMPARE(lire(serveur.Racine() + QStringLiteral("/site/1/msg.html")),
             QByteArray("<html><body><img src=\"logo.png\"></body></html>"));
    QCOMPARE(lire(serveur.Racine() + QStringLiteral("/site/1/logo.png")), QByteArray("PNG-bytes"));
}

void TestCopieEnLigne::mauvaisMotDePasse()
{
    ServeurFtpTest serveur;
    const QString erreur = serveur.Demarrer();
    if (!erreur.isEmpty())
        QFAIL(qPrintable(erreur));
    InstallationClient installation(InstallationClient::Genre::SQLite);
    QVERIFY2(installation.Erreur().isEmpty(), qPrintable(installation.Erreur()));
    installation.AjouterMessage(messageEnLigne(serveur.Port(), QStringLiteral("pas-le-bon")));
    const ResultatCopieEnLigne resultat = MettreAJourCopieEnLigne(installation.sgbd(), 1);
    QVERIFY(!resultat.reussi);
    // The body is the first file sent, so a refused login is reported on it.
    QVERIFY(resultat.erreur.startsWith(QStringLiteral("The upload of \"msg.html\" failed")));
    // The error text must not reveal the password that was tried.
    QVERIFY(!resultat.erreur.contains(QStringLiteral("pas-le-bon")));
    QVERIFY(!QFile::exists(serveur.Racine() + QStringLiteral("/site/1/msg.html")));
}

void TestCopieEnLigne::sansReglagesFtpRienAFaire_data()
{
    QTest::addColumn<QString>("adresse");
    QTest::newRow("empty") << QString();
    // What the settings store for an empty address, as typed or normalised.
    QTest::newRow("scheme only") << QStringLiteral("ftp://");
    QTest::newRow("scheme in capitals, blanks") << QStringLiteral(" FTP:// ");
    QTest::newRow("scheme and slash") << QStringLiteral("ftp:///");
    QTest::newRow("ftps scheme only") << QStringLiteral("ftps://");
}

void TestCopieEnLigne::sansReglagesFtpRienAFaire()
{
    QFETCH(QString, adresse);
    InstallationClient installation(InstallationClient::Genre::SQLite);
    QVERIFY2(installation.Erreur().isEmpty(), qPrintable(installation.Erreur()));
    // No server runs here: port 0 and the empty password do not matter, as the address is replaced
    // just below.
    installation.AjouterMessage(messageEnLigne(0, {}));
    installation.Executer(QStringLiteral("update Messages set URLFtp='%1'").arg(adresse));
    const ResultatCopieEnLigne resultat = MettreAJourCopieEnLigne(installation.sgbd(), 1);
    // Having no address is a success with an empty file list, not an error.
    QVERIFY2(resultat.reussi, qPrintable(resultat.erreur));
    QVERIFY(resultat.fichiers.isEmpty());
    // Message 99 does not exist: that must stay a failure, distinct from having nothing to upload.
    QVERIFY(!MettreAJourCopieEnLigne(installation.sgbd(), 99).reussi);
}

QTEST_GUILESS_MAIN(TestCopieEnLigne)
#include "tst_CopieEnLigne.moc"
