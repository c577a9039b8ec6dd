#include "client/IssueEnvoi.h"

#include "database/ContratClientEnvoi.h"

ClassementEnvoi ClasserResultatEnvoi(const EnvoyeurSmtp::Resultat& resultat)
{
    if (resultat.envoye)
        return {IssueEnvoi::Envoye, StatutDetailOk};
    if (resultat.interrompu)
        return {IssueEnvoi::Interrompu, StatutDetailErreur};
    if (resultat.portee == EnvoyeurSmtp::Portee::Serveur) {
        if (resultat.remiseIncertaine)
            return {IssueEnvoi::PanneServeurApresRemise, resultat.statutDetail};
        // Hosted servers close a connection after a number of mails, with a 421 or without a word.
        if (resultat.connexionPerdue || resultat.connexionImpossible || resultat.codeSmtp == 421)
            return {IssueEnvoi::ConnexionFermee, resultat.statutDetail};
        return {IssueEnvoi::PanneServeur, resultat.statutDetail};
    }
    // A refusal never counts as delivered, whatever code the reply carried.
    const int statut =
        resultat.statutDetail == StatutDetailOk ? StatutDetailErreurEnvoi : resultat.statutDetail;
    return {IssueEnvoi::Refuse, statut};
}
