/*
 * Shows the saved import templates in a grid and lets the user sort, rename, delete, load or
 * launch one. Relire is the one place that fills the grid: it reads the rows of
 * Ent_Formats_Imports flagged as Modele and hangs each template's id on its name cell, where the
 * other actions find it. Renaming and deleting write to the database and then read the list again,
 * so the grid follows what is stored. Loading turns the current id into a SourceModeleImport and
 * hands it to the import wizard, which replays it; launching does the same and then starts the
 * wizard's import.
 */
#include "recipients/ui/TfModelesImport.h"
#include "shell/ApplicationEmail.h"

#include "core/BoiteMessage.h"
#include "database/CompteursIdentifiants.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/Requete.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "database/regles/ReglesSuivis.h"
#include "recipients/ModelesImport.h"
#include "recipients/ui/TfImportTable.h"
#include "shell/Dbgridutils.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

// Logical column numbers of the grid. They also index ChampsColonnes, so both must keep the same
// order, and ColonneDate must stay last because it is the upper bound in dbgListeImportTitleClick.
enum Colonne
{
    ColonneNom,
    ColonneBase,
    ColonneDate
};

const char* const ChampsColonnes[] = {"Nom Modele", "Type De Base", "DateModif"};

// The grid allows editing as a whole, so a column is made read-only cell by cell by removing the
// flag here.
QTableWidgetItem* Cellule(const QString& texte, bool modifiable)
{
    auto* item = new QTableWidgetItem(texte);
    if (!modifiable)
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

TfModelesImport::TfModelesImport(SGBD& sgbd, TfImportTable& assistant, QWidget* proprietaire)
    : QDialog(proprietaire), m_sgbd(sgbd), m_assistant(assistant),
      dbgListeImport(new QTableWidget(0, 3, this))
{
    setObjectName(QStringLiteral("fModelesImport"));
    setWindowTitle(QStringLiteral("Import template"));
    dbgListeImport->setObjectName(QStringLiteral("dbgListeImport"));
    dbgListeImport->setHorizontalHeaderLabels(
        {QStringLiteral("Template name"), QStringLiteral("Database"), QStringLiteral("Date")});
    dbgListeImport->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgListeImport->setSelectionMode(QAbstractItemView::SingleSelection);
    // Editing starts with the edit key or a click on an already selected cell. Double click is
    // left out because it loads the template.
    dbgListeImport->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    // The user sizes and orders the columns; the layout is kept per user (showEvent, hideEvent).
    dbgListeImport->horizontalHeader()->setStretchLastSection(true);
    dbgListeImport->horizontalHeader()->setSectionsMovable(true);
    auto bouton = [this](const char* nom, const QString& texte) {
        auto* b = new QPushButton(texte, this);
        b->setObjectName(QLatin1String(nom));
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then
        // press one while a name is being edited.
        b->setAutoDefault(false);
        return b;
    };
    auto* annuler = bouton("bpAnnuleSaveImport", QStringLiteral("Cancel"));
    auto* charger = bouton("bpChargeImport", QStringLiteral("Load"));
    auto* effacer = bouton("BpEffacer", QStringLiteral("Delete"));
    auto* lancer = bouton("bpLancerImport", QStringLiteral("Import"));
    auto* premier = bouton("bpFirstSauveImport", QStringLiteral("|<"));
    auto* precedent = bouton("bpPriorSauveImport", QStringLiteral("<"));
    auto* suivant = bouton("bpNextSauveImport", QStringLiteral(">"));
    auto* dernier = bouton("bpLastSauveImport", QStringLiteral(">|"));
    auto* navigation = new QHBoxLayout;
    for (QPushButton* b : {premier, precedent, suivant, dernier})
        navigation->addWidget(b);
    navigation->addStretch();
    auto* boutons = new QHBoxLayout;
    for (QPushButton* b : {annuler, effacer, charger, lancer})
        boutons->addWidget(b);
    auto* colonne = new QVBoxLayout(this);
    colonne->addLayout(navigation);
    colonne->addWidget(dbgListeImport);
    colonne->addLayout(boutons);
    resize(520, 360);
    ConnecterGarde(annuler, &QPushButton::clicked, this, &QDialog::reject);
    ConnecterGarde(charger, &QPushButton::clicked, this, &TfModelesImport::bpChargeImportClick);
    ConnecterGarde(effacer, &QPushButton::clicked, this, &TfModelesImport::BpEffacerClick);
    ConnecterGarde(lancer, &QPushButton::clicked, this, &TfModelesImport::bpLancerImportClick);
    ConnecterGarde(premier, &QPushButton::clicked, this, [this] { Deplacer(0); });
    ConnecterGarde(precedent, &QPushButton::clicked, this,
                   [this] { Deplacer(dbgListeImport->currentRow() - 1); });
    ConnecterGarde(suivant, &QPushButton::clicked, this,
                   [this] { Deplacer(dbgListeImport->currentRow() + 1); });
    ConnecterGarde(dernier, &QPushButton::clicked, this,
                   [this] { Deplacer(dbgListeImport->rowCount() - 1); });
    // A double click on a title sorts (the header's own signal); on a cell it loads.
    ConnecterGarde(dbgListeImport, &QTableWidget::cellDoubleClicked, this,
                   &TfModelesImport::bpChargeImportClick);
    ConnecterGarde(dbgListeImport->horizontalHeader(), &QHeaderView::sectionClicked, this,
                   &TfModelesImport::dbgListeImportTitleClick);
    // Connected before the first fill, so the cells FormShow inserts already raise itemChanged;
    // m_remplissage is what keeps them from being taken for renames.
    connect(dbgListeImport, &QTableWidget::itemChanged, this, &TfModelesImport::Renommer);
    FormShow();
}

void TfModelesImport::FormShow()
{
    Relire(QStringLiteral("[Nom Modele]"));
}

void TfModelesImport::showEvent(QShowEvent* evenement)
{
    QDialog::showEvent(evenement);
    // Titles and values whole until the user's own layout says otherwise.
    AjusterColonnesAuContenu(*dbgListeImport);
    ChargerColonnesGrille(*dbgListeImport);
}

void TfModelesImport::hideEvent(QHideEvent* evenement)
{
    QString erreur;
    if (!SauverColonnesGrille(*dbgListeImport, &erreur))
        qWarning().noquote() << erreur;
    QDialog::hideEvent(evenement);
}

// Rebuilds the grid in the given order and keeps the same template current, wherever it now
// stands. The order text goes into the SQL as it is, so it must be a bracketed column name, with
// DESC if wanted, and never user input.
void TfModelesImport::Relire(const QString& ordre)
{
    m_ordre = ordre;
    // Must be read before the rows are cleared, since the id lives in the cells about to be
    // destroyed.
    const int courant = IndiceCourant();
    // Stays set until the end of the fill: each name cell inserted raises itemChanged, which would
    // otherwise send Renommer to the database and back into Relire.
    m_remplissage = true;
    dbgListeImport->setRowCount(0);
    try {
        RequeteLiberee r(m_sgbd.OuvrirRequeteFormat(
            "select [Indice Import], [Nom Modele], [Type De Base], DateModif from Ent_Formats_Imports "
            "where Modele=%d order by  %s",
            m_sgbd.ValeurVrai(), ordre));
        for (; !r->Eof(); r->Suivant()) {
            const int ligne = dbgListeImport->rowCount();
            dbgListeImport->insertRow(ligne);
            auto* nom = Cellule(r->Texte(1), true);
            // The id is kept on the name cell only; IndiceCourant reads it there whichever column
            // is current.
            nom->setData(Qt::UserRole, r->Valeur(0).toInt());
            dbgListeImport->setItem(ligne, ColonneNom, nom);
            dbgListeImport->setItem(ligne, ColonneBase, Cellule(r->Texte(2), false));
            const QDateTime date = r->Valeur(3).toDateTime();
            // A value that does not convert to a date is shown as its stored text rather than as
            // an empty cell.
            dbgListeImport->setItem(
                ligne, ColonneDate,
                Cellule(date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : r->Texte(3),
                        false));
            if (r->Valeur(0).toInt() == courant)
                dbgListeImport->setCurrentCell(ligne, ColonneNom);
        }
    } catch (const ErreurBaseDeDonnees& e) {
        boiteMessage().erreur(e.Message());
    }
    // Reached when the former template is gone, for instance just deleted, or when none was
    // current: the first row takes over. An empty list keeps no current row.
    if (dbgListeImport->currentRow() < 0 && dbgListeImport->rowCount() > 0)
        dbgListeImport->setCurrentCell(0, ColonneNom);
    m_remplissage = false;
}

// Id of the current template, or -1 when no row is current. Callers test for a negative value
// before using it.
int TfModelesImport::IndiceCourant() const
{
    const int ligne = dbgListeImport->currentRow();
    const QTableWidgetItem* item = ligne >= 0 ? dbgListeImport->item(ligne, ColonneNom) : nullptr;
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

// Rows outside the list are ignored, so the buttons stop at both ends: "<" on row 0 asks for -1
// and nothing moves. On an empty list, "|<" asks for 0 and ">|" for -1, both refused.
void TfModelesImport::Deplacer(int ligne)
{
    if (ligne >= 0 && ligne < dbgListeImport->rowCount())
        dbgListeImport->setCurrentCell(
            ligne, dbgListeImport->currentColumn() < 0 ? 0 : dbgListeImport->currentColumn());
}

// The header gives the logical column, so sorting stays right after the user has moved columns.
// Names and database types sort ascending, dates newest first: column 2 gives "[DateModif] DESC".
void TfModelesImport::dbgListeImportTitleClick(int colonne)
{
    if (colonne < 0 || colonne > ColonneDate)
        return;
    QString ordre = QStringLiteral("[%1]").arg(QLatin1String(ChampsColonnes[colonne]));
    if (colonne == ColonneDate)
        ordre += QStringLiteral(" DESC");
    Relire(ordre);
}

void TfModelesImport::Renommer(QTableWidgetItem* item)
{
    if (m_remplissage || item->column() != ColonneNom)
        return;
    const int indice = item->data(Qt::UserRole).toInt();
    try {
        const QString refus = ReglesSuivis::RefusNomModele(m_sgbd, item->text(), indice);
        if (refus.isEmpty())
            m_sgbd.ExecuterRequeteFormat(
                "update Ent_Formats_Imports set [Nom Modele] = %s where [Indice Import] = %d",
                m_sgbd.FormaterTexteSQL(item->text().trimmed().left(100)), indice);
        else
            boiteMessage().avertissement(refus);
    } catch (const ErreurBaseDeDonnees& e) {
        boiteMessage().erreur(e.Message());
    }
    // The list shows what is stored: a refused name goes back.
    Relire(m_ordre);
}

void TfModelesImport::BpEffacerClick()
{
    if (!boiteMessage().confirmationPerte(QStringLiteral("Do you really want to delete this template")))
        return;
    const int indice = IndiceCourant();
    if (indice < 0)
        return;
    try {
        ModelesImport::Supprimer(m_sgbd, indice);
    } catch (const ErreurBaseDeDonnees& e) {
        boiteMessage().erreur(e.Message());
    }
    // Runs after a failed deletion too, so the list shows what the database really holds.
    Relire(m_ordre);
}

// Reads the current template and has the wizard replay it. False when no row is current, when the
// database fails (the message is already shown), or when the replay does not reach the mapping
// page.
bool TfModelesImport::ChargerModele()
{
    const int indice = IndiceCourant();
    if (indice < 0)
        return false;
    SourceModeleImport source;
    try {
        // The program's own counters are used when they belong to this same database; otherwise a
        // local set serves for this one load.
        CompteursIdentifiants compteursPropres(m_sgbd);
        CompteursIdentifiants& compteurs =
            dmProg && dmProg->Sgbd() == &m_sgbd ? dmProg->Compteurs() : compteursPropres;
        ModelesImport::Charger(m_sgbd, compteurs, indice, m_assistant.IndiceMessage(),
                               m_assistant.TypeImport(), source);
    } catch (const ErreurBaseDeDonnees& e) {
        boiteMessage().erreur(e.Message());
        return false;
    }
    return m_assistant.RejouerModele(source);
}

void TfModelesImport::bpChargeImportClick()
{
    if (IndiceCourant() < 0)
        return;
    ChargerModele();
    accept();
}

void TfModelesImport::bpLancerImportClick()
{
    // The import starts only after a successful replay, since it runs on the settings and mapping
    // the wizard then holds.
    if (IndiceCourant() >= 0 && ChargerModele())
        m_assistant.bpLancerImportPH4Click();
}

void TfModelesImport::keyPressEvent(QKeyEvent* evenement)
{
    // Enter is the name editor's; it never loads nor closes the list.
    if (evenement->key() == Qt::Key_Return || evenement->key() == Qt::Key_Enter) {
        evenement->accept();
        return;
    }
    // Other keys keep the usual dialog handling, so Escape still closes the list.
    QDialog::keyPressEvent(evenement);
}
