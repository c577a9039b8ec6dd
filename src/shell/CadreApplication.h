#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class Destinataire;
class MessageOuvert;
class PageApplication;
class QWidget;
class ServicesApplication;

// What a page may ask of the main window that holds it: the other pages, the page shown, the
// open message and the services no page owns. The window's controls stay its own.
class CadreApplication
{
public:
    // The pages of the program's notebook, in their buttons' order.
    enum Page
    {
        PageMessage = 0,
        PageDestinataires = 1,
        PageEnvoi = 2,
        PageSuivi = 3
    };

    virtual ~CadreApplication();

    // The window itself, as the parent of a dialog or for its size.
    virtual QWidget* Fenetre() = 0;
    virtual ServicesApplication& Services() = 0;
    // The open message: its state and the notices the pages follow.
    virtual MessageOuvert& MessageCourant() = 0;

    // A page of the notebook as its registration describes it.
    struct DescriptionPage
    {
        QString nom;    // the page's object name
        QString bouton; // the object name of its button in the row of pages
        QString image;  // the button's picture stem ("_off", "_on" and "_over" pictures)
        // Shown only while a message is loaded.
        bool avecMessage = false;
        // The page the start-up shows.
        bool depart = false;
    };

    // How the program registers each of its pages.
    static DescriptionPage DescriptionProgramme(int page);

    // Adds a page at the end of the notebook with its button at the end of the row of pages
    // (taken over; null: a page that does nothing); its index.
    virtual int AjouterPage(const DescriptionPage& description, PageApplication* page) = 0;
    // As AjouterPage, for a page the start-up does not show: its button comes at once, the page
    // itself (`fabrique`'s) once the window has been painted, before the last message opens. A
    // window already started builds it at once.
    virtual int AjouterPageApresAffichage(const DescriptionPage& description,
                                          std::function<PageApplication*()> fabrique) = 0;
    // The page of that index is replaced (taken over; the old one is deleted).
    virtual void DefinirPage(int index, PageApplication* page) = 0;
    virtual PageApplication* Page(int index) const = 0;
    // As its page button: a page that needs a message is not shown while none is loaded.
    virtual void AllerALaPage(int index) = 0;
    // The page shown is entered again (after a message was opened behind it).
    virtual void EntrerPageCourante() = 0;

    // The message's recipient table is reopened at the next page change (or not any more).
    virtual void DemanderReouvertureDestinataires(bool aRouvrir) = 0;
    // Reopens it now when that was asked, and clears the request.
    virtual void RouvrirTableDestinatairesDemandee() = 0;

    // The editor's default font name, read at the first show (empty before).
    virtual QString PoliceHtmlParDefaut() const = 0;
    // The five test recipients of the test send; null before the first show and after the shutdown.
    virtual std::vector<std::unique_ptr<Destinataire>>* DestinatairesTest() = 0;
    // The shutdown's first step (timers, placement, pages, demand listener, sending client).
    virtual void PreparerFermeture() = 0;
};
