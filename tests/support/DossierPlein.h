#pragma once

#include <QString>
#include <QTemporaryDir>

#include <sys/resource.h>

// A folder whose files cannot grow past a few hundred KiB (or the size given), so that a write fails
// half-way as on a full disk: a tiny tmpfs mounted on it where the machine allows (root), else a file-size
// limit on this process (EFBIG; SIGXFSZ ignored) for as long as the object lives.
class DossierPlein
{
public:
    static constexpr qint64 Taille = 256 * 1024;

    enum class Procede
    {
        AuChoix,     // a tmpfs where it can be mounted, else the file-size limit
        Tmpfs,       // a tmpfs or nothing (Erreur() then says why)
        LimiteTaille // the file-size limit, which works everywhere
    };

    explicit DossierPlein(Procede procede = Procede::AuChoix, qint64 taille = Taille);
    ~DossierPlein();
    DossierPlein(const DossierPlein&) = delete;
    DossierPlein& operator=(const DossierPlein&) = delete;

    QString Chemin() const { return m_dossier.path(); }
    // "tmpfs" or "file-size limit": how the failure is brought about.
    QString Moyen() const { return m_monte ? QStringLiteral("tmpfs") : QStringLiteral("file-size limit"); }
    // Empty when the chosen way does not work here.
    const QString& Erreur() const { return m_erreur; }
    // Why a test that asked for a tmpfs is skipped here (the file-size limit rows cover the failure);
    // empty when it runs.
    QString SansTmpfs() const
    {
        return m_tmpfsRefuse ? QStringLiteral("No full disk without a tmpfs (the file-size limit rows cover "
                                              "the failure): ") +
                                   m_erreur
                             : QString();
    }
    // Takes the room that is left, as on a disk already full: from now on no file written in the
    // folder gets a byte (the tmpfs filled by a hidden file, or the limit lowered to nothing).
    // False when the room could not be taken.
    bool Remplir();
    // The hidden file that fills the tmpfs.
    static QString NomRemplissage() { return QStringLiteral(".remplissage"); }

private:
    bool Limiter(rlim_t taille);

    QTemporaryDir m_dossier;
    bool m_monte = false;
    bool m_tmpfsRefuse = false;
    bool m_limite = false;
    rlimit m_limiteAvant{};
    QString m_erreur;
};
