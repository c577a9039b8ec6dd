/*
 * Finds the version of a program file in a manifest beside it, or in the build's own number when
 * the file is the running program, and keeps it as four integers and a display text. The
 * constructor reads once; a read that fails leaves the stored values untouched. Parsing, comparing
 * and formatting are static and use no object state.
 */
#include "core/InfoVersion.h"

#include "core/FichierIni.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#ifndef EMAIL_VERSION
#error "EMAIL_VERSION must be defined by the build"
#endif

InfoVersion::InfoVersion(const QString& cheminFichier) : m_cheminFichier(cheminFichier)
{
    LireVersion();
}

bool InfoVersion::AnalyserVersion(const QString& texte, Numeros& version)
{
    // Empty parts are kept by the split, so "" and "1..2" are refused below, while "1.2" gives {1,
    // 2, 0, 0}.
    const QStringList morceaux = texte.trimmed().split(QLatin1Char('.'));
    if (morceaux.size() > 4)
        return false;
    Numeros lu{};
    for (qsizetype i = 0; i < morceaux.size(); ++i) {
        const QString& morceau = morceaux.at(i);
        if (morceau.isEmpty())
            return false;
        // Digits are checked by hand because toInt would also take a sign, as in "+1".
        for (QChar c : morceau) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        bool ok = false;
        lu[i] = morceau.toInt(&ok);
        if (!ok)
            return false;
    }
    // Written only once the whole text has passed, so a refused text leaves the caller's value
    // alone.
    version = lu;
    return true;
}

bool InfoVersion::LireVersion()
{
    const QFileInfo info(m_cheminFichier);
    if (!info.exists())
        return false;
    const FichierIni manifeste(info.absolutePath() + QStringLiteral("/versions.ini"));
    QString texte = manifeste.lireTexte(QStringLiteral("Versions"), info.fileName());
    if (texte.isEmpty() && info.fileName() != info.completeBaseName())
        texte = manifeste.lireTexte(QStringLiteral("Versions"), info.completeBaseName());
    // A program run from the build tree has no manifest; it still knows its own version.
    if (texte.isEmpty() && QCoreApplication::instance() &&
        info.canonicalFilePath() == QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath())
        texte = QStringLiteral(EMAIL_VERSION);
    Numeros numeros{};
    if (texte.isEmpty() || !AnalyserVersion(texte, numeros))
        return false;
    m_numeros = numeros;
    m_texteVersion = FormaterTexte(m_numeros);
    return true;
}

bool InfoVersion::EstAnterieure(const Numeros& version, const Numeros& reference)
{
    // Arrays compare number by number from the left: {1, 2, 0, 9} is older than {1, 3, 0, 0}.
    return version < reference;
}

bool InfoVersion::EstAnterieureA(int majeur, int mineur, int revision, int construction) const
{
    return EstAnterieure(m_numeros, {majeur, mineur, revision, construction});
}

QString InfoVersion::FormaterTexte(const Numeros& version)
{
    return QStringLiteral("%1.%2 build %3")
        .arg(QString::number(version[0]), QString::number(version[1]), QString::number(version[3]));
}
