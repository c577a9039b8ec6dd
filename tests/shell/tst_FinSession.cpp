// ctest-labels: gui
// The desktop session's end (SIGTERM) while work runs or a box waits: a child process, the window
// as the program wires it, with real boxes. It ends with code 0 and no lock, asks nothing, and its
// worker stops at its next safe point having counted what it did; the window's thread never waits
// for a worker that waits for it (the progress dialog's synchronised calls, a task dialog's).
#include "shell/support/CadreTest.h"
#include "shell/support/InstallationTest.h"

#include "core/BoiteMessage.h"
#include "core/InitialisationApplication.h"
#include "core/VarGlob.h"
#include "database/TdmProg.h"
#include "shell/AppelBloquant.h"
#include "shell/ApplicationEmail.h"
#include "shell/BoiteMessageGui.h"
#include "shell/BpRollover.h"
#include "shell/DialogueTache.h"
#include "shell/ServicesApplication.h"
#include "shell/SignauxFin.h"
#include "shell/TfApplication.h"
#include "shell/TfTacheTraitement.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>

#include <unistd.h>

namespace {

constexpr int AttenteMs = 120000;

void Dire(const QString& ligne)
{
    std::printf("%s\n", qPrintable(ligne));
    std::fflush(stdout);
}

// Every message box the child shows, said on its output as it shows.
class BoitesDites : public QObject
{
protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override
    {
        if (evenement->type() == QEvent::Show)
            if (auto* boite = qobject_cast<QMessageBox*>(objet))
                Dire(QStringLiteral("box: ") + boite->text());
        return false;
    }
};

// Calls made and calls served, to compare once the worker has stopped.
struct Compte
{
    std::atomic<int> faits{0};
    std::atomic<int> servis{0};
    void Dire() const
    {
        ::Dire(QStringLiteral("stopped: %1 calls made, %2 served").arg(faits.load()).arg(servis.load()));
    }
};

// As the verification and the start dialog's deletion: progress through the dialog's synchronised
// calls until it is told to stop. `boite`: the worker asks a question from its thread first.
class TravailProgression : public QThread
{
public:
    TravailProgression(Compte& compte, bool boite) : m_compte(compte), m_boite(boite) {}

protected:
    void run() override
    {
        if (m_boite)
            boiteMessage().confirmation(QStringLiteral("Go on with the check?"));
        while (!isInterruptionRequested()) {
            if (TfTacheTraitement::AppelSynchronise([this](TfTacheTraitement& dialogue) {
                    if (m_compte.servis++ == 0)
                        Dire(QStringLiteral("working"));
                    dialogue.DefinirPosition(m_compte.servis % 100);
                }))
                ++m_compte.faits;
        }
        TfTacheTraitement::TerminerTravail(false);
    }

private:
    Compte& m_compte;
    bool m_boite;
};

// As the import and the export: a task dialog whose worker reports through blocking calls.
class DialogueTravail : public DialogueTache
{
public:
    explicit DialogueTravail(QWidget* proprietaire) : DialogueTache(proprietaire) {}

    bool Lancer(Compte& compte)
    {
        std::atomic<bool> annule{false};
        return Executer(
            [this, &compte, &annule] {
                while (!annule) {
                    if (AppelerBloquant(*this, [&compte] {
                            if (compte.servis++ == 0)
                                Dire(QStringLiteral("working"));
                        }))
                        ++compte.faits;
                }
            },
            {{}, [&annule] { annule = true; }, {}});
    }

protected:
    void showEvent(QShowEvent* evenement) override
    {
        DialogueTache::showEvent(evenement);
        DemarrerTravail();
    }
};

void JouerCas(TfApplication& fenetre, const QString& cas)
{
    Compte compte;
    if (cas == QLatin1String("progress") || cas == QLatin1String("cancel-question") ||
        cas == QLatin1String("worker-box")) {
        TravailProgression travail(compte, cas == QLatin1String("worker-box"));
        if (cas == QLatin1String("cancel-question"))
            // Once the work shows, the user presses Cancel: its question waits.
            QTimer::singleShot(0, &fenetre, [] {
                QTimer::singleShot(0, qApp, [] {
                    if (fTacheTraitement)
                        if (auto* annuler = fTacheTraitement->findChild<BpRollover*>())
                            QTest::mouseClick(annuler, Qt::LeftButton);
                });
            });
        TfTacheTraitement::Lancer(&fenetre, travail, true, false, QStringLiteral("Running"),
                                  QStringLiteral("Emails list verification"),
                                  QStringLiteral("Do you confirm cancellation of the check?"));
        compte.Dire();
    } else if (cas == QLatin1String("task-dialog")) {
        DialogueTravail dialogue(&fenetre);
        dialogue.Lancer(compte);
        compte.Dire();
    } else if (cas == QLatin1String("box")) {
        boiteMessage().information(QStringLiteral("Invalid email"));
    }
    Dire(QStringLiteral("case over"));
}

// The child: the window as the program wires it over the installation `racine`, playing `cas`
// once its start-up is over.
int Enfant(int argc, char* argv[], const QString& racine, const QString& cas)
{
    ApplicationEmail application(argc, argv);
    BoiteMessage::installer(std::make_unique<BoiteMessageGui>());
    BoitesDites boites;
    application.installEventFilter(&boites);
    InitialisationApplication& initialisation = initialisationApplication();
    EnregistrerInitialisationVarGlob(initialisation);
    EnregistrerInitialisationDataModule(initialisation);
    initialisation.Initialiser();
    OptionsDataModule options;
    options.dossierProgramme = racine + QStringLiteral("/application");
    options.dossierExecution = racine + QStringLiteral("/run");
    auto module = std::make_unique<TdmProg>(nullptr, options);
    if (!module->Demarre())
        return 1;
    // The program's own end.
    auto fenetre = std::make_unique<TfApplication>(std::make_unique<ServicesApplication>());
    InscrirePagesVides(*fenetre);
    auto finSession = BrancherFinSession(*fenetre, *module);
    QObject::connect(fenetre.get(), &TfApplication::demarrageTermine, fenetre.get(), [&fenetre, cas] {
        QTimer::singleShot(0, fenetre.get(), [&fenetre, cas] { JouerCas(*fenetre, cas); });
    });
    fenetre->show();
    const int code = QApplication::exec();
    Dire(QStringLiteral("loop over"));
    finSession.reset();
    fenetre.reset();
    module.reset();
    initialisation.Terminer();
    return code;
}

QStringList Lignes(const QByteArray& sortie)
{
    return QString::fromLocal8Bit(sortie).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class tst_FinSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("EMAIL_USER_NAME", "alice");
        qputenv("EMAIL_COMPUTER_NAME", "poste1");
    }

    void finDeSession_data()
    {
        QTest::addColumn<QString>("cas");
        // The line the child says once the state to end in is reached.
        QTest::addColumn<QString>("pret");
        // What it says after the signal, but the counts.
        QTest::addColumn<QStringList>("ensuite");
        const QStringList apresTravail = {QStringLiteral("case over"), QStringLiteral("loop over")};
        QTest::newRow("progress dialog's synchronised calls (a verification, a deletion)")
            << "progress"
            << "working" << apresTravail;
        QTest::newRow("a task dialog's blocking calls (an import, an export)") << "task-dialog"
                                                                               << "working" << apresTravail;
        QTest::newRow("the Cancel question of a run")
            << "cancel-question"
            << "box: Do you confirm cancellation of the check?" << apresTravail;
        QTest::newRow("a question a worker asks from its thread")
            << "worker-box"
            << "box: Go on with the check?" << apresTravail;
        QTest::newRow("an information box") << "box"
                                            << "box: Invalid email" << apresTravail;
    }

    void finDeSession()
    {
        QFETCH(QString, cas);
        QFETCH(QString, pret);
        QFETCH(QStringList, ensuite);
        Installation installation;
        const QString verrou = installation.chemin(QStringLiteral("run/Corvanel.lock"));
        QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
        environnement.insert(QStringLiteral("XDG_RUNTIME_DIR"), installation.chemin(QStringLiteral("run")));
        QProcess enfant;
        enfant.setProcessEnvironment(environnement);
        enfant.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A group of its own: whatever it leaves is ended with it.
        enfant.setChildProcessModifier([] { ::setpgid(0, 0); });
        enfant.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--enfant"), installation.racine(), cas});
        QVERIFY(enfant.waitForStarted());
        const auto groupe = static_cast<pid_t>(enfant.processId());
        const auto finir = qScopeGuard([&enfant, groupe] {
            ::kill(-groupe, SIGKILL);
            enfant.waitForFinished(AttenteMs);
        });
        QByteArray sortie;
        const QDeadlineTimer limite(AttenteMs);
        while (!Lignes(sortie).contains(pret) && enfant.waitForReadyRead(int(limite.remainingTime())))
            sortie += enfant.readAllStandardOutput();
        QVERIFY2(Lignes(sortie).contains(pret), sortie.constData());
        QVERIFY(QFile::exists(verrou));
        const qsizetype avant = Lignes(sortie).size();

        QCOMPARE(::kill(groupe, SIGTERM), 0);
        QVERIFY2(enfant.waitForFinished(AttenteMs), "the session's end did not end the program");
        sortie += enfant.readAllStandardOutput();
        QCOMPARE(enfant.exitStatus(), QProcess::NormalExit);
        QCOMPARE(enfant.exitCode(), 0);
        QVERIFY(!QFile::exists(verrou));
        QStringList apres = Lignes(sortie).mid(avant);
        // The worker stopped having counted each call it made as the window served it.
        for (const QString& ligne : std::as_const(apres))
            if (ligne.startsWith(QLatin1String("stopped: "))) {
                const QStringList mots = ligne.split(QLatin1Char(' '));
                QCOMPARE(mots.value(1), mots.value(4));
                apres.removeOne(ligne);
                break;
            }
        // Nothing asked after the signal.
        QCOMPARE(apres, ensuite);
    }
};

int main(int argc, char* argv[])
{
    if (argc == 4 && qstrcmp(argv[1], "--enfant") == 0) {
        int argcEnfant = 1;
        return Enfant(argcEnfant, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    ApplicationEmail application(argc, argv);
    tst_FinSession suite;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&suite, argc, argv);
}
#include "tst_FinSession.moc"
