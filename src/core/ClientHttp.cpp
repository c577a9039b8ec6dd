/*
 * Runs blocking HEAD and GET requests through one libcurl handle, kept in m_curl from one request
 * to the next until deconnecter() or the destructor frees it. tete() and obtenir() both go through
 * executer(), which loads the library, creates the handle if needed, sets its options afresh and
 * returns a status or an error text. The proxy and delay setters only store values, which the next
 * request applies.
 */
#include "core/ClientHttp.h"

#include "core/BibliothequeCurl.h"

namespace {

// Called by curl for each block received. It must return the full size even when the body is
// discarded, since any other count makes curl abort the transfer.
size_t recevoir(char* donnees, size_t taille, size_t nombre, void* cible)
{
    const size_t total = taille * nombre;
    if (cible)
        static_cast<QByteArray*>(cible)->append(donnees, static_cast<qsizetype>(total));
    return total;
}

} // namespace

void AppliquerProxyHttp(void* curl, const ProxyHttp& proxy)
{
    CURL* c = static_cast<CURL*>(curl);
    // Fonctions() ends the program if the library is not loaded, so callers need a handle obtained
    // after a successful Charger().
    const BibliothequeCurl& api = BibliothequeCurl::Fonctions();
    // Host "proxy" with port 8080 gives "proxy:8080". An empty QByteArray still points to an empty
    // string, not to null, which curl would take as a return to its default.
    const QByteArray adresse = proxy.hote.isEmpty()
                                   ? QByteArray()
                                   : (proxy.hote + QLatin1Char(':') + QString::number(proxy.port)).toUtf8();
    // Both are copied by curl. An explicit empty proxy keeps curl from taking one from the
    // environment, an explicit empty list keeps it from taking no_proxy from there.
    api.curl_easy_setopt(c, CURLOPT_PROXY, adresse.constData());
    api.curl_easy_setopt(c, CURLOPT_NOPROXY, proxy.exceptions.toUtf8().constData());
}

// The handle is made by the first request: an object that only reads the proxy settings (the
// workstation's start) loads no libcurl.
ClientHttp::ClientHttp() = default;

ClientHttp::~ClientHttp()
{
    if (m_curl)
        BibliothequeCurl::Fonctions().curl_easy_cleanup(static_cast<CURL*>(m_curl));
}

void ClientHttp::definirProxy(const QString& hote, int port)
{
    m_proxy.hote = hote;
    m_proxy.port = port;
}

void ClientHttp::definirDelais(int connexionMs, int lectureMs)
{
    m_connexionMs = connexionMs;
    m_lectureMs = lectureMs;
}

void ClientHttp::deconnecter()
{
    // The next request makes a new handle.
    if (m_curl)
        BibliothequeCurl::Fonctions().curl_easy_cleanup(static_cast<CURL*>(m_curl));
    // Without this, the destructor would free the same handle again.
    m_curl = nullptr;
}

ClientHttp::Reponse ClientHttp::tete(const QString& adresse)
{
    return executer(adresse, true, false);
}

ClientHttp::Reponse ClientHttp::obtenir(const QString& adresse, bool garderCorps)
{
    return executer(adresse, false, garderCorps);
}

ClientHttp::Reponse ClientHttp::executer(const QString& adresse, bool entetesSeuls, bool garderCorps)
{
    Reponse reponse;
    // On failure Charger() has already written the reason into the reply.
    const BibliothequeCurl* charge = BibliothequeCurl::Charger(&reponse.erreur);
    if (!charge)
        return reponse;
    const BibliothequeCurl& api = *charge;
    if (!m_curl)
        m_curl = api.curl_easy_init();
    CURL* curl = static_cast<CURL*>(m_curl);
    if (!curl) {
        reponse.erreur = QStringLiteral("The HTTP client could not be created");
        return reponse;
    }
    // Clears the previous request's options, such as a user agent or time-out that is set only
    // conditionally below, while keeping open connections for reuse.
    api.curl_easy_reset(curl);
    const QByteArray url = adresse.toUtf8();
    const QByteArray agent = m_agent.toUtf8();
    // Zeroed so that its first byte tells, after the transfer, whether curl wrote a message.
    char tampon[CURL_ERROR_SIZE] = {};

    api.curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    api.curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, tampon);
    // Keeps curl from using signals for its time-outs, which is unsuitable when several threads
    // run transfers.
    api.curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    api.curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    api.curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    api.curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, m_suivreRedirections ? 1L : 0L);
    api.curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 20L);
    // The two checks complement each other: this one verifies the certificate's chain, the next
    // that the certificate matches the host name.
    api.curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    api.curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    AppliquerProxyHttp(curl, m_proxy);
    if (!agent.isEmpty())
        api.curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.constData());
    if (m_connexionMs > 0)
        api.curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_connexionMs));
    if (m_lectureMs > 0) {
        // Less than one byte per second over the read time-out ends the transfer.
        api.curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // curl counts whole seconds here, so the delay is rounded up: 1500 ms gives 2, and 1 ms
        // gives 1 rather than 0, which would disable the check.
        api.curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>((m_lectureMs + 999) / 1000));
    }
    if (entetesSeuls) {
        api.curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else {
        api.curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    api.curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, recevoir);
    // A null target makes recevoir() drop the data. The callback is set in both cases because curl
    // would otherwise write the body to standard output.
    api.curl_easy_setopt(curl, CURLOPT_WRITEDATA, garderCorps ? static_cast<void*>(&reponse.corps) : nullptr);

    const CURLcode code = api.curl_easy_perform(curl);
    long statut = 0;
    api.curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &statut);
    // Only a failed transfer or a missing status is an error here: a 404 or 500 counts as
    // received, and the caller must look at statut. A partly received body is dropped.
    if (code != CURLE_OK || statut <= 0) {
        reponse.corps.clear();
        reponse.erreur = QString::fromUtf8(tampon[0] ? tampon : api.curl_easy_strerror(code));
        return reponse;
    }
    reponse.recue = true;
    reponse.statut = static_cast<int>(statut);
    return reponse;
}
