#include "database/MarqueTravail.h"

#include "core/FileFct.h"
#include "database/SGBD.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The lock is what tells a living work from a dead one: the kernel drops it with the process.
int OuvrirVerrouille(const QString& chemin, int drapeaux, int modeVerrou)
{
    const int fd = ::open(QFile::encodeName(chemin).constData(), drapeaux | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (::flock(fd, modeVerrou) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The name may have gone (another process undid the work and removed it) between the listing and
// the lock: only a lock on the file still under that name counts.
bool ToujoursSousCeNom(int fd, const QString& chemin)
{
    struct stat ouvert
    {
    };
    struct stat nomme
    {
    };
    return ::fstat(fd, &ouvert) == 0 && ::stat(QFile::encodeName(chemin).constData(), &nomme) == 0 &&
           ouvert.st_ino == nomme.st_ino && ouvert.st_dev == nomme.st_dev;
}

bool EcrireTout(int fd, const QByteArray& octets)
{
    qsizetype fait = 0;
    while (fait < octets.size()) {
        const ssize_t n = ::write(fd, octets.constData() + fait, static_cast<size_t>(octets.size() - fait));
        if (n <= 0)
            return false;
        fait += n;
    }
    return true;
}

} // namespace

MarqueTravail::~MarqueTravail()
{
    if (m_descripteur >= 0)
        ::close(m_descripteur);
}

QString MarqueTravail::Dossier(const QString& sousDossier)
{
    const QString donnees = DonnerDossierDonneesAppli();
    return donnees.isEmpty() ? QString() : donnees + QStringLiteral("/email/") + sousDossier;
}

QString MarqueTravail::Empreinte(const SGBD& sgbd)
{
    const QSqlDatabase connexion = sgbd.Connexion();
    const QByteArray base = QStringLiteral("%1|%2|%3|%4")
                                .arg(connexion.driverName(), connexion.hostName())
                                .arg(connexion.port())
                                .arg(connexion.databaseName())
                                .toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(base, QCryptographicHash::Sha256).toHex().left(24));
}

bool MarqueTravail::Poser(const QString& chemin, const QByteArray& contenu)
{
    Lever();
    if (!QDir().mkpath(QFileInfo(chemin).path()))
        return false;
    // Written and locked under another name, then renamed: a mark is never seen half-written or
    // unlocked while its work lives.
    const QString provisoire = chemin + QStringLiteral(".tmp");
    const int fd = OuvrirVerrouille(provisoire, O_RDWR | O_CREAT | O_TRUNC, LOCK_EX);
    if (fd < 0)
        return false;
    if (!EcrireTout(fd, contenu) || ::fsync(fd) != 0 ||
        ::rename(QFile::encodeName(provisoire).constData(), QFile::encodeName(chemin).constData()) != 0) {
        ::unlink(QFile::encodeName(provisoire).constData());
        ::close(fd);
        return false;
    }
    m_chemin = chemin;
    m_descripteur = fd;
    return true;
}

bool MarqueTravail::Ajouter(const QByteArray& lignes)
{
    // The descriptor's offset is at the end: every write so far went through it.
    return m_descripteur >= 0 && EcrireTout(m_descripteur, lignes);
}

void MarqueTravail::Lever()
{
    if (m_descripteur < 0)
        return;
    // Removed while still locked, so that nobody undoes work that is complete.
    ::unlink(QFile::encodeName(m_chemin).constData());
    ::close(m_descripteur);
    m_descripteur = -1;
    m_chemin.clear();
}

void MarqueTravail::Reprendre(const QString& dossier, const QString& motif,
                              const std::function<bool(const QByteArray&)>& defaire)
{
    if (dossier.isEmpty())
        return;
    const QStringList noms = QDir(dossier).entryList({motif}, QDir::Files);
    for (const QString& nom : noms) {
        const QString chemin = dossier + QLatin1Char('/') + nom;
        const int fd = OuvrirVerrouille(chemin, O_RDWR, LOCK_EX | LOCK_NB);
        if (fd < 0)
            continue; // a living process holds it
        QFile fichier;
        if (ToujoursSousCeNom(fd, chemin) &&
            fichier.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle) && defaire(fichier.readAll()))
            ::unlink(QFile::encodeName(chemin).constData());
        ::close(fd);
    }
}
