// Times the start-up schema upgrade when nothing has to change, on a populated database, and the
// identifier draws per second. SQLite always; MariaDB when EMAIL_TEST_MYSQL_* name a server.
#include "database/CompteursIdentifiants.h"
#include "database/MiseAJourSchema.h"
#include "database/SGBDMySQL.h"
#include "database/SGBDSQLite.h"
#include "support/BaseMariaDBTemporaire.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {

// Expects a connected database with no tables yet, since the first figure is meant to include
// their creation. Each step relies on what the one before left: the tables, then the 5000 rows,
// then repeated upgrades that find nothing to change, and last two series of draws. The clock is
// restarted before each timed part, so filling the table is not counted.
void Mesurer(const char* genre, SGBD& sgbd)
{
    QElapsedTimer chrono;
    chrono.start();
    MettreAJourSchemaBase(sgbd, sgbd.Connexion());
    std::printf("%s: first upgrade (creation)        %8.1f ms\n", genre, chrono.nsecsElapsed() / 1e6);

    // Populate so that the comparison sees real tables, not empty ones.
    sgbd.Connexion().transaction();
    // One transaction holds the 5000 inserts, sparing a commit for each row.
    for (int i = 1; i <= 5000; ++i)
        sgbd.ExecuterRequeteFormat("insert into [ListeRouge] ([Email], [IdDossier]) values (%s, 0)",
                                   sgbd.FormaterTexteSQL(QStringLiteral("user%1@example.org").arg(i)));
    sgbd.Connexion().commit();

    constexpr int tours = 5;
    chrono.restart();
    for (int i = 0; i < tours; ++i)
        MettreAJourSchemaBase(sgbd, sgbd.Connexion());
    // Mean over the runs: 50,000,000 ns for 5 runs is 50 ms in total, printed as 10.0.
    std::printf("%s: no-change upgrade               %8.1f ms per run\n", genre,
                chrono.nsecsElapsed() / 1e6 / tours);

    CompteursIdentifiants compteurs(sgbd);
    constexpr int tirages = 2000;
    chrono.restart();
    for (int i = 0; i < tirages; ++i)
        compteurs.ObtenirNouvelIndice(QStringLiteral("Indice Message"), sgbd.Connexion());
    std::printf("%s: identifier draws                %8.0f per second\n", genre,
                tirages / (chrono.nsecsElapsed() / 1e9));
    // Same object, counter name and number of draws as above, so the flag is what differs between
    // the two figures.
    compteurs.DefinirVerrouPosteActif(true);
    chrono.restart();
    for (int i = 0; i < tirages; ++i)
        compteurs.ObtenirNouvelIndice(QStringLiteral("Indice Message"), sgbd.Connexion());
    std::printf("%s: identifier draws with the flag  %8.0f per second\n", genre,
                tirages / (chrono.nsecsElapsed() / 1e9));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dossier;
    {
        // The inner scope destroys this object before MariaDB is timed and before dossier removes
        // the file.
        SGBDSQLite sqlite;
        if (!sqlite.Connecter({}, dossier.filePath(QStringLiteral("email.db")), {}, {})) {
            std::fprintf(stderr, "SQLite: cannot create the database\n");
            return 1;
        }
        Mesurer("SQLite ", sqlite);
    }

    // Having no server counts as success: the SQLite figures are already printed.
    if (qEnvironmentVariable("EMAIL_TEST_MYSQL_HOST").isEmpty()) {
        std::printf("MariaDB: EMAIL_TEST_MYSQL_* not set, skipped\n");
        return 0;
    }
    BaseMariaDBTemporaire base(QStringLiteral("bench_schema"));
    // A failed set-up and a failed connection both end as a null pointer, so one test covers them.
    // Declared after base, the connection is destroyed before it.
    const std::unique_ptr<SGBDMySQL> mysql = base.Erreur().isEmpty() ? base.Connecter() : nullptr;
    if (!mysql) {
        std::fprintf(stderr, "MariaDB: %s\n", qPrintable(base.Erreur()));
        return 1;
    }
    Mesurer("MariaDB", *mysql);
    return 0;
}
