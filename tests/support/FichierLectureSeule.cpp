/*
 * Takes write access to a file away in the constructor and gives it back in the destructor.
 * Permissions suffice for an ordinary user; for root, chattr also sets the immutable attribute,
 * and m_immuable remembers whether it must be cleared.
 */
#include "support/FichierLectureSeule.h"

#include <QFile>
#include <QProcess>

#include <unistd.h>

namespace {

bool Chattr(const QString& drapeau, const QString& chemin, QString& sortie)
{
    QProcess chattr;
    chattr.setProcessChannelMode(QProcess::MergedChannels);
    chattr.start(QStringLiteral("chattr"), {drapeau, chemin});
    const bool fait = chattr.waitForFinished(10000) && chattr.exitStatus() == QProcess::NormalExit &&
                      chattr.exitCode() == 0;
    sortie = QString::fromLocal8Bit(chattr.readAll()).trimmed();
    return fait;
}

} // namespace

FichierLectureSeule::FichierLectureSeule(const QString& chemin) : m_chemin(chemin)
{
    if (!QFile::setPermissions(chemin, QFileDevice::ReadOwner)) {
        m_erreur = QStringLiteral("the permissions of %1 could not be changed").arg(chemin);
        return;
    }
    // The effective user decides, as it does for the kernel's own access checks.
    if (::geteuid() != 0)
        return;
    QString sortie;
    m_immuable = Chattr(QStringLiteral("+i"), chemin, sortie);
    if (!m_immuable)
        m_erreur = QStringLiteral("root writes any file, and %1 could not be made immutable: %2")
                       .arg(chemin, sortie);
}

FichierLectureSeule::~FichierLectureSeule()
{
    QString sortie;
    // The attribute goes first: while it is set, even root cannot change the file's permissions.
    if (m_immuable)
        Chattr(QStringLiteral("-i"), m_chemin, sortie);
    QFile::setPermissions(m_chemin, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
