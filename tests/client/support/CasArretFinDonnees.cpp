/*
 * Crosses the stopping points, ways of sending and connection counts into rows, and hands each row
 * to ScenarioArretAutourDeLaFin with the database kind of the derived suite.
 */
#include "support/CasArretFinDonnees.h"

#include <QTest>

void CasArretFinDonnees::arretAutourDeLaFinDesDonnees_data()
{
    QTest::addColumn<QString>("point");
    QTest::addColumn<bool>("pipelining");
    QTest::addColumn<bool>("uneConnexion");
    // Three points, two ways and two connection settings make 12 rows, each named after its three
    // values.
    for (const QString& point : {QStringLiteral("rcpt"), QStringLiteral("data"), QStringLiteral("end")})
        for (const bool pipelining : {false, true})
            for (const bool uneConnexion : {false, true})
                QTest::addRow("%s, %s, %s", qPrintable(point), pipelining ? "pipelined" : "libcurl",
                              uneConnexion ? "one connection" : "several connections")
                    << point << pipelining << uneConnexion;
}

void CasArretFinDonnees::arretAutourDeLaFinDesDonnees()
{
    QFETCH(QString, point);
    QFETCH(bool, pipelining);
    QFETCH(bool, uneConnexion);
    ScenarioArretAutourDeLaFin(genre(), point, pipelining, uneConnexion);
}
