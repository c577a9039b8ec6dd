// ctest-labels: gui webengine serial
#include "core/MesureBlocage.h"
#include "support/AllersRetoursEditeur.h"
#include "support/FichiersChauds.h"
#include "support/PageMessageTest.h"

#include "core/BaseRegistreAppli.h"
#include "core/VarGlob.h"
#include "messages/ui/EditeurWeb.h"
#include "shell/ApplicationEmail.h"
#include "shell/ModuleWeb.h"
#include "shell/NavigateurHtml.h"
#include "shell/PremierAffichage.h"

#include <QDir>
#include <QFile>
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

} // namespace

// The program's own road to its HTML editor: the window built and painted without the web engine
// in the process (this suite does not link the web module), the module loaded from the build's bin
// folder as the program loads it (asked by the editor reopened at start, else once the start-up is
// over), and the editor then made over it; keys typed before it are kept and keys typed in the
// browser go in the document. The window's thread is never held 100 ms from the first paint until
// the module is loaded (the start-up's later steps and the sending client's start included); from
// then until the text typed is in the document (the web engine's start, which must run on the
// window's thread, the browser's making and its first load), never 250 ms.
class tst_EditeurWebModule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void editeurApresChargementDuModule()
    {
        QVERIFY(!MoteurWebCharge());
        QVERIFY(!QFile::exists(ModuleWeb::CheminParDefaut()));
        // The first start after a reboot would measure the disk.
        ChaufferMoteurWeb(QStringLiteral(EMAIL_BINARY_DIR "/bin/libemail_web.so"));
        QVERIFY(!MoteurWebCharge());
        MesureBlocage blocage;
        MesureBlocage blocageVue;
        qint64 blocageChargementMs = -1;
        connect(&ModuleWeb::Instance(), &ModuleWeb::Termine, this, [&](bool) {
            blocageChargementMs = blocage.Actif() ? blocage.Arreter() : -1;
            blocageVue.Demarrer();
        });
        PageMessageTest test(QByteArray(), PageMessageTest::Fenetre::Programme);
        QVERIFY2(test.Erreur().isEmpty(), qPrintable(test.Erreur()));
        QCOMPARE(ModuleWeb::Instance().Chemin(), QStringLiteral(EMAIL_BINARY_DIR "/bin/libemail_web.so"));
        test.AjouterDossier(1, QStringLiteral("News"));
        const QString html =
            test.EcrireFichier(QStringLiteral("messages/msg3.html"),
                               "<html><body><p id=\"p\">Bonjour</p><p>Fin</p></body></html>");
        test.AjouterMessage(3, 1, QStringLiteral("Promo"), html, {}, true, false, QStringLiteral("utf-7"));

        // As the program's entry function: the module is asked for once the start-up is over.
        bool peinte = false;
        bool moteurALaPeinture = true;
        new PremierAffichage(test.fenetre(), [&] {
            peinte = true;
            moteurALaPeinture = MoteurWebCharge();
            blocage.Demarrer();
        });
        connect(&test.fenetre(), &TfApplication::demarrageTermine, this,
                [] { ModuleWeb::Instance().Charger(); });
        // The start reopens the last message rather than asking for one.
        EcrireEntierRegistre(QStringLiteral("IdMsg"), 3);
        test.fenetre().resize(1000, 760);
        QVERIFY(test.Demarrer());
        QVERIFY(peinte);
        QVERIFY(!moteurALaPeinture);
        QCOMPARE(varGlob().IndiceMessage, 3);
        TfPageMessage& page = test.page();
        auto* editeur = qobject_cast<EditeurWeb*>(page.afficheurWeb);
        QVERIFY(editeur);
        QVERIFY(editeur->isVisible());
        // Typed while the module loads and the engine starts: kept, at the document's end.
        QVERIFY(!editeur->Navigateur());
        editeur->setFocus();
        QTest::keyClicks(editeur, QStringLiteral("Tape tot"));

        // The editor answers once its browser is made over the loaded module.
        QVERIFY(Synchroniser(*editeur, AttenteMs));
        QVERIFY(editeur->Navigateur());
        QVERIFY(ModuleWeb::Instance().Pret());
        QVERIFY(MoteurWebCharge());
        QVERIFY(AttendreParAllersRetours(
            *editeur, [editeur] { return editeur->DonnerSource().contains(QStringLiteral("Tape tot")); },
            AttenteMs));
        QVERIFY(editeur->DonnerSource().contains(QStringLiteral("Bonjour")));

        // Then typed in the browser, where the user sees it.
        test.fenetre().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&test.fenetre()));
        QWidget* vue = editeur->Navigateur()->Widget().focusProxy();
        QVERIFY(vue && vue->isVisible());
        // A click after the paragraph's last letter puts the caret there.
        QVariantList fin;
        AttenteSurSignaux reponse([&fin] { return fin.size() == 2; });
        editeur->Appeler(
            QStringLiteral("(function () { var r = document.createRange(); "
                           "r.selectNodeContents(document.getElementById('p')); "
                           "var b = r.getBoundingClientRect(); return [b.right - 1, b.top + b.height / 2]; "
                           "})()"),
            [&](const QVariant& v) {
                fin = v.toList();
                reponse.Regarder();
            });
        QVERIFY(reponse.Attendre(AttenteMs));
        QTest::mouseClick(vue, Qt::LeftButton, {}, QPoint(fin[0].toInt(), fin[1].toInt()));
        QTest::keyClicks(vue, QStringLiteral(" le monde"));
        QVERIFY(AttendreParAllersRetours(
            *editeur,
            [editeur] { return editeur->DonnerSource().contains(QStringLiteral("Bonjour le monde")); },
            AttenteMs));
        const qint64 blocageVueMs = blocageVue.Arreter();
        qInfo("from the first paint to the module's load: longest stall %lld ms; browser made, typed "
              "in: %lld ms (wall clock: %lld ms)",
              blocageChargementMs, blocageVueMs, blocageVue.PlusLongMurMs());
        QVERIFY2(blocageChargementMs >= 0 && blocageChargementMs < 100,
                 qPrintable(QString::number(blocageChargementMs)));
        // The engine's start, then the browser's making with its first load, each in a turn of its
        // own: 50-70 ms each on two loaded cores, twice that on a busier machine; the start alone
        // took 250-600 ms when it waited for the zygote.
        QVERIFY2(blocageVueMs < 250, qPrintable(QString::number(blocageVueMs)));

        const QString dossier =
            qEnvironmentVariable("EMAIL_CAPTURES_DIR", QStringLiteral(EMAIL_BINARY_DIR "/screenshots"));
        QDir().mkpath(dossier);
        QVERIFY(test.fenetre().grab().save(dossier + QStringLiteral("/message-editor-module.png")));
    }
};

int main(int argc, char* argv[])
{
    // As the program's entry function: the engine's settings come before the application.
    ApplicationEmail::PreparerMoteurWeb();
    ApplicationEmail application(argc, argv);
    tst_EditeurWebModule suite;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&suite, argc, argv);
}
#include "tst_EditeurWebModule.moc"
