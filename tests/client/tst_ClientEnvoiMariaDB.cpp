// ctest-labels: mariadb
#include "support/ScenariosClient.h"

#include <QTest>

// The client program end to end on the MariaDB test server.
class TestClientEnvoiMariaDB : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void campagneComplete() { ScenarioCampagneComplete(InstallationClient::Genre::MySQL); }
    void pauseRepriseAnnulationEtArret() { ScenarioCommandesCampagne(InstallationClient::Genre::MySQL); }
    void arretsBrutauxSansDoublon() { ScenarioArretsBrutaux(InstallationClient::Genre::MySQL); }
    void unSeulClientParPoste() { ScenarioDeuxClientsUnPoste(InstallationClient::Genre::MySQL); }
    void deuxPostesUnUtilisateur() { ScenarioDeuxPostesUnUtilisateur(InstallationClient::Genre::MySQL); }
    // A private server of this test, killed and started again.
    void redemarrageDeLaBase() { ScenarioRedemarrageBase(); }
};

QTEST_GUILESS_MAIN(TestClientEnvoiMariaDB)
#include "tst_ClientEnvoiMariaDB.moc"
