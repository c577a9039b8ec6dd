/*
 * Runs the cases inherited from CasClientEnvoi on an SQLite installation, the kind genre()
 * returns.
 */
#include "support/CasClientEnvoi.h"

#include <QTest>

class TestClientEnvoi : public CasClientEnvoi
{
    Q_OBJECT

protected:
    InstallationClient::Genre genre() const override { return InstallationClient::Genre::SQLite; }
};

QTEST_GUILESS_MAIN(TestClientEnvoi)
#include "tst_ClientEnvoi.moc"
