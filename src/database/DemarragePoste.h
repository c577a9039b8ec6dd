#pragma once

#include <QDateTime>

#include <functional>

class SGBD;
class TdmProg;

// The database work of the main window's first show, for this workstation: its settings row, the
// compaction date (and the compaction itself on an Access file), the soft-bounce purge, the shared
// storage, lock and counter objects, the shared datasets, the proxy and messages-folder values of
// the row, the workstation's numbers and tracking server in the application state, and the
// clearing of quit demands left for this installation's sending client; the in-use counters a
// killed program of this workstation left raised are taken back. No widget: the window
// only shows the outcome.
class DemarragePoste
{
public:
    DemarragePoste(SGBD& base, TdmProg& module);

    // Compacts the database file (the window runs it under its progress dialog); only asked on an
    // Access database whose last compaction is due.
    std::function<void()> compacter;

    // The whole start-up: what the window needs before its first paint, then the rest.
    void Executer();
    // The start-up less what the first screen does not show: the window runs the rest after its
    // first paint (`ExecuterApresAffichage`).
    void ExecuterAvantAffichage();
    // The messages of the open message's page and of the chooser's folder (the whole table, twice),
    // and the proxy stored in the row (its look-up may read an auto-configuration script).
    void ExecuterApresAffichage();

    // A compaction is due when more than 9 whole days passed since the last one (wall-clock days,
    // truncated toward zero); never while no date was stored.
    static bool EstCompactageDu(const QDateTime& derniereCompaction, const QDateTime& maintenant);

private:
    void TraiterCompactage();
    void OuvrirDataSets();
    void CompleterParametresPoste();
    void EnregistrerProxy();
    void PublierPoste();
    // The in-use counters an earlier run of this workstation left raised (a killed program).
    void ReprendreCompteurs();

    SGBD& m_base;
    TdmProg& m_module;
};
