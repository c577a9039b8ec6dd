#include "database/CompteursIdentifiants.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBD.h"
#include "recipients/ModelesImport.h"
#include "support/BaseDeTest.h"

#include <QScopeGuard>
#include <QTest>

#include <algorithm>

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
        // Fuzz finding: control characters were stored as blanks, so the template's source was
        // not the one saved.
        QTest::newRow("control characters") << ReproducteurChemin() << ReproducteurTable();
        QTest::newRow("half a pair") << QStringLiteral("/a.csv") << QStringLiteral("t") + QChar(0xD83D);
        QTest::newRow("control characters, path of 300")
            << u'/' + QString(240, u'x') + QChar(1) + QString(59, u'y') << QStringLiteral("t\tu");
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
        QCOMPARE(stocke == chemin, chemin.size() <= ModelesImport::LongueurChemin && Gardable(chemin));
        if (stocke != chemin)
            QCOMPARE(ModelesImport::TrouverTravail(sgbd, chemin + u'2', table, 7, 2), -1);
        // The texts as the database would have stored them are another source.
        if (!Gardable(chemin) || !Gardable(table))
            QCOMPARE(ModelesImport::TrouverTravail(sgbd, Blanchi(chemin), Blanchi(table), 7, 2), -1);
        ModelesImport::Supprimer(sgbd, travail);
    }

    void modeleDeLaSource_data()
    {
        QTest::addColumn<QString>("chemin");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("refus");
        QTest::addColumn<QString>("nom");
        QTest::newRow("plain") << QStringLiteral("/home/u/contacts.csv") << QStringLiteral("contacts.csv")
                               << QString() << QStringLiteral("Source");
        QTest::newRow("path of 255, table of 100")
            << u'/' + QString(254, u'x') << QString(100, u't') << QString() << QStringLiteral("Source");
        QTest::newRow("pairs") << QString::fromUtf8("/home/u/\xf0\x9f\x98\x80.csv")
                               << QString::fromUtf8("\xf0\x9f\x98\x80.csv") << QString()
                               << QStringLiteral("Source");
        QTest::newRow("control characters")
            << ReproducteurChemin() << ReproducteurTable()
            << QStringLiteral("The source path holds characters an import template cannot keep.")
            << QStringLiteral("Source");
        QTest::newRow("tab in the table")
            << QStringLiteral("/home/u/a.xls") << QStringLiteral("Feuil\t1")
            << QStringLiteral("The table name holds characters an import template cannot keep.")
            << QStringLiteral("Source");
        QTest::newRow("half a pair in the path")
            << QStringLiteral("/home/u/a") + QChar(0xDE00) << QStringLiteral("t")
            << QStringLiteral("The source path holds characters an import template cannot keep.")
            << QStringLiteral("Source");
        QTest::newRow("path of 256")
            << u'/' + QString(255, u'x') << QStringLiteral("t")
            << QStringLiteral("The source path is longer than 255 characters: an import template cannot "
                              "keep it.")
            << QStringLiteral("Source");
        // Fuzz finding: a name cut at 100 units between the halves of a pair broke the statement.
        QTest::newRow("name cut inside a pair")
            << QStringLiteral("/home/u/c.csv") << QStringLiteral("c.csv") << QString()
            << QString(99, u'n') + QString::fromUtf8("\xf0\x9f\x98\x80");
    }

    // A template comes back with the very source it was saved from, or is refused with the reason
    // and nothing saved.
    void modeleDeLaSource()
    {
        QFETCH(QString, chemin);
        QFETCH(QString, table);
        QFETCH(QString, refus);
        QFETCH(QString, nom);
        SGBD& sgbd = m_base->sgbd();
        CompteursIdentifiants compteurs(sgbd);
        const int travail = ModelesImport::CreerTravail(sgbd, compteurs, chemin, table, 7, 2);
        const auto supprimer = qScopeGuard([&] { ModelesImport::Supprimer(sgbd, travail); });
        if (!refus.isEmpty()) {
            QString message;
            try {
                ModelesImport::Sauver(sgbd, compteurs, travail, nom, -1);
            } catch (const ErreurBaseDeDonnees& e) {
                message = e.Message();
            }
            QCOMPARE(message, refus);
            QCOMPARE(ModelesImport::Chercher(sgbd, nom), -1);
            QCOMPARE(ModelesImport::TrouverTravail(sgbd, chemin, table, 7, 2), travail);
            return;
        }
        const int modele = ModelesImport::Sauver(sgbd, compteurs, travail, nom, -1);
        // A name over the column's 100 is kept cut, a pair whole or not at all.
        QCOMPARE(ModelesImport::Chercher(sgbd, nom.size() > 100 ? nom.left(99) : nom), modele);
        SourceModeleImport source;
        const int autre = ModelesImport::Charger(sgbd, compteurs, modele, 7, 3, source);
        QCOMPARE(source.chemin, chemin);
        QCOMPARE(source.table, table);
        QCOMPARE(ModelesImport::TrouverTravail(sgbd, chemin, table, 7, 3), autre);
        ModelesImport::Supprimer(sgbd, autre);
        ModelesImport::Supprimer(sgbd, modele);
    }

private:
    // What the database stores for a text through the literal functions and the driver's UTF-8.
    static QString Blanchi(QString texte)
    {
        for (QChar& c : texte)
            if (c.unicode() < 0x20)
                c = u' ';
        return QString::fromUtf8(texte.toUtf8());
    }
    static bool Gardable(const QString& texte)
    {
        return QStringView(texte).isValidUtf16() &&
               std::none_of(texte.cbegin(), texte.cend(), [](QChar c) { return c.unicode() < 0x20; });
    }
    static QString ReproducteurChemin() { return QStringLiteral("/home/u/contac\x0e"); }
    static QString ReproducteurTable()
    {
        return QStringLiteral("\x08\x08\x08\x01\x08\x08\x08\x08\x08\x08\x08\x08Vts.csv");
    }
};

QTEST_MAIN(tst_ModelesImport)
#include "tst_ModelesImport.moc"
