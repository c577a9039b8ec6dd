/*
 * Runs the page cases inherited from CasPageSuivi against a SQLite installation, selected through
 * Genre().
 */
#include "support/CasPageSuivi.h"

#include <QTest>

class tst_TfPageSuivi : public CasPageSuivi
{
    Q_OBJECT

protected:
    InstallationClient::Genre Genre() const override { return InstallationClient::Genre::SQLite; }
};

QTEST_MAIN(tst_TfPageSuivi)
#include "tst_TfPageSuivi.moc"
