// ctest-labels: mariadb
#include "support/CasTablesMessage.h"

#include <QTest>

// Adds no test of its own: cases come from the base class, and genre() picks MariaDB.
class tst_TablesMessageMySQL : public CasTablesMessage
{
    Q_OBJECT

protected:
    BaseSchemaTemporaire::Genre genre() const override { return BaseSchemaTemporaire::Genre::MariaDB; }
};

QTEST_GUILESS_MAIN(tst_TablesMessageMySQL)
#include "tst_TablesMessageMySQL.moc"
