/*
 * Shows the recipients with problems in a grid and lets the user correct one, delete one or delete
 * whole categories. Ouvrir puts its query in the shared problem dataset, builds a model over it
 * and ties the grid's current row to the dataset's, from which the handlers then read the
 * recipient to act on. Work on a single recipient ends in ApresCorrection, which refreshes the
 * rows, the count and the owner, while a deletion by category is handed to the owner's callback.
 * OublierProblemesPoste needs the dataset still open, so it has to come before Fermer.
 */
#include "recipients/ui/PanneauProblemesDestinataires.h"
#include "shell/ApplicationEmail.h"

#include "core/BoiteMessage.h"
#include "core/VarGlob.h"
#include "database/EcransDonnees.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBD.h"
#include "database/TacheInstructions.h"
#include "database/TdmProg.h"
#include "database/dataset/DataSet.h"
#include "database/dataset/ModeleTableDonnees.h"
#include "recipients/ProblemesDestinataires.h"
#include "recipients/VerificationDestinataires.h"
#include "recipients/ui/DelegueCaseACocher.h"
#include "shell/BpRollover.h"
#include "shell/Dbgridutils.h"
#include "shell/DialogueSaisie.h"
#include "shell/EmplacementImage.h"
#include "shell/LigneCourante.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTableView>

namespace {

// The dataset belongs to dmProg, not to the panel: each panel works on this same one, so Ouvrir
// replaces its query and Fermer closes it for any other reader too.
DataSet& Problemes()
{
    return dmProg->tDestinatairesProb;
}

EmplacementImage* Bouton(QWidget* parent, const QString& nom, const QString& bulle)
{
    auto* b = new EmplacementImage(parent);
    b->setObjectName(nom);
    b->setToolTip(bulle);
    b->setFixedSize(84, 26);
    return b;
}

QCheckBox* CaseACocher(QWidget* parent, const QString& nom, const QString& texte, bool coche)
{
    auto* c = new QCheckBox(texte, parent);
    c->setObjectName(nom);
    c->setChecked(coche);
    return c;
}

} // namespace

PanneauProblemesDestinataires::PanneauProblemesDestinataires(bool avecIncomplets, QWidget* parent)
    : QGroupBox(parent), m_avecIncomplets(avecIncomplets)
{
    setObjectName(QStringLiteral("grpDestinatairesProb"));
    dbgDestinatairesProb = new QTableView(this);
    dbgDestinatairesProb->setObjectName(QStringLiteral("dbgDestinatairesProb"));
    dbgDestinatairesProb->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgDestinatairesProb->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgDestinatairesProb->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgDestinatairesProb->verticalHeader()->hide();
    dbgDestinatairesProb->setMinimumSize(640, 240);
    // These are field names of the query, as in the table of titles in Ouvrir, not the titles
    // displayed: a flag renamed in the query has to be renamed in both places.
    dbgDestinatairesProb->setItemDelegate(new DelegueCaseACocher(
        {QStringLiteral("Incomplet"), QStringLiteral("Invalide"), QStringLiteral("RedList"),
         QStringLiteral("HardBounce"), QStringLiteral("Doublon")},
        *dbgDestinatairesProb));
    // Key presses go to the grid, not to the group box around it; the filter is what lets
    // eventFilter see the Delete key.
    dbgDestinatairesProb->installEventFilter(this);
    bpModification = Bouton(this, QStringLiteral("bpModification"), QStringLiteral("Change data"));
    bpSuppression = Bouton(this, QStringLiteral("bpSuppression"), QStringLiteral("Delete"));
    gbSuppressionEmails = new QGroupBox(QStringLiteral("Delete email adress"), this);
    gbSuppressionEmails->setObjectName(QStringLiteral("gbSuppressionEmails"));
    cbDoublons =
        CaseACocher(gbSuppressionEmails, QStringLiteral("cbDoublons"), QStringLiteral("Duplicates"), true);
    // The one category not ticked at the start: invalid addresses go only when the user asks for
    // it.
    cbInvalide =
        CaseACocher(gbSuppressionEmails, QStringLiteral("cbInvalide"), QStringLiteral("Invalids"), false);
    cbListeRouge =
        CaseACocher(gbSuppressionEmails, QStringLiteral("cbListeRouge"), QStringLiteral("In red list"), true);
    cbNPAI = CaseACocher(gbSuppressionEmails, QStringLiteral("cbNPAI"), QStringLiteral("Bounces"), true);
    bpSuppressionMultiple =
        Bouton(gbSuppressionEmails, QStringLiteral("bpSuppressionMultiple"), QStringLiteral("Delete"));

    auto* categories = new QHBoxLayout(gbSuppressionEmails);
    for (QWidget* w : std::initializer_list<QWidget*>{cbDoublons, cbInvalide, cbListeRouge, cbNPAI})
        categories->addWidget(w);
    categories->addStretch();
    categories->addWidget(bpSuppressionMultiple);
    auto* groupe = new QGridLayout(this);
    groupe->addWidget(dbgDestinatairesProb, 0, 0, 1, 3);
    groupe->addWidget(bpModification, 1, 0);
    groupe->addWidget(bpSuppression, 1, 1);
    // The empty third column takes the spare width, which keeps both buttons together on the left.
    groupe->setColumnStretch(2, 1);
    groupe->addWidget(gbSuppressionEmails, 2, 0, 1, 3);

    // Turns a handler into a slot that runs it through DialogueSaisie::Proteger. Both lambdas copy
    // the member pointer: the slot runs after the constructor has returned, when a reference to
    // `action` would dangle.
    const auto proteger = [this](void (PanneauProblemesDestinataires::*action)()) {
        return [this, action] { DialogueSaisie::Proteger([this, action] { (this->*action)(); }); };
    };
    ConnecterGarde(bpModification, &EmplacementImage::clic, this,
                   proteger(&PanneauProblemesDestinataires::bpModificationClick));
    // A double click gets here even while the correction button is hidden, so the handler tests
    // modifierDestinataire itself.
    ConnecterGarde(dbgDestinatairesProb, &QTableView::doubleClicked, this,
                   proteger(&PanneauProblemesDestinataires::bpModificationClick));
    ConnecterGarde(bpSuppression, &EmplacementImage::clic, this,
                   proteger(&PanneauProblemesDestinataires::bpSuppressionClick));
    ConnecterGarde(bpSuppressionMultiple, &EmplacementImage::clic, this,
                   proteger(&PanneauProblemesDestinataires::bpSuppressionMultipleClick));
}

// Members are destroyed before QObject deletes the child widgets, so m_modele would go while the
// grid still exists.
PanneauProblemesDestinataires::~PanneauProblemesDestinataires()
{
    // The grid lets go of the model before it goes.
    ChangerModeleGrille(*dbgDestinatairesProb, nullptr);
}

void PanneauProblemesDestinataires::ConstruireBoutons(std::vector<std::unique_ptr<BpRollover>>& liste)
{
    liste.push_back(std::make_unique<BpRollover>(bpModification, QStringLiteral("Btn_change_off"),
                                                 QStringLiteral("Btn_change_on")));
    liste.push_back(std::make_unique<BpRollover>(bpSuppression, QStringLiteral("Btn_delete_off"),
                                                 QStringLiteral("Btn_delete_on")));
    liste.push_back(std::make_unique<BpRollover>(bpSuppressionMultiple, QStringLiteral("Btn_delete_off"),
                                                 QStringLiteral("Btn_delete_on")));
}

// Built anew at each call, from the message and workstation indexes current at that moment, so
// nothing has to be updated when another message is opened.
ProblemesDestinataires PanneauProblemesDestinataires::ProblemesPoste() const
{
    return ProblemesDestinataires(*sgbd, varGlob().IndiceMessage, varGlob().DonnerIndicePoste());
}

void PanneauProblemesDestinataires::Ouvrir()
{
    DataSet& problemes = Problemes();
    // Taken down from the outside in: the grid leaves the model, the model leaves the dataset, and
    // only then does the dataset close and change its query. This also makes a second Ouvrir
    // without Fermer start from a clean state.
    ChangerModeleGrille(*dbgDestinatairesProb, nullptr);
    m_modele.reset();
    problemes.Close();
    problemes.SetSQL(ProblemesPoste().RequeteGrille(m_avecIncomplets));
    // A recipient deleted meanwhile reads null in the join: the problem row's own key finds it.
    problemes.SetKeyFields({QStringLiteral("IdEmail")});
    // The grid only displays: corrections and deletions go through ProblemesDestinataires, and
    // Refresh brings their result back.
    problemes.SetReadOnly(true);
    problemes.Open();
    // The keys and the first domain column are not the user's business here.
    bool domaineCache = false;
    for (int i = 0; i < problemes.FieldCount(); ++i) {
        ChampDonnees& champ = problemes.Field(i);
        const QString& nom = champ.Name();
        const bool cle = nom == QLatin1String("IdEmail") || nom == QLatin1String("Indice Auto") ||
                         nom == QLatin1String("Indice Message") || nom == QLatin1String("Indice Import") ||
                         nom == QLatin1String(ProblemesDestinataires::ColonneOrdreGrille);
        // Only the first field named Domaine is hidden. With two of them in the query, the first
        // sets domaineCache and the second, finding it set, stays visible.
        const bool domaine = !domaineCache && nom == QLatin1String("Domaine");
        domaineCache = domaineCache || domaine;
        champ.Visible = !cle && !domaine;
    }
    const std::pair<const char*, const char*> titres[] = {{"Incomplet", "Incomplete"},
                                                          {"Invalide", "Wrong adresse"},
                                                          {"RedList", "Remove List"},
                                                          {"HardBounce", "Bounces"},
                                                          {"Doublon", "Duplicate"}};
    // A flag the query does not return is skipped, so the same table serves with and without the
    // incomplete column.
    for (const auto& [champ, titre] : titres)
        if (ChampDonnees* c = problemes.FindField(QLatin1String(champ)))
            c->DisplayLabel = QLatin1String(titre);
    m_modele = std::make_unique<ModeleTableDonnees>(problemes);
    // 10^5 problems and more: counting them and reading the rows the columns are measured on
    // held the window for a third of a second; they come from a connection of their own.
    m_modele->DefinirChargementEnFond(true);
    AfficherErreursGrille(*m_modele);
    ChangerModeleGrille(*dbgDestinatairesProb, m_modele.get());
    // The grid's current row is the dataset's, as the handlers read it.
    LigneCourante::Suivre(*dbgDestinatairesProb, problemes);
    // Decided at each opening, so the owner has to set modifierDestinataire before calling Ouvrir
    // for the button to appear.
    bpModification->setVisible(static_cast<bool>(modifierDestinataire));
}

void PanneauProblemesDestinataires::Fermer()
{
    ChangerModeleGrille(*dbgDestinatairesProb, nullptr);
    m_modele.reset();
    Problemes().Close();
}

// Does nothing once the dataset is closed or when it has no row. The row count comes from the
// model, which Fermer destroys.
void PanneauProblemesDestinataires::OublierProblemesPoste()
{
    // Below this, the deletion takes less time than the progress dialog's showing.
    constexpr int seuilTache = 5000;
    DataSet& problemes = Problemes();
    if (!problemes.Active() || problemes.IsEmpty())
        return;
    ProblemesDestinataires poste = ProblemesPoste();
    // With 4999 rows the deletion runs directly; with 5000 it becomes a task, provided a launcher
    // is defined. Without a model or a launcher it is direct whatever the count.
    if (!m_modele || m_modele->rowCount() < seuilTache || !TacheInstructions::LanceurDefini()) {
        poste.SupprimerProblemesPoste();
        return;
    }
    // The task gets its own copy of the text and does not touch `poste` or the panel from another
    // thread.
    const QString sql = poste.RequeteSuppressionPoste();
    TacheInstructions tache(*sgbd, [sql](TacheInstructions::Contexte& contexte) { contexte.Executer(sql); });
    tache.Lancer(QStringLiteral("Clearing the list of problems"));
    // Only a failure is thrown; a cancelled task returns normally.
    if (tache.Resultat() == TacheInstructions::Issue::Echouee)
        throw ErreurBaseDeDonnees(tache.TexteIssue(QStringLiteral("The clearing of the list of problems")));
}

// The handlers take any negative result as "no recipient" and stop there, so a closed dataset, an
// empty one and a grid without a current row all end the same way.
int PanneauProblemesDestinataires::IdEmailCourant() const
{
    DataSet& problemes = Problemes();
    if (!problemes.Active() || problemes.IsEmpty() || problemes.CurrentRow() < 0)
        return -1;
    return static_cast<int>(problemes.FieldByName(QStringLiteral("IdEmail")).AsInteger());
}

// The refresh comes first, so that the owner's callback finds the grid's dataset up to date. The
// label and the callback are both optional; calling an empty std::function would throw.
void PanneauProblemesDestinataires::ApresCorrection()
{
    Problemes().Refresh();
    if (nombreDestinataires)
        nombreDestinataires->setText(
            QString::number(VerificationDestinataires(*sgbd, dmProg->sqlConnectionTachePrincipale,
                                                      VerificationDestinataires::ParametresMessageOuvert())
                                .CompterDestinataires()));
    if (apresCorrection)
        apresCorrection();
}

void PanneauProblemesDestinataires::bpSuppressionClick()
{
    // The key is read before the deletion, since the refresh in ApresCorrection may move the
    // current row to another recipient.
    const int id = IdEmailCourant();
    if (id < 0)
        return;
    ProblemesPoste().SupprimerDestinataire(id);
    EcransDonnees::courant().MajOngletDestinataires();
    ApresCorrection();
}

// Corrects the current recipient through the owner's editor. The problem row is dropped only when
// the editor reports a change; a cancelled edit leaves the grid as it was.
void PanneauProblemesDestinataires::bpModificationClick()
{
    const int id = IdEmailCourant();
    if (id < 0 || !modifierDestinataire)
        return;
    const QString adresse = Problemes().FieldByName(QStringLiteral("Email")).AsString();
    // The recipient dataset stands on the same recipient (key and address) for the editor.
    DataSet& destinataires = dmProg->tDestinataires;
    // Both key and address must match. If the recipient was deleted or its address changed since
    // the check, nothing is found and the editor does not open on another row.
    if (!destinataires.Active() ||
        !destinataires.Locate({QStringLiteral("Indice Auto"), QStringLiteral("Email")}, {id, adresse}))
        return;
    if (!modifierDestinataire())
        return;
    ProblemesPoste().OublierProbleme(id);
    ApresCorrection();
}

void PanneauProblemesDestinataires::bpSuppressionMultipleClick()
{
    DataSet& problemes = Problemes();
    if (!problemes.Active() || problemes.IsEmpty() || !supprimerCategories)
        return;
    // The categories come in another order here than in supprimerCategories: invalid, red list,
    // bounces, duplicates for the question, but duplicates first for the deletion. All are plain
    // bool, so the compiler would not notice a swap.
    const QString question = ProblemesDestinataires::QuestionSuppression(
        cbInvalide->isChecked(), cbListeRouge->isChecked(), cbNPAI->isChecked(), cbDoublons->isChecked());
    // An empty question means there is nothing to confirm, and nothing is deleted.
    if (question.isEmpty() || !boiteMessage().confirmationPerte(
                                  question, BoiteMessage::Oui | BoiteMessage::Non, QStringLiteral("Info")))
        return;
    // ApresCorrection is not called on this path: bringing the grid and the count up to date is
    // left to the owner's scan.
    supprimerCategories(cbDoublons->isChecked(), cbInvalide->isChecked(), cbListeRouge->isChecked(),
                        cbNPAI->isChecked());
    // The recipient tab counts what is left at once, not when the dialog closes.
    EcransDonnees::courant().MajOngletDestinataires();
}

bool PanneauProblemesDestinataires::eventFilter(QObject* objet, QEvent* evenement)
{
    // The event type is tested before the cast, which is valid for key events only.
    if (objet == dbgDestinatairesProb && evenement->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(evenement)->key() == Qt::Key_Delete) {
        DialogueSaisie::Proteger([this] { bpSuppressionClick(); });
        // The key is consumed even when no row was current, so the grid never handles Delete
        // itself.
        return true;
    }
    return QGroupBox::eventFilter(objet, evenement);
}
