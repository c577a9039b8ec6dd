/*
 * Runs ScenarioRepriseDuPoste for each way the second client can end, with its own folders
 * requested and the database kind taken from genre().
 */
#include "support/CasReprisePoste.h"

#include <QTest>

void CasReprisePoste::secondClientAvecSesDossiers_data()
{
    QTest::addColumn<FinSecondClient>("fin");
    QTest::newRow("it finishes") << FinSecondClient::Campagne;
    QTest::newRow("SIGTERM while it sends") << FinSecondClient::Sigterm;
    QTest::newRow("kill -9 while it sends") << FinSecondClient::Kill;
}

void CasReprisePoste::secondClientAvecSesDossiers()
{
    QFETCH(FinSecondClient, fin);
    ScenarioRepriseDuPoste(genre(), fin, true);
}
