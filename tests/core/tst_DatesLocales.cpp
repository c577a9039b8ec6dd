#include "core/DatesLocales.h"
#include "support/FuseauTemporaire.h"

#include <QTest>

// The dates a query's rows make must be those the zone itself gives, value for value, around
// every change of offset as well as on ordinary days.
class tst_DatesLocales : public QObject
{
    Q_OBJECT

    static void Comparer(DatesLocales& dates, const QTimeZone& zone, QDate date, QTime heure)
    {
        const QDateTime attendue(date, heure, zone);
        const QDateTime obtenue = dates.DateHeure(date, heure);
        const QByteArray ou =
            (date.toString(Qt::ISODate) + QLatin1Char(' ') + heure.toString(Qt::ISODateWithMs)).toLatin1();
        QVERIFY2(obtenue.isValid() == attendue.isValid(), ou.constData());
        if (!attendue.isValid())
            return;
        QVERIFY2(obtenue.toMSecsSinceEpoch() == attendue.toMSecsSinceEpoch(), ou.constData());
        QVERIFY2(obtenue.offsetFromUtc() == attendue.offsetFromUtc(), ou.constData());
        QVERIFY2(obtenue.date() == attendue.date() && obtenue.time() == attendue.time(), ou.constData());
        QVERIFY2(obtenue.toString(Qt::ISODateWithMs) == attendue.toString(Qt::ISODateWithMs), ou.constData());
        QVERIFY2(obtenue == attendue, ou.constData());
    }

    // Every ten minutes (and the last millisecond of each hour) of the local days around `quand`.
    static void ComparerJours(DatesLocales& dates, const QTimeZone& zone, QDate jour)
    {
        for (QDate d = jour.addDays(-1); d <= jour.addDays(1); d = d.addDays(1))
            for (int minute = 0; minute < 24 * 60; minute += 10) {
                Comparer(dates, zone, d, QTime(minute / 60, minute % 60, 7));
                if (minute % 60 == 50)
                    Comparer(dates, zone, d, QTime(minute / 60, 59, 59, 999));
                if (QTest::currentTestFailed())
                    return;
            }
    }

private Q_SLOTS:
    void commeLaZone_data()
    {
        QTest::addColumn<bool>("tzDefini");
        QTest::addColumn<QByteArray>("tz");
        QTest::newRow("TZ unset") << false << QByteArray();
        QTest::newRow("UTC") << true << QByteArray("UTC");
        QTest::newRow("Etc/UTC") << true << QByteArray("Etc/UTC");
        QTest::newRow("Europe/Paris") << true << QByteArray("Europe/Paris");
        QTest::newRow("half-hour summer time") << true << QByteArray("Australia/Lord_Howe");
        QTest::newRow("half-hour offset") << true << QByteArray("America/St_Johns");
        QTest::newRow("fixed, west") << true << QByteArray("Etc/GMT+7");
    }
    void commeLaZone()
    {
        QFETCH(bool, tzDefini);
        QFETCH(QByteArray, tz);
        const FuseauTemporaire fuseau(tzDefini ? tz : QByteArray());
        const QTimeZone zone = QTimeZone::systemTimeZone();
        QVERIFY(zone.isValid());
        DatesLocales dates(zone);

        // Every change of offset from 1890 on, those the zone's rule makes after its file's last
        // one included.
        const QDateTime debut(QDate(1890, 1, 1), QTime(0, 0), Qt::UTC);
        const QDateTime fin(QDate(2110, 1, 1), QTime(0, 0), Qt::UTC);
        for (const QTimeZone::OffsetData& changement : zone.transitions(debut, fin)) {
            ComparerJours(dates, zone, changement.atUtc.toOffsetFromUtc(changement.offsetFromUtc).date());
            if (QTest::currentTestFailed())
                return;
        }
        // Ordinary times, out of order: a year now and one past the zone file's last change.
        for (const int annee : {2026, 2100})
            for (int pas = 0; pas < 365 * 24; ++pas) {
                const int h = (pas * 7919) % (365 * 24);
                Comparer(dates, zone, QDate(annee, 1, 1).addDays(h / 24), QTime(h % 24, pas % 60, pas % 59));
                if (QTest::currentTestFailed())
                    return;
            }
        // Before any change, and the dates no zone can place.
        Comparer(dates, zone, QDate(1, 1, 1), QTime(0, 0));
        Comparer(dates, zone, QDate(1850, 6, 1), QTime(12, 0));
        Comparer(dates, zone, QDate(), QTime(0, 0));
        Comparer(dates, zone, QDate(2026, 1, 1), QTime());
    }
};

QTEST_GUILESS_MAIN(tst_DatesLocales)
#include "tst_DatesLocales.moc"
