// Imports a generated recipient file (10^6 rows by default) into a message's recipient table in
// mode 2, on SQLite and on the MariaDB test server when EMAIL_TEST_MYSQL_* are set, and prints
// rows per second and peak memory beside the sqlite3 shell's import of the same file, measured in
// the same run (../shared/bench/reference_sqlite.sh).

#include "MesuresBench.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/MiseAJourSchema.h"
#include "database/SGBDMySQL.h"
#include "database/SGBDSQLite.h"
#include "recipients/TacheImport.h"
#include "support/BaseMariaDBTemporaire.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

class SuiviMuet : public SuiviTacheImport
{
public:
    void AfficherProgression(int, int) override {}
    void AfficherErreur(const QString& message) override { sortie() << "error: " << message << Qt::endl; }
    bool DemanderContinuation(const QString&) override { return true; }
    void AfficherFinImport(bool, int) override {}
};

QString DossierReferences()
{
    const QString d =
        qEnvironmentVariable("EMAIL_BENCH_SHARED", QStringLiteral(EMAIL_SOURCE_DIR "/../../shared/bench"));
    return QFile::exists(d + QStringLiteral("/gen_recipients.py")) ? d : QStringLiteral("/work/shared/bench");
}

struct Duree
{
    double mur = 0;
    double cpu = 0;
};

Duree Importer(const char* genre, SGBD& sgbd, const QString& csv, int n)
{
    MettreAJourSchemaBase(sgbd, sgbd.Connexion());
    sgbd.ExecuterRequete(
        QStringLiteral("insert into Det_Formats_Imports ([Indice Import],[Nom Champ Destinataire],[Nom "
                       "Champ Import],Taille) values (1,'Email','Email',255)"));
    for (const char* c : {"Prenom", "Nom", "Ville", "Code"})
        sgbd.ExecuterRequete(
            QStringLiteral("insert into Det_Formats_Imports ([Indice Import],[Nom Champ "
                           "Destinataire],[Nom Champ Import],Taille) values (1,'%1','%1',100)")
                .arg(QLatin1String(c)));
    ParametresSourceImport p;
    p.codeTypeBase = SGBD::CodeTexte;
    p.base = csv;
    TacheImport tache(sgbd, 2, 1, p, 1, 0);
    tache.DefinirSansAttente(true);
    SuiviMuet suivi;
    RemettrePicMemoire();
    const qint64 ecrits0 = OctetsEcrits();
    QElapsedTimer chrono;
    const double cpu0 = SecondesCpu();
    chrono.start();
    tache.Executer(suivi);
    const Duree d{chrono.nsecsElapsed() / 1e9, SecondesCpu() - cpu0};
    sortie() << genre << ": " << tache.NbEcrits() << " of " << n << " rows in "
             << QString::number(d.mur, 'f', 2) << " s = " << qRound(tache.NbEcrits() / d.mur)
             << " rows/s (CPU " << QString::number(d.cpu, 'f', 2) << " s in this process), peak memory "
             << MemoireKo("VmHWM") / 1024 << " MiB, written " << (OctetsEcrits() - ecrits0) / (1 << 20)
             << " MiB" << (tache.Reussi() ? "" : " (FAILED)") << Qt::endl;
    return d;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    QTemporaryDir dossier;
    const QString csv = dossier.filePath(QStringLiteral("recipients.csv"));
    const QString refs = DossierReferences();
    if (QProcess::execute(QStringLiteral("/usr/bin/python3"),
                          {refs + QStringLiteral("/gen_recipients.py"), QString::number(n), csv}) != 0) {
        sortie() << "cannot generate the file with " << refs << "/gen_recipients.py" << Qt::endl;
        return 1;
    }
    QProcess reference;
    reference.start(QStringLiteral("bash"), {refs + QStringLiteral("/reference_sqlite.sh"), csv,
                                             dossier.filePath(QStringLiteral("ref"))});
    reference.waitForFinished(-1);
    const QByteArray ligne = reference.readAllStandardOutput().trimmed();
    double referenceS = 0;
    for (const QByteArray& mot : ligne.split(' '))
        if (mot.startsWith("import_s="))
            referenceS = mot.mid(9).toDouble();
    // The CPU time of the reference's import step alone (the script goes on with other steps).
    const double cpuImport0 = SecondesCpu(RUSAGE_CHILDREN);
    QProcess::execute(QStringLiteral("bash"),
                      {QStringLiteral("-c"),
                       QStringLiteral("sed \"s#@CSV@#$1#\" \"$2\" | sqlite3 \"$3\" >/dev/null"),
                       QStringLiteral("bash"), csv, refs + QStringLiteral("/import_reference.sql"),
                       dossier.filePath(QStringLiteral("ref-cpu.db"))});
    const double referenceCpu = SecondesCpu(RUSAGE_CHILDREN) - cpuImport0;
    sortie() << "sqlite3 shell .import + insert-select: " << QString::number(referenceS, 'f', 2)
             << " s = " << (referenceS > 0 ? qRound(n / referenceS) : 0) << " rows/s (CPU "
             << QString::number(referenceCpu, 'f', 2) << " s)" << Qt::endl;
    try {
        SGBDSQLite sqlite;
        if (!sqlite.Connecter({}, dossier.filePath(QStringLiteral("email.db")), {}, {})) {
            sortie() << "SQLite: cannot create the database" << Qt::endl;
            return 1;
        }
        const Duree d = Importer("SQLite ", sqlite, csv, n);
        if (referenceS > 0 && referenceCpu > 0)
            sortie() << "SQLite rate / sqlite3 shell rate: " << QString::number(referenceS / d.mur, 'f', 2)
                     << " (wall clock), " << QString::number(referenceCpu / d.cpu, 'f', 2) << " (CPU time)"
                     << Qt::endl;
    } catch (const ErreurBaseDeDonnees& erreur) {
        sortie() << "SQLite: " << erreur.Message() << Qt::endl;
        return 1;
    }
    if (qEnvironmentVariable("EMAIL_TEST_MYSQL_HOST").isEmpty()) {
        sortie() << "MariaDB: EMAIL_TEST_MYSQL_* not set, skipped" << Qt::endl;
        return 0;
    }
    BaseMariaDBTemporaire base(QStringLiteral("bench_import"));
    const std::unique_ptr<SGBDMySQL> mysql = base.Erreur().isEmpty() ? base.Connecter() : nullptr;
    if (!mysql) {
        sortie() << "MariaDB: " << base.Erreur() << Qt::endl;
        return 1;
    }
    try {
        Importer("MariaDB", *mysql, csv, n);
    } catch (const ErreurBaseDeDonnees& erreur) {
        sortie() << "MariaDB: " << erreur.Message() << Qt::endl;
        return 1;
    }
    return 0;
}
