/*
 * Edits the main settings of a message on the current row of the dataset it receives, through two
 * routes. Seven controls are bound to their columns by LiaisonChamps; the sender, the two opt-out
 * texts and the encoding are loaded by FormShow and written back by ValiderSaisie. FormShow must
 * therefore run before ValiderSaisie, or the empty controls would overwrite those columns. The
 * HTML and text boxes decide which option rows are visible, and the unsubscribe address is
 * normalised when its field loses the focus.
 */
#include "messages/ui/TfAjoutMessage.h"
#include "shell/ApplicationEmail.h"

#include "core/BoiteMessage.h"
#include "core/Utils.h"
#include "core/UtilsInternet.h"
#include "core/VarGlob.h"
#include "database/Stockage.h"
#include "database/dataset/ChampDonnees.h"
#include "database/dataset/DataSet.h"
#include "database/regles/ReglesDossiersMessages.h"
#include "shell/EmplacementImage.h"
#include "shell/Ihm.h"
#include "shell/LiaisonChamps.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

const QString TfAjoutMessage::TexteAucunCorps = QStringLiteral("Select text or HTML message");
const QString TfAjoutMessage::TexteNomVide = QStringLiteral("Message title is empty");
const QString TfAjoutMessage::TexteAdresseInvalide = QStringLiteral("Invalid email");

namespace {

QLabel* Libelle(QWidget* parent, const char* nom)
{
    auto* libelle = new QLabel(parent);
    libelle->setObjectName(QString::fromLatin1(nom));
    return libelle;
}

// The Qt parent owns the control and deletes it with the dialog, so the members are plain
// pointers.
template <typename T> T* Controle(QWidget* parent, const char* nom)
{
    auto* controle = new T(parent);
    controle->setObjectName(QString::fromLatin1(nom));
    return controle;
}

} // namespace

TfAjoutMessage::TfAjoutMessage(DataSet& messages, QWidget* proprietaire)
    : DialogueSaisie(proprietaire), m_messages(messages)
{
    setObjectName(QStringLiteral("fAjoutMessage"));
    setWindowTitle(QStringLiteral("Add a new message"));
    bpValid->setObjectName(QStringLiteral("bpValidMessage"));
    bpAbandon->setObjectName(QStringLiteral("bpCancelAjoutMessage"));
    affTitre = Libelle(this, "affTitre");
    affMessageHTML = Libelle(this, "affMessageHTML");
    affMessageTexte = Libelle(this, "affMessageTexte");
    affAdresseEmailReponse = Libelle(this, "affAdresseEmailReponse");
    affNomExpediteur = Libelle(this, "affNomExpediteur");
    affBaliseDesabonnementHTML = Libelle(this, "affBaliseDesabonnementHTML");
    affTexteDesabonnementMessageTexte = Libelle(this, "affTexteDesabonnementMessageTexte");
    affSeulMsgText = Libelle(this, "affSeulMsgText");
    affPageWebDesabo = Libelle(this, "affPageWebDesabo");
    affEncodage = Libelle(this, "affEncodage");
    affTrackingLiens = Libelle(this, "affTrackingLiens");
    affTrackingLecture = Libelle(this, "affTrackingLecture");
    affPasDeTrackingPourMsgTexte = Libelle(this, "affPasDeTrackingPourMsgTexte");
    editMessage = Controle<QLineEdit>(this, "editMessage");
    editMessage->setMaxLength(100);
    cbMessageHTML = Controle<QCheckBox>(this, "cbMessageHTML");
    cbMessageTexte = Controle<QCheckBox>(this, "cbMessageTexte");
    editEmailReponse = Controle<QLineEdit>(this, "editEmailReponse");
    cbTrackingLiens = Controle<QCheckBox>(this, "cbTrackingLiens");
    cbTrackingLecture = Controle<QCheckBox>(this, "cbTrackingLecture");
    edURLDesabonnement = Controle<QLineEdit>(this, "edURLDesabonnement");
    edNomExpediteur = Controle<QLineEdit>(this, "edNomExpediteur");
    editBaliseDesabonnementHtml = Controle<QLineEdit>(this, "editBaliseDesabonnementHtml");
    editTexteDesabonnement = Controle<QPlainTextEdit>(this, "editTexteDesabonnement");
    editTexteDesabonnement->setFixedHeight(60);
    cbEncodage = Controle<QComboBox>(this, "cbEncodage");
    // Shown nowhere: the message page sets the charset.
    cbEncodage->hide();
    affEncodage->hide();
    for (QWidget* cle : {static_cast<QWidget*>(editMessage), static_cast<QWidget*>(cbMessageHTML),
                         static_cast<QWidget*>(cbMessageTexte), static_cast<QWidget*>(cbTrackingLiens),
                         static_cast<QWidget*>(cbTrackingLecture)})
        SuivreClavier(cle);
    // Lets eventFilter see this field lose the focus, the moment at which its address is
    // normalised.
    edURLDesabonnement->installEventFilter(this);

    auto* grille = new QGridLayout;
    int ligne = 0;
    // Fills one grid row per call; ligne is captured by reference, so the order of the calls is
    // the order on screen. The seventh call, for the opt-out text, lands on row 6 with its note in
    // column 2.
    const auto rangee = [&](QLabel* libelle, QWidget* controle, QWidget* suite = nullptr) {
        grille->addWidget(libelle, ligne, 0);
        grille->addWidget(controle, ligne, 1);
        if (suite)
            grille->addWidget(suite, ligne, 2);
        ++ligne;
    };
    rangee(affTitre, editMessage);
    rangee(affMessageHTML, cbMessageHTML);
    rangee(affMessageTexte, cbMessageTexte);
    rangee(affAdresseEmailReponse, editEmailReponse);
    rangee(affNomExpediteur, edNomExpediteur);
    rangee(affBaliseDesabonnementHTML, editBaliseDesabonnementHtml);
    rangee(affTexteDesabonnementMessageTexte, editTexteDesabonnement, affSeulMsgText);
    rangee(affPageWebDesabo, edURLDesabonnement);
    rangee(affTrackingLiens, cbTrackingLiens, affPasDeTrackingPourMsgTexte);
    rangee(affTrackingLecture, cbTrackingLecture);
    rangee(affEncodage, cbEncodage);
    grille->setColumnMinimumWidth(1, 320);
    auto* colonne = new QVBoxLayout(this);
    colonne->addLayout(grille);
    colonne->addLayout(LigneBoutons());

    // edNomExpediteur, editBaliseDesabonnementHtml and editTexteDesabonnement are deliberately
    // absent from these bindings: their columns are written through EnUtf7, which ValiderSaisie
    // applies itself. A new control stored that way needs its own lines in both FormShow and
    // ValiderSaisie.
    m_liaison = new LiaisonChamps(messages, this);
    m_liaison->Lier(editMessage, QStringLiteral("Message"));
    m_liaison->Lier(cbMessageHTML, QStringLiteral("Msg HTML"));
    m_liaison->Lier(cbMessageTexte, QStringLiteral("Msg TXT"));
    m_liaison->Lier(editEmailReponse, QStringLiteral("Reply Email"));
    m_liaison->Lier(cbTrackingLiens, QStringLiteral("TrackingLiens"));
    m_liaison->Lier(cbTrackingLecture, QStringLiteral("ReadTracking"));
    m_liaison->Lier(edURLDesabonnement, QStringLiteral("URLWebRemove"));
    // QCheckBox emits clicked for the user's action but not for setChecked, so loading a row does
    // not refresh the options; FormShow calls AfficherOptionsSuivi for that.
    for (QCheckBox* caseACocher : {cbMessageHTML, cbMessageTexte, cbTrackingLiens, cbTrackingLecture})
        ConnecterGarde(caseACocher, &QCheckBox::clicked, this, &TfAjoutMessage::AfficherOptionsSuivi);
    // The rows a box shows or hides keep their place: nothing moves under the mouse.
    for (QWidget* option : OptionsHtml() + OptionsTexte()) {
        // sizePolicy returns a copy, so the changed policy has to be set back on the widget to
        // take effect.
        QSizePolicy politique = option->sizePolicy();
        politique.setRetainSizeWhenHidden(true);
        option->setSizePolicy(politique);
    }
}

// No widget is in both this list and OptionsTexte. One in both would follow the text box alone, as
// AfficherOptionsSuivi goes through that list last.
QList<QWidget*> TfAjoutMessage::OptionsHtml() const
{
    return {affBaliseDesabonnementHTML, editBaliseDesabonnementHtml, affTrackingLiens, cbTrackingLiens,
            affTrackingLecture,         cbTrackingLecture,           affPageWebDesabo, edURLDesabonnement};
}

// affPasDeTrackingPourMsgTexte sits on the link tracking row but follows the text box: with only
// the text message ticked, that row shows the note without its label and check box.
QList<QWidget*> TfAjoutMessage::OptionsTexte() const
{
    return {affTexteDesabonnementMessageTexte, affSeulMsgText, editTexteDesabonnement,
            affPasDeTrackingPourMsgTexte};
}

void TfAjoutMessage::FormShow()
{
    affTitre->setText(QStringLiteral("Name"));
    affMessageHTML->setText(QStringLiteral("HTML message"));
    affMessageTexte->setText(QStringLiteral("Text message"));
    affAdresseEmailReponse->setText(QStringLiteral("Reply Email address"));
    affNomExpediteur->setText(QStringLiteral("Sender name"));
    affBaliseDesabonnementHTML->setText(QStringLiteral("Remove tag label"));
    affTexteDesabonnementMessageTexte->setText(QStringLiteral("Opt-out message"));
    affSeulMsgText->setText(QStringLiteral("( for text message )"));
    affPageWebDesabo->setText(QStringLiteral("Unsubscribe web page"));
    affEncodage->setText(QStringLiteral("Encoding"));
    affTrackingLiens->setText(QStringLiteral("Track links"));
    affTrackingLecture->setText(QStringLiteral("Track reading"));
    affPasDeTrackingPourMsgTexte->setText(QStringLiteral("( no tracking for text message)"));
    DialogueSaisie::FormShow();
    m_liaison->Afficher();

    // Emptied first because FormShow may run more than once on the same dialog, and the items
    // would otherwise pile up.
    cbEncodage->clear();
    Ihm::RemplirComboEncodages(*cbEncodage);
    cbEncodage->model()->sort(0);
    // The stored code is turned into its label and looked up after the sort, since findText
    // returns a row number. Without a match it returns -1 and the combo has no current item;
    // ValiderSaisie then looks up the code of an empty label.
    cbEncodage->setCurrentIndex(cbEncodage->findText(varGlob().CatalogueEncodages.DonnerLibelleParCode(
        m_messages.FieldByName(QStringLiteral("Encodage")).AsString())));
    // Needs the check boxes already loaded by the Afficher call above, as visibility is read from
    // their state.
    AfficherOptionsSuivi();
    editMessage->setFocus();
    edNomExpediteur->setText(Stockage::LireTexte(m_messages, QStringLiteral("Sender")));
    editBaliseDesabonnementHtml->setText(
        Stockage::LireTexte(m_messages, QStringLiteral("Txt Balise Desabonnement HTML")));
    editTexteDesabonnement->setPlainText(
        Stockage::LireTexte(m_messages, QStringLiteral("Txt Desabonnement Msg Texte")));
}

void TfAjoutMessage::AfficherOptionsSuivi()
{
    for (QWidget* controle : OptionsHtml())
        controle->setVisible(cbMessageHTML->isChecked());
    for (QWidget* controle : OptionsTexte())
        controle->setVisible(cbMessageTexte->isChecked());
}

// The normalised address replaces the text on screen in every case, but goes to the row only while
// the dataset is in Edit or Insert; in another state the column is left alone.
void TfAjoutMessage::edURLDesabonnementExit()
{
    const QString adresse = NormaliserUrlHttp(edURLDesabonnement->text(), false);
    edURLDesabonnement->setText(adresse);
    if (m_messages.CurrentState() == DataSet::State::Edit ||
        m_messages.CurrentState() == DataSet::State::Insert)
        m_messages.FieldByName(QStringLiteral("URLWebRemove")).SetValue(adresse);
}

// The four unbound values go into the row before the checks, so a refusal leaves them there and
// the next attempt overwrites them. The checks do not stop at the first failure: with neither body
// ticked, a blank name and a bad reply address, the user sees three boxes in turn.
bool TfAjoutMessage::ValiderSaisie()
{
    // The combo is hidden, so this normally writes back the code that FormShow turned into a
    // label.
    m_messages.FieldByName(QStringLiteral("Encodage"))
        .SetValue(varGlob().CatalogueEncodages.DonnerCodeParLibelle(cbEncodage->currentText()));
    m_messages.FieldByName(QStringLiteral("Sender"))
        .SetValue(ReglesDossiersMessages::EnUtf7(edNomExpediteur->text()));
    m_messages.FieldByName(QStringLiteral("Txt Balise Desabonnement HTML"))
        .SetValue(ReglesDossiersMessages::EnUtf7(editBaliseDesabonnementHtml->text()));
    m_messages.FieldByName(QStringLiteral("Txt Desabonnement Msg Texte"))
        .SetValue(ReglesDossiersMessages::EnUtf7(editTexteDesabonnement->toPlainText()));
    bool valide = true;
    if (!cbMessageTexte->isChecked() && !cbMessageHTML->isChecked()) {
        boiteMessage().information(TexteAucunCorps, BoiteMessage::Ok);
        valide = false;
    }
    if (editMessage->text().trimmed().isEmpty()) {
        boiteMessage().information(TexteNomVide, BoiteMessage::Ok);
        editMessage->setFocus();
        valide = false;
    }
    // The sending would leave out a reply address it cannot use, as the message page refuses it:
    // the dialog stays with the address selected, to be corrected.
    const QString reponse = editEmailReponse->text().trimmed();
    // An empty reply address is accepted. The trimmed text serves this check only; the field keeps
    // the spaces around it.
    if (!reponse.isEmpty() && !VerifierSyntaxeEmail(reponse)) {
        boiteMessage().information(TexteAdresseInvalide, BoiteMessage::Ok);
        // Takes the focus only when the earlier checks passed, so that a blank name, which has
        // just received it, stays the first thing to correct.
        if (valide) {
            editEmailReponse->setFocus();
            editEmailReponse->selectAll();
        }
        valide = false;
    }
    return valide;
}

// Calls QDialog directly, so any key handling in DialogueSaisie is bypassed: a key that reaches
// the dialog gets Qt's standard treatment, Escape rejecting and Enter pressing the default button.
void TfAjoutMessage::keyPressEvent(QKeyEvent* evenement)
{
    QDialog::keyPressEvent(evenement);
}

bool TfAjoutMessage::eventFilter(QObject* objet, QEvent* evenement)
{
    // FocusOut also comes when the whole window is deactivated, so the address may be normalised
    // before the user has finished with it. The event then goes on to the base class and is not
    // swallowed here.
    if (objet == edURLDesabonnement && evenement->type() == QEvent::FocusOut)
        edURLDesabonnementExit();
    return DialogueSaisie::eventFilter(objet, evenement);
}
