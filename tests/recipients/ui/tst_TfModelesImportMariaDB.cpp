// ctest-labels: mariadb
// Import templates on MariaDB: the same cases as on SQLite.
#include "support/CasModelesImport.h"

#include <QTest>

class tst_TfModelesImportMariaDB : public CasModelesImport
{
    Q_OBJECT

protected:
    BaseDeTest::Genre Genre() const override { return BaseDeTest::Genre::MariaDB; }
};

QTEST_MAIN(tst_TfModelesImportMariaDB)
#include "tst_TfModelesImportMariaDB.moc"
