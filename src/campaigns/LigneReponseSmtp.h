#pragma once

#include <QByteArrayView>
#include <QString>

// One line of an SMTP reply (RFC 5321 4.2): three digits, the first 2 to 5, then a blank (the last
// line), a hyphen (more lines follow) or the end of the line (the last line). Anything else is not a
// reply: taking "20 x" for code 20 or "abc" for code 0 would read a refusal as an acceptance or a
// lost connection.
struct LigneReponseSmtp
{
    bool valide = false;
    bool derniere = false;
    int code = 0; // 200 to 599 when valide
};

// `ligne` without its line end.
LigneReponseSmtp LireLigneReponseSmtp(QByteArrayView ligne);

// The bounds of one reply a client keeps: RFC 5321 (4.5.3.1.5) bounds a line at 512 octets, which
// real servers pass a little; a server past them never ends its reply.
struct BornesReponseSmtp
{
    static constexpr qsizetype octetsLigne = 4096; // with its line end
    static constexpr qsizetype lignes = 1000;
    static constexpr qsizetype octets = 64 * 1024;
};

// Why a reply of `lignes` lines and `octets` bytes so far, whose longest line has `octetsLigne`
// bytes, is past those bounds; empty while it is not.
QString DepassementReponseSmtp(qsizetype lignes, qsizetype octets, qsizetype octetsLigne);

// A received line as a log shows it: cut to a readable length, control characters as "?".
QString TexteLigneRecue(QByteArrayView ligne);
