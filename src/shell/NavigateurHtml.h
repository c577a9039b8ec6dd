#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>

class QObject;
class QWidget;

// A browser of the web module (see ModuleWeb), as the screens drive it: the program itself never
// links the web engine. The widget belongs to the parent it was made for; deleting the widget
// deletes the browser. Nothing here waits: scripts answer through their callbacks.
class NavigateurHtml
{
public:
    virtual ~NavigateurHtml() = default;

    virtual QWidget& Widget() = 0;
    // Schemes of the links sent to the desktop's browser (default: "http").
    virtual void DefinirSchemasExternes(const QStringList& schemas) = 0;
    // Who opens those links (default: the desktop's browser).
    virtual void DefinirOuvreur(std::function<void(const QUrl&)> ouvreur) = 0;
    // Shows the file, without history; an empty path shows an empty page.
    virtual void AfficherFichier(const QString& chemin) = 0;
    virtual void ChargerAdresse(const QUrl& adresse) = 0;
    // The content given as it stands, relative addresses taken from `base`.
    virtual void DefinirContenu(const QByteArray& contenu, const QString& type, const QUrl& base) = 0;
    virtual void Arreter() = 0;
    // Each load's end, with its success; called on the window's thread.
    virtual void SurChargementFini(std::function<void(bool)> suite) = 0;

    // The scripts of the application's world (the page's own stay off): `objet` is published to
    // them as `nom` through a web channel whose client script ScriptCanal gives.
    virtual void PublierObjet(const QString& nom, QObject* objet) = 0;
    virtual QString ScriptCanal() const = 0;
    // Runs the script in the application's world; `suite` gets its value.
    virtual void ExecuterScript(const QString& script, std::function<void(const QVariant&)> suite) = 0;

    virtual void Couper() = 0;
    virtual void Copier() = 0;
    virtual void Chercher(const QString& texte) = 0;
    virtual qreal Zoom() const = 0;
};

// The module's entry points: a browser made as a child of `parent`; the web engine's start.
using FabriqueNavigateurHtml = NavigateurHtml* (*)(QWidget* parent);
#define EMAIL_FABRIQUE_NAVIGATEUR "email_creer_navigateur"
using DemarrageMoteurWeb = void (*)();
#define EMAIL_DEMARRAGE_MOTEUR "email_demarrer_moteur"
