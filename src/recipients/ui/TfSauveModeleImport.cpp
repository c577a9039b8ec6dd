/*
 * Builds a small dialog that asks for a template name and stores the working import description
 * under it. The constructor lays out the controls and then calls FormShow(), which lists the
 * existing templates and preselects a choice from the working row's own name. bpOkClick() reads
 * the checked choice, looks the name up and hands the saving to ModelesImport. The result code
 * alone does not tell whether something was saved: callers read IndiceSauve(), which FormShow()
 * resets to -1.
 */
#include "recipients/ui/TfSauveModeleImport.h"
#include "shell/ApplicationEmail.h"

#include "core/BoiteMessage.h"
#include "database/CompteursIdentifiants.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/Requete.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "recipients/ModelesImport.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <memory>

TfSauveModeleImport::TfSauveModeleImport(SGBD& sgbd, int indiceTravail, QWidget* proprietaire)
    : QDialog(proprietaire), m_sgbd(sgbd), m_indiceTravail(indiceTravail)
{
    setObjectName(QStringLiteral("fSauveModeleImport"));
    setWindowTitle(QStringLiteral("Save import template"));
    auto* groupe = new QGroupBox(this);
    groupe->setObjectName(QStringLiteral("rgChoixModele"));
    // Both radio buttons have the group box as parent, so Qt keeps them exclusive: checking one
    // unchecks the other.
    rbNouveau = new QRadioButton(QStringLiteral("Create a new template"), groupe);
    rbNouveau->setObjectName(QStringLiteral("rbNouveauModele"));
    rbRemplacer = new QRadioButton(QStringLiteral("Replace import template"), groupe);
    rbRemplacer->setObjectName(QStringLiteral("rbRemplacerModele"));
    edNouveauModele = new QLineEdit(groupe);
    edNouveauModele->setObjectName(QStringLiteral("edNouveauModele"));
    edNouveauModele->setMaxLength(100);
    cbModeleExistant = new QComboBox(groupe);
    cbModeleExistant->setObjectName(QStringLiteral("cbModeleExistant"));
    auto* forme = new QFormLayout(groupe);
    forme->addRow(rbNouveau, edNouveauModele);
    forme->addRow(rbRemplacer, cbModeleExistant);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("bpOk"));
    ok->setDefault(true);
    auto* annuler = new QPushButton(QStringLiteral("Cancel"), this);
    annuler->setObjectName(QStringLiteral("bpCancel"));
    // Without autoDefault, Cancel does not become the default button when it takes the focus, so
    // Enter still goes to OK.
    annuler->setAutoDefault(false);
    auto* boutons = new QHBoxLayout;
    boutons->addStretch();
    boutons->addWidget(ok);
    boutons->addWidget(annuler);
    auto* colonne = new QVBoxLayout(this);
    colonne->addWidget(groupe);
    colonne->addLayout(boutons);
    ConnecterGarde(ok, &QPushButton::clicked, this, &TfSauveModeleImport::bpOkClick);
    ConnecterGarde(annuler, &QPushButton::clicked, this, &QDialog::reject);
    // activated and textEdited fire on user action only. Filling the list or clearing the edit in
    // FormShow() therefore leaves the checked choice alone.
    ConnecterGarde(cbModeleExistant, &QComboBox::activated, this,
                   &TfSauveModeleImport::cbModeleExistantChange);
    ConnecterGarde(edNouveauModele, &QLineEdit::textEdited, rbNouveau,
                   [this] { rbNouveau->setChecked(true); });
    FormShow();
}

void TfSauveModeleImport::FormShow()
{
    m_indiceSauve = -1;
    cbModeleExistant->clear();
    RequeteLiberee r(m_sgbd.OuvrirRequeteFormat(
        "select [Nom Modele] from Ent_Formats_Imports where Modele=%s order by [Nom Modele]",
        m_sgbd.LiteralVrai()));
    for (; !r->Eof(); r->Suivant())
        cbModeleExistant->addItem(r->Texte(0));
    QString nom;
    // The working row is read by its number, whether or not it is marked as a template. A missing
    // row leaves the name empty, which selects "new" below.
    RequeteLiberee travail(m_sgbd.OuvrirRequeteFormat(
        "select [Nom Modele] from Ent_Formats_Imports where [Indice Import] = %d", m_indiceTravail));
    if (!travail->Eof())
        nom = travail->Texte(0);
    if (nom.isEmpty()) {
        rbNouveau->setChecked(true);
        edNouveauModele->clear();
    } else {
        rbRemplacer->setChecked(true);
        cbModeleExistant->setCurrentText(nom);
    }
}

void TfSauveModeleImport::cbModeleExistantChange()
{
    rbRemplacer->setChecked(true);
}

void TfSauveModeleImport::bpOkClick()
{
    const bool nouveau = rbNouveau->isChecked();
    // Spaces around the name are dropped, so "  Clients " is looked up and saved as "Clients", and
    // a name of spaces only counts as empty.
    const QString nom = (nouveau ? edNouveauModele->text() : cbModeleExistant->currentText()).trimmed();
    if (nom.isEmpty()) {
        boiteMessage().erreur(QStringLiteral("Template name is empty"));
        reject();
        return;
    }
    try {
        const int existant = ModelesImport::Chercher(m_sgbd, nom);
        // Only a typed name that already exists needs the question; picking a name from the list
        // is itself the choice to replace. A refusal closes the dialog with Accepted but saves
        // nothing, so IndiceSauve() stays -1.
        if (existant >= 0 && nouveau &&
            !boiteMessage().confirmationPerte(
                QStringLiteral("This template already exists.Do you want to replace it?"))) {
            accept();
            return;
        }
        // The data module's counters are used when it works on this same SGBD object; the local
        // ones serve when dmProg is null or bound to another.
        CompteursIdentifiants compteursPropres(m_sgbd);
        CompteursIdentifiants& compteurs =
            dmProg && dmProg->Sgbd() == &m_sgbd ? dmProg->Compteurs() : compteursPropres;
        // If Sauver throws, the assignment does not happen and the number stays -1.
        m_indiceSauve = ModelesImport::Sauver(m_sgbd, compteurs, m_indiceTravail, nom, existant);
    } catch (const ErreurBaseDeDonnees& e) {
        // A statement the database refused is told in plain words, naming the table; a refusal of
        // the template's own texts as it stands. The dialog stays with the name typed.
        const QString table = e.TableEcrite();
        boiteMessage().erreur(
            e.Sql().isEmpty() && e.CodeNatif().isEmpty() && e.Raison() == e.Message()
                ? e.Message()
                : e.MessageEcriture(QStringLiteral("The import template \"%1\"").arg(nom),
                                    table.isEmpty() ? QStringLiteral("Ent_Formats_Imports") : table));
        return;
    }
    accept();
}
