#pragma once

#include "support/ScenariosClient.h"

#include <QObject>

// The client, one table of cases for every kind: a suite derives from it and names the kind. Its
// handling of the program's demands in-process, then the program end to end (a real SMTP server on
// loopback, the program's demands and the client's notices through the database). The stops around
// the end of a mail's data, long to run, are a suite of their own (CasArretFinDonnees).
class CasClientEnvoi : public QObject
{
    Q_OBJECT

protected:
    virtual InstallationClient::Genre genre() const = 0;

private Q_SLOTS:
    void sansPosteLeClientNeDemarrePas();
    void demandes();
    void copieEnLigneJournal_data();
    void copieEnLigneJournal();
    void campagneComplete() { ScenarioCampagneComplete(genre()); }
    void pauseRepriseAnnulationEtArret() { ScenarioCommandesCampagne(genre()); }
    void arretsBrutauxSansDoublon_data();
    void arretsBrutauxSansDoublon();
    void unSeulClientParPoste() { ScenarioDeuxClientsUnPoste(genre()); }
    void repriseDuPosteParUnSecondClient()
    {
        ScenarioRepriseDuPoste(genre(), FinSecondClient::Campagne, false);
    }
    void serveurQuiFermeApresQuelquesMails_data();
    void serveurQuiFermeApresQuelquesMails();
    void deuxPostesUnUtilisateur() { ScenarioDeuxPostesUnUtilisateur(genre()); }
};
