// ctest-labels: gui
// The HTML body's file made read-only (for root, immutable) while the user types in the editor:
// leaving the body tells why once, naming the file, with what to do; the text stays on screen.
#include "shell/support/ActionsFenetre.h"
#include "support/FichierLectureSeule.h"
#include "support/PageMessageTest.h"

#include "core/BoiteMessageScriptee.h"
#include "messages/ui/EditeurHtml.h"

#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

// Drives the real editor with window-level clicks and keystrokes: it types into an open message's
// body, then clicks the title field so that losing the focus triggers the write.
class tst_CorpsLectureSeule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void corpsHtmlLectureSeule()
    {
        PageMessageTest test;
        QVERIFY2(test.Erreur().isEmpty(), qPrintable(test.Erreur()));
        QVERIFY(test.Demarrer());
        test.AjouterDossier(1, QStringLiteral("News"));
        const QString html = test.EcrireFichier(QStringLiteral("messages/msg3.html"),
                                                "<html><head></head><body><p>Hello</p></body></html>");
        test.AjouterMessage(3, 1, QStringLiteral("Promo"), html, {}, true, false, QStringLiteral("utf-7"));
        QVERIFY(test.Ouvrir(3));
        test.fenetre().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&test.fenetre()));
        // Locked only once the message is open, so loading sees an ordinary file and just the
        // later write is refused. Declared after test, it is destroyed before it.
        const FichierLectureSeule lectureSeule(html);
        QVERIFY2(lectureSeule.Erreur().isEmpty(), qPrintable(lectureSeule.Erreur()));
        TfPageMessage& page = test.page();
        // QTest sends keys straight to the widget it is given, so they must go to the focus proxy,
        // which takes the input for the view.
        QWidget* editeur = page.afficheurWeb->focusProxy();
        test.boite().effacer();

        // Clicking through the window's QWindow lets Qt find the target and move the focus itself.
        // A control at (100, 40) in its window is clicked at (105, 45).
        const auto cliquer = [](QWidget* controle) {
            QWidget* fenetre = controle->window();
            QTest::mouseClick(fenetre->windowHandle(), Qt::LeftButton, {},
                              controle->mapTo(fenetre, QPoint(5, 5)));
        };
        cliquer(editeur);
        QTRY_VERIFY(editeur->hasFocus());
        QTest::keyClick(editeur, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(editeur, QStringLiteral("typed words"));
        cliquer(page.edTitreMessage);
        // The box may come after the click returns, hence the polling.
        QTRY_VERIFY(!test.boite().textes().isEmpty());
        // Comparing the whole list also fails on a second box.
        QCOMPARE(
            test.boite().textes(),
            QStringList{QStringLiteral("The HTML body could not be written to %1: permission denied.\n"
                                       "Give your user the right to write the file and its folder, then try "
                                       "again.")
                            .arg(QDir::toNativeSeparators(html))});
        // The refused write must leave the editor marked as modified.
        QVERIFY(page.afficheurWeb->Modifie());
        QVERIFY(!test.LireFichier(html).contains("typed words"));
    }
};

QTEST_MAIN(tst_CorpsLectureSeule)
#include "tst_CorpsLectureSeule.moc"
