// ctest-labels: mariadb
#include "support/CasReprisePoste.h"

#include <QTest>

// The override of genre is what makes the cases inherited from CasReprisePoste run on MySQL here.
class TestReprisePosteMariaDB : public CasReprisePoste
{
    Q_OBJECT

protected:
    InstallationClient::Genre genre() const override { return InstallationClient::Genre::MySQL; }
};

QTEST_GUILESS_MAIN(TestReprisePosteMariaDB)
#include "tst_ReprisePosteMariaDB.moc"
