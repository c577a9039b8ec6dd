// ctest-labels: gui
#include "messages/ui/ApercuPageMessage.h"
#include "shell/support/ActionsFenetre.h"
#include "support/PageMessageTest.h"

#include "core/BaseRegistreAppli.h"
#include "core/VarGlob.h"
#include "messages/ui/EditeurWeb.h"
#include "shell/ApercuWeb.h"
#include "shell/ModuleWeb.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

// An upper limit, not a pause: the waits below return as soon as their condition holds.
constexpr int AttenteMs = 30000;

// Finds the label by its object name and returns null both when it is missing and when it is
// hidden. isVisible() also needs every ancestor shown, so the tab holding the widget must be open
// first; wait for a non-null result before reading its text.
QLabel* absence(QWidget& ecran)
{
    auto* libelle = ecran.findChild<QLabel*>(QStringLiteral("absenceNavigateur"));
    return libelle && libelle->isVisible() ? libelle : nullptr;
}

} // namespace

// A web module that cannot be loaded: the editor and the preview say why where the user asked for
// them, the log says it once, and the message page goes on working (its source view, its text).
class tst_EditeurWebSansModule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void editeurEtApercuDisentPourquoi()
    {
        // The folder is new and empty, so the path below names a file that does not exist and the
        // load has to fail.
        QTemporaryDir vide;
        const QString chemin = vide.filePath(QStringLiteral("libemail_web.so"));
        PageMessageTest test(QByteArray(), PageMessageTest::Fenetre::Programme);
        QVERIFY2(test.Erreur().isEmpty(), qPrintable(test.Erreur()));
        // Set before Demarrer() and before a tab is opened, so that the load attempt meets this
        // path.
        ModuleWeb::Instance().DefinirChemin(chemin);
        test.AjouterDossier(1, QStringLiteral("News"));
        const QString html = test.EcrireFichier(QStringLiteral("messages/msg3.html"),
                                                "<html><body><p>Bonjour [Email]</p></body></html>");
        const QString texte = test.EcrireFichier(QStringLiteral("messages/msg3.txt"), "Hello [Email]");
        test.AjouterMessage(3, 1, QStringLiteral("Promo"), html, texte, true, true, QStringLiteral("utf-7"));
        // Stops at the opening parenthesis: what follows is the reason for the failure, which the
        // test leaves open.
        const QString attendu = QStringLiteral("The HTML editor and the previews are not available: the web "
                                               "module %1 could not be loaded (")
                                    .arg(chemin);
        // Must be registered before the warning is logged. The test fails if no such warning
        // comes, and one call covers one message. The path and the parenthesis are escaped because
        // they hold regular expression characters.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(attendu)));
        // The start reopens the last message rather than asking for one.
        EcrireEntierRegistre(QStringLiteral("IdMsg"), 3);
        test.fenetre().resize(1000, 760);
        QVERIFY(test.Demarrer());
        QCOMPARE(varGlob().IndiceMessage, 3);
        TfPageMessage& page = test.page();
        auto* editeur = qobject_cast<EditeurWeb*>(page.afficheurWeb);
        QVERIFY(editeur);

        CliquerOnglet(*page.notebookContenu, TfPageMessage::OngletHtml);
        QVERIFY(QTest::qWaitFor([editeur] { return absence(*editeur) != nullptr; }, AttenteMs));
        QVERIFY2(absence(*editeur)->text().startsWith(attendu), qPrintable(absence(*editeur)->text()));
        QVERIFY(ModuleWeb::Instance().EtatModule() == ModuleWeb::Etat::Echec);
        QVERIFY(!editeur->Navigateur());
        // Keys typed there are not taken for a document that will not come.
        QTest::keyClicks(editeur, QStringLiteral("x"));
        // The body as it was read stays the editor's answer: nothing is emptied.
        QVERIFY(editeur->DonnerSource().contains(QStringLiteral("Bonjour [Email]")));
        const QString dossier =
            qEnvironmentVariable("EMAIL_CAPTURES_DIR", QStringLiteral(EMAIL_BINARY_DIR "/screenshots"));
        // save() does not create folders, so without this the captures would fail on a first run.
        QDir().mkpath(dossier);
        QVERIFY(test.fenetre().grab().save(dossier + QStringLiteral("/message-editor-no-module.png")));

        CliquerOnglet(*page.notebookContenu, TfPageMessage::OngletSource);
        QTRY_VERIFY_WITH_TIMEOUT(
            page.editSourceHTML->toPlainText().contains(QStringLiteral("Bonjour [Email]")), AttenteMs);

        CliquerOnglet(*page.notebookContenu, TfPageMessage::OngletApercu);
        // The preview's viewer is waited for first, since the next wait dereferences it.
        QTRY_VERIFY_WITH_TIMEOUT(page.Apercu().afficheurWebPreVisu, AttenteMs);
        QVERIFY(QTest::qWaitFor([&page] { return absence(*page.Apercu().afficheurWebPreVisu) != nullptr; },
                                AttenteMs));
        QVERIFY(absence(*page.Apercu().afficheurWebPreVisu)->text().startsWith(attendu));
        // Compared only up to "[Email]", so the check does not depend on what the preview shows in
        // its place.
        QVERIFY(page.Apercu().afficheurTxtPreVisu->toPlainText().startsWith(QStringLiteral("Hello ")));
        QVERIFY(test.fenetre().grab().save(dossier + QStringLiteral("/message-preview-no-module.png")));
        // The whole file is compared, so neither the key typed in the editor nor the tab changes
        // may have written to it.
        QCOMPARE(test.LireFichier(html), QByteArray("<html><body><p>Bonjour [Email]</p></body></html>"));
    }
};

QTEST_MAIN(tst_EditeurWebSansModule)
#include "tst_EditeurWebSansModule.moc"
