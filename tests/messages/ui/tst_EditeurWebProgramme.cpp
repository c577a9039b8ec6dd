// ctest-labels: gui webengine
#include "support/AllersRetoursEditeur.h"
#include "support/PageMessageTest.h"

#include "core/BaseRegistreAppli.h"
#include "core/BoiteMessageScriptee.h"
#include "messages/ui/EditeurWeb.h"
#include "shell/ApplicationEmail.h"
#include "shell/ModuleWeb.h"
#include "shell/NavigateurHtml.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLineEdit>
#include <QTest>

namespace {

constexpr int AttenteMs = 60000;

// The point just after the paragraph's last letter: a click there puts the caret at its end.
QPoint finParagraphe(EditeurWeb& editeur)
{
    QVariantList fin;
    AttenteSurSignaux reponse([&fin] { return fin.size() == 2; });
    editeur.Appeler(
        QStringLiteral("(function () { var r = document.createRange(); "
                       "r.selectNodeContents(document.getElementById('p')); "
                       "var b = r.getBoundingClientRect(); return [b.right - 1, b.top + b.height / 2]; })()"),
        [&](const QVariant& v) {
            fin = v.toList();
            reponse.Regarder();
        });
    if (!reponse.Attendre(AttenteMs))
        return {};
    return QPoint(fin[0].toInt(), fin[1].toInt());
}

} // namespace

// The HTML editor in the window the program builds, drawn as the program draws it (see main): what
// the user types in it is written to the body file when the Subject field is clicked.
class tst_EditeurWebProgramme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void saisieEnregistreeEnCliquantLeSujet_data()
    {
        QTest::addColumn<bool>("auRythmeDUnePersonne");
        QTest::newRow("typed, then Subject clicked") << true;
        QTest::newRow("Subject clicked right after the last key") << false;
    }

    void saisieEnregistreeEnCliquantLeSujet()
    {
        QFETCH(bool, auRythmeDUnePersonne);
        PageMessageTest test(QByteArray(), PageMessageTest::Fenetre::Programme);
        QVERIFY2(test.Erreur().isEmpty(), qPrintable(test.Erreur()));
        test.AjouterDossier(1, QStringLiteral("News"));
        const QString html =
            test.EcrireFichier(QStringLiteral("messages/msg3.html"),
                               "<html><body><p id=\"p\">Bonjour</p><p>Fin</p></body></html>");
        test.AjouterMessage(3, 1, QStringLiteral("Promo"), html, {}, true, false, QStringLiteral("utf-7"));
        // As the program's entry function: the start reopens the last message, and the web module
        // is loaded once the start-up is over.
        EcrireEntierRegistre(QStringLiteral("IdMsg"), 3);
        connect(&test.fenetre(), &TfApplication::demarrageTermine, this,
                [] { ModuleWeb::Instance().Charger(); });
        test.fenetre().resize(1000, 760);
        QVERIFY(test.Demarrer());
        TfPageMessage& page = test.page();
        auto* editeur = qobject_cast<EditeurWeb*>(page.afficheurWeb);
        QVERIFY(editeur);
        QVERIFY(Synchroniser(*editeur, AttenteMs));
        QVERIFY(editeur->Navigateur());
        QVERIFY(!editeur->Occupe());
        // The window the user works in is the active one (a window manager activates it; the
        // browser's making may have made its native window again).
        test.fenetre().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&test.fenetre()));

        QWidget* vue = editeur->Navigateur()->Widget().focusProxy();
        QVERIFY(vue && vue->isVisible());
        const QPoint fin = finParagraphe(*editeur);
        QVERIFY(!fin.isNull());
        QTest::mouseClick(vue, Qt::LeftButton, {}, fin);
        QTest::keyClicks(vue, QStringLiteral(" le monde"));
        // At a person's pace, what was typed is in the document before the next click.
        if (auRythmeDUnePersonne) {
            QVERIFY(AttendreParAllersRetours(
                *editeur,
                [editeur] { return editeur->DonnerSource().contains(QStringLiteral("Bonjour le monde")); },
                AttenteMs));
            QVERIFY(editeur->Modifie());
        }
        QVERIFY(!test.LireFichier(html).contains("le monde"));

        // Looked at each time the file or its folder changes (a write may replace the file).
        QFileSystemWatcher veille({html, QFileInfo(html).absolutePath()});
        AttenteSurSignaux ecrit(
            [&] { return test.LireFichier(html).contains("<p id=\"p\">Bonjour le monde</p>"); });
        ecrit.Sur(&veille, &QFileSystemWatcher::fileChanged)
            .Sur(&veille, &QFileSystemWatcher::directoryChanged);
        QLineEdit* sujet = page.edTitreMessage;
        QVERIFY(sujet->isVisible());
        QTest::mouseClick(sujet, Qt::LeftButton);
        QVERIFY(sujet->hasFocus());
        const bool enregistre = ecrit.Attendre(AttenteMs);

        const QString dossier =
            qEnvironmentVariable("EMAIL_CAPTURES_DIR", QStringLiteral(EMAIL_BINARY_DIR "/screenshots"));
        QDir().mkpath(dossier);
        QVERIFY(test.fenetre().grab().save(
            dossier + (auRythmeDUnePersonne ? QStringLiteral("/message-editor-left-for-subject.png")
                                            : QStringLiteral("/message-editor-left-at-once.png"))));
        QVERIFY2(enregistre, test.LireFichier(html).constData());
        QCOMPARE(test.LireFichier(html).count("le monde"), 1);
        QVERIFY(AttendreParAllersRetours(
            *editeur, [editeur] { return !editeur->Modifie(); }, AttenteMs));
        QCOMPARE(test.boite().textes(), QStringList());
    }
};

int main(int argc, char* argv[])
{
    // The browsers are drawn by the scene the program uses. The software scene the other web suites
    // choose passes a focus change inside the window on to the page as a blur; the program's
    // default scene does not, and only there did the typing go unsaved.
    qunsetenv("QT_QUICK_BACKEND");
    ApplicationEmail::PreparerMoteurWeb();
    ApplicationEmail application(argc, argv);
    tst_EditeurWebProgramme suite;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&suite, argc, argv);
}
#include "tst_EditeurWebProgramme.moc"
