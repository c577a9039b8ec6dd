#pragma once

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

// Brings files into the system's cache before a measure, so that a first run after a reboot (or
// after the cache was dropped) measures the program, not the disk.

// Reads each file through; the files that cannot be read are skipped.
inline void ChaufferFichiers(const QStringList& chemins)
{
    QByteArray tampon(1 << 20, Qt::Uninitialized);
    for (const QString& chemin : chemins) {
        QFile fichier(chemin);
        if (!fichier.open(QIODevice::ReadOnly))
            continue;
        while (fichier.read(tampon.data(), tampon.size()) > 0) {
        }
    }
}

// A shared library and every library the dynamic loader would map with it.
inline QStringList BibliothequeEtDependances(const QString& bibliotheque)
{
    QStringList chemins{bibliotheque};
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {bibliotheque});
    if (!ldd.waitForFinished(30000))
        return chemins;
    static const QRegularExpression lien(QStringLiteral("=> (/\\S+)"));
    for (const QString& ligne : QString::fromLocal8Bit(ldd.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (const QRegularExpressionMatch m = lien.match(ligne); m.hasMatch())
            chemins << m.captured(1);
    return chemins;
}

// What the web engine reads at its start: `module` (the program's library over it) with its
// libraries, the engine's helper process, its resources and locales.
inline void ChaufferMoteurWeb(const QString& module)
{
    QStringList chemins = BibliothequeEtDependances(module);
    chemins << QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) +
                   QStringLiteral("/QtWebEngineProcess");
    for (const QString& dossier :
         {QLibraryInfo::path(QLibraryInfo::DataPath) + QStringLiteral("/resources"),
          QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtwebengine_locales")})
        for (const QString& nom : QDir(dossier).entryList(QDir::Files))
            chemins << dossier + QLatin1Char('/') + nom;
    ChaufferFichiers(chemins);
}
