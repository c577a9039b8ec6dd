/*
 * Runs the FTP exchanges through one libcurl easy handle, made on first use and kept so that later
 * requests can reuse its connection. Each operation builds a complete URL with Adresse, has
 * Preparer reset the handle and set the common options, adds its own options, then goes through
 * Executer, which leaves the outcome in m_erreur. The current folder is only a remembered string
 * put into later URLs, so ChangerDossier must succeed before an upload or a deletion can aim at
 * that folder. TesterFtp drives the whole sequence.
 */
#include "shell/MailWebFTP.h"

#include "core/BoiteMessage.h"
#include "core/FileFct.h"
#include "core/UtilsInternet.h"

#include "core/BibliothequeCurl.h"

#include <QFile>
#include <QTemporaryFile>
#include <QUrl>

#include <cstdio>

namespace {

// libcurl takes a return other than the size received as a write error, and without a callback it
// would print the data to standard output.
size_t ignorer(char*, size_t taille, size_t nombre, void*)
{
    return taille * nombre;
}

size_t lireFichier(char* tampon, size_t taille, size_t nombre, void* fichier)
{
    const qint64 lus = static_cast<QFile*>(fichier)->read(tampon, static_cast<qint64>(taille * nombre));
    // Zero tells libcurl the file has ended. A read error (-1) must become the abort code, since
    // cast to size_t it would be a huge count.
    return lus < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(lus);
}

const QString NomFichierTest = QStringLiteral("testCVL.txt");

} // namespace

MailWebFTP::MailWebFTP(const QString& adresseFtp, int port, const QString& utilisateur,
                       const QString& motDePasse)
    : m_port(port), m_utilisateur(utilisateur.trimmed()), m_motDePasse(motDePasse.trimmed())
{
    QString adresse = adresseFtp.trimmed();
    // "ftps://" as the sending client reads it: TLS from the first byte.
    for (const QLatin1String schema : {QLatin1String("ftp://"), QLatin1String("ftps://")}) {
        if (adresse.startsWith(schema, Qt::CaseInsensitive)) {
            m_securise = schema == QLatin1String("ftps://");
            adresse.remove(0, schema.size());
        }
    }
    // Without a slash the host stays empty and Connecter refuses the address. For "host/folder/",
    // barre is 4 and the size 12, so mid takes 12 - 4 - 2 = 6 characters: "folder".
    const qsizetype barre = adresse.indexOf(u'/');
    if (barre >= 0) {
        m_hote = adresse.left(barre).trimmed();
        // The normalised address ends with "/": the folder is what lies between.
        m_dossier = adresse.mid(barre + 1, adresse.size() - barre - 2);
    }
}

MailWebFTP::~MailWebFTP()
{
    Deconnecter();
}

// Harmless when nothing is open. Forgetting the folder sends later requests to the login folder
// until ChangerDossier succeeds again.
void MailWebFTP::Deconnecter()
{
    if (m_curl) {
        BibliothequeCurl::Fonctions().curl_easy_cleanup(static_cast<CURL*>(m_curl));
        m_curl = nullptr;
    }
    m_dossierCourant.clear();
}

QByteArray MailWebFTP::Adresse(const QString& dossier, const QString& fichier) const
{
    QByteArray chemin;
    // Each segment is encoded by itself so that the slashes between them stay separators; empty
    // segments are dropped. Folder "a b//c" gives "a%20b/c/".
    for (const QString& segment : dossier.split(u'/', Qt::SkipEmptyParts))
        chemin += QUrl::toPercentEncoding(segment) + '/';
    QUrl url;
    url.setScheme(m_securise ? QStringLiteral("ftps") : QStringLiteral("ftp"));
    url.setHost(m_hote);
    // A port of zero or less is left out, so the scheme's default applies.
    if (m_port > 0)
        url.setPort(m_port);
    // The path is joined after QUrl has encoded the rest, so its percent signs are not encoded
    // again. With no file name the URL ends in "/", which libcurl takes as a folder.
    return url.toEncoded() + '/' + chemin + QUrl::toPercentEncoding(fichier);
}

void* MailWebFTP::Preparer(const QByteArray& adresse)
{
    if (!m_curl) {
        const BibliothequeCurl* charge = BibliothequeCurl::Charger(&m_erreur);
        m_curl = charge ? charge->curl_easy_init() : nullptr;
        // The library loaded but gave no handle, so the reason has to be set here.
        if (charge && !m_curl)
            m_erreur = QStringLiteral("The FTP client could not be created.");
        if (!m_curl)
            return nullptr;
    }
    const BibliothequeCurl& api = BibliothequeCurl::Fonctions();
    CURL* curl = static_cast<CURL*>(m_curl);
    // A reset keeps the open connection for the next request.
    api.curl_easy_reset(curl);
    // Emptied before each request, or Executer could report the text of an earlier failure.
    // libcurl writes into this member during the transfer, so it has to outlive the handle's use.
    m_tampon[0] = '\0';
    static_assert(sizeof(m_tampon) >= CURL_ERROR_SIZE);
    api.curl_easy_setopt(curl, CURLOPT_URL, adresse.constData());
    api.curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp,ftps");
    api.curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    api.curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_fichierAutorites.isEmpty())
        api.curl_easy_setopt(curl, CURLOPT_CAINFO, QFile::encodeName(m_fichierAutorites).constData());
    api.curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, m_tampon);
    // Keeps libcurl from using signals for its timeouts, which is unsuited to a program with
    // several threads.
    api.curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    api.curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 3000L);
    api.curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, 10L);
    api.curl_easy_setopt(curl, CURLOPT_FTP_USE_EPSV, 1L);
    api.curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, ignorer);
    const QByteArray utilisateur = m_utilisateur.toUtf8();
    const QByteArray motDePasse = m_motDePasse.toUtf8();
    api.curl_easy_setopt(curl, CURLOPT_USERNAME, utilisateur.constData());
    api.curl_easy_setopt(curl, CURLOPT_PASSWORD, motDePasse.constData());
    return curl;
}

bool MailWebFTP::Executer(void* curl)
{
    const BibliothequeCurl& api = BibliothequeCurl::Fonctions();
    const CURLcode code = api.curl_easy_perform(static_cast<CURL*>(curl));
    if (code == CURLE_OK) {
        m_erreur.clear();
        return true;
    }
    // libcurl's detailed text is preferred; the general text of the code serves when the buffer
    // stayed empty.
    m_erreur = QString::fromUtf8(m_tampon[0] ? m_tampon : api.curl_easy_strerror(code));
    return false;
}

bool MailWebFTP::Connecter()
{
    Deconnecter();
    if (m_hote.isEmpty()) {
        m_erreur = QStringLiteral("The FTP address names no server.");
        return false;
    }
    void* curl = Preparer(Adresse({}));
    if (!curl)
        return false;
    const BibliothequeCurl& api = BibliothequeCurl::Fonctions();
    // No listing is asked for: reaching the folder is enough to prove the connection and the
    // login.
    api.curl_easy_setopt(static_cast<CURL*>(curl), CURLOPT_NOBODY, 1L);
    if (!Executer(curl)) {
        // The handle goes, but m_erreur keeps the reason for the caller.
        Deconnecter();
        return false;
    }
    return true;
}

bool MailWebFTP::ChangerDossier(const QString& dossier)
{
    if (dossier.isEmpty())
        return true;
    CURL* curl = static_cast<CURL*>(Preparer(Adresse(dossier)));
    if (!curl)
        return false;
    const BibliothequeCurl& api = BibliothequeCurl::Fonctions();
    api.curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    if (!Executer(curl)) {
        // The first try creates nothing. Preparing again wipes every option, so NOBODY has to be
        // set a second time before asking for the missing folders.
        curl = static_cast<CURL*>(Preparer(Adresse(dossier)));
        api.curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        api.curl_easy_setopt(curl, CURLOPT_FTP_CREATE_MISSING_DIRS,
                             static_cast<long>(CURLFTP_CREATE_DIR_RETRY));
        if (!Executer(curl))
            return false;
    }
    // Remembered only after success, so a failed change leaves the previous folder in use.
    m_dossierCourant = dossier;
    return true;
}

bool MailWebFTP::EnvoyerFichier(const QString& cheminLocal, const QString& nomDistant)
{
    QFile fichier(cheminLocal);
    if (!fichier.open(QIODevice::ReadOnly)) {
        m_erreur = fichier.errorString();
        return false;
    }
    CURL* curl = static_cast<CURL*>(Preparer(Adresse(m_dossierCourant, nomDistant)));
    if (!curl)
        return false;
    const BibliothequeCurl& api = BibliothequeCurl::Fonctions();
    api.curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    api.curl_easy_setopt(curl, CURLOPT_READFUNCTION, lireFichier);
    api.curl_easy_setopt(curl, CURLOPT_READDATA, &fichier);
    api.curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(fichier.size()));
    // Limits the whole upload to 60 seconds; the reset in the next Preparer removes this limit.
    api.curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    return Executer(curl);
}

bool MailWebFTP::SupprimerFichier(const QString& nomDistant)
{
    CURL* curl = static_cast<CURL*>(Preparer(Adresse(m_dossierCourant)));
    if (!curl)
        return false;
    const BibliothequeCurl& api = BibliothequeCurl::Fonctions();
    // An FTP command takes the raw name, not the percent-encoded one. It runs after libcurl has
    // entered the folder of the URL, so the bare name is enough.
    const QByteArray commande = "DELE " + nomDistant.toUtf8();
    curl_slist* commandes = api.curl_slist_append(nullptr, commande.constData());
    api.curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    api.curl_easy_setopt(curl, CURLOPT_POSTQUOTE, commandes);
    const bool ok = Executer(curl);
    // libcurl keeps only the pointer to the list: it must live through the request and be detached
    // before it is freed.
    api.curl_easy_setopt(curl, CURLOPT_POSTQUOTE, nullptr);
    api.curl_slist_free_all(commandes);
    return ok;
}

bool TesterFtp(const QString& adresseFtp, int port, const QString& utilisateur, const QString& motDePasse,
               const QString& adresseWeb, bool afficherSucces, const QString& fichierAutorites)
{
    MailWebFTP ftp(adresseFtp, port, utilisateur, motDePasse);
    ftp.DefinirFichierAutorites(fichierAutorites);
    bool reussi = false;
    if (!ftp.Connecter()) {
        boiteMessage().information(QStringLiteral("Unable to connect to FTP"));
    } else if (!ftp.ChangerDossierConfigure()) {
        boiteMessage().information(QStringLiteral("Invalid FTP directory"));
    } else {
        // A private file of our own, removed when it goes out of scope whatever happened.
        QTemporaryFile fichierTest(DonnerDossierTemporaire() + QStringLiteral("testFTPCVL-XXXXXX.txt"));
        // The content is the file's own name, 11 bytes. The flush matters because EnvoyerFichier
        // opens the file again by its path and would miss buffered data.
        const bool ecrit =
            fichierTest.open() && fichierTest.write(NomFichierTest.toLatin1()) == 11 && fichierTest.flush();
        const bool envoye = ecrit && ftp.EnvoyerFichier(fichierTest.fileName(), NomFichierTest);
        // The name is appended as is, so the web address must end with its separator.
        if (envoye)
            reussi = VerifierUrlAccessible(adresseWeb + NomFichierTest);
        // Removed before any box: one left open would let the connection expire, and the file stay
        // on the site. Also after a failed upload, which may have left part of the file.
        const bool supprime = ecrit && ftp.SupprimerFichier(NomFichierTest);
        if (!envoye)
            boiteMessage().information(QStringLiteral("Unable to write file to FTP"));
        else if (!reussi)
            boiteMessage().information(QStringLiteral("Web URL or FTP URL is invalid"));
        // After a failed upload a failed removal is not told, as there may be no file to remove.
        // After a good one it turns the result into a failure.
        if (envoye && !supprime) {
            boiteMessage().erreur(
                QStringLiteral("The test file %1 could not be deleted from the FTP server: %2")
                    .arg(NomFichierTest, ftp.Erreur()));
            reussi = false;
        }
    }
    // Closed before the success box, which would otherwise hold the connection open while it waits
    // for the user.
    ftp.Deconnecter();
    if (reussi && afficherSucces)
        boiteMessage().information(QStringLiteral("FTP server is validated"), BoiteMessage::Ok,
                                   QStringLiteral("About"));
    return reussi;
}
