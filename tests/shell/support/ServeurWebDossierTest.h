#pragma once

#include <QProcess>
#include <QString>

// Python's HTTP server on 127.0.0.1 serving the files of a folder (the web side of the FTP test).
class ServeurWebDossierTest
{
public:
    ServeurWebDossierTest() = default;
    ~ServeurWebDossierTest();
    // Empty when the server answers; the reason otherwise.
    QString Demarrer(const QString& dossier);
    QString Adresse(const QString& chemin) const;

private:
    QProcess m_processus;
    int m_port = 0;
};
