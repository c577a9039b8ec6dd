// The import wizard's preview of a generated recipient file (10^6 rows by default): from the click
// on Next after the file's path until the count says every row came, and the longest time the
// window's thread served no event meanwhile (a 1 ms timer's longest gap: its own time, and on the
// wall clock), the click itself (which opens the source and the import description) apart from the
// rows' coming after it, beside the same file read by python3's csv module and an idle wizard's longest gap,
// both measured in the same run. Then the window's longest gap while a preview still reading is
// closed, as the import does before it reads the file itself.
// usage: bench_ApercuImport [N]

#include "BancDestinataires.h"
#include "core/BoiteMessageScriptee.h"
#include "core/MesureBlocage.h"
#include "database/MiseAJourSchema.h"
#include "database/SGBDSQLite.h"
#include "recipients/ui/TfImportTable.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

namespace {

constexpr char LecteurPython[] = "import csv, sys\n"
                                 "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                 "    print(sum(1 for _ in csv.reader(f, delimiter=';')) - 1)\n";

// The calling thread's processor time in s (the first field of its schedstat).
double SecondesCpuFil()
{
    QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
    return stat.open(QIODevice::ReadOnly) ? stat.readAll().split(' ').value(0).toLongLong() / 1e9 : 0;
}

template <typename T> T& Enfant(QWidget& parent, const char* nom)
{
    T* enfant = parent.findChild<T*>(QLatin1String(nom));
    if (!enfant)
        throw ErreurBaseDeDonnees(QStringLiteral("no %1 in the wizard").arg(QLatin1String(nom)));
    return *enfant;
}

QString Ms(qint64 ms)
{
    return QString::number(ms).rightJustified(5) + QStringLiteral(" ms");
}

// The longest gaps of an idle wizard's thread over `ms`.
void MesurerRepos(int ms)
{
    MesureBlocage repos;
    QEventLoop boucle;
    QTimer::singleShot(ms, &boucle, &QEventLoop::quit);
    repos.Demarrer();
    boucle.exec();
    const qint64 propre = repos.Arreter();
    sortie() << "idle wizard, " << ms << " ms: longest gap " << Ms(propre) << " (wall clock "
             << Ms(repos.PlusLongMurMs()) << ")" << Qt::endl;
}

// The preview of `csv` until its count shows `n` rows: its duration in s.
double MesurerApercu(TfImportTable& assistant, const QString& csv, int n)
{
    Enfant<QComboBox>(assistant, "cbSelectTypeSGBD").setCurrentText(QStringLiteral("TEXT-CSV"));
    Enfant<QLineEdit>(assistant, "edNomSGBD").setText(csv);
    auto& compte = Enfant<QLabel>(assistant, "affNbLignesApercu");
    const QString attendu = QStringLiteral("%1 rows").arg(n);
    MesureBlocage blocage;
    QEventLoop boucle;
    QTimer regard;
    QObject::connect(&regard, &QTimer::timeout, &boucle, [&] {
        if (compte.text() == attendu || compte.text().endsWith(QLatin1String(" rows")))
            boucle.quit();
    });
    QElapsedTimer chrono;
    const double cpu0 = SecondesCpu();
    const double cpuFil0 = SecondesCpuFil();
    MesureBlocage mesureClic;
    mesureClic.Demarrer();
    chrono.start();
    Enfant<QPushButton>(assistant, "bpSuivantPH1").click();
    const qint64 clic = mesureClic.Arreter();
    blocage.Demarrer();
    regard.start(5);
    boucle.exec();
    const double secondes = chrono.nsecsElapsed() / 1e9;
    const qint64 apres = blocage.Arreter();
    const qint64 propre = qMax(clic, apres);
    const QAbstractItemModel* modele = Enfant<QTableView>(assistant, "dbgTableImportee").model();
    sortie() << "preview: " << (modele ? modele->rowCount() : 0) << " rows (\"" << compte.text() << "\") in "
             << QString::number(secondes, 'f', 2) << " s (CPU "
             << QString::number(SecondesCpu() - cpu0, 'f', 2) << " s in this process, "
             << QString::number(SecondesCpuFil() - cpuFil0, 'f', 2)
             << " s of it on the window's thread); window's longest gap " << Ms(propre) << ": the click "
             << Ms(clic) << " (wall clock " << Ms(mesureClic.PlusLongMurMs()) << "), after it " << Ms(apres)
             << " (wall clock " << Ms(blocage.PlusLongMurMs()) << ")" << Qt::endl;
    if (compte.text() != attendu)
        throw ErreurBaseDeDonnees(QStringLiteral("the preview counted \"%1\"").arg(compte.text()));
    return secondes;
}

// The window's longest gap while the file's path is changed under a preview that has read a third
// of `csv`'s `n` rows or more, but not all: the wizard disconnects, closing the preview as the import does.
void MesurerFermeture(TfImportTable& assistant, const QString& csv, int n)
{
    auto& nom = Enfant<QLineEdit>(assistant, "edNomSGBD");
    nom.setText(QString());
    nom.setText(csv);
    auto& compte = Enfant<QLabel>(assistant, "affNbLignesApercu");
    QEventLoop boucle;
    QTimer regard;
    QObject::connect(&regard, &QTimer::timeout, &boucle, [&] {
        // A file read at once closes complete.
        if (compte.text().section(u' ', 0, 0).toInt() >= n / 3 ||
            compte.text().endsWith(QLatin1String(" rows")))
            boucle.quit();
    });
    Enfant<QPushButton>(assistant, "bpSuivantPH1").click();
    regard.start(5);
    boucle.exec();
    regard.stop();
    const QString lues = compte.text();
    MesureBlocage blocage;
    blocage.Demarrer();
    QTimer::singleShot(0, &nom, [&nom] { nom.setText(QString()); });
    QTimer::singleShot(300, &boucle, &QEventLoop::quit);
    boucle.exec();
    const qint64 propre = blocage.Arreter();
    sortie() << "preview closed at \"" << lues << "\": window's longest gap " << Ms(propre) << " (wall clock "
             << Ms(blocage.PlusLongMurMs()) << ")" << Qt::endl;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const int n = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    QTemporaryDir dossier;
    const QString csv = dossier.filePath(QStringLiteral("recipients.csv"));
    BoiteMessageScriptee* boite = BoiteMessageScriptee::installerNouvelle();
    try {
        GenererDestinataires(n, csv);
        Duree python;
        const QString lues =
            LancerProgramme(QStringLiteral("/usr/bin/python3"),
                            {QStringLiteral("-c"), QString::fromLatin1(LecteurPython), csv}, &python)
                .trimmed();
        sortie() << "python3 csv.reader: " << lues << " rows in " << QString::number(python.mur, 'f', 2)
                 << " s (CPU " << QString::number(python.cpu, 'f', 2) << " s of that program)" << Qt::endl;

        SGBDSQLite sqlite;
        if (!sqlite.Connecter({}, dossier.filePath(QStringLiteral("email.db")), {}, {}))
            throw ErreurBaseDeDonnees(QStringLiteral("cannot create the SQLite database"));
        MettreAJourSchemaBase(sqlite, sqlite.Connexion());
        TfImportTable assistant(sqlite, 2, 1, 1);
        assistant.resize(900, 600);
        assistant.show();
        // Its first paint is over before the idle measure.
        QEventLoop premierAffichage;
        QTimer::singleShot(500, &premierAffichage, &QEventLoop::quit);
        premierAffichage.exec();
        MesurerRepos(1000);
        const double apercu = MesurerApercu(assistant, csv, n);
        sortie() << "preview time / python3 csv time: " << QString::number(apercu / python.mur, 'f', 2)
                 << Qt::endl;
        MesurerRepos(1000);
        MesurerFermeture(assistant, csv, n);
        if (!boite->textes().isEmpty())
            sortie() << "messages shown: " << boite->textes().join(QStringLiteral(" | ")) << Qt::endl;
    } catch (const ErreurBaseDeDonnees& erreur) {
        sortie() << erreur.Message() << Qt::endl;
        return 1;
    }
    return 0;
}
