// Imports a generated recipient file (10^6 rows by default) into a message's recipient table in
// mode 2, on SQLite and on the MariaDB test server when EMAIL_TEST_MYSQL_* are set, and prints
// rows per second, peak memory and bytes written beside the same file loaded into a table of the
// same shape by the sqlite3 shell (.import, then insert-select) and by the mariadb client (LOAD DATA
// LOCAL INFILE), timed in the same run. On MariaDB the imported recipients are then exported to a
// table of the same server, as the export worker writes it, and its rate printed beside the import's.
// usage: bench_Import [N]

#include "BancDestinataires.h"
#include "database/MiseAJourSchema.h"
#include "database/SGBDSQLite.h"
#include "recipients/TacheExport.h"
#include "recipients/TacheImport.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

class SuiviMuet : public SuiviTacheImport
{
public:
    void AfficherProgression(int, int) override {}
    void AfficherErreur(const QString& message) override { sortie() << "error: " << message << Qt::endl; }
    bool DemanderContinuation(const QString&) override { return true; }
    void AfficherFinImport(bool, int) override {}
};

class SuiviExportMuet : public SuiviTacheExport
{
public:
    void AfficherProgression(int, int) override {}
    bool DemanderRemplacement(const QString&) override { return true; }
    void AfficherErreur(const QString& message) override { sortie() << "error: " << message << Qt::endl; }
    void AfficherFinExport(const QString&, bool) override {}
};

// The recipients the import wrote, exported to a table "bench_Export_Recipient list" of the same
// server.
void ExporterVersTable(SGBD& sgbd, const Duree& import, int n)
{
    ParametresExport p;
    p.typeExport = TacheExport::ExportDestinataires;
    p.codeFormat = SGBD::CodeMySQL;
    p.indiceMessage = 1;
    p.nomUtilisateur = QStringLiteral("bench");
    TacheExport tache(sgbd, p);
    SuiviExportMuet suivi;
    QElapsedTimer chrono;
    const double cpu0 = SecondesCpu();
    chrono.start();
    tache.Executer(suivi);
    const Duree d{chrono.nsecsElapsed() / 1e9, SecondesCpu() - cpu0};
    sortie() << "MariaDB export to a server table: " << tache.NbExportees() << " of " << n << " rows in "
             << QString::number(d.mur, 'f', 2) << " s = " << qRound(tache.NbExportees() / d.mur)
             << " rows/s (CPU " << QString::number(d.cpu, 'f', 2) << " s in this process)"
             << (tache.Complete() ? "" : " (NOT COMPLETE)") << Qt::endl;
    sortie() << "MariaDB export rate / import rate: " << QString::number(import.mur / d.mur, 'f', 2)
             << " (wall clock)" << Qt::endl;
}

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
             << " MiB";
    if (tache.NbChargesEnBloc() > 0)
        sortie() << ", " << tache.NbChargesEnBloc() << " through the server's bulk path";
    sortie() << (tache.Reussi() ? "" : " (FAILED)") << Qt::endl;
    return d;
}

void AfficherReference(const char* libelle, const Duree& d, int n)
{
    sortie() << libelle << ": " << QString::number(d.mur, 'f', 2) << " s = " << qRound(n / d.mur)
             << " rows/s (CPU " << QString::number(d.cpu, 'f', 2) << " s of that program)" << Qt::endl;
}

void AfficherRapport(const char* genre, const char* reference, const Duree& nous, const Duree& ref)
{
    sortie() << genre << " rate / " << reference << " rate: " << QString::number(ref.mur / nous.mur, 'f', 2)
             << " (wall clock)";
    if (ref.cpu > 0.5)
        sortie() << ", " << QString::number(ref.cpu / nous.cpu, 'f', 2) << " (CPU time)";
    sortie() << Qt::endl;
}

// The reference script with the file's path put in.
QString Script(const QString& nom, const QString& csv)
{
    QFile f(DossierReferences() + QLatin1Char('/') + nom);
    if (!f.open(QIODevice::ReadOnly))
        throw ErreurBaseDeDonnees(QStringLiteral("cannot read ") + f.fileName());
    return QString::fromUtf8(f.readAll()).replace(QLatin1String("@CSV@"), csv);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    QTemporaryDir dossier;
    const QString csv = dossier.filePath(QStringLiteral("recipients.csv"));
    try {
        GenererDestinataires(n, csv);
        // The shell's .import into a temporary table, then one insert-select that cleans the
        // address and takes its domain, the table's address index in place.
        const QString script = dossier.filePath(QStringLiteral("reference.sql"));
        QFile fichier(script);
        if (!fichier.open(QIODevice::WriteOnly) ||
            fichier.write(Script(QStringLiteral("import_reference.sql"), csv).toUtf8()) < 0)
            throw ErreurBaseDeDonnees(QStringLiteral("cannot write ") + script);
        fichier.close();
        Duree sqlite3;
        LancerProgramme(QStringLiteral("sqlite3"),
                        {dossier.filePath(QStringLiteral("reference.db")), QStringLiteral(".read ") + script},
                        &sqlite3);
        AfficherReference("sqlite3 shell .import + insert-select", sqlite3, n);

        SGBDSQLite sqlite;
        if (!sqlite.Connecter({}, dossier.filePath(QStringLiteral("email.db")), {}, {}))
            throw ErreurBaseDeDonnees(QStringLiteral("cannot create the SQLite database"));
        AfficherRapport("SQLite", "sqlite3 shell", Importer("SQLite ", sqlite, csv, n), sqlite3);
    } catch (const ErreurBaseDeDonnees& erreur) {
        sortie() << "SQLite: " << erreur.Message() << Qt::endl;
        return 1;
    }
    return MesurerSurMariaDB(
        QStringLiteral("bench_import"), [&](SGBDMySQL& mysql, BaseMariaDBTemporaire& base) {
            // The client reads its password from an option file of this run's private folder.
            const QString options = dossier.filePath(QStringLiteral("client.cnf"));
            QFile f(options);
            if (!f.open(QIODevice::WriteOnly) ||
                f.write("[client]\npassword=\"" + base.MotDePasse().toUtf8() + "\"\n") < 0)
                throw ErreurBaseDeDonnees(QStringLiteral("cannot write ") + options);
            f.close();
            BaseMariaDBTemporaire reference(QStringLiteral("bench_import_ref"));
            if (!reference.Erreur().isEmpty())
                throw ErreurBaseDeDonnees(reference.Erreur());
            Duree mariadb;
            LancerProgramme(QStringLiteral("mariadb"),
                            {QStringLiteral("--defaults-extra-file=") + options,
                             QStringLiteral("--local-infile=1"), QStringLiteral("-h"), base.Hote(),
                             QStringLiteral("-P"), base.Port(), QStringLiteral("-u"), base.Utilisateur(),
                             reference.Nom(), QStringLiteral("-e"),
                             Script(QStringLiteral("import_reference_mariadb.sql"), csv)},
                            &mariadb);
            AfficherReference("mariadb client LOAD DATA LOCAL INFILE", mariadb, n);
            const Duree import = Importer("MariaDB", mysql, csv, n);
            AfficherRapport("MariaDB", "LOAD DATA", import, mariadb);
            ExporterVersTable(mysql, import, n);
        });
}
