#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The POP3 or IMAP4 server of the tests (serveur_boite_test.py) on 127.0.0.1, user "suivi",
// password "secret"; over TLS with a self-signed certificate for 127.0.0.1 when asked.
class ServeurBoiteTest
{
public:
    ServeurBoiteTest() = default;
    ~ServeurBoiteTest();
    // Empty when the server listens; the reason otherwise.
    QString Demarrer(bool imap, bool tls, const QStringList& options = {});
    int Port() const { return m_port; }
    // The certificate the server shows (TLS only).
    QString Certificat() const { return m_dossier.filePath(QStringLiteral("cert.pem")); }
    // The commands received so far, passwords masked.
    QStringList Commandes() const;

private:
    QTemporaryDir m_dossier;
    QProcess m_processus;
    int m_port = 0;
};
