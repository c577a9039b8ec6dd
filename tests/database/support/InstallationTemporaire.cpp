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
    return options;
}
