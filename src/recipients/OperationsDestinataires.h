#pragma once

#include <QSqlDatabase>
#include <QString>

class SGBD;

// The set statements of the recipient page and of its lists: the last import of a table, the
// delete of every recipient the filter rules select, and the sort statements of the lists.
// Table and column names come from the program or from the declared columns (checked names); any
// other text reaches SQL through the literal functions.
class OperationsDestinataires
{
public:
    explicit OperationsDestinataires(SGBD& sgbd);

    // Returned by ChercherDernierImport when the table holds no imported row.
    static constexpr int AucunImport = -10;

    // The condition that the rows an import wrote into the table meet.
    static QString ConditionImportees(const QString& table);
    // The highest import number of the table's imported rows, restricted by `condition` when it is
    // not empty; AucunImport when there is none.
    int ChercherDernierImport(const QString& table, const QString& condition);
    // Its statement: one value, null when there is none.
    static QString SqlDernierImport(const QString& table, const QString& condition);
    // Deletes the rows of the recipient table that the filter fragment selects (every row when it
    // is empty) on the given connection; the number of rows deleted.
    int SupprimerDestinatairesFiltres(const QSqlDatabase& connexion, const QString& table,
                                      const QString& filtre);
    // Its statement, for a task that runs it.
    static QString SqlSupprimerDestinatairesFiltres(const QString& table, const QString& filtre);

    // Sort statements of the lists (Access-like). The column is a field name of the list's grid;
    // "Message" sorts by message number, "Date" newest first.
    static QString SqlTriListeRouge(int idDossier, const QString& colonne);
    static QString SqlTriDomainesExclus(const QString& colonne);
    static QString SqlTriHardBounces(const QString& colonne);

private:
    static QString OrdreColonne(const QString& colonne);

    SGBD& m_sgbd;
};
