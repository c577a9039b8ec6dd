/*
 * Gathers helpers for checking addresses, starting programs, looking at the network and handling
 * paths and files. absolu() and CreerArborescence() read a backslash as a separator, and the
 * folder getters keep a final "/" so that a file name can be appended directly. ExecuterCommande()
 * is the common way to start a program, and CopierFichier() relies on the path helpers to prepare
 * the target's folder.
 */
#include "core/Utils.h"

#include "core/FileFct.h"
#include "core/FileUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstdlib>
#include <unistd.h>

namespace {

// Characters refused in an address; a domain refuses the same but the comma.
constexpr bool estInterditDomaine(char16_t c)
{
    switch (c) {
    case u'\'':
    case u'"':
    case u'\\':
    case u'/':
    case u' ':
    case u'#':
    case u'(':
    case u')':
    case u'<':
    case u'>':
    case u':':
    case u';':
    case u'[':
    case u']':
        return true;
    default:
        return false;
    }
}

constexpr bool estInterditAdresse(char16_t c)
{
    return c == u',' || estInterditDomaine(c);
}

constexpr bool estLettreAscii(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

QString avecSeparateursUnix(const QString& chemin)
{
    QString resultat = chemin;
    resultat.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return resultat;
}

QString absolu(const QString& chemin)
{
    if (chemin.isEmpty())
        return chemin;
    const QString unix = avecSeparateursUnix(chemin);
    QString resultat = QDir::cleanPath(QDir::current().absoluteFilePath(unix));
    // A folder given with its final separator keeps it, as the folder part then is the folder itself.
    if (unix.endsWith(QLatin1Char('/')) && !resultat.endsWith(QLatin1Char('/')))
        resultat += QLatin1Char('/');
    return resultat;
}

QString trouverProgramme(const QString& programme)
{
    // A name with a "/" is used as it is. A bare name is looked for beside the program first, then
    // in PATH; when neither has it, it is returned unchanged and starting it reports the failure.
    if (programme.contains(QLatin1Char('/')))
        return programme;
    const QString dansDossierProgramme = DonnerDossierModule() + programme;
    const QFileInfo info(dansDossierProgramme);
    if (info.isFile() && info.isExecutable())
        return dansDossierProgramme;
    const QString dansPath = QStandardPaths::findExecutable(programme);
    return dansPath.isEmpty() ? programme : dansPath;
}

} // namespace

bool VerifierSyntaxeEmail(QStringView adresse)
{
    const char16_t* const debut = adresse.utf16();
    const qsizetype n = adresse.size();
    qsizetype arobase = -1;
    bool pointApresArobase = false;
    char16_t precedent = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = debut[i];
        if (c == u'@') {
            if (arobase >= 0 || i == 0)
                return false;
            arobase = i;
        } else if (c == u'.') {
            if (precedent == u'.')
                return false;
            if (arobase >= 0)
                pointApresArobase = true;
        } else if (estInterditAdresse(c)) {
            return false;
        }
        precedent = c;
    }
    return arobase > 0 && n - arobase - 1 >= 2 && pointApresArobase;
}

bool VerifierSyntaxeDomaine(QStringView domaine)
{
    const char16_t* const debut = domaine.utf16();
    const qsizetype n = domaine.size();
    // The length is checked first because the final test reads back to debut[n - 5].
    if (n < 5)
        return false;
    bool point = false;
    char16_t precedent = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = debut[i];
        if (c == u'.') {
            if (precedent == u'.')
                return false;
            point = true;
        } else if (c == u'@' || estInterditDomaine(c)) {
            return false;
        }
        precedent = c;
    }
    // The domain must end in two ASCII letters, with a dot third, fourth or fifth from the end:
    // "ab.fr" and "a.info" pass, "a.museum" does not.
    return point && estLettreAscii(debut[n - 1]) && estLettreAscii(debut[n - 2]) &&
           (debut[n - 3] == u'.' || debut[n - 4] == u'.' || debut[n - 5] == u'.');
}

QString ExtraireDomaine(const QString& adresse)
{
    // The first "@" is the cut. Without one the result is "@", while "user@" gives an empty text.
    const qsizetype arobase = adresse.indexOf(QLatin1Char('@'));
    if (arobase < 0)
        return QStringLiteral("@");
    return adresse.mid(arobase + 1);
}

int DonnerVersionWindows()
{
    return VersionSystemeAutre;
}

bool ExecuterCommande(const QString& ligneCommande, bool attendre)
{
    // The line is split on blanks and quotes without a shell, so pipes, redirections and wildcards
    // reach the program as plain arguments.
    QStringList arguments = QProcess::splitCommand(ligneCommande);
    if (arguments.isEmpty())
        return false;
    const QString programme = trouverProgramme(arguments.takeFirst());
    if (!attendre)
        return QProcess::startDetached(programme, arguments);

    QProcess processus;
    processus.setProgram(programme);
    processus.setArguments(arguments);
    processus.setProcessChannelMode(QProcess::ForwardedChannels);
    processus.setStandardInputFile(QProcess::nullDevice());
    processus.start();
    // -1 means no time limit: the calling thread blocks until the program ends. True says that it
    // started, whatever its exit code.
    if (!processus.waitForStarted(-1))
        return false;
    processus.waitForFinished(-1);
    return true;
}

void LancerRedemarrage(const QString& commande)
{
    // The command is split again with the rest of the line: one containing blanks becomes several
    // arguments unless it is quoted.
    ExecuterCommande(QStringLiteral("restart %1 %2").arg(QCoreApplication::applicationPid()).arg(commande),
                     false);
}

bool EstConnecteInternet()
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& interface : interfaces) {
        const auto drapeaux = interface.flags();
        // Judged from the local interfaces alone, without sending anything: one that is up and
        // running, not loopback, with an address is enough.
        if (drapeaux.testFlag(QNetworkInterface::IsLoopBack) || !drapeaux.testFlag(QNetworkInterface::IsUp) ||
            !drapeaux.testFlag(QNetworkInterface::IsRunning))
            continue;
        if (!interface.addressEntries().isEmpty())
            return true;
    }
    return false;
}

QString CreerFichierTemporaire()
{
    const QString dossier = DonnerDossierTemporaire();
    if (dossier.isEmpty())
        return {};
    // mkstemp() fills in the X's in place, hence the modifiable array, and creates the file, so
    // the name is already taken when returned. Removing the file is left to the caller.
    QByteArray modele = QFile::encodeName(dossier + QStringLiteral("~XXXXXX"));
    const int fd = ::mkstemp(modele.data());
    if (fd < 0)
        return {};
    ::close(fd);
    return QFile::decodeName(modele);
}

QString DonnerCheminCompletMinuscule(const QString& chemin)
{
    return absolu(chemin);
}

QString DonnerDossierParent()
{
    const QString courant = QDir::currentPath();
    return courant.left(courant.lastIndexOf(QLatin1Char('/')) + 1);
}

QString DonnerDossierDuChemin(const QString& chemin)
{
    // From /home/u, "a/b" gives "/home/u/a/" while "a/b/" gives "/home/u/a/b/".
    const QString complet = absolu(chemin);
    const qsizetype separateur = complet.lastIndexOf(QLatin1Char('/'));
    if (separateur < 0)
        return {};
    return complet.left(separateur + 1);
}

bool CreerArborescence(const QString& dossier)
{
    if (dossier.isEmpty())
        return false;
    return QDir().mkpath(avecSeparateursUnix(dossier));
}

bool CopierFichier(const QString& source, const QString& cible)
{
    QFile entree(source);
    // The source is opened first so that a missing one creates no folder.
    if (!entree.open(QIODevice::ReadOnly))
        return false;
    const QString dossier = DonnerDossierDuChemin(cible);
    if (!dossier.isEmpty() && !QFileInfo::exists(dossier))
        CreerArborescence(dossier);

    // The target keeps its former content until the commit; returning early drops the temporary
    // file.
    QSaveFile sortie(cible);
    if (!sortie.open(QIODevice::WriteOnly))
        return false;
    char tampon[64 * 1024];
    for (;;) {
        const qint64 lus = entree.read(tampon, sizeof tampon);
        if (lus < 0)
            return false;
        if (lus == 0)
            break;
        if (sortie.write(tampon, lus) != lus)
            return false;
    }
    sortie.setPermissions(entree.permissions());
    return ValiderFichier(sortie);
}
