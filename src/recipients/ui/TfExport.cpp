/*
 * Asks where and in which format to export recipient data, then starts the export. The caller sets
 * the labels and, for tracking results, the campaign; AfficherExport then stores the kind and runs
 * the dialog, whose FormShow rebuilds the lists and labels. The format box steers the rest: a
 * server format hides the folder fields and shows the server's settings instead. OK checks the
 * folder, gathers the controls into a ParametresExport and hands it to TfTacheExport. One instance
 * serves the run, so the format and the last folder chosen carry over between showings.
 */
#include "recipients/ui/TfExport.h"
#include "shell/ApplicationEmail.h"

#include "core/BoiteMessage.h"
#include "core/VarGlob.h"
#include "database/ConditionSuivi.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "recipients/ui/TfTacheExport.h"
#include "shell/EmplacementImage.h"
#include "shell/SectionBaseDeDonnees.h"
#include "shell/SelectDir.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfExport* fExport = nullptr;

TfExport::TfExport(QWidget* proprietaire) : DialogueSaisie(proprietaire)
{
    setObjectName(QStringLiteral("fExport"));
    setWindowTitle(QStringLiteral("Export"));
    const auto etiquette = [this](const char* nom) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(nom));
        return l;
    };
    const auto liste = [this](const char* nom) {
        auto* c = new QComboBox(this);
        c->setObjectName(QLatin1String(nom));
        return c;
    };
    lbDossier = etiquette("lbDossier");
    lbMsg = etiquette("lbMsg");
    lbDate = etiquette("lbDate");
    txt1 = etiquette("txt1");
    txt2 = etiquette("txt2");
    txt3 = etiquette("txt3");
    gbUniquementEmails = new QFrame(this);
    gbUniquementEmails->setObjectName(QStringLiteral("gbUniquementEmails"));
    gbUniquementEmails->setFrameShape(QFrame::StyledPanel);
    affSelectionEmails = etiquette("affSelectionEmails");
    cbFiltre1 = liste("cbFiltre1");
    cbCondition = liste("cbCondition");
    cbFiltre2 = liste("cbFiltre2");
    affFichier = etiquette("affFichier");
    edDestination = new QLineEdit(this);
    edDestination->setObjectName(QStringLiteral("edDestination"));
    edDestination->setMinimumWidth(320);
    bpSelectDir = new QPushButton(QStringLiteral("..."), this);
    bpSelectDir->setObjectName(QStringLiteral("bpSelectDir"));
    // Hidden for a server destination: never the button Enter presses (Enter is OK).
    bpSelectDir->setAutoDefault(false);
    bpSelectDir->setFixedWidth(30);
    lbFormat = etiquette("lbFormat");
    cbFormat = liste("cbFormat");
    affHost = etiquette("affHost");
    affDatabase = etiquette("affDatabase");
    bpOK = bpValid;
    bpOK->setObjectName(QStringLiteral("bpOK"));
    bpCancelAjoutMessage = bpAbandon;
    bpCancelAjoutMessage->setObjectName(QStringLiteral("bpCancelAjoutMessage"));
    fTacheExport = new TfTacheExport(this);

    auto* valeurs = new QGridLayout;
    valeurs->addWidget(lbDossier, 0, 0);
    valeurs->addWidget(txt1, 0, 1);
    valeurs->addWidget(lbMsg, 1, 0);
    valeurs->addWidget(txt2, 1, 1);
    valeurs->addWidget(lbDate, 2, 0);
    valeurs->addWidget(txt3, 2, 1);
    valeurs->setColumnStretch(1, 1);
    auto* selection = new QHBoxLayout(gbUniquementEmails);
    selection->addWidget(affSelectionEmails);
    selection->addWidget(cbFiltre1);
    selection->addWidget(cbCondition);
    selection->addWidget(cbFiltre2);
    auto* destination = new QHBoxLayout;
    destination->addWidget(affFichier);
    destination->addWidget(edDestination, 1);
    destination->addWidget(bpSelectDir);
    auto* format = new QHBoxLayout;
    format->addWidget(lbFormat);
    format->addWidget(cbFormat, 1);
    auto* boutons = new QHBoxLayout;
    boutons->addStretch();
    boutons->addWidget(bpOK);
    boutons->addWidget(bpCancelAjoutMessage);
    auto* colonne = new QVBoxLayout(this);
    colonne->addLayout(valeurs);
    colonne->addWidget(gbUniquementEmails);
    colonne->addLayout(destination);
    colonne->addLayout(format);
    colonne->addWidget(affHost);
    colonne->addWidget(affDatabase);
    colonne->addLayout(boutons);
    colonne->setSizeConstraint(QLayout::SetFixedSize);

    ConnecterGarde(bpSelectDir, &QPushButton::clicked, this, &TfExport::bpSelectDirClick);
    ConnecterGarde(cbFormat, &QComboBox::currentIndexChanged, this, &TfExport::cbFormatChange);
    ConnecterGarde(cbCondition, &QComboBox::currentIndexChanged, this, &TfExport::cbConditionChange);
    FormCreate();
}

// The dialog may be deleted with its parent window; clearing the pointer makes the next Global()
// build a new one instead of returning a dead address.
TfExport::~TfExport()
{
    if (fExport == this)
        fExport = nullptr;
}

// The owner matters only to the call that builds the dialog: later calls return the existing one
// under its first window.
TfExport& TfExport::Global(QWidget* proprietaire)
{
    if (!fExport)
        fExport = new TfExport(proprietaire ? proprietaire->window() : nullptr);
    return *fExport;
}

void TfExport::FormCreate()
{
    // No "ACCESS": the Access engine does not exist on this system.
    cbFormat->addItems({QStringLiteral("EXCEL"), QStringLiteral("TEXT-CSV")});
    cbFormat->setCurrentIndex(0);
}

QString TfExport::FormatServeur(int codeSGBD)
{
    switch (codeSGBD) {
    case SGBD::CodeSQLServer:
        return QStringLiteral("SQL SERVER");
    case SGBD::CodeMySQL:
        return QStringLiteral("MYSQL");
    default:
        return {};
    }
}

// A database set by DefinirSgbd wins over the program's; the result is null when neither exists,
// which FormShow and bpOkClick test.
SGBD* TfExport::Sgbd() const
{
    return m_sgbd ? m_sgbd : ::sgbd;
}

// Works from the text shown, so the names FormatServeur gives must be ones ObtenirCodeSGBD turns
// back into the same code.
bool TfExport::EstFormatServeur() const
{
    const int code = SGBD::ObtenirCodeSGBD(cbFormat->currentText());
    return code == SGBD::CodeMySQL || code == SGBD::CodeSQLServer;
}

// value() gives an empty string past the end, so a list of one or two entries clears the remaining
// labels.
void TfExport::DefinirValeurs(const QStringList& valeurs)
{
    txt1->setText(valeurs.value(0));
    txt2->setText(valeurs.value(1));
    txt3->setText(valeurs.value(2));
}

void TfExport::DefinirCampagne(int indiceSuivi, int indiceMessage)
{
    m_indiceSuivi = indiceSuivi;
    m_indiceMessageSuivi = indiceMessage;
}

// The kind must be stored before exec(), since FormShow picks labels and visibility from it.
bool TfExport::AfficherExport(int typeExport)
{
    m_typeExport = typeExport;
    return exec() == QDialog::Accepted;
}

void TfExport::FormShow()
{
    DialogueSaisie::FormShow();
    affFichier->setText(QStringLiteral("Folder"));
    affSelectionEmails->setText(QStringLiteral("Select Email"));
    lbFormat->setText(QStringLiteral("Export Format"));
    const QString serveur = Sgbd() ? FormatServeur(Sgbd()->CodeSGBD()) : QString();
    // The dialog is shown repeatedly: findText keeps the server entry from being added twice.
    if (!serveur.isEmpty() && cbFormat->findText(serveur) < 0)
        cbFormat->addItem(serveur);
    gbUniquementEmails->setVisible(m_typeExport == TacheExport::ExportSuivi);
    struct Libelles
    {
        const char* dossier;
        const char* message;
        const char* date;
    };
    // Indexed by the export kind, in the order of the kinds' numbers; an empty text leaves the
    // label blank. Kind 3, for instance, gives Folder and Message with no date.
    static const Libelles libelles[] = {{"Folder", "Message", "Date"}, {"", "Remove List", ""},
                                        {"", "Remove List", ""},       {"Folder", "Message", ""},
                                        {"", "Excluded domain", ""},   {"", "Bounces", ""}};
    // Six rows, so the index is held between 0 and 5: a kind of 7 would read the Bounces row, not
    // beyond the table.
    const Libelles& l = libelles[qBound(0, m_typeExport, 5)];
    lbDossier->setText(QLatin1String(l.dossier));
    lbMsg->setText(QLatin1String(l.message));
    lbDate->setText(QLatin1String(l.date));
    const QStringList resultats = ResultatsSuivi();
    cbFiltre1->clear();
    cbFiltre1->addItems(resultats);
    cbFiltre1->setCurrentIndex(0);
    cbFiltre2->clear();
    // The second result starts with a blank, so no second choice is made until the user makes one.
    cbFiltre2->addItem(QString());
    cbFiltre2->addItems(resultats);
    cbFiltre2->setCurrentIndex(0);
    cbCondition->clear();
    cbCondition->addItems({QString(), QStringLiteral("AND"), QStringLiteral("OR")});
    cbCondition->setCurrentIndex(0);
    cbConditionChange();
    // Called directly: the format box may not have changed since the last showing, and then no
    // signal would set the visibility.
    cbFormatChange();
}

void TfExport::cbFormatChange()
{
    const bool serveur = EstFormatServeur();
    affFichier->setVisible(!serveur);
    edDestination->setVisible(!serveur);
    bpSelectDir->setVisible(!serveur);
    affHost->setVisible(serveur);
    affDatabase->setVisible(serveur);
    if (!serveur)
        return;
    // A server export has no folder, so the path typed for a file format is dropped; it must be
    // given again after a return to one.
    edDestination->clear();
    const SectionBaseDeDonnees section =
        SectionBaseDeDonnees::Lire(dmProg ? dmProg->CheminFichierIni() : QString());
    affHost->setText(QStringLiteral("Server") + QLatin1Char(':') + section.serveur);
    affDatabase->setText(QStringLiteral("Database") + QLatin1Char(':') + section.base);
}

void TfExport::cbConditionChange()
{
    cbFiltre2->setVisible(!cbCondition->currentText().isEmpty());
}

void TfExport::bpSelectDirClick()
{
    // A folder typed in the field is where the browser starts.
    const QString tape = edDestination->text().trimmed();
    // The path typed wins when it is an existing folder, otherwise the last one chosen;
    // ChoisirDossier works on this variable, and m_dernierDossier changes only once it accepts.
    QString dossier = !tape.isEmpty() && QFileInfo(tape).isDir() ? tape : m_dernierDossier;
    if (!ChoisirDossier(this, dossier))
        return;
    if (!dossier.endsWith(QLatin1Char('/')))
        dossier += QLatin1Char('/');
    m_dernierDossier = dossier;
    edDestination->setText(dossier);
}

ParametresExport TfExport::Parametres() const
{
    ParametresExport p;
    p.typeExport = m_typeExport;
    p.codeFormat = SGBD::ObtenirCodeSGBD(cbFormat->currentText());
    p.dossier = EstFormatServeur() ? QString() : Dossier();
    // Only tracking results have a selection; other kinds keep the condition's default.
    if (m_typeExport == TacheExport::ExportSuivi)
        p.condition = TacheExport::CombinerSelection(cbFiltre1->currentText(), cbCondition->currentText(),
                                                     cbFiltre2->currentText());
    p.indiceSuivi = m_indiceSuivi;
    p.indiceMessageSuivi = m_indiceMessageSuivi;
    p.indiceDossier = varGlob().IndiceDossier;
    p.indiceMessage = varGlob().IndiceMessage;
    p.nomUtilisateur = varGlob().NomUtilisateur;
    // The name held by the program comes first; another is looked up only when it is empty.
    if (p.nomUtilisateur.isEmpty())
        p.nomUtilisateur = VarGlob::LireNomUtilisateur();
    return p;
}

QString TfExport::Dossier() const
{
    QString dossier = QDir::fromNativeSeparators(edDestination->text().trimmed());
    // The targets' names are appended to it.
    if (!dossier.isEmpty() && !dossier.endsWith(QLatin1Char('/')))
        dossier += QLatin1Char('/');
    return dossier;
}

// The tests go from the form of the path to the disk: relative, missing, then not a folder; the
// first that applies gives the message. `data/out` is refused before the disk is consulted.
QString TfExport::RefusDossier(const QString& tape)
{
    if (QDir::isRelativePath(tape))
        return QStringLiteral("Type the full path of the folder: \"%1\" does not start at the root (/).")
            .arg(tape);
    const QFileInfo dossier(tape);
    if (!dossier.exists())
        return QStringLiteral("The folder \"%1\" does not exist.").arg(tape);
    if (!dossier.isDir())
        return QStringLiteral("\"%1\" is a file, not a folder.").arg(tape);
    return {};
}

void TfExport::bpOkClick()
{
    // A server format skips the folder checks, its fields being hidden.
    if (!EstFormatServeur()) {
        const QString tape = edDestination->text().trimmed();
        if (tape.isEmpty()) {
            boiteMessage().information(QStringLiteral("Select folder"));
            return;
        }
        // What was typed is kept, to be corrected.
        if (const QString refus = RefusDossier(tape); !refus.isEmpty()) {
            boiteMessage().erreur(refus);
            edDestination->setFocus();
            return;
        }
    }
    // Without a database there is nothing to read from: the dialog stays open.
    if (!Sgbd())
        return;
    fTacheExport->LancerExport(*Sgbd(), Parametres());
    accept();
}
