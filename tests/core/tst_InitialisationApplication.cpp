/*
 * Checks the start-up step registry: which steps run, in what order, and how often. The tests
 * register steps whose routines append "+name" on start and "-name" on end to a journal, then
 * compare that journal with the expected sequence. Steps start by rising priority, in registration
 * order among equals, and end in the reverse of the order they started. The routines hold the
 * journal by reference, so it is declared before the registry and outlives it.
 */
#include "core/InitialisationApplication.h"

#include <QRegularExpression>
#include <QTest>

#include <stdexcept>

class tst_InitialisationApplication : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ordre_data();
    void ordre();
    void uneSeuleFois();
    void etapeEnregistreeApres();
    void refus_data();
    void refus();
    void routinesAbsentes();
    void echecAuDemarrage();
};

namespace {

// Registers each step "name:priority" with routines that log "+name" and "-name".
void enregistrer(InitialisationApplication& registre, const QStringList& etapes, QStringList& journal)
{
    for (const QString& etape : etapes) {
        // "catalogue:32" splits into the name "catalogue" and the priority 32. With no colon, the
        // second section is empty and the priority becomes 0.
        const QString nom = etape.section(u':', 0, 0);
        const int priorite = etape.section(u':', 1, 1).toInt();
        // The name is captured by value because it dies with this loop turn, while the journal is
        // shared by reference with the test. A failing QVERIFY returns from this helper only; the
        // calling test goes on and is still marked as failed.
        QVERIFY(registre.Enregistrer(
            nom, priorite, [&journal, nom] { journal.append(u'+' + nom); },
            [&journal, nom] { journal.append(u'-' + nom); }));
    }
}

} // namespace

void tst_InitialisationApplication::ordre_data()
{
    QTest::addColumn<QStringList>("etapes");
    QTest::addColumn<QStringList>("ordre");

    // The step of priority 32 is registered first but moves behind the five of priority 30, which
    // keep their own order.
    QTest::newRow("program steps") << QStringList{"catalogue:32", "verrous:30", "compteurs:30",
                                                  "VarGlob:30",   "fusion:30",  "libelles:30"}
                                   << QStringList{"verrous", "compteurs", "VarGlob",
                                                  "fusion",  "libelles",  "catalogue"};
    // 0 and 255 are the outermost priorities accepted; the rows of refus_data() try -1 and 256,
    // just past them.
    QTest::newRow("priority bounds") << QStringList{"max:255", "min:0", "mid:128"}
                                     << QStringList{"min", "mid", "max"};
    QTest::newRow("same priority keeps registration order")
        << QStringList{"c:5", "a:5", "b:5"} << QStringList{"c", "a", "b"};
    QTest::newRow("single") << QStringList{"only:30"} << QStringList{"only"};
}

void tst_InitialisationApplication::ordre()
{
    QFETCH(QStringList, etapes);
    QFETCH(QStringList, ordre);

    QStringList journal;
    InitialisationApplication registre;
    enregistrer(registre, etapes, journal);
    // The order can be read before anything has started.
    QCOMPARE(registre.DonnerOrdre(), ordre);

    registre.Initialiser();
    QStringList attendu;
    for (const QString& nom : ordre)
        attendu.append(u'+' + nom);
    QCOMPARE(journal, attendu);

    // Emptied so that the second comparison sees the end routines alone.
    journal.clear();
    registre.Terminer();
    attendu.clear();
    for (auto it = ordre.crbegin(); it != ordre.crend(); ++it)
        attendu.append(u'-' + *it);
    QCOMPARE(journal, attendu);
}

void tst_InitialisationApplication::uneSeuleFois()
{
    QStringList journal;
    InitialisationApplication registre;
    enregistrer(registre, {"a:1", "b:2"}, journal);
    registre.Initialiser();
    registre.Initialiser();
    QVERIFY(registre.EstInitialise(QStringLiteral("a")));
    registre.Terminer();
    registre.Terminer();
    // Once ended, steps do not start again: the journal stays at its four entries, and the
    // repeated calls above add none either.
    registre.Initialiser();
    QCOMPARE(journal, (QStringList{"+a", "+b", "-b", "-a"}));
    QVERIFY(!registre.EstInitialise(QStringLiteral("a")));
}

void tst_InitialisationApplication::etapeEnregistreeApres()
{
    QStringList journal;
    InitialisationApplication registre;
    enregistrer(registre, {"b:20"}, journal);
    registre.Initialiser();
    // A step registered late starts at the next call and ends first, as it started last.
    enregistrer(registre, {"a:10"}, journal);
    // Registering runs nothing by itself, even though the registry has already been initialised.
    QVERIFY(!registre.EstInitialise(QStringLiteral("a")));
    registre.Initialiser();
    registre.Terminer();
    QCOMPARE(journal, (QStringList{"+b", "+a", "-a", "-b"}));
}

// Each row breaks one rule and keeps the other argument valid, so the refusal can be pinned on
// that rule. The taken name comes with priority 40 instead of 30, which shows that a different
// priority does not make it a new step.
void tst_InitialisationApplication::refus_data()
{
    QTest::addColumn<QString>("nom");
    QTest::addColumn<int>("priorite");

    QTest::newRow("empty name") << "" << 30;
    QTest::newRow("negative priority") << "x" << -1;
    QTest::newRow("priority above 255") << "x" << 256;
    QTest::newRow("name taken") << "VarGlob" << 40;
}

void tst_InitialisationApplication::refus()
{
    QFETCH(QString, nom);
    QFETCH(int, priorite);

    QStringList journal;
    InitialisationApplication registre;
    enregistrer(registre, {"VarGlob:30"}, journal);
    // The expectation has to be set before the call that warns; the test also fails if no such
    // warning comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Initialisation step")));
    QVERIFY(!registre.Enregistrer(nom, priorite, [&journal] { journal.append(QStringLiteral("refused")); }));
    QCOMPARE(registre.DonnerOrdre(), QStringList{QStringLiteral("VarGlob")});
    // Starting the steps proves that the refused routine was not kept: "refused" would otherwise
    // appear in the journal.
    registre.Initialiser();
    QCOMPARE(journal, QStringList{QStringLiteral("+VarGlob")});
}

void tst_InitialisationApplication::routinesAbsentes()
{
    QStringList journal;
    InitialisationApplication registre;
    QVERIFY(registre.Enregistrer(QStringLiteral("sans fin"), 1, [&journal] { journal.append("+sans fin"); }));
    // An empty start routine is allowed: the step still counts as initialised, and its end routine
    // runs.
    QVERIFY(registre.Enregistrer(QStringLiteral("sans debut"), 2, {},
                                 [&journal] { journal.append("-sans debut"); }));
    registre.Initialiser();
    QVERIFY(registre.EstInitialise(QStringLiteral("sans debut")));
    registre.Terminer();
    QCOMPARE(journal, (QStringList{"+sans fin", "-sans debut"}));
}

void tst_InitialisationApplication::echecAuDemarrage()
{
    QStringList journal;
    InitialisationApplication registre;
    enregistrer(registre, {"a:1"}, journal);
    QVERIFY(registre.Enregistrer(
        QStringLiteral("panne"), 2, [] { throw std::runtime_error("no"); },
        [&journal] { journal.append("-panne"); }));
    enregistrer(registre, {"c:3"}, journal);

    // The exception leaves Initialiser() and reaches the caller. By then "a" has started, and "c"
    // has not been reached.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, registre.Initialiser());
    QVERIFY(registre.EstInitialise(QStringLiteral("a")));
    QVERIFY(!registre.EstInitialise(QStringLiteral("panne")));
    QVERIFY(!registre.EstInitialise(QStringLiteral("c")));
    // The failed step is not retried; the steps after it still start.
    registre.Initialiser();
    registre.Terminer();
    // "-panne" is missing because a step that failed to start is not ended either.
    QCOMPARE(journal, (QStringList{"+a", "+c", "-c", "-a"}));
}

QTEST_GUILESS_MAIN(tst_InitialisationApplication)
#include "tst_InitialisationApplication.moc"
