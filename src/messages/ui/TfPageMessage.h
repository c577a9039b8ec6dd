#pragma once

#include "core/BoiteMessage.h"
#include "database/ObservateurTableDestinataires.h"
#include "shell/PageApplication.h"

#include <QHash>

#include <functional>
#include <memory>
#include <optional>

class BarreEditeurHtml;
class ChampsMessage;
class CorpsMessage;
class DataSet;
class EditeurHtml;
class PiecesJointesMessage;
class ModeleTableDonnees;
class TfPrevisu;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTableWidget;
class QTimer;
class ApercuPageMessage;

// The message page: the open message's subject, bodies, attachments, parameters, web copy and
// preview. A message is opened from the chooser's datasets (ChargerMessageDansControles) or by its
// number; each property is written when its control loses the focus and again by the page's
// commit; the body files are loaded with a rotating backup, written back in their charset, and
// reloaded when another program changed them on disk.
//
// Between workstations: a change made from a control takes the message's edit lock; the commit
// and the body saves take none but refuse while the message is in the sending list or another user
// edits it, setting what was typed aside and putting the stored value back.
//
// A save that fails (a full or refused disk, a database that refuses or does not answer) is told
// once, in plain words, and keeps the text on screen; leaving (another message, another body file,
// another page, the end) is refused meanwhile. The fields (ChampsMessage) and the bodies
// (CorpsMessage) are saved and kept as recovery copies by classes of their own.
//
// The page holds the open message's recipients open (the data module reopens them through it when
// a message opens or its columns change): the preview and the recipient page read them.
class TfPageMessage : public PageApplication, public ObservateurTableDestinataires
{
    Q_OBJECT

public:
    enum Onglet
    {
        OngletHtml = 0,
        OngletSource = 1,
        OngletObjets = 2,
        OngletTexte = 3,
        OngletPiecesJointes = 4,
        OngletParametres = 5,
        OngletSiteWeb = 6,
        OngletApercu = 7
    };

    // The editor is the page's (a plain one when none is given).
    explicit TfPageMessage(EditeurHtml* editeur = nullptr, QWidget* parent = nullptr);
    ~TfPageMessage() override;

    // --- Page hooks. ---
    void AppliquerTextes() override;
    // The window's first show: the editor's toolbar is set up.
    void ConstruireBoutons(std::vector<std::unique_ptr<BpRollover>>& liste) override;
    void Demarrer() override;
    // Reopens the last message (IdMsg), or offers the chooser.
    std::vector<std::function<void()>> ApresPremierAffichage() override;
    void Entrer() override;
    void Quitter() override;
    // Leaving the page for another one while something could not be saved brings it back.
    void ValiderSaisiesEnCours() override;
    // Commits every pending edit; false (after the one box) when something could not be saved, the
    // text then left on screen.
    bool ValiderAvantDeQuitter();
    void ApresDernieresSaisies(RaisonFin raison, std::function<void(bool)> suite) override;
    void Arreter() override;

    // --- The open message's recipients (ObservateurTableDestinataires). ---
    void FermerDestinataires() override;
    void OuvrirDestinataires(const QString& sql) override;
    void ConfigurerGrillesDestinataires() override;
    QStringList NomsChampsDestinataires() const override;
    void ReconstruireMenusChamps(const QStringList& libelles) override;

    // --- Opening a message. ---
    bool ChargerMessageDansControles();
    bool OuvrirMessageParIndice(int indiceMessage);
    void bpDossierClick();
    void RafraichirApresOuvertureMessage();
    // The two halves of it: the recipients follow the message, then the page shows it.
    void SuivreOuvertureMessage();
    void AfficherOuvertureMessage();
    void AfficherOngletsContenu();
    void AfficherOptionsMessage();
    void AjusterVisibiliteOptions();
    void RafraichirAffichageMessage();
    void notebookContenuChange(int onglet);
    void tabMsgHtmlExit();
    // Typing of the source view its save left unsaved (a refused disk).
    bool SourceNonEnregistree() const;
    // Back to the source view after a refused departure, without another commit.
    void RevenirALaSource();
    // The chooser the folder button shows, modally (none: the button only commits and refreshes).
    std::function<void()> AfficherChoixDossierMessage;

    // --- Properties. ---
    // The fields' saving, their failed saves and recovery copies.
    ChampsMessage& Champs() { return *m_champs; }
    void CaseCliquee(QCheckBox* caseACocher, const QString& colonne);
    void bpTestFTPClick();
    // The web-copy test (address, port, user, password, web address); the default is TesterFtp.
    std::function<bool(const QString&, int, const QString&, const QString&, const QString&, bool)> testerFtp;

    // --- Body files. ---
    CorpsMessage& Corps() { return *m_corps; }
    void bpSelectionHTMLClick();
    void bpSelectionTxtClick();
    void bpEditHtmlClick();
    void bpRefreshHtmlClick();
    // The file dialogs (title, filter, proposed file): the chosen path, empty on Cancel.
    std::function<QString(const QString&, const QString&, const QString&)> choisirFichier;

    // --- HTML editor commands. ---
    // The toolbar made visible and enabled, the refresh button hidden, the context menu on.
    void AfficherBarreEditeurHtml();
    // "[" + caption + "]" inserted into the editor, the source view or the text memo, by tab.
    void InsererChampFusion(const QString& libelle);
    // The text through the clipboard into the editor, at its caret.
    void CollerTexteDansEditeur(const QString& texte);
    void bpInsertionChampDansHtmlClick();
    void bpInsertionChampDansSrcHtmlClick();
    void bpInsertionChampDansTxtClick();
    // Both field menus rebuilt with these captions, in this order.
    void ReconstruireMenusListeChamps(const QStringList& libelles);

    // --- Preview. ---
    ApercuPageMessage& Apercu() { return *m_apercu; }

    // --- Attachments. ---
    PiecesJointesMessage& PiecesJointes() { return *m_piecesJointes; }

    // --- Sending-list guard: true (after the box) when the message is in the sending list. ---
    bool EstRefuseListeEnvoi();

    // --- Controls. ---
    QLineEdit* edTitreMessage;
    QTabWidget* notebookContenu;
    EditeurHtml* afficheurWeb;
    BarreEditeurHtml* barreEditeurHtml;
    QMenu* popupMenuListChamps;
    QMenu* menuItemInsererUnChamp;
    QPushButton* bpInsertionChampDansSrcHtml;
    QPushButton* bpInsertionChampDansTxt;
    QLabel* dbTextFileHTMLSelect;
    QPushButton* bpEditHtml;
    QPushButton* bpSelectionHTML;
    QPushButton* bpRefreshHtml;
    QPlainTextEdit* editSourceHTML;
    QTableView* dbgObjetsMessages;
    QPlainTextEdit* editTxt;
    QLabel* dbTextFileTexteSelect;
    QPushButton* bpSelectionTxt;
    QLineEdit* editMessage;
    QLineEdit* editNomExpediteur;
    QLineEdit* editAdresseEmailReponse;
    QLineEdit* editLibelleBaliseDesabonnementHTML;
    QLineEdit* editTexteDesabonnementTXT;
    QLineEdit* edEncodage;
    QCheckBox* cbMessageHtml;
    QCheckBox* cbMessageTexte;
    QCheckBox* cbTrackingLiens;
    QCheckBox* cbTrackingLecture;
    QCheckBox* cbObjectsOnLine;
    QLineEdit* edURLDesabonnement;
    QLineEdit* edURLFTP;
    QLineEdit* edPortFTP;
    QLineEdit* edUserFTP;
    QLineEdit* edPasswordFTP;
    QLineEdit* edURLWebFTP;
    QLineEdit* edTxtVisuMailWeb;
    QPushButton* bpTestFTP;

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    // Copies a killed program left half-done are undone, and the user told once.
    void ReprendreCopiesInterrompues();
    void ConstruirePage();
    QWidget* ConstruireOngletHtml();
    QWidget* ConstruireOngletTexte();
    QWidget* ConstruireOngletParametres();
    QWidget* ConstruireOngletSiteWeb();
    void BrancherSorties();
    void OuvrirMenuChamps(QWidget* bouton);

    bool MessageOuvert() const;
    DataSet& Messages() const;
    QString Colonne(const QString& nom) const;
    QString TexteLarge(const QString& nom) const;
    bool Booleen(const QString& nom) const;
    // The fields and the bodies' typing that the message refuses set aside, told in one box.
    void MettreDeCote(const QString& raison);
    bool SaisiesEnAttente() const;
    // The steps of opening the message chosen in the chooser's datasets.
    void MigrerTextesChoisis(int indice);
    void AfficherProprietesChoisies();
    void MontrerOngletsCorps(bool html, bool texte);
    void ChargerCorpsOuverts(bool html, bool texte);
    void RemplirChampsWeb();
    void DetecterEncodageEtObjets(const QString& source);
    void ConstruireChamps();
    void ConstruireCorps();

    // The commit itself: false when a save failed (told once).
    bool ValiderSaisies();

    PiecesJointesMessage* m_piecesJointes = nullptr;
    ApercuPageMessage* m_apercu = nullptr;
    // The save of each body's view as it loses the focus (the fields' are ChampsMessage's).
    QHash<QObject*, std::function<void()>> m_sortiesCorps;
    bool m_choixBranche = false;
    QMetaObject::Connection m_menuEditeurBranche;
    // The content tab shown before the last change (leaving the HTML tab gives the edit lock back).
    int m_ongletPrecedent = OngletHtml;
    CorpsMessage* m_corps = nullptr;
    ChampsMessage* m_champs = nullptr;
};
