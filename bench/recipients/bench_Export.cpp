// Exports the recipients of a 10^6-row message (SQLite; MariaDB too when EMAIL_TEST_MYSQL_* name
// a server) through the export worker on its own connection, as the progress dialog runs it, to
// ";"-separated text and to .xlsx: rows per second, its ratio to the reference, and peak memory of
// each, beside the sqlite3 shell writing the same SELECT of the same rows as CSV just before it.
// usage: bench_Export [N]   (default 1000000)
#include "BancDestinataires.h"
#include "database/CompteursIdentifiants.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/MiseAJourSchema.h"
#include "database/SGBDSQLite.h"
#include "database/TablesMessage.h"
#include "recipients/TacheExport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Fills a SQLite file with generated recipients, then runs the export task on it once per output
// format, and repeats both steps on MariaDB. Before each export the sqlite3 shell dumps the same
// columns from the SQLite file, and its rate is left in g_reference for the ratio printed next.
// The SQLite part therefore has to succeed first, and its file has to outlive the MariaDB part.
// This class stands in for the progress dialog, so an export runs with nobody to answer it.
class SuiviMuet : public SuiviTacheExport
{
public:
    void AfficherProgression(int, int) override {}
    // Accepts the overwrite, so an export never waits for an answer.
    bool DemanderRemplacement(const QString&) override { return true; }
    void AfficherErreur(const QString& message) override { sortie() << "error: " << message << Qt::endl; }
    void AfficherFinExport(const QString&, bool) override {}
};

// Rows per second of the sqlite3 shell's CSV of the same rows, timed just before each
// measurement: the machine's load then weighs on both alike.
double g_reference = 0;

// Resets the shared rate before starting the shell, so that if the shell is absent or fails, the
// next ratio prints as 0.00 instead of using an older figure. The time includes starting the
// process, and the output goes straight to the file without passing through this program.
void MesurerReference(const QString& base, const QString& csv, int n)
{
    QProcess shell;
    shell.setStandardOutputFile(csv);
    QElapsedTimer chrono;
    chrono.start();
    shell.start(QStringLiteral("sqlite3"),
                {QStringLiteral("-csv"), QStringLiteral("-separator"), QStringLiteral(";"), base,
                 QStringLiteral("SELECT [Indice Auto], Email, Prenom, Nom, Ville FROM Destinataires1")});
    g_reference = 0;
    if (!shell.waitForFinished(-1) || shell.exitCode() != 0)
        return;
    const double s = chrono.nsecsElapsed() / 1e9;
    g_reference = n / s;
    sortie() << "sqlite3 shell CSV (reference): " << QString::number(s, 'f', 2)
             << " s = " << qRound(g_reference) << " rows/s" << Qt::endl;
}

// The recipients with three user columns, the same rows on either kind, in statements of 5000
// rows and one transaction.
void Remplir(SGBD& sgbd, int n)
{
    MettreAJourSchemaBase(sgbd, sgbd.Connexion());
    CompteursIdentifiants compteurs(sgbd);
    TablesMessage tables(sgbd, compteurs);
    // Creates the message's table, which must exist before the three columns are added to it.
    tables.SynchroniserTableDestinataires(1, sgbd.Connexion(), false);
    for (const char* colonne : {"Prenom", "Nom", "Ville"})
        sgbd.ExecuterRequete(
            QStringLiteral("ALTER TABLE Destinataires1 ADD %1 VARCHAR(50)").arg(QLatin1String(colonne)));
    // The inserts below go through this same connection, since the transaction covers no other.
    QSqlDatabase connexion = sgbd.Connexion();
    connexion.transaction();
    QStringList valeurs;
    for (int i = 1; i <= n; ++i) {
        valeurs << QStringLiteral("(%1, 1, 1, 'user%1@example%2.com', 'example%2.com', 'Prénom%3', "
                                  "'Nom \"%4\"', 'Ville; %5')")
                       .arg(i)
                       .arg(i % 97)
                       .arg(i % 1000)
                       .arg(i % 5000)
                       .arg(i % 300);
        // The second condition sends the last, partial batch: 12,000 rows go out as 5000, 5000 and
        // 2000.
        if (valeurs.size() == 5000 || i == n) {
            sgbd.ExecuterRequeteConnexion(
                connexion, QStringLiteral("INSERT INTO Destinataires1 ([Indice Auto], [Indice Message], "
                                          "[Indice Import], Email, Domaine, Prenom, Nom, Ville) VALUES ") +
                               valeurs.join(QLatin1Char(',')));
            valeurs.clear();
        }
    }
    if (!connexion.commit())
        throw ErreurBaseDeDonnees(QStringLiteral("cannot commit the recipients"));
}

void Mesurer(SGBD& sgbd, const QString& dossier, int codeFormat, const char* libelle, const QString& base,
             int n)
{
    // The shell's file goes beside the export folder, not in it, and is overwritten at each
    // measurement. On MariaDB runs, base is still the SQLite file.
    MesurerReference(base, QFileInfo(dossier).absolutePath() + QStringLiteral("/reference.csv"), n);
    ParametresExport p;
    p.typeExport = TacheExport::ExportDestinataires;
    p.codeFormat = codeFormat;
    p.dossier = dossier + QLatin1Char('/');
    p.indiceMessage = 1;
    TacheExport tache(sgbd, p);
    SuiviMuet suivi;
    // VmHWM is a high-water mark that does not fall by itself; without this reset it could still
    // show the peak of the filling or of an earlier export.
    RemettrePicMemoire();
    const qint64 avant = MemoireKo("VmRSS");
    QElapsedTimer chrono;
    chrono.start();
    tache.Executer(suivi);
    const double s = chrono.nsecsElapsed() / 1e9;
    const QString fichier = TacheExport::LigneCible(p.dossier, p.typeExport, codeFormat);
    // Divides the count the task reports, not n, so a partial export does not show an inflated
    // rate.
    const double debit = tache.NbExportees() / s;
    sortie() << libelle << ": " << tache.NbExportees() << " rows in " << QString::number(s, 'f', 2)
             << " s = " << qRound(debit) << " rows/s ("
             << QString::number(g_reference > 0 ? debit / g_reference : 0, 'f', 2)
             << "x the sqlite3 shell), peak memory " << MemoireKo("VmHWM") / 1024 << " MiB (" << avant / 1024
             << " MiB before), file " << QFileInfo(fichier).size() / (1024 * 1024) << " MiB"
             << (tache.Complete() ? "" : " (NOT COMPLETE)") << Qt::endl;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 1000000;
    // Outlives both parts of the benchmark: the reference shell still reads the SQLite file during
    // the MariaDB measurements.
    QTemporaryDir dossier;
    const QString base = dossier.filePath(QStringLiteral("email.db"));
    try {
        SGBDSQLite sqlite;
        if (!sqlite.Connecter({}, base, {}, {}))
            throw ErreurBaseDeDonnees(QStringLiteral("cannot create the SQLite database"));
        // Commits before returning, which lets the sqlite3 shell, a separate process, see the
        // rows.
        Remplir(sqlite, n);
        sortie() << n << " recipients (5 exported columns)" << Qt::endl;

        Mesurer(sqlite, dossier.filePath(QStringLiteral("texte")), SGBD::CodeTexte, "SQLite text ", base, n);
        Mesurer(sqlite, dossier.filePath(QStringLiteral("excel")), SGBD::CodeExcel, "SQLite xlsx ", base, n);
    } catch (const ErreurBaseDeDonnees& erreur) {
        sortie() << "SQLite: " << erreur.Message() << Qt::endl;
        // Stops here because the MariaDB figures are compared with a dump of this database.
        return 1;
    }
    return MesurerSurMariaDB(QStringLiteral("bench_export"), [&](SGBDMySQL& mysql, BaseMariaDBTemporaire&) {
        QElapsedTimer chrono;
        chrono.start();
        // The same n and the same formulas as for SQLite, so the ratio to the shell compares equal
        // rows.
        Remplir(mysql, n);
        sortie() << "MariaDB: " << n << " recipients written in "
                 << QString::number(chrono.nsecsElapsed() / 1e9, 'f', 1) << " s" << Qt::endl;
        Mesurer(mysql, dossier.filePath(QStringLiteral("texte-mariadb")), SGBD::CodeTexte, "MariaDB text",
                base, n);
        Mesurer(mysql, dossier.filePath(QStringLiteral("excel-mariadb")), SGBD::CodeExcel, "MariaDB xlsx",
                base, n);
    });
}
