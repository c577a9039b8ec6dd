/*
 * Checks the SQL built from stored filter rules, from a single condition up to the full recipient
 * query. Some tests compare the generated text exactly for several database engines, using an SGBD
 * object without a connection. Others store rules in a temporary SQLite database, let FiltreSQL
 * read them back, run the resulting query and compare the rows. The text tests therefore fix
 * spacing and quoting, while the row tests fix what the conditions select, nulls and letter case
 * included. The default locale is the state shared between tests, so it is reset around each one.
 */
#include "database/ErreurBaseDeDonnees.h"
#include "database/FiltreSQL.h"
#include "database/Requete.h"
#include "database/SGBDSQLite.h"
#include "support/BaseSQLiteTemporaire.h"
#include "support/SGBDSansConnexion.h"

#include <QLocale>
#include <QTest>

#include <memory>

namespace {

// Types 1 and 3 make the value a number in the expected SQL, 0 and 2 a quoted text. The default of
// 0 gives a text rule.
RegleFiltre Regle(const QString& champ, const QString& operateur, const QString& valeur, int type = 0)
{
    return RegleFiltre{champ, operateur, valeur, type};
}

} // namespace

// Lets a list of rules be a QTest column type in lignesFiltrees_data. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(QList<RegleFiltre>)

class tst_FiltreSQL : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void condition_data();
    void condition();
    void conditionIndependanteDeLaLocale();
    void reglesCombineesParEt();
    void reglesRefusees_data();
    void reglesRefusees();
    void nombreInitial_data();
    void nombreInitial();
    void requeteTexte_data();
    void requeteTexte();
    void filtreCourtNonAjoute();
    void indicationIndexMySQL_data();
    void indicationIndexMySQL();
    void lignesFiltrees_data();
    void lignesFiltrees();
    void reglesImportNonQualifiees();
    void sansConnexionNiRegle();
    void drapeauxListes();

private:
    void PreparerDestinataires(BaseSQLiteTemporaire& base);
    QStringList Adresses(BaseSQLiteTemporaire& base, const QString& sql);
};

// QTest calls this before each data row as well as before each plain test, so every run starts
// from the C locale.
void tst_FiltreSQL::init()
{
    QLocale::setDefault(QLocale::c());
}

// Runs even when a check has failed and left the test early, so the French locale set by
// conditionIndependanteDeLaLocale cannot reach the tests after it.
void tst_FiltreSQL::cleanup()
{
    QLocale::setDefault(QLocale::c());
}

// The codes choose the SQL dialect: 14 for SQLite, 6 for MySQL and 11 for SQL Server. The prefix
// carries its own final point, and the two blanks at the start of each condition belong to the
// expected text.
void tst_FiltreSQL::condition_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("prefixe");
    QTest::addColumn<QString>("champ");
    QTest::addColumn<QString>("operateur");
    QTest::addColumn<QString>("valeur");
    QTest::addColumn<int>("typeChamp");
    QTest::addColumn<QString>("attendu");

    const QString p = QStringLiteral("Destinataires5.");
    // Comparison operators are written as stored; text values are literals, numeric ones numbers.
    QTest::newRow("= text") << 14 << p << "Nom"
                            << "="
                            << "Dupont" << 0 << "  Destinataires5.[Nom] = 'Dupont'";
    QTest::newRow("= text quote") << 14 << p << "Nom"
                                  << "="
                                  << "O'Brien" << 0 << "  Destinataires5.[Nom] = 'O''Brien'";
    // A numeric rule keeps the number at the start of the value and drops the rest: "12abc" gives
    // 12. The user's text therefore does not reach the SQL unquoted.
    QTest::newRow("> integer") << 14 << p << "Age"
                               << ">"
                               << "12abc" << 1 << "  Destinataires5.[Age] > 12";
    QTest::newRow(">= real") << 14 << p << "Score"
                             << ">="
                             << "1.5" << 3 << "  Destinataires5.[Score] >= 1.5";
    // Without a leading number the value counts as 0; the rule is neither refused nor left out.
    QTest::newRow("< not a number") << 14 << p << "Age"
                                    << "<"
                                    << "abc" << 1 << "  Destinataires5.[Age] < 0";
    // The number is read and written anew, not copied: -2.5e1 becomes -25.
    QTest::newRow("<= exponent") << 14 << p << "Age"
                                 << "<="
                                 << "-2.5e1" << 3 << "  Destinataires5.[Age] <= -25";
    QTest::newRow("<> text") << 14 << p << "Ville"
                             << "<>"
                             << "Paris" << 0 << "  Destinataires5.[Ville] <> 'Paris'";
    // Reading stops at the comma, so "1,5" gives 1 and not 1.5.
    QTest::newRow("= comma is no decimal point") << 14 << p << "Age"
                                                 << "="
                                                 << "1,5" << 1 << "  Destinataires5.[Age] = 1";
    QTest::newRow("= type 2 is textual") << 14 << p << "Age"
                                         << "="
                                         << "12" << 2 << "  Destinataires5.[Age] = '12'";
    QTest::newRow("Contain") << 14 << p << "Ville"
                             << "Contain"
                             << "ar" << 0 << "  Destinataires5.[Ville] LIKE '%ar%'";
    QTest::newRow("Contient") << 14 << p << "Ville"
                              << "Contient"
                              << "ar" << 0 << "  Destinataires5.[Ville] LIKE '%ar%'";
    // LIKE needs a text pattern, so the value is quoted even when the field type is numeric.
    QTest::newRow("Contain numeric") << 14 << p << "Age"
                                     << "Contain"
                                     << "3" << 1 << "  Destinataires5.[Age] LIKE '%3%'";
    // NOT LIKE on a null column yields null, which would drop the row; the "is null" part keeps
    // it. The brackets hold the "or" together when other rules are joined with "and".
    QTest::newRow("Do not contain text")
        << 14 << p << "Ville"
        << "Do not contain"
        << "ar" << 0
        << "(  Destinataires5.[Ville] NOT LIKE '%ar%' or  Destinataires5.[Ville] "
           "is null)";
    // A numeric type gets no "is null" part, so rows with a null column are dropped. The row
    // "numeric Do not contain drops nulls" shows the effect on data.
    QTest::newRow("Do not contain numeric") << 14 << p << "Age"
                                            << "Do not contain"
                                            << "3" << 1 << "  Destinataires5.[Age] NOT LIKE '%3%'";
    QTest::newRow("Contain quote") << 14 << p << "Nom"
                                   << "Contain"
                                   << "O'B" << 0 << "  Destinataires5.[Nom] LIKE '%O''B%'";
    // The line break and the tab each turn into one blank.
    QTest::newRow("control characters become blanks") << 14 << p << "Nom"
                                                      << "="
                                                      << "a\nb\tc" << 0 << "  Destinataires5.[Nom] = 'a b c'";
    // With an empty prefix the column stands alone, as the import rules need: their source table
    // is not fixed. The brackets allow the blank inside the name.
    QTest::newRow("unqualified import column") << 14 << QString() << "Code Postal"
                                               << "="
                                               << "75001" << 0 << "  [Code Postal] = '75001'";
    // Without the C++ escapes the value is a\b'c. MySQL reads a backslash in a literal as an
    // escape by default, so it is doubled along with the quote.
    QTest::newRow("MySQL backslash") << 6 << p << "Nom"
                                     << "Contain"
                                     << "a\\b'c" << 0 << "  Destinataires5.[Nom] LIKE '%a\\\\b''c%'";
    // SQLite gives a backslash no special meaning in a literal, so it stays single here; doubling
    // it would search for another value.
    QTest::newRow("SQLite backslash") << 14 << p << "Nom"
                                      << "="
                                      << "a\\b" << 0 << "  Destinataires5.[Nom] = 'a\\b'";
    QTest::newRow("SQL Server text")
        << 11 << p << "Nom"
        << "Do not contain"
        << "O'B" << 0
        << "(  Destinataires5.[Nom] NOT LIKE '%O''B%' or  Destinataires5.[Nom] is "
           "null)";
    // The leading blank is skipped and reading stops after 7.25.
    QTest::newRow("MySQL numeric") << 6 << p << "Age"
                                   << "<>"
                                   << " 7.25 years" << 1 << "  Destinataires5.[Age] <> 7.25";
}

void tst_FiltreSQL::condition()
{
    QFETCH(int, code);
    QFETCH(QString, prefixe);
    QFETCH(QString, champ);
    QFETCH(QString, operateur);
    QFETCH(QString, valeur);
    QFETCH(int, typeChamp);
    QFETCH(QString, attendu);

    // Declared before the filter, and so destroyed after it, since the filter is built on the
    // object it points to.
    const auto sgbd = SGBDSansConnexion(code);
    const FiltreSQL filtre(*sgbd);
    QCOMPARE(filtre.ConstruireCondition({Regle(champ, operateur, valeur, typeChamp)}, prefixe), attendu);
}

// French writes a decimal comma, which SQL would take as a separator. The number must be read and
// written with a point whatever the default locale is.
void tst_FiltreSQL::conditionIndependanteDeLaLocale()
{
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    SGBDSQLite sgbd;
    const FiltreSQL filtre(sgbd);
    QCOMPARE(filtre.ConstruireCondition({Regle("Score", ">", "1234.5", 3)}, {}),
             QStringLiteral("  [Score] > 1234.5"));
}

// Each condition keeps its own two leading blanks, so " and " is followed by three blanks before
// the second rule. The third starts with its bracket instead, which stops "and" from binding
// tighter than the "or" inside.
void tst_FiltreSQL::reglesCombineesParEt()
{
    SGBDSQLite sgbd;
    const FiltreSQL filtre(sgbd);
    const QString condition = filtre.ConstruireCondition(
        {Regle("Ville", "=", "Paris"), Regle("Ville", "<>", "Lyon"), Regle("Ville", "Do not contain", "x")},
        QStringLiteral("Destinataires1."));
    QCOMPARE(condition,
             QStringLiteral("  Destinataires1.[Ville] = 'Paris' and   Destinataires1.[Ville] <> 'Lyon' and "
                            "(  Destinataires1.[Ville] NOT LIKE '%x%' or  Destinataires1.[Ville] is null)"));
}

// The last column is a fragment of the expected error message. It tells which check refused the
// rule, not just that one did.
void tst_FiltreSQL::reglesRefusees_data()
{
    QTest::addColumn<QString>("champ");
    QTest::addColumn<QString>("operateur");
    QTest::addColumn<QString>("valeur");
    QTest::addColumn<int>("typeChamp");
    QTest::addColumn<QString>("message");

    // Placed between brackets unchanged, this name would close the first bracket and add a
    // condition of its own: [Nom] = 1 or [Nom] = 'x'.
    QTest::newRow("bracket in column") << "Nom] = 1 or [Nom"
                                       << "="
                                       << "x" << 0 << "column name";
    QTest::newRow("quote in column") << "No'm"
                                     << "="
                                     << "x" << 0 << "column name";
    QTest::newRow("line break in column") << "No\nm"
                                          << "="
                                          << "x" << 0 << "column name";
    // The operator is written into the SQL without quotes, so a text outside the known operators
    // has to be refused.
    QTest::newRow("operator with SQL") << "Nom"
                                       << "= 'a' or 1=1 or [Nom] ="
                                       << "x" << 0 << "operator";
    // Operator names are matched with their exact case: "Contain" is accepted, "contain" is not.
    QTest::newRow("operator in other case") << "Nom"
                                            << "contain"
                                            << "x" << 0 << "operator";
    QTest::newRow("empty operator") << "Nom"
                                    << ""
                                    << "x" << 0 << "operator";
    // 1e999 is beyond the range of a double. It is refused, unlike a value without a number, which
    // becomes 0.
    QTest::newRow("number too large") << "Age"
                                      << ">"
                                      << "1e999" << 1 << "too large";
}

void tst_FiltreSQL::reglesRefusees()
{
    QFETCH(QString, champ);
    QFETCH(QString, operateur);
    QFETCH(QString, valeur);
    QFETCH(int, typeChamp);
    QFETCH(QString, message);

    SGBDSQLite sgbd;
    const FiltreSQL filtre(sgbd);
    try {
        // A valid rule comes first to show that one bad rule refuses the whole condition; skipping
        // it would widen the selection without notice.
        filtre.ConstruireCondition({Regle("Ville", "=", "Paris"), Regle(champ, operateur, valeur, typeChamp)},
                                   {});
        // QFAIL returns from the test and throws nothing by default, so the handler below sees
        // just the refusal itself.
        QFAIL("the rule was accepted");
    } catch (const ErreurBaseDeDonnees& erreur) {
        QVERIFY2(erreur.Message().contains(message), qPrintable(erreur.Message()));
    }
}

// "utilisable" tells whether a number comes back at all. It is false for overflow alone, and the
// expected value of that row is not compared.
void tst_FiltreSQL::nombreInitial_data()
{
    QTest::addColumn<QString>("texte");
    QTest::addColumn<bool>("utilisable");
    QTest::addColumn<double>("attendu");

    QTest::newRow("integer") << "42" << true << 42.0;
    QTest::newRow("leading blanks and text after") << " \t12abc" << true << 12.0;
    QTest::newRow("plus sign") << "+3" << true << 3.0;
    // One sign is read at most. A second one ends the reading before any digit, which gives 0.
    QTest::newRow("double sign") << "+-3" << true << 0.0;
    QTest::newRow("negative fraction") << "-.5" << true << -0.5;
    QTest::newRow("exponent") << "1e3x" << true << 1000.0;
    // An exponent without digits is not part of the number, so "2e" gives 2.
    QTest::newRow("dangling exponent") << "2e" << true << 2.0;
    QTest::newRow("point without digits after") << "7." << true << 7.0;
    QTest::newRow("no number") << "abc" << true << 0.0;
    QTest::newRow("empty") << "" << true << 0.0;
    QTest::newRow("lone point") << "." << true << 0.0;
    // Reading stops at the x, leaving the 0 before it.
    QTest::newRow("hexadecimal is not read") << "0x10" << true << 0.0;
    QTest::newRow("infinity is not read") << "inf" << true << 0.0;
    QTest::newRow("negative infinity is not read") << "-inf" << true << 0.0;
    QTest::newRow("not a number is not read") << "nan" << true << 0.0;
    // Too small for a double, this rounds to 0 and still counts as a number, while overflow does
    // not.
    QTest::newRow("underflow") << "1e-999" << true << 0.0;
    QTest::newRow("overflow") << "1e999" << false << 0.0;
}

void tst_FiltreSQL::nombreInitial()
{
    QFETCH(QString, texte);
    QFETCH(bool, utilisable);
    QFETCH(double, attendu);

    const std::optional<double> nombre = FiltreSQL::LireNombreInitial(texte);
    // Compared first because reading the value of an empty optional is undefined; QCOMPARE leaves
    // the test on a mismatch.
    QCOMPARE(nombre.has_value(), utilisable);
    if (utilisable)
        QCOMPARE(*nombre, attendu);
}

// The expected texts are complete, blanks included, so any change in spacing fails here even when
// the SQL means the same.
void tst_FiltreSQL::requeteTexte_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("avecListes");
    QTest::addColumn<bool>("trie");
    QTest::addColumn<QString>("attendu");

    const QString filtre = QStringLiteral(" Destinataires5.[Ville] = 'Paris'");
    QTest::newRow("SQLite plain") << 14 << false << false
                                  << "select Destinataires5.* from Destinataires5  " +
                                         QStringLiteral(" where ") + filtre;
    // The filter names the city and not the address, so MySQL is told to ignore the address index;
    // indicationIndexMySQL covers the other cases.
    QTest::newRow("MySQL plain ordered")
        << 6 << false << true
        << "select Destinataires5.* from Destinataires5  ignore index (Email)   where " + filtre +
               " order by Destinataires5.[Email]";
    QTest::newRow("SQL Server plain")
        << 11 << false << false
        << "select Destinataires5.* from Destinataires5  with (NOLOCK)   where " + filtre;
    // The left joins keep recipients that are on no list, and "distinct" merges identical rows
    // when an address matches several entries. IdDossier=0 is the list common to all folders, and
    // 3 is the folder passed by the test. With lists, the order also takes [Indice Auto], which
    // settles equal addresses.
    QTest::newRow("SQLite lists ordered")
        << 14 << true << true
        << "select distinct Destinataires5.*,  (ListeRouge.IdDossier=0 or ListeRouge.IdDossier=3  or "
           "ExcludedDomains.[Domain] is not null) as InListeRouge, HardBounces.Email is not null as "
           "InHardBounces "
           "from ((Destinataires5  left outer join ListeRouge on Destinataires5.Email=ListeRouge.Email ) "
           "left outer "
           "join ExcludedDomains on Destinataires5.[Domaine]= ExcludedDomains.[Domain]) left outer join "
           "HardBounces "
           "on Destinataires5.[Email]= HardBounces.Email  where " +
               filtre + " order by Destinataires5.[Email],Destinataires5.[Indice Auto]";
    // SQL Server cannot return a comparison as a column, so each flag is written as CASE ... THEN
    // 1 ELSE 0 END.
    QTest::newRow("SQL Server lists")
        << 11 << true << false
        << "select distinct Destinataires5.*,  CASE WHEN ListeRouge.IdDossier=0 or ListeRouge.IdDossier=3  "
           "or "
           "ExcludedDomains.[Domain] is not null THEN 1 ELSE 0 END AS InListeRouge  , CASE WHEN "
           "HardBounces.Email is "
           "not null THEN 1 ELSE 0 END as InHardBounces from ((Destinataires5  with (NOLOCK)  left outer "
           "join "
           "ListeRouge on Destinataires5.Email=ListeRouge.Email ) left outer join ExcludedDomains on "
           "Destinataires5.[Domaine]= ExcludedDomains.[Domain]) left outer join HardBounces on "
           "Destinataires5.[Email]= HardBounces.Email  where " +
               filtre;
}

void tst_FiltreSQL::requeteTexte()
{
    QFETCH(int, code);
    QFETCH(bool, avecListes);
    QFETCH(bool, trie);
    QFETCH(QString, attendu);

    const auto sgbd = SGBDSansConnexion(code);
    const FiltreSQL filtre(*sgbd);
    // 5 gives the table name Destinataires5. The final 3 is the folder, which shows up in the SQL
    // just when the lists are joined.
    QCOMPARE(
        filtre.ConstruireRequete(5, QStringLiteral(" Destinataires5.[Ville] = 'Paris'"), avecListes, trie, 3),
        attendu);
}

// A filter of fewer than two characters counts as none: "x" adds no WHERE, while "xy" does. With
// an empty filter this also has to hold when the lists and the order are asked for.
void tst_FiltreSQL::filtreCourtNonAjoute()
{
    SGBDSQLite sgbd;
    const FiltreSQL filtre(sgbd);
    QVERIFY(!filtre.ConstruireRequete(5, QStringLiteral("x"), false, false, 0)
                 .contains(QLatin1String(" where ")));
    QVERIFY(!filtre.ConstruireRequete(5, QString(), true, true, 0).contains(QLatin1String(" where ")));
    QVERIFY(filtre.ConstruireRequete(5, QStringLiteral("xy"), false, false, 0)
                .endsWith(QLatin1String(" where xy")));
}

void tst_FiltreSQL::indicationIndexMySQL_data()
{
    QTest::addColumn<QString>("filtre");
    QTest::addColumn<QString>("indication");

    // Without a filter every row is read in address order, which the forced index already
    // provides.
    QTest::newRow("no filter: the address index") << QString() << "force index (Email)";
    QTest::newRow("other column: scan and sort") << " Destinataires5.[Code] = '99999'"
                                                 << "ignore index (Email)";
    // The column is written [email] in lower case here, so the search for the address column must
    // ignore case. The expected hint is empty.
    QTest::newRow("the address: the server's choice")
        << " Destinataires5.[Code] = '1' and  Destinataires5.[email] = 'a@b.fr'"
        << "";
}

// Only the hint between the table and its WHERE changes; the order and the filter stay.
void tst_FiltreSQL::indicationIndexMySQL()
{
    QFETCH(QString, filtre);
    QFETCH(QString, indication);

    const auto sgbd = SGBDSansConnexion(SGBD::CodeMySQL);
    const QString sql = FiltreSQL(*sgbd).ConstruireRequete(5, filtre, false, true, 3);
    const QString avant = QStringLiteral("select Destinataires5.* from Destinataires5 ");
    QVERIFY2(sql.startsWith(avant), qPrintable(sql));
    // Without a filter there is no WHERE and indexOf gives -1; the hint then ends at ORDER BY.
    // Trimming removes the blanks around it, so this test does not depend on their number.
    const qsizetype fin = sql.indexOf(QLatin1String(" where "));
    QCOMPARE(sql.mid(avant.size(),
                     fin < 0 ? sql.indexOf(QLatin1String(" order by ")) - avant.size() : fin - avant.size())
                 .trimmed(),
             indication);
    QVERIFY(sql.endsWith(QLatin1String(" order by Destinataires5.[Email]")));
    if (!filtre.isEmpty())
        QVERIFY(sql.contains(QStringLiteral(" where ") + filtre));
}

// Fills Destinataires5, the table of message 5, with the five recipients that the row tests share.
// The rule and list tables are created too but stay empty, so each test adds just the entries it
// needs. Call it once per database, since it creates tables.
void tst_FiltreSQL::PreparerDestinataires(BaseSQLiteTemporaire& base)
{
    for (const char* table :
         {"Filtres_Destinataires", "Filtres_Import", "ListeRouge", "ExcludedDomains", "HardBounces"})
        base.CreerTableCatalogue(QString::fromLatin1(table));
    // NOCASE on the text columns makes "=" ignore case, which the search for 'paris' relies on.
    base.Executer(QStringLiteral("CREATE TABLE Destinataires5 ([Indice Auto] INT NOT NULL, [Indice Message] "
                                 "INT NOT NULL, [Indice Import] INT, "
                                 "[Email] VARCHAR(255) COLLATE NOCASE, [Domaine] VARCHAR(100) COLLATE "
                                 "NOCASE, [Ville] VARCHAR(50) COLLATE "
                                 "NOCASE, [Age] VARCHAR(10) COLLATE NOCASE, PRIMARY KEY ([Indice Auto]))"));
    SGBD& sgbd = base.sgbd();
    struct Ligne
    {
        int indice;
        const char* email;
        const char* ville;
        const char* age;
    };
    // One city is null and one recipient has quotes in both address and city, for the null and
    // escaping cases. The ages all have two digits because the column is text: SQLite compares
    // them as text, and numbers of equal length sort the same either way.
    const Ligne lignes[] = {{1, "a@x.com", "Paris", "30"},
                            {2, "b@y.com", "Lyon", "40"},
                            {3, "c@z.com", nullptr, "25"},
                            {4, "o'brien@w.com", "O'Brien town", "35"},
                            {5, "e@v.com", "Marseille", "50"}};
    for (const Ligne& ligne : lignes) {
        const QString email = QString::fromLatin1(ligne.email);
        // The values are passed in a single arg() call, which replaces the markers in one pass; a
        // % inside a value is not taken for a marker.
        base.Executer(
            QStringLiteral("INSERT INTO Destinataires5 ([Indice Auto], [Indice Message], [Email], [Domaine], "
                           "[Ville], [Age]) VALUES (%1, 5, %2, %3, %4, %5)")
                .arg(QString::number(ligne.indice), sgbd.FormaterTexteSQL(email),
                     sgbd.FormaterTexteSQL(email.section(u'@', 1)),
                     ligne.ville ? sgbd.FormaterTexteSQL(QString::fromLatin1(ligne.ville))
                                 : sgbd.FormaterNullSQL(),
                     sgbd.FormaterTexteSQL(QString::fromLatin1(ligne.age))));
    }
}

// Sorts the addresses after reading them, so that tests compare which rows came back and not their
// order.
QStringList tst_FiltreSQL::Adresses(BaseSQLiteTemporaire& base, const QString& sql)
{
    QStringList adresses;
    RequeteLiberee requete = base.sgbd().OuvrirRequete(sql);
    for (; !requete->Eof(); requete->Suivant())
        adresses.append(requete->Texte(QStringLiteral("Email")));
    adresses.sort();
    return adresses;
}

// Expected addresses are listed in sorted order, as Adresses returns them.
void tst_FiltreSQL::lignesFiltrees_data()
{
    QTest::addColumn<QList<RegleFiltre>>("regles");
    QTest::addColumn<QStringList>("attendues");

    QTest::newRow("no rule") << QList<RegleFiltre>{}
                             << QStringList{"a@x.com", "b@y.com", "c@z.com", "e@v.com", "o'brien@w.com"};
    QTest::newRow("= text, any case")
        << QList<RegleFiltre>{Regle("Ville", "=", "paris")} << QStringList{"a@x.com"};
    QTest::newRow("= value with a quote")
        << QList<RegleFiltre>{Regle("Ville", "=", "O'Brien town")} << QStringList{"o'brien@w.com"};
    QTest::newRow("Contain") << QList<RegleFiltre>{Regle("Ville", "Contain", "y")} << QStringList{"b@y.com"};
    QTest::newRow("Contain a quote") << QList<RegleFiltre>{Regle("Email", "Contient", "o'b")}
                                     << QStringList{"o'brien@w.com"};
    QTest::newRow("Do not contain keeps nulls") << QList<RegleFiltre>{Regle("Ville", "Do not contain", "ar")}
                                                << QStringList{"b@y.com", "c@z.com", "o'brien@w.com"};
    QTest::newRow("numeric Do not contain drops nulls")
        << QList<RegleFiltre>{Regle("Ville", "Do not contain", "ar", 1)}
        << QStringList{"b@y.com", "o'brien@w.com"};
    QTest::newRow(">") << QList<RegleFiltre>{Regle("Age", ">", "35", 1)} << QStringList{"b@y.com", "e@v.com"};
    QTest::newRow(">=") << QList<RegleFiltre>{Regle("Age", ">=", "35", 1)}
                        << QStringList{"b@y.com", "e@v.com", "o'brien@w.com"};
    QTest::newRow("<") << QList<RegleFiltre>{Regle("Age", "<", "30", 1)} << QStringList{"c@z.com"};
    QTest::newRow("<=") << QList<RegleFiltre>{Regle("Age", "<=", "30", 1)}
                        << QStringList{"a@x.com", "c@z.com"};
    QTest::newRow("<>") << QList<RegleFiltre>{Regle("Ville", "<>", "Lyon")}
                        << QStringList{"a@x.com", "e@v.com", "o'brien@w.com"};
    // "o" matches Lyon and O'Brien town, then the second rule removes the latter. Joined with
    // "or", the rules would return more rows.
    QTest::newRow("two rules on one column are both required")
        << QList<RegleFiltre>{Regle("Ville", "Contain", "o"), Regle("Ville", "Do not contain", "town")}
        << QStringList{"b@y.com"};
    // "a" matches Paris, aged 30, and Marseille, aged 50; the age limit keeps the first.
    QTest::newRow("rules on two columns")
        << QList<RegleFiltre>{Regle("Ville", "Contain", "a"), Regle("Age", "<", "40", 1)}
        << QStringList{"a@x.com"};
    // "many" holds no number, so the condition is Age > 0, which the five rows meet.
    QTest::newRow("non-numeric value compares with 0")
        << QList<RegleFiltre>{Regle("Age", ">", "many", 1)}
        << QStringList{"a@x.com", "b@y.com", "c@z.com", "e@v.com", "o'brien@w.com"};
}

void tst_FiltreSQL::lignesFiltrees()
{
    QFETCH(QList<RegleFiltre>, regles);
    QFETCH(QStringList, attendues);

    BaseSQLiteTemporaire base;
    // Checked before use, so that a database that could not be set up is reported with its own
    // error.
    QVERIFY2(base.Erreur().isEmpty(), qPrintable(base.Erreur()));
    PreparerDestinataires(base);
    SGBD& sgbd = base.sgbd();
    // The rules go through the table instead of being passed directly, so reading them back from
    // the database is tested as well.
    for (const RegleFiltre& regle : regles) {
        sgbd.ExecuterRequete(
            QStringLiteral("INSERT INTO Filtres_Destinataires ([Indice Message], Champ, Operateur, "
                           "Valeur, TypeChamp) VALUES (5, %1, %2, %3, %4)")
                .arg(sgbd.FormaterTexteSQL(regle.champ), sgbd.FormaterTexteSQL(regle.operateur),
                     sgbd.FormaterTexteSQL(regle.valeur), QString::number(regle.typeChamp)));
    }
    // Rules of another message never apply.
    sgbd.ExecuterRequete(
        QStringLiteral("INSERT INTO Filtres_Destinataires ([Indice Message], Champ, Operateur, Valeur, "
                       "TypeChamp) VALUES (6, 'Ville', '=', 'Nowhere', 0)"));

    const FiltreSQL filtre(sgbd);
    // Lists off, order on, folder 3. The rules are looked up by message number 5, which also
    // chooses the recipient table.
    const QString sql = filtre.ConstruireRequeteDestinataires(base.connexion(), 5, false, true, 3);
    // Without rules there must be no WHERE at all, since an empty one would be invalid SQL.
    QCOMPARE(sql.contains(QLatin1String(" where ")), !regles.isEmpty());
    QCOMPARE(Adresses(base, sql), attendues);
}

// Both rule tables receive a rule under number 8 with different conditions. Getting the LIKE
// condition proves that "true" reads Filtres_Import and not the rules of message 8.
void tst_FiltreSQL::reglesImportNonQualifiees()
{
    BaseSQLiteTemporaire base;
    QVERIFY2(base.Erreur().isEmpty(), qPrintable(base.Erreur()));
    PreparerDestinataires(base);
    SGBD& sgbd = base.sgbd();
    base.Executer(QStringLiteral("CREATE TABLE Source ([Email] VARCHAR(255), [Ville] VARCHAR(50))"));
    base.Executer(QStringLiteral("INSERT INTO Source ([Email], [Ville]) VALUES ('s1@x.com', 'Paris')"));
    base.Executer(QStringLiteral("INSERT INTO Source ([Email], [Ville]) VALUES ('s2@x.com', 'Nice')"));
    base.Executer(
        QStringLiteral("INSERT INTO Filtres_Import ([Indice Import], Champ, Operateur, Valeur, TypeChamp) "
                       "VALUES (8, 'Ville', 'Contain', 'ari', 0)"));
    base.Executer(
        QStringLiteral("INSERT INTO Filtres_Destinataires ([Indice Message], Champ, Operateur, Valeur, "
                       "TypeChamp) VALUES (8, 'Ville', '=', 'Nice', 0)"));

    const FiltreSQL filtre(sgbd);
    const QString condition = filtre.ConstruireFiltreSQL(base.connexion(), true, 8);
    QCOMPARE(condition, QStringLiteral("  [Ville] LIKE '%ari%'"));
    // The same condition applies to any source that has the column.
    QCOMPARE(Adresses(base, QStringLiteral("select * from Source where") + condition),
             QStringList{"s1@x.com"});
    // Here 'ari' matches Paris but not Marseille, where "ar" is followed by "s".
    QCOMPARE(Adresses(base, QStringLiteral("select * from Destinataires5 where") + condition),
             QStringList{"a@x.com"});
}

// Creates the recipient rules table alone, so that asking for import rules meets a missing table.
void tst_FiltreSQL::sansConnexionNiRegle()
{
    BaseSQLiteTemporaire base;
    QVERIFY2(base.Erreur().isEmpty(), qPrintable(base.Erreur()));
    base.CreerTableCatalogue(QStringLiteral("Filtres_Destinataires"));
    const FiltreSQL filtre(base.sgbd());
    // A default QSqlDatabase is not a valid connection. It gives an empty condition, the same
    // result as a table without rules, and no exception.
    QCOMPARE(filtre.ConstruireFiltreSQL(QSqlDatabase(), false, 5), QString());
    QCOMPARE(filtre.ConstruireFiltreSQL(base.connexion(), false, 5), QString());
    // A missing rules table is an error of the rules query, which reaches the caller.
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, filtre.ConstruireFiltreSQL(base.connexion(), true, 5));
}

// Puts each recipient in a different list situation and reads the two flags from the real query,
// with folder 3 as the current one.
void tst_FiltreSQL::drapeauxListes()
{
    BaseSQLiteTemporaire base;
    QVERIFY2(base.Erreur().isEmpty(), qPrintable(base.Erreur()));
    PreparerDestinataires(base);
    SGBD& sgbd = base.sgbd();
    // a: global list; b: another folder's list and a hard bounce; c: the current folder's list;
    // o'brien: an excluded domain; e: nothing.
    base.Executer(QStringLiteral("INSERT INTO ListeRouge ([Email], [IdDossier]) VALUES ('a@x.com', 0)"));
    // Folder 7 is neither 0 nor 3, so the join finds this entry but the flag stays off.
    base.Executer(QStringLiteral("INSERT INTO ListeRouge ([Email], [IdDossier]) VALUES ('b@y.com', 7)"));
    base.Executer(QStringLiteral("INSERT INTO ListeRouge ([Email], [IdDossier]) VALUES ('c@z.com', 3)"));
    // Stored under message 9 while the query is for message 5: the join compares the domain alone,
    // so the entry still applies.
    base.Executer(
        QStringLiteral("INSERT INTO ExcludedDomains ([Indice Message], [Domain]) VALUES (9, 'w.com')"));
    base.Executer(QStringLiteral("INSERT INTO HardBounces ([Email]) VALUES ('b@y.com')"));
    // The youngest recipient is 25, so this rule keeps all five rows while making the WHERE work
    // together with the joins.
    base.Executer(
        QStringLiteral("INSERT INTO Filtres_Destinataires ([Indice Message], Champ, Operateur, Valeur, "
                       "TypeChamp) VALUES (5, 'Age', '>=', '25', 1)"));

    const FiltreSQL filtre(sgbd);
    const QString sql = filtre.ConstruireRequeteDestinataires(base.connexion(), 5, true, true, 3);
    // Rows are kept in the order received, not sorted as in Adresses, so the comparison also
    // checks ORDER BY.
    QStringList lignes;
    RequeteLiberee requete = sgbd.OuvrirRequete(sql);
    for (; !requete->Eof(); requete->Suivant()) {
        lignes.append(
            QStringLiteral("%1 %2 %3")
                .arg(requete->Texte(QStringLiteral("Email")),
                     sgbd.LireBooleen(requete->Valeur(QStringLiteral("InListeRouge"))) ? "R" : "-",
                     sgbd.LireBooleen(requete->Valeur(QStringLiteral("InHardBounces"))) ? "H" : "-"));
    }
    // Ordered by address; one row per recipient here, as each is on at most one list.
    QCOMPARE(lignes,
             (QStringList{"a@x.com R -", "b@y.com - H", "c@z.com R -", "e@v.com - -", "o'brien@w.com R -"}));
}

QTEST_GUILESS_MAIN(tst_FiltreSQL)
#include "tst_FiltreSQL.moc"
