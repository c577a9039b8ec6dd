#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class BpRollover;

// One page of the main window's notebook (message, recipients, sending, tracking). The program's
// entry function registers each page with the frame (TfApplication::DefinirPage); the frame tells
// every page the moments of the window's life and asks the current one. Each hook does nothing by
// default, so a page implements only what it owns.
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
    // The notebook shows this page; it leaves it for another one.
    virtual void Entrer();
    virtual void Quitter();
    // Commits the entries not saved yet (page change, settings button, shutdown).
    virtual void ValiderSaisiesEnCours();
    // Calls `suite` once what the user typed has reached the page (an editor that reports
    // asynchronously answers first); the program ends only then. At once by default.
    virtual void ApresDernieresSaisies(std::function<void()> suite);
    // The safety timer's pass (every 5 s): refreshes what a missed notice of the sending client
    // left stale.
    virtual void RafraichirParSecurite();
    // The settings tick (every 3.5 s): the general-settings row read again.
    virtual void RelireParametresGeneraux();
    // This workstation's settings changed (settings dialog closed with OK).
    virtual void ParametresModifies();
    // The shutdown, before the shared datasets close.
    virtual void Arreter();

    // --- The open message (the message page tells the others). ---
    // The message page tried to open a message into its controls; `ouvert` when it did.
    virtual void OuvertureMessage(bool ouvert);
    // The open message's subject changed; `titreLancement` has every "&" doubled for a label.
    virtual void AfficherTitreMessage(const QString& titreLancement);
    // After an open: the recipients' domain column is filled when it is empty.
    virtual void RemplirDomainesDestinataires();
    // After an open: the page's current tab is brought up to date.
    virtual void RafraichirOngletCourant();
};
