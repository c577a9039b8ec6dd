/*
 * Checks the text-file and folder functions of FileFct.h on real files, comparing the raw bytes on
 * disk as well as the text read back. Every test and data row works in a fresh temporary folder,
 * held in m_dossier and renewed by init(). Write tests call one of the Ecrire functions and then
 * look at the bytes with LireFichierTest, so an encoding error can't be hidden by a matching error
 * on reading. Read tests plant their bytes with EcrireFichierTest first. The folder tests near the
 * end mostly point environment variables into the temporary folder and check the path returned.
 */
#include "core/FileFct.h"
#include "support/EnvironnementTemporaire.h"
#include "support/FichiersTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds a one-line page. An empty charset leaves the meta tag out altogether, which is how the
// tests get a page without a declaration.
QString page(const QString& charset, const QString& corps)
{
    const QString meta = charset.isEmpty() ? QString()
                                           : QStringLiteral("<meta http-equiv=\"Content-Type\" "
                                                            "content=\"text/html; charset=%1\">")
                                                 .arg(charset);
    // The two-argument arg() fills both places in one pass, so a %1 inside the body would not be
    // replaced in turn.
    return QStringLiteral("<html><head>%1</head><body>%2</body></html>").arg(meta, corps);
}

} // namespace

// Qt Test runs the private slots in declaration order, with init() before each test and each data
// row. A slot ending in _data only fills the table for the slot it is named after.
class tst_FileFct : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void ecrireEtRelireHtml_data();
    void ecrireEtRelireHtml();
    void caractereHorsCharset();
    void utf8MajusculesMemesOctets();
    void lireFichierUtf8_data();
    void lireFichierUtf8();
    void lireFichierTexteMarqueOrdre();
    void lireFichierAbsent();
    void lireDossier();
    void ecrireFichierBrutTelQuel();
    void ecritureRemplaceAtomiquement();
    void ecritureEchoueeSignalee_data();
    void ecritureEchoueeSignalee();
    void ecrireFichierUtf8();
    void ecrireFichierUtf8Echoue();
    void ecrireFichierUtf8CreeArborescence();
    void dossierTemporaireExecution();
    void dossierTemporaireSansExecution();
    void dossierTemporaireRefuse();
    void dossierDonneesAppli();
    void dossierProgrammes();

private:
    // Assigning a new folder destroys the previous QTemporaryDir, which deletes its files; no test
    // can rely on what another one wrote.
    std::unique_ptr<QTemporaryDir> m_dossier;
};

void tst_FileFct::init()
{
    m_dossier = std::make_unique<QTemporaryDir>();
    // A failure here makes Qt Test skip the test that follows, so the tests don't check the folder
    // again.
    QVERIFY(m_dossier->isValid());
}

void tst_FileFct::ecrireEtRelireHtml_data()
{
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QString>("corps");
    // Bytes expected on disk for corps alone; the tags around it are plain ASCII in all the rows.
    QTest::addColumn<QByteArray>("octetsCorps");
    QTest::newRow("iso-8859-1") << "iso-8859-1" << QStringLiteral("Été à Noël")
                                << QByteArray("\xC9t\xE9 \xE0 No\xEBl");
    QTest::newRow("ISO-8859-1 upper case") << "ISO-8859-1" << QStringLiteral("Noël") << QByteArray("No\xEBl");
    // The euro sign (0x80) and the dash (0x96) lie in the range where windows-1252 differs from
    // iso-8859-1, so this row fails if the two are treated as one.
    QTest::newRow("windows-1252 euro")
        << "windows-1252" << QStringLiteral("5 € – «ok»") << QByteArray("5 \x80 \x96 \xABok\xBB");
    // The d is written \x64 because a plain d after \xF3 is a hexadecimal digit and would be taken
    // into the escape.
    QTest::newRow("iso-8859-2") << "iso-8859-2" << QStringLiteral("Łódź") << QByteArray("\xA3\xF3\x64\xBC");
    QTest::newRow("windows-1251") << "windows-1251" << QStringLiteral("Привет")
                                  << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2");
    QTest::newRow("utf-8") << "utf-8" << QStringLiteral("Été €")
                           << QByteArray("\xC3\x89t\xC3\xA9 \xE2\x82\xAC");
    QTest::newRow("no declaration is utf-8")
        << "" << QStringLiteral("Été") << QByteArray("\xC3\x89t\xC3\xA9");
    // The declaration stays koi8-r in the file while the body is written, and read back, as UTF-8.
    QTest::newRow("unknown charset is utf-8")
        << "koi8-r" << QStringLiteral("Été") << QByteArray("\xC3\x89t\xC3\xA9");
}

void tst_FileFct::ecrireEtRelireHtml()
{
    QFETCH(QString, charset);
    QFETCH(QString, corps);
    QFETCH(QByteArray, octetsCorps);
    const QString chemin = m_dossier->filePath(QStringLiteral("page.htm"));
    // The leading line feed gives the page a line break, so the test also sees how line ends are
    // treated each way.
    const QString html = page(charset, QStringLiteral("\n") + corps);
    QVERIFY(EcrireFichierTexte(chemin, html));

    // Builds the expected bytes from a page whose body is only the line feed, cut just before
    // </body>, with octetsCorps put in between. The line feed must therefore reach the disk
    // unchanged.
    const QString ascii = page(charset, QStringLiteral("\n"));
    const qsizetype coupure = ascii.indexOf(QLatin1String("</body>"));
    const QByteArray attendu = ascii.left(coupure).toLatin1() + octetsCorps + ascii.mid(coupure).toLatin1();
    QCOMPARE(LireFichierTest(chemin), attendu);

    QString relu;
    QVERIFY(LireFichierTexte(chemin, relu));
    QString attenduRelu = html;
    // Reading turns the lone line feed into CR LF, and the last line, which has no line end, gets
    // one too. The text read back is thus not the text written.
    attenduRelu.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    QCOMPARE(relu, attenduRelu + QStringLiteral("\r\n"));
}

void tst_FileFct::caractereHorsCharset()
{
    const QString chemin = m_dossier->filePath(QStringLiteral("page.htm"));
    // A character the charset lacks becomes a decimal reference: U+20AC gives &#8364;. The emoji
    // is two UTF-16 units but must give one reference, &#128512; for U+1F600, not one for each
    // surrogate.
    QVERIFY(EcrireFichierTexte(chemin, page(QStringLiteral("iso-8859-1"), QStringLiteral("é€😀"))));
    QCOMPARE(LireFichierTest(chemin),
             page(QStringLiteral("iso-8859-1"), QStringLiteral("\xE9&#8364;&#128512;")).toLatin1());
}

void tst_FileFct::utf8MajusculesMemesOctets()
{
    const QString corps = QStringLiteral("Ça coûte 5 €");
    const QString minuscules = m_dossier->filePath(QStringLiteral("minuscules.htm"));
    const QString majuscules = m_dossier->filePath(QStringLiteral("majuscules.htm"));
    QVERIFY(EcrireFichierTexte(minuscules, page(QStringLiteral("utf-8"), corps)));
    // Writes a lower-case version first, so that the upper-case write below replaces an existing
    // file.
    QVERIFY(EcrireFichierTexte(majuscules, page(QStringLiteral("utf-8"), corps)));
    QString html = page(QStringLiteral("UTF-8"), corps);
    QVERIFY(EcrireFichierTexte(majuscules, html));
    QByteArray attendu = LireFichierTest(minuscules);
    // The replacement is case-sensitive and touches only the declaration, since the body doesn't
    // contain utf-8. All other bytes must be equal in the two files.
    attendu.replace("utf-8", "UTF-8");
    QCOMPARE(LireFichierTest(majuscules), attendu);
    QString relu;
    QVERIFY(LireFichierTexte(majuscules, relu));
    QCOMPARE(relu, html + QStringLiteral("\r\n"));
}

void tst_FileFct::lireFichierUtf8_data()
{
    QTest::addColumn<QByteArray>("octets");
    QTest::addColumn<QString>("attendu");
    // Line ends come out as CR LF, and an unterminated last line gets one as well.
    QTest::newRow("valid utf-8") << QByteArray("caf\xC3\xA9\nligne 2")
                                 << QStringLiteral("café\r\nligne 2\r\n");
    // 0xE9 opens a three-byte UTF-8 sequence, but a blank follows, so the file is not valid UTF-8.
    // The whole text is then read as windows-1252, where 0x80 is the euro sign.
    QTest::newRow("invalid utf-8 read as windows-1252")
        << QByteArray("caf\xE9 \x80") << QStringLiteral("café €\r\n");
    QTest::newRow("utf-8 byte-order mark")
        << QByteArray("\xEF\xBB\xBF\xC3\xA9t\xC3\xA9") << QStringLiteral("été\r\n");
    // The length is given because the data holds zero bytes, at which the constructor would
    // otherwise stop. The letter a is written \x61 so that it isn't taken into the \x00 before it.
    QTest::newRow("utf-16le byte-order mark")
        << QByteArray("\xFF\xFE\xE9\x00\r\x00\n\x00\x61\x00", 10) << QStringLiteral("é\r\na\r\n");
    QTest::newRow("utf-16be byte-order mark") << QByteArray("\xFE\xFF\x00\xE9", 4) << QStringLiteral("é\r\n");
    // The final line feed ends the last line; it must not produce an extra empty line after c.
    QTest::newRow("cr lf kept, lone cr and lf become cr lf")
        << QByteArray("a\r\nb\rc\n") << "a\r\nb\r\nc\r\n";
    QTest::newRow("empty lines kept") << QByteArray("a\n\nb") << "a\r\n\r\nb\r\n";
    // With no line at all nothing is appended, and the read still counts as a success.
    QTest::newRow("empty file") << QByteArray() << "";
}

void tst_FileFct::lireFichierUtf8()
{
    QFETCH(QByteArray, octets);
    QFETCH(QString, attendu);
    const QString chemin = m_dossier->filePath(QStringLiteral("texte.txt"));
    QVERIFY(EcrireFichierTest(chemin, octets));
    // The old value must be replaced, not appended to, even when the file is empty.
    QString texte = QStringLiteral("ancien");
    QVERIFY(LireFichierUtf8(chemin, texte));
    QCOMPARE(texte, attendu);
}

void tst_FileFct::lireFichierTexteMarqueOrdre()
{
    // The mark tells the real encoding of the characters; the declaration does not re-decode them.
    const QString chemin = m_dossier->filePath(QStringLiteral("page.htm"));
    // The euro sign doesn't exist in iso-8859-2, so it can survive only if the text is decoded as
    // UTF-8. The mark itself must not appear in the result.
    const QString html = page(QStringLiteral("iso-8859-2"), QStringLiteral("Łódź €"));
    QVERIFY(EcrireFichierTest(chemin, QByteArray("\xEF\xBB\xBF") + html.toUtf8()));
    QString relu;
    QVERIFY(LireFichierTexte(chemin, relu));
    QCOMPARE(relu, html + QStringLiteral("\r\n"));
}

void tst_FileFct::lireFichierAbsent()
{
    const QString chemin = m_dossier->filePath(QStringLiteral("absent.htm"));
    // On failure the output text must keep its value, so a caller's default survives a missing
    // file.
    QString texte = QStringLiteral("inchangé");
    QVERIFY(!LireFichierTexte(chemin, texte));
    QVERIFY(!LireFichierUtf8(chemin, texte));
    QCOMPARE(texte, QStringLiteral("inchangé"));
}

void tst_FileFct::lireDossier()
{
    QString texte = QStringLiteral("inchangé");
    // The path exists but is no file: this must fail like an absent one, not succeed with an empty
    // text.
    QVERIFY(!LireFichierTexte(m_dossier->path(), texte));
    QVERIFY(!LireFichierUtf8(m_dossier->path(), texte));
    QCOMPARE(texte, QStringLiteral("inchangé"));
}

void tst_FileFct::ecrireFichierBrutTelQuel()
{
    const QString chemin = m_dossier->filePath(QStringLiteral("brut.bin"));
    // The length of 9 keeps the zero byte and the 0xFF after it. The mix of LF, CR LF and lone CR
    // shows that no line end is converted.
    const QByteArray octets("a\nb\r\nc\r\0\xFF", 9);
    QVERIFY(EcrireFichierBrut(chemin, octets));
    QCOMPARE(LireFichierTest(chemin), octets);
    // Writing nothing must leave an empty file, not the earlier nine bytes.
    QVERIFY(EcrireFichierBrut(chemin, QByteArray()));
    QCOMPARE(QFileInfo(chemin).size(), 0);
    // EcrireTexteUtf8 encodes but adds neither a byte-order mark nor a CR before the line feed.
    QVERIFY(EcrireTexteUtf8(chemin, QStringLiteral("é\n")));
    QCOMPARE(LireFichierTest(chemin), QByteArray("\xC3\xA9\n"));
}

void tst_FileFct::ecritureRemplaceAtomiquement()
{
    // A hard link to the old file keeps the old content: the file was replaced, not rewritten in
    // place, so a reader never sees it half written.
    const QString chemin = m_dossier->filePath(QStringLiteral("corps.htm"));
    const QString lien = m_dossier->filePath(QStringLiteral("ancien.htm"));
    QVERIFY(EcrireFichierTest(chemin, "ancien contenu"));
    // Both names now share one inode. Writing in place would change the content seen through lien
    // too.
    QCOMPARE(::link(QFile::encodeName(chemin).constData(), QFile::encodeName(lien).constData()), 0);
    QVERIFY(EcrireTexteUtf8(chemin, QStringLiteral("nouveau")));
    QCOMPARE(LireFichierTest(chemin), QByteArray("nouveau"));
    QCOMPARE(LireFichierTest(lien), QByteArray("ancien contenu"));
    // Only the two names may remain. Hidden files are counted as well, so a leftover working file
    // under a dotted name would be noticed.
    QCOMPARE(QDir(m_dossier->path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void tst_FileFct::ecritureEchoueeSignalee_data()
{
    QTest::addColumn<QString>("relatif");
    // These three functions don't create missing parents; EcrireFichierUtf8 does, as
    // ecrireFichierUtf8CreeArborescence checks.
    QTest::newRow("missing folder") << "absent/page.htm";
    QTest::newRow("parent is a file") << "fichier.txt/page.htm";
    QTest::newRow("target is a folder") << "dossier";
}

void tst_FileFct::ecritureEchoueeSignalee()
{
    QFETCH(QString, relatif);
    // The file and the folder that the rows refer to are made again for each row, since init() has
    // just changed the folder.
    QVERIFY(EcrireFichierTest(m_dossier->filePath(QStringLiteral("fichier.txt")), "garde"));
    QVERIFY(QDir(m_dossier->path()).mkpath(QStringLiteral("dossier")));
    const QString chemin = m_dossier->filePath(relatif);
    QVERIFY(!EcrireFichierBrut(chemin, "x"));
    QVERIFY(!EcrireTexteUtf8(chemin, QStringLiteral("x")));
    QVERIFY(!EcrireFichierTexte(chemin, page(QStringLiteral("iso-8859-1"), QStringLiteral("é"))));
    // A failed write must not damage what stood in its way, neither the file used as a parent nor
    // the folder used as a target.
    QCOMPARE(LireFichierTest(m_dossier->filePath(QStringLiteral("fichier.txt"))), QByteArray("garde"));
    QVERIFY(QFileInfo(m_dossier->filePath(QStringLiteral("dossier"))).isDir());
}

void tst_FileFct::ecrireFichierUtf8()
{
    const QString chemin = m_dossier->filePath(QStringLiteral("ConfigSGBD.xml"));
    // The last argument tells whether an existing file may be replaced; false still allows a new
    // file to be created.
    QVERIFY(EcrireFichierUtf8(chemin, QStringLiteral("<a>été</a>"), false));
    QCOMPARE(LireFichierTest(chemin), QByteArray("<a>\xC3\xA9t\xC3\xA9</a>"));
    struct stat etat
    {
    };
    QCOMPARE(::stat(QFile::encodeName(chemin).constData(), &etat), 0);
    // The mask drops the file type bits. Only the owner may read or write: an ordinary 0666
    // creation under umask 022 would give 0644 and fail here.
    QCOMPARE(etat.st_mode & 0777, 0600u);

    // Refused because the file exists, and the old content must stay whole.
    QVERIFY(!EcrireFichierUtf8(chemin, QStringLiteral("autre"), false));
    QCOMPARE(LireFichierTest(chemin), QByteArray("<a>\xC3\xA9t\xC3\xA9</a>"));

    QVERIFY(EcrireFichierUtf8(chemin, QStringLiteral("autre"), true));
    QCOMPARE(LireFichierTest(chemin), QByteArray("autre"));
}

void tst_FileFct::ecrireFichierUtf8Echoue()
{
    const QString fichier = m_dossier->filePath(QStringLiteral("fichier.txt"));
    QVERIFY(EcrireFichierTest(fichier, "garde"));
    // Permission to replace covers files only. It neither turns the parent file into a folder nor
    // replaces a folder by a file.
    QVERIFY(!EcrireFichierUtf8(fichier + QStringLiteral("/ConfigSGBD.xml"), QStringLiteral("x"), true));
    QVERIFY(!EcrireFichierUtf8(m_dossier->path(), QStringLiteral("x"), true));
    QCOMPARE(LireFichierTest(fichier), QByteArray("garde"));
}

void tst_FileFct::ecrireFichierUtf8CreeArborescence()
{
    // Neither of the two parent folders exists yet; both must be created on the way.
    const QString chemin = m_dossier->filePath(QStringLiteral("Dorvique/CVLClient/ConfigSGBD.xml"));
    QVERIFY(EcrireFichierUtf8(chemin, QStringLiteral("x"), false));
    QCOMPARE(LireFichierTest(chemin), QByteArray("x"));
}

void tst_FileFct::dossierTemporaireExecution()
{
    const EnvironnementTemporaire execution("XDG_RUNTIME_DIR", QFile::encodeName(m_dossier->path()));
    const QString dossier = DonnerDossierTemporaire();
    // The path ends with a slash, so callers can append a file name directly.
    QCOMPARE(dossier, m_dossier->path() + QStringLiteral("/email/"));
    struct stat etat
    {
    };
    QCOMPARE(::lstat(QFile::encodeName(dossier).constData(), &etat), 0);
    QVERIFY(S_ISDIR(etat.st_mode));
    // Access for the owner alone, the condition whose breach dossierTemporaireRefuse tests.
    QCOMPARE(etat.st_mode & 0777, 0700u);
    QCOMPARE(etat.st_uid, ::getuid());
    // The second call finds the folder already there and must accept it instead of failing on its
    // existence.
    QCOMPARE(DonnerDossierTemporaire(), dossier);
}

void tst_FileFct::dossierTemporaireSansExecution()
{
    const EnvironnementTemporaire execution("XDG_RUNTIME_DIR", QByteArray());
    const EnvironnementTemporaire temp("TMPDIR", QFile::encodeName(m_dossier->path()));
    // With no runtime folder given, TMPDIR is used and the user number goes into the name, for
    // example /email-1000/, so that users sharing that folder don't meet in one place.
    QCOMPARE(DonnerDossierTemporaire(), m_dossier->path() + QStringLiteral("/email-%1/").arg(::getuid()));
}

void tst_FileFct::dossierTemporaireRefuse()
{
    const EnvironnementTemporaire execution("XDG_RUNTIME_DIR", QFile::encodeName(m_dossier->path()));
    const QByteArray prive = QFile::encodeName(m_dossier->filePath(QStringLiteral("email")));

    // Open to others: someone else could plant files in it.
    QCOMPARE(::mkdir(prive.constData(), 0700), 0);
    // chmod sets the mode exactly, whereas the mode given to mkdir is reduced by the umask.
    QCOMPARE(::chmod(prive.constData(), 0777), 0);
    // An unsuitable folder is refused with an empty path; it is not repaired or replaced by
    // another, so callers must test for it.
    QCOMPARE(DonnerDossierTemporaire(), QString());

    // A link, wherever it points, is not our folder.
    QCOMPARE(::rmdir(prive.constData()), 0);
    QVERIFY(QDir(m_dossier->path()).mkdir(QStringLiteral("ailleurs")));
    // QFile::link makes a symbolic link, unlike the hard link of ::link above. Its target is a
    // real folder of the same user, so only the link itself can be the reason for the refusal.
    QVERIFY(QFile::link(m_dossier->filePath(QStringLiteral("ailleurs")), QFile::decodeName(prive)));
    QCOMPARE(DonnerDossierTemporaire(), QString());
}

void tst_FileFct::dossierDonneesAppli()
{
    // Two levels are missing, and the call must create both. The path returned has no final slash,
    // unlike that of the temporary folder.
    const QString donnees = m_dossier->filePath(QStringLiteral("maison/share"));
    const EnvironnementTemporaire xdg("XDG_DATA_HOME", QFile::encodeName(donnees));
    QCOMPARE(DonnerDossierDonneesAppli(), donnees);
    QVERIFY(QFileInfo(donnees).isDir());
}

void tst_FileFct::dossierProgrammes()
{
    // The result is empty, so callers can't use it as a base path without testing it.
    QCOMPARE(DonnerDossierProgrammes(), QString());
}

// A QCoreApplication is enough here, as nothing needs a display.
QTEST_GUILESS_MAIN(tst_FileFct)
#include "tst_FileFct.moc"
