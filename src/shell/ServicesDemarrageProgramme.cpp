#include "shell/ServicesDemarrageProgramme.h"

#include "core/BoiteMessage.h"
#include "shell/FichiersExecution.h"
#include "shell/TfMotDePasse.h"
#include "shell/TfParamServeur.h"

ServicesDemarrage ServicesDemarrageProgramme()
{
    ServicesDemarrage services;
    // A failed connection asks for the administrator password, then for the server settings.
    services.demanderMotDePasseAdmin = [] { return DemanderMotDePasseAdmin(); };
    // Runtime files missing from the installation come from the update server, when one is set.
    services.telechargerFichiersManquants = [] { TelechargerFichiersManquants(); };
    services.afficherParametresServeur = [] {
        return TfParamServeur::Afficher(nullptr, dmProg->CheminFichierIni());
    };
    services.signaler = [](BoiteMessage::Genre genre, const QString& texte) {
        boiteMessage().afficher(genre, {}, texte, BoiteMessage::Ok, BoiteMessage::Aucun);
    };
    return services;
}
