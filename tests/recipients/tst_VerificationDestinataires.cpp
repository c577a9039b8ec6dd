// The recipient library on SQLite.
#include "support/CasDestinataires.h"

#include <QTest>

// Runs the cases inherited from CasDestinataires, with genre() overridden to name SQLite as the
// kind of database.
class tst_VerificationDestinataires : public CasDestinataires
{
    Q_OBJECT

protected:
    BaseDeTest::Genre genre() const override { return BaseDeTest::Genre::SQLite; }
};

QTEST_GUILESS_MAIN(tst_VerificationDestinataires)
#include "tst_VerificationDestinataires.moc"
