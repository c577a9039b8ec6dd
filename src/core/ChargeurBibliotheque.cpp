/*
 * Opens a shared library through QLibrary and looks up its functions. The constructors and
 * adresse() share m_raison: the first failure is kept there and stops the later lookups.
 */
#include "core/ChargeurBibliotheque.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

// For "zip" and 4, m_fichier is libzip.so.4; here it only serves the messages.
ChargeurBibliotheque::ChargeurBibliotheque(const QString& nom, int version)
    : m_fichier(QStringLiteral("lib%1.so.%2").arg(nom).arg(version)), m_bibliotheque(nom, version)
{
    // Never unloaded: the pointers resolved from it live as long as the program.
    if (!m_bibliotheque.load())
        m_raison = QStringLiteral("The library %1 could not be loaded: %2")
                       .arg(m_fichier, m_bibliotheque.errorString());
}

ChargeurBibliotheque::ChargeurBibliotheque(const QString& nom, const QString& dossier)
    : m_fichier(QDir(dossier).filePath(QStringLiteral("lib%1.so").arg(nom)))
{
    const QString fichier = QDir::toNativeSeparators(m_fichier);
    // A file that is present but cannot be loaded ends here with its own error; the search by name
    // is only for an absent file.
    if (QFileInfo::exists(m_fichier)) {
        m_bibliotheque.setFileName(m_fichier);
        if (!m_bibliotheque.load())
            m_raison = QStringLiteral("The library %1 could not be loaded: %2")
                           .arg(fichier, m_bibliotheque.errorString());
        return;
    }
    m_bibliotheque.setFileName(QStringLiteral("lib%1.so").arg(nom));
    // Reports the path expected in the folder as not found, rather than the outcome of the
    // fallback search.
    if (!m_bibliotheque.load())
        m_raison = QStringLiteral("The library %1 could not be loaded: %2")
                       .arg(fichier, QString::fromLocal8Bit(std::strerror(ENOENT)));
}

QFunctionPointer ChargeurBibliotheque::adresse(const char* symbole)
{
    // Without this, a second missing function would overwrite the name of the first.
    if (!m_raison.isEmpty())
        return nullptr;
    const QFunctionPointer fonction = m_bibliotheque.resolve(symbole);
    if (!fonction)
        m_raison = QStringLiteral("The library %1 lacks the function %2: it is older than this program needs")
                       .arg(m_fichier, QLatin1String(symbole));
    return fonction;
}
