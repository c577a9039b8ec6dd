#pragma once

#include <QString>
#include <QVariant>

#include <functional>

class DataSet;
class SGBD;

// The undo of a list's last import, named: the import's number and its rows are found before the
// question, and the delete takes that number only, never a "last" found again. An undo whose
// outcome stayed unknown (the server stopped answering) is remembered for the table, so that the
// next undo first finds out what became of it, and does nothing more when its rows are gone,
// instead of reaching the import before it.
class AnnulationImport
{
public:
    // `condition` restricts the rows of the list (a folder's remove list), empty for all.
    AnnulationImport(SGBD& sgbd, const QString& table, const QString& condition);

    enum class Etape
    {
        Aucun,      // no import to undo
        DejaAnnule, // the import an unknown undo was about has no row left: nothing to do
        AConfirmer  // Numero() with Lignes() rows, once the user confirms
    };
    // The reads of the preparation, statements of one value each, on the connection of whoever
    // prepares: a worker off the window's thread gives its own (TacheInstructions::Contexte::Lire).
    using Lecture = std::function<QVariant(const QString& sql)>;
    Etape Preparer(const Lecture& lire);
    // The same on the SGBD given, on the caller's thread.
    Etape Preparer();
    int Numero() const { return m_numero; }
    qint64 Lignes() const { return m_lignes; }
    // The question's sentence naming the import.
    QString Designation() const;
    // The box text for DejaAnnule.
    QString TexteDejaAnnule() const;
    // Deletes the rows of import Numero() and refreshes the dataset; the number deleted. A lost
    // server, which leaves the outcome unknown, is remembered before the error goes on.
    int Supprimer(DataSet* dataset);
    // The delete of import Numero() ran elsewhere (a task's connection) and lost its server: its
    // outcome is remembered as unknown, as Supprimer does, for the next undo to find out.
    void RetenirIssueInconnue() const;

private:
    qint64 CompterLignes(const Lecture& lire, int numero) const;

    SGBD& m_sgbd;
    QString m_table;
    QString m_condition;
    int m_numero = -1;
    qint64 m_lignes = 0;
};
