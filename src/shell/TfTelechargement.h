#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

class BpRollover;
class EmplacementImage;
class QLabel;
class QProgressBar;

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
    // server it returns false at once, showing nothing. A checksum failure is reported in a
    // message; nothing else is.
    bool Telecharger(const QString& caption, const QString& serveur, const QString& cheminDistant,
                     const QString& cheminLocal, bool verifierEmpreinte = false);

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
bool TelechargerFichier(const QString& caption, const QString& serveur, const QString& cheminDistant,
                        const QString& cheminLocal, int tentatives, bool verifierEmpreinte = false);

// The update server's address: the registry value "UpdateServer", empty (no server) by default.
QString AdresseServeurMiseAJour();
// The address of a path on a server ("https://host[:port]", final "/" optional), blanks sent as
// "%20"; empty without a server.
QString AdresseSurServeur(const QString& serveur, const QString& chemin);
