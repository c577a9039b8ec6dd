#pragma once

#include "database/TacheInstructions.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>

class SGBD;

// Deletion of ended campaigns from the history: the campaign row, its per-recipient detail (its own
// "DetStat" table or its Det_Suivis rows), its link rows, and the message's recipient table once no
// campaign refers to it any more and the message itself is deleted. No transaction (the drops end
// one on MySQL): statements run stay done, and the campaign rows go last, so that a deletion cut
// short leaves every campaign it did not finish in the history, where the same deletion run again
// finds it and completes the work; nothing is left without the row that leads to it. Database
// errors throw ErreurBaseDeDonnees.
class SuppressionSuivis
{
public:
    explicit SuppressionSuivis(SGBD& sgbd);

    // Called with the table before each statement that deletes from it or drops it.
    std::function<void(const QString& table)> avantSuppression;

    void SupprimerCampagne(int indiceSuivi, int indiceMessage, bool test);
    // Every ended campaign planned from `debut` to `fin`, both whole days, of one station (empty:
    // all). Returns the campaigns deleted. Given a task (whose SGBD object this one is), its
    // statements may be stopped: on SQLite the task's transaction holds the whole deletion; on
    // MySQL the detail and link rows are one transaction of their own, rolled back when stopped,
    // and the rest (drops, the campaign rows) runs to its end.
    int SupprimerSurPeriode(const QDate& debut, const QDate& fin, const QString& poste,
                            TacheInstructions::Contexte* tache = nullptr);
    // The period's condition: ">= debut and < fin + 1 day", ended campaigns, the station as a literal.
    QString ConditionPeriode(const QDate& debut, const QDate& fin, const QString& poste) const;

private:
    void SupprimerDetail(int indiceSuivi);
    // The detail rows in Det_Suivis (none where the campaign has its own table) and the link rows.
    void SupprimerLignesDetail(int indiceSuivi, TacheInstructions::Contexte* tache);
    int Executer(const QString& sql, TacheInstructions::Contexte* tache);
    // Drops the message's recipient table when the message is deleted and every campaign that
    // names it is among `partantes`.
    void SupprimerTableDestinatairesOrpheline(int indiceMessage, bool test, const QList<int>& partantes);
    void Annoncer(const QString& table);

    SGBD& m_sgbd;
};
