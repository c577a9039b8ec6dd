#pragma once

#include "shell/DialogueOkAnnuler.h"

class EmplacementImage;
class QDateEdit;
class QLabel;

// The period of a history deletion; both dates are today at each showing.
class TfSupSurPeriode : public DialogueOkAnnuler
{
    Q_OBJECT

public:
    explicit TfSupSurPeriode(QWidget* parent = nullptr);

    void bpOkClick() override { accept(); }
    void bpCancelClick() override { reject(); }
    void FormShow() override;

    QLabel* affDateDebut;
    QLabel* affDateFin;
    QDateEdit* edDateDebut;
    QDateEdit* edDateFin;
    EmplacementImage* bpSupprPeriode;
    EmplacementImage* bpAbandonSupprPeriode;
};
