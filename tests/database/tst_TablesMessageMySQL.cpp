// ctest-labels: mariadb
#include "database/CompteursIdentifiants.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/FiltreSQL.h"
#include "database/Requete.h"
#include "database/SGBD.h"
#include "database/StructureBase.h"
#include "database/TablesMessage.h"
#include "support/BaseSchemaTemporaire.h"

#include <QSet>
#include <QTest>
#include <QThread>

#include <barrier>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Draws single numbers on a connection of its own, made in the thread: as another workstation
// (an SGBD clone with counters of its own) or as a worker of this program (the shared object and
// counters, a connection of its own).
class ThreadTirage : public QThread
{
public:
    ThreadTirage(SGBD& sgbd, CompteursIdentifiants& compteurs, int tirages, bool autrePoste)
        : m_sgbd(sgbd), m_compteurs(compteurs), m_source(sgbd.Connexion()), m_tirages(tirages),
          m_autrePoste(autrePoste)
    {
    }

    std::vector<int> numeros;
    QString erreur;

protected:
    void run() override
    {
        QSqlDatabase connexion;
        std::unique_ptr<SGBD> clone;
        try {
            std::unique_ptr<CompteursIdentifiants> compteursClone;
            CompteursIdentifiants* compteurs = &m_compteurs;
            if (m_autrePoste) {
                clone = m_sgbd.Cloner();
                compteursClone = std::make_unique<CompteursIdentifiants>(*clone);
                compteursClone->DefinirVerrouPosteActif(m_compteurs.VerrouPosteActif());
                compteurs = compteursClone.get();
                connexion = clone->Connexion();
            } else {
                connexion = SGBD::CreerConnexionSemblable(m_source);
            }
            for (int i = 0; i < m_tirages; ++i)
                numeros.push_back(
                    compteurs->ObtenirNouvelIndice(QStringLiteral("Indice Destinataire"), connexion, 1));
        } catch (const ErreurBaseDeDonnees& e) {
            erreur = e.Message();
        }
        if (clone) {
            connexion = QSqlDatabase();
            clone.reset();
        } else {
            SGBD::SupprimerConnexion(connexion);
        }
    }

private:
    SGBD& m_sgbd;
    CompteursIdentifiants& m_compteurs;
    // Only its name is used here: the copy is made by name in the thread.
    QSqlDatabase m_source;
    int m_tirages;
    bool m_autrePoste;
};

} // namespace

// The counters and the per-message tables against a real MariaDB server, each test in a database
// of its own.
class tst_TablesMessageMySQL : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void tiragesConcurrents_data();
    void tiragesConcurrents();
    void blocDeNumeros();
    void tableDestinataires();
    void renommageGardeCleEtIndex();
    void tableTestEtRequete();
    void tableDetStat();
    void tableDetStatCreeeEnMemeTemps();

private:
    std::unique_ptr<BaseSchemaTemporaire> m_base;
    std::unique_ptr<CompteursIdentifiants> m_compteurs;
    std::unique_ptr<TablesMessage> m_tables;
};

void tst_TablesMessageMySQL::init()
{
    m_base = std::make_unique<BaseSchemaTemporaire>(BaseSchemaTemporaire::Genre::MariaDB);
    if (!m_base->Erreur().isEmpty())
        QFAIL(qPrintable(m_base->Erreur()));
    m_compteurs = std::make_unique<CompteursIdentifiants>(m_base->sgbd());
    m_tables = std::make_unique<TablesMessage>(m_base->sgbd(), *m_compteurs);
}

void tst_TablesMessageMySQL::cleanup()
{
    m_tables.reset();
    m_compteurs.reset();
    m_base.reset();
}

void tst_TablesMessageMySQL::tiragesConcurrents_data()
{
    QTest::addColumn<bool>("autresPostes");
    QTest::addColumn<bool>("verrouActif");
    QTest::newRow("4 workstations, flag taken") << true << true;
    QTest::newRow("4 workstations, no flag") << true << false;
    QTest::newRow("4 threads of one program, flag taken") << false << true;
}

void tst_TablesMessageMySQL::tiragesConcurrents()
{
    QFETCH(bool, autresPostes);
    QFETCH(bool, verrouActif);

    const int depart = m_base->Lire(QStringLiteral("select [Indice Destinataire] from Compteurs")).toInt();
    m_compteurs->DefinirVerrouPosteActif(verrouActif);
    const int tirages = 1000;
    std::vector<std::unique_ptr<ThreadTirage>> threads;
    for (int i = 0; i < 4; ++i)
        threads.push_back(
            std::make_unique<ThreadTirage>(m_base->sgbd(), *m_compteurs, tirages, autresPostes));
    for (auto& thread : threads)
        thread->start();
    QSet<int> numeros;
    for (auto& thread : threads) {
        QVERIFY(thread->wait(300000));
        QVERIFY2(thread->erreur.isEmpty(), qPrintable(thread->erreur));
        QCOMPARE(int(thread->numeros.size()), tirages);
        // Each thread sees its own numbers grow.
        QVERIFY(std::is_sorted(thread->numeros.begin(), thread->numeros.end()));
        for (int numero : thread->numeros)
            numeros.insert(numero);
    }
    QCOMPARE(numeros.size(), 4 * tirages);
    // Together they are exactly the next 4000 numbers.
    QCOMPARE(*std::min_element(numeros.begin(), numeros.end()), depart + 1);
    QCOMPARE(*std::max_element(numeros.begin(), numeros.end()), depart + 4 * tirages);
    QCOMPARE(m_base->Lire(QStringLiteral("select [Indice Destinataire] from Compteurs")).toInt(),
             depart + 4 * tirages);
    QCOMPARE(m_base->Lire(QStringLiteral("select Verrou from Compteurs")).toInt(), 0);
}

void tst_TablesMessageMySQL::blocDeNumeros()
{
    m_base->Executer(
        QStringLiteral("update Compteurs set [Indice Destinataire] = 100, [Indice Dossier] = 41"));
    m_compteurs->DefinirVerrouPosteActif(true);
    QCOMPARE(m_compteurs->ObtenirNouvelIndice(QStringLiteral("Indice Dossier"), m_base->connexion(), 1), 42);
    QCOMPARE(m_compteurs->ObtenirNouvelIndice(QStringLiteral("Indice Destinataire"), m_base->connexion(), 10),
             110);
    QCOMPARE(m_base->Lire(QStringLiteral("select [Indice Destinataire] from Compteurs")).toInt(), 110);
    QCOMPARE(m_base->Lire(QStringLiteral("select Verrou from Compteurs")).toInt(), 0);
}

void tst_TablesMessageMySQL::tableDestinataires()
{
    m_base->DeclarerTable(*m_compteurs, QStringLiteral("Destinataires5"),
                          {{"Email", 255}, {"Nom", 50}, {"Ville", 30}});
    QVERIFY(m_tables->SynchroniserTableDestinataires(5, m_base->connexion(), false).Complet());
    QCOMPARE(
        m_base->NomsColonnes(QStringLiteral("Destinataires5")),
        (QStringList{"Indice Auto", "Indice Message", "Indice Import", "Email", "Domaine", "Nom", "Ville"}));
    QCOMPARE(m_base->TailleColonne(QStringLiteral("Destinataires5"), QStringLiteral("Nom")), 50);
    m_base->Executer(
        QStringLiteral("INSERT INTO Destinataires5 ([Indice Auto], [Indice Message], Email, Nom, Ville) "
                       "VALUES (1, 5, 'a@x.com', 'O''Brien', 'Paris')"));

    // A declared size change alters the column on this kind; a removed declaration drops it.
    m_base->Executer(QStringLiteral("update Det_Structs_Tables set Taille = 80 where [Nom Champ] = 'Nom'"));
    m_base->Executer(QStringLiteral("delete from Det_Structs_Tables where [Nom Champ] = 'Ville'"));
    QVERIFY(m_tables->SynchroniserTableDestinataires(5, m_base->connexion(), false).Complet());
    QCOMPARE(m_base->TailleColonne(QStringLiteral("Destinataires5"), QStringLiteral("Nom")), 80);
    QVERIFY(!m_base->NomsColonnes(QStringLiteral("Destinataires5")).contains(QStringLiteral("Ville")));
    QCOMPARE(m_base->Valeurs(QStringLiteral("select Nom from Destinataires5")), QStringList{"O'Brien"});
}

void tst_TablesMessageMySQL::renommageGardeCleEtIndex()
{
    m_base->DeclarerTable(*m_compteurs, QStringLiteral("Destinataires6"), {{"Nom", 50}});
    QVERIFY(m_tables->SynchroniserTableDestinataires(6, m_base->connexion(), false).Complet());
    QStringList index = LireIndexTable(m_base->sgbd(), m_base->connexion(), QStringLiteral("Destinataires6"));
    index.sort();
    QCOMPARE(index, (QStringList{"Email", "PRIMARY"}));
    m_base->Executer(
        QStringLiteral("INSERT INTO Destinataires6 ([Indice Auto], [Indice Message], Email, Nom) VALUES "
                       "(1, 6, 'a@x.com', 'Back\\\\slash')"));
    m_base->Executer(
        QStringLiteral("update Det_Structs_Tables set [Nom Champ] = 'Nom de famille' where [Nom Champ] = "
                       "'Nom'"));

    QVERIFY(m_tables
                ->SynchroniserTableDestinataires(6, m_base->connexion(), false, QStringLiteral("Nom"),
                                                 QStringLiteral("Nom de famille"))
                .Complet());
    const QStringList colonnes = m_base->NomsColonnes(QStringLiteral("Destinataires6"));
    QVERIFY(colonnes.contains(QStringLiteral("Nom de famille")));
    QVERIFY(!colonnes.contains(QStringLiteral("Nom")));
    QCOMPARE(m_base->Valeurs(QStringLiteral("select [Nom de famille] from Destinataires6")),
             QStringList{"Back\\slash"});
    index = LireIndexTable(m_base->sgbd(), m_base->connexion(), QStringLiteral("Destinataires6"));
    index.sort();
    QCOMPARE(index, (QStringList{"Email", "PRIMARY"}));
    // The key still holds.
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, m_base->Executer(QStringLiteral(
                                                      "INSERT INTO Destinataires6 ([Indice Auto], [Indice "
                                                      "Message], Email) VALUES (1, 6, 'b@x.com')")));
}

void tst_TablesMessageMySQL::tableTestEtRequete()
{
    m_base->DeclarerTable(*m_compteurs, QStringLiteral("Destinataires5"), {{"Nom", 50}});
    QVERIFY(m_tables->SynchroniserTableDestinataires(5, m_base->connexion(), true).Complet());
    QCOMPARE(m_base->NomsColonnes(QStringLiteral("DestinatairesTest5")),
             (QStringList{"Indice Auto", "Indice Message", "Indice Import", "Email", "Domaine", "Nom"}));
    QVERIFY(m_tables->SynchroniserTableDestinataires(5, m_base->connexion(), false).Complet());

    // The recipient SELECT with its index hint and list flags runs on this kind.
    SGBD& sgbd = m_base->sgbd();
    for (const char* ligne : {"(1, 5, 'a@x.com', 'x.com', 'O''Brien')", "(2, 5, 'b@y.com', 'y.com', 'Smith')",
                              "(3, 5, 'c@z.com', 'z.com', NULL)"})
        m_base->Executer(
            QStringLiteral("INSERT INTO Destinataires5 ([Indice Auto], [Indice Message], Email, Domaine, "
                           "Nom) VALUES ") +
            QString::fromLatin1(ligne));
    m_base->Executer(QStringLiteral("INSERT INTO ListeRouge (Email, IdDossier) VALUES ('a@x.com', 0)"));
    m_base->Executer(QStringLiteral("INSERT INTO HardBounces (Email) VALUES ('b@y.com')"));
    m_base->Executer(
        QStringLiteral("INSERT INTO Filtres_Destinataires ([Indice Message], Champ, Operateur, Valeur, "
                       "TypeChamp) VALUES (5, 'Nom', 'Do not contain', 'mit', 0)"));
    const FiltreSQL filtre(sgbd);
    const QString sql = filtre.ConstruireRequeteDestinataires(m_base->connexion(), 5, true, true, 3);
    QVERIFY(sql.contains(QLatin1String("force index (Email)")));
    QStringList lignes;
    Requete* requete = sgbd.OuvrirRequete(sql);
    for (; !requete->Eof(); requete->Suivant())
        lignes << QStringLiteral("%1 %2 %3")
                      .arg(requete->Texte(QStringLiteral("Email")),
                           sgbd.LireBooleen(requete->Valeur(QStringLiteral("InListeRouge"))) ? "R" : "-",
                           sgbd.LireBooleen(requete->Valeur(QStringLiteral("InHardBounces"))) ? "H" : "-");
    sgbd.LibererRequete(requete);
    QCOMPARE(lignes, (QStringList{"a@x.com R -", "c@z.com - -"}));
    QCOMPARE(sgbd.CompterLignesRequete(
                 filtre.ConstruireRequeteDestinataires(m_base->connexion(), 5, false, true, 3)),
             2);
}

void tst_TablesMessageMySQL::tableDetStat()
{
    m_tables->SynchroniserTableDetStat(12);
    QCOMPARE(m_base->NomsColonnes(QStringLiteral("DetStat12")).size(), 15);
    QStringList index = LireIndexTable(m_base->sgbd(), m_base->connexion(), QStringLiteral("DetStat12"));
    QCOMPARE(index.size(), 3);
    m_base->Executer(QStringLiteral("INSERT INTO DetStat12 (Email, [Indice Email]) VALUES ('a@x.com', 1)"));
    // A row written without the flags reads false.
    QCOMPARE(m_base->Lire(QStringLiteral("select [Read] from DetStat12")).toInt(), 0);
    m_tables->SynchroniserTableDetStat(12);
    QCOMPARE(m_base->Valeurs(QStringLiteral("select Email from DetStat12")), QStringList{"a@x.com"});
}

// Two clients preparing one campaign at the same moment: the one that finds the table made a moment
// earlier goes on with it.
void tst_TablesMessageMySQL::tableDetStatCreeeEnMemeTemps()
{
    constexpr int postes = 3;
    constexpr int premiere = 20;
    constexpr int tables = 15;
    std::barrier depart(postes);
    QStringList erreurs;
    std::mutex verrouErreurs;
    std::vector<std::thread> threads;
    for (int p = 0; p < postes; ++p) {
        threads.emplace_back([&] {
            std::unique_ptr<SGBD> clone = m_base->sgbd().Cloner();
            CompteursIdentifiants compteurs(*clone);
            TablesMessage tablesPoste(*clone, compteurs);
            for (int n = premiere; n < premiere + tables; ++n) {
                depart.arrive_and_wait();
                try {
                    tablesPoste.SynchroniserTableDetStat(n);
                } catch (const ErreurBaseDeDonnees& e) {
                    const std::lock_guard verrou(verrouErreurs);
                    erreurs.append(e.Message());
                }
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    QVERIFY2(erreurs.isEmpty(), qPrintable(erreurs.join(QLatin1Char('\n'))));
    for (int n = premiere; n < premiere + tables; ++n) {
        const QString table = QStringLiteral("DetStat%1").arg(n);
        QCOMPARE(m_base->NomsColonnes(table).size(), 15);
        m_base->Executer(
            QStringLiteral("INSERT INTO %1 (Email, [Indice Email]) VALUES ('a@x.com', 1)").arg(table));
    }
}

QTEST_GUILESS_MAIN(tst_TablesMessageMySQL)
#include "tst_TablesMessageMySQL.moc"
