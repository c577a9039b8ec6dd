#pragma once

#include "database/EcransDonnees.h"
#include "shell/CompteOnglet.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QSqlDatabase;
class QTableWidget;
class TableLibelles;
class TfApplication;

// The display object: the data rules and the subsystems call it after they change data whose
// count or state the main window shows; it reads the data module, the database and the
// application state and writes the window's captions and controls. Controls are found by their
// object names among the window's children (pages are built by the layers above): a control that
// does not exist yet is left alone. Main thread only.
class Ihm : public EcransDonnees
{
public:
    // The font at the caret of the HTML editor.
    struct PoliceEditeur
    {
        QString nom;
        int taille = 0; // the editor's HTML font size, used as the size list's item index
    };
    // What belongs to the layers above the shell.
    struct Services
    {
        // The recipient merge of an attachment path for the current recipient (default: unchanged).
        std::function<QString(const QString& chemin)> fusionnerChemin;
        // The font at the caret of the HTML editor; nothing while there is no editor.
        std::function<std::optional<PoliceEditeur>()> policeEditeur;
        // The import wizard re-applies the filter rules of the current import.
        std::function<void()> appliquerFiltresImport;
    };

    explicit Ihm(TfApplication& fenetre);
    ~Ihm() override;
    Ihm(const Ihm&) = delete;
    Ihm& operator=(const Ihm&) = delete;

    Services& DonnerServices() { return m_services; }

    // --- Tab captions: label + " (" + N + ")". The lists' rows are counted off the window's
    // thread (but on an in-memory database): their captions follow when the number comes. ---
    void MajOngletDestinataires() override;
    void MajOngletListeRouge() override;
    void MajOngletListeRougeDossier() override;
    void MajOngletDomainesExclus() override;
    void MajOngletBounces() override;
    void MajOngletFiltrage() override;
    // The last recipient count (-1 until the first call).
    int DernierNombreDestinataires() const { return m_dernierNombreDestinataires; }

    // --- Attachments of the open message for the current recipient: the main window's grid and
    // the preview window's, when they exist. ---
    void AfficherPiecesJointes() override;
    // Its row the user had stays current, else the first.
    void AfficherPiecesJointes(QTableWidget& grille);

    // --- Administrator mode and the workstation. ---
    void MajMenuAdmin() override;
    void MajLibellePoste() override;
    void MajBoutonSuppressionPeriode() override;
    void AfficherPoliceEditeur();

    // --- What the data rules ask of the screens. ---
    void DefinirTableDestinatairesARouvrir(bool aRouvrir) override;
    void AppliquerFiltresImport() override;
    void AfficherNombreChamps(const QString& texte) override;
    void AfficherNombreDetailSuivi(const QString& texte) override;
    // The Yes/No box with the rule's question.
    bool ConfirmerSuppression(const QString& question) override;

    // --- Combo boxes (no display object needed). ---
    // Items: the first item when not empty, then the named column of each row of the query.
    static void RemplirComboRequete(QComboBox& combo, const QString& sql, const QString& colonne,
                                    const QString& premier);
    // The display names of the charset catalogue, in catalogue order.
    static void RemplirComboEncodages(QComboBox& combo);
    // Items: an empty one when asked, then the table's labels in insertion order; then the code is
    // selected (SelectionnerCode).
    static void RemplirComboTableCodes(QComboBox& combo, const TableLibelles& table, qint32 code,
                                       bool premierVide);
    // Selects the code's label; code -1 and a code whose label is not listed select item 0.
    // Nothing when the table is empty.
    static void SelectionnerCode(QComboBox& combo, const TableLibelles& table, qint32 code);

private:
    void RemplirPiecesJointes(QTableWidget& grille);
    void DefinirTitreOnglet(const QString& nomOnglet, const QString& titre);
    // The recipient caption's count and what a change of it calls for.
    void AppliquerNombreDestinataires(int nombre, bool lignesFraiches);
    // The tab's caption "libelle (N)" once `compte` has the rows of `sql` counted.
    void CompterOnglet(CompteOnglet& compte, const QString& nomOnglet, const QString& libelle,
                       const QString& sql);
    template <typename T> T* Controle(const QString& nom) const;

    TfApplication& m_fenetre;
    Services m_services;
    int m_dernierNombreDestinataires = -1;
    CompteOnglet m_compteDestinataires;
    CompteOnglet m_compteListeRouge;
    CompteOnglet m_compteListeRougeDossier;
    CompteOnglet m_compteDomainesExclus;
    CompteOnglet m_compteBounces;
};

// The display object of the main window while it exists; null otherwise.
extern Ihm* ihm;
