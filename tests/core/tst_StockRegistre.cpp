/*
 * Exercises a settings store that keeps named 32-bit integers and texts in a JSON file. Names
 * match whatever their case, a value reads back only as the type it was written with, and failed
 * writes return false with a reason in erreur(). Most tests take a fresh path from nouveauChemin()
 * inside one shared temporary folder. The subfolder in that path does not exist yet, so the store
 * has to create it, and a test that plants its own file creates it first. Separate store objects
 * on one file stand for separate processes.
 */
#include "core/StockRegistre.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/stat.h>

#include <memory>
#include <vector>

class tst_StockRegistre : public QObject
{
    Q_OBJECT

private:
    // Returns the nine permission bits, or -1 when the file cannot be examined, so that a missing
    // file never matches an expected mode.
    static int mode(const QString& chemin)
    {
        struct stat etat
        {
        };
        return ::stat(QFile::encodeName(chemin).constData(), &etat) == 0 ? int(etat.st_mode & 0777) : -1;
    }

    QTemporaryDir m_dossier;
    // Raised on each call, giving r1, r2 and so on, so that no test or data row finds values left
    // by another.
    int m_numero = 0;

    QString nouveauChemin()
    {
        return m_dossier.filePath(QStringLiteral("r%1/registre.json").arg(++m_numero));
    }

private Q_SLOTS:
    // Qt Test runs this first and skips the other tests if it fails, as they need the folder.
    void initTestCase() { QVERIFY(m_dossier.isValid()); }

    void cheminParDefautSousLaConfigurationXdg()
    {
        // The variable is kept so that it can be put back at the end, as the other tests run in
        // the same process.
        const QByteArray ancien = qgetenv("EMAIL_REGISTRY_FILE");
        qunsetenv("EMAIL_REGISTRY_FILE");
        // Only the end of the path is compared, since the configuration folder before it depends
        // on the user and the machine.
        QVERIFY(
            StockRegistre::cheminParDefaut().endsWith(QStringLiteral("/Dorvique/Corvanel/registre.json")));
        qputenv("EMAIL_REGISTRY_FILE", "/tmp/ailleurs.json");
        QCOMPARE(StockRegistre::cheminParDefaut(), QStringLiteral("/tmp/ailleurs.json"));
        // A path set by the program wins over the environment variable, which wins over the
        // configuration folder. The setting is static, so it is cleared again below, and the
        // variable's path comes back.
        StockRegistre::definirCheminParDefaut(QStringLiteral("/tmp/impose.json"));
        QCOMPARE(StockRegistre::cheminParDefaut(), QStringLiteral("/tmp/impose.json"));
        StockRegistre::definirCheminParDefaut({});
        QCOMPARE(StockRegistre::cheminParDefaut(), QStringLiteral("/tmp/ailleurs.json"));
        // Null means the variable was not set, which differs from set but empty; each case is
        // restored as it was.
        if (ancien.isNull())
            qunsetenv("EMAIL_REGISTRY_FILE");
        else
            qputenv("EMAIL_REGISTRY_FILE", ancien);
    }

    void entiersEtTextes_data()
    {
        QTest::addColumn<qint32>("entier");
        QTest::newRow("zero") << 0;
        QTest::newRow("negative") << -1;
        QTest::newRow("min") << std::numeric_limits<qint32>::min();
        QTest::newRow("max") << std::numeric_limits<qint32>::max();
    }

    void entiersEtTextes()
    {
        QFETCH(qint32, entier);
        const QString chemin = nouveauChemin();
        StockRegistre stock(chemin);
        // A value not yet written reads as an empty optional, which keeps it apart from the stored
        // 0 of the first row.
        QVERIFY(!stock.lireEntier(QStringLiteral("IdMsg")));
        QVERIFY2(stock.ecrireEntier(QStringLiteral("IdMsg"), entier), qPrintable(stock.erreur()));
        QVERIFY(stock.ecrireTexte(QStringLiteral("Nom"), QStringLiteral("caf\u00e9 \u20ac")));
        // Another object on the same file (another process) sees the values.
        StockRegistre autre(chemin);
        // Written as "IdMsg" and read as "idmsg": the case of a name does not count, even for
        // another object.
        QCOMPARE(autre.lireEntier(QStringLiteral("idmsg")), std::optional<qint32>(entier));
        QCOMPARE(autre.lireTexte(QStringLiteral("NOM")),
                 std::optional<QString>(QStringLiteral("caf\u00e9 \u20ac")));
    }

    void typeAutreNeSeLitPas()
    {
        // No conversion takes place: the text "12" is not read as an integer, nor the integer 5 as
        // a text.
        StockRegistre stock(nouveauChemin());
        QVERIFY(stock.ecrireTexte(QStringLiteral("IdMsg"), QStringLiteral("12")));
        QVERIFY(!stock.lireEntier(QStringLiteral("IdMsg")));
        QVERIFY(stock.ecrireEntier(QStringLiteral("Top"), 5));
        QVERIFY(!stock.lireTexte(QStringLiteral("Top")));
    }

    void nombresHorsEntier32NeSeLisentPas_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("fraction") << QByteArray(R"({"n": 1.5})");
        // 4294967296 is 2 to the power 32; cut down to 32 bits it would pass for 0.
        QTest::newRow("too large") << QByteArray(R"({"n": 4294967296})");
        QTest::newRow("boolean") << QByteArray(R"({"n": true})");
    }

    void nombresHorsEntier32NeSeLisentPas()
    {
        QFETCH(QByteArray, json);
        const QString chemin = nouveauChemin();
        // QFile does not create missing folders, and the store has written nothing here yet.
        QVERIFY(QDir().mkpath(QFileInfo(chemin).absolutePath()));
        QFile fichier(chemin);
        QVERIFY(fichier.open(QIODevice::WriteOnly));
        fichier.write(json);
        // Closing flushes the bytes, so the store reads the whole text.
        fichier.close();
        QVERIFY(!StockRegistre(chemin).lireEntier(QStringLiteral("n")));
    }

    void reecritureGardeLaGraphieEtLesAutresValeurs()
    {
        const QString chemin = nouveauChemin();
        StockRegistre stock(chemin);
        QVERIFY(stock.ecrireEntier(QStringLiteral("Maximize"), 1));
        QVERIFY(stock.ecrireEntier(QStringLiteral("Width"), 800));
        // The other spelling updates the existing entry instead of adding a second one. In the
        // file the name stays "Maximize", as first written, and Width keeps its 800.
        QVERIFY(stock.ecrireEntier(QStringLiteral("MAXIMIZE"), 0));
        QCOMPARE(stock.lireEntier(QStringLiteral("Maximize")), std::optional<qint32>(0));
        QCOMPARE(stock.lireEntier(QStringLiteral("Width")), std::optional<qint32>(800));
        QFile fichier(chemin);
        QVERIFY(fichier.open(QIODevice::ReadOnly));
        const QByteArray contenu = fichier.readAll();
        QVERIFY(contenu.contains("\"Maximize\""));
        QVERIFY(!contenu.contains("MAXIMIZE"));
        QVERIFY(stock.supprimer(QStringLiteral("maximize")));
        QVERIFY(!stock.lireEntier(QStringLiteral("Maximize")));
        // Removing a name that is not there counts as success.
        QVERIFY(stock.supprimer(QStringLiteral("absent")));
    }

    void fichierPrive()
    {
        const QString chemin = nouveauChemin();
        StockRegistre stock(chemin);
        QVERIFY(stock.ecrireEntier(QStringLiteral("Width"), 800));
        // 0600 lets the owner read and write and gives nobody else access.
        QCOMPARE(mode(chemin), 0600);
        // Rewritten, still private.
        QVERIFY(stock.ecrireEntier(QStringLiteral("Height"), 600));
        QCOMPARE(mode(chemin), 0600);
    }

    void fichierEtrangerJamaisEcrase()
    {
        const QString chemin = nouveauChemin();
        QVERIFY(QDir().mkpath(QFileInfo(chemin).absolutePath()));
        QFile fichier(chemin);
        QVERIFY(fichier.open(QIODevice::WriteOnly));
        fichier.write("not json");
        fichier.close();
        StockRegistre stock(chemin);
        // Content that is not JSON reads as having no values, but a write must fail rather than
        // replace it: the bytes are compared at the end.
        QVERIFY(!stock.lireEntier(QStringLiteral("IdMsg")));
        QVERIFY(!stock.ecrireEntier(QStringLiteral("IdMsg"), 3));
        QVERIFY(stock.erreur().contains(QStringLiteral("not a settings file")));
        QVERIFY(fichier.open(QIODevice::ReadOnly));
        QCOMPARE(fichier.readAll(), QByteArray("not json"));
    }

    // Six threads write 15 values each to one file, with a new store object per write. A write
    // that saved an outdated copy would drop a value another thread had just added, so all 90 are
    // read back.
    void ecrituresSimultaneesSansPerte()
    {
        const QString chemin = nouveauChemin();
        std::vector<std::unique_ptr<QThread>> fils;
        for (int f = 0; f < 6; ++f) {
            fils.emplace_back(QThread::create([chemin, f] {
                for (int i = 0; i < 15; ++i)
                    StockRegistre(chemin).ecrireEntier(QStringLiteral("v%1_%2").arg(f).arg(i), f * 100 + i);
            }));
            fils.back()->start();
        }
        // The threads must have finished before the file is checked; each gets up to 30 seconds.
        for (auto& fil : fils)
            QVERIFY(fil->wait(30000));
        StockRegistre stock(chemin);
        for (int f = 0; f < 6; ++f) {
            for (int i = 0; i < 15; ++i)
                QCOMPARE(stock.lireEntier(QStringLiteral("v%1_%2").arg(f).arg(i)),
                         std::optional<qint32>(f * 100 + i));
        }
    }

    void ecritureImpossibleSignalee()
    {
        // A file in place of the folder: the store cannot be created, even by root.
        const QString bloc = m_dossier.filePath(QStringLiteral("bloc"));
        QFile fichier(bloc);
        QVERIFY(fichier.open(QIODevice::WriteOnly));
        fichier.close();
        StockRegistre stock(bloc + QStringLiteral("/registre.json"));
        QVERIFY(!stock.ecrireEntier(QStringLiteral("IdMsg"), 3));
        QVERIFY(!stock.erreur().isEmpty());
        QVERIFY(!stock.ecrireEntier(QStringLiteral("  "), 3));
    }
};

QTEST_GUILESS_MAIN(tst_StockRegistre)
#include "tst_StockRegistre.moc"
