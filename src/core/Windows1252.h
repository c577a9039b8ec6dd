#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Windows-1252 is the program's fixed 8-bit code page (never the locale's): every 8-bit text that
// reaches bytes is written and read through these.

// The character of one byte. The five bytes the code page leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) give the C1 control of the same value, so that every byte survives a round trip.
char16_t CaractereWindows1252(uchar octet);

QString DecoderWindows1252(QByteArrayView octets);

// Characters the code page cannot hold become "?" (one per character, a surrogate pair counting as
// one); *complet, when given, tells whether every character could be written.
QByteArray EncoderWindows1252(QStringView texte, bool* complet = nullptr);
