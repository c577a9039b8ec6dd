#pragma once

#include "campaigns/RafraichissementsDemandes.h"

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <memory>

class SGBD;

// The demand listener: the program's long-lived worker that takes the sending client's notices
// (DmdInterProcess rows with Destination 2 and this installation's IdNumber) and has the GUI
// thread refresh what they name.
//
// It works on a clone of the program's database object made inside the thread, never on the
// program's own connection. At its start it purges the rows of every installation older than two
// days; then every Intervalle() ms one pass reads the notices: codes 2, 3, 4, 7, 8 and 11 delete all
// rows of the code and run one refresh per pass, code 6 adds its line to the log and is deleted by
// its IdAuto, other codes stay. Refreshes and log lines run on the thread of this object (the GUI
// thread) through blocking queued calls while the listener waits.
//
// A failing pass (statement or refresh) is reported once in the log (a repeat of the same error is
// not) and the next pass retries on a fresh connection; the listener keeps running.
//
// Stopping: requestInterruption() or DemanderArret() wake the pause at once; a pass in progress
// stops between two notices (those not handled stay in the table), and DemanderArret() also stops
// its statement under way on the server, or cuts its connection when the server does not answer.
// ArreterEtAttendre() stops and waits while still serving the listener's pending synchronised call, so it
// cannot deadlock.
class TacheDmdInterProcess : public QThread
{
    Q_OBJECT

public:
    static constexpr int IntervalleParDefautMs = 3000;
    static constexpr int AgeMaxDemandesJours = 2;

    // source: the database object whose clone the thread uses (it must outlive the thread);
    // idNumber: this installation's number. The thread is made, not started (Demarrer).
    TacheDmdInterProcess(const SGBD& source, int idNumber, RafraichissementsDemandes rafraichissements,
                         QObject* parent = nullptr);
    // Stops and waits when still running.
    ~TacheDmdInterProcess() override;

    // The pause between two passes (tests shorten it); set before the start.
    void DefinirIntervalle(int ms) { m_intervalleMs = ms; }
    int Intervalle() const { return m_intervalleMs; }
    // Starts the thread one step below normal priority.
    void Demarrer();
    // Asks the thread to end and wakes its pause; returns at once. Invokable: the window stops the
    // listener by this name without knowing its class.
    Q_INVOKABLE void DemanderArret();
    // Asks the thread to end and waits for it on a local event loop that serves its synchronised
    // calls. Call it from the thread of this object.
    void ArreterEtAttendre();

    // The number of passes completed without error, and of passes that failed (tests, diagnostics).
    int PassesReussies() const { return m_passesReussies.load(); }
    int PassesEchouees() const { return m_passesEchouees.load(); }

Q_SIGNALS:
    // After each pass, from the listener's thread.
    void passeTerminee(bool reussie);

protected:
    void run() override;

private:
    bool ArretDemande() const;
    // Waits for the pause or a stop; false when stopped.
    bool Patienter();
    // One pass on the clone; throws on a database error or on a refresh's error.
    void Passe();
    // Runs an action on the GUI thread and waits; rethrows its error as text.
    void Synchroniser(const std::function<void()>& action);
    void Signaler(const QString& erreur);
    // The clone's connection, which a stop cuts short (its read may wait minutes on a server that
    // does not answer); forgotten with the clone.
    void RetenirConnexion();
    void OublierConnexion();

    const SGBD& m_source;
    const int m_idNumber;
    const RafraichissementsDemandes m_rafraichissements;
    int m_intervalleMs = IntervalleParDefautMs;
    std::unique_ptr<SGBD> m_sgbdTache;
    bool m_purgeFaite = false;
    // The text of the notice 6 being handed to the GUI thread.
    QString m_infosCourantes;
    // The last error reported, so that a failure that repeats pass after pass shows once.
    QString m_derniereErreur;
    std::atomic_bool m_arret{false};
    std::atomic_int m_passesReussies{0};
    std::atomic_int m_passesEchouees{0};
    mutable QMutex m_mutex;
    QWaitCondition m_reveil;
    // Under m_mutex.
    QString m_nomConnexion;
};
