// ctest-labels: gui webengine
#include "support/CasParcoursCampagne.h"

#include <QTest>

// A campaign's whole road through the program's windows on SQLite (tst_ParcoursCampagneMariaDB:
// MariaDB).
class tst_ParcoursCampagne : public CasParcoursCampagne
{
    Q_OBJECT

protected:
    QByteArray Ini(QString*) override { return {}; }
};

QTEST_MAIN(tst_ParcoursCampagne)
#include "tst_ParcoursCampagne.moc"
