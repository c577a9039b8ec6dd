#pragma once

#include <QString>
#include <QVariantList>

class SGBD;

// This workstation's problem recipients of a message (DestinatairesProb rows keyed by IndicePoste)
// as the start and verification dialogs correct them. Every statement carries the workstation's
// index, so that two stations checking the same message keep their own rows. Database errors throw
// ErreurBaseDeDonnees.
class ProblemesDestinataires
{
public:
    ProblemesDestinataires(SGBD& sgbd, int indiceMessage, int indicePoste);

    int CompterProblemesPoste();
    // This workstation's problem recipients by kind (one may count under several).
    struct Decompte
    {
        int total = 0;
        int incomplets = 0;
        int invalides = 0;
        int listeRouge = 0;
        int hardBounces = 0;
        int doublons = 0;
    };
    Decompte CompterParGenre();
    // The incomplete recipients whose value of `colonne` is empty (blanks only, or none).
    int CompterIncompletsSans(const QString& colonne);
    // The same counts as statements, for a connection of another thread: the count by kind gives
    // one row, which LireDecompte reads; the second throws for a column name SQL cannot take.
    QString RequeteDecompte() const;
    static Decompte LireDecompte(const QVariantList& ligne);
    QString RequeteIncompletsSans(const QString& colonne) const;
    void SupprimerProblemesPoste();
    QString RequeteSuppressionPoste() const;
    // Deletes the recipient and its problem row. When one copy of its address is left in the
    // recipient table, that copy loses its duplicate flag (whichever copy was deleted), and its
    // problem row goes too when nothing else is wrong with it.
    void SupprimerDestinataire(int indiceAuto);
    // The recipient was corrected: its problem row goes (it is checked again at the next scan).
    void OublierProbleme(int indiceAuto);
    // The confirmation of a deletion by category, naming the chosen ones; empty when none is chosen.
    static QString QuestionSuppression(bool invalides, bool listeRouge, bool bounces, bool doublons);
    // The problem grid's statement (flags first, the incomplete one only when asked, the problem
    // row's key, then the recipient's columns), ordered by address.
    QString RequeteGrille(bool avecIncomplets) const;
    // The grid's order: the problem row's address, a column the grid does not show.
    static constexpr const char* ColonneOrdreGrille = "EmailProbleme";

private:
    SGBD& m_sgbd;
    QString m_table;
    int m_indicePoste;
};
