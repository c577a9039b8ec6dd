#pragma once

#include "shell/TacheTelechargement.h"

#include <QDialog>
#include <QLoggingCategory>

#include <functional>
#include <memory>
#include <vector>

class BpRollover;
class EmplacementImage;
class QLabel;
class QProgressBar;

// Where downloads that failed are recorded when nobody is shown why (the start-up repair, the
// update's secondary files).
Q_DECLARE_LOGGING_CATEGORY(journalTelechargements)

// How one download ended: the transfer's issue and, when the target was not replaced, why, as a
// sentence naming the file.
struct IssueTelechargement
{
    TacheTelechargement::Issue issue = TacheTelechargement::Issue::Incomplet;
    QString raison;
    // A checksum that does not match or plain HTTP for a checked file: the server is not to be
    // trusted, which the user must hear about when the file was needed.
    bool Refus() const
    {
        return issue == TacheTelechargement::Issue::Empreinte ||
               issue == TacheTelechargement::Issue::NonSecurise;
    }
};

// The download dialog: one file fetched from a web server by TacheTelechargement while the
// dialog shows its progress; Cancel stops the transfer. The dialog is made for each call of
// TelechargerFichier.
class TfTelechargement : public QDialog
{
    Q_OBJECT

public:
    explicit TfTelechargement(QWidget* proprietaire = nullptr);
    ~TfTelechargement() override;

    // One attempt; true when the target was replaced by a file that arrived whole (and, when asked,
    // matched its published checksum). serveur: the server's address ("https://host[:port]");
    // cheminDistant: the path on it (blanks are sent as "%20"). Without a network connection or a
    // server it returns false at once, showing nothing. It shows no message: why it failed goes to
    // `issue` for the caller to show or log.
    bool Telecharger(const QString& caption, const QString& serveur, const QString& cheminDistant,
                     const QString& cheminLocal, bool verifierEmpreinte = false,
                     IssueTelechargement* issue = nullptr);

    // Whether the computer has a network connection (default: EstConnecteInternet; tests).
    static void DefinirTestConnexion(std::function<bool()> test);
    // "%6d Ko / %6d Ko": bytes read and announced, in whole units of 1024.
    static QString TexteProgression(qint64 position, qint64 annoncee);

    void FormShow();
    void FormHide();
    void bpAnnulerClick();

    QProgressBar* progressBar;
    QLabel* affNomFichier;
    QLabel* affProgression;
    EmplacementImage* bpAnnuler;
    std::vector<std::unique_ptr<BpRollover>> ListeBoutons;

protected:
    void showEvent(QShowEvent* evenement) override;
    void hideEvent(QHideEvent* evenement) override;
    // No keyboard handling of its own: only Cancel closes it.
    void reject() override {}

private:
    QString m_nomFichier;
};

// The dialog while a download runs; null otherwise.
extern TfTelechargement* fTelechargement;

// Fetches a file with the download dialog, up to `tentatives` attempts; true when it arrived.
// Shows no message; the last attempt's issue goes to `issue`.
bool TelechargerFichier(const QString& caption, const QString& serveur, const QString& cheminDistant,
                        const QString& cheminLocal, int tentatives, bool verifierEmpreinte = false,
                        IssueTelechargement* issue = nullptr);

// The update server's address: the registry value "UpdateServer", empty (no server) by default.
QString AdresseServeurMiseAJour();
// The address of a path on a server ("https://host[:port]", final "/" optional), blanks sent as
// "%20"; empty without a server.
QString AdresseSurServeur(const QString& serveur, const QString& chemin);
