#include "support/CasFileEnvoiClient.h"

#include <QTest>

// The queue's commands obeyed by the real client on SQLite (tst_FileEnvoiClientMariaDB: MariaDB).
class tst_FileEnvoiClient : public CasFileEnvoiClient
{
    Q_OBJECT

protected:
    InstallationClient::Genre genre() const override { return InstallationClient::Genre::SQLite; }
};

QTEST_MAIN(tst_FileEnvoiClient)
#include "tst_FileEnvoiClient.moc"
