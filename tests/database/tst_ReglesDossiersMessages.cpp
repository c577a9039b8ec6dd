/*
 * Runs the cases inherited from CasReglesDossiersMessages on SQLite; the subclass only chooses the
 * kind of database.
 */
#include "support/CasReglesDossiersMessages.h"

#include <QTest>

class tst_ReglesDossiersMessages : public CasReglesDossiersMessages
{
    Q_OBJECT

protected:
    BaseSchemaTemporaire::Genre genre() const override { return BaseSchemaTemporaire::Genre::SQLite; }
};

QTEST_GUILESS_MAIN(tst_ReglesDossiersMessages)
#include "tst_ReglesDossiersMessages.moc"
