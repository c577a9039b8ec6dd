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

// A received line as a log shows it: cut to a readable length, control characters as "?".
QString TexteLigneRecue(QByteArrayView ligne);
