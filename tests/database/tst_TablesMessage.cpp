#include "support/CasTablesMessage.h"

#include "database/ChangementDeclare.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/StructureBase.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

// The common cases on SQLite, and those of SQLite's own: no column resize, its query planner, and
// the failures provoked through its refusal to drop an indexed column and through its triggers.
class tst_TablesMessage : public CasTablesMessage
{
    Q_OBJECT

protected:
    BaseSchemaTemporaire::Genre genre() const override { return BaseSchemaTemporaire::Genre::SQLite; }

private Q_SLOTS:
    void tailleInchangeeSurSQLite();
    void ordreAdresseParIndex_data();
    void ordreAdresseParIndex();
    void echecArreteLaSuite();
    void enregistrementToutOuRien();

private:
    // SQLite's plan for a page of `table` in the paged order of its grid.
    QStringList PlanPage(const QString& table, const QString& cle);
};

void tst_TablesMessage::tailleInchangeeSurSQLite()
{
    m_base->DeclarerTable(*m_compteurs, QStringLiteral("Destinataires5"), {{"Nom", 50}});
    QVERIFY(m_tables->SynchroniserTableDestinataires(5, m_base->connexion(), false).Complet());
    m_base->Executer(QStringLiteral("update Det_Structs_Tables set Taille = 80 where [Nom Champ] = 'Nom'"));
    QVERIFY(m_tables->SynchroniserTableDestinataires(5, m_base->connexion(), false).Complet());
    QCOMPARE(m_base->TailleColonne(QStringLiteral("Destinataires5"), QStringLiteral("Nom")), 50);
}

QStringList tst_TablesMessage::PlanPage(const QString& table, const QString& cle)
{
    QSqlQuery requete(m_base->connexion());
    const QString sql = QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM \"%1\" ORDER BY \"Email\", \"%2\" "
                                       "LIMIT 40 OFFSET 5000")
                            .arg(table, cle);
    QStringList etapes;
    if (!requete.exec(sql))
        etapes << requete.lastError().text();
    while (requete.next())
        etapes << requete.value(3).toString();
    return etapes;
}

// The grids page these tables by address then key: on SQLite the address index answers that order
// (no sort of the whole table per page), for a new table and for one made with the older index.
void tst_TablesMessage::ordreAdresseParIndex_data()
{
    QTest::addColumn<int>("genre");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("cle");
    QTest::newRow("recipients") << 0 << QStringLiteral("Destinataires5") << QStringLiteral("Indice Auto");
    QTest::newRow("test recipients") << 1 << QStringLiteral("DestinatairesTest5")
                                     << QStringLiteral("Indice Auto");
    QTest::newRow("campaign detail") << 2 << QStringLiteral("DetStat12") << QStringLiteral("Indice Email");
}

void tst_TablesMessage::ordreAdresseParIndex()
{
    QFETCH(int, genre);
    QFETCH(QString, table);
    QFETCH(QString, cle);
    const auto synchroniser = [&] {
        if (genre == 2)
            m_tables->SynchroniserTableDetStat(12);
        else
            QVERIFY(m_tables->SynchroniserTableDestinataires(5, m_base->connexion(), genre == 1).Complet());
    };
    const auto trie = [&] { return PlanPage(table, cle).filter(QStringLiteral("TEMP B-TREE")); };
    synchroniser();
    QCOMPARE(trie(), QStringList());

    // A table made before the key joined the index.
    const QString nomIndex = table + QStringLiteral("_IndexNonUnique");
    m_base->Executer(QStringLiteral("DROP INDEX [%1]").arg(nomIndex));
    m_base->Executer(QStringLiteral("CREATE INDEX [%1] ON %2 ([Email])").arg(nomIndex, table));
    QVERIFY(!trie().isEmpty());
    synchroniser();
    QCOMPARE(trie(), QStringList());
    QStringList index = LireIndexTable(m_base->sgbd(), m_base->connexion(), table);
    QVERIFY2(index.contains(nomIndex), qPrintable(index.join(u',')));
    QCOMPARE(index.filter(QStringLiteral("IndexNonUnique")).size(), genre == 2 ? 2 : 1);
}

void tst_TablesMessage::echecArreteLaSuite()
{
    m_base->DeclarerTable(*m_compteurs, QStringLiteral("Destinataires5"), {{"Nom", 50}, {"Ancien", 10}});
    QVERIFY(m_tables->SynchroniserTableDestinataires(5, m_base->connexion(), false).Complet());
    // SQLite refuses to drop an indexed column: the drop fails after the addition ran. The user's
    // own change of the columns, in which the table follows the declaration.
    const ChangementDeclare changement;
    m_base->Executer(QStringLiteral("CREATE INDEX IndexAncien ON Destinataires5 ([Ancien])"));
    m_base->Executer(
        QStringLiteral("update Det_Structs_Tables set [Nom Champ] = 'Pays' where [Nom Champ] = 'Ancien'"));
    const TablesMessage::Resultat resultat =
        m_tables->SynchroniserTableDestinataires(5, m_base->connexion(), false);
    QVERIFY(!resultat.erreur.isEmpty());
    QVERIFY(resultat.colonnesRefusees.isEmpty());
    QStringList colonnes = m_base->NomsColonnes(QStringLiteral("Destinataires5"));
    colonnes.sort();
    QCOMPARE(colonnes, (QStringList{"Ancien", "Domaine", "Email", "Indice Auto", "Indice Import",
                                    "Indice Message", "Nom", "Pays"}));
    // Once the obstacle is gone the next call finishes the work.
    m_base->Executer(QStringLiteral("DROP INDEX IndexAncien"));
    QVERIFY(m_tables->SynchroniserTableDestinataires(5, m_base->connexion(), false).Complet());
    QVERIFY(!m_base->NomsColonnes(QStringLiteral("Destinataires5")).contains(QStringLiteral("Ancien")));
}

void tst_TablesMessage::enregistrementToutOuRien()
{
    m_base->Executer(
        QStringLiteral("CREATE TABLE Source ([A] VARCHAR(10), [Boom] VARCHAR(10), [C] VARCHAR(10))"));
    m_base->Executer(
        QStringLiteral("CREATE TRIGGER Refus BEFORE INSERT ON Det_Structs_Tables WHEN NEW.[Nom Champ] = "
                       "'Boom' BEGIN SELECT RAISE(ABORT, 'refused by test'); END"));
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, m_tables->EnregistrerStructureTable(
                                                      m_base->connexion(), QStringLiteral("Source")));
    QCOMPARE(m_base->Valeurs(QStringLiteral("select count(*) from Ent_Structs_Tables")), QStringList{"0"});
    QCOMPARE(m_base->Valeurs(QStringLiteral("select count(*) from Det_Structs_Tables")), QStringList{"0"});
    // The connection is usable afterwards.
    m_base->Executer(QStringLiteral("DROP TRIGGER Refus"));
    QVERIFY(m_tables->EnregistrerStructureTable(m_base->connexion(), QStringLiteral("Source")) > 0);
    QCOMPARE(m_base->Valeurs(QStringLiteral("select count(*) from Det_Structs_Tables")), QStringList{"3"});
}

QTEST_GUILESS_MAIN(tst_TablesMessage)
#include "tst_TablesMessage.moc"
