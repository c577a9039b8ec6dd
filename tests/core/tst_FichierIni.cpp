/*
 * Checks at byte level how FichierIni loads, edits and rewrites an INI file. Most tests put raw
 * bytes in a shared temporary folder, load them through the constructor, change values in memory
 * and save with enregistrer. The outcome is then read from the raw file or through a second
 * FichierIni, so that state held in memory cannot hide a bad save. The rules that recur are that
 * names match without regard to case, that lines not edited keep their exact bytes, and that a
 * refused write leaves the object unchanged.
 */
#include "core/FichierIni.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class tst_FichierIni : public QObject
{
    Q_OBJECT

private:
    // Shared by the tests, which keep apart by file name. The exception is octets.ini, used by two
    // of them: one removes it first and the other overwrites it. The folder is deleted with the
    // test object.
    QTemporaryDir m_dossier;

    // Stops the whole run with qFatal when the file cannot be opened, because QVERIFY does a bare
    // return and cannot be used in a function that returns a value. The file is opened without the
    // Text flag, so line ends reach the disk as given.
    QString ecrire(const QString& nom, const QByteArray& contenu)
    {
        const QString chemin = m_dossier.filePath(nom);
        QFile fichier(chemin);
        if (!fichier.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(chemin));
        // The bytes may still be buffered here; the QFile destructor flushes and closes the file
        // before the caller loads it.
        fichier.write(contenu);
        return chemin;
    }

    // Returns an empty array when the file cannot be opened, so a missing file fails a comparison
    // with expected content.
    static QByteArray lire(const QString& chemin)
    {
        QFile fichier(chemin);
        if (!fichier.open(QIODevice::ReadOnly))
            return {};
        return fichier.readAll();
    }

private Q_SLOTS:
    // Qt Test runs this slot first and skips the test slots if it fails, so they can rely on the
    // folder.
    void initTestCase() { QVERIFY(m_dossier.isValid()); }

    void lectureSelonLesReglesWindows_data()
    {
        QTest::addColumn<QByteArray>("ligne");
        QTest::addColumn<QByteArray>("attendu");
        QTest::newRow("plain") << QByteArray("Server=db1") << QByteArray("db1");
        // Spaces and tabs are dropped around the key as well as around the value.
        QTest::newRow("blanks around") << QByteArray("  Server \t=  db1  ") << QByteArray("db1");
        // One pair of matching quotes is removed after trimming, and the blanks inside it belong
        // to the value.
        QTest::newRow("double quotes") << QByteArray("Server=\" db1 \"") << QByteArray(" db1 ");
        QTest::newRow("single quotes") << QByteArray("Server='db1'") << QByteArray("db1");
        QTest::newRow("unmatched quote") << QByteArray("Server=\"db1") << QByteArray("\"db1");
        // The first equals sign separates key and value; later ones are part of the value.
        QTest::newRow("equals in value") << QByteArray("Server=a=b") << QByteArray("a=b");
        QTest::newRow("empty") << QByteArray("Server=") << QByteArray();
        QTest::newRow("high bytes") << QByteArray("Server=\x80\xe9\xff") << QByteArray("\x80\xe9\xff");
    }

    void lectureSelonLesReglesWindows()
    {
        QFETCH(QByteArray, ligne);
        QFETCH(QByteArray, attendu);
        const QString chemin = ecrire(QStringLiteral("lecture.ini"), "[Database]\r\n" + ligne + "\r\n");
        FichierIni ini(chemin);
        QVERIFY(ini.estCharge());
        // The default "absent" tells a key with an empty value from a key that is not found: the
        // "empty" row must give an empty array, not the default.
        QCOMPARE(ini.lireOctets(QStringLiteral("Database"), QStringLiteral("Server"), "absent"), attendu);
    }

    void nomsSansEgardALaCasse()
    {
        const QString chemin =
            ecrire(QStringLiteral("casse.ini"), "[DataBase]\nTYPE=SQLITE\n[admin]\npassword=x\n");
        FichierIni ini(chemin);
        QCOMPARE(ini.lireTexte(QStringLiteral("database"), QStringLiteral("Type")), QStringLiteral("SQLITE"));
        QCOMPARE(ini.lireTexte(QStringLiteral("ADMIN"), QStringLiteral("PassWord")), QStringLiteral("x"));
        QVERIFY(ini.ecrireTexte(QStringLiteral("DATABASE"), QStringLiteral("type"), QStringLiteral("MYSQL")));
        QVERIFY(ini.enregistrer());
        // The spelling found in the file stays; no second key appears.
        QCOMPARE(lire(chemin), QByteArray("[DataBase]\nTYPE=MYSQL\n[admin]\npassword=x\n"));
    }

    void valeursAbsentesDonnentLeDefaut()
    {
        FichierIni ini(m_dossier.filePath(QStringLiteral("absent.ini")));
        // A file that does not exist counts as loaded and empty, so a first run needs no special
        // case.
        QVERIFY(ini.estCharge());
        QCOMPARE(ini.lireTexte(QStringLiteral("Database"), QStringLiteral("Server"), QStringLiteral("d")),
                 QStringLiteral("d"));
        QCOMPARE(ini.lireEntier(QStringLiteral("Database"), QStringLiteral("Port"), -1), -1);
        // Reading with a default must not create the section it asked for.
        QVERIFY(!ini.existeSection(QStringLiteral("Database")));
    }

    void lectureEntiere_data()
    {
        QTest::addColumn<QByteArray>("valeur");
        QTest::addColumn<int>("attendu");
        QTest::newRow("number") << QByteArray("3306") << 3306;
        QTest::newRow("negative") << QByteArray("-5") << -5;
        // Digits at the start are enough: reading stops at the first other character, so "12abc"
        // gives 12.
        QTest::newRow("leading number") << QByteArray("12abc") << 12;
        QTest::newRow("no number") << QByteArray("abc") << 77;
        // 99999999999 is beyond the int maximum of 2147483647. The default 77 is returned, not a
        // clamped or wrapped number.
        QTest::newRow("overflow") << QByteArray("99999999999") << 77;
    }

    void lectureEntiere()
    {
        QFETCH(QByteArray, valeur);
        QFETCH(int, attendu);
        const QString chemin = ecrire(QStringLiteral("entier.ini"), "[S]\nn=" + valeur + "\n");
        QCOMPARE(FichierIni(chemin).lireEntier(QStringLiteral("s"), QStringLiteral("N"), 77), attendu);
    }

    void allerRetourOctetsExacts_data()
    {
        QTest::addColumn<QByteArray>("valeur");
        // Holds 253 bytes: the values 1 to 255 without CR and LF, which would end the line.
        QByteArray tous;
        for (int c = 1; c < 256; ++c) {
            if (c != '\r' && c != '\n')
                tous.append(char(c));
        }
        QTest::newRow("every byte but NUL CR LF") << tous;
        QTest::newRow("bytes >= 0x80") << QByteArray("\x80\x81\x9f\xa0\xe9\xff");
        QTest::newRow("control bytes") << QByteArray("\x01\x1a\x7f");
        // Loading trims an unquoted value, so these blanks survive only if the writer protects
        // them in the file.
        QTest::newRow("leading and trailing blanks") << QByteArray("  mot \t");
        // Written bare, this value would lose its own quotes on loading and come back as abc.
        QTest::newRow("quoted on both ends") << QByteArray("\"abc\"");
        QTest::newRow("single quote ends") << QByteArray("'x'");
        // A single quote character is both the first and the last byte, and must not be taken for
        // a pair.
        QTest::newRow("lone quote") << QByteArray("\"");
        QTest::newRow("semicolon and brackets") << QByteArray(";[a]=b");
        QTest::newRow("empty") << QByteArray();
    }

    void allerRetourOctetsExacts()
    {
        QFETCH(QByteArray, valeur);
        const QString chemin = m_dossier.filePath(QStringLiteral("octets.ini"));
        // Each row uses the same path, so the previous row's file has to go for this one to start
        // from nothing.
        QFile::remove(chemin);
        {
            // The block destroys this object before the file is loaded again, so the value
            // compared below comes from disk.
            FichierIni ini(chemin);
            QVERIFY(ini.ecrireOctets(QStringLiteral("Admin"), QStringLiteral("Password"), valeur));
            QVERIFY2(ini.enregistrer(), qPrintable(ini.erreur()));
        }
        FichierIni relu(chemin);
        QCOMPARE(relu.lireOctets(QStringLiteral("Admin"), QStringLiteral("Password")), valeur);
        // A second rewrite of an unrelated key keeps the bytes as well.
        QVERIFY(relu.ecrireTexte(QStringLiteral("Admin"), QStringLiteral("Autre"), QStringLiteral("1")));
        // This save writes out a Password line that was loaded rather than set, which is a
        // different path from the first save.
        QVERIFY(relu.enregistrer());
        QCOMPARE(FichierIni(chemin).lireOctets(QStringLiteral("admin"), QStringLiteral("password")), valeur);
    }

    void octetsQuUneLigneNePeutGarderRefuses_data()
    {
        QTest::addColumn<QByteArray>("valeur");
        // The length is given because the constructor would otherwise stop at the NUL and hold
        // just "a".
        QTest::newRow("NUL") << QByteArray("a\0b", 3);
        QTest::newRow("CR") << QByteArray("a\rb");
        QTest::newRow("LF") << QByteArray("a\nb");
    }

    void octetsQuUneLigneNePeutGarderRefuses()
    {
        QFETCH(QByteArray, valeur);
        const QString chemin = ecrire(QStringLiteral("refus.ini"), "[Admin]\nPassword=ancien\n");
        FichierIni ini(chemin);
        QVERIFY(!ini.ecrireOctets(QStringLiteral("Admin"), QStringLiteral("Password"), valeur));
        QVERIFY(!ini.erreur().isEmpty());
        QCOMPARE(ini.lireOctets(QStringLiteral("Admin"), QStringLiteral("Password")), QByteArray("ancien"));
        // A refusal leaves no trace: the old value is still read, and the object is not marked as
        // modified.
        QVERIFY(!ini.estModifie());
    }

    void nomsInvalidesRefuses_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("cle");
        QTest::newRow("empty section") << QString() << QStringLiteral("k");
        // The key is trimmed before it is checked, so two blanks count as an empty name.
        QTest::newRow("empty key") << QStringLiteral("s") << QStringLiteral("  ");
        QTest::newRow("bracket in section") << QStringLiteral("a]b") << QStringLiteral("k");
        // The line would read a=b=v and be loaded as key a with value b=v, since the first equals
        // sign separates them.
        QTest::newRow("equals in key") << QStringLiteral("s") << QStringLiteral("a=b");
        // A line that starts with a semicolon is a comment, so the key could not be found again
        // after loading.
        QTest::newRow("comment key") << QStringLiteral("s") << QStringLiteral(";k");
        QTest::newRow("line end in key") << QStringLiteral("s") << QStringLiteral("a\nb");
    }

    void nomsInvalidesRefuses()
    {
        QFETCH(QString, section);
        QFETCH(QString, cle);
        FichierIni ini(m_dossier.filePath(QStringLiteral("noms.ini")));
        QVERIFY(!ini.ecrireOctets(section, cle, "v"));
        QVERIFY(!ini.estModifie());
    }

    void texteHorsWindows1252Refuse()
    {
        FichierIni ini(m_dossier.filePath(QStringLiteral("texte.ini")));
        // This character has no byte in Windows-1252. The write must fail rather than store a
        // substitute.
        QVERIFY(!ini.ecrireTexte(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("\u4e2d")));
        QVERIFY(ini.ecrireTexte(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("caf\u00e9")));
        QCOMPARE(ini.lireOctets(QStringLiteral("s"), QStringLiteral("k")), QByteArray("caf\xe9"));
        // The system code page is Windows-1252, not Latin-1: the euro sign is the byte 0x80.
        QVERIFY(ini.ecrireTexte(QStringLiteral("s"), QStringLiteral("e"), QStringLiteral("\u20ac")));
        QCOMPARE(ini.lireOctets(QStringLiteral("s"), QStringLiteral("e")), QByteArray("\x80"));
        QCOMPARE(ini.lireTexte(QStringLiteral("S"), QStringLiteral("E")), QStringLiteral("\u20ac"));
    }

    void reecritureGardeLeReste()
    {
        // The sample mixes what a rewrite could easily lose: comments, a blank before an equals
        // sign, a blank line between sections, a high byte and a line without an equals sign.
        const QByteArray avant = "; installation settings\r\n"
                                 "[Database]\r\n"
                                 "Type=MYSQL\r\n"
                                 "Server = db1 \r\n"
                                 "\r\n"
                                 "[Autre]\r\n"
                                 "; keep me\r\n"
                                 "Cle=\xe9t\xe9\r\n"
                                 "ligne sans egal\r\n";
        const QString chemin = ecrire(QStringLiteral("reste.ini"), avant);
        FichierIni ini(chemin);
        // What stands before the equals sign is kept and what follows is replaced: "Server = db1 "
        // becomes "Server =db2", with the blank before the sign but not those around the old
        // value.
        QVERIFY(ini.ecrireTexte(QStringLiteral("database"), QStringLiteral("server"), QStringLiteral("db2")));
        // A new key goes after the section's last key and before the blank line, so the gap
        // between sections stays where it was.
        QVERIFY(ini.ecrireTexte(QStringLiteral("Database"), QStringLiteral("User"), QStringLiteral("u")));
        // A section not yet in the file is added at the end, and its lines take the CR LF ends
        // used by the rest.
        QVERIFY(ini.ecrireTexte(QStringLiteral("Admin"), QStringLiteral("Password"), QStringLiteral("p")));
        QVERIFY(ini.enregistrer());
        QCOMPARE(lire(chemin), QByteArray("; installation settings\r\n"
                                          "[Database]\r\n"
                                          "Type=MYSQL\r\n"
                                          "Server =db2\r\n"
                                          "User=u\r\n"
                                          "\r\n"
                                          "[Autre]\r\n"
                                          "; keep me\r\n"
                                          "Cle=\xe9t\xe9\r\n"
                                          "ligne sans egal\r\n"
                                          "[Admin]\r\n"
                                          "Password=p\r\n"));
        // Sections are listed in file order with the spelling of their headers.
        QCOMPARE(FichierIni(chemin).sections(),
                 QStringList({QStringLiteral("Database"), QStringLiteral("Autre"), QStringLiteral("Admin")}));
    }

    void fichierSansModificationReecritALIdentique()
    {
        const QByteArray avant = "[a]\nx=1\n\n  ; note\n[b]\ny=2"; // no final line end
        const QString chemin = ecrire(QStringLiteral("identique.ini"), avant);
        FichierIni ini(chemin);
        // The content is rebuilt from memory without saving. It must not gain a final line end
        // that the file did not have.
        QCOMPARE(ini.contenu(), avant);
        QCOMPARE(ini.cles(QStringLiteral("A")), QStringList{QStringLiteral("x")});
    }

    void chargementEtEnregistrementALOctetPres_data()
    {
        QTest::addColumn<QByteArray>("avant");
        // The last line has no LF, so both CR bytes must be kept as they are and no line end
        // added.
        QTest::newRow("last line CR CR without LF") << QByteArray("[s]\r\nk=v\r\r");
        QTest::newRow("last line CR without LF") << QByteArray("[s]\nk=v\r");
        // Each line keeps its own line end; the file is not brought to one style.
        QTest::newRow("mixed line ends") << QByteArray("[s]\r\na=1\nb=2\r\n");
        QTest::newRow("CR CR LF") << QByteArray("[s]\nk=v\r\r\n");
        QTest::newRow("blank lines at the end") << QByteArray("[s]\nk=v\n\n\r\n");
        QTest::newRow("only a CR") << QByteArray("\r");
    }

    void chargementEtEnregistrementALOctetPres()
    {
        QFETCH(QByteArray, avant);
        const QString chemin = ecrire(QStringLiteral("octets.ini"), avant);
        FichierIni ini(chemin);
        QCOMPARE(ini.contenu(), avant);
        QVERIFY(ini.enregistrer());
        QCOMPARE(lire(chemin), avant);
        QCOMPARE(FichierIni(chemin).contenu(), avant);
    }

    void clesNetteesPareillementPartout_data()
    {
        QTest::addColumn<QByteArray>("ligne");
        QTest::addColumn<QString>("cle");
        // Space and tab are the blanks trimmed from a key. QString::trimmed would also remove this
        // no-break space, and the key would be listed as k.
        QTest::newRow("no-break space at the end") << QByteArray("k\xa0=v") << QStringLiteral("k\u00a0");
        // QByteArray::trimmed also strips the vertical tab and the form feed, so it would give a
        // different name in this row and the next.
        QTest::newRow("vertical tab at the end") << QByteArray("k\x0b=v") << QStringLiteral("k\u000b");
        QTest::newRow("form feed in front") << QByteArray("\x0ck=v") << QStringLiteral("\u000ck");
        QTest::newRow("blanks and tabs around") << QByteArray(" \tk \t=v") << QStringLiteral("k");
    }

    void clesNetteesPareillementPartout()
    {
        // A key is listed under the name by which it can be read and written.
        QFETCH(QByteArray, ligne);
        QFETCH(QString, cle);
        const QString chemin = ecrire(QStringLiteral("cles.ini"), "[s]\n" + ligne + "\n");
        FichierIni ini(chemin);
        QCOMPARE(ini.cles(QStringLiteral("s")), QStringList{cle});
        QVERIFY(ini.existeCle(QStringLiteral("s"), cle));
        QCOMPARE(ini.lireOctets(QStringLiteral("s"), cle), QByteArray("v"));
        QVERIFY(ini.ecrireOctets(QStringLiteral("s"), cle, "w"));
        // The write must find the existing line. If it cleaned the name differently, a second key
        // would appear here.
        QCOMPARE(ini.cles(QStringLiteral("s")), QStringList{cle});
        QCOMPARE(ini.lireOctets(QStringLiteral("s"), cle), QByteArray("w"));
    }

    void suppression()
    {
        // The section name occurs twice, as [a] and [A], and both hold a key x, which shows how
        // far a deletion reaches.
        const QString chemin = ecrire(QStringLiteral("suppr.ini"), "[a]\nx=1\ny=2\n[b]\nz=3\n[A]\nx=4\n");
        FichierIni ini(chemin);
        ini.supprimerCle(QStringLiteral("a"), QStringLiteral("X"));
        // The x=4 under [A] is still in the content, so a lookup stops at the first section whose
        // name matches.
        QVERIFY(!ini.existeCle(QStringLiteral("a"), QStringLiteral("x")));
        QVERIFY(ini.existeCle(QStringLiteral("a"), QStringLiteral("y")));
        // The header goes together with its keys, and the sections on either side stay.
        ini.supprimerSection(QStringLiteral("b"));
        QCOMPARE(ini.contenu(), QByteArray("[a]\ny=2\n[A]\nx=4\n"));
    }

    void ecritureAtomiqueEtPrivee()
    {
        // Neither folder in this path exists yet; saving has to create them.
        const QString chemin = m_dossier.filePath(QStringLiteral("sous/dossier/email.ini"));
        FichierIni ini(chemin);
        // Must come before the save, which is where the permissions checked below take effect.
        ini.definirPrive(true);
        QVERIFY(ini.ecrireOctets(QStringLiteral("Admin"), QStringLiteral("Password"), "\x90\x85"));
        QVERIFY2(ini.enregistrer(), qPrintable(ini.erreur()));
        // Qt reports the owner's rights a second time as those of the current user, hence the two
        // pairs. No group or other flag may be set.
        QCOMPARE(QFileInfo(chemin).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ReadUser | QFileDevice::WriteUser);
        // No temporary file is left beside the target.
        QCOMPARE(QDir(QFileInfo(chemin).absolutePath()).entryList(QDir::Files), QStringList{"email.ini"});
    }

    void echecDEcritureSignale()
    {
        // A folder in place of the file, and a file in place of the folder: both fail for root too.
        const QString dossier = m_dossier.filePath(QStringLiteral("est-un-dossier.ini"));
        QVERIFY(QDir().mkpath(dossier));
        FichierIni surDossier(dossier);
        // The edit succeeds because it touches memory alone; the failure has to come from
        // enregistrer.
        QVERIFY(
            surDossier.ecrireTexte(QStringLiteral("Database"), QStringLiteral("Type"), QStringLiteral("X")));
        QVERIFY(!surDossier.enregistrer());
        QVERIFY(surDossier.erreur().contains(QStringLiteral("Cannot write")));
        // A failed save must not remove or replace what stands at the target path.
        QVERIFY(QFileInfo(dossier).isDir());

        const QString fichier = ecrire(QStringLiteral("pas-un-dossier"), "x");
        // The parent of this path is a plain file, so the folder cannot be created, unlike the
        // missing folders in the test above.
        FichierIni sousFichier(fichier + QStringLiteral("/email.ini"));
        QVERIFY(
            sousFichier.ecrireTexte(QStringLiteral("Database"), QStringLiteral("Type"), QStringLiteral("X")));
        QVERIFY(!sousFichier.enregistrer());
        QVERIFY(!sousFichier.erreur().isEmpty());
        // The file in the way keeps its content after the failed save.
        QCOMPARE(lire(fichier), QByteArray("x"));
    }
};

QTEST_GUILESS_MAIN(tst_FichierIni)
#include "tst_FichierIni.moc"
