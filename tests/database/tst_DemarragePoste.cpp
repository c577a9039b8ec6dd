#include "support/CasDemarragePoste.h"

#include <QTest>

class tst_DemarragePoste : public CasDemarragePoste
{
    Q_OBJECT

protected:
    QByteArray Ini(QString*) override { return "[Database]\nType=SQLITE\n"; }
};

QTEST_GUILESS_MAIN(tst_DemarragePoste)
#include "tst_DemarragePoste.moc"
