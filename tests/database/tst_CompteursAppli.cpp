/*
 * Runs the test cases inherited from CasCompteursAppli with SQLite as the database kind.
 */
#include "support/CasCompteursAppli.h"

#include <QTest>

class tst_CompteursAppli : public CasCompteursAppli
{
    Q_OBJECT

protected:
    BaseDeTest::Genre genre() const override { return BaseDeTest::Genre::SQLite; }
};

QTEST_GUILESS_MAIN(tst_CompteursAppli)
#include "tst_CompteursAppli.moc"
