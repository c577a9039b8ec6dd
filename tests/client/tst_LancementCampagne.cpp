#include "support/ScenariosLancement.h"

#include <QTest>

// The program's launch end to end on SQLite (the MariaDB run is tst_LancementCampagneMariaDB).
class TestLancementCampagne : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lancementEtTest() { ScenarioLancementEtTest(InstallationClient::Genre::SQLite); }
    void refus() { ScenarioRefusLancement(InstallationClient::Genre::SQLite); }
};

QTEST_GUILESS_MAIN(TestLancementCampagne)
#include "tst_LancementCampagne.moc"
