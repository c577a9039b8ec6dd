// ctest-labels: mariadb
#include "support/CasArretFinDonnees.h"

#include <QTest>

// Adds no case of its own: the inherited ones run on MariaDB, for which Genre's value is MySQL.
class TestArretFinDonneesMariaDB : public CasArretFinDonnees
{
    Q_OBJECT

protected:
    InstallationClient::Genre genre() const override { return InstallationClient::Genre::MySQL; }
};

QTEST_GUILESS_MAIN(TestArretFinDonneesMariaDB)
#include "tst_ArretFinDonneesMariaDB.moc"
