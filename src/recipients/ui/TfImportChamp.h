#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// Asks where one source column of an import goes: a new recipient column, an existing column of
// the target list, or the list's predefined address column.
class TfImportChamp : public QDialog
{
    Q_OBJECT

public:
    explicit TfImportChamp(QWidget* proprietaire = nullptr);

    // Shows the dialog for `source` (modal); the chosen target column, empty on Cancel.
    QString Choisir(int typeImport, const QString& source, const QStringList& ciblesExistantes);

    void bpValidImportChampClick();

private:
    int m_typeImport = 2;
    QLabel* affNomChamp;
    QRadioButton* rbImportNouveauChamp;
    QLineEdit* edNouveauChamp;
    QRadioButton* rbImportChampExistant;
    QComboBox* cbChampExistant;
    QRadioButton* rbImportChamp;
};
