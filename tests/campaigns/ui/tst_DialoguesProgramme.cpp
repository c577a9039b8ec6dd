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
#include "messages/ui/ApercuPageMessage.h"
#include "messages/ui/TfPrevisu.h"
#include "shell/ApercuWeb.h"
#include "shell/BpRollover.h"
#include "shell/EmplacementImage.h"
#include "shell/NavigateurHtml.h"
#include "shell/TfApplication.h"
#include "shell/support/ActionsFenetre.h"
#include "shell/support/CadreTest.h"
#include "shell/support/LignesGrille.h"
#include "shell/support/PiloteDialogue.h"
#include "support/EtatEnvoi.h"
#include "support/PageMessageTest.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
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

// Whether the preview's browser has its page: the document is complete.
bool PageChargee(TfPrevisu& previsu)
{
    NavigateurHtml* navigateur = previsu.AfficheurWebPreVisu().Navigateur();
    if (!navigateur)
        return false;
    bool repondu = false;
    QString etat;
    navigateur->ExecuterScript(QStringLiteral("document.readyState + '|' + document.body.innerText"),
                               [&](const QVariant& valeur) {
                                   etat = valeur.toString();
                                   repondu = true;
                               });
    return QTest::qWaitFor([&repondu] { return repondu; }, 10000) &&
           etat.startsWith(QStringLiteral("complete|Hello"));
}

// The native windows the preview window was given and taken (its WinIdChange events), watched
// from the application so that the window is made where the program makes it.
class ChangementsFenetrePrevisu : public QObject
{
public:
    ChangementsFenetrePrevisu() { qApp->installEventFilter(this); }
    int nombre = 0;

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override
    {
        if (evenement->type() == QEvent::WinIdChange && qobject_cast<TfPrevisu*>(objet))
            ++nombre;
        return false;
    }
};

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

} // namespace

class tst_DialoguesProgramme : public QObject
{
    Q_OBJECT

    std::unique_ptr<PageMessageTest> m_programme;

    TfApplication& Fenetre() { return m_programme->fenetre(); }

    void AllerALaPage(int page) { ::AllerALaPage(Fenetre(), page); }

    int ProblemesEnBase()
    {
        return m_programme->LireTout(QStringLiteral("select count(*) from DestinatairesProb"))
            .value(0)
            .toInt();
    }

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void previsuDepuisLaVerification();
    void voirPieceJointeDuPrevisu();
    void voirPieceJointeApresSuivant();
    void voirPieceJointeSansOuvreur_data();
    void voirPieceJointeSansOuvreur();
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

// The check's Preview: the preview window comes in front, modal, with the keys, and keeps them once
// its browser has shown the page; Escape closes the preview alone, the check stays with its problem
// rows. The check's grid shows the whole addresses.
void tst_DialoguesProgramme::previsuDepuisLaVerification()
{
    AllerALaPage(TfApplication::PageEnvoi);
    auto* envoi = static_cast<TfPageEnvoi*>(Fenetre().Page(TfApplication::PageEnvoi));
    bool verificationVue = false;
    bool previsuVu = false;
    bool chargee = false;
    bool activeApresChargement = false;
    QString focusApresChargement;
    bool previsuFermee = false;
    bool verificationOuverte = false;
    int lignesAvant = -1;
    int lignesApres = -1;
    int problemesAvant = -1;
    int problemesApres = -1;
    int largeurEmail = 0;
    int largeurAdresse = 0;
    bool emailEntier = false;
    bool expire = false;
    QuandDialogue<TfStartEmailing>(
        [&](TfStartEmailing& verification) {
            verificationVue = true;
            // The problems show once counted.
            QVERIFY(AttendreEtatEnvoi(verification));
            QTableView& grille = *verification.dbgDestinatairesProb;
            QVERIFY(grille.isVisible());
            QVERIFY(LignesGrilleLues(grille, 3));
            lignesAvant = grille.model()->rowCount();
            problemesAvant = ProblemesEnBase();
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

            QuandDialogue<TfPrevisu>(
                [&](TfPrevisu& previsu) {
                    previsuVu = true;
                    chargee = QTest::qWaitFor([&previsu] { return PageChargee(previsu); }, 30000);
                    activeApresChargement = QTest::qWaitFor(
                        [&previsu] {
                            QWidget* focus = QApplication::focusWidget();
                            return QApplication::activeWindow() == &previsu && focus &&
                                   focus->window() == &previsu &&
                                   QApplication::activeModalWidget() == &previsu;
                        },
                        10000);
                    for (QWidget* w : {QApplication::focusWidget(), QApplication::activeWindow(),
                                       QApplication::activeModalWidget()})
                        focusApresChargement += QStringLiteral("%1 %2; ").arg(
                            QString::fromLatin1(w ? w->metaObject()->className() : "none"),
                            w ? w->objectName() : QString());
                    Capturer(previsu, QStringLiteral("check-preview"));
                    Appuyer(previsu, Qt::Key_Escape);
                },
                &expire, 30000);
            CliquerImage(verification.bpPrevisu);
            previsuFermee = !m_programme->page().Apercu().Previsu().isVisible();
            verificationOuverte =
                verification.isVisible() && QApplication::activeModalWidget() == &verification;
            lignesApres = grille.model() ? grille.model()->rowCount() : -1;
            problemesApres = ProblemesEnBase();
            CliquerImage(verification.bpAbandon);
        },
        &expire, 30000);
    // Made and shown the first time here: its browser remakes its native window either while it
    // is being shown or once the page is in.
    ChangementsFenetrePrevisu fenetresPrevisu;
    CliquerImage(envoi->bpStartEmailing);
    QVERIFY(!expire);
    QVERIFY(verificationVue);
    QCOMPARE(lignesAvant, 3);
    QVERIFY2(
        largeurEmail > largeurAdresse,
        qPrintable(
            QStringLiteral("Email column %1 for an address of %2").arg(largeurEmail).arg(largeurAdresse)));
    QVERIFY(emailEntier);
    QVERIFY(previsuVu);
    QVERIFY(chargee);
    // The case at stake: the browser's page remade the window's native window.
    QVERIFY2(fenetresPrevisu.nombre >= 2, qPrintable(QString::number(fenetresPrevisu.nombre)));
    QVERIFY2(activeApresChargement, qPrintable(focusApresChargement));
    QVERIFY(previsuFermee);
    QVERIFY(verificationOuverte);
    QCOMPARE(lignesApres, lignesAvant);
    QCOMPARE(problemesAvant, 3);
    QCOMPARE(problemesApres, problemesAvant);
    AllerALaPage(TfApplication::PageMessage);
}

// The preview window's "Attached files": View opens the current row's file, the path merged for
// the recipient shown.
void tst_DialoguesProgramme::voirPieceJointeDuPrevisu()
{
    Bureau bureau;
    AllerALaPage(TfApplication::PageMessage);
    TfPageMessage& page = m_programme->page();
    bool vu = false;
    bool expire = false;
    QString ligne;
    QuandDialogue<TfPrevisu>(
        [&](TfPrevisu& previsu) {
            vu = true;
            QTabWidget& onglets = *previsu.pageControlPrevisu;
            CliquerOnglet(onglets, onglets.indexOf(previsu.gridPiecesJointes->parentWidget()));
            QVERIFY(QTest::qWaitFor([&previsu] { return previsu.gridPiecesJointes->isVisible(); }, 5000));
            QTableWidget& pieces = *previsu.gridPiecesJointes;
            QVERIFY(pieces.rowCount() == 1 && pieces.item(0, 0));
            ligne = pieces.item(0, 0)->text();
            const QRect cellule = pieces.visualItemRect(pieces.item(0, 0));
            QTest::mouseClick(pieces.viewport(), Qt::LeftButton, {}, cellule.center());
            QVERIFY(previsu.bpApercu1->isVisible() && previsu.bpApercu1->isEnabled());
            QCOMPARE(previsu.bpApercu1->toolTip(), QStringLiteral("View"));
            Capturer(previsu, QStringLiteral("preview-attachments"));
            QTest::mouseClick(previsu.bpApercu1, Qt::LeftButton, {}, previsu.bpApercu1->rect().center());
            Appuyer(previsu, Qt::Key_Escape);
        },
        &expire, 30000);
    auto* zoom = page.findChild<QPushButton*>(QStringLiteral("bpZoomApercuContenu"));
    CliquerOnglet(*page.notebookContenu, TfPageMessage::OngletApercu);
    QTRY_VERIFY(zoom->isVisible());
    QTest::mouseClick(zoom, Qt::LeftButton, {}, zoom->rect().center());
    QVERIFY(!expire);
    QVERIFY(vu);
    const QString attendu = m_programme->Chemin(QStringLiteral("docs/%1.pdf"))
                                .arg(dmProg->tDestinataires.FieldByName(QStringLiteral("Email")).AsString());
    QCOMPARE(ligne, attendu);
    QCOMPARE(bureau.ouverts, QList<QUrl>{QUrl::fromLocalFile(attendu)});
}

// The preview window moved to the next recipient: its attachment grid, under its titles, has a
// current row without a click, and View opens that recipient's attachment.
void tst_DialoguesProgramme::voirPieceJointeApresSuivant()
{
    Bureau bureau;
    AllerALaPage(TfApplication::PageMessage);
    TfPageMessage& page = m_programme->page();
    bool vu = false;
    bool expire = false;
    QStringList titres;
    QString ligne;
    QString destinataire;
    int courante = -1;
    QuandDialogue<TfPrevisu>(
        [&](TfPrevisu& previsu) {
            vu = true;
            QTabWidget& onglets = *previsu.pageControlPrevisu;
            CliquerOnglet(onglets, onglets.indexOf(previsu.gridPiecesJointes->parentWidget()));
            QTableWidget& pieces = *previsu.gridPiecesJointes;
            QVERIFY(QTest::qWaitFor([&pieces] { return pieces.isVisible(); }, 5000));
            for (int c = 0; c < pieces.columnCount(); ++c)
                titres << pieces.horizontalHeader()->model()->headerData(c, Qt::Horizontal).toString();
            QPushButton* suivant = nullptr;
            for (QPushButton* bouton : previsu.findChildren<QPushButton*>())
                if (bouton->text() == QLatin1String(">"))
                    suivant = bouton;
            QVERIFY(suivant && suivant->isVisible());
            const int avant = dmProg->tDestinataires.CurrentRow();
            QTest::mouseClick(suivant, Qt::LeftButton, {}, suivant->rect().center());
            QCOMPARE(dmProg->tDestinataires.CurrentRow(), avant + 1);
            destinataire = dmProg->tDestinataires.FieldByName(QStringLiteral("Email")).AsString();
            courante = pieces.currentRow();
            QVERIFY(courante >= 0 && pieces.item(courante, 0));
            ligne = pieces.item(courante, 0)->text();
            Capturer(previsu, QStringLiteral("preview-attachments-next"));
            QTest::mouseClick(previsu.bpApercu1, Qt::LeftButton, {}, previsu.bpApercu1->rect().center());
            Appuyer(previsu, Qt::Key_Escape);
        },
        &expire, 30000);
    dmProg->tDestinataires.First();
    auto* zoom = page.findChild<QPushButton*>(QStringLiteral("bpZoomApercuContenu"));
    CliquerOnglet(*page.notebookContenu, TfPageMessage::OngletApercu);
    QTRY_VERIFY(zoom->isVisible());
    QTest::mouseClick(zoom, Qt::LeftButton, {}, zoom->rect().center());
    QVERIFY(!expire);
    QVERIFY(vu);
    QCOMPARE(titres, (QStringList{QStringLiteral("Attached files"), QStringLiteral("State")}));
    QCOMPARE(courante, 0);
    const QString attendu = m_programme->Chemin(QStringLiteral("docs/%1.pdf")).arg(destinataire);
    QCOMPARE(ligne, attendu);
    QCOMPARE(bureau.ouverts, QList<QUrl>{QUrl::fromLocalFile(attendu)});
}

void tst_DialoguesProgramme::voirPieceJointeSansOuvreur_data()
{
    QTest::addColumn<bool>("present");
    QTest::newRow("present file, no program to open it") << true;
    QTest::newRow("missing file") << false;
}

// View on a workstation where the desktop has no program to open files: a present file is said
// to be there but not opened, and why; a missing one is said to be missing.
void tst_DialoguesProgramme::voirPieceJointeSansOuvreur()
{
    QFETCH(bool, present);
    // No program on the path: the desktop finds nothing to open files with.
    const QByteArray chemins = qgetenv("PATH");
    QTemporaryDir vide;
    qputenv("PATH", vide.path().toLocal8Bit());
    const auto rendre = qScopeGuard([&chemins] { qputenv("PATH", chemins); });
    dmProg->tDestinataires.First();
    const QString fichier = m_programme->Chemin(QStringLiteral("docs/%1.pdf"))
                                .arg(dmProg->tDestinataires.FieldByName(QStringLiteral("Email")).AsString());
    const QString ailleurs = fichier + QStringLiteral(".away");
    if (!present)
        QVERIFY(QFile::rename(fichier, ailleurs));
    const auto remettre = qScopeGuard([&] {
        if (!present)
            QFile::rename(ailleurs, fichier);
    });
    AllerALaPage(TfApplication::PageMessage);
    TfPageMessage& page = m_programme->page();
    m_programme->boite().effacer();
    bool expire = false;
    QuandDialogue<TfPrevisu>(
        [&](TfPrevisu& previsu) {
            QTabWidget& onglets = *previsu.pageControlPrevisu;
            CliquerOnglet(onglets, onglets.indexOf(previsu.gridPiecesJointes->parentWidget()));
            QTableWidget& pieces = *previsu.gridPiecesJointes;
            QVERIFY(QTest::qWaitFor([&pieces] { return pieces.isVisible(); }, 5000));
            QVERIFY(pieces.rowCount() == 1 && pieces.item(0, 0));
            QTest::mouseClick(pieces.viewport(), Qt::LeftButton, {},
                              pieces.visualItemRect(pieces.item(0, 0)).center());
            QTest::mouseClick(previsu.bpApercu1, Qt::LeftButton, {}, previsu.bpApercu1->rect().center());
            Appuyer(previsu, Qt::Key_Escape);
        },
        &expire, 30000);
    auto* zoom = page.findChild<QPushButton*>(QStringLiteral("bpZoomApercuContenu"));
    CliquerOnglet(*page.notebookContenu, TfPageMessage::OngletApercu);
    QTRY_VERIFY(zoom->isVisible());
    QTest::mouseClick(zoom, Qt::LeftButton, {}, zoom->rect().center());
    QVERIFY(!expire);
    const QStringList textes = m_programme->boite().textes();
    if (present)
        QCOMPARE(textes,
                 QStringList{QStringLiteral("Unable to open the attached file\n%1\nNo program to open "
                                            "files is installed on this workstation (xdg-open was not "
                                            "found).")
                                 .arg(fichier)});
    else
        QCOMPARE(textes, QStringList{QStringLiteral("Attached file not founded")});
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
            ChoisirDansListe(choix.cbSelectRapport, choix.cbSelectRapport->findText(rapport));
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
    QTableView& historique = *suivi->dbgSuivis;
    QTest::mouseClick(historique.viewport(), Qt::LeftButton, {},
                      historique.visualRect(historique.model()->index(0, 0)).center());
    QCOMPARE(historique.currentIndex().row(), 0);
    CliquerImage(suivi->bpReport);
    QVERIFY(!expire);
    QVERIFY(!choixOuvertApres);
    QCOMPARE(apercu, refus.isEmpty());
    QCOMPARE(boite.textes(), refus.isEmpty() ? QStringList() : QStringList{refus});
    QVERIFY(!QApplication::activeModalWidget());
}

QTEST_MAIN(tst_DialoguesProgramme)
#include "tst_DialoguesProgramme.moc"
