// ctest-labels: mariadb
#include "support/CasFileEnvoiClient.h"

#include <QTest>

// The queue's commands obeyed by the real client on the MariaDB test server.
class tst_FileEnvoiClientMariaDB : public CasFileEnvoiClient
{
    Q_OBJECT

protected:
    InstallationClient::Genre genre() const override { return InstallationClient::Genre::MySQL; }
};

QTEST_MAIN(tst_FileEnvoiClientMariaDB)
#include "tst_FileEnvoiClientMariaDB.moc"
