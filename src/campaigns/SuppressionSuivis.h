#pragma once

#include <QDate>
#include <QString>

class SGBD;

// Deletion of ended campaigns from the history: the campaign row, its per-recipient detail (its own
// "DetStat" table or its Det_Suivis rows), its link rows, and the message's recipient table once no
// campaign refers to it any more and the message itself is deleted. No transaction: statements run
// stay done. Database errors throw ErreurBaseDeDonnees.
class SuppressionSuivis
{
public:
    explicit SuppressionSuivis(SGBD& sgbd);

    void SupprimerCampagne(int indiceSuivi, int indiceMessage, bool test);
    // Every ended campaign planned from `debut` to `fin`, both whole days, of one station (empty:
    // all). Returns the campaigns deleted.
    int SupprimerSurPeriode(const QDate& debut, const QDate& fin, const QString& poste);
    // The period's condition: ">= debut and < fin + 1 day", ended campaigns, the station as a literal.
    QString ConditionPeriode(const QDate& debut, const QDate& fin, const QString& poste) const;

private:
    void SupprimerDetail(int indiceSuivi);
    void SupprimerTableDestinatairesOrpheline(int indiceMessage, bool test);

    SGBD& m_sgbd;
};
