#pragma once

#include "shell/DialogueSaisie.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <QStringList>

class DataSet;
class LiaisonChamps;
class QLabel;
class QLineEdit;

// Adds or modifies one recipient of the open message: one label and one bound edit per column of
// the recipient dataset from `Email` on (`ListeRouge` and `Domaine` left out), made at each show.
// A new dialog serves each use. OK posts nothing itself: the caller posts or cancels the row.
class TfAjoutDestinataire : public DialogueSaisie
{
    Q_OBJECT

public:
    // Where the fields go, in pixels: labels W wide from the left, edits from W, one line every 25
    // pixels from y = 5; the dialog grows to hold them within the screen.
    struct Geometrie
    {
        int largeurLibelle = 100;
        QList<QRect> libelles;
        QList<QRect> edits;
        QSize taille;
        int hautBoutons = 0;
    };
    struct Champ
    {
        QString nom;
        int taille = 0;
    };
    static Geometrie CalculerGeometrie(const QList<Champ>& champs, int largeurX, int largeurFenetre,
                                       int hauteurEcran, QSize tailleInitiale);
    // The fields the dialog shows: field index 3 on, without `ListeRouge` and `Domaine`.
    static QList<Champ> ChampsSaisis(const DataSet& destinataires);

    TfAjoutDestinataire(DataSet& destinataires, QWidget* proprietaire);
    ~TfAjoutDestinataire() override;

    void FormShow() override;
    void FormHide() override;

    QLineEdit* bpTmp;
    QList<QLabel*> Libelles;
    QList<QLineEdit*> Edits;
    QLineEdit* PremierEdit = nullptr;

protected:
    bool Valider() override;
    // OK moves the focus away to have the edits' texts written: the first edit is given back.
    QWidget* ControleSaisie() const override;

private:
    DataSet& m_destinataires;
    LiaisonChamps* m_liaison = nullptr;
};
