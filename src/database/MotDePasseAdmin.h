#pragma once

#include <QByteArray>
#include <QString>

// The administrator password is never kept in a form that gives it back: "email.ini" section
// Admin key Password and the application state hold a salted PBKDF2-SHA256 hash
// ("pbkdf2-sha256$<iterations>$<salt>$<hash>", base64 without padding), and a password typed in
// the prompt is checked against it.

// The password that holds while "email.ini" names none: the registry store value
// "MotDePasseAdminParDefaut" when set, else MotDePasseAdminParDefaut.
extern const char* const MotDePasseAdminParDefaut;
QString DonnerMotDePasseAdminParDefaut();

// A new hash of the password, with a fresh random salt.
QString HacherMotDePasseAdmin(const QString& clair);
// Whether the text has the hash form (and can be checked against).
bool EstHacheMotDePasseAdmin(const QString& valeur);
// Whether the password matches the hash; false for anything that is not a hash.
bool VerifierMotDePasseAdmin(const QString& clair, const QString& hache);

// The hash of the administrator password of the settings file: section Admin, key Password.
//  - empty or missing: the hash of the default password;
//  - a hash: itself;
//  - anything else is a password scrambled by an earlier version: it is unscrambled, hashed and
//    written back in place of the scrambled one (file mode 0600); an empty result counts as none.
// A failed rewrite leaves the file as it was and sets *erreur (the hash is still returned).
QString ChargerMotDePasseAdmin(const QString& cheminIni, QString* erreur = nullptr);
// Writes the hash of a new password into the settings file (mode 0600). False with *erreur set
// when the file cannot be written.
bool EnregistrerMotDePasseAdmin(const QString& cheminIni, const QString& clair, QString* erreur = nullptr);
