#include "shell/ModuleWeb.h"

#include "core/PassageEntreFils.h"
#include "shell/ApplicationEmail.h"
#include "shell/EtapesDemarrage.h"
#include "shell/NavigateurHtml.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <dlfcn.h>

#include <memory>
#include <utility>

// The web engine looks for the application's global share context when it is loaded; with one
// made in advance it neither warns nor falls back to software compositing. Qt::AA_ShareOpenGLContexts
// set before the application would make it there, on the window's thread, at every start (half a
// second on an emulated GL); set afterwards it only warns. QtGui exports these for that use.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
QT_END_NAMESPACE

namespace {

Q_LOGGING_CATEGORY(journalModuleWeb, "email.moduleweb")

QOpenGLContext* contextePartage = nullptr;

void libererContextePartage()
{
    if (qt_gl_global_share_context() == contextePartage)
        qt_gl_set_global_share_context(nullptr);
    delete std::exchange(contextePartage, nullptr);
}

// On a worker thread: the platform's GL (asked about by the first question on it) and a first
// context cost hundreds of milliseconds on an emulated GL (a virtual X server), which the window's
// thread must not spend. The context goes to the window's thread, which owns it from then on.
QOpenGLContext* CreerContextePartage(QThread* principal)
{
    if (!QOpenGLContext::supportsThreadedOpenGL())
        return nullptr;
    auto contexte = std::make_unique<QOpenGLContext>();
    contexte->setFormat(QSurfaceFormat::defaultFormat());
    if (!contexte->create())
        return nullptr;
    contexte->moveToThread(principal);
    return contexte.release();
}

struct Chargement
{
    void* fabrique = nullptr;
    void* demarrage = nullptr;
    QString erreur;
};

// On a worker thread: the dynamic loader's relocation of the web engine takes a quarter of a
// second. Its static initialisers only look at the application object and the share context.
Chargement ChargerBibliotheque(const QString& chemin)
{
    QLibrary bibliotheque(chemin);
    Chargement chargement;
    if (bibliotheque.load()) {
        chargement.fabrique = reinterpret_cast<void*>(bibliotheque.resolve(EMAIL_FABRIQUE_NAVIGATEUR));
        chargement.demarrage = reinterpret_cast<void*>(bibliotheque.resolve(EMAIL_DEMARRAGE_MOTEUR));
    }
    if (!chargement.fabrique || !chargement.demarrage) {
        chargement.fabrique = chargement.demarrage = nullptr;
        chargement.erreur = bibliotheque.errorString();
    }
    return chargement;
}

// `contexte` is the module, never destroyed: the answer always has somewhere to go.
template <typename Resultat, typename Travail, typename Suite>
void EnFond(QObject* contexte, Travail travail, Suite suite)
{
    PassageEntreFils::Lancer(*QThreadPool::globalInstance(),
                             [contexte, travail = std::move(travail), suite = std::move(suite)] {
                                 Resultat resultat = travail();
                                 PassageEntreFils::Appeler(
                                     contexte, [suite, resultat] { suite(resultat); }, Qt::QueuedConnection);
                             });
}

} // namespace

ModuleWeb::ModuleWeb() : m_chemin(CheminParDefaut()) {}

ModuleWeb& ModuleWeb::Instance()
{
    // Never destroyed: a load may still be under way when the program ends.
    static auto* module = new ModuleWeb;
    return *module;
}

QString ModuleWeb::CheminParDefaut()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/libemail_web.so");
}

void ModuleWeb::DefinirChemin(const QString& chemin)
{
    m_chemin = chemin;
}

void ModuleWeb::Charger()
{
    if (m_etat != Etat::Absent)
        return;
    m_etat = Etat::EnCours;
    if (void* lie = dlsym(RTLD_DEFAULT, EMAIL_FABRIQUE_NAVIGATEUR)) {
        // The suites that link the module make their browsers at once, the engine starting in the
        // first one, as they always did.
        m_moteurDemarre = true;
        terminer(lie, dlsym(RTLD_DEFAULT, EMAIL_DEMARRAGE_MOTEUR), {});
        return;
    }
    EtapesDemarrage::Noter("web module: load started");
    if (qt_gl_global_share_context()) {
        chargerBibliotheque();
        return;
    }
    EnFond<QOpenGLContext*>(
        this, [principal = thread()] { return CreerContextePartage(principal); },
        [this](QOpenGLContext* contexte) {
            if (contexte && !qt_gl_global_share_context()) {
                contextePartage = contexte;
                qt_gl_set_global_share_context(contexte);
                qAddPostRoutine(libererContextePartage);
            } else {
                delete contexte;
            }
            EtapesDemarrage::Noter("web module: share context made");
            chargerBibliotheque();
        });
}

void ModuleWeb::chargerBibliotheque()
{
    EnFond<Chargement>(
        this, [chemin = m_chemin] { return ChargerBibliotheque(chemin); },
        [this](const Chargement& chargement) {
            terminer(chargement.fabrique, chargement.demarrage, chargement.erreur);
        });
}

void ModuleWeb::terminer(void* fabrique, void* demarrage, const QString& erreur)
{
    m_fabrique = fabrique;
    m_demarrage = demarrage;
    m_etat = fabrique ? Etat::Pret : Etat::Echec;
    if (!fabrique) {
        m_erreur = QStringLiteral("The HTML editor and the previews are not available: the web module %1 "
                                  "could not be loaded (%2).")
                       .arg(QDir::toNativeSeparators(m_chemin), erreur);
        qCWarning(journalModuleWeb).noquote() << m_erreur;
    }
    EtapesDemarrage::Noter(fabrique ? "web module: loaded" : "web module: not loaded");
    Q_EMIT Termine(Pret());
    if (Pret() && !m_moteurDemarre && !m_attentes.empty())
        demarrerMoteur();
    else if (!Pret() || m_moteurDemarre)
        executerAttentes();
}

// The engine's start holds the window's thread for a while (tens of milliseconds, more with a
// zygote to wait for): alone in its turn, and the browsers that waited for it made in the next.
void ModuleWeb::demarrerMoteur()
{
    if (std::exchange(m_demarrageDemande, true))
        return;
    QTimer::singleShot(0, this, [this] {
        if (!m_moteurDemarre) {
            reinterpret_cast<DemarrageMoteurWeb>(m_demarrage)();
            m_moteurDemarre = true;
            EtapesDemarrage::Noter("web module: engine started");
        }
        QTimer::singleShot(0, this, [this] { executerAttentes(); });
    });
}

void ModuleWeb::executerAttentes()
{
    for (Attente& attente : std::exchange(m_attentes, {}))
        if (attente.contexte)
            ApplicationEmail::Garder(attente.suite);
}

void ModuleWeb::QuandTermine(QObject* contexte, std::function<void()> suite)
{
    if (m_etat == Etat::Echec || MoteurDemarre()) {
        suite();
        return;
    }
    m_attentes.push_back({contexte, std::move(suite)});
    if (Pret())
        demarrerMoteur();
    else
        Charger();
}

NavigateurHtml* ModuleWeb::CreerNavigateur(QWidget* parent)
{
    if (!Pret())
        return nullptr;
    // Made at once by whoever did not wait for the engine: it starts inside the browser's making.
    m_moteurDemarre = true;
    return reinterpret_cast<FabriqueNavigateurHtml>(m_fabrique)(parent);
}
