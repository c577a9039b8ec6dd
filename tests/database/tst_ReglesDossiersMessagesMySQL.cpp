// ctest-labels: mariadb
#include "support/CasReglesDossiersMessages.h"

#include <QTest>

// Runs the same inherited cases on MariaDB; the answer of genre() is all that differs from the
// SQLite run.
class tst_ReglesDossiersMessagesMySQL : public CasReglesDossiersMessages
{
    Q_OBJECT

protected:
    BaseSchemaTemporaire::Genre genre() const override { return BaseSchemaTemporaire::Genre::MariaDB; }
};

QTEST_GUILESS_MAIN(tst_ReglesDossiersMessagesMySQL)
#include "tst_ReglesDossiersMessagesMySQL.moc"
