/*
 * Gives the rest of the program its helpers for message body files, stored passwords, processes,
 * zip archives and folder paths. The process functions read /proc afresh on every call: they list
 * the current user's PIDs, match them by name or by executable path, then signal them and poll
 * until they are gone. Password scrambling and its reverse share one byte shift, whose key is
 * looked up on each use. The one state kept between calls is an optional key override, guarded by
 * a mutex. Unpacking an archive makes two passes, checking every entry before writing the first.
 */
#include "core/UtilsAppli.h"

#include "core/ConversionCharset.h"
#include "core/FileFct.h"
#include "core/FileUtils.h"
#include "core/StockRegistre.h"
#include "core/Utils.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QThread>

#include "core/BibliothequeZip.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <memory>
#include <optional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Each letter stands for a shift equal to its distance from 'A': Q shifts by 16, U by 20, A by 0.
// Passwords scrambled with this key can only be read back with the same one, so changing it makes
// those already stored unreadable.
const char* const CleBrouillageParDefaut = "QUARTZEMIL";

namespace {

constexpr int PageWindows1252 = 1252;

// Blanks and control characters, as the trimming of the body tests counts them.
QString sansBlancsNiControles(const QString& texte)
{
    qsizetype debut = 0;
    qsizetype fin = texte.size();
    while (debut < fin && texte.at(debut).unicode() <= 0x20)
        ++debut;
    while (fin > debut && texte.at(fin - 1).unicode() <= 0x20)
        --fin;
    return texte.mid(debut, fin - debut);
}

// A name is taken by creating the file exclusively: a body left by a message of another database
// used by this installation (or a second program at the same moment) is never handed out again.
QString fichierMessage(qint32 indice, const QString& extension, const QByteArray& modele)
{
    const QString dossier = DonnerDossierParent() + QStringLiteral("messages/");
    QDir().mkpath(dossier);
    const QString racine = dossier + QStringLiteral("msg") + QString::number(indice);
    const QString premier = racine + QLatin1Char('.') + extension;
    constexpr int EssaisMax = 10000;
    for (int n = 1; n <= EssaisMax; ++n) {
        // For message 12 as text the names tried are msg12.txt, msg12-2.txt, msg12-3.txt and so
        // on.
        const QString chemin =
            n == 1 ? premier : QStringLiteral("%1-%2.%3").arg(racine).arg(n).arg(extension);
        QFile fichier(chemin);
        // NewOnly makes the existence test and the creation one step, so two programs trying the
        // same name cannot both succeed.
        if (fichier.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // An empty model passes this test too, since 0 bytes written equals its size. The
            // flush brings a full disk to light before the file is closed.
            const bool ecrit = fichier.write(modele) == modele.size() && fichier.flush();
            fichier.close();
            if (!ecrit)
                fichier.remove(); // a half-written skeleton would pass for a body
            return chemin;
        }
        // The open fails either because the name is taken, and then the next number is tried, or
        // for a reason that another number would not cure.
        if (!QFileInfo::exists(chemin))
            return chemin; // the folder refuses new files: the caller meets the failure when it writes
    }
    return premier;
}

// Guards cleImposee(). Both live inside functions so that they are built on first use, whatever
// the order in which other static objects start.
QMutex& verrouCle()
{
    static QMutex mutex;
    return mutex;
}

QByteArray& cleImposee()
{
    static QByteArray cle;
    return cle;
}

// Shifts each byte by its key letter, forward with sens +1 and back with -1. The same key must
// serve both ways. With the default key a leading 'A' (65) becomes 65 + 16 = 81, 'Q', and 81 - 16
// gives 65 again.
QByteArray decaler(const QByteArray& entree, int sens)
{
    const QByteArray cle = DonnerCleBrouillage();
    QByteArray sortie(entree.size(), '\0');
    for (qsizetype i = 0; i < entree.size(); ++i) {
        // The key repeats when the text is longer: with ten letters, the eleventh byte uses the
        // first letter again. DonnerCleBrouillage passes over an empty override or setting, which
        // keeps the modulo from dividing by zero.
        const int decalage = static_cast<unsigned char>(cle.at(i % cle.size())) - 'A';
        // The mask wraps the sum into 0..255 in both directions: 250 + 16 = 266 is stored as 10,
        // and 10 - 16 = -6 comes back as 250.
        sortie[i] = static_cast<char>((static_cast<unsigned char>(entree.at(i)) + sens * decalage) & 0xFF);
    }
    return sortie;
}

// ---- processes over /proc ----

QList<qint64> processusDuUtilisateur()
{
    QList<qint64> ids;
    const uid_t moi = ::getuid();
    const QStringList entrees = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entree : entrees) {
        bool ok = false;
        // /proc also holds folders that are not processes, such as "sys"; only the names that are
        // numbers are PIDs.
        const qint64 pid = entree.toLongLong(&ok);
        if (!ok || pid <= 0)
            continue;
        struct stat etat
        {
        };
        // The owner of /proc/PID is the user the process runs as. A process that ends between the
        // listing and this call makes stat fail and is left out.
        if (::stat(QFile::encodeName(QStringLiteral("/proc/") + entree).constData(), &etat) == 0 &&
            etat.st_uid == moi)
            ids.append(pid);
    }
    // The listing comes sorted as text, with "10" before "9"; callers get the PIDs in ascending
    // numeric order.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// A process that has ended but not been reaped yet (zombie) counts as ended.
bool estVivant(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray ligne = stat.readAll();
    // The line reads "PID (name) state ...", and the name may itself hold spaces or parentheses.
    // In "42 (a) b) S 1" only the last ')' marks its end, and the state letter stands two
    // characters further on.
    const qsizetype fin = ligne.lastIndexOf(')');
    if (fin < 0 || fin + 2 >= ligne.size())
        return false;
    const char etat = ligne.at(fin + 2);
    return etat != 'Z' && etat != 'X';
}

QString nomDeBase(QString chemin)
{
    return chemin.mid(chemin.lastIndexOf(QLatin1Char('/')) + 1);
}

// The base names a process answers to: its executable's, then its argv[0]'s.
QStringList nomsProcessus(qint64 pid)
{
    QStringList noms;
    if (!estVivant(pid))
        return noms;
    QString executable = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    // Linux adds this ten-character suffix when the executable was removed or replaced while
    // running. Without the cut, a program just updated on disk would no longer be recognised by
    // its name.
    if (executable.endsWith(QLatin1String(" (deleted)")))
        executable.chop(10);
    if (!executable.isEmpty())
        noms.append(nomDeBase(executable));
    QFile ligne(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (ligne.open(QIODevice::ReadOnly)) {
        const QByteArray contenu = ligne.readAll();
        // The arguments in cmdline are separated by NUL bytes, so argv[0] is what comes before the
        // first one.
        const QString argument0 = nomDeBase(QFile::decodeName(contenu.left(contenu.indexOf('\0'))));
        if (!argument0.isEmpty() && !noms.contains(argument0))
            noms.append(argument0);
    }
    return noms;
}

// The files a process runs: its executable, and its argv[0] when that names a file (a script
// started by its path), both as canonical paths.
QStringList cheminsProcessus(qint64 pid)
{
    QStringList chemins;
    QString executable = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    if (executable.endsWith(QLatin1String(" (deleted)")))
        executable.chop(10);
    if (!executable.isEmpty())
        chemins.append(executable);
    QFile ligne(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (ligne.open(QIODevice::ReadOnly)) {
        const QByteArray contenu = ligne.readAll();
        const QString argument0 = QFile::decodeName(contenu.left(contenu.indexOf('\0')));
        // A relative argv[0] is skipped: it would have to be resolved from the other process's
        // current folder, not from ours.
        if (argument0.startsWith(QLatin1Char('/'))) {
            const QString canonique = QFileInfo(argument0).canonicalFilePath();
            if (!canonique.isEmpty() && !chemins.contains(canonique))
                chemins.append(canonique);
        }
    }
    return chemins;
}

// Polls rather than waits, because the processes need not be our children. The state is tested
// before the deadline, so an empty list succeeds at once and even a zero delay gets one test.
bool attendreFin(const QList<qint64>& pids, int delaiMs)
{
    QDeadlineTimer echeance(delaiMs);
    for (;;) {
        bool tousFinis = true;
        for (qint64 pid : pids)
            tousFinis = tousFinis && !estVivant(pid);
        if (tousFinis)
            return true;
        if (echeance.hasExpired())
            return false;
        QThread::msleep(20);
    }
}

// ---- zip ----

struct FermetureZip
{
    // Closes the archive without writing anything back, which suits one opened for reading only.
    void operator()(zip_t* archive) const { BibliothequeZip::Fonctions().zip_discard(archive); }
};
struct FermetureFichierZip
{
    void operator()(zip_file_t* fichier) const { BibliothequeZip::Fonctions().zip_fclose(fichier); }
};

// Judges the name alone, without looking at the disk. It refuses an empty name, a leading slash or
// backslash, a drive prefix such as "C:", and any ".." part.
bool entreeConfinee(const QString& nom)
{
    if (nom.isEmpty() || nom.startsWith(QLatin1Char('/')) || nom.startsWith(QLatin1Char('\\')))
        return false;
    if (nom.size() >= 2 && nom.at(1) == QLatin1Char(':'))
        return false;
    QString normalise = nom;
    normalise.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parties = normalise.split(QLatin1Char('/'));
    for (const QString& partie : parties) {
        // Whole parts are compared, so "a..b/c" is accepted, while "a/../b" is refused even though
        // it would end inside the folder.
        if (partie == QLatin1String(".."))
            return false;
    }
    return true;
}

bool estLienSymbolique(zip_t* archive, zip_uint64_t index)
{
    const BibliothequeZip& api = BibliothequeZip::Fonctions();
    zip_uint8_t systeme = 0;
    zip_uint32_t attributs = 0;
    if (api.zip_file_get_external_attributes(archive, index, 0, &systeme, &attributs) != 0)
        return false;
    // Archives made on Unix keep the file mode in the upper 16 bits: 0xA1FF0000 shifted gives
    // octal 120777, a symbolic link. For other systems those bits have no such meaning, hence the
    // test on the system first.
    return systeme == ZIP_OPSYS_UNIX && S_ISLNK(attributs >> 16);
}

// True when a part of the entry's path, from the target folder down, already exists as a link: nothing
// may be written through it. Read only: no folder is made before every entry has been checked.
bool traverseUnLien(const QString& cible, const QString& nom)
{
    QString chemin = cible;
    for (const QString& partie : nom.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        chemin += QLatin1Char('/') + partie;
        const QFileInfo info(chemin);
        // Tested before exists(), which follows links: a link to a missing target would otherwise
        // pass for a free name.
        if (info.isSymLink())
            return true;
        // Below a part that is missing nothing can exist yet, so the remaining parts need no test.
        if (!info.exists())
            return false;
    }
    return false;
}

// The result is false in every case, so that a caller can set its message and leave in one return
// statement.
bool echec(QString* erreur, const QString& texte)
{
    if (erreur)
        *erreur = texte;
    return false;
}

} // namespace

QString DonnerFichierMessageTexte(qint32 indiceMessage)
{
    return fichierMessage(indiceMessage, QStringLiteral("txt"), {});
}

QString DonnerFichierMessageHtml(qint32 indiceMessage)
{
    // EstMessageHtmlVide counts this untouched skeleton as empty, since only line breaks stand
    // between its body tags.
    return fichierMessage(indiceMessage, QStringLiteral("html"),
                          "<html>\r\n<Head>\r\n</Head>\r\n<Body>\r\n\r\n</Body>\r\n</html>");
}

bool EstMessageHtmlVide(const QString& cheminHtml)
{
    QString texte;
    if (!LireFichierTexte(cheminHtml, texte))
        return true;
    // Works on the copy in memory; the file keeps its missing tags.
    CompleterBalisesFermantes(texte);
    texte = texte.toLower();
    texte.remove(QLatin1Char('\r'));
    texte.remove(QLatin1Char('\n'));
    // Positions are 1-based, 0 when absent, as the rule is written.
    qsizetype debut = texte.indexOf(QLatin1String("<html>")) + 1;
    qsizetype fin = texte.indexOf(QLatin1String("</html>")) + 1;
    if (texte.contains(QLatin1String("<body"))) {
        debut = texte.indexOf(QLatin1String("<body")) + 1;
        fin = texte.indexOf(QLatin1String("</body")) + 1;
        if (fin == 0)
            fin = texte.size() - 1;
    }
    // Moves past the opening tag, as "<html>" and "<body>" both have six characters. For the
    // new-file skeleton, once its line breaks are gone, "<body" is at 20 and "</body" at 26; 20 +
    // 6 = 26 leaves a span of length 0, so the body is empty.
    if (debut != 0)
        debut += 6;
    if (debut == 0 || fin == 0 || fin < debut)
        return true;
    return sansBlancsNiControles(texte.mid(debut - 1, fin - debut)).isEmpty();
}

bool EstMessageTexteVide(const QString& cheminTexte)
{
    QString texte;
    if (!LireFichierUtf8(cheminTexte, texte))
        return true;
    return sansBlancsNiControles(texte).isEmpty();
}

void CompleterBalisesFermantes(QString& texte)
{
    QString minuscule = texte.toLower();
    // The body tag is closed first so that it nests inside html: "<html><body>Hi" becomes
    // "<html><body>Hi</body></html>". A tag with attributes does not match the exact text and is
    // left alone.
    if (minuscule.contains(QLatin1String("<body>")) && !minuscule.contains(QLatin1String("</body>"))) {
        texte.append(QLatin1String("</body>"));
        minuscule = texte.toLower();
    }
    if (minuscule.contains(QLatin1String("<html>")) && !minuscule.contains(QLatin1String("</html>")))
        texte.append(QLatin1String("</html>"));
}

QString RemplacerReferencesObjet(const QString& texte, const QString& nom, const QString& remplacement)
{
    QString copie = texte;
    if (nom.isEmpty())
        return copie;
    // The search runs over the untouched original while the changes go to the copy, so the
    // positions stay valid and a replacement that contains the name is not searched again.
    for (qsizetype position = texte.indexOf(nom); position > 0; position = texte.indexOf(nom, position + 1)) {
        const QChar avant = texte.at(position - 1);
        // Replaces every occurrence behind this same character at once. With a.png and cid:1, a
        // quote before a.png changes all the quoted references, and those after "=" change when
        // the loop reaches one of them.
        copie.replace(avant + nom, avant + remplacement);
    }
    return copie;
}

QString TraduireCodeStatut(qint32 code)
{
    // The unsigned cast sends negative codes to the default case, which gives an empty text like
    // 9, 10, 11 and everything above 13.
    switch (static_cast<quint32>(code)) {
    case 0:
        return QStringLiteral("Ok");
    case 1:
    case 5:
        return QStringLiteral("Err");
    case 2:
        return QStringLiteral("Host unknown");
    case 3:
        return QStringLiteral("Email unknown");
    case 4:
        return QStringLiteral("Relaying denied");
    case 6:
        return QStringLiteral("Over  quota");
    case 7:
        return QStringLiteral("Undelivered");
    case 8:
        return QStringLiteral("Blocked");
    case 12:
        return QStringLiteral("Disabled");
    case 13:
        return QStringLiteral("Vacation");
    default:
        return {};
    }
}

// The override comes first, then the registry setting, then the built-in key. The inner block
// releases the mutex before the settings are read, so that lookup does not hold up other threads.
QByteArray DonnerCleBrouillage()
{
    {
        QMutexLocker garde(&verrouCle());
        if (!cleImposee().isEmpty())
            return cleImposee();
    }
    const std::optional<QString> reglage = StockRegistre().lireTexte(QStringLiteral("CleBrouillage"));
    if (reglage && !reglage->isEmpty()) {
        bool complet = false;
        const QByteArray cle = EncoderPageCode(*reglage, PageWindows1252, &complet);
        // A setting with characters outside Windows-1252 is ignored as a whole, because its
        // encoded form would not be the key that was typed.
        if (complet)
            return cle;
    }
    return QByteArray(CleBrouillageParDefaut);
}

void DefinirCleBrouillage(const QByteArray& cle)
{
    QMutexLocker garde(&verrouCle());
    cleImposee() = cle;
}

// The result is raw bytes, not text: after the shift any value from 0 to 255 can occur.
// EstMotDePasseStockable tells beforehand whether a settings file can keep them.
QByteArray BrouillerMotDePasse(const QString& clair)
{
    return decaler(EncoderPageCode(clair, PageWindows1252), +1);
}

QString DebrouillerMotDePasse(const QByteArray& brouille)
{
    return DecoderPageCode(decaler(brouille, -1), PageWindows1252);
}

bool EstMotDePasseStockable(const QString& clair)
{
    bool complet = false;
    const QByteArray octets = EncoderPageCode(clair, PageWindows1252, &complet);
    if (!complet)
        return false;
    // The scrambled bytes are what gets stored, so they are the ones tested. With the default key
    // a password starting with "ú" (250) gives 266 & 0xFF = 10, a line feed, and is refused. The
    // answer depends on the key in force and on each character's position.
    const QByteArray brouille = decaler(octets, +1);
    return !brouille.contains('\0') && !brouille.contains('\r') && !brouille.contains('\n');
}

QString DonnerNomProcessus(qint64 pid)
{
    if (pid <= 0)
        return {};
    const QStringList noms = nomsProcessus(pid);
    // Only our own processes are looked at.
    struct stat etat
    {
    };
    if (noms.isEmpty() ||
        ::stat(QFile::encodeName(QStringLiteral("/proc/%1").arg(pid)).constData(), &etat) != 0 ||
        etat.st_uid != ::getuid())
        return {};
    // The executable's name comes first in the list; argv[0] is used when the executable link
    // could not be read.
    return noms.first();
}

bool EstProcessusVivant(qint64 pid)
{
    return pid > 0 && estVivant(pid);
}

bool EstProcessusLance(const QString& nom)
{
    if (nom.isEmpty())
        return false;
    const QList<qint64> pids = processusDuUtilisateur();
    for (qint64 pid : pids) {
        // This process is not left out here, unlike in TuerProcessus, so asking for our own name
        // gives true.
        if (nomsProcessus(pid).contains(nom))
            return true;
    }
    return false;
}

bool TuerProcessus(const QString& nom)
{
    if (nom.isEmpty())
        return false;
    const qint64 moi = QCoreApplication::applicationPid();
    QList<qint64> cibles;
    for (qint64 pid : processusDuUtilisateur()) {
        if (pid != moi && nomsProcessus(pid).contains(nom))
            cibles.append(pid);
    }
    if (cibles.isEmpty())
        return false;
    TerminerProcessus(cibles);
    // The PIDs are in ascending order, so the result speaks for the highest one, not for the whole
    // group. It can block as long as TerminerProcessus does.
    return !estVivant(cibles.last());
}

QList<qint64> ProcessusDuProgramme(const QString& cheminProgramme)
{
    // Empty when the file does not exist, and then no process can match. Links are resolved on
    // both sides, so starting the program through a link makes no difference.
    const QString cible = QFileInfo(cheminProgramme).canonicalFilePath();
    QList<qint64> trouves;
    if (cible.isEmpty())
        return trouves;
    const qint64 moi = QCoreApplication::applicationPid();
    for (qint64 pid : processusDuUtilisateur()) {
        if (pid != moi && estVivant(pid) && cheminsProcessus(pid).contains(cible))
            trouves.append(pid);
    }
    return trouves;
}

bool TerminerProcessus(const QList<qint64>& pids)
{
    const qint64 moi = QCoreApplication::applicationPid();
    QList<qint64> cibles;
    for (qint64 pid : pids) {
        // The test on positive PIDs matters: kill() takes 0 as our whole process group and
        // negative numbers as other groups or, for -1, every process it may signal.
        if (pid > 0 && pid != moi && estVivant(pid))
            cibles.append(pid);
    }
    for (qint64 pid : cibles)
        ::kill(static_cast<pid_t>(pid), SIGTERM);
    // SIGTERM leaves three seconds for an orderly exit, and SIGKILL two more, so the caller can be
    // blocked for about five seconds. With nothing left to end, the result is true at once.
    if (!attendreFin(cibles, 3000)) {
        for (qint64 pid : cibles) {
            // Tested again so that processes which ended during the wait are not signalled a
            // second time.
            if (estVivant(pid))
                ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
        return attendreFin(cibles, 2000);
    }
    return true;
}

bool LancerProcessusDetache(const QString& programme, const QStringList& arguments, const QString& dossier,
                            qint64* pid)
{
    // A path is taken from here, not from `dossier`; a bare name is looked for in PATH.
    const bool chemin = programme.contains(QLatin1Char('/'));
    // The path is made absolute now because the child changes folder before the exec, and a
    // relative one would then be looked up from there.
    std::vector<QByteArray> octets{
        QFile::encodeName(chemin ? QFileInfo(programme).absoluteFilePath() : programme)};
    for (const QString& argument : arguments)
        octets.push_back(argument.toLocal8Bit());
    // The pointers are taken only once the byte arrays are all in place, and they point into them:
    // octets must stay unchanged until the spawn returns. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (QByteArray& argument : octets)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributs;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributs);
    const QByteArray dossierOctets = QFile::encodeName(dossier);
    if (!dossier.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, dossierOctets.constData());
    // A signal mask is inherited through exec. The empty one keeps signals blocked in the calling
    // thread, SIGTERM for instance, from staying blocked in the new program.
    sigset_t aucun;
    sigemptyset(&aucun);
    posix_spawnattr_setsigmask(&attributs, &aucun);
    posix_spawnattr_setflags(&attributs, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    pid_t enfant = 0;
    // The spawn functions return the error number itself, with 0 for success, and do not report
    // through errno.
    const int erreur = (chemin ? posix_spawn : posix_spawnp)(&enfant, argv.front(), &actions, &attributs,
                                                             argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributs);
    if (erreur != 0)
        return false;
    if (pid)
        *pid = enfant;
    // The exec has succeeded here (the spawn waits for it), though the kernel may still be laying out
    // the new program: its command line under /proc can read empty a moment longer.

    // Our child, not init's: reaped here so that it leaves no zombie behind.
    std::thread([enfant] {
        // A signal can interrupt the wait before the child ends; only that case is retried. The
        // thread holds just a copy of the PID, so it may outlive this call.
        while (::waitpid(enfant, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

bool LancerCommande(const QString& ligneCommande, QString* raison)
{
    if (ExecuterCommande(ligneCommande, false))
        return true;
    if (raison)
        *raison = QStringLiteral("Error process");
    return false;
}

void RedemarrerParMiseAJour()
{
    // This only starts the waiting program; the update begins once the caller has made this
    // process end.
    LancerRedemarrage(QStringLiteral("updateVelmora email email"));
}

bool DecompresserZip(const QString& archive, QString* erreur)
{
    QString absente;
    const BibliothequeZip* charge = BibliothequeZip::Charger(&absente);
    if (!charge)
        return echec(erreur, QStringLiteral("Cannot open the archive %1: %2").arg(archive, absente));
    const BibliothequeZip& api = *charge;
    int code = 0;
    std::unique_ptr<zip_t, FermetureZip> zip(
        api.zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code));
    if (!zip) {
        // zip_open gives only a number on failure, as there is no archive to ask. The text belongs
        // to this error object and must be copied before zip_error_fini.
        zip_error_t detail;
        api.zip_error_init_with_code(&detail, code);
        const QString texte = QStringLiteral("Cannot open the archive %1: %2")
                                  .arg(archive, QString::fromLocal8Bit(api.zip_error_strerror(&detail)));
        api.zip_error_fini(&detail);
        return echec(erreur, texte);
    }
    const QString cible = QFileInfo(archive).absolutePath();
    // The real path, with links resolved, is what each created folder is compared with during the
    // second pass.
    const QString cibleReelle = QFileInfo(cible).canonicalFilePath();
    const zip_int64_t nombre = api.zip_get_num_entries(zip.get(), 0);
    // The whole archive is checked before the first folder or byte is written.
    QStringList noms;
    for (zip_int64_t i = 0; i < nombre; ++i) {
        const char* brut = api.zip_get_name(zip.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        // An entry without a readable name becomes an empty one, which entreeConfinee refuses, and
        // the whole archive with it.
        QString nom = brut ? QString::fromUtf8(brut) : QString();
        // Done before the checks and kept in the list, so the name checked is the name written:
        // "docs\a.txt" is unpacked as "docs/a.txt" in a folder.
        nom.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!entreeConfinee(nom) || estLienSymbolique(zip.get(), static_cast<zip_uint64_t>(i)) ||
            traverseUnLien(cible, nom))
            return echec(erreur,
                         QStringLiteral("The archive %1 holds the entry \"%2\", which would be written "
                                        "outside its folder; nothing was unpacked")
                             .arg(archive, nom));
        // One name per entry, in archive order, so that the second pass can use the same index for
        // the name and the entry.
        noms.append(nom);
    }
    for (zip_int64_t i = 0; i < nombre; ++i) {
        const QString& nom = noms.at(i);
        const bool estDossier = nom.endsWith(QLatin1Char('/'));
        const QString chemin = cible + QLatin1Char('/') + nom;
        const QString dossier = estDossier ? chemin : QFileInfo(chemin).absolutePath();
        if (!QDir().mkpath(dossier))
            return echec(erreur, QStringLiteral("Cannot create the folder %1").arg(dossier));
        // A folder of the tree that is a link to elsewhere must not carry files out either.
        const QString dossierReel = QFileInfo(dossier).canonicalFilePath();
        // The added "/" keeps neighbours apart: "/data/inbox" starts with "/data/in" but does not
        // lie inside it. The comparison needs the folder to exist, hence after mkpath.
        if (dossierReel != cibleReelle && !dossierReel.startsWith(cibleReelle + QLatin1Char('/')))
            return echec(erreur,
                         QStringLiteral("The entry \"%1\" of %2 leads outside its folder").arg(nom, archive));
        if (estDossier)
            continue;
        std::unique_ptr<zip_file_t, FermetureFichierZip> entree(
            api.zip_fopen_index(zip.get(), static_cast<zip_uint64_t>(i), 0));
        if (!entree)
            return echec(erreur, QStringLiteral("Cannot read the entry \"%1\" of %2: %3")
                                     .arg(nom, archive, QString::fromLocal8Bit(api.zip_strerror(zip.get()))));
        // The data goes to a temporary file first, so a damaged entry or a failed write leaves the
        // old target as it was. Entries finished earlier in the loop stay unpacked.
        QSaveFile fichier(chemin);
        if (!fichier.open(QIODevice::WriteOnly))
            return echec(erreur, QStringLiteral("Cannot write %1: %2").arg(chemin, fichier.errorString()));
        char tampon[16384];
        for (;;) {
            // Zero marks the end of the entry and a negative value an error, which may come only
            // after good blocks have been delivered.
            const zip_int64_t lu = api.zip_fread(entree.get(), tampon, sizeof tampon);
            if (lu < 0)
                return echec(erreur, QStringLiteral("The entry \"%1\" of %2 is damaged: %3")
                                         .arg(nom, archive,
                                              QString::fromLocal8Bit(api.zip_file_strerror(entree.get()))));
            if (lu == 0)
                break;
            if (fichier.write(tampon, lu) != lu)
                return echec(erreur,
                             QStringLiteral("Cannot write %1: %2").arg(chemin, fichier.errorString()));
        }
        if (QString raison; !ValiderFichier(fichier, &raison))
            return echec(erreur, QStringLiteral("Cannot write %1: %2").arg(chemin, raison));
    }
    return true;
}

QString DonnerDossierMessages()
{
    // Cleaning resolves the ".." and drops the final slash: "/opt/app/bin/.." becomes "/opt/app",
    // then "/opt/app/messages/". The module folder must therefore end with its own slash.
    return QDir::cleanPath(DonnerDossierModule() + QStringLiteral("..")) + QStringLiteral("/messages/");
}

QString DonnerDossierClient()
{
    const QString donnees = DonnerDossierDonneesAppli();
    // Without this test the result would be a path starting at the root of the disk.
    if (donnees.isEmpty())
        return {};
    return donnees + QStringLiteral("/Dorvique/CVLClient/");
}

QString TexteRemplacerFichier(const QString& cible)
{
    return QStringLiteral("File ") + cible +
           QStringLiteral(" already exist\nDo you want to replace this file ?");
}

bool CopierFichierAvecConfirmation(const QString& source, const QString& cible,
                                   const std::function<bool(const QString& question)>& remplacer)
{
    // The question is asked only when the target exists, and remplacer must then hold a callable.
    // False covers both a refusal and a failed copy, so the caller cannot tell them apart.
    if (QFileInfo::exists(cible) && !remplacer(TexteRemplacerFichier(cible)))
        return false;
    return CopierFichier(source, cible);
}

bool LireTailleFichier(const QString& chemin, qint64& taille)
{
    // Set first, so that no earlier value stays in the caller's variable on failure.
    taille = 0;
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly))
        return false;
    taille = fichier.size();
    return true;
}

bool EstBdeInstalle()
{
    return false;
}

QString LirePoliceHtmlParDefaut()
{
    const std::optional<QString> police = StockRegistre().lireTexte(QStringLiteral("PoliceHtmlParDefaut"));
    // Blanks alone count as no setting, but a real name is returned as stored, with any blanks
    // around it.
    if (police && !police->trimmed().isEmpty())
        return *police;
    return QStringLiteral("Times New Roman");
}
