// ctest-labels: serial
// The recipient page's long work on SQLite (10^6 rows): its own suite, so that the page's other
// cases keep their time bound.
#include "support/CasPageDestinataires.h"

#include <QApplication>
#include <QTest>

class tst_TfPageDestinatairesTravauxLongs : public CasPageDestinataires
{
    Q_OBJECT

protected:
    QByteArray Ini(QString*) override { return "[Database]\nType=SQLITE\n"; }
    bool TravauxLongs() const override { return true; }
};

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    tst_TfPageDestinatairesTravauxLongs suite;
    return QTest::qExec(&suite, CasPageDestinataires::ArgumentsTravauxLongs(argc, argv));
}

#include "tst_TfPageDestinatairesTravauxLongs.moc"
