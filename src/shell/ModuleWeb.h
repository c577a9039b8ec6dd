#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class NavigateurHtml;
class QWidget;

// The web module (libemail_web.so: the browser of the HTML editor and of the previews), loaded at
// run time so that the program neither relocates nor initialises the web engine before its window
// shows. The library is loaded on a worker thread; the browsers are made on the window's thread
// once it is there, the web engine having started in a turn of its own when the first one was
// asked for. A module that cannot be loaded leaves the rest of the program working: the editor and
// the previews show Erreur() instead.
class ModuleWeb : public QObject
{
    Q_OBJECT

public:
    enum class Etat
    {
        Absent,
        EnCours,
        Pret,
        Echec
    };

    static ModuleWeb& Instance();
    // The library beside the executable (build tree and installation alike).
    static QString CheminParDefaut();
    // Another library (tests); taken into account by the next load only.
    void DefinirChemin(const QString& chemin);
    QString Chemin() const { return m_chemin; }

    // Starts the load, once: nothing when it is under way or over. A module already linked into
    // the process (the browser's own test suites) is ready at once.
    void Charger();
    Etat EtatModule() const { return m_etat; }
    // The library is loaded: browsers can be made.
    bool Pret() const { return m_etat == Etat::Pret; }
    // The web engine has started too: a browser is made without starting it.
    bool MoteurDemarre() const { return Pret() && m_moteurDemarre; }
    // Why the module is not there, for the log and the user.
    QString Erreur() const { return m_erreur; }
    // Runs `suite` on the window's thread once the load is over and, when it succeeded, the web
    // engine started (each in a turn of its own), at once when both are; never when `contexte`
    // went meanwhile. Starts the load.
    void QuandTermine(QObject* contexte, std::function<void()> suite);
    // A browser made as a child of `parent` (starting the engine if needed); nullptr while the
    // module is not ready.
    NavigateurHtml* CreerNavigateur(QWidget* parent);

Q_SIGNALS:
    // The library's load is over.
    void Termine(bool pret);

private:
    ModuleWeb();
    void chargerBibliotheque();
    void terminer(void* fabrique, void* demarrage, const QString& erreur);
    void demarrerMoteur();
    void executerAttentes();

    struct Attente
    {
        QPointer<QObject> contexte;
        std::function<void()> suite;
    };

    QString m_chemin;
    Etat m_etat = Etat::Absent;
    QString m_erreur;
    void* m_fabrique = nullptr;
    void* m_demarrage = nullptr;
    bool m_demarrageDemande = false;
    bool m_moteurDemarre = false;
    std::vector<Attente> m_attentes;
};
