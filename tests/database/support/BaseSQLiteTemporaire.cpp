/*
 * Gives database tests an SQLite file of their own and builds catalogue tables in it. The
 * constructor opens the file and records a failure as text instead of throwing, so Erreur() has to
 * be looked at before the other calls. Table creation and free statements both go through Executer
 * on the one SGBD object.
 */
#include "support/BaseSQLiteTemporaire.h"

#include "core/SuperString.h"
#include "database/CatalogueTables.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBDSQLite.h"

#include <QStringList>

BaseSQLiteTemporaire::BaseSQLiteTemporaire() : m_sgbd(std::make_unique<SGBDSQLite>())
{
    if (!m_dossier.isValid())
        m_erreur = QStringLiteral("no temporary folder");
    else if (!m_sgbd->Connecter({}, chemin(), {}, {}))
        m_erreur = QStringLiteral("cannot open ") + chemin();
}

BaseSQLiteTemporaire::~BaseSQLiteTemporaire() = default;

SGBD& BaseSQLiteTemporaire::sgbd()
{
    return *m_sgbd;
}

QSqlDatabase BaseSQLiteTemporaire::connexion() const
{
    return m_sgbd->Connexion();
}

QString BaseSQLiteTemporaire::chemin() const
{
    return m_dossier.filePath(QStringLiteral("email.db"));
}

void BaseSQLiteTemporaire::CreerTableCatalogue(const QString& nomTable)
{
    const TableCatalogue* table = catalogueTables().table(nomTable);
    // A name the catalogue does not know throws before any SQL is built.
    if (!table)
        throw ErreurBaseDeDonnees(QStringLiteral("no catalogue table ") + nomTable);
    QStringList definitions;
    // Set as soon as one column is auto-increment, to leave out the separate key clause: SQLite
    // refuses a table with two primary keys.
    bool autoIncrement = false;
    for (ChampTable champ : table->champs) {
        autoIncrement = autoIncrement || champ.codeType == ChampTable::AutoIncrement;
        definitions.append(champ.ConstruireDefinitionColonne(SGBD::CodeSQLite));
    }
    QString sql =
        QStringLiteral("CREATE TABLE [%1] (%2").arg(table->description.nomTable, definitions.join(u','));
    // An SQLite auto-increment column is its own key.
    if (!table->description.clePrimaire.isEmpty() && !autoIncrement)
        sql += QStringLiteral(",PRIMARY KEY (%1)").arg(EntourerCrochets(table->description.clePrimaire));
    sql += QLatin1Char(')');
    Executer(sql);
}

void BaseSQLiteTemporaire::Executer(const QString& sql)
{
    m_sgbd->ExecuterRequete(sql);
}
