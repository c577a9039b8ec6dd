// The import worker end to end on real files and a real database (SQLite, and MariaDB under the
// test command): each mode, charsets, quoting, damaged files, cancel, filter rules.
// ctest-labels: mariadb

#include "core/Windows1252.h"
#include "database/CompteursIdentifiants.h"
#include "database/MiseAJourSchema.h"
#include "database/SGBD.h"
#include "database/TablesMessage.h"
#include "recipients/TacheImport.h"
#include "support/BaseDeTest.h"
#include "support/TablesTroisOctets.h"

#include <QFile>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

namespace {

// Records what the import reports and answers yes to its question, so an import goes on past
// refused rows. The derived observers below override one reaction and still call this class, which
// keeps the record complete.
class SuiviScripte : public SuiviTacheImport
{
public:
    void AfficherProgression(int lus, int total) override
    {
        textes << TacheImport::TexteProgression(lus, total);
    }
    void AfficherErreur(const QString& message) override { erreurs << message; }
    bool DemanderContinuation(const QString& message) override
    {
        questions << message;
        return true;
    }
    void AfficherFinImport(bool r, int vides) override
    {
        reussi = r;
        nbVides = vides;
    }
    QStringList textes, erreurs, questions;
    bool reussi = false;
    // -1 cannot be a count of empty rows, so it shows that the end of the import was not reported.
    int nbVides = -1;
};

} // namespace

// Most tests follow one path: Preparer opens a database, EcrireFichier writes the source,
// Correspondance maps its columns, Importer runs the worker to its end, and the test reads the
// tables back. The tests that must act during the import build the worker themselves, because
// their observer needs its address first.
class tst_TacheImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void destinataires_data();
    void destinataires();
    void csvFormes_data();
    void csvFormes();
    void retoursChariotSeuls_data();
    void retoursChariotSeuls();
    void listeRougeEtDomainesEtBounces_data();
    void listeRougeEtDomainesEtBounces();
    void fichierEndommage_data();
    void fichierEndommage();
    void annulation_data();
    void annulation();
    void indexDuneGrandeImport_data();
    void indexDuneGrandeImport();
    void filtre_data();
    void filtre();
    void valeurs_data();
    void valeurs();
    void valeursDifficiles_data();
    void valeursDifficiles();
    void quatreOctets_data();
    void quatreOctets();
    void ligneRefuseeEnBloc();
    void refusDemandesUneFois_data();
    void refusDemandesUneFois();
    void arretSurRefusAvecLectureEnAvance();
    void progression();

private:
    void AjouterGenres();
    bool Preparer();
    QString EcrireFichier(const QString& nom, const QByteArray& contenu);
    void Correspondance(int indice, const QString& destination, const QString& source, int taille);
    std::unique_ptr<TacheImport> Importer(int mode, const QString& fichier, SuiviScripte& suivi);
    QString IndexDestinataires7();
    void SynchroniserDestinataires7();
    // The table refuses an address longer than 20 characters (a rule of its own, EmailCourt).
    void RefuserEmailsLongs();

    // Owned here and made afresh for each data row. It is null until Preparer, or a test that
    // wants MariaDB alone, creates it; the helpers below use it without looking.
    std::unique_ptr<BaseDeTest> m_base;
};

void tst_TacheImport::init() {}

void tst_TacheImport::cleanup()
{
    // QTest calls this after each data row, also when a failed check left the test early. The
    // workers, which were given this database, are locals of the tests and are gone by then.
    m_base.reset();
}

void tst_TacheImport::AjouterGenres()
{
    // The column name must stay mariaDB: Preparer fetches it by that name. The tests with further
    // columns declare it themselves.
    QTest::addColumn<bool>("mariaDB");
}

bool tst_TacheImport::Preparer()
{
    // QFETCH needs a current data row, so a test without a _data function cannot call Preparer and
    // has to create m_base itself.
    QFETCH(bool, mariaDB);
    m_base = std::make_unique<BaseDeTest>(mariaDB ? BaseDeTest::Genre::MariaDB : BaseDeTest::Genre::SQLite);
    if (m_base->Erreur().isEmpty())
        return true;
    // A missing server fails the row, never lets it pass.
    QTest::qFail(qPrintable(m_base->Erreur()), __FILE__, __LINE__);
    // qFail records the failure but does not leave the test, so each caller has to return when it
    // gets false.
    return false;
}

QString tst_TacheImport::EcrireFichier(const QString& nom, const QByteArray& contenu)
{
    const QString chemin = m_base->Chemin(nom);
    QFile f(chemin);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    // The file is closed, and its bytes written out, when f goes out of scope, before the caller
    // can hand the path to an import.
    f.write(contenu);
    return chemin;
}

// Declares that one column of the source feeds one column of the destination. The destination
// comes first: (1, "Email", "Adresse", 255) puts the file's Adresse into Email. The calls in these
// tests use index 1, the number the workers are also built with.
void tst_TacheImport::Correspondance(int indice, const QString& destination, const QString& source,
                                     int taille)
{
    m_base->Executer(
        QStringLiteral("insert into Det_Formats_Imports ([Indice Import],[Nom Champ Destinataire],[Nom "
                       "Champ Import],Taille) values (%1,'%2','%3',%4)")
            .arg(indice)
            .arg(destination, source)
            .arg(taille));
}

// Runs the import in the calling thread and returns the finished worker, so that its counters can
// be read. The 7 and the 3 reappear in the checks: the rows go to Destinataires7 with message 7,
// and mode 4 stores folder 3. The worker was given m_base's database and must not outlive it.
std::unique_ptr<TacheImport> tst_TacheImport::Importer(int mode, const QString& fichier, SuiviScripte& suivi)
{
    ParametresSourceImport p;
    p.codeTypeBase = SGBD::CodeTexte;
    p.base = fichier;
    // The table of a text source is the file's bare name: "/tmp/x/c.csv" gives "c.csv".
    p.table = fichier.section(QLatin1Char('/'), -1);
    auto tache = std::make_unique<TacheImport>(m_base->sgbd(), mode, 1, p, 7, 3);
    tache->DefinirSansAttente(true);
    tache->Executer(suivi);
    return tache;
}

// Body of the data functions that vary nothing but the database. It expands to complete
// statements, hence no semicolon where it is used.
#define GENRES                                                                                               \
    AjouterGenres();                                                                                         \
    QTest::newRow("sqlite") << false;                                                                        \
    QTest::newRow("mariadb") << true;

void tst_TacheImport::destinataires_data()
{
    GENRES
}

void tst_TacheImport::destinataires()
{
    if (!Preparer())
        return;
    // Four records follow the header. The one made of separators alone is counted as read and as
    // empty but not written, so the counts are 4 read, 1 empty and 3 written. It still uses up an
    // identifier, which is why the three rows span a difference of 3 at the end of the test. The
    // column Vide is left unmapped.
    const QString f = EcrireFichier(
        QStringLiteral("c.csv"),
        "Adresse;Ville;Vide\n John.Doe @Example.COM;Paris;\nsans-arobase;Lyon;\n;;\nb@x.fr;Nice;x\n");
    Correspondance(1, QStringLiteral("Email"), QStringLiteral("Adresse"), 255);
    Correspondance(1, QStringLiteral("Ville"), QStringLiteral("Ville"), 80);
    SuiviScripte suivi;
    auto t = Importer(2, f, suivi);
    QVERIFY2(suivi.erreurs.isEmpty(), qPrintable(suivi.erreurs.join('\n')));
    QVERIFY(suivi.reussi);
    QCOMPARE(suivi.nbVides, 1);
    QCOMPARE(t->NbLus(), 4);
    QCOMPARE(t->NbEcrits(), 3);
    // The source holds " John.Doe @Example.COM": the blanks go, the one inside the address too,
    // and the capitals become small letters. The domain is taken from the cleaned address.
    QCOMPARE(m_base->Lire("select Email from Destinataires7 where Ville = 'Paris'").toString(),
             QStringLiteral("john.doe@example.com"));
    QCOMPARE(m_base->Lire("select Domaine from Destinataires7 where Ville = 'Paris'").toString(),
             QStringLiteral("example.com"));
    // An address without an at sign is still written in mode 2, with "@" as its domain.
    QCOMPARE(m_base->Lire("select Domaine from Destinataires7 where Ville = 'Lyon'").toString(),
             QStringLiteral("@"));
    // The new column is declared (text, mandatory) at the mapped size; every row bears the import.
    QCOMPARE(m_base->Lire("select Taille from Det_Structs_Tables where [Nom Champ] = 'Ville'").toInt(), 80);
    QCOMPARE(m_base
                 ->Lire("select count(*) from Destinataires7 where [Indice Import] = " +
                        QString::number(t->IndiceImport()) + " and [Indice Message] = 7")
                 .toInt(),
             3);
    // Identifiers come from one block: distinct, consecutive.
    QCOMPARE(m_base->Lire("select max([Indice Auto]) - min([Indice Auto]) from Destinataires7").toInt(), 3);
}

void tst_TacheImport::csvFormes_data()
{
    QTest::addColumn<bool>("mariaDB");
    QTest::addColumn<QByteArray>("contenu");
    QTest::addColumn<QString>("nom");
    // The quoted line break is read whole, then written as a blank like every control character.
    const QString dupont = QStringLiteral("Dupont, \"Jean\" ligne 2");
    // The first four shapes hold the same record, so one expected name serves them all. Neither
    // the separator nor the charset is among the parameters Importer sets: the import has to find
    // both in the file.
    for (bool maria : {false, true}) {
        const QByteArray g = maria ? "mariadb " : "sqlite ";
        // One field holds the three things quoting must protect: the separator, a doubled quote
        // that stands for one, and a line break. This row also ends its records with CR LF, while
        // the others use LF.
        QTest::newRow(g + "comma quoted")
            << maria << QByteArray("Email,Nom\r\na@b.fr,\"Dupont, \"\"Jean\"\"\nligne 2\"\r\n") << dupont;
        QTest::newRow(g + "semicolon")
            << maria << QByteArray("Email;Nom\na@b.fr;\"Dupont, \"\"Jean\"\"\nligne 2\"\n") << dupont;
        QTest::newRow(g + "tab") << maria
                                 << QByteArray("Email\tNom\na@b.fr\t\"Dupont, \"\"Jean\"\"\nligne 2\"\n")
                                 << dupont;
        // The byte order mark must not stick to the first header, or the mapping would find no
        // column called Email. The literal is cut in two after it because a hex escape takes as
        // many hex digits as follow, and the E of Email is one.
        QTest::newRow(g + "bar utf-8 bom")
            << maria
            << QByteArray("\xEF\xBB\xBF"
                          "Email|Nom\na@b.fr|\"Dupont, \"\"Jean\"\"\nligne 2\"\n")
            << dupont;
        // These bytes are not valid UTF-8: EB would need two continuation bytes, and a blank
        // follows it. The byte 80 is the euro sign in Windows-1252 but a control character in
        // Latin-1, so it tells those two apart.
        QTest::newRow(g + "windows-1252") << maria << QByteArray("Email;Nom\na@b.fr;Zo\xEB D\xE9j\xE0 \x80\n")
                                          << QString::fromUtf8("Zo\u00eb D\u00e9j\u00e0 \u20ac");
    }
}

void tst_TacheImport::csvFormes()
{
    if (!Preparer())
        return;
    QFETCH(QByteArray, contenu);
    QFETCH(QString, nom);
    const QString f = EcrireFichier(QStringLiteral("f.csv"), contenu);
    Correspondance(1, QStringLiteral("Email"), QStringLiteral("Email"), 255);
    Correspondance(1, QStringLiteral("Nom"), QStringLiteral("Nom"), 100);
    SuiviScripte suivi;
    auto t = Importer(2, f, suivi);
    QVERIFY2(suivi.reussi, qPrintable(suivi.erreurs.join('\n')));
    // No condition is needed because the file has a single record. Had the quoted line break ended
    // the record, the name would be cut short here.
    QCOMPARE(m_base->Lire("select Nom from Destinataires7").toString(), nom);
    QCOMPARE(m_base->Lire("select Email from Destinataires7").toString(), QStringLiteral("a@b.fr"));
}

void tst_TacheImport::retoursChariotSeuls_data()
{
    GENRES
}

// A line ended by a lone CR (old Mac files) ends its record: four rows, each value in its field.
void tst_TacheImport::retoursChariotSeuls()
{
    if (!Preparer())
        return;
    const QString f = EcrireFichier(QStringLiteral("cr.csv"),
                                    "Email;Code\r\nbom1@example.com;B00001\r\nbom2@example.com;B00002\r"
                                    "bom3@example.com;B00003\r\nbom4@example.com;B00004\r");
    Correspondance(1, QStringLiteral("Email"), QStringLiteral("Email"), 255);
    Correspondance(1, QStringLiteral("Code"), QStringLiteral("Code"), 20);
    SuiviScripte suivi;
    auto t = Importer(2, f, suivi);
    QVERIFY2(suivi.reussi, qPrintable(suivi.erreurs.join('\n')));
    QCOMPARE(t->NbLus(), 4);
    QCOMPARE(t->NbEcrits(), 4);
    // Each code is looked up through its own address, so a value that slipped into another row
    // fails even if the counts are right.
    for (int i = 1; i <= 4; ++i)
        QCOMPARE(
            m_base
                ->Lire(QStringLiteral("select Code from Destinataires7 where Email = 'bom%1@example.com'")
                           .arg(i))
                .toString(),
            QStringLiteral("B0000%1").arg(i));
}

void tst_TacheImport::listeRougeEtDomainesEtBounces_data()
{
    QTest::addColumn<bool>("mariaDB");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("cible");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("colonne");
    QTest::addColumn<QStringList>("attendus");
    for (bool maria : {false, true}) {
        const QByteArray g = maria ? "mariadb " : "sqlite ";
        // Any non-empty value, lower-cased; the second copy of an address is refused by the key.
        QTest::newRow(g + "mode 1") << maria << 1 << "Email"
                                    << "ListeRouge"
                                    << "Email" << QStringList{"a@b.fr", "pas une adresse", "x@y.com"};
        // The same rows as mode 1 are expected; the two modes differ in the folder stored with
        // them, which the test checks apart.
        QTest::newRow(g + "mode 4") << maria << 4 << "Email"
                                    << "ListeRouge"
                                    << "Email" << QStringList{"a@b.fr", "pas une adresse", "x@y.com"};
        // Only valid domains (five characters at least), tested as read (a leading blank drops the
        // row), capitals kept.
        QTest::newRow(g + "mode 3") << maria << 3 << "Domain"
                                    << "ExcludedDomains"
                                    << "Domain" << QStringList{"AB.FR", "y.com"};
        // Only valid addresses, written as read.
        QTest::newRow(g + "mode 5") << maria << 5 << "Email"
                                    << "HardBounces"
                                    << "Email" << QStringList{"A@B.FR", "x@y.com"};
    }
}

void tst_TacheImport::listeRougeEtDomainesEtBounces()
{
    if (!Preparer())
        return;
    QFETCH(int, mode);
    QFETCH(QString, cible);
    QFETCH(QString, table);
    QFETCH(QString, colonne);
    QFETCH(QStringList, attendus);
    // The header is the name of the file's only column, and the mapping below must use the same
    // letter.
    const QByteArray valeur = mode == 3 ? "D" : "E";
    // In mode 3 AB.FR passes with exactly five characters, " y.fr" falls for its leading blank and
    // b.fr for having only four. In the other modes the last line repeats the first in small
    // letters and leaves no row of its own, even in mode 5, which keeps capitals.
    const QString f = EcrireFichier(QStringLiteral("l.csv"),
                                    mode == 3 ? QByteArray("D\nAB.FR\n y.fr\nb.fr\ny.com\n")
                                              : QByteArray("E\nA@B.FR\nx@y.com\npas une adresse\na@b.fr\n"));
    Correspondance(1, cible, QString::fromLatin1(valeur), 255);
    SuiviScripte suivi;
    auto t = Importer(mode, f, suivi);
    QVERIFY2(suivi.reussi, qPrintable(suivi.erreurs.join('\n')));
    QStringList lus;
    const QString sql = QStringLiteral("select [%1] from %2 order by [%1]").arg(colonne, table);
    QSqlQuery q(m_base->connexion());
    // This query goes straight to the Qt connection, so its bracketed names are first translated
    // by SGBD.
    QVERIFY(q.exec(m_base->sgbd().TraduireSQL(sql)));
    while (q.next())
        lus << q.value(0).toString();
    QStringList tries = attendus;
    // The database's own order depends on its collation. Sorting both lists with one comparison
    // that ignores case removes that difference, while QCOMPARE still compares the letters
    // exactly.
    std::sort(lus.begin(), lus.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    std::sort(tries.begin(), tries.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QCOMPARE(lus, tries);
    // A minimum of 3 excludes any row left at folder 0. For mode 1 the maximum of 0 does the
    // reverse and excludes any row that took the folder given to the worker.
    if (mode == 4)
        QCOMPARE(m_base->Lire("select min(IdDossier) from ListeRouge").toInt(), 3);
    if (mode == 1)
        QCOMPARE(m_base->Lire("select max(IdDossier) from ListeRouge").toInt(), 0);
    // Refused and dropped records count as read, so the figure is 4 in each mode, whatever number
    // was written.
    QCOMPARE(t->NbLus(), 4);
}

void tst_TacheImport::fichierEndommage_data()
{
    QTest::addColumn<bool>("mariaDB");
    QTest::addColumn<QByteArray>("contenu");
    QTest::addColumn<QString>("message");
    for (bool maria : {false, true}) {
        const QByteArray g = maria ? "mariadb " : "sqlite ";
        QTest::newRow(g + "unclosed quote") << maria << QByteArray("Email\na@b.fr\n\"c@d.fr\n") << "(line 4)";
        // The length is given because a QByteArray made from a plain literal would stop at the
        // zero byte inside it. 6 bytes for the header line, 7 for the address line and 4 for the
        // damaged one make 17; the eighteenth is the zero that ends the literal.
        QTest::newRow(g + "binary") << maria << QByteArray("Email\na@b.fr\nx\0y\n", 18)
                                    << "binary data (line 3)";
        QTest::newRow(g + "empty") << maria << QByteArray() << "is empty";
    }
}

void tst_TacheImport::fichierEndommage()
{
    if (!Preparer())
        return;
    QFETCH(QByteArray, contenu);
    QFETCH(QString, message);
    const QString f = EcrireFichier(QStringLiteral("bad.csv"), contenu);
    Correspondance(1, QStringLiteral("Email"), QStringLiteral("Email"), 255);
    SuiviScripte suivi;
    auto t = Importer(1, f, suivi);
    QVERIFY(!suivi.reussi);
    // A damaged file gives a single error, which must hold both the reason and the full path of
    // the file.
    QCOMPARE(suivi.erreurs.size(), 1);
    QVERIFY2(suivi.erreurs.first().contains(message) && suivi.erreurs.first().contains(f),
             qPrintable(suivi.erreurs.first()));
    QCOMPARE(m_base->Lire("select count(*) from ListeRouge").toInt(), 0);
}

void tst_TacheImport::annulation_data()
{
    GENRES
}

void tst_TacheImport::annulation()
{
    if (!Preparer())
        return;
    QByteArray contenu = "Email\n";
    // Enough rows for the cancel at 6000 to come after some have been written and before the file
    // has been read to its end.
    for (int i = 0; i < 12000; ++i)
        contenu += "u" + QByteArray::number(i) + "@x.fr\n";
    const QString f = EcrireFichier(QStringLiteral("big.csv"), contenu);
    Correspondance(1, QStringLiteral("Email"), QStringLiteral("Email"), 255);
    // A row added by hand (import -1) is never touched by a cancel.
    m_base->Executer(
        "insert into ListeRouge ([Indice],Email,IdDossier,[Indice Import]) values (1,'main@x.fr',0,-1)");

    // Asks for the cancel from inside the progress report, while Executer is still running. The
    // pointer is set after the worker is built, since the worker and its observer need each other.
    class SuiviAnnulant : public SuiviScripte
    {
    public:
        TacheImport* tache = nullptr;
        void AfficherProgression(int lus, int total) override
        {
            if (lus >= 6000 && tache) {
                tache->Annuler();
                tache->Terminer();
            }
            SuiviScripte::AfficherProgression(lus, total);
        }
    } suivi;
    ParametresSourceImport p;
    p.codeTypeBase = SGBD::CodeTexte;
    p.base = f;
    TacheImport tache(m_base->sgbd(), 1, 1, p, 7, 3);
    suivi.tache = &tache;
    tache.Executer(suivi);
    QVERIFY(!tache.Reussi());
    // Shows that the reading really stopped early: with 12000 read, the empty table could come
    // from an import that ran to its end first.
    QVERIFY(tache.NbLus() < 12000);
    // The one row left is the one added by hand; those the import had written before the cancel
    // are gone.
    QCOMPARE(m_base->Lire("select count(*) from ListeRouge").toInt(), 1);
}

// The recipient table's indexes as the kind describes them, in one text.
QString tst_TacheImport::IndexDestinataires7()
{
    // Sorted by name so that the texts taken before, during and after an import can be compared as
    // they stand. SQLite keeps no sql for the indexes it makes itself for keys and unique
    // constraints, and the null test leaves those out.
    if (m_base->sgbd().CodeSGBD() == SGBD::CodeSQLite)
        return m_base
            ->Lire("select group_concat(sql, ' / ') from (select sql from sqlite_master where type = 'index' "
                   "and tbl_name = 'Destinataires7' and sql is not null order by name)")
            .toString();
    // Each column of each index gives an entry "index:column", in index order, so a column lost or
    // moved within an index changes the text as surely as a missing index.
    return m_base
        ->Lire("select group_concat(concat(index_name, ':', column_name) order by index_name, seq_in_index) "
               "from information_schema.statistics where table_schema = database() and table_name = "
               "'Destinataires7'")
        .toString();
}

// What opening the message does to its table.
void tst_TacheImport::SynchroniserDestinataires7()
{
    CompteursIdentifiants compteurs(m_base->sgbd());
    TablesMessage tables(m_base->sgbd(), compteurs);
    // A QVERIFY that fails here leaves only this helper; the test that called it goes on with its
    // next line.
    QVERIFY(tables.SynchroniserTableDestinataires(7, m_base->sgbd().Connexion(), false).Complet());
}

void tst_TacheImport::RefuserEmailsLongs()
{
    // The table must exist before a trigger or a constraint can be put on it, and this call sees
    // to that.
    SynchroniserDestinataires7();
    QSqlQuery q(m_base->connexion());
    const QString regle =
        m_base->sgbd().CodeSGBD() == SGBD::CodeSQLite
            ? QStringLiteral(
                  "CREATE TRIGGER EmailCourt BEFORE INSERT ON Destinataires7 WHEN length(NEW.Email) > "
                  "20 BEGIN SELECT RAISE(ABORT, 'EmailCourt: the address is too long'); END")
            : QStringLiteral(
                  "ALTER TABLE Destinataires7 ADD CONSTRAINT EmailCourt CHECK (CHAR_LENGTH(Email) <= 20)");
    QVERIFY2(q.exec(regle), qPrintable(q.lastError().text()));
}

// A large import into an empty table writes its rows without the address index and makes it again
// after them; however the import ends, the table keeps the indexes it had, and the rows read
// the same.
void tst_TacheImport::indexDuneGrandeImport_data()
{
    QTest::addColumn<bool>("mariaDB");
    QTest::addColumn<QString>("fin");
    QTest::addColumn<int>("lignes");
    QTest::addColumn<bool>("tableVide");
    QTest::addColumn<bool>("sansIndexPendant");
    // The four ways an import can end are tried where the index is expected to be absent. The last
    // two cases change one condition each, a table with a row in it or a file of only 5000 rows,
    // and there the index must stay during the import.
    for (bool maria : {false, true}) {
        const QByteArray g = maria ? "mariadb " : "sqlite ";
        QTest::newRow(g + "empty table, finished") << maria << "finished" << 12000 << true << true;
        QTest::newRow(g + "empty table, cancelled") << maria << "cancelled" << 12000 << true << true;
        QTest::newRow(g + "empty table, failed") << maria << "failed" << 12000 << true << true;
        QTest::newRow(g + "empty table, stopped abruptly") << maria << "abrupt" << 12000 << true << true;
        QTest::newRow(g + "table not empty") << maria << "finished" << 12000 << false << false;
        QTest::newRow(g + "one transaction's rows") << maria << "finished" << 5000 << true << false;
    }
}

void tst_TacheImport::indexDuneGrandeImport()
{
    if (!Preparer())
        return;
    QFETCH(QString, fin);
    QFETCH(int, lignes);
    QFETCH(bool, tableVide);
    QFETCH(bool, sansIndexPendant);
    QByteArray contenu = "Email\n";
    for (int i = 0; i < lignes; ++i)
        contenu += "u" + QByteArray::number(i) + "@x.fr\n";
    const QString f = EcrireFichier(QStringLiteral("big.csv"), contenu);
    Correspondance(1, QStringLiteral("Email"), QStringLiteral("Email"), 255);
    // Creates the table with its indexes before the import, so that there is a state to compare
    // with afterwards.
    SynchroniserDestinataires7();
    const QString indexAvant = IndexDestinataires7();
    // Without the address index at the start, the comparisons at the end would hold without
    // proving anything.
    QVERIFY(indexAvant.contains(QLatin1String("Email")));
    if (!tableVide)
        m_base->Executer("insert into Destinataires7 ([Indice Auto],[Indice Message],[Indice Import],Email,"
                         "Domaine) values (1999999999,7,-1,'main@x.fr','x.fr')");
    const int avant = tableVide ? 0 : 1;

    // Looks at the indexes once while the import runs, then ends it in the way the data row asks.
    // Everything happens inside the progress report, so an exception thrown here passes up through
    // the worker's own code.
    class SuiviSondant : public SuiviScripte
    {
    public:
        tst_TacheImport* test = nullptr;
        TacheImport* tache = nullptr;
        QString fin;
        QString indexPendant;
        bool sonde = false;
        bool arrete = false;
        void AfficherProgression(int lus, int total) override
        {
            SuiviScripte::AfficherProgression(lus, total);
            // Waits for row 6000, except in a shorter file: with 5000 rows the report where lus
            // equals total still gets through, so the indexes are looked at in that case too.
            if (lus < 6000 && lus < total)
                return;
            // std::exchange sets the flag and returns its former value, so the block runs at the
            // first report that gets here and at no later one.
            if (!std::exchange(sonde, true))
                indexPendant = test->IndexDestinataires7();
            // The 5000-row file leaves here. For the others the flag makes the stop happen once:
            // further reports, should they come, neither cancel nor throw again.
            if (lus < 6000 || std::exchange(arrete, true))
                return;
            if (fin == QLatin1String("cancelled")) {
                tache->Annuler();
                tache->Terminer();
            } else if (fin == QLatin1String("failed")) {
                throw std::runtime_error("the disk is gone");
            } else if (fin == QLatin1String("abrupt")) {
                throw 0; // not a failure the import handles: nothing of its own clean-up runs
            }
        }
    } suivi;
    suivi.test = this;
    suivi.fin = fin;
    ParametresSourceImport p;
    p.codeTypeBase = SGBD::CodeTexte;
    p.base = f;
    {
        TacheImport tache(m_base->sgbd(), 2, 1, p, 7, 3);
        tache.DefinirSansAttente(true);
        suivi.tache = &tache;
        bool arretBrutal = false;
        // Only an int is caught. The runtime_error of the failed case has to be dealt with inside
        // Executer; if it came out, it would not be caught here.
        try {
            tache.Executer(suivi);
        } catch (int) {
            arretBrutal = true;
        }
        QCOMPARE(arretBrutal, fin == QLatin1String("abrupt"));
        QCOMPARE(tache.Reussi(), fin == QLatin1String("finished"));
    }
    QCOMPARE(suivi.indexPendant.contains(QLatin1String("Email")), !sansIndexPendant);
    // The hand-made row is part of this count, so a finished import gives avant + lignes and a
    // cancelled or failed one gives avant. The abrupt case starts from an empty table, so its
    // remainder must be 0: only whole transactions stay, not the rows of the one that was open.
    const int apres = m_base->Lire("select count(*) from Destinataires7").toInt();
    if (fin == QLatin1String("finished")) {
        QCOMPARE(apres, avant + lignes);
    } else if (fin == QLatin1String("abrupt")) {
        // What was committed stays, and opening the message makes the table whole again.
        QCOMPARE(apres % TacheImport::TailleTransaction, avant);
        QVERIFY(apres > avant);
        SynchroniserDestinataires7();
    } else {
        QCOMPARE(apres, avant);
    }
    // Reached by all the endings. In the abrupt case it is the synchronisation just above that
    // brought the index back; in the others the import had to do so itself.
    QCOMPARE(IndexDestinataires7(), indexAvant);
    // A search by address must find the row exactly once, which also puts the index made after the
    // rows to use.
    if (apres > avant)
        QCOMPARE(m_base->Lire("select count(*) from Destinataires7 where Email = 'u1@x.fr'").toInt(), 1);
}

void tst_TacheImport::filtre_data()
{
    GENRES
}

void tst_TacheImport::filtre()
{
    if (!Preparer())
        return;
    const QString f = EcrireFichier(QStringLiteral("f.csv"),
                                    "Email;Age;Ville\na@x.fr;30;Paris\nb@x.fr;9;paris\nc@x.fr;40;Lyon\n");
    Correspondance(1, QStringLiteral("Email"), QStringLiteral("Email"), 255);
    m_base->Executer("insert into Filtres_Import ([Indice Import],Champ,Operateur,Valeur,TypeChamp) values "
                     "(1,'Age','>','10',1)");
    m_base->Executer("insert into Filtres_Import ([Indice Import],Champ,Operateur,Valeur,TypeChamp) values "
                     "(1,'Ville','Contain','PAR',0)");
    SuiviScripte suivi;
    auto t = Importer(1, f, suivi);
    QVERIFY2(suivi.reussi, qPrintable(suivi.erreurs.join('\n')));
    // Counts the records the filter let through, not the three in the file.
    QCOMPARE(t->NbEnregistrements(), 1);
    QCOMPARE(m_base->Lire("select Email from ListeRouge").toString(), QStringLiteral("a@x.fr"));
}

void tst_TacheImport::valeurs_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("brute");
    QTest::addColumn<int>("tailleSource");
    QTest::addColumn<int>("tailleCible");
    QTest::addColumn<QString>("attendue");
    QTest::addColumn<bool>("coupee");
    const QString long400 = QString(400, QLatin1Char('a'));
    const QString emoji = QStringLiteral("\U0001F600");
    QString cjkB;
    // 256 characters from U+20000 on, each a surrogate pair, so the string has 512 QChars. Cut to
    // 255 characters it keeps 510, the figure the extension B row expects.
    for (char32_t c = 0x20000; c < 0x20000 + 256; ++c)
        cjkB += QString::fromUcs4(&c, 1);
    // In mode 2 the result stops at 255 characters whatever the source size says, and at the
    // column's size when that is smaller, as in the row with 80.
    QTest::newRow("mode 2, no size") << 2 << long400 << 0 << 0 << long400.left(255) << true;
    QTest::newRow("mode 2, size 400") << 2 << long400 << 400 << 0 << long400.left(255) << true;
    QTest::newRow("mode 2, cut at the column") << 2 << long400 << 400 << 80 << long400.left(80) << true;
    // Mode 1 follows the source size here, so 400 characters stay whole. With no size given it
    // stops at 250, not at mode 2's 255.
    QTest::newRow("mode 1, size 400") << 1 << long400 << 400 << 0 << long400 << false;
    QTest::newRow("mode 1, no size") << 1 << long400 << 0 << 0 << long400.left(250) << true;
    QTest::newRow("null") << 1 << QString() << 0 << 0 << QString() << false;
    // Sizes count characters: a pair is one, never split.
    QTest::newRow("mode 2, emoji at the column")
        << 2 << emoji.repeated(256) << 255 << 255 << emoji.repeated(255) << true;
    QTest::newRow("mode 2, emoji, no size")
        << 2 << emoji.repeated(256) << 0 << 0 << emoji.repeated(255) << true;
    QTest::newRow("mode 2, extension B") << 2 << cjkB << 255 << 255 << cjkB.left(510) << true;
    QTest::newRow("mode 1, emoji, no size")
        << 1 << emoji.repeated(256) << 0 << 0 << emoji.repeated(250) << true;
    // The limit itself is not a cut: 255 emoji in a column of 255 stay as they are, although they
    // take 510 QChars.
    QTest::newRow("mode 2, emoji that fit")
        << 2 << emoji.repeated(255) << 255 << 255 << emoji.repeated(255) << false;
    // Only blanks past the size: the trim takes them anyway, nothing is lost.
    QTest::newRow("mode 2, blanks past the column")
        << 2 << (QString(80, QLatin1Char('b')) + QStringLiteral("   ")) << 255 << 80
        << QString(80, QLatin1Char('b')) << false;
}

void tst_TacheImport::valeurs()
{
    QFETCH(int, mode);
    QFETCH(QString, brute);
    QFETCH(int, tailleSource);
    QFETCH(int, tailleCible);
    QFETCH(QString, attendue);
    QFETCH(bool, coupee);
    // Starts as the opposite of what is expected, so a call that left the flag untouched would
    // fail the comparison.
    bool vueCoupee = !coupee;
    const QString v = TacheImport::ValeurColonne(mode, brute, tailleSource, tailleCible, &vueCoupee);
    QCOMPARE(v, attendue);
    // QCOMPARE holds a null QString equal to an empty one, so the row that passes a null value
    // needs this separate check to show that the result is empty but not null.
    QVERIFY(!v.isNull());
    QCOMPARE(vueCoupee, coupee);
    // These three do not depend on the data row. Mode 2 removes the blanks and lowers the case,
    // mode 5 leaves the address as read, and mode 1 lowers the case but keeps the blank.
    QCOMPARE(TacheImport::ValeurEmail(2, QStringLiteral(" John.Doe @Example.COM")),
             QStringLiteral("john.doe@example.com"));
    QCOMPARE(TacheImport::ValeurEmail(5, QStringLiteral("A@B.FR")), QStringLiteral("A@B.FR"));
    QCOMPARE(TacheImport::ValeurEmail(1, QStringLiteral("A B@C.FR")), QStringLiteral("a b@c.fr"));
}

void tst_TacheImport::valeursDifficiles_data()
{
    GENRES
}

// Values that could end a field or a row, or read as NULL, in the server's bulk path: each row
// reads back as the inserts write it (control characters as blanks), on MariaDB through that path.
void tst_TacheImport::valeursDifficiles()
{
    if (!Preparer())
        return;
    QFETCH(bool, mariaDB);
    // In the server's bulk text format a backslash escapes the next character and \N means NULL,
    // so a value that is or ends with a backslash is the hardest. The last entry holds real
    // backslashes followed by letters, not control characters.
    const QStringList difficiles{QStringLiteral("a\\b"),     QStringLiteral("\\N"),
                                 QStringLiteral("NULL"),     QStringLiteral("\\"),
                                 QStringLiteral("x\\"),      QStringLiteral("t\tab"),
                                 QStringLiteral("l1\nl2"),   QStringLiteral("c\r\nr"),
                                 QStringLiteral("q\"uo'te"), QStringLiteral("Łódź 中文 Zürich"),
                                 QStringLiteral(""),         QStringLiteral("a;b"),
                                 QStringLiteral("\\t\\n\\0")};
    QByteArray csv = "Email;Note\n";
    QStringList attendues;
    // Enough rows for several batches, the hard values among them.
    for (int i = 0; i < 12000; ++i) {
        QString note = difficiles.at(i % difficiles.size());
        // The file gets the value before the loop below alters it in place. Only the quotes need
        // care here: doubled inside a quoted field, they read back as one.
        csv += "r" + QByteArray::number(i) + "@x.fr;\"" + note.toUtf8().replace("\"", "\"\"") + "\"\n";
        // Builds the expected text: each control character becomes one blank, so CR LF gives two
        // and "c\r\nr" is expected as c, two blanks, r.
        for (QChar& c : note) {
            if (c.unicode() < 32)
                c = QLatin1Char(' ');
        }
        attendues << QStringLiteral("r%1@x.fr|%2").arg(i).arg(note);
    }
    const QString f = EcrireFichier(QStringLiteral("d.csv"), csv);
    Correspondance(1, QStringLiteral("Email"), QStringLiteral("Email"), 255);
    Correspondance(1, QStringLiteral("Note"), QStringLiteral("Note"), 100);
    SuiviScripte suivi;
    auto t = Importer(2, f, suivi);
    QVERIFY2(suivi.reussi, qPrintable(suivi.erreurs.join('\n')));
    QCOMPARE(suivi.questions, QStringList());
    QCOMPARE(t->NbEcrits(), 12000);
    // Without this check the values could have reached the table through the inserts, and the test
    // would say nothing about the bulk path.
    if (mariaDB)
        QCOMPARE(t->NbChargesEnBloc(), 12000);
    QSqlQuery q(m_base->connexion());
    // Identifiers follow the order of the file, so sorting by them lets the whole list be compared
    // at once, row by row.
    QVERIFY(q.exec(m_base->sgbd().TraduireSQL(
        QStringLiteral("select Email, Note, Domaine, [Indice Import], [Indice Message] from Destinataires7 "
                       "order by [Indice Auto]"))));
    QStringList lues;
    while (q.next()) {
        lues << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString();
        // toString gives an empty text for NULL as well, so only this check tells the empty note,
        // or the notes \N and NULL, from a real NULL.
        QVERIFY(!q.value(1).isNull());
        QCOMPARE(q.value(2).toString(), QStringLiteral("x.fr"));
        QCOMPARE(q.value(3).toInt(), t->IndiceImport());
        QCOMPARE(q.value(4).toInt(), 7);
    }
    QCOMPARE(lues, attendues);
    // 12000 rows with a difference of 11999 between the last and the first identifier: no number
    // was skipped between batches.
    QCOMPARE(m_base->Lire("select max([Indice Auto]) - min([Indice Auto]) from Destinataires7").toInt(),
             11999);
}

void tst_TacheImport::quatreOctets_data()
{
    QTest::addColumn<bool>("mariaDB");
    QTest::addColumn<bool>("troisOctetsAvant");
    QTest::newRow("sqlite") << false << false;
    QTest::newRow("mariadb") << true << false;
    QTest::newRow("mariadb, tables of an earlier version") << true << true;
}

// Characters beyond the first plane (emoji, CJK extension B) in every row of a file of several
// batches: every row and character is written unasked, on MariaDB through the bulk path, also into
// an installation whose tables an earlier version made in three-byte UTF-8 (the start's upgrade
// converts them, the message's recipient table with them).
void tst_TacheImport::quatreOctets()
{
    if (!Preparer())
        return;
    QFETCH(bool, mariaDB);
    QFETCH(bool, troisOctetsAvant);
    // The order counts: the recipient table must exist before the tables are turned back to
    // three-byte text, and the upgrade must come after, or it would find nothing to convert.
    if (troisOctetsAvant) {
        SynchroniserDestinataires7();
        const QString troisOctets = RendreTablesTroisOctets(m_base->connexion());
        QVERIFY2(troisOctets.isEmpty(), qPrintable(troisOctets));
        MettreAJourSchemaBase(m_base->sgbd(), m_base->connexion());
    }
    // Three characters here lie beyond the first plane, each four bytes in UTF-8, which a
    // three-byte column cannot hold. The address built in the loop has one as well, so both
    // columns are tried.
    const QString rares = QStringLiteral("emoji \U0001F600 ok \U00020BB7\U0002A6D6");
    QByteArray csv = "Email;Note\n";
    QStringList attendues;
    for (int i = 0; i < 7000; ++i) {
        const QString email = QStringLiteral("r%1\U0001F4E7@x.fr").arg(i);
        const QString note = QStringLiteral("%1 %2").arg(rares).arg(i);
        csv += email.toUtf8() + ';' + note.toUtf8() + '\n';
        attendues << email + QLatin1Char('|') + note;
    }
    const QString f = EcrireFichier(QStringLiteral("q.csv"), csv);
    Correspondance(1, QStringLiteral("Email"), QStringLiteral("Email"), 255);
    Correspondance(1, QStringLiteral("Note"), QStringLiteral("Note"), 100);
    SuiviScripte suivi;
    auto t = Importer(2, f, suivi);
    QVERIFY2(suivi.reussi, qPrintable(suivi.erreurs.join('\n')));
    QCOMPARE(suivi.questions, QStringList());
    // No question and no refusal: the worker would ask before it went on past a refused row, so
    // both checks together show that each row went in unasked.
    QCOMPARE(t->NbRefuses(), 0);
    QCOMPARE(t->NbEcrits(), 7000);
    if (mariaDB)
        QCOMPARE(t->NbChargesEnBloc(), 7000);
    QSqlQuery q(m_base->connexion());
    QVERIFY(q.exec(m_base->sgbd().TraduireSQL(
        QStringLiteral("select Email, Note from Destinataires7 order by [Indice Auto]"))));
    QStringList lues;
    while (q.next())
        lues << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString();
    QCOMPARE(lues, attendues);
}

// A row the server refuses (an address too long for the table's rule) in the second batch: the
// batch goes again as inserts, so the row fails alone and the user is asked, as with inserts; the
// rows around it are written.
void tst_TacheImport::ligneRefuseeEnBloc()
{
    // Made directly because the test has no data rows: it concerns the bulk path, which only
    // MariaDB has here.
    m_base = std::make_unique<BaseDeTest>(BaseDeTest::Genre::MariaDB);
    QVERIFY2(m_base->Erreur().isEmpty(), qPrintable(m_base->Erreur()));
    RefuserEmailsLongs();
    QByteArray csv = "Email;Note\n";
    for (int i = 0; i < 7000; ++i)
        csv += (i == 6000 ? "trop-longue-adresse-" : "r") + QByteArray::number(i) + "@x.fr;n\n";
    const QString f = EcrireFichier(QStringLiteral("e.csv"), csv);
    Correspondance(1, QStringLiteral("Email"), QStringLiteral("Email"), 255);
    Correspondance(1, QStringLiteral("Note"), QStringLiteral("Note"), 100);
    SuiviScripte suivi;
    auto t = Importer(2, f, suivi);
    QVERIFY2(suivi.reussi, qPrintable(suivi.erreurs.join('\n')));
    QCOMPARE(suivi.questions.size(), 1);
    QVERIFY2(suivi.questions.at(0).contains(QStringLiteral("EmailCourt")), qPrintable(suivi.questions.at(0)));
    QCOMPARE(t->NbRefuses(), 1);
    QCOMPARE(t->NbEcrits(), 6999);
    // The first batch went through the bulk path, the one with the row as inserts.
    QCOMPARE(t->NbChargesEnBloc(), TacheImport::TailleTransaction);
    // The table agrees with the counter. Rows kept from the bulk attempt and written again by the
    // inserts would push this above 6999.
    QCOMPARE(m_base->Lire("select count(*) from Destinataires7").toInt(), 6999);
    QCOMPARE(m_base->Lire("select count(*) from Destinataires7 where Email like 'trop%'").toInt(), 0);
    QCOMPARE(m_base->Lire("select count(*) from Destinataires7 where Note = 'n'").toInt(), 6999);
}

void tst_TacheImport::refusDemandesUneFois_data()
{
    GENRES
}

// A refused row every thousand, over several batches: one question (how many so far and the first
// reason), Continue skips the others unasked; the counts are those of the table.
void tst_TacheImport::refusDemandesUneFois()
{
    if (!Preparer())
        return;
    RefuserEmailsLongs();
    QByteArray csv = "Email;Note\n";
    // The rows 500, 1500 and so on up to 11500 are refused: 12 out of 12000, which leaves the
    // 11988 expected below.
    for (int i = 0; i < 12000; ++i)
        csv += (i % 1000 == 500 ? "trop-longue-adresse-" : "r") + QByteArray::number(i) + "@x.fr;n\n";
    const QString f = EcrireFichier(QStringLiteral("r.csv"), csv);
    Correspondance(1, QStringLiteral("Email"), QStringLiteral("Email"), 255);
    Correspondance(1, QStringLiteral("Note"), QStringLiteral("Note"), 100);
    SuiviScripte suivi;
    auto t = Importer(2, f, suivi);
    QVERIFY2(suivi.reussi, qPrintable(suivi.erreurs.join('\n')));
    QCOMPARE(suivi.questions.size(), 1);
    QVERIFY2(suivi.questions.at(0).contains(QStringLiteral("EmailCourt")), qPrintable(suivi.questions.at(0)));
    // The question opens with the number of refusals so far. That number is not compared, since it
    // depends on how many rows had been tried when the question was put.
    QVERIFY2(suivi.questions.at(0).startsWith(QStringLiteral("The database refused ")),
             qPrintable(suivi.questions.at(0)));
    QCOMPARE(t->NbRefuses(), 12);
    QCOMPARE(t->NbEcrits(), 11988);
    QCOMPARE(m_base->Lire("select count(*) from Destinataires7").toInt(), 11988);
    QCOMPARE(m_base->Lire("select count(*) from Destinataires7 where Email like 'trop%'").toInt(), 0);
}

// The rows are read ahead of the writes: Stop at the question cancels the import at once: the
// rows read ahead are neither counted nor written, the rows written go, and the import ends (the
// reader, waiting on its full queue, is let go).
void tst_TacheImport::arretSurRefusAvecLectureEnAvance()
{
    m_base = std::make_unique<BaseDeTest>(BaseDeTest::Genre::MariaDB);
    QVERIFY2(m_base->Erreur().isEmpty(), qPrintable(m_base->Erreur()));
    RefuserEmailsLongs();
    QByteArray csv = "Email;Note\n";
    // Both bad rows, 1500 and 2500, fall in the first batch, and many more rows follow than one
    // batch holds, so the reader has work left when the user says Stop.
    for (int i = 0; i < 30000; ++i)
        csv += (i == 1500 || i == 2500 ? "trop-longue-adresse-" : "r") + QByteArray::number(i) + "@x.fr;n\n";
    const QString f = EcrireFichier(QStringLiteral("s.csv"), csv);
    Correspondance(1, QStringLiteral("Email"), QStringLiteral("Email"), 255);
    Correspondance(1, QStringLiteral("Note"), QStringLiteral("Note"), 100);
    class SuiviRefusant : public SuiviScripte
    {
    public:
        bool DemanderContinuation(const QString& message) override
        {
            // Called for its record of the question only; the yes it returns is dropped and the
            // import is told no.
            SuiviScripte::DemanderContinuation(message);
            return false;
        }
    } suivi;
    auto t = Importer(2, f, suivi);
    // One question although the batch holds two rows the table refuses: after Stop the second one
    // is not asked about.
    QCOMPARE(suivi.questions.size(), 1);
    QVERIFY(!t->Reussi());
    // The batch holding the rows went as inserts; the loop stopped at its end.
    QCOMPARE(t->NbLus(), TacheImport::TailleTransaction);
    // The only batch tried was refused by the bulk path, so it does not count there. The rows its
    // inserts had written were then taken back, hence zero written and an empty table.
    QCOMPARE(t->NbChargesEnBloc(), 0);
    QCOMPARE(t->NbEcrits(), 0);
    QCOMPARE(m_base->Lire("select count(*) from Destinataires7").toInt(), 0);
}

void tst_TacheImport::progression()
{
    // Both numbers are set right in six places, which keeps the text the same width while the
    // count grows.
    QCOMPARE(TacheImport::TexteProgression(0, 0), QStringLiteral("     0 /      0"));
    QCOMPARE(TacheImport::TexteProgression(100, 123456), QStringLiteral("   100 / 123456"));
    // The position runs from 0 to 1000. A total of 0 must give 0 rather than divide by it, and a
    // third gives 333, cut and not rounded up. At two million rows, 2000000 times 1000 is
    // 2000000000, just under the limit of a signed 32-bit number, 2147483647.
    QCOMPARE(TacheImport::PositionProgression(0, 0), 0);
    QCOMPARE(TacheImport::PositionProgression(1, 3), 333);
    QCOMPARE(TacheImport::PositionProgression(2000000, 2000000), 1000);
}

// Gives the test a QCoreApplication without a graphical one, so it needs no display.
QTEST_GUILESS_MAIN(tst_TacheImport)
#include "tst_TacheImport.moc"
