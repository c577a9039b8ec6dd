// ctest-labels: mariadb
#include "support/CasMessage.h"

#include <QTest>

// Runs the test cases inherited from CasMessage against MariaDB, selected by the genre override.
class tst_MessageMariaDB : public CasMessage
{
    Q_OBJECT

protected:
    BaseDeTest::Genre genre() const override { return BaseDeTest::Genre::MariaDB; }
};

QTEST_GUILESS_MAIN(tst_MessageMariaDB)
#include "tst_MessageMariaDB.moc"
