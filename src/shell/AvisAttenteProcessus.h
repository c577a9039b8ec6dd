#pragma once

#include "database/AttenteServeur.h"

#include <QRect>
#include <QString>

#include <memory>
#include <mutex>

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
    // The notice shown takes the text on its standard input.
    void Changer(const QString& texte) override;
    // The notice process, while one shows (0 otherwise).
    qint64 Processus() const;
    // The main window's frame, which the notice is placed over; set from the window's thread.
    void DefinirCadre(const QRect& cadre);

private:
    QString m_programme;
    mutable std::mutex m_verrouCadre;
    QRect m_cadre;
    std::unique_ptr<QProcess> m_processus;
};
