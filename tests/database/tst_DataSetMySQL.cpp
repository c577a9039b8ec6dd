// ctest-labels: mariadb
// The dataset's common cases against the real server, through the MySQL object's dialect, and the
// server's own: its refusal text, a connection it dropped, tinyint(1) as a boolean, paging a table
// of its own.
#include "database/BorneRequete.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBDMySQL.h"
#include "database/dataset/Abandon.h"
#include "database/dataset/DataSet.h"
#include "database/dataset/DialecteSGBD.h"
#include "database/dataset/ModeleTableDonnees.h"
#include "support/BaseMariaDBTemporaire.h"
#include "support/CasDataSet.h"
#include "support/SessionVerrouMariaDB.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include <poll.h>

class tst_DataSetMySQL : public CasDataSet
{
    Q_OBJECT

protected:
    SGBD& Sgbd() override { return *m_sgbd; }
    int VraiStocke() const override { return 1; }
    QString MotDoublon() const override { return QStringLiteral("Duplicate"); }
    void CreerTables() override
    {
        Executer(QStringLiteral("drop table if exists [Clients]"));
        Executer(QStringLiteral("create table [Clients] ([Id] int not null auto_increment primary key, "
                                "[Nom] varchar(100) not null unique, [Type Compte] int, [Montant] double, "
                                "[Actif] int, [Creation] datetime) character set utf8mb4"));
        Executer(QStringLiteral("drop table if exists [ListeRouge]"));
        Executer(QStringLiteral(
            "create table [ListeRouge] ([Indice] int not null primary key, [Email] varchar(255) not null, "
            "[IdDossier] int not null, [Date] datetime, [Indice Import] int, [Actif] tinyint(1) default 0, "
            "unique ([Email], [IdDossier])) "
            "character set utf8mb4"));
    }
    void Preparer(DataSet& dataset) override { dataset.SetDialect(std::make_shared<DialecteSGBD>(*m_sgbd)); }

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void refusDuServeurAnnuleEtPropage();
    void connexionPerdueRafraichie();
    void booleenTinyint();
    void grandeTablePaginee();
    // MariaDB alone: statements that outlive a bound and run on the server after their caller left.
    void listeLenteRemplieApresLaBorne();
    void lectureAbandonneeArreteeAuServeur();

private:
    BaseMariaDBTemporaire m_mariaDB{QStringLiteral("email_dataset")};
    std::unique_ptr<SGBDMySQL> m_sgbd;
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
    m_sgbd.reset();
}

void tst_DataSetMySQL::refusDuServeurAnnuleEtPropage()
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
    QCOMPARE(Valeur(QStringLiteral("select count(*) from ListeRouge where Indice = 12")).toInt(), 0);
}

// The server dropped the connection (as on its restart): the refresh that meets it fails, saying so;
// the next one connects again.
void tst_DataSetMySQL::connexionPerdueRafraichie()
{
    DataSet* liste =
        NouveauDataset(QStringLiteral("select * from ListeRouge where IdDossier=0 order by Date DESC"));
    QCOMPARE(liste->RecordCount(), 3);
    const int session = Valeur(QStringLiteral("select connection_id()")).toInt();
    QVERIFY(session > 0);
    pollfd fin{m_sgbd->DescripteurServeur(), POLLRDHUP, 0};
    QVERIFY(fin.fd >= 0);
    m_sgbd->Cloner()->ExecuterRequete(QStringLiteral("kill connection %1").arg(session));
    QCOMPARE(::poll(&fin, 1, 30000), 1);
    // Nothing was sent on the dropped connection: the refresh reads on a new one.
    try {
        liste->Refresh();
    } catch (const ErreurBaseDeDonnees& e) {
        QFAIL(qPrintable(QStringLiteral("the refresh after the drop failed: ") + e.Message()));
    }
    QCOMPARE(liste->RecordCount(), 3);
    QVERIFY(Valeur(QStringLiteral("select connection_id()")).toInt() != session);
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
    QCOMPARE(Valeur(QStringLiteral("select Actif from ListeRouge where Indice = 1")).toInt(), 1);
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
    const int nombre =
        Valeur(QStringLiteral("select count(*) from Grand where [Indice Message] = 2")).toInt();
    QCOMPARE(grand->RecordCount(), nombre);
    QCOMPARE(
        grand->FieldByName(QStringLiteral("Email")).AsString(),
        Valeur(QStringLiteral("select Email from Grand where [Indice Message] = 2 order by Email limit 1"))
            .toString());
    grand->Last();
    QCOMPARE(grand->FieldByName(QStringLiteral("Email")).AsString(),
             Valeur(QStringLiteral(
                        "select Email from Grand where [Indice Message] = 2 order by Email desc limit 1"))
                 .toString());
    QVERIFY(grand->Locate(QStringLiteral("Email"), QStringLiteral("USER1234"), {true, true}));
    // The first match in the dataset's order.
    const int premier = Valeur(QStringLiteral("select Id from Grand where [Indice Message] = 2 and "
                                              "Email like 'user1234%' order by Email limit 1"))
                            .toInt();
    QCOMPARE(grand->FieldByName(QStringLiteral("Id")).AsInteger(), premier);
    const int rang = Valeur(QStringLiteral("select count(*) from Grand where [Indice Message] = 2 and "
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
    QCOMPARE(Valeur(QStringLiteral("select Email from Grand where Id = %1").arg(premier)).toString(),
             QStringLiteral("aaa@example.com"));
    QVERIFY2(grand->RowsFetched() < 2000, qPrintable(QString::number(grand->RowsFetched())));
}

// The grid's readers work on connections of their own, without the window's bound: a filtered list
// that the server keeps past it (here behind a table lock another session holds) fills once its
// statements end, while a statement of the window's own is stopped at the bound meanwhile.
void tst_DataSetMySQL::listeLenteRemplieApresLaBorne()
{
    CreerLignes();
    DataSet* dataset = DatasetPagine(QStringLiteral("select * from Lignes where Id > 100 order by Email"));
    BorneRequete::DefinirBorne(Connexion(), std::chrono::milliseconds(800));
    const auto sansBorne = qScopeGuard([this] { BorneRequete::DefinirBorne(Connexion(), {}); });
    SessionVerrouMariaDB verrou(m_mariaDB);
    QVERIFY2(verrou.Verrouiller({QStringLiteral("Lignes")}), qPrintable(verrou.Erreur()));
    ModeleTableDonnees modele(*dataset);
    QSignalSpy erreurs(&modele, &ModeleTableDonnees::erreurEdition);
    modele.DefinirChargementEnFond(true);
    QTRY_VERIFY_WITH_TIMEOUT(verrou.UneSessionAttend(), 30000);
    // The window's statement is stopped at its bound: the readers' have waited longer.
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees,
                             m_sgbd->OuvrirRequete(QStringLiteral("select count(*) from Lignes")));
    QVERIFY(verrou.UneSessionAttend());
    QCOMPARE(modele.data(modele.index(0, 1)).toString(), ModeleTableDonnees::TexteAttente());
    QVERIFY2(verrou.Liberer(), qPrintable(verrou.Erreur()));
    QTRY_COMPARE_WITH_TIMEOUT(dataset->RowCountState(), DataSet::CountState::Complete, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(dataset->RowLoaded(0), 30000);
    QCOMPARE(modele.rowCount(), 800);
    QCOMPARE(modele.data(modele.index(0, 1)).toString(), QStringLiteral("row1000@example.com"));
    QCOMPARE(erreurs.size(), 0);
}

// A grid that goes away while its reads wait: they are stopped on the server at once, not left
// running there (holding the table's locks) for a result nobody reads.
void tst_DataSetMySQL::lectureAbandonneeArreteeAuServeur()
{
    CreerLignes();
    DataSet* dataset =
        DatasetPagine(QStringLiteral("select * from Lignes where Email like '%1%' order by Email"));
    SessionVerrouMariaDB verrou(m_mariaDB);
    QVERIFY2(verrou.Verrouiller({QStringLiteral("Lignes")}), qPrintable(verrou.Erreur()));
    const auto liberer = qScopeGuard([&verrou] { verrou.Liberer(); });
    auto modele = std::make_unique<ModeleTableDonnees>(*dataset);
    QSignalSpy erreurs(modele.get(), &ModeleTableDonnees::erreurEdition);
    modele->DefinirChargementEnFond(true);
    QTRY_VERIFY_WITH_TIMEOUT(verrou.UneSessionAttend(), 30000);
    modele.reset();
    // Its sessions end with it, their statements stopped: none stays waiting for the lock.
    QTRY_COMPARE_WITH_TIMEOUT(verrou.RequetesDeLaBase(), QStringList(), 10000);
    QCOMPARE(erreurs.size(), 0);
}

QTEST_GUILESS_MAIN(tst_DataSetMySQL)
#include "tst_DataSetMySQL.moc"
