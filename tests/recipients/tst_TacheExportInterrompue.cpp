// A killed export: the real export worker runs in a child process (this test program started
// again), which the test kills with SIGKILL half-way through the rows. The older file the user
// agreed to replace stays whole, and the next export to the same file completes and leaves
// nothing of the killed one in the folder.
// ctest-labels: mariadb

#include "database/SGBD.h"
#include "recipients/SourceXlsx.h"
#include "recipients/TacheExport.h"
#include "support/BaseDeTest.h"
#include "support/EnfantTue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <cstdio>
#include <memory>

#include <sys/file.h>

namespace {

constexpr int NbLignes = 30000;
const QByteArray Ancien = "older export";

// Observer used in the child process. It agrees to replace the older file, then holds the export
// inside its own progress call, so the parent's kill lands while the worker is still writing.
class SuiviEnfant : public SuiviTacheExport
{
public:
    int point = 0;
    void AfficherProgression(int n, int) override
    {
        // Compared with >= so that a report which jumps past the exact row still stops the export:
        // with point 15000, a first report at 15001 would do.
        if (n >= point)
            EnfantTue::SignalerEtAttendre();
    }
    bool DemanderRemplacement(const QString&) override { return true; }
    void AfficherErreur(const QString& message) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
    void AfficherFinExport(const QString&, bool) override {}
};

// Observer for the exports that run to their end in the test process. It keeps the errors and the
// closing text; fin stays empty when no end is reported, so the comparison with TexteTermine then
// fails.
class SuiviFin : public SuiviTacheExport
{
public:
    void AfficherProgression(int, int) override {}
    bool DemanderRemplacement(const QString&) override { return true; }
    void AfficherErreur(const QString& message) override { erreurs << message; }
    void AfficherFinExport(const QString& texte, bool) override { fin = texte; }
    QStringList erreurs;
    QString fin;
};

// Child and parent both build their parameters here, which makes the second export aim at the very
// file the killed one was replacing.
ParametresExport Parametres(const QString& dossier, int format)
{
    ParametresExport p;
    p.typeExport = TacheExport::ExportListeRouge;
    p.codeFormat = format;
    p.dossier = dossier;
    return p;
}

// The child: the database's three arguments, then the folder, the format and the row at which it
// stops.
int ExporterPuisAttendre(const QStringList& arguments)
{
    // Index 0 is the program, 1 to 3 the database, 4 the folder, 5 the format and 6 the stopping
    // row, hence seven entries at least. The codes 2, 4 and 5 tell apart the ways this function
    // can return.
    if (arguments.size() < 7)
        return 2;
    const std::unique_ptr<SGBD> sgbd = EnfantTue::Connecter(arguments.mid(1, 3));
    if (!sgbd)
        return 4;
    SuiviEnfant suivi;
    suivi.point = arguments.at(6).toInt();
    TacheExport(*sgbd, Parametres(arguments.at(4), arguments.at(5).toInt())).Executer(suivi);
    return 5; // never reached: the test kills the child first
}

} // namespace

class tst_TacheExportInterrompue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tueeEnCours_data();
    void tueeEnCours();
    void classeurDUnExportVivant();
};

void tst_TacheExportInterrompue::tueeEnCours_data()
{
    QTest::addColumn<bool>("mariaDB");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("point");
    // Three cases for each database kind, six rows in all. The codes are cast because QTest wants
    // a streamed value to have exactly the type its column declares, here int.
    for (const bool maria : {false, true}) {
        const char* genre = maria ? "MariaDB" : "SQLite";
        QTest::addRow("%s: text, first rows", genre) << maria << int(SGBD::CodeTexte) << 1;
        QTest::addRow("%s: text, half-way", genre) << maria << int(SGBD::CodeTexte) << NbLignes / 2;
        QTest::addRow("%s: excel, half-way", genre) << maria << int(SGBD::CodeExcel) << NbLignes / 2;
    }
}

void tst_TacheExportInterrompue::tueeEnCours()
{
    QFETCH(bool, mariaDB);
    QFETCH(int, format);
    QFETCH(int, point);
    BaseDeTest base(mariaDB ? BaseDeTest::Genre::MariaDB : BaseDeTest::Genre::SQLite);
    QVERIFY2(base.Erreur().isEmpty(), qPrintable(base.Erreur()));
    SGBD& s = base.sgbd();
    for (int debut = 1; debut <= NbLignes; debut += 1000) {
        QStringList valeurs;
        for (int i = debut; i < debut + 1000; ++i)
            valeurs << QStringLiteral("(%1, 'r%1@example.com', 0, 1)").arg(i);
        s.ExecuterRequete(
            QStringLiteral("insert into ListeRouge (Indice, Email, IdDossier, [Indice Message]) "
                           "values ") +
            valeurs.join(QLatin1Char(',')));
    }
    const QString dossier = base.Chemin(QStringLiteral("sortie/"));
    QVERIFY(QDir().mkpath(dossier));
    // The path comes from the worker's own naming function, so the older file lies exactly where
    // the export will want to write.
    const QString chemin = TacheExport::LigneCible(dossier, TacheExport::ExportListeRouge, format);
    {
        // The inner block closes the file, and so writes it out, before the child starts.
        QFile ancien(chemin);
        QVERIFY(ancien.open(QIODevice::WriteOnly));
        QCOMPARE(ancien.write(Ancien), Ancien.size());
    }

    QProcess enfant;
    QString erreur;
    // The order of the appended values must match the indexes ExporterPuisAttendre reads: folder,
    // format, row. The call succeeds only once the child has reached its stopping point.
    QVERIFY2(EnfantTue::LancerJusquAuPoint(enfant,
                                           EnfantTue::ArgumentsBase(s) << dossier << QString::number(format)
                                                                       << QString::number(point),
                                           erreur),
             qPrintable(erreur));
    enfant.kill();
    QVERIFY(enfant.waitForFinished());
    // CrashExit means the child died of the signal. Had it returned one of its own codes, the
    // status would be NormalExit and the rest would prove nothing about a kill.
    QCOMPARE(enfant.exitStatus(), QProcess::CrashExit);

    // The older file is whole.
    {
        QFile ancien(chemin);
        QVERIFY(ancien.open(QIODevice::ReadOnly));
        QCOMPARE(ancien.readAll(), Ancien);
    }
    const QStringList restes = QDir(dossier).entryList(QDir::Files | QDir::Hidden);
    // The leftovers are only logged here; the folder's content is checked after the next export.
    qInfo() << "left in the folder after the kill:" << restes;

    // The next export replaces it with a whole file, and the folder holds that file alone.
    SuiviFin suivi;
    TacheExport tache(s, Parametres(dossier, format));
    tache.Executer(suivi);
    QCOMPARE(suivi.erreurs, QStringList());
    QCOMPARE(suivi.fin, TacheExport::TexteTermine);
    QCOMPARE(tache.NbExportees(), NbLignes);
    // Files whose name starts with a dot are listed only with QDir::Hidden, and the temporary
    // workbooks in the next test have such names. Without the flag a leftover would go unseen.
    QCOMPARE(QDir(dossier).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(chemin).fileName()});
    if (format == SGBD::CodeTexte) {
        QFile texte(chemin);
        QVERIFY(texte.open(QIODevice::ReadOnly));
        const QByteArray contenu = texte.readAll();
        // 30000 rows and one header give 30001 line ends. The endsWith check then shows that the
        // last row is complete too.
        QCOMPARE(contenu.count("\r\n"), NbLignes + 1); // the header and the rows
        QVERIFY(contenu.endsWith("\r\n"));
        for (const QByteArray adresse : {"\"r1@example.com\";", "\"r30000@example.com\";"})
            QVERIFY(contenu.contains(adresse));
    } else {
        // Reading the workbook back proves it opens as a whole file. The count equals NbLignes, so
        // the header is not among the rows returned.
        SourceXlsx classeur(chemin, QStringLiteral("data"));
        int lues = 0;
        QStringList valeurs;
        while (classeur.Suivant(valeurs))
            ++lues;
        QCOMPARE(lues, NbLignes);
    }
}

// A workbook another export is still writing into the same folder (its name locked) is not taken
// for one a killed export left.
void tst_TacheExportInterrompue::classeurDUnExportVivant()
{
    BaseDeTest base(BaseDeTest::Genre::SQLite);
    QVERIFY2(base.Erreur().isEmpty(), qPrintable(base.Erreur()));
    base.sgbd().ExecuterRequete(QStringLiteral("insert into ListeRouge (Indice, Email, IdDossier, [Indice "
                                               "Message]) values (1, 'a@example.com', 0, 1)"));
    const QString dossier = base.Chemin(QStringLiteral("sortie/"));
    QVERIFY(QDir().mkpath(dossier));
    const QString vivant = dossier + QStringLiteral(".Export_RedList.aB3xYz.xlsx");
    const QString abandonne = dossier + QStringLiteral(".Export_RedList.Qw9eRt.xlsx");
    QFile fichierVivant(vivant);
    QVERIFY(fichierVivant.open(QIODevice::WriteOnly));
    // A flock lock belongs to the open file, not to the process, so the worker meets it even
    // though it runs in this same process. It holds until fichierVivant is destroyed at the end of
    // the test. LOCK_NB makes a failure show at once instead of blocking.
    QCOMPARE(::flock(fichierVivant.handle(), LOCK_EX | LOCK_NB), 0);
    QFile fichierAbandonne(abandonne);
    QVERIFY(fichierAbandonne.open(QIODevice::WriteOnly));
    // Once closed, this file differs from the other one only by its random-looking part and by
    // having no lock, so the lock alone decides which of the two is removed.
    fichierAbandonne.close();

    SuiviFin suivi;
    TacheExport(base.sgbd(), Parametres(dossier, SGBD::CodeExcel)).Executer(suivi);
    QCOMPARE(suivi.fin, TacheExport::TexteTermine);
    QVERIFY(QFileInfo::exists(vivant));
    QVERIFY(!QFileInfo::exists(abandonne));
}

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // The same program serves as test and as child, so this question comes before QTest sees the
    // arguments; otherwise the child would run the whole test again.
    if (EnfantTue::EstEnfant())
        return ExporterPuisAttendre(application.arguments());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    tst_TacheExportInterrompue test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_TacheExportInterrompue.moc"
