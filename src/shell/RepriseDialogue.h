#pragma once

#include <QString>

class DataSet;
class QWidget;

// The recovery copy of an entry dialog's typing that the session's end could not save, kept in the
// user's own data folder (no other user reads it; passwords are left out): the next opening of the
// same dialog on the same row (or on a new row of the same table) offers it back. Named by the
// database, the program's user, the dialog and the row, so that no other row's dialog offers it.
class RepriseDialogue
{
public:
    // The copy of `dialogue` editing the current row of `dataset` (a new one when it is inserted).
    RepriseDialogue(const QWidget& dialogue, const DataSet& dataset);

    // <the user's data folder>/email/recovery/<the database and `objet` hashed>.<suffixe>: the
    // copies of the database open now; empty when there is no data folder.
    static QString CheminPour(const QString& objet, const QString& suffixe);

    const QString& Chemin() const { return m_chemin; }
    // Writes what the user typed in the dialog's edits; false with the system's reason. `libelles`
    // receives the names of the edits kept.
    bool Ecrire(const QWidget& dialogue, QStringList& libelles, QString* raison) const;
    // Offers the copy back when it holds text other than the edits': Yes (the default) puts it back
    // as typed, for OK to save; No deletes it. The copy is gone either way.
    void Proposer(QWidget& dialogue) const;

private:
    QString m_chemin;
};
