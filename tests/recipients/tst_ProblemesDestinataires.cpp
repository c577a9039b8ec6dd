// The problem recipients' texts; their corrections run on both kinds in CasDestinataires.
#include "recipients/ProblemesDestinataires.h"

#include <QTest>

// Compares the confirmation question for deleting problem recipients with its exact expected text,
// one data row per choice of boxes; no database or window is needed.
class tst_ProblemesDestinataires : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void questionSuppression_data()
    {
        // QFETCH finds these columns by name, while the values of a row are streamed by position:
        // a new flag must take the same place here and in the rows.
        QTest::addColumn<bool>("invalides");
        QTest::addColumn<bool>("listeRouge");
        QTest::addColumn<bool>("bounces");
        QTest::addColumn<bool>("doublons");
        QTest::addColumn<QString>("question");
        QTest::newRow("none chosen") << false << false << false << false << QString();
        // Four true flags give four lines, each opened by a line end and a dash, in the fixed
        // order of the arguments.
        QTest::newRow("all, in the boxes' order")
            << true << true << true << true
            << QStringLiteral(
                   "Do you confirm deletion of emails\n-Invalids\n-In red list\n-Bounces\n-Duplicates");
        QTest::newRow("duplicates alone") << false << false << false << true
                                          << QStringLiteral("Do you confirm deletion of emails\n-Duplicates");
        QTest::newRow("remove list and bounces")
            << false << true << true << false
            << QStringLiteral("Do you confirm deletion of emails\n-In red list\n-Bounces");
    }
    void questionSuppression()
    {
        QFETCH(bool, invalides);
        QFETCH(bool, listeRouge);
        QFETCH(bool, bounces);
        QFETCH(bool, doublons);
        QFETCH(QString, question);
        QCOMPARE(ProblemesDestinataires::QuestionSuppression(invalides, listeRouge, bounces, doublons),
                 question);
    }
};

QTEST_GUILESS_MAIN(tst_ProblemesDestinataires)
#include "tst_ProblemesDestinataires.moc"
