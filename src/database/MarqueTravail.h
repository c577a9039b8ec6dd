#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class SGBD;

// The mark of a piece of work under way that a killed process must not leave half-done: a small
// file in the program's data folder, locked (flock) by the working process for as long as the work
// may have to be undone. A killed process leaves the file behind, unlocked; the next start finds it
// and undoes the work. A mark another living process holds is left alone.
class MarqueTravail
{
public:
    MarqueTravail() = default;
    // The file stays: a mark not lifted tells the next start that the work was not finished.
    ~MarqueTravail();
    MarqueTravail(const MarqueTravail&) = delete;
    MarqueTravail& operator=(const MarqueTravail&) = delete;

    // "<data folder>/email/<sousDossier>"; empty when the program has no data folder.
    static QString Dossier(const QString& sousDossier);
    // Names the database in a mark's file name: several installations may share the data folder.
    static QString Empreinte(const SGBD& sgbd);

    // Writes and locks the mark (created in `dossier`); false when it cannot be written.
    bool Poser(const QString& chemin, const QByteArray& contenu);
    bool Pose() const { return m_descripteur >= 0; }
    // Adds lines to the mark with one write, so that a kill leaves them whole or absent.
    bool Ajouter(const QByteArray& lignes);
    // The work is complete, or undone: the mark goes.
    void Lever();

    // Every mark of `dossier` matching `motif` that no living process holds: `defaire` gets its
    // contents and returns whether the mark may go (false: tried again next time).
    static void Reprendre(const QString& dossier, const QString& motif,
                          const std::function<bool(const QByteArray&)>& defaire);

private:
    QString m_chemin;
    int m_descripteur = -1;
};
