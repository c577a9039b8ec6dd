// ctest-labels: mariadb
#include "support/SuiteTacheDmdInterProcess.h"

// The listener on a shared server: its clone connects on its own, the statements run in the
// server's dialect.
class tst_TacheDmdInterProcessMariaDB : public SuiteTacheDmdInterProcess
{
    Q_OBJECT

protected:
    BaseDemandesTest::Genre genre() const override { return BaseDemandesTest::Genre::MariaDB; }
};

QTEST_GUILESS_MAIN(tst_TacheDmdInterProcessMariaDB)
#include "tst_TacheDmdInterProcessMariaDB.moc"
