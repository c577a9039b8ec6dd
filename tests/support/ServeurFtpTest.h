#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real FTP server on loopback (user "depot", password "secret"), writing into a private folder.
class ServeurFtpTest
{
public:
    ServeurFtpTest() = default;
    ~ServeurFtpTest();
    // Empty when the server listens; the reason otherwise. `permissions`: pyftpdlib's letters
    // ("elradfmwMT", all, when empty).
    QString Demarrer(const QString& permissions = {});
    int Port() const { return m_port; }
    QString Racine() const { return m_dossier.path(); }

private:
    QTemporaryDir m_dossier;
    QProcess m_processus;
    int m_port = 0;
};
