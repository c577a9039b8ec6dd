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
    // Empty when the server listens; the reason otherwise.
    QString Demarrer();
    int Port() const { return m_port; }
    QString Racine() const { return m_dossier.path(); }

private:
    QTemporaryDir m_dossier;
    QProcess m_processus;
    int m_port = 0;
};
