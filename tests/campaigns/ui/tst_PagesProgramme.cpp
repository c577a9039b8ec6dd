// ctest-labels: gui webengine
// The program's window as the user moves between its messages and its boxes: the preview page's
// recipient grid shows the open message's recipients at every opening, also after another message
// was opened; after a real box closed with Enter the keys are back in the tracking history.

#include "campaigns/ui/TfPageSuivi.h"
#include "campaigns/ui/TfRapport.h"
#include "core/BaseRegistreAppli.h"
#include "core/BoiteMessageScriptee.h"
#include "core/VarGlob.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "database/dataset/DataSet.h"
#include "messages/ui/ApercuPageMessage.h"
#include "messages/ui/TfSelectDossierMessage.h"
#include "shell/BoiteMessageGui.h"
#include "shell/EmplacementImage.h"
#include "shell/TfApplication.h"
#include "shell/support/ActionsFenetre.h"
#include "shell/support/CadreTest.h"
#include "shell/support/PiloteDialogue.h"
#include "support/PageMessageTest.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMessageBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

// A key as the user presses it: the window is in front, and the key goes to the widget that has
// the focus there.
void Appuyer(QWidget& fenetre, Qt::Key touche)
{
    QVERIFY2(QTest::qWaitFor([&fenetre] { return QApplication::activeWindow() == &fenetre; }, 10000),
             QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none");
    QWidget* cible = QApplication::focusWidget();
    QVERIFY(cible && cible->window() == &fenetre);
    QTest::keyClick(cible, touche);
}

// The grid's shown column titled "Email address" (-1: none).
int ColonneEmail(const QTableView& grille)
{
    const QAbstractItemModel* modele = grille.model();
    for (int c = 0; modele && c < modele->columnCount(); ++c)
        if (!grille.isColumnHidden(c) &&
            modele->headerData(c, Qt::Horizontal).toString() == QLatin1String("Email address"))
            return c;
    return -1;
}

// The addresses the grid shows, from its top, in its "Email address" column.
QStringList AdressesVues(const QTableView& grille)
{
    const QAbstractItemModel* modele = grille.model();
    const int email = ColonneEmail(grille);
    if (email < 0 || grille.horizontalHeader()->isHidden())
        return {QStringLiteral("(no Email address column)")};
    QStringList adresses;
    for (int r = 0; r < modele->rowCount(); ++r) {
        const QModelIndex cellule = modele->index(r, email);
        if (!grille.viewport()->rect().intersects(grille.visualRect(cellule)))
            break;
        adresses << cellule.data().toString();
    }
    return adresses;
}

const QStringList AdressesMessage1 = {QStringLiteral("ana@shop.test"), QStringLiteral("bob@shop.test"),
                                      QStringLiteral("carl@shop.test")};
const QStringList AdressesMessage2 = {QStringLiteral("dora@news.test"), QStringLiteral("eve@news.test")};

} // namespace

class tst_PagesProgramme : public QObject
{
    Q_OBJECT

    std::unique_ptr<PageMessageTest> m_programme;

    TfApplication& Fenetre() { return m_programme->fenetre(); }

    void Destinataires(int message, const QStringList& adresses)
    {
        dmProg->SynchroniserTableDestinataires(message, dmProg->sqlConnectionTachePrincipale, false);
        for (int i = 0; i < adresses.size(); ++i)
            m_programme->Executer(QStringLiteral("insert into Destinataires%1 ([Indice Auto],[Indice "
                                                 "Message],Email) values (%2,%1,'%3')")
                                      .arg(message)
                                      .arg(i + 1)
                                      .arg(adresses.at(i)));
    }

    // Opens the message through the frame's folder button and the chooser, as the user does.
    void OuvrirParLeChoix(int message)
    {
        bool vu = false;
        bool expire = false;
        QuandDialogue<TfSelectDossierMessage>(
            [&](TfSelectDossierMessage& choix) {
                vu = true;
                QTreeWidget& arbre = *choix.treeViewDossiersMessages;
                const auto trouves =
                    arbre.findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive);
                QTreeWidgetItem* noeud = nullptr;
                for (QTreeWidgetItem* n : trouves)
                    if (n->parent() && n->parent()->parent() && n->data(0, Qt::UserRole).toInt() == message)
                        noeud = n;
                QVERIFY(noeud);
                // The folder clicked and opened with the Right key, then the message clicked and chosen.
                QTreeWidgetItem* dossier = noeud->parent();
                QTest::mouseClick(arbre.viewport(), Qt::LeftButton, {},
                                  arbre.visualItemRect(dossier).center());
                QCOMPARE(arbre.currentItem(), dossier);
                if (!dossier->isExpanded())
                    QTest::keyClick(&arbre, Qt::Key_Right);
                QTRY_VERIFY(dossier->isExpanded());
                QTest::mouseClick(arbre.viewport(), Qt::LeftButton, {}, arbre.visualItemRect(noeud).center());
                QCOMPARE(arbre.currentItem(), noeud);
                CliquerImage(choix.bpSelectionMessage);
            },
            &expire, 30000);
        CliquerImage(ControleCadre<EmplacementImage>(Fenetre(), "bpDossier"));
        QVERIFY(vu && !expire);
        QTRY_COMPARE(varGlob().IndiceMessage, message);
    }

    // The preview page shown by a click on its tab, from another tab.
    void CliquerApercu()
    {
        AllerALaPage(Fenetre(), TfApplication::PageMessage);
        TfPageMessage& page = m_programme->page();
        QTabWidget& onglets = *page.notebookContenu;
        CliquerOnglet(onglets, TfPageMessage::OngletParametres);
        QTRY_COMPARE(onglets.currentIndex(), int(TfPageMessage::OngletParametres));
        CliquerOnglet(onglets, TfPageMessage::OngletApercu);
        QTRY_COMPARE(onglets.currentIndex(), int(TfPageMessage::OngletApercu));
    }

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { m_programme.reset(); }
    void grilleApercuSuitLeMessage();
    void toucheApresBoite();
};

void tst_PagesProgramme::initTestCase()
{
    m_programme = std::make_unique<PageMessageTest>(QByteArray(), PageMessageTest::Fenetre::Programme);
    QVERIFY2(m_programme->Erreur().isEmpty(), qPrintable(m_programme->Erreur()));
    m_programme->AjouterDossier(1, QStringLiteral("Spring"));
    m_programme->AjouterDossier(2, QStringLiteral("Summer"));
    for (int message : {1, 2}) {
        const QString html = m_programme->EcrireFichier(QStringLiteral("messages/msg%1.html").arg(message),
                                                        "<html><body><p>Hello [Email]</p></body></html>");
        m_programme->AjouterMessage(message, message, QStringLiteral("Message %1").arg(message), html,
                                    QString(), true, false);
    }
    m_programme->Executer(QStringLiteral("update Parametres set Smtp='127.0.0.1', [Email CVL]='box@ex.fr'"));
    // Two sent campaigns without failures or unsubscriptions, for the history and its reports.
    for (int suivi : {5, 6})
        m_programme->Executer(
            QStringLiteral(
                "insert into Ent_Suivis ([Indice Suivi],[Indice Message],[Indice Dossier],Poste,Status,[Nb "
                "Destinataires],ExcludedEmails,[Nb Sent],[Nb Err],[Nb Email Invalid],[Nb Read],NbLiensClic,"
                "[Nb Desabonnement],Test) values (%1,1,1,'alice',10,3,0,3,0,0,1,0,0,%2)")
                .arg(suivi)
                .arg(m_programme->base().FormaterBooleenSQL(false)));
    EcrireEntierRegistre(QStringLiteral("IdMsg"), 1);
    QVERIFY(m_programme->Demarrer());
    QVERIFY(QTest::qWaitForWindowExposed(&Fenetre()));
    QCOMPARE(varGlob().IndiceMessage, 1);
    Destinataires(1, AdressesMessage1);
    Destinataires(2, AdressesMessage2);
    if (dmProg->tDestinataires.Active())
        dmProg->tDestinataires.Refresh();
    const QString rapports = TfRapport::CheminDossierRapports();
    QDir().mkpath(rapports);
    for (const QString& nom :
         QDir(QStringLiteral(EMAIL_SOURCE_DIR "/resources/reports")).entryList(QDir::Files))
        QFile::copy(QStringLiteral(EMAIL_SOURCE_DIR "/resources/reports/") + nom, rapports + nom);
}

// "Msg view" clicked: its grid shows the open message's addresses; another message opened, then
// the first again: each time the grid shows that message's.
void tst_PagesProgramme::grilleApercuSuitLeMessage()
{
    TfPageMessage& page = m_programme->page();
    QTableView& grille = *page.findChild<QTableView*>(QStringLiteral("dbgApercuHTML"));
    CliquerApercu();
    QTRY_COMPARE(AdressesVues(grille), AdressesMessage1);
    CapturerFenetre(Fenetre(), QStringLiteral("pages-preview-grid-1"));
    CliquerApercu();
    QTRY_COMPARE(AdressesVues(grille), AdressesMessage1);

    OuvrirParLeChoix(2);
    CliquerApercu();
    QTRY_COMPARE(AdressesVues(grille), AdressesMessage2);
    QTRY_COMPARE(page.Apercu().textRecepteur->text(), AdressesMessage2.first());
    // The recipient previewed is the grid's current row before any click.
    QTRY_COMPARE(grille.currentIndex().row(), 0);
    CapturerFenetre(Fenetre(), QStringLiteral("pages-preview-grid-2"));

    OuvrirParLeChoix(1);
    CliquerApercu();
    QTRY_COMPARE(AdressesVues(grille), AdressesMessage1);
    // A row clicked is the recipient previewed.
    QTest::mouseClick(grille.viewport(), Qt::LeftButton, {},
                      grille.visualRect(grille.model()->index(1, ColonneEmail(grille))).center());
    QTRY_COMPARE(page.Apercu().textRecepteur->text(), AdressesMessage1.at(1));
}

// The report chooser's refusal in a real box, closed with Enter: the history has the keys again
// and Down moves to the next campaign, each time.
void tst_PagesProgramme::toucheApresBoite()
{
    // Real boxes from here on (the scripted one answers without a window).
    BoiteMessage::installer(std::make_unique<BoiteMessageGui>());
    AllerALaPage(Fenetre(), TfApplication::PageSuivi);
    auto* suivi = static_cast<TfPageSuivi*>(Fenetre().Page(TfApplication::PageSuivi));
    QTableView& historique = *suivi->dbgSuivis;
    QTRY_VERIFY(historique.model() && historique.model()->rowCount() == 2);
    for (int essai = 0; essai < 2; ++essai) {
        QTest::mouseClick(historique.viewport(), Qt::LeftButton, {},
                          historique.visualRect(historique.model()->index(0, 0)).center());
        QCOMPARE(historique.currentIndex().row(), 0);
        QString refus;
        bool expire = false;
        QuandDialogue<TfRapport>(
            [&](TfRapport& choix) {
                const QString rapport = QStringLiteral("3. Failure and unsubscriptions");
                ChoisirDansListe(choix.cbSelectRapport, choix.cbSelectRapport->findText(rapport));
                QuandDialogue<QMessageBox>(
                    [&](QMessageBox& boite) {
                        refus = boite.text();
                        Appuyer(boite, Qt::Key_Return);
                    },
                    &expire, 30000);
                CliquerImage(choix.bpOK);
            },
            &expire, 30000);
        CliquerImage(suivi->bpReport);
        QVERIFY(!expire);
        QCOMPARE(refus, QStringLiteral("No error or unsubscription on this campaign"));
        QTRY_VERIFY(!QApplication::activeModalWidget());
        Appuyer(Fenetre(), Qt::Key_Down);
        QVERIFY(historique.hasFocus());
        QCOMPARE(historique.currentIndex().row(), 1);
    }
}

QTEST_MAIN(tst_PagesProgramme)
#include "tst_PagesProgramme.moc"
