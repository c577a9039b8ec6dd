#include "support/CasDataSet.h"

#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBD.h"
#include "database/dataset/Abandon.h"
#include "database/dataset/DataSet.h"
#include "database/dataset/ModeleTableDonnees.h"
#include "support/LectureRetenue.h"

#include <QAbstractListModel>
#include <QHash>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QSqlError>
#include <QTest>

#include <QThread>

#include <atomic>
#include <mutex>
#include <optional>

namespace {

// What a background grid announces of a dataset's rows: the number known, brought in line when
// asked (after the cursor moved, after a count came).
class VueLignes : public QAbstractListModel
{
public:
    explicit VueLignes(const DataSet& dataset) : m_dataset(dataset), m_nombre(dataset.KnownRowCount()) {}
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_nombre; }
    QVariant data(const QModelIndex&, int) const override { return {}; }
    void Ajuster()
    {
        const int nombre = m_dataset.KnownRowCount();
        if (nombre > m_nombre) {
            beginInsertRows({}, m_nombre, nombre - 1);
            m_nombre = nombre;
            endInsertRows();
        } else if (nombre < m_nombre) {
            beginRemoveRows({}, nombre, m_nombre - 1);
            m_nombre = nombre;
            endRemoveRows();
        }
    }

private:
    const DataSet& m_dataset;
    int m_nombre;
};

// Another dialect's work, counting the statements run on the thread that made it: a dataset's
// loaders run theirs on threads of their own.
class DialecteCompte : public DialecteSQL
{
public:
    explicit DialecteCompte(const DialecteSQL& interne) : m_interne(interne), m_fil(QThread::currentThread())
    {
    }
    int Instructions() const { return m_instructions; }
    QString TraduireSQL(const QString& sql) const override
    {
        if (QThread::currentThread() == m_fil)
            ++m_instructions;
        return m_interne.TraduireSQL(sql);
    }
    QVariant ValeurLiee(const QVariant& valeur) const override { return m_interne.ValeurLiee(valeur); }
    bool ValeursDansLeTexte() const override { return m_interne.ValeursDansLeTexte(); }
    int ValeurVrai() const override { return m_interne.ValeurVrai(); }
    QString ClausePagination(qint64 nombre, qint64 debut) const override
    {
        return m_interne.ClausePagination(nombre, debut);
    }
    void OuvrirConnexion(QSqlDatabase& connexion) const override { m_interne.OuvrirConnexion(connexion); }
    std::recursive_mutex* Verrou() const override { return m_interne.Verrou(); }

private:
    const DialecteSQL& m_interne;
    QThread* m_fil;
    mutable std::atomic<int> m_instructions{0};
};

} // namespace

QSqlDatabase CasDataSet::Connexion()
{
    return Sgbd().Connexion();
}

QSqlQuery CasDataSet::Executer(const QString& sql)
{
    QSqlQuery requete(Connexion());
    if (!requete.exec(Sgbd().TraduireSQL(sql)))
        qFatal("%s: %s", qPrintable(sql), qPrintable(requete.lastError().text()));
    return requete;
}

QVariant CasDataSet::Valeur(const QString& sql)
{
    QSqlQuery requete(Connexion());
    if (!requete.exec(Sgbd().TraduireSQL(sql)) || !requete.next())
        return {};
    return requete.value(0);
}

QString CasDataSet::TexteDateHeure(const QVariant& valeur)
{
    if (valeur.typeId() == QMetaType::QDateTime)
        return valeur.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return valeur.toString();
}

void CasDataSet::Ouvrir(DataSet& dataset, const QString& sql)
{
    Preparer(dataset);
    dataset.SetSQL(sql);
    dataset.Open();
}

DataSet* CasDataSet::NouveauDataset(const QString& sql, bool pagine)
{
    m_datasets.push_back(std::make_unique<DataSet>(Connexion()));
    DataSet* dataset = m_datasets.back().get();
    Preparer(*dataset);
    dataset->SetPaged(pagine);
    dataset->SetSQL(sql);
    dataset->Open();
    return dataset;
}

void CasDataSet::init()
{
    CreerTables();
    Executer(
        QStringLiteral("INSERT INTO Clients (Id, Nom, [Type Compte], Montant, Actif, Creation) VALUES "
                       "(10, 'Alpha', 0, 1.5, -1, '2026-01-02 03:04:05'), (20, 'Bravo', 1, 2.25, 0, NULL), "
                       "(30, 'charlie', 2, NULL, -1, NULL), (40, 'Delta', 3, 4, 0, NULL), "
                       "(50, 'O''Brien', NULL, 5, 0, NULL)"));
    Executer(
        QStringLiteral("insert into [ListeRouge] ([Indice], [Email], [IdDossier], [Date], [Indice Import]) "
                       "values (1, 'a@example.com', 0, '2026-01-01 10:00:00', -1), "
                       "(2, 'b@example.com', 0, '2026-01-03 10:00:00', -1), (3, 'c@example.com', 0, "
                       "'2026-01-02 10:00:00', -1), "
                       "(4, 'd@example.com', 9, '2026-01-04 10:00:00', -1)"));
}

void CasDataSet::cleanup()
{
    m_datasets.clear();
}

void CasDataSet::traductionUneSeuleFois_data()
{
    // Statements as the program writes them; the dataset translates them once on their way.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("valeurs");
    QTest::newRow("quote in a name, bracket in a literal")
        << "select [a\"b] from Guillemets where c = '[x]'" << QStringList{"v"};
    QTest::newRow("function name in a literal")
        << "select [a\"b] from Guillemets where c = 'IIF (Ltd)'" << QStringList{"w"};
    if (GuillemetsNommentUneColonne())
        QTest::newRow("quoted name already")
            << "select \"a\"\"b\" from Guillemets order by 1" << QStringList{"v", "w"};
}

void CasDataSet::traductionUneSeuleFois()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, valeurs);
    Executer(QStringLiteral("DROP TABLE IF EXISTS Guillemets"));
    Executer(QStringLiteral("CREATE TABLE Guillemets ([a\"b] TEXT, c TEXT)"));
    Executer(QStringLiteral("INSERT INTO Guillemets VALUES ('v', '[x]'), ('w', 'IIF (Ltd)')"));
    DataSet dataset(Connexion());
    Preparer(dataset);
    Ouvrir(dataset, sql);
    QVERIFY(dataset.Active());
    QStringList lues;
    for (dataset.First(); !dataset.Eof(); dataset.Next())
        lues << dataset.Field(0).AsString();
    QCOMPARE(lues, valeurs);
}

void CasDataSet::navigation()
{
    DataSet dataset(Connexion());
    Preparer(dataset);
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

    DataSet vide(Connexion());
    Preparer(vide);
    Ouvrir(vide, QStringLiteral("select * from Clients where Id < 0"));
    QVERIFY(vide.Eof() && vide.Bof() && vide.IsEmpty());
    QCOMPARE(vide.RecNo(), 0);
    QVERIFY(vide.FieldByName(QStringLiteral("Nom")).IsNull());
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, vide.Delete());
}

void CasDataSet::editionEcriteParCle()
{
    DataSet dataset(Connexion());
    Preparer(dataset);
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
    QCOMPARE(TexteDateHeure(Valeur(QStringLiteral("select Creation from Clients where Id = 20"))),
             QStringLiteral("2026-12-14 05:06:07"));
    // Only the row of the key changed.
    QCOMPARE(Valeur(QStringLiteral("select count(*) from Clients where Montant = 0.1")).toInt(), 1);
    QCOMPARE(Valeur(QStringLiteral("select Nom from Clients where Id = 10")).toString(),
             QStringLiteral("Alpha"));
}

void CasDataSet::insertionEcriteAvecCleAutomatique()
{
    DataSet dataset(Connexion());
    Preparer(dataset);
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
    QCOMPARE(Valeur(QStringLiteral("select Actif from Clients where Id = 51")).toInt(), VraiStocke());
    QCOMPARE(Valeur(QStringLiteral("select [Type Compte] from Clients where Id = 51")).toInt(), 2);
}

void CasDataSet::insertionAuMilieuPuisAnnulation()
{
    DataSet dataset(Connexion());
    Preparer(dataset);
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

void CasDataSet::annulationEdition()
{
    DataSet dataset(Connexion());
    Preparer(dataset);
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

void CasDataSet::suppressionEcriteParCle()
{
    DataSet dataset(Connexion());
    Preparer(dataset);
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

void CasDataSet::editionSurDatasetVideInsere()
{
    DataSet dataset(Connexion());
    Preparer(dataset);
    Ouvrir(dataset, QStringLiteral("select * from Clients where Id > 1000"));
    dataset.Edit();
    QCOMPARE(dataset.CurrentState(), DataSet::State::Insert);
    dataset.FieldByName(QStringLiteral("Nom")).SetAsString(QStringLiteral("Foxtrot"));
    dataset.Post();
    QCOMPARE(dataset.RecordCount(), 1);
    QCOMPARE(Valeur(QStringLiteral("select count(*) from Clients where Nom = 'Foxtrot'")).toInt(), 1);
}

void CasDataSet::evenementAbandonne_data()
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

void CasDataSet::evenementAbandonne()
{
    QFETCH(QString, evenement);
    QFETCH(QString, operation);
    QFETCH(DataSet::State, etatApres);
    QFETCH(int, lignesEnBase);
    QFETCH(QString, nomEnBase);

    DataSet dataset(Connexion());
    Preparer(dataset);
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

void CasDataSet::beforePostAnnuleEtAbandonne()
{
    // "The edit is cancelled and the post aborted".
    DataSet dataset(Connexion());
    Preparer(dataset);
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

void CasDataSet::onNewRecordAnnuleLInsertion()
{
    DataSet dataset(Connexion());
    Preparer(dataset);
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

void CasDataSet::ordreDesEvenements()
{
    DataSet dataset(Connexion());
    Preparer(dataset);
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

void CasDataSet::changementDeDonnees()
{
    DataSet dataset(Connexion());
    Preparer(dataset);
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

void CasDataSet::textesDesChamps()
{
    DataSet dataset(Connexion());
    Preparer(dataset);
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

void CasDataSet::conversionRefuseeGardeLaValeur()
{
    DataSet dataset(Connexion());
    Preparer(dataset);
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

void CasDataSet::champRequis()
{
    DataSet dataset(Connexion());
    Preparer(dataset);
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

void CasDataSet::champCalcule()
{
    DataSet dataset(Connexion());
    Preparer(dataset);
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

void CasDataSet::champLookup()
{
    Executer(QStringLiteral("DROP TABLE IF EXISTS Comptes"));
    Executer(QStringLiteral("CREATE TABLE Comptes (Code INTEGER PRIMARY KEY, Libelle TEXT)"));
    Executer(QStringLiteral("INSERT INTO Comptes VALUES (0, 'Zero'), (1, 'One'), (2, 'Two')"));
    DataSet comptes(Connexion());
    Preparer(comptes);
    Ouvrir(comptes, QStringLiteral("select * from Comptes"));
    comptes.SetRecNo(2);
    DataSet dataset(Connexion());
    Preparer(dataset);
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

void CasDataSet::filtre()
{
    DataSet dataset(Connexion());
    Preparer(dataset);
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

void CasDataSet::indexEnMemoire()
{
    DataSet dataset(Connexion());
    Preparer(dataset);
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

void CasDataSet::locate_data()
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

void CasDataSet::locate()
{
    QFETCH(QString, champ);
    QFETCH(QVariant, valeur);
    QFETCH(bool, partiel);
    QFETCH(bool, sansCasse);
    QFETCH(int, idTrouve);
    DataSet dataset(Connexion());
    Preparer(dataset);
    Ouvrir(dataset);
    dataset.SetRecNo(4);
    const bool trouve = dataset.Locate(champ, valeur, {partiel, sansCasse});
    QCOMPARE(trouve, idTrouve != 0);
    QCOMPARE(dataset.FieldByName(QStringLiteral("Id")).AsInteger(), idTrouve != 0 ? idTrouve : 40);
}

void CasDataSet::rafraichirRelocaliseParCle()
{
    DataSet dataset(Connexion());
    Preparer(dataset);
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

void CasDataSet::erreurPostAnnuleEtPropage()
{
    DataSet dataset(Connexion());
    Preparer(dataset);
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
        QVERIFY2(erreur.Message().contains(MotDoublon()), qPrintable(erreur.Message()));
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

void CasDataSet::erreurPostSansGestionnaireResteEnEdition()
{
    DataSet dataset(Connexion());
    Preparer(dataset);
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

void CasDataSet::ligneSupprimeeAilleurs()
{
    DataSet dataset(Connexion());
    Preparer(dataset);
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

void CasDataSet::jointureEcritSaTable()
{
    // Like the campaign lists: the first table after FROM takes the changes, the joined columns
    // are shown only.
    Executer(QStringLiteral("DROP TABLE IF EXISTS Comptes"));
    Executer(QStringLiteral("CREATE TABLE Comptes (Code INTEGER PRIMARY KEY, Libelle TEXT)"));
    Executer(QStringLiteral("INSERT INTO Comptes VALUES (0, 'Zero'), (1, 'One')"));
    DataSet dataset(Connexion());
    Preparer(dataset);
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

void CasDataSet::sourceLigne()
{
    DataSet dataset(Connexion());
    Preparer(dataset);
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
    DataSet vide(Connexion());
    Preparer(vide);
    Ouvrir(vide, QStringLiteral("select Id from Clients where 0 = 1"));
    QVERIFY(static_cast<const SourceLigne&>(vide).estALaFin());
}

void CasDataSet::declarationChampManquant()
{
    DataSet dataset(Connexion());
    Preparer(dataset);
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

void CasDataSet::ecritureParCle()
{
    DataSet* liste =
        NouveauDataset(QStringLiteral("select * from ListeRouge where IdDossier=0 order by Date DESC"));
    QCOMPARE(liste->KeyFields(), QStringList{QStringLiteral("Indice")});
    QCOMPARE(liste->RecordCount(), 3);
    QCOMPARE(liste->FieldByName(QStringLiteral("Email")).AsString(), QStringLiteral("b@example.com"));
    QCOMPARE(liste->FieldByName(QStringLiteral("Date")).AsDateTime(),
             QDateTime(QDate(2026, 1, 3), QTime(10, 0)));

    liste->Append();
    liste->FieldByName(QStringLiteral("Indice")).SetAsInteger(10);
    liste->FieldByName(QStringLiteral("Email")).SetAsString(QStringLiteral("o'brien\\x@example.com"));
    liste->FieldByName(QStringLiteral("IdDossier")).SetAsInteger(0);
    liste->FieldByName(QStringLiteral("Date")).SetAsDateTime(QDateTime(QDate(2026, 12, 14), QTime(6, 7, 8)));
    liste->FieldByName(QStringLiteral("Indice Import")).SetAsInteger(-1);
    liste->Post();
    QCOMPARE(Valeur(QStringLiteral("select Email from ListeRouge where Indice = 10")).toString(),
             QStringLiteral("o'brien\\x@example.com"));
    QCOMPARE(Valeur(QStringLiteral("select Date from ListeRouge where Indice = 10")).toDateTime(),
             QDateTime(QDate(2026, 12, 14), QTime(6, 7, 8)));

    QVERIFY(liste->Locate(QStringLiteral("Indice"), 3));
    liste->Edit();
    liste->FieldByName(QStringLiteral("Email")).SetAsString(QStringLiteral("c2@example.com"));
    liste->Post();
    QCOMPARE(Valeur(QStringLiteral("select Email from ListeRouge where Indice = 3")).toString(),
             QStringLiteral("c2@example.com"));
    QCOMPARE(Valeur(QStringLiteral("select Email from ListeRouge where Indice = 1")).toString(),
             QStringLiteral("a@example.com"));

    liste->Delete();
    QCOMPARE(Valeur(QStringLiteral("select count(*) from ListeRouge where Indice = 3")).toInt(), 0);
    QCOMPARE(Valeur(QStringLiteral("select count(*) from ListeRouge")).toInt(), 4);
    QCOMPARE(liste->RecordCount(), 3);
}

void CasDataSet::editionSansChangementReel()
{
    // The server reports no row changed when the values were already those: not an error.
    DataSet* liste = NouveauDataset(QStringLiteral("select * from ListeRouge order by Indice"));
    liste->Edit();
    liste->FieldByName(QStringLiteral("Indice Import")).SetAsString(QStringLiteral("-1"));
    liste->FieldByName(QStringLiteral("Email")).SetAsString(QStringLiteral("a@example.com"));
    liste->Post();
    QCOMPARE(liste->CurrentState(), DataSet::State::Browse);
    // A row that another station deleted is.
    Sgbd().ExecuterRequete(QStringLiteral("delete from ListeRouge where Indice = 1"));
    liste->Edit();
    liste->FieldByName(QStringLiteral("Email")).SetAsString(QStringLiteral("z@example.com"));
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, liste->Post());
}

void CasDataSet::beforePostAbandonneLaissePasDeLigne()
{
    DataSet* liste =
        NouveauDataset(QStringLiteral("select * from ListeRouge where IdDossier=0 order by Date DESC"));
    liste->BeforePost = [](DataSet& ds) {
        if (!ds.FieldByName(QStringLiteral("Email")).AsString().contains(QLatin1Char('@')))
            throw Abandon();
    };
    liste->Append();
    liste->FieldByName(QStringLiteral("Indice")).SetAsInteger(11);
    liste->FieldByName(QStringLiteral("Email")).SetAsString(QStringLiteral("not an address"));
    liste->FieldByName(QStringLiteral("IdDossier")).SetAsInteger(0);
    QVERIFY_THROWS_EXCEPTION(Abandon, liste->Post());
    QCOMPARE(liste->CurrentState(), DataSet::State::Insert);
    QCOMPARE(Valeur(QStringLiteral("select count(*) from ListeRouge where Indice = 11")).toInt(), 0);
    liste->FieldByName(QStringLiteral("Email")).SetAsString(QStringLiteral("e@example.com"));
    liste->Post();
    QCOMPARE(Valeur(QStringLiteral("select count(*) from ListeRouge where Indice = 11")).toInt(), 1);
}

void CasDataSet::rafraichirApresAjoutAilleurs()
{
    DataSet* liste =
        NouveauDataset(QStringLiteral("select * from ListeRouge where IdDossier=0 order by Date DESC"));
    QVERIFY(liste->Locate(QStringLiteral("Email"), QStringLiteral("a@example.com")));
    QCOMPARE(liste->RecNo(), 3);
    // Another station adds a newer address, on a connection of its own.
    std::unique_ptr<SGBD> autre = Sgbd().Cloner();
    autre->ExecuterRequete(
        QStringLiteral("insert into ListeRouge ([Indice], [Email], [IdDossier], [Date]) values "
                       "(20, 'new@example.com', 0, '2027-01-01 00:00:00')"));
    liste->Refresh();
    QCOMPARE(liste->RecordCount(), 4);
    QCOMPARE(liste->RecNo(), 4);
    QCOMPARE(liste->FieldByName(QStringLiteral("Email")).AsString(), QStringLiteral("a@example.com"));
}

void CasDataSet::filtreEtLocate()
{
    DataSet* liste = NouveauDataset(QStringLiteral("select * from ListeRouge order by Indice"));
    liste->SetFilter(
        [](const DataSet& ds) { return ds.FieldByName(QStringLiteral("IdDossier")).AsInteger() == 0; });
    liste->SetFiltered(true);
    QCOMPARE(liste->RecordCount(), 3);
    QVERIFY(!liste->Locate(QStringLiteral("Email"), QStringLiteral("D@"), {true, true}));
    QVERIFY(liste->Locate(QStringLiteral("Email"), QStringLiteral("B@"), {true, true}));
    QCOMPARE(liste->FieldByName(QStringLiteral("Indice")).AsInteger(), 2);
}

void CasDataSet::CreerLignes()
{
    Executer(QStringLiteral("DROP TABLE IF EXISTS Lignes"));
    Executer(QStringLiteral("CREATE TABLE Lignes (Id INTEGER NOT NULL PRIMARY KEY, Email VARCHAR(100))"));
    QStringList valeurs;
    for (int id = 1; id <= 1000; ++id)
        if (id <= 500 || id > 600)
            valeurs << QStringLiteral("(%1, 'row%1@example.com')").arg(id);
    Executer(QStringLiteral("INSERT INTO Lignes (Id, Email) VALUES ") + valeurs.join(QLatin1Char(',')));
}

QList<LecteurPages::Valeurs> CasDataSet::OrdreLignes()
{
    QList<LecteurPages::Valeurs> ordre;
    QSqlQuery lecture = Executer(QStringLiteral("SELECT Id, Email FROM Lignes ORDER BY Email, Id"));
    while (lecture.next())
        ordre.append({lecture.value(0), lecture.value(1)});
    return ordre;
}

DataSet* CasDataSet::DatasetPagine(const QString& sql, int taillePage)
{
    m_datasets.push_back(std::make_unique<DataSet>(Connexion()));
    DataSet* dataset = m_datasets.back().get();
    Preparer(*dataset);
    dataset->SetPaged(true);
    dataset->SetPageSize(taillePage);
    dataset->SetSQL(sql);
    dataset->Open();
    return dataset;
}

void CasDataSet::chargementEnFond_data()
{
    // The count's states as views see them: an estimate from the key's range when the query reads
    // the whole table (1000 for 900 rows), then the exact count; nothing between for a filtered
    // query.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("estimation");
    QTest::addColumn<int>("lignes");
    QTest::addColumn<int>("premierId");
    QTest::newRow("whole table: estimate, then count") << "select * from Lignes" << 1000 << 900 << 1;
    QTest::newRow("filtered: count only")
        << "select * from Lignes where Id > 100 order by Email" << -1 << 800 << 1000;
}

void CasDataSet::chargementEnFond()
{
    QFETCH(QString, sql);
    QFETCH(int, estimation);
    QFETCH(int, lignes);
    QFETCH(int, premierId);
    CreerLignes();
    DataSet* dataset = DatasetPagine(sql);
    ModeleTableDonnees modele(*dataset);
    modele.DefinirChargementEnFond(true);
    QVERIFY(modele.ChargementEnFond());
    // Nothing was counted nor read on this thread: the first row is known to be there, no more.
    QCOMPARE(dataset->RowCountState(), DataSet::CountState::Unknown);
    QCOMPARE(modele.rowCount(), 1);
    QCOMPARE(modele.data(modele.index(0, 1)).toString(), ModeleTableDonnees::TexteAttente());
    QList<std::pair<DataSet::CountState, int>> etats;
    const auto noter = [&] { etats.append({dataset->RowCountState(), modele.rowCount()}); };
    connect(&modele, &QAbstractItemModel::rowsInserted, this, noter);
    connect(&modele, &QAbstractItemModel::rowsRemoved, this, noter);
    QSignalSpy remplies(&modele, &QAbstractItemModel::dataChanged);
    QTRY_COMPARE(dataset->RowCountState(), DataSet::CountState::Complete);
    QTRY_VERIFY(dataset->RowLoaded(0));
    QCOMPARE(modele.rowCount(), lignes);
    QList<std::pair<DataSet::CountState, int>> attendus;
    if (estimation >= 0)
        attendus.append({DataSet::CountState::Partial, estimation});
    attendus.append({DataSet::CountState::Complete, lignes});
    // The first page may come before the count: it tells 50 rows at least.
    etats.removeIf([](const auto& etat) { return etat.first == DataSet::CountState::Unknown; });
    QCOMPARE(etats, attendus);
    QVERIFY(!remplies.isEmpty());
    QCOMPARE(remplies.constFirst().at(0).value<QModelIndex>().row(), 0);
    QCOMPARE(modele.data(modele.index(0, 1)).toString(), QStringLiteral("row%1@example.com").arg(premierId));
    // A row far down shows the placeholder until its page comes, read from the pages around it or
    // by position.
    const int loin = lignes - 3;
    QVERIFY(!dataset->RowLoaded(loin));
    remplies.clear();
    QCOMPARE(modele.data(modele.index(loin, 1)).toString(), ModeleTableDonnees::TexteAttente());
    // Answers to earlier reads (the first pages) may still come first: wait for the one that holds it.
    const auto couvre = [&] {
        for (const QList<QVariant>& signal : std::as_const(remplies))
            if (signal.at(0).value<QModelIndex>().row() <= loin &&
                loin <= signal.at(1).value<QModelIndex>().row())
                return true;
        return false;
    };
    QTRY_VERIFY(couvre());
    QVERIFY(dataset->RowLoaded(loin));
    dataset->SetRecNo(loin + 1);
    QCOMPARE(modele.data(modele.index(loin, 1)).toString(),
             dataset->FieldByName(QStringLiteral("Email")).AsString());
    QVERIFY(modele.data(modele.index(loin, 1)).toString().startsWith(QLatin1String("row")));
}

// A page the loader cannot read leaves the placeholders and tells its reason once.
void CasDataSet::erreurDeChargementDiteUneFois()
{
    CreerLignes();
    DataSet* dataset = DatasetPagine(QStringLiteral("select * from Lignes"));
    ModeleTableDonnees modele(*dataset);
    QSignalSpy erreurs(&modele, &ModeleTableDonnees::erreurEdition);
    Executer(QStringLiteral("DROP TABLE Lignes"));
    modele.DefinirChargementEnFond(true);
    for (int ligne = 0; ligne < modele.rowCount(); ++ligne)
        QCOMPARE(modele.data(modele.index(ligne, 1)).toString(), ModeleTableDonnees::TexteAttente());
    QTRY_COMPARE(erreurs.size(), 1);
    QVERIFY2(erreurs.constFirst().at(0).toString().contains(QLatin1String("Lignes"), Qt::CaseInsensitive),
             qPrintable(erreurs.constFirst().at(0).toString()));
    // The count failed too: once every read asked is over, it was not told a second time.
    QTRY_VERIFY(!modele.LecturesEnCours());
    QCOMPARE(erreurs.size(), 1);
    // Painting again asks nothing more and tells nothing more.
    for (int ligne = 0; ligne < modele.rowCount(); ++ligne) {
        QCOMPARE(modele.data(modele.index(ligne, 1)).toString(), ModeleTableDonnees::TexteAttente());
        QVERIFY(!modele.LecturesEnCours());
    }
    QCOMPARE(erreurs.size(), 1);
}

// A close that its BeforeClose abandons (pending writes that failed) leaves the dataset open, and
// its rows are still read in the background.
void CasDataSet::fermetureAbandonneeLitToujours()
{
    CreerLignes();
    DataSet* dataset = DatasetPagine(QStringLiteral("select * from Lignes"));
    ModeleTableDonnees modele(*dataset);
    modele.DefinirChargementEnFond(true);
    QTRY_COMPARE(dataset->RowCountState(), DataSet::CountState::Complete);
    dataset->BeforeClose = [](DataSet&) { throw Abandon(); };
    QVERIFY_THROWS_EXCEPTION(Abandon, dataset->Close());
    dataset->BeforeClose = {};
    QVERIFY(dataset->Active());
    const int loin = modele.rowCount() - 3;
    QVERIFY(!dataset->RowLoaded(loin));
    QCOMPARE(modele.data(modele.index(loin, 1)).toString(), ModeleTableDonnees::TexteAttente());
    QTRY_VERIFY(dataset->RowLoaded(loin));
    QVERIFY(modele.data(modele.index(loin, 1)).toString().startsWith(QLatin1String("row")));
}

// A row written through the grid (the dataset's connection) is read back by the loader's after a
// refresh, which finds the row again by its key.
void CasDataSet::editionPuisRafraichissementEnFond()
{
    CreerLignes();
    DataSet* dataset = DatasetPagine(QStringLiteral("select * from Lignes order by Id"));
    ModeleTableDonnees modele(*dataset);
    modele.DefinirChargementEnFond(true);
    QTRY_COMPARE(modele.rowCount(), 900);
    const int ligne = 700; // Id 801
    modele.data(modele.index(ligne, 1));
    QTRY_VERIFY(dataset->RowLoaded(ligne));
    QCOMPARE(modele.data(modele.index(ligne, 1)).toString(), QStringLiteral("row801@example.com"));
    QVERIFY(modele.setData(modele.index(ligne, 1), QStringLiteral("changed@example.com")));
    QCOMPARE(Valeur(QStringLiteral("select Email from Lignes where Id = 801")).toString(),
             QStringLiteral("changed@example.com"));
    QSignalSpy retirees(&modele, &QAbstractItemModel::rowsRemoved);
    dataset->Refresh();
    QCOMPARE(dataset->CurrentRow(), ligne);
    // Until they are counted again, the rows counted last are the estimate: the grid keeps them.
    QCOMPARE(dataset->RowCountState(), DataSet::CountState::Partial);
    QCOMPARE(modele.rowCount(), 900);
    QVERIFY(!dataset->RowLoaded(ligne - 10));
    QCOMPARE(modele.data(modele.index(ligne - 10, 1)).toString(), ModeleTableDonnees::TexteAttente());
    QTRY_COMPARE(modele.data(modele.index(ligne - 10, 1)).toString(), QStringLiteral("row791@example.com"));
    QTRY_COMPARE(dataset->RowCountState(), DataSet::CountState::Complete);
    QCOMPARE(modele.rowCount(), 900);
    QVERIFY(retirees.isEmpty());
    QTRY_COMPARE(modele.data(modele.index(ligne, 1)).toString(), QStringLiteral("changed@example.com"));
}

// Rows deleted elsewhere (a whole list, an import undone on 10^6 rows): a deferred refresh runs no
// statement on the window's thread; the grid's loader finds the cursor's row by key, else the row
// now at its place, which the count bounds.
void CasDataSet::rafraichissementDiffere_data()
{
    QTest::addColumn<QString>("supprimees");
    QTest::addColumn<int>("idAttendu"); // -1: no row left
    QTest::addColumn<int>("ligneAttendue");
    QTest::addColumn<int>("lignesRestantes");
    // The cursor is on row 700, Id 801.
    QTest::newRow("rows before it gone: its row by key") << "Id <= 10" << 801 << 690 << 890;
    QTest::newRow("its row gone: the row now at its place") << "Id = 801" << 802 << 700 << 899;
    QTest::newRow("rows from it to the end gone: the last row") << "Id >= 801" << 800 << 699 << 700;
    QTest::newRow("every row gone: none") << "Id > 0" << -1 << -1 << 0;
}

void CasDataSet::rafraichissementDiffere()
{
    QFETCH(QString, supprimees);
    QFETCH(int, idAttendu);
    QFETCH(int, ligneAttendue);
    QFETCH(int, lignesRestantes);
    CreerLignes();
    const QString sql = QStringLiteral("select * from Lignes order by Id");
    const DataSet* gabarit = DatasetPagine(sql); // the kind's dialect, kept while the case runs
    const auto dialecte = std::make_shared<DialecteCompte>(gabarit->Dialect());
    m_datasets.push_back(std::make_unique<DataSet>(Connexion()));
    DataSet* dataset = m_datasets.back().get();
    Preparer(*dataset);
    dataset->SetDialect(dialecte);
    dataset->SetPaged(true);
    dataset->SetPageSize(50);
    dataset->SetSQL(sql);
    dataset->Open();
    ModeleTableDonnees modele(*dataset);
    modele.DefinirChargementEnFond(true);
    QTRY_COMPARE(modele.rowCount(), 900);
    const int ligne = 700;
    modele.data(modele.index(ligne, 1));
    QTRY_VERIFY(dataset->RowLoaded(ligne));
    dataset->SetRecNo(ligne + 1);
    QCOMPARE(dataset->FieldByName(QStringLiteral("Id")).AsInteger(), 801);
    Executer(QStringLiteral("DELETE FROM Lignes WHERE ") + supprimees);
    QSignalSpy localisations(&modele, &ModeleTableDonnees::localise);
    const int avant = dialecte->Instructions();
    dataset->RefreshDeferred();
    QCOMPARE(dialecte->Instructions(), avant);
    // The place stays and the grid keeps the rows counted last, their texts to come.
    QCOMPARE(dataset->CurrentRow(), ligne);
    QCOMPARE(dataset->RowCountState(), DataSet::CountState::Partial);
    QCOMPARE(modele.rowCount(), 900);
    QVERIFY(!dataset->RowLoaded(ligne));
    QCOMPARE(modele.data(modele.index(ligne, 1)).toString(), ModeleTableDonnees::TexteAttente());
    QTRY_COMPARE(dataset->RowCountState(), DataSet::CountState::Complete);
    QTRY_COMPARE(modele.rowCount(), lignesRestantes);
    QTRY_COMPARE(dataset->CurrentRow(), ligneAttendue);
    QTRY_VERIFY(!modele.LecturesEnCours());
    QCOMPARE(dataset->CurrentRow(), ligneAttendue);
    QVERIFY(!dataset->PlaceIsProvisional());
    // A refresh is no search: nothing is told of one.
    QVERIFY(localisations.isEmpty());
    if (idAttendu < 0) {
        QVERIFY(dataset->IsEmpty());
        QVERIFY(dataset->Eof());
    } else {
        QCOMPARE(dataset->FieldByName(QStringLiteral("Id")).AsInteger(), idAttendu);
        QCOMPARE(modele.data(modele.index(ligneAttendue, 0)).toString(), QString::number(idAttendu));
    }
}

// A grid's loader opens its own connection while the window's thread holds the database object's
// lock (as it does for the length of each of its statements, which a silent server makes long):
// the rows are counted and read all the same, the loader waiting on nothing of the window's.
void CasDataSet::chargeurSansVerrouDeLaFenetre()
{
    CreerLignes();
    DataSet* dataset = DatasetPagine(QStringLiteral("select * from Lignes order by Id"));
    std::recursive_mutex* verrou = dataset->Dialect().Verrou();
    if (!verrou)
        QSKIP("This kind of database has no lock of its own");
    const std::lock_guard tenu(*verrou);
    ModeleTableDonnees modele(*dataset);
    modele.DefinirChargementEnFond(true);
    QTRY_COMPARE_WITH_TIMEOUT(modele.rowCount(), 900, 30000);
    modele.data(modele.index(850, 1));
    QTRY_COMPARE_WITH_TIMEOUT(modele.data(modele.index(850, 1)).toString(),
                              QStringLiteral("row951@example.com"), 30000);
}

// 200,000 rows counted by the loader reach the views in slices, one per turn of the event loop,
// so that a grid's header never takes them all at once; the rows end complete.
void CasDataSet::nombreAnnonceParTranches()
{
    Executer(QStringLiteral("DROP TABLE IF EXISTS Lignes"));
    Executer(QStringLiteral("DROP TABLE IF EXISTS Chiffres"));
    Executer(QStringLiteral("CREATE TABLE Lignes (Id INTEGER NOT NULL PRIMARY KEY, Email VARCHAR(100))"));
    Executer(QStringLiteral("CREATE TABLE Chiffres (C INTEGER NOT NULL)"));
    Executer(
        QStringLiteral("INSERT INTO Chiffres (C) VALUES (0), (1), (2), (3), (4), (5), (6), (7), (8), (9)"));
    Executer(QStringLiteral("INSERT INTO Lignes (Id, Email) SELECT a.C + 10 * b.C + 100 * c.C + 1000 * d.C + "
                            "10000 * e.C + 100000 * f.C + 1, 'row' FROM Chiffres a, Chiffres b, Chiffres c, "
                            "Chiffres d, Chiffres e, Chiffres f WHERE f.C < 2"));
    DataSet* dataset = DatasetPagine(QStringLiteral("select * from Lignes where Id > 0 order by Id"));
    ModeleTableDonnees modele(*dataset);
    QList<int> tranches;
    connect(
        &modele, &QAbstractItemModel::rowsInserted, this,
        [&tranches](const QModelIndex&, int premiere, int derniere) { tranches << derniere - premiere + 1; });
    modele.DefinirChargementEnFond(true);
    const int connues = modele.rowCount(); // the first row, known to be there
    QTRY_COMPARE_WITH_TIMEOUT(modele.rowCount(), 200000, 20000);
    QCOMPARE(dataset->RowCountState(), DataSet::CountState::Complete);
    QVERIFY2(tranches.size() >= 3, qPrintable(QString::number(tranches.size())));
    for (int tranche : tranches)
        QVERIFY2(tranche <= 65536, qPrintable(QString::number(tranche)));
    int annoncees = connues;
    for (int tranche : tranches)
        annoncees += tranche;
    QCOMPARE(annoncees, 200000);
}

// The end of rows not yet counted: the loader counts them and reads the last page, and the cursor
// moves when they come; the rows are then known to the views.
void CasDataSet::finLueParLeChargeur()
{
    CreerLignes();
    DataSet* dataset = DatasetPagine(QStringLiteral("select * from Lignes order by Email"));
    ModeleTableDonnees modele(*dataset);
    modele.DefinirChargementEnFond(true);
    QCOMPARE(dataset->RowCountState(), DataSet::CountState::Unknown);
    QSignalSpy deplacements(dataset, &DataSet::scrolled);
    modele.AllerALaFin();
    QCOMPARE(dataset->CurrentRow(), 0);
    QTRY_COMPARE(dataset->CurrentRow(), 899);
    QCOMPARE(dataset->RowCountState(), DataSet::CountState::Complete);
    const QString derniere = Valeur(QStringLiteral("select max(Email) from Lignes")).toString();
    QCOMPARE(dataset->FieldByName(QStringLiteral("Email")).AsString(), derniere);
    QVERIFY(dataset->Eof());
    QCOMPARE(modele.rowCount(), 900);
    QCOMPARE(modele.data(modele.index(899, 1)).toString(), derniere);
    // Counted and in memory now: the next time moves at once.
    dataset->First();
    modele.AllerALaFin();
    QCOMPARE(dataset->CurrentRow(), 899);
}

// A search typed after the end button and before its answer wins: the cursor goes to the row found.
void CasDataSet::finPuisRechercheAvantLaReponse()
{
    CreerLignes();
    DataSet* dataset = DatasetPagine(QStringLiteral("select * from Lignes order by Email"));
    ModeleTableDonnees modele(*dataset);
    modele.DefinirChargementEnFond(true);
    QSignalSpy localisations(&modele, &ModeleTableDonnees::localise);
    modele.AllerALaFin();
    OptionsLocate options;
    options.partialKey = true;
    modele.Localiser({QStringLiteral("Email")}, {QStringLiteral("row2")}, options);
    QVERIFY(localisations.wait());
    QCOMPARE(localisations.constFirst().at(0).toBool(), true);
    const QString trouvee =
        Valeur(QStringLiteral("select min(Email) from Lignes where Email like 'row2%'")).toString();
    QCOMPARE(dataset->FieldByName(QStringLiteral("Email")).AsString(), trouvee);
    QTRY_VERIFY(!dataset->PlaceIsProvisional());
    QCOMPARE(dataset->FieldByName(QStringLiteral("Email")).AsString(), trouvee);
    QCOMPARE(dataset->CurrentRow(),
             Valeur(QStringLiteral("select count(*) from Lignes where Email < '%1'").arg(trouvee)).toInt());
    QVERIFY(!dataset->Eof());
}

// Rows another station removed after the dataset counted them: moving or refinding never meets a
// row that is gone (the table changed while it was read), it lands on the nearest row left.
void CasDataSet::lignesRetireesAilleurs_data()
{
    QTest::addColumn<int>("depart");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("idAttendu");
    QTest::addColumn<int>("ligneAttendue");
    QTest::addColumn<int>("lignesRestantes");
    // Ids 1..100 stay; the count said 900.
    QTest::newRow("SetRecNo past the rows left") << 60 << "SetRecNo" << 100 << 99 << 100;
    QTest::newRow("MoveBy past the rows left") << 60 << "MoveBy" << 100 << 99 << 100;
    // Read from the end by the count, the last rows come at the count's places until the next
    // count: -1, not checked.
    QTest::newRow("Last: the last row left") << 60 << "Last" << 100 << -1 << -1;
    QTest::newRow("refresh, current row gone: the nearest before") << 120 << "Refresh" << 100 << 99 << 100;
    QTest::newRow("delete after rows went: the row after it") << 60 << "Delete" << 62 << 60 << 99;
}

void CasDataSet::lignesRetireesAilleurs()
{
    QFETCH(int, depart);
    QFETCH(QString, action);
    QFETCH(int, idAttendu);
    QFETCH(int, ligneAttendue);
    QFETCH(int, lignesRestantes);
    CreerLignes();
    DataSet* dataset = DatasetPagine(QStringLiteral("select * from Lignes order by Id"));
    dataset->SetRecNo(depart + 1);
    QCOMPARE(dataset->FieldByName(QStringLiteral("Id")).AsInteger(), depart + 1);
    QCOMPARE(dataset->RecordCount(), 900);
    Executer(QStringLiteral("DELETE FROM Lignes WHERE Id > 100"));
    try {
        if (action == QLatin1String("SetRecNo"))
            dataset->SetRecNo(121);
        else if (action == QLatin1String("MoveBy"))
            dataset->MoveBy(60);
        else if (action == QLatin1String("Last"))
            dataset->Last();
        else if (action == QLatin1String("Refresh"))
            dataset->Refresh();
        else
            dataset->Delete();
        QCOMPARE(dataset->FieldByName(QStringLiteral("Id")).AsInteger(), idAttendu);
        if (ligneAttendue >= 0)
            QCOMPARE(dataset->CurrentRow(), ligneAttendue);
        if (lignesRestantes >= 0)
            QCOMPARE(dataset->RecordCount(), lignesRestantes);
    } catch (const ErreurBaseDeDonnees& erreur) {
        QFAIL(qPrintable(erreur.Message()));
    }
}

// The row a search found went before its page was read: the page is read full all the same, and
// a short page is not taken for the end of the rows.
void CasDataSet::ligneTrouveeRetireeAvantSaPage()
{
    CreerLignes();
    DataSet* dataset = DatasetPagine(QStringLiteral("select * from Lignes order by Id"));
    QVERIFY(dataset->Locate(QStringLiteral("Id"), 130));
    Executer(QStringLiteral("DELETE FROM Lignes WHERE Id = 130"));
    QCOMPARE(dataset->CurrentRow(), 129);
    QCOMPARE(dataset->FieldByName(QStringLiteral("Id")).AsInteger(), 131);
    QVERIFY(dataset->RowLoaded(149));
    QCOMPARE(dataset->RecordCount(), 899);
}

// A grid whose loader counted rows that went since: reading their page shrinks the grid, and no
// error is told.
void CasDataSet::grilleApresLignesRetireesAilleurs()
{
    CreerLignes();
    DataSet* dataset = DatasetPagine(QStringLiteral("select * from Lignes where Id > 0 order by Id"));
    ModeleTableDonnees modele(*dataset);
    QSignalSpy erreurs(&modele, &ModeleTableDonnees::erreurEdition);
    modele.DefinirChargementEnFond(true);
    QTRY_COMPARE(modele.rowCount(), 900);
    Executer(QStringLiteral("DELETE FROM Lignes WHERE Id > 100"));
    QCOMPARE(modele.data(modele.index(120, 1)).toString(), ModeleTableDonnees::TexteAttente());
    QTRY_COMPARE(modele.rowCount(), 100);
    QTRY_COMPARE(modele.data(modele.index(99, 1)).toString(), QStringLiteral("row100@example.com"));
    // Every read asked is over, and what it told is in.
    QTRY_VERIFY(!modele.LecturesEnCours());
    QVERIFY2(erreurs.isEmpty(), erreurs.isEmpty() ? "" : qPrintable(erreurs.constFirst().at(0).toString()));
}

// An edit writes the row it began on, even when that row's page was dropped meanwhile and read
// again with other rows at its place.
void CasDataSet::editionEcritLaLigneEditee()
{
    CreerLignes();
    DataSet& dataset = *DatasetPagine(QStringLiteral("select * from Lignes order by Id"), 5);
    dataset.SetRecNo(121);
    QCOMPARE(dataset.FieldByName(QStringLiteral("Id")).AsInteger(), 121);
    dataset.Edit();
    dataset.FieldByName(QStringLiteral("Email")).SetAsString(QStringLiteral("edited@example.com"));
    Executer(QStringLiteral("DELETE FROM Lignes WHERE Id BETWEEN 101 AND 110"));
    // More pages than the dataset keeps: the edited row's page goes.
    for (int ligne = 200; ligne < 880; ligne += 5)
        dataset.WithRow(ligne, [] {});
    QVERIFY(!dataset.RowLoaded(125));
    dataset.Post();
    QCOMPARE(Valeur(QStringLiteral("select Email from Lignes where Id = 121")).toString(),
             QStringLiteral("edited@example.com"));
    QCOMPARE(Valeur(QStringLiteral("select Email from Lignes where Id = 131")).toString(),
             QStringLiteral("row131@example.com"));
}

// The cursor's row went (another station) and its page was read again since: editing or deleting
// it is refused with a message, and the cursor goes to the nearest row left.
void CasDataSet::changementDUneLigneRetiree_data()
{
    QTest::addColumn<bool>("suppression");
    QTest::newRow("edit") << false;
    QTest::newRow("delete") << true;
}

void CasDataSet::changementDUneLigneRetiree()
{
    QFETCH(bool, suppression);
    CreerLignes();
    DataSet* dataset = DatasetPagine(QStringLiteral("select * from Lignes order by Id"));
    dataset->SetRecNo(121);
    QCOMPARE(dataset->FieldByName(QStringLiteral("Id")).AsInteger(), 121);
    QCOMPARE(dataset->RecordCount(), 900);
    Executer(QStringLiteral("DELETE FROM Lignes WHERE Id > 100"));
    // A grid reads a page further down: the rows that went show, and the pages read before go.
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, dataset->WithRow(300, [] {}));
    QSignalSpy remises(dataset, &DataSet::rowsReset);
    try {
        suppression ? dataset->Delete() : dataset->Edit();
        QFAIL("a row that went was changed");
    } catch (const ErreurBaseDeDonnees& erreur) {
        QVERIFY2(erreur.Message().contains(QLatin1String("another station removed it")),
                 qPrintable(erreur.Message()));
    }
    QCOMPARE(dataset->CurrentState(), DataSet::State::Browse);
    QCOMPARE(dataset->CurrentRow(), 99);
    QCOMPARE(dataset->FieldByName(QStringLiteral("Id")).AsInteger(), 100);
    QCOMPARE(remises.size(), 1);
    QCOMPARE(Valeur(QStringLiteral("select count(*) from Lignes")).toInt(), 100);
}

// Pages read by key on a date-time order, over texts that hold quotes, backslashes, "?" and comment
// marks: every row comes once, in the order, with its date intact, from either end, and each is
// found again by its text.
void CasDataSet::pagesParDatesEtTextes()
{
    const QStringList formes{
        QStringLiteral("o'brien"), QStringLiteral("back\\slash"), QStringLiteral("what?"),
        QStringLiteral("--dash"),  QStringLiteral("/*c*/"),       QStringLiteral("#h"),
        QStringLiteral("`t`"),     QStringLiteral("\"q\""),       QStringLiteral("pct%_")};
    QHash<QString, QString> dates;
    QStringList lignes;
    for (int i = 1; i <= 30; ++i) {
        const QString email = QStringLiteral("%1%2@x.fr").arg(i).arg(formes.at(i % formes.size()));
        const QString date = i % 7 == 0 ? QString() : QStringLiteral("2026-12-0%1 10:00:00").arg(1 + i % 4);
        dates.insert(email, date);
        lignes << QStringLiteral("(%1, %2, 77, %3)")
                      .arg(100 + i)
                      .arg(Sgbd().FormaterTexteSQL(email),
                           date.isEmpty() ? QStringLiteral("NULL")
                                          : QLatin1Char('\'') + date + QLatin1Char('\''));
    }
    Executer(QStringLiteral("insert into ListeRouge ([Indice], [Email], [IdDossier], [Date]) values ") +
             lignes.join(QLatin1Char(',')));
    DataSet& dataset =
        *DatasetPagine(QStringLiteral("select * from ListeRouge where IdDossier=77 order by Date DESC"), 4);

    const auto ligneCourante = [&] {
        const QString email = dataset.FieldByName(QStringLiteral("Email")).AsString();
        const QVariant date = dataset.FieldByName(QStringLiteral("Date")).Value();
        return std::make_pair(email, date.isNull() ? QString() : TexteDateHeure(date));
    };
    QList<std::pair<QString, QString>> avant;
    for (dataset.First(); !dataset.Eof(); dataset.Next())
        avant << ligneCourante();
    QList<std::pair<QString, QString>> arriere;
    for (dataset.Last(); !dataset.Bof(); dataset.Prior())
        arriere.prepend(ligneCourante());
    QCOMPARE(avant.size(), dates.size());
    QCOMPARE(arriere, avant);
    for (qsizetype i = 0; i < avant.size(); ++i) {
        QCOMPARE(avant[i].second, dates.value(avant[i].first));
        // Descending: NULLs last.
        if (i > 0 && !avant[i].second.isEmpty())
            QVERIFY2(avant[i - 1].second >= avant[i].second && !avant[i - 1].second.isEmpty(),
                     qPrintable(avant[i].first));
    }
    for (auto it = dates.cbegin(); it != dates.cend(); ++it) {
        QVERIFY2(dataset.Locate(QStringLiteral("Email"), it.key()), qPrintable(it.key()));
        QCOMPARE(ligneCourante(), std::make_pair(it.key(), it.value()));
    }
}

void CasDataSet::localisationEnFond_data()
{
    // Searches typed one after the other: each counts from the row found before it, forward or
    // backward; "@" marks an edit that moves a row before the searches that follow, "=" a search
    // whose row lies a few rows from the row found before it, at its place as soon as it is told.
    QTest::addColumn<QStringList>("recherches");
    QTest::newRow("first, last, middle") << QStringList{"row1000@", "ROW999@", "row5"};
    QTest::newRow("middle, before, after, same") << QStringList{"row5", "row2", "row8", "row8"};
    QTest::newRow("typed key by key") << QStringList{"r", "ro", "row", "row7", "row75", "row750"};
    QTest::newRow("next keys a few rows on") << QStringList{"row5", "=row52", "=row55", "=row500"};
    QTest::newRow("absent keeps the row") << QStringList{"row42", "nobody", "row"};
    QTest::newRow("edited to the start, then found") << QStringList{"row7", "@row777=aaa@example.com", "AAA"};
    QTest::newRow("edited to the end, then neighbours")
        << QStringList{"row3", "@row333=zzz@example.com", "zzz", "row334", "zz"};
}

// A search through a background grid finds the row the dataset's own Locate finds, at the number
// its place in the order gives, and brings its page with it: the row shows at once.
void CasDataSet::localisationEnFond()
{
    QFETCH(QStringList, recherches);
    CreerLignes();
    const QString sql = QStringLiteral("select * from Lignes order by Email");
    DataSet* dataset = DatasetPagine(sql);
    DataSet* temoin = DatasetPagine(sql);
    ModeleTableDonnees modele(*dataset);
    modele.DefinirChargementEnFond(true);
    QVERIFY(modele.ChargementEnFond());
    QSignalSpy localisations(&modele, &ModeleTableDonnees::localise);
    for (QString recherche : recherches) {
        const bool aussitot = recherche.startsWith(QLatin1Char('='));
        if (aussitot)
            recherche.remove(0, 1);
        if (recherche.startsWith(QLatin1Char('@'))) {
            // Through the grid, as a user types in a cell: the row moves in the order.
            const QString ancienne = recherche.mid(1).section(QLatin1Char('='), 0, 0) + "@example.com";
            const QString nouvelle = recherche.section(QLatin1Char('='), 1);
            QVERIFY(dataset->Locate(QStringLiteral("Email"), ancienne));
            QVERIFY(modele.setData(modele.index(dataset->CurrentRow(), 1), nouvelle));
            QCOMPARE(dataset->FieldByName(QStringLiteral("Email")).AsString(), nouvelle);
            temoin->Refresh(); // as another station sees it
            continue;
        }
        // Where the row is, from the table itself.
        QList<std::pair<QString, int>> lignes;
        QSqlQuery ordre = Executer(QStringLiteral("SELECT Email, Id FROM Lignes ORDER BY Email, Id"));
        while (ordre.next())
            lignes.append({ordre.value(0).toString(), ordre.value(1).toInt()});
        int attendue = -1;
        for (int i = 0; i < lignes.size() && attendue < 0; ++i)
            if (lignes[i].first.startsWith(recherche, Qt::CaseInsensitive))
                attendue = i;
        const int avant = dataset->CurrentRow();
        localisations.clear();
        modele.Localiser({QStringLiteral("Email")}, {recherche}, {true, true});
        QVERIFY(localisations.wait());
        QCOMPARE(localisations.size(), 1);
        QCOMPARE(localisations.constFirst().at(0).toBool(), attendue >= 0);
        QCOMPARE(temoin->Locate(QStringLiteral("Email"), recherche, {true, true}), attendue >= 0);
        if (attendue < 0) {
            QCOMPARE(dataset->CurrentRow(), avant);
            QTRY_VERIFY(!dataset->PlaceIsProvisional());
            continue;
        }
        // Told as soon as the row is read, perhaps before its place is counted: the row is current
        // and the grid shows it at the cursor.
        QCOMPARE(dataset->FieldByName(QStringLiteral("Id")).AsInteger(), lignes[attendue].second);
        QCOMPARE(modele.data(modele.index(dataset->CurrentRow(), 1)).toString(), lignes[attendue].first);
        // Among the rows read around the row found before it: shown at its place, which no
        // estimate gave and no count then moves.
        if (aussitot)
            QCOMPARE(dataset->CurrentRow(), attendue);
        QTRY_VERIFY(!dataset->PlaceIsProvisional());
        QCOMPARE(dataset->CurrentRow(), attendue);
        QCOMPARE(temoin->CurrentRow(), attendue);
        QCOMPARE(dataset->FieldByName(QStringLiteral("Id")).AsInteger(), lignes[attendue].second);
        QVERIFY(dataset->RowLoaded(attendue));
        QCOMPARE(modele.data(modele.index(attendue, 1)).toString(), lignes[attendue].first);
    }
}

// Rows a loader found by key show at the place their row likely has, before the rows before it are
// counted: the cursor moves among them without a statement, leaving them counts their place here,
// and their place, when it comes, numbers them without moving off the row the cursor is on.
void CasDataSet::lignesMontreesAvantLeurPlace()
{
    CreerLignes();
    DataSet* dataset = DatasetPagine(QStringLiteral("select * from Lignes order by Email"), 10);
    const QList<LecteurPages::Valeurs> ordre = OrdreLignes();
    const auto bloc = [&](int debut, int nombre) {
        LecteurPages::Lignes lignes;
        for (int i = debut; i < debut + nombre; ++i)
            lignes.push_back(ordre[i]);
        return lignes;
    };
    const auto rang = [&](int ligne) { return LecteurPages::Rang{ordre[ligne][1], ordre[ligne][0]}; };
    const auto id = [&] { return dataset->FieldByName(QStringLiteral("Id")).AsInteger(); };
    const quint64 generation = dataset->PagesGeneration();
    // An answer to a relocation places only rows shown provisionally.
    QVERIFY(!dataset->MoveToProvisional(generation, 100, 5, bloc(300, 20), rang(305), true));
    QVERIFY(!dataset->MoveToLocated(generation, {305, rang(305)}, -1, {}, true));

    QVERIFY(dataset->MoveToProvisional(generation, 100, 5, bloc(300, 20), rang(305)));
    QVERIFY(dataset->PlaceIsProvisional());
    QCOMPARE(dataset->CurrentRow(), 100);
    QCOMPARE(id(), ordre[305][0].toInt());
    QCOMPARE(dataset->ProvisionalRows(), std::make_pair(95, 20));
    QVERIFY(dataset->RowLoaded(95) && dataset->RowLoaded(114));
    QVERIFY(!dataset->RowLoaded(94) && !dataset->RowLoaded(115) && !dataset->RowLoaded(0));
    QVERIFY(dataset->KnownRowCount() >= 115);
    dataset->Next();
    QCOMPARE(id(), ordre[306][0].toInt());
    dataset->MoveBy(-2);
    QCOMPARE(dataset->CurrentRow(), 99);
    QCOMPARE(id(), ordre[304][0].toInt());
    QVERIFY(dataset->PlaceIsProvisional());
    // Out of them: their place is counted, and the move made from it.
    dataset->MoveBy(-20);
    QVERIFY(!dataset->PlaceIsProvisional());
    QCOMPARE(dataset->CurrentRow(), 284);
    QCOMPARE(id(), ordre[284][0].toInt());

    // Their place come: the cursor stays on its row, at that row's number.
    QVERIFY(dataset->MoveToProvisional(generation, 400, 3, bloc(600, 10), rang(603)));
    dataset->Next();
    QVERIFY(dataset->MoveToLocated(generation, {603, rang(603)}, -1, {}));
    QVERIFY(!dataset->PlaceIsProvisional());
    QCOMPARE(dataset->CurrentRow(), 604);
    QCOMPARE(id(), ordre[604][0].toInt());

    // A number out of them is a number from the start: they are left.
    QVERIFY(dataset->MoveToProvisional(generation, 400, 3, bloc(600, 10), rang(603)));
    dataset->SetRecNo(11);
    QVERIFY(!dataset->PlaceIsProvisional());
    QCOMPARE(id(), ordre[10][0].toInt());
    // Rows read again since: the answer no longer applies.
    dataset->Refresh();
    QVERIFY(!dataset->MoveToProvisional(generation, 400, 3, bloc(600, 10), rang(603)));
}

// Rows a loader showed at an estimate past the exact count, which came before or after them, stay
// inside it: the cursor keeps its row, a view has that row, and one whose current row follows the
// cursor (and moves it when clicked, as the screens do) never moves it when the rows shrink.
void CasDataSet::lignesProvisoiresDansLeCompte_data()
{
    QTest::addColumn<bool>("compteAvant");
    QTest::addColumn<qint64>("estimee");
    QTest::addColumn<int>("pas"); // a move among them before the count
    QTest::newRow("count before them") << true << qint64(990) << 0;
    QTest::newRow("count after them") << false << qint64(990) << 0;
    QTest::newRow("count after a move among them") << false << qint64(990) << -7;
    QTest::newRow("count after them, inside it") << false << qint64(500) << 3;
}

void CasDataSet::lignesProvisoiresDansLeCompte()
{
    QFETCH(bool, compteAvant);
    QFETCH(qint64, estimee);
    QFETCH(int, pas);
    CreerLignes();
    DataSet* dataset = DatasetPagine(QStringLiteral("select * from Lignes order by Email"), 10);
    const QList<LecteurPages::Valeurs> ordre = OrdreLignes();
    QCOMPARE(ordre.size(), 900);
    // The last 50 rows, the one found 30th among them.
    LecteurPages::Lignes bloc(ordre.cbegin() + 850, ordre.cend());
    const LecteurPages::Rang rang{ordre[880][1], ordre[880][0]};
    const auto id = [&] { return dataset->FieldByName(QStringLiteral("Id")).AsInteger(); };
    const quint64 generation = dataset->PagesGeneration();

    VueLignes vue(*dataset);
    QItemSelectionModel selection(&vue);
    connect(dataset, &DataSet::scrolled, &vue, [&] { vue.Ajuster(); });
    connect(dataset, &DataSet::scrolled, &selection, [&] {
        if (dataset->CurrentRow() < vue.rowCount())
            selection.setCurrentIndex(vue.index(dataset->CurrentRow()), QItemSelectionModel::NoUpdate);
    });
    int deplacements = 0;
    connect(&selection, &QItemSelectionModel::currentRowChanged, dataset, [&](const QModelIndex& courant) {
        if (courant.isValid() && courant.row() != dataset->CurrentRow()) {
            ++deplacements;
            dataset->SetRecNo(courant.row() + 1);
        }
    });
    const auto compter = [&] {
        dataset->StoreRowCount(generation, 900, true);
        vue.Ajuster();
    };

    if (compteAvant)
        compter();
    QVERIFY(dataset->MoveToProvisional(generation, estimee, 30, bloc, rang));
    dataset->MoveBy(pas);
    const int attendue = 880 + pas;
    QCOMPARE(id(), ordre[attendue][0].toInt());
    if (!compteAvant)
        compter();

    QVERIFY(dataset->PlaceIsProvisional());
    const auto [debut, nombre] = dataset->ProvisionalRows();
    QVERIFY2(debut >= 0 && debut + nombre <= 900, qPrintable(QString::number(debut)));
    QCOMPARE(dataset->KnownRowCount(), 900);
    QCOMPARE(vue.rowCount(), 900);
    QCOMPARE(deplacements, 0);
    QCOMPARE(id(), ordre[attendue][0].toInt());
    QCOMPARE(selection.currentIndex().row(), dataset->CurrentRow());
    // The cell at the cursor shows its row.
    QVERIFY(dataset->RowLoaded(dataset->CurrentRow()));
    QString email;
    dataset->WithRow(dataset->CurrentRow(),
                     [&] { email = dataset->FieldByName(QStringLiteral("Email")).AsString(); });
    QCOMPARE(email, ordre[attendue][1].toString());
    // Their place come, the cursor's row is numbered by it.
    QVERIFY(dataset->MoveToLocated(generation, {880, rang}, -1, {}));
    QCOMPARE(dataset->CurrentRow(), attendue);
    QCOMPARE(id(), ordre[attendue][0].toInt());
    QCOMPARE(selection.currentIndex().row(), attendue);
    QCOMPARE(deplacements, 0);
}

// A grid's post hands the finding of the posted row's place to the loader: the row is current and
// shown at once, where it was, and goes to its place in the order when it comes; a row edited in
// place is where it was without a count.
void CasDataSet::postPlaceParLeChargeur_data()
{
    QTest::addColumn<QString>("ordre");
    QTest::addColumn<QString>("nouvelle");
    QTest::newRow("moved to the end") << QStringLiteral("Email") << QStringLiteral("zzz@example.com");
    QTest::newRow("moved to the start") << QStringLiteral("Email") << QStringLiteral("aaa@example.com");
    QTest::newRow("kept in place") << QStringLiteral("Id") << QStringLiteral("zzz@example.com");
}

void CasDataSet::postPlaceParLeChargeur()
{
    QFETCH(QString, ordre);
    QFETCH(QString, nouvelle);
    CreerLignes();
    DataSet* dataset = DatasetPagine(QStringLiteral("select * from Lignes order by ") + ordre);
    ModeleTableDonnees modele(*dataset);
    modele.DefinirChargementEnFond(true);
    QTRY_COMPARE(modele.rowCount(), 900);
    QVERIFY(dataset->Locate(QStringLiteral("Email"), QStringLiteral("row333@example.com")));
    const int avant = dataset->CurrentRow();
    QVERIFY(modele.setData(modele.index(avant, 1), nouvelle));
    QCOMPARE(dataset->FieldByName(QStringLiteral("Id")).AsInteger(), 333);
    QCOMPARE(dataset->FieldByName(QStringLiteral("Email")).AsString(), nouvelle);
    QCOMPARE(modele.data(modele.index(dataset->CurrentRow(), 1)).toString(), nouvelle);
    QCOMPARE(Valeur(QStringLiteral("select Email from Lignes where Id = 333")).toString(), nouvelle);
    QTRY_VERIFY(!dataset->PlaceIsProvisional());
    const int attendue =
        ordre == QLatin1String("Id")
            ? avant
            : Valeur(QStringLiteral("select count(*) from Lignes where Email < '%1'").arg(nouvelle)).toInt();
    QCOMPARE(dataset->CurrentRow(), attendue);
    QCOMPARE(dataset->FieldByName(QStringLiteral("Id")).AsInteger(), 333);
    QTRY_COMPARE(modele.data(modele.index(attendue, 1)).toString(), nouvelle);
    QCOMPARE(modele.rowCount(), 900);
}

// A page read forward from its start hands its first rows over before reading the rest (growing:
// again as they double), whichever way it is found; one read backward, or whose start is the whole
// of it, comes whole. The page is the same either way.
void CasDataSet::debutDePageLuDAbord_data()
{
    QTest::addColumn<int>("numeroPage");
    QTest::addColumn<int>("ancre");    // a row found, -1: none
    QTest::addColumn<int>("avant");    // the last row of the page before, -1: not known
    QTest::addColumn<int>("apres");    // the first row of the page after, -1: not known
    QTest::addColumn<qint64>("total"); // -1: not counted
    QTest::addColumn<int>("premieres");
    QTest::addColumn<bool>("debutDit");
    QTest::addColumn<bool>("croissant");
    // Pages of 128 of 900 rows: the last one (896..899) is short.
    QTest::newRow("opening: from the first row") << 0 << 0 << -1 << -1 << qint64(-1) << 30 << true << false;
    QTest::newRow("after a full page") << 3 << -1 << 383 << -1 << qint64(-1) << 30 << true << false;
    QTest::newRow("by position from the start") << 2 << -1 << -1 << -1 << qint64(-1) << 30 << true << false;
    QTest::newRow("by position from the end") << 5 << -1 << -1 << -1 << qint64(900) << 30 << true << false;
    QTest::newRow("found in the page before") << 2 << 200 << -1 << -1 << qint64(-1) << 30 << true << false;
    QTest::newRow("found in it, after the start")
        << 4 << 600 << -1 << -1 << qint64(-1) << 30 << false << false;
    QTest::newRow("found in it, within the start")
        << 4 << 600 << -1 << -1 << qint64(-1) << 100 << true << false;
    QTest::newRow("before the next page: backward")
        << 4 << -1 << -1 << 640 << qint64(-1) << 30 << false << false;
    QTest::newRow("last page, shorter than the start")
        << 7 << -1 << 895 << -1 << qint64(-1) << 30 << false << false;
    QTest::newRow("the whole page asked") << 1 << -1 << 127 << -1 << qint64(-1) << 128 << false << false;
    QTest::newRow("growing: opening") << 0 << 0 << -1 << -1 << qint64(-1) << 16 << true << true;
    QTest::newRow("growing: by position") << 2 << -1 << -1 << -1 << qint64(-1) << 20 << true << true;
    QTest::newRow("growing: found in it") << 4 << 600 << -1 << -1 << qint64(-1) << 100 << true << true;
}

void CasDataSet::premierePageEnUneInstruction_data()
{
    QTest::addColumn<QString>("condition"); // on Id
    QTest::addColumn<int>("lignes");
    QTest::newRow("more rows than a page") << QStringLiteral("Id > 0") << 128;
    QTest::newRow("a filter keeping a few") << QStringLiteral("Id % 97 = 5") << 10;
    QTest::newRow("no row") << QStringLiteral("Id < 0") << 0;
}

void CasDataSet::premierePageEnUneInstruction()
{
    QFETCH(QString, condition);
    QFETCH(int, lignes);
    CreerLignes();
    DataSet* dataset =
        DatasetPagine(QStringLiteral("select * from Lignes where %1 order by Email").arg(condition), 128);
    const LecteurPages& lecteur = dataset->PageReader();
    QList<int> attendus;
    QSqlQuery lecture =
        Executer(QStringLiteral("SELECT Id FROM Lignes WHERE %1 ORDER BY Email, Id").arg(condition));
    while (lecture.next() && attendus.size() < 128)
        attendus << lecture.value(0).toInt();
    QCOMPARE(attendus.size(), lignes);
    QSqlDatabase connexion = Connexion();
    int instructions = 0;
    const LecteurPages::Executeur executer = [&](const QString& sql, const QVariantList& liees) {
        ++instructions;
        return LecteurPages::Executer(connexion, lecteur.Dialecte(), sql, liees, false);
    };
    QList<int> lus;
    for (const LecteurPages::Valeurs& ligne : lecteur.LirePage(0, {}, executer))
        lus << ligne.value(0).toInt();
    QCOMPARE(lus, attendus);
    QCOMPARE(instructions, 1);
}

void CasDataSet::debutDePageLuDAbord()
{
    QFETCH(int, numeroPage);
    QFETCH(int, ancre);
    QFETCH(int, avant);
    QFETCH(int, apres);
    QFETCH(qint64, total);
    QFETCH(int, premieres);
    QFETCH(bool, debutDit);
    QFETCH(bool, croissant);
    constexpr int taille = 128;
    CreerLignes();
    DataSet* dataset = DatasetPagine(QStringLiteral("select * from Lignes order by Email"), taille);
    const LecteurPages& lecteur = dataset->PageReader();
    const QList<LecteurPages::Valeurs> ordre = OrdreLignes();
    const auto rang = [&](int ligne) { return LecteurPages::Rang{ordre[ligne][1], ordre[ligne][0]}; };
    LecteurPages::Voisinage voisinage;
    if (ancre >= 0) {
        voisinage.positionAncre = ancre;
        voisinage.rangAncre = rang(ancre);
    }
    if (avant >= 0)
        voisinage.rangAvant = rang(avant);
    if (apres >= 0)
        voisinage.rangApres = rang(apres);
    voisinage.total = total;
    QSqlDatabase connexion = Connexion();
    int instructions = 0;
    const LecteurPages::Executeur executer = [&](const QString& sql, const QVariantList& liees) {
        ++instructions;
        return LecteurPages::Executer(connexion, lecteur.Dialecte(), sql, liees, false);
    };
    const auto ids = [](const LecteurPages::Lignes& lignes) {
        QList<int> liste;
        for (const LecteurPages::Valeurs& ligne : lignes)
            liste << ligne.value(0).toInt();
        return liste;
    };
    const int debut = numeroPage * taille;
    QList<int> attendus;
    for (int ligne = debut; ligne < qMin(debut + taille, static_cast<int>(ordre.size())); ++ligne)
        attendus << ordre[ligne][0].toInt();

    QList<LecteurPages::Lignes> debuts;
    int instructionsAvantLeReste = -1;
    const LecteurPages::Lignes page = lecteur.LirePage(
        numeroPage, voisinage, executer, premieres,
        [&](const LecteurPages::Lignes& lu) {
            debuts << lu;
            if (instructionsAvantLeReste < 0)
                instructionsAvantLeReste = instructions;
        },
        croissant);
    QCOMPARE(ids(page), attendus);
    QCOMPARE(page.back().value(1).toString(), ordre[debut + attendus.size() - 1][1].toString());
    QCOMPARE(ids(lecteur.LirePage(numeroPage, voisinage, executer)), attendus);
    if (!debutDit) {
        QCOMPARE(debuts.size(), 0);
        return;
    }
    // The page's first rows each time; growing, as they double.
    QList<qsizetype> tailles;
    for (const LecteurPages::Lignes& lu : debuts) {
        tailles << static_cast<qsizetype>(lu.size());
        QCOMPARE(ids(lu), attendus.mid(0, static_cast<qsizetype>(lu.size())));
    }
    QList<qsizetype> taillesAttendues;
    for (qsizetype nombre = premieres; nombre < taille; nombre = croissant ? 2 * nombre : taille)
        taillesAttendues << nombre;
    QCOMPARE(tailles, taillesAttendues);
    // First told before the rest was read, which the page's reading went on with.
    QVERIFY(instructionsAvantLeReste > 0);
    int parPageEntiere = 0;
    {
        const int avantLecture = instructions;
        lecteur.LirePage(numeroPage, voisinage, executer);
        parPageEntiere = instructions - avantLecture;
    }
    QVERIFY2(instructionsAvantLeReste <= parPageEntiere,
             qPrintable(QStringLiteral("%1 statements before the start, %2 for the whole page")
                            .arg(instructionsAvantLeReste)
                            .arg(parPageEntiere)));
}

// The first rows of a page shown before the page: in memory and counted among the rows known, they
// never end the rows as a short page does, and a row past them still comes from its page.
void CasDataSet::debutDePageNeTerminePasLesLignes()
{
    CreerLignes();
    DataSet* dataset = DatasetPagine(QStringLiteral("select * from Lignes order by Email"), 100);
    const QList<LecteurPages::Valeurs> ordre = OrdreLignes();
    const quint64 generation = dataset->PagesGeneration();
    const qint64 luesAvant = dataset->RowsFetched();
    dataset->StorePageStart(generation, 1, LecteurPages::Lignes(ordre.cbegin() + 100, ordre.cbegin() + 130));
    QVERIFY(dataset->RowLoaded(100) && dataset->RowLoaded(129));
    QVERIFY(!dataset->RowLoaded(130) && !dataset->RowLoaded(99));
    QCOMPARE(dataset->KnownRowCount(), 130);
    QCOMPARE(dataset->RowCountState(), DataSet::CountState::Unknown);
    QCOMPARE(dataset->RowsFetched(), luesAvant + 30);
    const auto email = [&](int ligne) {
        QString texte;
        dataset->WithRow(ligne, [&] { texte = dataset->FieldByName(QStringLiteral("Email")).AsString(); });
        return texte;
    };
    QCOMPARE(email(129), ordre[129][1].toString());
    QCOMPARE(dataset->RowsFetched(), luesAvant + 30);
    // Grown, they count their new rows only; an older, shorter start changes nothing.
    dataset->StorePageStart(generation, 1, LecteurPages::Lignes(ordre.cbegin() + 100, ordre.cbegin() + 140));
    dataset->StorePageStart(generation, 1, LecteurPages::Lignes(ordre.cbegin() + 100, ordre.cbegin() + 120));
    QVERIFY(dataset->RowLoaded(139) && !dataset->RowLoaded(140));
    QCOMPARE(dataset->KnownRowCount(), 140);
    QCOMPARE(email(135), ordre[135][1].toString());
    QCOMPARE(dataset->RowsFetched(), luesAvant + 40);
    // The cursor on a row past them: its page is read, whose rows take their place.
    dataset->SetRecNo(151);
    QCOMPARE(dataset->FieldByName(QStringLiteral("Email")).AsString(), ordre[150][1].toString());
    QCOMPARE(email(120), ordre[120][1].toString());
    QVERIFY(dataset->RowLoaded(199));
    QCOMPARE(dataset->RowCountState(), DataSet::CountState::Unknown);
    // A page that came whole after its start counts only its new rows; a start of another
    // generation, or of a page already whole, changes nothing.
    const qint64 luesPage = dataset->RowsFetched();
    dataset->StorePageStart(generation, 3, LecteurPages::Lignes(ordre.cbegin() + 300, ordre.cbegin() + 320));
    dataset->StorePage(generation, 3, LecteurPages::Lignes(ordre.cbegin() + 300, ordre.cbegin() + 400));
    QCOMPARE(dataset->RowsFetched(), luesPage + 100);
    dataset->StorePageStart(generation, 3, LecteurPages::Lignes(ordre.cbegin() + 300, ordre.cbegin() + 310));
    QVERIFY(dataset->RowLoaded(399));
    QCOMPARE(email(350), ordre[350][1].toString());
    dataset->Refresh();
    dataset->StorePageStart(generation, 5, LecteurPages::Lignes(ordre.cbegin() + 500, ordre.cbegin() + 520));
    QVERIFY(!dataset->RowLoaded(500));
}

// The rows a painting asks for come first, the rest of their page next: on a file the system no
// longer caches, each row of an order's index is a read of its own, and a grid shows a screen of
// rows of a page of many. The rows are those of their places, within the page and past it.
void CasDataSet::premiereLectureCouvreLesLignesPeintes_data()
{
    QTest::addColumn<bool>("compte");  // the rows counted before the painting
    QTest::addColumn<int>("premiere"); // the rows painted
    QTest::addColumn<int>("derniere");
    QTest::addColumn<bool>("pagePrecedente"); // the page before read first
    QTest::addColumn<int>("debutDit");        // the page's first rows told first, 0: none
    QTest::newRow("opening: a screen of rows") << true << 0 << 24 << false << 25;
    QTest::newRow("from the first row") << true << 150 << 170 << false << 71;
    QTest::newRow("after the page before") << true << 150 << 170 << true << 71;
    QTest::newRow("by position") << true << 550 << 570 << false << 71;
    QTest::newRow("the page's last rows: at once") << true << 180 << 199 << true << 0;
    // The first row alone known: the grid shows more rows once they are counted, however many.
    QTest::newRow("opening before the count: a start that grows") << false << 0 << 0 << false << 16;
}

void CasDataSet::premiereLectureCouvreLesLignesPeintes()
{
    QFETCH(bool, compte);
    QFETCH(int, premiere);
    QFETCH(int, derniere);
    QFETCH(bool, pagePrecedente);
    QFETCH(int, debutDit);
    constexpr int taille = 100;
    CreerLignes();
    DataSet* dataset = DatasetPagine(QStringLiteral("select * from Lignes"), taille);
    ModeleTableDonnees modele(*dataset);
    modele.DefinirChargementEnFond(true);
    if (compte) {
        QTRY_COMPARE(dataset->RowCountState(), DataSet::CountState::Complete);
        QTRY_VERIFY(!modele.LecturesEnCours());
        QCOMPARE(modele.rowCount(), 900);
    } else {
        QCOMPARE(modele.rowCount(), 1);
    }
    // The grid's order: the key's.
    QSqlQuery lecture = Executer(QStringLiteral("SELECT Email FROM Lignes ORDER BY Id"));
    QStringList emails;
    while (lecture.next())
        emails << lecture.value(0).toString();
    const int debut = premiere / taille * taille;
    const int fin = debut + taille - 1;
    if (pagePrecedente) {
        modele.data(modele.index(debut - taille, 1));
        QTRY_VERIFY(dataset->RowLoaded(debut - 1));
        QTRY_VERIFY(!modele.LecturesEnCours());
    }
    QVERIFY(!dataset->RowLoaded(debut));

    // The rows of the page in memory each time views are told rows came, and the first told.
    QList<std::pair<int, int>> recus;
    connect(&modele, &QAbstractItemModel::dataChanged, this, [&](const QModelIndex& haut) {
        int chargees = 0;
        for (int ligne = debut; ligne <= fin; ++ligne)
            chargees += dataset->RowLoaded(ligne) ? 1 : 0;
        recus.append({haut.row(), chargees});
    });
    // One painting: each row asked in turn, then the loop.
    for (int ligne = premiere; ligne <= derniere; ++ligne)
        QCOMPARE(modele.data(modele.index(ligne, 1)).toString(), ModeleTableDonnees::TexteAttente());
    QTRY_VERIFY(dataset->RowLoaded(fin));
    QTRY_VERIFY(!modele.LecturesEnCours());
    QList<std::pair<int, int>> attendus;
    // Grown as they double when the painting was cut short by the rows known.
    for (int nombre = debutDit; nombre > 0 && nombre < taille; nombre = compte ? taille : 2 * nombre)
        attendus.append({debut, nombre});
    attendus.append({debut, taille});
    QCOMPARE(recus, attendus);
    for (int ligne = debut; ligne <= fin; ++ligne)
        QCOMPARE(modele.data(modele.index(ligne, 1)).toString(), emails[ligne]);
    // Past the page: the next one follows from its last row, its rows at their places.
    QTRY_VERIFY(modele.rowCount() > fin + taille);
    for (int ligne = fin + 1; ligne <= fin + 10; ++ligne)
        modele.data(modele.index(ligne, 1));
    QTRY_VERIFY(dataset->RowLoaded(fin + taille));
    for (int ligne = fin + 1; ligne <= fin + taille; ++ligne)
        QCOMPARE(modele.data(modele.index(ligne, 1)).toString(), emails[ligne]);
}

void CasDataSet::colonnesChangeesAilleurs_data()
{
    QTest::addColumn<QString>("changement"); // run by another connection
    // The loader's statement before which it waits while the columns change ("order": the page's
    // first, on the order's columns; "rows": the first to read whole rows); none: they change first.
    QTest::addColumn<QString>("retenue");
    QTest::addColumn<bool>("lue"); // the page comes, else its reason is told once
    QTest::newRow("columns added while a page is read") << "ALTER TABLE Lignes ADD C%1 VARCHAR(20)"
                                                        << "order" << true;
    // The loader's connection knows the columns from the statement just before.
    QTest::newRow("columns added before the page's rows are read") << "ALTER TABLE Lignes ADD C%1 VARCHAR(20)"
                                                                   << "rows" << true;
    QTest::newRow("a shown column dropped before a page is read") << "ALTER TABLE Lignes DROP COLUMN Email"
                                                                  << "" << false;
}

// Another station changes the table's columns while the grid's loader reads it: the rows come as
// the columns stood when the dataset opened, or not at all; never a value under another field.
void CasDataSet::colonnesChangeesAilleurs()
{
    QFETCH(QString, changement);
    QFETCH(QString, retenue);
    QFETCH(bool, lue);
    CreerLignes();
    Executer(QStringLiteral("ALTER TABLE Lignes ADD Ville VARCHAR(20)"));
    Executer(QStringLiteral("UPDATE Lignes SET Ville = 'Lyon'"));
    DataSet* dataset = DatasetPagine(QStringLiteral("select * from Lignes"));
    ModeleTableDonnees modele(*dataset);
    QSignalSpy erreurs(&modele, &ModeleTableDonnees::erreurEdition);
    modele.DefinirChargementEnFond(true);
    QTRY_COMPARE(dataset->RowCountState(), DataSet::CountState::Complete);
    QTRY_VERIFY(!modele.LecturesEnCours());
    QCOMPARE(modele.rowCount(), 900);
    int email = 0;
    while (email < modele.columnCount() && modele.Champ(email)->Name() != QLatin1String("Email"))
        ++email;
    QVERIFY(email < modele.columnCount());

    const QString nom = QStringLiteral("CasDataSet-autre");
    {
        QSqlDatabase autre = QSqlDatabase::cloneDatabase(Connexion(), nom);
        QVERIFY2(autre.open(), qPrintable(autre.lastError().text()));
        // Enough columns that values written past those the statement was made for would not go
        // unnoticed.
        const auto changer = [&] {
            const bool plusieurs = changement.contains(QLatin1String("%1"));
            for (int i = 0; i < (plusieurs ? 20 : 1); ++i) {
                QSqlQuery requete(autre);
                if (!requete.exec(plusieurs ? changement.arg(i) : changement)) {
                    qWarning("%s", qPrintable(requete.lastError().text()));
                    return false;
                }
            }
            return true;
        };
        std::optional<LectureRetenue> lecture;
        if (retenue.isEmpty())
            QVERIFY(changer());
        else if (retenue == QLatin1String("rows"))
            lecture.emplace(LectureRetenue::LectureDeLignes);
        else
            lecture.emplace();
        // Row 897 of the order by key: Id 998, far from the rows read.
        QCOMPARE(modele.data(modele.index(897, email)).toString(), ModeleTableDonnees::TexteAttente());
        if (lecture) {
            QTRY_VERIFY(lecture->Prise());
            const bool change = changer();
            lecture->Relacher();
            QVERIFY(change);
        }
        QTRY_VERIFY(!modele.LecturesEnCours());
        autre.close();
    }
    QSqlDatabase::removeDatabase(nom);
    if (lue) {
        QTRY_COMPARE(modele.data(modele.index(897, email)).toString(), QStringLiteral("row998@example.com"));
        QCOMPARE(erreurs.size(), 0);
    } else {
        QTRY_COMPARE(erreurs.size(), 1);
        QVERIFY2(erreurs.constFirst().constFirst().toString().contains(
                     QLatin1String("columns of the list changed")),
                 qPrintable(erreurs.constFirst().constFirst().toString()));
        QCOMPARE(modele.data(modele.index(897, email)).toString(), ModeleTableDonnees::TexteAttente());
    }
}
