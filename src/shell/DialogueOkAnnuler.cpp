/*
 * Routes Enter and Escape to the dialog's two click handlers, whether the key reaches the dialog
 * or is caught first on its way to a filtered edit.
 */
#include "shell/DialogueOkAnnuler.h"

#include <QKeyEvent>

bool DialogueOkAnnuler::FormKeyPress(int touche)
{
    switch (touche) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        bpOkClick();
        return true;
    case Qt::Key_Escape:
        bpCancelClick();
        return true;
    default:
        return false;
    }
}

void DialogueOkAnnuler::SuivreClavier(QWidget* edit)
{
    edit->installEventFilter(this);
}

void DialogueOkAnnuler::showEvent(QShowEvent* evenement)
{
    // Runs before the base class handles the show; hiding mirrors this, with FormHide last.
    FormShow();
    QDialog::showEvent(evenement);
}

void DialogueOkAnnuler::hideEvent(QHideEvent* evenement)
{
    QDialog::hideEvent(evenement);
    FormHide();
}

void DialogueOkAnnuler::keyPressEvent(QKeyEvent* evenement)
{
    if (!FormKeyPress(evenement->key()))
        QDialog::keyPressEvent(evenement);
}

bool DialogueOkAnnuler::eventFilter(QObject* objet, QEvent* evenement)
{
    // True stops the key here, so the edit does not receive it.
    if (evenement->type() == QEvent::KeyPress && FormKeyPress(static_cast<QKeyEvent*>(evenement)->key()))
        return true;
    return QDialog::eventFilter(objet, evenement);
}
