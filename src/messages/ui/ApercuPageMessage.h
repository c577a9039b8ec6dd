#pragma once

#include <QWidget>

#include <functional>

class ApercuWeb;
class ModeleTableDonnees;
class TfPrevisu;
class QLabel;
class QPlainTextEdit;
class QTabWidget;
class QTableView;
class QTableWidget;

// The message page's preview tab: the open message as the recipient chosen in its grid would
// receive it (HTML and text with the fields merged, the subject, the sender, the attachments), and
// the larger preview window the Zoom button shows. The browser is made at the first preview.
class ApercuPageMessage : public QWidget
{
    Q_OBJECT

public:
    // What the tab asks of its page.
    struct Hote
    {
        std::function<bool()> messageOuvert;
        std::function<QString(const QString&)> colonne;
        // A wide text of the message (stored in UTF-7), decoded.
        std::function<QString(const QString&)> texteLarge;
        std::function<bool(const QString&)> booleen;
        // The tab shows, a folder open.
        std::function<bool()> affiche;
        // A pending subject edit committed before a preview.
        std::function<void()> validerSujet;
    };

    explicit ApercuPageMessage(Hote hote, QWidget* parent = nullptr);

    void AppliquerTextes();
    // The HTML and text layouts shown as the message has them.
    void MontrerOnglets(bool html, bool texte);
    // The recipients' moves and reopenings rebuild the previews (once the data module exists).
    void BrancherDestinataires();
    void RafraichirGrille();
    void ConstruireApercuHtml(ApercuWeb& vue, int numero);
    void ConstruireApercuTexte(QPlainTextEdit& memo);
    // The recipient record changed: the previews that show are rebuilt.
    void Reconstruire();
    // The preview's browser, made at its first use.
    ApercuWeb& AfficheurWebPreVisu();
    void DeplacerDestinataire(int sens);
    // The preview window, shown modally after a pending subject edit is committed.
    void bpZoomApercuContenuClick();
    TfPrevisu& Previsu();
    void DemanderSynchroFtpSiHtml();
    // Demand 9 to the sending client (web copy brought up to date); set by the program.
    std::function<void()> demanderSynchroFtp;

    QTableView* dbgApercuHTML;
    QLabel* textEmetteur;
    QLabel* textRecepteur;
    QLabel* textObjet;
    QTabWidget* pageControlApercu;
    ApercuWeb* afficheurWebPreVisu = nullptr;
    QPlainTextEdit* afficheurTxtPreVisu;
    QTableWidget* gridPiecesJointes;

private:
    void ReconstruirePrevisu(TfPrevisu& fenetre);

    Hote m_hote;
    TfPrevisu* m_previsu = nullptr;
    ModeleTableDonnees* m_modeleDestinataires = nullptr;
    bool m_destinatairesBranches = false;
};
