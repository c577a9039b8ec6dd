#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>

// A plain SMTP connection that sends MAIL, RCPT and DATA in one write (RFC 2920), for servers
// that offer PIPELINING and need neither TLS nor AUTH: two round trips per mail instead of four.
// Blocking, with a time limit on every wait (a reply has one for all its lines) and an interruption
// flag looked at while waiting; a reply is kept only within BornesReponseSmtp.
class CanalSmtpPipeline
{
public:
    enum class Ouverture
    {
        Ouvert,
        SansPipeline, // the server offers no PIPELINING, or offers STARTTLS: closed again
        Echec,        // no connection or no greeting; erreur() says why
    };

    struct Reponse
    {
        int code = 0; // 0: none came (erreur() says why)
        QStringList lignes;
        qsizetype octets = 0; // read into it, line ends included
    };

    // What a buffer of received bytes holds: a reply still cut short, a whole one (taken out of the
    // buffer), or a line that is not an SMTP reply line (three digits, the first 2 to 5, then a
    // blank, a hyphen or the end of the line), or a reply past BornesReponseSmtp.
    enum class Lecture
    {
        Incomplete,
        Complete,
        Invalide,
        Depassement,
    };
    // Takes the complete lines of `tampon` into `reponse` (started by earlier calls) until its last
    // line; a line that is not a reply line is left in `ligneInvalide`, and why a reply is past the
    // bounds in `depassement` (a line still unended counts). No I/O: a fuzz target reads any bytes
    // through it.
    static Lecture LireReponseTampon(QByteArray& tampon, Reponse& reponse,
                                     QByteArray* ligneInvalide = nullptr, QString* depassement = nullptr);

    CanalSmtpPipeline(int delaiConnexionMs, int delaiReponseMs, const std::atomic_bool* interruption);
    ~CanalSmtpPipeline();
    CanalSmtpPipeline(const CanalSmtpPipeline&) = delete;
    CanalSmtpPipeline& operator=(const CanalSmtpPipeline&) = delete;

    Ouverture ouvrir(const QString& serveur, int port, const QByteArray& nomEhlo);
    bool ecrire(QByteArrayView octets);
    Reponse lireReponse();
    // QUIT without waiting long for its reply, then closed.
    void fermer();
    // Closed at once, without a word: a transaction under way is dropped by the server.
    void couper() { clore(); }

    bool ouvert() const { return m_socket >= 0; }
    // The server offers SMTPUTF8 (RFC 6531).
    bool smtpUtf8() const { return m_smtpUtf8; }
    bool interrompu() const { return m_interrompu; }
    bool delaiDepasse() const { return m_delaiDepasse; }
    // The last read met a line that is not an SMTP reply, or a reply past the bounds (the
    // connection is closed then).
    bool erreurProtocole() const { return m_erreurProtocole; }
    const QString& erreur() const { return m_erreur; }
    // The last complete reply read (the EHLO reply on a new connection).
    const Reponse& derniereReponse() const { return m_derniereReponse; }

    // The mail's content for DATA: a "." starting a line doubled, CRLF at its end, then ".", then
    // `suite` (the commands pipelined after it).
    static QByteArray ContenuData(QByteArrayView message, QByteArrayView suite = {});
    // The end of the content in ContenuData: the last line end and the "." line.
    static constexpr QByteArrayView FinData{"\r\n.\r\n"};

private:
    // Waits for the socket to be readable (lecture) or writable; false on time-out, interruption or error.
    bool attendre(bool lecture, int delaiMs);
    void clore();

    int m_socket = -1;
    int m_delaiConnexionMs;
    int m_delaiReponseMs;
    const std::atomic_bool* m_interruption;
    QByteArray m_tampon;
    bool m_interrompu = false;
    bool m_delaiDepasse = false;
    bool m_erreurProtocole = false;
    bool m_smtpUtf8 = false;
    QString m_erreur;
    Reponse m_derniereReponse;
};
