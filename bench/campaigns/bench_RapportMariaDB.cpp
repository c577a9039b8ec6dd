// Times a report query on MariaDB as reports read it (RequetesRapport: the client library's rows,
// each value turned into Qt's, DATETIME columns among them) beside the `mariadb --quick` client
// writing the same SELECT to /dev/null, measured in the same run, alternately, on the test server
// (EMAIL_TEST_MYSQL_*: scripts/test starts one). Prints its figures; not part of the test run.
// Row counts may be given on the command line; each is read with TZ unset, UTC and Europe/Paris.
#include "MesuresBench.h"
#include "campaigns/RequetesRapport.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBDMySQL.h"
#include "support/BaseMariaDBTemporaire.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimeZone>

#include <algorithm>
#include <functional>
#include <time.h>
#include <vector>

namespace {

const QString Requete = QStringLiteral("select * from Det_Bench");

// n rows shaped like a campaign's detail: numbers, an address, three dates, a text.
void Remplir(SGBD& sgbd, int n)
{
    sgbd.ExecuterRequete(QStringLiteral("drop table if exists Det_Bench"));
    sgbd.ExecuterRequete(QStringLiteral(
        "create table Det_Bench ([Indice Email] int, Email varchar(255), Statut int, [Date Envoi] datetime, "
        "ReadDate datetime, UpdateDate datetime, Reponse varchar(255), Clics int, Taux double)"));
    sgbd.ExecuterRequete(
        QStringLiteral(
            "insert into Det_Bench select seq, concat('destinataire', seq, '@exemple', seq % 97, '.fr'), "
            "seq % 7, from_unixtime(1700000000 + seq * 31), from_unixtime(1710000000 + seq * 17), "
            "if(seq % 5 = 0, null, from_unixtime(1720000000 + seq)), "
            "if(seq % 3 = 0, concat('250 2.0.0 Ok: queued as ', hex(seq)), null), seq % 11, seq / 7.0 "
            "from seq_1_to_%1")
            .arg(n));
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

void LireParClient(const BaseMariaDBTemporaire& base)
{
    QProcess client;
    client.setStandardOutputFile(QProcess::nullDevice());
    // The password goes through the environment, never on a command line others can read.
    QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
    environnement.insert(QStringLiteral("MYSQL_PWD"), base.MotDePasse());
    client.setProcessEnvironment(environnement);
    client.start(QStringLiteral("mariadb"),
                 {QStringLiteral("--no-defaults"), QStringLiteral("--quick"), QStringLiteral("--batch"),
                  QStringLiteral("--host=%1").arg(base.Hote()), QStringLiteral("--port=%1").arg(base.Port()),
                  QStringLiteral("--user=%1").arg(base.Utilisateur()), base.Nom(),
                  QStringLiteral("--execute=%1").arg(Requete)});
    if (!client.waitForFinished(-1) || client.exitCode() != 0)
        throw ErreurBaseDeDonnees(QStringLiteral("the mariadb client failed: %1")
                                      .arg(QString::fromLocal8Bit(client.readAllStandardError())));
}

void Mesurer(SGBD& sgbd, const BaseMariaDBTemporaire& base, int n)
{
    RequetesRapport requetes(sgbd);
    std::vector<double> projet, client;
    double cpuProjet = 0, cpuClient = 0;
    const int tours = 5;
    for (int tour = 0; tour < tours; ++tour) {
        Consommateur a;
        const double cpu0 = SecondesCpu();
        projet.push_back(Secondes([&] { requetes.Lire(Requete, std::ref(a)); }));
        cpuProjet += SecondesCpu() - cpu0;
        const double enfants0 = SecondesCpu(RUSAGE_CHILDREN);
        client.push_back(Secondes([&] { LireParClient(base); }));
        cpuClient += SecondesCpu(RUSAGE_CHILDREN) - enfants0;
        if (a.lignes != n)
            throw ErreurBaseDeDonnees(QStringLiteral("the report read %1 rows of %2").arg(a.lignes).arg(n));
    }
    const double p = Mediane(projet), c = Mediane(client);
    const auto f = [](double x) { return QString::number(x, 'f', 3); };
    sortie() << n << " rows x 9 columns (3 DATETIME), TZ "
             << (qEnvironmentVariableIsSet("TZ") ? qgetenv("TZ") : QByteArray("unset")) << ", zone "
             << QTimeZone::systemTimeZoneId() << ", wall median and mean CPU of " << tours
             << " runs:" << Qt::endl
             << "  project (RequetesRapport::Lire):  " << f(p) << " s, CPU " << f(cpuProjet / tours) << " s"
             << Qt::endl
             << "  mariadb --quick to /dev/null:     " << f(c) << " s, CPU " << f(cpuClient / tours) << " s"
             << Qt::endl
             << "  project / client: wall " << QString::number(p / c, 'f', 2) << " (aim <= 1.2)" << Qt::endl;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    BaseMariaDBTemporaire base(QStringLiteral("email_bench_rapport"));
    try {
        std::unique_ptr<SGBDMySQL> sgbd = base.Erreur().isEmpty() ? base.Connecter() : nullptr;
        if (!sgbd)
            throw ErreurBaseDeDonnees(base.Erreur());
        QList<int> tailles{100000, 1000000};
        if (argc > 1) {
            tailles.clear();
            for (int i = 1; i < argc; ++i)
                tailles << QByteArray(argv[i]).toInt();
        }
        for (const int n : std::as_const(tailles)) {
            Remplir(*sgbd, n);
            for (const char* zone : {static_cast<const char*>(nullptr), "UTC", "Europe/Paris"}) {
                zone ? qputenv("TZ", zone) : qunsetenv("TZ");
                tzset();
                Mesurer(*sgbd, base, n);
            }
        }
    } catch (const ErreurBaseDeDonnees& erreur) {
        sortie() << "MariaDB: " << erreur.Message() << Qt::endl;
        return 1;
    }
    return 0;
}
