#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

// The processes this one started that are still there, zombies included, as "pid (name)".
inline QStringList ProcessusEnfants()
{
    const QByteArray moi = QByteArray::number(QCoreApplication::applicationPid());
    QStringList enfants;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const QByteArray texte = stat.readAll();
        const qsizetype fin = texte.lastIndexOf(')');
        const QList<QByteArray> champs = texte.mid(fin + 2).split(' ');
        if (fin > 0 && champs.size() > 1 && champs.at(1) == moi)
            enfants << QString::fromUtf8(texte.left(fin + 1));
    }
    return enfants;
}
