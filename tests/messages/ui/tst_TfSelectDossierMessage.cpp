/*
 * Runs the shared folder choice cases of the base class on a SQLite database, as a single-user
 * setup.
 */
#include "support/CasChoixDossierMessage.h"

#include <QTest>

class tst_TfSelectDossierMessage : public CasChoixDossierMessage
{
    Q_OBJECT

protected:
    QByteArray Ini(QString*) override { return "[Database]\nType=SQLITE\n"; }
    bool MultiUtilisateur() const override { return false; }
};

QTEST_MAIN(tst_TfSelectDossierMessage)
#include "tst_TfSelectDossierMessage.moc"
