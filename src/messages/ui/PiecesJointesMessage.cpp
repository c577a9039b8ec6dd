/*
 * Gives the user a grid of a message's attached files, with buttons to add, change, remove, view
 * and step through them. The grid, the buttons and the writes share one dataset,
 * dmProg->tPiecesJointes, and act on its current row. Demarrer ties the grid to that dataset once,
 * and Rouvrir reads the rows again and sets the columns up. Adding and changing both pass through
 * SaisirPieceJointe, which runs the dialog, and EcrirePieceJointe, which fills and posts the row.
 * The host's callbacks in m_hote decide whether an add, a change or a removal may go on.
 */
#include "messages/ui/PiecesJointesMessage.h"

#include "core/BoiteMessage.h"
#include "core/FileUtils.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/TdmProg.h"
#include "database/dataset/Abandon.h"
#include "database/dataset/ModeleTableDonnees.h"
#include "messages/ui/ControlesPage.h"
#include "messages/ui/DelegueBoutonCellule.h"
#include "messages/ui/TfAjoutPieceJointe.h"
#include "messages/ui/TfPrevisu.h"
#include "shell/ApplicationEmail.h"
#include "shell/Dbgridutils.h"
#include "shell/DialogueSaisie.h"
#include "shell/LigneCourante.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QTableView>
#include <QVBoxLayout>

#include <utility>

PiecesJointesMessage::PiecesJointesMessage(Hote hote, QWidget* parent)
    : QWidget(parent), m_hote(std::move(hote))
{
    setObjectName(QStringLiteral("TabSheet4"));
    auto* disposition = new QVBoxLayout(this);
    dbgPiecesJointes = Nommer(new QTableView, QStringLiteral("dbgPiecesJointes"));
    dbgPiecesJointes->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgPiecesJointes->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgPiecesJointes->installEventFilter(this);
    m_boutonPieces = new DelegueBoutonCellule(dbgPiecesJointes);
    // The clicked row is made current first, because the edit works on the dataset's row, which
    // follows the grid's current one once Demarrer has run.
    ConnecterGarde(m_boutonPieces, &DelegueBoutonCellule::clic, this, [this](const QModelIndex& index) {
        dbgPiecesJointes->setCurrentIndex(index);
        dbgPiecesJointesEditButtonClick();
    });
    disposition->addWidget(dbgPiecesJointes, 1);
    auto* ligne = new QHBoxLayout;
    bpAjoutPieceJointe = BoutonNomme(QStringLiteral("bpAjoutPieceJointe"), QStringLiteral("Add"),
                                     QStringLiteral("Attach file"));
    bpModifPieceJointe = BoutonNomme(QStringLiteral("bpModifPieceJointe"), QStringLiteral("Change"),
                                     QStringLiteral("Change selected attached file"));
    bpSupprPieceJointe = BoutonNomme(QStringLiteral("bpSupprPieceJointe"), QStringLiteral("Remove"),
                                     QStringLiteral("Remove selected attached file"));
    bpApercu2 = BoutonNomme(QStringLiteral("bpApercu2"), QStringLiteral("View"), QStringLiteral("View"));
    for (QPushButton* bouton : {bpAjoutPieceJointe, bpModifPieceJointe, bpSupprPieceJointe})
        ligne->addWidget(bouton);
    const QList<std::pair<QString, QString>> navigation = {
        {QStringLiteral("bpFirstPieceJointe"), QStringLiteral("First")},
        {QStringLiteral("bpPriorPieceJointe"), QStringLiteral("Previous")},
        {QStringLiteral("bpNextPieceJointe"), QStringLiteral("Next")},
        {QStringLiteral("bpLastPieceJointe"), QStringLiteral("End")}};
    // The index ties the three together: 0 to 3 picks the name, the sign and the move given to
    // TfPrevisu::Deplacer, so i = 2 is "Next", shown as ">". Reordering one list means reordering
    // the others.
    for (int i = 0; i < navigation.size(); ++i) {
        auto* bouton =
            BoutonNomme(navigation[i].first, QStringList{"|<", "<", ">", ">|"}.at(i), navigation[i].second);
        ligne->addWidget(bouton);
        ConnecterGarde(bouton, &QPushButton::clicked, this,
                       [i] { TfPrevisu::Deplacer(dmProg->tPiecesJointes, i); });
    }
    ligne->addStretch(1);
    ligne->addWidget(bpApercu2);
    disposition->addLayout(ligne);
    ConnecterGarde(bpAjoutPieceJointe, &QPushButton::clicked, this,
                   &PiecesJointesMessage::bpAjoutPieceJointeClick);
    ConnecterGarde(bpModifPieceJointe, &QPushButton::clicked, this,
                   &PiecesJointesMessage::bpModifPieceJointeClick);
    ConnecterGarde(bpSupprPieceJointe, &QPushButton::clicked, this,
                   &PiecesJointesMessage::bpSupprPieceJointeClick);
    ConnecterGarde(dbgPiecesJointes, &QTableView::doubleClicked, this,
                   &PiecesJointesMessage::dbgPiecesJointesEditButtonClick);
    // Passes false for `fusionne`, so a name holding "[" gets a message instead of being opened.
    ConnecterGarde(bpApercu2, &QPushButton::clicked, this, [] {
        DataSet& pieces = dmProg->tPiecesJointes;
        if (pieces.Active() && !pieces.IsEmpty())
            Ouvrir(pieces.FieldByName(QStringLiteral("Attachment")).AsString(), false);
    });
    // Returns the composed path, or an empty string when the dialog is not accepted. The dialog
    // takes m_ecriturePieceJointe as its save action, so SaisirPieceJointe must set that before
    // calling this.
    saisirPieceJointe = [this](const QString& texte) {
        TfAjoutPieceJointe dialogue(this);
        dialogue.DecomposerChemin(texte);
        dialogue.enregistrer = m_ecriturePieceJointe;
        return dialogue.exec() == QDialog::Accepted ? dialogue.ComposerChemin() : QString();
    };
}

void PiecesJointesMessage::Demarrer()
{
    // A later call does nothing, so the grid keeps a single model and a single link to the
    // dataset's row.
    if (m_modelePieces)
        return;
    m_modelePieces = new ModeleTableDonnees(dmProg->tPiecesJointes, this);
    ChangerModeleGrille(*dbgPiecesJointes, m_modelePieces);
    AfficherErreursGrille(*m_modelePieces);
    // Change and Remove act on the dataset's row: the one the user sees current.
    LigneCourante::Suivre(*dbgPiecesJointes, dmProg->tPiecesJointes);
}

// Delete on the grid takes the same path as the Remove button, confirmation included, and true
// keeps the key from the grid.
bool PiecesJointesMessage::eventFilter(QObject* objet, QEvent* evenement)
{
    if (objet == dbgPiecesJointes && evenement->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(evenement)->key() == Qt::Key_Delete) {
        // While a cell is edited its editor has the key: the row stays.
        bpSupprPieceJointeClick();
        return true;
    }
    return QWidget::eventFilter(objet, evenement);
}

// Before Demarrer has made the model, only the dataset is reopened; the columns are set up by a
// call made after it.
void PiecesJointesMessage::Rouvrir()
{
    dmProg->tPiecesJointes.Close();
    dmProg->tPiecesJointes.Open();
    if (!m_modelePieces)
        return;
    dbgPiecesJointes->setColumnHidden(0, true);
    for (int colonne = 0; colonne < m_modelePieces->columnCount(); ++colonne) {
        ChampDonnees* champ = m_modelePieces->Champ(colonne);
        // A column without a field gets an empty name and so is hidden. It also matches neither
        // branch below, which is why `champ` can be used there without a test.
        const QString nom = champ ? champ->Name() : QString();
        dbgPiecesJointes->setColumnHidden(colonne, nom != QStringLiteral("Attachment") &&
                                                       nom != QStringLiteral("Taille"));
        if (nom == QStringLiteral("Attachment")) {
            champ->DisplayLabel = QStringLiteral("Attached files");
            dbgPiecesJointes->setItemDelegateForColumn(colonne, m_boutonPieces);
        } else if (nom == QStringLiteral("Taille")) {
            champ->DisplayLabel = QStringLiteral("Size");
        }
    }
    // The labels were changed on the fields, behind the model's back, so the header is told to
    // read them again. With no columns the last section would be -1, hence the test.
    if (m_modelePieces->columnCount() > 0)
        Q_EMIT m_modelePieces->headerDataChanged(Qt::Horizontal, 0, m_modelePieces->columnCount() - 1);
    dbgPiecesJointes->horizontalHeader()->setStretchLastSection(false);
    dbgPiecesJointes->setColumnWidth(1, 520);
}

// The host is asked about refuseListeEnvoi only when a message is open.
void PiecesJointesMessage::bpAjoutPieceJointeClick()
{
    if (!m_hote.messageOuvert() || m_hote.refuseListeEnvoi())
        return;
    SaisirPieceJointe(true, QString());
}

void PiecesJointesMessage::bpModifPieceJointeClick()
{
    DataSet& pieces = dmProg->tPiecesJointes;
    if (!m_hote.messageOuvert() || !pieces.Active() || pieces.IsEmpty() || m_hote.refuseListeEnvoi())
        return;
    SaisirPieceJointe(false, pieces.FieldByName(QStringLiteral("Attachment")).AsString());
}

// The dialog saves the attachment with its OK, so that a refused write leaves it open with the text.
void PiecesJointesMessage::SaisirPieceJointe(bool nouvelle, const QString& texte)
{
    // Set by the dialog's save action. If a first OK is refused and a second accepted, it ends
    // true and the text is not written again below.
    bool ecrite = false;
    m_ecriturePieceJointe = [this, nouvelle, &ecrite](const QString& compose) {
        return ecrite = EcrirePieceJointe(nouvelle, compose);
    };
    // The save action holds a reference to the local `ecrite`, so it must not outlive this call,
    // even when an exception leaves it.
    const auto oublier = qScopeGuard([this] { m_ecriturePieceJointe = nullptr; });
    const QString saisi = saisirPieceJointe(texte);
    // Covers a saisirPieceJointe that returns a text without having called the save action.
    if (!ecrite && !saisi.isEmpty())
        EcrirePieceJointe(nouvelle, saisi);
    // A refused write followed by Cancel in the dialog leaves the row in edit or insert; it is
    // dropped here so that the dataset does not keep a half-made row.
    DataSet& pieces = dmProg->tPiecesJointes;
    if (pieces.CurrentState() == DataSet::State::Edit || pieces.CurrentState() == DataSet::State::Insert)
        pieces.Cancel();
}

bool PiecesJointesMessage::EcrirePieceJointe(bool nouvelle, const QString& texte)
{
    DataSet& pieces = dmProg->tPiecesJointes;
    return DialogueSaisie::Poster(pieces, QStringLiteral("The attached file"), nullptr, [&] {
        // After a refused write the row is still in edit: OK writes it again.
        if (nouvelle && pieces.CurrentState() != DataSet::State::Insert) {
            // A new row carries the "Indice Message" of the current message, which attaches it to
            // that message. On a second OK the state is already Insert, so no second row is
            // appended and only the text is set again.
            pieces.Append();
            pieces.FieldByName(QStringLiteral("Indice Message"))
                .SetValue(dmProg->tMessages.FieldByName(QStringLiteral("Indice Message")).Value());
        } else if (!nouvelle && pieces.CurrentState() != DataSet::State::Edit) {
            pieces.Edit();
        }
        pieces.FieldByName(QStringLiteral("Attachment")).SetAsString(texte);
    });
}

void PiecesJointesMessage::bpSupprPieceJointeClick()
{
    DataSet& pieces = dmProg->tPiecesJointes;
    if (!m_hote.messageOuvert() || !pieces.Active())
        return;
    // Refreshed before the emptiness test and before the name is read, so that the question names
    // the row as it stands now.
    pieces.Refresh();
    if (pieces.IsEmpty() || m_hote.refuseListeEnvoi())
        return;
    const QString texte = pieces.FieldByName(QStringLiteral("Attachment")).AsString();
    if (!boiteMessage().confirmationPerte(
            QStringLiteral("Do you confirm suppression of attached file\n%1 ?").arg(texte)))
        return;
    // Both failures end here as messages, which matters because the Delete key calls this straight
    // from eventFilter.
    try {
        pieces.Delete();
    } catch (const ErreurBaseDeDonnees& erreur) {
        boiteMessage().erreur(erreur.Message());
    } catch (const Abandon& abandon) {
        ApplicationEmail::SignalerAbandon(abandon);
    }
}

// With no row to change, the click becomes an add.
void PiecesJointesMessage::dbgPiecesJointesEditButtonClick()
{
    DataSet& pieces = dmProg->tPiecesJointes;
    if (!m_hote.messageOuvert() || m_hote.refuseListeEnvoi())
        return;
    if (!pieces.Active() || pieces.IsEmpty()) {
        bpAjoutPieceJointeClick();
        return;
    }
    // Pending changes are posted first, since SaisirPieceJointe ends by cancelling a row still in
    // edit and would lose them.
    if (pieces.CurrentState() != DataSet::State::Browse)
        pieces.Post();
    bpModifPieceJointeClick();
}

// A blank text is ignored silently. The bracket test comes before the file test, so "[x].pdf" with
// `fusionne` false is sent to the preview section rather than reported as not found; with true it
// goes on to the file test.
void PiecesJointesMessage::Ouvrir(const QString& texte, bool fusionne)
{
    if (texte.trimmed().isEmpty())
        return;
    if (texte.contains(QLatin1Char('[')) && !fusionne) {
        boiteMessage().information(
            QStringLiteral("Not visible in this section, refer to the preview section"));
        return;
    }
    // A folder fails this test as a missing file does.
    if (!QFileInfo(texte).isFile()) {
        boiteMessage().information(QStringLiteral("Attached file not founded"));
        return;
    }
    // The file is there: the user learns why it did not open, not that it is missing.
    if (!OuvrirAvecShell(texte))
        boiteMessage().information(QStringLiteral("Unable to open the attached file") + QLatin1Char('\n') +
                                   texte + QLatin1Char('\n') + RaisonOuvertureRefusee(texte));
}
