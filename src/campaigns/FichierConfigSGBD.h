#pragma once

#include <QByteArray>
#include <QString>

// "ConfigSGBD.xml": where the sending client finds its database. The program writes it just before
// it starts the client; the client reads it at its start. The file is ten lines of UTF-8 (no
// byte-order mark), each ended by CR LF; the password in it is scrambled (BrouillerMotDePasse) and
// the file is private to the user (mode 0600).
class FichierConfigSGBD
{
public:
    // "Access", "MySQL", "SQLServer" or "SQLite" (SGBD::ObtenirNomSGBD).
    QString nomSGBD;
    QString hote;
    // The full path of the database file for SQLite (and Access); the database name otherwise.
    QString nomBase;
    QString utilisateur;
    // In clear in memory only.
    QString motDePasse;

    // The file in the client's folder (DonnerDossierClient); empty when there is no such folder.
    static QString CheminParDefaut();

    // The settings of a database kind (SGBD::Code) as "email.ini" of the program folder gives them:
    // its Database section (Server, Database, User, Password), the SQLite file "data/email.db"
    // beside the program folder, and no user or password for SQL Server's integrated security,
    // which every Security value but "SQL SERVER" asks for (as the data module connects).
    static FichierConfigSGBD DepuisFichierIni(int codeSGBD, const QString& dossierProgramme);

    // The kind code of nomSGBD (case ignored); SGBD::CodeInconnu for any other name.
    int CodeSGBD() const;

    // The exact bytes of the file. False, with *erreur in plain English, when a value holds a
    // control character that XML cannot carry (the scrambled password included).
    bool Composer(QByteArray& contenu, QString* erreur = nullptr) const;
    // Composes and replaces the file atomically, creating its folder. False with *erreur when the
    // text cannot be composed or the file cannot be written.
    bool Ecrire(const QString& chemin, QString* erreur = nullptr) const;
    // Reads a file written by Ecrire; missing elements read as empty texts. False with *erreur, and
    // the object left alone, when the file is missing, unreadable or not such a document.
    bool Lire(const QString& chemin, QString* erreur = nullptr);
    // The same from the file's bytes.
    bool LireContenu(const QByteArray& contenu, QString* erreur = nullptr);

    bool operator==(const FichierConfigSGBD&) const = default;
};
