/*
 * Checks that HeureLocaleCourante() gives the present moment with the offset of the zone in TZ.
 */
#include "core/HeureLocale.h"

#include <QTest>

#include <thread>

#include <time.h>

// Each case runs in a thread of its own, which looks the zone up afresh.
class tst_HeureLocale : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decalageDeLaZone_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<int>("decalageS");
        QTest::newRow("UTC") << QByteArray("UTC") << 0;
        // None of these zones has summer time, so the fixed offsets hold all year.
        QTest::newRow("half an hour") << QByteArray("Asia/Kolkata") << 5 * 3600 + 1800;
        // The Etc names have their sign reversed: GMT+7 lies seven hours west, -25200 seconds.
        QTest::newRow("west") << QByteArray("Etc/GMT+7") << -7 * 3600;
    }
    void decalageDeLaZone()
    {
        QFETCH(QByteArray, zone);
        QFETCH(int, decalageS);
        // A null value means TZ was not set, which differs from set but empty when it is put back.
        const QByteArray avant = qgetenv("TZ");
        qputenv("TZ", zone);
        tzset();
        QDateTime heure;
        std::thread([&] { heure = HeureLocaleCourante(); }).join();
        const QDateTime utc = QDateTime::currentDateTimeUtc();
        if (avant.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", avant);
        // TZ is restored before the checks, because a failing one leaves the function at once.
        tzset();

        QCOMPARE(heure.offsetFromUtc(), decalageS);
        QVERIFY(qAbs(heure.msecsTo(utc)) < 5000);
        // The wall time shown is the zone's.
        QCOMPARE(heure.time(), heure.toUTC().addSecs(decalageS).time());
    }
};

QTEST_GUILESS_MAIN(tst_HeureLocale)
#include "tst_HeureLocale.moc"
