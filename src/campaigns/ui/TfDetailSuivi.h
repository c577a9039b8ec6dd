#pragma once

#include "shell/DialogueOkAnnuler.h"

#include <memory>
#include <vector>

class BpRollover;
class ColonnesGrille;
class EmplacementImage;
class ModeleTableDonnees;
class QLabel;
class QLineEdit;
class QTableView;

// The per-recipient results of one campaign (its own "DetStat" table, else its Det_Suivis rows) in
// the data module's paged detail dataset: rows are read as the grid shows them, so a campaign of
// 10^6 recipients opens at once. Sortable by its columns, searchable by address.
class TfDetailSuivi : public DialogueOkAnnuler
{
    Q_OBJECT

public:
    explicit TfDetailSuivi(QWidget* parent = nullptr);
    ~TfDetailSuivi() override;

    // Opens the campaign's detail in tDetSuiviEnvoye; false when the queue asks for a campaign whose
    // table does not exist yet. From the history the table's structure is brought up to date first.
    bool OuvrirDetail(int indiceSuivi, bool depuisFile);
    // Shows the open detail modally, then closes the dataset.
    void AfficherCampagne(int indiceSuivi);
    static QString OrdrePourChamp(const QString& champ);
    // The order the other way round: its first term's direction swapped.
    static QString OrdreInverse(const QString& ordre);
    QString RequeteDetail() const;

    void dbgDetailSuiviTitleClick(int colonne);
    void edRechercheEmailChange();
    void bpOkClick() override { accept(); }
    void bpCancelClick() override { reject(); }
    void FormShow() override;
    void FormHide() override;
    void bpDebutClick();
    void bpPrecedentClick();
    void bpSuivantClick();
    void bpFinClick();

    int NumeroCampagne = 0;
    QString OrdreDetail = QStringLiteral("Email");

    QLabel* lbDossier;
    QLabel* lbMessage;
    QLabel* lbStatus;
    QTableView* dbgDetailSuivi;
    QLabel* affCliquerSurUneColonnePourTrier;
    QLabel* lbNbAffichDetailStats;
    QLineEdit* edRechercheEmail;
    EmplacementImage* bpDebut;
    EmplacementImage* bpPrecedent;
    EmplacementImage* bpSuivant;
    EmplacementImage* bpFin;
    EmplacementImage* bpFermer;

private:
    void Rouvrir();
    void AfficherNombre();
    void MontrerSens();

    int m_colonneTri = -1; // the column of the last sort, clicked again: the other way round
    bool m_triInverse = false;

    std::vector<std::unique_ptr<BpRollover>> m_boutons;

    std::unique_ptr<ModeleTableDonnees> m_modele;
    std::unique_ptr<ColonnesGrille> m_colonnes;
};

// The program's detail dialog while the tracking page lives; null otherwise.
extern TfDetailSuivi* fDetailSuivi;
