// ctest-labels: gui
#include "core/BoiteMessageScriptee.h"
#include "shell/EmplacementImage.h"
#include "shell/TacheRechercheEditeurs.h"
#include "shell/TfRechercheEditeur.h"
#include "shell/TfTacheTraitement.h"
#include "shell/support/ActionsFenetre.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class tst_TfRechercheEditeur : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void recherche();
    void aucunEditeur();
    void choixSansSelection();
    void premierEditeurChoisi();
    void entreeSansSelection();
    void entreesBureau_data();
    void entreesBureau();
    void bureauLinux();

private:
    void Creer(const QString& relatif);
    void CreerProgramme(const QString& relatif);
    void Ecrire(const QString& relatif, const QByteArray& contenu);
    // Shows the dialog and waits until its search has ended; false when it did not.
    bool Rechercher(TfRechercheEditeur& d);
    QString Chemin(const QString& relatif) const { return m_racine.filePath(relatif); }

    QTemporaryDir m_racine;
    BoiteMessageScriptee* m_boite = nullptr;
};

void tst_TfRechercheEditeur::init()
{
    m_boite = BoiteMessageScriptee::installerNouvelle();
    QVERIFY(m_racine.isValid());
    QDir(m_racine.path()).removeRecursively();
    QVERIFY(QDir().mkpath(m_racine.path()));
}

void tst_TfRechercheEditeur::cleanup()
{
    BoiteMessage::installer(nullptr);
}

void tst_TfRechercheEditeur::Creer(const QString& relatif)
{
    QVERIFY(QDir().mkpath(QFileInfo(Chemin(relatif)).path()));
    QFile f(Chemin(relatif));
    QVERIFY(f.open(QIODevice::WriteOnly));
}

void tst_TfRechercheEditeur::CreerProgramme(const QString& relatif)
{
    Creer(relatif);
    QVERIFY(QFile::setPermissions(Chemin(relatif), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

void tst_TfRechercheEditeur::Ecrire(const QString& relatif, const QByteArray& contenu)
{
    QVERIFY(QDir().mkpath(QFileInfo(Chemin(relatif)).path()));
    QFile f(Chemin(relatif));
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(contenu), contenu.size());
}

bool tst_TfRechercheEditeur::Rechercher(TfRechercheEditeur& d)
{
    d.show();
    // The search starts when the window's one-second timer fires (it stops it first) and runs under
    // the progress dialog: wait for the timer, however late it comes, not for a second.
    const QTimer* minuteur = d.findChild<QTimer*>(QStringLiteral("Timer1"));
    return minuteur && QTest::qWaitFor([minuteur] { return !minuteur->isActive(); }, 15000) &&
           QTest::qWaitFor([] { return !fTacheTraitement; }, 15000);
}

// Several levels down and below hidden folders; hidden programs are not listed; within a folder the
// names come in their fixed order; a link loop neither hangs nor lists anything twice.
void tst_TfRechercheEditeur::recherche()
{
    Creer(QStringLiteral("r1/a/b/.cache/d/nvu.exe"));
    Creer(QStringLiteral("r1/a/b/.cache/d/Dreamweaver.EXE"));
    Creer(QStringLiteral("r1/c/.kompozer"));
    Creer(QStringLiteral("r1/c/.kompozer.exe"));
    Creer(QStringLiteral("r2/e/kompozer"));
    Creer(QStringLiteral("r2/e/readme.txt"));
    QVERIFY(QDir().mkpath(Chemin(QStringLiteral("r1/f/nvu.exe"))));
    QVERIFY(QFile::link(Chemin(QStringLiteral("r1")), Chemin(QStringLiteral("r1/a/boucle"))));
    QVERIFY(QFile::link(Chemin(QStringLiteral("r2/e")), Chemin(QStringLiteral("r1/lien-e"))));

    // r2/e is reached twice: once below r2, once as a root of its own.
    TfRechercheEditeur d(nullptr, {Chemin(QStringLiteral("r1")), Chemin(QStringLiteral("r2")),
                                   Chemin(QStringLiteral("r2/e"))});
    QVERIFY(Rechercher(d));
    QStringList trouves;
    for (int i = 0; i < d.lbEditeurHtml->count(); ++i)
        trouves << d.lbEditeurHtml->item(i)->text();
    const QStringList attendus = {Chemin(QStringLiteral("r1/a/b/.cache/d/Dreamweaver.EXE")),
                                  Chemin(QStringLiteral("r1/a/b/.cache/d/nvu.exe")),
                                  Chemin(QStringLiteral("r2/e/kompozer"))};
    QCOMPARE(trouves, attendus);
    QVERIFY(d.isVisible());
    QVERIFY(d.bpSelectionEditeur->isEnabled());
    QCOMPARE(m_boite->textes(), QStringList());
    d.lbEditeurHtml->setCurrentRow(2);
    d.bpSelectionEditeurClick();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(d.CheminChoisi(), Chemin(QStringLiteral("r2/e/kompozer")));
}

void tst_TfRechercheEditeur::aucunEditeur()
{
    Creer(QStringLiteral("x/notes.txt"));
    TfRechercheEditeur d(nullptr, {m_racine.path()});
    QVERIFY(Rechercher(d));
    QTRY_VERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QCOMPARE(m_boite->textes(), QStringList{QStringLiteral("No HTML Editor found")});
}

void tst_TfRechercheEditeur::choixSansSelection()
{
    Creer(QStringLiteral("nvu"));
    TfRechercheEditeur d(nullptr, {m_racine.path()});
    QVERIFY(Rechercher(d));
    QCOMPARE(d.lbEditeurHtml->count(), 1);
    d.lbEditeurHtml->clearSelection();
    d.lbEditeurHtml->setCurrentItem(nullptr);
    d.bpSelectionEditeurClick();
    QCOMPARE(m_boite->textes(), QStringList{QStringLiteral("You should select an HTML editor")});
    QCOMPARE(m_boite->affichages().constFirst().genre, BoiteMessage::Genre::Erreur);
    QVERIFY(d.isVisible());
    d.bpAbandonEditeurClick();
    QCOMPARE(d.result(), int(QDialog::Rejected));
}

// The search over, the first editor found is current and selected: OK pressed at once takes it.
void tst_TfRechercheEditeur::premierEditeurChoisi()
{
    Creer(QStringLiteral("a/nvu"));
    Creer(QStringLiteral("b/kompozer"));
    TfRechercheEditeur d(nullptr, {Chemin(QStringLiteral("a")), Chemin(QStringLiteral("b"))});
    QVERIFY(Rechercher(d));
    QCOMPARE(d.lbEditeurHtml->count(), 2);
    QCOMPARE(d.lbEditeurHtml->currentRow(), 0);
    QVERIFY(d.lbEditeurHtml->currentItem()->isSelected());
    if (const QString dossier = qEnvironmentVariable("EMAIL_CAPTURES_DIR"); !dossier.isEmpty())
        QVERIFY(d.grab().save(dossier + QStringLiteral("/search-html-editor.png")));
    CliquerImage(d.bpSelectionEditeur);
    QCOMPARE(m_boite->textes(), QStringList());
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(d.CheminChoisi(), Chemin(QStringLiteral("a/nvu")));
}

// Enter closes with OK without the selection test: nothing is chosen.
void tst_TfRechercheEditeur::entreeSansSelection()
{
    Creer(QStringLiteral("golive.exe"));
    TfRechercheEditeur d(nullptr, {m_racine.path()});
    QVERIFY(Rechercher(d));
    d.lbEditeurHtml->setCurrentItem(nullptr);
    QTest::keyClick(d.lbEditeurHtml, Qt::Key_Return);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QVERIFY(d.CheminChoisi().isEmpty());
    QCOMPARE(m_boite->textes(), QStringList());
}

// Which desktop entries name an HTML editor, and the program each one starts ("@" stands for the
// test's folder; an empty program: the entry is not an editor's, or its program is not there).
void tst_TfRechercheEditeur::entreesBureau_data()
{
    QTest::addColumn<QByteArray>("entree");
    QTest::addColumn<QString>("programme");
    const QByteArray tete = "[Desktop Entry]\nType=Application\nName=Editor\nName[fr]=Editeur\n";
    QTest::newRow("web development, by name on the path")
        << tete + "Exec=webedit %F\nMimeType=text/css;text/html;\nCategories=Development;WebDevelopment;\n"
        << "bin/webedit";
    QTest::newRow("text editor, quoted, with options")
        << tete + "Exec=\"webedit\" --new-window "
                  "%U\nMimeType=text/plain;TEXT/HTML\nCategories=Utility;TextEditor;\n"
        << "bin/webedit";
    QTest::newRow("absolute path past env")
        << tete + "Exec=env LANG=C @/autre/htmlpad %u\nMimeType=text/html;\nCategories=WebDevelopment;\n"
        << "autre/htmlpad";
    QTest::newRow("try exec named")
        << tete + "TryExec=htmlpad2\nExec=sh -c htmlpad2\nMimeType=text/html;\nCategories=TextEditor;\n"
        << "bin/htmlpad2";
    QTest::newRow("browser") << tete + "Exec=webedit\nMimeType=text/html;\nCategories=Network;WebBrowser;\n"
                             << "";
    QTest::newRow("editor of other types")
        << tete + "Exec=webedit\nMimeType=text/plain;\nCategories=TextEditor;\n"
        << "";
    QTest::newRow("hidden") << tete +
                                   "Hidden=true\nExec=webedit\nMimeType=text/html;\nCategories=TextEditor;\n"
                            << "";
    QTest::newRow("not installed") << tete +
                                          "Exec=missing-editor\nMimeType=text/html;\nCategories=TextEditor;\n"
                                   << "";
    QTest::newRow("not executable")
        << tete + "Exec=@/bin/notes.html\nMimeType=text/html;\nCategories=TextEditor;\n"
        << "";
    QTest::newRow("link, not application")
        << QByteArray("[Desktop Entry]\nType=Link\nURL=http://example.test/\nMimeType=text/html;\n"
                      "Categories=TextEditor;\n")
        << "";
    // The keys of an action are the action's, not the entry's.
    QTest::newRow("keys of another group")
        << QByteArray("[Desktop Entry]\nType=Application\nExec=webedit\nMimeType=text/plain;\n"
                      "Categories=TextEditor;\n[Desktop Action html]\nMimeType=text/html;\n")
        << "";
}

void tst_TfRechercheEditeur::entreesBureau()
{
    QFETCH(QByteArray, entree);
    QFETCH(QString, programme);
    CreerProgramme(QStringLiteral("bin/webedit"));
    CreerProgramme(QStringLiteral("bin/htmlpad2"));
    CreerProgramme(QStringLiteral("autre/htmlpad"));
    Creer(QStringLiteral("bin/notes.html"));
    Ecrire(QStringLiteral("editor.desktop"), entree.replace('@', m_racine.path().toUtf8()));
    QCOMPARE(TacheRechercheEditeurs::ProgrammeEditeurHtml(Chemin(QStringLiteral("editor.desktop")),
                                                          {Chemin(QStringLiteral("bin"))}),
             programme.isEmpty() ? QString() : Chemin(programme));
}

// The search as a Linux session sets its places: a known editor on the command search path, the
// programs of the HTML editors' desktop entries of the data folders (those of the user first),
// each once; neither a browser nor a program not installed.
void tst_TfRechercheEditeur::bureauLinux()
{
    CreerProgramme(QStringLiteral("bin/bluefish"));
    CreerProgramme(QStringLiteral("bin/webedit"));
    CreerProgramme(QStringLiteral("bin/navigator"));
    Creer(QStringLiteral("bin/bluegriffon")); // not executable: not a program
    CreerProgramme(QStringLiteral("autre/htmlpad"));
    const QByteArray application = "[Desktop Entry]\nType=Application\n";
    Ecrire(QStringLiteral("user/applications/bluefish.desktop"),
           application + "Exec=bluefish %F\nMimeType=text/html;\nCategories=Development;WebDevelopment;\n");
    Ecrire(QStringLiteral("system/applications/webedit.desktop"),
           application + "Exec=webedit %U\nMimeType=text/plain;text/html;\nCategories=Utility;TextEditor;\n");
    Ecrire(QStringLiteral("system/applications/vendor/htmlpad.desktop"),
           application + "Exec=" + Chemin(QStringLiteral("autre/htmlpad")).toUtf8() +
               "\nMimeType=text/html;\nCategories=WebDevelopment;\n");
    Ecrire(QStringLiteral("system/applications/navigator.desktop"),
           application + "Exec=navigator %u\nMimeType=text/html;\nCategories=Network;WebBrowser;\n");
    Ecrire(QStringLiteral("system/applications/gone.desktop"),
           application + "Exec=gone-editor\nMimeType=text/html;\nCategories=TextEditor;\n");

    const QByteArray chemin = qgetenv("PATH");
    const QByteArray donnees = qgetenv("XDG_DATA_DIRS");
    const QByteArray maison = qgetenv("XDG_DATA_HOME");
    const auto remettre = qScopeGuard([&] {
        qputenv("PATH", chemin);
        qputenv("XDG_DATA_DIRS", donnees);
        qputenv("XDG_DATA_HOME", maison);
    });
    qputenv("PATH", Chemin(QStringLiteral("bin")).toUtf8());
    qputenv("XDG_DATA_HOME", Chemin(QStringLiteral("user")).toUtf8());
    qputenv("XDG_DATA_DIRS", Chemin(QStringLiteral("system")).toUtf8());
    TfRechercheEditeur d(nullptr);
    TacheRechercheEditeurs::Lieux& lieux = d.LieuxRecherche;
    QCOMPARE(lieux.racines, QStringList{QStringLiteral("/opt")});
    QCOMPARE(lieux.dossiersProgrammes, (QStringList{Chemin(QStringLiteral("bin")), QStringLiteral("/usr/bin"),
                                                    QStringLiteral("/usr/local/bin")}));
    QCOMPARE(lieux.dossiersDonnees,
             (QStringList{Chemin(QStringLiteral("user")), Chemin(QStringLiteral("system"))}));
    // What this machine itself holds is no part of the case.
    lieux.racines.clear();
    lieux.dossiersProgrammes = {Chemin(QStringLiteral("bin"))};
    QVERIFY(Rechercher(d));
    QStringList trouves;
    for (int i = 0; i < d.lbEditeurHtml->count(); ++i)
        trouves << d.lbEditeurHtml->item(i)->text();
    // The path's finds first, then the entries in the order of their files' names.
    QCOMPARE(trouves,
             (QStringList{Chemin(QStringLiteral("bin/bluefish")), Chemin(QStringLiteral("autre/htmlpad")),
                          Chemin(QStringLiteral("bin/webedit"))}));
    QCOMPARE(m_boite->textes(), QStringList());
    QVERIFY(d.bpSelectionEditeur->isEnabled());
    CapturerFenetre(d, QStringLiteral("html-editor-search-linux"));
}

QTEST_MAIN(tst_TfRechercheEditeur)
#include "tst_TfRechercheEditeur.moc"
