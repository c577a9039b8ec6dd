/*
 * Makes writes in a temporary folder run out of room, through a small tmpfs mounted on it or
 * through the process's RLIMIT_FSIZE. The constructor settles on one way and records it in m_monte
 * or m_limite, never both; Remplir and the destructor follow these flags. When neither is set
 * after construction, m_erreur holds the reason.
 */
#include "support/DossierPlein.h"

#include <QFile>
#include <QProcess>

#include <csignal>

namespace {

bool Lancer(const QString& programme, const QStringList& arguments, QString* sortie = nullptr)
{
    QProcess processus;
    processus.setProcessChannelMode(QProcess::MergedChannels);
    processus.start(programme, arguments);
    const bool fini = processus.waitForFinished(30000);
    if (sortie)
        *sortie = QString::fromLocal8Bit(processus.readAll()).trimmed();
    // A program that cannot be started makes waitForFinished return false, so a missing mount
    // counts as a refusal too.
    return fini && processus.exitStatus() == QProcess::NormalExit && processus.exitCode() == 0;
}

} // namespace

DossierPlein::DossierPlein(Procede procede, qint64 taille)
{
    if (!m_dossier.isValid()) {
        m_erreur = m_dossier.errorString();
        return;
    }
    if (procede != Procede::LimiteTaille) {
        QString sortie;
        m_monte = Lancer(QStringLiteral("mount"),
                         {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                          QStringLiteral("size=%1").arg(taille), QStringLiteral("tmpfs"), m_dossier.path()},
                         &sortie);
        if (m_monte)
            return;
        if (procede == Procede::Tmpfs) {
            m_erreur = QStringLiteral("a tmpfs cannot be mounted here: ") + sortie;
            m_tmpfsRefuse = true;
            return;
        }
    }
    if (getrlimit(RLIMIT_FSIZE, &m_limiteAvant) != 0) {
        m_erreur = QStringLiteral("neither a tmpfs nor a file-size limit is available");
        return;
    }
    // The signal's default action ends the process, so it must be ignored before the limit is
    // lowered.
    std::signal(SIGXFSZ, SIG_IGN);
    if (!Limiter(static_cast<rlim_t>(taille)))
        m_erreur = QStringLiteral("neither a tmpfs nor a file-size limit is available");
}

DossierPlein::~DossierPlein()
{
    // Unmounted here, before m_dossier's own destructor removes the folder: a mount point cannot
    // be removed.
    if (m_monte)
        Lancer(QStringLiteral("umount"), {m_dossier.path()});
    if (m_limite)
        setrlimit(RLIMIT_FSIZE, &m_limiteAvant);
}

bool DossierPlein::Limiter(rlim_t taille)
{
    rlimit limite = m_limiteAvant;
    // Only the soft limit moves; under an unchanged hard limit, an unprivileged process may raise
    // it again in the destructor.
    limite.rlim_cur = taille;
    m_limite = setrlimit(RLIMIT_FSIZE, &limite) == 0;
    return m_limite;
}

bool DossierPlein::Remplir()
{
    if (m_limite)
        return Limiter(0);
    if (!m_monte)
        return false;
    QFile remplissage(m_dossier.filePath(NomRemplissage()));
    // Unbuffered, so that write reports the file system's refusal rather than bytes accepted into
    // QFile's buffer.
    if (!remplissage.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    // Page by page until the file system refuses: then not one byte is left.
    const QByteArray page(4096, 'x');
    while (remplissage.write(page) == page.size()) {
    }
    const QByteArray octet(1, 'x');
    while (remplissage.write(octet) == 1) {
    }
    return true;
}
