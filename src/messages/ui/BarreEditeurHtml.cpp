/*
 * Builds the formatting bar and the context menu of an HTML editor, and turns their clicks into
 * calls on that editor. The buttons come from bouton() and the menu from construireMenu(), which
 * tie their actions to member slots; most slots pass one command to Executer(). The colours and
 * the two properties dialogs go through Actualiser() first, so that they start from the state at
 * the caret. The menu's items are enabled from the editor's selection when the menu opens, and
 * again when a new state comes in while it shows. The editor is held by reference, so it has to
 * live as long as the bar is used.
 */
#include "messages/ui/BarreEditeurHtml.h"

#include "core/UtilsAppli.h"
#include "messages/CorpsHtml.h"
#include "messages/ui/EditeurHtml.h"
#include "messages/ui/TfAjoutModificationTableau.h"
#include "messages/ui/TfProprieteCellule.h"
#include "shell/ApplicationEmail.h"

#include <QColorDialog>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QToolBar>
#include <QToolButton>

namespace {

// Makes one end of the bar, a small label whose colour follows the palette. It is created without
// a parent; the layout it is added to gives it one.
QLabel* bout(const char* nom)
{
    auto* image = new QLabel;
    image->setObjectName(QLatin1String(nom));
    image->setFixedSize(6, 24);
    image->setStyleSheet(QStringLiteral("background: palette(mid); border-radius: 3px;"));
    return image;
}

} // namespace

// The order of the addWidget() calls is the order on screen. The button bar has to exist before
// the first call of bouton(), which adds to it. menuChamps may be null: the context menu then gets
// a plain item instead of the submenu of fields.
BarreEditeurHtml::BarreEditeurHtml(EditeurHtml& editeur, QMenu* menuChamps, QWidget* parent)
    : QWidget(parent), m_editeur(editeur)
{
    setObjectName(QStringLiteral("barreEditeurHtml"));
    auto* disposition = new QHBoxLayout(this);
    disposition->setContentsMargins(0, 0, 0, 0);
    disposition->setSpacing(1);
    imgGaucheArrondi = bout("imgGaucheArrondi");
    disposition->addWidget(imgGaucheArrondi);
    // On a narrow page the buttons that do not fit go under the bar's extension menu, with their
    // texts whole, rather than being squeezed until their texts are cut.
    m_boutons = new QToolBar(this);
    m_boutons->setObjectName(QStringLiteral("outilsEditeurHtml"));
    m_boutons->setMovable(false);
    disposition->addWidget(m_boutons);
    // No slot is given, so a click does nothing by itself here: the field menus belong to the
    // page, which can reach this public button.
    bpInsertionChampDansHtml =
        bouton("bpInsertionChampDansHtml", QStringLiteral("[ ]"), QStringLiteral("Insert field"), nullptr);
    bpGras = bouton("bpGras", QStringLiteral("B"), QStringLiteral("Bold"), &BarreEditeurHtml::bpGrasClick);
    bpItalique = bouton("bpItalique", QStringLiteral("I"), QStringLiteral("Italic"),
                        &BarreEditeurHtml::bpItaliqueClick);
    bpSouligne = bouton("bpSouligne", QStringLiteral("U"), QStringLiteral("Underline"),
                        &BarreEditeurHtml::bpSouligneClick);
    // Takes the QFont setter as a member pointer, so that one lambda serves the three styles. The
    // font is set on the action as well as on the button, because an entry of the extension menu
    // is drawn from the action.
    const auto styler = [](QToolButton* b, void (QFont::*style)(bool)) {
        QFont police = b->font();
        (police.*style)(true);
        b->setFont(police);
        b->defaultAction()->setFont(police);
    };
    styler(bpGras, &QFont::setBold);
    styler(bpItalique, &QFont::setItalic);
    styler(bpSouligne, &QFont::setUnderline);
    bpFontColor = bouton("bpFontColor", QStringLiteral("A"), QStringLiteral("Color"),
                         &BarreEditeurHtml::bpFontColorClick);
    // A style sheet belongs to the button alone: under the extension menu the entry keeps the
    // menu's plain look.
    bpFontColor->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
    bpFontBackColor = bouton("bpFontBackColor", QStringLiteral("ab"), QStringLiteral("Background color"),
                             &BarreEditeurHtml::bpFontBackColorClick);
    bpFontBackColor->setStyleSheet(QStringLiteral("background: #ffff80;"));
    bpInsererImage = bouton("bpInsererImage", QStringLiteral("Img"), QStringLiteral("Insert bitmap"),
                            &BarreEditeurHtml::bpInsererImageClick);
    bpInsererLien = bouton("bpInsererLien", QStringLiteral("Link"), QStringLiteral("Insert link"),
                           &BarreEditeurHtml::bpInsererLienClick);
    bpJustifierGauche = bouton("bpJustifierGauche", QStringLiteral("|="), QStringLiteral("Align left"),
                               &BarreEditeurHtml::bpJustifierGaucheClick);
    bpJustifierCentre = bouton("bpJustifierCentre", QStringLiteral("="), QStringLiteral("Center"),
                               &BarreEditeurHtml::bpJustifierCentreClick);
    bpJustifierDroite = bouton("bpJustifierDroite", QStringLiteral("=|"), QStringLiteral("Align right"),
                               &BarreEditeurHtml::bpJustifierDroiteClick);
    bpJustifierComplet = bouton("bpJustifierComplet", QStringLiteral("|=|"), QStringLiteral("Justify"),
                                &BarreEditeurHtml::bpJustifierCompletClick);
    bpDiminuerRetrait =
        bouton("bpDiminuerRetrait", QStringLiteral("<<"), QStringLiteral("Decrease indentation"),
               &BarreEditeurHtml::bpDiminuerRetraitClick);
    bpAugmenterRetrait =
        bouton("bpAugmenterRetrait", QStringLiteral(">>"), QStringLiteral("Increase indentation"),
               &BarreEditeurHtml::bpAugmenterRetraitClick);
    bpInsererTableau = bouton("bpInsererTableau", QStringLiteral("Table"), QStringLiteral("Insert table"),
                              &BarreEditeurHtml::bpInsererTableauClick);
    bpPuces = bouton("bpPuces", QStringLiteral("*"), QStringLiteral("Insert bullets"),
                     &BarreEditeurHtml::bpPucesClick);
    bpNumerotation = bouton("bpNumerotation", QStringLiteral("1."), QStringLiteral("Insert numbers"),
                            &BarreEditeurHtml::bpNumerotationClick);
    bpInsertLigneHorizontale =
        bouton("bpInsertLigneHorizontale", QStringLiteral("--"), QStringLiteral("Insert horizontal line"),
               &BarreEditeurHtml::bpInsertLigneHorizontaleClick);
    bpUndo = bouton("bpUndo", QStringLiteral("Undo"), QStringLiteral("Undo"), &BarreEditeurHtml::bpUndoClick);
    bpRedo = bouton("bpRedo", QStringLiteral("Redo"), QStringLiteral("Redo"), &BarreEditeurHtml::bpRedoClick);
    bpChercher = bouton("bpChercher", QStringLiteral("Find"), QStringLiteral("Locate a string"),
                        &BarreEditeurHtml::bpChercherClick);

    // Editable, so that a font outside the list can be typed. The default font has to stay the
    // first item, since AppliquerTextes() rewrites item 0.
    cbSelectFont = new QComboBox;
    cbSelectFont->setObjectName(QStringLiteral("cbSelectFont"));
    cbSelectFont->setEditable(true);
    cbSelectFont->setToolTip(QStringLiteral("Font"));
    cbSelectFont->addItems({QString::fromLatin1(PoliceDefaut), QStringLiteral("Arial"),
                            QStringLiteral("Courier New"), QStringLiteral("Times New Roman"),
                            QStringLiteral("Verdana")});
    cbFontSize = new QComboBox;
    cbFontSize->setObjectName(QStringLiteral("cbFontSize"));
    cbFontSize->setToolTip(QStringLiteral("Size"));
    // The order of the items carries meaning: cbFontSizeChange() passes on the index and not the
    // text, so "12" travels as 3. An item inserted in the middle would shift the sizes after it.
    cbFontSize->addItems({QStringLiteral("Default"), QStringLiteral("8"), QStringLiteral("10"),
                          QStringLiteral("12"), QStringLiteral("14"), QStringLiteral("18"),
                          QStringLiteral("24"), QStringLiteral("36")});
    // Adding items to an empty list selects the first one; -1 leaves the box blank until a size is
    // chosen.
    cbFontSize->setCurrentIndex(-1);
    for (QComboBox* combo : {cbSelectFont, cbFontSize}) {
        // Neither Tab nor the wheel gives these lists the focus, so that it leaves the editor only
        // on a click.
        combo->setFocusPolicy(Qt::ClickFocus);
        // Whole at any width: the buttons' bar is what gives way.
        combo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    disposition->addWidget(cbSelectFont);
    disposition->addWidget(cbFontSize);
    imgDroiteArrondi = bout("imgDroiteArrondi");
    disposition->addWidget(imgDroiteArrondi);
    // Takes the spare width, which keeps the right end against the size list when the page is
    // wide.
    disposition->addStretch();
    // Connected once the list is filled: the first item added becomes the current one, and the
    // signal would already have sent a font to the editor.
    ConnecterGarde(cbSelectFont, &QComboBox::currentTextChanged, this, &BarreEditeurHtml::cbSelectFontChange);
    // activated is sent only when the user picks an item, even the same one again. Changes made by
    // code, such as the blank index above, do not reach the slot.
    ConnecterGarde(cbFontSize, &QComboBox::activated, this, &BarreEditeurHtml::cbFontSizeChange);

    // Both choices are public function members, so that a caller can replace the dialog or the
    // source of the default font without touching the slots.
    choisirCouleur = [this](const QColor& depart) { return QColorDialog::getColor(depart, this); };
    policeParDefaut = [] { return LirePoliceHtmlParDefaut(); };
    construireMenu(menuChamps);
}

BarreEditeurHtml::~BarreEditeurHtml() = default;

// Adds an action to the bar and returns the button the bar makes for it. The slot hangs on the
// action's triggered signal, so a click in the row and one in the extension menu take the same
// path. A null clic leaves the action unconnected.
QToolButton* BarreEditeurHtml::bouton(const char* nom, const QString& texte, const QString& bulle,
                                      void (BarreEditeurHtml::*clic)())
{
    // The action, not the button, carries the command: it is what the extension menu offers.
    auto* action = new QAction(texte, m_boutons);
    action->setToolTip(bulle);
    m_boutons->addAction(action);
    // The bar makes the button while the action is being added, so it can be asked for only
    // afterwards.
    auto* b = qobject_cast<QToolButton*>(m_boutons->widgetForAction(action));
    b->setObjectName(QLatin1String(nom));
    b->setAutoRaise(true);
    // No minimum width: the bar would squeeze the texts down to it before using its menu.
    b->setMinimumHeight(24);
    // The editor keeps the focus, and with it its selection.
    b->setFocusPolicy(Qt::NoFocus);
    if (clic)
        ConnecterGarde(action, &QAction::triggered, this, clic);
    return b;
}

// Creates the context menu as a child of the bar, which deletes it. addMenu() does not take
// ownership of a submenu, so menuChamps stays with its owner and has to live as long as this menu
// shows it.
void BarreEditeurHtml::construireMenu(QMenu* menuChamps)
{
    popupMenuAfficheurWeb = new QMenu(this);
    popupMenuAfficheurWeb->setObjectName(QStringLiteral("popupMenuAfficheurWeb"));
    const auto action = [this](QMenu* menu, const QString& texte, void (BarreEditeurHtml::*clic)()) {
        QAction* a = menu->addAction(texte);
        ConnecterGarde(a, &QAction::triggered, this, clic);
        return a;
    };
    Couper1 = action(popupMenuAfficheurWeb, QStringLiteral("Cut"), &BarreEditeurHtml::Couper1Click);
    Copier1 = action(popupMenuAfficheurWeb, QStringLiteral("Copy"), &BarreEditeurHtml::Copier1Click);
    Coller1 = action(popupMenuAfficheurWeb, QStringLiteral("Paste"), &BarreEditeurHtml::Coller1Click);
    popupMenuAfficheurWeb->addSeparator();
    if (menuChamps) {
        menuItemInsererUnChamp = popupMenuAfficheurWeb->addMenu(menuChamps);
        // addMenu() returns the submenu's own action: the text is set on the field menu itself and
        // follows it wherever else it is added.
        menuItemInsererUnChamp->setText(QStringLiteral("Insert field"));
    } else {
        menuItemInsererUnChamp = popupMenuAfficheurWeb->addAction(QStringLiteral("Insert field"));
    }
    popupMenuAfficheurWeb->addSeparator();
    // Given a parent by hand, since addMenu() would not make the context menu its owner.
    auto* tableau = new QMenu(QStringLiteral("Table"), popupMenuAfficheurWeb);
    tableau->setObjectName(QStringLiteral("menuItemTableau"));
    menuItemTableau = popupMenuAfficheurWeb->addMenu(tableau);
    menuItemInsererUnTableau =
        action(tableau, QStringLiteral("Insert table"), &BarreEditeurHtml::menuItemInsererUnTableauClick);
    menuItemInsererUneLigne =
        action(tableau, QStringLiteral("Insert row"), &BarreEditeurHtml::menuItemInsererUneLigneClick);
    menuItemInsererUneColonne =
        action(tableau, QStringLiteral("Insert column"), &BarreEditeurHtml::menuItemInsererUneColonneClick);
    tableau->addSeparator();
    menuItemSupprimerUneLigne =
        action(tableau, QStringLiteral("Delete row"), &BarreEditeurHtml::menuItemSupprimerUneLigneClick);
    menuItemSupprimerUneColonne =
        action(tableau, QStringLiteral("Delete column"), &BarreEditeurHtml::menuItemSupprimerUneColonneClick);
    tableau->addSeparator();
    menuItemScinderLaCellule =
        action(tableau, QStringLiteral("Split cell"), &BarreEditeurHtml::menuItemScinderLaCelluleClick);
    menuItemFusionnerLesCellules =
        action(tableau, QStringLiteral("Merge cells"), &BarreEditeurHtml::menuItemFusionnerLesCellulesClick);
    tableau->addSeparator();
    menuItemProprietesTableau = action(tableau, QStringLiteral("Table properties"),
                                       &BarreEditeurHtml::menuItemProprietesTableauClick);
    menuItemProprietesDeLaCellule = action(tableau, QStringLiteral("Cell properties"),
                                           &BarreEditeurHtml::menuItemProprietesDeLaCelluleClick);
    // aboutToShow comes before the menu is drawn, so the items already match the selection when
    // the user sees them.
    connect(popupMenuAfficheurWeb, &QMenu::aboutToShow, this, &BarreEditeurHtml::popupMenuAfficheurWebPopup);
    // A state that arrives after the opening would leave the items as they were; while the menu is
    // up they are enabled again from it. A hidden menu needs nothing, as its next opening does the
    // same work.
    connect(&m_editeur, &EditeurHtml::EtatRecu, this, [this] {
        if (popupMenuAfficheurWeb->isVisible())
            popupMenuAfficheurWebPopup();
    });
}

void BarreEditeurHtml::AppliquerTextes()
{
    // When item 0 is the current one, a new text for it can be announced as a change of font, and
    // cbSelectFontChange() would then apply a font nobody chose. The size list needs no blocker,
    // being connected to activated.
    const QSignalBlocker bloqueur(cbSelectFont);
    cbSelectFont->setItemText(0, QString::fromLatin1(PoliceDefaut));
    cbFontSize->setItemText(0, QStringLiteral("Default"));
}

// Works in two passes: the bar's direct children first (the ends, the button bar, the lists), then
// the buttons through their actions, since they are children of the button bar and not of this
// widget.
void BarreEditeurHtml::Afficher()
{
    for (QWidget* controle : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // The bar's controls only: its pop-up menus show where and when they are asked for.
        if (controle->isWindow())
            continue;
        controle->setVisible(true);
        controle->setEnabled(true);
    }
    // The bar itself shows each button, in its row or under its extension menu.
    for (QAction* action : m_boutons->actions()) {
        action->setVisible(true);
        action->setEnabled(true);
    }
}

// Makes the dialog at its first use and hands out the same one afterwards. window() is read at
// that moment, so the bar should already sit in its page: without a parent it would give itself.
TfAjoutModificationTableau& BarreEditeurHtml::fAjoutModificationTableau()
{
    if (!m_tableau)
        m_tableau = new TfAjoutModificationTableau(window());
    return *m_tableau;
}

// Made late in the same way as the table dialog, and kept in a pointer of its own.
TfProprieteCellule& BarreEditeurHtml::fProprieteCellule()
{
    if (!m_cellule)
        m_cellule = new TfProprieteCellule(window());
    return *m_cellule;
}

// Like the other slots of one line, leaves the work to the editor. The buttons take no focus, so
// the command finds the selection as the user left it.
void BarreEditeurHtml::bpGrasClick()
{
    m_editeur.Executer(EditeurHtml::Commande::Gras);
}

void BarreEditeurHtml::bpItaliqueClick()
{
    m_editeur.Executer(EditeurHtml::Commande::Italique);
}

void BarreEditeurHtml::bpSouligneClick()
{
    m_editeur.Executer(EditeurHtml::Commande::Souligne);
}

void BarreEditeurHtml::bpFontColorClick()
{
    // The dialog starts from the colour at the caret as it is now.
    m_editeur.Actualiser(this, [this] {
        const QColor actuelle = m_editeur.CouleurTexte();
        const QColor choisie = choisirCouleur(actuelle);
        // An invalid colour means Cancel, and the colour already there is not sent either: red at
        // the caret and red chosen leave the message unchanged.
        if (choisie.isValid() && choisie != actuelle)
            m_editeur.DefinirCouleurTexte(choisie);
    });
}

// Follows the path of the text colour with the background's reader and setter. The current colour
// is read inside the callback, since before it the editor's state may be older than the caret's
// last move.
void BarreEditeurHtml::bpFontBackColorClick()
{
    m_editeur.Actualiser(this, [this] {
        const QColor actuelle = m_editeur.CouleurFond();
        const QColor choisie = choisirCouleur(actuelle);
        if (choisie.isValid() && choisie != actuelle)
            m_editeur.DefinirCouleurFond(choisie);
    });
}

void BarreEditeurHtml::bpInsererImageClick()
{
    m_editeur.Executer(EditeurHtml::Commande::DialogueImage);
}

void BarreEditeurHtml::bpInsererLienClick()
{
    m_editeur.Executer(EditeurHtml::Commande::DialogueLien);
}

void BarreEditeurHtml::bpJustifierGaucheClick()
{
    m_editeur.Executer(EditeurHtml::Commande::AlignerGauche);
}

void BarreEditeurHtml::bpJustifierCentreClick()
{
    m_editeur.Executer(EditeurHtml::Commande::Centrer);
}

void BarreEditeurHtml::bpJustifierDroiteClick()
{
    m_editeur.Executer(EditeurHtml::Commande::AlignerDroite);
}

void BarreEditeurHtml::bpJustifierCompletClick()
{
    m_editeur.Executer(EditeurHtml::Commande::Justifier);
}

void BarreEditeurHtml::bpDiminuerRetraitClick()
{
    m_editeur.Executer(EditeurHtml::Commande::DiminuerRetrait);
}

void BarreEditeurHtml::bpAugmenterRetraitClick()
{
    m_editeur.Executer(EditeurHtml::Commande::AugmenterRetrait);
}

// Opens the dialog at once, without the Actualiser() step of the table properties, which have an
// existing table to start from. The menu's "Insert table" uses the same dialog object.
void BarreEditeurHtml::bpInsererTableauClick()
{
    fAjoutModificationTableau().InsererTableau(m_editeur);
}

void BarreEditeurHtml::bpPucesClick()
{
    m_editeur.Executer(EditeurHtml::Commande::Puces);
}

void BarreEditeurHtml::bpNumerotationClick()
{
    m_editeur.Executer(EditeurHtml::Commande::Numerotation);
}

void BarreEditeurHtml::bpInsertLigneHorizontaleClick()
{
    m_editeur.Executer(EditeurHtml::Commande::LigneHorizontale);
}

void BarreEditeurHtml::bpUndoClick()
{
    m_editeur.Executer(EditeurHtml::Commande::Annuler);
}

void BarreEditeurHtml::bpRedoClick()
{
    m_editeur.Executer(EditeurHtml::Commande::Refaire);
}

void BarreEditeurHtml::bpChercherClick()
{
    m_editeur.Executer(EditeurHtml::Commande::DialogueRecherche);
}

// Compares with the whole constant, its final space included: "Default font " is replaced by the
// name policeParDefaut() gives, while "Arial" goes to the editor as it is. The slot follows the
// text, so a name typed by hand comes through here too.
void BarreEditeurHtml::cbSelectFontChange(const QString& texte)
{
    m_editeur.DefinirPolice(texte == QLatin1String(PoliceDefaut) ? policeParDefaut() : texte);
}

void BarreEditeurHtml::cbFontSizeChange(int indice)
{
    // A negative index means that no item is chosen. Otherwise the position is what gets
    // converted: picking "14" passes 4 to TailleHtmlPolice().
    if (indice < 0)
        return;
    m_editeur.DefinirTaillePolice(CorpsHtml::TailleHtmlPolice(indice));
}

void BarreEditeurHtml::Couper1Click()
{
    m_editeur.Executer(EditeurHtml::Commande::Couper);
}

void BarreEditeurHtml::Copier1Click()
{
    m_editeur.Executer(EditeurHtml::Commande::Copier);
}

void BarreEditeurHtml::Coller1Click()
{
    m_editeur.Executer(EditeurHtml::Commande::Coller);
}

void BarreEditeurHtml::menuItemInsererUnTableauClick()
{
    fAjoutModificationTableau().InsererTableau(m_editeur);
}

void BarreEditeurHtml::menuItemInsererUneLigneClick()
{
    m_editeur.Executer(EditeurHtml::Commande::InsererLigne);
}

void BarreEditeurHtml::menuItemInsererUneColonneClick()
{
    m_editeur.Executer(EditeurHtml::Commande::InsererColonne);
}

void BarreEditeurHtml::menuItemSupprimerUneLigneClick()
{
    m_editeur.Executer(EditeurHtml::Commande::SupprimerLigne);
}

void BarreEditeurHtml::menuItemSupprimerUneColonneClick()
{
    m_editeur.Executer(EditeurHtml::Commande::SupprimerColonne);
}

void BarreEditeurHtml::menuItemScinderLaCelluleClick()
{
    m_editeur.Executer(EditeurHtml::Commande::ScinderCellule);
}

void BarreEditeurHtml::menuItemFusionnerLesCellulesClick()
{
    m_editeur.Executer(EditeurHtml::Commande::FusionnerCellules);
}

// The table and cell dialogs open on the attributes at the caret as they are now.
void BarreEditeurHtml::menuItemProprietesTableauClick()
{
    // The dialog is fetched inside the callback, so at the first use it is made only once the
    // editor has answered.
    m_editeur.Actualiser(this, [this] { fAjoutModificationTableau().ModifierTableau(m_editeur); });
}

void BarreEditeurHtml::menuItemProprietesDeLaCelluleClick()
{
    m_editeur.Actualiser(this, [this] { fProprieteCellule().ModifierCellule(m_editeur); });
}

// Sets the state of the items that depend on the selection. "Insert table" is left out and stays
// enabled, as it needs no table around the caret.
void BarreEditeurHtml::popupMenuAfficheurWebPopup()
{
    Couper1->setEnabled(m_editeur.Possible(EditeurHtml::Commande::Couper));
    Copier1->setEnabled(m_editeur.Possible(EditeurHtml::Commande::Copier));
    Coller1->setEnabled(m_editeur.Possible(EditeurHtml::Commande::Coller));
    const bool cellule = m_editeur.CelluleSelectionnee();
    // A cell counts as a table too, so with a selected cell both groups below are enabled. With
    // only the table or a range selected, rows, columns and table properties are offered, while
    // splitting, merging and cell properties stay grey.
    const bool tableau = cellule || m_editeur.TableauSelectionne() || m_editeur.PlageSelectionnee();
    for (QAction* a : {menuItemInsererUneLigne, menuItemInsererUneColonne, menuItemSupprimerUneLigne,
                       menuItemSupprimerUneColonne, menuItemProprietesTableau})
        a->setEnabled(tableau);
    for (QAction* a : {menuItemScinderLaCellule, menuItemFusionnerLesCellules, menuItemProprietesDeLaCellule})
        a->setEnabled(cellule);
}
