// A killed import: the real import worker runs in a child process (this test program started
// again), which the test kills with SIGKILL at a chosen point; the next start undoes what the
// import committed, makes the recipient table's indexes again and tells it once.
// ctest-labels: mariadb

#include "database/CompteursIdentifiants.h"
#include "database/SGBD.h"
#include "database/TablesMessage.h"
#include "recipients/ImportEnCours.h"
#include "recipients/TacheImport.h"
#include "support/BaseDeTest.h"
#include "support/EnfantTue.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>
#include <utility>

namespace {

// The child's reports: at the chosen point it says so and waits for the kill.
class SuiviArrete : public SuiviTacheImport
{
public:
    TacheImport* tache = nullptr;
    int point = -1; // rows read; -1: the end report
    bool annuler = false;

    void AfficherProgression(int lus, int) override
    {
        if (point < 0 || lus < point || std::exchange(atteint, true))
            return;
        if (annuler) {
            // A cancel: the rows stop; the kill comes at the end report, before they are removed.
            tache->Annuler();
            tache->Terminer();
            return;
        }
        EnfantTue::SignalerEtAttendre();
    }
    void AfficherErreur(const QString& message) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
    bool DemanderContinuation(const QString&) override { return true; }
    void AfficherFinImport(bool, int) override
    {
        if (point < 0 || annuler)
            EnfantTue::SignalerEtAttendre();
    }

private:
    bool atteint = false;
};

// The child: the database's three arguments, then mode, source file, point, cancel.
int ImporterPuisAttendre(const QStringList& arguments)
{
    if (arguments.size() < 8)
        return 2;
    const std::unique_ptr<SGBD> sgbd = EnfantTue::Connecter(arguments.mid(1, 3));
    if (!sgbd)
        return 4;
    ParametresSourceImport source;
    source.codeTypeBase = SGBD::CodeTexte;
    source.base = arguments.at(5);
    source.table = source.base.section(QLatin1Char('/'), -1);
    TacheImport tache(*sgbd, arguments.at(4).toInt(), 1, source, 7, 3);
    tache.DefinirSansAttente(true);
    SuiviArrete suivi;
    suivi.tache = &tache;
    suivi.point = arguments.at(6).toInt();
    suivi.annuler = arguments.at(7) == QLatin1String("1");
    tache.Executer(suivi);
    return 5; // never reached: the test kills the child first
}

} // namespace

class tst_ImportEnCours : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void importTue_data();
    void importTue();
    void marqueEtrangere();

private:
    QString Index(const QString& table);
    QStringList Marques() const;

    std::unique_ptr<BaseDeTest> m_base;
};

void tst_ImportEnCours::cleanup()
{
    m_base.reset();
}

QStringList tst_ImportEnCours::Marques() const
{
    return QDir(ImportEnCours::Dossier()).entryList({QStringLiteral("*.import")}, QDir::Files);
}

QString tst_ImportEnCours::Index(const QString& table)
{
    if (m_base->sgbd().CodeSGBD() == SGBD::CodeSQLite)
        return m_base
            ->Lire(QStringLiteral("select group_concat(sql, ' / ') from (select sql from sqlite_master where "
                                  "type = 'index' and tbl_name = '%1' and sql is not null order by name)")
                       .arg(table))
            .toString();
    return m_base
        ->Lire(QStringLiteral("select group_concat(concat(index_name, ':', column_name) order by index_name, "
                              "seq_in_index) from information_schema.statistics where table_schema = "
                              "database() and table_name = '%1'")
                   .arg(table))
        .toString();
}

void tst_ImportEnCours::importTue_data()
{
    QTest::addColumn<bool>("mariaDB");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("point");
    QTest::addColumn<bool>("annuler");
    QTest::addColumn<int>("ecritsAvant"); // rows of the import committed when it was killed
    QTest::addColumn<bool>("defait");
    // 12,000 rows: batches of 5,000 commit at 5,000 and 10,000; the one under way is rolled back.
    for (bool maria : {false, true}) {
        const QByteArray g = maria ? "mariadb " : "sqlite ";
        QTest::newRow(g + "recipients, killed in the third batch")
            << maria << 2 << 11000 << false << 10000 << true;
        QTest::newRow(g + "remove list, killed in the third batch")
            << maria << 1 << 11000 << false << 10000 << true;
        QTest::newRow(g + "recipients, killed in the first batch")
            << maria << 2 << 3000 << false << 0 << true;
        // The cancel rolls back the batch under way at once.
        QTest::newRow(g + "cancelled, killed before its rows went")
            << maria << 2 << 6000 << true << 5000 << true;
        QTest::newRow(g + "killed once complete") << maria << 2 << -1 << false << 12000 << false;
    }
}

void tst_ImportEnCours::importTue()
{
    QFETCH(bool, mariaDB);
    QFETCH(int, mode);
    QFETCH(int, point);
    QFETCH(bool, annuler);
    QFETCH(int, ecritsAvant);
    QFETCH(bool, defait);
    m_base = std::make_unique<BaseDeTest>(mariaDB ? BaseDeTest::Genre::MariaDB : BaseDeTest::Genre::SQLite);
    QVERIFY2(m_base->Erreur().isEmpty(), qPrintable(m_base->Erreur()));
    SGBD& sgbd = m_base->sgbd();
    const QString table = TacheImport::TableCible(mode, 7);
    m_base->Executer(
        QStringLiteral("insert into Det_Formats_Imports ([Indice Import],[Nom Champ Destinataire],"
                       "[Nom Champ Import],Taille) values (1,'Email','Email',255)"));
    {
        CompteursIdentifiants compteurs(sgbd);
        QVERIFY(TablesMessage(sgbd, compteurs)
                    .SynchroniserTableDestinataires(7, sgbd.Connexion(), false)
                    .Complet());
    }
    // Rows of an earlier import of another list stay whatever happens.
    m_base->Executer(
        QStringLiteral("insert into ListeRouge ([Indice],[Indice Import],[IdDossier],Email) values "
                       "(1999999999,-1,0,'kept@x.fr')"));
    const int autresAvant = m_base->Lire(QStringLiteral("select count(*) from ListeRouge")).toInt();
    const QString indexAvant = Index(table);
    QVERIFY(indexAvant.contains(QLatin1String("Email")));

    QByteArray contenu = "Email\n";
    for (int i = 0; i < 12000; ++i)
        contenu += "u" + QByteArray::number(i) + "@x.fr\n";
    const QString fichier = m_base->Chemin(QStringLiteral("big.csv"));
    {
        QFile f(fichier);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(contenu);
    }
    QProcess enfant;
    QString erreur;
    QVERIFY2(EnfantTue::LancerJusquAuPoint(enfant,
                                           EnfantTue::ArgumentsBase(sgbd)
                                               << QString::number(mode) << fichier << QString::number(point)
                                               << (annuler ? QStringLiteral("1") : QStringLiteral("0")),
                                           erreur),
             qPrintable(erreur));

    const QString importe = QStringLiteral("select count(*) from [%1] where [Indice Import] >= 0").arg(table);
    QCOMPARE(m_base->Lire(importe).toInt(), ecritsAvant);
    // A living import's mark is left alone.
    QCOMPARE(ImportEnCours::Reprendre(sgbd), QStringList());
    QCOMPARE(m_base->Lire(importe).toInt(), ecritsAvant);
    QCOMPARE(Marques().size(), defait ? 1 : 0);

    enfant.kill(); // SIGKILL
    QVERIFY(enfant.waitForFinished());
    QCOMPARE(enfant.exitStatus(), QProcess::CrashExit);
    QCOMPARE(EnfantTue::Integrite(sgbd, table), QStringLiteral("ok"));
    QCOMPARE(m_base->Lire(importe).toInt(), ecritsAvant);

    // The next start.
    const QStringList dits = ImportEnCours::Reprendre(sgbd);
    if (defait) {
        const QString liste = mode == 2 ? QStringLiteral("the recipients of message 7")
                                        : QStringLiteral("the global remove list");
        QCOMPARE(dits,
                 QStringList{QStringLiteral("An import into %1 was interrupted when the program stopped; "
                                            "it was undone (%2 rows removed).")
                                 .arg(liste)
                                 .arg(ecritsAvant)});
    } else {
        QCOMPARE(dits, QStringList());
    }
    QCOMPARE(m_base->Lire(importe).toInt(), defait ? 0 : 12000);
    QCOMPARE(m_base->Lire(QStringLiteral("select count(*) from ListeRouge")).toInt(),
             autresAvant + (mode == 1 && !defait ? 12000 : 0));
    QCOMPARE(Index(table), indexAvant);
    QCOMPARE(EnfantTue::Integrite(sgbd, table), QStringLiteral("ok"));
    // Told once.
    QCOMPARE(Marques(), QStringList());
    QCOMPARE(ImportEnCours::Reprendre(sgbd), QStringList());

    // The list takes a new import whole.
    class SuiviMuet : public SuiviTacheImport
    {
    public:
        void AfficherProgression(int, int) override {}
        void AfficherErreur(const QString& message) override { erreurs << message; }
        bool DemanderContinuation(const QString&) override { return true; }
        void AfficherFinImport(bool, int) override {}
        QStringList erreurs;
    } suivi;
    ParametresSourceImport source;
    source.codeTypeBase = SGBD::CodeTexte;
    source.base = fichier;
    TacheImport tache(sgbd, mode, 1, source, 7, 3);
    tache.DefinirSansAttente(true);
    tache.Executer(suivi);
    QVERIFY2(tache.Reussi(), qPrintable(suivi.erreurs.join(QLatin1Char('\n'))));
    QCOMPARE(m_base
                 ->Lire(QStringLiteral("select count(*) from [%1] where [Indice Import] = %2")
                            .arg(table)
                            .arg(tache.IndiceImport()))
                 .toInt(),
             12000);
    QCOMPARE(Marques(), QStringList());
}

// Files that are not marks of this program, or marks of another database, are not touched.
void tst_ImportEnCours::marqueEtrangere()
{
    m_base = std::make_unique<BaseDeTest>(BaseDeTest::Genre::SQLite);
    QVERIFY2(m_base->Erreur().isEmpty(), qPrintable(m_base->Erreur()));
    const QString dossier = ImportEnCours::Dossier();
    QVERIFY(QDir().mkpath(dossier));
    m_base->Executer(
        QStringLiteral("insert into ListeRouge ([Indice],[Indice Import],[IdDossier],Email) values "
                       "(5,42,0,'a@x.fr')"));
    const QString autreBase = dossier + QStringLiteral("/0123456789abcdef01234567-42.import");
    {
        QFile f(autreBase);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("email-import 1\nmode=1\nmessage=7\nimport=42\n");
    }
    QCOMPARE(ImportEnCours::Reprendre(m_base->sgbd()), QStringList());
    QVERIFY(QFile::exists(autreBase));
    QCOMPARE(
        m_base->Lire(QStringLiteral("select count(*) from ListeRouge where [Indice Import] = 42")).toInt(),
        1);
    // A mark of this database whose process is gone (here: a cancel whose program was killed).
    {
        ImportEnCours marque;
        QVERIFY(marque.Poser(m_base->sgbd(), 1, 7, 42));
        // Held: a second program of the installation leaves it alone.
        QCOMPARE(ImportEnCours::Reprendre(m_base->sgbd()), QStringList());
    }
    QCOMPARE(
        ImportEnCours::Reprendre(m_base->sgbd()),
        QStringList{QStringLiteral("An import into the global remove list was interrupted when the program "
                                   "stopped; it was undone (1 row removed).")});
    QCOMPARE(
        m_base->Lire(QStringLiteral("select count(*) from ListeRouge where [Indice Import] = 42")).toInt(),
        0);
    QVERIFY(QFile::exists(autreBase));
    QVERIFY(QFile::remove(autreBase));
}

int main(int argc, char** argv)
{
    if (EnfantTue::EstEnfant()) {
        QCoreApplication application(argc, argv);
        return ImporterPuisAttendre(application.arguments());
    }
    // The marks go to a data folder of this run, which the children inherit.
    QTemporaryDir donnees;
    qputenv("XDG_DATA_HOME", QFile::encodeName(donnees.path()));
    QCoreApplication application(argc, argv);
    tst_ImportEnCours test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ImportEnCours.moc"
