// The recipient verification of a 10^6-recipient message with 10^5 remove-list addresses,
// 5·10^4 hard bounces and 500 excluded domains (SQLite; MariaDB too when EMAIL_TEST_MYSQL_* name a
// server), through the worker thread on its own connection as the verification dialog runs it:
// time, problem rows and peak memory, beside the sqlite3 shell's reference on the same generated
// data in the same run (reference/reference_sqlite.sh).
// usage: bench_VerificationDestinataires [N [mariadb]]   (default 1000000; "mariadb": that kind alone)
#include "BancDestinataires.h"
#include "core/Utils.h"
#include "database/CompteursIdentifiants.h"
#include "database/MiseAJourSchema.h"
#include "database/SGBDSQLite.h"
#include "database/TablesMessage.h"
#include "recipients/TacheMajTDestinatairesProb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <memory>
#include <vector>

namespace {

constexpr int IndiceMessage = 1;
constexpr int Poste = 1;

void Afficher(const char* genre, const char* libelle, const QString& valeur)
{
    sortie() << genre << ": " << QString::fromLatin1(libelle).leftJustified(44) << valeur << Qt::endl;
}

QString Secondes(qint64 ns)
{
    return QString::number(ns / 1e9, 'f', 3).rightJustified(9) + QStringLiteral(" s");
}

void Executer(SGBD& sgbd, const QString& sql)
{
    sgbd.ExecuterRequeteConnexion(sgbd.Connexion(), sql);
}

// The server's counters that tell whether a run was served from its memory.
QHash<QString, qint64> EtatServeur(SGBD& sgbd)
{
    QSqlQuery q(sgbd.Connexion());
    QHash<QString, qint64> etat;
    if (!q.exec(QStringLiteral(
            "show global status where Variable_name in ('Innodb_buffer_pool_reads', "
            "'Innodb_buffer_pool_pages_flushed', 'Innodb_buffer_pool_wait_free', 'Handler_delete')")))
        throw ErreurBaseDeDonnees(q.lastError(), q.lastQuery());
    while (q.next())
        etat.insert(q.value(0).toString(), q.value(1).toLongLong());
    return etat;
}

qint64 LireEntier(SGBD& sgbd, const QString& sql)
{
    QSqlQuery q(sgbd.Connexion());
    if (!q.exec(sql) || !q.next())
        throw ErreurBaseDeDonnees(q.lastError(), sql);
    return q.value(0).toLongLong();
}

// The recipient table with its address index beside the server's page cache, and what the server
// read from and wrote to disk meanwhile: the deletion's pace falls once they no longer fit.
void AfficherServeur(const char* genre, SGBD& sgbd, const QHash<QString, qint64>& avant)
{
    const QHash<QString, qint64> apres = EtatServeur(sgbd);
    const auto delta = [&](const char* nom) {
        return QString::number(apres.value(QLatin1String(nom)) - avant.value(QLatin1String(nom)));
    };
    // The file's size: the table's statistics lag behind fresh rows.
    const qint64 table = LireEntier(
        sgbd, QStringLiteral("select file_size from information_schema.innodb_sys_tablespaces where name = "
                             "concat(database(), '/Destinataires1')"));
    const qint64 cache = LireEntier(sgbd, QStringLiteral("select @@innodb_buffer_pool_size"));
    Afficher(genre, "  recipient table / server page cache",
             QStringLiteral("%1 / %2 MiB").arg(table >> 20).arg(cache >> 20));
    Afficher(genre, "  rows deleted, pages read, pages written",
             QStringLiteral("%1, %2, %3 (waits for a free page: %4)")
                 .arg(delta("Handler_delete"), delta("Innodb_buffer_pool_reads"),
                      delta("Innodb_buffer_pool_pages_flushed"), delta("Innodb_buffer_pool_wait_free")));
}

// What the process has written through the system, from /proc/self/io: SQLite writes each page a
// commit changed to its log, then copies it back, so a deletion's pace follows these.
QHash<QString, qint64> EcrituresProcessus()
{
    QHash<QString, qint64> valeurs;
    QFile fichier(QStringLiteral("/proc/self/io"));
    if (!fichier.open(QIODevice::ReadOnly))
        return valeurs;
    for (const QByteArray& ligne : fichier.readAll().split('\n')) {
        const QList<QByteArray> champs = ligne.split(':');
        if (champs.size() == 2)
            valeurs.insert(QString::fromLatin1(champs[0]), champs[1].trimmed().toLongLong());
    }
    return valeurs;
}

// The generated recipients as the import stores them (address trimmed and lower-cased, its
// domain), then the lists as the reference's fixture makes them.
void Remplir(SGBD& sgbd, const QString& csv)
{
    MettreAJourSchemaBase(sgbd, sgbd.Connexion());
    CompteursIdentifiants compteurs(sgbd);
    TablesMessage tables(sgbd, compteurs);
    tables.SynchroniserTableDestinataires(IndiceMessage, sgbd.Connexion(), false);
    QFile fichier(csv);
    if (!fichier.open(QIODevice::ReadOnly))
        throw ErreurBaseDeDonnees(QStringLiteral("cannot read ") + csv);
    fichier.readLine();
    QStringList valeurs;
    int indice = 0;
    const auto vider = [&] {
        if (valeurs.isEmpty())
            return;
        Executer(sgbd, QStringLiteral(
                           "insert into Destinataires1 ([Indice Auto], [Indice Message], [Indice Import], "
                           "Email, Domaine) values ") +
                           valeurs.join(QLatin1Char(',')));
        valeurs.clear();
    };
    Executer(sgbd, QStringLiteral("BEGIN"));
    while (!fichier.atEnd()) {
        const QString email =
            QString::fromUtf8(fichier.readLine()).section(QLatin1Char(';'), 0, 0).trimmed().toLower();
        ++indice;
        valeurs << QStringLiteral("(%1, %2, 1, %3, %4)")
                       .arg(indice)
                       .arg(IndiceMessage)
                       .arg(sgbd.FormaterTexteSQL(email),
                            sgbd.FormaterTexteSQL(ExtraireDomaine(email).left(100)));
        if (valeurs.size() == 1000)
            vider();
    }
    vider();
    Executer(sgbd, QStringLiteral("COMMIT"));
    const QString ignorer = sgbd.CodeSGBD() == SGBD::CodeMySQL ? QStringLiteral("insert ignore")
                                                               : QStringLiteral("insert or ignore");
    Executer(sgbd,
             ignorer +
                 QStringLiteral(
                     " into ListeRouge (Indice, IdDossier, Email, [Indice Import]) select [Indice Auto], 0, "
                     "Email, -1 from Destinataires1 where [Indice Auto] % 10 = 3"));
    Executer(sgbd,
             ignorer +
                 QStringLiteral(" into HardBounces (Email, [Indice Import], Status) select Email, -1, 3 from "
                                "Destinataires1 where [Indice Auto] % 20 = 7"));
    Executer(sgbd, QStringLiteral(
                       "insert into ExcludedDomains ([Domain], [Indice Message], [Indice Import]) values "
                       "('exemple.fr', -1, -1)"));
    QStringList domaines;
    for (int i = 1; i <= 499; ++i)
        domaines << QStringLiteral("('dom%1.example', -1, -1)").arg(i);
    Executer(sgbd, QStringLiteral(
                       "insert into ExcludedDomains ([Domain], [Indice Message], [Indice Import]) values ") +
                       domaines.join(QLatin1Char(',')));
}

// The check as the campaign start runs it (its worker thread, on its own connection), three times,
// each beside a run of the reference; the medians.
void MesurerAnalyses(const char* genre, SGBD& sgbd, const std::function<double()>& reference)
{
    VerificationDestinataires::Parametres parametres;
    parametres.tableDestinataires = TablesMessage::ObtenirNomTableDestinataires(IndiceMessage, false);
    parametres.indiceDossier = 4;
    parametres.indicePoste = Poste;
    std::vector<double> analyses, references;
    int problemes = 0;
    for (int tour = 0; tour < 3; ++tour) {
        TacheMajTDestinatairesProb tache(sgbd, parametres, false, false, false, false, false);
        QElapsedTimer chrono;
        chrono.start();
        tache.start();
        tache.wait();
        analyses.push_back(chrono.nsecsElapsed() / 1e9);
        if (!tache.Erreur().isEmpty())
            throw ErreurBaseDeDonnees(tache.Erreur());
        problemes = tache.NbProblemes();
        references.push_back(reference());
    }
    const auto f = [](double x) {
        return QString::number(x, 'f', 3).rightJustified(9) + QStringLiteral(" s");
    };
    Afficher(genre, "check, median of 3",
             f(Mediane(analyses)) + QStringLiteral("  (%1 problem rows)").arg(problemes));
    Afficher(genre, "whole-table statements in the client, median", f(Mediane(references)));
    Afficher(genre, "check / client",
             QString::number(Mediane(analyses) / Mediane(references), 'f', 2) +
                 QStringLiteral("  (aim <= 1.5)"));
}

void Mesurer(const char* genre, SGBD& sgbd, const QString& csv, const std::function<double()>& reference)
{
    QElapsedTimer chrono;
    chrono.start();
    Remplir(sgbd, csv);
    Afficher(genre, "schema, recipients and lists", Secondes(chrono.nsecsElapsed()));
    MesurerAnalyses(genre, sgbd, reference);
    const bool picRemis = RemettrePicMemoire();
    VerificationDestinataires::Parametres parametres;
    parametres.tableDestinataires = TablesMessage::ObtenirNomTableDestinataires(IndiceMessage, false);
    parametres.indiceDossier = 4;
    parametres.indicePoste = Poste;
    TacheMajTDestinatairesProb tache(sgbd, parametres, false, false, false, false, false);
    chrono.restart();
    tache.start();
    tache.wait();
    const qint64 duree = chrono.nsecsElapsed();
    if (!tache.Erreur().isEmpty())
        throw ErreurBaseDeDonnees(tache.Erreur());
    Afficher(genre, "verification (worker thread, own connection)", Secondes(duree));
    Afficher(genre, "recipients / problem rows",
             QStringLiteral("%1 / %2").arg(tache.TotalDestinataires()).arg(tache.NbProblemes()));
    Afficher(genre,
             picRemis ? "peak memory (VmHWM) during the verification" : "peak memory (VmHWM) of the process",
             QString::number(MemoireKo("VmHWM") / 1024.0, 'f', 1).rightJustified(9) + QStringLiteral(" MB"));
    // A deletion by category of all but the duplicates, then the rescan; each part timed on its
    // own (the deletion ends with its last range's report, the rescan begins after it).
    TacheMajTDestinatairesProb suppression(sgbd, parametres, false, false, true, true, true);
    qint64 finSuppression = 0;
    TacheMajTDestinatairesProb::Affichage affichage;
    affichage.progressionSuppression = [&](const TacheMajTDestinatairesProb&) {
        finSuppression = chrono.nsecsElapsed();
    };
    // The rescan reports once it has counted the recipients, then after its first page (the
    // previous rows removed and the excluded domains read before it).
    std::vector<qint64> rapports;
    affichage.progression = [&](const TacheMajTDestinatairesProb&) {
        if (rapports.size() < 2)
            rapports.push_back(chrono.nsecsElapsed());
    };
    suppression.DefinirAffichage(affichage);
    const bool mysql = sgbd.CodeSGBD() == SGBD::CodeMySQL;
    const QHash<QString, qint64> avant = mysql ? EtatServeur(sgbd) : QHash<QString, qint64>();
    const QHash<QString, qint64> ecritures = EcrituresProcessus();
    chrono.restart();
    suppression.start();
    suppression.wait();
    const qint64 total = chrono.nsecsElapsed();
    if (!suppression.Erreur().isEmpty())
        throw ErreurBaseDeDonnees(suppression.Erreur());
    Afficher(genre, "delete invalid, listed, bounces + rescan",
             Secondes(total) + QStringLiteral("  (%1 deleted, %2 problems left)")
                                   .arg(suppression.NbSupprimes())
                                   .arg(suppression.NbProblemes()));
    Afficher(genre, "  of which the deletion", Secondes(finSuppression));
    Afficher(genre, "  of which the rescan", Secondes(total - finSuppression));
    if (rapports.size() == 2) {
        Afficher(genre, "    count", Secondes(rapports[0] - finSuppression));
        Afficher(genre, "    previous rows, domains, first page", Secondes(rapports[1] - rapports[0]));
        Afficher(genre, "    the other pages", Secondes(total - rapports[1]));
    }
    if (mysql) {
        AfficherServeur(genre, sgbd, avant);
    } else if (!ecritures.isEmpty()) {
        const QHash<QString, qint64> apres = EcrituresProcessus();
        Afficher(genre, "  writes to the files, MiB written",
                 QStringLiteral("%1, %2")
                     .arg(apres.value(QStringLiteral("syscw")) - ecritures.value(QStringLiteral("syscw")))
                     .arg((apres.value(QStringLiteral("wchar")) - ecritures.value(QStringLiteral("wchar"))) >>
                          20));
    }
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 1000000;
    // "mariadb" after the number measures that kind alone.
    const bool seulementMariaDB = argc > 2 && qstrcmp(argv[2], "mariadb") == 0;
    QTemporaryDir dossier;
    const QString csv = dossier.filePath(QStringLiteral("recipients.csv"));
    try {
        GenererDestinataires(n, csv);
        const QString reference = LancerProgramme(
            QStringLiteral("bash"), {DossierReferences() + QStringLiteral("/reference_sqlite.sh"), csv,
                                     dossier.filePath(QStringLiteral("reference"))});
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral(R"(verify_s=([\d.]+) problems=(\d+))")).match(reference);
        Afficher("sqlite3", "reference verification (one statement)",
                 QString::number(m.captured(1).toDouble(), 'f', 3).rightJustified(9) + QStringLiteral(" s"));
        Afficher("sqlite3", "reference problem rows", m.captured(2));

        // The checks as whole-table statements, one per kind of problem, by the shell on the database
        // the script made.
        const auto referenceSqlite = [&] {
            Duree duree;
            LancerProgramme(QStringLiteral("sqlite3"),
                            {dossier.filePath(QStringLiteral("reference/reference.db")),
                             QStringLiteral(".read ") + DossierReferences() +
                                 QStringLiteral("/verify_reference_sets.sql")},
                            &duree);
            return duree.mur;
        };
        SGBDSQLite sqlite;
        if (!sqlite.Connecter({}, dossier.filePath(QStringLiteral("email.db")), {}, {}))
            throw ErreurBaseDeDonnees(QStringLiteral("cannot create the SQLite database"));
        if (!seulementMariaDB)
            Mesurer("SQLite ", sqlite, csv, referenceSqlite);
    } catch (const ErreurBaseDeDonnees& erreur) {
        sortie() << "SQLite: " << erreur.Message() << Qt::endl;
        return 1;
    }
    return MesurerSurMariaDB(
        QStringLiteral("bench_verification"), [&](SGBDMySQL& mysql, BaseMariaDBTemporaire& base) {
            QFile fichier(DossierReferences() + QStringLiteral("/verify_reference_mariadb.sql"));
            if (!fichier.open(QIODevice::ReadOnly))
                throw ErreurBaseDeDonnees(QStringLiteral("cannot read ") + fichier.fileName());
            const QString statements = QString::fromUtf8(fichier.readAll());
            Mesurer("MariaDB", mysql, csv, [&] {
                Duree duree;
                ExecuterClientMariaDB(base, statements, &duree);
                return duree.mur;
            });
        });
}
