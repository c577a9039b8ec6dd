#pragma once

#include <QString>

// Name and key lists of one table. A list is column names joined by "," without blanks around
// the commas; an empty text means none.
class DescTableSQL
{
public:
    DescTableSQL() = default;
    DescTableSQL(const QString& nomTable_, const QString& clePrimaire_ = {}, const QString& listeUnique_ = {},
                 const QString& indexNonUnique1_ = {}, const QString& indexNonUnique2_ = {})
        : nomTable(nomTable_), clePrimaire(clePrimaire_), listeUnique(listeUnique_),
          indexNonUnique1(indexNonUnique1_), indexNonUnique2(indexNonUnique2_)
    {
    }

    QString nomTable;
    QString clePrimaire;
    QString listeUnique;
    QString indexNonUnique1;
    QString indexNonUnique2;
};
