/*
 * Runs the test cases inherited from CasMessage with SQLite as database kind.
 */
#include "support/CasMessage.h"

#include <QTest>

class tst_Message : public CasMessage
{
    Q_OBJECT

protected:
    BaseDeTest::Genre genre() const override { return BaseDeTest::Genre::SQLite; }
};

QTEST_GUILESS_MAIN(tst_Message)
#include "tst_Message.moc"
