/*
 * Exercises helpers for address syntax, command launching, restarts, temporary files, paths and
 * file copies. The syntax and path rules run from data tables, while the process and file tests
 * work in temporary folders and judge the result by what is found on disk. Several tests change
 * the current directory or PATH, which belong to the whole process. init() saves both before each
 * test and cleanup() puts them back, even after a failed check, so the order of the tests does not
 * matter.
 */
#include "core/FileFct.h"
#include "core/Utils.h"
#include "support/FichiersTest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The characters both rules refuse; the address rule refuses the comma as well.
const QString interditsCommuns = QStringLiteral("'\"\\/ #()<>:;[]");

} // namespace

class tst_Utils : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void verifierSyntaxeEmail_data();
    void verifierSyntaxeEmail();
    void verifierSyntaxeDomaine_data();
    void verifierSyntaxeDomaine();
    void extraireDomaine_data();
    void extraireDomaine();
    void donnerVersionWindows();
    void executerCommandeAttend();
    void executerCommandeSansAttendre();
    void executerCommandeEchoue_data();
    void executerCommandeEchoue();
    void lancerRedemarrage();
    void creerFichierTemporaire();
    void donnerCheminComplet_data();
    void donnerCheminComplet();
    void donnerDossierDuChemin_data();
    void donnerDossierDuChemin();
    void donnerDossierParent();
    void creerArborescence();
    void copierFichier();
    void copierFichierSourceAbsente();

private:
    QString m_dossierInitial;
    QByteArray m_pathInitial;
};

// Runs before each test function, and again for each data row.
void tst_Utils::init()
{
    m_dossierInitial = QDir::currentPath();
    m_pathInitial = qgetenv("PATH");
}

void tst_Utils::cleanup()
{
    // By now the test's temporary folder, which may have been the current one, is already deleted;
    // the saved path is absolute, so the change still works.
    QDir::setCurrent(m_dossierInitial);
    qputenv("PATH", m_pathInitial);
}

void tst_Utils::verifierSyntaxeEmail_data()
{
    QTest::addColumn<QString>("adresse");
    QTest::addColumn<bool>("valide");
    QTest::newRow("name, at sign, domain with a dot") << "jean.dupont@exemple.fr" << true;
    QTest::newRow("dot right after the at sign") << "jean@.fr" << true;
    // The lower limit after the at sign: ".f" has two characters and passes, while "." further
    // down has one and is refused.
    QTest::newRow("two characters after the at sign") << "j@.f" << true;
    QTest::newRow("upper case") << "JEAN@EXEMPLE.FR" << true;
    QTest::newRow("plus and dash") << "a+b-c@d-e.org" << true;
    QTest::newRow("at sign first") << "@exemple.fr" << false;
    QTest::newRow("no dot after the at sign") << "jean.dupont@exemplefr" << false;
    QTest::newRow("double dot before the at sign") << "jean..dupont@exemple.fr" << false;
    QTest::newRow("double dot after the at sign") << "jean@exemple..fr" << false;
    QTest::newRow("blank inside") << "jean dupont@exemple.fr" << false;
    // The check does not trim, so a caller that accepts typed blanks has to remove them first.
    QTest::newRow("leading blank not trimmed") << " jean@exemple.fr" << false;
    QTest::newRow("trailing blank not trimmed") << "jean@exemple.fr " << false;
    QTest::newRow("second at sign") << "jean@dupont@exemple.fr" << false;
    QTest::newRow("comma") << "jean,dupont@exemple.fr" << false;
    QTest::newRow("one character after the at sign") << "jean@." << false;
    QTest::newRow("at sign last") << "jean@" << false;
    QTest::newRow("no at sign") << "jean.exemple.fr" << false;
    QTest::newRow("empty") << "" << false;
    // Gives each refused character a row of its own in the part before the at sign. The whole
    // address goes into the row name, which keeps the names distinct.
    for (QChar c : interditsCommuns) {
        const QString adresse = QStringLiteral("je%1an@exemple.fr").arg(c);
        QTest::addRow("refused character %s", qPrintable(adresse)) << adresse << false;
    }
    // The same characters again after the at sign, because a rule that looked only at the name
    // would pass the loop above.
    for (QChar c : interditsCommuns) {
        const QString adresse = QStringLiteral("jean@exem%1ple.fr").arg(c);
        QTest::addRow("refused character in domain %s", qPrintable(adresse)) << adresse << false;
    }
}

void tst_Utils::verifierSyntaxeEmail()
{
    QFETCH(QString, adresse);
    QFETCH(bool, valide);
    QCOMPARE(VerifierSyntaxeEmail(adresse), valide);
}

void tst_Utils::verifierSyntaxeDomaine_data()
{
    QTest::addColumn<QString>("domaine");
    QTest::addColumn<bool>("valide");
    QTest::newRow("two letters, dot, two letters") << "ab.cd" << true;
    // The one character on which the two rules differ: the address table refuses a comma.
    QTest::newRow("comma accepted") << "a,b.cd" << true;
    QTest::newRow("three-letter last label") << "exemple.com" << true;
    QTest::newRow("four-letter last label") << "exemple.info" << true;
    QTest::newRow("several labels") << "mail.societe.fr" << true;
    QTest::newRow("upper case") << "EXEMPLE.FR" << true;
    // One character shorter than "ab.cd", the shortest domain accepted here, although its last
    // label is fine.
    QTest::newRow("four characters") << "a.fr" << false;
    QTest::newRow("last character a digit") << "exemple.f1" << false;
    // With the next row, this brackets the last label: two, three and four characters pass, one
    // and five do not.
    QTest::newRow("one-character last label") << "exemple.f" << false;
    QTest::newRow("five-character last label") << "exemple.abcde" << false;
    QTest::newRow("at sign") << "a@exemple.fr" << false;
    QTest::newRow("no dot") << "exemplefr" << false;
    QTest::newRow("double dot") << "exemple..fr" << false;
    // The last character is a letter for Unicode but not for ASCII, so a test built on
    // QChar::isLetter() would wrongly accept it.
    QTest::newRow("non-ascii letter last") << QStringLiteral("exemple.fé") << false;
    QTest::newRow("empty") << "" << false;
    for (QChar c : interditsCommuns) {
        const QString domaine = QStringLiteral("exem%1ple.fr").arg(c);
        QTest::addRow("refused character %s", qPrintable(domaine)) << domaine << false;
    }
}

void tst_Utils::verifierSyntaxeDomaine()
{
    QFETCH(QString, domaine);
    QFETCH(bool, valide);
    QCOMPARE(VerifierSyntaxeDomaine(domaine), valide);
}

void tst_Utils::extraireDomaine_data()
{
    QTest::addColumn<QString>("adresse");
    QTest::addColumn<QString>("domaine");
    QTest::newRow("usual address") << "jean@exemple.fr"
                                   << "exemple.fr";
    // An empty result means that nothing follows the at sign, whereas "@" in the next rows means
    // that there is no at sign at all. A caller can tell the two cases apart.
    QTest::newRow("only at sign last") << "jean@"
                                       << "";
    QTest::newRow("no at sign") << "jean.exemple.fr"
                                << "@";
    QTest::newRow("empty") << ""
                           << "@";
    // The cut is made at the first at sign, so a later one stays in the result.
    QTest::newRow("after the first at sign") << "a@b@c.fr"
                                             << "b@c.fr";
    QTest::newRow("case kept") << "Jean@Exemple.FR"
                               << "Exemple.FR";
}

void tst_Utils::extraireDomaine()
{
    QFETCH(QString, adresse);
    QFETCH(QString, domaine);
    QCOMPARE(ExtraireDomaine(adresse), domaine);
}

void tst_Utils::donnerVersionWindows()
{
    // The expected number is fixed and does not depend on the machine that runs the test.
    QCOMPARE(DonnerVersionWindows(), 8);
}

void tst_Utils::executerCommandeAttend()
{
    QTemporaryDir dossier;
    QVERIFY(dossier.isValid());
    const QString cible = dossier.filePath(QStringLiteral("fait.txt"));
    // The child sleeps before writing: the file is there only when the call waited for its end.
    const QString commande = QStringLiteral("sh -c \"sleep 0.3; echo fini > '%1'\"").arg(cible);
    QVERIFY(ExecuterCommande(commande, true));
    QCOMPARE(LireFichierTest(cible), QByteArray("fini\n"));
}

void tst_Utils::executerCommandeSansAttendre()
{
    QTemporaryDir dossier;
    QVERIFY(dossier.isValid());
    const QString cible = dossier.filePath(QStringLiteral("fait.txt"));
    QVERIFY(ExecuterCommande(QStringLiteral("touch \"%1\"").arg(cible), false));
    // The call returns before touch has run, so the file is polled for instead of being checked
    // once.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(cible), 10000);
}

void tst_Utils::executerCommandeEchoue_data()
{
    QTest::addColumn<QString>("commande");
    QTest::addColumn<bool>("attendre");
    QTest::newRow("missing program, waiting") << "programme-absent-xyz --option" << true;
    QTest::newRow("missing program, detached") << "programme-absent-xyz" << false;
    // With no program name to run, the call has to report failure like a missing program does.
    QTest::newRow("empty command line") << "" << true;
}

void tst_Utils::executerCommandeEchoue()
{
    QFETCH(QString, commande);
    QFETCH(bool, attendre);
    QVERIFY(!ExecuterCommande(commande, attendre));
}

void tst_Utils::lancerRedemarrage()
{
    // A stand-in restart program found through PATH records the arguments it was given.
    QTemporaryDir dossier;
    QVERIFY(dossier.isValid());
    const QString journal = dossier.filePath(QStringLiteral("arguments.txt"));
    const QString script = dossier.filePath(QStringLiteral("restart"));
    // printf repeats its format for each argument, so the bars show where one ends and the next
    // begins. The script writes to a .tmp file and renames it: once the journal exists it is
    // complete, and the poll below cannot read half of it. arg() replaces the three %1 and leaves
    // %s alone.
    QVERIFY(EcrireFichierTest(
        script, QStringLiteral("#!/bin/sh\nprintf '%s|' \"$@\" > '%1.tmp' && mv '%1.tmp' '%1'\n")
                    .arg(journal)
                    .toUtf8()));
    // A new file has no execute permission, and a search through PATH would pass over it.
    QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The folder goes first so that this script wins over an installed program of the same name;
    // the old PATH stays behind it because the script needs mv.
    qputenv("PATH", QFile::encodeName(dossier.path()) + ':' + m_pathInitial);

    LancerRedemarrage(QStringLiteral("email \"/opt/mon dossier/data\""));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(journal), 10000);
    // The process number comes first, then the command line split into arguments: the quotes are
    // gone and the path with a blank is still one argument.
    const QString attendu =
        QString::number(QCoreApplication::applicationPid()) + QStringLiteral("|email|/opt/mon dossier/data|");
    QCOMPARE(QString::fromUtf8(LireFichierTest(journal)), attendu);
}

void tst_Utils::creerFichierTemporaire()
{
    const QString premier = CreerFichierTemporaire();
    const QString second = CreerFichierTemporaire();
    QVERIFY(!premier.isEmpty());
    // Both files still exist at this point, so the second call could not simply reuse the first
    // name.
    QVERIFY(premier != second);
    for (const QString& chemin : {premier, second}) {
        const QFileInfo info(chemin);
        QVERIFY(info.isFile());
        QCOMPARE(info.size(), 0);
        QVERIFY(info.fileName().startsWith(QLatin1Char('~')));
        // The temporary folder is returned with its final slash, which absolutePath() leaves out.
        QCOMPARE(info.absolutePath() + QLatin1Char('/'), DonnerDossierTemporaire());
        // Nothing else removes these files, as they lie outside a QTemporaryDir.
        QVERIFY(QFile::remove(chemin));
    }
}

void tst_Utils::donnerCheminComplet_data()
{
    QTest::addColumn<QString>("chemin");
    QTest::addColumn<QString>("attendu");
    QTest::newRow("case kept") << "Dossier/Fichier.HTM"
                               << "Dossier/Fichier.HTM";
    QTest::newRow("backslashes") << "Dossier\\Sous\\Page.htm"
                                 << "Dossier/Sous/Page.htm";
    QTest::newRow("dot-dot removed") << "a/../Fichier.txt"
                                     << "Fichier.txt";
}

void tst_Utils::donnerCheminComplet()
{
    QFETCH(QString, chemin);
    QFETCH(QString, attendu);
    QTemporaryDir dossier;
    QVERIFY(dossier.isValid());
    // The rows are relative, so the current folder decides the result. The expected value reads
    // currentPath() again because the system may report the temporary folder under another path,
    // for instance when a link leads to it.
    QVERIFY(QDir::setCurrent(dossier.path()));
    // Letter case has to survive: on a case-sensitive file system a lower-cased path would name
    // another file.
    QCOMPARE(DonnerCheminCompletMinuscule(chemin), QDir::currentPath() + QLatin1Char('/') + attendu);
    QCOMPARE(DonnerCheminCompletMinuscule(QStringLiteral("/Abs/Chemin.TXT")),
             QStringLiteral("/Abs/Chemin.TXT"));
}

void tst_Utils::donnerDossierDuChemin_data()
{
    QTest::addColumn<QString>("chemin");
    // Two columns give the expectation: a part to add to the current folder, or a full path. When
    // both are empty, the current folder itself is expected.
    QTest::addColumn<QString>("relatifAuCourant");
    QTest::addColumn<QString>("absolu");
    QTest::newRow("bare file name") << "page.htm"
                                    << ""
                                    << "";
    QTest::newRow("relative path") << "messages/page.htm"
                                   << "messages/"
                                   << "";
    QTest::newRow("backslashes") << "messages\\12\\page.htm"
                                 << "messages/12/"
                                 << "";
    QTest::newRow("absolute path") << "/srv/email/messages/page.htm"
                                   << ""
                                   << "/srv/email/messages/";
    // A path that ends with a slash already names a folder and comes back as it is, not as its
    // parent.
    QTest::newRow("folder with final slash") << "/srv/email/"
                                             << ""
                                             << "/srv/email/";
    // The root has no parent and must not turn into an empty string or a double slash.
    QTest::newRow("root") << "/"
                          << ""
                          << "/";
    QTest::newRow("file in root") << "/page.htm"
                                  << ""
                                  << "/";
}

void tst_Utils::donnerDossierDuChemin()
{
    QFETCH(QString, chemin);
    QFETCH(QString, relatifAuCourant);
    QFETCH(QString, absolu);
    QTemporaryDir dossier;
    QVERIFY(dossier.isValid());
    QVERIFY(QDir::setCurrent(dossier.path()));
    const QString attendu =
        absolu.isEmpty() ? QDir::currentPath() + QLatin1Char('/') + relatifAuCourant : absolu;
    QCOMPARE(DonnerDossierDuChemin(chemin), attendu);
}

void tst_Utils::donnerDossierParent()
{
    QTemporaryDir dossier;
    QVERIFY(dossier.isValid());
    QVERIFY(QDir(dossier.path()).mkdir(QStringLiteral("application")));
    QVERIFY(QDir::setCurrent(dossier.filePath(QStringLiteral("application"))));
    // Chopping the 11 characters of "application" leaves the parent with its slash, as in
    // "/tmp/x/application" giving "/tmp/x/".
    QCOMPARE(DonnerDossierParent(), QDir::currentPath().chopped(QStringLiteral("application").size()));
    QVERIFY(DonnerDossierParent().endsWith(QLatin1Char('/')));
}

void tst_Utils::creerArborescence()
{
    QTemporaryDir dossier;
    QVERIFY(dossier.isValid());
    const QString cible = dossier.filePath(QStringLiteral("un/deux/trois"));
    // None of the three levels exists yet, so the call has to create the parents too.
    QVERIFY(CreerArborescence(cible));
    QVERIFY(QFileInfo(cible).isDir());

    // An existing folder is left alone, its content kept.
    QVERIFY(EcrireFichierTest(cible + QStringLiteral("/garde.txt"), "x"));
    // Success here means that the folder exists afterwards, not that it was created; the final
    // slash must not change that.
    QVERIFY(CreerArborescence(cible + QLatin1Char('/')));
    QVERIFY(QFileInfo::exists(cible + QStringLiteral("/garde.txt")));

    // The backslash is taken as a separator. Otherwise Linux would create a single folder with a
    // backslash in its name.
    QVERIFY(CreerArborescence(dossier.filePath(QStringLiteral("quatre\\cinq"))));
    QVERIFY(QFileInfo(dossier.filePath(QStringLiteral("quatre/cinq"))).isDir());

    // A file in the way cannot become a folder.
    QVERIFY(!CreerArborescence(cible + QStringLiteral("/garde.txt/six")));
}

void tst_Utils::copierFichier()
{
    QTemporaryDir dossier;
    QVERIFY(dossier.isValid());
    const QString source = dossier.filePath(QStringLiteral("source.bin"));
    QByteArray contenu;
    // Since 7 is odd, i * 7 modulo 256 goes through the 256 byte values, NUL and line ends
    // included. A copy that treated the data as text, or stopped after a first block, would show
    // up.
    for (int i = 0; i < 200000; ++i)
        contenu.append(static_cast<char>(i * 7));
    QVERIFY(EcrireFichierTest(source, contenu));

    // The folders a and b do not exist yet; the copy has to create them.
    const QString cible = dossier.filePath(QStringLiteral("a/b/cible.bin"));
    QVERIFY(CopierFichier(source, cible));
    QCOMPARE(LireFichierTest(cible), contenu);

    // The new content is far shorter than the old, so bytes left over from the first copy would be
    // noticed.
    QVERIFY(EcrireFichierTest(source, "nouveau"));
    QVERIFY(CopierFichier(source, cible));
    QCOMPARE(LireFichierTest(cible), QByteArray("nouveau"));
}

void tst_Utils::copierFichierSourceAbsente()
{
    QTemporaryDir dossier;
    QVERIFY(dossier.isValid());
    const QString cible = dossier.filePath(QStringLiteral("cible.txt"));
    QVERIFY(EcrireFichierTest(cible, "garde"));
    // The existing target must survive a failed copy, so it cannot be removed before the source is
    // known to be readable.
    QVERIFY(!CopierFichier(dossier.filePath(QStringLiteral("absent.txt")), cible));
    QCOMPARE(LireFichierTest(cible), QByteArray("garde"));
}

QTEST_GUILESS_MAIN(tst_Utils)
#include "tst_Utils.moc"
