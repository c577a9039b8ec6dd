#include "database/CompteursIdentifiants.h"
#include "database/SGBD.h"
#include "recipients/ModelesImport.h"
#include "support/BaseDeTest.h"

#include <QTest>

class tst_ModelesImport : public QObject
{
    Q_OBJECT

    std::unique_ptr<BaseDeTest> m_base;

private Q_SLOTS:
    void initTestCase()
    {
        m_base = std::make_unique<BaseDeTest>(BaseDeTest::Genre::SQLite);
        QVERIFY2(m_base->Erreur().isEmpty(), qPrintable(m_base->Erreur()));
    }

    void travailRetrouve_data()
    {
        QTest::addColumn<QString>("chemin");
        QTest::addColumn<QString>("table");
        const QString rire = QString::fromUtf8("\xf0\x9f\x98\x80");
        QTest::newRow("short") << QStringLiteral("/home/u/contacts.csv") << QStringLiteral("contacts.csv");
        QTest::newRow("path of 255") << u'/' + QString(254, u'x') << QStringLiteral("t");
        QTest::newRow("path of 300") << u'/' + QString(299, u'x') << QStringLiteral("t");
        // Fuzz finding: a pair cut at 255 (path) and 100 (table) made a statement of half a character.
        QTest::newRow("pairs at the cuts")
            << u'/' + QString(240, u'x') + rire.repeated(10) << QString(99, u't') + rire;
        QTest::newRow("table of 101") << QStringLiteral("/a.xls") << QString(101, u'T');
    }

    // Whatever the lengths, the working description made for a source is the one found again, its
    // key fits its column, and a longer source that begins alike has its own.
    void travailRetrouve()
    {
        QFETCH(QString, chemin);
        QFETCH(QString, table);
        SGBD& sgbd = m_base->sgbd();
        CompteursIdentifiants compteurs(sgbd);
        QCOMPARE(ModelesImport::TrouverTravail(sgbd, chemin, table, 7, 2), -1);
        const int travail = ModelesImport::CreerTravail(sgbd, compteurs, chemin, table, 7, 2);
        QCOMPARE(ModelesImport::TrouverTravail(sgbd, chemin, table, 7, 2), travail);
        QCOMPARE(ModelesImport::TrouverTravail(sgbd, chemin, table, 7, 3), -1);
        const QString stocke =
            m_base
                ->Lire(QStringLiteral("select [Chemin Base Donnee] from Ent_Formats_Imports "
                                      "where [Indice Import] = %1")
                           .arg(travail))
                .toString();
        QVERIFY(stocke.size() <= ModelesImport::LongueurChemin);
        QCOMPARE(stocke == chemin, chemin.size() <= ModelesImport::LongueurChemin);
        if (chemin.size() > ModelesImport::LongueurChemin)
            QCOMPARE(ModelesImport::TrouverTravail(sgbd, chemin + u'2', table, 7, 2), -1);
        ModelesImport::Supprimer(sgbd, travail);
    }
};

QTEST_MAIN(tst_ModelesImport)
#include "tst_ModelesImport.moc"
