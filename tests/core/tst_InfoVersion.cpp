/*
 * Checks how versions of four numbers are compared, formatted and parsed, and where InfoVersion
 * finds the version of a program. The first tests use the static functions on fixed values. The
 * later ones build an object on a program path and call LireVersion(), whose result the accessors
 * and EstAnterieureA() then reflect. A versions.ini next to the program supplies the number; the
 * running test program is expected to report EMAIL_VERSION.
 */
#include "core/InfoVersion.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_InfoVersion : public QObject
{
    Q_OBJECT

private:
    // One folder serves the whole class, so files written by one test are still there for the
    // next. The name absent must never be written.
    QTemporaryDir m_dossier;

    // QVERIFY returns from this helper alone: a failed open marks the test as failed, but the
    // caller carries on.
    void ecrire(const QString& nom, const QByteArray& contenu)
    {
        QFile fichier(m_dossier.filePath(nom));
        QVERIFY(fichier.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The bytes reach the disk when fichier is destroyed at the end of the function, before
        // the caller reads them.
        fichier.write(contenu);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dossier.isValid()); }

    void estAnterieure_data()
    {
        QTest::addColumn<InfoVersion::Numeros>("version");
        QTest::addColumn<InfoVersion::Numeros>("reference");
        QTest::addColumn<bool>("anterieure");
        // The numbers run from most to least significant: major, minor, revision, build.
        const InfoVersion::Numeros v{4, 40, 0, 13};
        QTest::newRow("older build") << v << InfoVersion::Numeros{4, 40, 0, 14} << true;
        QTest::newRow("older minor") << v << InfoVersion::Numeros{4, 41, 0, 0} << true;
        QTest::newRow("equal") << v << v << false;
        // The first number that differs decides: 40 against 39 settles it, and the build 99
        // against 13 no longer counts.
        QTest::newRow("newer minor, lower build") << v << InfoVersion::Numeros{4, 39, 9, 99} << false;
        QTest::newRow("older release") << v << InfoVersion::Numeros{4, 40, 1, 0} << true;
        QTest::newRow("newer major") << InfoVersion::Numeros{5, 0, 0, 0}
                                     << InfoVersion::Numeros{4, 99, 99, 99} << false;
        QTest::newRow("none read vs 0.0.0.1")
            << InfoVersion::Numeros{} << InfoVersion::Numeros{0, 0, 0, 1} << true;
        // The comparison is strict, so equal versions are not older, even when both are all zero.
        QTest::newRow("none read vs 0.0.0.0") << InfoVersion::Numeros{} << InfoVersion::Numeros{} << false;
    }

    void estAnterieure()
    {
        QFETCH(InfoVersion::Numeros, version);
        QFETCH(InfoVersion::Numeros, reference);
        QFETCH(bool, anterieure);
        QCOMPARE(InfoVersion::EstAnterieure(version, reference), anterieure);
    }

    void texte_data()
    {
        QTest::addColumn<InfoVersion::Numeros>("version");
        QTest::addColumn<QString>("texte");
        QTest::newRow("release left out")
            << InfoVersion::Numeros{2, 0, 0, 4} << QStringLiteral("2.0 build 4");
        // The third number never shows in the text, even when it is not zero: the 7 is dropped.
        QTest::newRow("all set") << InfoVersion::Numeros{4, 40, 7, 13} << QStringLiteral("4.40 build 13");
    }

    void texte()
    {
        QFETCH(InfoVersion::Numeros, version);
        QFETCH(QString, texte);
        QCOMPARE(InfoVersion::FormaterTexte(version), texte);
    }

    void analyse_data()
    {
        QTest::addColumn<QString>("texte");
        QTest::addColumn<bool>("valide");
        QTest::addColumn<InfoVersion::Numeros>("numeros");
        QTest::newRow("four") << QStringLiteral("4.40.0.13") << true << InfoVersion::Numeros{4, 40, 0, 13};
        // Missing numbers at the end count as zero, but more than four are refused.
        QTest::newRow("three") << QStringLiteral("1.2.3") << true << InfoVersion::Numeros{1, 2, 3, 0};
        QTest::newRow("blanks") << QStringLiteral(" 1.0 ") << true << InfoVersion::Numeros{1, 0, 0, 0};
        QTest::newRow("five") << QStringLiteral("1.2.3.4.5") << false << InfoVersion::Numeros{};
        QTest::newRow("letters") << QStringLiteral("1.x") << false << InfoVersion::Numeros{};
        // An empty piece makes the whole text invalid; it is not read as zero.
        QTest::newRow("empty piece") << QStringLiteral("1..2") << false << InfoVersion::Numeros{};
        // Only digits are accepted, although QString::toInt would take a sign.
        QTest::newRow("sign") << QStringLiteral("-1.0") << false << InfoVersion::Numeros{};
    }

    void analyse()
    {
        QFETCH(QString, texte);
        QFETCH(bool, valide);
        QFETCH(InfoVersion::Numeros, numeros);
        // Starting from nines shows that missing numbers are really set to zero: 1.2.3 must give
        // 1, 2, 3, 0 and not leave a 9 at the end.
        InfoVersion::Numeros lu{9, 9, 9, 9};
        QCOMPARE(InfoVersion::AnalyserVersion(texte, lu), valide);
        // After a refusal the content of lu is left open, so callers must not use it.
        if (valide)
            QCOMPARE(lu, numeros);
    }

    void versionDuManifeste()
    {
        // Neither program file contains a version, so the number can come only from versions.ini.
        ecrire(QStringLiteral("cvlClientDesktop"), "binary");
        ecrire(QStringLiteral("sansVersion"), "binary");
        // The key is in lower case while the file name has capitals: names are matched without
        // regard to case. The email line must not be taken by mistake.
        ecrire(QStringLiteral("versions.ini"),
               "[Versions]\r\nemail=1.0.0.0\r\ncvlclientdesktop=4.40.0.13\r\n");
        InfoVersion client(m_dossier.filePath(QStringLiteral("cvlClientDesktop")));
        QVERIFY(client.LireVersion());
        QCOMPARE(client.majeur(), 4);
        QCOMPARE(client.mineur(), 40);
        QCOMPARE(client.revision(), 0);
        QCOMPARE(client.construction(), 13);
        QCOMPARE(client.texteVersion(), QStringLiteral("4.40 build 13"));
        QVERIFY(client.EstAnterieureA(4, 40, 0, 14));
        QVERIFY(!client.EstAnterieureA(4, 40, 0, 13));

        // A manifest exists here but doesn't list this program, and that alone makes the read
        // fail.
        InfoVersion sans(m_dossier.filePath(QStringLiteral("sansVersion")));
        QVERIFY(!sans.LireVersion());
        QCOMPARE(sans.majeur(), 0);
        QVERIFY(sans.texteVersion().isEmpty());
        // After a failed read the numbers stay zero, so the program counts as older than any
        // version above 0.0.0.0.
        QVERIFY(sans.EstAnterieureA(0, 0, 0, 1));
    }

    void fichierAbsent()
    {
        InfoVersion absent(m_dossier.filePath(QStringLiteral("absent")));
        QVERIFY(!absent.LireVersion());
        QVERIFY(absent.texteVersion().isEmpty());
        // A program that isn't there counts as older too, just like one without a version.
        QVERIFY(absent.EstAnterieureA(1, 0, 0, 0));
    }

    void programmeCourantSansManifeste()
    {
        InfoVersion programme(QCoreApplication::applicationFilePath());
        QVERIFY(programme.LireVersion());
        InfoVersion::Numeros attendu{};
        // EMAIL_VERSION must be a string literal for QStringLiteral, and a valid version, or the
        // test stops here.
        QVERIFY(InfoVersion::AnalyserVersion(QStringLiteral(EMAIL_VERSION), attendu));
        QCOMPARE(programme.majeur(), attendu[0]);
        // Index 3 is the build, the last of the four numbers.
        QCOMPARE(programme.construction(), attendu[3]);
    }
};

QTEST_GUILESS_MAIN(tst_InfoVersion)
#include "tst_InfoVersion.moc"
