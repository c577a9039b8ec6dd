#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <utility>

// Builds one mail as the bytes handed to the SMTP server: headers in the message's charset
// (encoded words, folded lines), text and HTML bodies in that charset, embedded objects for the HTML
// (cid: references) and attachments. Structure, from the outside in: multipart/mixed when there are
// attachments, multipart/related when there are embedded objects, multipart/alternative when there
// are both bodies. Lines end with CRLF and stay within 998 characters; dot-stuffing is the sender's.
class ConstructeurMime
{
public:
    enum class EncodageCorps
    {
        Automatique, // quoted-printable, or base64 when that is shorter
        QuotedPrintable,
        Base64,
    };

    // A file part: contenu when it is set (even empty with contenuFourni), else the file at chemin,
    // read at build time.
    struct Piece
    {
        QString nomFichier; // name shown to the reader; the base name of chemin when empty
        QString chemin;
        QByteArray contenu;
        bool contenuFourni = false;
        QString typeMime;  // guessed from the name when empty
        QString contentId; // embedded objects: the id the HTML names as "cid:<id>", without brackets
    };

    // The charset code of the message ("iso-8859-1", "utf-8"...); an unknown code means UTF-8. A text
    // that the charset cannot hold goes out in UTF-8 (headers, text body) or with character references
    // (HTML body), never with characters lost.
    void definirCharset(const QString& code) { m_charset = code; }
    void definirExpediteur(const QString& nom, const QString& email);
    void definirRepondreA(const QString& nom, const QString& email);
    void definirDestinataire(const QString& nom, const QString& email);
    void definirObjet(const QString& objet) { m_objet = objet; }
    void definirCorpsTexte(const QString& texte) { m_texte = texte; }
    void definirCorpsHtml(const QString& html) { m_html = html; }
    void definirEncodageCorps(EncodageCorps encodage) { m_encodageCorps = encodage; }
    void ajouterObjetIntegre(const Piece& objet) { m_objets.append(objet); }
    void ajouterPieceJointe(const Piece& piece) { m_piecesJointes.append(piece); }
    // Further headers (List-Unsubscribe, X-Mailer...). The name must be printable ASCII without ":"
    // or blanks; the value is written as an unstructured value.
    void ajouterEntete(const QByteArray& nom, const QString& valeur);
    // The current moment when not set.
    void definirDate(const QDateTime& date) { m_date = date; }
    // A random id in the sender's domain when not set; given without angle brackets.
    void definirIdMessage(const QString& id) { m_idMessage = id; }

    // False with *erreur set (plain English) when the mail cannot be built: a missing or invalid
    // sender or recipient address, an unreadable file, a bad header name or content id.
    bool construire(QByteArray& message, QString* erreur = nullptr) const;

    // "Mon, 14 Dec 2026 05:44:22 +0100", whatever the locale.
    static QByteArray FormaterDate(const QDateTime& date);

private:
    struct Adresse
    {
        QString nom;
        QString email;
        bool definie = false;
    };

    QString m_charset = QStringLiteral("utf-8");
    Adresse m_expediteur;
    Adresse m_repondreA;
    Adresse m_destinataire;
    QString m_objet;
    QString m_texte;
    QString m_html;
    EncodageCorps m_encodageCorps = EncodageCorps::Automatique;
    QList<Piece> m_objets;
    QList<Piece> m_piecesJointes;
    QList<std::pair<QByteArray, QString>> m_entetes;
    QDateTime m_date;
    QString m_idMessage;
};
