/*
 * Caps the space for writes by mounting a small tmpfs over a temporary folder, or failing that by
 * lowering the process's file-size limit. The constructor records which one took effect, and the
 * destructor undoes just that one.
 */
#include "DossierPlein.h"

#include <QProcess>

#include <csignal>

namespace {

bool Lancer(const QString& programme, const QStringList& arguments)
{
    QProcess processus;
    processus.start(programme, arguments);
    return processus.waitForFinished(30000) && processus.exitStatus() == QProcess::NormalExit &&
           processus.exitCode() == 0;
}

} // namespace

DossierPlein::DossierPlein()
{
    if (!m_dossier.isValid()) {
        m_erreur = m_dossier.errorString();
        return;
    }
    m_monte = Lancer(QStringLiteral("mount"),
                     {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                      QStringLiteral("size=%1").arg(Taille), QStringLiteral("tmpfs"), m_dossier.path()});
    if (m_monte)
        return;
    if (getrlimit(RLIMIT_FSIZE, &m_limiteAvant) != 0) {
        m_erreur = QStringLiteral("neither a tmpfs nor a file-size limit is available");
        return;
    }
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limite = m_limiteAvant;
    // The hard limit stays as it was, so the destructor can raise the soft one again without
    // privilege.
    limite.rlim_cur = static_cast<rlim_t>(Taille);
    m_limite = setrlimit(RLIMIT_FSIZE, &limite) == 0;
    if (!m_limite)
        m_erreur = QStringLiteral("neither a tmpfs nor a file-size limit is available");
}

DossierPlein::~DossierPlein()
{
    // This runs before the QTemporaryDir member is destroyed, which could not remove a folder
    // still used as a mount point.
    if (m_monte)
        Lancer(QStringLiteral("umount"), {m_dossier.path()});
    if (m_limite)
        setrlimit(RLIMIT_FSIZE, &m_limiteAvant);
}
