/*
 * Exercises ModeleTableDonnees, the item model that presents a DataSet to Qt views, on a real
 * SQLite file in a temporary folder. The tests lay a model over an open DataSet: edits made with
 * setData go down through the dataset to the table, where plain SQL on the same connection checks
 * them, and changes in the dataset come back up as model signals. A refused edit is told in two
 * steps: setData returns false at once, and the signals with the reason and the typed text follow
 * from the event loop. A scripted message box stands by to show that the model itself displays
 * nothing.
 */
#include "core/BoiteMessageScriptee.h"
#include "database/dataset/Abandon.h"
#include "database/dataset/DataSet.h"
#include "database/dataset/ModeleTableDonnees.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

class tst_ModeleTableDonnees : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void colonnesEtTextes();
    void colonnesRelues();
    void editionParLeDataset();
    void editionAbandonnee_data();
    void editionAbandonnee();
    void erreurEdition_data();
    void erreurEdition();
    void drapeaux();
    void suitLeDataset();
    void grandeTable();
    void erreurDeLectureDiteUneFois();
    void datasetDetruit();
    void rafraichissementGardeLesLignes_data();
    void rafraichissementGardeLesLignes();
    void rafraichissementSansIndexPerdu();

private:
    QSqlQuery Executer(const QString& sql);
    QVariant Valeur(const QString& sql);

    // Declared before m_base, so destroyed after it: the folder is removed once the connection
    // handle is gone.
    QTemporaryDir m_dossier;
    QSqlDatabase m_base;
    // Set by initTestCase() and shared by all the tests; init() empties it, so that texts() seen
    // by a test are its own.
    BoiteMessageScriptee* m_boite = nullptr;
};

void tst_ModeleTableDonnees::initTestCase()
{
    QVERIFY(m_dossier.isValid());
    // A named connection, not the default one: the datasets and queries get it through m_base, and
    // cleanupTestCase() removes it by the same name.
    m_base = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst_ModeleTableDonnees"));
    m_base.setDatabaseName(m_dossier.filePath(QStringLiteral("email.db")));
    QVERIFY2(m_base.open(), qPrintable(m_base.lastError().text()));
    m_boite = BoiteMessageScriptee::installerNouvelle();
}

// QtTest calls this before each test function and again before each data row, so no edit leaks
// into the next one. The three rows are chosen for what they show: Inclure is -1 for true and 0
// for false, and the sizes 2048, 512 and NULL give the calculated column a whole number, a
// fraction and an unknown. Nom is UNIQUE so that erreurEdition() can make a post fail.
void tst_ModeleTableDonnees::init()
{
    m_boite->effacer();
    Executer(QStringLiteral("DROP TABLE IF EXISTS Objets"));
    Executer(QStringLiteral("CREATE TABLE Objets (Id INTEGER PRIMARY KEY, Nom TEXT NOT NULL UNIQUE, "
                            "Inclure INTEGER, Taille INTEGER)"));
    Executer(QStringLiteral("INSERT INTO Objets VALUES (1, 'logo.png', -1, 2048), (2, 'fond.jpg', 0, 512), "
                            "(3, 'pied.gif', 0, NULL)"));
}

void tst_ModeleTableDonnees::cleanupTestCase()
{
    BoiteMessage::installer(nullptr);
    m_base.close();
    // The member has to let go of the connection before removeDatabase(), or Qt warns that it is
    // still in use and the queries on it stop working.
    m_base = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("tst_ModeleTableDonnees"));
}

// A failing statement aborts the whole program through qFatal, so a broken setup cannot pass for a
// fault of the model.
QSqlQuery tst_ModeleTableDonnees::Executer(const QString& sql)
{
    QSqlQuery requete(m_base);
    if (!requete.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(requete.lastError().text()));
    return requete;
}

// Reads the first column of the first row. Without a row the result is an invalid QVariant, which
// toInt() turns into 0 and toString() into an empty text.
QVariant tst_ModeleTableDonnees::Valeur(const QString& sql)
{
    QSqlQuery requete = Executer(sql);
    return requete.next() ? requete.value(0) : QVariant();
}

// A dataset shaped like the referenced-objects table: a coded boolean with texts, a calculated
// column and a hidden one.
static void Preparer(DataSet& dataset)
{
    dataset.SetSQL(QStringLiteral("select * from Objets order by Id"));
    // Declared first, yet it does not become the first column: the fields keep the order of the
    // select, and colonnesEtTextes() finds Include second, after Nom.
    ChampDonnees& inclure = dataset.AddField(QStringLiteral("Inclure"));
    inclure.DisplayLabel = QStringLiteral("Include");
    inclure.OnGetText = [](const ChampDonnees& champ, bool) {
        return champ.AsBoolean() ? QStringLiteral("Yes") : QStringLiteral("No");
    };
    // The reverse of OnGetText: exactly "Yes" means true, whatever else is typed means false. True
    // reaches the table as -1, as editionParLeDataset() checks.
    inclure.OnSetText = [](ChampDonnees& champ, const QString& texte) {
        champ.SetAsBoolean(texte == QLatin1String("Yes"));
    };
    dataset.AddField(QStringLiteral("Id")).Visible = false;
    dataset.AddCalculatedField(QStringLiteral("Ko"), QMetaType::QString);
    // Null is tested first, since it has no size to divide. Dividing by 1024.0 keeps the fraction:
    // 2048 gives "2" and 512 gives "0.5". The value also follows an edit not yet posted.
    dataset.OnCalcFields = [](DataSet& ds) {
        const ChampDonnees& taille = ds.FieldByName(QStringLiteral("Taille"));
        ds.FieldByName(QStringLiteral("Ko"))
            .SetAsString(taille.IsNull() ? QStringLiteral("?")
                                         : QString::number(taille.AsInteger() / 1024.0));
    };
    // Opened last, so that the fields, their texts and the calculation are in place when rows are
    // read.
    dataset.Open();
}

void tst_ModeleTableDonnees::colonnesEtTextes()
{
    DataSet dataset(m_base);
    Preparer(dataset);
    ModeleTableDonnees modele(dataset);
    // The tester watches the model's signals and checks its consistency at each change, so an
    // insertion or reset announced wrongly fails the test even where no QCOMPARE looks.
    QAbstractItemModelTester testeur(&modele, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(modele.rowCount(), 3);
    QCOMPARE(modele.columnCount(), 4); // Id hidden
    QStringList titres;
    for (int c = 0; c < modele.columnCount(); ++c)
        titres << modele.headerData(c, Qt::Horizontal).toString();
    QCOMPARE(titres, (QStringList{"Nom", "Include", "Taille", "Ko"}));
    QCOMPARE(modele.data(modele.index(0, 1)).toString(), QStringLiteral("Yes"));
    QCOMPARE(modele.data(modele.index(1, 1)).toString(), QStringLiteral("No"));
    QCOMPARE(modele.data(modele.index(0, 3)).toString(), QStringLiteral("2"));
    QCOMPARE(modele.data(modele.index(2, 3)).toString(), QStringLiteral("?"));
    QCOMPARE(modele.data(modele.index(2, 0), Qt::EditRole).toString(), QStringLiteral("pied.gif"));
    QCOMPARE(modele.data(modele.index(0, 2), Qt::TextAlignmentRole).toInt(),
             static_cast<int>(Qt::AlignRight | Qt::AlignVCenter));
    QCOMPARE(dataset.RecNo(), 1); // reading rows does not move the cursor
}

// Fields shown or hidden after the model is made show in its columns once it reads them again,
// with one reset, as a new model would.
void tst_ModeleTableDonnees::colonnesRelues()
{
    DataSet dataset(m_base);
    Preparer(dataset);
    ModeleTableDonnees modele(dataset);
    QAbstractItemModelTester testeur(&modele, QAbstractItemModelTester::FailureReportingMode::QtTest);
    dataset.FieldByName(QStringLiteral("Taille")).Visible = false;
    dataset.FieldByName(QStringLiteral("Id")).Visible = true;
    // The model keeps its old columns until told. One field was hidden and one shown, so the count
    // is 4 before and after; it is the titles below that prove the new reading, with Id back in
    // its place in the select.
    QCOMPARE(modele.columnCount(), 4);
    QSignalSpy remises(&modele, &QAbstractItemModel::modelReset);
    modele.RelireColonnes();
    QCOMPARE(remises.size(), 1);
    QStringList titres;
    for (int c = 0; c < modele.columnCount(); ++c)
        titres << modele.headerData(c, Qt::Horizontal).toString();
    QCOMPARE(titres, (QStringList{"Id", "Nom", "Include", "Ko"}));
    QCOMPARE(modele.rowCount(), 3);
    QCOMPARE(modele.data(modele.index(2, 0)).toString(), QStringLiteral("3"));
    QCOMPARE(modele.data(modele.index(0, 3)).toString(), QStringLiteral("2"));
}

void tst_ModeleTableDonnees::editionParLeDataset()
{
    DataSet dataset(m_base);
    Preparer(dataset);
    int avantPost = 0;
    dataset.BeforePost = [&avantPost](DataSet&) { ++avantPost; };
    ModeleTableDonnees modele(dataset);
    QSignalSpy changements(&modele, &QAbstractItemModel::dataChanged);
    // One setData runs the whole edit: the cursor goes to the row, the text passes through
    // OnSetText, and the post follows. Hence BeforePost counted once, the Browse state, RecNo 2
    // for model row 1, and -1 in the table.
    QVERIFY(modele.setData(modele.index(1, 1), QStringLiteral("Yes")));
    QCOMPARE(avantPost, 1);
    QCOMPARE(dataset.CurrentState(), DataSet::State::Browse);
    QCOMPARE(dataset.RecNo(), 2);
    QCOMPARE(Valeur(QStringLiteral("select Inclure from Objets where Id = 2")).toInt(), -1);
    QCOMPARE(modele.data(modele.index(1, 1)).toString(), QStringLiteral("Yes"));
    QVERIFY(!changements.isEmpty());
    QCOMPARE(changements.last().at(0).value<QModelIndex>().row(), 1);

    // Left in edit when the caller posts.
    modele.DefinirValidationImmediate(false);
    // Two cells of one row share a single edit. Ko already shows 4 from the unposted 4096, while
    // the table still holds pied.gif until Post() writes both changes together.
    QVERIFY(modele.setData(modele.index(2, 0), QStringLiteral("bas.gif")));
    QVERIFY(modele.setData(modele.index(2, 2), QStringLiteral("4096")));
    QCOMPARE(dataset.CurrentState(), DataSet::State::Edit);
    QCOMPARE(modele.data(modele.index(2, 3)).toString(), QStringLiteral("4"));
    QCOMPARE(Valeur(QStringLiteral("select Nom from Objets where Id = 3")).toString(),
             QStringLiteral("pied.gif"));
    dataset.Post();
    QCOMPARE(Valeur(QStringLiteral("select Nom from Objets where Id = 3")).toString(),
             QStringLiteral("bas.gif"));
    QCOMPARE(Valeur(QStringLiteral("select Taille from Objets where Id = 3")).toInt(), 4096);
}

void tst_ModeleTableDonnees::editionAbandonnee_data()
{
    QTest::addColumn<QString>("raison");
    QTest::newRow("with its reason") << QStringLiteral(
        "Function not available because the message is in the sending list");
    // An empty reason makes the test throw a bare Abandon: the edit is refused all the same, but
    // abandonEdition must not be emitted.
    QTest::newRow("without a reason") << QString();
}

// The model passes a rule's reason up to the grid's screen and shows nothing itself.
void tst_ModeleTableDonnees::editionAbandonnee()
{
    QFETCH(QString, raison);
    DataSet dataset(m_base);
    Preparer(dataset);
    // Thrown from BeforeEdit, the refusal comes before any value changes, which is why the state,
    // the model's text and the table are all found untouched at the end.
    dataset.BeforeEdit = [raison](DataSet&) {
        if (raison.isEmpty())
            throw Abandon();
        throw Abandon::Information(raison);
    };
    ModeleTableDonnees modele(dataset);
    QList<RaisonAbandon> recues;
    connect(&modele, &ModeleTableDonnees::abandonEdition, this,
            [&recues](const RaisonAbandon& recue) { recues << recue; });
    QSignalSpy rendues(&modele, &ModeleTableDonnees::saisieRefusee);
    QVERIFY(!modele.setData(modele.index(0, 0), QStringLiteral("autre.png")));
    // Told once the caller (a view's commit) is over, then the text given back.
    QVERIFY(recues.isEmpty());
    // Waiting for saisieRefusee covers both signals, because it comes after abandonEdition: recues
    // is then read without a wait of its own. It carries the cell and the refused text, enough for
    // a view to offer the typing again.
    QTRY_COMPARE(rendues.size(), 1);
    QCOMPARE(rendues.constFirst().at(0).toModelIndex(), modele.index(0, 0));
    QCOMPARE(rendues.constFirst().at(1).toString(), QStringLiteral("autre.png"));
    QVERIFY(m_boite->textes().isEmpty());
    QCOMPARE(recues.size(), raison.isEmpty() ? 0 : 1);
    if (!raison.isEmpty()) {
        QCOMPARE(recues.constFirst().texte, raison);
        QCOMPARE(recues.constFirst().genre, RaisonAbandon::Genre::Information);
    }
    QCOMPARE(dataset.CurrentState(), DataSet::State::Browse);
    QCOMPARE(modele.data(modele.index(0, 0)).toString(), QStringLiteral("logo.png"));
    QCOMPARE(Valeur(QStringLiteral("select Nom from Objets where Id = 1")).toString(),
             QStringLiteral("logo.png"));
}

void tst_ModeleTableDonnees::erreurEdition_data()
{
    QTest::addColumn<int>("colonne");
    QTest::addColumn<QString>("texte");
    // When ecoute is true a slot listens to erreurEdition; when false nothing does, and the reason
    // must go to the log. An empty message stands for a text that comes from the database and is
    // checked by one word.
    QTest::addColumn<bool>("ecoute");
    QTest::addColumn<QString>("message");

    QTest::newRow("not a number, signal")
        << 2 << "12x" << true << "'12x' is not a valid integer value for field 'Taille'";
    QTest::newRow("not a number, log")
        << 2 << "12x" << false << "'12x' is not a valid integer value for field 'Taille'";
    // The edit is made on the row with Id 2, and logo.png is the name of the row with Id 1. The
    // value itself is acceptable, so the failure comes only at the post, from the UNIQUE
    // constraint, whereas "12x" already fails on conversion.
    QTest::newRow("duplicate name, signal") << 0 << "logo.png" << true << "";
    QTest::newRow("duplicate name, log") << 0 << "logo.png" << false << "";
}

void tst_ModeleTableDonnees::erreurEdition()
{
    QFETCH(int, colonne);
    QFETCH(QString, texte);
    QFETCH(bool, ecoute);
    QFETCH(QString, message);
    DataSet dataset(m_base);
    dataset.OnPostError = DataSet::CancelOnError;
    Preparer(dataset);
    ModeleTableDonnees modele(dataset);
    QStringList signales;
    // ignoreMessage does more than silence the warning: QtTest fails the row if no matching
    // message arrives. The expected text is escaped because it serves as a regular expression.
    if (ecoute)
        connect(&modele, &ModeleTableDonnees::erreurEdition, this, [&](const QString& m) { signales << m; });
    else
        // Without a screen listening, the reason still reaches the log.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(message.isEmpty() ? QStringLiteral("UNIQUE")
                                                                  : QRegularExpression::escape(message)));
    QSignalSpy rendues(&modele, &ModeleTableDonnees::saisieRefusee);
    QVERIFY(!modele.setData(modele.index(1, colonne), texte));
    // Told once the caller (a view's commit) is over.
    QVERIFY(signales.isEmpty());
    QTRY_COMPARE(rendues.size(), 1);
    QCOMPARE(rendues.constFirst().at(1).toString(), texte);
    if (ecoute) {
        QCOMPARE(signales.size(), 1);
        // The database's wording is not fixed by this test, so just the word UNIQUE is looked for,
        // and the full text is printed if it is absent.
        if (message.isEmpty())
            QVERIFY2(signales.first().contains(QStringLiteral("UNIQUE")), qPrintable(signales.first()));
        else
            QCOMPARE(signales.first(), message);
    }
    // The screens show it (the grid's failures in an error box); the model shows nothing.
    QVERIFY(m_boite->textes().isEmpty());
    // Joining the two columns checks both with one value: fond.jpg and 512 must be as init() wrote
    // them, whichever column was edited.
    QCOMPARE(Valeur(QStringLiteral("select Nom || Taille from Objets where Id = 2")).toString(),
             QStringLiteral("fond.jpg512"));
}

void tst_ModeleTableDonnees::drapeaux()
{
    DataSet dataset(m_base);
    Preparer(dataset);
    ModeleTableDonnees modele(dataset);
    QVERIFY(modele.flags(modele.index(0, 0)) & Qt::ItemIsEditable);
    QVERIFY(!(modele.flags(modele.index(0, 3)) & Qt::ItemIsEditable)); // calculated
    // setData refuses by itself as well, so a caller that does not look at the flags still cannot
    // write to a calculated column.
    QVERIFY(!modele.setData(modele.index(0, 3), QStringLiteral("9")));
    // The flags are worked out when asked for: changing the field or the dataset after the model
    // is built takes effect without a reset. The read-only dataset is then tested on column 1, as
    // column 0 is already closed by its own field.
    dataset.FieldByName(QStringLiteral("Nom")).ReadOnly = true;
    QVERIFY(!(modele.flags(modele.index(0, 0)) & Qt::ItemIsEditable));
    dataset.SetReadOnly(true);
    QVERIFY(!(modele.flags(modele.index(0, 1)) & Qt::ItemIsEditable));
}

void tst_ModeleTableDonnees::suitLeDataset()
{
    DataSet dataset(m_base);
    Preparer(dataset);
    ModeleTableDonnees modele(dataset);
    QAbstractItemModelTester testeur(&modele, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy reinitialisations(&modele, &QAbstractItemModel::modelReset);
    // The row being added counts at once, before any post: 4 rows, the last one blank. Text set on
    // the field shows in the model straight away, and Post() keeps the count at 4.
    dataset.Append();
    QCOMPARE(modele.rowCount(), 4);
    QCOMPARE(modele.data(modele.index(3, 0)).toString(), QString());
    dataset.FieldByName(QStringLiteral("Nom")).SetAsString(QStringLiteral("neuf.png"));
    QCOMPARE(modele.data(modele.index(3, 0)).toString(), QStringLiteral("neuf.png"));
    dataset.Post();
    QCOMPARE(modele.rowCount(), 4);
    // Delete() acts on the cursor's row, so First() is needed to aim at logo.png; after it,
    // fond.jpg moves up to row 0.
    dataset.First();
    dataset.Delete();
    QCOMPARE(modele.rowCount(), 3);
    QCOMPARE(modele.data(modele.index(0, 0)).toString(), QStringLiteral("fond.jpg"));
    // Append, Post and Delete have run by now. The bound is a minimum, leaving the model free to
    // reset more often.
    QVERIFY(reinitialisations.size() >= 3);
    // A closed dataset leaves the model with neither rows nor columns, rather than titles over an
    // empty grid.
    dataset.Close();
    QCOMPARE(modele.rowCount(), 0);
    QCOMPARE(modele.columnCount(), 0);
}

void tst_ModeleTableDonnees::grandeTable()
{
    // init() recreates Objets only, so this table remains in the file for the tests that follow;
    // another test must not create one of the same name.
    Executer(QStringLiteral("CREATE TABLE Grand (Id INTEGER PRIMARY KEY, Email TEXT)"));
    Executer(
        QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000000) "
                       "INSERT INTO Grand SELECT x, 'user' || x || '@example.com' FROM c"));
    DataSet dataset(m_base);
    dataset.SetPaged(true);
    dataset.SetSQL(QStringLiteral("select * from Grand"));
    dataset.Open();
    ModeleTableDonnees modele(dataset);
    QCOMPARE(modele.rowCount(), 1000000);
    // What a view shows at the top, then after scrolling to the end.
    for (int ligne = 0; ligne < 40; ++ligne)
        QCOMPARE(modele.data(modele.index(ligne, 1)).toString(),
                 QStringLiteral("user%1@example.com").arg(ligne + 1));
    for (int ligne = 1000000 - 40; ligne < 1000000; ++ligne)
        QCOMPARE(modele.data(modele.index(ligne, 1)).toString(),
                 QStringLiteral("user%1@example.com").arg(ligne + 1));
    // Eighty rows were read, forty at each end. Pages may bring in neighbours, but staying within
    // 1000 out of a million shows that the jump to the end did not load what lies between.
    QVERIFY2(dataset.RowsFetched() <= 1000, qPrintable(QString::number(dataset.RowsFetched())));
    QVERIFY(modele.setData(modele.index(999999, 1), QStringLiteral("last@example.com")));
    QCOMPARE(Valeur(QStringLiteral("select Email from Grand where Id = 1000000")).toString(),
             QStringLiteral("last@example.com"));
    QCOMPARE(dataset.RecNo(), 1000000);
    // The edit may read some rows again, yet the running total must stay within 1500: posting the
    // last row must not load the table.
    QVERIFY2(dataset.RowsFetched() <= 1500, qPrintable(QString::number(dataset.RowsFetched())));
}

// Rows that cannot be read show blank, and the reason is told once, not at every cell.
void tst_ModeleTableDonnees::erreurDeLectureDiteUneFois()
{
    Executer(QStringLiteral("CREATE TABLE Perdue (Id INTEGER PRIMARY KEY, Email TEXT)"));
    Executer(QStringLiteral("INSERT INTO Perdue VALUES (1, 'a@example.com'), (2, 'b@example.com')"));
    DataSet dataset(m_base);
    // Paging is what makes the failure possible: the dataset opens and knows its count of 2, but
    // fetches rows when they are asked for.
    dataset.SetPaged(true);
    dataset.SetSQL(QStringLiteral("select * from Perdue"));
    dataset.Open();
    ModeleTableDonnees modele(dataset);
    QSignalSpy erreurs(&modele, &ModeleTableDonnees::erreurEdition);
    QCOMPARE(modele.rowCount(), 2);
    // Dropped after the count and before any cell is read, so each read below fails. The model
    // must still answer with blank texts, because data() is called while a view paints.
    Executer(QStringLiteral("DROP TABLE Perdue"));
    for (int ligne = 0; ligne < 2; ++ligne)
        for (int colonne = 0; colonne < 2; ++colonne)
            QCOMPARE(modele.data(modele.index(ligne, colonne)).toString(), QString());
    QCOMPARE(erreurs.size(), 0); // not from inside the painting
    // wait() runs the event loop, which delivers the postponed signal. Four cells failed and one
    // signal came.
    QVERIFY(erreurs.wait());
    QCOMPARE(erreurs.size(), 1);
    const QString texte = erreurs.constFirst().constFirst().toString();
    QVERIFY2(texte.contains(QStringLiteral("Perdue")), qPrintable(texte));
    // One more failed read after the signal, then a turn of the event loop: a repeated message
    // would show up here.
    modele.data(modele.index(1, 1));
    QCoreApplication::processEvents();
    QCOMPARE(erreurs.size(), 1);
    // The screen shows it; the model shows nothing.
    QVERIFY(m_boite->textes().isEmpty());
}

void tst_ModeleTableDonnees::datasetDetruit()
{
    // Held by pointer so that the dataset can end first. Elsewhere in these tests the dataset is
    // declared before the model and so outlives it.
    auto dataset = std::make_unique<DataSet>(m_base);
    Preparer(*dataset);
    ModeleTableDonnees modele(*dataset);
    QAbstractItemModelTester testeur(&modele, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(modele.rowCount(), 3);
    dataset.reset();
    // The model holds a dataset that no longer exists, so it must have been told of its end: it
    // answers with no rows and no columns, without reaching for it.
    QCOMPARE(modele.rowCount(), 0);
    QCOMPARE(modele.columnCount(), 0);
}

void tst_ModeleTableDonnees::rafraichissementGardeLesLignes_data()
{
    QTest::addColumn<bool>("pagine");
    QTest::addColumn<QString>("changement");
    QTest::addColumn<QString>("courant");       // the current row's name after the refresh
    QTest::addColumn<QStringList>("selection"); // the selected rows' names after it
    QTest::addColumn<int>("ligne");             // the current row's place after it
    // Id 0 sorts ahead of the others, so each existing row moves down one place: fond.jpg goes
    // from row 1 to row 2 and must still be current there.
    const QString avant = QStringLiteral("INSERT INTO Objets VALUES (0, 'avant.png', 0, 1)");
    const QString sansFond = QStringLiteral("DELETE FROM Objets WHERE Id = 2");
    const QString sansLaFin = QStringLiteral("DELETE FROM Objets WHERE Id >= 2");
    const QString vide = QStringLiteral("DELETE FROM Objets");
    // Each change runs in memory and paged with the same expected result, since a grid must not
    // behave differently according to how its rows are loaded.
    for (const bool pagine : {false, true}) {
        const char* genre = pagine ? "paged" : "in memory";
        QTest::addRow("%s, a row added before", genre)
            << pagine << avant << "fond.jpg" << QStringList{"fond.jpg", "pied.gif"} << 2;
        QTest::addRow("%s, nothing changed", genre)
            << pagine << QString() << "fond.jpg" << QStringList{"fond.jpg", "pied.gif"} << 1;
        QTest::addRow("%s, the row deleted: the row now at its place", genre)
            << pagine << sansFond << "pied.gif" << QStringList{"pied.gif"} << 1;
        // Only logo.png is left, so the current row's old place, 1, no longer exists and the index
        // falls back to 0. The selection follows, although logo.png was not selected before.
        QTest::addRow("%s, the last rows deleted: the last row", genre)
            << pagine << sansLaFin << "logo.png" << QStringList{"logo.png"} << 0;
        // With no row left the current index is invalid, and an invalid index gives -1 as its row.
        QTest::addRow("%s, every row deleted", genre) << pagine << vide << "" << QStringList() << -1;
    }
}

// What a grid's selection and current row become when its dataset is refreshed under it: the same
// rows by key, without a reset of the views.
void tst_ModeleTableDonnees::rafraichissementGardeLesLignes()
{
    QFETCH(bool, pagine);
    QFETCH(QString, changement);
    QFETCH(QString, courant);
    QFETCH(QStringList, selection);
    QFETCH(int, ligne);
    DataSet dataset(m_base);
    dataset.SetPaged(pagine);
    // Two rows to a page spread the three rows over two pages, so the paged cases have to find
    // rows again across a page boundary. Both settings are made before Preparer() opens the
    // dataset.
    dataset.SetPageSize(2);
    Preparer(dataset);
    ModeleTableDonnees modele(dataset);
    QAbstractItemModelTester testeur(&modele, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QItemSelectionModel choix(&modele);
    const auto nom = [&modele](int l) { return modele.index(l, 0).data().toString(); };
    // The rows on screen, then the user's, the cursor following the current one as the grids make it.
    QCOMPARE(nom(2), QStringLiteral("pied.gif"));
    // After these two calls rows 1 and 2 are selected and row 1 is current. Column 2 is used for
    // the current cell so that the check below can tell a kept column from one put back to 0.
    choix.select(modele.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    choix.setCurrentIndex(modele.index(1, 2), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // RecNo counts from 1, so 2 is model row 1, the current one. CurrentRow(), compared with ligne
    // further down, counts from 0.
    dataset.SetRecNo(2);
    QSignalSpy reinitialisations(&modele, &QAbstractItemModel::modelReset);
    QSignalSpy courants(&choix, &QItemSelectionModel::currentRowChanged);
    if (!changement.isEmpty())
        Executer(changement);
    dataset.Refresh();

    // A reset would have cleared the selection and current index in every attached view, so none
    // is allowed.
    QCOMPARE(reinitialisations.size(), 0);
    QCOMPARE(choix.currentIndex().row(), ligne);
    QCOMPARE(choix.currentIndex().isValid() ? nom(ligne) : QString(), courant);
    if (choix.currentIndex().isValid()) {
        QCOMPARE(choix.currentIndex().column(), 2);
        QCOMPARE(dataset.CurrentRow(), ligne);
    }
    QStringList choisies;
    for (const QModelIndex& index : choix.selectedRows())
        choisies << nom(index.row());
    // selectedRows() promises no order; the expected lists are written in alphabetical order.
    choisies.sort();
    QCOMPARE(choisies, selection);
    // The current index is carried along with the model's persistent indexes instead of being set
    // anew, so no currentRowChanged is expected, even where the row's number changes or the index
    // ends up invalid.
    QCOMPARE(courants.size(), 0);
    QCOMPARE(modele.rowCount(), dataset.RowCount());
}

// A deleted row's indexes and those of the row after it come to the same place: each stays known to
// the model, so that its end lets them all go. (A grid's selection model, deleted after the model,
// reached it once gone.)
void tst_ModeleTableDonnees::rafraichissementSansIndexPerdu()
{
    DataSet dataset(m_base);
    Preparer(dataset);
    // The model and the selection model are held by pointer so that the test decides which ends
    // first.
    auto modele = std::make_unique<ModeleTableDonnees>(dataset);
    // Outliving the model, as a view's does.
    auto choix = std::make_unique<QItemSelectionModel>(modele.get(), nullptr);
    choix->setCurrentIndex(modele->index(1, 0),
                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    dataset.SetRecNo(2);
    // Another on the next row (a view's cell under the mouse, say).
    QPersistentModelIndex suivante(modele->index(2, 0));
    // With Id 2 gone, pied.gif moves from place 2 to place 1. The selection's index for the
    // deleted row and suivante for the next one now both point to row 1, column 0.
    Executer(QStringLiteral("DELETE FROM Objets WHERE Id = 2"));
    dataset.Refresh();
    QCOMPARE(modele->index(1, 0).data().toString(), QStringLiteral("pied.gif"));
    QCOMPARE(choix->currentIndex().row(), 1);
    QVERIFY(choix->isRowSelected(1));
    // Releasing one of the two indexes at the same place must leave the other known to the model.
    // The selection model's current index is then the one that matters when the model ends.
    suivante = QPersistentModelIndex();
    choix->clearSelection();
    // A model makes the persistent indexes it knows invalid as it is destroyed. If the current
    // index were still valid afterwards, the model had lost track of it, and it would hold a
    // pointer to a destroyed model.
    modele.reset();
    QVERIFY2(!choix->currentIndex().isValid(), "an index the model's end did not reach");
    // Before, this reached the model gone.
    choix.reset();
}

// Models and selection models belong to Qt Core, so no GUI application is needed. The core
// application still provides the event loop on which the postponed signals depend.
QTEST_GUILESS_MAIN(tst_ModeleTableDonnees)
#include "tst_ModeleTableDonnees.moc"
