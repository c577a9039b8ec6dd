/*
 * Builds the SQL text of the recipient lists and runs two of those statements through the shared
 * database object. The static functions return text only, so a statement can be built without an
 * open connection. The import lookup and the filtered delete are the two members that reach the
 * database, each by running what its static builder returns. The sort builders share one helper
 * that turns a grid column into a bracketed order clause.
 */
#include "recipients/OperationsDestinataires.h"

#include "database/ErreurBaseDeDonnees.h"
#include "database/NomColonneSQL.h"
#include "database/Requete.h"
#include "database/SGBD.h"

OperationsDestinataires::OperationsDestinataires(SGBD& sgbd) : m_sgbd(sgbd) {}

QString OperationsDestinataires::ConditionImportees(const QString& table)
{
    // Bounces typed in were once stored with the column's default 0; imports are numbered from 1
    // (the counter's draw), so a 0 there is not an import's.
    if (table.compare(QLatin1String("HardBounces"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("[Indice Import] > 0");
    // The comparison also drops rows whose number is null or negative, so these never count as
    // imported.
    return QStringLiteral("[Indice Import] >= 0");
}

int OperationsDestinataires::ChercherDernierImport(const QString& table, const QString& condition)
{
    // MAX without a grouping gives one row even when nothing matches, with a null in it. Both that
    // null and an empty result end as AucunImport, so -10 can't be confused with a real import
    // number.
    RequeteLiberee requete = m_sgbd.OuvrirRequete(SqlDernierImport(table, condition));
    const QVariant dernier = requete->Eof() ? QVariant() : requete->Valeur(0);
    return dernier.isNull() ? AucunImport : dernier.toInt();
}

QString OperationsDestinataires::SqlDernierImport(const QString& table, const QString& condition)
{
    // The parentheses keep a condition holding an OR in one piece: "a OR b" becomes "... AND (a OR
    // b)", where without them b alone would let in rows that no import wrote.
    const QString suite = condition.isEmpty() ? QString() : QStringLiteral(" AND (%1)").arg(condition);
    return QStringLiteral("SELECT MAX([Indice Import]) FROM [%1] WHERE (%2%3)")
        .arg(table, ConditionImportees(table), suite);
}

QString OperationsDestinataires::SqlSupprimerDestinatairesFiltres(const QString& table, const QString& filtre)
{
    if (!NomColonneSQLAcceptable(table))
        throw ErreurBaseDeDonnees(MessageNomColonneSQLRefuse(table));
    const QString condition = filtre.size() > 1 ? QStringLiteral(" where ") + filtre : QString();
    return QStringLiteral("DELETE FROM [%1] %2 ").arg(table, condition);
}

int OperationsDestinataires::SupprimerDestinatairesFiltres(const QSqlDatabase& connexion,
                                                           const QString& table, const QString& filtre)
{
    return m_sgbd.ExecuterRequeteConnexion(connexion, SqlSupprimerDestinatairesFiltres(table, filtre));
}

QString OperationsDestinataires::OrdreColonne(const QString& colonne)
{
    // The mapping comes before the name check, so the name that is checked is the one that enters
    // the SQL. "Message" gives "[Indice Message]", "Date" gives "[Date] DESC", and another
    // accepted name is only bracketed.
    const QString nom = colonne.compare(QLatin1String("Message"), Qt::CaseInsensitive) == 0
                            ? QStringLiteral("Indice Message")
                            : colonne;
    if (!NomColonneSQLAcceptable(nom))
        throw ErreurBaseDeDonnees(MessageNomColonneSQLRefuse(nom));
    QString ordre = QLatin1Char('[') + nom + QLatin1Char(']');
    if (nom.compare(QLatin1String("Date"), Qt::CaseInsensitive) == 0)
        ordre += QStringLiteral(" DESC");
    return ordre;
}

QString OperationsDestinataires::SqlTriListeRouge(int idDossier, const QString& colonne)
{
    return QStringLiteral("select * from ListeRouge where IdDossier=%1 order by %2")
        .arg(QString::number(idDossier), OrdreColonne(colonne));
}

QString OperationsDestinataires::SqlTriDomainesExclus(const QString& colonne)
{
    return QStringLiteral("select * from ExcludedDomains order by ") + OrdreColonne(colonne);
}

QString OperationsDestinataires::SqlTriHardBounces(const QString& colonne)
{
    return QStringLiteral("select * from HardBounces order by ") + OrdreColonne(colonne);
}
