#pragma once

#include "shell/PageApplication.h"

#include <functional>
#include <memory>

class ColonnesGrille;
class EmplacementImage;
class ModeleTableDonnees;
class QComboBox;
class QLabel;
class QTableView;
class TfDetailSuivi;
class TfRapport;
class TfSupSurPeriode;

// The tracking page: the history of ended campaigns, sortable by its columns, filtered by station,
// with deletion of the selected campaigns or of a period.
class TfPageSuivi : public PageApplication
{
    Q_OBJECT

public:
    explicit TfPageSuivi(QWidget* parent = nullptr);
    ~TfPageSuivi() override;

    void AppliquerTextes() override;
    void ConstruireBoutons(std::vector<std::unique_ptr<BpRollover>>& liste) override;
    void Demarrer() override;
    void Entrer() override;
    void Arreter() override;

    void dbgSuivisTitleClick(int colonne);
    void dbgSuivisDblClick();
    void cbFiltrePosteChange();
    void FiltrerHistoriqueParPoste();
    void RemplirFiltrePostes();
    void bpSuppressionSuiviAEnvoyerClick();
    void bpSuppressionMultipleClick();
    // Copies the current campaign's message (the program gives the copy dialog).
    void bpCopierClick();
    std::function<void(int indiceDossier, int indiceMessage, int indiceSuivi)> copierMessageCampagne;
    // The export dialog on the current campaign's tracking results.
    void bpExportClick();
    void bpDebutSuiviAEnvoyerClick();
    void bpPrecedentSuiviAEnvoyerClick();
    void bpSuivantSuiviAEnvoyerClick();
    void bpFinSuiviAEnvoyerClick();
    void bpDetailClick() { dbgSuivisDblClick(); }
    void bpReportClick();
    // The period button shows in administrator mode or while the filter reads this user's station.
    void MajBoutonSuppressionPeriode();
    bool SuppressionPeriodePermise() const;

    // The history statement for a station condition and an order.
    static QString ConstruireSqlHistorique(const QString& filtrePoste, const QString& ordre);
    // The order a column's field gives; empty: unchanged.
    static QString OrdrePourChamp(const QString& champ);

    QString FiltrePosteHistorique;
    QString OrdreHistorique;

    QLabel* affTracabiliteExpeditionsEffectues;
    QTableView* dbgSuivis;
    EmplacementImage* bpDebutSuiviAEnvoyer;
    EmplacementImage* bpPrecedentSuiviAEnvoyer;
    EmplacementImage* bpSuivantSuiviAEnvoyer;
    EmplacementImage* bpFinSuiviAEnvoyer;
    EmplacementImage* bpSuppressionSuiviAEnvoyer;
    EmplacementImage* bpSuppressionMultiple;
    EmplacementImage* bpDetail;
    EmplacementImage* bpReport;
    EmplacementImage* bpCopier;
    EmplacementImage* bpExport;
    QComboBox* cbFiltrePoste;
    TfSupSurPeriode* fSupSurPeriode;
    TfDetailSuivi* fDetailSuivi;
    TfRapport* fRapport;

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    void ConstruireFenetre();
    void BrancherHistorique();
    void RafraichirHistorique();
    // A campaign launched from this window is made current once it ends and the history shows it.
    void MontrerLancee();

    std::unique_ptr<ModeleTableDonnees> m_modele;
    std::unique_ptr<ColonnesGrille> m_colonnes;
    int m_lancee = 0; // the last campaign launched here, until the history shows it
    bool m_montrerPrevu = false;
};
