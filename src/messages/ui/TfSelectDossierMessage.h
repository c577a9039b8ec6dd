#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

class BpRollover;
class DataSet;
class EmplacementImage;
class GestionDossiersMessages;
class QMenu;
class QAction;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TfAjoutDossier;
class TfAjoutMessage;
class TfCopierMessage;
class TfPageMessage;

// The folder and message chooser: one tree (root, folders, their messages) from which the user
// opens a message on the message page and creates, renames, deletes folders and creates, edits,
// copies and deletes messages. Made for each use and shown modally; OK when a message was opened.
// Works on the chooser datasets of the data module; on the multi-user kinds it counts itself in
// the selection counter while it shows, and deletes only what no other instance uses.
class TfSelectDossierMessage : public QDialog
{
    Q_OBJECT

public:
    enum Niveau
    {
        NiveauRacine = 0,
        NiveauDossier = 1,
        NiveauMessage = 2
    };

    static const QString TexteSelectionnerMessage;
    static const QString TexteSelectionnerDossier;
    static const QString TexteSelectionnerCopie;
    static const QString TexteMessageDansSpool;

    // `page` opens the chosen message (none: nothing opens).
    explicit TfSelectDossierMessage(TfPageMessage* page, QWidget* proprietaire = nullptr);
    ~TfSelectDossierMessage() override;

    // Made, shown modally and deleted; true when a message was opened.
    static bool Afficher(TfPageMessage* page, QWidget* proprietaire);
    // The page's folder button (and its start without a last message) opens the chooser.
    static void Brancher(TfPageMessage& page);

    // How the chooser runs its dialogs (tests answer them; default: exec).
    std::function<int(QDialog&)> executerDialogue;

    void FormShow();
    void FormHide();
    void RemplirArbreDossiers();
    bool LocaliserDossierSelectionne();
    bool LocaliserMessageSelectionne();
    void FermerMessageCourant();
    void AjouterDossier();
    void AjouterMessage();
    void AjouterNoeudMessage();
    void SelectionnerDossier(const QString& nom);
    void SelectionnerMessage(int indiceMessage);
    bool SupprimerMessageSelectionne();
    bool SupprimerMessage(int indiceMessage, bool confirmer);
    void SupprimerDossier();
    bool VerifierDossierLibre(int indiceDossier);
    bool VerifierMessageLibre(int indiceMessage);

    // --- Handlers. ---
    // `depuisArbre`: a double click, which opens a message node and does nothing elsewhere.
    void bpSelectionMessageClick(bool depuisArbre = false);
    void bpAnnuleSelectionClick();
    void bpDossierClick();
    void bpMessageClick();
    void bpCopieMessageClick();
    void Ajoutdundossier1Click() { AjouterDossier(); }
    void Renommerledossier1Click();
    void Supressiondundossier1Click();
    void Ajoutdunmessage1Click() { AjouterMessage(); }
    void ParametresMessage1Click();
    void Copierlemessage1Click() { bpCopieMessageClick(); }
    void Suppressiondunmessage1Click();
    void treeViewDossiersMessagesContextPopup(const QPoint& position);
    // The items of the three menus for a node of that level.
    void PreparerMenus(int niveau);

    // The level of a node (0 root, 1 folder, 2 message) and its number (folder or message).
    static int Niveau(const QTreeWidgetItem* noeud);
    static int Indice(const QTreeWidgetItem* noeud);

    QWidget* Panel1;
    QTreeWidget* treeViewDossiersMessages;
    EmplacementImage* bpDossier;
    EmplacementImage* bpMessage;
    EmplacementImage* bpSelectionMessage;
    EmplacementImage* bpAnnuleSelection;
    QMenu* popUpMenu;
    QMenu* popUpMenuDossier;
    QMenu* popUpMenuMessage;
    QAction* Ajoutdundossier1;
    QAction* Supressiondundossier1;
    QAction* Renommerledossier1;
    QAction* N1;
    QAction* Ajoutdunmessage1;
    QAction* Suppressiondunmessage1;
    QAction* Copierlemessage1;
    QAction* ParametresMessage1;
    QAction* MenuItem6;
    QAction* MenuItem7;
    QAction* MenuItem8;
    QAction* Ajouterunmessage1;
    QAction* Supprimerlemessage1;
    QAction* Copierlemessage2;
    QAction* Paramtresmessage1;
    TfAjoutDossier* fAjoutDossier;
    TfAjoutMessage* fAjoutMessage;
    TfCopierMessage* fCopierMessage;

protected:
    void showEvent(QShowEvent* evenement) override;
    void hideEvent(QHideEvent* evenement) override;
    void keyPressEvent(QKeyEvent* evenement) override;
    void resizeEvent(QResizeEvent* evenement) override;
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    void ConstruireMenus();
    QTreeWidgetItem* NoeudCourant() const;
    QTreeWidgetItem* NoeudDossier(int indiceDossier) const;
    bool Executer(QDialog& dialogue);
    GestionDossiersMessages Gestion() const;
    static void RafraichirDataSets(std::initializer_list<DataSet*> datasets);
    QAction* Action(QMenu* menu, const char* nom, const QString& texte,
                    void (TfSelectDossierMessage::*gestionnaire)());
    void Disposer();

    TfPageMessage* m_page;
    std::vector<std::unique_ptr<BpRollover>> m_boutons;
};
