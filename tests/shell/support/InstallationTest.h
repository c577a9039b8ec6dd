#pragma once

#include "database/TdmProg.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// An installation tree of its own ("application/email.ini", naming SQLite unless told otherwise;
// "data/") and a runtime folder, so that runs at once share nothing.
class Installation
{
public:
    explicit Installation(const QByteArray& contenuIni = "[Database]\nType=SQLITE\n")
    {
        QDir().mkpath(m_racine.filePath(QStringLiteral("application")));
        QDir().mkpath(m_racine.filePath(QStringLiteral("data")));
        QFile ini(m_racine.filePath(QStringLiteral("application/email.ini")));
        if (ini.open(QIODevice::WriteOnly))
            ini.write(contenuIni);
    }
    OptionsDataModule options() const
    {
        OptionsDataModule o;
        o.dossierProgramme = m_racine.filePath(QStringLiteral("application"));
        o.dossierExecution = m_racine.filePath(QStringLiteral("run"));
        return o;
    }
    QString racine() const { return m_racine.path(); }
    QString chemin(const QString& relatif) const { return m_racine.filePath(relatif); }

private:
    QTemporaryDir m_racine;
};
