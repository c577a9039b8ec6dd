// ctest-labels: mariadb
#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBDMySQL.h"
#include "database/dataset/Abandon.h"
#include "database/dataset/DataSet.h"
#include "database/dataset/DialecteSGBD.h"
#include "support/BaseMariaDBTemporaire.h"

#include <QSqlQuery>
#include <QTest>

// The dataset against the real server: write-back by key through the MySQL object, the server's
// refusals, refresh and paging.
class tst_DataSetMySQL : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void ecritureParCle();
    void editionSansChangementReel();
    void beforePostAbandonneLaissePasDeLigne();
    void erreurPostAnnuleEtPropage();
    void rafraichirRelocaliseParCle();
    void filtreEtLocate();
    void booleenTinyint();
    void grandeTablePaginee();
    void connexionPerdueRafraichie();

private:
    DataSet* NouveauDataset(const QString& sql, bool pagine = false);
    QVariant Lire(const QString& sql);

    BaseMariaDBTemporaire m_mariaDB{QStringLiteral("email_dataset")};
    std::unique_ptr<SGBDMySQL> m_sgbd;
    std::vector<std::unique_ptr<DataSet>> m_datasets;
};

void tst_DataSetMySQL::initTestCase()
{
    m_sgbd = m_mariaDB.Erreur().isEmpty() ? m_mariaDB.Connecter() : nullptr;
    QVERIFY2(m_sgbd, qPrintable(m_mariaDB.Erreur()));
    m_sgbd->ExecuterRequete(QStringLiteral("create table [Grand] ([Id] int not null primary key, "
                                           "[Email] varchar(255), [Indice Message] int, key ([Email]))"));
    m_sgbd->ExecuterRequete(
        QStringLiteral("insert into [Grand] select seq, concat('user', seq, '@example.com'), "
                       "seq % 7 from seq_1_to_20000"));
}

void tst_DataSetMySQL::cleanupTestCase()
{
    m_datasets.clear();
    m_sgbd.reset();
}

void tst_DataSetMySQL::init()
{
    m_sgbd->ExecuterRequete(QStringLiteral("drop table if exists [ListeRouge]"));
    m_sgbd->ExecuterRequete(QStringLiteral(
        "create table [ListeRouge] ([Indice] int not null primary key, [Email] varchar(255) not null, "
        "[IdDossier] int not null, [Date] datetime, [Indice Import] int, [Actif] tinyint(1) default 0, "
        "unique ([Email], [IdDossier])) "
        "character set utf8mb4"));
    m_sgbd->ExecuterRequete(
        QStringLiteral("insert into [ListeRouge] ([Indice], [Email], [IdDossier], [Date], [Indice Import]) "
                       "values (1, 'a@example.com', 0, '2026-01-01 10:00:00', -1), "
                       "(2, 'b@example.com', 0, '2026-01-03 10:00:00', -1), (3, 'c@example.com', 0, "
                       "'2026-01-02 10:00:00', -1), "
                       "(4, 'd@example.com', 9, '2026-01-04 10:00:00', -1)"));
}

void tst_DataSetMySQL::cleanup()
{
    m_datasets.clear();
}

DataSet* tst_DataSetMySQL::NouveauDataset(const QString& sql, bool pagine)
{
    m_datasets.push_back(std::make_unique<DataSet>(m_sgbd->Connexion()));
    DataSet* dataset = m_datasets.back().get();
    dataset->SetDialect(std::make_shared<DialecteSGBD>(*m_sgbd));
    dataset->SetPaged(pagine);
    dataset->SetSQL(sql);
    dataset->Open();
    return dataset;
}

QVariant tst_DataSetMySQL::Lire(const QString& sql)
{
    QSqlQuery requete(m_sgbd->Connexion());
    if (!requete.exec(m_sgbd->TraduireSQL(sql)) || !requete.next())
        return {};
    return requete.value(0);
}

void tst_DataSetMySQL::ecritureParCle()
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
    QCOMPARE(Lire(QStringLiteral("select Email from ListeRouge where Indice = 10")).toString(),
             QStringLiteral("o'brien\\x@example.com"));
    QCOMPARE(Lire(QStringLiteral("select Date from ListeRouge where Indice = 10")).toDateTime(),
             QDateTime(QDate(2026, 12, 14), QTime(6, 7, 8)));

    QVERIFY(liste->Locate(QStringLiteral("Indice"), 3));
    liste->Edit();
    liste->FieldByName(QStringLiteral("Email")).SetAsString(QStringLiteral("c2@example.com"));
    liste->Post();
    QCOMPARE(Lire(QStringLiteral("select Email from ListeRouge where Indice = 3")).toString(),
             QStringLiteral("c2@example.com"));
    QCOMPARE(Lire(QStringLiteral("select Email from ListeRouge where Indice = 1")).toString(),
             QStringLiteral("a@example.com"));

    liste->Delete();
    QCOMPARE(Lire(QStringLiteral("select count(*) from ListeRouge where Indice = 3")).toInt(), 0);
    QCOMPARE(Lire(QStringLiteral("select count(*) from ListeRouge")).toInt(), 4);
    QCOMPARE(liste->RecordCount(), 3);
}

void tst_DataSetMySQL::editionSansChangementReel()
{
    // The server reports no row changed when the values were already those: not an error.
    DataSet* liste = NouveauDataset(QStringLiteral("select * from ListeRouge order by Indice"));
    liste->Edit();
    liste->FieldByName(QStringLiteral("Indice Import")).SetAsString(QStringLiteral("-1"));
    liste->FieldByName(QStringLiteral("Email")).SetAsString(QStringLiteral("a@example.com"));
    liste->Post();
    QCOMPARE(liste->CurrentState(), DataSet::State::Browse);
    // A row that another station deleted is.
    m_sgbd->ExecuterRequete(QStringLiteral("delete from ListeRouge where Indice = 1"));
    liste->Edit();
    liste->FieldByName(QStringLiteral("Email")).SetAsString(QStringLiteral("z@example.com"));
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, liste->Post());
}

void tst_DataSetMySQL::beforePostAbandonneLaissePasDeLigne()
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
    QCOMPARE(Lire(QStringLiteral("select count(*) from ListeRouge where Indice = 11")).toInt(), 0);
    liste->FieldByName(QStringLiteral("Email")).SetAsString(QStringLiteral("e@example.com"));
    liste->Post();
    QCOMPARE(Lire(QStringLiteral("select count(*) from ListeRouge where Indice = 11")).toInt(), 1);
}

void tst_DataSetMySQL::erreurPostAnnuleEtPropage()
{
    DataSet* liste =
        NouveauDataset(QStringLiteral("select * from ListeRouge where IdDossier=0 order by Date DESC"));
    liste->OnPostError = DataSet::CancelOnError;
    liste->Append();
    liste->FieldByName(QStringLiteral("Indice")).SetAsInteger(12);
    liste->FieldByName(QStringLiteral("Email")).SetAsString(QStringLiteral("a@example.com")); // taken
    liste->FieldByName(QStringLiteral("IdDossier")).SetAsInteger(0);
    try {
        liste->Post();
        QFAIL("the server accepted a duplicate address");
    } catch (const ErreurBaseDeDonnees& erreur) {
        QVERIFY2(erreur.Message().contains(QStringLiteral("Duplicate")), qPrintable(erreur.Message()));
    }
    QCOMPARE(liste->CurrentState(), DataSet::State::Browse);
    QCOMPARE(liste->RowCount(), 3);
    QCOMPARE(Lire(QStringLiteral("select count(*) from ListeRouge where Indice = 12")).toInt(), 0);
}

void tst_DataSetMySQL::rafraichirRelocaliseParCle()
{
    DataSet* liste =
        NouveauDataset(QStringLiteral("select * from ListeRouge where IdDossier=0 order by Date DESC"));
    QVERIFY(liste->Locate(QStringLiteral("Email"), QStringLiteral("a@example.com")));
    QCOMPARE(liste->RecNo(), 3);
    // Another station adds a newer address, on a connection of its own.
    std::unique_ptr<SGBD> autre = m_sgbd->Cloner();
    autre->ExecuterRequete(
        QStringLiteral("insert into ListeRouge ([Indice], [Email], [IdDossier], [Date]) values "
                       "(20, 'new@example.com', 0, '2027-01-01 00:00:00')"));
    liste->Refresh();
    QCOMPARE(liste->RecordCount(), 4);
    QCOMPARE(liste->RecNo(), 4);
    QCOMPARE(liste->FieldByName(QStringLiteral("Email")).AsString(), QStringLiteral("a@example.com"));
}

// The server dropped the connection (as on its restart): the refresh that meets it fails, saying so;
// the next one connects again.
void tst_DataSetMySQL::connexionPerdueRafraichie()
{
    DataSet* liste =
        NouveauDataset(QStringLiteral("select * from ListeRouge where IdDossier=0 order by Date DESC"));
    QCOMPARE(liste->RecordCount(), 3);
    const int session = Lire(QStringLiteral("select connection_id()")).toInt();
    QVERIFY(session > 0);
    m_sgbd->Cloner()->ExecuterRequete(QStringLiteral("kill connection %1").arg(session));
    bool perdue = false;
    try {
        liste->Refresh();
    } catch (const ErreurBaseDeDonnees& e) {
        perdue = e.ConnexionPerdue();
    }
    QVERIFY(perdue);
    liste->Refresh();
    QCOMPARE(liste->RecordCount(), 3);
    QVERIFY(Lire(QStringLiteral("select connection_id()")).toInt() != session);
}

void tst_DataSetMySQL::filtreEtLocate()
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

void tst_DataSetMySQL::booleenTinyint()
{
    DataSet* liste = NouveauDataset(QStringLiteral("select * from ListeRouge order by Indice"));
    ChampDonnees& actif = liste->FieldByName(QStringLiteral("Actif"));
    QCOMPARE(actif.AsString(), QStringLiteral("0"));
    QVERIFY(!actif.AsBoolean());
    liste->Edit();
    actif.SetAsBoolean(true);
    liste->Post();
    QCOMPARE(actif.AsString(), QStringLiteral("1"));
    QCOMPARE(Lire(QStringLiteral("select Actif from ListeRouge where Indice = 1")).toInt(), 1);
    liste->Refresh();
    QVERIFY(actif.AsBoolean());
    QCOMPARE(actif.AsString(), QStringLiteral("1"));
    QCOMPARE(actif.AsInteger(), 1);
}

void tst_DataSetMySQL::grandeTablePaginee()
{
    DataSet* grand =
        NouveauDataset(QStringLiteral("select * from Grand where [Indice Message] = 2 order by Email"), true);
    QVERIFY(grand->IsPaged());
    const int nombre = Lire(QStringLiteral("select count(*) from Grand where [Indice Message] = 2")).toInt();
    QCOMPARE(grand->RecordCount(), nombre);
    QCOMPARE(grand->FieldByName(QStringLiteral("Email")).AsString(),
             Lire(QStringLiteral("select Email from Grand where [Indice Message] = 2 order by Email limit 1"))
                 .toString());
    grand->Last();
    QCOMPARE(
        grand->FieldByName(QStringLiteral("Email")).AsString(),
        Lire(QStringLiteral("select Email from Grand where [Indice Message] = 2 order by Email desc limit 1"))
            .toString());
    QVERIFY(grand->Locate(QStringLiteral("Email"), QStringLiteral("USER1234"), {true, true}));
    // The first match in the dataset's order.
    const int premier = Lire(QStringLiteral("select Id from Grand where [Indice Message] = 2 and "
                                            "Email like 'user1234%' order by Email limit 1"))
                            .toInt();
    QCOMPARE(grand->FieldByName(QStringLiteral("Id")).AsInteger(), premier);
    const int rang = Lire(QStringLiteral("select count(*) from Grand where [Indice Message] = 2 and "
                                         "Email < 'user%1@example.com'")
                              .arg(premier))
                         .toInt() +
                     1;
    QCOMPARE(grand->RecNo(), rang);
    grand->Edit();
    grand->FieldByName(QStringLiteral("Email")).SetAsString(QStringLiteral("aaa@example.com"));
    grand->Post();
    QCOMPARE(grand->RecNo(), 1); // the row moved to the top of the order and the cursor with it
    QCOMPARE(grand->FieldByName(QStringLiteral("Id")).AsInteger(), premier);
    QCOMPARE(Lire(QStringLiteral("select Email from Grand where Id = %1").arg(premier)).toString(),
             QStringLiteral("aaa@example.com"));
    QVERIFY2(grand->RowsFetched() < 2000, qPrintable(QString::number(grand->RowsFetched())));
}

QTEST_GUILESS_MAIN(tst_DataSetMySQL)
#include "tst_DataSetMySQL.moc"
