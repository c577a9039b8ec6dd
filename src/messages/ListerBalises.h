#pragma once

#include <QString>
#include <QStringList>

class EnregistrementFusion;
class SGBD;

// Listing of the merge tags a text uses, and the checks built on it.

// Adds to the list the normalised names of the tags used from the first "</head>" on (from the
// first character when there is none), in order of first appearance; a name the list already holds
// without regard to case is not added again. Of the tags that end at one "]" (a name holding "["),
// the longest and the shortest are listed.
void ListerBalisesTexte(const QString& texte, QStringList& balises);
// The same on 8-bit text (both are QString here).
void ListerBalisesTexteAnsi(const QString& texte, QStringList& balises);

// Lists the tags of a body file read in the charset it declares. False when the file exists but
// cannot be read; true otherwise (a missing file adds nothing).
bool ListerBalisesFichier(const QString& chemin, QStringList& balises);

// Lists the tags of every attachment path of the message (table Attachments). Database errors throw
// ErreurBaseDeDonnees.
void ListerBalisesPiecesJointes(SGBD& sgbd, int indiceMessage, QStringList& balises);

// Whether a body may hold field tags: a "[" after the first "</head>" (anywhere when it has none).
bool ContientBalisesApresEntete(const QString& corps);

// The tags of the list that are neither the key of a field (its name without blanks, compared
// without regard to case) nor exactly one of the reserved tag names: one line each,
// "Fields <name> unknow in recipients table".
void VerifierBalisesChamps(const QStringList& balises, const QStringList& nomsChamps, QStringList& erreurs);

// Checks the attachment files. With 100 lines or more already in the list nothing is tested. A path
// with tags is skipped without a record, and with one whose field named like a tag is blank; others
// are merged with the record. A path whose merged values hold "/", "\" or ".." is refused; a path
// naming no existing file is reported.
void VerifierFichiersJoints(const EnregistrementFusion* enregistrement, const QStringList& chemins,
                            QStringList& erreurs);

inline constexpr int NombreMaxErreursPiecesJointes = 100;
