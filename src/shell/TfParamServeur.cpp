/*
 * Runs a small modal dialog that edits the "Database" section of an ini file. The constructor
 * builds the controls once, each showing fills them from the file, and the chosen database kind
 * decides which rows are visible. OK checks the values, sets them on a local ini object and saves
 * that object in one step before accepting, so a refusal leaves the dialog open with the typing
 * intact. Cancel closes without writing.
 */
#include "shell/TfParamServeur.h"
#include "shell/ApplicationEmail.h"

#include "core/BoiteMessage.h"
#include "core/FichierIni.h"
#include "core/UtilsAppli.h"
#include "database/SGBD.h"
#include "shell/BpRollover.h"
#include "shell/EmplacementImage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

// Set by Afficher while its dialog runs; null when none does.
TfParamServeur* fParamServeur = nullptr;

namespace {

const QLatin1String sectionDatabase("Database");

// The parent owns the new control, so Qt deletes it with the dialog and the members stay plain
// pointers.
template <typename T> T* controle(QWidget* parent, const QString& nom)
{
    auto* c = new T(parent);
    c->setObjectName(nom);
    return c;
}

} // namespace

// The flags ask for a title bar without a close button, which leaves OK and Cancel as the visible
// ways out. The path is only stored here; the file is first read when the dialog shows.
TfParamServeur::TfParamServeur(QWidget* proprietaire, const QString& cheminIni)
    : QDialog(proprietaire,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_cheminIni(cheminIni)
{
    setObjectName(QStringLiteral("fParamServeur"));
    setModal(true);
    grpBox = controle<QGroupBox>(this, QStringLiteral("grpBox"));
    affTypeBaseDeDonnee = controle<QLabel>(grpBox, QStringLiteral("affTypeBaseDeDonnee"));
    cbSelectTypeSGBD = controle<QComboBox>(grpBox, QStringLiteral("cbSelectTypeSGBD"));
    // These texts are data as well as labels: OK writes the current one under "Type", FormShow
    // looks the stored one up among them, and cbSelectTypeSGBDChange derives the database code
    // from them. Rewording one changes what existing files match.
    cbSelectTypeSGBD->addItems({QStringLiteral("ACCESS"), QStringLiteral("SQLITE"), QStringLiteral("MYSQL"),
                                QStringLiteral("SQL SERVER")});
    affSecurite = controle<QLabel>(grpBox, QStringLiteral("affSecurite"));
    cbSecurite = controle<QComboBox>(grpBox, QStringLiteral("cbSecurite"));
    cbSecurite->addItems({QStringLiteral("WINDOWS"), QStringLiteral("SQL SERVER")});
    affServeur = controle<QLabel>(grpBox, QStringLiteral("affServeur"));
    edServeurSGBD = controle<QLineEdit>(grpBox, QStringLiteral("edServeurSGBD"));
    affBaseDonnee = controle<QLabel>(grpBox, QStringLiteral("affBaseDonnee"));
    edBaseSGBD = controle<QLineEdit>(grpBox, QStringLiteral("edBaseSGBD"));
    affUtilisateurSGBD = controle<QLabel>(grpBox, QStringLiteral("affUtilisateurSGBD"));
    edUtilisateur = controle<QLineEdit>(grpBox, QStringLiteral("edUtilisateur"));
    affPasswordSGBD = controle<QLabel>(grpBox, QStringLiteral("affPasswordSGBD"));
    edPassword = controle<QLineEdit>(grpBox, QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    for (QLineEdit* e : {edServeurSGBD, edBaseSGBD, edUtilisateur, edPassword})
        e->setMinimumWidth(220);
    bpOk = controle<EmplacementImage>(this, QStringLiteral("bpOk"));
    bpOk->setFixedSize(84, 26);
    bpCancel = controle<EmplacementImage>(this, QStringLiteral("bpCancel"));
    bpCancel->setFixedSize(84, 26);

    auto* grille = new QGridLayout(grpBox);
    // Row order on screen follows this array; each label is placed in column 0 beside its field in
    // column 1.
    const std::pair<QLabel*, QWidget*> lignes[] = {{affTypeBaseDeDonnee, cbSelectTypeSGBD},
                                                   {affSecurite, cbSecurite},
                                                   {affServeur, edServeurSGBD},
                                                   {affBaseDonnee, edBaseSGBD},
                                                   {affUtilisateurSGBD, edUtilisateur},
                                                   {affPasswordSGBD, edPassword}};
    int ligne = 0;
    for (const auto& [libelle, champ] : lignes) {
        libelle->setBuddy(champ);
        grille->addWidget(libelle, ligne, 0);
        grille->addWidget(champ, ligne, 1);
        ++ligne;
    }
    auto* boutons = new QHBoxLayout;
    boutons->addStretch();
    boutons->addWidget(bpOk);
    boutons->addWidget(bpCancel);
    auto* colonne = new QVBoxLayout(this);
    colonne->addWidget(grpBox);
    colonne->addLayout(boutons);
    // Keeps the window at its layout's size hint, so it shrinks or grows as cbSelectTypeSGBDChange
    // hides or shows rows.
    colonne->setSizeConstraint(QLayout::SetFixedSize);

    // Connected after the lists are filled: adding the first item to an empty combo box moves its
    // index from -1 to 0, which would otherwise run the handler during construction.
    ConnecterGarde(cbSelectTypeSGBD, &QComboBox::currentIndexChanged, this,
                   &TfParamServeur::cbSelectTypeSGBDChange);
    ConnecterGarde(bpOk, &EmplacementImage::clic, this, &TfParamServeur::bpOkClick);
    ConnecterGarde(bpCancel, &EmplacementImage::clic, this, &TfParamServeur::bpCancelClick);
}

TfParamServeur::~TfParamServeur()
{
    // Clears the pointer only if it still designates this dialog, so that destroying one never
    // erases another's registration.
    if (fParamServeur == this)
        fParamServeur = nullptr;
}

bool TfParamServeur::Afficher(QWidget* proprietaire, const QString& cheminIni)
{
    TfParamServeur dialogue(proprietaire, cheminIni);
    // Kept so that a nested call gives the pointer back to the outer dialog instead of leaving it
    // null.
    TfParamServeur* precedent = fParamServeur;
    fParamServeur = &dialogue;
    const bool ok = dialogue.exec() == QDialog::Accepted;
    fParamServeur = precedent;
    return ok;
}

void TfParamServeur::showEvent(QShowEvent* evenement)
{
    // Filled before the base class handles the event, so the values and visible rows are settled
    // first.
    FormShow();
    QDialog::showEvent(evenement);
}

void TfParamServeur::hideEvent(QHideEvent* evenement)
{
    QDialog::hideEvent(evenement);
    FormHide();
}

void TfParamServeur::keyPressEvent(QKeyEvent* evenement)
{
    // QDialog would reject on Escape; ignoring the key here keeps the dialog and its typing. Other
    // keys, Enter included, keep their usual handling.
    if (evenement->key() == Qt::Key_Escape) {
        evenement->ignore();
        return;
    }
    QDialog::keyPressEvent(evenement);
}

void TfParamServeur::FormShow()
{
    // Rebuilt at each showing and released by FormHide, so the rollovers exist only while the
    // buttons they serve are displayed.
    ListeBoutons = std::make_unique<std::vector<std::unique_ptr<BpRollover>>>();
    ListeBoutons->push_back(
        std::make_unique<BpRollover>(bpOk, QStringLiteral("Btn_OK_off"), QStringLiteral("Btn_OK_on")));
    ListeBoutons->push_back(std::make_unique<BpRollover>(bpCancel, QStringLiteral("Btn_cancel_off"),
                                                         QStringLiteral("Btn_cancel_on")));
    const FichierIni ini(m_cheminIni);
    const QString serveur = ini.lireTexte(sectionDatabase, QStringLiteral("Server"));
    const QString base = ini.lireTexte(sectionDatabase, QStringLiteral("Database"));
    const QString type = ini.lireTexte(sectionDatabase, QStringLiteral("Type"));
    const QString securite = ini.lireTexte(sectionDatabase, QStringLiteral("Security"));
    edUtilisateur->setText(ini.lireTexte(sectionDatabase, QStringLiteral("User")));
    // The password is stored scrambled, hence read as bytes rather than text; bpOkClick applies
    // the reverse step when saving.
    edPassword->setText(DebrouillerMotDePasse(ini.lireOctets(sectionDatabase, QStringLiteral("Password"))));

    setWindowTitle(QStringLiteral("Database connection parameters"));
    grpBox->setTitle(QStringLiteral("Database server"));
    affTypeBaseDeDonnee->setText(QStringLiteral("Select DB type"));
    affSecurite->setText(QStringLiteral("Security"));
    affServeur->setText(QStringLiteral("Server"));
    affBaseDonnee->setText(QStringLiteral("Database"));
    affUtilisateurSGBD->setText(QStringLiteral("User"));
    affPasswordSGBD->setText(QStringLiteral("Password"));

    edServeurSGBD->setText(serveur);
    edBaseSGBD->setText(base);
    cbSelectTypeSGBD->setFocus();
    {
        // With signals blocked, the row update runs once, through the direct call at the end. That
        // call is needed anyway, since setting an unchanged index emits nothing. A stored " mysql
        // " becomes "MYSQL" and selects index 2; an unknown kind gives -1, an empty selection.
        const QSignalBlocker bloqueur(cbSelectTypeSGBD);
        // The file's kind is compared upper-cased, as the start-up reads it.
        cbSelectTypeSGBD->setCurrentIndex(
            cbSelectTypeSGBD->findText(type.trimmed().toUpper(), Qt::MatchExactly | Qt::MatchCaseSensitive));
    }
    cbSecurite->setCurrentIndex(cbSecurite->findText(securite, Qt::MatchExactly | Qt::MatchCaseSensitive));
    cbSelectTypeSGBDChange();
}

void TfParamServeur::FormHide()
{
    ListeBoutons.reset();
}

// Starts from a fixed state, then adjusts it, so the result doesn't depend on the previous kind.
// MySQL shows server and database, SQL Server adds security, and any other code hides all three;
// user and password always stay. Hidden fields keep their text, and OK still writes it.
void TfParamServeur::cbSelectTypeSGBDChange()
{
    for (QWidget* w : {static_cast<QWidget*>(cbSecurite), static_cast<QWidget*>(affSecurite),
                       static_cast<QWidget*>(affServeur)})
        w->hide();
    for (QWidget* w : {static_cast<QWidget*>(edServeurSGBD), static_cast<QWidget*>(edBaseSGBD),
                       static_cast<QWidget*>(affBaseDonnee)})
        w->show();
    switch (SGBD::ObtenirCodeSGBD(cbSelectTypeSGBD->currentText())) {
    case SGBD::CodeMySQL:
        affServeur->show();
        break;
    case SGBD::CodeSQLServer:
        cbSecurite->show();
        affSecurite->show();
        affServeur->show();
        break;
    default:
        edServeurSGBD->hide();
        edBaseSGBD->hide();
        affBaseDonnee->hide();
        break;
    }
}

void TfParamServeur::bpOkClick()
{
    const QString motDePasse = edPassword->text();
    // The sending client reads the same scrambled value: a password it cannot keep is refused here
    // rather than stored damaged.
    if (!EstMotDePasseStockable(motDePasse)) {
        boiteMessage().information(
            QStringLiteral("This password cannot be stored: use only Western European characters."),
            BoiteMessage::Ok);
        return;
    }
    // The file is opened again for the save; if it cannot be loaded, the dialog stops before
    // setting any value.
    FichierIni ini(m_cheminIni);
    if (!ini.estCharge()) {
        boiteMessage().erreur(ini.erreur());
        return;
    }
    ini.definirPrive(true);
    // No kind chosen keeps the file's: an empty Type would make every later start fail.
    QString type = cbSelectTypeSGBD->currentText();
    if (type.isEmpty())
        type = ini.lireTexte(sectionDatabase, QStringLiteral("Type"));
    // Reached when neither the list nor the file gives a kind. A stored kind missing from the
    // list, such as "ORACLE", passes and is written back as it was.
    if (type.trimmed().isEmpty()) {
        boiteMessage().information(QStringLiteral("Select a database type."), BoiteMessage::Ok);
        return;
    }
    // The keys must match those FormShow reads. The password is absent because it is written as
    // bytes further down.
    const std::pair<QString, QString> valeurs[] = {{QStringLiteral("Server"), edServeurSGBD->text()},
                                                   {QStringLiteral("Database"), edBaseSGBD->text()},
                                                   {QStringLiteral("Type"), type},
                                                   {QStringLiteral("Security"), cbSecurite->currentText()},
                                                   {QStringLiteral("User"), edUtilisateur->text()}};
    // A refusal midway leaves the earlier keys changed only in the local object, which is dropped
    // on return; the file is untouched until the save.
    for (const auto& [cle, valeur] : valeurs) {
        if (!ini.ecrireTexte(sectionDatabase, cle, valeur)) {
            boiteMessage().information(
                QStringLiteral("The value of %1 cannot be stored in the settings file: "
                               "use only Western European characters.")
                    .arg(cle),
                BoiteMessage::Ok);
            return;
        }
    }
    if (!ini.ecrireOctets(sectionDatabase, QStringLiteral("Password"), BrouillerMotDePasse(motDePasse)) ||
        !ini.enregistrer()) {
        // Nothing was replaced: the user may correct the cause and confirm again.
        boiteMessage().erreur(
            QStringLiteral("The database settings could not be saved: %1").arg(ini.erreur()));
        return;
    }
    // Reached only after a successful save, so Afficher returning true means the file holds the
    // new values.
    accept();
}

void TfParamServeur::bpCancelClick()
{
    reject();
}
