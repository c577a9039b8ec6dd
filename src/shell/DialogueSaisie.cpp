#include "shell/DialogueSaisie.h"
#include "shell/ApplicationEmail.h"

#include "core/BoiteMessage.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/dataset/Abandon.h"
#include "database/dataset/DataSet.h"
#include "shell/BpRollover.h"
#include "shell/EmplacementImage.h"
#include "shell/LiaisonChamps.h"

#include <QHBoxLayout>

DialogueSaisie::DialogueSaisie(QWidget* proprietaire) : DialogueOkAnnuler(proprietaire)
{
    bpValid = new EmplacementImage(this);
    bpValid->setObjectName(QStringLiteral("bpValid"));
    bpValid->setFixedSize(84, 26);
    bpAbandon = new EmplacementImage(this);
    bpAbandon->setObjectName(QStringLiteral("bpAbandon"));
    bpAbandon->setFixedSize(84, 26);
    ConnecterGarde(bpValid, &EmplacementImage::clic, this, &DialogueSaisie::bpOkClick);
    ConnecterGarde(bpAbandon, &EmplacementImage::clic, this, &DialogueSaisie::bpCancelClick);
}

DialogueSaisie::~DialogueSaisie() = default;

QHBoxLayout* DialogueSaisie::LigneBoutons()
{
    auto* boutons = new QHBoxLayout;
    boutons->addStretch();
    boutons->addWidget(bpValid);
    boutons->addWidget(bpAbandon);
    return boutons;
}

void DialogueSaisie::FormShow()
{
    m_boutons.clear();
    m_boutons.push_back(
        std::make_unique<BpRollover>(bpValid, QStringLiteral("Btn_OK_off"), QStringLiteral("Btn_OK_on")));
    m_boutons.push_back(std::make_unique<BpRollover>(bpAbandon, QStringLiteral("Btn_cancel_off"),
                                                     QStringLiteral("Btn_cancel_on")));
}

void DialogueSaisie::FormHide()
{
    m_boutons.clear();
}

void DialogueSaisie::bpOkClick()
{
    if (Valider())
        accept();
}

void DialogueSaisie::bpCancelClick()
{
    reject();
}

bool DialogueSaisie::Enregistrer(DataSet& dataset, bool ok, LiaisonChamps* liaison)
{
    const auto enSaisie = [&dataset] {
        return dataset.CurrentState() == DataSet::State::Edit ||
               dataset.CurrentState() == DataSet::State::Insert;
    };
    if (ok) {
        try {
            if (liaison)
                liaison->Valider();
            dataset.Post();
            return true;
        } catch (const Abandon& abandon) {
            ApplicationEmail::SignalerAbandon(abandon);
        } catch (const ErreurBaseDeDonnees& erreur) {
            boiteMessage().erreur(erreur.Message());
        }
    }
    if (enSaisie())
        dataset.Cancel();
    return false;
}

void DialogueSaisie::Proteger(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Abandon& abandon) {
        ApplicationEmail::SignalerAbandon(abandon);
    } catch (const ErreurBaseDeDonnees& erreur) {
        boiteMessage().erreur(erreur.Message());
    }
}
