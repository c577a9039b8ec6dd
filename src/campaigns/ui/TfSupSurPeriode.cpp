/*
 * Asks for the start and end days of a history deletion, but deletes nothing itself: the delete
 * picture accepts the dialog, the cancel picture rejects it, and the chosen days stay in the two
 * date edits. The constructor builds the fixed widgets once, while the rollover effects and
 * today's dates are set up again at each showing and the effects dropped at each hiding.
 */
#include "campaigns/ui/TfSupSurPeriode.h"
#include "shell/ApplicationEmail.h"

#include "shell/BpRollover.h"
#include "shell/EmplacementImage.h"

#include <QApplication>
#include <QDateEdit>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>

TfSupSurPeriode::TfSupSurPeriode(QWidget* parent) : DialogueOkAnnuler(parent)
{
    setObjectName(QStringLiteral("fSupSurPeriode"));
    setWindowTitle(QStringLiteral("Historical suppression over period"));
    affDateDebut = new QLabel(QStringLiteral("Start date"));
    affDateFin = new QLabel(QStringLiteral("End date"));
    edDateDebut = new QDateEdit;
    edDateDebut->setObjectName(QStringLiteral("edDateDebut"));
    edDateFin = new QDateEdit;
    edDateFin->setObjectName(QStringLiteral("edDateFin"));
    for (QDateEdit* date : {edDateDebut, edDateFin})
        date->setCalendarPopup(true);
    bpSupprPeriode = new EmplacementImage;
    bpSupprPeriode->setObjectName(QStringLiteral("bpSupprPeriode"));
    bpAbandonSupprPeriode = new EmplacementImage;
    bpAbandonSupprPeriode->setObjectName(QStringLiteral("bpAbandonSupprPeriode"));
    // The cross alone does not say what it does; the cancel picture carries its word.
    bpSupprPeriode->setText(QStringLiteral("Delete"));
    // The widgets were made without a parent; the layout installed on the dialog hands them over
    // to it, so the dialog deletes them.
    auto* grille = new QGridLayout(this);
    grille->addWidget(affDateDebut, 0, 0);
    grille->addWidget(edDateDebut, 0, 1);
    grille->addWidget(affDateFin, 1, 0);
    grille->addWidget(edDateFin, 1, 1);
    grille->addWidget(bpSupprPeriode, 2, 0);
    grille->addWidget(bpAbandonSupprPeriode, 2, 1);
    // The dates alone make a narrow window, whose frame then cuts the title beside its buttons
    // (its icon and three buttons take about 160 pixels).
    QFont police = QApplication::font("QMdiSubWindowTitleBar");
    // Bold is set before measuring, since bold text runs wider: a title of 250 pixels gives a
    // minimum width of 250 + 160 = 410.
    police.setBold(true);
    setMinimumWidth(QFontMetrics(police).horizontalAdvance(windowTitle()) + LargeurCadreTitre);
    ConnecterGarde(bpSupprPeriode, &EmplacementImage::clic, this, &TfSupSurPeriode::accept);
    ConnecterGarde(bpAbandonSupprPeriode, &EmplacementImage::clic, this, &TfSupSurPeriode::reject);
}

// Defined here, where BpRollover is a complete type, as the header only declares it and the
// unique_ptr members need its destructor.
TfSupSurPeriode::~TfSupSurPeriode() = default;

void TfSupSurPeriode::FormShow()
{
    m_boutons.push_back(std::make_unique<BpRollover>(bpSupprPeriode, QStringLiteral("Btn_delete_off"),
                                                     QStringLiteral("Btn_delete_on")));
    m_boutons.push_back(std::make_unique<BpRollover>(bpAbandonSupprPeriode, QStringLiteral("Btn_cancel_off"),
                                                     QStringLiteral("Btn_cancel_on")));
    edDateDebut->setDate(QDate::currentDate());
    edDateFin->setDate(QDate::currentDate());
}

void TfSupSurPeriode::FormHide()
{
    // Without this, each new showing would add a second pair of rollovers on the same two
    // pictures.
    m_boutons.clear();
}
