#pragma once

#include <QDialog>

class QTableWidget;
class QTableWidgetItem;
class SGBD;
class TfImportTable;

// The import templates: renamed in the list, deleted, loaded into the wizard (which replays its
// steps up to the mapping page) or loaded and launched at once.
class TfModelesImport : public QDialog
{
    Q_OBJECT

public:
    TfModelesImport(SGBD& sgbd, TfImportTable& assistant, QWidget* proprietaire = nullptr);

    void FormShow();
    void BpEffacerClick();
    void bpChargeImportClick();
    void bpLancerImportClick();
    void dbgListeImportTitleClick(int colonne);
    // Loads the current template into the wizard; true when the wizard reached its mapping page.
    bool ChargerModele();
    // The template of the current row; -1 when there is none.
    int IndiceCourant() const;

protected:
    void keyPressEvent(QKeyEvent* evenement) override;
    void showEvent(QShowEvent* evenement) override;
    void hideEvent(QHideEvent* evenement) override;

private:
    void Relire(const QString& ordre);
    void Renommer(QTableWidgetItem* item);
    void Deplacer(int ligne);

    SGBD& m_sgbd;
    TfImportTable& m_assistant;
    QString m_ordre;
    bool m_remplissage = false;
    QTableWidget* dbgListeImport;
};
