/*
 * Checks how database settings become the ConfigSGBD.xml file that a client reads, and how they
 * come back from it. One path starts from fields set by hand, goes through Composer or Ecrire to
 * bytes, then through Lire or LireContenu to an object compared with the first. The other starts
 * from an "email.ini" written by a helper, which DepuisFichierIni turns into settings according to
 * the database kind. The expected scrambled bytes depend on the key set in initTestCase, which Qt
 * Test runs before the other slots.
 */
#include "campaigns/FichierConfigSGBD.h"
#include "core/FichierIni.h"
#include "core/UtilsAppli.h"
#include "database/SGBD.h"
#include "support/FichiersTest.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Qt Test runs the private slots on one object, so they share m_dossier, which is deleted with its
// contents when that object is destroyed. Tests that write XML use different file names in it,
// while those that call ecrireIni reuse the same "racine" folder.
class tst_FichierConfigSGBD : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dossier;

    // An installation: "<root>/application/email.ini" and "<root>/data/".
    QString ecrireIni(const QString& type, const QString& securite)
    {
        // The final slash matters: the file name is appended to this text directly, and callers
        // pass the same text to DepuisFichierIni.
        const QString programme = m_dossier.filePath(QStringLiteral("racine/application/"));
        QDir().mkpath(programme);
        // Starts each call without a file, so a Security key written for an earlier data row
        // cannot remain when the present row asks for none.
        QFile::remove(programme + QStringLiteral("email.ini"));
        FichierIni ini(programme + QStringLiteral("email.ini"));
        ini.ecrireTexte(QStringLiteral("Database"), QStringLiteral("Type"), type);
        ini.ecrireTexte(QStringLiteral("Database"), QStringLiteral("Server"),
                        QStringLiteral("db.ex.fr:3307"));
        ini.ecrireTexte(QStringLiteral("Database"), QStringLiteral("Database"), QStringLiteral("emailing"));
        ini.ecrireTexte(QStringLiteral("Database"), QStringLiteral("User"), QStringLiteral("gérant"));
        // The password is stored as scrambled bytes, not as text, so DepuisFichierIni has to
        // unscramble it to give back the clear value.
        ini.ecrireOctets(QStringLiteral("Database"), QStringLiteral("Password"),
                         BrouillerMotDePasse(QStringLiteral("s3cr€t<&>")));
        // Null and empty differ here: QString() leaves the key out, while QStringLiteral("") is
        // not null and writes the key with an empty value. Testing isEmpty() instead would merge
        // the "no key" and "empty" rows.
        if (!securite.isNull())
            ini.ecrireTexte(QStringLiteral("Database"), QStringLiteral("Security"), securite);
        ini.definirPrive(true);
        // QVERIFY2 leaves the enclosing function with a plain return, which a function returning
        // QString does not allow, hence the void lambda. A failure is recorded against the running
        // test, but only the lambda is left and the path is still returned.
        [&] { QVERIFY2(ini.enregistrer(), qPrintable(ini.erreur())); }();
        return programme;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Makes QStandardPaths answer with test locations, apart from the user's real settings.
        // Both this and the key must be set before a test scrambles a password or asks for a path.
        QStandardPaths::setTestModeEnabled(true);
        DefinirCleBrouillage(CleBrouillageParDefaut);
        QVERIFY(m_dossier.isValid());
    }

    // The ten lines, CR LF, no byte-order mark, the password scrambled with the program's key.
    void octetsExacts()
    {
        FichierConfigSGBD config;
        config.nomSGBD = QStringLiteral("MySQL");
        config.hote = QStringLiteral("db.ex.fr");
        config.nomBase = QStringLiteral("emailing");
        config.utilisateur = QStringLiteral("envoi");
        config.motDePasse = QStringLiteral("ab");
        const QString chemin = m_dossier.filePath(QStringLiteral("exact/sous/ConfigSGBD.xml"));
        // An older file readable by all is replaced by a private one.
        QVERIFY(QDir().mkpath(m_dossier.filePath(QStringLiteral("exact/sous"))));
        {
            // The inner block closes the old file, and so flushes it, before its permissions are
            // changed and Ecrire replaces it.
            QFile ancien(chemin);
            QVERIFY(ancien.open(QIODevice::WriteOnly));
            ancien.write("old");
        }
        // Read access is granted explicitly so that the later permission check does not pass
        // merely because the umask had already made the file private.
        QVERIFY(QFile::setPermissions(chemin, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                  QFile::ReadOther));
        QString erreur;
        QVERIFY2(config.Ecrire(chemin, &erreur), qPrintable(erreur));
        // Key "QUARTZEMIL": 'a' + ('Q' - 'A') = 'q', 'b' + ('U' - 'A') = 'v'.
        QCOMPARE(LireFichierTest(chemin), QByteArray("<?xml version=\"1.0\" encoding= \"UTF-8\"?>\r\n"
                                                     "<Config Version=\"1.0\">\r\n"
                                                     "<Database>\r\n"
                                                     "<SGBD>MySQL</SGBD>\r\n"
                                                     "<Host>db.ex.fr</Host>\r\n"
                                                     "<DatabaseName>emailing</DatabaseName>\r\n"
                                                     "<UserName>envoi</UserName>\r\n"
                                                     "<Password>qv</Password>\r\n"
                                                     "</Database>\r\n"
                                                     "</Config>\r\n"));
        // The mask keeps the six group and other bits, and all of them must be clear. The owner's
        // bits are left out because they may differ by platform; owner read access is checked
        // separately.
        QCOMPARE(QFile::permissions(chemin) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther |
                                               QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther),
                 QFile::Permissions());
        QVERIFY(QFile::permissions(chemin).testFlag(QFile::ReadOwner));
    }

    // Markup characters in any value are escaped and come back unchanged; so do non-ASCII texts
    // (UTF-8) and a password whose scrambled bytes are not ASCII.
    void echappementEtRelecture()
    {
        FichierConfigSGBD config;
        config.nomSGBD = QStringLiteral("MySQL");
        config.hote = QStringLiteral("h<o>st&\"'");
        config.nomBase = QStringLiteral("base </DatabaseName><x>");
        config.utilisateur = QStringLiteral("Zoë & Co\ttab");
        // 'q' scrambles to the byte 0x81, which Windows-1252 leaves undefined.
        config.motDePasse = QStringLiteral("q<&>\"'é€x");
        // Composer gives the bytes without touching the disk, so the escaping is checked first and
        // the round trip through a file afterwards.
        QByteArray contenu;
        QVERIFY(config.Composer(contenu));
        QVERIFY(contenu.contains("<Host>h&lt;o&gt;st&amp;&quot;&apos;</Host>\r\n"));
        QVERIFY(contenu.contains("<DatabaseName>base &lt;/DatabaseName&gt;&lt;x&gt;</DatabaseName>\r\n"));
        // The bytes C3 AB are "ë" in UTF-8. The space after \xab also ends the hexadecimal escape,
        // which would otherwise take in a following hex digit.
        QVERIFY(contenu.contains("<UserName>Zo\xc3\xab &amp; Co&#9;tab</UserName>\r\n"));
        // Still the ten lines of octetsExacts: no value has added a line break of its own.
        QCOMPARE(contenu.count('\n'), 10);

        const QString chemin = m_dossier.filePath(QStringLiteral("echappe.xml"));
        QVERIFY(config.Ecrire(chemin));
        FichierConfigSGBD relu;
        QString erreur;
        QVERIFY2(relu.Lire(chemin, &erreur), qPrintable(erreur));
        QCOMPARE(relu, config);
        // Looks for the end of the clear password, which must not appear in the file even though
        // the value read back equals it.
        QVERIFY(!LireFichierTest(chemin).contains("é€x"));
    }

    // A value XML cannot carry is refused with a message; the existing file is left as it was.
    void caractereDeControleRefuse()
    {
        const QString chemin = m_dossier.filePath(QStringLiteral("controle.xml"));
        FichierConfigSGBD bon;
        bon.nomSGBD = QStringLiteral("SQLite");
        bon.nomBase = QStringLiteral("/data/email.db");
        QVERIFY(bon.Ecrire(chemin));
        // Kept to prove, after both refusals below, that the good file still has the same bytes.
        const QByteArray avant = LireFichierTest(chemin);

        FichierConfigSGBD mauvais = bon;
        // 0xFC + ('Q' - 'A') wraps round to a C0 control byte once scrambled.
        mauvais.motDePasse = QStringLiteral("ü");
        QString erreur;
        QVERIFY(!mauvais.Ecrire(chemin, &erreur));
        QCOMPARE(erreur,
                 QStringLiteral("The Password of the database settings holds a control character that "
                                "ConfigSGBD.xml cannot carry."));
        mauvais = bon;
        // The host is not scrambled, so here the control character is in the value itself. The
        // error text is reused, and its new beginning shows that the second refusal replaced the
        // first message.
        mauvais.hote = QStringLiteral("a\x01");
        QVERIFY(!mauvais.Ecrire(chemin, &erreur));
        QVERIFY(erreur.startsWith(QLatin1String("The Host ")));
        QCOMPARE(LireFichierTest(chemin), avant);
    }

    // Qt Test calls this first, then runs valeursSelonLeGenre once for each row. The codes are
    // cast to int because the type put in a column must match the one declared and fetched. The
    // MySQL row has no Security key yet keeps its login: only for SQL Server does a missing key
    // mean integrated security.
    void valeursSelonLeGenre_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("securite");
        QTest::addColumn<bool>("avecIdentifiants");
        QTest::newRow("MySQL") << int(SGBD::CodeMySQL) << QString() << true;
        QTest::newRow("SQL Server, login")
            << int(SGBD::CodeSQLServer) << QStringLiteral("SQL SERVER") << true;
        QTest::newRow("SQL Server, WINDOWS")
            << int(SGBD::CodeSQLServer) << QStringLiteral("WINDOWS") << false;
        // The data module connects with integrated security then, and so must the client.
        QTest::newRow("SQL Server, empty") << int(SGBD::CodeSQLServer) << QStringLiteral("") << false;
        QTest::newRow("SQL Server, no key") << int(SGBD::CodeSQLServer) << QString() << false;
    }
    // The Database section of "email.ini" goes into the file; the password is unscrambled from
    // the settings file and scrambled again for the client.
    void valeursSelonLeGenre()
    {
        QFETCH(int, code);
        QFETCH(QString, securite);
        QFETCH(bool, avecIdentifiants);
        const QString programme = ecrireIni(SGBD::ObtenirNomSGBD(code), securite);
        const FichierConfigSGBD config = FichierConfigSGBD::DepuisFichierIni(code, programme);
        QCOMPARE(config.CodeSGBD(), code);
        // The port stays attached to the host as written in the settings file; it is not split
        // off.
        QCOMPARE(config.hote, QStringLiteral("db.ex.fr:3307"));
        QCOMPARE(config.nomBase, QStringLiteral("emailing"));
        // ecrireIni writes a user and a password in every row, so empty values here mean that
        // DepuisFichierIni dropped them on purpose.
        QCOMPARE(config.utilisateur, avecIdentifiants ? QStringLiteral("gérant") : QString());
        QCOMPARE(config.motDePasse, avecIdentifiants ? QStringLiteral("s3cr€t<&>") : QString());

        const QString chemin = m_dossier.filePath(QStringLiteral("genre.xml"));
        QVERIFY(config.Ecrire(chemin));
        FichierConfigSGBD relu;
        QVERIFY(relu.Lire(chemin));
        QCOMPARE(relu, config);
        const QByteArray octets = LireFichierTest(chemin);
        QVERIFY(!octets.contains("s3cr"));
        // Without a login the Password element is still written, but empty; with one it must not
        // be empty.
        QCOMPARE(octets.contains("<Password></Password>"), !avecIdentifiants);
    }

    // SQLite: the full path of the data file beside the program folder, whatever "email.ini" says.
    void sqliteCheminComplet()
    {
        const QString programme = ecrireIni(QStringLiteral("SQLITE"), QString());
        const FichierConfigSGBD config = FichierConfigSGBD::DepuisFichierIni(SGBD::CodeSQLite, programme);
        // The settings file says "SQLITE", so the expected spelling shows that the name is not
        // copied from it.
        QCOMPARE(config.nomSGBD, QStringLiteral("SQLite"));
        // The file says "emailing" for the database, which must not be used. The path goes from
        // "racine/application/" to its sibling "racine/data/", a folder that ecrireIni does not
        // create.
        QCOMPARE(config.nomBase,
                 QDir(m_dossier.path()).absoluteFilePath(QStringLiteral("racine/data/email.db")));
        QVERIFY(QDir::isAbsolutePath(config.nomBase));
    }

    void access()
    {
        const QString programme = ecrireIni(QStringLiteral("ACCESS"), QString());
        const FichierConfigSGBD config = FichierConfigSGBD::DepuisFichierIni(SGBD::CodeAccess, programme);
        QCOMPARE(config.nomSGBD, QStringLiteral("Access"));
        QCOMPARE(config.nomBase,
                 QDir(m_dossier.path()).absoluteFilePath(QStringLiteral("racine/data/email.mdb")));
        // The settings file does hold a server, a user and a password, but a database that is a
        // plain file must not carry them over.
        QVERIFY(config.hote.isEmpty() && config.utilisateur.isEmpty() && config.motDePasse.isEmpty());
    }

    // The rows fail at different stages: no markup at all, an end of input after a valid SGBD
    // element, well-formed XML with the wrong root, a Config without its Database level, and a
    // character reference that XML 1.0 does not allow.
    void lectureRefusee_data()
    {
        QTest::addColumn<QByteArray>("contenu");
        QTest::newRow("not XML") << QByteArray("SGBD=MySQL\r\n");
        QTest::newRow("cut short") << QByteArray("<?xml version=\"1.0\"?>\r\n<Config Version=\"1.0\">\r\n"
                                                 "<Database>\r\n<SGBD>MySQL</SGBD>\r\n");
        QTest::newRow("other root") << QByteArray(
            "<Settings><Database><SGBD>MySQL</SGBD></Database></Settings>");
        QTest::newRow("no Database") << QByteArray("<Config Version=\"1.0\"><SGBD>MySQL</SGBD></Config>");
        QTest::newRow("control reference")
            << QByteArray("<Config><Database><Host>&#1;</Host></Database></Config>");
    }
    // A file that is not the program's leaves the settings read so far alone.
    void lectureRefusee()
    {
        QFETCH(QByteArray, contenu);
        FichierConfigSGBD config;
        // Differs from the "MySQL" found in several rows, so a value stored before the refusal
        // would show in the final comparison. LireContenu must therefore change the object only
        // once the whole content is accepted.
        config.nomSGBD = QStringLiteral("SQLite");
        const FichierConfigSGBD avant = config;
        QString erreur;
        QVERIFY(!config.LireContenu(contenu, &erreur));
        QVERIFY(!erreur.isEmpty());
        QCOMPARE(config, avant);
    }

    void fichierAbsent()
    {
        FichierConfigSGBD config;
        QString erreur;
        QVERIFY(!config.Lire(m_dossier.filePath(QStringLiteral("absent.xml")), &erreur));
        QVERIFY(erreur.startsWith(QLatin1String("The file ")));
    }

    // Missing elements read as empty texts; unknown ones are skipped.
    void elementsAbsentsOuInconnus()
    {
        FichierConfigSGBD config;
        // Set beforehand to show that a successful read replaces every field: Host is missing from
        // the content, so the old value must go. This is the opposite of a refused read, which
        // keeps it.
        config.hote = QStringLiteral("ancien");
        // The SGBD inside Autre must be skipped with its parent, otherwise "x" could be taken for
        // the database kind. Port is an unknown element inside Database itself and must not stop
        // the reading of DatabaseName after it.
        QVERIFY(config.LireContenu("<?xml version=\"1.0\" encoding= \"UTF-8\"?>\r\n<Config Version=\"1.0\">"
                                   "<Autre><SGBD>x</SGBD></Autre><Database><SGBD>SQLite</SGBD><Port>1</Port>"
                                   "<DatabaseName>/d/email.db</DatabaseName></Database></Config>"));
        QCOMPARE(config.CodeSGBD(), int(SGBD::CodeSQLite));
        QCOMPARE(config.nomBase, QStringLiteral("/d/email.db"));
        QVERIFY(config.hote.isEmpty());
        QVERIFY(config.motDePasse.isEmpty());
    }

    void cheminParDefaut()
    {
        const QString chemin = FichierConfigSGBD::CheminParDefaut();
        QVERIFY(chemin.endsWith(QLatin1String("/Dorvique/CVLClient/ConfigSGBD.xml")));
        // The file name is appended with no separator, so DonnerDossierClient must return a path
        // that ends with a slash.
        QCOMPARE(chemin, DonnerDossierClient() + QStringLiteral("ConfigSGBD.xml"));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_FichierConfigSGBD)
#include "tst_FichierConfigSGBD.moc"
