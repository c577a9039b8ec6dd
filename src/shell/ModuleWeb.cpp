#include "shell/ModuleWeb.h"

#include "shell/ApplicationEmail.h"
#include "shell/EtapesDemarrage.h"
#include "shell/NavigateurHtml.h"

#include <QCoreApplication>
#include <QDir>
#include <QFutureWatcher>
#include <QLibrary>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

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
    QString erreur;
};

// On a worker thread: the dynamic loader's relocation of the web engine takes a quarter of a
// second. Its static initialisers only look at the application object and the share context.
Chargement ChargerBibliotheque(const QString& chemin)
{
    QLibrary bibliotheque(chemin);
    Chargement chargement;
    if (bibliotheque.load())
        chargement.fabrique = reinterpret_cast<void*>(bibliotheque.resolve(EMAIL_FABRIQUE_NAVIGATEUR));
    if (!chargement.fabrique)
        chargement.erreur = bibliotheque.errorString();
    return chargement;
}

template <typename Resultat, typename Travail, typename Suite>
void EnFond(QObject* contexte, Travail travail, Suite suite)
{
    auto* veilleur = new QFutureWatcher<Resultat>(contexte);
    QObject::connect(veilleur, &QFutureWatcherBase::finished, contexte, [veilleur, suite] {
        veilleur->deleteLater();
        suite(veilleur->result());
    });
    veilleur->setFuture(QtConcurrent::run(std::move(travail)));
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
        terminer(lie, {});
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
        [this](const Chargement& chargement) { terminer(chargement.fabrique, chargement.erreur); });
}

void ModuleWeb::terminer(void* fabrique, const QString& erreur)
{
    m_fabrique = fabrique;
    m_etat = fabrique ? Etat::Pret : Etat::Echec;
    if (!fabrique) {
        m_erreur = QStringLiteral("The HTML editor and the previews are not available: the web module %1 "
                                  "could not be loaded (%2).")
                       .arg(QDir::toNativeSeparators(m_chemin), erreur);
        qCWarning(journalModuleWeb).noquote() << m_erreur;
    }
    EtapesDemarrage::Noter(fabrique ? "web module: loaded" : "web module: not loaded");
    Q_EMIT Termine(Pret());
    for (Attente& attente : std::exchange(m_attentes, {}))
        if (attente.contexte)
            ApplicationEmail::Garder(attente.suite);
}

void ModuleWeb::QuandTermine(QObject* contexte, std::function<void()> suite)
{
    if (m_etat == Etat::Pret || m_etat == Etat::Echec) {
        suite();
        return;
    }
    m_attentes.push_back({contexte, std::move(suite)});
    Charger();
}

NavigateurHtml* ModuleWeb::CreerNavigateur(QWidget* parent)
{
    return Pret() ? reinterpret_cast<FabriqueNavigateurHtml>(m_fabrique)(parent) : nullptr;
}
