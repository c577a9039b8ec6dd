#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A Python server of the tests (tests/shell/<script>) on 127.0.0.1, over TLS with a self-signed
// certificate for 127.0.0.1 when asked. The script prints its port and appends what it receives
// to the journal given as "--journal".
class ServeurScriptTest
{
public:
    ServeurScriptTest() = default;
    ~ServeurScriptTest();
    // Empty when the server listens; the reason otherwise.
    QString Demarrer(const QString& script, bool tls, const QStringList& arguments);
    int Port() const { return m_port; }
    // The certificate the server shows (TLS only).
    QString Certificat() const { return m_dossier.filePath(QStringLiteral("cert.pem")); }
    // The journal's lines so far.
    QStringList Commandes() const;
    void EffacerCommandes();

private:
    QTemporaryDir m_dossier;
    QProcess m_processus;
    int m_port = 0;
};

// The POP3 or IMAP4 server of the mailbox tests: user "suivi", password "secret".
class ServeurBoiteTest : public ServeurScriptTest
{
public:
    QString Demarrer(bool imap, bool tls, const QStringList& options = {})
    {
        return ServeurScriptTest::Demarrer(
            QStringLiteral("serveur_boite_test.py"), tls,
            QStringList{QStringLiteral("--protocole"),
                        imap ? QStringLiteral("imap") : QStringLiteral("pop3")} +
                options);
    }
};

// The HTTP(S) server of the download tests, serving the files of `racine`.
class ServeurWebTest : public ServeurScriptTest
{
public:
    QString Demarrer(const QString& racine, bool tls)
    {
        return ServeurScriptTest::Demarrer(QStringLiteral("serveur_http_test.py"), tls,
                                           {QStringLiteral("--racine"), racine});
    }
    QString Adresse(bool tls) const
    {
        return QStringLiteral("%1://127.0.0.1:%2")
            .arg(tls ? QStringLiteral("https") : QStringLiteral("http"))
            .arg(Port());
    }
};

// The FTP server over TLS from the first byte (user "depot", password "secret"), serving `racine`.
class ServeurFtpsTest : public ServeurScriptTest
{
public:
    QString Demarrer(const QString& racine)
    {
        return ServeurScriptTest::Demarrer(QStringLiteral("serveur_ftps_test.py"), true,
                                           {QStringLiteral("--racine"), racine});
    }
};

// The HTTP proxy of the tests: tunnels (CONNECT) and forwards plain requests to 127.0.0.1 only;
// Commandes() are the request lines it received ("CONNECT 127.0.0.1:port HTTP/1.1").
class ProxyTest : public ServeurScriptTest
{
public:
    QString Demarrer() { return ServeurScriptTest::Demarrer(QStringLiteral("proxy_test.py"), false, {}); }
};
