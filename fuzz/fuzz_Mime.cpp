// MIME building from recipients' data: a mail is built or refused with a message; no header line
// passes 998 characters and no value adds a header.
#include "Verifier.h"
#include "campaigns/ConstructeurMime.h"
#include "campaigns/EncodageMime.h"

// The MIME type database loads on first use: once before the timed runs.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ConstructeurMime c;
    c.definirExpediteur({}, QStringLiteral("a@example.com"));
    c.definirDestinataire({}, QStringLiteral("b@example.com"));
    ConstructeurMime::Piece piece;
    piece.nomFichier = QStringLiteral("a.pdf");
    piece.contenuFourni = true;
    c.ajouterPieceJointe(piece);
    QByteArray mail;
    c.construire(mail, nullptr);
    return 0;
}

static int executer(const uint8_t* donnees, size_t taille)
{
    const QString texte = QString::fromUtf8(reinterpret_cast<const char*>(donnees), qsizetype(taille));
    const QStringList parts = texte.split(QChar(0));
    const auto part = [&](int i) { return i < parts.size() ? parts.at(i) : QString(); };
    ConstructeurMime c;
    c.definirCharset(part(6).isEmpty() ? QStringLiteral("iso-8859-1") : part(6).left(20));
    c.definirExpediteur(part(0), QStringLiteral("news@example.com"));
    c.definirDestinataire(part(1), part(2).isEmpty() ? QStringLiteral("a@example.org") : part(2));
    c.definirObjet(part(3));
    c.definirCorpsTexte(part(4));
    c.definirCorpsHtml(part(5));
    c.ajouterEntete("X-Campaign", part(3));
    ConstructeurMime::Piece piece;
    piece.nomFichier = part(7).isEmpty() ? QStringLiteral("a.pdf") : part(7);
    piece.typeMime = part(8);
    piece.contenu = "x";
    piece.contenuFourni = true;
    c.ajouterPieceJointe(piece);
    QByteArray mail;
    QString erreur;
    if (!c.construire(mail, &erreur)) {
        VERIFIER(!erreur.isEmpty());
        return 0;
    }
    const QByteArray entetes = mail.left(mail.indexOf("\r\n\r\n"));
    for (const QByteArray& ligne : entetes.split('\n')) {
        VERIFIER(ligne.size() <= 999); // 998 and the CR
        VERIFIER(!ligne.startsWith("Bcc"));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille)
{
    return VerifierLineaire([&] { return executer(donnees, taille); });
}
