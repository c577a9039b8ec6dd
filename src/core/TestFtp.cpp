/*
 * Checks that an FTP folder and a web address lead to the same place, by writing a file through
 * one and reading it through the other. Each FTP step gets its own handle from Connexion(), runs
 * one blocking transfer and lets the handle close at the end of its block. The steps go from the
 * most general to the most precise, so the first failure picks the message, and nothing is
 * uploaded until the folder has been listed. Once the upload has succeeded, the deletion is
 * attempted before the web result is reported.
 */
#include "core/TestFtp.h"

#include "core/BoiteMessage.h"
#include "core/ClientHttp.h"

#include <QDateTime>
#include <QUrl>

#include <curl/curl.h>

#include <memory>

namespace {

constexpr long DelaiSecondes = 15;

struct FinCurl
{
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct FinListe
{
    void operator()(curl_slist* liste) const { curl_slist_free_all(liste); }
};

struct Lecture
{
    QByteArray octets;
    qsizetype position = 0;
};

// Serves libcurl the smaller of what remains and what the buffer holds; with nothing left it
// returns 0, which ends the upload.
size_t LireDonnees(char* tampon, size_t taille, size_t nombre, void* contexte)
{
    auto* lecture = static_cast<Lecture*>(contexte);
    const qsizetype reste = lecture->octets.size() - lecture->position;
    const qsizetype n = qMin<qsizetype>(reste, static_cast<qsizetype>(taille * nombre));
    memcpy(tampon, lecture->octets.constData() + lecture->position, static_cast<size_t>(n));
    lecture->position += n;
    return static_cast<size_t>(n);
}

// Received data is dropped. Claiming fewer bytes than were given would make libcurl abort the
// transfer.
size_t Ignorer(char*, size_t taille, size_t nombre, void*)
{
    return taille * nombre;
}

// A handle on the folder address with the account and the port; ftp only.
std::unique_ptr<CURL, FinCurl> Connexion(const QByteArray& adresse, int port, const QString& utilisateur,
                                         const QString& motDePasse)
{
    std::unique_ptr<CURL, FinCurl> curl(curl_easy_init());
    if (!curl)
        return curl;
    curl_easy_setopt(curl.get(), CURLOPT_URL, adresse.constData());
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "ftp");
    // A positive port overrides the one in the address; otherwise the address's port, or the FTP
    // default, applies.
    if (port > 0)
        curl_easy_setopt(curl.get(), CURLOPT_PORT, static_cast<long>(port));
    const QByteArray compte = utilisateur.toUtf8();
    const QByteArray secret = motDePasse.toUtf8();
    // libcurl copies these strings, so the local byte arrays may go when the function returns.
    curl_easy_setopt(curl.get(), CURLOPT_USERNAME, compte.constData());
    curl_easy_setopt(curl.get(), CURLOPT_PASSWORD, secret.constData());
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, DelaiSecondes);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, DelaiSecondes);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, Ignorer);
    return curl;
}

bool Echec(const QString& texte)
{
    boiteMessage().information(texte);
    return false;
}

} // namespace

bool TesterFtp(const QString& adresseFtp, int port, const QString& utilisateur, const QString& motDePasse,
               const QString& adresseWeb, bool afficherSucces)
{
    QString dossier = adresseFtp.trimmed();
    // libcurl reads an FTP address ending in "/" as a folder to list, and the file name is later
    // appended directly.
    if (!dossier.endsWith(QLatin1Char('/')))
        dossier += QLatin1Char('/');
    const QUrl adresse(dossier);
    if (!adresse.isValid() || adresse.scheme().compare(QStringLiteral("ftp"), Qt::CaseInsensitive) != 0 ||
        adresse.host().isEmpty())
        return Echec(QStringLiteral("Unable to connect to FTP"));
    QString racine = QStringLiteral("ftp://") + adresse.host(QUrl::FullyEncoded);
    if (adresse.port() > 0)
        racine += QLatin1Char(':') + QString::number(adresse.port());
    racine += QLatin1Char('/');

    // The server answers at all.
    {
        auto curl = Connexion(racine.toUtf8(), port, utilisateur, motDePasse);
        curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 1L);
        if (!curl || curl_easy_perform(curl.get()) != CURLE_OK)
            return Echec(QStringLiteral("Unable to connect to FTP"));
    }
    // The folder exists (a listing of it).
    {
        auto curl = Connexion(adresse.toEncoded(), port, utilisateur, motDePasse);
        curl_easy_setopt(curl.get(), CURLOPT_DIRLISTONLY, 1L);
        if (!curl || curl_easy_perform(curl.get()) != CURLE_OK)
            return Echec(QStringLiteral("Invalid FTP directory"));
    }
    // The time in milliseconds gives each test its own name, and the name is part of the content,
    // so a file left by an earlier test does not match the comparison.
    const QString nom = QStringLiteral("email-test-%1.txt").arg(QDateTime::currentMSecsSinceEpoch());
    const QByteArray contenu = QByteArrayLiteral("email FTP test ") + nom.toUtf8();
    {
        auto curl =
            Connexion(adresse.toEncoded() + QUrl::toPercentEncoding(nom), port, utilisateur, motDePasse);
        // Must stay alive until the transfer ends, as libcurl keeps only its address.
        Lecture lecture{contenu, 0};
        curl_easy_setopt(curl.get(), CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl.get(), CURLOPT_READFUNCTION, LireDonnees);
        curl_easy_setopt(curl.get(), CURLOPT_READDATA, &lecture);
        curl_easy_setopt(curl.get(), CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(contenu.size()));
        if (!curl || curl_easy_perform(curl.get()) != CURLE_OK)
            return Echec(QStringLiteral("Unable to write file to FTP"));
    }
    QString web = adresseWeb.trimmed();
    if (!web.endsWith(QLatin1Char('/')))
        web += QLatin1Char('/');
    ClientHttp http;
    http.definirDelais(static_cast<int>(DelaiSecondes * 1000), static_cast<int>(DelaiSecondes * 1000));
    const ClientHttp::Reponse reponse = http.obtenir(web + nom);
    // Status 200 alone is not enough: a server may answer it with a page of its own, so the bytes
    // are compared too.
    const bool lu = reponse.recue && reponse.statut == 200 && reponse.corps == contenu;
    // The test file goes whatever the web check said.
    {
        auto curl = Connexion(racine.toUtf8(), port, utilisateur, motDePasse);
        // DELE is a raw FTP command, so the path is sent decoded: "/my%20site/" becomes "/my
        // site/".
        const QByteArray chemin = adresse.path(QUrl::FullyDecoded).toUtf8();
        std::unique_ptr<curl_slist, FinListe> commandes(
            curl_slist_append(nullptr, ("DELE " + chemin + nom.toUtf8()).constData()));
        curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 1L);
        curl_easy_setopt(curl.get(), CURLOPT_POSTQUOTE, commandes.get());
        if (curl)
            curl_easy_perform(curl.get());
    }
    if (!lu)
        return Echec(QStringLiteral("Web URL or FTP URL is invalid"));
    if (afficherSucces)
        boiteMessage().information(QStringLiteral("FTP server is validated"), BoiteMessage::Ok,
                                   QStringLiteral("About"));
    return true;
}
