/*
 * Each table or cell call first goes through noter, which stores its name, its sizes and the
 * inherited TableAttrs and TableCellAttrs as they stood on entry. The Donner calls then copy the
 * held state into those two members, and the Appliquer calls copy them back.
 */
#include "support/EditeurTableauFactice.h"

QStringList EditeurTableauFactice::Operations() const
{
    QStringList operations;
    for (const Appel& appel : appels)
        operations << appel.operation;
    return operations;
}

void EditeurTableauFactice::noter(const QString& operation, int l, int c)
{
    appels.append({operation, l, c, TableAttrs, TableCellAttrs});
}

void EditeurTableauFactice::InsererTableau(int l, int c, const QString&)
{
    // Recorded only: aTableau, lignes and colonnes stay as the test set them.
    noter(QStringLiteral("InsertTable"), l, c);
}

bool EditeurTableauFactice::DonnerInfosTableau(int& l, int& c, QString& titre)
{
    // Noted before the check, so a query answered with false is listed too.
    noter(QStringLiteral("GetTableInfo"));
    if (!aTableau)
        return false;
    l = lignes;
    c = colonnes;
    titre.clear();
    TableAttrs = tableau;
    return true;
}

void EditeurTableauFactice::AppliquerAttributsTableau()
{
    noter(QStringLiteral("SetTableAttrs"));
    tableau = TableAttrs;
}

void EditeurTableauFactice::ModifierTableau(int l, int c, const QString&)
{
    noter(QStringLiteral("AlterTable"), l, c);
    lignes = l;
    colonnes = c;
}

bool EditeurTableauFactice::DonnerAttributsCellule()
{
    noter(QStringLiteral("GetTableCellAttrs"));
    if (!aCellule)
        return false;
    TableCellAttrs = cellule;
    return true;
}

void EditeurTableauFactice::AppliquerAttributsCellule()
{
    noter(QStringLiteral("SetTableCellAttrs"));
    cellule = TableCellAttrs;
}
