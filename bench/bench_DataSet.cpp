// A message's recipient table of 10^6 rows (SQLite; 10^5 on MariaDB when EMAIL_TEST_MYSQL_* name a
// server) through a paged dataset and its grid model: open and the first screen of rows, the last
// row, a locate by address prefix, one post and the refresh after it, rows read and peak memory.
#include "BancDestinataires.h"
#include "JeuAdresses.h"
#include "database/CompteursIdentifiants.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/FiltreSQL.h"
#include "database/MiseAJourSchema.h"
#include "database/SGBDMySQL.h"
#include "database/SGBDSQLite.h"
#include "database/TablesMessage.h"
#include "database/dataset/DataSet.h"
#include "database/dataset/DialecteSGBD.h"
#include "database/dataset/ModeleTableDonnees.h"
#include "support/BaseMariaDBTemporaire.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <memory>

namespace {

// Fills one message's recipient table, then drives a paged dataset over it as a grid would: open,
// last row, locate, edit and post, refresh. The same sequence runs on SQLite first and then on
// MariaDB, and the steps share one dataset whose current row carries over from one to the next, so
// their order matters. Each timing is printed before the checks on its result, and a failed check
// throws, which ends the run with exit code 1.
constexpr int IndiceMessage = 1;
constexpr int LignesEcran = 40;

// Elapsed milliseconds with one decimal, padded to nine characters so the figures line up:
// 1,234,567 ns gives 1.2 after six spaces.
QString Ms(const QElapsedTimer& chrono)
{
    return QString::number(chrono.nsecsElapsed() / 1e6, 'f', 1).rightJustified(9);
}

void Afficher(const char* genre, const char* libelle, const QString& valeur)
{
    sortie() << genre << ": " << QString::fromLatin1(libelle).leftJustified(44) << valeur << Qt::endl;
}

// Throws the exception type that main and MesurerSurMariaDB catch, so a wrong result is reported
// like a database error and fails the run.
void Verifier(bool condition, const char* quoi)
{
    if (!condition)
        throw ErreurBaseDeDonnees(QStringLiteral("Check failed: %1").arg(QString::fromLatin1(quoi)));
}

// Inserts n rows through one prepared statement in a single transaction, so the server does not
// commit row by row.
void Remplir(SGBD& sgbd, const QString& table, int n)
{
    QSqlDatabase connexion = sgbd.Connexion();
    QSqlQuery insertion(connexion);
    const QString sql = sgbd.TraduireSQL(
        QStringLiteral(
            "insert into [%1] ([Indice Auto], [Indice Message], [Indice Import], [Email], [Domaine]) "
            "values (?, ?, ?, ?, ?)")
            .arg(table));
    if (!insertion.prepare(sql))
        throw ErreurBaseDeDonnees(insertion.lastError(), sql);
    if (!connexion.transaction())
        throw ErreurBaseDeDonnees(connexion.lastError());
    for (int i = 0; i < n; ++i) {
        const int k = Permutation(i, n);
        insertion.bindValue(0, i + 1);
        insertion.bindValue(1, IndiceMessage);
        insertion.bindValue(2, 0);
        insertion.bindValue(3, Adresse(k));
        insertion.bindValue(4, QStringLiteral("d%1.example.org").arg(k % 97));
        if (!insertion.exec())
            throw ErreurBaseDeDonnees(insertion.lastError(), sql);
    }
    if (!connexion.commit())
        throw ErreurBaseDeDonnees(connexion.lastError());
}

// Runs the whole sequence on one server. The expected positions follow from the data: Adresse(k)
// is row k + 1 once sorted without regard to case.
void Mesurer(const char* genre, SGBD& sgbd, int n)
{
    QElapsedTimer chrono;
    chrono.start();
    MettreAJourSchemaBase(sgbd, sgbd.Connexion());
    CompteursIdentifiants compteurs(sgbd);
    TablesMessage tables(sgbd, compteurs);
    const TablesMessage::Resultat creation =
        tables.SynchroniserTableDestinataires(IndiceMessage, sgbd.Connexion(), false);
    Verifier(creation.Complet(), "recipient table created");
    const QString table = TablesMessage::ObtenirNomTableDestinataires(IndiceMessage, false);
    Remplir(sgbd, table, n);
    Afficher(genre, "schema, table and rows",
             Ms(chrono) + QStringLiteral(" ms (") + QString::number(n) + QStringLiteral(" rows)"));

    // Reset after the fill, so that the peak leaves out the memory the inserts took; when the
    // reset fails, the last line printed is labelled as the peak of the whole process.
    const bool picRemis = RemettrePicMemoire();
    const qint64 rssAvant = MemoireKo("VmRSS");

    // The grid's query as a message opens: sorted on the address, no filter rule.
    DataSet dataset(sgbd.Connexion());
    dataset.SetDialect(std::make_shared<DialecteSGBD>(sgbd));
    dataset.SetSQL(FiltreSQL(sgbd).ConstruireRequete(IndiceMessage, {}, false, true, 0));
    dataset.SetUpdateTable(table);
    dataset.SetKeyFields({QStringLiteral("Indice Auto")});
    dataset.SetPaged(true);

    chrono.restart();
    dataset.Open();
    ModeleTableDonnees modele(dataset);
    QString premiere;
    // Every cell's text is asked through the model, as a grid painting its first screen would;
    // only the first row's address is kept for the check.
    for (int ligne = 0; ligne < LignesEcran; ++ligne)
        for (int colonne = 0; colonne < modele.columnCount(); ++colonne) {
            const QString texte = modele.data(modele.index(ligne, colonne)).toString();
            if (ligne == 0 && dataset.Field(colonne).Name() == QLatin1String("Email"))
                premiere = texte;
        }
    Afficher(genre, "open + first 40 rows in the grid model", Ms(chrono) + QStringLiteral(" ms"));
    // Paging was only requested before the open; this makes sure it is in effect, since the
    // timings would otherwise measure something else.
    Verifier(dataset.IsPaged(), "the dataset pages");
    Verifier(modele.rowCount() == n, "row count");
    // This holds only if the sort ignores case: in byte order the capital of User0000001 would put
    // it before user0000000.
    Verifier(premiere == Adresse(0), "first row in address order");

    chrono.restart();
    dataset.Last();
    const QString derniere = dataset.FieldByName(QStringLiteral("Email")).AsString();
    Afficher(genre, "go to last row", Ms(chrono) + QStringLiteral(" ms"));
    Verifier(dataset.RecNo() == n && derniere == Adresse(n - 1), "last row");

    // Upper case against a mixed-case column; the zero-padded number makes the prefix unique.
    const int cible = n * 3 / 4 + 1;
    const QString prefixe = Adresse(cible).section(QLatin1Char('@'), 0, 0).toUpper() + QLatin1Char('@');
    // Timed up to the read of the row found, which is what a grid shows next.
    chrono.restart();
    const bool trouve = dataset.Locate(QStringLiteral("Email"), prefixe, DataSet::LocateOptions{true, true});
    const QString trouvee = trouve ? dataset.FieldByName(QStringLiteral("Email")).AsString() : QString();
    Afficher(genre, "locate by address prefix, ignoring case", Ms(chrono) + QStringLiteral(" ms"));
    // A miss leaves the text empty, so it fails here too.
    Verifier(trouvee == Adresse(cible), "located row");
    Verifier(dataset.RecNo() == cible + 1, "located position");

    // Taken before the edit, to prove that the refresh comes back to the same row. The edit
    // changes the domain only, so the row's place in the address order stays the same.
    const QVariantList cle = dataset.KeyValues();
    chrono.restart();
    dataset.Edit();
    dataset.FieldByName(QStringLiteral("Domaine")).SetAsString(QStringLiteral("changed.example.org"));
    dataset.Post();
    Afficher(genre, "edit + post one row", Ms(chrono) + QStringLiteral(" ms"));

    chrono.restart();
    dataset.Refresh();
    Afficher(genre, "refresh after the post", Ms(chrono) + QStringLiteral(" ms"));
    Verifier(dataset.KeyValues() == cle && dataset.RecNo() == cible + 1, "row kept by the refresh");
    Verifier(dataset.FieldByName(QStringLiteral("Domaine")).AsString() ==
                 QLatin1String("changed.example.org"),
             "posted value read back");

    Afficher(genre, "rows fetched", QString::number(dataset.RowsFetched()).rightJustified(9));
    Afficher(genre, "resident memory before the open",
             QString::number(rssAvant / 1024.0, 'f', 1).rightJustified(9) + QStringLiteral(" MB"));
    Afficher(genre, picRemis ? "peak memory (VmHWM) since the open" : "peak memory (VmHWM) of the process",
             QString::number(MemoireKo("VmHWM") / 1024.0, 'f', 1).rightJustified(9) + QStringLiteral(" MB"));
}

int MesurerMySQL()
{
    return MesurerSurMariaDB(QStringLiteral("bench_dataset"), [](SGBDMySQL& mysql, BaseMariaDBTemporaire&) {
        // A tenth of the SQLite row count; the checks hold for it as well, since 7919 does not
        // divide 100,000 and the target 75001 is odd again.
        Mesurer("MariaDB", mysql, 100000);
    });
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dossier;
    try {
        // Declared after the temporary folder and inside the try block, so the database object is
        // destroyed before the folder and its file are removed.
        SGBDSQLite sqlite;
        if (!sqlite.Connecter({}, dossier.filePath(QStringLiteral("email.db")), {}, {})) {
            sortie() << "SQLite: cannot create the database" << Qt::endl;
            return 1;
        }
        Mesurer("SQLite ", sqlite, 1000000);
    } catch (const ErreurBaseDeDonnees& erreur) {
        sortie() << "SQLite: " << erreur.Message() << Qt::endl;
        return 1;
    }
    // Reached only when SQLite succeeded; a MariaDB run skipped for lack of settings still returns
    // 0.
    return MesurerMySQL();
}
