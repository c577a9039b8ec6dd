#pragma once

#include "shell/NavigateurHtml.h"

#include <QStringList>
#include <QUrl>
#include <QWebEngineView>

#include <functional>

class QWebChannel;

// The web module's browser, for the program's own previews and its HTML editor: JavaScript off,
// nothing fetched from the network unless a page names it, and a link clicked to an address of
// the listed schemes opened in the desktop's browser instead of in place.
class VueWeb : public QWebEngineView, public NavigateurHtml
{
    Q_OBJECT

public:
    explicit VueWeb(QWidget* parent = nullptr);

    QWidget& Widget() override { return *this; }
    void DefinirSchemasExternes(const QStringList& schemas) override;
    void DefinirOuvreur(std::function<void(const QUrl&)> ouvreur) override;
    void AfficherFichier(const QString& chemin) override;
    void ChargerAdresse(const QUrl& adresse) override;
    void DefinirContenu(const QByteArray& contenu, const QString& type, const QUrl& base) override;
    void Arreter() override;
    void SurChargementFini(std::function<void(bool)> suite) override;
    void PublierObjet(const QString& nom, QObject* objet) override;
    QString ScriptCanal() const override;
    void ExecuterScript(const QString& script, std::function<void(const QVariant&)> suite) override;
    void Couper() override;
    void Copier() override;
    void Chercher(const QString& texte) override;
    qreal Zoom() const override { return zoomFactor(); }

private:
    class Page;
    QStringList m_schemasExternes{QStringLiteral("http")};
    std::function<void(const QUrl&)> m_ouvreur;
    QWebChannel* m_canal = nullptr;
};
