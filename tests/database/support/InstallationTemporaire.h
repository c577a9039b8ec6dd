#pragma once

#include "database/TdmProg.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// An installation tree in a private folder ("application/" with its "email.ini", an empty
// "data/") and a runtime folder of its own, so that tests running at once never share a
// single-instance lock or a database file.
class InstallationTemporaire
{
public:
    // `ini`: the content of "application/email.ini" (nothing written when empty).
    explicit InstallationTemporaire(const QByteArray& ini = "[Database]\nType=SQLITE\n");

    bool estValide() const { return m_racine.isValid(); }
    QString racine() const { return m_racine.path(); }
    QString dossierProgramme() const { return m_racine.filePath(QStringLiteral("application")); }
    QString dossierData() const { return m_racine.filePath(QStringLiteral("data")); }
    QString cheminIni() const { return m_racine.filePath(QStringLiteral("application/email.ini")); }
    QString dossierExecution() const { return m_racine.filePath(QStringLiteral("run")); }
    bool ecrireIni(const QByteArray& contenu) const;

    // Options of a data module over this tree. Without a `signaler` service of the caller's, what
    // the start tells the user is kept here (the installation outlives the module).
    OptionsDataModule options(ServicesDemarrage services = {}) const;

    struct Signalement
    {
        BoiteMessage::Genre genre;
        QString texte;
    };
    const QList<Signalement>& signalements() const { return m_signalements; }
    QStringList textesSignales() const;

private:
    QTemporaryDir m_racine;
    mutable QList<Signalement> m_signalements;
};
