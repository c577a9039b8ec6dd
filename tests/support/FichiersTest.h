#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Whole-file reads and writes of the tests (header only: areas without a database use it too).

// The bytes of a file; empty when it cannot be read.
inline QByteArray LireFichierTest(const QString& chemin)
{
    QFile fichier(chemin);
    return fichier.open(QIODevice::ReadOnly) ? fichier.readAll() : QByteArray();
}

// Replaces a file's content; false unless every byte was written.
inline bool EcrireFichierTest(const QString& chemin, const QByteArray& contenu)
{
    QFile fichier(chemin);
    return fichier.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           fichier.write(contenu) == contenu.size();
}
