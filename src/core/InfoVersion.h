#pragma once

#include <QString>

#include <array>

// The version of a program file. Files carry no version resource here: the installation writes a
// manifest "versions.ini" beside the programs (section [Versions], one key per file name, four
// numbers joined by "."); the running program also knows its own version from the build.
class InfoVersion
{
public:
    using Numeros = std::array<int, 4>; // major, minor, release, build

    // Reads the version at once.
    explicit InfoVersion(const QString& cheminFichier);

    // True when the version was read; numbers and text stay 0 and empty otherwise.
    bool LireVersion();
    // True when the file's version is lower than the given one (0.0.0.0 when none was read).
    bool EstAnterieureA(int majeur, int mineur, int revision, int construction) const;

    // Pure comparison in the order major, minor, release, build; equal versions are not older.
    static bool EstAnterieure(const Numeros& version, const Numeros& reference);
    // "major.minor build build": the release number does not appear.
    static QString FormaterTexte(const Numeros& version);
    // Up to four decimal numbers joined by "." (missing ones are 0); nothing for any other text.
    static bool AnalyserVersion(const QString& texte, Numeros& version);

    const QString& cheminFichier() const { return m_cheminFichier; }
    int majeur() const { return m_numeros[0]; }
    int mineur() const { return m_numeros[1]; }
    int revision() const { return m_numeros[2]; }
    int construction() const { return m_numeros[3]; }
    const QString& texteVersion() const { return m_texteVersion; }

private:
    QString m_cheminFichier;
    Numeros m_numeros{};
    QString m_texteVersion;
};
