#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QUrl>

#include "campaigns/CanalSmtpPipeline.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// Hands mails to one SMTP server through libcurl, one recipient per mail. STARTTLS is used whenever
// the server offers it (or TLS from the start: SMTPS, port 465), the server's certificate and name are
// always verified, and AUTH is used when a user name is set. A plain server without AUTH that offers
// PIPELINING (and no STARTTLS) gets MAIL, RCPT and DATA in one write, over a connection of our own.
// Consecutive mails share one connection (a session) until fermerSession, a failure, or mailsParSession
// mails. The password is never written into a result, an error or a log. One object serves one thread at a
// time.
struct curl_slist;

class EnvoyeurSmtp
{
public:
    struct Parametres
    {
        QString serveur;
        int port = 25;
        QString utilisateur; // empty: no AUTH
        QString motDePasse;
        bool tlsImplicite = false; // TLS from the first byte (SMTPS); always so on port 465
        QString fichierAutorites;  // CA bundle; empty: the system's
        QString nomEhlo;           // empty: this host's name
        int delaiConnexionMs = 30000;
        int delaiReponseMs = 120000; // longest wait for any reply
        int mailsParSession = 0;     // 0: no limit
    };

    // Who a failure concerns: this mail only, or the server (the next mails would fail the same way;
    // the campaign should pause).
    enum class Portee
    {
        Aucune,
        Destinataire,
        Serveur,
    };

    struct Resultat
    {
        bool envoye = false;
        Portee portee = Portee::Aucune;
        int codeSmtp = 0;        // the server's last reply code; 0 when none came
        QString reponseSmtp;     // that reply's lines, joined by "\n"
        QString commande;        // the command it answered ("RCPT", "DATA"...); empty before any
        int statutDetail = 0;    // StatutDetail code for the recipient's row
        QString erreur;          // plain English, empty when sent
        bool interrompu = false; // stopped through the interruption flag, mid-transaction
        // Not sent, yet the server may have the mail: the end of its content (the "." line) went out
        // and no reply about it came back (connection lost, time-out, interruption). Sending it
        // again may deliver it twice. A server takes no mail whose end it never got.
        bool remiseIncertaine = false;
        bool nouvelleConnexion = false;   // the mail opened a connection of its own
        bool connexionPerdue = false;     // a command got no reply: the server closed or reset the connection
        bool connexionImpossible = false; // no connection: refused, unreachable, or a greeting other than 220
    };

    explicit EnvoyeurSmtp(const Parametres& parametres);
    ~EnvoyeurSmtp();
    EnvoyeurSmtp(const EnvoyeurSmtp&) = delete;
    EnvoyeurSmtp& operator=(const EnvoyeurSmtp&) = delete;

    // When the flag turns true, a transaction under way is abandoned at once (the mail may or may not
    // have reached the server). The flag must outlive the object.
    void definirInterruption(const std::atomic_bool* drapeau) { m_interruption = drapeau; }

    // One mail, already built with CRLF line ends (dot-stuffing is done here). The envelope addresses
    // are plain addr-specs; a domain outside ASCII is sent in its IDNA form. A local part outside
    // ASCII goes in UTF-8 with SMTPUTF8 (RFC 6531) where the server offers it; elsewhere the mail is
    // refused for that recipient, with the reason.
    Resultat envoyer(const QString& expediteur, const QString& destinataire, const QByteArray& message);
    // envoyer in two steps, so that a caller can prepare the next mail while it records the last.
    // preparer opens the transaction without delivering anything (over a pipelined connection MAIL,
    // RCPT and DATA are sent and answered) and returns the outcome when the mail cannot go; livrer
    // then sends the content. abandonner drops a prepared mail (its connection is cut when the
    // server already waits for the content).
    std::optional<Resultat> preparer(const QString& expediteur, const QString& destinataire);
    // Runs on the sending thread once all of the content but its end has left, just before the end
    // is written: from then on the server may take the mail. False: the end is not written and the
    // connection is cut, so that the server drops the mail (a server failure, never uncertain).
    using AvantFin = std::function<bool()>;
    Resultat livrer(const QByteArray& message, const AvantFin& avantFin = {});
    // livrer, and over a pipelined connection the next mail's MAIL, RCPT and DATA in the same write
    // (RFC 2920; nothing of the next mail is delivered before its own content). `pendant` runs while
    // the replies are on their way; `issue` gets this mail's outcome once its reply is read, before
    // the replies about the next mail are. preparer(expediteur, destinataire) then gives that
    // transaction's outcome at once; preparing another mail drops it.
    Resultat livrerEtOuvrir(const QByteArray& message, const QString& expediteur, const QString& destinataire,
                            const std::function<void()>& pendant, const AvantFin& avantFin = {},
                            const std::function<void(const Resultat&)>& issue = {});
    void abandonner();
    // Ends the session (QUIT); the next mail opens a new connection.
    void fermerSession();

    // The StatutDetail for a refusal: by the enhanced status code (RFC 3463) when the reply has one,
    // then by its words, then by the basic code. 2xx is Ok; no reply (0) is StatutDetailErreur.
    static int StatutDetailPourReponse(int code, QStringView texte);

    struct JournalCurl; // what libcurl showed of one transfer
    struct SourceCurl;  // the content libcurl reads

private:
    // The failure's scope and text on the result; a server-level one ends the session.
    Resultat echec(Resultat& resultat, Portee portee, const QString& erreur);
    // A mail between preparer and livrer.
    struct Preparation
    {
        bool active = false;
        bool pipeline = false; // DATA answered over the pipelined connection
        QString expediteur;
        QString destinataire;
        QByteArray de;
        QByteArray a;
        bool utf8 = false; // the envelope needs SMTPUTF8
        QUrl url;
        Resultat resultat; // the replies so far
    };

    Resultat envoyerParCurl(const Preparation& preparation, const QByteArray& message,
                            const AvantFin& avantFin);
    void configurerConnexionCurl(const QUrl& url);
    static void configurerTransfertCurl(void* curl, const QByteArray& de, curl_slist* destinataires,
                                        SourceCurl& source, qsizetype taille, JournalCurl& journal,
                                        char* tamponErreur);
    static void detacherTransfertCurl(void* curl);
    // The outcome of one transfer (code: its CURLcode).
    Resultat issueCurl(int code, const JournalCurl& journal, const QString& cause, bool nouvelleConnexion,
                       const Preparation& preparation);
    Resultat echecCurl(Resultat& resultat, int code, const JournalCurl& journal, const QString& cause,
                       const Preparation& preparation);
    // Through CanalSmtpPipeline; the same outcomes as through libcurl.
    std::optional<Resultat> preparerEnPipeline(const QString& expediteur, const QByteArray& de,
                                               const QByteArray& a, const QString& destinataire,
                                               bool nouvelleConnexion);
    static QByteArray commandesOuverture(const QByteArray& de, const QByteArray& a, bool utf8);
    // The refusal of a mail whose envelope needs SMTPUTF8, which this server does not offer.
    Resultat refusSansSmtpUtf8(const QString& destinataire);
    // The replies to commandesOuverture; the transaction is prepared when it returns nothing.
    std::optional<Resultat> lireOuverture(Resultat resultat, const QString& expediteur, const QByteArray& de,
                                          const QByteArray& a, const QString& destinataire);
    void noterDerniereReponse(Resultat& resultat) const;
    Resultat livrerEnPipeline(const Preparation& preparation, const QByteArray& message,
                              const AvantFin& avantFin);
    enum class Ecriture
    {
        Ecrite,
        Retenue,        // avantFin said no: the connection is cut
        PerdueAvantFin, // the end never left
        PerdueApresFin, // some of the end may have left
    };
    // `contenu` of ContenuData, whose last `suite` bytes follow the end of the content.
    Ecriture ecrireContenu(const QByteArray& contenu, qsizetype suite, const AvantFin& avantFin);
    // AvantFin said no: nothing of the mail stays on the server.
    Resultat finRetenue(Resultat& resultat, const QString& destinataire);
    // The outcome of a write that did not end with the whole content and its end sent.
    Resultat issueEcriture(Ecriture ecriture, Resultat& resultat, const QString& destinataire);
    static void noterReponse(Resultat& resultat, const QString& commande,
                             const CanalSmtpPipeline::Reponse& reponse);
    Resultat sansReponse(Resultat& resultat, const QString& commande, const QString& destinataire,
                         bool contenuParti);
    Resultat refuserEnPipeline(Resultat& resultat, const QString& erreur);

    Parametres m_parametres;
    std::unique_ptr<CanalSmtpPipeline> m_canal;
    bool m_pipelinePossible = true; // until a server showed it offers no PIPELINING
    void* m_curl = nullptr;
    // What the EHLO reply of libcurl's open connection said of SMTPUTF8 (unknown before its first
    // transfer: libcurl then adds SMTPUTF8 itself where it is offered).
    std::optional<bool> m_smtpUtf8Curl;
    int m_mailsDansSession = 0;
    const std::atomic_bool* m_interruption = nullptr;
    Preparation m_preparation;
    // The next mail's transaction opened by livrerEtOuvrir, kept for preparer.
    struct OuvertureAnticipee
    {
        bool active = false;
        QString expediteur;
        QString destinataire;
        std::optional<Resultat> issue;
        // Cleared in place: assigning an empty one makes GCC see the disengaged optional's payload
        // copied (-Wmaybe-uninitialized under the sanitizers).
        void vider()
        {
            active = false;
            expediteur.clear();
            destinataire.clear();
            issue.reset();
        }
    };
    OuvertureAnticipee m_ouvertureAnticipee;
};
