#pragma once

#include "shell/DialogueOkAnnuler.h"

#include <memory>
#include <vector>

class BpRollover;
class EmplacementImage;
class QDateEdit;
class QLabel;

// The period of a history deletion; both dates are today at each showing. Its image buttons live
// while it shows.
class TfSupSurPeriode : public DialogueOkAnnuler
{
    Q_OBJECT

public:
    // Room the window manager's frame takes beside the title.
    static constexpr int LargeurCadreTitre = 160;

    explicit TfSupSurPeriode(QWidget* parent = nullptr);
    ~TfSupSurPeriode() override;

    void bpOkClick() override { accept(); }
    void bpCancelClick() override { reject(); }
    void FormShow() override;
    void FormHide() override;

    QLabel* affDateDebut;
    QLabel* affDateFin;
    QDateEdit* edDateDebut;
    QDateEdit* edDateFin;
    EmplacementImage* bpSupprPeriode;
    EmplacementImage* bpAbandonSupprPeriode;

private:
    std::vector<std::unique_ptr<BpRollover>> m_boutons;
};
