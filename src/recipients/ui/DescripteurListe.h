#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <utility>

class DataSet;

// Everything that tells one exclusion list of the recipient page from another: the names its
// controls are known by, its texts, its rows, and the rules its actions follow (which lock, which
// sending-list guard, how it imports and exports). `OngletListe` does the rest the same way for all.
struct DescripteurListe
{
    enum class Action
    {
        Rafraichir,
        Ajouter,
        Modifier,
        Supprimer,
        SupprimerTout,
        Importer,
        AnnulerImport,
        Exporter
    };
    // The workstation locks a list's set actions may take (one lock serves both remove lists).
    enum class Verrou
    {
        Aucun,
        ListeRouge,
        DomainesExclus
    };

    // --- Object names. ---
    QString nomOnglet;
    QString nomTitre;
    QString nomGrille;
    // The navigation row: bpDebut<suffix>, bpPrecedent<suffix>, bpSuivant<suffix>, bpFin<suffix>.
    QString suffixeNavigation;
    // The action buttons, left to right.
    QList<std::pair<Action, QString>> boutons;
    // The search box and its group; none when empty.
    QString nomGroupeRecherche;
    QString nomRecherche;

    // --- Texts. ---
    QString legende; // the tab's caption until its rows are counted
    QString titre;
    QString questionSupprimerTout;
    QString questionAnnulationImport;

    // --- Rows. ---
    std::function<DataSet&()> dataset;
    QString table;
    // The rows of `table` that are this list; empty for all of them.
    std::function<QString()> condition;
    // The list's statement sorted on a field.
    std::function<QString(const QString& champ)> sqlTri;
    // Recounts the tab's caption.
    std::function<void()> recompter;

    // --- Rules. ---
    Verrou verrou = Verrou::Aucun;
    bool verrouSupprimerTout = false;
    bool verrouImport = false;
    bool verrouAnnulationImport = false;
    // Refusals while any campaign waits in the sending list; empty where the action is allowed.
    QString refusSupprimerToutEnEnvoi;
    QString refusImportEnEnvoi;
    // The undo of an import reloads the grid (else the list's own rules do); an import always does.
    bool rafraichirApresImport = false;
    int modeImport = 0;
    int genreExport = 0;
    // Adds a row (false) or edits the current one (true) through the list's dialog.
    std::function<void(bool modifier)> editer;
};
