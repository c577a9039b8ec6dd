/*
 * Runs the cases inherited from CasReprisePoste on SQLite, which the genre override selects.
 */
#include "support/CasReprisePoste.h"

#include <QTest>

class TestReprisePoste : public CasReprisePoste
{
    Q_OBJECT

protected:
    InstallationClient::Genre genre() const override { return InstallationClient::Genre::SQLite; }
};

QTEST_GUILESS_MAIN(TestReprisePoste)
#include "tst_ReprisePoste.moc"
