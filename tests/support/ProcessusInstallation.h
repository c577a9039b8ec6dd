#pragma once

#include "core/UtilsAppli.h"

#include <QString>

// A test's installation starts its own sending client, in a session of its own that outlives the
// program that started it when that program fails to end it: the suite ends it, so that no client
// of a test keeps running (and holding the test runner's output) after the test.
class ClientsInstallation
{
public:
    explicit ClientsInstallation(QString racine)
        : m_programme(racine + QStringLiteral("/application/cvlClientDesktop"))
    {
    }
    ~ClientsInstallation() { TerminerProcessus(EnCours()); }
    ClientsInstallation(const ClientsInstallation&) = delete;
    ClientsInstallation& operator=(const ClientsInstallation&) = delete;

    // The clients of this installation still running.
    QList<qint64> EnCours() const { return ProcessusDuProgramme(m_programme); }

private:
    QString m_programme;
};
