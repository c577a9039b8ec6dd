/*
 * Downloads over HTTP with libcurl, either a small body into memory (Lire) or a file onto disk
 * from a worker thread (run). The file's path is a HEAD request for the length, an optional
 * checksum request, up to two GET attempts into a temporary file, then the length and hash checks;
 * the target is opened only after all of them pass. One curl handle serves these requests in turn,
 * and preparer resets it before each, so options special to a request must be set after that call.
 * The callbacks at the top receive the bytes, report progress and stop a transfer.
 */
#include "shell/TacheTelechargement.h"

#include "core/FileFct.h"
#include "core/PassageEntreFils.h"
#include "core/UtilsInternet.h"

#include "core/BibliothequeCurl.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMutex>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTemporaryFile>

namespace {

// Guards fichierAutorites, which is shared by the requests of every thread and may be replaced
// while one is being prepared.
QMutex verrouAutorites;
QString fichierAutorites;

// Where recevoir puts the bytes: in `memoire` when it is set, up to `limite`, otherwise in
// `cible`. `ecrits` counts what was accepted, for the length check at the end of a download.
struct Reception
{
    QIODevice* cible = nullptr;
    QByteArray* memoire = nullptr;
    qint64 ecrits = 0;
    qint64 limite = 0; // memory only
};

// libcurl takes any answer other than the size it offered as a write error and ends the transfer.
// With a limit of 4096 and 4000 bytes held, a block of 200 is refused whole and the request fails,
// rather than giving a cut body.
size_t recevoir(char* donnees, size_t taille, size_t nombre, void* contexte)
{
    auto* r = static_cast<Reception*>(contexte);
    const qint64 total = static_cast<qint64>(taille * nombre);
    if (r->memoire) {
        if (r->memoire->size() + total > r->limite)
            return 0;
        r->memoire->append(donnees, total);
    } else if (!r->cible || r->cible->write(donnees, total) != total) {
        return 0;
    }
    r->ecrits += total;
    return static_cast<size_t>(total);
}

// Called by libcurl during the transfer, on the task's own thread. It is called again and again
// with unchanged numbers, so a signal goes out only when a value differs from the last one; a
// total of 0 means not known yet.
int suivre(void* contexte, curl_off_t attendus, curl_off_t recus, curl_off_t, curl_off_t)
{
    auto* tache = static_cast<TacheTelechargement*>(contexte);
    if (attendus > 0 && attendus != tache->m_maximum) {
        tache->m_maximum = attendus;
        Q_EMIT tache->debutTransfert(attendus);
    }
    if (recus != tache->m_position) {
        tache->m_position = recus;
        Q_EMIT tache->progression(recus, tache->LongueurAnnoncee());
    }
    // A non-zero answer breaks the running transfer.
    return tache->isInterruptionRequested() ? 1 : 0;
}

// Describes the handle's latest transfer, so it must be read before the next one starts. libcurl
// gives -1 for an unknown length; the 0 returned then is the same as for an announced length of 0.
qint64 longueurAnnoncee(CURL* curl)
{
    const BibliothequeCurl& api = BibliothequeCurl::Fonctions();
    curl_off_t longueur = -1;
    api.curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &longueur);
    return longueur > 0 ? static_cast<qint64>(longueur) : 0;
}

long statutHttp(CURL* curl)
{
    const BibliothequeCurl& api = BibliothequeCurl::Fonctions();
    long statut = 0;
    api.curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &statut);
    return statut;
}

// Empty when the request succeeded with a 2xx answer; the reason otherwise.
QString echecRequete(CURL* curl, CURLcode code, const char* tampon)
{
    const BibliothequeCurl& api = BibliothequeCurl::Fonctions();
    // The buffer has the more precise text when libcurl filled it; preparer empties it first, so
    // an old message cannot show up here.
    if (code != CURLE_OK)
        return QString::fromUtf8(tampon[0] ? tampon : api.curl_easy_strerror(code));
    // For libcurl a 404 is a transfer that went well, so the status needs its own test. Redirects
    // are followed, and the status is that of the last answer.
    const long statut = statutHttp(curl);
    if (statut < 200 || statut >= 300)
        return QStringLiteral("the server answered %1").arg(statut);
    return {};
}

// libcurl also calls this while no data comes, so a stop is noticed on a silent connection too.
int interrompreLecture(void* contexte, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* arret = static_cast<const std::atomic_bool*>(contexte);
    return arret && arret->load() ? 1 : 0;
}

} // namespace

// What one read into memory needs. The defaults mean no deadline and no stop flag, but a `limite`
// of 0 accepts no byte: each caller must set it.
struct TacheTelechargement::Lecture
{
    qint64 limite = 0;
    Echeance echeance = Echeance::max();
    const std::atomic_bool* arret = nullptr;
    ProxyHttp proxy;
    QString agent;
};

namespace {

// Every request's common options; false when the deadline has already passed.
bool preparer(CURL* curl, const QByteArray& adresse, const ProxyHttp& proxy, const QString& agent,
              char* tampon, TacheTelechargement::Echeance echeance = TacheTelechargement::Echeance::max())
{
    const BibliothequeCurl& api = BibliothequeCurl::Fonctions();
    // Drops every option of the previous request, such as the HEAD request's NOBODY, which would
    // leave the next one without a body. Open connections are kept and can serve again.
    api.curl_easy_reset(curl);
    tampon[0] = '\0';
    api.curl_easy_setopt(curl, CURLOPT_URL, adresse.constData());
    // libcurl keeps this pointer without copying the text: the buffer must outlive the request.
    // String options are copied, which is why the temporaries below may be passed.
    api.curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, tampon);
    // Keeps libcurl from using signals for its timeouts, which does not go with requests made on
    // several threads.
    api.curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    api.curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    api.curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    api.curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    api.curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    api.curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Limits the connection phase alone, to 10 s; the transfer has its own limits below.
    api.curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
    // A stalled transfer ends after 10 s without a byte.
    api.curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    api.curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 10L);
    AppliquerProxyHttp(curl, proxy);
    if (!agent.isEmpty())
        api.curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.toUtf8().constData());
    if (echeance != TacheTelechargement::Echeance::max()) {
        // A server that drips a byte at a time still ends by the deadline.
        const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(
            echeance - std::chrono::steady_clock::now());
        // The cast cuts to whole milliseconds, so 0.4 ms left becomes 0, which libcurl would read
        // as no limit at all. Hence a refusal at 0 as well as below.
        if (reste.count() <= 0)
            return false;
        api.curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(reste.count()));
    }
    {
        const QMutexLocker verrou(&verrouAutorites);
        // Without a file set here, libcurl keeps its default authorities.
        if (!fichierAutorites.isEmpty())
            api.curl_easy_setopt(curl, CURLOPT_CAINFO, fichierAutorites.toLocal8Bit().constData());
    }
    return true;
}

} // namespace

TacheTelechargement::TacheTelechargement(const QString& adresse, const QString& cheminLocal,
                                         bool verifierEmpreinte)
    : m_adresse(adresse), m_cheminLocal(cheminLocal), m_verifierEmpreinte(verifierEmpreinte)
{
    PassageEntreFils::SuivreFin(*this);
}

// Counts for the requests prepared from now on; one already running keeps the file it was given.
// An empty name goes back to libcurl's default.
void TacheTelechargement::DefinirFichierAutorites(const QString& fichier)
{
    const QMutexLocker verrou(&verrouAutorites);
    fichierAutorites = fichier;
}

void TacheTelechargement::run()
{
    // Stored before the signal, so that whoever receives it finds the outcome in place.
    m_issue = Transferer();
    Q_EMIT termine();
}

// Blocks the calling thread until the body is there. No value means that the library, the handle
// or the request failed, without telling which; an empty body that arrived well is a value.
std::optional<QByteArray> TacheTelechargement::Lire(const QString& adresse, qint64 limite, Echeance echeance,
                                                    const std::atomic_bool* arret)
{
    const BibliothequeCurl* api = BibliothequeCurl::Charger();
    if (!api)
        return std::nullopt;
    Lecture lecture;
    lecture.limite = limite;
    lecture.echeance = echeance;
    lecture.arret = arret;
    {
        ClientHttp reglage;
        ConfigurerClientHttp(reglage, adresse);
        lecture.proxy = reglage.proxy();
        lecture.agent = reglage.agentUtilisateur();
    }
    CURL* curl = api->curl_easy_init();
    if (!curl)
        return std::nullopt;
    const std::optional<QByteArray> corps = LireAvec(curl, adresse.toUtf8(), lecture);
    api->curl_easy_cleanup(curl);
    return corps;
}

// Borrows the handle and leaves its cleanup to the caller. `erreur` may be null. On a failure the
// bytes already received are dropped.
std::optional<QByteArray> TacheTelechargement::LireAvec(void* poignee, const QByteArray& adresse,
                                                        const Lecture& lecture, QString* erreur)
{
    const BibliothequeCurl& api = BibliothequeCurl::Fonctions();
    CURL* curl = static_cast<CURL*>(poignee);
    char tampon[CURL_ERROR_SIZE];
    if (!preparer(curl, adresse, lecture.proxy, lecture.agent, tampon, lecture.echeance)) {
        if (erreur)
            *erreur = QStringLiteral("no time was left");
        return std::nullopt;
    }
    QByteArray corps;
    Reception r;
    r.memoire = &corps;
    r.limite = lecture.limite;
    api.curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, recevoir);
    api.curl_easy_setopt(curl, CURLOPT_WRITEDATA, &r);
    if (lecture.arret) {
        api.curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        api.curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, interrompreLecture);
        // The option takes a plain pointer; interrompreLecture makes it const again and only reads
        // the flag.
        api.curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic_bool*>(lecture.arret));
    }
    const QString echec = echecRequete(curl, api.curl_easy_perform(curl), tampon);
    if (!echec.isEmpty()) {
        if (erreur)
            *erreur = echec;
        return std::nullopt;
    }
    return corps;
}

// Reads the checksum published beside the file, at its address plus ".sha256", on the handle
// Transferer lends. The 4096 bytes leave room for a file name after the digest.
bool TacheTelechargement::LireEmpreinte(void* curl, QByteArray& empreinte)
{
    Lecture lecture;
    lecture.limite = 4096;
    lecture.proxy = m_proxy;
    lecture.agent = m_agent;
    const std::optional<QByteArray> lu =
        LireAvec(curl, (m_adresse + QStringLiteral(".sha256")).toUtf8(), lecture);
    if (!lu)
        return false;
    const QByteArray corps = *lu;
    // "sha256sum" form: the hex digest first, then anything.
    empreinte = QByteArray::fromHex(corps.trimmed().left(64));
    // 64 hex digits make 32 bytes. The text length is tested as well because fromHex accepts an
    // odd count: 63 digits would also give 32 bytes.
    return empreinte.size() == 32 && corps.trimmed().left(64).size() == 64;
}

TacheTelechargement::Issue TacheTelechargement::Echec(Issue issue, const QString& raison)
{
    m_erreur = raison;
    return issue;
}

TacheTelechargement::Issue TacheTelechargement::Transferer()
{
    if (m_verifierEmpreinte && !m_adresse.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return Echec(Issue::NonSecurise, QStringLiteral("it is not served over HTTPS"));
    {
        ClientHttp reglage;
        ConfigurerClientHttp(reglage, m_adresse);
        m_proxy = reglage.proxy();
        m_agent = reglage.agentUtilisateur();
    }
    QString absente;
    const BibliothequeCurl* charge = BibliothequeCurl::Charger(&absente);
    if (!charge)
        return Echec(Issue::Incomplet, absente);
    const BibliothequeCurl& api = *charge;
    CURL* curl = api.curl_easy_init();
    if (!curl)
        return Echec(Issue::Incomplet, QStringLiteral("the HTTP client could not be created"));
    // Frees the handle on each of the returns below.
    const auto fin = qScopeGuard([&api, curl] { api.curl_easy_cleanup(curl); });
    const QByteArray adresse = m_adresse.toUtf8();
    char tampon[CURL_ERROR_SIZE];
    // The answer can be ignored: it is false only for a deadline, and none is given.
    preparer(curl, adresse, m_proxy, m_agent, tampon);
    api.curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    const QString echecTete = echecRequete(curl, api.curl_easy_perform(curl), tampon);
    if (!echecTete.isEmpty())
        return Echec(Issue::Incomplet, echecTete);
    // Read now, because the checksum request on the same handle replaces it.
    m_longueurAnnoncee = longueurAnnoncee(curl);
    QByteArray empreinte;
    if (m_verifierEmpreinte && !LireEmpreinte(curl, empreinte))
        return Echec(Issue::Empreinte, QStringLiteral("its server publishes no checksum"));
    QTemporaryFile temporaire(DonnerDossierTemporaire() + QStringLiteral("downloadTmp-XXXXXX"));
    qint64 ecrits = 0;
    QString echecGet;
    // A second attempt follows a failed one after a second's pause. Success, or a temporary file
    // that cannot be opened, leaves the loop at once.
    for (int essai = 0; essai < 2 && !isInterruptionRequested(); ++essai) {
        if (essai > 0)
            QThread::msleep(1000);
        if (!temporaire.isOpen() && !temporaire.open()) {
            echecGet = temporaire.errorString();
            break;
        }
        // The file stays open between attempts: what the first one wrote, perhaps the body of an
        // error answer, must go before the second writes.
        temporaire.resize(0);
        temporaire.seek(0);
        m_longueurRecue = 0;
        m_position = 0;
        Reception r;
        r.cible = &temporaire;
        preparer(curl, adresse, m_proxy, m_agent, tampon);
        api.curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        api.curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, recevoir);
        api.curl_easy_setopt(curl, CURLOPT_WRITEDATA, &r);
        api.curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        api.curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, suivre);
        api.curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
        echecGet = echecRequete(curl, api.curl_easy_perform(curl), tampon);
        if (echecGet.isEmpty()) {
            m_longueurRecue = longueurAnnoncee(curl);
            ecrits = r.ecrits;
            break;
        }
    }
    // Tested before the error text: a transfer broken by suivre also comes back as a libcurl
    // error, and would be told as a failure instead of a cancellation.
    if (isInterruptionRequested())
        return Echec(Issue::Incomplet, QStringLiteral("the download was cancelled"));
    if (!echecGet.isEmpty())
        return Echec(Issue::Incomplet, echecGet);
    // Whole: what was written is what both answers announced.
    if (m_longueurAnnoncee == 0)
        return Echec(Issue::Incomplet, QStringLiteral("the server announced no length"));
    // With 1000 bytes announced to the HEAD request, the GET must announce 1000 and 1000 must have
    // been written. A GET answer without a length counts as 0 and fails here.
    if (m_longueurRecue != m_longueurAnnoncee || ecrits != m_longueurAnnoncee)
        return Echec(
            Issue::Incomplet,
            QStringLiteral("%1 bytes arrived of the %2 announced").arg(ecrits).arg(m_longueurAnnoncee));
    // Writes are buffered, so a full disk may show only now.
    if (!temporaire.flush())
        return Echec(Issue::Incomplet, temporaire.errorString());
    temporaire.seek(0);
    // The hash and the target both use this one array, so the bytes checked are the bytes written.
    // The whole file is held in memory for it.
    const QByteArray contenu = temporaire.readAll();
    if (m_verifierEmpreinte && QCryptographicHash::hash(contenu, QCryptographicHash::Sha256) != empreinte)
        return Echec(Issue::Empreinte, QStringLiteral("it does not match its published checksum"));
    // QSaveFile writes beside the target and replaces it only on commit, so a failed write leaves
    // the existing file as it was. An empty `raison` stands for success below.
    QSaveFile cible(m_cheminLocal);
    QString raison;
    if (!cible.open(QIODevice::WriteOnly) || cible.write(contenu) != contenu.size())
        raison = cible.errorString();
    else
        ValiderFichier(cible, &raison);
    if (!raison.isEmpty())
        return Echec(Issue::Incomplet,
                     QStringLiteral("%1 could not be written: %2").arg(m_cheminLocal, raison));
    return Issue::Remplace;
}
