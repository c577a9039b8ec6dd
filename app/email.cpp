#include "campaigns/JournalSuivi.h"
#include "campaigns/ui/FenetreProgramme.h"
#include "campaigns/ui/ServicesProgramme.h"
#include "core/BoiteMessage.h"
#include "core/InitialisationApplication.h"
#include "core/MesureBlocage.h"
#include "core/VarGlob.h"
#include "database/AttenteServeur.h"
#include "database/Stockage.h"
#include "database/TdmProg.h"
#include "messages/ChargementMessage.h"
#include "messages/Message.h"
#include "shell/ApplicationEmail.h"
#include "shell/AvisAttenteProcessus.h"
#include "shell/BoiteMessageGui.h"
#include "shell/BpRollover.h"
#include "shell/EmplacementImage.h"
#include "shell/EtapesDemarrage.h"
#include "shell/ModuleWeb.h"
#include "shell/PremierAffichage.h"
#include "shell/ServicesDemarrageProgramme.h"
#include "shell/SignauxFin.h"
#include "shell/TfApplication.h"
#include "shell/TfChangeMotDePasse.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImageReader>
#include <QScopeGuard>
#include <QTimer>
#include <QWindow>

#include <cstdio>

#include <exception>
#include <memory>
#include <thread>

namespace {

// The data module: it makes sure this is the only instance, connects the database and upgrades
// the schema. A failed start leaves no database object, and the program ends without a window.
std::unique_ptr<TdmProg> CreerDataModule()
{
    OptionsDataModule options;
    options.services = ServicesDemarrageProgramme();
    auto module = std::make_unique<TdmProg>(nullptr, std::move(options));
    Stockage::DefinirChargeurMessage(
        [](SGBD& base, int indiceMessage) { return ChargerMessage(base, indiceMessage).release(); });
    // The data module ends a second instance without a word; the user learns why nothing opens.
    if (DemarrageAvorte)
        boiteMessage().information(module->ErreurDemarrage());
    return module;
}

// The first text the window lays out loads the font configuration and the default font's files:
// about ten milliseconds of reading and page faults that another core does meanwhile (the font
// database is thread-safe), while the data module starts. So does the first picture read, which
// loads every image format plugin and its libraries (the plugin loader is thread-safe too). The
// image buttons' pictures come next: the window's thread then decodes none of them.
std::jthread PrechaufferPolices()
{
    return std::jthread([] {
        QImageReader::supportedImageFormats();
        QFontDatabase::families();
        QFontMetrics(QGuiApplication::font()).height();
        BpRollover::DecoderImagesAvance();
    });
}

// The start-up benchmark: "painted" on stdout once the window is drawn; then "started" once the
// steps after that paint (the last message reopened) are done too, and the program closes as the
// user would when the sending client's start has ended as well. The window's longest block in each
// of these two spans is noted with the steps.
void MesurerDemarrage(TfApplication& fenetre)
{
    auto veille = std::make_shared<MesureBlocage*>(nullptr);
    new PremierAffichage(fenetre, [&fenetre, veille] {
        EtapesDemarrage::Noter("first paint done");
        *veille = new MesureBlocage(&fenetre);
        (*veille)->Demarrer();
        std::fputs("painted\n", stdout);
        std::fflush(stdout);
    });
    const auto relever = [veille] {
        if (!*veille)
            return QByteArray("-1 ms");
        const QByteArray propre = QByteArray::number((*veille)->Relever());
        return propre + " ms of its own, " + QByteArray::number((*veille)->PlusLongMurMs()) +
               " ms on the wall clock";
    };
    auto terminer = [&fenetre, relever] {
        EtapesDemarrage::Noter(
            ("sending client's start over; window's longest block since start-up over " + relever())
                .constData());
        fenetre.close();
    };
    auto* services = dynamic_cast<ServicesProgramme*>(&fenetre.Services());
    QObject::connect(
        &fenetre, &TfApplication::demarrageTermine, &fenetre, [&fenetre, services, relever, terminer] {
            EtapesDemarrage::Noter(
                ("start-up over; window's longest block since the first paint " + relever()).constData());
            std::fputs("started\n", stdout);
            std::fflush(stdout);
            // The client's start is asked one turn later; two turns later it has been asked.
            QTimer::singleShot(0, &fenetre, [&fenetre, services, terminer] {
                QTimer::singleShot(0, &fenetre, [services, terminer] {
                    if (services && services->TravailClientEnCours())
                        services->DefinirApresTravailClient(terminer);
                    else
                        terminer();
                });
            });
        });
}

// The wait notice goes over the main window wherever it is moved.
void SuivreCadre(QWidget& fenetre, AvisAttenteProcessus& avis)
{
    QWindow* fenetreSysteme = fenetre.windowHandle();
    const auto noter = [&fenetre, &avis] { avis.DefinirCadre(fenetre.frameGeometry()); };
    noter();
    if (!fenetreSysteme)
        return;
    for (auto signal :
         {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
        QObject::connect(fenetreSysteme, signal, &fenetre, noter);
}

} // namespace

int main(int argc, char* argv[])
{
    EtapesDemarrage::Noter("main entered");
    ApplicationEmail::PreparerMoteurWeb();
    ApplicationEmail app(argc, argv);
    EtapesDemarrage::Noter("application made");
    const std::jthread polices = PrechaufferPolices();
    QApplication::setApplicationName(QStringLiteral("Corvanel"));
    BoiteMessage::installer(std::make_unique<BoiteMessageGui>());

    // Shared objects start in their documented order and end in reverse on every way out.
    InitialisationApplication& initialisation = initialisationApplication();
    EnregistrerInitialisationVarGlob(initialisation);
    EnregistrerInitialisationDataModule(initialisation);
    const auto fin = qScopeGuard([&] { initialisation.Terminer(); });

    // Statements run on the window's thread: while one waits for a silent server, another
    // process shows why the window does not answer.
    const auto avisAttente = std::make_shared<AvisAttenteProcessus>();
    AttenteServeur::Surveiller(avisAttente);
    const auto finSurveillance = qScopeGuard([] { AttenteServeur::Arreter(); });

    try {
        initialisation.Initialiser();
        EtapesDemarrage::Noter("initialisation steps run");
        // The data module comes first.
        auto module = CreerDataModule();
        EtapesDemarrage::Noter("data module made");
        // The reason was told: no window comes, which could only look started and be closed.
        if (!module->Demarre())
            return 1;
        // Created second, destroyed before the data module: its destruction runs the shutdown.
        auto journal = std::make_unique<JournalSuivi>();
        auto fenetre = std::make_unique<TfApplication>(CreerServicesProgramme(*journal));
        EtapesDemarrage::Noter("main window made");
        InscrirePagesProgramme(*fenetre, *journal);
        EtapesDemarrage::Noter("pages made");
        // The dialogs that live for the whole run come here, as their pages are built; they go
        // before the window.
        auto changeMotDePasse = std::make_unique<TfChangeMotDePasse>(fenetre.get());
        fChangeMotDePasse = changeMotDePasse.get();
        EtapesDemarrage::Noter("dialogs made");
        // The web engine (HTML editor, previews) loads off the window's thread once the start-up
        // steps are over: on a small machine its load (an emulated GL's first context among it)
        // would take the cores the window's last steps need. An editor shown before asks for it
        // itself.
        QObject::connect(fenetre.get(), &TfApplication::demarrageTermine, fenetre.get(),
                         [] { ModuleWeb::Instance().Charger(); });
        if (qEnvironmentVariableIsSet("EMAIL_MESURE_DEMARRAGE"))
            MesurerDemarrage(*fenetre);
        // A logout (SIGTERM), a terminal gone (SIGHUP) or Ctrl+C end the program as the session
        // does; the display gone, what the pages hold is committed and the lock given up.
        auto finSession = BrancherFinSession(*fenetre, *module);
        fenetre->show();
        SuivreCadre(*fenetre, *avisAttente);
        const int code = QApplication::exec();
        finSession.reset();
        // A start-up that stopped halfway ended the program as a failed start.
        const bool demarree = fenetre->Demarree();
        changeMotDePasse.reset();
        fenetre.reset();
        journal.reset();
        module.reset();
        return demarree ? code : 1;
    } catch (const std::exception& erreur) {
        boiteMessage().erreur(QString::fromLocal8Bit(erreur.what()));
        return 1;
    }
}
