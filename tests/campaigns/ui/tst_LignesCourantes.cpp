// ctest-labels: gui webengine
// Every grid of the program that lists rows has a current row before any click, and the buttons
// that act on the current row act on it at the first press: the history, the queue and a
// campaign's detail, the recipient lists, the message's attachments and their preview, the import
// wizard's mappings and filter rules.

#include "campaigns/ui/TfPageSuivi.h"
#include "core/BaseRegistreAppli.h"
#include "core/BoiteMessageScriptee.h"
#include "core/VarGlob.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "database/dataset/DataSet.h"
#include "recipients/ui/TfImportTable.h"
#include "recipients/ui/TfPageDestinataires.h"
#include "shell/EmplacementImage.h"
#include "shell/TfApplication.h"
#include "shell/support/ActionsFenetre.h"
#include "shell/support/CadreTest.h"
#include "shell/support/PiloteDialogue.h"
#include "support/PageMessageTest.h"
#include "support/PiloteImport.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QUrl>

#include <memory>

namespace {

// The files the desktop was asked to open.
class Bureau : public QObject
{
    Q_OBJECT

public:
    Bureau() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "ouvrir"); }
    ~Bureau() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> ouverts;

public Q_SLOTS:
    void ouvrir(const QUrl& url) { ouverts << url; }
};

// What a dialog shows: its title and the texts of its labels, edits and lists.
QStringList Textes(const QWidget& dialogue)
{
    QStringList textes{dialogue.windowTitle()};
    for (const QLabel* l : dialogue.findChildren<QLabel*>())
        textes << l->text();
    for (const QLineEdit* e : dialogue.findChildren<QLineEdit*>())
        textes << e->text();
    for (const QComboBox* c : dialogue.findChildren<QComboBox*>())
        textes << c->currentText();
    return textes;
}

// The grids of the widget that list rows and have none current.
QStringList GrillesSansLigne(const QWidget& fenetre)
{
    QStringList noms;
    for (const QTableView* grille : fenetre.findChildren<QTableView*>())
        if (grille->isVisible() && grille->model() && grille->model()->rowCount() > 0 &&
            !grille->currentIndex().isValid())
            noms << grille->objectName();
    return noms;
}

// Shows the tab that holds the widget, as the user does: a click on it.
void MontrerOnglet(QWidget& controle)
{
    for (QWidget* w = &controle; w && w->parentWidget(); w = w->parentWidget())
        if (auto* onglets = qobject_cast<QTabWidget*>(w->parentWidget()->parentWidget());
            onglets && onglets->indexOf(w) >= 0) {
            MontrerOnglet(*onglets);
            if (onglets->currentWidget() != w)
                CliquerOnglet(*onglets, onglets->indexOf(w));
            return;
        }
}

// Presses the control as the user does: the image button of an image slot, else the push button.
void Presser(QWidget* controle)
{
    QVERIFY(controle);
    if (auto* image = qobject_cast<EmplacementImage*>(controle)) {
        CliquerImage(image);
        return;
    }
    QVERIFY2(controle->isVisible() && controle->isEnabled(), qPrintable(controle->objectName()));
    QTest::mouseClick(controle, Qt::LeftButton, {}, controle->rect().center());
}

} // namespace

class tst_LignesCourantes : public QObject
{
    Q_OBJECT

    std::unique_ptr<PageMessageTest> m_programme;

    TfApplication& Fenetre() { return m_programme->fenetre(); }

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void grilles_data();
    void grilles();
    void assistantImport_data();
    void assistantImport();
};

void tst_LignesCourantes::initTestCase()
{
    m_programme = std::make_unique<PageMessageTest>(QByteArray(), PageMessageTest::Fenetre::Programme);
    QVERIFY2(m_programme->Erreur().isEmpty(), qPrintable(m_programme->Erreur()));
    const QString html = m_programme->EcrireFichier(QStringLiteral("messages/welcome.html"),
                                                    "<html><body><p>Hello [Email]</p></body></html>");
    m_programme->AjouterDossier(1, QStringLiteral("Spring"));
    m_programme->AjouterMessage(1, 1, QStringLiteral("Welcome"), html, QString(), true, false);
    SGBD& base = m_programme->base();
    // Two attachments; the first one each recipient's own, named by a merge tag.
    for (const QString& adresse : {QStringLiteral("ana@shop.test"), QStringLiteral("bob@shop.test")})
        m_programme->EcrireFichier(QStringLiteral("docs/%1.pdf").arg(adresse), QByteArray(200, 'x'));
    const QString terms = m_programme->EcrireFichier(QStringLiteral("docs/terms.pdf"), QByteArray(10, 'x'));
    for (const QString& piece : {m_programme->Chemin(QStringLiteral("docs/[Email].pdf")), terms})
        m_programme->Executer(
            QStringLiteral("insert into Attachments ([Indice Message], Attachment) values (1, %1)")
                .arg(base.FormaterTexteSQL(piece)));
    // Campaigns of this station: two ended, newest first in the history, and two queued.
    const auto campagne = [&](int indice, int status, const QString& date, const QString& nom) {
        m_programme->Executer(
            QStringLiteral("insert into Messages ([Indice Message],[Indice Dossier],Message,Deleted) "
                           "values (%1,1,%2,%3)")
                .arg(indice)
                .arg(base.FormaterTexteSQL(nom), base.FormaterBooleenSQL(false)));
        m_programme->Executer(
            QStringLiteral("insert into Ent_Suivis ([Indice Suivi],[Indice Message],[Indice Dossier],Poste,"
                           "Status,[Date Heure],[Nb Destinataires],ExcludedEmails,[Nb Sent],Test) values "
                           "(%1,%1,1,'alice',%2,'%3',2,0,2,%4)")
                .arg(indice)
                .arg(status)
                .arg(date, base.FormaterBooleenSQL(false)));
    };
    campagne(11, 10, QStringLiteral("2026-03-10 09:00:00"), QStringLiteral("Beta"));
    campagne(12, 10, QStringLiteral("2026-03-11 09:00:00"), QStringLiteral("Gamma"));
    campagne(13, 1, QStringLiteral("2026-03-12 09:00:00"), QStringLiteral("Queued late"));
    campagne(14, 1, QStringLiteral("2026-03-13 09:00:00"), QStringLiteral("Queued last"));
    for (const QString& adresse : {QStringLiteral("zoe@shop.test"), QStringLiteral("abe@shop.test")})
        m_programme->Executer(
            QStringLiteral("insert into Det_Suivis ([Indice Suivi],[Indice Email],Email,Status) values "
                           "(12,%1,'%2',0)")
                .arg(adresse.front() == u'z' ? 1 : 2)
                .arg(adresse));
    for (const char* adresse : {"bounced@shop.test", "gone@shop.test"})
        m_programme->Executer(
            QStringLiteral("insert into HardBounces (Email) values ('%1')").arg(QLatin1String(adresse)));
    EcrireEntierRegistre(QStringLiteral("IdMsg"), 1);
    QVERIFY(m_programme->Demarrer());
    QVERIFY(QTest::qWaitForWindowExposed(&Fenetre()));
    QCOMPARE(varGlob().IndiceMessage, 1);
    dmProg->SynchroniserTableDestinataires(1, dmProg->sqlConnectionTachePrincipale, false);
    int cle = 0;
    for (const char* adresse : {"ana@shop.test", "bob@shop.test", "cy@shop.test"})
        m_programme->Executer(
            QStringLiteral(
                "insert into Destinataires1 ([Indice Auto],[Indice Message],Email) values (%1,1,'%2')")
                .arg(++cle)
                .arg(QLatin1String(adresse)));
    if (dmProg->tDestinataires.Active())
        dmProg->tDestinataires.Refresh();
}

void tst_LignesCourantes::cleanupTestCase()
{
    m_programme.reset();
}

void tst_LignesCourantes::grilles_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("grille");
    QTest::addColumn<QString>("bouton");
    QTest::addColumn<bool>("dialogue"); // the button opens a dialog, read and closed
    QTest::addColumn<bool>("question"); // the button asks a question, answered No
    QTest::addColumn<int>("clic");      // the row the user clicks before the press; -1: none
    // Shown by the dialog or the question, the file the desktop opens, or "row N": the grid's
    // current row after the press.
    QTest::addColumn<QString>("attendu");
    const int suivi = TfApplication::PageSuivi;
    const int envoi = TfApplication::PageEnvoi;
    const int destinataires = TfApplication::PageDestinataires;
    const int message = TfApplication::PageMessage;
    QTest::newRow("history, Detail") << suivi << "dbgSuivis"
                                     << "bpDetail" << true << false << -1 << "Gamma";
    QTest::newRow("history, Export") << suivi << "dbgSuivis"
                                     << "bpExport" << true << false << -1 << "Gamma";
    QTest::newRow("history, Copy") << suivi << "dbgSuivis"
                                   << "bpCopier" << true << false << -1 << "Gamma";
    QTest::newRow("history, Next") << suivi << "dbgSuivis"
                                   << "bpSuivantSuiviAEnvoyer" << false << false << -1 << "row 1";
    QTest::newRow("queue, Cancel") << envoi << "dbgSuivi"
                                   << "bpAnnulerEmailing" << false << true << -1
                                   << "Do you confirm suppression of Emailing ? \"Queued last\" ?";
    QTest::newRow("recipients, Change")
        << destinataires << "dbgDestinataires"
        << "bpModificationDestinataire" << true << false << -1 << "ana@shop.test";
    QTest::newRow("bounces, Change") << destinataires << "dbgHardBounces"
                                     << "bpModificationBounce" << true << false << -1 << "bounced@shop.test";
    QTest::newRow("attachments, Remove")
        << message << "dbgPiecesJointes"
        << "bpSupprPieceJointe" << false << true << -1
        << "Do you confirm suppression of attached file\n" +
               m_programme->Chemin(QStringLiteral("docs/[Email].pdf")) + " ?";
    // The row the user clicks is the one removed, not the dataset's first.
    QTest::newRow("attachments, a row clicked, Remove")
        << message << "dbgPiecesJointes"
        << "bpSupprPieceJointe" << false << true << 1
        << "Do you confirm suppression of attached file\n" +
               m_programme->Chemin(QStringLiteral("docs/terms.pdf")) + " ?";
    QTest::newRow("attachments preview, View")
        << message << "gridPiecesJointes"
        << "bpApercu3" << false << false << -1
        << m_programme->Chemin(QStringLiteral("docs/ana@shop.test.pdf"));
}

// Each grid as the program opens it: a current row before any click, and the button acting on
// it at the first press.
void tst_LignesCourantes::grilles()
{
    QFETCH(int, page);
    QFETCH(QString, grille);
    QFETCH(QString, bouton);
    QFETCH(bool, dialogue);
    QFETCH(bool, question);
    QFETCH(int, clic);
    QFETCH(QString, attendu);
    AllerALaPage(Fenetre(), page);
    QWidget* ecran = Fenetre().Page(page);
    if (page == TfApplication::PageMessage && grille == QLatin1String("gridPiecesJointes"))
        CliquerOnglet(*m_programme->page().notebookContenu, TfPageMessage::OngletApercu);
    auto* vue = ecran->findChild<QTableView*>(grille);
    QVERIFY(vue);
    MontrerOnglet(*vue);
    QTRY_VERIFY(vue->isVisible() && vue->model() && vue->model()->rowCount() > 1);
    QVERIFY2(vue->currentIndex().isValid(), "no current row before a click");
    QCOMPARE(vue->currentIndex().row(), 0);
    if (clic >= 0) {
        int colonne = 0;
        while (vue->isColumnHidden(colonne))
            ++colonne;
        const QRect cellule = vue->visualRect(vue->model()->index(clic, colonne));
        QTest::mouseClick(vue->viewport(), Qt::LeftButton, {}, cellule.center());
        QCOMPARE(vue->currentIndex().row(), clic);
    }
    CapturerFenetre(Fenetre(),
                    QStringLiteral("current-row-") +
                        QString::fromLatin1(QTest::currentDataTag()).replace(", ", "-").replace(' ', '-'));
    Bureau bureau;
    BoiteMessageScriptee& boite = m_programme->boite();
    boite.effacer();
    if (question)
        boite.repondre(BoiteMessage::Non);
    QStringList vus;
    QStringList sansLigne;
    bool vu = false;
    bool expire = false;
    if (dialogue)
        QuandDialogue<QDialog>(
            [&](QDialog& d) {
                vu = true;
                vus = Textes(d);
                sansLigne = GrillesSansLigne(d);
                d.reject();
            },
            &expire, 30000);
    Presser(ecran->findChild<QWidget*>(bouton));
    QVERIFY(!expire);
    QCOMPARE(vu, dialogue);
    QCOMPARE(sansLigne, QStringList());
    vus << boite.textes() << QStringLiteral("row %1").arg(vue->currentIndex().row());
    for (const QUrl& url : std::as_const(bureau.ouverts))
        vus << url.toLocalFile();
    QVERIFY2(vus.contains(attendu), qPrintable(vus.join(QLatin1String(" | "))));
    boite.effacer();
    // The questions were answered No, the dialogs closed: no attachment removed. (A cancel goes to
    // the sending client, running beside, as a demand it takes away as it reads it, and the queue is
    // the client's to change: the sending page's own suite checks that No posts none.)
    QCOMPARE(m_programme->base().CompterLignesRequete(QStringLiteral("select Attachment from Attachments")),
             2);
}

void tst_LignesCourantes::assistantImport_data()
{
    QTest::addColumn<QString>("grille");
    QTest::addColumn<QString>("bouton");
    QTest::newRow("mappings, Remove") << "dbgFormatImports"
                                      << "bpSupp";
    QTest::newRow("filter rules, Change") << "dbgFiltrageImport"
                                          << "bpModifierFiltrage";
}

// The import wizard's grids: three mappings listed, Remove takes the current one away at once;
// a rule just added, Change opens on it at once.
void tst_LignesCourantes::assistantImport()
{
    QFETCH(QString, grille);
    QFETCH(QString, bouton);
    const bool correspondances = grille == QLatin1String("dbgFormatImports");
    const QString csv = m_programme->EcrireFichier(QStringLiteral("import/people.csv"),
                                                   "Email;Prenom;Nom\r\nann@shop.test;Ann;Lee\r\n");
    AllerALaPage(Fenetre(), TfApplication::PageDestinataires);
    auto* page = static_cast<TfPageDestinataires*>(Fenetre().Page(TfApplication::PageDestinataires));
    QStringList avant;
    QStringList apres;
    int courante = -1;
    QStringList regle;
    bool vu = false;
    bool expire = false;
    QuandDialogue<TfImportTable>(
        [&](TfImportTable& assistant) {
            vu = true;
            if (correspondances) {
                AllerALaCorrespondance(assistant, csv);
            } else {
                auto* types = assistant.findChild<QComboBox*>(QStringLiteral("cbSelectTypeSGBD"));
                ChoisirDansListe(types, types->findText(QStringLiteral("TEXT-CSV")));
                Taper(assistant.findChild<QLineEdit*>(QStringLiteral("edNomSGBD")), csv);
                for (const char* suivant : {"bpSuivantPH1", "bpSuivantPH2"})
                    Presser(assistant.findChild<QPushButton*>(QLatin1String(suivant)));
            }
            auto* table = assistant.findChild<QTableWidget*>(grille);
            QVERIFY(table);
            const auto lignes = [table] {
                QStringList textes;
                for (int l = 0; l < table->rowCount(); ++l)
                    textes << table->item(l, 0)->text();
                return textes;
            };
            if (correspondances) {
                for (const char* source : {"Email", "Prenom", "Nom"})
                    MapperParDialogue(assistant, QLatin1String(source),
                                      source[0] == 'E' ? "rbImportChamp" : "rbImportNouveauChamp");
            } else {
                AjouterRegleParDialogue(assistant, QStringLiteral("Email"), QStringLiteral("Contain"),
                                        QStringLiteral("shop"));
            }
            QTRY_VERIFY(table->isVisible());
            avant = lignes();
            courante = table->currentRow();
            CapturerFenetre(assistant, QStringLiteral("current-row-wizard-") + grille);
            if (!correspondances)
                QuandDialogue<QDialog>(
                    [&](QDialog& d) {
                        regle = Textes(d);
                        d.reject();
                    },
                    &expire);
            Presser(assistant.findChild<QPushButton*>(bouton));
            apres = lignes();
            assistant.reject();
        },
        &expire, 60000);
    auto* importer = page->findChild<EmplacementImage*>(QStringLiteral("bpImportTable"));
    QVERIFY(importer);
    MontrerOnglet(*importer);
    CliquerImage(importer);
    QVERIFY(vu);
    QVERIFY(!expire);
    QCOMPARE(courante, 0);
    if (correspondances) {
        QCOMPARE(avant.size(), 3);
        QCOMPARE(apres, avant.mid(1));
    } else {
        QCOMPARE(avant, QStringList{QStringLiteral("Email")});
        QVERIFY2(regle.contains(QStringLiteral("Email")) && regle.contains(QStringLiteral("shop")),
                 qPrintable(regle.join(QLatin1String(" | "))));
    }
}

QTEST_MAIN(tst_LignesCourantes)
#include "tst_LignesCourantes.moc"
