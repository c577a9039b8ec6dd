#include "shell/TacheTelechargement.h"

#include "core/FileFct.h"

#include <curl/curl.h>

#include <QCryptographicHash>
#include <QFile>
#include <QMutex>
#include <QSaveFile>
#include <QTemporaryFile>

namespace {

QMutex verrouAutorites;
QString fichierAutorites;

struct Reception
{
    QIODevice* cible = nullptr;
    QByteArray* memoire = nullptr;
    qint64 ecrits = 0;
    qint64 limite = 0; // memory only
};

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

qint64 longueurAnnoncee(CURL* curl)
{
    curl_off_t longueur = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &longueur);
    return longueur > 0 ? static_cast<qint64>(longueur) : 0;
}

bool reussi(CURL* curl, CURLcode code)
{
    long statut = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &statut);
    return code == CURLE_OK && statut >= 200 && statut < 300;
}

void preparer(CURL* curl, const QByteArray& adresse)
{
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, adresse.constData());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
    // A stalled transfer ends after 10 s without a byte.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 10L);
    const QMutexLocker verrou(&verrouAutorites);
    if (!fichierAutorites.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, fichierAutorites.toLocal8Bit().constData());
}

} // namespace

TacheTelechargement::TacheTelechargement(const QString& adresse, const QString& cheminLocal,
                                         bool verifierEmpreinte)
    : m_adresse(adresse), m_cheminLocal(cheminLocal), m_verifierEmpreinte(verifierEmpreinte)
{
}

void TacheTelechargement::DefinirFichierAutorites(const QString& fichier)
{
    const QMutexLocker verrou(&verrouAutorites);
    fichierAutorites = fichier;
}

void TacheTelechargement::run()
{
    m_issue = Transferer();
    Q_EMIT termine();
}

std::optional<QByteArray> TacheTelechargement::Lire(const QString& adresse, qint64 limite)
{
    CURL* curl = curl_easy_init();
    if (!curl)
        return std::nullopt;
    const std::optional<QByteArray> corps = LireAvec(curl, adresse.toUtf8(), limite);
    curl_easy_cleanup(curl);
    return corps;
}

std::optional<QByteArray> TacheTelechargement::LireAvec(void* curl, const QByteArray& adresse, qint64 limite)
{
    preparer(static_cast<CURL*>(curl), adresse);
    QByteArray corps;
    Reception r;
    r.memoire = &corps;
    r.limite = limite;
    curl_easy_setopt(static_cast<CURL*>(curl), CURLOPT_WRITEFUNCTION, recevoir);
    curl_easy_setopt(static_cast<CURL*>(curl), CURLOPT_WRITEDATA, &r);
    if (!reussi(static_cast<CURL*>(curl), curl_easy_perform(static_cast<CURL*>(curl))))
        return std::nullopt;
    return corps;
}

bool TacheTelechargement::LireEmpreinte(void* curl, QByteArray& empreinte)
{
    const std::optional<QByteArray> lu =
        LireAvec(curl, (m_adresse + QStringLiteral(".sha256")).toUtf8(), 4096);
    if (!lu)
        return false;
    const QByteArray corps = *lu;
    // "sha256sum" form: the hex digest first, then anything.
    empreinte = QByteArray::fromHex(corps.trimmed().left(64));
    return empreinte.size() == 32 && corps.trimmed().left(64).size() == 64;
}

TacheTelechargement::Issue TacheTelechargement::Transferer()
{
    if (m_verifierEmpreinte && !m_adresse.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return Issue::NonSecurise;
    CURL* curl = curl_easy_init();
    if (!curl)
        return Issue::Incomplet;
    const QByteArray adresse = m_adresse.toUtf8();
    preparer(curl, adresse);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    if (!reussi(curl, curl_easy_perform(curl))) {
        curl_easy_cleanup(curl);
        return Issue::Incomplet;
    }
    m_longueurAnnoncee = longueurAnnoncee(curl);
    QByteArray empreinte;
    if (m_verifierEmpreinte && !LireEmpreinte(curl, empreinte)) {
        curl_easy_cleanup(curl);
        return Issue::Empreinte;
    }
    QTemporaryFile temporaire(DonnerDossierTemporaire() + QStringLiteral("downloadTmp-XXXXXX"));
    qint64 ecrits = 0;
    for (int essai = 0; essai < 2 && !isInterruptionRequested(); ++essai) {
        if (essai > 0)
            QThread::msleep(1000);
        if (!temporaire.isOpen() && !temporaire.open())
            break;
        temporaire.resize(0);
        temporaire.seek(0);
        m_longueurRecue = 0;
        m_position = 0;
        Reception r;
        r.cible = &temporaire;
        preparer(curl, adresse);
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, recevoir);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &r);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, suivre);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
        if (reussi(curl, curl_easy_perform(curl))) {
            m_longueurRecue = longueurAnnoncee(curl);
            ecrits = r.ecrits;
            break;
        }
    }
    curl_easy_cleanup(curl);
    // Whole: what was written is what both answers announced.
    if (isInterruptionRequested() || m_longueurAnnoncee == 0 || m_longueurRecue != m_longueurAnnoncee ||
        ecrits != m_longueurAnnoncee || !temporaire.flush())
        return Issue::Incomplet;
    temporaire.seek(0);
    const QByteArray contenu = temporaire.readAll();
    if (m_verifierEmpreinte && QCryptographicHash::hash(contenu, QCryptographicHash::Sha256) != empreinte)
        return Issue::Empreinte;
    QSaveFile cible(m_cheminLocal);
    if (!cible.open(QIODevice::WriteOnly) || cible.write(contenu) != contenu.size() || !cible.commit())
        return Issue::Incomplet;
    return Issue::Remplace;
}
