#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Byte-wise ISO 8859-1 to UTF-8 of a zero-terminated text. With no buffer or a size of 0 nothing is
// written and the result is the length the conversion needs. Otherwise characters are written
// while they fit whole; the result is the number of bytes written, and a zero byte follows (not
// counted) only when the whole text was converted and a byte of the buffer is left.
int ConvertirLatin1VersUtf8(const char* source, char* tampon, int taille);

// Texts to and from the bytes of a catalogue code page (65001 UTF-8, 1252 by our own table, the
// others through iconv). No byte-order mark is added or removed.
// Encoding: a character the code page cannot hold becomes "?" (in UTF-8 only a lone surrogate
// cannot be written; it becomes U+FFFD). Decoding: a byte sequence that is not valid in the code
// page becomes U+FFFD. *complet, when given, tells whether the conversion was exact. An unknown
// code page gives an empty result and *complet false.
bool EstPageCodeConnue(int pageCode);
QByteArray EncoderPageCode(QStringView texte, int pageCode, bool* complet = nullptr);
QString DecoderPageCode(QByteArrayView octets, int pageCode, bool* complet = nullptr);

// The same by charset code ("iso-8859-2", case of ASCII letters ignored); a code the catalogue
// lacks means UTF-8, as for Encodage.
QByteArray EncoderCharset(QStringView texte, const QString& codeCharset, bool* complet = nullptr);
QString DecoderCharset(QByteArrayView octets, const QString& codeCharset, bool* complet = nullptr);
