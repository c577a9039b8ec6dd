#include "support/ScenariosClient.h"

#include <QTest>

// The client program end to end on SQLite: a real SMTP server on loopback, the program's demands
// and the client's notices through the database.
class TestClientEnvoi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void campagneComplete() { ScenarioCampagneComplete(InstallationClient::Genre::SQLite); }
    void pauseRepriseAnnulationEtArret() { ScenarioCommandesCampagne(InstallationClient::Genre::SQLite); }
    void arretsBrutauxSansDoublon() { ScenarioArretsBrutaux(InstallationClient::Genre::SQLite); }
};

QTEST_GUILESS_MAIN(TestClientEnvoi)
#include "tst_ClientEnvoi.moc"
