// ctest-labels: gui serial
#include "support/CasRapports.h"

#include <QTest>

// The SQLite run overrides Captures() as well as Genre(), which the MySQL run leaves to
// CasRapports.
class tst_TfRapport : public CasRapports
{
    Q_OBJECT

protected:
    InstallationClient::Genre Genre() const override { return InstallationClient::Genre::SQLite; }
    bool Captures() const override { return true; }
};

QTEST_MAIN(tst_TfRapport)
#include "tst_TfRapport.moc"
