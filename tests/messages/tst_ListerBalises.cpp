/*
 * Checks how bracketed tag names are collected from texts, files and attachment rows, and how
 * those names and attachment paths are then tested against recipient fields. The listing functions
 * add to a list held by their caller, so several tests pass one list through successive calls and
 * compare what has gathered in it. Each data-driven test pairs a _data slot with the slot that
 * fetches its rows. initTestCase runs first and creates, in a temporary directory, the files and
 * the folder that the path tests rely on.
 */
#include "support/BaseMessagesTest.h"

#include "database/SGBD.h"
#include "messages/ChercheurBalises.h"
#include "messages/EnregistrementFusion.h"
#include "messages/ListerBalises.h"
#include "support/TempsProcesseur.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_ListerBalises : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void lister_data();
    void lister();
    void listerAnsiCommeWide();
    void listeTenueParAppelant();
    void listerFichier();
    void listerFichierIllisible();
    void listerPiecesJointes();
    void contientBalises_data();
    void contientBalises();
    void verifierBalisesChamps();
    void fichiersJoints_data();
    void fichiersJoints();
    void fichiersJointsLimite();
    void listerLineaire_data();
    void listerLineaire();

private:
    // QTemporaryDir deletes the folder when the test object is destroyed, so paths from chemin are
    // good only while that object lives.
    QTemporaryDir m_dossier;
    QString chemin(const QString& nom) const { return m_dossier.filePath(nom); }
};

void tst_ListerBalises::initTestCase()
{
    // When a check fails in initTestCase, Qt Test runs none of the test functions, so they can
    // count on these files being there.
    QVERIFY(m_dossier.isValid());
    // ann.pdf is what "[Login].pdf" becomes once merged with the record in fichiersJoints.
    for (const QString& nom : {QStringLiteral("present.pdf"), QStringLiteral("ann.pdf")}) {
        QFile fichier(chemin(nom));
        QVERIFY(fichier.open(QIODevice::WriteOnly));
        fichier.write("x");
    }
    // This folder exists without being a file: it serves the unreadable-file test and the
    // attachment rows.
    QVERIFY(QDir(m_dossier.path()).mkdir(QStringLiteral("sub")));
}

void tst_ListerBalises::lister_data()
{
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QStringList>("attendu");

    // Five spellings fall together as FirstName: blanks, &nbsp;, %20 and line ends are dropped,
    // and case is ignored when looking for duplicates.
    QTest::newRow("head left out")
        << "<html><head><title>[Title]</title></head><body>[First Name] [Email] [FIRSTNAME] "
           "[first&nbsp;name] [First%20Name] [First\r\nName]</body></html>"
        << QStringList{"FirstName", "Email"};
    QTest::newRow("head without case") << "<HEAD>[a]</HEAD>[b]" << QStringList{"b"};
    QTest::newRow("no head: from the start") << "[a] and [b]" << QStringList{"a", "b"};
    QTest::newRow("first form kept") << "[eMail] [EMAIL]" << QStringList{"eMail"};
    QTest::newRow("reserved tags listed")
        << "[Remove_Tag][Email_Online_Tag]" << QStringList{"Remove_Tag", "Email_Online_Tag"};
    // Brackets with nothing between them still give a name, the empty string.
    QTest::newRow("empty name") << "a [] b" << QStringList{""};
    QTest::newRow("no closing bracket") << "[a" << QStringList{};
    QTest::newRow("inner bracket: both") << "[[x]" << QStringList{"[x", "x"};
    // The one "]" could close three openings, but only the outermost name "a[b[c" and the
    // innermost "c" are listed; "b[c" is not.
    QTest::newRow("inner brackets: longest and shortest") << "[a[b[c]" << QStringList{"a[b[c", "c"};
    QTest::newRow("tags side by side") << "[a][b]" << QStringList{"a", "b"};
    QTest::newRow("entity decoded") << "[&yen;]" << QStringList{QString(QChar(0xA5))};
    // Unlike the named entity above, a numeric reference is not decoded and stays in the name as
    // written.
    QTest::newRow("numeric reference kept") << "[&#165;]" << QStringList{"&#165;"};
    QTest::newRow("attachment path") << "/data/[Dossier]/[Fichier].pdf" << QStringList{"Dossier", "Fichier"};
    QTest::newRow("empty text") << "" << QStringList{};
    QTest::newRow("nothing replaced") << "[x][x]" << QStringList{"x"};
}

void tst_ListerBalises::lister()
{
    QFETCH(QString, texte);
    QFETCH(QStringList, attendu);
    // The copy lets the last comparison show that listing leaves the text itself unchanged.
    const QString avant = texte;
    QStringList balises;
    ListerBalisesTexte(texte, balises);
    QCOMPARE(balises, attendu);
    QCOMPARE(texte, avant);
}

void tst_ListerBalises::listerAnsiCommeWide()
{
    // A closing head tag with no opening one is enough to set the start. The escaped blank is
    // dropped, so "a%20b" is listed as "ab".
    const QString texte = QStringLiteral("</head>[Email][a%20b]");
    QStringList ansi;
    QStringList wide;
    ListerBalisesTexteAnsi(texte, ansi);
    ListerBalisesTexte(texte, wide);
    QCOMPARE(ansi, (QStringList{"Email", "ab"}));
    QCOMPARE(wide, ansi);
}

void tst_ListerBalises::listeTenueParAppelant()
{
    // The list only grows; names it holds, whatever their case, are not added twice.
    QStringList balises{QStringLiteral("email")};
    ListerBalisesTexte(QStringLiteral("[Email][Title]"), balises);
    ListerBalisesTexte(QStringLiteral("[TITLE][Other]"), balises);
    // "email" keeps the caller's spelling, Title is added by the first call, and the second call
    // skips TITLE and adds only Other.
    QCOMPARE(balises, (QStringList{"email", "Title", "Other"}));
}

void tst_ListerBalises::listerFichier()
{
    const QString utf8 = m_dossier.filePath(QStringLiteral("utf8.html"));
    {
        QFile fichier(utf8);
        QVERIFY(fichier.open(QIODevice::WriteOnly));
        // Here é takes two bytes, in the next file one. Each file declares its charset, and both
        // must decode to the same name, so the second file adds only Ville.
        fichier.write(QStringLiteral("<html><head><meta charset=\"utf-8\"><title>[T]</title></head>"
                                     "<body>[Prénom] [Email]</body></html>")
                          .toUtf8());
    }
    const QString latin1 = m_dossier.filePath(QStringLiteral("latin1.html"));
    {
        QFile fichier(latin1);
        QVERIFY(fichier.open(QIODevice::WriteOnly));
        // The escape \xe9 ends at "n", which is no hexadecimal digit. A letter from a to f in that
        // place would be read as part of the escape.
        fichier.write(
            "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">"
            "</head><body>[Pr\xe9nom] [Ville]</body></html>");
    }
    QStringList balises;
    QVERIFY(ListerBalisesFichier(utf8, balises));
    QVERIFY(ListerBalisesFichier(latin1, balises));
    QCOMPARE(balises, (QStringList{QStringLiteral("Prénom"), "Email", "Ville"}));
    // A missing file counts as success and adds nothing; false is kept for a file that exists but
    // cannot be read.
    QVERIFY(ListerBalisesFichier(m_dossier.filePath(QStringLiteral("absent.html")), balises));
    QCOMPARE(balises.size(), 3);
}

void tst_ListerBalises::listerFichierIllisible()
{
    // A folder exists but cannot be read as a file; the tags listed before stay.
    QStringList balises{QStringLiteral("kept")};
    QVERIFY(!ListerBalisesFichier(m_dossier.filePath(QStringLiteral("sub")), balises));
    QCOMPARE(balises, QStringList{QStringLiteral("kept")});
}

void tst_ListerBalises::listerPiecesJointes()
{
    BaseMessagesTest base(BaseMessagesTest::Genre::SQLite);
    QVERIFY2(base.Erreur().isEmpty(), qPrintable(base.Erreur()));
    // Message 5 holds four tags but three names, since Fichier and FICHIER are one. The tag of
    // message 6 must not appear.
    for (const char* ligne : {"(5, '/docs/[Dossier]/[Fichier].pdf')", "(5, '/docs/plain.pdf')",
                              "(5, '/docs/[FICHIER]-[Email].pdf')", "(6, '/docs/[Other].pdf')"})
        base.Executer(QStringLiteral("insert into Attachments ([Indice Message], Attachment) values ") +
                      QLatin1String(ligne));
    QStringList balises;
    ListerBalisesPiecesJointes(base.sgbd(), 5, balises);
    QCOMPARE(balises.size(), 3);
    QVERIFY(balises.contains(QStringLiteral("Dossier")));
    // Whichever row is read first decides the spelling kept, so this lookup ignores case and no
    // order is checked.
    QVERIFY(balises.contains(QStringLiteral("Fichier"), Qt::CaseInsensitive));
    QVERIFY(balises.contains(QStringLiteral("Email")));
    ListerBalisesPiecesJointes(base.sgbd(), 42, balises);
    QCOMPARE(balises.size(), 3);
}

void tst_ListerBalises::contientBalises_data()
{
    QTest::addColumn<QString>("corps");
    QTest::addColumn<bool>("attendu");
    // An opening bracket after the head is enough; no closing one is needed.
    QTest::newRow("after head") << "<head></head>[" << true;
    QTest::newRow("only in head") << "<head>[x]</head>body" << false;
    QTest::newRow("head upper case") << "<HEAD>[x]</HEAD>" << false;
    QTest::newRow("no head") << "a[b" << true;
    QTest::newRow("none") << "plain" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_ListerBalises::contientBalises()
{
    QFETCH(QString, corps);
    QFETCH(bool, attendu);
    QCOMPARE(ContientBalisesApresEntete(corps), attendu);
}

void tst_ListerBalises::verifierBalisesChamps()
{
    const QStringList champs{"Indice Auto", "Email", "First Name", "Prénom"};
    // Blanks and case do not count against a field: FirstName matches "First Name". The three
    // reserved tags pass without a field, but only in their exact case, so Remove_tag is reported.
    const QStringList balises{"FirstName",        "EMAIL",      "prénom", "Remove_Tag", "Remove_Folder_Tag",
                              "Email_Online_Tag", "Remove_tag", "",       "Nope",       "IndiceAuto"};
    QStringList erreurs{QStringLiteral("earlier line")};
    VerifierBalisesChamps(balises, champs, erreurs);
    // Lines follow the order of the tags, after the line already held. The empty name leaves two
    // blanks in its message.
    QCOMPARE(erreurs,
             (QStringList{"earlier line", "Fields Remove_tag unknow in recipients table",
                          "Fields  unknow in recipients table", "Fields Nope unknow in recipients table"}));
}

void tst_ListerBalises::fichiersJoints_data()
{
    QTest::addColumn<bool>("avecFiche");
    QTest::addColumn<QString>("cheminJoint");
    QTest::addColumn<QString>("erreur"); // empty: no line

    const QString d = m_dossier.path() + QLatin1Char('/');
    QTest::newRow("existing file") << false << d + "present.pdf"
                                   << "";
    QTest::newRow("missing file") << false << d + "absent.pdf"
                                  << "Attached file not founded: " + d + "absent.pdf";
    QTest::newRow("folder is no file") << false << d + "sub"
                                       << "Attached file not founded: " + d + "sub";
    QTest::newRow("empty path") << false << ""
                                << "";
    // Without a record the tag cannot be replaced, so the path is passed over instead of being
    // reported as missing.
    QTest::newRow("tags without recipient: skipped") << false << d + "[Nope].pdf"
                                                     << "";
    QTest::newRow("merged, exists") << true << d + "[Login].pdf"
                                    << "";
    QTest::newRow("merged, missing") << true << d + "[Email].pdf"
                                     << "Attached file not founded: " + d + "ann@ex.fr.pdf";
    QTest::newRow("blank field: skipped") << true << d + "[Blank].pdf"
                                          << "";
    // The field is empty, yet the path is still checked: the tag is replaced by nothing, which
    // leaves the bare folder path, and a folder is no file.
    QTest::newRow("looked up by normalised name, not skipped") << true << d + "[First Name]"
                                                               << "Attached file not founded: " + d;
    QTest::newRow("unknown tag stays") << true << d + "[Nope].pdf"
                                       << "Attached file not founded: " + d + "[Nope].pdf";
    // The merged path names no existing file either, yet the refusal is the line expected, so it
    // takes precedence over the missing-file line.
    QTest::newRow("value climbing folders refused")
        << true << d + "[Escape].pdf"
        << "Attached file refused, recipient data may not name a folder: " + d + "../present.pdf";
    QTest::newRow("value with a folder refused")
        << true << d + "[Folder]"
        << "Attached file refused, recipient data may not name a folder: " + d + "sub/x";
}

void tst_ListerBalises::fichiersJoints()
{
    QFETCH(bool, avecFiche);
    QFETCH(QString, cheminJoint);
    QFETCH(QString, erreur);
    const EnregistrementFusion fiche{{"Email", "ann@ex.fr"}, {"Login", "ann"},         {"Blank", "  "},
                                     {"First Name", ""},     {"Escape", "../present"}, {"Folder", "sub/x"}};
    QStringList erreurs;
    VerifierFichiersJoints(avecFiche ? &fiche : nullptr, {cheminJoint}, erreurs);
    // An empty erreur stands for no line at all, not for one empty line.
    QCOMPARE(erreurs, erreur.isEmpty() ? QStringList() : QStringList{erreur});
}

void tst_ListerBalises::fichiersJointsLimite()
{
    const QStringList absents{m_dossier.filePath("a1"), m_dossier.filePath("a2")};
    QStringList erreurs;
    // Fills the list to one below the limit N. Starting at N - 1, the two absent files bring it to
    // N + 1.
    for (int i = 0; i < NombreMaxErreursPiecesJointes - 1; ++i)
        erreurs.append(QString::number(i));
    // Below the limit on entry: one call may take the list past it.
    VerifierFichiersJoints(nullptr, absents, erreurs);
    QCOMPARE(erreurs.size(), NombreMaxErreursPiecesJointes + 1);
    // The list is now past the limit on entry, so this call adds nothing.
    VerifierFichiersJoints(nullptr, absents, erreurs);
    QCOMPARE(erreurs.size(), NombreMaxErreursPiecesJointes + 1);
}

void tst_ListerBalises::listerLineaire_data()
{
    QTest::addColumn<QString>("texte");
    QTest::addColumn<int>("nombre");
    QTest::newRow("10^5 [ without ]") << QString(100000, QLatin1Char('[')) << 0;
    // Of the "[" close enough to the "]", the first and the last give a name.
    QTest::newRow("10^5 [ then ]") << QString(100000, QLatin1Char('[')) + QLatin1Char(']') << 2;
    // Hostile bodies of 1 MB: each "]" closes hundreds of overlapping names.
    const qsizetype taille = 1 << 20;
    // The division rounds down to whole copies: "[x]" fits 349525 times in 1048576 characters.
    // Later copies of a motif repeat names already held, so the counts stay at one or two.
    const auto repete = [taille](const QString& motif) { return motif.repeated(taille / motif.size()); };
    QTest::newRow("998 x [& then []")
        << repete(QStringLiteral("[&").repeated(998) + QStringLiteral("[]")) << 2;
    QTest::newRow("[&amp; runs") << repete(QStringLiteral("[&amp;").repeated(300) + QStringLiteral("]")) << 2;
    QTest::newRow("[&eacute; runs") << repete(QStringLiteral("[&eacute;").repeated(200) + QStringLiteral("]"))
                                    << 2;
    QTest::newRow("[%41 runs") << repete(QStringLiteral("[%41").repeated(300) + QStringLiteral("]")) << 2;
    QTest::newRow("[ blank runs") << repete(QStringLiteral("[ \r\n").repeated(300) + QStringLiteral("]"))
                                  << 2;
    QTest::newRow("[x] tags") << repete(QStringLiteral("[x]")) << 1;
}

void tst_ListerBalises::listerLineaire()
{
    QFETCH(QString, texte);
    QFETCH(int, nombre);
    const qint64 debut = TempsProcesseurMs();
    QStringList balises;
    ListerBalisesTexte(texte, balises);
    // Linear: a few tens of milliseconds here. Processor time: other programs' load adds none.
    const qint64 duree = TempsProcesseurMs() - debut;
    // Scanning from each of 100000 openings to the end would take about five billion steps, which
    // hardly fits in the two seconds allowed.
    QVERIFY2(duree < 2000, qPrintable(QString::number(duree) + " ms"));
    QCOMPARE(balises.size(), nombre);
}

// This main creates a QCoreApplication, so no display is needed. The moc file is included because
// the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(tst_ListerBalises)
#include "tst_ListerBalises.moc"
