#pragma once

#include "database/MarqueTravail.h"

#include <QList>
#include <QString>
#include <QStringList>

class SGBD;

// The mark of an import under way: a small file per import and database in the program's data
// folder, locked (flock) by the importing process for as long as the import's rows may have to be
// undone. A killed process leaves the file behind, unlocked: the next start (or the next import)
// finds it and undoes that import as a cancel does. A mark another living process holds is left
// alone.
class ImportEnCours
{
public:
    struct Interrompu
    {
        int typeImport = 0;
        int indiceMessage = 0;
        int indiceImport = -1;
    };

    ImportEnCours() = default;
    ImportEnCours(const ImportEnCours&) = delete;
    ImportEnCours& operator=(const ImportEnCours&) = delete;

    // Writes and locks the mark; false when it cannot be written (the import then goes on without
    // one, as it did before marks existed).
    bool Poser(const SGBD& sgbd, int typeImport, int indiceMessage, int indiceImport);
    bool Pose() const { return m_marque.Pose(); }
    // The import is complete, or its rows are gone: the mark goes.
    void Lever();

    // The folder of the marks; empty when the program has no data folder.
    static QString Dossier();
    // Undoes every interrupted import of this database that no living process holds (its rows
    // deleted, the recipient table's indexes made again) and returns one line per import undone,
    // for the user. An import that cannot be undone now (database error) keeps its mark for the
    // next time.
    static QStringList Reprendre(SGBD& sgbd);

private:
    static bool Lire(const QByteArray& contenu, Interrompu& import);
    // Deletes the import's rows; false when its list no longer exists (nothing to tell).
    static bool Defaire(SGBD& sgbd, const Interrompu& import, int& nbLignes);
    static QString Description(SGBD& sgbd, const Interrompu& import, int nbLignes);

    MarqueTravail m_marque;
};
