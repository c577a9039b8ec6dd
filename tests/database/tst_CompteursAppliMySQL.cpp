// ctest-labels: mariadb
#include "support/CasCompteursAppli.h"

#include <QTest>

class tst_CompteursAppliMySQL : public CasCompteursAppli
{
    Q_OBJECT

protected:
    // The inherited cases get MariaDB as their database kind, hence the mariadb label above.
    BaseDeTest::Genre genre() const override { return BaseDeTest::Genre::MariaDB; }
};

QTEST_GUILESS_MAIN(tst_CompteursAppliMySQL)
#include "tst_CompteursAppliMySQL.moc"
