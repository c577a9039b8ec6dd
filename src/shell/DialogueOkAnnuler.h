#pragma once

#include <QDialog>

// A modal dialog on which Enter confirms and Escape cancels, also while one of its edits (those
// given to SuivreClavier) has the focus and would otherwise take the key. FormShow and FormHide run
// with every show and hide.
class DialogueOkAnnuler : public QDialog
{
    Q_OBJECT

public:
    using QDialog::QDialog;

    // Enter runs bpOkClick, Escape bpCancelClick; true when the key was one of them.
    bool FormKeyPress(int touche);
    virtual void bpOkClick() = 0;
    virtual void bpCancelClick() = 0;
    virtual void FormShow() {}
    virtual void FormHide() {}

protected:
    void SuivreClavier(QWidget* edit);
    void showEvent(QShowEvent* evenement) override;
    void hideEvent(QHideEvent* evenement) override;
    void keyPressEvent(QKeyEvent* evenement) override;
    bool eventFilter(QObject* objet, QEvent* evenement) override;
};
