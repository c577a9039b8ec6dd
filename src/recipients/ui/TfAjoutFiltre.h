#pragma once

#include "shell/DialogueSaisie.h"

#include <QStringList>

class DataSet;
class QComboBox;
class QLabel;
class QLineEdit;

// A filter rule: field, operator and value. SaisirRegle shows it; the caller reads the three
// controls and writes the rule itself, in `ecriture` when OK must save it before the dialog closes.
// Shared with the import wizard.
class TfAjoutFiltre : public DialogueSaisie
{
    Q_OBJECT

public:
    // The value column of a rule holds 30 characters.
    static constexpr int LongueurValeur = 30;

    explicit TfAjoutFiltre(QWidget* proprietaire = nullptr);

    // True when the dialog closed with OK. `regles` is the rule dataset (its current row is the
    // rule to modify); `filtresMessage` tells the message's own rules, whose field list leaves
    // out the numbering columns and `Domaine`.
    bool SaisirRegle(const QStringList& champs, DataSet* regles, bool modifier, bool filtresMessage = true,
                     Ecriture ecriture = {});
    // A rule held outside a dataset (an import's), shown for modification.
    bool SaisirRegle(const QStringList& champs, const QString& champ, const QString& operateur,
                     const QString& valeur);

    void FormShow() override;

    QLabel* affChamp;
    QLabel* affOperateur;
    QLabel* affValeur;
    QComboBox* cbChamp;
    QComboBox* cbOperateur;
    QLineEdit* edValeur;

private:
    bool Executer(const QStringList& champs, Ecriture ecriture = {});

    QStringList m_champs;
    DataSet* m_regles = nullptr;
    bool m_modifier = false;
    bool m_filtresMessage = true;
    QString m_champ;
    QString m_operateur;
    QString m_valeur;
};
