#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// UTF-7 (RFC 2152) over the UTF-16 units of the text, so characters outside the BMP travel as
// their surrogate pairs and every text survives a round trip.

// Letters, digits, '(),-./:? blank, tab, CR and LF are written directly; "+" as "+-"; everything
// else in base64 runs. The optional direct characters (!"#$%&*;<=>@[]^_`{|}) are written in base64
// too unless asked, which keeps the result safe in mail headers.
QByteArray EncoderUtf7(QStringView texte, bool optionnelsDirects = false);

// Accepts either form of the optional characters. *valide, when given, is false when the input is
// not well-formed UTF-7 (a byte above 127, "+" with nothing encoded after it, or non-zero or
// too many padding bits at the end of a base64 run); the text is still decoded as far as possible,
// a byte above 127 giving U+FFFD.
QString DecoderUtf7(QByteArrayView octets, bool* valide = nullptr);

// How many characters (code points) of the text's beginning fit in `taille` bytes of UTF-7:
// the whole text's count when it fits.
qsizetype CaracteresTenantEnUtf7(QStringView texte, qsizetype taille);
