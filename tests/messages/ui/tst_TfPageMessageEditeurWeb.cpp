// ctest-labels: webengine serial
#include "core/MesureBlocage.h"
#include "messages/ui/ApercuPageMessage.h"
#include "shell/support/ActionsFenetre.h"
#include "shell/support/CadreTest.h"
#include "support/AllersRetoursEditeur.h"
#include "support/DossierPlein.h"
#include "support/PageMessageTest.h"

#include "core/BoiteMessageScriptee.h"
#include "database/SGBD.h"
#include "messages/ui/CorpsMessage.h"
#include "messages/ui/EditeurWeb.h"
#include "shell/ApercuWeb.h"
#include "shell/BpRollover.h"
#include "shell/EmplacementImage.h"
#include "shell/NavigateurHtml.h"
#include "shell/web/VueWeb.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// The module's browser of the editor, made now (the suite links the module).
VueWeb& vueDe(EditeurWeb& editeur)
{
    editeur.DemanderVue();
    return static_cast<VueWeb&>(editeur.Navigateur()->Widget());
}

constexpr int AttenteMs = 60000;

const QByteArray CorpsInitial = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                                "charset=iso-8859-1\"></head><body><p id=\"bonjour\">Bonjour [Prenom] "
                                "\xe9t\xe9</p></body></html>";

// The point just after the paragraph's last letter: a click there puts the caret at its end.
QPoint finParagraphe(EditeurWeb& editeur)
{
    QVariantList fin;
    editeur.Appeler(
        QStringLiteral("(function () { var r = document.createRange(); "
                       "r.selectNodeContents(document.getElementById('bonjour')); "
                       "var b = r.getBoundingClientRect(); return [b.right - 1, b.top + b.height / 2]; })()"),
        [&fin](const QVariant& v) { fin = v.toList(); });
    if (!QTest::qWaitFor([&fin] { return fin.size() == 2; }, AttenteMs))
        return {};
    return QPoint(fin[0].toInt(), fin[1].toInt());
}

// Waits for the body file to hold `texte`, looked at each time the file or its folder changes (a
// write may replace the file).
bool AttendreFichier(PageMessageTest& test, const QString& chemin, const QByteArray& texte)
{
    QFileSystemWatcher veille({chemin, QFileInfo(chemin).absolutePath()});
    AttenteSurSignaux attente([&] { return test.LireFichier(chemin).contains(texte); });
    attente.Sur(&veille, &QFileSystemWatcher::fileChanged)
        .Sur(&veille, &QFileSystemWatcher::directoryChanged);
    return attente.Attendre(AttenteMs);
}

} // namespace

// The message page over the real editor: what the user types in it is saved and shown by the
// source view, and neither the save nor the preview hold the window.
class tst_TfPageMessageEditeurWeb : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PageMessageTest> m_test;
    EditeurWeb* m_editeur = nullptr;

    // The message's HTML body moved into the full folder, reopened, and a paragraph typed at the
    // end of the source view; then the folder's room taken. The body's path.
    QString TaperSourceSurDisquePlein(DossierPlein& plein)
    {
        TfPageMessage& page = m_test->page();
        const QString html = plein.Chemin() + QStringLiteral("/msg3.html");
        if (!QFile::copy(m_test->Chemin(QStringLiteral("messages/msg3.html")), html))
            return {};
        m_test->Executer(
            QStringLiteral("update Messages set [Chemin Msg HTML] = '%1' where [Indice Message] = 3")
                .arg(html));
        if (!m_test->Ouvrir(3) || !Synchroniser(*m_editeur))
            return {};
        m_test->fenetre().activateWindow();
        if (!QTest::qWaitForWindowActive(&m_test->fenetre()))
            return {};
        CliquerOnglet(*page.notebookContenu, TfPageMessage::OngletSource);
        if (!QTest::qWaitFor([&page] { return page.editSourceHTML->toPlainText().contains(u"Bonjour"); }))
            return {};
        QTest::mouseClick(page.editSourceHTML->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        if (!QTest::qWaitFor([&page] { return page.editSourceHTML->hasFocus(); }))
            return {};
        QTest::keyClick(page.editSourceHTML, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(page.editSourceHTML, QStringLiteral("<p>typed in the source</p>"));
        if (!plein.Remplir())
            return {};
        m_test->boite().effacer();
        return html;
    }

    // The box of the refused save, once, naming the body; the view still holding the typing.
    void VerifierSourceGardee(const QString& html)
    {
        TfPageMessage& page = m_test->page();
        const QStringList boites = m_test->boite().textes();
        QCOMPARE(boites.size(), 1);
        QVERIFY2(boites.first().contains(QDir::toNativeSeparators(html)), qPrintable(boites.first()));
        QVERIFY(page.editSourceHTML->toPlainText().contains(QStringLiteral("typed in the source")));
        QVERIFY(page.editSourceHTML->document()->isModified());
        QVERIFY(!m_test->LireFichier(html).contains("typed in the source"));
        m_test->boite().effacer();
    }

private Q_SLOTS:
    void init()
    {
        m_editeur = new EditeurWeb;
        m_test =
            std::make_unique<PageMessageTest>(QByteArray(), PageMessageTest::Fenetre::PageMessage, m_editeur);
        QVERIFY2(m_test->Erreur().isEmpty(), qPrintable(m_test->Erreur()));
        QVERIFY(m_test->Demarrer());
        m_test->fenetre().resize(1000, 760);
        m_test->AjouterDossier(1, QStringLiteral("News"));
        const QString html = m_test->EcrireFichier(QStringLiteral("messages/msg3.html"), CorpsInitial);
        const QString texte = m_test->EcrireFichier(QStringLiteral("messages/msg3.txt"), "Hello [Prenom]");
        m_test->AjouterMessage(3, 1, QStringLiteral("Promo"), html, texte, true, true,
                               QStringLiteral("utf-7"), QStringLiteral("Subject"));
        dmProg->SynchroniserTableDestinataires(3, dmProg->sqlConnectionTachePrincipaleTDestinataires, false);
        m_test->Executer(QStringLiteral("insert into Destinataires3 ([Indice Auto], [Indice Message], Email) "
                                        "values (1, 3, 'zoe@ex.fr')"));
        QVERIFY(m_test->Ouvrir(3));
        m_test->fenetre().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&m_test->fenetre()));
        QVERIFY(m_editeur->isVisible());
        QVERIFY(Synchroniser(*m_editeur));
        QVERIFY(!m_editeur->Occupe());
    }

    void cleanup() { m_test.reset(); }

    // Typed with the keyboard in the editor, then the source tab clicked: the body file gets the
    // text, the source view shows the body at once (the first time too) and then with the text,
    // and the subject typed next is typed once. The window's thread is never held.
    void saisieEnregistreeEtSourceAffichee()
    {
        TfPageMessage& page = m_test->page();
        const QString html = m_test->Chemin(QStringLiteral("messages/msg3.html"));
        QWidget* vue = vueDe(*m_editeur).focusProxy();
        const QPoint fin = finParagraphe(*m_editeur);
        QVERIFY(!fin.isNull());
        m_test->fenetre().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&m_test->fenetre()));
        QTest::mouseClick(vue, Qt::LeftButton, {}, fin);
        MesureBlocage blocage;
        blocage.Demarrer();
        QTest::keyClicks(vue, QStringLiteral(" et automne"));
        QVERIFY(AttendreParAllersRetours(
            *m_editeur,
            [this] { return m_editeur->DonnerSource().contains(QStringLiteral("été et automne")); },
            AttenteMs));
        const qint64 frappe = blocage.Arreter();

        blocage.Demarrer();
        CliquerOnglet(*page.notebookContenu, TfPageMessage::OngletSource);
        QCOMPARE(page.notebookContenu->currentIndex(), int(TfPageMessage::OngletSource));
        QVERIFY2(page.editSourceHTML->toPlainText().contains(QStringLiteral("Bonjour [Prenom]")),
                 qPrintable(page.editSourceHTML->toPlainText()));
        // Shown and saved as the editor's answers come.
        QVERIFY(AttendreParAllersRetours(
            *m_editeur,
            [&] {
                return page.editSourceHTML->toPlainText().contains(QStringLiteral("été et automne")) &&
                       m_test->LireFichier(html).contains("\xe9t\xe9 et automne</p>") &&
                       !m_editeur->Modifie();
            },
            AttenteMs));
        const qint64 enregistrement = blocage.Arreter();
        QVERIFY(!page.editSourceHTML->document()->isModified());
        QCOMPARE(m_test->LireFichier(html).count("et automne"), 1);

        page.edTitreMessage->setFocus();
        page.edTitreMessage->selectAll();
        QTest::keyClicks(page.edTitreMessage, QStringLiteral("Autumn"));
        QCOMPARE(page.edTitreMessage->text(), QStringLiteral("Autumn"));
        QCOMPARE(m_test->boite().textes(), QStringList());

        qInfo("typing: longest stall %lld ms; source tab and save: longest stall %lld ms", frappe,
              enregistrement);
        QVERIFY2(frappe < 100, qPrintable(QString::number(frappe)));
        QVERIFY2(enregistrement < 100, qPrintable(QString::number(enregistrement)));
    }

    // A body typed in the source view goes to the file when the user leaves the tab, and the
    // editor shows it after.
    void sourceTapeeEnregistree()
    {
        TfPageMessage& page = m_test->page();
        const QString html = m_test->Chemin(QStringLiteral("messages/msg3.html"));
        CliquerOnglet(*page.notebookContenu, TfPageMessage::OngletSource);
        page.editSourceHTML->setFocus();
        page.editSourceHTML->selectAll();
        QTest::keyClicks(page.editSourceHTML, QStringLiteral("<html><body><p>Typed [Nom]</p></body></html>"));
        CliquerOnglet(*page.notebookContenu, TfPageMessage::OngletHtml);
        QVERIFY2(m_test->LireFichier(html).contains("<p>Typed [Nom]</p>"),
                 m_test->LireFichier(html).constData());
        QVERIFY(Synchroniser(*m_editeur));
        QVERIFY(m_editeur->DonnerSource().contains(QStringLiteral("<p>Typed [Nom]</p>")));
        QVERIFY(!m_editeur->Modifie());
        QCOMPARE(m_test->boite().textes(), QStringList());
    }

    // Typed in the editor, then the program closed, as the frame closes it: the end waits for
    // the page's last entries, then the page commits them and stops. The body file gets what
    // was typed. (Keys are handed to the browser apart from scripts: the typing is let reach
    // the document first, as it has at a person's pace.)
    void saisieEnregistreeALaFermeture()
    {
        TfPageMessage& page = m_test->page();
        const QString html = m_test->Chemin(QStringLiteral("messages/msg3.html"));
        QWidget* vue = vueDe(*m_editeur).focusProxy();
        const QPoint fin = finParagraphe(*m_editeur);
        QVERIFY(!fin.isNull());
        QTest::mouseClick(vue, Qt::LeftButton, {}, fin);
        QTest::keyClicks(vue, QStringLiteral(" et hiver"));
        QTRY_VERIFY_WITH_TIMEOUT(m_editeur->LireSource().value_or(QString()).contains(u"et hiver"),
                                 AttenteMs);
        bool fini = false;
        bool enregistre = false;
        page.ApresDernieresSaisies(RaisonFin::Utilisateur, [&](bool ok) {
            enregistre = ok;
            page.ValiderSaisiesEnCours();
            page.Arreter();
            fini = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(fini, AttenteMs);
        QVERIFY(enregistre);
        QTRY_VERIFY2_WITH_TIMEOUT(m_test->LireFichier(html).contains("\xe9t\xe9 et hiver</p>"),
                                  m_test->LireFichier(html).constData(), AttenteMs);
        QTRY_VERIFY_WITH_TIMEOUT(!m_editeur->Modifie(), AttenteMs);
        QCOMPARE(m_test->boite().textes(), QStringList());
    }

    // Typed in the editor, then the Subject field clicked with no wait between: the body file gets
    // what was typed, as the editor is left.
    void saisieEnregistreeEnQuittantLEditeur()
    {
        TfPageMessage& page = m_test->page();
        const QString html = m_test->Chemin(QStringLiteral("messages/msg3.html"));
        QWidget* vue = vueDe(*m_editeur).focusProxy();
        const QPoint fin = finParagraphe(*m_editeur);
        QVERIFY(!fin.isNull());
        QTest::mouseClick(vue, Qt::LeftButton, {}, fin);
        QTest::keyClicks(vue, QStringLiteral(" et printemps"));
        QTest::mouseClick(page.edTitreMessage, Qt::LeftButton);
        QVERIFY(page.edTitreMessage->hasFocus());
        QVERIFY2(AttendreFichier(*m_test, html, "\xe9t\xe9 et printemps</p>"),
                 m_test->LireFichier(html).constData());
        QCOMPARE(m_test->LireFichier(html).count("et printemps"), 1);
        QVERIFY(AttendreParAllersRetours(
            *m_editeur, [this] { return !m_editeur->Modifie(); }, AttenteMs));
        QCOMPARE(m_test->boite().textes(), QStringList());
    }

    // The body file changed on disk (another workstation, an external editor) while the editor
    // holds typing not saved yet: the reload keeps the typing, and leaving the editor writes it
    // (the file's version kept in its backup copy).
    void saisieNonEnregistreeGardeeAuRechargement()
    {
        TfPageMessage& page = m_test->page();
        const QString html = m_test->Chemin(QStringLiteral("messages/msg3.html"));
        QWidget* vue = vueDe(*m_editeur).focusProxy();
        const QPoint fin = finParagraphe(*m_editeur);
        QVERIFY(!fin.isNull());
        QTest::mouseClick(vue, Qt::LeftButton, {}, fin);
        QTest::keyClicks(vue, QStringLiteral(" et automne"));
        QVERIFY(AttendreParAllersRetours(
            *m_editeur,
            [this] { return m_editeur->DonnerSource().contains(QStringLiteral("été et automne")); },
            AttenteMs));
        QVERIFY(vue->hasFocus());
        const QByteArray disque = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                                  "charset=iso-8859-1\"></head><body><p>Version du disque</p></body></html>";
        m_test->EcrireFichier(QStringLiteral("messages/msg3.html"), disque);
        QFile fichier(html);
        QVERIFY(fichier.open(QIODevice::ReadWrite));
        QVERIFY(
            fichier.setFileTime(QDateTime::currentDateTime().addSecs(10), QFileDevice::FileModificationTime));
        fichier.close();
        // The reload timer's tick, and the editor's answer it waits for.
        page.Corps().timerReloadSrcHtmlEtTxtTimer();
        QVERIFY(Synchroniser(*m_editeur));
        QVERIFY(Synchroniser(*m_editeur));
        QVERIFY(!m_editeur->Occupe());
        QVERIFY2(m_editeur->DonnerSource().contains(QStringLiteral("été et automne")),
                 qPrintable(m_editeur->DonnerSource()));
        QVERIFY(!m_editeur->DonnerSource().contains(QStringLiteral("Version du disque")));
        QVERIFY(m_editeur->Modifie());
        QDir().mkpath(QStringLiteral(EMAIL_BINARY_DIR "/screenshots"));
        QVERIFY(m_test->fenetre().grab().save(
            QStringLiteral(EMAIL_BINARY_DIR "/screenshots/message-typing-kept-on-reload.png")));

        QTest::mouseClick(page.edTitreMessage, Qt::LeftButton);
        QVERIFY2(AttendreFichier(*m_test, html, "\xe9t\xe9 et automne</p>"),
                 m_test->LireFichier(html).constData());
        const QStringList copies =
            QDir(QFileInfo(html).absolutePath()).entryList({QStringLiteral("msg3.html.bak*")}, QDir::Files);
        QVERIFY(std::any_of(copies.cbegin(), copies.cend(), [this](const QString& copie) {
            return m_test->LireFichier(m_test->Chemin(QStringLiteral("messages/") + copie))
                .contains("Version du disque");
        }));
        QCOMPARE(m_test->boite().textes(), QStringList());
    }

    // Typed in the source view while the body's disk is full, then the folder button clicked: one
    // box names the file, the chooser stays closed and the view keeps the text, also once the
    // editor's answers came and at a second click. With room again, the same click saves and leaves.
    void sourceDisquePleinRefuseLaSortie()
    {
        TfPageMessage& page = m_test->page();
        // A tmpfs of its own: the file-size limit would refuse the database's writes as well.
        DossierPlein plein(DossierPlein::Procede::Tmpfs);
        if (!plein.SansTmpfs().isEmpty())
            QSKIP(qPrintable(plein.SansTmpfs()));
        QVERIFY2(plein.Erreur().isEmpty(), qPrintable(plein.Erreur()));
        int choix = 0;
        page.AfficherChoixDossierMessage = [&choix] { ++choix; };
        const QString html = TaperSourceSurDisquePlein(plein);
        QVERIFY(!html.isEmpty());

        const auto cliquerDossier = [this] {
            QWidget* bouton = ControleCadre<EmplacementImage>(m_test->fenetre(), "bpDossier")->Bouton();
            QWidget* fenetre = bouton->window();
            QTest::mouseClick(fenetre->windowHandle(), Qt::LeftButton, {},
                              bouton->mapTo(fenetre, bouton->rect().center()));
        };
        for (int essai = 0; essai < 2; ++essai) {
            cliquerDossier();
            // The editor's answers to the save and to the load it may have started.
            QVERIFY(Synchroniser(*m_editeur));
            QVERIFY(Synchroniser(*m_editeur));
            VerifierSourceGardee(html);
            QCOMPARE(choix, 0);
        }
        QVERIFY(QFile::remove(plein.Chemin() + u'/' + DossierPlein::NomRemplissage()));
        cliquerDossier();
        QVERIFY(AttendreFichier(*m_test, html, "typed in the source"));
        QTRY_COMPARE(choix, 1);
        QCOMPARE(m_test->boite().textes(), QStringList());
    }

    // Typed in the source view while the body's disk is full, then the "HTML Msg" tab clicked: one
    // box names the file and the source view stays, with the typing, also once the editor's
    // answers came and at a second click. With room again, the same click saves, and the editor
    // shows the typing.
    void sourceDisquePleinGardeLOnglet()
    {
        TfPageMessage& page = m_test->page();
        DossierPlein plein(DossierPlein::Procede::Tmpfs);
        if (!plein.SansTmpfs().isEmpty())
            QSKIP(qPrintable(plein.SansTmpfs()));
        QVERIFY2(plein.Erreur().isEmpty(), qPrintable(plein.Erreur()));
        const QString html = TaperSourceSurDisquePlein(plein);
        QVERIFY(!html.isEmpty());
        QTabWidget& onglets = *page.notebookContenu;
        // Through the window, as the user's click comes: each one is an action of its own.
        const auto cliquerOngletEditeur = [&onglets] {
            QTabBar* barre = onglets.tabBar();
            QWidget* fenetre = barre->window();
            QTest::mouseClick(fenetre->windowHandle(), Qt::LeftButton, {},
                              barre->mapTo(fenetre, barre->tabRect(TfPageMessage::OngletHtml).center()));
        };
        for (int essai = 0; essai < 2; ++essai) {
            cliquerOngletEditeur();
            QVERIFY(Synchroniser(*m_editeur));
            QVERIFY(Synchroniser(*m_editeur));
            VerifierSourceGardee(html);
            QCOMPARE(onglets.currentIndex(), int(TfPageMessage::OngletSource));
            QVERIFY(page.editSourceHTML->isVisible());
            QVERIFY(page.editSourceHTML->hasFocus());
            QVERIFY(!m_editeur->DonnerSource().contains(QStringLiteral("typed in the source")));
        }
        const QString captures = qEnvironmentVariable("EMAIL_CAPTURES_DIR");
        if (!captures.isEmpty())
            QVERIFY(
                m_test->fenetre().grab().save(captures + QStringLiteral("/source-full-disk-tab-kept.png")));
        QVERIFY(QFile::remove(plein.Chemin() + u'/' + DossierPlein::NomRemplissage()));
        cliquerOngletEditeur();
        QVERIFY(AttendreFichier(*m_test, html, "typed in the source"));
        QCOMPARE(onglets.currentIndex(), int(TfPageMessage::OngletHtml));
        QVERIFY(AttendreParAllersRetours(
            *m_editeur,
            [this] { return m_editeur->DonnerSource().contains(QStringLiteral("typed in the source")); },
            AttenteMs));
        QCOMPARE(m_test->boite().textes(), QStringList());
    }

    // The preview of the recipient, built as the user opens its tab, holds the window no longer
    // than a step.
    void apercuSansBlocage()
    {
        TfPageMessage& page = m_test->page();
        DataSet& destinataires = dmProg->tDestinataires;
        destinataires.Close();
        destinataires.SetSQL(QStringLiteral("select * from Destinataires3 order by [Indice Auto]"));
        destinataires.SetUpdateTable(QStringLiteral("Destinataires3"));
        destinataires.Open();
        MesureBlocage blocage;
        blocage.Demarrer();
        CliquerOnglet(*page.notebookContenu, TfPageMessage::OngletApercu);
        QTRY_VERIFY_WITH_TIMEOUT(page.Apercu().afficheurWebPreVisu, AttenteMs);
        QSignalSpy charge(page.Apercu().afficheurWebPreVisu, &ApercuWeb::ChargementFini);
        QVERIFY(charge.wait(AttenteMs) || charge.count() > 0);
        const qint64 apercu = blocage.Arreter();
        QCOMPARE(page.Apercu().textRecepteur->text(), QStringLiteral("zoe@ex.fr"));
        qInfo("preview: longest stall %lld ms", apercu);
        // The first preview makes its browser, which costs a step of its own on a loaded machine;
        // no wait for a time-out is left in it.
        QVERIFY2(apercu < 1000, qPrintable(QString::number(apercu)));
    }
};

QTEST_MAIN(tst_TfPageMessageEditeurWeb)
#include "tst_TfPageMessageEditeurWeb.moc"
