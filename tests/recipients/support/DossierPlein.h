#pragma once

#include <QString>
#include <QTemporaryDir>

#include <sys/resource.h>

// A folder whose files cannot grow past a few hundred KiB, so that a write fails half-way as on a
// full disk: a tiny tmpfs mounted on it where the machine allows (root), else a file-size limit on
// this process (EFBIG; SIGXFSZ ignored) for as long as the object lives.
class DossierPlein
{
public:
    static constexpr qint64 Taille = 256 * 1024;

    DossierPlein();
    ~DossierPlein();
    DossierPlein(const DossierPlein&) = delete;
    DossierPlein& operator=(const DossierPlein&) = delete;

    QString Chemin() const { return m_dossier.path(); }
    // "tmpfs" or "file-size limit": how the failure is brought about.
    QString Moyen() const { return m_monte ? QStringLiteral("tmpfs") : QStringLiteral("file-size limit"); }
    // Empty when neither way works.
    const QString& Erreur() const { return m_erreur; }

private:
    QTemporaryDir m_dossier;
    bool m_monte = false;
    bool m_limite = false;
    rlimit m_limiteAvant{};
    QString m_erreur;
};
