// ctest-labels: gui
// The recipient check of a large list ended by the desktop session (SIGTERM), in a child process
// with the recipient page behind the main window and real boxes: the check's worker reports its
// progress to the window's thread, which once waited for that worker while the worker waited for
// it. The program ends with code 0, no lock and nothing asked.
#include "shell/support/EnfantFinSession.h"
#include "shell/support/InstallationTest.h"
#include "support/ObservateurOuvertureMessage.h"

#include "recipients/ui/TfPageDestinataires.h"
#include "shell/BpRollover.h"

#include <QFile>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

namespace {

constexpr int Destinataires = 300000;

ObservateurOuvertureMessage observateur;

// The boxes the child shows and the check's progress dialog, said on its output as they show.
class Affichages : public QObject
{
protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override
    {
        if (evenement->type() != QEvent::Show)
            return false;
        if (auto* boite = qobject_cast<QMessageBox*>(objet))
            DireEnfant(QStringLiteral("box: ") + boite->text());
        else if (objet->objectName() == QLatin1String("fTacheTraitement"))
            DireEnfant(QStringLiteral("checking"));
        return false;
    }
};

int Enfant(int argc, char* argv[], const QString& racine)
{
    Affichages affichages;
    TfPageDestinataires* page = nullptr;
    return ExecuterEnfantFinSession(
        argc, argv, racine, affichages,
        [&page](TfApplication& fenetre, TdmProg&) {
            page = new TfPageDestinataires;
            fenetre.DefinirPage(TfApplication::PageDestinataires, page);
        },
        [&page](TfApplication& fenetre, TdmProg& module) {
            OuvrirMessageEnfant(module, fenetre, observateur, Destinataires);
            // The user presses the check's button.
            QTimer::singleShot(0, page, [page] {
                auto* bouton =
                    page->findChild<BpRollover*>(QStringLiteral("bpVerificationDestinataires_image"));
                if (!bouton) {
                    DireEnfant(QStringLiteral("no check button"));
                    return;
                }
                QTest::mouseClick(bouton, Qt::LeftButton, {}, bouton->rect().center());
                DireEnfant(QStringLiteral("check over"));
            });
        },
        [](TdmProg& module) { module.DefinirObservateurTableDestinataires(nullptr); });
}

} // namespace

class tst_TfVerificationEmail : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("EMAIL_USER_NAME", "alice");
        qputenv("EMAIL_COMPUTER_NAME", "poste1");
    }

    void finDeSessionPendantLaVerification()
    {
        Installation installation;
        const QString verrou = installation.chemin(QStringLiteral("run/Corvanel.lock"));
        QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
        environnement.insert(QStringLiteral("XDG_RUNTIME_DIR"), installation.chemin(QStringLiteral("run")));
        EnfantFinSession enfant(environnement, {QStringLiteral("--enfant"), installation.racine()});
        QVERIFY(enfant.Demarre());
        QVERIFY2(enfant.Attendre(QStringLiteral("checking")), "the check did not start");
        QVERIFY(QFile::exists(verrou));

        QVERIFY2(enfant.Terminer(SIGTERM), "the session's end did not end the program");
        QCOMPARE(enfant.Sortie(), QProcess::NormalExit);
        QCOMPARE(enfant.Code(), 0);
        QVERIFY(!QFile::exists(verrou));
        // The check stopped as its Cancel stops it, and nothing was asked after the signal.
        QCOMPARE(enfant.LignesApres(), QStringList({QStringLiteral("check over")}));
    }
};

int main(int argc, char* argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--enfant") == 0) {
        int argcEnfant = 1;
        return Enfant(argcEnfant, argv, QString::fromLocal8Bit(argv[2]));
    }
    ApplicationEmail application(argc, argv);
    tst_TfVerificationEmail suite;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&suite, argc, argv);
}
#include "tst_TfVerificationEmail.moc"
