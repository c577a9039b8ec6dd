// ctest-labels: webengine
#include "messages/ui/ApercuPageMessage.h"
#include "support/PageMessageTest.h"

#include "core/BoiteMessageScriptee.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBD.h"
#include "messages/ui/TfPrevisu.h"
#include "shell/ApercuWeb.h"
#include "shell/NavigateurHtml.h"
#include "shell/web/VueWeb.h"

#include <QApplication>
#include <QTimer>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QWebEnginePage>

#include <algorithm>

namespace {

QString DossierImages()
{
    const QString dossier = QStringLiteral(EMAIL_BINARY_DIR) + QStringLiteral("/screenshots");
    QDir().mkpath(dossier);
    return dossier;
}

// How many pixels of the image are close to pure red.
int PixelsRouges(const QImage& image)
{
    int rouges = 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QColor c = rgb.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                ++rouges;
        }
    return rouges;
}

} // namespace

// The preview page shows the message as one recipient gets it, in a real browser, and each tab of
// the message page is photographed with a real message.
class tst_ApercuPageMessage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void apercuEtOnglets()
    {
        try {
            Apercu();
        } catch (const ErreurBaseDeDonnees& e) {
            QFAIL(qPrintable(e.Message() + QStringLiteral(" / ") + e.Sql()));
        }
    }

private:
    void Apercu()
    {
        PageMessageTest test;
        QVERIFY2(test.Erreur().isEmpty(), qPrintable(test.Erreur()));
        QVERIFY(test.Demarrer());
        test.fenetre().resize(1000, 760);
        test.AjouterDossier(1, QStringLiteral("News"));
        QImage rouge(40, 40, QImage::Format_RGB32);
        rouge.fill(Qt::red);
        QDir().mkpath(test.Chemin(QStringLiteral("messages/My Pics")));
        QVERIFY(rouge.save(test.Chemin(QStringLiteral("messages/My Pics/rouge.png"))));
        const QString html = test.EcrireFichier(
            QStringLiteral("messages/msg3.html"),
            "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head>"
            "<body style=\"margin:0\"><a href=\"http://www.ex.fr/offer\" "
            "style=\"display:block;height:60px\">Offer</a>"
            "<h2>Hello [Email]</h2><img src=\"My Pics/rouge.png\" width=\"120\" "
            "height=\"120\">[Remove_Tag]</body></html>");
        const QString texte =
            test.EcrireFichier(QStringLiteral("messages/msg3.txt"), "Hello [Email]\r\n[Remove_Tag]");
        test.AjouterMessage(3, 1, QStringLiteral("Summer news"), html, texte, true, true, {},
                            QStringLiteral("R&D summer for [Email]"), QStringLiteral("Shop"));
        const QString piece = test.EcrireFichier(QStringLiteral("docs/tarif.pdf"), QByteArray(3000, 'x'));
        test.Executer(QStringLiteral("insert into Attachments ([Indice Message], Attachment) values (3, %1)")
                          .arg(test.base().FormaterTexteSQL(piece)));

        // The message's recipients, as the recipients page would have opened them.
        dmProg->SynchroniserTableDestinataires(3, dmProg->sqlConnectionTachePrincipaleTDestinataires, false);
        const QStringList adresses = {QStringLiteral("zoe@ex.fr"), QStringLiteral("marc@ex.fr")};
        for (int i = 0; i < adresses.size(); ++i)
            test.Executer(
                QStringLiteral("insert into Destinataires3 ([Indice Auto], [Indice Message], Email) "
                               "values (%1, 3, '%2')")
                    .arg(i + 1)
                    .arg(adresses.at(i)));
        TfPageMessage& page = test.page();
        QVERIFY(test.Ouvrir(3));
        DataSet& destinataires = dmProg->tDestinataires;
        destinataires.Close();
        destinataires.SetSQL(QStringLiteral("select * from Destinataires3 order by [Indice Auto]"));
        destinataires.SetUpdateTable(QStringLiteral("Destinataires3"));
        destinataires.Open();
        QVERIFY(QTest::qWaitForWindowExposed(&test.fenetre()));

        const QString dossier = DossierImages();
        const QList<std::pair<int, QString>> onglets = {
            {TfPageMessage::OngletHtml, QStringLiteral("html")},
            {TfPageMessage::OngletSource, QStringLiteral("source")},
            {TfPageMessage::OngletTexte, QStringLiteral("text")},
            {TfPageMessage::OngletPiecesJointes, QStringLiteral("attachments")},
            {TfPageMessage::OngletParametres, QStringLiteral("parameters")},
            {TfPageMessage::OngletSiteWeb, QStringLiteral("online")}};
        for (const auto& [onglet, nom] : onglets) {
            page.notebookContenu->setCurrentIndex(onglet);
            // The grab paints the widgets at once; a browser of the tab must have its page first.
            QVERIFY(QTest::qWaitFor(
                [&] {
                    const auto vues = page.notebookContenu->currentWidget()->findChildren<QWebEngineView*>();
                    return std::none_of(vues.begin(), vues.end(), [](QWebEngineView* vue) {
                        return vue->isVisible() && vue->page()->isLoading();
                    });
                },
                10000));
            QVERIFY(test.fenetre().grab().save(dossier + QStringLiteral("/message-page-%1.png").arg(nom)));
        }
        QVERIFY(page.editSourceHTML->toPlainText().contains(QStringLiteral("Hello [Email]")));

        page.notebookContenu->setCurrentIndex(TfPageMessage::OngletApercu);
        ApercuWeb& apercuWeb = page.Apercu().AfficheurWebPreVisu();
        QSignalSpy chargee(&apercuWeb, &ApercuWeb::ChargementFini);
        page.Apercu().Reconstruire();
        // The suite links the module: the browser is made with the first file shown.
        QVERIFY(apercuWeb.Navigateur());
        VueWeb& vue = static_cast<VueWeb&>(apercuWeb.Navigateur()->Widget());
        QUrl ouverte;
        vue.DefinirOuvreur([&ouverte](const QUrl& adresse) { ouverte = adresse; });
        QVERIFY(chargee.wait(30000) || chargee.count() > 0);
        QCOMPARE(page.Apercu().textRecepteur->text(), QStringLiteral("zoe@ex.fr"));
        // A plain label: "&" shows as it is, never doubled.
        QCOMPARE(page.Apercu().textObjet->text(), QStringLiteral("R&D summer for zoe@ex.fr"));
        QCOMPARE(page.Apercu().afficheurTxtPreVisu->toPlainText().section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("Hello zoe@ex.fr"));
        QVERIFY(
            page.Apercu().afficheurTxtPreVisu->toPlainText().contains(QStringLiteral("Reply STOP to leave")));
        QCOMPARE(page.Apercu().gridPiecesJointes->rowCount(), 1);
        QCOMPARE(page.Apercu().gridPiecesJointes->item(0, 0)->text(), piece);

        // The picture shows: the rendered page holds a block of red pixels.
        QImage rendu;
        QTRY_VERIFY_WITH_TIMEOUT((rendu = test.fenetre().grab().toImage(), PixelsRouges(rendu) > 100 * 100),
                                 20000);
        QVERIFY(rendu.save(dossier + QStringLiteral("/message-page-preview.png")));
        const QString fichier =
            QFile::decodeName(qgetenv("XDG_RUNTIME_DIR")) + QStringLiteral("/email/PreVisu1.htm");
        QFile apercu(fichier);
        QVERIFY(apercu.open(QIODevice::ReadOnly));
        const QByteArray contenu = apercu.readAll();
        QVERIFY2(contenu.contains("Hello zoe@ex.fr"), contenu.constData());
        QVERIFY(contenu.contains("My%20Pics/rouge.png"));
        QVERIFY(contenu.contains("file:///"));

        // The next recipient rebuilds the preview.
        chargee.clear();
        page.Apercu().DeplacerDestinataire(2);
        QCOMPARE(page.Apercu().textRecepteur->text(), QStringLiteral("marc@ex.fr"));
        QTRY_VERIFY_WITH_TIMEOUT(
            QFile(fichier).open(QIODevice::ReadOnly) &&
                [&] {
                    QFile f(fichier);
                    f.open(QIODevice::ReadOnly);
                    return f.readAll().contains("Hello marc@ex.fr");
                }(),
            5000);

        // A web link clicked goes to the desktop's browser, the preview stays.
        QVERIFY(chargee.wait(30000) || chargee.count() > 0);
        // The zoom shows the preview window on the same recipient, after demand 9 for the web copy.
        int demandes = 0;
        page.Apercu().demanderSynchroFtp = [&demandes] { ++demandes; };
        QString recepteur;
        QImage fenetreApercu;
        bool apercuCharge = false;
        bool grilleActive = false;
        int ligneGrille = -1;
        QTimer attente;
        attente.setInterval(50);
        connect(&attente, &QTimer::timeout, this, [&] {
            auto* previsu = page.findChild<TfPrevisu*>();
            if (!previsu || !previsu->isVisible())
                return;
            attente.stop();
            // The recipients' grid comes first in the window and takes the focus when it is
            // activated: that alone must not move the preview to another recipient.
            previsu->activateWindow();
            grilleActive =
                QTest::qWaitFor([previsu] { return previsu->dbgDestinataires->hasFocus(); }, 10000);
            ligneGrille = previsu->dbgDestinataires->currentIndex().row();
            recepteur = previsu->textRecepteur->text();
            // The module is in the process: the browser is made with the first file shown.
            NavigateurHtml* navigateur = previsu->AfficheurWebPreVisu().Navigateur();
            if (!navigateur) {
                previsu->reject();
                return;
            }
            QWebEnginePage& apercu = *static_cast<VueWeb&>(navigateur->Widget()).page();
            apercuCharge =
                QTest::qWaitFor([&apercu] { return !apercu.url().isEmpty() && !apercu.isLoading(); }, 10000);
            fenetreApercu = previsu->grab().toImage();
            previsu->accept();
        });
        attente.start();
        page.Apercu().bpZoomApercuContenuClick();
        QVERIFY(grilleActive);
        QCOMPARE(recepteur, QStringLiteral("marc@ex.fr"));
        QCOMPARE(ligneGrille, 1);
        QVERIFY(apercuCharge);
        QCOMPARE(demandes, 1);
        QVERIFY(fenetreApercu.save(DossierImages() + QStringLiteral("/message-preview-window.png")));

        const QUrl avant = vue.url();
        QWidget* surface = vue.focusProxy() ? vue.focusProxy() : &vue;
        QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(20, 20));
        QTRY_COMPARE_WITH_TIMEOUT(ouverte, QUrl(QStringLiteral("http://www.ex.fr/offer")), 10000);
        // The browser refuses the navigation in the same step that hands the link over.
        QCOMPARE(vue.url(), avant);
    }
};

QTEST_MAIN(tst_ApercuPageMessage)
#include "tst_ApercuPageMessage.moc"
