#pragma once

#include <QString>
#include <QStringList>

#include <atomic>

class SGBD;

// The online copy of a message: its HTML body file and the objects it includes, uploaded with
// libcurl to "<URLFtp>/<message number>/" on the message's FTP settings, the folder the view-online
// link (URLWeb + number + "/" + file name) reads. TLS is used when the server offers it.
struct ResultatCopieEnLigne
{
    bool reussi = false;
    QStringList fichiers; // uploaded, by name
    QString erreur;       // plain English; never holds the password
};

// Nothing to do (reussi, no file) for a message without an HTML body or without an FTP address
// (empty, or only the "ftp://" an empty address is stored as).
// Database errors throw ErreurBaseDeDonnees.
// An upload under way is abandoned when `interruption` turns true (the client is quitting).
ResultatCopieEnLigne MettreAJourCopieEnLigne(SGBD& sgbd, int indiceMessage,
                                             const std::atomic_bool* interruption = nullptr);

// One upload: `url` is "ftp://host[:port]/path/name"; folders are created when missing.
bool DeposerFichierFtp(const QString& url, const QString& utilisateur, const QString& motDePasse,
                       const QString& fichier, QString* erreur,
                       const std::atomic_bool* interruption = nullptr);
