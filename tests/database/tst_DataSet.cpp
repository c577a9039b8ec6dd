// The dataset's common cases on SQLite, and those of a file database of a million rows: paging,
// its speed, changes and positions in its order (on the server, in its own suite, a smaller table).
// The SQLite object's own connection stays here too.
#include "database/SGBDSQLite.h"
#include "database/dataset/DataSet.h"
#include "database/dataset/DialecteSGBD.h"
#include "support/BaseSQLiteTemporaire.h"
#include "support/CasDataSet.h"
#include "support/TempsProcesseur.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTest>

namespace {

constexpr int grandNombre = 1000000;

} // namespace

class tst_DataSet : public CasDataSet
{
    Q_OBJECT

protected:
    SGBD& Sgbd() override { return m_base.sgbd(); }
    bool GuillemetsNommentUneColonne() const override { return true; }
    int VraiStocke() const override { return -1; }
    QString MotDoublon() const override { return QStringLiteral("UNIQUE"); }
    void CreerTables() override
    {
        Executer(QStringLiteral("DROP TABLE IF EXISTS Clients"));
        Executer(
            QStringLiteral("CREATE TABLE Clients (Id INTEGER PRIMARY KEY AUTOINCREMENT, "
                           "Nom TEXT COLLATE NOCASE NOT NULL UNIQUE, [Type Compte] INTEGER, Montant REAL, "
                           "Actif INTEGER, Creation DATETIME)"));
        Executer(QStringLiteral("DROP TABLE IF EXISTS ListeRouge"));
        Executer(QStringLiteral(
            "CREATE TABLE [ListeRouge] ([Indice] INTEGER NOT NULL PRIMARY KEY, [Email] TEXT NOT NULL, "
            "[IdDossier] INTEGER NOT NULL, [Date] DATETIME, [Indice Import] INTEGER, [Actif] INTEGER "
            "DEFAULT 0, UNIQUE ([Email], [IdDossier]))"));
    }

private Q_SLOTS:
    void initTestCase();

    void connexionDeLObjetSGBD();
    void grandeTablePaginee();
    void grandeTableModifications();
    void pagineAvecOrdre();
    void positionDansLOrdre_data();
    void positionDansLOrdre();
    void pagesParCle_data();
    void pagesParCle();
    void compteApresModification();

private:
    BaseSQLiteTemporaire m_base;
};

void tst_DataSet::initTestCase()
{
    QVERIFY2(m_base.Erreur().isEmpty(), qPrintable(m_base.Erreur()));
    Executer(QStringLiteral("PRAGMA journal_mode=WAL"));
    Executer(QStringLiteral("CREATE TABLE Grand (Id INTEGER PRIMARY KEY, Email TEXT COLLATE NOCASE, "
                            "[Indice Message] INTEGER)"));
    Executer(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
                            "INSERT INTO Grand SELECT x, 'user' || x || '@example.com', x % 7 FROM c")
                 .arg(grandNombre));
    Executer(QStringLiteral("CREATE INDEX GrandEmail ON Grand (Email)"));
}

void tst_DataSet::connexionDeLObjetSGBD()
{
    // The application's object: its closed connection opens at the first need, with the kind's
    // settings, and the dataset writes under its lock.
    QSqlDatabase connexion = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("objet"));
    connexion.setDatabaseName(m_base.chemin());
    {
        SGBDSQLite sgbd(nullptr, connexion, false);
        DataSet dataset;
        dataset.SetDialect(std::make_shared<DialecteSGBD>(sgbd));
        dataset.SetConnection(connexion); // the dialect given stays
        dataset.SetTableName(QStringLiteral("Clients"));
        dataset.Open();
        QVERIFY(connexion.isOpen());
        QCOMPARE(dataset.KeyFields(), QStringList{QStringLiteral("Id")});
        QCOMPARE(dataset.RecordCount(), 5);
        QCOMPARE(Valeur(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        dataset.Edit();
        dataset.FieldByName(QStringLiteral("Creation"))
            .SetAsDateTime(QDateTime(QDate(2027, 2, 3), QTime(4, 5, 6)));
        dataset.FieldByName(QStringLiteral("Actif")).SetAsBoolean(false);
        QVERIFY(sgbd.Verrou().try_lock()); // free again once the statement ran
        sgbd.Verrou().unlock();
        dataset.Post();
        QCOMPARE(Valeur(QStringLiteral("select count(*) from Clients where Creation = %1 and Actif = %2")
                            .arg(sgbd.FormaterDateHeureSQL(QDateTime(QDate(2027, 2, 3), QTime(4, 5, 6))),
                                 sgbd.LiteralFaux()))
                     .toInt(),
                 1);
        dataset.Close();
    }
    connexion.close();
    connexion = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("objet"));
}

void tst_DataSet::grandeTablePaginee()
{
    DataSet dataset(Connexion());
    dataset.SetPaged(true);
    dataset.SetSQL(QStringLiteral("select * from Grand"));
    // Processor time: the clock also counts the other programs of a busy machine. SQLite reads on
    // this process's threads, so its work is all counted.
    qint64 debut = TempsProcesseurMs();
    dataset.Open();
    QStringList premiers;
    for (int i = 0; i < 50; ++i) {
        dataset.WithRow(i, [&] { premiers << dataset.FieldByName(QStringLiteral("Email")).AsString(); });
    }
    const qint64 ouverture = TempsProcesseurMs() - debut;
    QVERIFY(dataset.IsPaged());
    QCOMPARE(dataset.RecordCount(), grandNombre);
    QCOMPARE(premiers.first(), QStringLiteral("user1@example.com"));
    QCOMPARE(premiers.last(), QStringLiteral("user50@example.com"));
    QVERIFY2(dataset.RowsFetched() <= 1000, qPrintable(QString::number(dataset.RowsFetched())));

    debut = TempsProcesseurMs();
    dataset.Last();
    const qint64 dernier = dataset.FieldByName(QStringLiteral("Id")).AsInteger();
    const qint64 fin = TempsProcesseurMs() - debut;
    QCOMPARE(dataset.RecNo(), grandNombre);
    QCOMPARE(dernier, grandNombre);
    dataset.Prior();
    QCOMPARE(dataset.FieldByName(QStringLiteral("Id")).AsInteger(), grandNombre - 1);
    QVERIFY2(dataset.RowsFetched() <= 2000, qPrintable(QString::number(dataset.RowsFetched())));
    // The rows read say what the dataset holds, not what the engine scanned: the yardstick is one
    // read of every row in the same run. A page costs a small part of it (in practice a hundredth).
    debut = TempsProcesseurMs();
    QSqlQuery toutes(Connexion());
    toutes.setForwardOnly(true);
    QVERIFY(toutes.exec(QStringLiteral("select * from Grand")));
    qint64 lues = 0;
    while (toutes.next())
        lues += toutes.value(1).toString().size() > 0;
    const qint64 complete = TempsProcesseurMs() - debut;
    QCOMPARE(lues, qint64(grandNombre));
    QVERIFY2(ouverture * 4 < complete,
             qPrintable(QStringLiteral("open: %1 ms, every row: %2 ms").arg(ouverture).arg(complete)));
    QVERIFY2(fin * 4 < complete,
             qPrintable(QStringLiteral("last: %1 ms, every row: %2 ms").arg(fin).arg(complete)));

    QElapsedTimer chrono;
    chrono.start();
    QVERIFY(dataset.Locate(QStringLiteral("Email"), QStringLiteral("USER765432@"), {true, true}));
    QCOMPARE(dataset.FieldByName(QStringLiteral("Id")).AsInteger(), 765432);
    QCOMPARE(dataset.RecNo(), 765432);
    QVERIFY(!dataset.Locate(QStringLiteral("Email"), QStringLiteral("nobody%"), {true, true}));
    QCOMPARE(dataset.RecNo(), 765432);
    qInfo("open and first rows %lld ms, last row %lld ms, locate %lld ms, rows read %lld, every row %lld ms",
          ouverture, fin, chrono.elapsed(), dataset.RowsFetched(), complete);
    QVERIFY2(dataset.RowsFetched() <= 3000, qPrintable(QString::number(dataset.RowsFetched())));
}

void tst_DataSet::grandeTableModifications()
{
    DataSet dataset(Connexion());
    dataset.SetPaged(true);
    dataset.SetPageSize(100);
    dataset.OnPostError = DataSet::CancelOnError;
    dataset.SetSQL(QStringLiteral("select * from Grand where [Indice Message] = 3"));
    dataset.Open();
    const int nombre = dataset.RecordCount();
    QCOMPARE(nombre,
             static_cast<int>(Valeur("select count(*) from Grand where [Indice Message] = 3").toInt()));
    dataset.SetRecNo(5000);
    const qint64 id = dataset.FieldByName(QStringLiteral("Id")).AsInteger();
    dataset.Edit();
    dataset.FieldByName(QStringLiteral("Email")).SetAsString(QStringLiteral("changed@example.com"));
    dataset.Post();
    QCOMPARE(dataset.RecNo(), 5000);
    QCOMPARE(dataset.FieldByName(QStringLiteral("Email")).AsString(), QStringLiteral("changed@example.com"));
    QCOMPARE(Valeur(QStringLiteral("select Email from Grand where Id = %1").arg(id)).toString(),
             QStringLiteral("changed@example.com"));

    // A new row goes where its key puts it.
    dataset.Append();
    dataset.FieldByName(QStringLiteral("Id")).SetAsInteger(id + 7 * 3 + 1); // between two rows of the query
    dataset.FieldByName(QStringLiteral("Indice Message")).SetAsInteger(3);
    dataset.FieldByName(QStringLiteral("Email")).SetAsString(QStringLiteral("new@example.com"));
    QCOMPARE(dataset.RowCount(), nombre + 1);
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, dataset.Post()); // Id taken by a row of another message
    QCOMPARE(dataset.CurrentState(), DataSet::State::Browse);
    dataset.Append();
    dataset.FieldByName(QStringLiteral("Id")).SetAsInteger(grandNombre + 10);
    dataset.FieldByName(QStringLiteral("Indice Message")).SetAsInteger(3);
    dataset.FieldByName(QStringLiteral("Email")).SetAsString(QStringLiteral("new@example.com"));
    dataset.Post();
    QCOMPARE(dataset.RecordCount(), nombre + 1);
    QCOMPARE(dataset.RecNo(), nombre + 1);
    QCOMPARE(dataset.FieldByName(QStringLiteral("Email")).AsString(), QStringLiteral("new@example.com"));

    dataset.SetRecNo(5000);
    dataset.Delete();
    QCOMPARE(dataset.RecordCount(), nombre);
    QCOMPARE(dataset.RecNo(), 5000);
    QVERIFY(dataset.FieldByName(QStringLiteral("Id")).AsInteger() > id);
    QCOMPARE(Valeur(QStringLiteral("select count(*) from Grand where Id = %1").arg(id)).toInt(), 0);
    QVERIFY2(dataset.RowsFetched() < 2000, qPrintable(QString::number(dataset.RowsFetched())));
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, dataset.SetFiltered(true));
}

void tst_DataSet::pagineAvecOrdre()
{
    DataSet dataset(Connexion());
    dataset.SetPaged(true);
    dataset.SetPageSize(50);
    dataset.SetSQL(
        QStringLiteral("select * from Grand where Id <= 1000 order by [Indice Message] desc, Email"));
    dataset.Open();
    QCOMPARE(dataset.RecordCount(), 1000);
    QCOMPARE(dataset.FieldByName(QStringLiteral("Indice Message")).AsInteger(), 6);
    QCOMPARE(dataset.FieldByName(QStringLiteral("Email")).AsString(),
             Valeur(QStringLiteral(
                        "select Email from Grand where Id <= 1000 and [Indice Message] = 6 order by Email "
                        "limit 1"))
                 .toString());
    QVERIFY(dataset.Locate(QStringLiteral("Id"), 700));
    // Rows with Indice Message 6 come first (142 of them), then 5...; 700 % 7 == 0 comes last.
    QSqlQuery attendu = Executer(QStringLiteral("select Id from Grand where Id <= 1000 "
                                                "order by [Indice Message] desc, Email, Id"));
    int rang = 0;
    while (attendu.next()) {
        ++rang;
        if (attendu.value(0).toInt() == 700)
            break;
    }
    QCOMPARE(dataset.RecNo(), rang);
    dataset.Edit();
    dataset.FieldByName(QStringLiteral("Indice Message")).SetAsInteger(6);
    dataset.Post();
    // The posted row moved with its new order; the cursor followed it.
    QCOMPARE(dataset.FieldByName(QStringLiteral("Id")).AsInteger(), 700);
    QVERIFY(dataset.RecNo() < 150);
    QCOMPARE(dataset.Lookup({QStringLiteral("Id")}, {700}, QStringLiteral("Email")).toString(),
             QStringLiteral("user700@example.com"));
    Executer(QStringLiteral("UPDATE Grand SET [Indice Message] = 0 WHERE Id = 700"));
}

void tst_DataSet::positionDansLOrdre_data()
{
    QTest::addColumn<QString>("ordre");
    QTest::newRow("no order") << QString();
    QTest::newRow("nulls ascending") << "Montant";
    QTest::newRow("nulls descending") << "Montant DESC";
    QTest::newRow("qualified, two columns") << "Clients.[Type Compte] desc, Nom";
    QTest::newRow("mostly nulls") << "Creation asc";
    QTest::newRow("text descending") << "[Nom] desc";
    QTest::newRow("expression") << "abs(Montant) desc, Nom";
}

// Every row located in a paged dataset gets the number its place in the order gives, whether the
// position is counted by comparisons or by numbering the rows.
void tst_DataSet::positionDansLOrdre()
{
    QFETCH(QString, ordre);
    Executer(QStringLiteral("INSERT INTO Clients (Id, Nom, Montant, [Type Compte]) VALUES "
                            "(60, 'Echo', 2.25, 1), (70, 'foxtrot', NULL, NULL), (80, 'Golf', 1.5, 0)"));
    const QString sql = QStringLiteral("select * from Clients") +
                        (ordre.isEmpty() ? QString() : QStringLiteral(" order by ") + ordre);
    DataSet dataset(Connexion());
    dataset.SetPaged(true);
    dataset.SetPageSize(3);
    Ouvrir(dataset, sql);
    QSqlQuery attendu = Executer(
        QString(sql).replace(QLatin1Char('['), QLatin1Char('"')).replace(QLatin1Char(']'), QLatin1Char('"')) +
        (ordre.isEmpty() ? QStringLiteral(" order by Id") : QStringLiteral(", Id")));
    int rang = 0;
    QList<int> ids;
    while (attendu.next()) {
        ++rang;
        const int id = attendu.value(0).toInt();
        ids << id;
        QVERIFY(dataset.Locate(QStringLiteral("Id"), id));
        QCOMPARE(dataset.RecNo(), rang);
        QCOMPARE(dataset.FieldByName(QStringLiteral("Id")).AsInteger(), id);
    }
    QCOMPARE(rang, 8);
    // Counted, the rows are then also told from the end: from the first row, each row near the
    // end is counted from there, the others from the first row.
    QCOMPARE(dataset.RecordCount(), 8);
    for (int i = ids.size() - 1; i >= 0; --i) {
        QVERIFY(dataset.Locate(QStringLiteral("Id"), ids[0]));
        QVERIFY(dataset.Locate(QStringLiteral("Id"), ids[i]));
        QCOMPARE(dataset.RecNo(), i + 1);
    }
    QVERIFY(!dataset.Locate(QStringLiteral("Id"), 999));
    QVERIFY(dataset.Locate(QStringLiteral("Nom"), QStringLiteral("F"), {true, true}));
    QCOMPARE(dataset.FieldByName(QStringLiteral("Id")).AsInteger(), 70);
}

void tst_DataSet::pagesParCle_data()
{
    positionDansLOrdre_data();
}

// Pages of two rows read forward (each from the one before, by key), backward from the end (each
// from the one after, or counted from the end), from a row in the middle and around a located row
// give the rows of the unpaged order, NULLs and descending columns included.
void tst_DataSet::pagesParCle()
{
    QFETCH(QString, ordre);
    Executer(QStringLiteral("INSERT INTO Clients (Id, Nom, Montant, [Type Compte]) VALUES "
                            "(60, 'Echo', 2.25, 1), (70, 'foxtrot', NULL, NULL), (80, 'Golf', 1.5, 0)"));
    const QString sql = QStringLiteral("select * from Clients") +
                        (ordre.isEmpty() ? QString() : QStringLiteral(" order by ") + ordre);
    QSqlQuery attendu = Executer(
        QString(sql).replace(QLatin1Char('['), QLatin1Char('"')).replace(QLatin1Char(']'), QLatin1Char('"')) +
        (ordre.isEmpty() ? QStringLiteral(" order by Id") : QStringLiteral(", Id")));
    QList<int> ordreAttendu;
    while (attendu.next())
        ordreAttendu << attendu.value(0).toInt();
    QCOMPARE(ordreAttendu.size(), 8);
    // `trouver`: a row located first, whose page is then read around it by key.
    const auto lire = [&](const QList<int>& lignes, int trouver = -1) {
        DataSet dataset(Connexion());
        dataset.SetPaged(true);
        dataset.SetPageSize(2);
        Ouvrir(dataset, sql);
        if (trouver >= 0 && !dataset.Locate(QStringLiteral("Id"), trouver))
            return QList<int>();
        QList<int> ids(8, 0);
        for (const int ligne : lignes)
            dataset.WithRow(ligne,
                            [&] { ids[ligne] = dataset.FieldByName(QStringLiteral("Id")).AsInteger(); });
        return ids;
    };
    QCOMPARE(lire({0, 1, 2, 3, 4, 5, 6, 7}), ordreAttendu);
    QCOMPARE(lire({7, 6, 5, 4, 3, 2, 1, 0}), ordreAttendu);
    QCOMPARE(lire({4, 5, 3, 2, 6, 7, 1, 0}), ordreAttendu);
    QCOMPARE(lire({3, 2, 4, 5, 1, 0, 6, 7}, ordreAttendu[4]), ordreAttendu);
    QCOMPARE(lire({6, 7, 5, 4, 3, 2, 1, 0}, ordreAttendu[5]), ordreAttendu);
}

// A posted row keeps the count (or adds its own) while the query selects it, and the rows are
// counted again when it left the selection.
void tst_DataSet::compteApresModification()
{
    DataSet dataset(Connexion());
    dataset.SetPaged(true);
    dataset.SetPageSize(2);
    Ouvrir(dataset, QStringLiteral("select * from Clients where [Type Compte] >= 1 order by Nom"));
    const int avant = dataset.RecordCount();
    QVERIFY(avant >= 2);
    dataset.First();
    const int id = static_cast<int>(dataset.FieldByName(QStringLiteral("Id")).AsInteger());
    dataset.Edit();
    dataset.FieldByName(QStringLiteral("Nom")).SetAsString(QStringLiteral("Zulu"));
    dataset.Post();
    QCOMPARE(dataset.RecordCount(), avant);
    QCOMPARE(dataset.RecNo(), avant);
    QCOMPARE(dataset.FieldByName(QStringLiteral("Id")).AsInteger(), id);
    dataset.Edit();
    dataset.FieldByName(QStringLiteral("Type Compte")).SetAsInteger(0);
    dataset.Post();
    QCOMPARE(dataset.RecordCount(), avant - 1);
    QVERIFY(!dataset.Locate(QStringLiteral("Id"), id));
    // A new row the query selects counts one more, and becomes the current row in its place.
    dataset.Append();
    dataset.FieldByName(QStringLiteral("Id")).SetAsInteger(95);
    dataset.FieldByName(QStringLiteral("Nom")).SetAsString(QStringLiteral("Aardvark"));
    dataset.FieldByName(QStringLiteral("Type Compte")).SetAsInteger(4);
    dataset.Post();
    QCOMPARE(dataset.RecordCount(), avant);
    QCOMPARE(dataset.RecNo(), 1);
    QCOMPARE(dataset.FieldByName(QStringLiteral("Id")).AsInteger(), 95);
}

QTEST_GUILESS_MAIN(tst_DataSet)
#include "tst_DataSet.moc"
