#pragma once

#include "database/AttenteServeur.h"

#include <QString>

#include <memory>

class QProcess;

// Shows the wait for a database server in the program "avisAttente" (a FenetreAttenteServeur),
// started beside the running one: the main window's thread is blocked during that wait, and only
// another process can paint meanwhile. Used on the watcher thread only.
class AvisAttenteProcessus : public AttenteServeur::Avis
{
public:
    static constexpr const char* NomProgramme = "avisAttente";

    // `programme`: the notice program; empty: the one beside the running program.
    explicit AvisAttenteProcessus(QString programme = {});
    ~AvisAttenteProcessus() override;

    void Montrer(const QString& texte) override;
    void Masquer() override;
    // The notice process, while one shows (0 otherwise).
    qint64 Processus() const;

private:
    QString m_programme;
    std::unique_ptr<QProcess> m_processus;
};
