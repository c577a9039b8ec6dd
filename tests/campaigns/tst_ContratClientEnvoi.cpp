/*
 * Holds the campaign constants shared with the sending client against the code that has to agree
 * with them. The detail columns are looked up in the schema given by TablesMessage, the detail
 * statuses are passed through TraduireCodeStatut, and four campaign statuses are sorted by
 * EstStatutHistorique.
 */
#include "core/UtilsAppli.h"
#include "database/ContratClientEnvoi.h"
#include "database/TablesMessage.h"

#include <QTest>

class tst_ContratClientEnvoi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Both programs name the columns through the contract; the schema must declare every one of them.
    void colonnesDetStatDansLeSchema()
    {
        QStringList noms;
        for (const ChampTable& champ : TablesMessage::ChampsDetStat())
            noms << champ.nom;
        // The check runs one way: the schema may hold more columns than ColonnesDetStat, and the
        // first one missing is named in the failure.
        for (const QLatin1String colonne : ColonnesDetStat)
            QVERIFY2(noms.contains(colonne), qPrintable(colonne));
    }

    void statutsDetailOntUnLibelle_data()
    {
        QTest::addColumn<int>("statut");
        // The list is written by hand, so a new detail status is tested only once it is added
        // here.
        for (const int statut :
             {StatutDetailOk, StatutDetailErreur, StatutDetailHoteInconnu, StatutDetailEmailInconnu,
              StatutDetailRelaisRefuse, StatutDetailErreurEnvoi, StatutDetailQuotaDepasse,
              StatutDetailNonDelivre, StatutDetailBloque, StatutDetailDesactive, StatutDetailVacances})
            QTest::addRow("%d", statut) << statut;
    }
    // Every code the client writes shows as a text in the detail grid.
    void statutsDetailOntUnLibelle()
    {
        QFETCH(int, statut);
        QVERIFY(!TraduireCodeStatut(statut).isEmpty());
    }

    void historique()
    {
        QVERIFY(!EstStatutHistorique(StatutCampagneEnPause));
        QVERIFY(!EstStatutHistorique(StatutCampagneAttenteTransfert));
        QVERIFY(EstStatutHistorique(StatutCampagneTerminee));
        QVERIFY(EstStatutHistorique(StatutCampagneAnnulee));
    }
};

QTEST_GUILESS_MAIN(tst_ContratClientEnvoi)
#include "tst_ContratClientEnvoi.moc"
