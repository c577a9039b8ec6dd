#pragma once

#include <QString>

// Section Database of "email.ini": the database every workstation of the installation reaches.
// The password is kept scrambled in the file and in clear here.
struct SectionBaseDeDonnees
{
    QString serveur;
    QString base;
    QString type;
    QString securite;
    QString utilisateur;
    QString motDePasse;

    // Missing keys read as empty texts.
    static SectionBaseDeDonnees Lire(const QString& cheminIni);
    // Rewrites the six keys (the file private, other sections kept); false with the reason in
    // `erreur` when a value cannot be kept or the file cannot be written, and then nothing changed.
    bool Ecrire(const QString& cheminIni, QString& erreur) const;
    // What needs a restart to apply: every key but the password.
    bool MemeServeur(const SectionBaseDeDonnees& autre) const;
};
