/*
 * Runs the inherited cases on a SQLite installation; the class itself adds only that choice.
 */
#include "support/CasArretFinDonnees.h"

#include <QTest>

class TestArretFinDonnees : public CasArretFinDonnees
{
    Q_OBJECT

protected:
    InstallationClient::Genre genre() const override { return InstallationClient::Genre::SQLite; }
};

QTEST_GUILESS_MAIN(TestArretFinDonnees)
#include "tst_ArretFinDonnees.moc"
