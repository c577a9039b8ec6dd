/*
 * Hands mails one at a time to an SMTP server over one of two transports: a pipelining channel,
 * tried first when neither implicit TLS nor a user name is asked for, or libcurl. preparer checks
 * the addresses and, on the channel, already plays MAIL, RCPT and DATA; livrer then gives the
 * content and returns the outcome. m_preparation carries the mail from one to the other.
 * livrerEtOuvrir sends the end of one mail together with the opening commands of the next, and
 * leaves the result of that opening in m_ouvertureAnticipee for the following preparer. Failures
 * go through echec, which also closes the session when their scope is the server.
 */
#include "campaigns/EnvoyeurSmtp.h"

#include "campaigns/CanalSmtpPipeline.h"
#include "campaigns/EncodageMime.h"
#include "campaigns/LigneReponseSmtp.h"
#include "core/BibliothequeCurl.h"
#include "database/ContratClientEnvoi.h"

#include <QRegularExpression>
#include <QStringList>
#include <QSysInfo>
#include <QUrl>

#include <functional>
#include <optional>

#include <algorithm>

// What the server said during one transfer. Only the verbs of our commands are kept: the lines that
// follow AUTH carry the credentials.
struct EnvoyeurSmtp::JournalCurl
{
    // Empty until a first command of the list in deboguer goes out; QUIT does not replace it.
    QString verbe;
    bool quitte = false; // the reply to QUIT says nothing about the mail
    // Lines of a reply still arriving. They move to derniereReponse with the last line, so a half
    // received reply is not taken for an answer.
    QStringList reponseEnCours;
    QStringList derniereReponse;
    // Means something only once reponseRecue is true.
    int dernierCode = 0;
    bool reponseRecue = false;
    bool reponseAuVerbe = false;  // the last reply answers `verbe`
    bool contenuParti = false;    // some of the mail's bytes were handed to the connection
    bool finPartie = false;       // its last byte was handed to libcurl, which writes the end after it
    bool finRetenue = false;      // AvantFin said no: the end never left
    bool reponseApresFin = false; // and the server answered after the end
    // Unset when the transfer sent no EHLO, as on a reused connection; false from the EHLO on,
    // then true if the reply lists the extension.
    std::optional<bool> smtpUtf8; // what an EHLO reply of this transfer said of SMTPUTF8
    bool ehloEnCours = false;
    QByteArray ligneInvalide;    // a received line that is not an SMTP reply
    qsizetype octetsEnCours = 0; // of reponseEnCours, line ends included
    QString depassement;         // why a reply was past BornesReponseSmtp: its lines are no longer kept
};

namespace {

using Journal = EnvoyeurSmtp::JournalCurl;

// libcurl's debug callback, which fills the journal: outgoing headers are our commands, incoming
// headers the server's lines, outgoing data the content. issueCurl and envoyerParCurl later judge
// the transfer by what is noted here.
int deboguer(CURL*, curl_infotype type, char* donnees, size_t taille, void* cible)
{
    auto* journal = static_cast<Journal*>(cible);
    // detacherTransfertCurl clears the target after a transfer, so a call outside of one finds no
    // journal to write to.
    if (!journal)
        return 0;
    // libcurl gives a length and no terminating zero, so the size has to go with the pointer.
    const QByteArray octets(donnees, static_cast<qsizetype>(taille));
    if (type == CURLINFO_HEADER_OUT) {
        // A line that matches none of these, such as the ones that follow AUTH, leaves `verbe` and
        // reponseAuVerbe as they were.
        static const QList<QByteArray> verbes = {"EHLO", "HELO", "STARTTLS", "AUTH",
                                                 "MAIL", "RCPT", "DATA",     "RSET"};
        const QByteArray ligne = octets.trimmed();
        const qsizetype espace = ligne.indexOf(' ');
        // "MAIL FROM:<...>" gives "MAIL"; a line without a space, like "DATA", is taken whole.
        const QByteArray verbe = (espace < 0 ? ligne : ligne.left(espace)).toUpper();
        if (verbe == "QUIT")
            journal->quitte = true;
        else if (verbes.contains(verbe)) {
            journal->verbe = QString::fromLatin1(verbe);
            // Stays false until a whole reply arrives, which is how echecCurl tells a lost
            // connection from a refusal.
            journal->reponseAuVerbe = false;
            journal->ehloEnCours = verbe == "EHLO";
            // Assumed absent until the reply lists it. A second EHLO, as after STARTTLS, starts
            // the answer over.
            if (journal->ehloEnCours)
                journal->smtpUtf8 = false;
        }
    } else if (type == CURLINFO_DATA_OUT) {
        // From here on envoyerParCurl may not try the mail a second time.
        journal->contenuParti = true;
    } else if (type == CURLINFO_HEADER_IN && !journal->quitte) {
        // One call may bring several lines. "250 OK\r\n" splits into "250 OK\r" and an empty
        // piece, which is skipped below.
        for (const QByteArray& brute : octets.split('\n')) {
            QByteArray ligne = brute;
            if (ligne.endsWith('\r'))
                ligne.chop(1);
            // Once a reply went past the bounds, the rest of the transfer is ignored: the code and
            // the lines noted before it stay.
            if (ligne.isEmpty() || !journal->depassement.isEmpty())
                continue;
            // libcurl clips a long line itself, but shows every line of a reply that never ends
            // (up to its own bound of a transfer's replies, 300 KB).
            journal->octetsEnCours += brute.size() + 1;
            // The line in hand counts too, hence the + 1 on the number of lines; the + 1 on its
            // size gives back the '\n' that split removed. An empty text means within bounds.
            journal->depassement = DepassementReponseSmtp(journal->reponseEnCours.size() + 1,
                                                          journal->octetsEnCours, brute.size() + 1);
            if (!journal->depassement.isEmpty()) {
                journal->reponseEnCours.clear();
                continue;
            }
            const LigneReponseSmtp lue = LireLigneReponseSmtp(ligne);
            if (!lue.valide) {
                // The first such line is the one reported. The transfer is not stopped here:
                // echecCurl names the line if the mail fails.
                if (journal->ligneInvalide.isNull())
                    journal->ligneInvalide = ligne;
                continue;
            }
            journal->reponseEnCours.append(QString::fromUtf8(ligne));
            // mid(4) skips the code and its separator: "250-SMTPUTF8" leaves "SMTPUTF8".
            if (journal->ehloEnCours && ligne.mid(4).trimmed().toUpper() == "SMTPUTF8")
                journal->smtpUtf8 = true;
            // The last line of a reply: only now do the code and the lines become the last reply,
            // and the byte count starts again for the next one.
            if (lue.derniere) {
                journal->ehloEnCours = false;
                journal->derniereReponse = journal->reponseEnCours;
                journal->reponseEnCours.clear();
                journal->octetsEnCours = 0;
                journal->dernierCode = lue.code;
                journal->reponseRecue = true;
                // The greeting of a new connection comes before any command, while `verbe` is
                // empty, and so answers none.
                journal->reponseAuVerbe = !journal->verbe.isEmpty();
                // A reply completed after the last byte was handed over is taken as the answer to
                // the content. Without one, echecCurl calls the delivery uncertain.
                journal->reponseApresFin = journal->finPartie;
            }
        }
    }
    return 0;
}

} // namespace

// What lire reads from during one transfer. It owns nothing: the message, the AvantFin and the
// journal must live until curl_easy_perform returns.
struct EnvoyeurSmtp::SourceCurl
{
    QByteArrayView reste;
    const AvantFin* avantFin = nullptr;
    JournalCurl* journal = nullptr;
};

namespace {

// libcurl's read callback: copies the next piece of the mail and returns its size, 0 once all is
// given. For 10 bytes and a buffer of 4 the calls give 4, 4, 1, then the last byte alone, then 0.
size_t lire(char* tampon, size_t taille, size_t nombre, void* cible)
{
    auto* source = static_cast<EnvoyeurSmtp::SourceCurl*>(cible);
    QByteArrayView& reste = source->reste;
    // Never more than the buffer holds or than what is left.
    size_t n = std::min(taille * nombre, static_cast<size_t>(reste.size()));
    if (!source->journal->finPartie) {
        // libcurl writes the end of the data as soon as it has the last byte, without asking
        // again: that byte is handed over alone, once avantFin agreed.
        if (reste.size() > 1) {
            n = std::min(n, static_cast<size_t>(reste.size() - 1));
        } else {
            // The pointer may be null and the function empty; both mean that the end may leave. An
            // empty message passes here as well, on its first call.
            if (source->avantFin && *source->avantFin && !(*source->avantFin)()) {
                // This abort and the one of progression both end the transfer with
                // CURLE_ABORTED_BY_CALLBACK; the flag lets echecCurl tell them apart.
                source->journal->finRetenue = true;
                return CURL_READFUNC_ABORT;
            }
            // Keeps the block above from running again, so avantFin is asked at most once in a
            // transfer.
            source->journal->finPartie = true;
        }
    }
    std::copy_n(reste.data(), n, tampon);
    // Moves the view forward without copying the rest; the next call goes on from there.
    reste = reste.sliced(static_cast<qsizetype>(n));
    return n;
}

// libcurl's progress callback: a non-zero return aborts the transfer, so that setting the flag
// from elsewhere stops a mail under way. A null flag means that nothing can interrupt.
int progression(void* drapeau, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* interruption = static_cast<const std::atomic_bool*>(drapeau);
    return interruption && interruption->load() ? 1 : 0;
}

// The envelope form of an address, or empty when it cannot go into an SMTP command: the same rule as
// for the headers, so that no mail is sent to an address its own To header could not name.
QByteArray adresseEnveloppe(const QString& adresse)
{
    // The brackets are added here, so both transports use the result as it is, and an empty result
    // stays empty for the test in preparer.
    const QByteArray spec = EncoderAdresse({}, adresse, QStringLiteral("utf-8"), nullptr, true);
    return spec.isEmpty() ? spec : '<' + spec + '>';
}

// An envelope address outside ASCII needs SMTPUTF8 (the domain is already in its IDNA form).
bool exigeSmtpUtf8(const QByteArray& de, const QByteArray& a)
{
    auto ascii = [](const QByteArray& octets) {
        // char may be signed: without the cast a byte such as 0xC3 would be negative and pass for
        // ASCII.
        return std::all_of(octets.cbegin(), octets.cend(),
                           [](char c) { return static_cast<uchar>(c) < 0x80; });
    };
    return !ascii(de) || !ascii(a);
}

// Tells whether a failed transfer concerns this recipient alone or the server as a whole. echec
// keeps the connection in the first case and closes it in the second. RCPT answered 550 with a
// send error gives Destinataire; MAIL answered 550 gives Serveur.
EnvoyeurSmtp::Portee porteeEchec(CURLcode code, const Journal& journal)
{
    // 421 announces that the server closes the connection, whatever command it answers.
    if (!journal.reponseRecue || journal.dernierCode == 421)
        return EnvoyeurSmtp::Portee::Serveur;
    // A refusal of this recipient or of this mail's content; anything earlier concerns every mail.
    if ((journal.verbe == QLatin1String("RCPT") || journal.verbe == QLatin1String("DATA")) &&
        journal.dernierCode >= 400 &&
        (code == CURLE_SEND_ERROR || code == CURLE_WEIRD_SERVER_REPLY || code == CURLE_RECV_ERROR))
        return EnvoyeurSmtp::Portee::Destinataire;
    // A connection lost right after RCPT also ends here: the last code is still the 250 of MAIL,
    // below 400.
    return EnvoyeurSmtp::Portee::Serveur;
}

} // namespace

// Opens nothing: the channel connects in the first preparer, libcurl in the first livrer.
EnvoyeurSmtp::EnvoyeurSmtp(const Parametres& parametres) : m_parametres(parametres) {}

EnvoyeurSmtp::~EnvoyeurSmtp()
{
    fermerSession();
}

// Ends the open connection, if any, and forgets what was bound to it. m_pipelinePossible is kept,
// since it describes the server and not the session. A reference to *m_canal taken earlier is dead
// after this call.
void EnvoyeurSmtp::fermerSession()
{
    // After DATA's 354 every byte is content: the connection is cut, which makes the server drop the
    // transaction.
    if (m_canal && m_preparation.active && m_preparation.pipeline)
        m_canal->couper();
    else if (m_canal)
        m_canal->fermer();
    // Cleared only after the choice above, which reads it.
    m_preparation = Preparation();
    m_ouvertureAnticipee.vider();
    m_canal.reset();
    if (m_curl)
        BibliothequeCurl::Fonctions().curl_easy_cleanup(static_cast<CURL*>(m_curl));
    // The handle held libcurl's kept connection: the next mail makes a new handle and connects
    // again.
    m_curl = nullptr;
    // What a server offers is learned again from the EHLO of the next connection.
    m_smtpUtf8Curl.reset();
    m_mailsDansSession = 0;
}

// Both steps in a row. A value from preparer is the final outcome of the mail; without one the
// transaction is ready for livrer.
EnvoyeurSmtp::Resultat EnvoyeurSmtp::envoyer(const QString& expediteur, const QString& destinataire,
                                             const QByteArray& message)
{
    if (std::optional<Resultat> refus = preparer(expediteur, destinataire))
        return *refus;
    return livrer(message);
}

// Drops a prepared mail. On the channel the server already waits for its content, which only the
// end of the connection can undo; for libcurl nothing was sent yet, and the kept connection stays.
void EnvoyeurSmtp::abandonner()
{
    if (m_preparation.active && m_preparation.pipeline)
        fermerSession();
    m_preparation = Preparation();
    m_ouvertureAnticipee.vider();
}

// Second step of a mail: gives the content to the transport that preparer chose. Each call uses up
// the preparation, so a second one without a new preparer fails.
EnvoyeurSmtp::Resultat EnvoyeurSmtp::livrer(const QByteArray& message, const AvantFin& avantFin)
{
    if (!m_preparation.active) {
        Resultat resultat;
        return echec(resultat, Portee::Serveur, QStringLiteral("No mail was prepared for the SMTP server."));
    }
    // Copied and cleared before anything is sent: fermerSession cuts the channel while a pipelined
    // preparation is active, and the last mail of a session must end it in the regular way.
    const Preparation preparation = m_preparation;
    m_preparation = Preparation();
    if (preparation.pipeline) {
        if (!m_canal) {
            Resultat resultat = preparation.resultat;
            return echec(resultat, Portee::Serveur,
                         QStringLiteral("The connection to the SMTP server was closed."));
        }
        return livrerEnPipeline(preparation, message, avantFin);
    }
    return envoyerParCurl(preparation, message, avantFin);
}

// First step of a mail. Returns its outcome when it already ends here, or nothing when livrer can
// follow. The order is: an opening made in advance, the checks that need no server, the channel,
// then libcurl.
std::optional<EnvoyeurSmtp::Resultat> EnvoyeurSmtp::preparer(const QString& expediteur,
                                                             const QString& destinataire)
{
    if (m_ouvertureAnticipee.active) {
        const OuvertureAnticipee anticipee = m_ouvertureAnticipee;
        m_ouvertureAnticipee.vider();
        // lireOuverture has already set m_preparation when the issue is empty, so livrer can
        // follow. For any other mail abandonner below drops that opening, and with it the
        // connection if the server waits for the content.
        if (anticipee.expediteur == expediteur && anticipee.destinataire == destinataire)
            return anticipee.issue;
    }
    abandonner();
    Resultat resultat;
    const QString serveur =
        QStringLiteral("%1:%2").arg(m_parametres.serveur, QString::number(m_parametres.port));
    // Works on resultat by reference: flags set just before a call, such as interrompu, reach the
    // returned outcome.
    auto echouer = [&](Portee portee, const QString& erreur) { return echec(resultat, portee, erreur); };

    // A sender that cannot be used would fail for the next mails too, hence the server scope; a
    // bad recipient fails alone and leaves the session open.
    const QByteArray de = adresseEnveloppe(expediteur);
    if (de.isEmpty())
        return echouer(Portee::Serveur,
                       QStringLiteral("The sender address \"%1\" cannot be used.").arg(expediteur));
    const QByteArray a = adresseEnveloppe(destinataire);
    if (a.isEmpty())
        return echouer(Portee::Destinataire,
                       QStringLiteral("The recipient address \"%1\" cannot be used.").arg(destinataire));
    const bool utf8 = exigeSmtpUtf8(de, a);

    QUrl url;
    // Port 465 means TLS from the first byte, even when the parameter does not say so.
    const bool tlsImplicite = m_parametres.tlsImplicite || m_parametres.port == 465;
    url.setScheme(tlsImplicite ? QStringLiteral("smtps") : QStringLiteral("smtp"));
    url.setHost(m_parametres.serveur.trimmed());
    url.setPort(m_parametres.port);
    // In an SMTP URL libcurl takes the path as the name to give in EHLO.
    if (!m_parametres.nomEhlo.isEmpty())
        url.setPath(QLatin1Char('/') + m_parametres.nomEhlo);
    // The port has its own test because QUrl reads -1 as "no port given" and stays valid.
    if (m_parametres.serveur.trimmed().isEmpty() || !url.isValid() || m_parametres.port <= 0 ||
        m_parametres.port > 65535)
        return echouer(Portee::Serveur, QStringLiteral("The SMTP server \"%1\" is not valid.").arg(serveur));

    // The channel is tried only when no session of either kind exists; TLS from the start and
    // credentials go through libcurl. After a failed connection the flag stays true, so the next
    // mail tries the channel again.
    if (!m_curl && !m_canal && m_pipelinePossible && !tlsImplicite && m_parametres.utilisateur.isEmpty()) {
        auto canal = std::make_unique<CanalSmtpPipeline>(m_parametres.delaiConnexionMs,
                                                         m_parametres.delaiReponseMs, m_interruption);
        const QByteArray nom =
            (m_parametres.nomEhlo.isEmpty() ? QSysInfo::machineHostName() : m_parametres.nomEhlo).toUtf8();
        switch (canal->ouvrir(m_parametres.serveur, m_parametres.port, nom.isEmpty() ? "localhost" : nom)) {
        case CanalSmtpPipeline::Ouverture::Ouvert:
            // The member takes over the channel only once it is open; in the other cases it dies
            // at the end of this block.
            m_canal = std::move(canal);
            m_mailsDansSession = 0;
            if (utf8 && !m_canal->smtpUtf8())
                return refusSansSmtpUtf8(destinataire);
            return preparerEnPipeline(expediteur, de, a, destinataire, true);
        case CanalSmtpPipeline::Ouverture::SansPipeline:
            // STARTTLS, or no PIPELINING: libcurl speaks to this server from now on.
            m_pipelinePossible = false;
            // m_curl is still null here: the code below prepares the mail for libcurl, which makes
            // its own connection.
            break;
        case CanalSmtpPipeline::Ouverture::Echec:
            // The interruption is tested first, then the time limit; what is left is a failed
            // connection or a broken protocol.
            if (canal->interrompu()) {
                resultat.interrompu = true;
                return echouer(
                    Portee::Serveur,
                    QStringLiteral(
                        "The mail to %1 was interrupted while it was handed to the SMTP server %2.")
                        .arg(destinataire, serveur));
            }
            if (canal->delaiDepasse())
                return echouer(Portee::Serveur,
                               QStringLiteral("The SMTP server %1 did not answer in time: %2.")
                                   .arg(serveur, canal->erreur()));
            // A server that answered against the protocol was reached, so the connection was not
            // impossible.
            resultat.connexionImpossible = !canal->erreurProtocole();
            return echouer(
                Portee::Serveur,
                QStringLiteral("Could not connect to the SMTP server %1: %2.").arg(serveur, canal->erreur()));
        }
    }
    // A channel kept from an earlier mail: no greeting and no EHLO again, hence false for
    // nouvelleConnexion.
    if (m_canal) {
        if (utf8 && !m_canal->smtpUtf8())
            return refusSansSmtpUtf8(destinataire);
        return preparerEnPipeline(expediteur, de, a, destinataire, false);
    }
    // While nothing is known the optional is unset, which is not equal to false: the mail is then
    // tried, and its EHLO tells.
    if (utf8 && m_smtpUtf8Curl == false)
        return refusSansSmtpUtf8(destinataire);
    // libcurl speaks the whole transaction when the content is given (and adds SMTPUTF8 where the
    // server offers it).
    m_preparation = {true, false, expediteur, destinataire, de, a, utf8, url, {}};
    // Nothing has been said to the server for this mail, so on this path a refused sender or
    // recipient shows only in livrer.
    return std::nullopt;
}

// Nothing of this mail was sent, so the recipient scope leaves the connection as it is for the
// next one.
EnvoyeurSmtp::Resultat EnvoyeurSmtp::refusSansSmtpUtf8(const QString& destinataire)
{
    Resultat resultat;
    return echec(resultat, Portee::Destinataire,
                 QStringLiteral("The SMTP server %1:%2 does not offer SMTPUTF8, which the address \"%3\" "
                                "needs (the part before \"@\" is not plain ASCII).")
                     .arg(m_parametres.serveur, QString::number(m_parametres.port), destinataire));
}

// Runs the whole transaction in one curl_easy_perform, at most twice, and turns what the journal
// holds into an outcome.
EnvoyeurSmtp::Resultat EnvoyeurSmtp::envoyerParCurl(const Preparation& preparation, const QByteArray& message,
                                                    const AvantFin& avantFin)
{
    Resultat resultat;
    QString absente;
    const BibliothequeCurl* charge = BibliothequeCurl::Charger(&absente);
    if (!charge)
        return echec(resultat, Portee::Serveur, absente);
    const BibliothequeCurl& api = *charge;
    // The handle lives from mail to mail, as libcurl keeps the open connection in it.
    if (!m_curl)
        m_curl = api.curl_easy_init();
    CURL* curl = static_cast<CURL*>(m_curl);
    if (!curl)
        return echec(resultat, Portee::Serveur, QStringLiteral("The SMTP client could not be created."));
    configurerConnexionCurl(preparation.url);
    // Made once for both tries and freed after the loop; libcurl does not take the list over.
    curl_slist* destinataires = api.curl_slist_append(nullptr, preparation.a.constData());
    JournalCurl journal;
    QString cause;
    CURLcode code = CURLE_OK;
    long connexions = 0;
    // The connection kept from the last mail may have been closed by the server after that mail
    // (servers close after a number of mails; its end still on the way when this mail began).
    // Failing there before any reply, the server took nothing of this mail: it goes once more, on
    // a new connection.
    for (const bool neuve : {false, true}) {
        // Starts blank for each try, or what the first one noted would decide the outcome of the
        // second.
        journal = JournalCurl();
        // The view covers the whole message again, so a second try starts from its first byte.
        SourceCurl source{message, &avantFin, &journal};
        char tamponErreur[CURL_ERROR_SIZE] = {};
        configurerTransfertCurl(curl, preparation.de, destinataires, source, message.size(), journal,
                                tamponErreur);
        // The second try may not pick up a kept connection. The option stays on the handle, so it
        // is put back to 0 after the loop.
        api.curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, neuve ? 1L : 0L);
        code = api.curl_easy_perform(curl);
        api.curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &connexions);
        // source and tamponErreur die at the end of this round, while the handle goes on.
        detacherTransfertCurl(curl);
        cause = QString::fromUtf8(tamponErreur).trimmed();
        // No new connection means that a kept one was used. Any reply or any byte of content rules
        // out a second try, since the server might then hold part of the mail.
        const bool gardeeFermee = (code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR) && connexions == 0 &&
                                  !journal.reponseRecue && !journal.contenuParti;
        if (!gardeeFermee)
            break;
    }
    api.curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 0L);
    api.curl_slist_free_all(destinataires);
    // A transfer on a reused connection saw no EHLO and leaves what was learned before.
    if (journal.smtpUtf8)
        m_smtpUtf8Curl = journal.smtpUtf8;
    // libcurl may fail without writing to the error buffer; its general text for the code then
    // stands in.
    if (cause.isEmpty())
        cause = QString::fromUtf8(api.curl_easy_strerror(code));
    return issueCurl(code, journal, cause, connexions > 0, preparation);
}

// Sets the options that are the same for all mails of this object. It runs before each mail since
// the handle may have just been created. m_curl must not be null.
void EnvoyeurSmtp::configurerConnexionCurl(const QUrl& url)
{
    const BibliothequeCurl& api = BibliothequeCurl::Fonctions();
    CURL* curl = static_cast<CURL*>(m_curl);
    // libcurl keeps its own copies of these strings.
    api.curl_easy_setopt(curl, CURLOPT_URL, url.toEncoded().constData());
    api.curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    api.curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    api.curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 is the value that makes libcurl match the certificate's name with the host.
    api.curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // The parameters never change for this handle: options left unset keep libcurl's defaults (the
    // system's CA bundle, no AUTH).
    if (!m_parametres.fichierAutorites.isEmpty())
        api.curl_easy_setopt(curl, CURLOPT_CAINFO, m_parametres.fichierAutorites.toLocal8Bit().constData());
    // Without a user name no credentials are set, and libcurl does not log in.
    if (!m_parametres.utilisateur.isEmpty()) {
        api.curl_easy_setopt(curl, CURLOPT_USERNAME, m_parametres.utilisateur.toUtf8().constData());
        api.curl_easy_setopt(curl, CURLOPT_PASSWORD, m_parametres.motDePasse.toUtf8().constData());
    }
    api.curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_parametres.delaiConnexionMs));
    // libcurl wants whole seconds, so the limit is rounded up: 1500 ms gives 2499 / 1000 = 2, and
    // 0 or less gives 1. A 0 would switch the low speed test below off.
    const long delaiReponseS = (std::max(m_parametres.delaiReponseMs, 1) + 999) / 1000;
    api.curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, delaiReponseS);
    // A server that stops reading or answering mid-transfer ends the mail after the same wait.
    api.curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    api.curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, delaiReponseS);
    // Keeps libcurl from using signals for its time limits, which would disturb a program with
    // several threads.
    api.curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Without this 0 libcurl does not call progression, and the interruption would go unseen. The
    // flag is read through the pointer during the transfer, so it must outlive it.
    api.curl_easy_setopt(curl, CURLOPT_NOPROGRESS, m_interruption ? 0L : 1L);
    api.curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progression);
    api.curl_easy_setopt(curl, CURLOPT_XFERINFODATA, m_interruption);
}

// Ties the handle to the data of one transfer. source, journal, tamponErreur and the list are used
// by address: detacherTransfertCurl has to follow before they die.
void EnvoyeurSmtp::configurerTransfertCurl(void* handle, const QByteArray& de, curl_slist* destinataires,
                                           SourceCurl& source, qsizetype taille, JournalCurl& journal,
                                           char* tamponErreur)
{
    const BibliothequeCurl& api = BibliothequeCurl::Fonctions();
    CURL* curl = static_cast<CURL*>(handle);
    api.curl_easy_setopt(curl, CURLOPT_MAIL_FROM, de.constData());
    // Unlike the sender's text, the list is not copied by libcurl, so it has to live until the
    // transfer is over.
    api.curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, destinataires);
    api.curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    api.curl_easy_setopt(curl, CURLOPT_READFUNCTION, lire);
    api.curl_easy_setopt(curl, CURLOPT_READDATA, &source);
    // Announces the exact number of bytes that lire will give in all.
    api.curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(taille));
    api.curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, tamponErreur);
    // libcurl calls the debug function only when verbose. The journal, and with it most of the
    // failure analysis, depends on this option.
    api.curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    api.curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, deboguer);
    api.curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &journal);
}

// Undoes configurerTransfertCurl. lire stays installed without a source, so another transfer needs
// configurerTransfertCurl first.
void EnvoyeurSmtp::detacherTransfertCurl(void* handle)
{
    const BibliothequeCurl& api = BibliothequeCurl::Fonctions();
    // The buffers of one transfer die after it: nothing may point at them afterwards.
    CURL* curl = static_cast<CURL*>(handle);
    api.curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    api.curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, nullptr);
    api.curl_easy_setopt(curl, CURLOPT_DEBUGDATA, nullptr);
    // With this off, what libcurl does between transfers is not passed to deboguer.
    api.curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
    api.curl_easy_setopt(curl, CURLOPT_READDATA, nullptr);
}

// Builds the outcome of a libcurl transfer. The reply is noted before success and failure part,
// since both carry it and echec derives the detailed status from it.
EnvoyeurSmtp::Resultat EnvoyeurSmtp::issueCurl(int code, const JournalCurl& journal, const QString& cause,
                                               bool nouvelleConnexion, const Preparation& preparation)
{
    Resultat resultat;
    resultat.nouvelleConnexion = nouvelleConnexion;
    // The limit of mails counts per connection, and libcurl may have opened a new one by itself.
    if (resultat.nouvelleConnexion)
        m_mailsDansSession = 0;
    resultat.commande = journal.verbe;
    resultat.codeSmtp = journal.reponseRecue ? journal.dernierCode : 0;
    resultat.reponseSmtp = journal.derniereReponse.join(QLatin1Char('\n'));
    // A server may repeat the password in its reply, which goes on into the error text. The test
    // is needed: replacing an empty string would put the mask between all the characters.
    if (!m_parametres.motDePasse.isEmpty())
        resultat.reponseSmtp.replace(m_parametres.motDePasse, QLatin1String("****"));

    if (code == CURLE_OK) {
        resultat.envoye = true;
        resultat.statutDetail = StatutDetailOk;
        // With a limit of 3, the third success brings the count to 3 and closes the session. A
        // limit of 0 or less means none, and the count then stays put.
        if (m_parametres.mailsParSession > 0 && ++m_mailsDansSession >= m_parametres.mailsParSession)
            fermerSession();
        return resultat;
    }
    return echecCurl(resultat, code, journal, cause, preparation);
}

// Finds the most telling explanation of a failure. The order matters: a held back end and a broken
// protocol come before libcurl's own code, which would describe them as an interruption or a
// time-out.
EnvoyeurSmtp::Resultat EnvoyeurSmtp::echecCurl(Resultat& resultat, int code, const JournalCurl& journal,
                                               const QString& cause, const Preparation& preparation)
{
    const QString serveur =
        QStringLiteral("%1:%2").arg(m_parametres.serveur, QString::number(m_parametres.port));
    auto echouer = [&](Portee portee, const QString& erreur) { return echec(resultat, portee, erreur); };
    const QString& expediteur = preparation.expediteur;
    const QString& destinataire = preparation.destinataire;
    // The last byte left and no reply came: the server may have accepted the mail or not, so
    // sending it again could deliver it twice.
    resultat.remiseIncertaine = journal.finPartie && !journal.reponseApresFin;
    if (journal.finRetenue)
        return finRetenue(resultat, destinataire);
    // The server's own words say more than libcurl's text, when there are any.
    const QString reponse = resultat.reponseSmtp.isEmpty() ? cause : resultat.reponseSmtp;
    // libcurl shows only whole lines: one that never ends meets its own bound of a transfer's replies.
    const bool tropPourCurl = static_cast<CURLcode>(code) == CURLE_RECV_ERROR &&
                              cause.startsWith(QLatin1String("Too large response headers"));
    // An interruption keeps its own outcome, even if a reply had gone past the bounds before it.
    if ((!journal.depassement.isEmpty() && code != CURLE_ABORTED_BY_CALLBACK) || tropPourCurl) {
        Resultat rompu =
            echouer(Portee::Serveur, QStringLiteral("The SMTP server %1 broke the protocol after %2: %3.")
                                         .arg(serveur, journal.verbe,
                                              journal.depassement.isEmpty() ? cause : journal.depassement));
        // echec takes the status from the last reply, which may be the 250 of an earlier command
        // and would read as success. The returned copy is corrected afterwards.
        rompu.statutDetail = StatutDetailErreur;
        return rompu;
    }
    // libcurl waits past a line that is not a reply, which then says more than its time-out.
    if (!journal.ligneInvalide.isNull() && code != CURLE_ABORTED_BY_CALLBACK) {
        Resultat rompu =
            echouer(Portee::Serveur,
                    QStringLiteral("The SMTP server %1 broke the protocol after %2: the server sent a line "
                                   "that is not an SMTP reply: \"%3\".")
                        .arg(serveur, journal.verbe, TexteLigneRecue(journal.ligneInvalide)));
        rompu.statutDetail = StatutDetailErreur;
        return rompu;
    }
    switch (static_cast<CURLcode>(code)) {
    case CURLE_ABORTED_BY_CALLBACK:
        // Only progression leads here: a refusal by avantFin has returned above.
        resultat.interrompu = true;
        return echouer(
            Portee::Serveur,
            QStringLiteral("The mail to %1 was interrupted while it was handed to the SMTP server %2.")
                .arg(destinataire, serveur));
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        // Set for these two codes alone: no connection was made, so the server saw nothing of the
        // mail.
        resultat.connexionImpossible = true;
        return echouer(Portee::Serveur,
                       QStringLiteral("Could not connect to the SMTP server %1: %2.").arg(serveur, cause));
    case CURLE_OPERATION_TIMEDOUT:
        return echouer(Portee::Serveur,
                       QStringLiteral("The SMTP server %1 did not answer in time: %2.").arg(serveur, cause));
    case CURLE_LOGIN_DENIED:
        // The server's reply is preferred here, since it says why the login failed; the TLS cases
        // below use libcurl's text.
        return echouer(Portee::Serveur,
                       QStringLiteral("The SMTP server %1 refused the user name or password: %2.")
                           .arg(serveur, reponse));
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_USE_SSL_FAILED:
        return echouer(Portee::Serveur,
                       QStringLiteral("No secure connection to the SMTP server %1: %2.").arg(serveur, cause));
    default:
        break;
    }
    // The codes left over do not say who is concerned, so the journal decides.
    const Portee portee = porteeEchec(static_cast<CURLcode>(code), journal);
    // Applies only if this very transfer saw an EHLO reply without SMTPUTF8; on a reused
    // connection the plain refusal below is given.
    if (portee == Portee::Destinataire && preparation.utf8 && journal.smtpUtf8 == false)
        return echouer(portee, QStringLiteral("The SMTP server %1 does not offer SMTPUTF8, which the address "
                                              "\"%2\" needs; it refused the mail: %3.")
                                   .arg(serveur, destinataire, reponse));
    if (portee == Portee::Destinataire)
        return echouer(portee, QStringLiteral("The SMTP server %1 refused the mail to %2: %3.")
                                   .arg(serveur, destinataire, reponse));
    if (!journal.verbe.isEmpty() && !journal.reponseAuVerbe) {
        // The command got no reply: the server closed or reset the connection.
        QString ligne = QStringLiteral("The connection to the SMTP server %1 was lost after %2: %3.")
                            .arg(serveur, journal.verbe, cause);
        // The reply shown belongs to an earlier command, so it is added as context and not as the
        // cause.
        if (resultat.codeSmtp > 0)
            ligne += QStringLiteral(" Last reply: %1.").arg(resultat.reponseSmtp);
        resultat.connexionPerdue = true;
        Resultat perdu = echouer(portee, ligne);
        // The last reply answered an earlier command: it says nothing of this failure.
        perdu.statutDetail = StatutDetailErreur;
        return perdu;
    }
    const CURLcode transport = static_cast<CURLcode>(code);
    // `verbe` is empty here: a command without a reply has returned just above.
    if (!journal.reponseRecue &&
        (transport == CURLE_SEND_ERROR || transport == CURLE_RECV_ERROR || transport == CURLE_GOT_NOTHING)) {
        // A reused connection the server had closed meanwhile fails before the first command is
        // even shown: nothing was said, nothing of the mail left.
        resultat.connexionPerdue = true;
        return echouer(portee,
                       QStringLiteral("The connection to the SMTP server %1 was lost before it answered: %2.")
                           .arg(serveur, cause));
    }
    // With 421 the server is closing and the sender is not to blame, so that case gets the general
    // text below.
    if (journal.verbe == QLatin1String("MAIL") && journal.dernierCode != 421)
        return echouer(portee, QStringLiteral("The SMTP server %1 refused the sender %2: %3.")
                                   .arg(serveur, expediteur, reponse));
    return echouer(portee, QStringLiteral("The SMTP server %1 failed: %2.").arg(serveur, reponse));
}

// Common exit of failures: writes scope, text and detailed status into resultat, closes the
// session for a server failure, and returns a copy. Code and reply must be in resultat before the
// call. After a server failure m_canal is null, so callers have to return without using the
// channel.
EnvoyeurSmtp::Resultat EnvoyeurSmtp::echec(Resultat& resultat, Portee portee, const QString& erreur)
{
    resultat.portee = portee;
    resultat.erreur = erreur;
    // With no code noted this gives StatutDetailErreur, whatever the text.
    resultat.statutDetail = StatutDetailPourReponse(resultat.codeSmtp, resultat.reponseSmtp);
    if (portee == Portee::Serveur)
        fermerSession();
    return resultat;
}

// A code of 0 stands for no reply: the command is then noted, while the code and text of the reply
// before it stay.
void EnvoyeurSmtp::noterReponse(Resultat& resultat, const QString& commande,
                                const CanalSmtpPipeline::Reponse& reponse)
{
    resultat.commande = commande;
    if (reponse.code > 0) {
        resultat.codeSmtp = reponse.code;
        resultat.reponseSmtp = reponse.lignes.join(QLatin1Char('\n'));
    }
}

// Outcome of a channel command whose reply did not come. m_canal must be set; contenuParti tells
// that the end of the content may have reached the server.
EnvoyeurSmtp::Resultat EnvoyeurSmtp::sansReponse(Resultat& resultat, const QString& commande,
                                                 const QString& destinataire, bool contenuParti)
{
    // No reply to the command: the interruption, the time limit or a lost connection.
    const QString serveur =
        QStringLiteral("%1:%2").arg(m_parametres.serveur, QString::number(m_parametres.port));
    // Read only to build the arguments of echec: these are ready before echec closes the session
    // and destroys the channel.
    CanalSmtpPipeline& canal = *m_canal;
    resultat.remiseIncertaine = contenuParti;
    // The interruption is tested first, then the time limit and the protocol; what is left counts
    // as a lost connection.
    if (canal.interrompu()) {
        resultat.interrompu = true;
        return echec(
            resultat, Portee::Serveur,
            QStringLiteral("The mail to %1 was interrupted while it was handed to the SMTP server %2.")
                .arg(destinataire, serveur));
    }
    if (canal.delaiDepasse())
        return echec(
            resultat, Portee::Serveur,
            QStringLiteral("The SMTP server %1 did not answer in time: %2.").arg(serveur, canal.erreur()));
    if (canal.erreurProtocole()) {
        Resultat rompu = echec(resultat, Portee::Serveur,
                               QStringLiteral("The SMTP server %1 broke the protocol after %2: %3.")
                                   .arg(serveur, commande, canal.erreur()));
        // The reply noted before belongs to an earlier step and must not set the status of this
        // failure.
        rompu.statutDetail = StatutDetailErreur;
        return rompu;
    }
    QString ligne = QStringLiteral("The connection to the SMTP server %1 was lost after %2: %3.")
                        .arg(serveur, commande, canal.erreur());
    if (resultat.codeSmtp > 0)
        ligne += QStringLiteral(" Last reply: %1.").arg(resultat.reponseSmtp);
    resultat.connexionPerdue = true;
    Resultat perdu = echec(resultat, Portee::Serveur, ligne);
    perdu.statutDetail = StatutDetailErreur;
    return perdu;
}

// Outcome of a refusal that leaves the channel usable. The reply to RSET is read and dropped, or
// the next mail would take it for the answer to its MAIL.
EnvoyeurSmtp::Resultat EnvoyeurSmtp::refuserEnPipeline(Resultat& resultat, const QString& erreur)
{
    // After a refusal the transaction is reset, so that the connection serves the next mail.
    if (m_canal->ecrire("RSET\r\n"))
        m_canal->lireReponse();
    // If the connection went during the reset, the session is closed, but the scope stays the
    // recipient: the refusal itself did arrive.
    if (!m_canal->ouvert())
        fermerSession();
    return echec(resultat, Portee::Destinataire, erreur);
}

// Three commands in one write, so three replies follow, which lireOuverture reads in this order.
// DATA has to be the last one, as the server takes what comes after it as content.
QByteArray EnvoyeurSmtp::commandesOuverture(const QByteArray& de, const QByteArray& a, bool utf8)
{
    return "MAIL FROM:" + de + (utf8 ? " SMTPUTF8" : "") + "\r\nRCPT TO:" + a + "\r\nDATA\r\n";
}

// Sends the opening commands of one mail and reads their replies. m_canal must be open with no
// reply pending, or the answers would be matched to the wrong commands.
std::optional<EnvoyeurSmtp::Resultat>
EnvoyeurSmtp::preparerEnPipeline(const QString& expediteur, const QByteArray& de, const QByteArray& a,
                                 const QString& destinataire, bool nouvelleConnexion)
{
    Resultat resultat;
    resultat.nouvelleConnexion = nouvelleConnexion;
    // No content left yet, so a failed write cannot leave the delivery in doubt.
    if (!m_canal->ecrire(commandesOuverture(de, a, exigeSmtpUtf8(de, a)))) {
        noterDerniereReponse(resultat);
        return sansReponse(resultat, QStringLiteral("MAIL"), destinataire, false);
    }
    return lireOuverture(resultat, expediteur, de, a, destinataire);
}

void EnvoyeurSmtp::noterDerniereReponse(Resultat& resultat) const
{
    // As through libcurl, the last reply so far is the one before this mail's commands.
    resultat.codeSmtp = m_canal->derniereReponse().code;
    resultat.reponseSmtp = m_canal->derniereReponse().lignes.join(QLatin1Char('\n'));
}

// Reads the three replies to commandesOuverture. On a 354 it sets m_preparation and returns
// nothing; otherwise it returns the refusal. It needs those commands to have been sent, by
// preparerEnPipeline or at the end of livrerEtOuvrir.
std::optional<EnvoyeurSmtp::Resultat> EnvoyeurSmtp::lireOuverture(Resultat resultat,
                                                                  const QString& expediteur,
                                                                  const QByteArray& de, const QByteArray& a,
                                                                  const QString& destinataire)
{
    const QString serveur =
        QStringLiteral("%1:%2").arg(m_parametres.serveur, QString::number(m_parametres.port));
    CanalSmtpPipeline& canal = *m_canal;
    noterDerniereReponse(resultat);
    auto echouer = [&](Portee portee, const QString& erreur) { return echec(resultat, portee, erreur); };

    const CanalSmtpPipeline::Reponse mail = canal.lireReponse();
    if (mail.code == 0)
        return sansReponse(resultat, QStringLiteral("MAIL"), destinataire, false);
    noterReponse(resultat, QStringLiteral("MAIL"), mail);
    // The replies to RCPT and DATA are still on their way. The server scope closes the session, so
    // nobody reads them as answers to a later mail.
    if (mail.code != 250) {
        if (mail.code == 421)
            return echouer(
                Portee::Serveur,
                QStringLiteral("The SMTP server %1 failed: %2.").arg(serveur, resultat.reponseSmtp));
        return echouer(Portee::Serveur, QStringLiteral("The SMTP server %1 refused the sender %2: %3.")
                                            .arg(serveur, expediteur, resultat.reponseSmtp));
    }
    const CanalSmtpPipeline::Reponse rcpt = canal.lireReponse();
    if (rcpt.code == 0)
        return sansReponse(resultat, QStringLiteral("RCPT"), destinataire, false);
    noterReponse(resultat, QStringLiteral("RCPT"), rcpt);
    // Read even when RCPT was refused: DATA had already left, and its reply would otherwise be
    // taken for that of the next command.
    const CanalSmtpPipeline::Reponse data = canal.lireReponse();
    if (data.code == 0)
        return sansReponse(resultat, QStringLiteral("DATA"), destinataire, false);
    if (rcpt.code >= 300 || data.code != 354) {
        // The server waits for content although the recipient was refused. A lone dot ends it
        // empty, and its reply is consumed: 250, 550, 354 leads to the dot, one more reply, then
        // the refusal with the 550.
        if (data.code == 354 && !(canal.ecrire(".\r\n") && canal.lireReponse().code > 0))
            return sansReponse(resultat, QStringLiteral("DATA"), destinataire, false);
        // With the recipient accepted, DATA's reply is the one that explains the failure;
        // otherwise the one of RCPT stays noted.
        if (rcpt.code < 300)
            noterReponse(resultat, QStringLiteral("DATA"), data);
        // A code below 400 is no refusal but an answer out of place: DATA answered 250 ends the
        // session, while DATA answered 451 refuses this mail alone.
        if (resultat.codeSmtp == 421 || resultat.codeSmtp < 400)
            return echouer(
                Portee::Serveur,
                QStringLiteral("The SMTP server %1 failed: %2.").arg(serveur, resultat.reponseSmtp));
        return refuserEnPipeline(resultat, QStringLiteral("The SMTP server %1 refused the mail to %2: %3.")
                                               .arg(serveur, destinataire, resultat.reponseSmtp));
    }
    noterReponse(resultat, QStringLiteral("DATA"), data);
    // The outcome so far goes along, with nouvelleConnexion and the 354, and livrer completes it.
    m_preparation = {true, true, expediteur, destinataire, de, a, exigeSmtpUtf8(de, a), {}, resultat};
    return std::nullopt;
}

// Ends the prepared mail and opens the next one in the same write, which saves a round trip. The
// return value is the outcome of the first mail; the one of the next waits for preparer. pendant
// runs after the write, while the server works. issue is called only if the joined write got a
// reply other than 421, so callers must rely on the return value.
EnvoyeurSmtp::Resultat EnvoyeurSmtp::livrerEtOuvrir(const QByteArray& message, const QString& expediteur,
                                                    const QString& destinataire,
                                                    const std::function<void()>& pendant,
                                                    const AvantFin& avantFin,
                                                    const std::function<void(const Resultat&)>& issue)
{
    const QByteArray de = adresseEnveloppe(expediteur);
    const QByteArray a = adresseEnveloppe(destinataire);
    // The last mail of a session ends it (QUIT), which the next mail's commands would not survive.
    const bool finDeSession =
        m_parametres.mailsParSession > 0 && m_mailsDansSession + 1 >= m_parametres.mailsParSession;
    const bool utf8 = exigeSmtpUtf8(de, a);
    // A next mail this server cannot take is refused by preparer, without a word to the server.
    if (!m_preparation.active || !m_preparation.pipeline || !m_canal || de.isEmpty() || a.isEmpty() ||
        finDeSession || (utf8 && !m_canal->smtpUtf8())) {
        // The plain way: nothing is sent for the next mail, and its preparer does the whole
        // opening.
        const Resultat resultat = livrer(message, avantFin);
        if (pendant)
            pendant();
        return resultat;
    }
    const Preparation preparation = m_preparation;
    // Cleared before lireOuverture, which fills it again for the next mail.
    m_preparation = Preparation();
    Resultat resultat = preparation.resultat;
    CanalSmtpPipeline& canal = *m_canal;
    const QByteArray suite = commandesOuverture(de, a, utf8);
    const Ecriture ecriture =
        ecrireContenu(CanalSmtpPipeline::ContenuData(message, suite), suite.size(), avantFin);
    // Runs before the result of the write is looked at, so it is called after a failed write too.
    if (pendant)
        pendant();
    if (ecriture != Ecriture::Ecrite)
        return issueEcriture(ecriture, resultat, preparation.destinataire);
    // The first reply after the write belongs to the content; the three behind it are those of the
    // next mail.
    const CanalSmtpPipeline::Reponse fin = canal.lireReponse();
    if (fin.code == 0)
        return sansReponse(resultat, QStringLiteral("DATA"), preparation.destinataire, true);
    noterReponse(resultat, QStringLiteral("DATA"), fin);
    const QString serveur =
        QStringLiteral("%1:%2").arg(m_parametres.serveur, QString::number(m_parametres.port));
    // The server is closing: the replies to the next mail are not read, and since
    // m_ouvertureAnticipee stays empty, preparer starts it afresh.
    if (fin.code == 421)
        return echec(resultat, Portee::Serveur,
                     QStringLiteral("The SMTP server %1 failed: %2.").arg(serveur, resultat.reponseSmtp));
    if (fin.code >= 200 && fin.code < 300) {
        resultat.envoye = true;
        resultat.statutDetail = StatutDetailOk;
        // Cannot reach the limit here: with a limit of 3, a count of 2 has taken the plain way
        // above.
        ++m_mailsDansSession;
    } else {
        // The recipient scope keeps the channel open, which is needed to read the next mail's
        // replies.
        resultat = echec(resultat, Portee::Destinataire,
                         QStringLiteral("The SMTP server %1 refused the mail to %2: %3.")
                             .arg(serveur, preparation.destinataire, resultat.reponseSmtp));
    }
    // Told before the replies below are waited for, so the caller can act on this mail at once.
    if (issue)
        issue(resultat);
    // The server answers the next mail's commands whatever it said of this one; preparer gives
    // that outcome. After the reply to the content's end no transaction is left to reset.
    Resultat ouverture;
    // lireOuverture runs before the assignment. If it fails and closes the session, which empties
    // this member, the outcome is still stored afterwards for preparer.
    m_ouvertureAnticipee = {true, expediteur, destinataire,
                            lireOuverture(ouverture, expediteur, de, a, destinataire)};
    return resultat;
}

// Writes the content in two parts, so that avantFin can still stop the mail. suite is the number
// of bytes at the end of contenu that belong to the next mail's commands, 0 if there are none.
EnvoyeurSmtp::Ecriture EnvoyeurSmtp::ecrireContenu(const QByteArray& contenu, qsizetype suite,
                                                   const AvantFin& avantFin)
{
    const QByteArrayView octets(contenu);
    // Where the end of the data starts. With 1000 bytes, 60 of them commands and an end of 5, the
    // first 935 go out first and the last 65 in one write.
    const qsizetype fin = octets.size() - suite - CanalSmtpPipeline::FinData.size();
    if (!m_canal->ecrire(octets.first(fin)))
        return Ecriture::PerdueAvantFin;
    if (avantFin && !avantFin()) {
        // Without its end the server drops the mail when the connection goes.
        m_canal->couper();
        return Ecriture::Retenue;
    }
    // Part of this write may have left before it failed, so the server may have seen the end:
    // issueEcriture then calls the delivery uncertain.
    return m_canal->ecrire(octets.sliced(fin)) ? Ecriture::Ecrite : Ecriture::PerdueApresFin;
}

// Outcome for both transports when avantFin said no. The server scope closes the session, as the
// transaction is left without its end.
EnvoyeurSmtp::Resultat EnvoyeurSmtp::finRetenue(Resultat& resultat, const QString& destinataire)
{
    Resultat retenu = echec(
        resultat, Portee::Serveur,
        QStringLiteral("The mail to %1 was dropped before the end of its content left.").arg(destinataire));
    // The last reply is the go-ahead to DATA and says nothing about why the mail was dropped.
    retenu.statutDetail = StatutDetailErreur;
    return retenu;
}

// Only a loss during the last write makes the delivery uncertain; before it the server cannot have
// had a whole mail.
EnvoyeurSmtp::Resultat EnvoyeurSmtp::issueEcriture(Ecriture ecriture, Resultat& resultat,
                                                   const QString& destinataire)
{
    if (ecriture == Ecriture::Retenue)
        return finRetenue(resultat, destinataire);
    return sansReponse(resultat, QStringLiteral("DATA"), destinataire, ecriture == Ecriture::PerdueApresFin);
}

// Sends the content of one mail alone on the channel and reads the single reply to it. livrer has
// checked that m_canal exists.
EnvoyeurSmtp::Resultat EnvoyeurSmtp::livrerEnPipeline(const Preparation& preparation,
                                                      const QByteArray& message, const AvantFin& avantFin)
{
    Resultat resultat = preparation.resultat;
    const QString serveur =
        QStringLiteral("%1:%2").arg(m_parametres.serveur, QString::number(m_parametres.port));
    CanalSmtpPipeline& canal = *m_canal;
    if (const Ecriture ecriture = ecrireContenu(CanalSmtpPipeline::ContenuData(message), 0, avantFin);
        ecriture != Ecriture::Ecrite)
        return issueEcriture(ecriture, resultat, preparation.destinataire);
    const CanalSmtpPipeline::Reponse fin = canal.lireReponse();
    // The end of the content left without an answer, hence true: the mail may have been accepted.
    if (fin.code == 0)
        return sansReponse(resultat, QStringLiteral("DATA"), preparation.destinataire, true);
    noterReponse(resultat, QStringLiteral("DATA"), fin);
    if (fin.code >= 200 && fin.code < 300) {
        resultat.envoye = true;
        resultat.statutDetail = StatutDetailOk;
        // The count goes up only on success. Closing here is harmless to the outcome, which is
        // complete by now.
        if (m_parametres.mailsParSession > 0 && ++m_mailsDansSession >= m_parametres.mailsParSession)
            fermerSession();
        return resultat;
    }
    // Handled before the refusal below, since a server that is closing would not answer the RSET.
    if (fin.code == 421)
        return echec(resultat, Portee::Serveur,
                     QStringLiteral("The SMTP server %1 failed: %2.").arg(serveur, resultat.reponseSmtp));
    return refuserEnPipeline(resultat, QStringLiteral("The SMTP server %1 refused the mail to %2: %3.")
                                           .arg(serveur, preparation.destinataire, resultat.reponseSmtp));
}

// Maps a reply to a detailed status, from the most precise sign to the vaguest: the enhanced code
// (5.1.1), then the temporary class, then known words, then the bare code. "550 5.1.1 ..." gives
// StatutDetailEmailInconnu without a look at the words.
int EnvoyeurSmtp::StatutDetailPourReponse(int code, QStringView texte)
{
    if (code >= 200 && code < 300)
        return StatutDetailOk;
    // No reply at all: nothing can be read from the text.
    if (code <= 0)
        return StatutDetailErreur;
    const QString minuscule = texte.toString().toLower();
    // Accepts the enhanced code with or without the reply code before it: "550 5.1.1", "550-5.1.1"
    // or "5.1.1". It is anchored to the start of the text, so in a reply of several lines only the
    // first is looked at.
    static const QRegularExpression etendu(
        QStringLiteral("^(?:\\d{3}[ -])?\\s*([245])\\.(\\d{1,3})\\.(\\d{1,3})\\b"));
    const QRegularExpressionMatch m = etendu.match(minuscule);
    auto contient = [&](std::initializer_list<const char*> mots) {
        return std::any_of(mots.begin(), mots.end(),
                           [&](const char* mot) { return minuscule.contains(QLatin1String(mot)); });
    };
    const bool relais = contient({"relay"});
    const bool quota = contient({"quota", "mailbox full", "mailbox is full", "insufficient storage"});
    // The first digit of the reply code, used when no enhanced code is found: 451 / 100 = 4.
    int classe = code / 100;
    if (m.hasMatch()) {
        // The enhanced class wins over the one of the reply code: "450 5.1.1" is treated as
        // permanent.
        classe = m.captured(1).toInt();
        const int sujet = m.captured(2).toInt();
        const int detail = m.captured(3).toInt();
        // Tested before the class, so a full mailbox gives the same status for 4.2.2 and 5.2.2.
        if (sujet == 2 && detail == 2)
            return StatutDetailQuotaDepasse;
        if (classe == 5) {
            if (sujet == 1 && (detail == 1 || detail == 3 || detail == 6))
                return StatutDetailEmailInconnu;
            if ((sujet == 1 && (detail == 2 || detail == 10)) || (sujet == 4 && detail == 4))
                return StatutDetailHoteInconnu;
            if (sujet == 2 && detail == 1)
                return StatutDetailDesactive;
            // Subject 7 covers policy refusals; the words decide whether relaying was the reason.
            if (sujet == 7)
                return relais ? StatutDetailRelaisRefuse : StatutDetailBloque;
        }
    }
    // A temporary refusal (greylisting, a busy server): the mail was not delivered, nothing is known
    // of the address.
    if (classe == 4)
        return quota ? StatutDetailQuotaDepasse : StatutDetailNonDelivre;
    // The word tests run from the specific to the general, and the first match wins: "relay
    // denied, user unknown" is a relay refusal.
    if (relais)
        return StatutDetailRelaisRefuse;
    if (quota)
        return StatutDetailQuotaDepasse;
    // Before the unknown-user words: "mailbox unavailable: account disabled" gives
    // StatutDetailDesactive.
    if (contient({"disabled", "inactive", "suspended"}))
        return StatutDetailDesactive;
    if (contient({"spam", "blocked", "blacklist", "blocklist", "denylist"}))
        return StatutDetailBloque;
    if (contient({"user unknown", "unknown user", "no such user", "does not exist", "unknown recipient",
                  "recipient unknown", "mailbox unavailable", "invalid recipient"}))
        return StatutDetailEmailInconnu;
    if (contient({"host unknown", "unknown host", "domain not found", "host not found"}))
        return StatutDetailHoteInconnu;
    // No known word was found, so the bare code decides.
    if (code == 550 || code == 551 || code == 553)
        return StatutDetailEmailInconnu;
    if (code == 552)
        return StatutDetailQuotaDepasse;
    // What remains, such as a 554 whose text holds none of the words above.
    return StatutDetailErreurEnvoi;
}
