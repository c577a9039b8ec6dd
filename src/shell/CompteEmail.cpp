/*
 * Logs in to a POP3 or IMAP mailbox through one blocking libcurl transfer and keeps the handle as
 * the sign of success. Connecter builds the address from the kind, host and port fixed at
 * construction; on failure it leaves a sentence in m_erreur and no handle. Deconnecter releases
 * the handle, and both Connecter and the destructor call it, so an object holds one connection at
 * most.
 */
#include "shell/CompteEmail.h"

#include "core/BibliothequeCurl.h"

#include <QUrl>

namespace {

// Drops the server's reply, which libcurl would otherwise print on standard output. Returning less
// than the size received would make the transfer fail.
size_t ignorer(char*, size_t taille, size_t nombre, void*)
{
    return taille * nombre;
}

} // namespace

// A port of 0 with Imap4Ssl becomes 993, while another port is kept as given, even one unusual for
// the kind.
CompteEmail::CompteEmail(int genre, const QString& hote, int port, const QString& utilisateur,
                         const QString& motDePasse)
    : m_genre(genre), m_hote(hote.trimmed()), m_port(port == 0 ? PortParDefaut(genre) : port),
      m_utilisateur(utilisateur), m_motDePasse(motDePasse)
{
}

CompteEmail::~CompteEmail()
{
    Deconnecter();
}

int CompteEmail::PortParDefaut(int genre)
{
    switch (genre) {
    case Pop3Ssl:
        return 995;
    case Imap4:
        return 143;
    case Imap4Ssl:
        return 993;
    default:
        return 110;
    }
}

bool CompteEmail::Connecter(int delaiMs)
{
    Deconnecter();
    m_erreur.clear();
    const BibliothequeCurl* charge = BibliothequeCurl::Charger(&m_erreur);
    if (!charge)
        return false;
    const BibliothequeCurl& api = *charge;
    CURL* curl = api.curl_easy_init();
    if (!curl) {
        m_erreur = QStringLiteral("The network library could not be started.");
        return false;
    }
    QUrl url;
    // The scheme carries the choice of TLS: Imap4Ssl gives imaps, encrypted from the start, and
    // Pop3 gives plain pop3.
    url.setScheme(QLatin1String(EstImap() ? (EstTls() ? "imaps" : "imap") : (EstTls() ? "pop3s" : "pop3")));
    url.setHost(m_hote);
    url.setPort(m_port);
    url.setPath(QStringLiteral("/"));
    const QByteArray adresse = url.toEncoded();
    const QByteArray utilisateur = m_utilisateur.toUtf8();
    const QByteArray motDePasse = m_motDePasse.toUtf8();
    const QByteArray autorites = m_autorites.toLocal8Bit();
    char tampon[CURL_ERROR_SIZE] = {};
    api.curl_easy_setopt(curl, CURLOPT_URL, adresse.constData());
    api.curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "pop3,pop3s,imap,imaps");
    api.curl_easy_setopt(curl, CURLOPT_USERNAME, utilisateur.constData());
    api.curl_easy_setopt(curl, CURLOPT_PASSWORD, motDePasse.constData());
    api.curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, tampon);
    // Keeps libcurl from using signals for its timeouts, which would not suit a program with
    // several threads.
    api.curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // The certificate must lead to a known authority and also bear the name of the host.
    api.curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    api.curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!autorites.isEmpty())
        api.curl_easy_setopt(curl, CURLOPT_CAINFO, autorites.constData());
    // With delaiMs at 1500, connecting may take 1.5 seconds, a single reply 2 (that option counts
    // whole seconds, rounded up) and the whole transfer 3.
    api.curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(delaiMs));
    api.curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>((delaiMs + 999) / 1000));
    api.curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(2 * delaiMs));
    api.curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, ignorer);
    // Read-only: the test must not mark, move or expunge anything in the mailbox.
    api.curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, EstImap() ? "EXAMINE INBOX" : "NOOP");
    // NOOP is answered by one line; without this option libcurl would go on waiting for a message
    // body.
    if (!EstImap())
        api.curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    const CURLcode code = api.curl_easy_perform(curl);
    if (code != CURLE_OK) {
        m_erreur = DecrireErreur(code, QString::fromUtf8(tampon));
        api.curl_easy_cleanup(curl);
        return false;
    }
    // The handle keeps the logged-in connection until Deconnecter.
    m_curl = curl;
    return true;
}

void CompteEmail::Deconnecter()
{
    // A handle is kept only after Charger succeeded, so the library is already loaded here.
    if (m_curl) {
        // Cleaning up the handle logs out of the connection it keeps.
        BibliothequeCurl::Fonctions().curl_easy_cleanup(static_cast<CURL*>(m_curl));
        m_curl = nullptr;
    }
}

QString CompteEmail::DecrireErreur(int code, const QString& detail) const
{
    const QString serveur = QStringLiteral("%1:%2").arg(m_hote).arg(m_port);
    switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        return QStringLiteral("The certificate of the server %1 could not be verified: %2")
            .arg(serveur, detail);
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("The server %1 refused the user name or the password.").arg(serveur);
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("The server %1 did not answer in time.").arg(serveur);
    // The port plays no part in a name lookup, so this sentence gives the host alone.
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("The server %1 is unknown.").arg(m_hote);
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("Could not connect to the server %1.").arg(serveur);
    // libcurl returns this code when an IMAP server refuses the custom command, here EXAMINE.
    case CURLE_QUOTE_ERROR:
        return QStringLiteral("The server %1 could not open the mailbox INBOX.").arg(serveur);
    // The text libcurl wrote for this very transfer is preferred; its general sentence for the
    // code serves when there is none.
    default:
        return QStringLiteral("%1: %2").arg(
            serveur, detail.isEmpty() ? QString::fromUtf8(BibliothequeCurl::Fonctions().curl_easy_strerror(
                                            static_cast<CURLcode>(code)))
                                      : detail);
    }
}
