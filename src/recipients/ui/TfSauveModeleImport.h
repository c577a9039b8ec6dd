#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QRadioButton;
class SGBD;

// Saves the import wizard's working description as a new template or in place of an existing
// one (which then gets a new number).
class TfSauveModeleImport : public QDialog
{
    Q_OBJECT

public:
    TfSauveModeleImport(SGBD& sgbd, int indiceTravail, QWidget* proprietaire = nullptr);

    void FormShow();
    void bpOkClick();
    void cbModeleExistantChange();
    // The number of the template saved by the last OK; -1 when nothing was saved.
    int IndiceSauve() const { return m_indiceSauve; }

private:
    SGBD& m_sgbd;
    int m_indiceTravail;
    int m_indiceSauve = -1;
    QRadioButton* rbNouveau;
    QRadioButton* rbRemplacer;
    QLineEdit* edNouveauModele;
    QComboBox* cbModeleExistant;
};
