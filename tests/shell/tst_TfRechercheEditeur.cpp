// ctest-labels: gui
#include "core/BoiteMessageScriptee.h"
#include "shell/EmplacementImage.h"
#include "shell/TacheRechercheEditeurs.h"
#include "shell/TfRechercheEditeur.h"
#include "shell/TfTacheTraitement.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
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
    void entreeSansSelection();

private:
    void Creer(const QString& relatif);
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

QTEST_MAIN(tst_TfRechercheEditeur)
#include "tst_TfRechercheEditeur.moc"
