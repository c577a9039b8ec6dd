/*
 * Settles the target of one source column. Choisir sets up the choices that the import kind
 * allows, ticks the one CorrespondanceImport proposes, runs the dialog and turns the ticked choice
 * into a column name. OK goes through bpValidImportChampClick, which accepts the dialog only once
 * the ticked choice is complete. Kind 2 offers a new, an existing or the predefined column; kind 3
 * the predefined one alone; the others leave out the new column.
 */
#include "recipients/ui/TfImportChamp.h"
#include "shell/ApplicationEmail.h"

#include "recipients/CorrespondanceImport.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

TfImportChamp::TfImportChamp(QWidget* proprietaire)
    : QDialog(proprietaire), affNomChamp(new QLabel(this)), rbImportNouveauChamp(new QRadioButton(this)),
      edNouveauChamp(new QLineEdit(this)), rbImportChampExistant(new QRadioButton(this)),
      cbChampExistant(new QComboBox(this)), rbImportChamp(new QRadioButton(this))
{
    setObjectName(QStringLiteral("fImportChamp"));
    setWindowTitle(QStringLiteral("Type of import"));
    rbImportNouveauChamp->setObjectName(QStringLiteral("rbImportNouveauChamp"));
    edNouveauChamp->setObjectName(QStringLiteral("edNouveauChamp"));
    rbImportChampExistant->setObjectName(QStringLiteral("rbImportChampExistant"));
    cbChampExistant->setObjectName(QStringLiteral("cbChampExistant"));
    rbImportChamp->setObjectName(QStringLiteral("rbImportChamp"));
    rbImportNouveauChamp->setText(QStringLiteral("Import into a new field"));
    rbImportChampExistant->setText(QStringLiteral("Import into an existing field"));
    auto* boutons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    boutons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("bpValidImportChamp"));
    auto* forme = new QFormLayout(this);
    forme->addRow(QStringLiteral("Field"), affNomChamp);
    forme->addRow(rbImportNouveauChamp, edNouveauChamp);
    forme->addRow(rbImportChampExistant, cbChampExistant);
    forme->addRow(rbImportChamp);
    forme->addRow(boutons);
    ConnecterGarde(boutons, &QDialogButtonBox::accepted, this, &TfImportChamp::bpValidImportChampClick);
    ConnecterGarde(boutons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Typing into a companion selects its choice.
    ConnecterGarde(edNouveauChamp, &QLineEdit::textEdited, rbImportNouveauChamp,
                   [this] { rbImportNouveauChamp->setChecked(true); });
    ConnecterGarde(cbChampExistant, &QComboBox::activated, rbImportChampExistant,
                   [this] { rbImportChampExistant->setChecked(true); });
}

QString TfImportChamp::Choisir(int typeImport, const QString& source, const QStringList& ciblesExistantes)
{
    m_typeImport = typeImport;
    const bool nouveau = typeImport == 2;
    const bool existant = typeImport != 3;
    affNomChamp->setText(source);
    rbImportNouveauChamp->setVisible(nouveau);
    edNouveauChamp->setVisible(nouveau);
    rbImportChampExistant->setVisible(existant);
    cbChampExistant->setVisible(existant);
    rbImportChamp->setVisible(true);
    rbImportChamp->setEnabled(true);
    rbImportChamp->setText(typeImport == 3 ? QStringLiteral("Import into predefined Domain field")
                                           : QStringLiteral("Import into predefined Email field"));
    cbChampExistant->clear();
    cbChampExistant->addItems(ciblesExistantes);
    const CorrespondanceImport::Proposition p =
        CorrespondanceImport::ProposerCible(typeImport, source, ciblesExistantes);
    edNouveauChamp->setText(p.nouveauNom);
    // A proposal missing from the list gives -1, which leaves the box without a selection; OK then
    // asks for a field.
    cbChampExistant->setCurrentIndex(static_cast<int>(ciblesExistantes.indexOf(p.colonneExistante)));
    switch (p.choix) {
    case CorrespondanceImport::Choix::NouvelleColonne:
        // Not ticked for a kind that cannot create columns, since the button is hidden there.
        rbImportNouveauChamp->setChecked(nouveau);
        break;
    case CorrespondanceImport::Choix::ColonneExistante:
        rbImportChampExistant->setChecked(true);
        break;
    case CorrespondanceImport::Choix::ColonnePredefinie:
        rbImportChamp->setChecked(true);
        break;
    }
    // Qt refuses to untick the ticked button of an auto-exclusive group, so the rule is lifted
    // while the predefined choice takes its proposed state. With predefinieCochee false it ends up
    // unticked, and OK waits for a choice.
    if (typeImport != 2 && p.choix != CorrespondanceImport::Choix::ColonneExistante) {
        rbImportChamp->setAutoExclusive(false);
        rbImportChamp->setChecked(p.predefinieCochee);
        rbImportChamp->setAutoExclusive(true);
    }
    if (exec() != QDialog::Accepted)
        return {};
    // The kind is tested rather than isVisible(), which is false for the whole dialog once exec()
    // has returned.
    if (rbImportNouveauChamp->isChecked() && nouveau)
        return edNouveauChamp->text().trimmed();
    if (rbImportChampExistant->isChecked() && existant)
        return cbChampExistant->currentText();
    // Reached when neither of the other two applies: the predefined column of the kind.
    return CorrespondanceImport::ColonnePredefinie(typeImport);
}

// A refusal returns without accept(), so the dialog stays open with what was entered. isVisible()
// sets aside a button still ticked but hidden for this kind.
void TfImportChamp::bpValidImportChampClick()
{
    if (rbImportNouveauChamp->isChecked() && rbImportNouveauChamp->isVisible()) {
        // The name is trimmed here as in Choisir, so the text checked is the text returned.
        const QString refus = CorrespondanceImport::RefuserNouveauNom(edNouveauChamp->text().trimmed());
        if (!refus.isEmpty()) {
            QMessageBox::information(this, QString(), refus);
            return;
        }
    } else if (rbImportChampExistant->isChecked() && rbImportChampExistant->isVisible()) {
        if (cbChampExistant->currentIndex() < 0) {
            QMessageBox::information(this, QString(), QStringLiteral("You should select a field"));
            return;
        }
    } else if (!rbImportChamp->isChecked()) {
        // Nothing is ticked: OK has no effect.
        return;
    }
    accept();
}
