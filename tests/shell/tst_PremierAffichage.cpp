// ctest-labels: gui
#include "shell/PremierAffichage.h"

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QWidget>

namespace {

// Counts its paints; the callback must come after the first one is done.
class Surface : public QWidget
{
public:
    int peintures = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), Qt::white);
        ++peintures;
    }
};

} // namespace

class tst_PremierAffichage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Called once, after the first paint, however often the widget paints again.
    void uneFoisApresLaPremierePeinture()
    {
        Surface surface;
        int appels = 0;
        int peinturesAuPremierAppel = -1;
        new PremierAffichage(surface, [&] {
            if (++appels == 1)
                peinturesAuPremierAppel = surface.peintures;
        });
        QCOMPARE(appels, 0);
        surface.resize(120, 80);
        surface.show();
        QVERIFY(QTest::qWaitFor([&] { return appels == 1; }, 10000));
        QCOMPARE(peinturesAuPremierAppel, 1);
        surface.repaint();
        QVERIFY(surface.peintures >= 2);
        // The paint the update asks for comes through the event loop, after the first call.
        const int avant = surface.peintures;
        surface.update();
        QVERIFY(QTest::qWaitFor([&] { return surface.peintures > avant; }, 10000));
        QCOMPARE(appels, 1);
    }
};

QTEST_MAIN(tst_PremierAffichage)
#include "tst_PremierAffichage.moc"
