#pragma once

#include "messages/ui/EditeurHtmlSimple.h"

#include <QStringList>

// A stand-in editor for the table and cell dialogs: holds one table (or none) and one cell, and
// records each table operation with the attributes it saw.
class EditeurTableauFactice : public EditeurHtmlSimple
{
    Q_OBJECT

public:
    using EditeurHtmlSimple::EditeurHtmlSimple;

    // The table and cell at the selection; none when absent.
    bool aTableau = false;
    bool aCellule = false;
    int lignes = 0;
    int colonnes = 0;
    AttributsTableau tableau;
    AttributsCellule cellule;

    struct Appel
    {
        QString operation;
        int lignes = 0;
        int colonnes = 0;
        AttributsTableau table;
        AttributsCellule cellule;
    };
    QList<Appel> appels;
    QStringList Operations() const;

    void InsererTableau(int lignes, int colonnes, const QString& titre) override;
    bool DonnerInfosTableau(int& lignes, int& colonnes, QString& titre) override;
    void AppliquerAttributsTableau() override;
    void ModifierTableau(int lignes, int colonnes, const QString& titre) override;
    bool DonnerAttributsCellule() override;
    void AppliquerAttributsCellule() override;

private:
    void noter(const QString& operation, int l = 0, int c = 0);
};
