#pragma once

#include <QString>

// Plain words for why the system refused a file operation, for the boxes the user reads: "the disk
// is full" rather than "No space left on device" or an error code.

// The reason for an errno value ("the disk is full", "permission denied"...); the system's own text
// for a value without plain words.
QString RaisonSysteme(int codeErreur);
// What the user can do about it ("Make room on the disk, then try again."); empty when nothing
// better than trying again can be said.
QString ConseilSysteme(int codeErreur);
// The errno value whose system text a Qt error string holds (QFileDevice::errorString() and the
// like carry strerror's text), 0 when it holds none of those with plain words.
int CodeErreurDansTexte(const QString& texte);
// Asks the system why a write to the path may have failed when Qt could not say (a write cut short
// by a full disk or a file-size limit leaves Qt with "Unknown error"): ENOSPC when its disk has no
// room left, EFBIG when the process may not write files that large, EACCES (EROFS on a read-only
// disk) when the file exists and this user may not write it, 0 when none holds.
int DiagnostiquerEcriture(const QString& chemin);
// The plain reason for a Qt error string: RaisonSysteme of the code it holds, else the text itself.
QString RaisonFichier(const QString& texteErreur);
// "<what> could not be written to <path>: <reason>.\n<advice>", the one box text of a failed save.
QString MessageEcritureFichier(const QString& quoi, const QString& chemin, const QString& texteErreur);
