#include "support/SuiteTacheDmdInterProcess.h"

// The listener on the embedded SQLite database.
class tst_TacheDmdInterProcess : public SuiteTacheDmdInterProcess
{
    Q_OBJECT

protected:
    BaseDemandesTest::Genre genre() const override { return BaseDemandesTest::Genre::SQLite; }
};

QTEST_GUILESS_MAIN(tst_TacheDmdInterProcess)
#include "tst_TacheDmdInterProcess.moc"
