#include "shell/LigneCourante.h"

#include "database/dataset/DataSet.h"
#include "database/dataset/ModeleTableDonnees.h"
#include "shell/ApplicationEmail.h"
#include "shell/DialogueSaisie.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>
#include <cstdlib>

LigneCourante::LigneCourante(QTableView& grille, DataSet* dataset)
    : QObject(&grille), m_grille(grille), m_dataset(dataset)
{
    if (dataset)
        connect(dataset, &DataSet::scrolled, this, [this] { Montrer(true); });
}

LigneCourante& LigneCourante::Pour(QTableView& grille, DataSet* dataset)
{
    auto* suivi = grille.findChild<LigneCourante*>(QString(), Qt::FindDirectChildrenOnly);
    if (suivi && suivi->m_dataset != dataset) {
        delete suivi;
        suivi = nullptr;
    }
    if (!suivi)
        suivi = new LigneCourante(grille, dataset);
    return *suivi;
}

void LigneCourante::Suivre(QTableView& grille, DataSet& dataset)
{
    Pour(grille, &dataset).Brancher();
}

void LigneCourante::Brancher()
{
    for (const QMetaObject::Connection& connexion : std::as_const(m_modele))
        disconnect(connexion);
    m_modele.clear();
    QAbstractItemModel* modele = m_grille.model();
    if (!modele)
        return;
    // A reset that no move of the cursor follows (columns read again) would leave no row current;
    // a refresh may leave the current row without its index (a deleted row's place taken).
    m_modele << connect(modele, &QAbstractItemModel::modelReset, this, [this] { Montrer(false); });
    m_modele << connect(modele, &QAbstractItemModel::layoutChanged, this, [this] { Montrer(false); });
    QItemSelectionModel* choix = m_grille.selectionModel();
    m_modele << ConnecterGarde(choix, &QItemSelectionModel::currentRowChanged, this,
                               [this](const QModelIndex& courant) {
                                   if (!courant.isValid())
                                       return;
                                   // A click selects after it made the row current; Ctrl with a
                                   // key moves without selecting.
                                   if (QGuiApplication::mouseButtons() == Qt::NoButton)
                                       Accorder();
                                   Deplacer(courant.row());
                               });
    m_modele << ConnecterGarde(choix, &QItemSelectionModel::selectionChanged, this, [this] { Accorder(); });
    Montrer(true);
}

void LigneCourante::Accorder()
{
    QItemSelectionModel* choix = m_grille.selectionModel();
    const QModelIndex courant = m_grille.currentIndex();
    if (m_accord || !choix || !courant.isValid() || choix->isRowSelected(courant.row(), courant.parent()))
        return;
    m_accord = true;
    const QModelIndexList choisies = choix->selectedRows(courant.column());
    if (choisies.isEmpty() || m_grille.selectionMode() == QAbstractItemView::SingleSelection) {
        choix->select(courant, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        const auto proche =
            std::min_element(choisies.cbegin(), choisies.cend(),
                             [ligne = courant.row()](const QModelIndex& a, const QModelIndex& b) {
                                 return std::abs(a.row() - ligne) < std::abs(b.row() - ligne);
                             });
        choix->setCurrentIndex(*proche, QItemSelectionModel::NoUpdate);
    }
    m_accord = false;
}

// `ajuster`: a model that tells its rows in the background first tells those up to the cursor;
// not from inside its own reset.
void LigneCourante::Montrer(bool ajuster)
{
    // A grid that owns its model (a table widget) is no longer a view when its children go: the
    // model's last reset comes from there.
    if (!dynamic_cast<QAbstractItemView*>(static_cast<QWidget*>(&m_grille)))
        return;
    QAbstractItemModel* modele = m_grille.model();
    if (!modele || !m_dataset || !m_dataset->Active())
        return;
    if (auto* donnees = qobject_cast<ModeleTableDonnees*>(modele);
        ajuster && donnees && &donnees->Dataset() == m_dataset)
        donnees->AjusterNombre();
    const int ligne = m_dataset->CurrentRow();
    if (ligne < 0 || ligne >= modele->rowCount())
        return;
    if (m_grille.currentIndex().row() == ligne) {
        // A click selects its row after making it current (Ctrl and a click adds it to the
        // selection): until then the row is not to be taken for one left out of the selection.
        if (QGuiApplication::mouseButtons() == Qt::NoButton)
            Accorder();
        return;
    }
    CentrerSiCachee(m_grille, ligne);
    Aller(m_grille, ligne);
}

void LigneCourante::Deplacer(int ligne)
{
    DataSet* dataset = m_dataset;
    if (!dataset || !dataset->Active() || ligne == dataset->CurrentRow() ||
        dataset->CurrentState() == DataSet::State::Edit || dataset->CurrentState() == DataSet::State::Insert)
        return;
    DialogueSaisie::Proteger([dataset, ligne] { dataset->SetRecNo(ligne + 1); });
}

// A row out of sight comes to the middle of the grid: the answers that follow near it (the next
// key of a search, a post placed) then need no scroll, and each scroll of a view asks the window
// system where the mouse is, a round trip that holds the window while the display server is busy.
void LigneCourante::CentrerSiCachee(QTableView& grille, int ligne)
{
    const int hauteur = grille.viewport()->height();
    const int pas = qMax(1, grille.rowHeight(ligne));
    const int haut = grille.rowViewportPosition(ligne);
    if (haut >= 0 && haut + pas <= hauteur)
        return;
    QScrollBar* barre = grille.verticalScrollBar();
    if (grille.verticalScrollMode() == QAbstractItemView::ScrollPerPixel)
        barre->setValue(grille.verticalHeader()->sectionPosition(ligne) - (hauteur - pas) / 2);
    else
        barre->setValue(grille.verticalHeader()->visualIndex(ligne) - hauteur / pas / 2);
}

int LigneCourante::Colonne(const QTableView& grille)
{
    if (const QModelIndex courant = grille.currentIndex();
        courant.isValid() && !grille.isColumnHidden(courant.column()))
        return courant.column();
    const QHeaderView& entete = *grille.horizontalHeader();
    for (int visuelle = 0; visuelle < entete.count(); ++visuelle)
        if (const int colonne = entete.logicalIndex(visuelle); !entete.isSectionHidden(colonne))
            return colonne;
    return 0;
}

void LigneCourante::Aller(QTableView& grille, int ligne)
{
    grille.selectionModel()->setCurrentIndex(grille.model()->index(ligne, Colonne(grille)),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QStringList LigneCourante::Textes(const QAbstractItemModel& modele, int ligne)
{
    QStringList textes;
    for (int colonne = 0; colonne < modele.columnCount(); ++colonne)
        textes << modele.index(ligne, colonne).data().toString();
    return textes;
}

void LigneCourante::Remplir(QTableView& grille, const std::function<void()>& remplir)
{
    Pour(grille, nullptr).Brancher();
    const int avant = grille.model() ? grille.currentIndex().row() : -1;
    const QStringList textes = avant >= 0 ? Textes(*grille.model(), avant) : QStringList();
    remplir();
    const QAbstractItemModel* modele = grille.model();
    const int nombre = modele ? modele->rowCount() : 0;
    if (nombre == 0)
        return;
    int ligne = avant < 0 ? 0 : std::min(avant, nombre - 1);
    for (int l = 0; avant >= 0 && l < nombre; ++l)
        if (Textes(*modele, l) == textes) {
            ligne = l;
            break;
        }
    Aller(grille, ligne);
}
