#include "core/MesureBlocage.h"

#include <QElapsedTimer>
#include <QTest>

namespace {

// A slow handler: the thread serves no event for this long.
void Tenir(int ms)
{
    QElapsedTimer chrono;
    chrono.start();
    while (chrono.elapsed() < ms) {
    }
}

} // namespace

class tst_MesureBlocage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A block is seen whether a tick came after it or the reading comes while it is under way.
    void blocageVu_data()
    {
        QTest::addColumn<bool>("tourApres");
        QTest::newRow("ticks after the block") << true;
        QTest::newRow("read at the block's end") << false;
    }
    void blocageVu()
    {
        QFETCH(bool, tourApres);
        MesureBlocage mesure;
        mesure.Demarrer();
        QVERIFY(QTest::qWaitFor([&] { return mesure.Tours() >= 3; }));
        Tenir(40);
        if (tourApres) {
            const int tours = mesure.Tours();
            QVERIFY(QTest::qWaitFor([&] { return mesure.Tours() > tours; }));
        }
        QVERIFY2(mesure.Arreter() >= 40, "a 40 ms block went unseen");
        QVERIFY(!mesure.Actif());
    }

    // Reading starts a new span: the next reading no longer holds an earlier block.
    void releverRepart()
    {
        MesureBlocage mesure;
        mesure.Demarrer();
        Tenir(300);
        QVERIFY(mesure.Relever() >= 300);
        QVERIFY(mesure.Actif());
        QCOMPARE(mesure.Tours(), 0);
        QVERIFY(QTest::qWaitFor([&] { return mesure.Tours() >= 1; }));
        Tenir(20);
        const qint64 second = mesure.Relever();
        QVERIFY2(second >= 20 && second < 300, qPrintable(QString::number(second)));
    }
};

QTEST_GUILESS_MAIN(tst_MesureBlocage)
#include "tst_MesureBlocage.moc"
