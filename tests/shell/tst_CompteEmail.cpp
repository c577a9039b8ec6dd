#include "shell/CompteEmail.h"
#include "support/PortFerme.h"
#include "support/ServeurScriptTest.h"

#include <QTest>

class tst_CompteEmail : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void portsParDefaut_data();
    void portsParDefaut();
    void connexion_data();
    void connexion();
    void motDePasseRefuse_data();
    void motDePasseRefuse();
    void certificatNonVerifieRefuse_data();
    void certificatNonVerifieRefuse();
    void imapSansInbox();
    void serveurAbsent();
};

void tst_CompteEmail::portsParDefaut_data()
{
    // Kinds are given as plain numbers here, which pins their values: 0 and 1 are POP3, 2 and 3
    // IMAP4, the odd ones over TLS. Other cases compute from this numbering.
    QTest::addColumn<int>("genre");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("attendu");
    QTest::newRow("POP3 0") << 0 << 0 << 110;
    QTest::newRow("POP3 SSL 0") << 1 << 0 << 995;
    QTest::newRow("IMAP4 0") << 2 << 0 << 143;
    QTest::newRow("IMAP4 SSL 0") << 3 << 0 << 993;
    QTest::newRow("IMAP4 SSL 993") << 3 << 993 << 993;
    // A kind outside 0 to 3 is treated as plain POP3, hence 110.
    QTest::newRow("unknown kind") << 7 << 0 << 110;
    // Port 0 asks for the default; another value is kept even when it is not the usual one for the
    // kind.
    QTest::newRow("given port kept") << 1 << 2995 << 2995;
}

void tst_CompteEmail::portsParDefaut()
{
    QFETCH(int, genre);
    QFETCH(int, port);
    QFETCH(int, attendu);
    const CompteEmail compte(genre, QStringLiteral("127.0.0.1"), port, {}, {});
    QCOMPARE(compte.Port(), attendu);
}

void tst_CompteEmail::connexion_data()
{
    QTest::addColumn<int>("genre");
    QTest::addColumn<QStringList>("attendues");
    // The lists are complete and in order, so one extra command fails the case. The password is
    // expected as asterisks in the server's record.
    QTest::newRow("POP3") << int(CompteEmail::Pop3)
                          << QStringList{QStringLiteral("USER suivi"), QStringLiteral("PASS ****"),
                                         QStringLiteral("NOOP"), QStringLiteral("QUIT")};
    QTest::newRow("POP3 over TLS") << int(CompteEmail::Pop3Ssl)
                                   << QStringList{QStringLiteral("USER suivi"), QStringLiteral("PASS ****"),
                                                  QStringLiteral("NOOP"), QStringLiteral("QUIT")};
    QTest::newRow("IMAP4") << int(CompteEmail::Imap4)
                           << QStringList{QStringLiteral("LOGIN ****"), QStringLiteral("EXAMINE INBOX"),
                                          QStringLiteral("LOGOUT")};
    QTest::newRow("IMAP4 over TLS") << int(CompteEmail::Imap4Ssl)
                                    << QStringList{QStringLiteral("LOGIN ****"),
                                                   QStringLiteral("EXAMINE INBOX"), QStringLiteral("LOGOUT")};
}

// Logged in and, for IMAP4, INBOX opened read-only; never selected for writing nor expunged.
void tst_CompteEmail::connexion()
{
    QFETCH(int, genre);
    QFETCH(QStringList, attendues);
    ServeurBoiteTest serveur;
    // Never connected: it only tells from the kind whether the server must speak IMAP4 and TLS.
    // The server's port is unknown until it has started, so a second account, built with that
    // port, does the connecting.
    CompteEmail compte(genre, QStringLiteral("127.0.0.1"), 0, QStringLiteral("suivi"),
                       QStringLiteral("secret"));
    const QString erreur = serveur.Demarrer(compte.EstImap(), compte.EstTls());
    QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
    CompteEmail reel(genre, QStringLiteral("127.0.0.1"), serveur.Port(), QStringLiteral("suivi"),
                     QStringLiteral("secret"));
    // Makes the server's own certificate acceptable. Without it the TLS rows would end as in
    // certificatNonVerifieRefuse().
    reel.DefinirFichierAutorites(serveur.Certificat());
    QVERIFY2(reel.Connecter(5000), qPrintable(reel.Erreur()));
    QVERIFY(reel.EstConnecte());
    // Must come before the commands are read, since QUIT or LOGOUT is the last one expected.
    reel.Deconnecter();
    QVERIFY(!reel.EstConnecte());

    QStringList commandes = serveur.Commandes();
    // IMAP tags vary: compare without them.
    if (compte.EstImap()) {
        // Keeps what follows the first space: "A1 LOGIN ****" becomes "LOGIN ****".
        for (QString& c : commandes)
            c = c.section(u' ', 1);
    }
    // Capability queries are left out of the comparison. removeAll() matches whole strings, so for
    // IMAP4 it works only once the tags are cut.
    commandes.removeAll(QStringLiteral("CAPA"));
    commandes.removeAll(QStringLiteral("CAPABILITY"));
    QCOMPARE(commandes, attendues);
}

void tst_CompteEmail::motDePasseRefuse_data()
{
    QTest::addColumn<int>("genre");
    QTest::newRow("POP3") << int(CompteEmail::Pop3);
    QTest::newRow("IMAP4 over TLS") << int(CompteEmail::Imap4Ssl);
}

void tst_CompteEmail::motDePasseRefuse()
{
    QFETCH(int, genre);
    ServeurBoiteTest serveur;
    // Follows the numbering of the kinds: 3 gives IMAP4, and 3 % 2 == 1 gives TLS.
    const bool imap = genre >= CompteEmail::Imap4;
    const QString erreur = serveur.Demarrer(imap, genre % 2 == 1);
    QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
    CompteEmail compte(genre, QStringLiteral("127.0.0.1"), serveur.Port(), QStringLiteral("suivi"),
                       QStringLiteral("wrong"));
    // The certificate is accepted here, so the refusal can only come from the password.
    compte.DefinirFichierAutorites(serveur.Certificat());
    QVERIFY(!compte.Connecter(5000));
    QVERIFY(!compte.EstConnecte());
    QVERIFY2(compte.Erreur().contains(QLatin1String("refused the user name or the password")),
             qPrintable(compte.Erreur()));
}

void tst_CompteEmail::certificatNonVerifieRefuse_data()
{
    QTest::addColumn<int>("genre");
    QTest::newRow("POP3 over TLS") << int(CompteEmail::Pop3Ssl);
    QTest::newRow("IMAP4 over TLS") << int(CompteEmail::Imap4Ssl);
}

// A self-signed certificate is not among the system's authorities: refused before any login.
void tst_CompteEmail::certificatNonVerifieRefuse()
{
    QFETCH(int, genre);
    ServeurBoiteTest serveur;
    const QString erreur = serveur.Demarrer(genre == CompteEmail::Imap4Ssl, true);
    QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
    // No authorities file is set, unlike in the other TLS cases; that is the whole difference
    // under test.
    CompteEmail compte(genre, QStringLiteral("127.0.0.1"), serveur.Port(), QStringLiteral("suivi"),
                       QStringLiteral("secret"));
    QVERIFY(!compte.Connecter(5000));
    QVERIFY2(compte.Erreur().startsWith(QLatin1String("The certificate of the server 127.0.0.1:")),
             qPrintable(compte.Erreur()));
    // An empty list passes too: the connection may end before the server reads a single command.
    for (const QString& commande : serveur.Commandes())
        QVERIFY2(!commande.contains(QLatin1String("USER")) && !commande.contains(QLatin1String("LOGIN")),
                 qPrintable(commande));
}

void tst_CompteEmail::imapSansInbox()
{
    ServeurBoiteTest serveur;
    // The option makes the scripted server lack an INBOX, so the right password is given and the
    // failure comes after the login.
    const QString erreur = serveur.Demarrer(true, false, {QStringLiteral("--sans-inbox")});
    QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
    CompteEmail compte(CompteEmail::Imap4, QStringLiteral("127.0.0.1"), serveur.Port(),
                       QStringLiteral("suivi"), QStringLiteral("secret"));
    QVERIFY(!compte.Connecter(5000));
    QCOMPARE(compte.Erreur(),
             QStringLiteral("The server 127.0.0.1:%1 could not open the mailbox INBOX.").arg(serveur.Port()));
}

void tst_CompteEmail::serveurAbsent()
{
    // Held unlistened for the case: refused, never taken by another process meanwhile.
    const PortFerme ferme;
    const int port = ferme.port();
    // Declared after ferme, which holds the port until the end of the case and so through the
    // whole attempt.
    CompteEmail compte(CompteEmail::Pop3, QStringLiteral("127.0.0.1"), port, QStringLiteral("suivi"),
                       QStringLiteral("secret"));
    QVERIFY(!compte.Connecter(5000));
    // The refusal, told apart from the time-out ("did not answer in time") by its text.
    QCOMPARE(compte.Erreur(), QStringLiteral("Could not connect to the server 127.0.0.1:%1.").arg(port));
}

// Creates a QCoreApplication only, so the test needs no display.
QTEST_GUILESS_MAIN(tst_CompteEmail)
#include "tst_CompteEmail.moc"
