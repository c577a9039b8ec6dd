/*
 * Exercises application helpers: status texts, HTML completion, password scrambling, message
 * files, processes, restarts, zip extraction, confirmed copies and settings. Small static
 * functions write files, build archives and poll conditions; the process tests launch real
 * sleepers and look at them through the helpers and /proc. One temporary folder, one settings file
 * and two uniquely named program copies, prepared by initTestCase(), serve the whole run. After
 * each test, cleanup() kills the launched processes and resets the scrambling key and the message
 * box, which would otherwise leak into the next one.
 */
#include "core/StockRegistre.h"
#include "core/UtilsAppli.h"
#include "support/BoiteMessageInterdite.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <zip.h>

#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

class tst_UtilsAppli : public QObject
{
    Q_OBJECT

private:
    // Shared by the tests and removed with the object, so each test needs file names of its own.
    QTemporaryDir m_dossier;
    QString m_dormeur;  // a copy of sleep under a name no other process has
    QString m_coquille; // a copy of sh, likewise
    // Processes to kill in cleanup(), so that a test that stops at a failed check leaves no
    // sleeper behind.
    QList<qint64> m_lances;

    // Creates the missing parent folders, replaces old content and reports a failed open or a
    // short write as false. The file is closed on return, so another process can then read or run
    // it.
    static bool ecrire(const QString& chemin, const QByteArray& contenu)
    {
        QDir().mkpath(QFileInfo(chemin).absolutePath());
        QFile fichier(chemin);
        if (!fichier.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        return fichier.write(contenu) == contenu.size();
    }

    // A missing file and an empty one both give an empty array; tests that need the difference
    // check existence or size as well.
    static QByteArray lire(const QString& chemin)
    {
        QFile fichier(chemin);
        return fichier.open(QIODevice::ReadOnly) ? fichier.readAll() : QByteArray();
    }

    // Returns 0 on failure, which QVERIFY takes as false. The process is detached, so its number
    // has to be recorded here for cleanup() to find it.
    qint64 lancer(const QString& programme, const QStringList& arguments)
    {
        qint64 pid = 0;
        if (!QProcess::startDetached(programme, arguments, QString(), &pid))
            return 0;
        m_lances.append(pid);
        return pid;
    }

    // Polls every 20 ms without running the event loop. The condition is tested before the
    // deadline, so it is evaluated at least once, and a state reached during the last sleep still
    // counts.
    static bool attendre(const std::function<bool()>& condition, int delaiMs = 30000)
    {
        QDeadlineTimer echeance(delaiMs);
        while (!condition()) {
            if (echeance.hasExpired())
                return false;
            QThread::msleep(20);
        }
        return true;
    }

    // A zip archive of (name, content) entries; a content of "@link" makes a symbolic link entry.
    static bool creerZip(const QString& chemin, const QList<QPair<QByteArray, QByteArray>>& entrees)
    {
        int code = 0;
        zip_t* archive = zip_open(QFile::encodeName(chemin).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        if (!archive)
            return false;
        for (const auto& [nom, contenu] : entrees) {
            zip_int64_t index = -1;
            // A name that ends with a slash becomes a folder entry, and its content is ignored.
            if (nom.endsWith('/')) {
                index = zip_dir_add(archive, nom.constData(), ZIP_FL_ENC_UTF_8);
            } else {
                // The final 0 means that libzip neither copies nor frees the bytes. They are read
                // when the archive is closed, so entrees must stay alive until then.
                zip_source_t* source = zip_source_buffer(archive, contenu.constData(), contenu.size(), 0);
                index = zip_file_add(archive, nom.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
                // After a successful add the archive owns the source; after a failed one it still
                // belongs to the caller.
                if (index < 0)
                    zip_source_free(source);
            }
            if (index < 0) {
                // Closes the archive without writing it, so a failed call leaves no partial file.
                zip_discard(archive);
                return false;
            }
            // Unix keeps the file mode in the upper 16 bits of the external attributes, hence the
            // shift. The type bits in S_IFLNK make the entry a link, and its content, "@link",
            // becomes the link's target.
            if (contenu == "@link")
                zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777) << 16);
        }
        // libzip does the real writing at this point, so an error in an earlier entry may first
        // appear here.
        return zip_close(archive) == 0;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dossier.isValid());
        // Processes are looked up and killed by name across the whole machine, so the name must
        // match nothing but this run's own copies.
        const QString suffixe = QString::number(QRandomGenerator::global()->generate(), 36);
        m_dormeur = m_dossier.filePath(QStringLiteral("dormeur_") + suffixe);
        m_coquille = m_dossier.filePath(QStringLiteral("coquille_") + suffixe);
        const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
        const QString sh = QStandardPaths::findExecutable(QStringLiteral("sh"));
        QVERIFY(!sleep.isEmpty() && !sh.isEmpty());
        QVERIFY(QFile::copy(sleep, m_dormeur));
        // sh is often a link to another shell; its real file is copied.
        QVERIFY(QFile::copy(QFileInfo(sh).canonicalFilePath(), m_coquille));
        // Points the settings at the temporary folder before a test writes one, so the user's own
        // settings are neither read nor changed.
        StockRegistre::definirCheminParDefaut(m_dossier.filePath(QStringLiteral("registre.json")));
    }

    void cleanup()
    {
        // SIGKILL cannot be ignored, unlike SIGTERM, which one of the tests makes its process
        // ignore.
        for (qint64 pid : std::as_const(m_lances))
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        m_lances.clear();
        DefinirCleBrouillage({});
        BoiteMessage::installer(nullptr);
    }

    void cleanupTestCase() { StockRegistre::definirCheminParDefaut({}); }

    void traduireCodeStatut_data()
    {
        QTest::addColumn<qint32>("code");
        QTest::addColumn<QString>("texte");
        QTest::newRow("0") << 0 << "Ok";
        QTest::newRow("1") << 1 << "Err";
        QTest::newRow("2") << 2 << "Host unknown";
        QTest::newRow("3") << 3 << "Email unknown";
        QTest::newRow("4") << 4 << "Relaying denied";
        QTest::newRow("5") << 5 << "Err";
        // The two blanks are part of the expected text; the comparison is exact.
        QTest::newRow("6 two blanks") << 6 << "Over  quota";
        QTest::newRow("7") << 7 << "Undelivered";
        QTest::newRow("8") << 8 << "Blocked";
        // Codes without a text, inside the range or beyond it, give an empty string and not "Err",
        // which is kept for 1 and 5.
        QTest::newRow("9") << 9 << "";
        QTest::newRow("10") << 10 << "";
        QTest::newRow("11") << 11 << "";
        QTest::newRow("12") << 12 << "Disabled";
        QTest::newRow("13") << 13 << "Vacation";
        QTest::newRow("14") << 14 << "";
        QTest::newRow("negative") << -1 << "";
        // The lowest value of the type guards against a lookup that tests only the upper limit
        // before indexing.
        QTest::newRow("min") << std::numeric_limits<qint32>::min() << "";
    }

    void traduireCodeStatut()
    {
        QFETCH(qint32, code);
        QFETCH(QString, texte);
        QCOMPARE(TraduireCodeStatut(code), texte);
    }

    void completerBalisesFermantes_data()
    {
        QTest::addColumn<QString>("entree");
        QTest::addColumn<QString>("sortie");
        QTest::newRow("both missing") << "<html><body>x"
                                      << "<html><body>x</body></html>";
        // The opening tags are found in either case, but the closing tags are added in lower case.
        QTest::newRow("upper case") << "<HTML><BODY>x"
                                    << "<HTML><BODY>x</body></html>";
        QTest::newRow("complete") << "<html><body>x</body></html>"
                                  << "<html><body>x</body></html>";
        // A body tag with an attribute is not taken for the plain tag, so only the html tag gets
        // closed.
        QTest::newRow("body with attribute") << "<html><body bgcolor=red>x"
                                             << "<html><body bgcolor=red>x</html>";
        QTest::newRow("html only") << "<html>x"
                                   << "<html>x</html>";
        QTest::newRow("nothing") << "x"
                                 << "x";
        QTest::newRow("empty") << ""
                               << "";
    }

    void completerBalisesFermantes()
    {
        QFETCH(QString, entree);
        QFETCH(QString, sortie);
        // The function changes its argument in place, which is why the input variable is compared
        // afterwards.
        CompleterBalisesFermantes(entree);
        QCOMPARE(entree, sortie);
    }

    void remplacerReferencesObjet_data()
    {
        QTest::addColumn<QString>("texte");
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("remplacement");
        QTest::addColumn<QString>("attendu");
        QTest::newRow("quoted") << R"(<img src="logo.gif">)"
                                << "logo.gif"
                                << "cid:1"
                                << R"(<img src="cid:1">)";
        // The name is preceded by "=" in the first place and by "/" in the second; the folder
        // before the slash is kept.
        QTest::newRow("every delimiter") << R"(<a href=logo.gif><img src="img/logo.gif">)"
                                         << "logo.gif"
                                         << "X"
                                         << R"(<a href=X><img src="img/X">)";
        QTest::newRow("starts with name: unchanged") << "logo.gif and \"logo.gif\""
                                                     << "logo.gif"
                                                     << "X"
                                                     << "logo.gif and \"logo.gif\"";
        QTest::newRow("case-sensitive") << R"(src="LOGO.gif")"
                                        << "logo.gif"
                                        << "X"
                                        << R"(src="LOGO.gif")";
        QTest::newRow("absent") << "abc"
                                << "logo.gif"
                                << "X"
                                << "abc";
        // An empty name would match at each position of the text, so it must leave the text alone.
        QTest::newRow("empty name") << "abc"
                                    << ""
                                    << "X"
                                    << "abc";
    }

    void remplacerReferencesObjet()
    {
        QFETCH(QString, texte);
        QFETCH(QString, nom);
        QFETCH(QString, remplacement);
        QFETCH(QString, attendu);
        QCOMPARE(RemplacerReferencesObjet(texte, nom, remplacement), attendu);
    }

    void brouillageAllerRetour_data()
    {
        QTest::addColumn<QString>("clair");
        QTest::newRow("empty") << "";
        QTest::newRow("ascii") << "7093";
        // Past the tenth character the default key has to start again from its beginning.
        QTest::newRow("longer than key") << "a password longer than the key";
        QTest::newRow("accents and euro") << "caf\u00e9 \u20ac";
        // These values lie just below 256, so adding a shift overflows a byte and has to wrap both
        // ways.
        QTest::newRow("high bytes wrap") << "\u00ff\u00fe\u00fd";
    }

    void brouillageAllerRetour()
    {
        QFETCH(QString, clair);
        const QByteArray brouille = BrouillerMotDePasse(clair);
        // One byte per character, the euro sign included; a UTF-8 conversion would make the
        // accented rows longer.
        QCOMPARE(brouille.size(), clair.size());
        QCOMPARE(DebrouillerMotDePasse(brouille), clair);
        // The same round trip with another key, to show that both directions follow the key in
        // force.
        DefinirCleBrouillage("az");
        QCOMPARE(DebrouillerMotDePasse(BrouillerMotDePasse(clair)), clair);
    }

    // Each byte is shifted by its key character minus "A", modulo 256. With the default key the
    // first letter, 115, plus 16 gives 131, or 0x83.
    void brouillageVecteursConnus_data()
    {
        QTest::addColumn<QByteArray>("cle");
        QTest::addColumn<QString>("clair");
        QTest::addColumn<QByteArray>("brouille");
        // Default key QUARTZEMIL: shifts 16, 20, 0, 17, 19, 25, 4, 12, 8, 11.
        QTest::newRow("default key") << QByteArray() << "secret" << QByteArray("\x83yc\x83x\x8d");
        // The shifts are 1, 2, 3, then 1 again for the fourth letter, as the key restarts.
        QTest::newRow("injected key") << QByteArray("BCD") << "abcd" << QByteArray("bdfe");
        // C shifts by 2: 255 + 2 = 257, which wraps to 1.
        QTest::newRow("wraps modulo 256") << QByteArray("C") << "\u00ff" << QByteArray("\x01");
        // "@" comes just before "A", so the shift is -1 and b becomes a.
        QTest::newRow("key below A shifts back") << QByteArray("@") << "b" << QByteArray("a");
    }

    void brouillageVecteursConnus()
    {
        QFETCH(QByteArray, cle);
        QFETCH(QString, clair);
        QFETCH(QByteArray, brouille);
        DefinirCleBrouillage(cle);
        QCOMPARE(BrouillerMotDePasse(clair), brouille);
        QCOMPARE(DebrouillerMotDePasse(brouille), clair);
    }

    void cleBrouillageDuReglage()
    {
        QCOMPARE(DonnerCleBrouillage(), QByteArray(CleBrouillageParDefaut));
        QCOMPARE(QByteArray(CleBrouillageParDefaut).size(), 10);
        // Ten times "B" is a shift of 1 throughout, so "abc" becomes "bcd". The stored key has the
        // same length as the default one.
        QVERIFY(StockRegistre().ecrireTexte(QStringLiteral("CleBrouillage"), QStringLiteral("BBBBBBBBBB")));
        QCOMPARE(BrouillerMotDePasse(QStringLiteral("abc")), QByteArray("bcd"));
        QVERIFY(StockRegistre().supprimer(QStringLiteral("CleBrouillage")));
        // The default key returns as soon as the setting is gone, so the key is not frozen at its
        // first use.
        QCOMPARE(DonnerCleBrouillage(), QByteArray(CleBrouillageParDefaut));
    }

    void motDePasseStockable_data()
    {
        QTest::addColumn<QByteArray>("cle");
        QTest::addColumn<QString>("clair");
        QTest::addColumn<bool>("stockable");
        QTest::newRow("plain") << QByteArray() << "secret 7093!" << true;
        QTest::newRow("euro") << QByteArray() << "\u20ac" << true;
        // This character has no byte in the one-byte encoding, so it could not be restored later.
        QTest::newRow("outside Windows-1252") << QByteArray() << "\u4e2d" << false;
        // The scrambled bytes decide, not the clear text. "A" is a shift of 0, so the line feed
        // stays a line feed.
        QTest::newRow("gives LF") << QByteArray("A") << "a\nb" << false;
        // Form feed is 12; a shift of 1 makes it 13, a carriage return.
        QTest::newRow("gives CR") << QByteArray("B") << "\u000c" << false;
        // 255 + 1 wraps to 0, a NUL byte.
        QTest::newRow("gives NUL") << QByteArray("B") << "\u00ff" << false;
    }

    void motDePasseStockable()
    {
        QFETCH(QByteArray, cle);
        QFETCH(QString, clair);
        QFETCH(bool, stockable);
        DefinirCleBrouillage(cle);
        QCOMPARE(EstMotDePasseStockable(clair), stockable);
    }

    void messageHtmlVide_data()
    {
        QTest::addColumn<QByteArray>("contenu");
        QTest::addColumn<bool>("vide");
        // The same text that DonnerFichierMessageHtml() writes into a new file, so a message
        // nobody has edited counts as empty.
        QTest::newRow("template") << QByteArray(
                                         "<html>\r\n<Head>\r\n</Head>\r\n<Body>\r\n\r\n</Body>\r\n</html>")
                                  << true;
        QTest::newRow("blanks and line ends") << QByteArray("<html><body> \r\n \t </body></html>") << true;
        QTest::newRow("one letter") << QByteArray("<html><body><p>a</p></body></html>") << false;
        // A body tag with an attribute makes the message count as filled, even with no text
        // inside.
        QTest::newRow("attribute counts")
            << QByteArray("<html><body bgcolor=\"red\"></body></html>") << false;
        QTest::newRow("no tags") << QByteArray("just text") << true;
        // The closing tag is not needed for the text after the body tag to be seen.
        QTest::newRow("body not closed") << QByteArray("<body>x") << false;
        QTest::newRow("html only with text") << QByteArray("<html>hello</html>") << false;
        QTest::newRow("empty file") << QByteArray() << true;
    }

    void messageHtmlVide()
    {
        QFETCH(QByteArray, contenu);
        QFETCH(bool, vide);
        const QString chemin = m_dossier.filePath(QStringLiteral("corps.html"));
        QVERIFY(ecrire(chemin, contenu));
        QCOMPARE(EstMessageHtmlVide(chemin), vide);
    }

    void messageTexteVide_data()
    {
        QTest::addColumn<QByteArray>("contenu");
        QTest::addColumn<bool>("vide");
        QTest::newRow("blanks and line ends") << QByteArray(" \r\n\t\r\n ") << true;
        QTest::newRow("text") << QByteArray("\r\n Bonjour \r\n") << false;
        QTest::newRow("empty") << QByteArray() << true;
    }

    void messageTexteVide()
    {
        QFETCH(QByteArray, contenu);
        QFETCH(bool, vide);
        const QString chemin = m_dossier.filePath(QStringLiteral("corps.txt"));
        QVERIFY(ecrire(chemin, contenu));
        QCOMPARE(EstMessageTexteVide(chemin), vide);
    }

    // A file that does not exist counts as an empty message for both functions, so a caller need
    // not check for it first.
    void fichiersAbsentsVides()
    {
        QVERIFY(EstMessageHtmlVide(m_dossier.filePath(QStringLiteral("absent.html"))));
        QVERIFY(EstMessageTexteVide(m_dossier.filePath(QStringLiteral("absent.txt"))));
    }

    void fichiersDeMessageParDefaut()
    {
        const QString racine = m_dossier.filePath(QStringLiteral("racine"));
        QVERIFY(QDir().mkpath(racine + QStringLiteral("/application")));
        const QString ancien = QDir::currentPath();
        // The messages folder is expected beside the current one: from racine/application, the
        // files go to racine/messages.
        QVERIFY(QDir::setCurrent(racine + QStringLiteral("/application")));
        const QString html = DonnerFichierMessageHtml(12);
        const QString texte = DonnerFichierMessageTexte(12);
        // A body already on disk (another database's message 13) is never handed out again.
        QVERIFY(ecrire(racine + QStringLiteral("/messages/msg13.txt"), "existing"));
        QVERIFY(ecrire(racine + QStringLiteral("/messages/msg13.html"), "<html>other</html>"));
        QVERIFY(ecrire(racine + QStringLiteral("/messages/msg13-2.html"), "<html>third</html>"));
        // The two extensions are numbered apart. For text only msg13.txt is taken, so the answer
        // is msg13-2.txt, although msg13-2.html exists; for HTML both are taken, so the answer is
        // msg13-3.html.
        const QString texteLibre = DonnerFichierMessageTexte(13);
        const QString htmlLibre = DonnerFichierMessageHtml(13);
        // The first call left msg13-2.txt on disk, empty, and that file alone reserves the name:
        // asking again gives msg13-3.txt.
        const QString texteSuivant = DonnerFichierMessageTexte(13);
        // Restored before the checks, because a failing one returns at once and would leave the
        // wrong folder to the next tests.
        QDir::setCurrent(ancien);
        QVERIFY2(texteLibre.endsWith(QStringLiteral("/messages/msg13-2.txt")), qPrintable(texteLibre));
        QVERIFY2(htmlLibre.endsWith(QStringLiteral("/messages/msg13-3.html")), qPrintable(htmlLibre));
        QVERIFY2(texteSuivant.endsWith(QStringLiteral("/messages/msg13-3.txt")), qPrintable(texteSuivant));
        QCOMPARE(QFileInfo(texteLibre).size(), 0);
        QCOMPARE(lire(htmlLibre),
                 QByteArray("<html>\r\n<Head>\r\n</Head>\r\n<Body>\r\n\r\n</Body>\r\n</html>"));
        // The three files that were there before keep their content; handing out a name never
        // overwrites a message.
        QCOMPARE(lire(racine + QStringLiteral("/messages/msg13.txt")), QByteArray("existing"));
        QCOMPARE(lire(racine + QStringLiteral("/messages/msg13.html")), QByteArray("<html>other</html>"));
        QCOMPARE(lire(racine + QStringLiteral("/messages/msg13-2.html")), QByteArray("<html>third</html>"));
        QCOMPARE(QFileInfo(html).canonicalFilePath(),
                 QFileInfo(racine + QStringLiteral("/messages/msg12.html")).canonicalFilePath());
        QCOMPARE(lire(html), QByteArray("<html>\r\n<Head>\r\n</Head>\r\n<Body>\r\n\r\n</Body>\r\n</html>"));
        QVERIFY(html.endsWith(QStringLiteral("/messages/msg12.html")));
        QVERIFY(texte.endsWith(QStringLiteral("/messages/msg12.txt")));
        QVERIFY(QFileInfo::exists(texte));
        QCOMPARE(QFileInfo(texte).size(), 0);
    }

    void processusTrouveEtTue()
    {
        const QString nom = QFileInfo(m_dormeur).fileName();
        // With no such process running, the search fails, and so does the kill: false also means
        // that there was nothing to end.
        QVERIFY(!EstProcessusLance(nom));
        QVERIFY(!TuerProcessus(nom));
        const qint64 premier = lancer(m_dormeur, {QStringLiteral("60")});
        const qint64 second = lancer(m_dormeur, {QStringLiteral("60")});
        QVERIFY(premier && second);
        // Both have run their exec before any is looked for by name.
        QVERIFY(attendre(
            [&] { return DonnerNomProcessus(premier) == nom && DonnerNomProcessus(second) == nom; }));
        QVERIFY(EstProcessusLance(nom));
        QVERIFY(EstProcessusVivant(second));
        // The name must match exactly, in its case and its full length; a looser match could kill
        // a program that merely looks alike.
        QVERIFY(!EstProcessusLance(nom.toUpper()));
        QVERIFY(!EstProcessusLance(nom.left(nom.size() - 1)));
        QVERIFY(TuerProcessus(nom));
        // Checked without a wait: when TuerProcessus() returns true, the processes must already be
        // gone, and both of them, not just the first one found.
        QVERIFY(!EstProcessusVivant(premier));
        QVERIFY(!EstProcessusVivant(second));
        QVERIFY(!EstProcessusLance(nom));
        QVERIFY(DonnerNomProcessus(premier).isEmpty());
    }

    void processusQuiIgnoreSigterm()
    {
        const QString nom = QFileInfo(m_dormeur).fileName();
        // SIG_IGN survives exec: the sleeper ignores SIGTERM and needs SIGKILL.
        const qint64 pid = lancer(
            m_coquille, {QStringLiteral("-c"), QStringLiteral("trap '' TERM; exec '%1' 60").arg(m_dormeur)});
        QVERIFY(pid);
        // exec keeps the process number but changes the name. Until then the process still bears
        // the name of the shell copy, and a kill by the sleeper's name would find nothing.
        QVERIFY(attendre([&] { return DonnerNomProcessus(pid) == nom; }));
        // Returns true only if SIGTERM is followed by SIGKILL when the process stays alive.
        QVERIFY(TuerProcessus(nom));
        QVERIFY(!EstProcessusVivant(pid));
    }

    void nomDuProcessusCourant()
    {
        QCOMPARE(DonnerNomProcessus(QCoreApplication::applicationPid()),
                 QFileInfo(QCoreApplication::applicationFilePath()).fileName());
        // 0 is not the number of a process, and the answer is an empty name rather than an error.
        QVERIFY(DonnerNomProcessus(0).isEmpty());
        // Never ends itself.
        QVERIFY(!TuerProcessus(QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
    }

    // Started in its own session, from the folder given, already running the program when the call
    // returns (the client's look for itself relies on it); reaped once it ends.
    void lancerProcessusDetache()
    {
        QDir().mkpath(m_dossier.filePath(QStringLiteral("depart")));
        // /proc shows the resolved folder, so the expected path has its links resolved too.
        const QString depart = QFileInfo(m_dossier.filePath(QStringLiteral("depart"))).canonicalFilePath();
        qint64 pid = 0;
        QVERIFY(LancerProcessusDetache(m_dormeur, {QStringLiteral("60")}, depart, &pid));
        QVERIFY(pid > 0);
        // This launch does not go through lancer(), so it is recorded by hand for cleanup().
        m_lances.append(pid);
        // Asked once, with no polling: the new program must already be in place when the launch
        // returns.
        QCOMPARE(ProcessusDuProgramme(m_dormeur), QList<qint64>{pid});
        // A process whose session number equals its own number leads its session, so the end of
        // the parent's session does not take it along.
        QCOMPARE(::getsid(static_cast<pid_t>(pid)), static_cast<pid_t>(pid));
        QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).symLinkTarget(), depart);
        // The program file is the new one when the call returns, but the kernel lays out the new
        // program's arguments after it has let the parent go on: waited for, not raced.
        QTRY_COMPARE_WITH_TIMEOUT(lire(QStringLiteral("/proc/%1/cmdline").arg(pid)),
                                  QFile::encodeName(m_dormeur) + '\0' + QByteArray("60") + '\0', 30000);
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        // No zombie left: the entry goes once the child is reaped.
        QTRY_VERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)));

        // A program that does not exist and, below, a start folder that does not exist both have
        // to reach the caller as false, although they can fail as late as in the child.
        QVERIFY(!LancerProcessusDetache(m_dossier.filePath(QStringLiteral("absent/programme")), {}, depart));
        QVERIFY(!LancerProcessusDetache(m_dormeur, {QStringLiteral("60")},
                                        m_dossier.filePath(QStringLiteral("absent"))));
        // Neither failed launch may leave a process behind.
        QVERIFY(ProcessusDuProgramme(m_dormeur).isEmpty());
    }

    void lancerCommande()
    {
        BoiteMessageInterdite::installerNouvelle();
        const QString nom = QFileInfo(m_dormeur).fileName();
        QString raison;
        QVERIFY(LancerCommande(QStringLiteral("\"%1\" 60").arg(m_dormeur), &raison));
        // The call returns while the sleeper still has its 60 seconds to run, so it does not wait
        // for the command; the name may appear a moment later.
        QVERIFY(attendre([&] { return EstProcessusLance(nom); }));
        QVERIFY(raison.isEmpty());
        // This process is not in m_lances, so the test has to end it here.
        QVERIFY(TuerProcessus(nom));
        // The failure comes back as false with a short reason for the caller to show.
        QVERIFY(!LancerCommande(m_dossier.filePath(QStringLiteral("absent/programme")), &raison));
        QCOMPARE(raison, QStringLiteral("Error process"));
    }

    void programmeRestart()
    {
        const QString restart = QStringLiteral(EMAIL_BINARY_DIR "/bin/restart");
        // The test runs the real program from the build folder and cannot stand without it.
        QVERIFY2(QFileInfo(restart).isExecutable(), "the restart program must be built first");
        const qint64 attendu = lancer(m_dormeur, {QStringLiteral("60")});
        QVERIFY(attendu);
        // The command tells by its witness whether the awaited process was still alive when it ran.
        const QString temoin = m_dossier.filePath(QStringLiteral("temoin de restart"));
        // The script creates this file if it finds the awaited process alive, and the other one if
        // not. The two outcomes leave different traces, so an early start cannot pass unnoticed.
        const QString tropTot = m_dossier.filePath(QStringLiteral("temoin trop tot"));
        const QString commande = m_dossier.filePath(QStringLiteral("apres restart.sh"));
        // $1 is the awaited process, $2 the "too early" file and $3 the expected one. A state of Z
        // is a process that has ended but is not yet reaped, and counts as gone; so does a missing
        // status file, which makes grep fail quietly.
        QVERIFY(ecrire(commande, "#!/bin/sh\n"
                                 "if grep -qs '^State:[[:space:]]*[^Z[:space:]]' \"/proc/$1/status\"; then\n"
                                 "  touch \"$2\"\nelse\n  touch \"$3\"\nfi\n"));
        QVERIFY(QFile::setPermissions(commande, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // The program takes a process number and one command line. The paths contain blanks, so
        // they are quoted inside that line and must be split again properly.
        const qint64 pidRestart = lancer(
            restart,
            {QString::number(attendu),
             QStringLiteral("\"%1\" %2 \"%3\" \"%4\"").arg(commande).arg(attendu).arg(tropTot, temoin)});
        QVERIFY(pidRestart);
        // The sleeper is still running, so the program must still be waiting for it.
        QVERIFY(EstProcessusVivant(pidRestart));
        ::kill(static_cast<pid_t>(attendu), SIGTERM);
        // Either file ends the wait; an early start is then reported at once, not after the full
        // delay.
        QVERIFY(attendre([&] { return QFileInfo::exists(temoin) || QFileInfo::exists(tropTot); }));
        QVERIFY2(!QFileInfo::exists(tropTot), "the command ran while the awaited process lived");
        QVERIFY(QFileInfo::exists(temoin));
        QVERIFY(attendre([&] { return !EstProcessusVivant(pidRestart); }));

        QProcess usage;
        // The first argument is not a number, which the program answers with exit code 2 instead
        // of running the command.
        usage.start(restart, {QStringLiteral("abc"), QStringLiteral("true")});
        QVERIFY(usage.waitForFinished());
        QCOMPARE(usage.exitCode(), 2);
    }

    void redemarrerParMiseAJour()
    {
        // A stand-in restart program first on PATH records the command line it gets.
        const QString dossier = m_dossier.filePath(QStringLiteral("chemin"));
        const QString trace = m_dossier.filePath(QStringLiteral("arguments-restart"));
        // One argument per line, written aside and then renamed, so that the file is complete as
        // soon as it exists.
        QVERIFY(ecrire(dossier + QStringLiteral("/restart"),
                       QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.tmp' && mv '%1.tmp' '%1'\n")
                           .arg(trace)
                           .toUtf8()));
        QVERIFY(QFile::setPermissions(dossier + QStringLiteral("/restart"), QFileDevice::ReadOwner |
                                                                                QFileDevice::WriteOwner |
                                                                                QFileDevice::ExeOwner));
        const QByteArray ancienChemin = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(dossier) + ':' + ancienChemin);
        RedemarrerParMiseAJour();
        // The program has been started by now, so PATH can be put back before the checks, which
        // may leave the function early.
        qputenv("PATH", ancienChemin);
        QVERIFY(attendre([&] { return QFileInfo::exists(trace); }));
        // The number of this process comes first, for the restart program to wait on, then the
        // program to run and its two arguments.
        QCOMPARE(lire(trace),
                 QByteArray::number(QCoreApplication::applicationPid()) + "\nupdateVelmora\nemail\nemail\n");
    }

    void decompresserZip()
    {
        const QString dossier = m_dossier.filePath(QStringLiteral("zip-ok"));
        QVERIFY(QDir().mkpath(dossier));
        // An older file under the same name, which the extraction has to replace.
        QVERIFY(ecrire(dossier + QStringLiteral("/b.txt"), "old"));
        const QString archive = dossier + QStringLiteral("/a.zip");
        // The archive lies in the folder it is unpacked into. Its second entry needs two folders
        // that have no entries of their own.
        QVERIFY(creerZip(archive, {{"vide/", {}}, {"sous/dossier/a.txt", "A"}, {"b.txt", "new"}}));
        QString erreur;
        QVERIFY2(DecompresserZip(archive, &erreur), qPrintable(erreur));
        QCOMPARE(lire(dossier + QStringLiteral("/sous/dossier/a.txt")), QByteArray("A"));
        QCOMPARE(lire(dossier + QStringLiteral("/b.txt")), QByteArray("new"));
        QVERIFY(QFileInfo(dossier + QStringLiteral("/vide")).isDir());
    }

    void decompresserZipRefuseLesSorties_data()
    {
        QTest::addColumn<QByteArray>("entree");
        QTest::addColumn<QByteArray>("contenu");
        QTest::newRow("parent") << QByteArray("../evade.txt") << QByteArray("x");
        // One step up cancels "a", the next leaves the folder, so looking only at the start of the
        // name is not enough.
        QTest::newRow("nested parent") << QByteArray("a/../../evade.txt") << QByteArray("x");
        // Backslashes count as separators; on Linux they would otherwise pass as ordinary
        // characters of a file name.
        QTest::newRow("backslash parent") << QByteArray("a\\..\\..\\evade.txt") << QByteArray("x");
        QTest::newRow("absolute") << QByteArray("/tmp/evade.txt") << QByteArray("x");
        QTest::newRow("drive") << QByteArray("C:/evade.txt") << QByteArray("x");
        // The name stays inside the folder, but a link could lead later writes elsewhere, so the
        // kind of entry is enough to refuse it.
        QTest::newRow("symbolic link") << QByteArray("lien") << QByteArray("@link");
    }

    void decompresserZipRefuseLesSorties()
    {
        QFETCH(QByteArray, entree);
        QFETCH(QByteArray, contenu);
        // Each row gets its own folder, since the test compares the full list of what is in it.
        const QString dossier = m_dossier.filePath(QStringLiteral("zip-%1").arg(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(dossier));
        const QString archive = dossier + QStringLiteral("/mauvais.zip");
        // The good entry comes first: code that checked names while extracting would already have
        // written it.
        QVERIFY(creerZip(archive, {{"bon.txt", "ok"}, {entree, contenu}}));
        QString erreur;
        QVERIFY(!DecompresserZip(archive, &erreur));
        QVERIFY2(erreur.contains(QStringLiteral("outside its folder")), qPrintable(erreur));
        // Refused whole: not even the good entry was written.
        QCOMPARE(QDir(dossier).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"mauvais.zip"});
        QVERIFY(!QFileInfo::exists(m_dossier.filePath(QStringLiteral("evade.txt"))));
    }

    void decompresserZipSansPasserParUnLien_data()
    {
        // A link already in the target folder (name -> outside), then the entries of the archive.
        QTest::addColumn<QString>("lien");
        // Chooses what the link points at: the outside folder itself, or the file inside it.
        QTest::addColumn<bool>("lienVersDossier");
        QTest::addColumn<QByteArray>("entree");
        // The entry name looks harmless here. Only the disk shows that "dehors" leads out, so the
        // existing folders on the way have to be examined too.
        QTest::newRow("file through a folder link") << "dehors" << true << QByteArray("dehors/x.txt");
        QTest::newRow("deep file through a folder link") << "a" << true << QByteArray("a/b/x.txt");
        QTest::newRow("folder entry on a folder link") << "dehors" << true << QByteArray("dehors/");
        // Opening this name for writing would follow the link and overwrite the outside file.
        QTest::newRow("file over a file link") << "cible.txt" << false << QByteArray("cible.txt");
        // No link is made for this row; it checks that the new folder of the first entry is not
        // created before the second entry is refused.
        QTest::newRow("no link, bad entry after a new folder") << "" << false << QByteArray("../x.txt");
    }

    void decompresserZipSansPasserParUnLien()
    {
        QFETCH(QString, lien);
        QFETCH(bool, lienVersDossier);
        QFETCH(QByteArray, entree);
        const QString dossier =
            m_dossier.filePath(QStringLiteral("zip-lien-%1").arg(QTest::currentDataTag()));
        const QString dehors = m_dossier.filePath(QStringLiteral("dehors-%1").arg(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(dossier));
        QVERIFY(QDir().mkpath(dehors));
        QVERIFY(ecrire(dehors + QStringLiteral("/cible.txt"), "outside"));
        if (!lien.isEmpty())
            QVERIFY(QFile::link(lienVersDossier ? dehors : dehors + QStringLiteral("/cible.txt"),
                                dossier + QLatin1Char('/') + lien));
        const QString archive = dossier + QStringLiteral("/mauvais.zip");
        QVERIFY(creerZip(archive, {{"nouveau/bon.txt", "ok"}, {entree, "inside"}}));
        QString erreur;
        QVERIFY(!DecompresserZip(archive, &erreur));
        QVERIFY2(erreur.contains(QStringLiteral("outside its folder")), qPrintable(erreur));
        // Checked whole before anything is made: not even the folder of the good entry.
        QVERIFY(!QFileInfo::exists(dossier + QStringLiteral("/nouveau")));
        // The outside folder still holds its one file, with its old content, so nothing passed
        // through the link.
        QCOMPARE(QDir(dehors).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"cible.txt"});
        QCOMPARE(lire(dehors + QStringLiteral("/cible.txt")), QByteArray("outside"));
    }

    void decompresserZipAbsentOuAbime()
    {
        QString erreur;
        QVERIFY(!DecompresserZip(m_dossier.filePath(QStringLiteral("absent.zip")), &erreur));
        QVERIFY(erreur.contains(QStringLiteral("Cannot open the archive")));
        const QString abime = m_dossier.filePath(QStringLiteral("abime.zip"));
        // Begins like a zip entry but has no central directory, so libzip cannot open it as an
        // archive.
        QVERIFY(ecrire(abime, "PK\x03\x04 not really"));
        QVERIFY(!DecompresserZip(abime, &erreur));
        QVERIFY(!erreur.isEmpty());
    }

    // The question goes to the caller, which asks the user; nothing is shown here.
    void copierAvecConfirmation()
    {
        BoiteMessageInterdite::installerNouvelle();
        const QString source = m_dossier.filePath(QStringLiteral("copie/source.txt"));
        const QString cible = m_dossier.filePath(QStringLiteral("copie/cible.txt"));
        QStringList questions;
        bool reponse = false;
        // Records each question and gives the answer currently held in reponse, which the test
        // changes between the calls.
        const auto remplacer = [&](const QString& question) {
            questions << question;
            return reponse;
        };
        QVERIFY(ecrire(source, "source"));
        // The target does not exist yet, so the copy goes ahead without a question, even though
        // the answer would be no.
        QVERIFY(CopierFichierAvecConfirmation(source, cible, remplacer));
        QVERIFY(questions.isEmpty());
        QCOMPARE(lire(cible), QByteArray("source"));

        QVERIFY(ecrire(cible, "target"));
        // A refusal gives false, like a failed copy, and leaves the target as it was.
        QVERIFY(!CopierFichierAvecConfirmation(source, cible, remplacer));
        QCOMPARE(lire(cible), QByteArray("target"));
        const QString question = QStringLiteral("File ") + cible +
                                 QStringLiteral(" already exist\nDo you want to replace this file ?");
        QCOMPARE(questions, QStringList{question});
        QCOMPARE(TexteRemplacerFichier(cible), question);

        reponse = true;
        QVERIFY(CopierFichierAvecConfirmation(source, cible, remplacer));
        QCOMPARE(lire(cible), QByteArray("source"));
        // Two questions in total, one for each copy onto an existing file; the answer is not
        // remembered from one call to the next.
        QCOMPARE(questions.size(), 2);
    }

    void tailleFichier()
    {
        // Starts at a value that is neither size, to show that a failure really writes 0 into it.
        qint64 taille = 99;
        QVERIFY(!LireTailleFichier(m_dossier.filePath(QStringLiteral("absent")), taille));
        QCOMPARE(taille, 0);
        const QString chemin = m_dossier.filePath(QStringLiteral("taille.bin"));
        QVERIFY(ecrire(chemin, "12345"));
        QVERIFY(LireTailleFichier(chemin, taille));
        QCOMPARE(taille, 5);
        // Beyond 32 bits (a sparse file).
        const QString grand = m_dossier.filePath(QStringLiteral("grand.bin"));
        QFile fichier(grand);
        QVERIFY(fichier.open(QIODevice::WriteOnly));
        // The constant makes the product 64 bits wide; as int it would overflow. The result,
        // 5368709120, is above 4294967296, so a size cut to 32 bits would come out as 1073741824.
        const qint64 cinqGo = Q_INT64_C(5) * 1024 * 1024 * 1024;
        // Extends the file without writing data, so it takes almost no disk space where sparse
        // files exist; elsewhere the test is skipped.
        if (!fichier.resize(cinqGo))
            QSKIP("the file system cannot hold a sparse 5 GB file");
        fichier.close();
        QVERIFY(LireTailleFichier(grand, taille));
        QCOMPARE(taille, cinqGo);
        QFile::remove(grand);
    }

    void dossiersEtReglages()
    {
        QVERIFY(DonnerDossierMessages().endsWith(QStringLiteral("/messages/")));
        const QString client = DonnerDossierClient();
        QVERIFY(client.endsWith(QStringLiteral("/Dorvique/CVLClient/")));
        // The folder must have a base in front of its fixed ending; an unresolved base would leave
        // a path at the root of the disk.
        QVERIFY(!client.startsWith(QStringLiteral("/Dorvique")));
        QVERIFY(!EstBdeInstalle());
        QCOMPARE(LirePoliceHtmlParDefaut(), QStringLiteral("Times New Roman"));
        // The value stays in the shared settings file afterwards, so a test added below that
        // expects the default font has to remove it first.
        QVERIFY(StockRegistre().ecrireTexte(QStringLiteral("PoliceHtmlParDefaut"),
                                            QStringLiteral("Liberation Serif")));
        QCOMPARE(LirePoliceHtmlParDefaut(), QStringLiteral("Liberation Serif"));
    }
};

QTEST_GUILESS_MAIN(tst_UtilsAppli)
#include "tst_UtilsAppli.moc"
