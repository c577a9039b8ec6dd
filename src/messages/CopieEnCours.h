#pragma once

#include "database/MarqueTravail.h"

#include <QString>
#include <QStringList>

class SGBD;

// The mark of a message copy under way (see MarqueTravail): what the copy made, each thing noted
// before or just after it is made, so that a copy cut short (killed, or failed half-way) is undone
// as a whole: the new message with its rows, recipient table and declaration, the files the copy
// created, and the folder it created when nothing else went into it.
class CopieEnCours
{
public:
    struct Interrompue
    {
        int source = 0;
        QString nom;
        int dossier = 0;
        int message = 0;
        QStringList fichiers;
    };

    explicit CopieEnCours(SGBD& sgbd);

    // Before anything is written; false when no mark can be written (the copy then goes on
    // without one).
    bool Poser(int source, const QString& nom);
    void NoterDossier(int indiceDossier);
    void NoterMessage(int indiceMessage);
    // A file the copy is about to create (one that did not exist), or a folder ("/" ended).
    void NoterFichier(const QString& chemin);
    // The copy is complete.
    void Lever();
    // Undoes now what this copy made (a copy that failed half-way), then lifts the mark.
    void Defaire();

    // Undoes every interrupted copy of this database that no living process holds; one line per
    // copy undone, for the user. A copy that cannot be undone now keeps its mark for next time.
    static QStringList Reprendre(SGBD& sgbd);
    static QString Description(const QString& source, const QString& nom);

private:
    static QString Dossier();
    static bool Lire(const QByteArray& contenu, Interrompue& copie);
    // True when something the user could see was undone.
    static bool Defaire(SGBD& sgbd, const Interrompue& copie);

    SGBD& m_sgbd;
    MarqueTravail m_marque;
    Interrompue m_copie;
};
