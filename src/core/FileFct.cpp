/*
 * Finds the per-user folders and moves whole files between disk and memory. A reader loads all the
 * bytes, settles the charset from the byte-order mark, the declared charset or a trial UTF-8
 * decoding, then rebuilds the line ends. Writers that take text turn it into bytes first; all of
 * them end in ecrireAtomique and then ValiderFichier, so that a failure on the way leaves the
 * target as it was. No state is kept between calls.
 */
#include "core/FileFct.h"

#include "core/ConversionCharset.h"
#include "core/Encodage.h"
#include "core/Encodages.h"
#include "core/Utils.h"
#include "core/Windows1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates the folder with mode 0700 when missing and accepts it only when it is a real folder
// of ours closed to everyone else, so that nobody can plant files or links in it.
bool dossierPrive(const QByteArray& chemin)
{
    // An existing entry is no failure here: mkdir leaves it as it is and the checks below decide
    // whether it will do. Only the last folder of the path is created, so a missing parent gives
    // false.
    if (::mkdir(chemin.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat etat
    {
    };
    // lstat looks at a symbolic link itself and not at its target, so a link under this name fails
    // the S_ISDIR test even when it leads to a private folder.
    if (::lstat(chemin.constData(), &etat) != 0)
        return false;
    // 0077 covers the group and other bits: mode 0755 leaves 0055 and is refused, 0700 leaves 0.
    return S_ISDIR(etat.st_mode) && etat.st_uid == ::getuid() && (etat.st_mode & 0077) == 0;
}

// The text of a file as its lines, each followed by CR LF: a line ends at CR, LF or CR LF.
QString lignesCrLf(QStringView texte)
{
    QString resultat;
    resultat.reserve(texte.size() + texte.size() / 16 + 2);
    const qsizetype n = texte.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype debut = i;
        while (i < n && texte[i] != u'\r' && texte[i] != u'\n')
            ++i;
        resultat += texte.mid(debut, i - debut);
        resultat += QLatin1String("\r\n");
        // CR is tested before LF so that CR LF counts as one end: "a\r\nb" gives two lines, while
        // "a\n\rb" gives three, the middle one empty. An empty text gives no line at all.
        if (i < n && texte[i] == u'\r')
            ++i;
        if (i < n && texte[i] == u'\n')
            ++i;
    }
    return resultat;
}

// A file as read before its charset is known: decoded by its byte-order mark when it has one,
// otherwise its bytes as Windows-1252 text, which keeps every byte for a later decoding.
struct ContenuFichier
{
    QByteArray octets;
    bool marqueOrdre = false;
    QString texte;
};

bool chargerFichier(const QString& chemin, ContenuFichier& contenu)
{
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly))
        return false;
    contenu.octets = fichier.readAll();
    if (fichier.error() != QFileDevice::NoError)
        return false;
    const auto encodage = QStringConverter::encodingForData(contenu.octets);
    contenu.marqueOrdre = encodage.has_value() &&
                          (*encodage == QStringConverter::Utf8 || *encodage == QStringConverter::Utf16LE ||
                           *encodage == QStringConverter::Utf16BE);
    if (contenu.marqueOrdre) {
        QStringDecoder decodeur(*encodage);
        contenu.texte = lignesCrLf(QString(decodeur.decode(contenu.octets)));
    } else {
        contenu.texte = lignesCrLf(DecoderWindows1252(contenu.octets));
    }
    return true;
}

// The bytes of the text in the code page; characters it cannot hold become character references.
QByteArray encoderHtml(const QString& html, int pageCode)
{
    bool complet = false;
    QByteArray octets = EncoderPageCode(html, pageCode, &complet);
    if (complet)
        return octets;
    // The text did not fit as a whole, so those bytes are dropped and it is encoded again one
    // character at a time. The table keeps the form of each distinct character, so a repeated one
    // is converted once.
    octets.clear();
    QHash<char32_t, QByteArray> connus;
    for (qsizetype i = 0; i < html.size(); ++i) {
        qsizetype longueur = 1;
        char32_t point = html.at(i).unicode();
        // A surrogate pair must be encoded as a unit to get a single reference: U+1F600 becomes
        // "&#128512;". With a length of 2, the end of the loop body steps over the second half.
        if (html.at(i).isHighSurrogate() && i + 1 < html.size() && html.at(i + 1).isLowSurrogate()) {
            point = QChar::surrogateToUcs4(html.at(i), html.at(i + 1));
            longueur = 2;
        }
        auto trouve = connus.find(point);
        if (trouve == connus.end()) {
            bool exact = false;
            QByteArray forme = EncoderPageCode(QStringView(html).mid(i, longueur), pageCode, &exact);
            if (!exact)
                forme = "&#" + QByteArray::number(static_cast<quint32>(point)) + ';';
            trouve = connus.insert(point, forme);
        }
        octets += *trouve;
        i += longueur - 1;
    }
    return octets;
}

bool ecrireAtomique(const QString& chemin, const QByteArray& octets, bool prive, QString* raison = nullptr)
{
    QSaveFile fichier(chemin);
    const auto echec = [&fichier, raison] {
        if (raison)
            *raison = fichier.errorString();
        return false;
    };
    if (!fichier.open(QIODevice::WriteOnly))
        return echec();
    // The mode is set on the temporary file while it is still empty; the commit then renames that
    // file over the target, mode included.
    if (prive && !fichier.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return echec();
    if (fichier.write(octets) != octets.size())
        return echec();
    return ValiderFichier(fichier, raison);
}

} // namespace

QString DonnerDossierDonneesAppli()
{
    const QString dossier = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dossier.isEmpty() || !QDir().mkpath(dossier))
        return {};
    // A lone "/" keeps its slash, since chopping it would give the empty text that means failure.
    return dossier.endsWith(QLatin1Char('/')) && dossier.size() > 1 ? dossier.chopped(1) : dossier;
}

QString DonnerDossierProgrammes()
{
    return {};
}

QString DonnerDossierTemporaire()
{
    QString dossier;
    const QString execution = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A variable naming a missing folder counts as unset, because dossierPrive creates one level
    // only. The user id in the other name keeps users of a shared temporary folder apart: uid 1000
    // gets "email-1000".
    if (!execution.isEmpty() && QDir(execution).exists())
        dossier = execution + QStringLiteral("/email");
    else
        dossier = QDir::tempPath() + QStringLiteral("/email-") + QString::number(::getuid());
    dossier = QDir::cleanPath(dossier);
    if (!dossierPrive(QFile::encodeName(dossier)))
        return {};
    return dossier + QLatin1Char('/');
}

bool LireFichierUtf8(const QString& chemin, QString& texte)
{
    ContenuFichier contenu;
    if (!chargerFichier(chemin, contenu))
        return false;
    if (contenu.marqueOrdre) {
        texte = contenu.texte;
        return true;
    }
    // Stateless makes a sequence cut off at the end of the file an error, instead of bytes held
    // back for a next call.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // Storing the result as a QString is what runs the decoding, so it must come before hasError
    // is asked.
    const QString decode = utf8.decode(contenu.octets);
    texte = utf8.hasError() ? contenu.texte : lignesCrLf(decode);
    return true;
}

bool LireFichierTexte(const QString& chemin, QString& texte)
{
    ContenuFichier contenu;
    if (!chargerFichier(chemin, contenu))
        return false;
    // ASCII letters read the same in Windows-1252, so a declaration can be found before the real
    // charset is known.
    const Encodage encodage = DetecterEncodage(contenu.texte);
    // This is also the answer when nothing is declared, so the bytes may not be UTF-8 at all:
    // LireFichierUtf8 reads the file again and checks them.
    if (encodage.DonnerCode() == QLatin1String("utf-8"))
        return LireFichierUtf8(chemin, texte);
    // A byte-order mark already decided the characters; only unmarked bytes follow the declaration.
    texte = contenu.marqueOrdre ? contenu.texte
                                : lignesCrLf(DecoderPageCode(contenu.octets, encodage.DonnerPageCode()));
    return true;
}

bool EcrireFichierTexte(const QString& chemin, const QString& html, QString* raison)
{
    const Encodage encodage = DetecterEncodage(html);
    if (encodage.DonnerCode() == QLatin1String("utf-8"))
        return EcrireTexteUtf8(chemin, html, raison);
    return EcrireFichierBrut(chemin, encoderHtml(html, encodage.DonnerPageCode()), raison);
}

bool EcrireTexteUtf8(const QString& chemin, const QString& texte, QString* raison)
{
    return EcrireFichierBrut(chemin, texte.toUtf8(), raison);
}

bool EcrireFichierBrut(const QString& chemin, const QByteArray& octets, QString* raison)
{
    return ecrireAtomique(chemin, octets, false, raison);
}

bool EcrireFichierPrive(const QString& chemin, const QByteArray& octets, QString* raison)
{
    return ecrireAtomique(chemin, octets, true, raison);
}

bool EcrireFichierUtf8(const QString& chemin, const QString& texte, bool ecraser)
{
    const QFileInfo info(chemin);
    // exists() follows links and is false for a dangling one; isSymLink() makes such a link count
    // as present, so it is replaced only when ecraser is set.
    if (info.exists() || info.isSymLink()) {
        if (!ecraser)
            return false;
    } else {
        const QString dossier = DonnerDossierDuChemin(chemin);
        if (!dossier.isEmpty() && !QFileInfo::exists(dossier))
            CreerArborescence(dossier);
    }
    return ecrireAtomique(chemin, texte.toUtf8(), true);
}

bool ValiderFichier(QSaveFile& fichier, QString* raison)
{
    const auto echec = [raison](const QString& texte) {
        if (raison)
            *raison = texte;
        return false;
    };
    // The flush comes first because fsync can sync only bytes the system has already received.
    // EINVAL from fsync means that this kind of file cannot be synced, which is not a lost write.
    if (!fichier.flush())
        return echec(fichier.errorString());
    // Some file systems (network ones, quotas) tell a failed write only when the data is synced.
    if (fichier.handle() >= 0 && ::fsync(fichier.handle()) != 0 && errno != EINVAL)
        return echec(QString::fromLocal8Bit(std::strerror(errno)));
    // The lambda returns false, so the right-hand side only records the reason of a failed commit.
    return fichier.commit() || echec(fichier.errorString());
}
