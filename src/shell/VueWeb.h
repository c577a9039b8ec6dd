#pragma once

#include <QStringList>
#include <QUrl>
#include <QWebEngineView>

#include <functional>

// A browser for the program's own previews: JavaScript off, nothing fetched from the network
// unless a page names it, and a link clicked to an address of the listed schemes opened in the
// desktop's browser instead of in place.
class VueWeb : public QWebEngineView
{
    Q_OBJECT

public:
    explicit VueWeb(QWidget* parent = nullptr);

    // Schemes of the links sent to the desktop's browser (default: "http").
    void DefinirSchemasExternes(const QStringList& schemas);
    // Who opens those links (default: the desktop's browser).
    void DefinirOuvreur(std::function<void(const QUrl&)> ouvreur);
    // Shows the file, without history; an empty path shows an empty page.
    void AfficherFichier(const QString& chemin);

private:
    class Page;
    QStringList m_schemasExternes{QStringLiteral("http")};
    std::function<void(const QUrl&)> m_ouvreur;
};
