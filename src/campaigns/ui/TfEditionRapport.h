#pragma once

#include <QByteArray>
#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// The template designer: the template file as text, saved atomically. What it saves is checked as
// a template, so that a mistake is told at once; the file is saved all the same. Changes are never
// dropped unasked, and a file changed by someone else meanwhile is kept as a copy before it is
// saved over.
class TfEditionRapport : public QDialog
{
    Q_OBJECT

public:
    explicit TfEditionRapport(const QString& chemin, QWidget* parent = nullptr);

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

    QString m_chemin;
    QByteArray m_lu; // the file as last read or saved here: what "changed outside" compares with
    bool m_fichierLu = false;
};
