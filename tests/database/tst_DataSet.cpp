#include "database/SGBDSQLite.h"
#include "database/dataset/Abandon.h"
#include "database/dataset/DataSet.h"
#include "database/dataset/DialecteSGBD.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int grandNombre = 1000000;

} // namespace

class tst_DataSet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void navigation();
    void traductionUneSeuleFois_data();
    void traductionUneSeuleFois();
    void editionEcriteParCle();
    void insertionEcriteAvecCleAutomatique();
    void insertionAuMilieuPuisAnnulation();
    void annulationEdition();
    void suppressionEcriteParCle();
    void editionSurDatasetVideInsere();
    void evenementAbandonne_data();
    void evenementAbandonne();
    void beforePostAnnuleEtAbandonne();
    void onNewRecordAnnuleLInsertion();
    void ordreDesEvenements();
    void changementDeDonnees();
    void textesDesChamps();
    void conversionRefuseeGardeLaValeur();
    void champRequis();
    void champCalcule();
    void champLookup();
    void filtre();
    void indexEnMemoire();
    void locate_data();
    void locate();
    void rafraichirRelocaliseParCle();
    void erreurPostAnnuleEtPropage();
    void erreurPostSansGestionnaireResteEnEdition();
    void ligneSupprimeeAilleurs();
    void jointureEcritSaTable();
    void sourceLigne();
    void connexionDeLObjetSGBD();
    void declarationChampManquant();
    void grandeTablePaginee();
    void grandeTableModifications();
    void pagineAvecOrdre();
    void positionDansLOrdre_data();
    void positionDansLOrdre();
    void pagesParCle_data();
    void pagesParCle();
    void compteApresModification();

private:
    QSqlQuery Executer(const QString& sql);
    QVariant Valeur(const QString& sql);
    void Ouvrir(DataSet& dataset, const QString& sql = QStringLiteral("select * from Clients order by Id"));

    QTemporaryDir m_dossier;
    QSqlDatabase m_base;
};

void tst_DataSet::initTestCase()
{
    QVERIFY(m_dossier.isValid());
    m_base = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst_DataSet"));
    m_base.setDatabaseName(m_dossier.filePath(QStringLiteral("email.db")));
    QVERIFY2(m_base.open(), qPrintable(m_base.lastError().text()));
    Executer(QStringLiteral("PRAGMA journal_mode=WAL"));
    Executer(QStringLiteral("CREATE TABLE Grand (Id INTEGER PRIMARY KEY, Email TEXT COLLATE NOCASE, "
                            "[Indice Message] INTEGER)"));
    Executer(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
                            "INSERT INTO Grand SELECT x, 'user' || x || '@example.com', x % 7 FROM c")
                 .arg(grandNombre));
    Executer(QStringLiteral("CREATE INDEX GrandEmail ON Grand (Email)"));
}

void tst_DataSet::init()
{
    Executer(QStringLiteral("DROP TABLE IF EXISTS Clients"));
    Executer(QStringLiteral("CREATE TABLE Clients (Id INTEGER PRIMARY KEY AUTOINCREMENT, "
                            "Nom TEXT COLLATE NOCASE NOT NULL UNIQUE, [Type Compte] INTEGER, Montant REAL, "
                            "Actif INTEGER, Creation DATETIME)"));
    Executer(
        QStringLiteral("INSERT INTO Clients (Id, Nom, [Type Compte], Montant, Actif, Creation) VALUES "
                       "(10, 'Alpha', 0, 1.5, -1, '2026-01-02 03:04:05'), (20, 'Bravo', 1, 2.25, 0, NULL), "
                       "(30, 'charlie', 2, NULL, -1, NULL), (40, 'Delta', 3, 4, 0, NULL), "
                       "(50, 'O''Brien', NULL, 5, 0, NULL)"));
}

void tst_DataSet::cleanupTestCase()
{
    m_base.close();
    m_base = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("tst_DataSet"));
}

QSqlQuery tst_DataSet::Executer(const QString& sql)
{
    QSqlQuery requete(m_base);
    if (!requete.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(requete.lastError().text()));
    return requete;
}

QVariant tst_DataSet::Valeur(const QString& sql)
{
    QSqlQuery requete = Executer(sql);
    return requete.next() ? requete.value(0) : QVariant();
}

void tst_DataSet::Ouvrir(DataSet& dataset, const QString& sql)
{
    dataset.SetSQL(sql);
    dataset.Open();
}

void tst_DataSet::traductionUneSeuleFois_data()
{
    // Statements as the program writes them; the dataset translates them once on their way.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("valeurs");
    QTest::newRow("quote in a name, bracket in a literal")
        << "select [a\"b] from Guillemets where c = '[x]'" << QStringList{"v"};
    QTest::newRow("function name in a literal")
        << "select [a\"b] from Guillemets where c = 'IIF (Ltd)'" << QStringList{"w"};
    QTest::newRow("quoted name already")
        << "select \"a\"\"b\" from Guillemets order by 1" << QStringList{"v", "w"};
}

void tst_DataSet::traductionUneSeuleFois()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, valeurs);
    Executer(QStringLiteral("DROP TABLE IF EXISTS Guillemets"));
    Executer(QStringLiteral("CREATE TABLE Guillemets (\"a\"\"b\" TEXT, c TEXT)"));
    Executer(QStringLiteral("INSERT INTO Guillemets VALUES ('v', '[x]'), ('w', 'IIF (Ltd)')"));
    DataSet dataset(m_base);
    Ouvrir(dataset, sql);
    QVERIFY(dataset.Active());
    QStringList lues;
    for (dataset.First(); !dataset.Eof(); dataset.Next())
        lues << dataset.Field(0).AsString();
    QCOMPARE(lues, valeurs);
}

void tst_DataSet::navigation()
{
    DataSet dataset(m_base);
    Ouvrir(dataset);
    QCOMPARE(dataset.RecordCount(), 5);
    QCOMPARE(dataset.CurrentState(), DataSet::State::Browse);
    QVERIFY(dataset.Bof());
    QVERIFY(!dataset.Eof());
    QCOMPARE(dataset.RecNo(), 1);
    QCOMPARE(dataset.FieldByName(QStringLiteral("nom")).AsString(), QStringLiteral("Alpha"));

    QStringList noms;
    for (dataset.First(); !dataset.Eof(); dataset.Next())
        noms << dataset.FieldByName(QStringLiteral("Nom")).AsString();
    QCOMPARE(noms, (QStringList{"Alpha", "Bravo", "charlie", "Delta", "O'Brien"}));
    QCOMPARE(dataset.RecNo(), 5);

    dataset.Prior();
    QCOMPARE(dataset.FieldByName(QStringLiteral("Id")).AsInteger(), 40);
    QVERIFY(!dataset.Eof());
    QCOMPARE(dataset.MoveBy(-10), -3);
    QVERIFY(dataset.Bof());
    QCOMPARE(dataset.RecNo(), 1);
    dataset.Last();
    QVERIFY(dataset.Eof());
    QCOMPARE(dataset.RecNo(), 5);
    dataset.SetRecNo(3);
    QCOMPARE(dataset.FieldByName(QStringLiteral("Nom")).AsString(), QStringLiteral("charlie"));
    QCOMPARE(dataset.FieldByName(QStringLiteral("Montant")).IsNull(), true);
    QCOMPARE(dataset.FieldByName(QStringLiteral("Montant")).AsFloat(), 0.0);
    QCOMPARE(dataset.FieldByName(QStringLiteral("Actif")).AsBoolean(), true);
    dataset.First();
    QCOMPARE(dataset.FieldByName(QStringLiteral("Creation")).AsDateTime(),
             QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    QCOMPARE(dataset.FieldByName(QStringLiteral("Montant")).AsString(), QStringLiteral("1.5"));

    DataSet vide(m_base);
    Ouvrir(vide, QStringLiteral("select * from Clients where Id < 0"));
    QVERIFY(vide.Eof() && vide.Bof() && vide.IsEmpty());
    QCOMPARE(vide.RecNo(), 0);
    QVERIFY(vide.FieldByName(QStringLiteral("Nom")).IsNull());
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, vide.Delete());
}

void tst_DataSet::editionEcriteParCle()
{
    DataSet dataset(m_base);
    Ouvrir(dataset);
    dataset.SetRecNo(2);
    dataset.Edit();
    QCOMPARE(dataset.CurrentState(), DataSet::State::Edit);
    dataset.FieldByName(QStringLiteral("Nom")).SetAsString(QStringLiteral("Bravo\nsur deux lignes 'cité'"));
    dataset.FieldByName(QStringLiteral("Montant")).SetAsFloat(0.1);
    dataset.FieldByName(QStringLiteral("Creation"))
        .SetAsDateTime(QDateTime(QDate(2026, 12, 14), QTime(5, 6, 7)));
    QVERIFY(dataset.Modified());
    QCOMPARE(dataset.FieldByName(QStringLiteral("Nom")).OldValue().toString(), QStringLiteral("Bravo"));
    dataset.Post();
    QCOMPARE(dataset.CurrentState(), DataSet::State::Browse);
    QCOMPARE(dataset.RecNo(), 2);
    QCOMPARE(Valeur(QStringLiteral("select Nom from Clients where Id = 20")).toString(),
             QStringLiteral("Bravo\nsur deux lignes 'cité'"));
    QCOMPARE(Valeur(QStringLiteral("select Montant from Clients where Id = 20")).toDouble(), 0.1);
    QCOMPARE(Valeur(QStringLiteral("select Creation from Clients where Id = 20")).toString(),
             QStringLiteral("2026-12-14 05:06:07"));
    // Only the row of the key changed.
    QCOMPARE(Valeur(QStringLiteral("select count(*) from Clients where Montant = 0.1")).toInt(), 1);
    QCOMPARE(Valeur(QStringLiteral("select Nom from Clients where Id = 10")).toString(),
             QStringLiteral("Alpha"));
}

void tst_DataSet::insertionEcriteAvecCleAutomatique()
{
    DataSet dataset(m_base);
    Ouvrir(dataset);
    dataset.Append();
    QCOMPARE(dataset.CurrentState(), DataSet::State::Insert);
    QCOMPARE(dataset.RowCount(), 6);
    QCOMPARE(dataset.RecordCount(), 5);
    dataset.FieldByName(QStringLiteral("Nom")).SetAsString(QStringLiteral("Echo"));
    dataset.FieldByName(QStringLiteral("Type Compte")).SetAsInteger(2);
    dataset.FieldByName(QStringLiteral("Actif")).SetAsBoolean(true);
    dataset.Post();
    QCOMPARE(dataset.RecordCount(), 6);
    QCOMPARE(dataset.RecNo(), 6);
    const qint64 id = dataset.FieldByName(QStringLiteral("Id")).AsInteger();
    QCOMPARE(id, 51);
    QCOMPARE(Valeur(QStringLiteral("select Nom from Clients where Id = 51")).toString(),
             QStringLiteral("Echo"));
    // SQLite's true is -1.
    QCOMPARE(Valeur(QStringLiteral("select Actif from Clients where Id = 51")).toInt(), -1);
    QCOMPARE(Valeur(QStringLiteral("select [Type Compte] from Clients where Id = 51")).toInt(), 2);
}

void tst_DataSet::insertionAuMilieuPuisAnnulation()
{
    DataSet dataset(m_base);
    Ouvrir(dataset);
    dataset.SetRecNo(3);
    dataset.Insert();
    QCOMPARE(dataset.RecNo(), 3);
    QVERIFY(dataset.FieldByName(QStringLiteral("Nom")).IsNull());
    dataset.Cancel();
    QCOMPARE(dataset.CurrentState(), DataSet::State::Browse);
    QCOMPARE(dataset.RecordCount(), 5);
    QCOMPARE(dataset.FieldByName(QStringLiteral("Nom")).AsString(), QStringLiteral("charlie"));

    dataset.Insert();
    dataset.FieldByName(QStringLiteral("Nom")).SetAsString(QStringLiteral("Between"));
    dataset.Post();
    QCOMPARE(dataset.RecNo(), 3);
    dataset.Next();
    QCOMPARE(dataset.FieldByName(QStringLiteral("Nom")).AsString(), QStringLiteral("charlie"));
    QCOMPARE(Valeur(QStringLiteral("select count(*) from Clients")).toInt(), 6);
}

void tst_DataSet::annulationEdition()
{
    DataSet dataset(m_base);
    Ouvrir(dataset);
    dataset.Edit();
    dataset.FieldByName(QStringLiteral("Nom")).SetAsString(QStringLiteral("Changed"));
    QCOMPARE(dataset.FieldByName(QStringLiteral("Nom")).AsString(), QStringLiteral("Changed"));
    dataset.Cancel();
    QCOMPARE(dataset.FieldByName(QStringLiteral("Nom")).AsString(), QStringLiteral("Alpha"));
    QCOMPARE(Valeur(QStringLiteral("select Nom from Clients where Id = 10")).toString(),
             QStringLiteral("Alpha"));
    // Writing outside edit is refused.
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees,
                             dataset.FieldByName(QStringLiteral("Nom")).SetAsString(QStringLiteral("x")));
    // Moving posts a modified edit.
    dataset.Edit();
    dataset.FieldByName(QStringLiteral("Montant")).SetAsFloat(9);
    dataset.Next();
    QCOMPARE(Valeur(QStringLiteral("select Montant from Clients where Id = 10")).toDouble(), 9.0);
}

void tst_DataSet::suppressionEcriteParCle()
{
    DataSet dataset(m_base);
    Ouvrir(dataset);
    dataset.SetRecNo(2);
    dataset.Delete();
    QCOMPARE(dataset.RecordCount(), 4);
    QCOMPARE(dataset.FieldByName(QStringLiteral("Nom")).AsString(), QStringLiteral("charlie"));
    QCOMPARE(Valeur(QStringLiteral("select count(*) from Clients where Id = 20")).toInt(), 0);
    QCOMPARE(Valeur(QStringLiteral("select count(*) from Clients")).toInt(), 4);
    dataset.Last();
    dataset.Delete();
    QCOMPARE(dataset.FieldByName(QStringLiteral("Nom")).AsString(), QStringLiteral("Delta"));
    QCOMPARE(dataset.RecNo(), 3);
}

void tst_DataSet::editionSurDatasetVideInsere()
{
    DataSet dataset(m_base);
    Ouvrir(dataset, QStringLiteral("select * from Clients where Id > 1000"));
    dataset.Edit();
    QCOMPARE(dataset.CurrentState(), DataSet::State::Insert);
    dataset.FieldByName(QStringLiteral("Nom")).SetAsString(QStringLiteral("Foxtrot"));
    dataset.Post();
    QCOMPARE(dataset.RecordCount(), 1);
    QCOMPARE(Valeur(QStringLiteral("select count(*) from Clients where Nom = 'Foxtrot'")).toInt(), 1);
}

void tst_DataSet::evenementAbandonne_data()
{
    QTest::addColumn<QString>("evenement");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<DataSet::State>("etatApres");
    QTest::addColumn<int>("lignesEnBase");
    QTest::addColumn<QString>("nomEnBase"); // of row 10

    QTest::newRow("BeforeInsert") << "BeforeInsert"
                                  << "append" << DataSet::State::Browse << 5 << "Alpha";
    QTest::newRow("OnNewRecord") << "OnNewRecord"
                                 << "append" << DataSet::State::Browse << 5 << "Alpha";
    QTest::newRow("BeforeEdit") << "BeforeEdit"
                                << "edit" << DataSet::State::Browse << 5 << "Alpha";
    QTest::newRow("BeforePost edit") << "BeforePost"
                                     << "edit" << DataSet::State::Edit << 5 << "Alpha";
    QTest::newRow("BeforePost insert") << "BeforePost"
                                       << "append" << DataSet::State::Insert << 5 << "Alpha";
    QTest::newRow("BeforeCancel") << "BeforeCancel"
                                  << "cancel" << DataSet::State::Edit << 5 << "Alpha";
    QTest::newRow("BeforeDelete") << "BeforeDelete"
                                  << "delete" << DataSet::State::Browse << 5 << "Alpha";
    QTest::newRow("BeforeScroll") << "BeforeScroll"
                                  << "next" << DataSet::State::Browse << 5 << "Alpha";
}

void tst_DataSet::evenementAbandonne()
{
    QFETCH(QString, evenement);
    QFETCH(QString, operation);
    QFETCH(DataSet::State, etatApres);
    QFETCH(int, lignesEnBase);
    QFETCH(QString, nomEnBase);

    DataSet dataset(m_base);
    Ouvrir(dataset);
    const DataSet::Event abandon = [](DataSet&) { throw Abandon(); };
    const QHash<QString, DataSet::Event*> evenements{
        {"BeforeInsert", &dataset.BeforeInsert}, {"OnNewRecord", &dataset.OnNewRecord},
        {"BeforeEdit", &dataset.BeforeEdit},     {"BeforePost", &dataset.BeforePost},
        {"BeforeCancel", &dataset.BeforeCancel}, {"BeforeDelete", &dataset.BeforeDelete},
        {"BeforeScroll", &dataset.BeforeScroll}};
    *evenements.value(evenement) = abandon;

    if (operation == QLatin1String("append")) {
        if (evenement == QLatin1String("BeforePost")) {
            dataset.Append();
            dataset.FieldByName(QStringLiteral("Nom")).SetAsString(QStringLiteral("Nouveau"));
            QVERIFY_THROWS_EXCEPTION(Abandon, dataset.Post());
        } else {
            QVERIFY_THROWS_EXCEPTION(Abandon, dataset.Append());
        }
    } else if (operation == QLatin1String("edit")) {
        if (evenement == QLatin1String("BeforePost")) {
            dataset.Edit();
            dataset.FieldByName(QStringLiteral("Nom")).SetAsString(QStringLiteral("Modifie"));
            QVERIFY_THROWS_EXCEPTION(Abandon, dataset.Post());
            QCOMPARE(dataset.FieldByName(QStringLiteral("Nom")).AsString(), QStringLiteral("Modifie"));
        } else {
            QVERIFY_THROWS_EXCEPTION(Abandon, dataset.Edit());
        }
    } else if (operation == QLatin1String("cancel")) {
        dataset.Edit();
        dataset.FieldByName(QStringLiteral("Nom")).SetAsString(QStringLiteral("Modifie"));
        QVERIFY_THROWS_EXCEPTION(Abandon, dataset.Cancel());
    } else if (operation == QLatin1String("delete")) {
        QVERIFY_THROWS_EXCEPTION(Abandon, dataset.Delete());
    } else if (operation == QLatin1String("next")) {
        QVERIFY_THROWS_EXCEPTION(Abandon, dataset.Next());
        QCOMPARE(dataset.RecNo(), 1);
    }
    QCOMPARE(dataset.CurrentState(), etatApres);
    QCOMPARE(Valeur(QStringLiteral("select count(*) from Clients")).toInt(), lignesEnBase);
    QCOMPARE(Valeur(QStringLiteral("select Nom from Clients where Id = 10")).toString(), nomEnBase);
    QCOMPARE(dataset.RecordCount(), 5);
}

void tst_DataSet::beforePostAnnuleEtAbandonne()
{
    // "The edit is cancelled and the post aborted".
    DataSet dataset(m_base);
    Ouvrir(dataset);
    dataset.BeforePost = [](DataSet& ds) {
        if (ds.FieldByName(QStringLiteral("Nom")).AsString() == QLatin1String("Bravo")) {
            ds.Cancel();
            throw Abandon();
        }
    };
    dataset.Edit();
    dataset.FieldByName(QStringLiteral("Nom")).SetAsString(QStringLiteral("Bravo"));
    QVERIFY_THROWS_EXCEPTION(Abandon, dataset.Post());
    QCOMPARE(dataset.CurrentState(), DataSet::State::Browse);
    QCOMPARE(dataset.FieldByName(QStringLiteral("Nom")).AsString(), QStringLiteral("Alpha"));
    QCOMPARE(Valeur(QStringLiteral("select Nom from Clients where Id = 10")).toString(),
             QStringLiteral("Alpha"));
}

void tst_DataSet::onNewRecordAnnuleLInsertion()
{
    DataSet dataset(m_base);
    Ouvrir(dataset);
    dataset.SetRecNo(4);
    int apresInsertion = 0;
    dataset.OnNewRecord = [](DataSet& ds) { ds.Cancel(); };
    dataset.AfterInsert = [&](DataSet&) { ++apresInsertion; };
    dataset.Append();
    QCOMPARE(dataset.CurrentState(), DataSet::State::Browse);
    QCOMPARE(apresInsertion, 0);
    QCOMPARE(dataset.RecNo(), 4);
    QCOMPARE(dataset.RecordCount(), 5);
}

void tst_DataSet::ordreDesEvenements()
{
    DataSet dataset(m_base);
    QStringList journal;
    auto noter = [&journal](const QString& nom) { return [&journal, nom](DataSet&) { journal << nom; }; };
    dataset.BeforeInsert = noter("BeforeInsert");
    dataset.OnNewRecord = [&journal](DataSet& ds) {
        journal << "OnNewRecord";
        ds.FieldByName(QStringLiteral("Type Compte")).SetAsInteger(3);
    };
    dataset.AfterInsert = noter("AfterInsert");
    dataset.BeforePost = noter("BeforePost");
    dataset.AfterPost = noter("AfterPost");
    dataset.BeforeEdit = noter("BeforeEdit");
    dataset.AfterEdit = noter("AfterEdit");
    dataset.BeforeCancel = noter("BeforeCancel");
    dataset.AfterCancel = noter("AfterCancel");
    dataset.BeforeDelete = noter("BeforeDelete");
    dataset.AfterDelete = noter("AfterDelete");
    Ouvrir(dataset);
    dataset.Append();
    QVERIFY(!dataset.Modified()); // defaults of a new row do not count as a change
    QCOMPARE(dataset.FieldByName(QStringLiteral("Type Compte")).AsInteger(), 3);
    dataset.FieldByName(QStringLiteral("Nom")).SetAsString(QStringLiteral("Golf"));
    dataset.Post();
    dataset.Edit();
    dataset.Cancel();
    dataset.Delete();
    QCOMPARE(journal, (QStringList{"BeforeInsert", "OnNewRecord", "AfterInsert", "BeforePost", "AfterPost",
                                   "BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel", "BeforeDelete",
                                   "AfterDelete"}));
    QCOMPARE(Valeur(QStringLiteral("select count(*) from Clients where Nom = 'Golf'")).toInt(), 0);
}

void tst_DataSet::changementDeDonnees()
{
    DataSet dataset(m_base);
    QStringList journal;
    dataset.OnDataChange = [&journal](DataSet& ds, ChampDonnees* champ) {
        journal << (champ ? champ->Name() : QStringLiteral("row %1").arg(ds.RecNo()));
    };
    Ouvrir(dataset);
    dataset.Next();
    dataset.Edit();
    dataset.FieldByName(QStringLiteral("Montant")).SetAsFloat(3);
    dataset.Post();
    dataset.Last();
    QCOMPARE(journal, (QStringList{"row 1", "row 2", "Montant", "row 2", "row 5"}));
}

void tst_DataSet::textesDesChamps()
{
    DataSet dataset(m_base);
    ChampDonnees& type = dataset.AddField(QStringLiteral("Type Compte"));
    static const QStringList textes{"POP", "POPS (SSL)", "IMAP", "IMAP (SSL)"};
    type.OnGetText = [](const ChampDonnees& champ, bool) {
        const qint64 valeur = champ.IsNull() ? 0 : champ.AsInteger();
        return valeur >= 1 && valeur <= 3 ? textes[valeur] : textes[0];
    };
    type.OnSetText = [](ChampDonnees& champ, const QString& texte) {
        const int indice = static_cast<int>(textes.indexOf(texte));
        champ.SetAsInteger(indice >= 0 ? indice : 3);
    };
    Ouvrir(dataset);
    QCOMPARE(&dataset.FieldByName(QStringLiteral("type compte")), &type); // the declared object is bound
    QStringList affiches;
    for (dataset.First(); !dataset.Eof(); dataset.Next())
        affiches << type.DisplayText();
    QCOMPARE(affiches, (QStringList{"POP", "POPS (SSL)", "IMAP", "IMAP (SSL)", "POP"}));
    dataset.First();
    dataset.Edit();
    type.SetText(QStringLiteral("imap"));
    QCOMPARE(type.AsInteger(), 3);
    type.SetText(QStringLiteral("IMAP"));
    dataset.Post();
    QCOMPARE(Valeur(QStringLiteral("select [Type Compte] from Clients where Id = 10")).toInt(), 2);
    // Handlers survive a close and open.
    dataset.Close();
    dataset.Open();
    QCOMPARE(dataset.FieldByName(QStringLiteral("Type Compte")).DisplayText(), QStringLiteral("IMAP"));
}

void tst_DataSet::conversionRefuseeGardeLaValeur()
{
    DataSet dataset(m_base);
    Ouvrir(dataset);
    dataset.Edit();
    ChampDonnees& type = dataset.FieldByName(QStringLiteral("Type Compte"));
    try {
        type.SetText(QStringLiteral("12a"));
        QFAIL("the text was accepted");
    } catch (const ErreurBaseDeDonnees& erreur) {
        QCOMPARE(erreur.Message(),
                 QStringLiteral("'12a' is not a valid integer value for field 'Type Compte'"));
    }
    QCOMPARE(type.AsInteger(), 0);
    type.SetText(QStringLiteral(" 7 "));
    QCOMPARE(type.AsInteger(), 7);
    dataset.FieldByName(QStringLiteral("Montant")).SetText(QStringLiteral("2.5"));
    QCOMPARE(dataset.FieldByName(QStringLiteral("Montant")).AsFloat(), 2.5);
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees,
                             dataset.FieldByName(QStringLiteral("Montant")).SetText("2,5"));
    type.SetText(QString());
    QVERIFY(type.IsNull());
}

void tst_DataSet::champRequis()
{
    DataSet dataset(m_base);
    dataset.AddField(QStringLiteral("Montant")).Required = true;
    Ouvrir(dataset);
    dataset.Append();
    dataset.FieldByName(QStringLiteral("Nom")).SetAsString(QStringLiteral("Hotel"));
    try {
        dataset.Post();
        QFAIL("posted without a required value");
    } catch (const ErreurBaseDeDonnees& erreur) {
        QCOMPARE(erreur.Message(), QStringLiteral("Field 'Montant' must have a value"));
    }
    QCOMPARE(dataset.CurrentState(), DataSet::State::Insert);
    dataset.FieldByName(QStringLiteral("Montant")).SetAsFloat(1);
    dataset.Post();
    QCOMPARE(Valeur(QStringLiteral("select count(*) from Clients where Nom = 'Hotel'")).toInt(), 1);
}

void tst_DataSet::champCalcule()
{
    DataSet dataset(m_base);
    ChampDonnees& taille = dataset.AddCalculatedField(QStringLiteral("Taille"), QMetaType::QString, 10);
    int calculs = 0;
    dataset.OnCalcFields = [&calculs](DataSet& ds) {
        ++calculs;
        const ChampDonnees& montant = ds.FieldByName(QStringLiteral("Montant"));
        ds.FieldByName(QStringLiteral("Taille"))
            .SetAsString(montant.IsNull() ? QStringLiteral("?")
                                          : QString::asprintf("%6.2f Ko", montant.AsFloat()).left(10));
    };
    Ouvrir(dataset);
    QCOMPARE(taille.Kind(), ChampDonnees::Genre::Calcule);
    QCOMPARE(taille.AsString(), QStringLiteral("  1.50 Ko"));
    QCOMPARE(taille.AsString(), QStringLiteral("  1.50 Ko"));
    QCOMPARE(calculs, 1); // once per row
    dataset.SetRecNo(3);
    QCOMPARE(taille.AsString(), QStringLiteral("?"));
    dataset.Edit();
    dataset.FieldByName(QStringLiteral("Montant")).SetAsFloat(12345.678);
    QCOMPARE(taille.AsString(), QStringLiteral("12345.68 K"));
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, taille.SetAsString(QStringLiteral("x")));
    dataset.Post();
    QCOMPARE(taille.AsString(), QStringLiteral("12345.68 K"));
    QVERIFY(dataset.FieldNames().contains(QStringLiteral("Taille")));
    QCOMPARE(Valeur(QStringLiteral("select count(*) from Clients where Montant > 12345")).toInt(), 1);
}

void tst_DataSet::champLookup()
{
    Executer(QStringLiteral("DROP TABLE IF EXISTS Comptes"));
    Executer(QStringLiteral("CREATE TABLE Comptes (Code INTEGER PRIMARY KEY, Libelle TEXT)"));
    Executer(QStringLiteral("INSERT INTO Comptes VALUES (0, 'Zero'), (1, 'One'), (2, 'Two')"));
    DataSet comptes(m_base);
    Ouvrir(comptes, QStringLiteral("select * from Comptes"));
    comptes.SetRecNo(2);
    DataSet dataset(m_base);
    ChampDonnees& libelle = dataset.AddLookupField(
        QStringLiteral("Libelle"), QMetaType::QString,
        {{QStringLiteral("Type Compte")}, &comptes, {QStringLiteral("Code")}, QStringLiteral("Libelle")});
    Ouvrir(dataset);
    QStringList libelles;
    for (dataset.First(); !dataset.Eof(); dataset.Next())
        libelles << libelle.AsString();
    QCOMPARE(libelles, (QStringList{"Zero", "One", "Two", "", ""}));
    QCOMPARE(comptes.RecNo(), 2); // the source did not move
    QVERIFY(libelle.ReadOnly);
    dataset.First();
    dataset.Edit();
    dataset.FieldByName(QStringLiteral("Type Compte")).SetAsInteger(2);
    QCOMPARE(libelle.AsString(), QStringLiteral("Two"));
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, libelle.SetAsString(QStringLiteral("x")));
    dataset.Cancel();
    QCOMPARE(comptes.Lookup({QStringLiteral("Libelle")}, {QStringLiteral("two")}, QStringLiteral("Code")),
             QVariant());
    QCOMPARE(
        comptes.Lookup({QStringLiteral("Libelle")}, {QStringLiteral("Two")}, QStringLiteral("Code")).toInt(),
        2);
}

void tst_DataSet::filtre()
{
    DataSet dataset(m_base);
    dataset.SetFilter([](const DataSet& ds) { return ds.FieldByName(QStringLiteral("Actif")).AsBoolean(); });
    dataset.SetFiltered(true);
    Ouvrir(dataset);
    QCOMPARE(dataset.RecordCount(), 2);
    QCOMPARE(dataset.FieldByName(QStringLiteral("Id")).AsInteger(), 10);
    dataset.Next();
    QCOMPARE(dataset.FieldByName(QStringLiteral("Id")).AsInteger(), 30);
    dataset.SetFiltered(false);
    QCOMPARE(dataset.RecordCount(), 5);
    QCOMPARE(dataset.FieldByName(QStringLiteral("Id")).AsInteger(), 30); // stays on its row
    dataset.SetFilter(
        [](const DataSet& ds) { return ds.FieldByName(QStringLiteral("Id")).AsInteger() >= 30; });
    dataset.SetFiltered(true);
    QCOMPARE(dataset.RecordCount(), 3);
    // A posted row that no longer passes leaves the view.
    dataset.First();
    dataset.Edit();
    dataset.FieldByName(QStringLiteral("Id")).SetAsInteger(5);
    dataset.Post();
    QCOMPARE(dataset.RecordCount(), 2);
    QCOMPARE(dataset.FieldByName(QStringLiteral("Id")).AsInteger(), 40);
    QCOMPARE(Valeur(QStringLiteral("select Nom from Clients where Id = 5")).toString(),
             QStringLiteral("charlie"));
    // Refresh keeps the filter.
    dataset.Refresh();
    QCOMPARE(dataset.RecordCount(), 2);
    QCOMPARE(dataset.FieldByName(QStringLiteral("Id")).AsInteger(), 40);
}

void tst_DataSet::indexEnMemoire()
{
    DataSet dataset(m_base);
    dataset.SetIndexFieldNames({QStringLiteral("Nom")});
    Ouvrir(dataset, QStringLiteral("select * from Clients"));
    auto noms = [&dataset] {
        QStringList liste;
        for (int i = 0; i < dataset.RecordCount(); ++i)
            dataset.WithRow(i, [&] { liste << dataset.FieldByName(QStringLiteral("Nom")).AsString(); });
        return liste;
    };
    QCOMPARE(noms(), (QStringList{"Alpha", "Bravo", "charlie", "Delta", "O'Brien"}));
    dataset.SetRecNo(2);
    dataset.Edit();
    dataset.FieldByName(QStringLiteral("Nom")).SetAsString(QStringLiteral("Zulu"));
    dataset.Post();
    QCOMPARE(noms(), (QStringList{"Alpha", "charlie", "Delta", "O'Brien", "Zulu"}));
    QCOMPARE(dataset.RecNo(), 5); // the cursor followed the row
    dataset.Append();
    dataset.FieldByName(QStringLiteral("Nom")).SetAsString(QStringLiteral("bingo"));
    dataset.Post();
    QCOMPARE(dataset.RecNo(), 2);
    dataset.SetIndexFieldNames({QStringLiteral("Montant"), QStringLiteral("Id")});
    QCOMPARE(dataset.FieldByName(QStringLiteral("Nom")).AsString(), QStringLiteral("bingo"));
    // Null amounts first, then by Id: charlie (30) before bingo (51).
    QCOMPARE(noms().mid(0, 2), (QStringList{"charlie", "bingo"}));
    QCOMPARE(dataset.RecNo(), 2);
    QCOMPARE(noms().last(), QStringLiteral("O'Brien"));
    dataset.SetIndexFieldNames({});
    QCOMPARE(noms().first(), QStringLiteral("Alpha"));
}

void tst_DataSet::locate_data()
{
    QTest::addColumn<QString>("champ");
    QTest::addColumn<QVariant>("valeur");
    QTest::addColumn<bool>("partiel");
    QTest::addColumn<bool>("sansCasse");
    QTest::addColumn<int>("idTrouve"); // 0: not found, the cursor stays on 40

    QTest::newRow("exact") << "Nom" << QVariant("Bravo") << false << false << 20;
    QTest::newRow("exact, other case") << "Nom" << QVariant("bravo") << false << false << 0;
    QTest::newRow("case-insensitive") << "Nom" << QVariant("CHARLIE") << false << true << 30;
    QTest::newRow("partial") << "Nom" << QVariant("Del") << true << false << 40;
    QTest::newRow("partial, other case") << "Nom" << QVariant("del") << true << false << 0;
    QTest::newRow("partial case-insensitive") << "Nom" << QVariant("o'b") << true << true << 50;
    QTest::newRow("partial needs the start") << "Nom" << QVariant("elta") << true << true << 0;
    QTest::newRow("integer") << "Type Compte" << QVariant(2) << false << false << 30;
    QTest::newRow("null") << "Type Compte" << QVariant() << false << false << 50;
    QTest::newRow("real") << "Montant" << QVariant(2.25) << false << false << 20;
}

void tst_DataSet::locate()
{
    QFETCH(QString, champ);
    QFETCH(QVariant, valeur);
    QFETCH(bool, partiel);
    QFETCH(bool, sansCasse);
    QFETCH(int, idTrouve);
    DataSet dataset(m_base);
    Ouvrir(dataset);
    dataset.SetRecNo(4);
    const bool trouve = dataset.Locate(champ, valeur, {partiel, sansCasse});
    QCOMPARE(trouve, idTrouve != 0);
    QCOMPARE(dataset.FieldByName(QStringLiteral("Id")).AsInteger(), idTrouve != 0 ? idTrouve : 40);
}

void tst_DataSet::rafraichirRelocaliseParCle()
{
    DataSet dataset(m_base);
    int apres = 0;
    dataset.AfterRefresh = [&apres](DataSet&) { ++apres; };
    Ouvrir(dataset);
    dataset.SetRecNo(3);
    QCOMPARE(dataset.FieldByName(QStringLiteral("Id")).AsInteger(), 30);
    // Another station adds rows before it and changes it.
    Executer(QStringLiteral("INSERT INTO Clients (Id, Nom) VALUES (1, 'Un'), (2, 'Deux')"));
    Executer(QStringLiteral("UPDATE Clients SET Nom = 'Charlie 2' WHERE Id = 30"));
    dataset.Refresh();
    QCOMPARE(apres, 1);
    QCOMPARE(dataset.RecordCount(), 7);
    QCOMPARE(dataset.RecNo(), 5);
    QCOMPARE(dataset.FieldByName(QStringLiteral("Nom")).AsString(), QStringLiteral("Charlie 2"));
    // Its row gone, the cursor keeps its position.
    Executer(QStringLiteral("DELETE FROM Clients WHERE Id = 30"));
    dataset.Refresh();
    QCOMPARE(dataset.RecNo(), 5);
    QCOMPARE(dataset.FieldByName(QStringLiteral("Id")).AsInteger(), 40);
}

void tst_DataSet::erreurPostAnnuleEtPropage()
{
    DataSet dataset(m_base);
    dataset.OnPostError = DataSet::CancelOnError;
    Ouvrir(dataset);
    // Edit: the unique name is taken.
    dataset.SetRecNo(2);
    dataset.Edit();
    dataset.FieldByName(QStringLiteral("Nom")).SetAsString(QStringLiteral("alpha"));
    try {
        dataset.Post();
        QFAIL("the database accepted a duplicate");
    } catch (const ErreurBaseDeDonnees& erreur) {
        QVERIFY2(erreur.Message().contains(QStringLiteral("UNIQUE")), qPrintable(erreur.Message()));
    }
    QCOMPARE(dataset.CurrentState(), DataSet::State::Browse);
    QCOMPARE(dataset.FieldByName(QStringLiteral("Nom")).AsString(), QStringLiteral("Bravo"));
    // Insert: the row disappears.
    dataset.Append();
    dataset.FieldByName(QStringLiteral("Nom")).SetAsString(QStringLiteral("Delta"));
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, dataset.Post());
    QCOMPARE(dataset.CurrentState(), DataSet::State::Browse);
    QCOMPARE(dataset.RecordCount(), 5);
    QCOMPARE(dataset.RowCount(), 5);
    QCOMPARE(Valeur(QStringLiteral("select count(*) from Clients")).toInt(), 5);
    // Retry after the handler fixed the row.
    dataset.OnPostError = [](DataSet& ds, const ErreurBaseDeDonnees&) {
        ds.FieldByName(QStringLiteral("Nom")).SetAsString(QStringLiteral("Delta bis"));
        return DataSet::ErrorAction::Retry;
    };
    dataset.Append();
    dataset.FieldByName(QStringLiteral("Nom")).SetAsString(QStringLiteral("Delta"));
    dataset.Post();
    QCOMPARE(Valeur(QStringLiteral("select count(*) from Clients where Nom = 'Delta bis'")).toInt(), 1);
    // Abort turns the error into the silent abort.
    dataset.OnPostError = [](DataSet& ds, const ErreurBaseDeDonnees&) {
        ds.Cancel();
        return DataSet::ErrorAction::Abort;
    };
    dataset.Append();
    dataset.FieldByName(QStringLiteral("Nom")).SetAsString(QStringLiteral("Delta"));
    QVERIFY_THROWS_EXCEPTION(Abandon, dataset.Post());
}

void tst_DataSet::erreurPostSansGestionnaireResteEnEdition()
{
    DataSet dataset(m_base);
    Ouvrir(dataset);
    dataset.Edit();
    dataset.FieldByName(QStringLiteral("Nom")).SetAsString(QStringLiteral("bravo"));
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, dataset.Post());
    QCOMPARE(dataset.CurrentState(), DataSet::State::Edit);
    QCOMPARE(dataset.FieldByName(QStringLiteral("Nom")).AsString(), QStringLiteral("bravo"));
    dataset.FieldByName(QStringLiteral("Nom")).SetAsString(QStringLiteral("Alpha 2"));
    dataset.Post();
    QCOMPARE(Valeur(QStringLiteral("select Nom from Clients where Id = 10")).toString(),
             QStringLiteral("Alpha 2"));
}

void tst_DataSet::ligneSupprimeeAilleurs()
{
    DataSet dataset(m_base);
    Ouvrir(dataset);
    Executer(QStringLiteral("DELETE FROM Clients WHERE Id = 10"));
    dataset.Edit();
    dataset.FieldByName(QStringLiteral("Nom")).SetAsString(QStringLiteral("Ghost"));
    try {
        dataset.Post();
        QFAIL("an update of a missing row succeeded");
    } catch (const ErreurBaseDeDonnees& erreur) {
        QCOMPARE(erreur.Message(), QStringLiteral("Record not found or changed by another user"));
    }
    dataset.Cancel();
    // Deleting it is what was asked: no error.
    dataset.Delete();
    QCOMPARE(dataset.RecordCount(), 4);
}

void tst_DataSet::jointureEcritSaTable()
{
    // Like the campaign lists: the first table after FROM takes the changes, the joined columns
    // are shown only.
    Executer(QStringLiteral("DROP TABLE IF EXISTS Comptes"));
    Executer(QStringLiteral("CREATE TABLE Comptes (Code INTEGER PRIMARY KEY, Libelle TEXT)"));
    Executer(QStringLiteral("INSERT INTO Comptes VALUES (0, 'Zero'), (1, 'One')"));
    DataSet dataset(m_base);
    Ouvrir(dataset, QStringLiteral("SELECT Clients.*, Comptes.Libelle FROM (Clients LEFT JOIN Comptes ON "
                                   "Clients.[Type Compte] = Comptes.Code) ORDER BY Clients.Id"));
    QCOMPARE(dataset.UpdateTable(), QStringLiteral("Clients"));
    QCOMPARE(dataset.KeyFields(), QStringList{QStringLiteral("Id")});
    QCOMPARE(dataset.FieldByName(QStringLiteral("Libelle")).AsString(), QStringLiteral("Zero"));
    dataset.Edit();
    dataset.FieldByName(QStringLiteral("Nom")).SetAsString(QStringLiteral("Alpha 3"));
    dataset.FieldByName(QStringLiteral("Libelle")).SetAsString(QStringLiteral("Changed"));
    dataset.Post();
    QCOMPARE(Valeur(QStringLiteral("select Nom from Clients where Id = 10")).toString(),
             QStringLiteral("Alpha 3"));
    QCOMPARE(Valeur(QStringLiteral("select Libelle from Comptes where Code = 0")).toString(),
             QStringLiteral("Zero"));
}

void tst_DataSet::sourceLigne()
{
    DataSet dataset(m_base);
    Ouvrir(dataset, QStringLiteral("select Id, Nom from Clients order by Id"));
    const SourceLigne& source = dataset;
    QCOMPARE(source.nombreChamps(), 2);
    QCOMPARE(source.nomChamp(1), QStringLiteral("Nom"));
    QCOMPARE(source.texteChamp(0), QStringLiteral("10"));
    QVERIFY(!source.estALaFin());
    dataset.Last();
    QVERIFY(!source.estALaFin()); // on the last row
    dataset.Next();
    QVERIFY(source.estALaFin()); // past it
    DataSet vide(m_base);
    Ouvrir(vide, QStringLiteral("select Id from Clients where 0 = 1"));
    QVERIFY(static_cast<const SourceLigne&>(vide).estALaFin());
}

void tst_DataSet::connexionDeLObjetSGBD()
{
    // The application's object: its closed connection opens at the first need, with the kind's
    // settings, and the dataset writes under its lock.
    QSqlDatabase connexion = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("objet"));
    connexion.setDatabaseName(m_base.databaseName());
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

void tst_DataSet::declarationChampManquant()
{
    DataSet dataset(m_base);
    dataset.AddField(QStringLiteral("Absent"));
    dataset.SetSQL(QStringLiteral("select * from Clients"));
    try {
        dataset.Open();
        QFAIL("opened without a declared field");
    } catch (const ErreurBaseDeDonnees& erreur) {
        QCOMPARE(erreur.Message(), QStringLiteral("Field 'Absent' not found"));
    }
    QVERIFY(!dataset.Active());
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, dataset.FieldByName(QStringLiteral("Nope")));
}

void tst_DataSet::grandeTablePaginee()
{
    DataSet dataset(m_base);
    dataset.SetPaged(true);
    dataset.SetSQL(QStringLiteral("select * from Grand"));
    QElapsedTimer chrono;
    chrono.start();
    dataset.Open();
    QStringList premiers;
    for (int i = 0; i < 50; ++i) {
        dataset.WithRow(i, [&] { premiers << dataset.FieldByName(QStringLiteral("Email")).AsString(); });
    }
    const qint64 ouverture = chrono.elapsed();
    QVERIFY(dataset.IsPaged());
    QCOMPARE(dataset.RecordCount(), grandNombre);
    QCOMPARE(premiers.first(), QStringLiteral("user1@example.com"));
    QCOMPARE(premiers.last(), QStringLiteral("user50@example.com"));
    QVERIFY2(dataset.RowsFetched() <= 1000, qPrintable(QString::number(dataset.RowsFetched())));

    chrono.restart();
    dataset.Last();
    const qint64 dernier = dataset.FieldByName(QStringLiteral("Id")).AsInteger();
    const qint64 fin = chrono.elapsed();
    QCOMPARE(dataset.RecNo(), grandNombre);
    QCOMPARE(dernier, grandNombre);
    dataset.Prior();
    QCOMPARE(dataset.FieldByName(QStringLiteral("Id")).AsInteger(), grandNombre - 1);
    QVERIFY2(dataset.RowsFetched() <= 2000, qPrintable(QString::number(dataset.RowsFetched())));
    // The rows read say what the dataset holds, not what the engine scanned: the yardstick is one
    // read of every row in the same run, so that the machine's load slows both alike. A page costs
    // a small part of it (in practice a hundredth).
    chrono.restart();
    QSqlQuery toutes(m_base);
    toutes.setForwardOnly(true);
    QVERIFY(toutes.exec(QStringLiteral("select * from Grand")));
    qint64 lues = 0;
    while (toutes.next())
        lues += toutes.value(1).toString().size() > 0;
    const qint64 complete = chrono.elapsed();
    QCOMPARE(lues, qint64(grandNombre));
    QVERIFY2(ouverture * 4 < complete,
             qPrintable(QStringLiteral("open: %1 ms, every row: %2 ms").arg(ouverture).arg(complete)));
    QVERIFY2(fin * 4 < complete,
             qPrintable(QStringLiteral("last: %1 ms, every row: %2 ms").arg(fin).arg(complete)));

    chrono.restart();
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
    DataSet dataset(m_base);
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
    DataSet dataset(m_base);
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
    DataSet dataset(m_base);
    dataset.SetPaged(true);
    dataset.SetPageSize(3);
    Ouvrir(dataset, sql);
    QSqlQuery attendu = Executer(
        QString(sql).replace(QLatin1Char('['), QLatin1Char('"')).replace(QLatin1Char(']'), QLatin1Char('"')) +
        (ordre.isEmpty() ? QStringLiteral(" order by Id") : QStringLiteral(", Id")));
    int rang = 0;
    while (attendu.next()) {
        ++rang;
        const int id = attendu.value(0).toInt();
        QVERIFY(dataset.Locate(QStringLiteral("Id"), id));
        QCOMPARE(dataset.RecNo(), rang);
        QCOMPARE(dataset.FieldByName(QStringLiteral("Id")).AsInteger(), id);
    }
    QCOMPARE(rang, 8);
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
        DataSet dataset(m_base);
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
    DataSet dataset(m_base);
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
