#pragma once

#include "shell/DialogueOkAnnuler.h"
#include "shell/TacheRechercheEditeurs.h"

#include <QStringList>

#include <memory>
#include <vector>

class BpRollover;
class EmplacementImage;
class QLabel;
class QListWidget;
class QTimer;

// The HTML editor search: a second after it is made, the search runs under the progress dialog
// and lists the editor programs found; the user picks one. On OK the chosen path is the selected
// entry of lbEditeurHtml.
class TfRechercheEditeur : public DialogueOkAnnuler
{
    Q_OBJECT

public:
    // racines: the only folders searched, walked down (default: the places of the system,
    // TacheRechercheEditeurs::LieuxDuSysteme()).
    explicit TfRechercheEditeur(QWidget* proprietaire, const QStringList& racines = {});
    ~TfRechercheEditeur() override;

    // The selected path, empty when none is selected.
    QString CheminChoisi() const;

    void FormShow() override;
    void FormHide() override;
    // Enter closes with OK without the selection test; Escape with Cancel.
    void bpOkClick() override { accept(); }
    void bpCancelClick() override { bpAbandonEditeurClick(); }
    void Timer1Timer();
    void bpSelectionEditeurClick();
    void lbEditeurHtmlDblClick() { bpSelectionEditeurClick(); }
    void bpAbandonEditeurClick();

    QLabel* affEditeurHtmlTrouve;
    QListWidget* lbEditeurHtml;
    EmplacementImage* bpSelectionEditeur;
    EmplacementImage* bpAbandonEditeur;
    QTimer* Timer1;
    std::vector<std::unique_ptr<BpRollover>> ListeBoutons;
    // Where the search looks (it starts with the timer).
    TacheRechercheEditeurs::Lieux LieuxRecherche;
};

// The search dialog while the settings dialog shows it; null otherwise.
extern TfRechercheEditeur* fRechercheEditeur;
