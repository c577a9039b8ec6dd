/*
 * Lays out a throwaway installation tree and hands out module options that point into it,
 * collecting in m_signalements the messages reported through the default service.
 */
#include "support/InstallationTemporaire.h"

#include <QDir>
#include <QFile>

InstallationTemporaire::InstallationTemporaire(const QByteArray& ini)
{
    if (!m_racine.isValid())
        return;
    QDir().mkpath(dossierProgramme());
    QDir().mkpath(dossierData());
    if (!ini.isEmpty())
        ecrireIni(ini);
}

bool InstallationTemporaire::ecrireIni(const QByteArray& contenu) const
{
    QFile fichier(cheminIni());
    return fichier.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           fichier.write(contenu) == contenu.size();
}

OptionsDataModule InstallationTemporaire::options(ServicesDemarrage services) const
{
    OptionsDataModule options;
    options.dossierProgramme = dossierProgramme();
    options.dossierExecution = dossierExecution();
    options.services = std::move(services);
    // Tested after the move, on the copy that is returned. The lambda keeps a pointer to this
    // object and appends from a const method, hence the mutable list.
    if (!options.services.signaler)
        options.services.signaler = [this](BoiteMessage::Genre genre, const QString& texte) {
            m_signalements.append({genre, texte});
        };
    return options;
}

QStringList InstallationTemporaire::textesSignales() const
{
    QStringList textes;
    for (const Signalement& signalement : m_signalements)
        textes << signalement.texte;
    return textes;
}
