// ctest-labels: mariadb
#include "support/CasPageSuivi.h"

#include <QTest>

// The cases come from CasPageSuivi; overriding Genre() is what makes them run on a MySQL
// installation.
class tst_TfPageSuiviMySQL : public CasPageSuivi
{
    Q_OBJECT

protected:
    InstallationClient::Genre Genre() const override { return InstallationClient::Genre::MySQL; }
};

QTEST_MAIN(tst_TfPageSuiviMySQL)
#include "tst_TfPageSuiviMySQL.moc"
