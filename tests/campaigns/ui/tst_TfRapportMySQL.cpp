// ctest-labels: mariadb gui serial
#include "support/CasRapports.h"

#include <QTest>

// Same inherited cases on a MySQL installation; Captures() is not overridden, so the base class
// decides it.
class tst_TfRapportMySQL : public CasRapports
{
    Q_OBJECT

protected:
    InstallationClient::Genre Genre() const override { return InstallationClient::Genre::MySQL; }
};

QTEST_MAIN(tst_TfRapportMySQL)
#include "tst_TfRapportMySQL.moc"
