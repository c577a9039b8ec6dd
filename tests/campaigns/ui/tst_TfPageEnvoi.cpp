#include "campaigns/ui/TfPageEnvoi.h"

#include <QListView>
#include <QStringListModel>
#include <QTabWidget>
#include <QTest>

class tst_TfPageEnvoi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The log tab shows the sending client's lines and counts them as the listener adds and drops
    // them.
    void journalSuivi()
    {
        TfPageEnvoi page;
        QStringListModel journal({QStringLiteral("14/12/2026 06:00:00 - Campaign 3 started")});
        page.AfficherJournalSuivi(&journal);
        QCOMPARE(page.lbLogSuivi->model(), &journal);
        QCOMPARE(page.tabsSuiviEnvois->tabText(TfPageEnvoi::OngletFileAttente), QStringLiteral("Spool"));
        QCOMPARE(page.tabsSuiviEnvois->tabText(TfPageEnvoi::OngletLog), QStringLiteral("Log (1)"));
        journal.insertRows(1, 2);
        QCOMPARE(page.tabsSuiviEnvois->tabText(TfPageEnvoi::OngletLog), QStringLiteral("Log (3)"));
        journal.setStringList({});
        QCOMPARE(page.tabsSuiviEnvois->tabText(TfPageEnvoi::OngletLog), QStringLiteral("Log (0)"));
    }
};

QTEST_MAIN(tst_TfPageEnvoi)
#include "tst_TfPageEnvoi.moc"
