#include "campaigns/ui/TfEditionRapport.h"
#include "shell/ApplicationEmail.h"

#include "campaigns/GabaritRapport.h"
#include "core/BoiteMessage.h"
#include "core/FileFct.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfEditionRapport::TfEditionRapport(const QString& chemin, QWidget* parent) : QDialog(parent), m_chemin(chemin)
{
    setObjectName(QStringLiteral("fEditionRapport"));
    setWindowTitle(QFileInfo(chemin).fileName());
    edGabarit = new QPlainTextEdit;
    edGabarit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    edGabarit->setLineWrapMode(QPlainTextEdit::NoWrap);
    QString texte;
    LireFichierUtf8(chemin, texte);
    edGabarit->setPlainText(texte);
    bpEnregistrer = new QPushButton(QStringLiteral("Save"));
    bpFermer = new QPushButton(QStringLiteral("Close"));
    auto* boutons = new QHBoxLayout;
    boutons->addStretch();
    boutons->addWidget(bpEnregistrer);
    boutons->addWidget(bpFermer);
    auto* principal = new QVBoxLayout(this);
    principal->addWidget(edGabarit, 1);
    principal->addLayout(boutons);
    ConnecterGarde(bpEnregistrer, &QPushButton::clicked, this, &TfEditionRapport::Enregistrer);
    ConnecterGarde(bpFermer, &QPushButton::clicked, this, &QDialog::accept);
    resize(900, 700);
}

bool TfEditionRapport::Enregistrer()
{
    if (!EcrireTexteUtf8(m_chemin, edGabarit->toPlainText())) {
        boiteMessage().erreur(
            QStringLiteral("The report template could not be written to \"%1\".").arg(m_chemin));
        return false;
    }
    if (GabaritRapport gabarit; !gabarit.Charger(m_chemin))
        boiteMessage().avertissement(gabarit.Erreur());
    return true;
}
