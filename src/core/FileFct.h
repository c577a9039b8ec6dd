#pragma once

#include <QByteArray>
#include <QString>

class QSaveFile;

// Special folders and text files.

// The user's data folder (XDG data home), created when missing, without a final "/"; empty on failure.
QString DonnerDossierDonneesAppli();
// There is no program-files folder here: always empty ("not available").
QString DonnerDossierProgrammes();
// A private per-user temporary folder (mode 0700) with its final "/", created when missing:
// "$XDG_RUNTIME_DIR/email/" when that is set, otherwise "<temp>/email-<uid>/". Empty when it
// cannot be created or is not a folder of ours that only we can use.
QString DonnerDossierTemporaire();

// Text files. Readers give the text with every line ended by CR LF, the last one included, and
// leave the out text alone when they return false (file missing or unreadable). A byte-order mark
// (UTF-8, UTF-16) decides how a file is read. Writers write no byte-order mark, replace the file
// atomically and return false when it could not be written.

// Decoded in the charset its meta tag declares: UTF-8 when it declares none (or an unknown one).
bool LireFichierTexte(const QString& chemin, QString& texte);
// Decoded as UTF-8; a file that is not valid UTF-8 is read as Windows-1252 text.
bool LireFichierUtf8(const QString& chemin, QString& texte);
// Written in the charset the HTML text declares. A character that charset cannot hold is written
// as a numeric character reference, so that nothing is lost. The system's reason in *raison on
// failure (both).
bool EcrireFichierTexte(const QString& chemin, const QString& html, QString* raison = nullptr);
bool EcrireTexteUtf8(const QString& chemin, const QString& texte, QString* raison = nullptr);
// The bytes as they stand; the system's reason in *raison on failure.
bool EcrireFichierBrut(const QString& chemin, const QByteArray& octets, QString* raison = nullptr);
// The same, the file readable by the user alone (mode 0600) from its first byte.
bool EcrireFichierPrive(const QString& chemin, const QByteArray& octets, QString* raison = nullptr);
// Written as UTF-8 only when the file is missing or the overwrite flag is set; the folder tree is
// created when missing. The file is private to the user (mode 0600): it holds connection settings.
bool EcrireFichierUtf8(const QString& chemin, const QString& texte, bool ecraser);

// Commits an open QSaveFile only once every byte has reached the disk, so that a failed write
// keeps the older file: QSaveFile::commit() itself does not hear of a buffer flush that failed
// (a small file on a full disk would replace the older one with an empty one). False, with the
// system's reason in *raison, when the target was left alone: the QSaveFile, not committed, drops
// its temporary file when it is destroyed.
bool ValiderFichier(QSaveFile& fichier, QString* raison = nullptr);
