/*
 * Implements the NavigateurHtml interface on a Qt web view, for both previews and HTML editing.
 * Clicked links of the listed schemes leave through the opener, while other navigation stays in
 * the view. An editor talks to the program through PublierObjet and ExecuterScript, which share
 * the application script world: the page's own scripts stay disabled and apart from it.
 */
#include "shell/web/VueWeb.h"

#include <QDesktopServices>
#include <QFile>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineSettings>

class VueWeb::Page : public QWebEnginePage
{
public:
    explicit Page(VueWeb& vue) : QWebEnginePage(&vue), m_vue(vue) {}

protected:
    bool acceptNavigationRequest(const QUrl& adresse, NavigationType type, bool principale) override
    {
        // Tests the navigation type first, so that addresses loaded by the program are not sent to
        // the opener even when their scheme is listed.
        if (type == NavigationTypeLinkClicked &&
            m_vue.m_schemasExternes.contains(adresse.scheme(), Qt::CaseInsensitive)) {
            m_vue.m_ouvreur(adresse);
            return false;
        }
        return QWebEnginePage::acceptNavigationRequest(adresse, type, principale);
    }

    // A link asking for a new window (target="_blank") goes the same way as one followed in place.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    VueWeb& m_vue;
};

VueWeb::VueWeb(QWidget* parent)
    : QWebEngineView(parent), m_ouvreur([](const QUrl& adresse) { QDesktopServices::openUrl(adresse); })
{
    auto* page = new Page(*this);
    QWebEngineSettings* reglages = page->settings();
    // This switch governs the page's main world only; scripts run by ExecuterScript in the
    // application world still work.
    reglages->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    reglages->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    reglages->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    reglages->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    setPage(page);
}

void VueWeb::DefinirSchemasExternes(const QStringList& schemas)
{
    m_schemasExternes = schemas;
}

void VueWeb::DefinirOuvreur(std::function<void(const QUrl&)> ouvreur)
{
    m_ouvreur = std::move(ouvreur);
}

void VueWeb::AfficherFichier(const QString& chemin)
{
    if (chemin.isEmpty()) {
        setHtml(QString());
        return;
    }
    // A fresh load each time: the file keeps its name from one rebuild to the next.
    load(QUrl::fromLocalFile(chemin));
}

void VueWeb::ChargerAdresse(const QUrl& adresse)
{
    load(adresse);
}

void VueWeb::DefinirContenu(const QByteArray& contenu, const QString& type, const QUrl& base)
{
    // Relative addresses in the content are resolved against base.
    page()->setContent(contenu, type, base);
}

void VueWeb::Arreter()
{
    stop();
}

void VueWeb::SurChargementFini(std::function<void(bool)> suite)
{
    // Each call adds a connection and removes none, so every function given here runs at the end
    // of every later load.
    connect(this, &QWebEngineView::loadFinished, this, std::move(suite));
}

void VueWeb::PublierObjet(const QString& nom, QObject* objet)
{
    // The channel is made on first use and serves all later objects. It must be in the same world
    // as ExecuterScript, or scripts run there would not find it. Registering an object does not
    // transfer its ownership.
    if (!m_canal) {
        m_canal = new QWebChannel(this);
        page()->setWebChannel(m_canal, QWebEngineScript::ApplicationWorld);
    }
    m_canal->registerObject(nom, objet);
}

QString VueWeb::ScriptCanal() const
{
    // Qt's client side of the channel, read from its resources, for a script world that is to
    // reach the published objects; an empty string if it cannot be opened.
    QFile script(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    return script.open(QIODevice::ReadOnly) ? QString::fromUtf8(script.readAll()) : QString();
}

void VueWeb::ExecuterScript(const QString& script, std::function<void(const QVariant&)> suite)
{
    page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, std::move(suite));
}

void VueWeb::Couper()
{
    page()->triggerAction(QWebEnginePage::Cut);
}

void VueWeb::Copier()
{
    page()->triggerAction(QWebEnginePage::Copy);
}

void VueWeb::Chercher(const QString& texte)
{
    findText(texte);
}
