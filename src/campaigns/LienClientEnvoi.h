#pragma once

#include <QList>
#include <QString>

#include <atomic>

class SGBD;

struct OptionsLienClientEnvoi
{
    // Where the client program lies and where "email.ini" is read; empty: the program folder.
    QString dossierProgramme;
    // The client's file name in dossierProgramme.
    QString nomProgramme;
    // "ConfigSGBD.xml"; empty: FichierConfigSGBD::CheminParDefaut().
    QString cheminConfig;
    // The shutdown checks this many times, pausing between checks, whether the client has quit.
    int nombreVerifications = 20;
    int pauseVerificationMs = 200;
};

// The main window's link to the sending client of this installation: starting it (the client ships
// beside the program; nothing is installed or downloaded) and stopping it at shutdown. The client
// is known by its program file in this installation's folder, so the client of another
// installation, even of the same user and name, is never seen, asked to quit or ended.
class LienClientEnvoi
{
public:
    enum class Demarrage
    {
        DejaLance,       // this installation's client runs: nothing is done
        Demarre,         // settings file written and client started
        ProgrammeAbsent, // settings file written, no client program to start
        EchecConfig,     // the settings file could not be written: the client is not started
        EchecLancement,  // the program exists but could not be started ("Error process" shown)
    };
    enum class Fermeture
    {
        ClientAbsent, // no client of this installation ran: no demand posted
        ClientArrete, // the client quit on the demand
        ClientTermine // it was still running after the wait, or the demand could not be written:
                      // it was ended
    };

    explicit LienClientEnvoi(OptionsLienClientEnvoi options = {});

    const OptionsLienClientEnvoi& Options() const { return m_options; }
    QString CheminProgramme() const;
    QString CheminConfig() const;
    // Whether this installation's client runs.
    bool EstLance() const;
    // Its processes (normally one).
    QList<qint64> Processus() const;
    // The client this link started, while it runs (none when it found one running: another
    // program's, on the same installation, which only its own program stops).
    QList<qint64> ProcessusDemarres() const;
    // The process number of the last client this link started (0: none), whether it runs or not.
    qint64 PidDemarre() const { return m_pidDemarre; }

    // Makes sure the client runs. When none runs: writes "ConfigSGBD.xml" for the database kind
    // (SGBD::Code) from "email.ini", then starts the client with "-l:EN" without waiting. A
    // client already running keeps the file it read. *erreur (plain English) tells why on a failure.
    Demarrage DemarrerClientEnvoi(int codeSGBD, QString* erreur = nullptr);
    // The same for the program's database object (none: nothing is written or started).
    Demarrage DemarrerClientEnvoi();

    // The shutdown's last steps (the caller has stopped the demand listener): while the client this
    // link started runs, posts the quit demand addressed to it, checks up to nombreVerifications
    // times, pausing after each check that still finds it, and then ends it. When the demand cannot
    // be written (database gone), the client is ended at once and the error logged.
    Fermeture PreparerFermeture(SGBD& sgbd, int idNumber);
    // The same on the program's database object for its own installation.
    Fermeture PreparerFermeture();

private:
    OptionsLienClientEnvoi m_options;
    // Written by the start (on the program's client worker), read by the watch on the window's.
    std::atomic<qint64> m_pidDemarre{0};
};
