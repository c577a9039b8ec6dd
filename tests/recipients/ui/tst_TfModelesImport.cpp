// Import templates on SQLite: saved from the wizard, listed, renamed, deleted, reloaded and
// replayed up to an import.
#include "support/CasModelesImport.h"

#include <QTest>

class tst_TfModelesImport : public CasModelesImport
{
    Q_OBJECT

protected:
    BaseDeTest::Genre Genre() const override { return BaseDeTest::Genre::SQLite; }
};

QTEST_MAIN(tst_TfModelesImport)
#include "tst_TfModelesImport.moc"
