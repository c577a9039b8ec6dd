#pragma once

#include "messages/ui/AvisCopieReprise.h"

#include <QByteArray>
#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class QTimer;

// The template designer: the template file as text, saved atomically. What it saves is checked as
// a template, so that a mistake is told at once; the file is saved all the same. Changes are never
// dropped unasked, and a file changed by someone else meanwhile is kept as a copy before it is
// saved over. A few seconds after the typing pauses, and when the designer goes with changes it
// could not save (a session's end), the text is kept as a recovery copy in the user's own data
// folder, offered back at the next opening of the template.
class TfEditionRapport : public QDialog
{
    Q_OBJECT

public:
    explicit TfEditionRapport(const QString& chemin, QWidget* parent = nullptr);
    ~TfEditionRapport() override;

    // The recovery copy a previous run left for the template, offered back (Enter puts it back in
    // the designer, to be saved; No deletes it).
    void ProposerCopieReprise();
    // The pause after the last change before the recovery copy is written.
    int DelaiRepriseMs = 2000;
    // Where the copies live; the user's own data folder when empty.
    QString DossierReprise;

    // False when nothing was saved: the user chose to stay, or the file (or the copy of the other
    // version) could not be written, which the user was told, naming it.
    bool Enregistrer();
    // Whether the text differs from the file as last read or saved here.
    bool Modifie() const;
    // Where the version changed by someone else is kept before this one is saved over it.
    static QString CheminCopieAutreVersion(const QString& chemin, const QDateTime& moment);

    // Close, Escape and the frame's close all come here: unsaved changes are asked about first.
    void done(int resultat) override;

    QPlainTextEdit* edGabarit;
    QPushButton* bpEnregistrer;
    QPushButton* bpFermer;

private:
    // True when the user may leave: nothing unsaved, changes saved, or dropped by choice.
    bool PeutFermer();
    bool GarderAutreVersion(const QByteArray& autre);
    // `dire`: the copy of a pause in typing, which tells the user when it cannot be written.
    void EcrireCopieReprise(bool dire = false);

    QString m_chemin;
    QByteArray m_lu; // the file as last read or saved here: what "changed outside" compares with
    bool m_fichierLu = false;
    // The user chose to drop the changes: no copy keeps them.
    bool m_abandonne = false;
    QTimer* m_minuterieReprise = nullptr;
    AvisCopieReprise m_avisReprise{QStringLiteral("this report template")};
};
