// ctest-labels: gui
#include "support/CasRapports.h"

#include <QTest>

class tst_TfRapport : public CasRapports
{
    Q_OBJECT

protected:
    QByteArray Ini(QString*) override { return "[Database]\nType=SQLITE\n"; }
    bool Captures() const override { return true; }
};

QTEST_MAIN(tst_TfRapport)
#include "tst_TfRapport.moc"
