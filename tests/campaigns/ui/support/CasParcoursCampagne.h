#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class PageMessageTest;
class ServeurSmtpBoite;
class QWidget;

// The road of a campaign as a user takes it, through the program's own main window (its four
// pages, the real editor, the chooser at start, its own sending client in a private installation)
// and its modal dialogs, to a real SMTP server on loopback. One table of cases for every database
// kind: a suite derives from it and gives the kind's "email.ini".
class CasParcoursCampagne : public QObject
{
    Q_OBJECT

public:
    CasParcoursCampagne();
    ~CasParcoursCampagne() override;

protected:
    // "email.ini" of the kind; empty with the reason in *erreur when the kind cannot be reached.
    virtual QByteArray Ini(QString* erreur) = 0;

private:
    // Starts the program; its chooser, shown at start, makes the folder and the message and
    // opens it. Returns the message's number (0 on failure, the test failed).
    int DemarrerAvecNouveauMessage(const QString& dossier, const QString& message);
    void Capturer(QWidget& fenetre, const QString& nom);
    int Compter(const QString& sql);
    // (Re)starts the loopback SMTP server with these options; the workstation sends to it.
    void UtiliserServeur(const QStringList& options = {});
    // A picture chosen with the HTML editor's Img button, through its file dialog.
    void InsererImage(const QString& chemin);
    // The campaign that ends now, launched by the start dialog's send button.
    int LancerCampagne(QStringList* defauts);

    std::unique_ptr<ServeurSmtpBoite> m_serveur;
    std::unique_ptr<PageMessageTest> m_programme;

private Q_SLOTS:
    void init();
    void cleanup();
    // Folder and message made in the chooser, recipients imported from a CSV file by the wizard,
    // both bodies typed with a merge tag, checked and launched from the sending page: every
    // recipient gets one mail with its own value, and the history says "Finished".
    void campagneDeBoutEnBout();
    // Cancel in the middle of the recipient scan: the check closes, nothing is launched, the
    // list is untouched and the problem rows already written are right; the next check
    // replaces them.
    void annulationDeLaVerification();
    // The check of a large list (EMAIL_LIGNES_TRAVAUX_LONGS recipients, 60,000 unless told), every
    // tenth address invalid: its dialog opens on the problems, and closing it clears them (enough
    // of them for the progress dialog); the times, and the window's longest block meanwhile. No
    // bound on the block: the problems' count by kind at the open is still the window's own work.
    void verificationLongue();
    // A campaign sent slowly to the loopback server: its queue row clicked, kept current through
    // the refreshes its client's notices make, paused and then cancelled from the visible buttons;
    // a history row clicked stays current through the refreshes of the tracking page.
    void commandesPendantLesRafraichissements();
    // A message changed on its page after the chooser had read it (a subject typed, "Text
    // message" unticked); its check deletes the invalid recipients, and the recipient tab counts
    // what is left at once; sent, then copied from the tracking page into another folder: the copy
    // carries the message as it was stored, and opens.
    void copieDepuisLeSuivi();
    // Two pictures from outside the messages folder (one named with "&" and a blank) inserted with
    // the HTML editor's Img button: a test send and a campaign reach the loopback server with each
    // picture as a part of its own, named by the HTML's cid:. Once one is gone and the other cannot
    // be read, the test send stops on a box and the check lists them, by their paths.
    void imagesHorsDuDossier();
};
