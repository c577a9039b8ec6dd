#include "client/IssueEnvoi.h"

#include "database/ContratClientEnvoi.h"

ClassementEnvoi ClasserResultatEnvoi(const EnvoyeurSmtp::Resultat& resultat)
{
    if (resultat.envoye)
        return {IssueEnvoi::Envoye, StatutDetailOk};
    if (resultat.interrompu)
        return {IssueEnvoi::Interrompu, StatutDetailErreur};
    if (resultat.portee == EnvoyeurSmtp::Portee::Serveur)
        return {resultat.remiseIncertaine ? IssueEnvoi::PanneServeurApresRemise : IssueEnvoi::PanneServeur,
                resultat.statutDetail};
    // A refusal never counts as delivered, whatever code the reply carried.
    const int statut =
        resultat.statutDetail == StatutDetailOk ? StatutDetailErreurEnvoi : resultat.statutDetail;
    return {IssueEnvoi::Refuse, statut};
}
