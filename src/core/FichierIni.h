#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Reader and writer of Windows-style settings files ("email.ini", "Schema.ini").
// Values are kept as the bytes of the file: nothing is decoded on the way in or out, so that
// scrambled passwords (any byte but NUL, CR and LF) survive a rewrite. Section and key names
// compare without regard to case. A rewrite keeps the order of the lines, the comments, the
// spelling of names and every section it did not touch.
// Reading follows the Windows rules: blanks around names and values are dropped and one pair of
// matching quotes around a value is removed; the writer quotes a value when that is needed to
// give the same bytes back.
class FichierIni
{
public:
    // Loads the file when it exists; a missing file is an empty settings file.
    explicit FichierIni(const QString& chemin);

    const QString& chemin() const { return m_chemin; }
    // False when the file exists but could not be read (see erreur()).
    bool estCharge() const { return m_charge; }
    // Loads the file again, dropping unsaved changes.
    bool recharger();

    bool existeSection(const QString& section) const;
    bool existeCle(const QString& section, const QString& cle) const;
    // Section names in file order (first spelling of each), and the keys of one section.
    QStringList sections() const;
    QStringList cles(const QString& section) const;

    QByteArray lireOctets(const QString& section, const QString& cle, const QByteArray& defaut = {}) const;
    // The value decoded as Windows-1252, the system code page of the files.
    QString lireTexte(const QString& section, const QString& cle, const QString& defaut = {}) const;
    // The leading decimal number of the value (as the Windows reader does); defaut when none.
    int lireEntier(const QString& section, const QString& cle, int defaut = 0) const;

    // Sets the value, creating the section and key when missing. Refused (false, nothing
    // changed) for bytes a line cannot hold (NUL, CR, LF) and for unusable names.
    bool ecrireOctets(const QString& section, const QString& cle, const QByteArray& valeur);
    // Encodes as Windows-1252; refused when a character has no Windows-1252 byte.
    bool ecrireTexte(const QString& section, const QString& cle, const QString& valeur);
    bool ecrireEntier(const QString& section, const QString& cle, int valeur);
    void supprimerCle(const QString& section, const QString& cle);
    void supprimerSection(const QString& section);

    // Written with owner-only permissions (0600) by enregistrer().
    void definirPrive(bool prive) { m_prive = prive; }
    bool estModifie() const { return m_modifie; }
    // Replaces the file atomically (QSaveFile) with the current content, creating its folder.
    bool enregistrer();
    // The last error in plain English, empty when none.
    const QString& erreur() const { return m_erreur; }

    // The whole file as it would be written.
    QByteArray contenu() const;

private:
    struct Ligne
    {
        QByteArray brut; // the line as read or written, without its line end
        QByteArray fin;  // its line end as read ("\n", "\r\n", "\r" or nothing on the last line)
        QString section; // for a section header: its name
        QString cle;     // for a key line: its name
        bool estSection = false;
        bool estCle = false;
    };

    void analyser(const QByteArray& donnees);
    qsizetype chercherSection(const QString& section) const;
    qsizetype finSection(qsizetype entete) const;
    qsizetype chercherCle(const QString& section, const QString& cle) const;
    static bool nomValide(const QString& nom);
    // A section or key name without the blanks (space, tab) around it: the same on every path.
    static QString nomNet(const QString& nom);
    static QByteArray encoderValeur(const QByteArray& valeur);

    QString m_chemin;
    QList<Ligne> m_lignes;
    QByteArray m_finLigne = "\n";
    bool m_charge = true;
    bool m_prive = false;
    bool m_modifie = false;
    QString m_erreur;
};
