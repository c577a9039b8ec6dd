#pragma once

#include "support/ProgrammeTest.h"

#include <QObject>

class BoiteMessageScriptee;

// The tracking page on one database kind: a suite derives from it and names the kind. Each case
// has a database of its own, made by the program's upgrade, with four campaigns of two stations.
class CasPageSuivi : public QObject
{
    Q_OBJECT

protected:
    virtual InstallationClient::Genre Genre() const = 0;

private Q_SLOTS:
    void init();
    void cleanup();
    void historique();
    void detail_data();
    void detail();
    void exportHistorique();
    // An export onto a file already there, its question in a real box: Enter keeps the file.
    void exportSurUnFichierExistant();
    void copieCampagne();
    void suppressionSelection();
    void suppressionPeriode();
    // The period's deletion under the progress dialog: done, the history refreshed, or cancelled
    // while another session holds the detail rows (MariaDB), stopped on the server and rolled
    // back; the user told which.
    void suppressionPeriodeTache_data();
    void suppressionPeriodeTache();
    // Three campaigns of the period with many detail rows (EMAIL_LIGNES_TRAVAUX_LONGS in all, 30,000
    // unless told), deleted from the page's button: the time, and the window's longest block
    // meanwhile, short on SQLite.
    void suppressionPeriodeLongue();
    void boutonSuppressionPeriode_data();
    void boutonSuppressionPeriode();
    // The period button of an administrator: the buttons after it stand where a user sees them,
    // and its dialog's delete button reads its caption whole beside its picture.
    void boutonPeriodeAdministrateur();
    void campagneDuClient();
    // Both deletions of the history, their question in a real box: Enter right after the click
    // deletes nothing.
    void entreeNeSupprimeRien_data();
    void entreeNeSupprimeRien();
    // Each grid of the campaigns, refreshed as the program refreshes it, keeps the row the user
    // clicked by its key and its scroll; a row gone leaves the row now at its place current.
    void grillesGardentLaLigne_data();
    void grillesGardentLaLigne();
    // A row clicked, then a key moves the current row: the highlight goes with it, and Detail and
    // Delete both act on that row.
    void ligneEnSurbrillance_data();
    void ligneEnSurbrillance();
    // The detail's grid: a key moves the highlight with the current row, and "<" moves from it.
    void detailEnSurbrillance_data();
    void detailEnSurbrillance();

    // A campaign launched from this window: once it has ended and the history is refreshed by the
    // client's notice, its row is current and highlighted, not the row the user had (a test send's).
    void campagneLanceeCourante();
    // Row 1 clicked, row 3 added with Ctrl and a click: Detail opens the current row, the one
    // clicked last.
    void detailDeLaLigneCourante();
    // The detail's "Email" title clicked: the row the user stood on stays current, the column
    // keeps its width, and a second click reverses the order.
    void triDuDetail();
    // The period dialog is wide enough for its whole title beside the frame's buttons.
    void titrePeriodeEntier();

private:
    ProgrammeTest m_programme;
    BoiteMessageScriptee* m_boite = nullptr;
};
