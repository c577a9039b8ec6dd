#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class BpRollover;
class CadreApplication;

// Why the program ends: the user asked (close button, Alt+F4, exit button), or the desktop session
// ends (SIGTERM, SIGHUP, display gone), when nobody can answer a question.
enum class RaisonFin
{
    Utilisateur,
    Session
};

// One page of the main window's notebook (message, recipients, sending, tracking). The program's
// entry function registers each page with the frame (CadreApplication::DefinirPage); the frame tells
// every page the moments of the window's life and asks the current one. Each hook does nothing by
// default, so a page implements only what it owns. A page reaches the frame only through Cadre().
class PageApplication : public QWidget
{
    Q_OBJECT

public:
    explicit PageApplication(QWidget* parent = nullptr);
    ~PageApplication() override;

    // The page's own texts, set with the window's.
    virtual void AppliquerTextes();
    // The page's image buttons, added to the frame's list, which keeps them from the first show to
    // the shutdown.
    virtual void ConstruireBoutons(std::vector<std::unique_ptr<BpRollover>>& liste);
    // The start-up is over: the database, the shared datasets and this workstation are ready.
    virtual void Demarrer();
    // The window has been painted once: what the user need not wait for to see it (the message
    // page reopens the last message here). The steps it returns run in order, each in a later turn
    // of the window's loop of its own, before the start-up ends, so that the window paints and
    // answers between them.
    virtual std::vector<std::function<void()>> ApresPremierAffichage();
    // The notebook shows this page; it leaves it for another one.
    virtual void Entrer();
    virtual void Quitter();
    // Commits the entries not saved yet (page change, settings button, shutdown).
    virtual void ValiderSaisiesEnCours();
    // Calls `suite` once what the user typed has reached the page and has been saved, with true. When
    // it could not be saved: for RaisonFin::Utilisateur the page has told the user why (one box naming
    // the file or table and the reason) and calls suite(false): the frame then gives up the end and the
    // user stays with the text. For RaisonFin::Session the page asks nothing, keeps what it could not
    // save as a recovery copy where it can, and calls suite(false): the frame ends all the same.
    // Default: suite(true) at once.
    virtual void ApresDernieresSaisies(RaisonFin raison, std::function<void(bool)> suite);
    // The safety timer's pass (every 5 s): refreshes what a missed notice of the sending client
    // left stale.
    virtual void RafraichirParSecurite();
    // The settings tick (every 3.5 s): the general-settings row read again.
    virtual void RelireParametresGeneraux();
    // This workstation's settings changed (settings dialog closed with OK).
    virtual void ParametresModifies();
    // The shutdown, before the shared datasets close.
    virtual void Arreter();

    // The frame that holds the page; null until the page is registered.
    CadreApplication* Cadre() const { return m_cadre; }
    // Called by the frame when it takes the page over.
    void DefinirCadre(CadreApplication* cadre);

protected:
    // The page has just been registered: it follows what it needs of the frame (the open message's
    // notices among them).
    virtual void CadreDefini(CadreApplication& cadre);

private:
    CadreApplication* m_cadre = nullptr;
};
