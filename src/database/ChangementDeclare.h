#pragma once

#include <QString>
#include <QStringList>

// The user's own change of a declared recipient column (added, renamed, resized, removed) under
// way on this thread. While one lives, the recipient table's synchronisation makes the table follow
// the declaration. Any other synchronisation (an opening, an import, the next start) takes a
// difference between the two for what an interrupted change left: it repairs the declaration from
// the table, so that no column loses its values, and tells it (Signaler), to be shown on the
// window's thread (Prendre).
class ChangementDeclare
{
public:
    ChangementDeclare();
    ~ChangementDeclare();
    ChangementDeclare(const ChangementDeclare&) = delete;
    ChangementDeclare& operator=(const ChangementDeclare&) = delete;

    static bool EnCours();

    // A repair to tell the user; any thread.
    static void Signaler(const QString& texte);
    // The repairs told since the last call, oldest first.
    static QStringList Prendre();
};
