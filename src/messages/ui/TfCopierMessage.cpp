/*
 * Copies a stored message into a folder and under a name chosen in a dialog, either as a plain
 * copy or from a campaign, with recipients picked by tracking result. CopierCampagne refreshes the
 * chooser's datasets, moves them to the source and runs the dialog; the dialog reads its source
 * from those current rows, so the positioning must come first. CopierSiValide checks the input,
 * gathers it into a DemandeCopieMessage and gives it to CopieMessage. The new message's index
 * comes back through IndiceNouveauMessage, and CopierCampagneEtOuvrir uses it to open the copy in
 * the page.
 */
#include "messages/ui/TfCopierMessage.h"
#include "shell/ApplicationEmail.h"

#include "core/BoiteMessage.h"
#include "core/Utils.h"
#include "database/CompteursAppli.h"
#include "database/ConditionSuivi.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "database/dataset/Abandon.h"
#include "database/dataset/ChampDonnees.h"
#include "database/dataset/DataSet.h"
#include "messages/CopieMessage.h"
#include "messages/ui/TfPageMessage.h"
#include "shell/CadreApplication.h"
#include "shell/CurseurOccupe.h"
#include "shell/EmplacementImage.h"
#include "shell/Ihm.h"
#include "shell/SelectDir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

const QString TfCopierMessage::TexteDossierVide = QStringLiteral("Empty file name !");
const QString TfCopierMessage::TexteMessageVide = QStringLiteral("Message name is empty");
const QString TfCopierMessage::TexteRepertoireVide = QStringLiteral("Destination folder not specified");
const QString TfCopierMessage::TexteRepertoireInconnu =
    QStringLiteral("Unknown directory\nDo you want to create it ?");
const QString TfCopierMessage::TexteCreationImpossible = QStringLiteral("Unable to create folder");

TfCopierMessage::TfCopierMessage(QWidget* proprietaire) : DialogueSaisie(proprietaire)
{
    setObjectName(QStringLiteral("fCopierMessage"));
    bpValid->setObjectName(QStringLiteral("bpOk"));
    bpAbandon->setObjectName(QStringLiteral("bpCancel"));

    gbSource = new QGroupBox(this);
    affDossierSource = new QLabel(gbSource);
    affMessageSource = new QLabel(gbSource);
    auto* source = new QFormLayout(gbSource);
    source->addRow(QStringLiteral("Folder"), affDossierSource);
    source->addRow(QStringLiteral("Message"), affMessageSource);

    gbDestination = new QGroupBox(this);
    edDossierDestination = new QComboBox(gbDestination);
    edDossierDestination->setObjectName(QStringLiteral("edDossierDestination"));
    // Editable, so the destination may be a folder name that is not in the list. It is read back
    // as text, not as an index.
    edDossierDestination->setEditable(true);
    edMessageDestination = new QLineEdit(gbDestination);
    edMessageDestination->setObjectName(QStringLiteral("edMessageDestination"));
    // The limit also applies to the name proposed in FormShow: setText cuts a proposal of 120
    // characters to its first 100.
    edMessageDestination->setMaxLength(100);
    auto* destination = new QFormLayout(gbDestination);
    destination->addRow(QStringLiteral("Folder"), edDossierDestination);
    destination->addRow(QStringLiteral("Message"), edMessageDestination);

    cbCopierContenuMessage = new QCheckBox(this);
    cbCopierContenuMessage->setObjectName(QStringLiteral("cbCopierContenuMessage"));
    edRepMessage = new QLineEdit(this);
    edRepMessage->setObjectName(QStringLiteral("edRepMessage"));
    bpSelectDir = new QPushButton(QStringLiteral("..."), this);
    bpSelectDir->setObjectName(QStringLiteral("bpSelectDir"));
    // A push button in a QDialog is auto-default unless told otherwise, and Enter could then open
    // the folder chooser.
    bpSelectDir->setAutoDefault(false);
    cbCopierDestinataires = new QCheckBox(this);
    cbCopierDestinataires->setObjectName(QStringLiteral("cbCopierDestinataires"));
    cbCopierPiecesJointes = new QCheckBox(this);
    cbCopierPiecesJointes->setObjectName(QStringLiteral("cbCopierPiecesJointes"));

    gbUniquementEmails = new QWidget(this);
    gbUniquementEmails->setObjectName(QStringLiteral("gbUniquementEmails"));
    affSelectionEmails = new QLabel(gbUniquementEmails);
    cbFiltre1 = new QComboBox(gbUniquementEmails);
    cbFiltre1->setObjectName(QStringLiteral("cbFiltre1"));
    cbCondition = new QComboBox(gbUniquementEmails);
    cbCondition->setObjectName(QStringLiteral("cbCondition"));
    cbFiltre2 = new QComboBox(gbUniquementEmails);
    cbFiltre2->setObjectName(QStringLiteral("cbFiltre2"));
    auto* selection = new QHBoxLayout(gbUniquementEmails);
    selection->addWidget(affSelectionEmails);
    selection->addWidget(cbFiltre1);
    selection->addWidget(cbCondition);
    selection->addWidget(cbFiltre2);

    auto* repertoire = new QHBoxLayout;
    repertoire->addWidget(edRepMessage);
    repertoire->addWidget(bpSelectDir);
    auto* colonne = new QVBoxLayout(this);
    colonne->addWidget(gbSource);
    colonne->addWidget(gbDestination);
    colonne->addWidget(cbCopierContenuMessage);
    colonne->addLayout(repertoire);
    colonne->addWidget(cbCopierDestinataires);
    colonne->addWidget(cbCopierPiecesJointes);
    colonne->addWidget(gbUniquementEmails);
    colonne->addLayout(LigneBoutons());
    setMinimumWidth(480);
    SuivreClavier(edMessageDestination);

    // The clicked signal reports only user clicks, not setChecked. FormShow therefore ticks the
    // box and shows the folder row itself.
    ConnecterGarde(cbCopierContenuMessage, &QCheckBox::clicked, this,
                   &TfCopierMessage::cbCopierContenuMessageClick);
    ConnecterGarde(cbCondition, &QComboBox::currentTextChanged, this, &TfCopierMessage::cbConditionChange);
    ConnecterGarde(bpSelectDir, &QPushButton::clicked, this, &TfCopierMessage::bpSelectDirClick);
}

// Without a data module the && stops before the dereference and the answer is false.
bool TfCopierMessage::LocaliserDossierMessage(int indiceDossier, int indiceMessage)
{
    return dmProg && CopieMessage::LocaliserDossierMessage(*dmProg, indiceDossier, indiceMessage);
}

// Returns the index of the new message, or 0 when there is no database, the source is not found,
// or the dialog ends without a copy.
int TfCopierMessage::CopierCampagne(QWidget* proprietaire, int indiceDossier, int indiceMessage,
                                    int indiceSuivi)
{
    if (!dmProg || !sgbd)
        return 0;
    // The chooser's rows may be older than the message page's last edits: read them again.
    for (DataSet* dataset : {&dmProg->tDossiersSelect, &dmProg->tMessagesSelect}) {
        // A closed dataset is opened, which reads it afresh. An open one is refreshed only in the
        // Browse state, so a row being inserted or edited is left alone.
        if (!dataset->Active())
            dataset->Open();
        else if (dataset->CurrentState() == DataSet::State::Browse)
            dataset->Refresh();
    }
    TfCopierMessage dialogue(proprietaire);
    bool copie = false;
    // Puts the datasets on the source row. The dialog depends on it: OuvrirPourMessageSelectionne
    // reads both indices from tMessagesSelect, and FormShow reads names and path from the current
    // rows.
    if (LocaliserDossierMessage(indiceDossier, indiceMessage)) {
        copie = dialogue.OuvrirPourMessageSelectionne(indiceSuivi);
        dialogue.hide();
    }
    // Closed whether or not a copy was made, but only after the dialog has ended, because FormShow
    // reads the folder name from it.
    dmProg->tDossiersSelect.Close();
    return copie ? dialogue.IndiceNouveauMessage : 0;
}

void TfCopierMessage::CopierCampagneEtOuvrir(TfPageMessage& page, int indiceDossier, int indiceMessage,
                                             int indiceSuivi)
{
    // The copy takes the message as stored: what the open message's edits hold goes there first.
    page.ValiderSaisiesEnCours();
    const int copie = CopierCampagne(page.window(), indiceDossier, indiceMessage, indiceSuivi);
    // With 0 there is nothing to open, so the page keeps its current message and the open-message
    // counter is not touched.
    if (copie <= 0)
        return;
    // The message open until now is no longer open here.
    if (compteursAppli)
        compteursAppli->DecrementerOuvertureMessage();
    page.OuvrirMessageParIndice(copie);
    page.RafraichirApresOuvertureMessage();
    if (CadreApplication* cadre = page.Cadre())
        cadre->AllerALaPage(CadreApplication::PageEnvoi);
}

// An indiceSuivi of -1 means a plain copy; any other value means a campaign, which swaps the
// recipient and attachment boxes for the result filters. Requires dmProg to be set and
// tMessagesSelect to be on the source row.
bool TfCopierMessage::OuvrirPourMessageSelectionne(int indiceSuivi)
{
    IndiceSuiviSource = indiceSuivi;
    const bool campagne = indiceSuivi != -1;
    gbUniquementEmails->setVisible(campagne);
    // Hidden but not unticked: FormShow still checks both boxes, so a campaign request carries
    // copierDestinataires and copierPiecesJointes as true.
    cbCopierDestinataires->setVisible(!campagne);
    cbCopierPiecesJointes->setVisible(!campagne);
    if (campagne) {
        cbFiltre1->clear();
        cbFiltre1->addItems(ResultatsSuivi());
        cbCondition->clear();
        // The blank first entry means a single filter; AND or OR brings in the second one.
        cbCondition->addItems({QString(), QStringLiteral("AND"), QStringLiteral("OR")});
        cbFiltre2->clear();
        cbFiltre2->addItem(QString());
        cbFiltre2->addItems(ResultatsSuivi());
        // Makes the second filter's visibility match the blank condition without relying on the
        // refill above to emit a signal.
        cbConditionChange();
    }
    DataSet& messages = dmProg->tMessagesSelect;
    // Both indices are kept in members here, so the later copy does not depend on which row is
    // current when OK is pressed.
    IndiceMessageSource =
        static_cast<int>(messages.FieldByName(QStringLiteral("Indice Message")).AsInteger());
    IndiceDossierSource =
        static_cast<int>(messages.FieldByName(QStringLiteral("Indice Dossier")).AsInteger());
    // When executer is set it runs in place of exec(), and its result is judged in the same way.
    return (executer ? executer(*this) : exec()) == QDialog::Accepted;
}

// Resets the options to "copy everything" and proposes a destination: the source's own folder, a
// name from ProposerNom and the folder that holds the source's HTML file.
void TfCopierMessage::FormShow()
{
    setWindowTitle(IndiceSuiviSource == -1 ? QStringLiteral("Copy message")
                                           : QStringLiteral("Copy of campaing what you whant to resend"));
    gbSource->setTitle(QStringLiteral("Source"));
    gbDestination->setTitle(QStringLiteral("Target"));
    cbCopierContenuMessage->setText(QStringLiteral("Copy the message in new folder"));
    cbCopierDestinataires->setText(QStringLiteral("Copy the recipient list"));
    cbCopierPiecesJointes->setText(QStringLiteral("Copy attachements"));
    affSelectionEmails->setText(QStringLiteral("Select Email"));
    for (QCheckBox* caseACocher : {cbCopierContenuMessage, cbCopierDestinataires, cbCopierPiecesJointes})
        caseACocher->setChecked(true);
    edRepMessage->show();
    bpSelectDir->show();
    DialogueSaisie::FormShow();

    const QString dossier = dmProg->tDossiersSelect.FieldByName(QStringLiteral("Dossier")).AsString();
    const QString message = dmProg->tMessagesSelect.FieldByName(QStringLiteral("Message")).AsString();
    affDossierSource->setText(dossier);
    affMessageSource->setText(message);
    edDossierDestination->clear();
    Ihm::RemplirComboRequete(
        *edDossierDestination,
        QStringLiteral("select Dossier from Dossiers where Deleted =0 order by Dossier "),
        QStringLiteral("Dossier"), QString());
    // Set after the list is filled, so that filling can't replace it. The source folder is thus
    // the default destination.
    edDossierDestination->setEditText(dossier);
    edRepMessage->setText(DonnerDossierDuChemin(
        dmProg->tMessagesSelect.FieldByName(QStringLiteral("Chemin Msg HTML")).AsString()));
    // An empty proposal leaves the name edit as it is, blank in a new dialog, and CopierSiValide
    // then refuses until a name is typed.
    const QString propose = CopieMessage::ProposerNom(*sgbd, message);
    if (!propose.isEmpty())
        edMessageDestination->setText(propose);
    edMessageDestination->setFocus();
}

void TfCopierMessage::cbCopierContenuMessageClick()
{
    edRepMessage->setVisible(cbCopierContenuMessage->isChecked());
    bpSelectDir->setVisible(cbCopierContenuMessage->isChecked());
}

void TfCopierMessage::cbConditionChange()
{
    cbFiltre2->setVisible(!cbCondition->currentText().isEmpty());
}

void TfCopierMessage::bpSelectDirClick()
{
    QString dossier = edRepMessage->text();
    if (ChoisirDossier(this, dossier))
        edRepMessage->setText(dossier);
}

// Always returns false, so a check can report, move the focus and fail in one return statement.
bool TfCopierMessage::Refuser(const QString& texte, QWidget* controle)
{
    boiteMessage().information(texte, BoiteMessage::Ok);
    controle->setFocus();
    return false;
}

// Returns true only once Copier has returned. Checks run in the order folder, name, content
// directory, and the first one that fails ends the attempt with the focus on its control.
bool TfCopierMessage::CopierSiValide()
{
    if (edDossierDestination->currentText().trimmed().isEmpty())
        return Refuser(TexteDossierVide, edDossierDestination);
    if (edMessageDestination->text().trimmed().isEmpty())
        return Refuser(TexteMessageVide, edMessageDestination);
    // The directory counts only when the content is copied: with the box unticked, an empty or
    // unknown path passes.
    const bool contenu = cbCopierContenuMessage->isChecked();
    const QString repertoire = edRepMessage->text().trimmed();
    if (contenu && repertoire.isEmpty())
        return Refuser(TexteRepertoireVide, edRepMessage);
    if (contenu && !QDir(repertoire).exists()) {
        // Answering No returns without a further message, leaving the path as typed. Only a Yes
        // goes on to create the directory.
        if (boiteMessage().confirmation(TexteRepertoireInconnu, BoiteMessage::Oui | BoiteMessage::Non) !=
            BoiteMessage::Oui)
            return false;
        if (!CreerArborescence(repertoire))
            return Refuser(TexteCreationImpossible, edRepMessage);
    }

    DemandeCopieMessage demande;
    demande.indiceDossierSource = IndiceDossierSource;
    demande.indiceMessageSource = IndiceMessageSource;
    demande.indiceSuivi = IndiceSuiviSource;
    demande.dossierDestination = edDossierDestination->currentText();
    demande.messageDestination = edMessageDestination->text();
    demande.copierContenu = contenu;
    demande.dossierContenu = repertoire;
    demande.copierDestinataires = cbCopierDestinataires->isChecked();
    demande.copierPiecesJointes = cbCopierPiecesJointes->isChecked();
    // Hiding the second filter does not clear it, so its text is sent even when the condition is
    // blank; the condition goes with it to tell the two cases apart.
    demande.filtre1 = cbFiltre1->currentText();
    demande.condition = cbCondition->currentText();
    demande.filtre2 = cbFiltre2->currentText();
    try {
        // Its scope is the try block, so it is destroyed before either catch block shows a
        // message.
        CurseurOccupe sablier;
        CopieMessage copie(*sgbd, *dmProg);
        // Lets Copier put a question to the user while it runs; the answer is returned to it as a
        // boolean.
        copie.remplacerFichier = [](const QString& question) {
            return boiteMessage().confirmationPerte(question);
        };
        QString erreurDestinataires;
        // Trouble with the recipients comes back as text, not as an exception: it is shown, yet
        // the result is still true because the new message's index has been obtained. If Copier
        // throws, IndiceNouveauMessage keeps its previous value.
        IndiceNouveauMessage = copie.Copier(demande, &erreurDestinataires);
        if (!erreurDestinataires.isEmpty())
            boiteMessage().erreur(erreurDestinataires);
        return true;
    } catch (const Abandon& abandon) {
        // A name already taken.
        ApplicationEmail::SignalerAbandon(abandon);
    } catch (const ErreurBaseDeDonnees& erreur) {
        boiteMessage().erreur(erreur.Message());
    }
    // Reached only through one of the catch blocks, after the user has been told.
    return false;
}
