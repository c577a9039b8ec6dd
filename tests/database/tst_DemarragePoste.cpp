/*
 * Runs the shared start-up cases on an INI whose database type is SQLITE; the process exits with
 * what Principal returns.
 */
#include "support/CasDemarragePoste.h"

#include <QCoreApplication>
#include <QTest>

class tst_DemarragePoste : public CasDemarragePoste
{
    Q_OBJECT

protected:
    QByteArray Ini(QString*) override { return "[Database]\nType=SQLITE\n"; }
};

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    tst_DemarragePoste suite;
    return CasDemarragePoste::Principal(suite, argc, argv);
}
#include "tst_DemarragePoste.moc"
