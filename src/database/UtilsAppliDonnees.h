#pragma once

#include <QString>

class ChampDonnees;
class DataSet;
class Requete;
class SGBD;

// Application utilities that need the database layer (see core/UtilsAppli.h for the others).

// The first field whose name equals nom, both trimmed and compared without regard to case; null
// (or -1 for a Requete) when none.
ChampDonnees* ChercherChampParNom(const QString& nom, const DataSet& dataset);
int ChercherChampParNom(const QString& nom, const Requete& requete);

// The largest value of the column as an integer: "select MAX([colonne]) as valmax from <table>",
// the table quoted for the kind. 0 when the column holds no value or no row comes back.
// Database errors propagate (ErreurBaseDeDonnees); so does a name that cannot be a column or
// table name ([ ] ` " ' or control characters).
qint32 LireValeurMax(SGBD& sgbd, const QString& table, const QString& colonne);

// Whether the bodies of the dataset's current message row are empty: the files named by the
// columns "Chemin Msg HTML" and "Chemin Msg TXT" (see the path overloads in core/UtilsAppli.h).
bool EstMessageHtmlVide(const DataSet& messages);
bool EstMessageTexteVide(const DataSet& messages);
