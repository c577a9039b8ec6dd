/*
 * Reads an SMTP reply line into a code and a last-line flag, and words what a server sent for logs
 * and errors. The functions keep no state: the counts checked against the bounds come from the
 * caller. A refused line comes back with the defaults, not valid and code 0.
 */
#include "campaigns/LigneReponseSmtp.h"

namespace {

constexpr qsizetype LongueurMaxTexte = 120;

bool estChiffre(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

LigneReponseSmtp LireLigneReponseSmtp(QByteArrayView ligne)
{
    LigneReponseSmtp lue;
    if (ligne.size() < 3 || ligne[0] < '2' || ligne[0] > '5' || !estChiffre(ligne[1]) ||
        !estChiffre(ligne[2]))
        return lue;
    if (ligne.size() > 3 && ligne[3] != ' ' && ligne[3] != '-')
        return lue;
    lue.valide = true;
    // "250-SIZE" gives code 250 with more lines to come; a bare "250" is the last line.
    lue.derniere = ligne.size() == 3 || ligne[3] == ' ';
    lue.code = (ligne[0] - '0') * 100 + (ligne[1] - '0') * 10 + (ligne[2] - '0');
    return lue;
}

QString TexteLigneRecue(QByteArrayView ligne)
{
    // Cut in bytes before decoding, so a long line is never decoded whole.
    QString texte = QString::fromUtf8(ligne.first(qMin(ligne.size(), LongueurMaxTexte)));
    for (QChar& c : texte)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('?');
    if (ligne.size() > LongueurMaxTexte)
        texte += QStringLiteral("...");
    return texte;
}

QString DepassementReponseSmtp(qsizetype lignes, qsizetype octets, qsizetype octetsLigne)
{
    // The bounds themselves pass: a line of 4096 bytes is accepted, one of 4097 is not.
    if (octetsLigne > BornesReponseSmtp::octetsLigne)
        return QStringLiteral("the server sent a reply line longer than %1 bytes")
            .arg(BornesReponseSmtp::octetsLigne);
    if (lignes > BornesReponseSmtp::lignes)
        return QStringLiteral("the server sent a reply of more than %1 lines").arg(BornesReponseSmtp::lignes);
    if (octets > BornesReponseSmtp::octets)
        return QStringLiteral("the server sent a reply longer than %1 bytes").arg(BornesReponseSmtp::octets);
    return {};
}
