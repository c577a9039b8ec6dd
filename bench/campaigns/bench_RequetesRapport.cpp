// Times a report query on SQLite as reports read it (RequetesRapport: a process of its own, its rows
// sent back in blocks, from the reader RequetesRapport keeps started ahead as the program does),
// beside the same reader run in this process and the sqlite3 shell writing
// the same SELECT to /dev/null, measured in the same run, alternately. Prints its figures; not
// part of the test run.
#include "MesuresBench.h"
#include "campaigns/LecteurRapportSQLite.h"
#include "campaigns/RequetesRapport.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBDSQLite.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

const QString Requete = QStringLiteral("select * from Det_Bench");

// n rows of 7 columns shaped like a campaign's detail: numbers, an address, a date, a text.
void Remplir(const QString& chemin, int n)
{
    sqlite3* base = nullptr;
    const auto fermer = qScopeGuard([&] { sqlite3_close(base); });
    const QByteArray sql =
        "create table Det_Bench ([Indice Email] integer, Email text, Statut integer, [Date Envoi] text, "
        "Reponse text, Clics integer, Taux real);"
        "insert into Det_Bench with recursive c(x) as (select 1 union all select x + 1 from c where x < " +
        QByteArray::number(n) +
        ") select x, 'destinataire' || x || '@exemple' || (x % 97) || '.fr', x % 7, "
        "strftime('%Y-%m-%d %H:%M:%S', 1700000000 + x, 'unixepoch'), "
        "case when x % 3 = 0 then '250 2.0.0 Ok: queued as ' || hex(x) else null end, x % 11, x / 7.0 "
        "from c;";
    if (sqlite3_open(QFile::encodeName(chemin).constData(), &base) != SQLITE_OK ||
        sqlite3_exec(base, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw ErreurBaseDeDonnees(QString::fromUtf8(sqlite3_errmsg(base)));
}

// What a report does with a row, at the least: looks at each value.
struct Consommateur
{
    qint64 lignes = 0;
    qint64 valeurs = 0;
    void operator()(const QVariantMap& ligne)
    {
        ++lignes;
        for (auto it = ligne.cbegin(); it != ligne.cend(); ++it)
            valeurs += it.value().isNull() ? 0 : 1;
    }
};

double Secondes(const std::function<void()>& travail)
{
    QElapsedTimer chrono;
    chrono.start();
    travail();
    return chrono.nsecsElapsed() / 1e9;
}

double Mediane(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Mesurer(const QString& chemin, int n)
{
    SGBDSQLite sgbd;
    if (!sgbd.Connecter({}, chemin, {}, {}))
        throw ErreurBaseDeDonnees(QStringLiteral("cannot open %1").arg(chemin));
    RequetesRapport requetes(sgbd);
    // The reader in this process, on a connection bounded as the reading process bounds its own.
    sqlite3* base = nullptr;
    const auto fermer = qScopeGuard([&] { sqlite3_close(base); });
    if (sqlite3_open_v2(QFile::encodeName(chemin).constData(), &base, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK)
        throw ErreurBaseDeDonnees(QString::fromUtf8(sqlite3_errmsg(base)));
    LecteurRapportSQLite::Borner(base, RequetesRapport::OctetsMaxValeur);

    std::vector<double> projet, processus, shell, depart, premiere;
    double cpuProjet = 0, cpuLecteur = 0, cpuProcessus = 0, cpuShell = 0;
    const int tours = 5;
    for (int tour = 0; tour < tours; ++tour) {
        Consommateur a, b;
        const double cpu0 = SecondesCpu(), enfants0 = SecondesCpu(RUSAGE_CHILDREN);
        projet.push_back(Secondes([&] { requetes.Lire(Requete, std::ref(a)); }));
        // Out of the time: the reader is reaped by a thread of its own, and counted only then (its
        // start included).
        requetes.Lecteurs().LecteurEnReserve();
        cpuProjet += SecondesCpu() - cpu0;
        cpuLecteur += SecondesCpu(RUSAGE_CHILDREN) - enfants0;
        // A query straight after another: its reader, started as the other ended, may still be starting.
        depart.push_back(
            Secondes([&] { requetes.Lire(QStringLiteral("select 1"), [](const QVariantMap&) {}); }));
        requetes.Lecteurs().LecteurEnReserve();
        // A report's first query, asked as soon as its reader is started: the start's whole cost.
        premiere.push_back(Secondes([&] {
            RequetesRapport nouvelles(sgbd);
            nouvelles.Lire(QStringLiteral("select 1"), [](const QVariantMap&) {});
        }));
        const double cpu1 = SecondesCpu();
        processus.push_back(Secondes([&] {
            LecteurRapportSQLite::Lire(base, Requete, RequetesRapport::ColonnesMax,
                                       RequetesRapport::OctetsMaxLigne, std::ref(b));
        }));
        cpuProcessus += SecondesCpu() - cpu1;
        const double enfants1 = SecondesCpu(RUSAGE_CHILDREN);
        shell.push_back(Secondes([&] {
            QProcess sqlite3;
            sqlite3.setStandardOutputFile(QProcess::nullDevice());
            sqlite3.start(QStringLiteral("sqlite3"), {chemin, Requete});
            if (!sqlite3.waitForFinished(-1) || sqlite3.exitCode() != 0)
                throw ErreurBaseDeDonnees(QStringLiteral("the sqlite3 shell failed (scripts/install-deps "
                                                         "installs it)"));
        }));
        cpuShell += SecondesCpu(RUSAGE_CHILDREN) - enfants1;
        if (a.lignes != n || b.lignes != n || a.valeurs != b.valeurs)
            throw ErreurBaseDeDonnees(QStringLiteral("the readers disagree: %1 and %2 rows, %3 and %4 values")
                                          .arg(a.lignes)
                                          .arg(b.lignes)
                                          .arg(a.valeurs)
                                          .arg(b.valeurs));
    }
    const double p = Mediane(projet), i = Mediane(processus), s = Mediane(shell);
    const double cp = (cpuProjet + cpuLecteur) / tours, ci = cpuProcessus / tours, cs = cpuShell / tours;
    const auto f = [](double x) { return QString::number(x, 'f', 3); };
    const auto r = [](double x) { return QString::number(x, 'f', 2); };
    sortie() << n << " rows x 7 columns, wall median and mean CPU of " << tours << " runs:" << Qt::endl
             << "  project (reading process):               " << f(p) << " s, CPU " << f(cp) << " s (program "
             << f(cpuProjet / tours) << " s, reader " << f(cpuLecteur / tours) << " s)" << Qt::endl
             << "    (the reader kept started ahead, as in the program; no warm-up query)" << Qt::endl
             << "    a one-row query straight after it (its reader just started): " << f(Mediane(depart))
             << " s" << Qt::endl
             << "    a one-row query asked as its reader starts (a report's first): " << f(Mediane(premiere))
             << " s" << Qt::endl
             << "  reference, same reader in this process:  " << f(i) << " s, CPU " << f(ci) << " s"
             << Qt::endl
             << "  reference, sqlite3 shell to /dev/null:    " << f(s) << " s, CPU " << f(cs) << " s"
             << Qt::endl
             << "  project / in-process: wall " << r(p / i) << ", CPU " << r(cp / ci) << " (aim <= 1.3)"
             << Qt::endl
             << "  project / sqlite3 shell: wall " << r(p / s) << ", CPU " << r(cp / cs) << " (aim <= 2)"
             << Qt::endl;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QTemporaryDir dossier;
    try {
        // The numbers of rows may be given on the command line.
        QList<int> tailles{100000, 1000000};
        if (argc > 1) {
            tailles.clear();
            for (int i = 1; i < argc; ++i)
                tailles << QByteArray(argv[i]).toInt();
        }
        for (const int n : std::as_const(tailles)) {
            const QString chemin = dossier.filePath(QStringLiteral("rapport%1.db").arg(n));
            Remplir(chemin, n);
            Mesurer(chemin, n);
        }
    } catch (const ErreurBaseDeDonnees& erreur) {
        sortie() << "SQLite: " << erreur.Message() << Qt::endl;
        return 1;
    }
    return 0;
}
