/*
 * Checks FormaterChaine, a printf-like formatter fed with a list of arguments, against expected
 * texts and against calls it must refuse with std::invalid_argument. Both data functions store
 * closures instead of formats and arguments, so the call itself runs later, inside the test
 * function. There the accepted calls run under a French default locale, and the refused ones
 * inside the exception check.
 */
#include "database/FormatChaine.h"

#include <QLocale>
#include <QTest>

#include <functional>

class tst_FormatChaine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formater_data();
    void formater();
    void refuser_data();
    void refuser();
};

using Formateur = std::function<QString()>;
// Lets QVariant carry the closure, as a test data column of this type needs.
Q_DECLARE_METATYPE(Formateur)

void tst_FormatChaine::formater_data()
{
    QTest::addColumn<Formateur>("formateur");
    QTest::addColumn<QString>("attendu");
    // Taking f as a Formateur turns each lambda into the column's type before it is streamed. The
    // expected text is decoded as UTF-8, which the "é€" row depends on.
    const auto ligne = [](const char* nom, Formateur f, const char* attendu) {
        QTest::newRow(nom) << f << QString::fromUtf8(attendu);
    };
    ligne(
        "plain", [] { return FormaterChaine(QStringLiteral("select 1"), {}); }, "select 1");
    ligne(
        "percent", [] { return FormaterChaine(QStringLiteral("100%% [a]"), {}); }, "100% [a]");
    ligne(
        "text and integer",
        [] {
            return FormaterChaine(QStringLiteral("select * from [%s] where [k] = %d"), {"Messages", -12});
        },
        "select * from [Messages] where [k] = -12");
    ligne(
        "QString non-ASCII", [] { return FormaterChaine(QStringLiteral("%s"), {QStringLiteral("é€")}); },
        "é€");
    ligne(
        "unsigned and long",
        [] {
            return FormaterChaine(QStringLiteral("%u %ld %I64d"), {7u, 8L, 9LL});
        },
        "7 8 9");
    // 10 is a in hexadecimal, filled with zeros to four digits: 000a.
    ligne(
        "hex",
        [] {
            return FormaterChaine(QStringLiteral("%x %X %04x"), {255, 255, 10});
        },
        "ff FF 000a");
    // The sign counts in the width: -42 in %05d gives -0042, five characters in all.
    ligne(
        "width",
        [] {
            return FormaterChaine(QStringLiteral("[%5d][%-4s][%05d]"), {42, "ab", -42});
        },
        "[   42][ab  ][-0042]");
    ligne(
        "reals",
        [] {
            return FormaterChaine(QStringLiteral("%f %.2f %g %.0f"), {1.5, 2.0 / 3, 0.25, 2.75});
        },
        "1.500000 0.67 0.25 3");
    ligne(
        "integer for a real", [] { return FormaterChaine(QStringLiteral("%.1f"), {3}); }, "3.0");
    ligne(
        "number for %s",
        [] {
            return FormaterChaine(QStringLiteral("%s/%s"), {5, 1.25});
        },
        "5/1.25");
    ligne(
        "precision cuts a text", [] { return FormaterChaine(QStringLiteral("%.3s"), {"abcdef"}); }, "abc");
    ligne(
        "character",
        [] {
            return FormaterChaine(QStringLiteral("%c%c"), {65, "z"});
        },
        "Az");
}

void tst_FormatChaine::formater()
{
    QFETCH(Formateur, formateur);
    QFETCH(QString, attendu);
    // A default-built QLocale copies the current default, kept here for putting back. French
    // writes a decimal comma, so a formatter that followed the default locale would give 1,500000
    // and fail the "reals" row. The old locale returns before QCOMPARE, which leaves the function
    // on a mismatch.
    const QLocale avant;
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    const QString obtenu = formateur();
    QLocale::setDefault(avant);
    QCOMPARE(obtenu, attendu);
}

void tst_FormatChaine::refuser_data()
{
    QTest::addColumn<Formateur>("formateur");
    QTest::newRow("too few") << Formateur([] { return FormaterChaine(QStringLiteral("%s %d"), {"a"}); });
    QTest::newRow("too many") << Formateur([] { return FormaterChaine(QStringLiteral("%s"), {"a", "b"}); });
    // Refusal goes by type, not by value: "1" holds digits and the 1.0 of the next row is whole,
    // yet %d takes neither. The reverse is allowed: formater_data passes the integer 3 to %.1f.
    QTest::newRow("text for an integer")
        << Formateur([] { return FormaterChaine(QStringLiteral("%d"), {"1"}); });
    QTest::newRow("real for an integer")
        << Formateur([] { return FormaterChaine(QStringLiteral("%d"), {1.0}); });
    QTest::newRow("text for a real") << Formateur([] { return FormaterChaine(QStringLiteral("%f"), {"1"}); });
    QTest::newRow("unknown directive") << Formateur([] { return FormaterChaine(QStringLiteral("%q"), {1}); });
    QTest::newRow("lone percent") << Formateur([] { return FormaterChaine(QStringLiteral("50%"), {}); });
    QTest::newRow("long text for %c")
        << Formateur([] { return FormaterChaine(QStringLiteral("%c"), {"ab"}); });
}

void tst_FormatChaine::refuser()
{
    QFETCH(Formateur, formateur);
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, formateur());
}

QTEST_GUILESS_MAIN(tst_FormatChaine)
#include "tst_FormatChaine.moc"
