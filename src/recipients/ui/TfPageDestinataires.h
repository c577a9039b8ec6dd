#pragma once

#include "shell/PageApplication.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class DataSet;
class EmplacementImage;
class ModeleTableDonnees;
class OngletListe;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTableView;
class QTimer;
class TfAjoutColonne;
class TfAjoutDomaine;
class TfAjoutFiltre;
class TfAjoutModificationEmailBounce;
class TfAjoutModificationEmailListeRouge;
class TfVerificationEmail;

// The recipient page: the recipients of the open message and the lists that decide who receives a
// campaign, one tab each (recipients, declared columns, filter rules, global and folder remove
// lists, excluded domains, hard bounces). Every edit goes through the data module's datasets and
// their rules; this page adds the checks, locks, confirmations and set statements around them.
// Grids read their rows through paged datasets, so 10^6 recipients cost only the rows on screen.
class TfPageDestinataires : public PageApplication
{
    Q_OBJECT

public:
    enum Onglet
    {
        OngletDestinataires = 0,
        OngletStructure = 1,
        OngletFiltrage = 2,
        OngletListeRouge = 3,
        OngletListeRougeDossier = 4,
        OngletDomainesExclus = 5,
        OngletBounces = 6
    };
    // Import wizard modes and export kinds of each list.
    enum ModeImport
    {
        ImportDestinataires = 2,
        ImportListeRouge = 1,
        ImportDomainesExclus = 3,
        ImportListeRougeDossier = 4,
        ImportHardBounces = 5
    };
    enum GenreExport
    {
        ExportListeRouge = 1,
        ExportListeRougeDossier = 2,
        ExportDestinataires = 3,
        ExportDomainesExclus = 4,
        ExportHardBounces = 5
    };
    // Replacements of the import wizard (TfImportTable, when `importer` is empty) and the export
    // dialog (TfExport, when `exporter` is empty). `exporter` gets the three value labels txt1..txt3.
    struct Services
    {
        std::function<void(ModeImport mode)> importer;
        std::function<void(GenreExport genre, const QStringList& valeurs)> exporter;
    };

    explicit TfPageDestinataires(QWidget* parent = nullptr);
    ~TfPageDestinataires() override;

    Services& DonnerServices() { return m_services; }

    // --- Page hooks. ---
    void AppliquerTextes() override;
    // The hint of one of the page's image buttons, by the placeholder's name.
    static QString Bulle(const QString& bouton);
    void ConstruireBoutons(std::vector<std::unique_ptr<BpRollover>>& liste) override;
    void Demarrer() override;
    void Entrer() override;
    void ValiderSaisiesEnCours() override;
    // The open message's notices.
    void OuvertureMessage(bool ouvert);
    void RafraichirOngletCourant();

    // --- Shared with the data module's reopening of the recipients and the preview. ---
    // Binds a grid to the recipients of the open message and lays out its columns.
    static void ConfigurerColonnesGrilleDestinataires(QTableView& grille);
    // Edits the current recipient in the dialog; true when the change was posted.
    bool ModifierDestinataire(bool drapeau = false);
    // The highest import number of the table under the condition; -10 when none.
    static int ChercherDernierImport(const QString& table, const QString& condition);
    void NotebookDestinatairesChange(int index);
    // Fills the `Domaine` column of the open message's recipients when the current row lacks
    // its domain (run by the message page after a message opens).
    void RemplirDomainesDestinataires();
    // Posts a pending edit of the recipients.
    void dbgDestinatairesExit();

    // --- Recipients. ---
    void bpDebutDestinatairesClick();
    void bpPrecedentDestinatairesClick();
    void bpSuivantDestinatairesClick();
    void bpFinDestinatairesClick();
    void bpRefreshListeDestinatairesClick();
    void bpAjoutDestinataireClick();
    void bpModificationDestinataireClick();
    void dbgDestinatairesDblClick();
    void bpSupprimeDestinataireCourantClick();
    void dbgDestinatairesKeyDown(int touche);
    void bpSuppressionDestinatairesClick();
    void bpImportTableClick();
    void bpSuppressionDernierImportClick();
    void bpExportTableClick();
    void bpVerificationDestinatairesClick();
    void edRechercheEmailChange();

    // --- Declared columns. ---
    void bpAjoutColonneClick();
    void bpModificationColonneClick();
    void dbgStructureDblClick();
    void bpSuppressionColonneClick();
    void dbgStructureKeyDown(int touche);
    void bpSuppressionDesColonnesClick();
    void dbgStructureCellClick(int colonne);

    // --- Filter rules. ---
    void bpAjoutRegleFiltrageClick();
    void bpModifierFiltrageClick();
    void bpSupprimeRegleFiltrageClick();
    void dbgFiltrageKeyDown(int touche);
    void dbgFiltrageExit();

    // --- Exclusion lists (global and folder remove lists, excluded domains, hard bounces). ---
    // The list widget of a tab; null for the other tabs.
    OngletListe* Liste(Onglet onglet) const;

    // --- Controls. ---
    QTabWidget* NotebookDestinataires;
    QWidget* tabDestinataires;
    QWidget* TabSheet2;
    QWidget* tabFiltrage;
    QWidget* tabListeRouge;
    QWidget* tabListeRougeDossier;
    QWidget* tabDomainesAExclure;
    QWidget* tabBounces;
    QTableView* dbgDestinataires;
    QTableView* dbgStructure;
    QTableView* dbgFiltrage;
    QTableView* dbgListeRouge;
    QTableView* dbgListeRougeDossier;
    QTableView* dbgDomainesAExclure;
    QTableView* dbgHardBounces;
    QGroupBox* gbRechercheDestinataire;
    QLineEdit* edRechercheEmail;
    QLineEdit* edRechercheListeRouge;
    QLineEdit* edRechercheListeRougeDossier;
    QLineEdit* edRechercheBounce;
    QLabel* affListeDesDestinataires;
    QLabel* affStructureTableDestinataires;
    QLabel* affRegleFiltrageAAppliquerSurEmailingEnCours;
    QLabel* affListeDesDestinatairesNeDesirantPasEtreSollicite;
    QLabel* affListeDesDestinatairesNeDesirantPasEtreSollicite1;
    QLabel* affListeDomaineAExclure;
    QLabel* affListeEmailsNPAI;

    // The dialogs the page made (null until first used).
    TfAjoutColonne* fAjoutColonne = nullptr;
    TfAjoutFiltre* fAjoutFiltre = nullptr;
    TfAjoutModificationEmailListeRouge* fAjoutModificationEmailListeRouge = nullptr;
    TfAjoutDomaine* fAjoutDomaine = nullptr;
    TfAjoutModificationEmailBounce* fAjoutModificationEmailBounce = nullptr;
    TfVerificationEmail* fVerificationEmail = nullptr;

    // The image placeholder of a button by object name; null when none.
    EmplacementImage* Bouton(const QString& nom) const;

protected:
    void CadreDefini(CadreApplication& cadre) override;
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    struct BoutonPage
    {
        EmplacementImage* emplacement;
        QString image;
    };

    void ConstruireOngletDestinataires();
    void ConstruireOngletStructure();
    void ConstruireOngletFiltrage();
    void ConstruireOngletsListes();
    QWidget* CreerOnglet(const QString& nom, QLabel*& titre, const QString& nomTitre);
    QTableView* CreerGrille(QWidget* onglet, const QString& nom, DataSet* dataset);
    void ConfigurerGrille(QTableView* grille, DataSet& dataset);
    EmplacementImage* CreerBouton(QLayout* rangee, const QString& nom, const QString& image,
                                  const std::function<void()>& action);
    struct DefinitionBouton
    {
        QString nom;
        QString image;
        std::function<void()> action;
    };
    // A row of image buttons under a tab's grid, to the left.
    void AjouterRangeeBoutons(QWidget* onglet, const QList<DefinitionBouton>& boutons);
    QLineEdit* CreerRecherche(QLayout* rangee, const QString& nomGroupe, const QString& nomEdit,
                              QGroupBox** groupe = nullptr);
    void LierGrille(QTableView* grille, DataSet& dataset);
    void RelierGrilleDestinataires();
    static void LargeurEmail(QTableView& grille);
    // The columns widened (never narrowed) to the texts of the rows on screen.
    static void AjusterAuxLignesVues(QTableView& grille);
    // The list's columns follow the rows in view: as they are read, shown and scrolled to.
    void SuivreLignesVues(QTableView& grille);

    int DossierCourant() const;
    TfAjoutColonne& DialogueColonne();
    TfAjoutFiltre& DialogueFiltre();
    TfAjoutModificationEmailListeRouge& DialogueListeRouge();
    TfAjoutDomaine& DialogueDomaine();
    TfAjoutModificationEmailBounce& DialogueBounce();
    void Importer(ModeImport mode);
    void Exporter(GenreExport genre, const QStringList& valeurs);
    void AjouterOuModifierDomaine(bool modifier);
    // What the refresh button leaves for a later turn: the tab captions and the excluded domains.
    void FinirRafraichissement();

    Services m_services;
    // A real zero timer, not a queued call: the window serves its timers and paints the grid's
    // rows before the refresh's second half.
    QTimer* m_suiteRafraichissement = nullptr;
    QList<BoutonPage> m_boutons;
    QList<OngletListe*> m_listes;
};
