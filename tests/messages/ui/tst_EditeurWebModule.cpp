// ctest-labels: gui webengine
#include "support/MesureBlocage.h"
#include "support/PageMessageTest.h"

#include "messages/ui/EditeurWeb.h"
#include "shell/ModuleWeb.h"
#include "shell/NavigateurHtml.h"
#include "shell/PremierAffichage.h"

#include <QDir>
#include <QFile>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <memory>

namespace {

constexpr int AttenteMs = 60000;

// Whether the web engine is mapped into this process.
bool MoteurWebCharge()
{
    QFile cartes(QStringLiteral("/proc/self/maps"));
    return cartes.open(QIODevice::ReadOnly) && cartes.readAll().contains("libQt6WebEngineCore");
}

bool synchroniser(EditeurHtml& editeur)
{
    bool fait = false;
    QObject contexte;
    editeur.Actualiser(&contexte, [&fait] { fait = true; });
    return QTest::qWaitFor([&fait] { return fait; }, AttenteMs);
}

void cliquerOnglet(QTabWidget& onglets, int index)
{
    QTabBar* barre = onglets.tabBar();
    QTest::mouseClick(barre, Qt::LeftButton, {}, barre->tabRect(index).center());
}

} // namespace

// The program's own road to its HTML editor: the window built and painted without the web engine
// in the process (this suite does not link the web module), the module loaded from the build's bin
// folder once the window shows, as the program does, and the editor then made over it. Keys typed
// into the editor before its browser is there land in the document once it is; keys typed in the
// browser itself go in too; the window's thread is never held 100 ms meanwhile.
class tst_EditeurWebModule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void editeurApresChargementDuModule()
    {
        QVERIFY(!MoteurWebCharge());
        QVERIFY(!QFile::exists(ModuleWeb::CheminParDefaut()));
        MesureBlocage blocage;
        blocage.Demarrer();
        PageMessageTest test(QByteArray(), PageMessageTest::Fenetre::Programme);
        QVERIFY2(test.Erreur().isEmpty(), qPrintable(test.Erreur()));
        QCOMPARE(ModuleWeb::Instance().Chemin(), QStringLiteral(EMAIL_BINARY_DIR "/bin/libemail_web.so"));
        test.AjouterDossier(1, QStringLiteral("News"));
        const QString html = test.EcrireFichier(QStringLiteral("messages/msg3.html"),
                                                "<html><body><p id=\"p\">Bonjour</p></body></html>");
        test.AjouterMessage(3, 1, QStringLiteral("Promo"), html, {}, true, false, QStringLiteral("utf-7"));

        // As the program's entry function: the module's load starts once the window is painted.
        bool peinte = false;
        bool moteurALaPeinture = true;
        new PremierAffichage(test.fenetre(), [&] {
            peinte = true;
            moteurALaPeinture = MoteurWebCharge();
            ModuleWeb::Instance().Charger();
        });
        test.fenetre().resize(1000, 760);
        QVERIFY(test.Demarrer());
        QVERIFY(QTest::qWaitFor([&peinte] { return peinte; }, AttenteMs));
        QVERIFY(!moteurALaPeinture);

        QVERIFY(test.Ouvrir(3));
        TfPageMessage& page = test.page();
        auto* editeur = qobject_cast<EditeurWeb*>(page.afficheurWeb);
        QVERIFY(editeur);
        test.fenetre().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&test.fenetre()));
        cliquerOnglet(*page.notebookContenu, TfPageMessage::OngletHtml);
        QVERIFY(editeur->isVisible());
        // Nothing ran the event loop since the tab showed the editor: it has no browser yet (made
        // after its paint and the module's load), and what the user types goes to the editor.
        QVERIFY(!editeur->Navigateur());
        QTest::mouseClick(editeur, Qt::LeftButton, {}, editeur->rect().center());
        QTest::keyClicks(editeur, QStringLiteral(" tout"));

        QVERIFY(QTest::qWaitFor([editeur] { return editeur->Navigateur() != nullptr; }, AttenteMs));
        QVERIFY(ModuleWeb::Instance().Pret());
        QVERIFY(MoteurWebCharge());
        QVERIFY(synchroniser(*editeur));
        QTRY_VERIFY_WITH_TIMEOUT(editeur->DonnerSource().contains(QStringLiteral("Bonjour tout")), AttenteMs);

        // Then typed in the browser, where the user sees it.
        QWidget* vue = editeur->Navigateur()->Widget().focusProxy();
        QVERIFY(vue && vue->isVisible());
        QVERIFY(editeur->Navigateur()->Widget().hasFocus() || vue->hasFocus());
        QTest::keyClicks(vue, QStringLiteral(" le monde"));
        QTRY_VERIFY_WITH_TIMEOUT(synchroniser(*editeur) && editeur->DonnerSource().contains(
                                                               QStringLiteral("Bonjour tout le monde")),
                                 AttenteMs);
        const qint64 blocageMs = blocage.Arreter();
        qInfo("start, module load and typing: longest stall %lld ms", blocageMs);
        QVERIFY2(blocageMs < 100, qPrintable(QString::number(blocageMs)));

        const QString dossier =
            qEnvironmentVariable("EMAIL_CAPTURES_DIR", QStringLiteral(EMAIL_BINARY_DIR "/screenshots"));
        QDir().mkpath(dossier);
        QVERIFY(test.fenetre().grab().save(dossier + QStringLiteral("/message-editor-module.png")));
    }
};

QTEST_MAIN(tst_EditeurWebModule)
#include "tst_EditeurWebModule.moc"
