#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Transfer encodings and header encodings of Internet mail. Output lines end with CRLF; encoded body
// lines hold at most 76 characters, folded header lines aim at 76 and never pass 998.

// Every lone CR, lone LF and CRLF becomes CRLF (the canonical form of text bodies).
QString NormaliserFinsDeLigne(const QString& texte);

// Quoted-printable of bytes whose line breaks are CRLF: the breaks stay hard line breaks, long lines
// get soft breaks, blanks before a break and the byte "." opening a line are escaped.
QByteArray EncoderQuotedPrintable(QByteArrayView octets);
// Base64 in lines of 76 characters, each ended by CRLF.
QByteArray EncoderBase64Lignes(QByteArrayView octets);

// The charset in which a text is written into a header or part: charset when it holds every character
// of the text, else "utf-8" so that nothing is lost. Unknown charset codes mean "utf-8".
QString ChoisirCharset(QStringView texte, const QString& charset);

// A header line "Nom: valeur" for an unstructured value (Subject...). CR and LF in the value become
// blanks. Printable ASCII stays as it is; anything else is written as RFC 2047 encoded words in
// ChoisirCharset(valeur, charset). Folded at blanks; no CRLF at the end.
QByteArray EnteteNonStructure(QByteArrayView nom, QStringView valeur, const QString& charset);

// An address "Nom <local@domaine>" for address headers: the display name as an atom, a quoted string
// or encoded words (phrase-safe), the domain in its ASCII (IDNA) form. Empty with *erreur set when the
// address is not one a mail can carry. With `partieLocaleUtf8` a local part outside ASCII is written
// in UTF-8 as it stands (RFC 6531/6532): such a mail can only go to a server that offers SMTPUTF8.
QByteArray EncoderAdresse(QStringView nom, QStringView email, const QString& charset, QString* erreur,
                          bool partieLocaleUtf8 = false);
// "Nom: adresse" folded, no CRLF at the end.
QByteArray EnteteAdresse(QByteArrayView nom, const QByteArray& adresseEncodee);

// A MIME parameter for a file name: nom="valeur" when it is short printable ASCII, else the RFC 2231
// form nom*0*=charset''%XX..;nom*1*=... Parts are separated by ";\r\n " so the line stays short.
QByteArray ParametreNomFichier(QByteArrayView nom, QStringView valeur, const QString& charset);

// Folds a header line at blanks: lines of at most 76 characters where the words allow it.
QByteArray PlierLigneEntete(QByteArrayView ligne);
