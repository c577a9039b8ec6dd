// ctest-labels: gui
// The desktop session's end (SIGTERM) while work runs or a box waits: a child process, the window
// as the program wires it, with real boxes. It ends with code 0 and no lock, asks nothing, and its
// worker stops at its next safe point having counted what it did; the window's thread never waits
// for a worker that waits for it (the progress dialog's synchronised calls, a task dialog's).
#include "shell/support/EnfantFinSession.h"
#include "shell/support/InstallationTest.h"

#include "core/BoiteMessage.h"
#include "shell/AppelBloquant.h"
#include "shell/BpRollover.h"
#include "shell/DialogueTache.h"
#include "shell/TfApplication.h"
#include "shell/TfTacheTraitement.h"

#include <QFile>
#include <QMessageBox>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>

namespace {

// Every message box the child shows, said on its output as it shows.
class BoitesDites : public QObject
{
protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override
    {
        if (evenement->type() == QEvent::Show)
            if (auto* boite = qobject_cast<QMessageBox*>(objet))
                DireEnfant(QStringLiteral("box: ") + boite->text());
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
        DireEnfant(QStringLiteral("stopped: %1 calls made, %2 served").arg(faits.load()).arg(servis.load()));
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
                        DireEnfant(QStringLiteral("working"));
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
                                DireEnfant(QStringLiteral("working"));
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
    DireEnfant(QStringLiteral("case over"));
}

// The child: the window as the program wires it over the installation `racine`, playing `cas`
// once its start-up is over.
int Enfant(int argc, char* argv[], const QString& racine, const QString& cas)
{
    BoitesDites boites;
    return ExecuterEnfantFinSession(
        argc, argv, racine, boites, {},
        [cas](TfApplication& fenetre, TdmProg&) {
            QTimer::singleShot(0, &fenetre, [&fenetre, cas] { JouerCas(fenetre, cas); });
        },
        [](TdmProg&) { DireEnfant(QStringLiteral("loop over")); });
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
        // The lines the child says once the state to end in is reached, in any order.
        QTest::addColumn<QStringList>("pret");
        // What it says after the signal, but the counts.
        QTest::addColumn<QStringList>("ensuite");
        const QStringList apresTravail = {QStringLiteral("case over"), QStringLiteral("loop over")};
        QTest::newRow("progress dialog's synchronised calls (a verification, a deletion)")
            << "progress" << QStringList{QStringLiteral("working")} << apresTravail;
        QTest::newRow("a task dialog's blocking calls (an import, an export)")
            << "task-dialog" << QStringList{QStringLiteral("working")} << apresTravail;
        // The question shows at once; the worker's first call is served before or while it waits.
        QTest::newRow("the Cancel question of a run")
            << "cancel-question"
            << QStringList{QStringLiteral("box: Do you confirm cancellation of the check?"),
                           QStringLiteral("working")}
            << apresTravail;
        QTest::newRow("a question a worker asks from its thread")
            << "worker-box" << QStringList{QStringLiteral("box: Go on with the check?")} << apresTravail;
        QTest::newRow("an information box")
            << "box" << QStringList{QStringLiteral("box: Invalid email")} << apresTravail;
    }

    void finDeSession()
    {
        QFETCH(QString, cas);
        QFETCH(QStringList, pret);
        QFETCH(QStringList, ensuite);
        Installation installation;
        const QString verrou = installation.chemin(QStringLiteral("run/Corvanel.lock"));
        QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
        environnement.insert(QStringLiteral("XDG_RUNTIME_DIR"), installation.chemin(QStringLiteral("run")));
        EnfantFinSession enfant(environnement, {QStringLiteral("--enfant"), installation.racine(), cas});
        QVERIFY(enfant.Demarre());
        for (const QString& ligne : std::as_const(pret))
            QVERIFY2(enfant.Attendre(ligne), qPrintable(QStringLiteral("not said: ") + ligne));
        QVERIFY(QFile::exists(verrou));

        QVERIFY2(enfant.Terminer(SIGTERM), "the session's end did not end the program");
        QCOMPARE(enfant.Sortie(), QProcess::NormalExit);
        QCOMPARE(enfant.Code(), 0);
        QVERIFY(!QFile::exists(verrou));
        QStringList apres = enfant.LignesApres();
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
