// ctest-labels: mariadb
#include "support/CasClientEnvoi.h"

#include <QTest>

// The common cases on the MariaDB test server, and a restart of the database, which only a server
// kind has: a private server of this test, killed and started again.
class TestClientEnvoiMariaDB : public CasClientEnvoi
{
    Q_OBJECT

protected:
    InstallationClient::Genre genre() const override { return InstallationClient::Genre::MySQL; }

private Q_SLOTS:
    void redemarrageDeLaBase() { ScenarioRedemarrageBase(); }
};

QTEST_GUILESS_MAIN(TestClientEnvoiMariaDB)
#include "tst_ClientEnvoiMariaDB.moc"
