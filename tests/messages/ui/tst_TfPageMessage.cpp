#include "messages/ui/ApercuPageMessage.h"
#include "shell/support/ActionsFenetre.h"
#include "shell/support/CadreTest.h"
#include "support/PageMessageTest.h"

#include "core/BaseRegistreAppli.h"
#include "core/BoiteMessageScriptee.h"
#include "core/SuperString.h"
#include "core/Utf7.h"
#include "core/VarGlob.h"
#include "database/SGBD.h"
#include "database/Stockage.h"
#include "database/TablesMessage.h"
#include "database/TdmProg.h"
#include "messages/ui/BarreEditeurHtml.h"
#include "messages/ui/ChampsMessage.h"
#include "messages/ui/CorpsMessage.h"
#include "messages/ui/DelegueBoutonCellule.h"
#include "messages/ui/EditeurHtml.h"
#include "messages/ui/EditeurHtmlSimple.h"
#include "messages/ui/PiecesJointesMessage.h"
#include "messages/ui/TfAjoutPieceJointe.h"
#include "shell/BoiteMessageGui.h"
#include "shell/MessageOuvert.h"
#include "shell/support/PiloteDialogue.h"
#include "support/EditeurLectureControlee.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <functional>
#include <utility>

namespace {

const QByteArray CorpsInitial = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                                "charset=iso-8859-1\"></head><body><p>Bonjour [Prenom] \xe9t\xe9</p>"
                                "<img src=\"logo.png\"></body></html>";

void Vieillir(const QString& chemin, int secondes)
{
    QFile f(chemin);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(secondes), QFileDevice::FileModificationTime));
}

// Hands every event of the watched objects to a function, as it happens.
class FiltreEvenements : public QObject
{
public:
    explicit FiltreEvenements(std::function<void(QObject*, QEvent*)> action) : m_action(std::move(action)) {}

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override
    {
        m_action(objet, evenement);
        return false;
    }

private:
    std::function<void(QObject*, QEvent*)> m_action;
};

} // namespace

class tst_TfPageMessage : public QObject
{
    Q_OBJECT

private:
    // Folder 1 with message 3 (HTML and text, an old row whose texts are not in UTF-7 yet).
    std::unique_ptr<PageMessageTest> Preparer(bool autresPages = false, EditeurHtml* editeur = nullptr)
    {
        auto test =
            std::make_unique<PageMessageTest>(QByteArray(), PageMessageTest::Fenetre::PageMessage, editeur);
        if (!test->Erreur().isEmpty())
            return test;
        if (autresPages)
            test->AjouterAutresPages();
        test->Demarrer();
        test->AjouterDossier(1, QStringLiteral("News"));
        const QString html = test->EcrireFichier(QStringLiteral("messages/msg3.html"), CorpsInitial);
        test->EcrireFichier(QStringLiteral("messages/logo.png"), "png");
        const QString texte =
            test->EcrireFichier(QStringLiteral("messages/msg3.txt"), "Hello [Prenom]\r\n[Remove_Tag]");
        test->AjouterMessage(3, 1, QStringLiteral("Promo"), html, texte, true, true, {},
                             QStringLiteral("Été R&D"), QStringLiteral("Zoé"));
        return test;
    }

    // The Recipients page's button clicked as the display delivers it (the window sees the press
    // first): the page's commit refuses, and the message page comes back.
    static void QuitterVersDestinatairesRefuse(PageMessageTest& test)
    {
        QSignalSpy pages(OngletsCadre(test.fenetre()), &QTabWidget::currentChanged);
        BpRollover* bouton = ControleCadre<EmplacementImage>(test.fenetre(), "bpDestinataires")->Bouton();
        QVERIFY(bouton && bouton->isVisible());
        QTest::mouseClick(test.fenetre().windowHandle(), Qt::LeftButton, {},
                          bouton->mapTo(&test.fenetre(), bouton->rect().center()));
        QTRY_COMPARE(pages.size(), 2);
        QCOMPARE(pages.at(0).at(0).toInt(), int(TfApplication::PageDestinataires));
        QCOMPARE(OngletsCadre(test.fenetre())->currentIndex(), int(TfApplication::PageMessage));
    }

    // The field menus as the recipient table's opening hands them over for a table without user
    // columns.
    static void MenusSansColonnesUtilisateur(TfPageMessage& page)
    {
        page.ReconstruireMenusListeChamps(TablesMessage::LibellesMenusChamps(
            {"Indice Auto", "Email", "Indice Message", "Indice Import", "Domaine"}));
    }

private Q_SLOTS:
    // The window is painted before the last message is reopened: meanwhile no message is loaded
    // (its pages disabled) nor the messages read, which the first screen does not show; right
    // after, the messages are read, the message is open and its page shown.
    void reouvertureApresPremierePeinture()
    {
        PageMessageTest test;
        QVERIFY2(test.Erreur().isEmpty(), qPrintable(test.Erreur()));
        test.AjouterDossier(1, QStringLiteral("News"));
        const QString html = test.EcrireFichier(QStringLiteral("messages/msg3.html"), CorpsInitial);
        test.AjouterMessage(3, 1, QStringLiteral("Promo"), html, QString(), true, false, {},
                            QStringLiteral("Été R&D"));
        EcrireEntierRegistre(QStringLiteral("IdMsg"), 3);
        varGlob().IndiceMessage = -1;

        int ouvertures = 0;
        QObject::connect(&test.fenetre().MessageCourant(), &MessageOuvert::ouverture, &test.fenetre(),
                         [&](bool ouvert) { ouvertures += ouvert ? 1 : 0; });
        struct ALaPeinture
        {
            bool vue = false;
            int ouvertures = -1;
            bool pageMessageActive = true;
            bool messagesLus = true;
        } peinture;
        FiltreEvenements filtre([&](QObject*, QEvent* evenement) {
            if (evenement->type() == QEvent::Paint && !peinture.vue) {
                peinture.vue = true;
                peinture.ouvertures = ouvertures;
                peinture.pageMessageActive =
                    OngletsCadre(test.fenetre())->isTabEnabled(TfApplication::PageMessage);
                peinture.messagesLus = dmProg->tMessages.Active() || dmProg->tMessagesDossierEnCours.Active();
            }
        });
        test.fenetre().installEventFilter(&filtre);

        QVERIFY(test.Demarrer());
        QVERIFY(peinture.vue);
        QCOMPARE(peinture.ouvertures, 0);
        QVERIFY(!peinture.pageMessageActive);
        QVERIFY(!peinture.messagesLus);
        QVERIFY(dmProg->tMessages.Active());
        QVERIFY(dmProg->tMessagesDossierEnCours.Active());
        QCOMPARE(ouvertures, 1);
        QCOMPARE(varGlob().IndiceMessage, 3);
        QCOMPARE(test.page().edTitreMessage->text(), QStringLiteral("Été R&D"));
        QVERIFY(OngletsCadre(test.fenetre())->isTabEnabled(TfApplication::PageMessage));
        QCOMPARE(OngletsCadre(test.fenetre())->currentIndex(), int(TfApplication::PageMessage));
        QVERIFY(test.page().afficheurWeb->DonnerSource().contains(QStringLiteral("Bonjour")));
        QVERIFY(test.boite().textes().isEmpty());
        const QString images = QStringLiteral(EMAIL_BINARY_DIR) + QStringLiteral("/screenshots");
        QDir().mkpath(images);
        QVERIFY(test.fenetre().grab().save(images + QStringLiteral("/message-page-reopened-at-start.png")));
    }

    // Opening migrates the old texts to UTF-7 once, fills the fields (the web-copy ones from the
    // workstation when empty), loads both bodies with a backup, writes IdMsg.
    void ouverture()
    {
        auto test = Preparer();
        QVERIFY2(test->Erreur().isEmpty(), qPrintable(test->Erreur()));
        test->Executer(QStringLiteral("update Parametres set URLFtp='ftp://poste.ex.fr/', PortFtp=2121"));
        dmProg->tParamAppli.Refresh();
        TfPageMessage& page = test->page();
        QVERIFY(test->Ouvrir(3));
        QCOMPARE(varGlob().IndiceMessage, 3);
        QCOMPARE(varGlob().IndiceDossier, 1);
        QCOMPARE(varGlob().NomMessage, QStringLiteral("Promo"));
        QCOMPARE(test->Lire(QStringLiteral("DataEncodage"), 3).toString(), QStringLiteral("utf-7"));
        QCOMPARE(test->Lire(QStringLiteral("Titre"), 3).toString(),
                 QString::fromLatin1(EncoderUtf7(u"Été R&D")));
        QCOMPARE(page.edTitreMessage->text(), QStringLiteral("Été R&D"));
        // The preview's subject is a value, not a caption: "&" shows as it is.
        page.Apercu().ConstruireApercuTexte(*page.Apercu().afficheurTxtPreVisu);
        QCOMPARE(page.Apercu().textObjet->text(), QStringLiteral("Été R&D"));
        QCOMPARE(page.Apercu().textObjet->textFormat(), Qt::PlainText);
        // The FTP password shows '#' for each character.
        QCOMPARE(page.edPasswordFTP->echoMode(), QLineEdit::Password);
        QCOMPARE(page.edPasswordFTP->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                        page.edPasswordFTP),
                 int('#'));
        QCOMPARE(page.editNomExpediteur->text(), QStringLiteral("Zoé"));
        QCOMPARE(page.editAdresseEmailReponse->text(), QStringLiteral("reply@ex.fr"));
        QCOMPARE(page.edURLFTP->text(), QStringLiteral("ftp://poste.ex.fr/"));
        QCOMPARE(page.edPortFTP->text(), QStringLiteral("2121"));
        QCOMPARE(page.edEncodage->text(),
                 varGlob().CatalogueEncodages.DonnerLibelleParCode(QStringLiteral("iso-8859-1")));
        QCOMPARE(test->Lire(QStringLiteral("Encodage"), 3).toString(), QStringLiteral("iso-8859-1"));
        QVERIFY(page.afficheurWeb->DonnerSource().contains(QStringLiteral("Bonjour [Prenom] été")));
        QCOMPARE(page.editTxt->toPlainText(), QStringLiteral("Hello [Prenom]\n[Remove_Tag]"));
        QVERIFY(QFileInfo::exists(test->Chemin(QStringLiteral("messages/msg3.html.load.bak0"))));
        int idMsg = 0;
        LireEntierRegistre(QStringLiteral("IdMsg"), idMsg);
        QCOMPARE(idMsg, 3);
        QCOMPARE(page.notebookContenu->currentIndex(), int(TfPageMessage::OngletHtml));
        QVERIFY(page.notebookContenu->isTabVisible(TfPageMessage::OngletSiteWeb));
        QVERIFY(test->boite().textes().isEmpty());

        // A second opening finds the row migrated and writes nothing.
        test->Executer(QStringLiteral("update Messages set Titre='kept as is' where [Indice Message]=3"));
        QVERIFY(test->Ouvrir(3));
        QCOMPARE(test->Lire(QStringLiteral("Titre"), 3).toString(), QStringLiteral("kept as is"));
    }

    // The other pages follow the open message: the sending page's launch title (plain text, "&"
    // as typed) shows while a message is open and follows the subject; the folder remove list's
    // caption names the folder; recipients without their domain get it after the open.
    void ouvertureVueParLesAutresPages()
    {
        auto test = Preparer(true);
        QVERIFY2(test->Erreur().isEmpty(), qPrintable(test->Erreur()));
        TfApplication& fenetre = test->fenetre();
        auto* envoi = fenetre.Page(TfApplication::PageEnvoi)
                          ->findChild<QLabel*>(QStringLiteral("dbTitreMessageALancer"));
        auto* onglets = fenetre.Page(TfApplication::PageDestinataires)
                            ->findChild<QTabWidget*>(QStringLiteral("NotebookDestinataires"));
        QVERIFY(envoi && onglets);
        const auto boutonsDestinataires = [&fenetre] {
            return fenetre.Page(TfApplication::PageDestinataires)
                ->findChildren<QWidget*>(
                    QRegularExpression(QStringLiteral("^(bpImportTable|bpAjoutColonne)$")));
        };
        QCOMPARE(boutonsDestinataires().size(), 2);
        QVERIFY(test->Ouvrir(3));
        for (const QWidget* bouton : boutonsDestinataires())
            QVERIFY2(bouton->isEnabled(), qPrintable(bouton->objectName()));
        QCOMPARE(envoi->text(), QStringLiteral("Été R&D"));
        QVERIFY(!envoi->isHidden());
        QTRY_COMPARE(onglets->tabText(4), QStringLiteral("Remove List-News (0)"));

        const QString table = TdmProg::ObtenirNomTableDestinataires(3);
        int cle = 0;
        for (const char* email : {"ann@shop.fr", "bob@mail.example"})
            test->Executer(
                QStringLiteral("insert into %1 ([Indice Auto], [Indice Message], Email) values (%2, 3, '%3')")
                    .arg(table)
                    .arg(++cle)
                    .arg(QLatin1String(email)));
        QVERIFY(test->Ouvrir(3));
        QCOMPARE(test->LireTout(QStringLiteral("select Domaine from %1 order by Email").arg(table)),
                 (QStringList{QStringLiteral("shop.fr"), QStringLiteral("mail.example")}));

        // With EMAIL_CAPTURES_DIR set, pictures of both pages after the open are saved there.
        if (const QString dossier = qEnvironmentVariable("EMAIL_CAPTURES_DIR"); !dossier.isEmpty()) {
            QDir().mkpath(dossier);
            for (const auto& [index, nom] : {std::pair{int(TfApplication::PageDestinataires), "recipients"},
                                             std::pair{int(TfApplication::PageEnvoi), "sending"}}) {
                OngletsCadre(fenetre)->setTabEnabled(index, true);
                OngletsCadre(fenetre)->setCurrentIndex(index);
                QVERIFY(fenetre.grab().save(
                    QStringLiteral("%1/message-opened-%2-page.png").arg(dossier, QLatin1String(nom))));
            }
            OngletsCadre(fenetre)->setCurrentIndex(TfApplication::PageMessage);
        }

        TfPageMessage& page = test->page();
        page.edTitreMessage->setText(QStringLiteral("Q&A"));
        page.edTitreMessage->setModified(true);
        page.Champs().edTitreMessageExit(nullptr);
        QCOMPARE(envoi->text(), QStringLiteral("Q&A"));

        // The chooser still shows a message that another workstation has just removed: it does not
        // open, and the launch title goes.
        test->Executer(QStringLiteral("delete from Messages where [Indice Message]=3"));
        dmProg->tMessages.Refresh();
        QVERIFY(!page.OuvrirMessageParIndice(3));
        QVERIFY(envoi->isHidden());
        for (const QWidget* bouton : boutonsDestinataires())
            QVERIFY2(!bouton->isEnabled(), qPrintable(bouton->objectName()));
        QVERIFY(test->boite().textes().isEmpty());
    }

    // A text-only message opens on the text tab, HTML tabs hidden; a missing body is reported by
    // its path and the message is open all the same; a deleted message does not open.
    void ouvertureTexteSeulEtFichierManquant()
    {
        auto test = Preparer();
        QVERIFY2(test->Erreur().isEmpty(), qPrintable(test->Erreur()));
        const QString absent = test->Chemin(QStringLiteral("messages/absent.txt"));
        test->AjouterMessage(4, 1, QStringLiteral("Texte"), {}, absent, false, true, QStringLiteral("utf-7"));
        test->AjouterMessage(5, 1, QStringLiteral("Gone"), {}, absent, false, true, QStringLiteral("utf-7"));
        test->Executer(QStringLiteral("update Messages set Deleted=1 where [Indice Message]=5"));
        TfPageMessage& page = test->page();
        QVERIFY(test->Ouvrir(4));
        QCOMPARE(page.notebookContenu->currentIndex(), int(TfPageMessage::OngletTexte));
        for (int onglet :
             {TfPageMessage::OngletHtml, TfPageMessage::OngletSource, TfPageMessage::OngletSiteWeb})
            QVERIFY(!page.notebookContenu->isTabVisible(onglet));
        QVERIFY(!page.Apercu().pageControlApercu->isTabVisible(0));
        QCOMPARE(test->boite().textes(), QStringList{QStringLiteral("File not found: ") + absent});
        QCOMPARE(varGlob().IndiceMessage, 4);
        QVERIFY(!test->Ouvrir(5));
    }

    void ongletsCachesSansTrou_data()
    {
        QTest::addColumn<bool>("html");
        QTest::addColumn<bool>("texte");
        QTest::newRow("HTML only: the text tab hidden") << true << false;
        QTest::newRow("text only: the HTML tabs hidden") << false << true;
        QTest::newRow("both") << true << true;
    }

    // The tabs a message hides leave no gap: the tabs shown follow each other in the bar as two
    // neighbours do.
    void ongletsCachesSansTrou()
    {
        QFETCH(bool, html);
        QFETCH(bool, texte);
        auto test = Preparer();
        QVERIFY2(test->Erreur().isEmpty(), qPrintable(test->Erreur()));
        const QString corpsHtml = test->Chemin(QStringLiteral("messages/msg3.html"));
        const QString corpsTexte = test->Chemin(QStringLiteral("messages/msg3.txt"));
        test->AjouterMessage(4, 1, QStringLiteral("Onglets"), html ? corpsHtml : QString(),
                             texte ? corpsTexte : QString(), html, texte);
        TfPageMessage& page = test->page();
        QVERIFY(test->Ouvrir(4));
        QTabBar& barre = *page.notebookContenu->tabBar();
        QTRY_VERIFY(barre.isVisible());
        QCOMPARE(page.notebookContenu->isTabVisible(TfPageMessage::OngletTexte), texte);
        QCOMPARE(page.notebookContenu->isTabVisible(TfPageMessage::OngletHtml), html);
        // Attach files and Parameters are always shown side by side: their gap is the bar's.
        const int ecart = barre.tabRect(TfPageMessage::OngletParametres).left() -
                          barre.tabRect(TfPageMessage::OngletPiecesJointes).right();
        QStringList montres;
        int precedent = -1;
        for (int i = 0; i < barre.count(); ++i) {
            if (!barre.isTabVisible(i))
                continue;
            montres << barre.tabText(i);
            if (precedent >= 0)
                QVERIFY2(barre.tabRect(i).left() - barre.tabRect(precedent).right() == ecart,
                         qPrintable(QStringLiteral("%1 after %2: %3 instead of %4")
                                        .arg(barre.tabText(i), barre.tabText(precedent))
                                        .arg(barre.tabRect(i).left() - barre.tabRect(precedent).right())
                                        .arg(ecart)));
            precedent = i;
        }
        if (const QString dossier = qEnvironmentVariable("EMAIL_CAPTURES_DIR"); !dossier.isEmpty())
            QVERIFY(
                barre.grab().save(dossier + QStringLiteral("/message-tabs-%1%2.png").arg(html).arg(texte)));
        QVERIFY(montres.contains(QStringLiteral("Msg view")));
    }

    // Each property written as its kind from its control; the name stays unique among the
    // messages not deleted; addresses are normalised and a new FTP server resets the upload ages.
    void proprietes()
    {
        auto test = Preparer();
        QVERIFY2(test->Erreur().isEmpty(), qPrintable(test->Erreur()));
        test->AjouterMessage(6, 1, QStringLiteral("Other"), {}, {}, false, false, QStringLiteral("utf-7"));
        test->AjouterMessage(7, 1, QStringLiteral("Old"), {}, {}, false, false, QStringLiteral("utf-7"));
        test->Executer(QStringLiteral("update Messages set Deleted=1 where [Indice Message]=7"));
        TfPageMessage& page = test->page();
        QVERIFY(test->Ouvrir(3));
        const auto saisir = [](QLineEdit* edit, const QString& texte) {
            edit->setText(texte);
            edit->setModified(true);
        };
        saisir(page.edTitreMessage, QStringLiteral("Soldes d'été"));
        page.Champs().edTitreMessageExit(page.edTitreMessage);
        QCOMPARE(test->Lire(QStringLiteral("Titre"), 3).toString(),
                 QString::fromLatin1(EncoderUtf7(u"Soldes d'été")));
        QCOMPARE(varGlob().TitreMessage, QStringLiteral("Soldes d'été"));

        saisir(page.editMessage, QStringLiteral("Other"));
        page.Champs().editMessageExit(page.editMessage);
        QCOMPARE(test->boite().textes().value(0), QStringLiteral("Message already exist"));
        QCOMPARE(page.editMessage->text(), QStringLiteral("Promo"));
        saisir(page.editMessage, QStringLiteral("Old"));
        page.Champs().editMessageExit(page.editMessage);
        QCOMPARE(test->Lire(QStringLiteral("Message"), 3).toString(), QStringLiteral("Old"));
        QCOMPARE(varGlob().NomMessage, QStringLiteral("Old"));

        saisir(page.edPortFTP, QStringLiteral("2100"));
        page.Champs().edPortFTPExit(page.edPortFTP);
        QCOMPARE(test->Lire(QStringLiteral("PortFtp"), 3).toInt(), 2100);

        page.edURLWebFTP->setText(QStringLiteral("  HTTP://Web.ex.fr/News "));
        page.Champs().edURLWebFTPExit(page.edURLWebFTP);
        QCOMPARE(test->Lire(QStringLiteral("URLWeb"), 3).toString(),
                 QStringLiteral("HTTP://Web.ex.fr/News/"));

        // The FTP field never entered: the address is stored, the upload ages stay.
        page.edURLFTP->setText(QStringLiteral("ftp.ex.fr/web"));
        page.Champs().edURLFTPExit(nullptr);
        QCOMPARE(test->Lire(QStringLiteral("URLFtp"), 3).toString(), QStringLiteral("ftp://ftp.ex.fr/web/"));
        QCOMPARE(test->Lire(QStringLiteral("LastFileAgeMsgHTML"), 3).toInt(), 5);
        page.Champs().Entrer(page.edURLFTP);
        page.edURLFTP->setText(QStringLiteral("ftp://other.ex.fr/"));
        page.Champs().edURLFTPExit(page.edURLFTP);
        QCOMPARE(test->Lire(QStringLiteral("URLFtp"), 3).toString(), QStringLiteral("ftp://other.ex.fr/"));
        QCOMPARE(test->Lire(QStringLiteral("LastFileAgeMsgHTML"), 3).toInt(), 0);

        page.Champs().Entrer(page.edURLDesabonnement);
        page.edURLDesabonnement->setText(QStringLiteral("www.ex.fr/quit"));
        page.Champs().edURLDesabonnementExit(page.edURLDesabonnement);
        QCOMPARE(test->Lire(QStringLiteral("URLWebRemove"), 3).toString(),
                 QStringLiteral("http://www.ex.fr/quit"));

        page.cbTrackingLecture->setChecked(true);
        QVERIFY(test->base().LireBooleen(test->Lire(QStringLiteral("ReadTracking"), 3)));
        page.cbMessageTexte->setChecked(false);
        QVERIFY(!test->base().LireBooleen(test->Lire(QStringLiteral("Msg TXT"), 3)));
        QVERIFY(!page.notebookContenu->isTabVisible(TfPageMessage::OngletTexte));
        QVERIFY(!page.editTexteDesabonnementTXT->isVisibleTo(&page));

        // With no message open nothing is written.
        varGlob().IndiceMessage = -1;
        QVERIFY(!page.Champs().MettreAJourColonneEntier(QStringLiteral("PortFtp"), 1));
        varGlob().IndiceMessage = 3;
        QCOMPARE(test->Lire(QStringLiteral("PortFtp"), 3).toInt(), 2100);
    }

    // The editor's HTML written back: relative pictures, quoted values, closing tags, the save
    // copy; an unmodified editor writes nothing. The text memo is written as UTF-8 without a mark.
    void enregistrementDesCorps()
    {
        auto test = Preparer();
        QVERIFY2(test->Erreur().isEmpty(), qPrintable(test->Erreur()));
        TfPageMessage& page = test->page();
        QVERIFY(test->Ouvrir(3));
        const QString html = test->Chemin(QStringLiteral("messages/msg3.html"));
        page.ValiderSaisiesEnCours();
        QVERIFY(!QFileInfo::exists(html + QStringLiteral(".bak0")));
        QCOMPARE(page.Corps().Ecriture().compteurHtml.Valeur(), 0);

        auto* editeur = static_cast<EditeurHtmlSimple*>(page.afficheurWeb);
        const QString image =
            QStringLiteral("file://") + test->Chemin(QStringLiteral("messages/My Pics/a.png"));
        editeur->Zone()->setPlainText(
            QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                           "charset=iso-8859-1\"></head><body><input value=yes>"
                           "<img src=\"%1\"> été €")
                .arg(image));
        editeur->DefinirModifie(true);
        page.ValiderSaisiesEnCours();
        const QByteArray ecrit = test->LireFichier(html);
        QVERIFY2(ecrit.contains("<input value=\"yes\">"), ecrit.constData());
        QVERIFY2(ecrit.contains("<img src=\"My%20Pics/a.png\">"), ecrit.constData());
        QVERIFY(ecrit.contains(" \xe9t\xe9 &#8364;"));
        QVERIFY(ecrit.endsWith("</body></html>") || ecrit.trimmed().endsWith("</html>"));
        QCOMPARE(test->LireFichier(html + QStringLiteral(".bak0")), CorpsInitial);
        QCOMPARE(page.Corps().Ecriture().compteurHtml.Valeur(), 1);
        QVERIFY(!page.afficheurWeb->Modifie());

        page.editTxt->setPlainText(QStringLiteral("Bonjour été"));
        page.editTxt->document()->setModified(true);
        QVERIFY(page.Corps().EnregistrerTexte());
        QCOMPARE(test->LireFichier(test->Chemin(QStringLiteral("messages/msg3.txt"))),
                 QByteArray("Bonjour \xc3\xa9t\xc3\xa9"));
        QVERIFY(!page.Corps().EnregistrerTexte());
    }

    // What was typed in the source view or the text memo is saved when the user leaves the tab,
    // the page or the message, also when the edit never lost the focus (inactive window).
    void corpsTapesEnregistresEnSortant_data()
    {
        QTest::addColumn<bool>("source");
        QTest::addColumn<int>("sortie");
        for (const bool source : {true, false}) {
            const char* corps = source ? "HTML source" : "text";
            QTest::addRow("%s, another content tab", corps) << source << 0;
            QTest::addRow("%s, another page", corps) << source << 1;
            QTest::addRow("%s, another message", corps) << source << 2;
        }
    }
    void corpsTapesEnregistresEnSortant()
    {
        QFETCH(bool, source);
        QFETCH(int, sortie);
        auto test = Preparer(true);
        QVERIFY2(test->Erreur().isEmpty(), qPrintable(test->Erreur()));
        test->AjouterMessage(4, 1, QStringLiteral("Next"), {}, {}, false, false, QStringLiteral("utf-7"));
        TfPageMessage& page = test->page();
        TfApplication& fenetre = test->fenetre();
        QVERIFY(test->Ouvrir(3));
        QPlainTextEdit* edit = source ? page.editSourceHTML : page.editTxt;
        page.notebookContenu->setCurrentIndex(source ? TfPageMessage::OngletSource
                                                     : TfPageMessage::OngletTexte);
        QVERIFY(!edit->hasFocus());
        edit->selectAll();
        const QString tape = source ? QStringLiteral("<html><body><p>Typed [Prenom]</p></body></html>")
                                    : QStringLiteral("Typed [Prenom]");
        QTest::keyClicks(edit, tape);
        QVERIFY(edit->document()->isModified());
        switch (sortie) {
        case 0:
            page.notebookContenu->setCurrentIndex(TfPageMessage::OngletParametres);
            break;
        case 1:
            OngletsCadre(fenetre)->setTabEnabled(TfApplication::PageEnvoi, true);
            fenetre.AllerALaPage(TfApplication::PageEnvoi);
            QCOMPARE(OngletsCadre(fenetre)->currentIndex(), int(TfApplication::PageEnvoi));
            break;
        default:
            page.AfficherChoixDossierMessage = [&test] { QVERIFY(test->Ouvrir(4)); };
            page.bpDossierClick();
            QCOMPARE(varGlob().IndiceMessage, 4);
            break;
        }
        const QByteArray ecrit = test->LireFichier(test->Chemin(
            source ? QStringLiteral("messages/msg3.html") : QStringLiteral("messages/msg3.txt")));
        QVERIFY2(ecrit.contains("Typed [Prenom]"), ecrit.constData());
        QVERIFY(!edit->document()->isModified() || sortie == 2);
        QCOMPARE(test->boite().textes(), QStringList());
    }

    // Focus moving to another control commits what was typed; another window taking the
    // activation (or a popup) leaves the text and its cursor as they are.
    void sortieSelonLaRaison_data()
    {
        QTest::addColumn<bool>("source");
        QTest::addColumn<int>("raison");
        QTest::addColumn<bool>("enregistre");
        for (const bool source : {true, false}) {
            const char* corps = source ? "HTML source" : "text";
            QTest::addRow("%s, tab key", corps) << source << int(Qt::TabFocusReason) << true;
            QTest::addRow("%s, mouse", corps) << source << int(Qt::MouseFocusReason) << true;
            QTest::addRow("%s, other window", corps) << source << int(Qt::ActiveWindowFocusReason) << false;
            QTest::addRow("%s, popup", corps) << source << int(Qt::PopupFocusReason) << false;
        }
    }
    void sortieSelonLaRaison()
    {
        QFETCH(bool, source);
        QFETCH(int, raison);
        QFETCH(bool, enregistre);
        auto test = Preparer();
        QVERIFY2(test->Erreur().isEmpty(), qPrintable(test->Erreur()));
        TfPageMessage& page = test->page();
        QVERIFY(test->Ouvrir(3));
        QPlainTextEdit* edit = source ? page.editSourceHTML : page.editTxt;
        page.notebookContenu->setCurrentIndex(source ? TfPageMessage::OngletSource
                                                     : TfPageMessage::OngletTexte);
        const QString fichier =
            test->Chemin(source ? QStringLiteral("messages/msg3.html") : QStringLiteral("messages/msg3.txt"));
        const QByteArray avant = test->LireFichier(fichier);
        edit->selectAll();
        const QString tape = QStringLiteral("<p>Half typed");
        QTest::keyClicks(edit, tape);
        QFocusEvent sortie(QEvent::FocusOut, static_cast<Qt::FocusReason>(raison));
        QApplication::sendEvent(edit, &sortie);
        if (enregistre) {
            QVERIFY2(test->LireFichier(fichier).contains("Half typed"),
                     test->LireFichier(fichier).constData());
            QVERIFY(!edit->document()->isModified());
        } else {
            QCOMPARE(test->LireFichier(fichier), avant);
            QCOMPARE(edit->toPlainText(), tape);
            QCOMPARE(edit->textCursor().position(), int(tape.size()));
            QVERIFY(edit->document()->isModified());
        }
    }

    // An editor that cannot answer (its document not ready in time) never empties the body: the
    // file stays, the source view keeps its text, the box says so, and the next commit saves. What
    // was typed in the source view is the whole body: it is written without the editor's answer.
    void editeurSansReponse_data()
    {
        QTest::addColumn<bool>("dansLaSource");
        QTest::newRow("typed in the editor") << false;
        QTest::newRow("typed in the source view") << true;
    }
    void editeurSansReponse()
    {
        QFETCH(bool, dansLaSource);
        auto* editeur = new EditeurLectureControlee;
        auto test = Preparer(false, editeur);
        QVERIFY2(test->Erreur().isEmpty(), qPrintable(test->Erreur()));
        TfPageMessage& page = test->page();
        QVERIFY(test->Ouvrir(3));
        const QString html = test->Chemin(QStringLiteral("messages/msg3.html"));
        const QString nouveau = QStringLiteral("<html><body><p>New [Prenom]</p></body></html>");
        page.notebookContenu->setCurrentIndex(TfPageMessage::OngletSource);
        const QString montree = page.editSourceHTML->toPlainText();
        QVERIFY(montree.contains(QStringLiteral("Bonjour [Prenom]")));
        editeur->repond = false;
        if (dansLaSource) {
            page.editSourceHTML->setPlainText(nouveau);
            page.editSourceHTML->document()->setModified(true);
        } else {
            editeur->Zone()->setPlainText(nouveau);
            editeur->DefinirModifie(true);
        }
        test->boite().effacer();
        page.ValiderSaisiesEnCours();
        if (dansLaSource) {
            QVERIFY2(test->LireFichier(html).contains("<p>New [Prenom]</p>"),
                     test->LireFichier(html).constData());
            QCOMPARE(test->boite().textes(), QStringList());
            QVERIFY(!page.editSourceHTML->document()->isModified());
            QCOMPARE(page.editSourceHTML->toPlainText(), nouveau);
            return;
        }
        QCOMPARE(test->LireFichier(html), CorpsInitial);
        QCOMPARE(test->boite().textes(),
                 QStringList{QStringLiteral("The HTML editor did not answer: the HTML body was not saved.")});
        QVERIFY(editeur->Modifie());
        // The source view shows what it showed, or what was typed there, never an empty source.
        page.notebookContenu->setCurrentIndex(TfPageMessage::OngletParametres);
        page.notebookContenu->setCurrentIndex(TfPageMessage::OngletSource);
        QCOMPARE(page.editSourceHTML->toPlainText(), montree);

        editeur->repond = true;
        test->boite().effacer();
        page.ValiderSaisiesEnCours();
        QVERIFY2(test->LireFichier(html).contains("<p>New [Prenom]</p>"),
                 test->LireFichier(html).constData());
        QVERIFY(!editeur->Modifie());
        QCOMPARE(test->boite().textes(), QStringList());
    }

    // A body that cannot be written is reported by its path and the edit stays modified.
    void ecritureImpossible()
    {
        auto test = Preparer();
        QVERIFY2(test->Erreur().isEmpty(), qPrintable(test->Erreur()));
        TfPageMessage& page = test->page();
        // A folder that is a file: no user can write there.
        test->EcrireFichier(QStringLiteral("plain"), "x");
        const QString interdit = test->Chemin(QStringLiteral("plain/msg.txt"));
        test->Executer(QStringLiteral("update Messages set [Chemin Msg TXT]=%1 where [Indice Message]=3")
                           .arg(test->base().FormaterTexteSQL(interdit)));
        QVERIFY(test->Ouvrir(3));
        test->boite().effacer();
        page.editTxt->setPlainText(QStringLiteral("new text"));
        page.editTxt->document()->setModified(true);
        QVERIFY(!page.Corps().EnregistrerTexte());
        QCOMPARE(test->boite().textes().size(), 1);
        QVERIFY(test->boite().textes().value(0).contains(interdit));
        QVERIFY(page.editTxt->document()->isModified());
        QCOMPARE(page.editTxt->toPlainText(), QStringLiteral("new text"));
    }

    // The reload timer takes a body changed on disk, but never over an unsaved edit of the source
    // view or the memo.
    void rechargement()
    {
        auto test = Preparer();
        QVERIFY2(test->Erreur().isEmpty(), qPrintable(test->Erreur()));
        TfPageMessage& page = test->page();
        QVERIFY(test->Ouvrir(3));
        QVERIFY(page.Corps().Actif());
        const QString html = test->Chemin(QStringLiteral("messages/msg3.html"));
        const QString texte = test->Chemin(QStringLiteral("messages/msg3.txt"));

        page.editSourceHTML->setPlainText(QStringLiteral("typed, not saved"));
        page.editSourceHTML->document()->setModified(true);
        test->EcrireFichier(QStringLiteral("messages/msg3.html"), "<html><body>outside one</body></html>");
        Vieillir(html, 10);
        page.Corps().timerReloadSrcHtmlEtTxtTimer();
        QVERIFY(!page.afficheurWeb->DonnerSource().contains(QStringLiteral("outside one")));
        QCOMPARE(page.editSourceHTML->toPlainText(), QStringLiteral("typed, not saved"));

        page.editSourceHTML->document()->setModified(false);
        test->EcrireFichier(QStringLiteral("messages/msg3.html"), "<html><body>outside two</body></html>");
        Vieillir(html, 20);
        page.Corps().timerReloadSrcHtmlEtTxtTimer();
        QVERIFY(page.afficheurWeb->DonnerSource().contains(QStringLiteral("outside two")));
        QVERIFY(page.Corps().Actif());

        test->EcrireFichier(QStringLiteral("messages/msg3.txt"), "changed outside");
        Vieillir(texte, 10);
        page.Corps().timerReloadSrcHtmlEtTxtTimer();
        QCOMPARE(page.editTxt->toPlainText(), QStringLiteral("changed outside"));
        page.editTxt->setPlainText(QStringLiteral("mine"));
        page.editTxt->document()->setModified(true);
        test->EcrireFichier(QStringLiteral("messages/msg3.txt"), "changed again");
        Vieillir(texte, 20);
        page.Corps().timerReloadSrcHtmlEtTxtTimer();
        QCOMPARE(page.editTxt->toPlainText(), QStringLiteral("mine"));
        // A saved memo is not read back by the timer.
        QVERIFY(page.Corps().EnregistrerTexte());
        page.editTxt->setPlainText(QStringLiteral("mine"));
        page.Corps().timerReloadSrcHtmlEtTxtTimer();
        QVERIFY(!page.editTxt->document()->isModified());
        QCOMPARE(test->LireFichier(texte), QByteArray("mine"));
        // The timer switched off does nothing.
        page.Corps().Suspendre();
        test->EcrireFichier(QStringLiteral("messages/msg3.html"), "<html><body>outside three</body></html>");
        Vieillir(html, 30);
        page.Corps().timerReloadSrcHtmlEtTxtTimer();
        QVERIFY(!page.afficheurWeb->DonnerSource().contains(QStringLiteral("outside three")));
    }

    // The reply address typed is checked as an address when it is left and when the page commits:
    // one that is not is refused with "Invalid email", stays in the field to be corrected (the
    // focus back in it) and is not stored; an address, or no address, is stored.
    void adresseReponseVerifiee_data()
    {
        QTest::addColumn<QString>("tape");
        QTest::addColumn<bool>("acceptee");
        QTest::newRow("not an address") << QStringLiteral("not-an-address") << false;
        QTest::newRow("no domain") << QStringLiteral("reply@") << false;
        QTest::newRow("two at signs") << QStringLiteral("re@ply@ex.fr") << false;
        QTest::newRow("an address") << QStringLiteral("answers@ex.fr") << true;
        QTest::newRow("none") << QString() << true;
    }
    void adresseReponseVerifiee()
    {
        QFETCH(QString, tape);
        QFETCH(bool, acceptee);
        auto test = Preparer(true);
        QVERIFY2(test->Erreur().isEmpty(), qPrintable(test->Erreur()));
        TfPageMessage& page = test->page();
        QVERIFY(test->Ouvrir(3));
        const QString avant = test->Lire(QStringLiteral("Reply Email"), 3).toString();
        QCOMPARE(page.editAdresseEmailReponse->text(), avant);
        test->boite().effacer();
        page.editAdresseEmailReponse->setFocus();
        page.editAdresseEmailReponse->selectAll();
        if (tape.isEmpty())
            QTest::keyClick(page.editAdresseEmailReponse, Qt::Key_Delete);
        else
            QTest::keyClicks(page.editAdresseEmailReponse, tape);
        QCOMPARE(page.editAdresseEmailReponse->text(), tape);
        // The field left by Tab: only its focus-out, since whether a focus moved in a window
        // depends on the display's activation, which differs between display servers.
        QFocusEvent sortie(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(page.editAdresseEmailReponse, &sortie);
        if (acceptee) {
            QCOMPARE(test->boite().textes(), QStringList());
            QCOMPARE(test->Lire(QStringLiteral("Reply Email"), 3).toString(), tape);
            return;
        }
        QCOMPARE(test->boite().textes(), QStringList{QStringLiteral("Invalid email")});
        QCOMPARE(page.editAdresseEmailReponse->text(), tape);
        QCOMPARE(page.window()->focusWidget(), page.editAdresseEmailReponse);
        QCOMPARE(test->Lire(QStringLiteral("Reply Email"), 3).toString(), avant);
        // Leaving the page (its commit) stores nothing either, says so again, once, and the page
        // comes back.
        QuitterVersDestinatairesRefuse(*test);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(test->boite().textes(),
                 (QStringList{QStringLiteral("Invalid email"), QStringLiteral("Invalid email")}));
        QCOMPARE(page.editAdresseEmailReponse->text(), tape);
        QCOMPARE(test->Lire(QStringLiteral("Reply Email"), 3).toString(), avant);
        // Corrected, it is stored.
        page.editAdresseEmailReponse->selectAll();
        QTest::keyClicks(page.editAdresseEmailReponse, QStringLiteral("fixed@ex.fr"));
        QApplication::sendEvent(page.editAdresseEmailReponse, &sortie);
        QCOMPARE(test->Lire(QStringLiteral("Reply Email"), 3).toString(), QStringLiteral("fixed@ex.fr"));
        QCOMPARE(test->boite().textes().size(), 2);
    }

    void texteLargeBorneALaSaisie_data()
    {
        QTest::addColumn<QString>("champ");
        QTest::addColumn<QString>("colonne");
        QTest::addColumn<QString>("tape");
        QTest::newRow("Subject, Cyrillic") << "edTitreMessage"
                                           << "Titre" << QStringLiteral("Привет мир ").repeated(10).left(100);
        // Each "+" takes two characters in UTF-7: 25 fit the 50 of "Sender".
        QTest::newRow("Sender name, plus signs") << "editNomExpediteur"
                                                 << "Sender" << QString(30, QLatin1Char('+'));
        QTest::newRow("Opt-out message, CJK extension B")
            << "editTexteDesabonnementTXT"
            << "Txt Desabonnement Msg Texte" << QStringLiteral("\U00020000\U00020001").repeated(50);
    }

    // A field stored in UTF-7 takes, key after key, only what its column holds once encoded: the
    // keys past it are refused as they are typed, a paste keeps its beginning that fits, and what
    // the field shows is saved as it is, with no box.
    void texteLargeBorneALaSaisie()
    {
        QFETCH(QString, champ);
        QFETCH(QString, colonne);
        QFETCH(QString, tape);
        auto test = Preparer();
        QVERIFY2(test->Erreur().isEmpty(), qPrintable(test->Erreur()));
        TfPageMessage& page = test->page();
        QVERIFY(test->Ouvrir(3));
        auto* edit = page.findChild<QLineEdit*>(champ);
        QVERIFY(edit);
        const int taille = Stockage::TailleColonne(colonne);
        QVERIFY(taille > 0);
        const qsizetype tenant = CaracteresTenantEnUtf7(tape, taille);
        QVERIFY2(tenant > 0 && tenant < tape.size(), qPrintable(QString::number(tenant)));
        const QString garde = tape.left(FinCaracteres(tape, tenant));
        test->boite().effacer();
        edit->selectAll();
        TaperCaracteres(edit, tape);
        QCOMPARE(edit->text(), garde);
        QVERIFY(EncoderUtf7(edit->text()).size() <= taille);
        QFocusEvent sortie(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(edit, &sortie);
        QCOMPARE(test->boite().textes(), QStringList());
        QCOMPARE(Stockage::DecoderTexte(QStringLiteral("utf-7"), test->Lire(colonne, 3).toString()), garde);

        // Emptied, then the whole text pasted with the keys: its beginning that fits comes in.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QVERIFY(edit->text().isEmpty());
        QApplication::clipboard()->setText(tape);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->text(), garde);
        QCOMPARE(edit->cursorPosition(), int(garde.size()));
        // Another key at the end is refused; a shorter text is let through.
        QTest::keyClick(edit, Qt::Key_End);
        TaperCaracteres(edit, tape.left(FinCaracteres(tape, 1)));
        QCOMPARE(edit->text(), garde);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QVERIFY(edit->text().size() < garde.size());
    }

    // A Subject too long once stored that comes back through the recovery offer (a copy written
    // before the field refused such keys): Enter puts it back, and its save is refused in a box that
    // names the field as the page does and says how much of the text fits; the text stays on
    // screen and in its copy, and leaving waits. Shortened by the user, it is saved and the copy
    // goes.
    void texteLargeTropLongRepris()
    {
        auto test = Preparer(true);
        QVERIFY2(test->Erreur().isEmpty(), qPrintable(test->Erreur()));
        TfPageMessage& page = test->page();
        test->AjouterMessage(4, 1, QStringLiteral("Other"),
                             test->Chemin(QStringLiteral("messages/msg3.html")),
                             test->Chemin(QStringLiteral("messages/msg3.txt")), true, true);
        QVERIFY(test->Ouvrir(3));
        const QString stocke = page.edTitreMessage->text();
        const QString tape = QStringLiteral("Привет мир ").repeated(10).left(100);
        const QDir reprises(test->Chemin(QStringLiteral("donnees/email/recovery")));
        const QStringList filtre{QStringLiteral("*.fields.json")};
        // The copy a previous run left: written as the page writes it, kept aside while the
        // message is left, then put back.
        page.edTitreMessage->setText(tape);
        page.edTitreMessage->setModified(true);
        page.Champs().EcrireReprise();
        const QStringList copies = reprises.entryList(filtre, QDir::Files);
        QCOMPARE(copies.size(), 1);
        const QString copie = reprises.filePath(copies.first());
        const QByteArray contenu = test->LireFichier(copie);
        page.edTitreMessage->setText(stocke);
        page.edTitreMessage->setModified(false);
        QVERIFY(test->Ouvrir(4));
        QFile::remove(copie);
        test->EcrireFichier(QDir(test->Chemin({})).relativeFilePath(copie), contenu);

        // The program's own boxes: the offer answered with Enter, the refusal read and pictured.
        BoiteMessage::installer(std::make_unique<BoiteMessageGui>());
        const auto scriptee = qScopeGuard([] { BoiteMessageScriptee::installerNouvelle(); });
        QuestionVue offre;
        QuestionVue refus;
        EntreeSurQuestion(&offre, [&refus] {
            EntreeSurQuestion(&refus, {}, [](QMessageBox& boite) {
                CapturerFenetre(boite, QStringLiteral("box-subject-too-long-once-stored"));
            });
        });
        QVERIFY(test->Ouvrir(3));
        QTRY_VERIFY(!refus.texte.isEmpty() || refus.expire);
        QVERIFY(!offre.expire);
        QVERIFY(!refus.expire);
        QVERIFY2(offre.texte.startsWith(QStringLiteral("Text typed in this message's fields (Subject)")),
                 qPrintable(offre.texte));
        const qsizetype tenant = CaracteresTenantEnUtf7(tape, 255);
        QCOMPARE(
            refus.texte,
            QStringLiteral("The Subject is too long: once stored, its 100 characters take %1, and the "
                           "field holds 255; the first %2 fit.\nShorten it; your text stays in the field "
                           "until then.")
                .arg(EncoderUtf7(tape).size())
                .arg(tenant));
        QCOMPARE(page.edTitreMessage->text(), tape);
        QVERIFY(page.edTitreMessage->isModified());
        QVERIFY(test->LireFichier(copie).contains(tape.toUtf8()));
        QCOMPARE(DecoderUtf7(test->Lire(QStringLiteral("Titre"), 3).toString().toLatin1()), stocke);

        // Leaving the page waits, says so again, and the text is still there.
        auto* boite = BoiteMessageScriptee::installerNouvelle();
        QuitterVersDestinatairesRefuse(*test);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(boite->textes(), QStringList{refus.texte});
        QCOMPARE(page.edTitreMessage->text(), tape);
        QVERIFY(QFile::exists(copie));

        // Shortened with the keys to what fits: saved as shown, and the copy goes.
        boite->effacer();
        page.edTitreMessage->setFocus();
        QTest::keyClick(page.edTitreMessage, Qt::Key_End);
        for (qsizetype i = tenant; i < tape.size(); ++i)
            QTest::keyClick(page.edTitreMessage, Qt::Key_Backspace);
        QCOMPARE(page.edTitreMessage->text(), tape.left(tenant));
        QFocusEvent sortie(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(page.edTitreMessage, &sortie);
        QCOMPARE(boite->textes(), QStringList());
        QCOMPARE(DecoderUtf7(test->Lire(QStringLiteral("Titre"), 3).toString().toLatin1()),
                 tape.left(tenant));
        QVERIFY(!QFile::exists(copie));
    }

    // The web-copy fields take no more than their columns hold: typing stops there. An address
    // that its scheme and final "/" would make longer is neither cut nor sent to the database: the
    // user is told, the typed text stays in the field and the stored one is unchanged.
    void champsBornesALaColonne()
    {
        auto test = Preparer(true);
        QVERIFY2(test->Erreur().isEmpty(), qPrintable(test->Erreur()));
        TfPageMessage& page = test->page();
        QVERIFY(test->Ouvrir(3));
        for (const auto& [champ, longueur] :
             {std::pair{page.edURLFTP, 255}, std::pair{page.edUserFTP, 150}, std::pair{page.edURLWebFTP, 255},
              std::pair{page.edURLDesabonnement, 255}})
            QCOMPARE(champ->maxLength(), longueur);
        const QString avant = test->Lire(QStringLiteral("URLFtp"), 3).toString();
        test->boite().effacer();
        const QString tape = QStringLiteral("ftp.ex.fr/") + QString(300, QLatin1Char('a'));
        QFocusEvent entree(QEvent::FocusIn, Qt::MouseFocusReason);
        QApplication::sendEvent(page.edURLFTP, &entree);
        page.edURLFTP->selectAll();
        QTest::keyClicks(page.edURLFTP, tape);
        QCOMPARE(page.edURLFTP->text(), tape.left(255));
        QFocusEvent sortie(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(page.edURLFTP, &sortie);
        const QString refus = QStringLiteral(
            "The address in \"FTP server and folder\" is too long: completed with its scheme and final "
            "\"/\", it "
            "takes 262 characters, and the field holds 255.\nShorten it to at most 248 characters; it was "
            "not "
            "saved.");
        QCOMPARE(test->boite().textes(), QStringList{refus});
        QCOMPARE(page.edURLFTP->text(), tape.left(255));
        QCOMPARE(test->Lire(QStringLiteral("URLFtp"), 3).toString(), avant);

        // The Web site address typed in the same visit is saved whatever the FTP address does;
        // leaving the page waits for the FTP address, which stays as typed.
        QApplication::sendEvent(page.edURLWebFTP, &entree);
        page.edURLWebFTP->selectAll();
        QTest::keyClicks(page.edURLWebFTP, QStringLiteral("www.ex.fr/promo"));
        QApplication::sendEvent(page.edURLWebFTP, &sortie);
        const QString web = page.edURLWebFTP->text();
        QVERIFY2(web.contains(QStringLiteral("www.ex.fr/promo")), qPrintable(web));
        QCOMPARE(test->Lire(QStringLiteral("URLWeb"), 3).toString(), web);
        QuitterVersDestinatairesRefuse(*test);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(test->boite().textes(), (QStringList{refus, refus}));
        QCOMPARE(page.edURLFTP->text(), tape.left(255));
        QCOMPARE(page.edURLWebFTP->text(), web);
        QCOMPARE(test->Lire(QStringLiteral("URLWeb"), 3).toString(), web);
        QCOMPARE(test->Lire(QStringLiteral("URLFtp"), 3).toString(), avant);

        // Shortened by the user: saved as shown.
        test->boite().effacer();
        page.edURLFTP->selectAll();
        QTest::keyClicks(page.edURLFTP, QStringLiteral("ftp.ex.fr/") + QString(200, QLatin1Char('b')));
        QApplication::sendEvent(page.edURLFTP, &sortie);
        QVERIFY(test->boite().textes().isEmpty());
        QCOMPARE(test->Lire(QStringLiteral("URLFtp"), 3).toString(),
                 QStringLiteral("ftp://ftp.ex.fr/") + QString(200, QLatin1Char('b')) + QLatin1Char('/'));
    }

    // While the message is in the sending list: attachments refuse, the commit sets the typed
    // fields aside and puts the stored values back, body saves refuse.
    void listeEnvoi()
    {
        auto test = Preparer();
        QVERIFY2(test->Erreur().isEmpty(), qPrintable(test->Erreur()));
        TfPageMessage& page = test->page();
        QVERIFY(test->Ouvrir(3));
        test->Executer(
            QStringLiteral("insert into Ent_Suivis ([Indice Suivi], [Indice Dossier], [Indice Message], "
                           "Status, Poste) values (40, 1, 3, 0, 'bob')"));
        test->boite().effacer();
        bool demande = false;
        page.PiecesJointes().saisirPieceJointe = [&demande](const QString&) {
            demande = true;
            return QStringLiteral("/tmp/x.pdf");
        };
        page.PiecesJointes().bpAjoutPieceJointeClick();
        QVERIFY(!demande);
        const QString refus =
            QStringLiteral("Function not available because the message is in the sending list");
        QCOMPARE(test->boite().textes(), QStringList{refus});

        test->boite().effacer();
        page.edTitreMessage->setText(QStringLiteral("changed while sending"));
        page.edTitreMessage->setModified(true);
        page.ValiderSaisiesEnCours();
        // One box: the reason, and where the typed subject is kept.
        const QStringList boites = test->boite().textes();
        QCOMPARE(boites.size(), 1);
        QVERIFY2(boites.first().startsWith(refus + QStringLiteral("\nThe text typed in this message's fields "
                                                                  "(Subject) was not saved: it is kept in ")),
                 qPrintable(boites.first()));
        QCOMPARE(page.edTitreMessage->text(), QStringLiteral("Été R&D"));
        QCOMPARE(Stockage::DecoderTexte(QStringLiteral("utf-7"),
                                        test->Lire(QStringLiteral("Titre"), 3).toString()),
                 QStringLiteral("Été R&D"));

        page.editTxt->setPlainText(QStringLiteral("changed while sending"));
        page.editTxt->document()->setModified(true);
        QVERIFY(!page.Corps().EnregistrerTexte());
        QCOMPARE(test->LireFichier(test->Chemin(QStringLiteral("messages/msg3.txt"))),
                 QByteArray("Hello [Prenom]\r\n[Remove_Tag]"));
        QCOMPARE(page.editTxt->toPlainText(), QStringLiteral("Hello [Prenom]\n[Remove_Tag]"));
    }

    // A field goes where the active tab edits, through the clipboard into the HTML editor; the
    // field menus list the recipient columns and the reserved tags.
    void champsFusion()
    {
        auto test = Preparer();
        QVERIFY2(test->Erreur().isEmpty(), qPrintable(test->Erreur()));
        TfPageMessage& page = test->page();
        QVERIFY(test->Ouvrir(3));
        MenusSansColonnesUtilisateur(page);
        QStringList libelles;
        for (QAction* action : page.popupMenuListChamps->actions())
            libelles << action->text();
        QCOMPARE(libelles, QStringList({"Email", "Remove_Tag", "Remove_Folder_Tag", "Email_Online_Tag"}));
        QCOMPARE(page.menuItemInsererUnChamp->actions().size(), 4);

        const QString html = page.afficheurWeb->DonnerSource();
        const QString source = page.editSourceHTML->toPlainText();
        const QString texte = page.editTxt->toPlainText();
        // Another tab than the three that edit (the preview one would start a browser here).
        page.notebookContenu->setCurrentIndex(TfPageMessage::OngletParametres);
        page.InsererChampFusion(QStringLiteral("Email"));
        QCOMPARE(page.afficheurWeb->DonnerSource(), html);
        QCOMPARE(page.editSourceHTML->toPlainText(), source);
        QCOMPARE(page.editTxt->toPlainText(), texte);

        page.notebookContenu->setCurrentIndex(TfPageMessage::OngletHtml);
        QApplication::clipboard()->setText(QStringLiteral("other"));
        page.popupMenuListChamps->actions().value(0)->trigger();
        QVERIFY(page.afficheurWeb->DonnerSource().contains(QStringLiteral("[Email]")));
        QVERIFY(page.afficheurWeb->Modifie());
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("[Email]"));

        page.notebookContenu->setCurrentIndex(TfPageMessage::OngletSource);
        page.editSourceHTML->document()->setModified(false);
        page.InsererChampFusion(QStringLiteral("Remove_Tag"));
        QVERIFY(page.editSourceHTML->toPlainText().contains(QStringLiteral("[Remove_Tag]")));
        QVERIFY(page.editSourceHTML->document()->isModified());

        page.notebookContenu->setCurrentIndex(TfPageMessage::OngletTexte);
        page.editTxt->document()->setModified(false);
        page.InsererChampFusion(QStringLiteral("Email_Online_Tag"));
        QVERIFY(page.editTxt->toPlainText().contains(QStringLiteral("[Email_Online_Tag]")));
        QVERIFY(page.editTxt->document()->isModified());
    }

    // Typing, then the field button and its menu, then typing on: the field lands where the
    // cursor was (neither the button nor the menu takes the edit's focus and commits its text).
    void champAuCurseurPendantLaSaisie()
    {
        auto test = Preparer();
        QVERIFY2(test->Erreur().isEmpty(), qPrintable(test->Erreur()));
        TfPageMessage& page = test->page();
        QVERIFY(test->Ouvrir(3));
        MenusSansColonnesUtilisateur(page);
        test->fenetre().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&test->fenetre()));
        page.notebookContenu->setCurrentIndex(TfPageMessage::OngletTexte);
        page.editTxt->setFocus();
        page.editTxt->selectAll();
        QTest::keyClicks(page.editTxt, QStringLiteral("Dear "));
        QTest::mouseClick(page.bpInsertionChampDansTxt, Qt::LeftButton);
        QTRY_VERIFY(page.popupMenuListChamps->isVisible());
        page.popupMenuListChamps->actions().value(0)->trigger();
        page.popupMenuListChamps->hide();
        QTest::keyClicks(page.editTxt, QStringLiteral(", hello"));
        QCOMPARE(page.editTxt->toPlainText(), QStringLiteral("Dear [Email], hello"));
    }

    void menuChampsAuBouton_data()
    {
        QTest::addColumn<int>("onglet");
        QTest::addColumn<QString>("bouton");
        QTest::newRow("HTML editor") << int(TfPageMessage::OngletHtml)
                                     << QStringLiteral("bpInsertionChampDansHtml");
        QTest::newRow("HTML source") << int(TfPageMessage::OngletSource)
                                     << QStringLiteral("bpInsertionChampDansSrcHtml");
        QTest::newRow("text") << int(TfPageMessage::OngletTexte) << QStringLiteral("bpInsertionChampDansTxt");
    }

    // The field menu opens at its "[ ]" button, right under it.
    void menuChampsAuBouton()
    {
        QFETCH(int, onglet);
        QFETCH(QString, bouton);
        auto test = Preparer();
        QVERIFY2(test->Erreur().isEmpty(), qPrintable(test->Erreur()));
        TfPageMessage& page = test->page();
        QVERIFY(test->Ouvrir(3));
        MenusSansColonnesUtilisateur(page);
        test->fenetre().resize(1000, 700);
        test->fenetre().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&test->fenetre()));
        CliquerOnglet(*page.notebookContenu, onglet);
        QTRY_COMPARE(page.notebookContenu->currentIndex(), onglet);
        auto* champs = page.findChild<QAbstractButton*>(bouton);
        QVERIFY(champs);
        QTRY_VERIFY(champs->isVisible());
        QCOMPARE(champs->text(), QStringLiteral("[ ]"));
        QTest::mouseClick(champs, Qt::LeftButton, {}, champs->rect().center());
        QMenu& menu = *page.popupMenuListChamps;
        QTRY_VERIFY(menu.isVisible());
        const QRect rectBouton(champs->mapToGlobal(QPoint(0, 0)), champs->size());
        const QRect rectMenu = menu.geometry();
        // A picture of the window with the menu where it opened.
        QImage image = test->fenetre().grab().toImage();
        {
            QPainter peintre(&image);
            peintre.drawPixmap(rectMenu.topLeft() - test->fenetre().mapToGlobal(QPoint(0, 0)), menu.grab());
        }
        image.save(QStringLiteral(EMAIL_BINARY_DIR "/screenshots/message-field-menu-%1.png")
                       .arg(QString::fromLatin1(QTest::currentDataTag())
                                .replace(QLatin1Char(' '), QLatin1Char('-'))));
        menu.hide();
        QVERIFY2(qAbs(rectMenu.top() - (rectBouton.bottom() + 1)) <= 2 &&
                     qAbs(rectMenu.left() - rectBouton.left()) <= 2,
                 qPrintable(QStringLiteral("button %1,%2 %3x%4, menu at %5,%6")
                                .arg(rectBouton.left())
                                .arg(rectBouton.top())
                                .arg(rectBouton.width())
                                .arg(rectBouton.height())
                                .arg(rectMenu.left())
                                .arg(rectMenu.top())));
    }

    // While the message is in the sending list the insert-field buttons open no menu.
    void champsRefusesEnListeEnvoi()
    {
        auto test = Preparer();
        QVERIFY2(test->Erreur().isEmpty(), qPrintable(test->Erreur()));
        TfPageMessage& page = test->page();
        QVERIFY(test->Ouvrir(3));
        page.bpInsertionChampDansTxtClick();
        QTRY_VERIFY(page.popupMenuListChamps->isVisible());
        page.popupMenuListChamps->hide();
        test->Executer(
            QStringLiteral("insert into Ent_Suivis ([Indice Suivi], [Indice Dossier], [Indice Message], "
                           "Status, Poste) values (41, 1, 3, 0, 'bob')"));
        test->boite().effacer();
        page.bpInsertionChampDansHtmlClick();
        QCOMPARE(
            test->boite().textes(),
            QStringList{QStringLiteral("Function not available because the message is in the sending list")});
        // A menu that pops up is visible at once: none is.
        QVERIFY(!page.popupMenuListChamps->isVisible());
    }

    // The toolbar is set up at the first show: every control shown (a button in the bar's row or,
    // when the page is too narrow, under its extension menu), the refresh button hidden.
    void barreAffichee()
    {
        auto test = Preparer();
        QVERIFY2(test->Erreur().isEmpty(), qPrintable(test->Erreur()));
        TfPageMessage& page = test->page();
        for (const char* nom :
             {"bpGras", "bpInsererTableau", "cbSelectFont", "cbFontSize", "imgGaucheArrondi"}) {
            auto* controle = page.barreEditeurHtml->findChild<QWidget*>(QLatin1String(nom));
            QVERIFY2(controle && controle->isEnabledTo(&page), nom);
            auto* bouton = qobject_cast<QToolButton*>(controle);
            QVERIFY2(bouton ? bouton->defaultAction()->isVisible() && bouton->defaultAction()->isEnabled()
                            : !controle->isHidden(),
                     nom);
        }
        QVERIFY(page.bpRefreshHtml->isHidden());
        // The editor's right click opens the toolbar's context menu.
        Q_EMIT page.afficheurWeb->MenuDemande(page.mapToGlobal(QPoint(40, 40)));
        QTRY_VERIFY(page.barreEditeurHtml->popupMenuAfficheurWeb->isVisible());
        page.barreEditeurHtml->popupMenuAfficheurWeb->hide();
        QCOMPARE(page.barreEditeurHtml->cbSelectFont->itemText(0), QStringLiteral("Default font "));
        QCOMPARE(page.barreEditeurHtml->bpGras->toolTip(), QStringLiteral("Bold"));
    }

    // At the window's smallest size the toolbar cuts no button's text: the buttons that do not fit
    // are offered, in their order, by the bar's extension menu, whose entries run as the buttons.
    void barreEtroite()
    {
        auto test = Preparer();
        QVERIFY2(test->Erreur().isEmpty(), qPrintable(test->Erreur()));
        TfPageMessage& page = test->page();
        QVERIFY(test->Ouvrir(3));
        TfApplication& fenetre = test->fenetre();
        fenetre.resize(fenetre.minimumSize());
        BarreEditeurHtml& barre = *page.barreEditeurHtml;
        auto* extension = barre.findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
        QVERIFY(extension);
        QTRY_VERIFY(extension->isVisible());
        QList<QAction*> horsDeLaBarre;
        for (QToolButton* bouton : barre.findChildren<QToolButton*>()) {
            if (bouton == extension)
                continue;
            if (bouton->isVisible())
                QVERIFY2(bouton->width() >= bouton->sizeHint().width(), qPrintable(bouton->text()));
            else
                horsDeLaBarre << bouton->defaultAction();
        }
        QVERIFY(horsDeLaBarre.contains(barre.bpUndo->defaultAction()));
        QVERIFY(barre.bpGras->isVisible());
        for (QWidget* controle :
             {static_cast<QWidget*>(barre.cbSelectFont), static_cast<QWidget*>(barre.cbFontSize),
              static_cast<QWidget*>(barre.imgDroiteArrondi)}) {
            QVERIFY(controle->isVisible());
            // A control of a fixed width (the bar's rounded ends) is never squeezed: its size hint,
            // which follows the font, says nothing of it.
            const bool fixe = controle->minimumWidth() == controle->maximumWidth();
            const int voulue = fixe ? controle->minimumWidth() : controle->sizeHint().width();
            QVERIFY2(
                controle->width() >= voulue,
                qPrintable(controle->objectName() +
                           QStringLiteral(": %1 px wide, %2 wanted").arg(controle->width()).arg(voulue)));
            QVERIFY(controle->mapTo(&fenetre, QPoint(controle->width(), 0)).x() <= fenetre.width());
        }

        auto& editeur = *qobject_cast<EditeurHtmlSimple*>(page.afficheurWeb);
        const QString avant = editeur.Zone()->toPlainText();
        editeur.Zone()->setFocus();
        editeur.Zone()->moveCursor(QTextCursor::End);
        QTest::keyClicks(editeur.Zone(), QStringLiteral("Ajout"));
        QVERIFY(editeur.Zone()->toPlainText().endsWith(QStringLiteral("Ajout")));
        // The extension's menu runs its own loop while it shows: what the user sees of it is read,
        // and its entry chosen, from inside that loop.
        QMenu* menu = extension->menu();
        QVERIFY(menu);
        const QString images = QStringLiteral(EMAIL_BINARY_DIR) + QStringLiteral("/screenshots");
        QDir().mkpath(images);
        QAction* annuler = barre.bpUndo->defaultAction();
        bool vu = false;
        QList<QAction*> offertes;
        QTimer::singleShot(0, menu, [&] {
            vu = menu->isVisible();
            offertes = menu->actions();
            fenetre.grab().save(images + QStringLiteral("/message-page-narrow-toolbar.png"));
            menu->grab().save(images + QStringLiteral("/message-page-narrow-toolbar-menu.png"));
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(annuler).center());
            menu->close();
        });
        QTest::mouseClick(extension, Qt::LeftButton);
        QVERIFY(vu);
        QCOMPARE(offertes, horsDeLaBarre);
        QCOMPARE(editeur.Zone()->toPlainText(), avant);
    }

    // Attachments added, changed and deleted through the dialog's text; sizes shown; opening a
    // per-recipient one is left to the preview.
    void piecesJointes()
    {
        auto test = Preparer();
        QVERIFY2(test->Erreur().isEmpty(), qPrintable(test->Erreur()));
        TfPageMessage& page = test->page();
        QVERIFY(test->Ouvrir(3));
        const QString fichier = test->EcrireFichier(QStringLiteral("docs/tarif.pdf"), QByteArray(2048, 'x'));
        QString reponse = fichier;
        page.PiecesJointes().saisirPieceJointe = [&reponse](const QString&) { return reponse; };
        page.PiecesJointes().bpAjoutPieceJointeClick();
        DataSet& pieces = dmProg->tPiecesJointes;
        QCOMPARE(pieces.RecordCount(), 1);
        QCOMPARE(pieces.FieldByName(QStringLiteral("Attachment")).AsString(), fichier);
        QCOMPARE(pieces.FieldByName(QStringLiteral("Taille")).AsString().trimmed(),
                 QStringLiteral("2.00 Ko"));
        const int colonne = static_cast<int>(pieces.FieldNames().indexOf(QStringLiteral("Attachment")));
        QVERIFY(!page.PiecesJointes().dbgPiecesJointes->isColumnHidden(colonne));
        const QAbstractItemModel& modele = *page.PiecesJointes().dbgPiecesJointes->model();
        QCOMPARE(modele.headerData(colonne, Qt::Horizontal).toString(), QStringLiteral("Attached files"));
        QCOMPARE(modele
                     .headerData(static_cast<int>(pieces.FieldNames().indexOf(QStringLiteral("Taille"))),
                                 Qt::Horizontal)
                     .toString(),
                 QStringLiteral("Size"));

        // The ellipsis in the cell changes the attachment through the dialog.
        page.notebookContenu->setCurrentIndex(TfPageMessage::OngletPiecesJointes);
        QTRY_VERIFY(page.PiecesJointes().dbgPiecesJointes->isVisible());
        const QString autre = test->EcrireFichier(QStringLiteral("docs/autre.pdf"), QByteArray(1024, 'y'));
        reponse = autre;
        const QRect cellule = page.PiecesJointes().dbgPiecesJointes->visualRect(modele.index(0, colonne));
        QVERIFY(!cellule.isEmpty());
        QTest::mouseClick(page.PiecesJointes().dbgPiecesJointes->viewport(), Qt::LeftButton, {},
                          DelegueBoutonCellule::RectangleBouton(cellule).center());
        QCOMPARE(pieces.FieldByName(QStringLiteral("Attachment")).AsString(), autre);
        const QString dossierCaptures = qEnvironmentVariable("EMAIL_CAPTURES_DIR");
        if (!dossierCaptures.isEmpty())
            QVERIFY(
                test->fenetre().grab().save(dossierCaptures + QStringLiteral("/message-attachments.png")));

        reponse = test->Chemin(QStringLiteral("docs/[Nom].pdf"));
        page.PiecesJointes().bpModifPieceJointeClick();
        QCOMPARE(pieces.FieldByName(QStringLiteral("Attachment")).AsString(), reponse);
        QCOMPARE(pieces.FieldByName(QStringLiteral("Taille")).AsString(), QStringLiteral("?"));
        test->boite().effacer();
        PiecesJointesMessage::Ouvrir(reponse, false);
        QCOMPARE(test->boite().textes(),
                 QStringList{QStringLiteral("Not visible in this section, refer to the preview section")});

        test->boite().effacer();
        test->boite().repondre(BoiteMessage::Non);
        page.PiecesJointes().bpSupprPieceJointeClick();
        QCOMPARE(pieces.RecordCount(), 1);
        QCOMPARE(
            test->boite().textes(),
            QStringList{QStringLiteral("Do you confirm suppression of attached file\n%1 ?").arg(reponse)});
        test->boite().repondre(BoiteMessage::Oui);
        page.PiecesJointes().bpSupprPieceJointeClick();
        QCOMPARE(pieces.RecordCount(), 0);
        // Deleting from an empty list asks nothing.
        test->boite().effacer();
        page.PiecesJointes().bpSupprPieceJointeClick();
        QVERIFY(test->boite().textes().isEmpty());
    }

    // The attachment dialog's OK while the database refuses the write (the connection made
    // query-only): one box naming the table, the dialog still open with the path typed and selected;
    // the fault removed, OK saves it.
    void pieceJointeEcritureRefusee()
    {
        auto test = Preparer();
        QVERIFY2(test->Erreur().isEmpty(), qPrintable(test->Erreur()));
        TfPageMessage& page = test->page();
        QVERIFY(test->Ouvrir(3));
        const QString fichier = test->EcrireFichier(QStringLiteral("docs/tarif.pdf"), QByteArray(2048, 'x'));
        const auto remettre =
            qScopeGuard([] { sgbd->ExecuterRequete(QStringLiteral("PRAGMA query_only = 0")); });
        test->boite().effacer();
        bool ouvert = false;
        QStringList boites;
        QString texte;
        QString selection;
        bool ferme = false;
        bool expire = false;
        QuandDialogue<TfAjoutPieceJointe>(
            [&](TfAjoutPieceJointe& d) {
                Taper(d.edCheminFichierPieceJointe, fichier);
                auto* boutons = d.findChild<QDialogButtonBox*>();
                QVERIFY(boutons);
                QPushButton* ok = boutons->button(QDialogButtonBox::Ok);
                sgbd->ExecuterRequete(QStringLiteral("PRAGMA query_only = 1"));
                QTest::mouseClick(ok, Qt::LeftButton);
                ouvert = d.isVisible();
                boites = test->boite().textes();
                texte = d.edCheminFichierPieceJointe->text();
                selection = d.edCheminFichierPieceJointe->selectedText();
                CapturerFenetre(d, QStringLiteral("attachment-write-refused"));
                sgbd->ExecuterRequete(QStringLiteral("PRAGMA query_only = 0"));
                test->boite().effacer();
                QTest::mouseClick(ok, Qt::LeftButton);
                ferme = !d.isVisible();
                if (d.isVisible())
                    d.reject();
            },
            &expire);
        CliquerOnglet(*page.notebookContenu, TfPageMessage::OngletPiecesJointes);
        QTRY_VERIFY(page.PiecesJointes().bpAjoutPieceJointe->isVisible());
        QTest::mouseClick(page.PiecesJointes().bpAjoutPieceJointe, Qt::LeftButton);
        QVERIFY(!expire);
        QVERIFY(ouvert);
        QCOMPARE(boites, QStringList{QStringLiteral(
                             "The attached file could not be saved in the table \"Attachments\": "
                             "the database is read-only for this user.\nGive your user the right "
                             "to write the database, then try again.")});
        QCOMPARE(texte, fichier);
        QCOMPARE(selection, fichier);
        QVERIFY(ferme);
        QCOMPARE(test->boite().textes(), QStringList());
        QCOMPARE(test->LireTout(QStringLiteral("select Attachment from Attachments")), QStringList{fichier});
        QCOMPARE(dmProg->tPiecesJointes.CurrentState(), DataSet::State::Browse);
    }

    // The attachment's deletion in a real box: Enter right after the click keeps the attachment.
    void suppressionPieceJointeEntree()
    {
        auto test = Preparer();
        QVERIFY2(test->Erreur().isEmpty(), qPrintable(test->Erreur()));
        TfPageMessage& page = test->page();
        QVERIFY(test->Ouvrir(3));
        const QString fichier = test->EcrireFichier(QStringLiteral("docs/tarif.pdf"), QByteArray(2048, 'x'));
        page.PiecesJointes().saisirPieceJointe = [&fichier](const QString&) { return fichier; };
        page.PiecesJointes().bpAjoutPieceJointeClick();
        const QStringList avant = test->LireTout(QStringLiteral("select Attachment from Attachments"));
        QCOMPARE(avant, QStringList{fichier});
        CliquerOnglet(*page.notebookContenu, TfPageMessage::OngletPiecesJointes);
        QTRY_VERIFY(page.PiecesJointes().bpSupprPieceJointe->isVisible());
        BoiteMessage::installer(std::make_unique<BoiteMessageGui>());
        QuestionVue vue;
        EntreeSurQuestion(&vue);
        QTest::mouseClick(page.PiecesJointes().bpSupprPieceJointe, Qt::LeftButton, {},
                          page.PiecesJointes().bpSupprPieceJointe->rect().center());
        QVERIFY(!vue.expire);
        QCOMPARE(vue.texte, QStringLiteral("Do you confirm suppression of attached file\n%1 ?").arg(fichier));
        QCOMPARE(vue.defaut, QStringLiteral("No"));
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(test->LireTout(QStringLiteral("select Attachment from Attachments")), avant);
        QCOMPARE(dmProg->tPiecesJointes.RecordCount(), 1);
    }
};

QTEST_MAIN(tst_TfPageMessage)
#include "tst_TfPageMessage.moc"
