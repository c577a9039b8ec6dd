/*
 * Copies a message's HTML body and the objects listed for it to an FTP folder, one libcurl session
 * per file. MettreAJourCopieEnLigne loads the message, turns its address into a target folder,
 * collects the local files and hands them one by one to DeposerFichierFtp, stopping at the first
 * failure. The interruption flag travels unchanged down to libcurl's progress callback, which is
 * the place where it is read.
 */
#include "client/CopieEnLigne.h"

#include "core/BibliothequeCurl.h"
#include "core/Utils.h"
#include "database/Requete.h"
#include "database/SGBD.h"
#include "messages/ChargementMessage.h"
#include "messages/Message.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {

size_t lireFichier(char* tampon, size_t taille, size_t nombre, void* flux)
{
    auto* fichier = static_cast<QFile*>(flux);
    const qint64 lus = fichier->read(tampon, static_cast<qint64>(taille * nombre));
    // QFile::read gives -1 on error, which as a size_t would be a huge count, so it becomes
    // libcurl's abort code. A return of 0 marks the end of the data.
    return lus < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(lus);
}

// A non-zero return makes curl_easy_perform give up with an error. A null flag means the transfer
// cannot be interrupted.
int suivreTransfert(void* drapeau, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* interruption = static_cast<const std::atomic_bool*>(drapeau);
    return interruption && interruption->load() ? 1 : 0;
}

// The address field holds at least the scheme the settings put in front of an empty address
// ("ftp://"): with nothing after it there is no online copy to make.
bool AdresseRenseignee(const QString& adresse)
{
    QString reste = adresse.trimmed();
    for (const QLatin1String schema : {QLatin1String("ftp://"), QLatin1String("ftps://")})
        if (reste.startsWith(schema, Qt::CaseInsensitive))
            reste.remove(0, schema.size());
    return !reste.remove(QLatin1Char('/')).trimmed().isEmpty();
}

} // namespace

bool DeposerFichierFtp(const QString& url, const QString& utilisateur, const QString& motDePasse,
                       const QString& fichier, QString* erreur, const std::atomic_bool* interruption)
{
    QFile source(fichier);
    if (!source.open(QIODevice::ReadOnly)) {
        if (erreur)
            *erreur = QStringLiteral("The file \"%1\" cannot be read.").arg(fichier);
        return false;
    }
    QString absente;
    const BibliothequeCurl* charge = BibliothequeCurl::Charger(&absente);
    if (!charge) {
        if (erreur)
            *erreur = absente;
        return false;
    }
    const BibliothequeCurl& api = *charge;
    CURL* curl = api.curl_easy_init();
    if (!curl) {
        if (erreur)
            *erreur = QStringLiteral("The FTP client could not be created.");
        return false;
    }
    const QByteArray urlOctets = url.toUtf8();
    const QByteArray u = utilisateur.toUtf8();
    const QByteArray m = motDePasse.toUtf8();
    // libcurl keeps this pointer and writes to it during the transfer, so the buffer must outlive
    // the handle. A zero first byte means that no detail was written.
    char tamponErreur[CURL_ERROR_SIZE] = {};
    // curl_easy_setopt is variadic: numbers must have the exact type the option reads, hence 1L
    // and the casts to long and curl_off_t.
    api.curl_easy_setopt(curl, CURLOPT_URL, urlOctets.constData());
    api.curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp,ftps");
    api.curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    api.curl_easy_setopt(curl, CURLOPT_READFUNCTION, lireFichier);
    api.curl_easy_setopt(curl, CURLOPT_READDATA, &source);
    api.curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(source.size()));
    // When creating a folder fails, libcurl tries to enter it once more, which works if another
    // session has just made it.
    api.curl_easy_setopt(curl, CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR_RETRY));
    api.curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    api.curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 30000L);
    // There is no limit on the total time, so a big file may take long; only a transfer under 1
    // byte per second for 60 seconds is dropped.
    api.curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    api.curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    // Keeps libcurl from using signals for its timeouts, which would disturb a program with
    // several threads.
    api.curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    api.curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, tamponErreur);
    // Progress reports are off by default; without this line suivreTransfert would not be called
    // and a quit could not stop the upload.
    api.curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    api.curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, suivreTransfert);
    api.curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic_bool*>(interruption));
    if (!u.isEmpty()) {
        api.curl_easy_setopt(curl, CURLOPT_USERNAME, u.constData());
        api.curl_easy_setopt(curl, CURLOPT_PASSWORD, m.constData());
    }
    const CURLcode code = api.curl_easy_perform(curl);
    // Released before the result is examined, so both outcomes free the handle; the error text
    // sits in the local buffer and curl_easy_strerror needs only the code.
    api.curl_easy_cleanup(curl);
    if (code != CURLE_OK) {
        if (erreur) {
            const QString detail = tamponErreur[0] ? QString::fromUtf8(tamponErreur)
                                                   : QString::fromUtf8(api.curl_easy_strerror(code));
            *erreur =
                QStringLiteral("The upload of \"%1\" failed: %2").arg(QFileInfo(fichier).fileName(), detail);
        }
        return false;
    }
    return true;
}

ResultatCopieEnLigne MettreAJourCopieEnLigne(SGBD& sgbd, int indiceMessage,
                                             const std::atomic_bool* interruption)
{
    // reussi starts false, so the error returns below only have to fill in erreur.
    ResultatCopieEnLigne resultat;
    const std::unique_ptr<Message> message = ChargerMessage(sgbd, indiceMessage);
    if (!message) {
        resultat.erreur = QStringLiteral("The message %1 does not exist.").arg(indiceMessage);
        return resultat;
    }
    QString hote = message->UrlFtp().trimmed();
    if (!message->EstHtml() || !AdresseRenseignee(hote) || message->CheminHtml().isEmpty()) {
        resultat.reussi = true;
        return resultat;
    }
    // Without a scheme QUrl would read "host/dir" as a relative path with no host, and the check
    // below would refuse it.
    if (!hote.contains(QLatin1String("://")))
        hote.prepend(QStringLiteral("ftp://"));
    QUrl base(hote);
    if (!base.isValid() || base.host().isEmpty() ||
        (base.scheme() != QLatin1String("ftp") && base.scheme() != QLatin1String("ftps"))) {
        resultat.erreur = QStringLiteral("The FTP address \"%1\" of message %2 is not valid.")
                              .arg(message->UrlFtp())
                              .arg(indiceMessage);
        return resultat;
    }
    if (message->PortFtp() > 0)
        base.setPort(message->PortFtp());
    QString dossier = base.path();
    if (!dossier.endsWith(QLatin1Char('/')))
        dossier += QLatin1Char('/');
    dossier += QString::number(indiceMessage) + QLatin1Char('/');

    QString cheminHtml = message->CheminHtml();
    cheminHtml.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList fichiers{cheminHtml};
    const QString dossierHtml = DonnerDossierDuChemin(cheminHtml);
    {
        const RequeteLiberee objets = sgbd.OuvrirRequeteFormat(
            QStringLiteral("select Objet from ObjetsMessages where [Indice Message]=%d order by [No Objet]"),
            indiceMessage);
        for (; !objets->Eof(); objets->Suivant()) {
            QString nom = objets->Texte(0);
            nom.replace(QLatin1Char('\\'), QLatin1Char('/'));
            if (nom.isEmpty() || nom.contains(QLatin1Char(':')) || QFileInfo(nom).isAbsolute() ||
                nom.split(QLatin1Char('/')).contains(QStringLiteral("..")))
                continue;
            // An object missing on disk is left out without failing the copy.
            if (QFileInfo::exists(QDir(dossierHtml).filePath(nom)))
                fichiers.append(QDir(dossierHtml).filePath(nom));
        }
    }
    for (const QString& fichier : fichiers) {
        // Objects keep the relative path the HTML gives them.
        QString relatif = fichier == cheminHtml ? QFileInfo(cheminHtml).fileName()
                                                : QDir(dossierHtml).relativeFilePath(fichier);
        // The path is set decoded and encoded once by toString below: "img/my pic.png" is
        // requested as "img/my%20pic.png".
        QUrl cible = base;
        cible.setPath(dossier + relatif);
        QString erreur;
        if (!DeposerFichierFtp(cible.toString(QUrl::FullyEncoded), message->UtilisateurFtp(),
                               message->MotDePasseFtp(), fichier, &erreur, interruption)) {
            resultat.erreur = erreur;
            return resultat;
        }
        // Added only after its upload succeeded, so after a later failure the list still tells
        // what reached the server.
        resultat.fichiers.append(relatif);
    }
    resultat.reussi = true;
    return resultat;
}
