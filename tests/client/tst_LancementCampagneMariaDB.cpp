// ctest-labels: mariadb
#include "support/ScenariosLancement.h"

#include <QTest>

// The program's launch end to end on the MariaDB test server.
class TestLancementCampagneMariaDB : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lancementEtTest() { ScenarioLancementEtTest(InstallationClient::Genre::MySQL); }
    void refus() { ScenarioRefusLancement(InstallationClient::Genre::MySQL); }
};

QTEST_GUILESS_MAIN(TestLancementCampagneMariaDB)
#include "tst_LancementCampagneMariaDB.moc"
