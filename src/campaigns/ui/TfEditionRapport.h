#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// The template designer: the template file as text, saved atomically. What it saves is checked as
// a template, so that a mistake is told at once; the file is saved all the same.
class TfEditionRapport : public QDialog
{
    Q_OBJECT

public:
    explicit TfEditionRapport(const QString& chemin, QWidget* parent = nullptr);

    // False when the file could not be written (told to the user, naming it).
    bool Enregistrer();

    QPlainTextEdit* edGabarit;
    QPushButton* bpEnregistrer;
    QPushButton* bpFermer;

private:
    QString m_chemin;
};
