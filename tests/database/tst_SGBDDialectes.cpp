/*
 * Checks how the Access, MySQL, SQL Server and SQLite classes turn SQL written with bracketed
 * names into their own dialect, format values as literals, drop indexes, run script files and
 * report refused connections. Most tests take a kind code from their data rows and turn it into an
 * object without a connection. Where statements would be executed, the object is a capturing
 * subclass that translates each statement and then records or refuses it, so expectations are
 * written in the translated form. Tests that change the default locale restore it before
 * comparing, because a failed QCOMPARE leaves the function at once.
 */
#include "core/BoiteMessageScriptee.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/ParamConnectionSGBD.h"
#include "database/SGBDAccess.h"
#include "database/SGBDMySQL.h"
#include "database/SGBDSQLServer.h"
#include "database/SGBDSQLite.h"
#include "support/SGBDSansConnexion.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

// Records the statements instead of running them; a statement holding the text of echec fails.
template <typename Base> class Capteur : public Base
{
public:
    // Translated statements in the order they were accepted. A refused statement leaves no trace
    // here.
    QStringList instructions;
    // Looked for in the translated text, with case respected. The script test puts the default
    // word in its file, while the SQL Server index test sets its own text to choose which
    // statement fails.
    QString echec = QStringLiteral("ECHEC");
    int ExecuterRequeteConnexion(const QSqlDatabase&, const QString& sql) override
    {
        // The explicit this-> is required because TraduireSQL belongs to a base class that depends
        // on the template parameter.
        const QString traduit = this->TraduireSQL(sql);
        if (traduit.contains(echec))
            throw ErreurBaseDeDonnees(QStringLiteral("refused"), traduit);
        instructions << traduit;
        // A fixed count of affected rows, so a caller that adds up results can be checked: four
        // accepted statements give 8.
        return 2;
    }
    // Passes through the same capture. The connection is an empty QSqlDatabase, which the capture
    // ignores.
    int ExecuterRequete(const QString& sql) override { return ExecuterRequeteConnexion(QSqlDatabase(), sql); }
};

// Hands back the recorded list through the second parameter, because the returned base pointer no
// longer gives access to it. The list lives inside the returned object, so the pointer is valid
// only as long as that object.
std::unique_ptr<SGBDDbExpress> CreerCapteur(int code, QStringList*& instructions)
{
    switch (code) {
    case SGBD::CodeAccess: {
        auto c = std::make_unique<Capteur<SGBDAccess>>();
        // The object is on the heap and returning the unique_ptr does not move it, so the address
        // taken here stays right.
        instructions = &c->instructions;
        return c;
    }
    case SGBD::CodeMySQL: {
        auto c = std::make_unique<Capteur<SGBDMySQL>>();
        instructions = &c->instructions;
        return c;
    }
    case SGBD::CodeSQLServer: {
        auto c = std::make_unique<Capteur<SGBDSQLServer>>();
        instructions = &c->instructions;
        return c;
    }
    default: {
        auto c = std::make_unique<Capteur<SGBDSQLite>>();
        instructions = &c->instructions;
        return c;
    }
    }
}

// The type is set apart from the value, so a null QVariant gives a field that is null but still
// typed. The formatting rules for nulls depend on that type.
QSqlField ChampDe(QMetaType::Type type, const QVariant& valeur)
{
    QSqlField champ(QStringLiteral("c"), QMetaType(type));
    champ.setValue(valeur);
    return champ;
}

} // namespace

class tst_SGBDDialectes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void traduireSQL_data();
    void traduireSQL();
    void formaterTexteSQL_data();
    void formaterTexteSQL();
    void formaterTexteSQLDepuisC();
    void formaterReelSQL_data();
    void formaterReelSQL();
    void constantesDuGenre_data();
    void constantesDuGenre();
    void formaterDates_data();
    void formaterDates();
    void formaterIdentifiantSQL_data();
    void formaterIdentifiantSQL();
    void formaterValeurChampSQL_data();
    void formaterValeurChampSQL();
    void lireEtEcrireBooleen();
    void supprimerIndex_data();
    void supprimerIndex();
    void supprimerIndexSQLServerIgnoreLaContrainte();
    void script_data();
    void script();
    void scriptAbsent();
    void formatsRefusentLesArgumentsFaux();
    void obtenirCodeSGBD_data();
    void obtenirCodeSGBD();
    void nomsEtExtensions();
    void testerConnexion_data();
    void testerConnexion();
    void testerConnexionSQLServerInjoignable();
    void chaineConnexionOdbc();
    void accessRefuseDeSeConnecter();
};

void tst_SGBDDialectes::traduireSQL_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("attendu");

    // Holds two bracketed names and one bracket inside a quoted text. A right translation changes
    // the names and leaves 'a [b]' alone.
    const QString requete =
        QStringLiteral("select * from [Messages] where [Indice Message] = 3 and Titre = 'a [b]'");
    QTest::newRow("mysql names and text")
        << int(SGBD::CodeMySQL) << requete
        << QStringLiteral("select * from `Messages` where `Indice Message` = 3 "
                          "and Titre = 'a [b]'");
    QTest::newRow("sqlite names and text")
        << int(SGBD::CodeSQLite) << requete
        << QStringLiteral("select * from \"Messages\" where \"Indice Message\" = 3 and Titre = 'a [b]'");
    // SQL Server and Access use brackets for names themselves, so nothing is rewritten.
    QTest::newRow("sqlserver unchanged") << int(SGBD::CodeSQLServer) << requete << requete;
    QTest::newRow("access unchanged") << int(SGBD::CodeAccess) << requete << requete;

    // The bracket passed over opens no name, so the "]" after it closes none and stays.
    QTest::newRow("sqlite colon passes the bracket over")
        << int(SGBD::CodeSQLite) << QStringLiteral("[a]:[b]") << QStringLiteral("\"a\":[b]");
    // In SQLite the character after a colon is skipped. Here that is the opening quote, so the
    // quote after b is taken for the start of a text that runs to the end, and [c] stays inside
    // it.
    QTest::newRow("sqlite colon passes the quote over")
        << int(SGBD::CodeSQLite) << QStringLiteral("x:'b' and [c]") << QStringLiteral("x:'b' and [c]");
    // MySQL has no such skip: 'b' is read as a complete text and [c] is translated as a name.
    QTest::newRow("mysql colon examines everything")
        << int(SGBD::CodeMySQL) << QStringLiteral("x:'b' and [c]") << QStringLiteral("x:'b' and `c`");
    QTest::newRow("access keeps colons and brackets")
        << int(SGBD::CodeAccess) << QStringLiteral("[a]:[b]") << QStringLiteral("[a]:[b]");

    // The doubled quote does not end the text, so [x] is still inside it, while [t] after the real
    // closing quote is a name.
    QTest::newRow("mysql doubled quote stays in the text")
        << int(SGBD::CodeMySQL) << QStringLiteral("select 'it''s [x]' from [t]")
        << QStringLiteral("select 'it''s [x]' from `t`");
    QTest::newRow("sqlite doubled quote stays in the text")
        << int(SGBD::CodeSQLite) << QStringLiteral("select 'it''s [x]' from [t]")
        << QStringLiteral("select 'it''s [x]' from \"t\"");
    // A quote inside a name must not open a text. If it did, texts and names would swap from there
    // on, and [w] would be translated instead of [t].
    QTest::newRow("mysql quote inside a name")
        << int(SGBD::CodeMySQL) << QStringLiteral("select [O'Brien], 'v [w]' from [t]")
        << QStringLiteral("select `O'Brien`, 'v [w]' from `t`");
    QTest::newRow("sqlite quote inside a name")
        << int(SGBD::CodeSQLite) << QStringLiteral("update [t] set [l'x] = 'a' where [k] = 1")
        << QStringLiteral("update \"t\" set \"l'x\" = 'a' where \"k\" = 1");
    // The same care is needed for a name already in the dialect's own quotes, or [y] would be
    // missed when a half-translated statement comes in.
    QTest::newRow("mysql quote inside a translated name")
        << int(SGBD::CodeMySQL) << QStringLiteral("select `l'x`, [y] from t")
        << QStringLiteral("select `l'x`, `y` from t");
    QTest::newRow("sqlite quote inside a translated name")
        << int(SGBD::CodeSQLite) << QStringLiteral("select \"l'x\", [y] from t")
        << QStringLiteral("select \"l'x\", \"y\" from t");
    // The colon's effect does not apply inside a name, otherwise the character after it would be
    // passed over.
    QTest::newRow("sqlite colon inside a name")
        << int(SGBD::CodeSQLite) << QStringLiteral("[a:b] = 1") << QStringLiteral("\"a:b\" = 1");

    // For Access, IFF followed by a space and a parenthesis becomes IIF. The quoted one and the
    // lower-case one stay as written.
    QTest::newRow("access IFF becomes IIF even quoted")
        << int(SGBD::CodeAccess) << QStringLiteral("select IFF (a, 1, 0), 'IFF (' , iff (b) from t")
        << QStringLiteral("select IIF (a, 1, 0), 'IFF (' , iff (b) from t");
    // MySQL goes the other way, from IIF to IFF, and just for the upper-case form with a space
    // before the parenthesis: IIF(b) and iif (c) are unchanged.
    QTest::newRow("mysql IIF becomes IFF")
        << int(SGBD::CodeMySQL) << QStringLiteral("select IIF (a, 1, 0), IIF(b), iif (c) from [t]")
        << QStringLiteral("select IFF (a, 1, 0), IIF(b), iif (c) from `t`");
    QTest::newRow("sqlite leaves IIF") << int(SGBD::CodeSQLite) << QStringLiteral("select IIF (a, 1, 0)")
                                       << QStringLiteral("select IIF (a, 1, 0)");
    QTest::newRow("sqlserver leaves IFF")
        << int(SGBD::CodeSQLServer) << QStringLiteral("select IFF (a, 1, 0)")
        << QStringLiteral("select IFF (a, 1, 0)");
    // Double quotes do not protect their content for MySQL, so the brackets between them are still
    // translated.
    QTest::newRow("mysql double quotes do not count")
        << int(SGBD::CodeMySQL) << QStringLiteral("select \"[a]\" from [t]")
        << QStringLiteral("select \"`a`\" from `t`");
    QTest::newRow("empty") << int(SGBD::CodeSQLite) << QString() << QString();
    // The quote character inside the name is doubled, so that it does not end the name. The
    // bracket in the later text shows that the count of quotes is still right afterwards.
    QTest::newRow("sqlite quote in a name, bracket in a literal")
        << int(SGBD::CodeSQLite) << QStringLiteral("select [a\"b] from T where c = '[x]'")
        << QStringLiteral("select \"a\"\"b\" from T where c = '[x]'");
    QTest::newRow("mysql backquote in a name, bracket in a literal")
        << int(SGBD::CodeMySQL) << QStringLiteral("select [a`b] from T where c = '[x]'")
        << QStringLiteral("select `a``b` from T where c = '[x]'");
    // The double quote is not MySQL's name quote, so it is copied without doubling. Compare the
    // row above, where the backquote is doubled.
    QTest::newRow("mysql double quote in a name")
        << int(SGBD::CodeMySQL) << QStringLiteral("select [a\"b] from T where c = '[x]'")
        << QStringLiteral("select `a\"b` from T where c = '[x]'");
    QTest::newRow("mysql IIF in a literal stays")
        << int(SGBD::CodeMySQL) << QStringLiteral("update T set n = 'IIF (Ltd)' where IIF (a, 1, 0) = 1")
        << QStringLiteral("update T set n = 'IIF (Ltd)' where IFF (a, 1, 0) = 1");
    QTest::newRow("mysql IIF in a name stays")
        << int(SGBD::CodeMySQL) << QStringLiteral("select [IIF (x)] from T")
        << QStringLiteral("select `IIF (x)` from T");
    // The match must begin at the start of a word. Otherwise XIIF would become XIFF.
    QTest::newRow("mysql IIF inside a longer name stays")
        << int(SGBD::CodeMySQL) << QStringLiteral("select XIIF (a)") << QStringLiteral("select XIIF (a)");
    // Found by fuzz/fuzz_TraductionSQL: an unclosed name holding a NUL.
    const QString avecNul = QString::fromUtf8("[\0\x04\x88", 4);
    // The explicit length of 4 keeps the NUL, which would otherwise end the string. This is the
    // text after the bracket, expected to come through unchanged.
    const QString suite = avecNul.mid(1);
    // A name that is never closed gets its opening quote and nothing at the end. The NUL must not
    // cut the text short.
    QTest::newRow("fuzz: sqlite unclosed name with NUL") << int(SGBD::CodeSQLite) << avecNul << "\"" + suite;
    QTest::newRow("fuzz: mysql unclosed name with NUL") << int(SGBD::CodeMySQL) << avecNul << "`" + suite;
    QTest::newRow("fuzz: access unclosed name with NUL") << int(SGBD::CodeAccess) << avecNul << avecNul;
    QTest::newRow("fuzz: sqlserver unclosed name with NUL") << int(SGBD::CodeSQLServer) << avecNul << avecNul;
    // Found by fuzz/fuzz_TraductionSQL: a "]" that closes no name turned into a quote that opened one
    // on a second translation.
    for (const int code :
         {int(SGBD::CodeSQLite), int(SGBD::CodeMySQL), int(SGBD::CodeAccess), int(SGBD::CodeSQLServer)})
        QTest::addRow("fuzz: stray closing bracket, kind %d", code) << code << "]:`]"
                                                                    << "]:`]";
    QTest::newRow("access IFF in a literal stays")
        << int(SGBD::CodeAccess) << QStringLiteral("select 'IFF (Ltd)', IFF (a, 1, 0)")
        << QStringLiteral("select 'IFF (Ltd)', IIF (a, 1, 0)");
}

void tst_SGBDDialectes::traduireSQL()
{
    QFETCH(int, code);
    QFETCH(QString, sql);
    QFETCH(QString, attendu);
    const auto sgbd = SGBDSansConnexion(code);
    const QString traduit = sgbd->TraduireSQL(sql);
    QCOMPARE(traduit, attendu);
    // A second translation must change nothing, since an already translated statement may pass
    // through again. For example, "a":[b] stays as it is for SQLite, because the colon makes it
    // skip the bracket once more.
    QCOMPARE(sgbd->TraduireSQL(traduit), traduit);
}

void tst_SGBDDialectes::formaterTexteSQL_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QString>("attendu");

    // The codes of Access, MySQL, SQL Server and SQLite. Quotes, control characters and Unicode
    // follow the same rules in the four dialects; the backslash does not and is tested after the
    // loop.
    for (const int code : {0, 6, 11, 14}) {
        const QByteArray genre = QByteArray::number(code);
        QTest::newRow(genre + " O'K and line break")
            << code << QStringLiteral("O'K\n") << QStringLiteral("'O''K '");
        QTest::newRow(genre + " O'Brien")
            << code << QStringLiteral("O'Brien") << QStringLiteral("'O''Brien'");
        // Each control character becomes one space, so \r\n gives two, and so do the NUL and
        // character 31 at the end.
        QTest::newRow(genre + " controls")
            << code << QStringLiteral("a\tb\r\nc") + QChar(0) + QChar(31) << QStringLiteral("'a b  c  '");
        QTest::newRow(genre + " non-ASCII")
            << code << QStringLiteral("Zoë € 漢") << QStringLiteral("'Zoë € 漢'");
        // A null QString gives an empty text literal and not NULL.
        QTest::newRow(genre + " empty") << code << QString() << QStringLiteral("''");
        // A complete surrogate pair is kept. In the next row the halves stand alone or in the
        // wrong order, and each of the three becomes U+FFFD.
        QTest::newRow(genre + " pair kept")
            << code << QString::fromUtf8("a\xf0\x9f\x98\x80") << QString::fromUtf8("'a\xf0\x9f\x98\x80'");
        // Half a pair before the closing quote must not pair with it.
        QTest::newRow(genre + " half a pair")
            << code << QStringLiteral("a") + QChar(0xD83D) + QChar(u'b') + QChar(0xDE00) + QChar(0xD83D)
            << QStringLiteral("'a\uFFFDb\uFFFD\uFFFD'");
    }
    // MySQL reads the backslash as an escape, so a single one at the end would swallow the closing
    // quote. Doubling prevents that.
    QTest::newRow("mysql backslash doubled")
        << 6 << QStringLiteral("C:\\dir\\") << QStringLiteral("'C:\\\\dir\\\\'");
    // The backslash and the quote are doubled independently: \' becomes \\'', which keeps the rest
    // inside the literal.
    QTest::newRow("mysql backslash and quote")
        << 6 << QStringLiteral("\\'; drop table t; --") << QStringLiteral("'\\\\''; drop table t; --'");
    // Here the backslash is an ordinary character, and doubling it would change the stored path.
    QTest::newRow("sqlite backslash single")
        << 14 << QStringLiteral("C:\\dir\\") << QStringLiteral("'C:\\dir\\'");
    QTest::newRow("access backslash single") << 0 << QStringLiteral("a\\b") << QStringLiteral("'a\\b'");
    QTest::newRow("sqlserver backslash single") << 11 << QStringLiteral("a\\b") << QStringLiteral("'a\\b'");
}

void tst_SGBDDialectes::formaterTexteSQL()
{
    QFETCH(int, code);
    QFETCH(QString, texte);
    QFETCH(QString, attendu);
    QCOMPARE(SGBDSansConnexion(code)->FormaterTexteSQL(texte), attendu);
}

// The bytes are decoded first and then formatted like any other text, so MySQL still doubles the
// quote and the backslash. A null pointer gives an empty literal.
void tst_SGBDDialectes::formaterTexteSQLDepuisC()
{
    // 0x80 is the euro sign in Windows-1252.
    QCOMPARE(SGBDMySQL().FormaterTexteSQLDepuisC("\x80 l'a\\"), QStringLiteral("'€ l''a\\\\'"));
    QCOMPARE(SGBDSQLite().FormaterTexteSQLDepuisC(nullptr), QStringLiteral("''"));
}

void tst_SGBDDialectes::formaterReelSQL_data()
{
    QTest::addColumn<double>("valeur");
    QTest::addColumn<QString>("attendu");
    QTest::newRow("one and a half") << 1.5 << QStringLiteral("1.5");
    QTest::newRow("negative") << -2.25 << QStringLiteral("-2.25");
    QTest::newRow("integer") << 42.0 << QStringLiteral("42");
    // The sum is really 0.30000000000000004. Fifteen significant digits round it to 0.3.
    QTest::newRow("sum shown short") << (0.1 + 0.2) << QStringLiteral("0.3");
    QTest::newRow("large") << 1e20 << QStringLiteral("1e+20");
    QTest::newRow("small") << 1.25e-7 << QStringLiteral("1.25e-07");
    // The value has 18 digits. Fifteen are kept, with the last one rounded up from 5 to 6, and the
    // exponent form takes over.
    QTest::newRow("15 digits") << 123456789012345678.0 << QStringLiteral("1.23456789012346e+17");
    QTest::newRow("thousands") << 1234567.5 << QStringLiteral("1234567.5");
    // NaN and infinity have no number literal here, so they are written as NULL.
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << QStringLiteral("NULL");
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << QStringLiteral("NULL");
}

void tst_SGBDDialectes::formaterReelSQL()
{
    QFETCH(double, valeur);
    QFETCH(QString, attendu);
    const QLocale avant;
    // French writes the decimal separator as a comma, which in SQL would split the number into two
    // values. The result must keep the point whatever the default locale.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    const QString obtenu = SGBDMySQL().FormaterReelSQL(valeur);
    const QString obtenuSQLite = SGBDSQLite().FormaterReelSQL(valeur);
    // Restored before the comparisons, so a failure here cannot leave the French locale to the
    // tests that follow.
    QLocale::setDefault(avant);
    QCOMPARE(obtenu, attendu);
    QCOMPARE(obtenuSQLite, attendu);
}

void tst_SGBDDialectes::constantesDuGenre_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("vrai");
    QTest::addColumn<int>("valeurVrai");
    QTest::addColumn<bool>("multiUtilisateur");
    // Access and SQLite write true as -1 and are single-user, while MySQL and SQL Server write 1
    // and are multi-user.
    QTest::newRow("access") << 0 << "-1" << -1 << false;
    QTest::newRow("mysql") << 6 << "1" << 1 << true;
    QTest::newRow("sqlserver") << 11 << "1" << 1 << true;
    QTest::newRow("sqlite") << 14 << "-1" << -1 << false;
}

void tst_SGBDDialectes::constantesDuGenre()
{
    QFETCH(int, code);
    QFETCH(QString, vrai);
    QFETCH(int, valeurVrai);
    QFETCH(bool, multiUtilisateur);
    const auto sgbd = SGBDSansConnexion(code);
    QCOMPARE(sgbd->CodeSGBD(), code);
    QCOMPARE(sgbd->FormaterBooleenSQL(true), vrai);
    QCOMPARE(sgbd->FormaterBooleenSQL(false), QStringLiteral("0"));
    QCOMPARE(sgbd->ValeurVrai(), valeurVrai);
    QCOMPARE(sgbd->ValeurFaux(), 0);
    QCOMPARE(sgbd->MultiUtilisateur(), multiUtilisateur);
    // The check-box texts are "1" and "0" for the four kinds, even where true is stored as -1, so
    // they must not be mixed up with FormaterBooleenSQL.
    QCOMPARE(sgbd->TexteCoche(), QStringLiteral("1"));
    QCOMPARE(sgbd->TexteNonCoche(), QStringLiteral("0"));
    QCOMPARE(sgbd->FormaterNullSQL(), QStringLiteral("NULL"));
}

void tst_SGBDDialectes::formaterDates_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("dateHeure");
    // 4 March is chosen so that a swap of day and month shows: Access expects the month first,
    // between # signs. SQL Server takes the date as plain digits, the other two the ISO form.
    QTest::newRow("access") << 0 << "#03/04/2025#"
                            << "#03/04/2025 17:05:09#";
    QTest::newRow("mysql") << 6 << "'2025-03-04'"
                           << "'2025-03-04 17:05:09'";
    QTest::newRow("sqlserver") << 11 << "'20250304'"
                               << "'20250304 17:05:09'";
    QTest::newRow("sqlite") << 14 << "'2025-03-04'"
                            << "'2025-03-04 17:05:09'";
}

void tst_SGBDDialectes::formaterDates()
{
    QFETCH(int, code);
    QFETCH(QString, date);
    QFETCH(QString, dateHeure);
    const auto sgbd = SGBDSansConnexion(code);
    const QLocale avant;
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    const QString obtenuDate = sgbd->FormaterDateSQL(QDate(2025, 3, 4));
    // The 750 milliseconds are dropped, not rounded up, so the seconds stay at 09.
    const QString obtenuDateHeure =
        sgbd->FormaterDateHeureSQL(QDateTime(QDate(2025, 3, 4), QTime(17, 5, 9, 750)));
    QLocale::setDefault(avant);
    QCOMPARE(obtenuDate, date);
    QCOMPARE(obtenuDateHeure, dateHeure);
    // An invalid date or date-time gives NULL instead of an empty literal.
    QCOMPARE(sgbd->FormaterDateSQL(QDate()), QStringLiteral("NULL"));
    QCOMPARE(sgbd->FormaterDateHeureSQL(QDateTime()), QStringLiteral("NULL"));
}

void tst_SGBDDialectes::formaterIdentifiantSQL_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QString>("attendu");
    QTest::newRow("access") << 0 << "Indice Message"
                            << "[Indice Message]";
    // A name that contains the dialect's opening quote is taken as already quoted and returned as
    // it is.
    QTest::newRow("access already bracketed") << 0 << "a[b"
                                              << "a[b";
    QTest::newRow("mysql") << 6 << "Indice Message"
                           << "`Indice Message`";
    QTest::newRow("mysql already quoted") << 6 << "x`y"
                                          << "x`y";
    // What counts is the dialect's own quote, so for MySQL a bracket is a plain character of the
    // name.
    QTest::newRow("mysql bracket is not its quote") << 6 << "a[b"
                                                    << "`a[b`";
    // SQL Server and SQLite return the name unquoted, even with a space in it.
    QTest::newRow("sqlserver") << 11 << "Indice Message"
                               << "Indice Message";
    QTest::newRow("sqlite") << 14 << "Indice Message"
                            << "Indice Message";
}

void tst_SGBDDialectes::formaterIdentifiantSQL()
{
    QFETCH(int, code);
    QFETCH(QString, nom);
    QFETCH(QString, attendu);
    QCOMPARE(SGBDSansConnexion(code)->FormaterIdentifiantSQL(nom), attendu);
}

void tst_SGBDDialectes::formaterValeurChampSQL_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QSqlField>("champ");
    QTest::addColumn<QString>("attendu");
    QTest::newRow("text") << 6 << ChampDe(QMetaType::QString, QStringLiteral("l'a\\")) << "'l''a\\\\'";
    QTest::newRow("null text") << 14 << ChampDe(QMetaType::QString, QVariant()) << "''";
    // Small integers are treated as booleans: any value but 0 is true, so 2 is written as SQLite's
    // -1.
    QTest::newRow("small integer 2 is true") << 14 << ChampDe(QMetaType::Short, 2) << "-1";
    QTest::newRow("small integer 0 is false") << 6 << ChampDe(QMetaType::Short, 0) << "0";
    // The one-byte type follows the same path. The result is 1 because that is MySQL's true.
    QTest::newRow("tiny integer as MySQL booleans") << 6 << ChampDe(QMetaType::Char, 1) << "1";
    QTest::newRow("boolean true") << 0 << ChampDe(QMetaType::Bool, true) << "-1";
    QTest::newRow("integer") << 6 << ChampDe(QMetaType::Int, -42) << "-42";
    // This is 2^53 + 1, which a double cannot hold. It comes out exact only if the value never
    // passes through one.
    QTest::newRow("big integer") << 6 << ChampDe(QMetaType::LongLong, Q_INT64_C(9007199254740993))
                                 << "9007199254740993";
    QTest::newRow("null integer") << 6 << ChampDe(QMetaType::Int, QVariant()) << "0";
    QTest::newRow("real") << 14 << ChampDe(QMetaType::Double, 2.5) << "2.5";
    QTest::newRow("date") << 11 << ChampDe(QMetaType::QDate, QDate(2024, 12, 31)) << "'20241231'";
    // A null date field gives 30 December 1899, while a null date-time gives NULL. FormaterDateSQL
    // itself returns NULL for an invalid date, so the substitution happens at field level.
    QTest::newRow("null date is day zero") << 6 << ChampDe(QMetaType::QDate, QVariant()) << "'1899-12-30'";
    QTest::newRow("date-time") << 6
                               << ChampDe(QMetaType::QDateTime, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)))
                               << "'2024-01-02 03:04:05'";
    QTest::newRow("null date-time") << 14 << ChampDe(QMetaType::QDateTime, QVariant()) << "NULL";
    // Binary and time fields give an empty string, which is not even a literal. Pasted into a
    // statement it would leave a gap.
    QTest::newRow("blob") << 14 << ChampDe(QMetaType::QByteArray, QByteArray("x")) << "";
    QTest::newRow("time") << 14 << ChampDe(QMetaType::QTime, QTime(1, 2)) << "";
}

void tst_SGBDDialectes::formaterValeurChampSQL()
{
    QFETCH(int, code);
    QFETCH(QSqlField, champ);
    QFETCH(QString, attendu);
    QCOMPARE(SGBDSansConnexion(code)->FormaterValeurChampSQL(champ), attendu);
}

void tst_SGBDDialectes::lireEtEcrireBooleen()
{
    SGBDSQLite sqlite;
    SGBDMySQL mysql;
    // Reading accepts any non-zero number as true, in both dialects, since stored values may be 1
    // or -1. Zero and null are false.
    QVERIFY(sqlite.LireBooleen(ChampDe(QMetaType::Int, 5)));
    QVERIFY(sqlite.LireBooleen(ChampDe(QMetaType::Int, -1)));
    QVERIFY(!sqlite.LireBooleen(ChampDe(QMetaType::Int, 0)));
    QVERIFY(!sqlite.LireBooleen(ChampDe(QMetaType::Int, QVariant())));
    QVERIFY(mysql.LireBooleen(ChampDe(QMetaType::Bool, true)));
    QVERIFY(!mysql.LireBooleen(ChampDe(QMetaType::Bool, false)));
    QVERIFY(mysql.LireBooleen(QVariant(qlonglong(7))));
    QVERIFY(!mysql.LireBooleen(QVariant(0)));

    // Writing follows the dialect: the same integer field receives -1 from SQLite and 1 from
    // MySQL.
    QSqlField entier = ChampDe(QMetaType::Int, 0);
    sqlite.EcrireBooleen(entier, true);
    QCOMPARE(entier.value().toInt(), -1);
    mysql.EcrireBooleen(entier, true);
    QCOMPARE(entier.value().toInt(), 1);
    mysql.EcrireBooleen(entier, false);
    QCOMPARE(entier.value().toInt(), 0);
    QSqlField booleen = ChampDe(QMetaType::Bool, false);
    sqlite.EcrireBooleen(booleen, true);
    // A boolean field must keep a real bool. Checking the type as well matters, because -1 would
    // also convert to true.
    QCOMPARE(booleen.value().metaType().id(), int(QMetaType::Bool));
    QCOMPARE(booleen.value().toBool(), true);
}

void tst_SGBDDialectes::supprimerIndex_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("index");
    QTest::addColumn<QStringList>("attendu");
    QTest::newRow("access") << 0 << "Email" << QStringList{"DROP INDEX [Email] ON [Destinataires1]"};
    QTest::newRow("mysql index") << 6 << "Email" << QStringList{"DROP INDEX `Email` ON `Destinataires1`"};
    // For MySQL this exact upper-case name means the primary key, which is dropped through ALTER
    // TABLE. The next row shows that lower case is handled as an ordinary index.
    QTest::newRow("mysql primary") << 6 << "PRIMARY"
                                   << QStringList{"ALTER TABLE `Destinataires1` DROP PRIMARY KEY"};
    QTest::newRow("mysql primary in lower case is an index")
        << 6 << "primary" << QStringList{"DROP INDEX `primary` ON `Destinataires1`"};
    // Both statements are tried because an index may or may not belong to a constraint. The order
    // counts, and so does ignoring a failure of the first, as the next test shows.
    QTest::newRow("sqlserver") << 11 << "Email"
                               << QStringList{"ALTER TABLE Destinataires1 DROP CONSTRAINT [Email]",
                                              "DROP INDEX Destinataires1.[Email]"};
    // SQLite index names are unique within the database, so its statement names no table.
    QTest::newRow("sqlite") << 14 << "Email" << QStringList{"DROP INDEX \"Email\""};
}

void tst_SGBDDialectes::supprimerIndex()
{
    QFETCH(int, code);
    QFETCH(QString, index);
    QFETCH(QStringList, attendu);
    QStringList* instructions = nullptr;
    const auto sgbd = CreerCapteur(code, instructions);
    sgbd->SupprimerIndex(QStringLiteral("Destinataires1"), index);
    QCOMPARE(*instructions, attendu);
}

void tst_SGBDDialectes::supprimerIndexSQLServerIgnoreLaContrainte()
{
    // Built directly and not through CreerCapteur, because the test has to change echec between
    // calls.
    Capteur<SGBDSQLServer> sgbd;
    // The constraint statement fails (an index that is no constraint): the index still goes.
    sgbd.echec = QStringLiteral("DROP CONSTRAINT");
    sgbd.SupprimerIndex(QStringLiteral("t"), QStringLiteral("i"));
    // The refused constraint statement was not recorded, so the list holds the index statement
    // alone.
    QCOMPARE(sgbd.instructions, QStringList{QStringLiteral("DROP INDEX t.[i]")});
    // An error of the index statement reaches the caller.
    sgbd.echec = QStringLiteral("DROP INDEX");
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees,
                             sgbd.SupprimerIndex(QStringLiteral("t"), QStringLiteral("i")));
}

void tst_SGBDDialectes::script_data()
{
    QTest::addColumn<int>("code");
    // The format for the date that replaces now(), empty where now() stays in the statement. In a
    // QDateTime format two single quotes produce one, so the result is a quoted literal such as
    // '20250304 17:05'.
    QTest::addColumn<QString>("formatMaintenant");
    QTest::addColumn<QString>("ligneBarre");
    QTest::newRow("access") << 0 << QString() << "insert into [T] values ('a\\b')";
    // Backslashes in a script line are doubled for MySQL and left alone by the other three.
    QTest::newRow("mysql") << 6 << QString() << "insert into `T` values ('a\\\\b')";
    QTest::newRow("sqlserver") << 11 << "''yyyyMMdd HH:mm''"
                               << "insert into [T] values ('a\\b')";
    QTest::newRow("sqlite") << 14 << "''yyyy-MM-dd HH:mm''"
                            << "insert into \"T\" values ('a\\b')";
}

void tst_SGBDDialectes::script()
{
    QFETCH(int, code);
    QFETCH(QString, formatMaintenant);
    QFETCH(QString, ligneBarre);
    QTemporaryDir dossier;
    QVERIFY(dossier.isValid());
    const QString chemin = dossier.filePath(QStringLiteral("en_T.sql"));
    QFile fichier(chemin);
    QVERIFY(fichier.open(QIODevice::WriteOnly));
    // The lines probe the limits: "abcd" and the blank line are too short to run, while "abcde"
    // with its 5 characters is run, without its \r. The ECHEC line is refused, and execution must
    // go on after it. The last line has no line break and holds \xe9, a single-byte é that must be
    // decoded.
    fichier.write("abcd\r\n"
                  "\n"
                  "abcde\r\n"
                  "insert into [T] values ('ECHEC')\n"
                  "insert into [T] values (now())\n"
                  "insert into [T] values ('a\\b')\n"
                  "insert into [T] values ('\xe9t\xe9')");
    fichier.close();

    QStringList* instructions = nullptr;
    const auto sgbd = CreerCapteur(code, instructions);
    // The time is taken before and after because the minute may change during the run. Either
    // value is accepted below.
    const QDateTime avant = QDateTime::currentDateTime();
    const int total = sgbd->ExecuterScript(chemin);
    const QDateTime apres = QDateTime::currentDateTime();

    // Seven lines: two skipped, one refused and four run, each of which counts for 2. The refused
    // one adds nothing.
    QCOMPARE(total, 8);
    QCOMPARE(instructions->size(), 4);
    QCOMPARE(instructions->at(0), QStringLiteral("abcde"));
    const QString maintenant = instructions->at(1);
    if (formatMaintenant.isEmpty()) {
        // now() is kept for these kinds, so the ordinary translation of the line is the expected
        // text.
        QCOMPARE(maintenant, sgbd->TraduireSQL(QStringLiteral("insert into [T] values (now())")));
    } else {
        const QString prefixe = sgbd->TraduireSQL(QStringLiteral("insert into [T] values ("));
        QVERIFY2(maintenant == prefixe + avant.toString(formatMaintenant) + QLatin1Char(')') ||
                     maintenant == prefixe + apres.toString(formatMaintenant) + QLatin1Char(')'),
                 qPrintable(maintenant));
    }
    QCOMPARE(instructions->at(2), ligneBarre);
    // Just the end is compared, since the way the table name is quoted depends on the dialect.
    QVERIFY2(instructions->at(3).endsWith(QStringLiteral("values ('été')")), qPrintable(instructions->at(3)));
}

// A missing file is no error for the caller: the result is 0, and nothing is executed.
void tst_SGBDDialectes::scriptAbsent()
{
    QStringList* instructions = nullptr;
    const auto sgbd = CreerCapteur(SGBD::CodeSQLite, instructions);
    QCOMPARE(sgbd->ExecuterScript(QStringLiteral("/nonexistent/en_T.sql")), 0);
    QVERIFY(instructions->isEmpty());
}

void tst_SGBDDialectes::formatsRefusentLesArgumentsFaux()
{
    QStringList* instructions = nullptr;
    const auto sgbd = CreerCapteur(SGBD::CodeMySQL, instructions);
    // The arguments are put in first and the result is then translated, which is why the names
    // come out in backquotes. The 2 is the row count passed back from the capture.
    QCOMPARE(sgbd->ExecuterRequeteFormat("update [T] set [a] = %d, [b] = %s where [c] = %u", -3,
                                         sgbd->FormaterTexteSQL(QStringLiteral("x'y")), 7u),
             2);
    QCOMPARE(instructions->value(0), QStringLiteral("update `T` set `a` = -3, `b` = 'x''y' where `c` = 7"));
    // An argument of the wrong type or a missing one must throw before anything is executed. The
    // list still holds the first statement alone.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             sgbd->ExecuterRequeteFormat("select %d", QStringLiteral("1")));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, sgbd->ExecuterRequeteFormat("select %s, %s", "a"));
    QCOMPARE(instructions->size(), 1);
}

void tst_SGBDDialectes::obtenirCodeSGBD_data()
{
    QTest::addColumn<QString>("nom");
    QTest::addColumn<int>("code");
    // Case does not matter, but blanks are not trimmed: " MYSQL" gives 15, like an empty or
    // unknown name. Several spellings lead to the same code, as with the four that give 13.
    const QList<std::pair<const char*, int>> table = {
        {"SQL SERVER", 11}, {"sql server", 11}, {"MYSQL", 6},           {"MySql", 6},
        {"ORACLE", 7},      {"FOXPRO", 5},      {"ACCESS", 0},          {"SQLite", 14},
        {"DBASE", 1},       {"TEXT", 13},       {"Texte", 13},          {"TEXTE-CSV", 13},
        {"text-csv", 13},   {"DB2", 2},         {"EXCEL", 3},           {"PARADOX", 10},
        {"FILEMAKER", 4},   {"OUTLOOK", 8},     {"Outlook Express", 9}, {"autre", 12},
        {"Other", 12},      {"", 15},           {"POSTGRES", 15},       {" MYSQL", 15},
    };
    // An empty name would leave the data row without a label, so it is given one.
    for (const auto& [nom, code] : table)
        QTest::newRow(*nom ? nom : "empty") << QString::fromLatin1(nom) << code;
}

void tst_SGBDDialectes::obtenirCodeSGBD()
{
    QFETCH(QString, nom);
    QFETCH(int, code);
    QCOMPARE(SGBD::ObtenirCodeSGBD(nom), code);
}

void tst_SGBDDialectes::nomsEtExtensions()
{
    // File-based kinds can have an extension without having a name. Codes with no entry, such as
    // 15 and -1, give two empty texts.
    const QList<std::tuple<int, QString, QString>> table = {
        {0, "Access", ".mdb"}, {1, "", ".dbf"},    {3, "", ".xls"}, {6, "MySQL", ""}, {11, "SQLServer", ""},
        {13, "", ".csv"},      {14, "SQLite", ""}, {15, "", ""},    {-1, "", ""},
    };
    for (const auto& [code, nom, extension] : table) {
        QCOMPARE(SGBD::ObtenirNomSGBD(code), nom);
        QCOMPARE(SGBD::ObtenirExtensionFichier(code), extension);
    }
}

void tst_SGBDDialectes::testerConnexion_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("securite");
    QTest::addColumn<QString>("message");
    // The result is false in the four rows, so the message alone tells a refusal with a reason
    // from a kind that is not tested, where it stays empty.
    QTest::newRow("sqlite is not tested") << "SQLITE"
                                          << ""
                                          << "";
    QTest::newRow("unknown kind") << "DBASE"
                                  << ""
                                  << "";
    QTest::newRow("access refused") << "ACCESS"
                                    << ""
                                    << "Access databases are not available on this system.";
    QTest::newRow("sqlserver integrated security")
        << "SQL SERVER"
        << "WINDOWS" << SGBDSQLServer::MessageSecuriteIntegreeIndisponible();
}

void tst_SGBDDialectes::testerConnexion()
{
    QFETCH(QString, type);
    QFETCH(QString, securite);
    QFETCH(QString, message);
    // Installed to prove that no message is shown, since the reason must come back through the
    // parameter.
    BoiteMessageScriptee* scriptee = BoiteMessageScriptee::installerNouvelle();
    ParamConnectionSGBD parametres{QStringLiteral("127.0.0.1"), QStringLiteral("b"), type, securite,
                                   QStringLiteral("u"),         QStringLiteral("p")};
    QString erreur;
    QVERIFY(!SGBD::TesterConnexion(parametres, &erreur));
    // Copied before the box is uninstalled, and scriptee is not used after that.
    const QStringList textes = scriptee->textes();
    BoiteMessage::installer(nullptr);
    // The reason goes back to the screen; the database layer shows nothing.
    QCOMPARE(erreur, message);
    QCOMPARE(textes, QStringList());
}

void tst_SGBDDialectes::testerConnexionSQLServerInjoignable()
{
    // As above, the results are gathered first and the box is uninstalled before the checks, so a
    // failed check does not leave it in place.
    BoiteMessageScriptee* scriptee = BoiteMessageScriptee::installerNouvelle();
    // Nothing listens on port 1: the driver's refusal is shown, the password is not.
    const ParamConnectionSGBD parametres{QStringLiteral("127.0.0.1:1"), QStringLiteral("email"),
                                         QStringLiteral("sql server"),  QStringLiteral("SQL SERVER"),
                                         QStringLiteral("sa"),          QStringLiteral("secret-pw")};
    // Compared at the end, so a failed attempt must remove the named Qt connection it opened.
    const QStringList avant = QSqlDatabase::connectionNames();
    QString erreur;
    const bool reussi = SGBD::TesterConnexion(parametres, &erreur);
    const auto affichages = scriptee->affichages();
    BoiteMessage::installer(nullptr);
    QVERIFY(!reussi);
    QVERIFY(affichages.isEmpty());
    // The wording depends on the driver, so the test requires just that a reason is given and that
    // the password is not part of it.
    QVERIFY(!erreur.isEmpty());
    QVERIFY(!erreur.contains(QStringLiteral("secret-pw")));
    QCOMPARE(QSqlDatabase::connectionNames(), avant);
}

void tst_SGBDDialectes::chaineConnexionOdbc()
{
    // Values stand in braces so that ; and = inside them have no effect. A closing brace is
    // doubled: p;w}d=x becomes {p;w}}d=x}. A server with an instance name is kept whole.
    QCOMPARE(SGBDSQLServer::ChaineConnexionOdbc(QStringLiteral("srv\\INST"), QStringLiteral("email"),
                                                QStringLiteral("sa"), QStringLiteral("p;w}d=x")),
             QStringLiteral("DRIVER={FreeTDS};SERVER={srv\\INST};DATABASE={email};UID={sa};PWD={p;w}}d=x};"
                            "ClientCharset=UTF-8;"));
    // A port after the colon is split off into its own PORT entry. An empty password still gives
    // PWD={}.
    QCOMPARE(SGBDSQLServer::ChaineConnexionOdbc(QStringLiteral("db.example:1433"), QStringLiteral("e"),
                                                QStringLiteral("u"), QString()),
             QStringLiteral("DRIVER={FreeTDS};SERVER={db.example};PORT={1433};DATABASE={e};UID={u};PWD={};"
                            "ClientCharset=UTF-8;"));
}

// Access objects cannot connect or execute here, yet the translation must still work, including on
// a clone. A failed Connecter returns false, whereas executing a statement throws.
void tst_SGBDDialectes::accessRefuseDeSeConnecter()
{
    SGBDAccess access;
    QVERIFY(!access.Connecter(QString(), QStringLiteral("/tmp/x.mdb"), QString(), QString()));
    const auto clone = access.Cloner();
    QCOMPARE(clone->CodeSGBD(), int(SGBD::CodeAccess));
    QCOMPARE(clone->TraduireSQL(QStringLiteral("IFF (")), QStringLiteral("IIF ("));
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, access.ExecuterRequete(QStringLiteral("select 1")));
    SGBDSQLServer sqlServer;
    QVERIFY(!sqlServer.Connecter(QStringLiteral("h"), QStringLiteral("d"), QStringLiteral("u"),
                                 QStringLiteral("p")));
}

QTEST_GUILESS_MAIN(tst_SGBDDialectes)
#include "tst_SGBDDialectes.moc"
