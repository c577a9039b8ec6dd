/*
 * Shows local preview files in a web view and hands clicked links of chosen schemes to an opener
 * function. The nested Page makes that decision by reading the view's scheme list and opener at
 * each click, so changes to either apply to pages already shown.
 */
#include "shell/VueWeb.h"

#include <QDesktopServices>
#include <QWebEnginePage>
#include <QWebEngineSettings>

class VueWeb::Page : public QWebEnginePage
{
public:
    explicit Page(VueWeb& vue) : QWebEnginePage(&vue), m_vue(vue) {}

protected:
    bool acceptNavigationRequest(const QUrl& adresse, NavigationType type, bool principale) override
    {
        // Only clicks are diverted; the view's own load calls arrive with another navigation type
        // and go on to the base class. Returning false keeps the current page in place.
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
    // The settings belong to this page, so they are made before setPage puts it in use. File
    // access stays on so that a preview can use images and styles beside it on disk.
    auto* page = new Page(*this);
    QWebEngineSettings* reglages = page->settings();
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
