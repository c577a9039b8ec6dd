/*
 * Exercises the free functions that read and write integers and booleans in a JSON-backed store,
 * through the default path held by StockRegistre. The read functions take their target by
 * reference and change it only when a usable value is found, so a test presets the target and
 * checks whether it moved. That default path is shared state: init() points it at a file removed
 * before each test, and cleanupTestCase() resets it at the end.
 */
#include "core/BaseRegistreAppli.h"
#include "core/StockRegistre.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_BaseRegistreAppli : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dossier;

private Q_SLOTS:
    // QtTest runs this before each test function, so no key written by one test is seen by the
    // next, and the path changed by echecsAvales() does not last into another test.
    void init()
    {
        QVERIFY(m_dossier.isValid());
        const QString chemin = m_dossier.filePath(QStringLiteral("registre.json"));
        QFile::remove(chemin);
        StockRegistre::definirCheminParDefaut(chemin);
    }

    void cleAbsenteLaisseLeDefaut()
    {
        int idMsg = -1;
        LireEntierRegistre(QStringLiteral("IdMsg"), idMsg);
        QCOMPARE(idMsg, -1);
        bool maximise = true;
        LireBooleenRegistre(QStringLiteral("Maximize"), maximise);
        QVERIFY(maximise);
    }

    // The targets start at the opposite of what was written, so a read that did nothing would fail
    // the comparisons.
    void allerRetour()
    {
        EcrireEntierRegistre(QStringLiteral("IdMsg"), 42);
        EcrireBooleenRegistre(QStringLiteral("SendViaASP"), true);
        EcrireBooleenRegistre(QStringLiteral("Maximize"), false);
        int idMsg = -1;
        bool asp = false;
        bool maximise = true;
        LireEntierRegistre(QStringLiteral("IdMsg"), idMsg);
        LireBooleenRegistre(QStringLiteral("SendViaASP"), asp);
        LireBooleenRegistre(QStringLiteral("Maximize"), maximise);
        QCOMPARE(idMsg, 42);
        QVERIFY(asp);
        QVERIFY(!maximise);
        // Booleans are integers: 1 and 0.
        QCOMPARE(StockRegistre().lireEntier(QStringLiteral("SendViaASP")), std::optional<qint32>(1));
        QCOMPARE(StockRegistre().lireEntier(QStringLiteral("Maximize")), std::optional<qint32>(0));
    }

    // A value stored as text is not converted: "100" leaves the integer at 7, not 100, and the
    // boolean at false, although 100 would count as true if it were an integer.
    void entierStockeEnTexteLaisseLaCible()
    {
        QVERIFY(StockRegistre().ecrireTexte(QStringLiteral("Top"), QStringLiteral("100")));
        int haut = 7;
        LireEntierRegistre(QStringLiteral("Top"), haut);
        QCOMPARE(haut, 7);
        bool b = false;
        LireBooleenRegistre(QStringLiteral("Top"), b);
        QVERIFY(!b);
    }

    // Writing a boolean stores 1 or 0, but reading accepts more: here 5 reads as true.
    void entierNonNulLuVrai()
    {
        EcrireEntierRegistre(QStringLiteral("Maximize"), 5);
        bool maximise = false;
        LireBooleenRegistre(QStringLiteral("Maximize"), maximise);
        QVERIFY(maximise);
    }

    void echecsAvales()
    {
        // The store's folder is a file: writes fail silently and reads keep the target.
        const QString bloc = m_dossier.filePath(QStringLiteral("bloc"));
        QFile fichier(bloc);
        QVERIFY(fichier.open(QIODevice::WriteOnly));
        // Opening for writing created the file, so "bloc" now exists as a plain file and
        // "bloc/registre.json" cannot be created beneath it.
        fichier.close();
        StockRegistre::definirCheminParDefaut(bloc + QStringLiteral("/registre.json"));
        EcrireEntierRegistre(QStringLiteral("Left"), 3);
        int gauche = 9;
        LireEntierRegistre(QStringLiteral("Left"), gauche);
        QCOMPARE(gauche, 9);
    }

    void cleanupTestCase() { StockRegistre::definirCheminParDefaut({}); }
};

QTEST_GUILESS_MAIN(tst_BaseRegistreAppli)
#include "tst_BaseRegistreAppli.moc"
