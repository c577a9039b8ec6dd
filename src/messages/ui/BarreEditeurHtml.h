#pragma once

#include <QWidget>

#include <functional>

class EditeurHtml;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;
class TfAjoutModificationTableau;
class TfProprieteCellule;

// The formatting toolbar above the HTML editor and the editor's context menu. Most commands hand
// over to the editor at once; the colours, the font name and size and the table dialogs carry
// decisions of their own. The field menus belong to the page, which gives the one shown in the
// context menu.
class BarreEditeurHtml : public QWidget
{
    Q_OBJECT

public:
    BarreEditeurHtml(EditeurHtml& editeur, QMenu* menuChamps, QWidget* parent = nullptr);
    ~BarreEditeurHtml() override;

    // The first item of each combo box.
    void AppliquerTextes();
    // Every control shown and enabled.
    void Afficher();

    void bpGrasClick();
    void bpItaliqueClick();
    void bpSouligneClick();
    void bpFontColorClick();
    void bpFontBackColorClick();
    void bpInsererImageClick();
    void bpInsererLienClick();
    void bpJustifierGaucheClick();
    void bpJustifierCentreClick();
    void bpJustifierDroiteClick();
    void bpJustifierCompletClick();
    void bpDiminuerRetraitClick();
    void bpAugmenterRetraitClick();
    void bpInsererTableauClick();
    void bpPucesClick();
    void bpNumerotationClick();
    void bpInsertLigneHorizontaleClick();
    void bpUndoClick();
    void bpRedoClick();
    void bpChercherClick();
    void cbSelectFontChange(const QString& texte);
    void cbFontSizeChange(int indice);
    void Couper1Click();
    void Copier1Click();
    void Coller1Click();
    void menuItemInsererUnTableauClick();
    void menuItemInsererUneLigneClick();
    void menuItemInsererUneColonneClick();
    void menuItemSupprimerUneLigneClick();
    void menuItemSupprimerUneColonneClick();
    void menuItemScinderLaCelluleClick();
    void menuItemFusionnerLesCellulesClick();
    void menuItemProprietesTableauClick();
    void menuItemProprietesDeLaCelluleClick();
    // The enabling of the context menu's items from the editor's selection.
    void popupMenuAfficheurWebPopup();

    // The colour dialog opened on a colour: the chosen one, invalid on Cancel.
    std::function<QColor(const QColor&)> choisirCouleur;
    // The browser's default proportional font, used for "Default font ".
    std::function<QString()> policeParDefaut;

    TfAjoutModificationTableau& fAjoutModificationTableau();
    TfProprieteCellule& fProprieteCellule();

    QLabel* imgGaucheArrondi;
    QToolButton* bpInsertionChampDansHtml;
    QToolButton* bpGras;
    QToolButton* bpItalique;
    QToolButton* bpSouligne;
    QToolButton* bpFontColor;
    QToolButton* bpFontBackColor;
    QToolButton* bpInsererImage;
    QToolButton* bpInsererLien;
    QToolButton* bpJustifierGauche;
    QToolButton* bpJustifierCentre;
    QToolButton* bpJustifierDroite;
    QToolButton* bpJustifierComplet;
    QToolButton* bpDiminuerRetrait;
    QToolButton* bpAugmenterRetrait;
    QToolButton* bpInsererTableau;
    QToolButton* bpPuces;
    QToolButton* bpNumerotation;
    QToolButton* bpInsertLigneHorizontale;
    QToolButton* bpUndo;
    QToolButton* bpRedo;
    QToolButton* bpChercher;
    QComboBox* cbSelectFont;
    QComboBox* cbFontSize;
    QLabel* imgDroiteArrondi;

    QMenu* popupMenuAfficheurWeb;
    QAction* Couper1;
    QAction* Copier1;
    QAction* Coller1;
    QAction* menuItemInsererUnChamp;
    QAction* menuItemTableau;
    QAction* menuItemInsererUnTableau;
    QAction* menuItemInsererUneLigne;
    QAction* menuItemInsererUneColonne;
    QAction* menuItemSupprimerUneLigne;
    QAction* menuItemSupprimerUneColonne;
    QAction* menuItemScinderLaCellule;
    QAction* menuItemFusionnerLesCellules;
    QAction* menuItemProprietesTableau;
    QAction* menuItemProprietesDeLaCellule;

    static constexpr const char* PoliceDefaut = "Default font ";

private:
    QToolButton* bouton(const char* nom, const QString& texte, const QString& bulle,
                        void (BarreEditeurHtml::*clic)());
    void construireMenu(QMenu* menuChamps);

    EditeurHtml& m_editeur;
    QToolBar* m_boutons;
    TfAjoutModificationTableau* m_tableau = nullptr;
    TfProprieteCellule* m_cellule = nullptr;
};
