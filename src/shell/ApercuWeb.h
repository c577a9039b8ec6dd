#pragma once

#include <QStringList>
#include <QWidget>

#include <optional>

class NavigateurHtml;
class QLabel;

// A preview of an HTML file in the web module's browser (see ModuleWeb). The browser is made once
// the module is loaded: a file asked for before is shown then; without the module, the reason
// shows in its place and the rest of the screen works.
class ApercuWeb : public QWidget
{
    Q_OBJECT

public:
    explicit ApercuWeb(QWidget* parent = nullptr);

    // Schemes of the links sent to the desktop's browser (default: "http").
    void DefinirSchemasExternes(const QStringList& schemas);
    // Shows the file, without history; an empty path shows an empty page.
    void AfficherFichier(const QString& chemin);
    void Arreter();
    // The browser, once made; nullptr before.
    NavigateurHtml* Navigateur() const { return m_navigateur; }

Q_SIGNALS:
    // A load of the browser ended.
    void ChargementFini(bool ok);

private:
    void attendreModule();
    void creerNavigateur();
    void signalerAbsence();

    NavigateurHtml* m_navigateur = nullptr;
    QLabel* m_absence = nullptr;
    QStringList m_schemas{QStringLiteral("http")};
    // The file asked for before the browser was there.
    std::optional<QString> m_fichier;
    bool m_attendu = false;
};
