/*
 * Turns system error numbers into a plain reason and advice through one table. A Qt error text is
 * searched for a system message to recover its number; failing that, DiagnostiquerEcriture
 * examines the file and its disk. MessageEcritureFichier chains these steps into the text for a
 * failed save, and keeps Qt's words when no number is found.
 */
#include "core/RaisonEnMots.h"

#include <QDir>
#include <QFile>

#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// One error number with its words. Both texts are read as Latin-1, so entries must stay within it.
struct Mots
{
    int code;
    const char* raison;
    const char* conseil;
};

// Kept to what a save meets; any other value keeps the system's text.
constexpr Mots Table[] = {
    {ENOSPC, "the disk is full", "Make room on the disk, then try again."},
    {EDQUOT, "your disk quota is used up",
     "Make room in your files or ask for a larger quota, then try again."},
    {EFBIG, "the file would be larger than the system allows",
     "Write it to another disk, or ask for a larger limit."},
    {EACCES, "permission denied",
     "Give your user the right to write the file and its folder, then try again."},
    {EPERM, "permission denied",
     "Give your user the right to write the file and its folder, then try again."},
    {EROFS, "the disk is read-only",
     "Write to another folder, or mount the disk for writing, then try again."},
    {ENOENT, "the folder does not exist", "Create the folder or choose another one, then try again."},
    {ENOTDIR, "a part of the path is not a folder", "Choose another folder, then try again."},
    {EIO, "the disk could not be read or written", "Check the disk, then try again."},
};

const Mots* Trouver(int code)
{
    for (const Mots& mots : Table)
        if (mots.code == code)
            return &mots;
    return nullptr;
}

} // namespace

QString RaisonSysteme(int codeErreur)
{
    if (const Mots* mots = Trouver(codeErreur))
        return QString::fromLatin1(mots->raison);
    return QString::fromLocal8Bit(std::strerror(codeErreur));
}

QString ConseilSysteme(int codeErreur)
{
    const Mots* mots = Trouver(codeErreur);
    return mots ? QString::fromLatin1(mots->conseil) : QString();
}

int CodeErreurDansTexte(const QString& texte)
{
    // Qt words its errors with strerror's text, in the same locale as here.
    for (const Mots& mots : Table)
        if (texte.contains(QString::fromLocal8Bit(std::strerror(mots.code)), Qt::CaseInsensitive))
            return mots.code;
    return 0;
}

int DiagnostiquerEcriture(const QString& chemin)
{
    // The checks run in a fixed order, permission, then room, then size limit, and the first that
    // holds is the answer.
    const QFileInfo info(chemin);
    // A file this user may not write (QSaveFile then refuses it in words of its own).
    if (info.exists() && ::access(QFile::encodeName(chemin).constData(), W_OK) != 0)
        return errno == EROFS ? EROFS : EACCES;
    struct statvfs disque
    {
    };
    // The folder is asked rather than the file, which may not exist yet.
    const QByteArray dossier = QFile::encodeName(info.absolutePath());
    // f_bavail counts the blocks open to ordinary users, so a disk with only the superuser's
    // reserve left is full here.
    if (::statvfs(dossier.constData(), &disque) == 0 && disque.f_bavail == 0)
        return ENOSPC;
    // Under a finite limit, a file that is missing, empty or already at the limit gives EFBIG.
    // With a limit of 1000 bytes, a file of 300 gives 0.
    rlimit limite{};
    if (::getrlimit(RLIMIT_FSIZE, &limite) == 0 && limite.rlim_cur != RLIM_INFINITY &&
        (!info.exists() || static_cast<rlim_t>(info.size()) >= limite.rlim_cur || info.size() == 0))
        return EFBIG;
    return 0;
}

QString RaisonFichier(const QString& texteErreur)
{
    const int code = CodeErreurDansTexte(texteErreur);
    return code != 0 ? RaisonSysteme(code) : texteErreur;
}

QString MessageEcritureFichier(const QString& quoi, const QString& chemin, const QString& texteErreur)
{
    // The text goes first because it speaks of the write that failed; the diagnosis sees the disk
    // only as it is now.
    int code = CodeErreurDansTexte(texteErreur);
    if (code == 0)
        code = DiagnostiquerEcriture(chemin);
    QString raison = code != 0 ? RaisonSysteme(code) : texteErreur.trimmed();
    // The sentence below adds its own full stop.
    if (raison.endsWith(QLatin1Char('.')))
        raison.chop(1);
    // All three values are put in by one call, so a "%3" inside a path is not taken for a place to
    // fill.
    QString message = QStringLiteral("%1 could not be written to %2: %3.")
                          .arg(quoi, QDir::toNativeSeparators(chemin), raison);
    // Code 0 is not in the table, so an unexplained failure gets no advice line.
    const QString conseil = ConseilSysteme(code);
    if (!conseil.isEmpty())
        message += QLatin1Char('\n') + conseil;
    return message;
}
