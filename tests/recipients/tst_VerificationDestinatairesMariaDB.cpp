// ctest-labels: mariadb
// The recipient library on MariaDB.
#include "support/CasDestinataires.h"

#include <QTest>

// Runs the cases inherited from CasDestinataires with genre() naming MariaDB, so that no test body
// has to be written here.
class tst_VerificationDestinatairesMariaDB : public CasDestinataires
{
    Q_OBJECT

protected:
    BaseDeTest::Genre genre() const override { return BaseDeTest::Genre::MariaDB; }
};

QTEST_GUILESS_MAIN(tst_VerificationDestinatairesMariaDB)
#include "tst_VerificationDestinatairesMariaDB.moc"
