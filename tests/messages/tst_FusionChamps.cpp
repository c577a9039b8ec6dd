/*
 * Checks the merge of a recipient's values into a text: a tag such as [First Name] gives way to
 * the value of the field with that key, and a tag that matches no field stays as written. The raw
 * name may hold percent codes, entities, line breaks and blanks, and the functions that clean it
 * are also tested alone. The same merge builds attachment paths, with a flag that refuses a path
 * when its values could change the folder. The last tests use large texts, to check the result and
 * then the processor time.
 */
#include "messages/ChercheurBalises.h"
#include "messages/EnregistrementFusion.h"
#include "messages/FusionChamps.h"
#include "support/TempsProcesseur.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTest>

namespace {

// The recipient row most cases merge with.
EnregistrementFusion fiche()
{
    // Several fields exist for one awkward case each. Note holds the tag of another field, Name
    // its own tag, Ping and Pong each other's, Bracket is a tag from its first character, and
    // Piece ends with half a tag. FirstName has the same key as First Name before it, so its value
    // must not come out.
    return EnregistrementFusion{{QStringLiteral("Indice Auto"), QStringLiteral("12")},
                                {QStringLiteral("Email"), QStringLiteral("ann@ex.fr")},
                                {QStringLiteral("First Name"), QStringLiteral("Ann")},
                                {QStringLiteral("FirstName"), QStringLiteral("shadowed")},
                                {QStringLiteral("Empty"), QString()},
                                {QStringLiteral("Note"), QStringLiteral("a[Email]")},
                                {QStringLiteral("Name"), QStringLiteral("a[Name]")},
                                {QStringLiteral("Ping"), QStringLiteral("p[Pong]")},
                                {QStringLiteral("Pong"), QStringLiteral("q[Ping]")},
                                {QStringLiteral("Bracket"), QStringLiteral("[Email]")},
                                {QStringLiteral("Piece"), QStringLiteral("x[Em")},
                                {QStringLiteral("Prénom"), QStringLiteral("Éloïse")},
                                {QStringLiteral("¥"), QStringLiteral("yen")},
                                {QStringLiteral("Straße"), QStringLiteral("street")},
                                {QStringLiteral("Title"), QStringLiteral("Dr")},
                                {QStringLiteral("A"), QStringLiteral("1")}};
}

} // namespace

class tst_FusionChamps : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fusionner_data();
    void fusionner();
    void fusionnerAnsiCommeWide();
    void nomTropLong();
    void cleAvecCrochet();
    void valeursInserees();
    void decoderPourcent_data();
    void decoderPourcent();
    void decoderEntites_data();
    void decoderEntites();
    void normaliser_data();
    void normaliser();
    void cheminPieceJointe_data();
    void cheminPieceJointe();
    void cheminPieceJointeValeursCombinees_data();
    void cheminPieceJointeValeursCombinees();
    void cheminPieceJointeNeSortJamais();
    void grandCorps();
    void lineaire_data();
    void lineaire();
};

void tst_FusionChamps::fusionner_data()
{
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QString>("attendu");

    QTest::newRow("spaced name") << "Hello [First Name]!"
                                 << "Hello Ann!";
    QTest::newRow("upper case, no blank") << "[FIRSTNAME]"
                                          << "Ann";
    QTest::newRow("nbsp entity") << "[first&nbsp;name]"
                                 << "Ann";
    QTest::newRow("percent blank") << "[First%20Name]"
                                   << "Ann";
    QTest::newRow("CR LF inside") << "[First\r\nName]"
                                  << "Ann";
    QTest::newRow("LF inside") << "[First\nName]"
                               << "Ann";
    QTest::newRow("two tags") << "[Email]/[First Name]"
                              << "ann@ex.fr/Ann";
    {
        // Twenty distinct raw names, each twice: the later ones are past the short list of names
        // met first and are found again all the same.
        QStringList noms{
            "[First Name]", "[FIRSTNAME]", "[first&nbsp;name]", "[First%20Name]", "[Email]", "[EMAIL]",
            "[Title]",      "[A]",         "[Straße]",          "[Prénom]",       "[¥]"};
        QStringList valeurs{"Ann", "Ann", "Ann",    "Ann",    "ann@ex.fr", "ann@ex.fr",
                            "Dr",  "1",   "street", "Éloïse", "yen"};
        // Nine unknown names bring the eleven above to twenty. As they stay as written, each is
        // its own expected value.
        for (int i = 1; i <= 9; ++i) {
            noms << QStringLiteral("[U%1]").arg(i);
            valeurs << QStringLiteral("[U%1]").arg(i);
        }
        const QString texte = noms.join(QLatin1Char(' '));
        const QString attendu = valeurs.join(QLatin1Char(' '));
        QTest::newRow("twenty distinct names, twice")
            << texte + QLatin1Char('|') + texte << attendu + QLatin1Char('|') + attendu;
    }
    QTest::newRow("unknown field stays") << "a [Nope] b"
                                         << "a [Nope] b";
    QTest::newRow("reserved tag stays") << "[Remove_Tag][Email_Online_Tag]"
                                        << "[Remove_Tag][Email_Online_Tag]";
    QTest::newRow("misspelt reserved stays") << "[Remove_tag]"
                                             << "[Remove_tag]";
    // A tag starts at the last opening bracket before the closing one; the earlier bracket is
    // plain text.
    QTest::newRow("bracket before tag") << "[[Email]"
                                        << "[ann@ex.fr";
    QTest::newRow("inner bracket") << "[a[Email]"
                                   << "[aann@ex.fr";
    // There is no inserted character to step over here, so the scan must go on exactly at the
    // bracket of [Email]. Stepping over one anyway would lose that tag.
    QTest::newRow("empty value, next tag") << "[Empty][Email]"
                                           << "ann@ex.fr";
    QTest::newRow("empty value, next char") << "x[Empty]y"
                                            << "xy";
    QTest::newRow("value rescanned") << "[Note]"
                                     << "aann@ex.fr";
    // A field is not inserted again inside its own value; without that rule this merge would grow
    // without end.
    QTest::newRow("own tag inserted once") << "[Name]"
                                           << "a[Name]";
    // Ping gives p[Pong] and Pong gives q[Ping]. Ping is already being inserted, so its tag stays
    // and the result is pq[Ping].
    QTest::newRow("cycle ends") << "[Ping]"
                                << "pq[Ping]";
    // The scan resumes after the first character of a value. The opening bracket of [Email] is
    // that character, so the tag is not seen, while in a[Email] it is.
    QTest::newRow("value first char not rescanned") << "[Bracket]"
                                                    << "[Email]";
    // The value x[Em and the text ail] would spell [Email] together, but a tag opened in a value
    // cannot be closed by the body.
    QTest::newRow("value does not join the body") << "[Piece]ail]"
                                                  << "x[Email]";
    QTest::newRow("no closing bracket") << "[Email"
                                        << "[Email";
    QTest::newRow("closing only") << "Email]"
                                  << "Email]";
    QTest::newRow("empty name") << "[]"
                                << "[]";
    QTest::newRow("empty text") << ""
                                << "";
    QTest::newRow("no tag") << "plain text"
                            << "plain text";
    // Both First Name and FirstName have this key, and the first field in the record wins even
    // though the tag is spelt like the second.
    QTest::newRow("first of two keys wins") << "[FirstName]"
                                            << "Ann";
    QTest::newRow("latin-1 percent") << "[Pr%E9nom]"
                                     << "Éloïse";
    QTest::newRow("utf-8 percent") << "[Pr%C3%A9nom]"
                                   << "Éloïse";
    QTest::newRow("entity in name") << "[Pr&eacute;nom]"
                                    << "Éloïse";
    QTest::newRow("yen entity") << "[&yen;]"
                                << "yen";
    // Only named entities are decoded in a name, so this stays although the record has a ¥ field.
    QTest::newRow("numeric reference not decoded") << "[&#165;]"
                                                   << "[&#165;]";
    // The capital ẞ folds to the single letter ß, so the key matches Straße; the next row shows
    // that SS does not.
    QTest::newRow("sharp s folded") << "[STRAẞE]"
                                    << "street";
    QTest::newRow("sharp s not expanded") << "[STRASSE]"
                                          << "[STRASSE]";
    // The dotted İ does not fold to a plain i, so the key differs from that of Title.
    QTest::newRow("dotted capital I is not I") << "[TİTLE]"
                                               << "[TİTLE]";
    QTest::newRow("plain case folding") << "[tItLe]"
                                        << "Dr";
    QTest::newRow("values not escaped") << "<b>[Note]</b>"
                                        << "<b>aann@ex.fr</b>";
    // With a value of one character, the place where the scan resumes is already the next tag,
    // which must not be missed.
    QTest::newRow("one-letter value") << "[A][A]"
                                      << "11";
    QTest::newRow("tag across lines in html") << "<p>Dear [First\r\n Name],</p>"
                                              << "<p>Dear Ann,</p>";
}

void tst_FusionChamps::fusionner()
{
    QFETCH(QString, texte);
    QFETCH(QString, attendu);
    FusionnerChampsWide(fiche(), texte);
    QCOMPARE(texte, attendu);
}

// The two entry points must agree on the same text, which holds a known, an unknown, an empty and
// a nested tag.
void tst_FusionChamps::fusionnerAnsiCommeWide()
{
    QString ansi = QStringLiteral("[Email] [Nope] [Empty][Note]");
    QString wide = ansi;
    FusionnerChamps(fiche(), ansi);
    FusionnerChampsWide(fiche(), wide);
    QCOMPARE(ansi, QStringLiteral("ann@ex.fr [Nope] aann@ex.fr"));
    QCOMPARE(wide, ansi);
}

void tst_FusionChamps::nomTropLong()
{
    // Blanks vanish from names, so a long run of them still names a field up to the limit.
    QString court = QLatin1Char('[') + QString(ChercheurBalises::LongueurMaxNom - 5, QLatin1Char(' ')) +
                    QStringLiteral("Email]");
    // The text between the brackets is exactly LongueurMaxNom characters: five fewer blanks than
    // the limit, plus the five letters of Email.
    FusionnerChampsWide(fiche(), court);
    QCOMPARE(court, QStringLiteral("ann@ex.fr"));

    // Five characters over the limit. The raw length is what counts, before blanks are dropped, so
    // the text must come back untouched.
    const QString long_ = QLatin1Char('[') + QString(ChercheurBalises::LongueurMaxNom, QLatin1Char(' ')) +
                          QStringLiteral("Email]");
    QString texte = long_;
    FusionnerChampsWide(fiche(), texte);
    QCOMPARE(texte, long_);
}

void tst_FusionChamps::cleAvecCrochet()
{
    // By the usual rule the tag would start at the last bracket and its name would be b. A record
    // with a bracket in a key says so through CleAvecCrochet, and the longer name a[b is then
    // found.
    const EnregistrementFusion enr{{QStringLiteral("a[b"), QStringLiteral("v")}};
    QVERIFY(enr.CleAvecCrochet());
    QString texte = QStringLiteral("[a[b]");
    FusionnerChampsWide(enr, texte);
    QCOMPARE(texte, QStringLiteral("v"));
}

void tst_FusionChamps::valeursInserees()
{
    QString texte = QStringLiteral("[Note]-[Empty]-[Nope]");
    QStringList valeurs;
    FusionnerChampsWide(fiche(), texte, valeurs);
    QCOMPARE(texte, QStringLiteral("aann@ex.fr--[Nope]"));
    // Values are listed in the order of insertion and as stored: Note before its own tag is
    // merged, then the Email found inside it, then the empty value. The unknown tag adds nothing.
    QCOMPARE(valeurs, (QStringList{QStringLiteral("a[Email]"), QStringLiteral("ann@ex.fr"), QString()}));
}

void tst_FusionChamps::decoderPourcent_data()
{
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QString>("attendu");
    QTest::newRow("blank") << "a%20b"
                           << "a b";
    // Only percent codes are decoded; a plus sign is not a blank here, as it would be in form
    // data.
    QTest::newRow("plus stays") << "a+b"
                                << "a+b";
    QTest::newRow("lower hex") << "%3a"
                               << ":";
    QTest::newRow("zero gives nothing") << "a%00b"
                                        << "ab";
    // An invalid code is removed with its two characters; the next row does the same when only the
    // second one is wrong.
    QTest::newRow("invalid consumed") << "a%zzb"
                                      << "ab";
    QTest::newRow("half invalid consumed") << "a%4Gb"
                                           << "ab";
    // With one digit left at the end, the code is read from that digit alone: A is 10, the line
    // feed.
    QTest::newRow("one char at end") << "a%A"
                                     << "a\n";
    QTest::newRow("percent at end") << "a%"
                                    << "a";
    // The first percent takes the next two characters, %4, as its code and drops them as invalid.
    // Only the 1 is left, and 41 is not read as a code.
    QTest::newRow("double percent") << "%%41"
                                    << "1";
    QTest::newRow("cp1252 euro") << "%80"
                                 << "€";
    QTest::newRow("latin-1 byte") << "%E9t%E9"
                                  << "été";
    QTest::newRow("utf-8 sequence") << "%E2%82%AC"
                                    << "€";
    // C3 opens a two-byte UTF-8 sequence, but 20 cannot continue one. The bytes are then read one
    // by one as windows-1252, which gives Ã and a blank.
    QTest::newRow("broken utf-8 is cp1252") << "%C3%20"
                                            << "Ã ";
}

void tst_FusionChamps::decoderPourcent()
{
    QFETCH(QString, texte);
    QFETCH(QString, attendu);
    QCOMPARE(DecoderPourcentNomBalise(texte), attendu);
}

void tst_FusionChamps::decoderEntites_data()
{
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QString>("attendu");
    QTest::newRow("markup") << "&quot;&amp;&lt;&gt;"
                            << "\"&<>";
    // The ampersand freed by &amp; joins the lt; after it, so &lt; is decoded after &amp;.
    QTest::newRow("amp then lt") << "&amp;lt;"
                                 << "<";
    // Here the new &quot; stays: quotes are decoded before ampersands. With the row above, this
    // fixes the order of the replacements.
    QTest::newRow("amp then quot stays") << "&amp;quot;"
                                         << "&quot;";
    QTest::newRow("amp then nbsp") << "&amp;nbsp;"
                                   << " ";
    // The result is the ordinary blank and not U+00A0, so it is dropped from a tag's name like
    // other blanks.
    QTest::newRow("nbsp is a plain blank") << "a&nbsp;b"
                                           << "a b";
    QTest::newRow("iexcl is i") << "&iexcl;"
                                << "i";
    QTest::newRow("shy removed") << "a&shy;b"
                                 << "ab";
    QTest::newRow("yen") << "&yen;" << QString(QChar(0xA5));
    QTest::newRow("first latin-1") << "&cent;" << QString(QChar(0xA2));
    QTest::newRow("last latin-1") << "&yuml;" << QString(QChar(0xFF));
    QTest::newRow("capital and small") << "&Eacute;&eacute;"
                                       << "Éé";
    // Case is part of an entity's name, since &Eacute; and &eacute; are two different letters.
    QTest::newRow("case matters") << "&EACUTE;"
                                  << "&EACUTE;";
    QTest::newRow("numeric left") << "&#233;&#xE9;"
                                  << "&#233;&#xE9;";
    QTest::newRow("unknown left") << "&euro;&hellip;"
                                  << "&euro;&hellip;";
    QTest::newRow("no ampersand") << "plain"
                                  << "plain";
    // Ampersands are decoded in one pass: the first &amp; becomes &, which forms a new &amp; that
    // is not decoded again. No &lt; appears, so the rest stays.
    QTest::newRow("amp amp lt stays") << "&amp;amp;lt;"
                                      << "&amp;lt;";
    // Both &amp; are decoded in that pass, giving &&lt;, and the &lt; now formed becomes <.
    QTest::newRow("amp amp then lt") << "&amp;&amp;lt;"
                                     << "&<";
    QTest::newRow("amp then eacute") << "&amp;eacute;"
                                     << "é";
    QTest::newRow("amp then unknown") << "&amp;euro;"
                                      << "&euro;";
    QTest::newRow("amp then gt") << "&amp;gt;&amp;"
                                 << ">&";
    // An entity needs its semicolon; without it the ampersand and the letters stay.
    QTest::newRow("lone ampersands") << "& &; &lt &amp"
                                     << "& &; &lt &amp";
    QTest::newRow("amp split across") << "&l&amp;t;"
                                      << "&l&t;";
}

void tst_FusionChamps::decoderEntites()
{
    QFETCH(QString, texte);
    QFETCH(QString, attendu);
    QCOMPARE(DecoderEntitesHtml(texte), attendu);
}

void tst_FusionChamps::normaliser_data()
{
    QTest::addColumn<QString>("brut");
    QTest::addColumn<QString>("attendu");
    // Case is kept at this stage: ignoring it belongs to the search by key.
    QTest::newRow("case kept") << "First Name"
                               << "FirstName";
    QTest::newRow("line breaks") << "Fi\r\nrst\rNa\nme"
                                 << "FirstName";
    // Percent codes come first: %26 gives &nbsp;x, whose entity gives a blank, which is dropped.
    // In the other order, &nbsp;x would be left in the name.
    QTest::newRow("percent then entity") << "%26nbsp;x"
                                         << "x";
    // Line breaks are removed before percent codes are decoded, so a CR written as %0D appears too
    // late to be removed.
    QTest::newRow("encoded CR kept") << "a%0Db"
                                     << "a\rb";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_FusionChamps::normaliser()
{
    QFETCH(QString, brut);
    QFETCH(QString, attendu);
    QCOMPARE(NormaliserNomBalise(brut), attendu);
}

void tst_FusionChamps::cheminPieceJointe_data()
{
    QTest::addColumn<QString>("valeur");
    QTest::addColumn<bool>("refuse");
    QTest::newRow("plain name") << "report.pdf" << false;
    QTest::newRow("slash") << "../etc/passwd" << true;
    // A separator in a value is refused even when the path would stay under /data/docs: a value
    // may name a file but not choose a folder.
    QTest::newRow("folder") << "sub/file" << true;
    QTest::newRow("backslash") << "c:\\x" << true;
    QTest::newRow("dot dot") << ".." << true;
    QTest::newRow("single dots") << "a.b.c" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_FusionChamps::cheminPieceJointe()
{
    QFETCH(QString, valeur);
    QFETCH(bool, refuse);
    const EnregistrementFusion enr{{QStringLiteral("Doc"), valeur}};
    // The flag starts as the opposite of the expected answer, so a function that forgot to set it
    // would fail in both cases.
    bool refusObtenu = !refuse;
    const QString chemin = FusionnerCheminPieceJointe(enr, QStringLiteral("/data/docs/[Doc]"), refusObtenu);
    // The merged path is returned even when refused, so a caller must look at the flag before
    // using it.
    QCOMPARE(chemin, QStringLiteral("/data/docs/") + valeur);
    QCOMPARE(refusObtenu, refuse);
}

void tst_FusionChamps::cheminPieceJointeValeursCombinees_data()
{
    QTest::addColumn<QString>("modele");
    QTest::addColumn<QStringList>("valeurs"); // fields A, B, C in order
    QTest::addColumn<bool>("refuse");
    // A gives .[B] and B gives a dot, so the part becomes .. only once the nested tag is merged.
    // Looking at each value alone would miss it.
    QTest::newRow("nested tag makes ..") << "/data/[A]/x.pdf" << QStringList{".[B]", "."} << true;
    QTest::newRow("adjacent tags make ..") << "/data/[A][B]/x.pdf" << QStringList{".", "."} << true;
    // One dot comes from the template and the other from the value; a part counts as written by a
    // value even when only half of it is.
    QTest::newRow("tag next to a fixed dot") << "/data/.[A]/x.pdf" << QStringList{".", ""} << true;
    // A single dot names the same folder, so the path still leads to /data/x.pdf.
    QTest::newRow("one dot folder") << "/data/[A]/x.pdf" << QStringList{".", ""} << false;
    QTest::newRow("empty tag between dots") << "/data/[A][B][C]/x.pdf" << QStringList{".", "", "."} << true;
    // Three dots are an ordinary name: only a part of exactly two dots goes up a folder.
    QTest::newRow("three dots") << "/data/[A][B][C]/x.pdf" << QStringList{".", ".", "."} << false;
    QTest::newRow("dots in a file name") << "/data/[A].[B]" << QStringList{"report", "pdf"} << false;
    // The part becomes a..b, where two dots in a row are harmless within a longer name.
    QTest::newRow("dotted name") << "/data/[A][B]/x.pdf" << QStringList{"a.", ".b"} << false;
    QTest::newRow("empty folder value") << "/data/[A]/x.pdf" << QStringList{"", ""} << false;
    // The .. in the template's fixed text is its writer's choice, and no value took part in it.
    QTest::newRow("fixed .. stays the template's") << "/data/sub/../[A]" << QStringList{"x.pdf"} << false;
    QTest::newRow("relative adjacent dots") << "[A][B]/x.pdf" << QStringList{".", "."} << true;
    // The backslash also ends a part, so the two dots between backslashes are seen as one.
    QTest::newRow("backslash template") << "c:\\data\\[A][B]\\x.pdf" << QStringList{".", "."} << true;
}

void tst_FusionChamps::cheminPieceJointeValeursCombinees()
{
    QFETCH(QString, modele);
    QFETCH(QStringList, valeurs);
    QFETCH(bool, refuse);
    EnregistrementFusion enr;
    const QStringList noms{"A", "B", "C"};
    // Goes by the values, not the names: a row with one value creates field A only.
    for (qsizetype i = 0; i < valeurs.size(); ++i)
        enr.Ajouter(noms.at(i), valeurs.at(i));
    bool refusObtenu = !refuse;
    FusionnerCheminPieceJointe(enr, modele, refusObtenu);
    QCOMPARE(refusObtenu, refuse);
}

void tst_FusionChamps::cheminPieceJointeNeSortJamais()
{
    // Whatever the values (dots, separators, tags of other fields, empty), a path that is not
    // refused stays in the folder of the template's fixed text and has no "." or ".." part that a
    // value wrote.
    const QStringList morceaux{".", "..", "", "a", "/", "\\", "[A]", "[B]", "[C]", "x.pdf", "[", "]", " "};
    const QStringList modeles{"/data/[A]/x.pdf",     "/data/[A][B]/x.pdf", "/data/[A]/[B]/[C]",
                              "/data/[A][B][C].pdf", "/data/.[A][B]",      "/data/sub/[A]"};
    // A fixed seed gives the same values on each run, so a failure can be reproduced.
    QRandomGenerator aleatoire(13);
    for (int essai = 0; essai < 20000; ++essai) {
        EnregistrementFusion enr;
        for (const QString& nom : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}) {
            QString valeur;
            // From 0 to 3 pieces, as bounded leaves out its upper limit; 0 gives an empty value.
            const int longueur = int(aleatoire.bounded(4));
            for (int k = 0; k < longueur; ++k)
                valeur += morceaux.at(int(aleatoire.bounded(int(morceaux.size()))));
            enr.Ajouter(nom, valeur);
        }
        const QString& modele = modeles.at(int(aleatoire.bounded(int(modeles.size()))));
        bool refuse = false;
        const QString chemin = FusionnerCheminPieceJointe(enr, modele, refuse);
        // A refusal is a valid answer here; the checks below concern the paths that were accepted.
        if (refuse)
            continue;
        // The fixed folder is what comes before the first tag, up to its last slash: /data/ for
        // /data/.[A][B], and /data/sub/ for /data/sub/[A].
        const QString dossier =
            modele.left(modele.lastIndexOf(QLatin1Char('/'), modele.indexOf(QLatin1Char('['))) + 1);
        // Backslashes are turned into slashes so they count as separators, then cleanPath resolves
        // the dots. The replacement is done on a copy because it changes its string, and chemin is
        // used again below.
        const QString net = QDir::cleanPath(QString(chemin).replace(QLatin1Char('\\'), QLatin1Char('/')));
        // The slash added on both sides keeps a neighbour such as /database from passing for
        // /data.
        QVERIFY2((net + QLatin1Char('/')).startsWith(QDir::cleanPath(dossier) + QLatin1Char('/')),
                 qPrintable(modele + " -> " + chemin));
        // Needed beside the check above: a path like a/../b ends inside the folder once cleaned,
        // and would hide the .. that a value wrote.
        QVERIFY2(!chemin.mid(dossier.size()).split(QLatin1Char('/')).contains(QStringLiteral("..")),
                 qPrintable(modele + " -> " + chemin));
    }
}

void tst_FusionChamps::grandCorps()
{
    // 400 KB with 2000 tags of every kind, merged in one pass.
    const QStringList balises{"[First Name]", "[EMAIL]",      "[first&nbsp;name]",
                              "[Nope]",       "[Remove_Tag]", "[Empty]"};
    const QStringList valeurs{"Ann", "ann@ex.fr", "Ann", "[Nope]", "[Remove_Tag]", ""};
    QString texte;
    QString attendu;
    for (int i = 0; i < 2000; ++i) {
        // The filler letter changes with i, so text moved or lost at one place shows in the
        // comparison. The two lists are read at the same index and must stay in step.
        const QString remplissage(200, QLatin1Char('a' + i % 26));
        texte += remplissage + balises.at(i % balises.size());
        attendu += remplissage + valeurs.at(i % valeurs.size());
    }
    FusionnerChampsWide(fiche(), texte);
    QCOMPARE(texte, attendu);
}

void tst_FusionChamps::lineaire_data()
{
    QTest::addColumn<QString>("texte");
    const qsizetype taille = 1 << 20;
    // With no closing bracket at all, looking for one to the end of the text from each opening
    // bracket would cost about half of a million squared steps.
    QTest::newRow("1 MB of [ without ]") << QString(taille, QLatin1Char('['));
    QTest::newRow("1 MB of [ then ]") << QString(taille, QLatin1Char('[')) + QLatin1Char(']');
    QTest::newRow("1 MB of [x]") << QStringLiteral("[x]").repeated(taille / 3);
    // The division rounds down, so the text holds whole copies of the pattern and is at most a
    // megabyte.
    const auto repete = [taille](const QString& motif) { return motif.repeated(taille / motif.size()); };
    // This row and the next two put many opening brackets before a single closing one, with
    // characters that call for decoding, so cleaning the name again from each bracket would be
    // costly.
    QTest::newRow("998 x [& then []") << repete(QStringLiteral("[&").repeated(998) + QStringLiteral("[]"));
    QTest::newRow("[&amp; runs") << repete(QStringLiteral("[&amp;").repeated(300) + QStringLiteral("]"));
    QTest::newRow("[%7E runs") << repete(QStringLiteral("[%7E").repeated(300) + QStringLiteral("]"));
    // Here the cost is in the names: 120 entities of eight characters make a name of 960 to decode
    // for each tag.
    QTest::newRow("long names of entities")
        << repete(QStringLiteral("&amp;").repeated(199) + QStringLiteral("[") +
                  QStringLiteral("&eacute;").repeated(120) + QStringLiteral("]"));
}

void tst_FusionChamps::lineaire()
{
    QFETCH(QString, texte);
    const QString avant = texte;
    const qint64 debut = TempsProcesseurMs();
    FusionnerChampsWide(fiche(), texte);
    // A quadratic scan of a megabyte takes minutes; a linear one a few milliseconds (processor
    // time: other programs' load adds none).
    const qint64 duree = TempsProcesseurMs() - debut;
    // The limit is far above what a linear merge needs and far below a quadratic one, so a slow
    // machine does not fail the test.
    QVERIFY2(duree < 2000, qPrintable(QString::number(duree) + " ms"));
    // None of these texts holds a tag of the record, so the merge must return them as they were; a
    // fast result that damaged the text would not pass.
    QCOMPARE(texte, avant);
}

QTEST_GUILESS_MAIN(tst_FusionChamps)
#include "tst_FusionChamps.moc"
