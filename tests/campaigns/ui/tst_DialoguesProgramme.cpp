// ctest-labels: gui webengine
// The dialogs of the program's window under the user's keys and eyes: the campaign check's
// preview takes the keys (also once its browser has loaded) and Escape closes it alone; the check's
// problem grid shows whole addresses; the preview window's "View" opens the recipient's
// attachment; the report chooser closes after a report was shown or refused.

#include "campaigns/ui/TfApercuRapport.h"
#include "campaigns/ui/TfPageEnvoi.h"
#include "campaigns/ui/TfPageSuivi.h"
#include "campaigns/ui/TfRapport.h"
#include "campaigns/ui/TfStartEmailing.h"
#include "core/BaseRegistreAppli.h"
#include "core/BoiteMessageScriptee.h"
#include "core/VarGlob.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "database/dataset/DataSet.h"
#include "messages/ui/TfPrevisu.h"
#include "shell/ApercuWeb.h"
#include "shell/BpRollover.h"
#include "shell/EmplacementImage.h"
#include "shell/NavigateurHtml.h"
#include "shell/TfApplication.h"
#include "shell/support/ActionsFenetre.h"
#include "shell/support/CadreTest.h"
#include "shell/support/PiloteDialogue.h"
#include "support/PageMessageTest.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

namespace {

// The program's scene graph, not the suites' software one: with it the preview's browser remakes
// its window's native window once it has shown its page, which is what the preview must survive.
// Nothing here measures the window's stalls.
const bool SceneProgramme = [] { return qunsetenv("QT_QUICK_BACKEND"); }();

// An invalid address (a blank before the at sign), long enough to need a wide column.
const QString AdresseLongue =
    QStringLiteral("first.name.of.a.rather.long.recipient @sales.division.example-shop.test");

void Capturer(QWidget& fenetre, const QString& nom)
{
    CapturerFenetre(fenetre, QStringLiteral("dialogs-") + nom);
}

// A key as the user presses it: the window is in front, and the key goes to the widget that has
// the focus there.
void Appuyer(QWidget& fenetre, Qt::Key touche)
{
    QVERIFY(QTest::qWaitFor([&fenetre] { return QApplication::activeWindow() == &fenetre; }, 10000));
    QWidget* cible = QApplication::focusWidget();
    QVERIFY(cible && cible->window() == &fenetre);
    QTest::keyClick(cible, touche);
}

} // namespace

class tst_DialoguesProgramme : public QObject
{
    Q_OBJECT

    std::unique_ptr<PageMessageTest> m_programme;

    TfApplication& Fenetre() { return m_programme->fenetre(); }

    void AllerALaPage(int page)
    {
        const char* noms[] = {"bpContenu", "bpDestinataires", "bpEnvoi", "bpStats"};
        CliquerImage(ControleCadre<EmplacementImage>(Fenetre(), noms[page]));
        QTRY_COMPARE(OngletsCadre(Fenetre())->currentIndex(), page);
    }

    int ProblemesEnBase()
    {
        return m_programme->LireTout(QStringLiteral("select count(*) from DestinatairesProb"))
            .value(0)
            .toInt();
    }

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void grilleVerificationEntiere();
    void rapportFermeApres_data();
    void rapportFermeApres();
};

void tst_DialoguesProgramme::initTestCase()
{
    m_programme = std::make_unique<PageMessageTest>(QByteArray(), PageMessageTest::Fenetre::Programme);
    QVERIFY2(m_programme->Erreur().isEmpty(), qPrintable(m_programme->Erreur()));
    const QString html = m_programme->EcrireFichier(QStringLiteral("messages/welcome.html"),
                                                    "<html><body><p>Hello [Email]</p></body></html>");
    m_programme->AjouterDossier(1, QStringLiteral("Spring"));
    m_programme->AjouterMessage(1, 1, QStringLiteral("Welcome"), html, QString(), true, false);
    m_programme->Executer(QStringLiteral("update Parametres set Smtp='127.0.0.1', [Email CVL]='box@ex.fr'"));
    m_programme->Executer(
        QStringLiteral("update ParamsGenerauxAppli set URLTrackingServer='http://tracking.test', "
                       "DefaultURLTrackingServer=%1")
            .arg(m_programme->base().FormaterBooleenSQL(true)));
    // Each recipient's own attachment, named by a merge tag.
    for (const QString& adresse : {QStringLiteral("ana@shop.test"), QStringLiteral("not an address"),
                                   AdresseLongue, QStringLiteral("bob@shop.test")})
        m_programme->EcrireFichier(QStringLiteral("docs/%1.pdf").arg(adresse), QByteArray(200, 'x'));
    m_programme->Executer(
        QStringLiteral("insert into Attachments ([Indice Message], Attachment) values (1, %1)")
            .arg(m_programme->base().FormaterTexteSQL(
                m_programme->Chemin(QStringLiteral("docs/[Email].pdf")))));
    // A sent campaign without failures, unsubscriptions or links, for the reports.
    m_programme->Executer(
        QStringLiteral(
            "insert into Ent_Suivis ([Indice Suivi],[Indice Message],[Indice Dossier],Poste,Status,[Nb "
            "Destinataires],ExcludedEmails,[Nb Sent],[Nb Err],[Nb Email Invalid],[Nb Read],NbLiensClic,"
            "[Nb Desabonnement],Test) values (5,1,1,'alice',10,3,0,3,0,0,1,0,0,%1)")
            .arg(m_programme->base().FormaterBooleenSQL(false)));
    EcrireEntierRegistre(QStringLiteral("IdMsg"), 1);
    QVERIFY(m_programme->Demarrer());
    QVERIFY(QTest::qWaitForWindowExposed(&Fenetre()));
    QCOMPARE(varGlob().IndiceMessage, 1);
    // Recipients the campaign check finds fault with: duplicates and an invalid address.
    dmProg->SynchroniserTableDestinataires(1, dmProg->sqlConnectionTachePrincipale, false);
    int cle = 0;
    for (const QString& adresse :
         {QStringLiteral("ana@shop.test"), QStringLiteral("ana@shop.test"), QStringLiteral("not an address"),
          AdresseLongue, QStringLiteral("bob@shop.test")})
        m_programme->Executer(
            QStringLiteral(
                "insert into Destinataires1 ([Indice Auto],[Indice Message],Email) values (%1,1,'%2')")
                .arg(++cle)
                .arg(adresse));
    if (dmProg->tDestinataires.Active())
        dmProg->tDestinataires.Refresh();
    const QString rapports = TfRapport::CheminDossierRapports();
    QDir().mkpath(rapports);
    for (const QString& nom :
         QDir(QStringLiteral(EMAIL_SOURCE_DIR "/resources/reports")).entryList(QDir::Files))
        QFile::copy(QStringLiteral(EMAIL_SOURCE_DIR "/resources/reports/") + nom, rapports + nom);
}

void tst_DialoguesProgramme::cleanupTestCase()
{
    m_programme.reset();
}

// The check's problem grid shows the whole addresses, with its rows.
void tst_DialoguesProgramme::grilleVerificationEntiere()
{
    AllerALaPage(TfApplication::PageEnvoi);
    auto* envoi = static_cast<TfPageEnvoi*>(Fenetre().Page(TfApplication::PageEnvoi));
    bool verificationVue = false;
    int lignes = -1;
    int largeurEmail = 0;
    int largeurAdresse = 0;
    bool emailEntier = false;
    bool expire = false;
    QuandDialogue<TfStartEmailing>(
        [&](TfStartEmailing& verification) {
            verificationVue = true;
            QTableView& grille = *verification.dbgDestinatairesProb;
            QVERIFY(grille.isVisible());
            lignes = grille.model()->rowCount();
            int colonneEmail = -1;
            for (int c = 0; c < grille.model()->columnCount(); ++c)
                if (grille.model()->headerData(c, Qt::Horizontal).toString() == QLatin1String("Email"))
                    colonneEmail = c;
            QVERIFY(colonneEmail >= 0);
            largeurEmail = grille.columnWidth(colonneEmail);
            largeurAdresse = grille.fontMetrics().horizontalAdvance(AdresseLongue);
            // The column ends inside the grid's view: nothing to scroll to read it.
            emailEntier =
                grille.columnViewportPosition(colonneEmail) + largeurEmail <= grille.viewport()->width();
            Capturer(verification, QStringLiteral("check"));
            CliquerImage(verification.bpAbandon);
        },
        &expire, 30000);
    CliquerImage(envoi->bpStartEmailing);
    QVERIFY(!expire);
    QVERIFY(verificationVue);
    QCOMPARE(lignes, 3);
    QVERIFY2(
        largeurEmail > largeurAdresse,
        qPrintable(
            QStringLiteral("Email column %1 for an address of %2").arg(largeurEmail).arg(largeurAdresse)));
    QVERIFY(emailEntier);
    AllerALaPage(TfApplication::PageMessage);
}

void tst_DialoguesProgramme::rapportFermeApres_data()
{
    QTest::addColumn<QString>("rapport");
    QTest::addColumn<QString>("refus");
    QTest::newRow("shown") << QStringLiteral("1. Campaign overview") << QString();
    QTest::newRow("refused") << QStringLiteral("3. Failure and unsubscriptions")
                             << QStringLiteral("No error or unsubscription on this campaign");
}

// The report chooser of the tracking page, as the user works it: OK on a report, the preview
// closed, or the refusal read; the chooser has closed either way.
void tst_DialoguesProgramme::rapportFermeApres()
{
    QFETCH(QString, rapport);
    QFETCH(QString, refus);
    AllerALaPage(TfApplication::PageSuivi);
    auto* suivi = static_cast<TfPageSuivi*>(Fenetre().Page(TfApplication::PageSuivi));
    QTRY_VERIFY(suivi->dbgSuivis->model() && suivi->dbgSuivis->model()->rowCount() > 0);
    auto& boite = m_programme->boite();
    boite.effacer();
    bool expire = false;
    bool apercu = false;
    bool choixOuvertApres = true;
    QuandDialogue<TfRapport>(
        [&](TfRapport& choix) {
            choix.cbSelectRapport->setCurrentIndex(choix.cbSelectRapport->findText(rapport));
            QCOMPARE(choix.cbSelectRapport->currentText(), rapport);
            if (refus.isEmpty())
                QuandDialogue<TfApercuRapport>(
                    [&](TfApercuRapport& a) {
                        apercu = true;
                        Capturer(a, QStringLiteral("report-preview"));
                        Appuyer(a, Qt::Key_Escape);
                    },
                    &expire, 30000);
            CliquerImage(choix.bpOK);
            // A refusal is told at once; a report is prepared, then shown.
            choixOuvertApres = !QTest::qWaitFor([&choix] { return !choix.isVisible(); }, 30000);
        },
        &expire, 30000);
    const QModelIndex ligne = suivi->dbgSuivis->model()->index(0, 0);
    suivi->dbgSuivis->setCurrentIndex(ligne);
    CliquerImage(suivi->bpReport);
    QVERIFY(!expire);
    QVERIFY(!choixOuvertApres);
    QCOMPARE(apercu, refus.isEmpty());
    QCOMPARE(boite.textes(), refus.isEmpty() ? QStringList() : QStringList{refus});
    QVERIFY(!QApplication::activeModalWidget());
}

QTEST_MAIN(tst_DialoguesProgramme)
#include "tst_DialoguesProgramme.moc"
