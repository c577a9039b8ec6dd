#pragma once

#include "support/InstallationClient.h"

#include <QString>

#include <memory>

class TdmProg;

// The program as the tracking suites start it: fresh global state with its user, a shared
// database made by the start-up upgrade, and the data module over it.
class ProgrammeTest
{
public:
    ProgrammeTest();
    ~ProgrammeTest();

    // Empty when started; the reason otherwise.
    QString Demarrer(InstallationClient::Genre genre, const QString& utilisateur = QStringLiteral("alice"));
    // The data module first, then the database.
    void Arreter();

    InstallationClient& installation() { return *m_installation; }

private:
    std::unique_ptr<InstallationClient> m_installation;
    std::unique_ptr<TdmProg> m_module;
};
