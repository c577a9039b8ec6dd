// ctest-labels: serial
// The recipient page on SQLite, where workstation locks take no statement.
#include "support/CasPageDestinataires.h"

#include <QTest>

class tst_TfPageDestinataires : public CasPageDestinataires
{
    Q_OBJECT

protected:
    QByteArray Ini(QString*) override { return "[Database]\nType=SQLITE\n"; }
};

QTEST_MAIN(tst_TfPageDestinataires)
#include "tst_TfPageDestinataires.moc"
