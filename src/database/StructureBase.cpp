/*
 * Asks the database's own catalogue for its tables, columns and indexes, and reduces the type
 * names found there to the program's data types. Each reader picks its query by the kind of
 * database, runs it on the connection passed in and walks the rows; a kind without a query throws.
 * SQLite and MySQL types are parsed as declared SQL text, while SQL Server's type name and byte
 * length are first rewritten in that form, so that one parser decides for the three. Nothing is
 * cached: each call reads the catalogue again.
 */
#include "database/StructureBase.h"

#include "database/ErreurBaseDeDonnees.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBD.h"

#include <QRegularExpression>

namespace {
// Takes the column by its position, since its name differs from one catalogue to the next. No row
// gives an empty list.
QStringList LireColonne(SGBD& sgbd, const QSqlDatabase& connexion, const QString& sql, int indice)
{
    RequeteLiberee requete(sgbd.OuvrirRequeteConnexion(connexion, sql));
    QStringList valeurs;
    for (; !requete->Eof(); requete->Suivant())
        valeurs << requete->Texte(indice);
    return valeurs;
}

// Being noreturn, it can close a switch in a function that returns a value, as in
// ListerTablesUtilisateur, without a dummy return after it.
[[noreturn]] void RefuserGenre(const SGBD& sgbd)
{
    throw ErreurBaseDeDonnees(QStringLiteral("The structure of tables cannot be read on a %1 database")
                                  .arg(SGBD::ObtenirNomSGBD(sgbd.CodeSGBD())));
}
} // namespace

TypeDonneeChamp TypeDonneeDepuisTypeSQL(const QString& typeDeclare, int* taille)
{
    // Splits the declaration into a name and the first number in parentheses; a scale and whatever
    // follows are ignored. "VARCHAR(50)" gives VARCHAR and 50, "decimal(10, 2)" gives DECIMAL and
    // 10. The name stops at the first digit, so "datetime2(7)" is read as DATETIME, which leads to
    // the same type.
    static const QRegularExpression forme(
        QStringLiteral(R"(^\s*([A-Za-z_ ]*)(?:\(\s*(-?\d+)\s*(?:,\s*\d+\s*)?\))?)"));
    const QRegularExpressionMatch m = forme.match(typeDeclare);
    const QString nom = m.captured(1).simplified().toUpper();
    const QString parenthese = m.captured(2);
    const int longueur = parenthese.isEmpty() ? 0 : parenthese.toInt();
    // Cleared before the first return, so that the caller gets 0 for each type that is not a sized
    // text, even if its variable held an earlier length.
    if (taille)
        *taille = 0;

    if (nom == QLatin1String("VARCHAR") || nom == QLatin1String("CHAR") || nom == QLatin1String("NVARCHAR") ||
        nom == QLatin1String("NCHAR") || nom == QLatin1String("CHARACTER VARYING") ||
        nom == QLatin1String("CHARACTER") || nom == QLatin1String("VARYING CHARACTER")) {
        // varchar(max) of SQL Server (-1) is a long text.
        if (longueur < 0)
            return TypeDonneeChamp::Memo;
        if (taille)
            *taille = longueur;
        return TypeDonneeChamp::Chaine;
    }
    if (nom == QLatin1String("TEXT") || nom == QLatin1String("NTEXT") || nom == QLatin1String("TINYTEXT") ||
        nom == QLatin1String("MEDIUMTEXT") || nom == QLatin1String("LONGTEXT") ||
        nom == QLatin1String("CLOB") || nom == QLatin1String("MEMO"))
        return TypeDonneeChamp::Memo;
    // Without a width the length is 0, so a bare TINYINT, as SQL Server's catalogue names it,
    // stays a small integer.
    if (nom == QLatin1String("TINYINT"))
        return longueur == 1 ? TypeDonneeChamp::Booleen : TypeDonneeChamp::PetitEntier;
    if (nom == QLatin1String("INT") || nom == QLatin1String("INTEGER") || nom == QLatin1String("MEDIUMINT") ||
        nom == QLatin1String("BIGINT") || nom == QLatin1String("COUNTER") ||
        nom == QLatin1String("INT IDENTITY"))
        return TypeDonneeChamp::Entier;
    if (nom == QLatin1String("SMALLINT"))
        return TypeDonneeChamp::PetitEntier;
    if (nom == QLatin1String("BOOL") || nom == QLatin1String("BOOLEAN") || nom == QLatin1String("BIT") ||
        nom == QLatin1String("YESNO") || nom == QLatin1String("LOGICAL"))
        return TypeDonneeChamp::Booleen;
    if (nom == QLatin1String("FLOAT") || nom == QLatin1String("DOUBLE") || nom == QLatin1String("REAL") ||
        nom == QLatin1String("DOUBLE PRECISION"))
        return TypeDonneeChamp::Reel;
    if (nom == QLatin1String("DECIMAL") || nom == QLatin1String("NUMERIC") || nom == QLatin1String("MONEY") ||
        nom == QLatin1String("SMALLMONEY"))
        return TypeDonneeChamp::BCD;
    if (nom == QLatin1String("DATE") || nom == QLatin1String("DATETIME") ||
        nom == QLatin1String("DATETIME2") || nom == QLatin1String("SMALLDATETIME") ||
        nom == QLatin1String("TIMESTAMP"))
        return TypeDonneeChamp::Horodatage;
    if (nom == QLatin1String("TIME"))
        return TypeDonneeChamp::Heure;
    // An unlisted type is not an error: the column is still reported, with an unknown type and a
    // length of 0.
    return TypeDonneeChamp::Inconnu;
}

// Rebuilds a declaration and hands it to the common parser: nvarchar with 100 bytes becomes
// "nvarchar(50)", a text of 50, while varchar with 100 bytes stays "varchar(100)".
TypeDonneeChamp TypeDonneeDepuisCatalogueSQLServer(const QString& nomType, int longueurOctets, int* taille)
{
    const QString type = nomType.toLower();
    if (taille)
        *taille = 0;
    // Only character types carry a length that matters; a national character takes two bytes and
    // -1 stands for (max).
    if (!type.contains(QLatin1String("char")))
        return TypeDonneeDepuisTypeSQL(type, nullptr);
    int longueur = longueurOctets;
    // The test on the sign keeps -1 whole: halved as an integer it would become 0, and an
    // nvarchar(max) would pass for a text of length 0 instead of a long text.
    if (type.startsWith(QLatin1Char('n')) && longueur > 0)
        longueur /= 2;
    return TypeDonneeDepuisTypeSQL(QStringLiteral("%1(%2)").arg(type).arg(longueur), taille);
}

QList<ColonneExistante> LireColonnesTable(SGBD& sgbd, const QSqlDatabase& connexion, const QString& table)
{
    // The table name is passed as a quoted text value, not as an identifier, because the three
    // catalogues look it up as data. A table that does not exist gives no rows, hence an empty
    // list rather than an exception.
    const QString nom = sgbd.FormaterTexteSQL(table);
    QList<ColonneExistante> colonnes;
    switch (sgbd.CodeSGBD()) {
    case SGBD::CodeSQLite: {
        RequeteLiberee requete(
            sgbd.OuvrirRequeteConnexion(connexion, QStringLiteral("pragma table_info(%1)").arg(nom)));
        for (; !requete->Eof(); requete->Suivant()) {
            ColonneExistante c;
            c.nom = requete->Texte(QStringLiteral("name"));
            c.type = TypeDonneeDepuisTypeSQL(requete->Texte(QStringLiteral("type")), &c.taille);
            colonnes << c;
        }
        break;
    }
    case SGBD::CodeMySQL: {
        // COLUMN_TYPE keeps the display width that tells a BOOL (tinyint(1)) from a small integer.
        RequeteLiberee requete(sgbd.OuvrirRequeteConnexion(
            connexion, QStringLiteral("select COLUMN_NAME, COLUMN_TYPE from information_schema.COLUMNS "
                                      "where TABLE_SCHEMA = DATABASE() and TABLE_NAME = %1 "
                                      "order by ORDINAL_POSITION")
                           .arg(nom)));
        for (; !requete->Eof(); requete->Suivant()) {
            ColonneExistante c;
            c.nom = requete->Texte(0);
            c.type = TypeDonneeDepuisTypeSQL(requete->Texte(1), &c.taille);
            colonnes << c;
        }
        break;
    }
    // The join goes through user_type_id, which matches one type row per column. By
    // system_type_id, nvarchar and sysname share a number, and one column would come out twice.
    case SGBD::CodeSQLServer: {
        RequeteLiberee requete(sgbd.OuvrirRequeteConnexion(
            connexion, QStringLiteral("select c.name, t.name, c.max_length from sys.columns c "
                                      "inner join sys.types t on t.user_type_id = c.user_type_id "
                                      "where c.object_id = OBJECT_ID(%1) order by c.column_id")
                           .arg(nom)));
        for (; !requete->Eof(); requete->Suivant()) {
            ColonneExistante c;
            c.nom = requete->Texte(0);
            c.type =
                TypeDonneeDepuisCatalogueSQLServer(requete->Texte(1), requete->Valeur(2).toInt(), &c.taille);
            colonnes << c;
        }
        break;
    }
    default:
        RefuserGenre(sgbd);
    }
    return colonnes;
}

QStringList LireIndexTable(SGBD& sgbd, const QSqlDatabase& connexion, const QString& table)
{
    const QString nom = sgbd.FormaterTexteSQL(table);
    QStringList noms;
    switch (sgbd.CodeSGBD()) {
    case SGBD::CodeSQLite:
        noms = LireColonne(sgbd, connexion, QStringLiteral("pragma index_list(%1)").arg(nom), 1);
        break;
    case SGBD::CodeMySQL:
        noms = LireColonne(
            sgbd, connexion,
            QStringLiteral("select distinct INDEX_NAME from information_schema.STATISTICS "
                           "where TABLE_SCHEMA = DATABASE() and TABLE_NAME = %1 order by INDEX_NAME")
                .arg(nom),
            0);
        break;
    case SGBD::CodeSQLServer:
        // A table without a clustered index has a row for its heap with a null name, which the
        // condition leaves out.
        noms = LireColonne(sgbd, connexion,
                           QStringLiteral("select name from sys.indexes where object_id = OBJECT_ID(%1) "
                                          "and name is not null order by index_id")
                               .arg(nom),
                           0);
        break;
    default:
        RefuserGenre(sgbd);
    }
    noms.removeDuplicates();
    return noms;
}

QStringList ListerTablesUtilisateur(SGBD& sgbd, const QSqlDatabase& connexion)
{
    switch (sgbd.CodeSGBD()) {
    case SGBD::CodeSQLite:
        // In LIKE an underscore matches any character, so it is escaped: only names that begin
        // with "sqlite_" are left out, and a user table such as "sqlites" stays in the list.
        return LireColonne(sgbd, connexion,
                           QStringLiteral("select name from sqlite_master where type = 'table' "
                                          "and name not like 'sqlite^_%' escape '^' order by name"),
                           0);
    case SGBD::CodeMySQL:
        // The type condition leaves views out, and DATABASE() keeps to the connection's current
        // schema, as information_schema covers the others on the server too.
        return LireColonne(sgbd, connexion,
                           QStringLiteral("select TABLE_NAME from information_schema.TABLES "
                                          "where TABLE_SCHEMA = DATABASE() and TABLE_TYPE = 'BASE TABLE' "
                                          "order by TABLE_NAME"),
                           0);
    case SGBD::CodeSQLServer:
        return LireColonne(
            sgbd, connexion,
            QStringLiteral("select name from sys.tables where is_ms_shipped = 0 order by name"), 0);
    default:
        RefuserGenre(sgbd);
    }
}
