// ctest-labels: gui
// The recipient check of a large list ended by the desktop session (SIGTERM), in a child process
// with the recipient page behind the main window and real boxes: the check's worker reports its
// progress to the window's thread, which once waited for that worker while the worker waited for
// it. The program ends with code 0, no lock and nothing asked.
#include "shell/support/CadreTest.h"
#include "shell/support/InstallationTest.h"
#include "support/ObservateurOuvertureMessage.h"

#include "core/BoiteMessage.h"
#include "core/InitialisationApplication.h"
#include "core/VarGlob.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "recipients/ui/TfPageDestinataires.h"
#include "shell/ApplicationEmail.h"
#include "shell/BoiteMessageGui.h"
#include "shell/BpRollover.h"
#include "shell/MessageOuvert.h"
#include "shell/ServicesApplication.h"
#include "shell/SignauxFin.h"
#include "shell/TfApplication.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>

#include <unistd.h>

namespace {

constexpr int AttenteMs = 120000;
constexpr int Destinataires = 300000;

ObservateurOuvertureMessage observateur;

void Dire(const QString& ligne)
{
    std::printf("%s\n", qPrintable(ligne));
    std::fflush(stdout);
}

// The boxes the child shows and the check's progress dialog, said on its output as they show.
class Affichages : public QObject
{
protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override
    {
        if (evenement->type() != QEvent::Show)
            return false;
        if (auto* boite = qobject_cast<QMessageBox*>(objet))
            Dire(QStringLiteral("box: ") + boite->text());
        else if (objet->objectName() == QLatin1String("fTacheTraitement"))
            Dire(QStringLiteral("checking"));
        return false;
    }
};

// Message 1 of folder 4 open, its recipients `nombre` addresses, as the message page leaves them.
void OuvrirMessage(TdmProg& module, TfApplication& fenetre)
{
    sgbd->ExecuterRequete(
        QStringLiteral("insert into Dossiers ([Indice Dossier], Dossier) values (4, 'Clients')"));
    sgbd->ExecuterRequete(QStringLiteral(
        "insert into Messages ([Indice Message], [Indice Dossier], Message) values (1, 4, 'Spring offer')"));
    module.tDossiers.Refresh();
    module.tDossiers.Locate(QStringLiteral("Indice Dossier"), 4);
    module.tMessages.Refresh();
    module.tMessages.Locate(QStringLiteral("Indice Message"), 1);
    varGlob().IndiceDossier = 4;
    varGlob().IndiceMessage = 1;
    module.DefinirObservateurTableDestinataires(&observateur);
    module.ChangerTableDestinataires({}, {});
    sgbd->ExecuterRequete(
        QStringLiteral(
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
            "insert into Destinataires1 ([Indice Auto], [Indice Message], [Indice Import], Email, Domaine) "
            "select i, 1, -1, 'user' || i || case when i % 7 = 0 then '' else '@ex.fr' end, 'ex.fr' from n")
            .arg(Destinataires));
    module.ChangerTableDestinataires({}, {});
    module.RouvrirFiltresDestinataires();
    fenetre.MessageCourant().DefinirCharge(true);
    fenetre.AllerALaPage(TfApplication::PageDestinataires);
}

int Enfant(int argc, char* argv[], const QString& racine)
{
    ApplicationEmail application(argc, argv);
    BoiteMessage::installer(std::make_unique<BoiteMessageGui>());
    Affichages affichages;
    application.installEventFilter(&affichages);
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
    auto fenetre = std::make_unique<TfApplication>(std::make_unique<ServicesApplication>());
    InscrirePagesVides(*fenetre);
    auto* page = new TfPageDestinataires;
    fenetre->DefinirPage(TfApplication::PageDestinataires, page);
    auto finSession = BrancherFinSession(*fenetre, *module);
    QObject::connect(fenetre.get(), &TfApplication::demarrageTermine, fenetre.get(), [&] {
        OuvrirMessage(*module, *fenetre);
        // The user presses the check's button.
        QTimer::singleShot(0, page, [page] {
            auto* bouton = page->findChild<BpRollover*>(QStringLiteral("bpVerificationDestinataires_image"));
            if (!bouton) {
                Dire(QStringLiteral("no check button"));
                return;
            }
            QTest::mouseClick(bouton, Qt::LeftButton, {}, bouton->rect().center());
            Dire(QStringLiteral("check over"));
        });
    });
    fenetre->show();
    const int code = QApplication::exec();
    finSession.reset();
    fenetre.reset();
    module->DefinirObservateurTableDestinataires(nullptr);
    module.reset();
    initialisation.Terminer();
    return code;
}

QStringList Lignes(const QByteArray& sortie)
{
    return QString::fromLocal8Bit(sortie).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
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
        QProcess enfant;
        enfant.setProcessEnvironment(environnement);
        enfant.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A group of its own: whatever it leaves is ended with it.
        enfant.setChildProcessModifier([] { ::setpgid(0, 0); });
        enfant.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--enfant"), installation.racine()});
        QVERIFY(enfant.waitForStarted());
        const auto groupe = static_cast<pid_t>(enfant.processId());
        const auto finir = qScopeGuard([&enfant, groupe] {
            ::kill(-groupe, SIGKILL);
            enfant.waitForFinished(AttenteMs);
        });
        QByteArray sortie;
        const QDeadlineTimer limite(AttenteMs);
        const QString pret = QStringLiteral("checking");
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
        // The check stopped as its Cancel stops it, and nothing was asked after the signal.
        QCOMPARE(Lignes(sortie).mid(avant), QStringList({QStringLiteral("check over")}));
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
