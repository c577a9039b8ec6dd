#pragma once

#include "messages/Objet.h"

#include <QList>
#include <QString>

class QSqlRecord;
class SGBD;

// The objects a message's HTML body refers to, kept per message in table ObjetsMessages.

// Longest name the column Objet holds; longer names are cut before they are written.
inline constexpr int LongueurMaxNomObjet = 255;

// The tag text of an HTML body: for each "<" and the first ">" after it, "!" and what lies
// between them; empty for a body of 3 characters or fewer.
QString ConstruireTexteBalises(const QString& corps);

// Adds to the list the objects found in a tag text, row by row of the fixed extension table (the
// first row to find a name gives its type); a name already in the list (compared with case) is not
// added again. A name holding "http:" or "https:" may not be included.
void ExtraireObjetsHtml(const QString& texteBalises, QList<Objet>& objets);

// The file an object reference of an HTML body names: the one reading of the editor, the campaign
// check, the previews and the sending client, so that what one finds the others send. The
// reference is taken as the body writes it: character references decoded first ("&amp;" is "&"),
// then a "file:" address or a path percent-decoded (CorpsHtml::DecoderPourcent), "\" read as "/"; a
// relative path lies under the folder of the HTML file. A web address (http, https) comes back
// unchanged; empty for an empty reference.
QString CheminLocalObjet(const QString& cheminHtml, const QString& reference);
// Whether that reading puts the object under the HTML file's folder (a relative path).
bool EstReferenceObjetRelative(const QString& reference);

// Rebuilds the message's rows of ObjetsMessages from its HTML body file, in one transaction: when
// the row's "Msg HTML" is set and the body has a tag, the message's rows are replaced by one row per
// object ("Inclure" starting as "Possible Inclure"). A missing or empty body file, or a body without
// a tag, leaves the rows as they were. False, rows untouched, when the body file exists but cannot
// be read; database errors throw ErreurBaseDeDonnees (nothing is then changed). The caller
// refreshes its view of the table.
bool SynchroniserObjetsMessage(SGBD& sgbd, const QSqlRecord& ligneMessage);
// The same for the Messages row of that number; nothing happens when there is none.
bool SynchroniserObjetsMessage(SGBD& sgbd, int indiceMessage);

// Size in bytes of the message's body files ("Chemin Msg HTML" when "Msg HTML" is set, "Chemin Msg
// TXT" when "Msg TXT" is); a file whose size cannot be read adds nothing.
qint64 CalculerTailleFichiersMessage(SGBD& sgbd, const QSqlRecord& ligneMessage);
// The same for the Messages row of that number; 0 when there is none.
qint64 CalculerTailleFichiersMessage(SGBD& sgbd, int indiceMessage);
