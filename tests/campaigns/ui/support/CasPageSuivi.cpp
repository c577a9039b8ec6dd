/*
 * Runs the history page of sent campaigns, its detail window and its dialogs against a program
 * started on a real database, and checks what the grids show and what the tables still hold. Each
 * case starts from the same four campaigns, three ended and one queued, and reaches the data
 * through the globals sgbd, dmProg, varGlob and fDetailSuivi. A modal dialog blocks the click that
 * opens it, so its handler and the answers to its questions are set up before that click. What a
 * handler reads is copied into locals and checked once the dialog has closed.
 */
#include "support/CasPageSuivi.h"

#include "campaigns/RafraichissementsDemandes.h"
#include "campaigns/ui/AnnonceLancements.h"
#include "campaigns/ui/TfDetailSuivi.h"
#include "campaigns/ui/TfPageEnvoi.h"
#include "campaigns/ui/TfPageSuivi.h"
#include "campaigns/ui/TfSupSurPeriode.h"
#include "core/BoiteMessageScriptee.h"
#include "core/MesureBlocage.h"
#include "core/VarGlob.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "database/dataset/DataSet.h"
#include "recipients/ui/TfExport.h"
#include "recipients/ui/TfTacheExport.h"
#include "shell/BoiteMessageGui.h"
#include "shell/BpRollover.h"
#include "shell/EmplacementImage.h"
#include "shell/TfTacheTraitement.h"
#include "shell/support/ActionsFenetre.h"
#include "shell/support/PiloteDialogue.h"
#include "support/InstallationClient.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStyle>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Adds one campaign with its own message under the same number, so a number can be used once per
// case. The status decides where it shows: below 10 it is in the queue, 10 reads "Finished" in the
// history and 11 "Cancelled".
void Campagne(int indiceSuivi, const QString& poste, int status, const QDateTime& date,
              const QString& message)
{
    // The message row carries the text that the grids show as "Campaign name", and the history
    // sorts by it. Texts, dates and booleans go through the formatters of sgbd because the same
    // statement runs on each kind of database.
    sgbd->ExecuterRequeteFormat(
        QStringLiteral("insert into Messages ([Indice Message],[Indice Dossier],Message,"
                       "Deleted) values (%d,1,%s,%s)"),
        indiceSuivi, sgbd->FormaterTexteSQL(message), sgbd->FormaterBooleenSQL(false));
    // Fixed counters: 10 recipients less 2 excluded leave 8 to send, and 8 are sent, which the
    // "Sent" column shows as "8 / 8".
    sgbd->ExecuterRequeteFormat(
        QStringLiteral(
            "insert into Ent_Suivis ([Indice Suivi],[Indice Message],[Indice Dossier],Poste,Status,"
            "[Date Heure],[Nb Destinataires],ExcludedEmails,[Nb Sent],Test) values "
            "(%d,%d,1,%s,%d,%s,10,2,8,%s)"),
        indiceSuivi, indiceSuivi, sgbd->FormaterTexteSQL(poste), status, sgbd->FormaterDateHeureSQL(date),
        sgbd->FormaterBooleenSQL(false));
}

// Reads a column as the grid displays it, top to bottom, finding it by its title and not by a
// position. The list is empty when the grid has no row, and also when no column has that title.
QStringList Colonne(TfPageSuivi& page, const QString& titre)
{
    QAbstractItemModel* modele = page.dbgSuivis->model();
    QStringList valeurs;
    for (int c = 0; c < modele->columnCount(); ++c)
        if (modele->headerData(c, Qt::Horizontal).toString() == titre)
            for (int l = 0; l < modele->rowCount(); ++l)
                valeurs << modele->index(l, c).data().toString();
    return valeurs;
}

// The title click handlers take a column number; this finds it from the displayed title, or gives
// -1 when the grid has no such column.
int ColonneDe(TfPageSuivi& page, const QString& titre)
{
    QAbstractItemModel* modele = page.dbgSuivis->model();
    for (int c = 0; c < modele->columnCount(); ++c)
        if (modele->headerData(c, Qt::Horizontal).toString() == titre)
            return c;
    return -1;
}

// Counts the campaigns of every state straight from the table, the queued one included, so it
// starts at 4 in each case whatever the page filters out.
int Campagnes()
{
    int n = 0;
    sgbd->LireEntier(n, QStringLiteral("select count(*) from Ent_Suivis"));
    return n;
}

} // namespace

// Runs before each case and each data row. A failed check here makes Qt Test skip the case, so the
// cases can rely on the data module and the four campaigns.
void CasPageSuivi::init()
{
    const QString erreur = m_programme.Demarrer(Genre());
    QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
    // One campaign a day from 10 to 13 March 2026, at 09:00. The period cases depend on these
    // dates: 10 to 11 March holds campaigns 1 and 2, 10 to 12 March holds 1, 2 and 3, and the
    // queued campaign 4 falls on the 13th.
    const QDateTime jour(QDate(2026, 3, 10), QTime(9, 0));
    Campagne(1, QStringLiteral("alice"), 10, jour, QStringLiteral("Beta"));
    Campagne(2, QStringLiteral("bob"), 11, jour.addDays(1), QStringLiteral("Alpha"));
    Campagne(3, QStringLiteral("alice"), 10, jour.addDays(2), QStringLiteral("Gamma"));
    Campagne(4, QStringLiteral("alice"), 1, jour.addDays(3), QStringLiteral("Queued"));
    // Opened after the inserts, so the history is read with its rows in place; a case that adds
    // campaigns later has to refresh it.
    dmProg->tEntSuiviEnvoye.Open();
    // The scripted box answers questions without showing a window and keeps their texts. The
    // installed box is owned elsewhere and m_boite only points to it, which is why a case that
    // installs another box sets m_boite to null.
    m_boite = BoiteMessageScriptee::installerNouvelle();
}

// Runs after a failed case too. The message box is taken away before the program stops, and
// m_boite must not be used again until init gives it a new box.
void CasPageSuivi::cleanup()
{
    BoiteMessage::installer(nullptr);
    m_programme.Arreter();
}

// Ended campaigns, newest first, with their end status and sent counter; a click on a title
// sorts by its field.
void CasPageSuivi::historique()
{
    TfPageSuivi page;
    page.Demarrer();
    QCOMPARE(Colonne(page, QStringLiteral("Campaign name")), (QStringList{"Gamma", "Alpha", "Beta"}));
    QCOMPARE(Colonne(page, QStringLiteral("Status")), (QStringList{"Finished", "Cancelled", "Finished"}));
    QCOMPARE(Colonne(page, QStringLiteral("Sent")), QStringList(3, QStringLiteral("8 / 8")));
    // The chosen field comes first and the date, newest first, stays as second key, so campaigns
    // with the same name keep the usual history order among themselves.
    page.dbgSuivisTitleClick(ColonneDe(page, QStringLiteral("Campaign name")));
    QCOMPARE(page.OrdreHistorique, QStringLiteral("Messages.Message, Ent_Suivis.[Date Heure] DESC"));
    QCOMPARE(Colonne(page, QStringLiteral("Campaign name")), (QStringList{"Alpha", "Beta", "Gamma"}));
    // A click on "Sent" leaves the order text as it was: that column brings no sort of its own and
    // does not reset the one in force.
    page.dbgSuivisTitleClick(ColonneDe(page, QStringLiteral("Sent")));
    QCOMPARE(page.OrdreHistorique, QStringLiteral("Messages.Message, Ent_Suivis.[Date Heure] DESC"));
    // Station filter; the period button shows for the user's own station.
    QVERIFY(page.bpSuppressionMultiple->isHidden());
    page.cbFiltrePoste->setCurrentIndex(page.cbFiltrePoste->findText(QStringLiteral("alice")));
    page.cbFiltrePosteChange();
    // Beta before Gamma shows that the sort by name survives the filter: by date, newest first,
    // Gamma would lead.
    QCOMPARE(Colonne(page, QStringLiteral("Campaign name")), (QStringList{"Beta", "Gamma"}));
    // The page is never shown in this case, so isVisible would be false whatever the rule says;
    // isHidden tells whether the button itself was hidden.
    QVERIFY(!page.bpSuppressionMultiple->isHidden());
}

// The recipients' results can sit in a table of the campaign's own, named after its number, or in
// Det_Suivis, shared by campaigns. The detail has to read the same from both.
void CasPageSuivi::detail_data()
{
    QTest::addColumn<bool>("tableCampagne");
    QTest::newRow("DetStat table") << true;
    QTest::newRow("Det_Suivis rows") << false;
}

// The detail of a campaign from the history: its rows with the status labels, sorted by a
// title click, searched by the start of an address.
void CasPageSuivi::detail()
{
    QFETCH(bool, tableCampagne);
    const QString table = tableCampagne ? QStringLiteral("DetStat1") : QStringLiteral("Det_Suivis");
    // The campaign's own table has to be there before the rows below are inserted into it.
    if (tableCampagne)
        dmProg->SynchroniserTableDetStat(1);
    int indice = 1;
    // Both tables are filled by one statement. The shared table needs the campaign number in
    // front, so "[Indice Suivi]," and "1," are added for it and left empty for the campaign's own
    // table. The rows go in out of alphabetical order, so a sorted grid cannot be mistaken for
    // insertion order, and only zoe, with status 0, is marked as read.
    for (const auto& [email, status] :
         {std::pair{"zoe@shop.test", 0}, std::pair{"Bob@shop.test", 3}, std::pair{"ana@shop.test", 6}})
        sgbd->ExecuterRequeteFormat(
            QStringLiteral("insert into %s (%s[Indice Email],Email,Status,[Read],[Remove]) values "
                           "(%s%d,%s,%d,%s,%s)"),
            table, tableCampagne ? QString() : QStringLiteral("[Indice Suivi],"),
            tableCampagne ? QString() : QStringLiteral("1,"), indice++,
            sgbd->FormaterTexteSQL(QLatin1String(email)), status, sgbd->FormaterBooleenSQL(status == 0),
            sgbd->FormaterBooleenSQL(false));
    TfPageSuivi page;
    page.Demarrer();
    // fDetailSuivi is a global that the page's start is expected to have set; it is checked before
    // the first use.
    QVERIFY(fDetailSuivi);
    QVERIFY(fDetailSuivi->OuvrirDetail(1, false));
    QCOMPARE(fDetailSuivi->lbNbAffichDetailStats->text(), QStringLiteral("3 rec."));
    QAbstractItemModel* modele = fDetailSuivi->dbgDetailSuivi->model();
    // The detail opens sorted by address without regard to case: ana, Bob, zoe. Sorted by
    // character code, the capital of Bob would have put it first.
    QCOMPARE(modele->index(0, 1).data().toString(), QStringLiteral("ana@shop.test"));
    QCOMPARE(modele->index(0, 2).data().toString(), QStringLiteral("Over  quota"));
    // Zoe is the last of the three rows and the only one inserted as read, so the check mark has
    // to be on row 2.
    QCOMPARE(modele->index(2, 3).data(Qt::CheckStateRole).toInt(), static_cast<int>(Qt::Checked));
    // Sorted by status, with the address as second key, the order becomes zoe (0), Bob (3), ana
    // (6).
    fDetailSuivi->dbgDetailSuiviTitleClick(2);
    QCOMPARE(fDetailSuivi->OrdreDetail, QStringLiteral("[Status],[Email]"));
    QCOMPARE(modele->index(0, 1).data().toString(), QStringLiteral("zoe@shop.test"));
    QCOMPARE(modele->index(1, 2).data().toString(), QStringLiteral("Email unknown"));
    fDetailSuivi->edRechercheEmail->setText(QStringLiteral("bo"));
    QCOMPARE(fDetailSuivi->dbgDetailSuivi->currentIndex().row(), 1);
    // From the queue only a campaign's own table opens.
    QCOMPARE(fDetailSuivi->OuvrirDetail(1, true), tableCampagne);
}

// The export button opens the export dialog on the current campaign (its labels set from the
// row) and writes that campaign's tracking results.
void CasPageSuivi::exportHistorique()
{
    // Message 3 needs its own recipients table, Destinataires3, before a recipient can be
    // inserted; campaign 3 was created with that message.
    dmProg->SynchroniserTableDestinataires(3, sgbd->Connexion(), false);
    sgbd->ExecuterRequete(QStringLiteral("insert into Destinataires3 ([Indice Auto],[Indice Message],Email) "
                                         "values (1,3,'zoe@shop.test')"));
    // The second row belongs to campaign 1 and is there to be left out: had the export taken it,
    // the file would hold one line more.
    sgbd->ExecuterRequete(
        QStringLiteral("insert into Det_Suivis ([Indice Suivi],[Indice Email],Email,Status) "
                       "values (3,1,'zoe@shop.test',0), (1,1,'other@shop.test',0)"));
    TfPageSuivi page;
    page.Demarrer();
    // Row 0 is the newest campaign, Gamma, number 3. The export works on the current row, so it
    // has to be set before the button is used.
    page.dbgSuivis->setCurrentIndex(page.dbgSuivis->model()->index(0, 0));
    QTemporaryDir dossier;
    QStringList valeurs;
    QString fin;
    bool enCoursVisible = true;
    bool expire = false;
    // The handler waits for the export dialog that bpExportClick opens. It captures locals by
    // reference, which holds because that call returns only after the dialog has closed. `expire`
    // becomes true when no such dialog came in time, so a dialog that never opened fails the case
    // and is not passed over.
    QuandDialogue<TfExport>(
        [&](TfExport& d) {
            valeurs << d.txt1->text() << d.txt2->text() << d.txt3->text();
            d.cbFormat->setCurrentText(QStringLiteral("TEXT-CSV"));
            d.edDestination->setText(dossier.path() + QLatin1Char('/'));
            // The progress dialog opens inside d.bpOkClick, so its handler is set up from within
            // the first one, just before that call.
            QuandDialogue<TfTacheExport>([&](TfTacheExport& t) {
                // The export takes its own time. The macro keeps events running while it waits, up
                // to 60 seconds, so the dialog can still receive its progress and its end report.
                QTRY_COMPARE_WITH_TIMEOUT(t.lbFichiersGenere->toPlainText(),
                                          QStringLiteral("Export completed"), 60000);
                fin = t.lbFichiersGenere->toPlainText();
                enCoursVisible = t.affExportEnCours->isVisible();
                if (const QString captures = qEnvironmentVariable("EMAIL_CAPTURES_DIR"); !captures.isEmpty())
                    t.grab().save(captures + QStringLiteral("/export-end.png"));
                t.bpOKClick();
            });
            d.bpOkClick();
        },
        &expire);
    page.bpExportClick();
    QVERIFY(!expire);
    QCOMPARE(valeurs.value(1), QStringLiteral("Gamma"));
    QVERIFY(!valeurs.value(2).isEmpty());
    QCOMPARE(fin, QStringLiteral("Export completed"));
    // The end report shows the end state only.
    QVERIFY(!enCoursVisible);
    QFile details(dossier.filePath(QStringLiteral("Export_Details.csv")));
    QVERIFY(details.open(QIODevice::ReadOnly));
    const QList<QByteArray> lignes = details.readAll().split('\n');
    // Splitting on line ends gives three pieces for one exported recipient: the line before it,
    // its own line and the empty piece after the last line end. A fourth piece would mean that
    // campaign 1's row had slipped in.
    QCOMPARE(lignes.size(), 3);
    QVERIFY(lignes.at(1).startsWith("\"3\";\"\";\"zoe@shop.test\""));
}

// Selected rows of other users are skipped silently; the user's own go.
void CasPageSuivi::suppressionSelection()
{
    // The three campaigns are selected together and one question covers them all. Alice's two are
    // deleted and bob's stays, with no second message about it.
    TfPageSuivi page;
    page.Demarrer();
    page.dbgSuivis->selectAll();
    // The answer is queued before the click because the scripted box replies as soon as the
    // question is asked.
    m_boite->repondre(BoiteMessage::Oui);
    page.bpSuppressionSuiviAEnvoyerClick();
    QCOMPARE(m_boite->textes(),
             QStringList{QStringLiteral("Do you confirm suppression of the selected history and details ?")});
    QCOMPARE(Colonne(page, QStringLiteral("Station")), QStringList{QStringLiteral("bob")});
    // What is left is bob's campaign 2 and the queued campaign 4, which the history does not show
    // and the selection could not reach.
    QCOMPARE(Campagnes(), 2);
}

// Enter on the question about replacing an existing file must mean No: the export is dropped and
// the file keeps its bytes.
void CasPageSuivi::exportSurUnFichierExistant()
{
    dmProg->SynchroniserTableDestinataires(3, sgbd->Connexion(), false);
    sgbd->ExecuterRequete(QStringLiteral("insert into Destinataires3 ([Indice Auto],[Indice Message],Email) "
                                         "values (1,3,'zoe@shop.test')"));
    sgbd->ExecuterRequete(
        QStringLiteral("insert into Det_Suivis ([Indice Suivi],[Indice Email],Email,Status) "
                       "values (3,1,'zoe@shop.test',0)"));
    QTemporaryDir dossier;
    const QString existant = dossier.filePath(QStringLiteral("Export_Details.csv"));
    {
        QFile f(existant);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("kept\n");
    }
    // A real message box is needed here, since the Enter key and the default button are what is
    // under test. It takes the place of the scripted one, so m_boite no longer has anything to
    // point to.
    BoiteMessage::installer(std::make_unique<BoiteMessageGui>());
    m_boite = nullptr;
    TfPageSuivi page;
    page.Demarrer();
    page.dbgSuivis->setCurrentIndex(page.dbgSuivis->model()->index(0, 0));
    QuestionVue vue;
    bool expire = false;
    QuandDialogue<TfExport>(
        [&](TfExport& d) {
            d.cbFormat->setCurrentText(QStringLiteral("TEXT-CSV"));
            d.edDestination->setText(dossier.path() + QLatin1Char('/'));
            // Armed before bpOkClick, which stays blocked on the question until the key has
            // answered it. `vue` receives the text, the default button and whether the wait
            // expired.
            EntreeSurQuestion(&vue);
            d.bpOkClick();
        },
        &expire);
    page.bpExportClick();
    QVERIFY(!expire);
    QVERIFY(!vue.expire);
    QCOMPARE(vue.texte, QStringLiteral("%1 already exist.\nDo you want to replace it?").arg(existant));
    QCOMPARE(vue.defaut, QStringLiteral("No"));
    // After the refusal nothing is left modal: the export dialog has closed along with the
    // question.
    QVERIFY(!QApplication::activeModalWidget());
    QFile f(existant);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("kept\n"));
}

// The period of the dialog, whole days, of the filtered station.
void CasPageSuivi::suppressionPeriode()
{
    TfPageSuivi page;
    page.Demarrer();
    page.cbFiltrePoste->setCurrentIndex(page.cbFiltrePoste->findText(QStringLiteral("alice")));
    page.cbFiltrePosteChange();
    bool expire = false;
    QuandDialogue<TfSupSurPeriode>(
        [](TfSupSurPeriode& dialogue) {
            // The dialog opens on today's date, which holds none of the campaigns, so both ends of
            // the period have to be set before the delete button is pressed.
            QCOMPARE(dialogue.edDateDebut->date(), QDate::currentDate());
            dialogue.edDateDebut->setDate(QDate(2026, 3, 10));
            dialogue.edDateFin->setDate(QDate(2026, 3, 11));
            dialogue.bpSupprPeriode->Cliquer();
        },
        &expire);
    m_boite->repondre(BoiteMessage::Oui);
    page.bpSuppressionMultipleClick();
    QVERIFY(!expire);
    int restantes = 0;
    sgbd->LireEntier(restantes,
                     QStringLiteral("select count(*) from Ent_Suivis where [Indice Suivi] in (2,3,4)"));
    // From 10 to 11 March there are campaigns 1 and 2, but the station filter keeps the deletion
    // to alice's, so number 1 alone goes. Campaign 3 is hers too and is saved by its date, the
    // 12th.
    QCOMPARE(restantes, 3);
    QCOMPARE(Campagnes(), 3);
}

void CasPageSuivi::suppressionPeriodeTache_data()
{
    QTest::addColumn<bool>("annuler");
    QTest::newRow("done") << false;
    QTest::newRow("cancelled") << true;
}

// Deletes alice's campaigns over a period, once to the end and once cancelled while the delete
// statement is under way. To make the cancel land at that moment, a second connection locks the
// detail rows first, so the delete has to wait for as long as the case needs.
void CasPageSuivi::suppressionPeriodeTache()
{
    QFETCH(bool, annuler);
    // The cancel case rests on "for update" locks and on the server's process list, which SQLite
    // does not have, so it runs on the server database alone.
    const bool mysql = sgbd->CodeSGBD() == SGBD::CodeMySQL;
    if (annuler && !mysql)
        QSKIP("SQLite's stop of a statement under way is shown by tst_TacheInstructions");
    // Detail rows of campaigns 1 and 3 (alice's, in the period), and of campaign 2 (bob's).
    for (int suivi : {1, 2, 3})
        for (int email = 1; email <= 3; ++email)
            sgbd->ExecuterRequeteFormat(
                QStringLiteral(
                    "insert into Det_Suivis ([Indice Suivi],[Indice Email],Email) values (%d,%d,%s)"),
                suivi, email, sgbd->FormaterTexteSQL(QStringLiteral("r%1@x.fr").arg(email)));
    // A connection of its own, standing for another station: locks hold back other connections,
    // not the one that took them. `poste` has to stay alive while `autre` and the queries on it
    // are in use.
    std::unique_ptr<SGBD> poste = sgbd->Cloner();
    QSqlDatabase autre = poste->Connexion();
    QSqlQuery tenue(autre);
    if (annuler) {
        // The transaction has to be open before the locking select; without it the locks would be
        // released as soon as the select ends and the delete would not wait.
        QVERIFY(autre.transaction());
        QVERIFY2(tenue.exec(QStringLiteral("select * from Det_Suivis for update")),
                 qPrintable(tenue.lastError().text()));
    }
    // Counts the deletes on Det_Suivis that the server is running in this database, or gives -1
    // when the question itself fails. The pattern begins with "delete", so this query, which names
    // the table too but begins with "select", does not count itself.
    const auto enCours = [&autre] {
        QSqlQuery q(autre);
        return q.exec(
                   QStringLiteral("select count(*) from information_schema.processlist where db = database() "
                                  "and info like 'delete%Det_Suivis%'")) &&
                       q.next()
                   ? q.value(0).toInt()
                   : -1;
    };
    TfPageSuivi page;
    page.Demarrer();
    page.cbFiltrePoste->setCurrentIndex(page.cbFiltrePoste->findText(QStringLiteral("alice")));
    page.cbFiltrePosteChange();
    // Set up first because this dialog opens first; the task dialog comes once the period is
    // confirmed. From 10 to 12 March there are three campaigns, of which the filter leaves 1 and
    // 3.
    QuandDialogue<TfSupSurPeriode>([](TfSupSurPeriode& dialogue) {
        dialogue.edDateDebut->setDate(QDate(2026, 3, 10));
        dialogue.edDateFin->setDate(QDate(2026, 3, 12));
        dialogue.bpSupprPeriode->Cliquer();
    });
    bool vu = false;
    bool enAttente = false;
    if (annuler)
        QuandDialogue<TfTacheTraitement>(
            [&](TfTacheTraitement& dialogue) {
                vu = true;
                // The cancel button is pressed only once the server shows the delete running, held
                // by the lock. Pressed earlier, it could stop the task before any statement had
                // started and prove less.
                enAttente = QTest::qWaitFor([&] { return enCours() == 1; }, 60000);
                auto* bouton = dialogue.findChild<BpRollover*>(QStringLiteral("bpAnnuler_image"));
                QVERIFY(bouton && bouton->isVisible());
                QTest::mouseClick(bouton, Qt::LeftButton, {}, bouton->rect().center());
                // The click only asks for the stop; the dialog stays until the task has really
                // ended.
                QVERIFY(dialogue.isVisible());
            },
            nullptr, 60000);
    m_boite->repondre(BoiteMessage::Oui);
    page.bpSuppressionMultipleClick();
    if (annuler) {
        QVERIFY(vu);
        QVERIFY(enAttente);
        // The locks are still held at this point, so the page got control back without the delete
        // ever obtaining its rows. The select's result is closed first, then the transaction ends
        // and frees the rows for the counts below.
        tenue.finish();
        QVERIFY(autre.rollback());
        QCOMPARE(enCours(), 0);
    }
    const QString textes = m_boite->textes().join(QLatin1String(" | "));
    QVERIFY2(textes.contains(annuler ? QLatin1String("was cancelled: nothing was changed")
                                     : QLatin1String("is done.")),
             qPrintable(textes));
    int details = 0;
    sgbd->LireEntier(details, QStringLiteral("select count(*) from Det_Suivis"));
    // Three campaigns with three detail rows each make 9, all there after a cancel. When done,
    // bob's 3 remain, and of the campaigns his number 2 and the queued number 4.
    QCOMPARE(details, annuler ? 9 : 3);
    QCOMPARE(Campagnes(), annuler ? 4 : 2);
    // The history shows what the table holds, newest first.
    const QStringList restent = annuler ? QStringList{"Gamma", "Beta"} : QStringList();
    QCOMPARE(Colonne(page, QStringLiteral("Campaign name")), restent);
}

void CasPageSuivi::entreeNeSupprimeRien_data()
{
    QTest::addColumn<bool>("periode");
    QTest::newRow("selected campaign") << false;
    QTest::newRow("over a period") << true;
}

// Goes through real clicks and a real message box: Enter on the confirmation takes the default,
// No, and nothing may be deleted by either button.
void CasPageSuivi::entreeNeSupprimeRien()
{
    QFETCH(bool, periode);
    // In administrator mode the period button shows without a station filter, so both data rows
    // can start from the unfiltered page. The guard on the next line sets user mode back however
    // the case ends, since a failed check returns at once.
    varGlob().DefinirModeAdmin(true);
    const auto utilisateur = qScopeGuard([] { varGlob().DefinirModeAdmin(false); });
    BoiteMessage::installer(std::make_unique<BoiteMessageGui>());
    m_boite = nullptr;
    TfPageSuivi page;
    // The vector owns the picture buttons that are clicked later, so it has to stay alive as long
    // as the page is in use.
    std::vector<std::unique_ptr<BpRollover>> boutons;
    page.ConstruireBoutons(boutons);
    page.Demarrer();
    page.resize(1000, 400);
    page.show();
    // No window manager activates it.
    page.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&page));
    QTableView& grille = *page.dbgSuivis;
    QTRY_COMPARE(grille.model()->rowCount(), 3);
    QTest::mouseClick(grille.viewport(), Qt::LeftButton, {},
                      grille.visualRect(grille.model()->index(0, 1)).center());
    QCOMPARE(grille.selectionModel()->selectedRows().size(), 1);
    int details = 0;
    sgbd->LireEntier(details, QStringLiteral("select count(*) from Det_Suivis"));
    bool periodeExpiree = false;
    if (periode)
        QuandDialogue<TfSupSurPeriode>(
            [](TfSupSurPeriode& dialogue) {
                // The whole of March covers the dates of all the campaigns, so an answer taken as
                // Yes would show at once in the counts.
                dialogue.edDateDebut->setDate(QDate(2026, 3, 1));
                dialogue.edDateFin->setDate(QDate(2026, 3, 31));
                dialogue.bpSupprPeriode->Cliquer();
            },
            &periodeExpiree);
    QuestionVue vue;
    // Armed before the click, since the click returns only after the question has been answered.
    // In the period case the handler of the period dialog is already waiting and comes first.
    EntreeSurQuestion(&vue);
    CliquerImage(periode ? page.bpSuppressionMultiple : page.bpSuppressionSuiviAEnvoyer);
    QVERIFY(!periodeExpiree);
    QVERIFY(!vue.expire);
    QCOMPARE(vue.texte, QStringLiteral("Do you confirm suppression of the selected history and details ?"));
    QCOMPARE(vue.defaut, QStringLiteral("No"));
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(Campagnes(), 4);
    int detailsApres = 0;
    sgbd->LireEntier(detailsApres, QStringLiteral("select count(*) from Det_Suivis"));
    QCOMPARE(detailsApres, details);
    QCOMPARE(grille.model()->rowCount(), 3);
}

// An administrator has the button under any filter. A user has it with the own station alone:
// "All" would take in other users' campaigns, and "bob" is another station.
void CasPageSuivi::boutonSuppressionPeriode_data()
{
    QTest::addColumn<bool>("admin");
    QTest::addColumn<QString>("filtre");
    QTest::addColumn<bool>("visible");
    QTest::newRow("user, All") << false << "All" << false;
    QTest::newRow("user, own station") << false << "alice" << true;
    QTest::newRow("user, other station") << false << "bob" << false;
    QTest::newRow("admin, All") << true << "All" << true;
    QTest::newRow("admin, other station") << true << "bob" << true;
}

// The period deletion is there for an administrator, or for a user whose filter shows the own
// station: the picture the user sees follows the rule, and only it opens the period dialog.
void CasPageSuivi::boutonSuppressionPeriode()
{
    QFETCH(bool, admin);
    QFETCH(QString, filtre);
    QFETCH(bool, visible);
    varGlob().DefinirModeAdmin(admin);
    TfPageSuivi page;
    std::vector<std::unique_ptr<BpRollover>> boutons;
    page.ConstruireBoutons(boutons);
    page.Demarrer();
    page.resize(1000, 400);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // Chosen from the keyboard, as a user picks an entry of the closed list.
    page.cbFiltrePoste->setFocus();
    // Letters typed on a closed combo box select the entry that begins with them, and the page
    // reacts by itself. No handler is called by hand here, so the link between the list and the
    // button is tested as well.
    QTest::keyClicks(page.cbFiltrePoste, filtre);
    QCOMPARE(page.cbFiltrePoste->currentText(), filtre);
    BpRollover* bouton = page.bpSuppressionMultiple->Bouton();
    QVERIFY(bouton);
    QCOMPARE(bouton->isVisible(), visible);
    if (const QString dossier = qEnvironmentVariable("EMAIL_CAPTURES_DIR"); !dossier.isEmpty()) {
        QDir().mkpath(dossier);
        // The data row's name becomes part of a file name: "user, own station" first loses its
        // comma and then its space, which gives tracking-user-own-station.png.
        QString nom = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1String(", "), "-");
        QVERIFY(page.grab().save(dossier + QStringLiteral("/tracking-") + nom.replace(u' ', u'-') +
                                 QStringLiteral(".png")));
    }
    // The handler checks the same rule: a stale call cannot delete.
    QCOMPARE(page.SuppressionPeriodePermise(), visible);
    if (visible) {
        bool vu = false;
        bool expire = false;
        QuandDialogue<TfSupSurPeriode>(
            [&vu](TfSupSurPeriode& dialogue) {
                vu = true;
                dialogue.reject();
            },
            &expire);
        QTest::mouseClick(bouton, Qt::LeftButton);
        QVERIFY(vu);
        QVERIFY(!expire);
    }
    QCOMPARE(Campagnes(), 4);
    varGlob().DefinirModeAdmin(false);
}

// Compares the toolbar in the two modes: the buttons after the period button must stand at the
// same places whether it shows or not. In administrator mode it also checks that the delete button
// of the period dialog draws its picture clear of its caption.
void CasPageSuivi::boutonPeriodeAdministrateur()
{
    const auto utilisateur = qScopeGuard([] { varGlob().DefinirModeAdmin(false); });
    // Where the buttons after the period button stand, as the user sees the toolbar.
    const auto barreOutils = [](bool admin, QList<int>* places) {
        varGlob().DefinirModeAdmin(admin);
        // A fresh page for each mode, built after the mode is set, so nothing is carried over from
        // the other one.
        auto page = std::make_unique<TfPageSuivi>();
        std::vector<std::unique_ptr<BpRollover>> boutons;
        page->ConstruireBoutons(boutons);
        page->Demarrer();
        page->resize(1000, 400);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        QCOMPARE(page->bpSuppressionMultiple->Bouton()->isVisible(), admin);
        // Positions are taken relative to the page, not to each button's parent, so the two lists
        // can be compared directly.
        for (EmplacementImage* e : {page->bpDetail, page->bpReport, page->bpCopier, page->bpExport})
            *places << e->Bouton()->mapTo(page.get(), QPoint()).x();
        if (const QString dossier = qEnvironmentVariable("EMAIL_CAPTURES_DIR"); !dossier.isEmpty()) {
            QDir().mkpath(dossier);
            QVERIFY(page->grab().save(
                dossier +
                QStringLiteral("/tracking-toolbar-%1.png").arg(QLatin1String(admin ? "admin" : "user"))));
        }
        // A user has no period button to press under the default filter, so the dialog is looked
        // at in administrator mode alone.
        if (!admin)
            return;
        QString legende;
        QRect image;
        QRect texte;
        QRect bouton;
        bool expire = false;
        QuandDialogue<TfSupSurPeriode>(
            [&](TfSupSurPeriode& dialogue) {
                EmplacementImage& supprimer = *dialogue.bpSupprPeriode;
                QVERIFY(supprimer.Bouton() && supprimer.Bouton()->isVisible());
                legende = supprimer.text();
                // The picture as its label draws it, the caption as the control draws it.
                const BpRollover& dessin = *supprimer.Bouton();
                // Works out where the picture lands from the label's alignment and the pixmap's
                // size, the way a label places it. The caption's rectangle below is found in the
                // same way, with the left indent taken off the space it has.
                image = QStyle::alignedRect(Qt::LeftToRight, dessin.alignment(), dessin.pixmap().size(),
                                            dessin.contentsRect());
                const QRect contenu = supprimer.contentsRect().adjusted(supprimer.indent(), 0, 0, 0);
                texte =
                    QStyle::alignedRect(Qt::LeftToRight, supprimer.alignment(),
                                        supprimer.fontMetrics().size(Qt::TextSingleLine, legende), contenu);
                bouton = supprimer.rect();
                if (const QString dossier = qEnvironmentVariable("EMAIL_CAPTURES_DIR"); !dossier.isEmpty())
                    QVERIFY(dialogue.grab().save(dossier + QStringLiteral("/period-dialog.png")));
                dialogue.reject();
            },
            &expire);
        CliquerImage(page->bpSuppressionMultiple);
        QVERIFY(!expire);
        QCOMPARE(legende, QStringLiteral("Delete"));
        // An empty rectangle intersects nothing, so a missing picture would pass the next check;
        // it is ruled out first.
        QVERIFY(!image.isEmpty());
        QVERIFY2(!image.intersects(texte), qPrintable(QStringLiteral("picture %1..%2, caption %3..%4")
                                                          .arg(image.left())
                                                          .arg(image.right())
                                                          .arg(texte.left())
                                                          .arg(texte.right())));
        QVERIFY2(bouton.contains(texte), qPrintable(QStringLiteral("caption %1..%2 in a button %3 wide")
                                                        .arg(texte.left())
                                                        .arg(texte.right())
                                                        .arg(bouton.width())));
        QCOMPARE(Campagnes(), 4);
    };
    QList<int> utilisateurPlaces;
    QList<int> administrateurPlaces;
    barreOutils(false, &utilisateurPlaces);
    // A failed check inside the lambda returns from the lambda and not from the test. The failure
    // flag is read after each call so that the case stops there and does not compare half-filled
    // lists.
    if (QTest::currentTestFailed())
        return;
    barreOutils(true, &administrateurPlaces);
    if (QTest::currentTestFailed())
        return;
    // Equal places mean that the hidden period button keeps its room in the toolbar, so the other
    // buttons do not slide under the user's mouse.
    QCOMPARE(administrateurPlaces, utilisateurPlaces);
}

// A campaign sent by the real client to a loopback SMTP server, which refuses two addresses: the
// history shows its counters and end status, the detail each recipient's outcome.
void CasPageSuivi::campagneDuClient()
{
    ServeurSmtpBoite serveur;
    const QString erreurServeur = serveur.Demarrer();
    QVERIFY2(erreurServeur.isEmpty(), qPrintable(erreurServeur));
    const QString ordinateur = QStringLiteral("PC24");
    const QString utilisateur = QStringLiteral("alice");
    // The station is set up with the port of the loopback server, so the server has to be started
    // first; the client then sends its mail there.
    m_programme.installation().AjouterPoste(ordinateur, utilisateur, 2401, serveur.Port());
    InstallationClient::MessageTest message;
    // Message and campaign 40 stay clear of numbers 1 to 4, which init has already used.
    message.indiceMessage = 40;
    message.titre = QStringLiteral("Autumn news for [Prenom]");
    message.texte = QStringLiteral("Dear [Prenom]\r\n");
    m_programme.installation().AjouterMessage(message);
    m_programme.installation().AjouterDestinataires(
        40, false,
        {{QStringLiteral("ann@exemple.test"), QStringLiteral("Ann")},
         {QStringLiteral("inconnu1@exemple.test"), QStringLiteral("X")},
         {QStringLiteral("ben@exemple.test"), QStringLiteral("Ben")},
         {QStringLiteral("inconnu2@exemple.test"), QStringLiteral("Y")},
         {QStringLiteral("cy@exemple.test"), QStringLiteral("Cy")}});
    m_programme.installation().LancerCampagne(40, 40, 1, 5, utilisateur, 2401);
    const std::unique_ptr<QProcess> client =
        m_programme.installation().DemarrerClient(ordinateur, utilisateur);
    // The client is a separate process, so its progress is read from the database: the case polls
    // until the status is 10, for at most two minutes.
    QTRY_COMPARE_WITH_TIMEOUT(
        m_programme.installation()
            .Lire(QStringLiteral("select Status from Ent_Suivis where [Indice Suivi] = 40"))
            .toInt(),
        10, 120000);
    // The client is stopped before anything is counted, so neither the mail count nor the tables
    // can move while they are being checked.
    client->terminate();
    client->waitForFinished(10000);
    QCOMPARE(serveur.NombreMails(), 3);

    TfPageSuivi page;
    page.Demarrer();
    // What the client's end-of-campaign notice does.
    page.FiltrerHistoriqueParPoste();
    // The campaign is found by name, since its place depends on the date it was launched. The
    // check that follows keeps a -1 from being used as an index.
    const int ligne = Colonne(page, QStringLiteral("Campaign name")).indexOf(QStringLiteral("Message 40"));
    QVERIFY(ligne >= 0);
    QCOMPARE(Colonne(page, QStringLiteral("Status")).at(ligne), QStringLiteral("Finished"));
    // No recipient is excluded here, so the total stays at 5, and the two refused addresses leave
    // 3 sent.
    QCOMPARE(Colonne(page, QStringLiteral("Sent")).at(ligne), QStringLiteral("3 / 5"));
    QCOMPARE(Colonne(page, QStringLiteral("Email list")).at(ligne), QStringLiteral("5"));
    page.dbgSuivis->setCurrentIndex(page.dbgSuivis->model()->index(ligne, 0));
    bool expire = false;
    QStringList statuts;
    QuandDialogue<TfDetailSuivi>(
        [&](TfDetailSuivi& detail) {
            // The sort by address gives the outcomes a fixed order that can be compared as one
            // list, whatever order the client handled the recipients in.
            detail.dbgDetailSuiviTitleClick(1); // by address
            QAbstractItemModel* modele = detail.dbgDetailSuivi->model();
            for (int l = 0; l < modele->rowCount(); ++l)
                statuts << modele->index(l, 1).data().toString() + u' ' +
                               modele->index(l, 2).data().toString();
            detail.accept();
        },
        &expire);
    page.bpDetailClick();
    QVERIFY(!expire);
    QCOMPARE(statuts,
             (QStringList{QStringLiteral("ann@exemple.test Ok"), QStringLiteral("ben@exemple.test Ok"),
                          QStringLiteral("cy@exemple.test Ok"),
                          QStringLiteral("inconnu1@exemple.test Email unknown"),
                          QStringLiteral("inconnu2@exemple.test Email unknown")}));
}

// The copy button hands the selected campaign's folder, message and tracking number to the copy
// route, and does nothing without a selected row.
void CasPageSuivi::copieCampagne()
{
    // The page hands the copy over through a function member. The case puts a recorder there, so
    // what the button sends can be checked without making a copy.
    TfPageSuivi page;
    page.Demarrer();
    QList<int> recu;
    page.copierMessageCampagne = [&recu](int dossier, int message, int suivi) {
        recu = {dossier, message, suivi};
    };
    // An invalid index leaves the grid without a current row; the list staying empty shows that
    // the copy function was not called at all.
    page.dbgSuivis->setCurrentIndex(QModelIndex());
    page.bpCopierClick();
    QVERIFY(recu.isEmpty());
    page.dbgSuivis->setCurrentIndex(page.dbgSuivis->model()->index(1, 0));
    page.bpCopierClick();
    // Row 1 is Alpha: folder 1, message 2, campaign 2. Message and campaign have the same number
    // because of how the rows are created.
    QCOMPARE(recu, (QList<int>{1, 2, 2}));
}

// Three changes for each of three grids. Row 1 is the one clicked in each case: a row added above
// moves it to 2, its own removal leaves its follower at 1, and an emptied grid has no current row,
// given as -1.
void CasPageSuivi::grillesGardentLaLigne_data()
{
    QTest::addColumn<QString>("grille");
    QTest::addColumn<QString>("changement"); // statement run by another station before the refresh
    QTest::addColumn<QString>("attendue");   // the current row's name after it; empty: none
    QTest::addColumn<int>("ligne");
    // Later than any other date in the case, so the added campaign sorts to the top and pushes the
    // clicked row down.
    const QString jour = QStringLiteral("'2026-03-20 09:00:00'");
    QTest::newRow("queue, a campaign added above")
        << "queue"
        << QStringLiteral(
               "insert into Ent_Suivis ([Indice Suivi],[Indice Message],[Indice Dossier],Poste,Status,"
               "[Date Heure],[Nb Destinataires],ExcludedEmails,[Nb Sent]) values "
               "(100,4,1,'alice',0,%1,10,0,0)")
               .arg(jour)
        << "Qb" << 2;
    QTest::newRow("queue, the row's campaign gone")
        << "queue" << QStringLiteral("delete from Ent_Suivis where [Indice Suivi]=5") << "Queued" << 1;
    // The queue is emptied without deleting anything: status 10 takes the campaigns out of it and
    // into the history.
    QTest::newRow("queue, emptied") << "queue"
                                    << QStringLiteral("update Ent_Suivis set Status=10 where Status<10") << ""
                                    << -1;
    QTest::newRow("history, a campaign added above")
        << "history"
        << QStringLiteral(
               "insert into Ent_Suivis ([Indice Suivi],[Indice Message],[Indice Dossier],Poste,Status,"
               "[Date Heure],[Nb Destinataires],ExcludedEmails,[Nb Sent]) values "
               "(101,3,1,'bob',10,%1,10,0,0)")
               .arg(jour)
        << "Alpha" << 2;
    QTest::newRow("history, the row's campaign gone")
        << "history" << QStringLiteral("delete from Ent_Suivis where [Indice Suivi]=2") << "Beta" << 1;
    QTest::newRow("history, emptied")
        << "history" << QStringLiteral("delete from Ent_Suivis where Status>=10") << "" << -1;
    QTest::newRow("detail, a row added above")
        << "detail"
        << QStringLiteral("insert into Det_Suivis ([Indice Suivi],[Indice Email],Email,Status) values "
                          "(1,99,'abe@shop.test',0)")
        << "bob@shop.test" << 2;
    QTest::newRow("detail, the row gone")
        << "detail" << QStringLiteral("delete from Det_Suivis where Email='bob@shop.test'") << "zoe@shop.test"
        << 1;
    QTest::newRow("detail, emptied") << "detail" << QStringLiteral("delete from Det_Suivis") << "" << -1;
}

// Checks that a refresh caused by another station's change keeps the user's place: current row,
// current column, highlight, scroll position and dataset cursor. One path serves the queue, the
// history and the detail; only the window, the view, the dataset and the refresh differ.
void CasPageSuivi::grillesGardentLaLigne()
{
    QFETCH(QString, grille);
    QFETCH(QString, changement);
    QFETCH(QString, attendue);
    QFETCH(int, ligne);
    // Enough older rows below for each grid to scroll.
    constexpr int anciennes = 40;
    const QDateTime jour(QDate(2026, 3, 10), QTime(9, 0));
    // With these two the queue begins Qa, Qb, Queued, so Qb is the second row. The history needs
    // no addition: Gamma, Alpha and Beta already stand at its top.
    Campagne(5, QStringLiteral("alice"), 0, jour.addDays(4), QStringLiteral("Qb"));
    Campagne(6, QStringLiteral("alice"), 2, jour.addDays(5), QStringLiteral("Qa"));
    // Numbers 10 to 49 go to the history and 60 to 99 to the queue, clear of each other and of the
    // 100 and 101 that the data rows insert. Each is a day older than the one before and older
    // than the first campaigns, so they stay below.
    for (int i = 0; i < anciennes; ++i) {
        Campagne(10 + i, QStringLiteral("bob"), 10, jour.addDays(-1 - i), QStringLiteral("Old %1").arg(i));
        Campagne(60 + i, QStringLiteral("bob"), 0, jour.addDays(-1 - i), QStringLiteral("Waiting %1").arg(i));
    }
    QStringList adresses{"ana@shop.test", "bob@shop.test", "zoe@shop.test"};
    // Two digits with a leading zero keep the order of the addresses the same as the order of the
    // numbers, and "zz" keeps them below zoe.
    for (int i = 0; i < anciennes; ++i)
        adresses << QStringLiteral("zz%1@shop.test").arg(i, 2, 10, QLatin1Char('0'));
    for (int i = 0; i < adresses.size(); ++i)
        sgbd->ExecuterRequeteFormat(
            QStringLiteral(
                "insert into Det_Suivis ([Indice Suivi],[Indice Email],Email,Status) values (1,%d,%s,0)"),
            i + 1, sgbd->FormaterTexteSQL(adresses.at(i)));
    // The queue has not been opened yet in this case, while init opened the history before these
    // campaigns existed; that one needs a refresh to see them.
    dmProg->tEntSuiviAEnvoyer.Open();
    dmProg->tEntSuiviEnvoye.Refresh();

    TfPageEnvoi envoi;
    TfPageSuivi suivi;
    envoi.Demarrer();
    suivi.Demarrer();
    QWidget* fenetre = nullptr;
    QTableView* vue = nullptr;
    QString colonne = QStringLiteral("Campaign name");
    std::function<void()> rafraichir;
    DataSet* dataset = nullptr;
    // The refreshes are those that the client's notices set off in the program, so the case goes
    // the same way as a running campaign. The detail has its dataset refreshed directly.
    const RafraichissementsDemandes avis = RafraichissementsDemandes::DuDataModule();
    if (grille == QLatin1String("queue")) {
        fenetre = &envoi;
        vue = envoi.dbgSuivi;
        dataset = &dmProg->tEntSuiviAEnvoyer;
        rafraichir = avis.fileEnvoi;
    } else if (grille == QLatin1String("history")) {
        fenetre = &suivi;
        vue = suivi.dbgSuivis;
        dataset = &dmProg->tEntSuiviEnvoye;
        rafraichir = avis.historique;
    } else {
        // The detail window has to be opened on campaign 1 before it is shown, since that is what
        // fills its grid.
        QVERIFY(fDetailSuivi);
        QVERIFY(fDetailSuivi->OuvrirDetail(1, false));
        fenetre = fDetailSuivi;
        vue = fDetailSuivi->dbgDetailSuivi;
        colonne = QStringLiteral("Email");
        dataset = &dmProg->tDetSuiviEnvoye;
        rafraichir = [] { dmProg->tDetSuiviEnvoye.Refresh(); };
    }
    fenetre->resize(1000, 420);
    fenetre->show();
    QVERIFY(QTest::qWaitForWindowExposed(fenetre));
    QAbstractItemModel* modele = vue->model();
    int c = 0;
    while (c < modele->columnCount() && modele->headerData(c, Qt::Horizontal).toString() != colonne)
        ++c;
    QVERIFY(c < modele->columnCount());
    const auto nom = [&](int l) { return modele->index(l, c).data().toString(); };
    QVERIFY(modele->rowCount() > anciennes);

    // The user scrolls by one row and clicks the second row, now the first one shown.
    vue->verticalScrollBar()->setValue(1);
    const QModelIndex choisie = modele->index(1, c);
    // The name is noted before the change: afterwards it tells whether the current row is the same
    // campaign or address, or merely the same position.
    const QString nomChoisi = nom(1);
    const QRect cellule = vue->visualRect(choisie);
    QVERIFY(vue->viewport()->rect().contains(cellule.center()));
    QTest::mouseClick(vue->viewport(), Qt::LeftButton, {}, cellule.center());
    QCOMPARE(vue->currentIndex().row(), 1);

    // The statement goes straight to the database, so the dataset knows nothing of it until the
    // refresh on the next line.
    sgbd->ExecuterRequete(changement);
    rafraichir();
    const QString etiquette = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1String(", "), "-");
    if (const QString dossier = qEnvironmentVariable("EMAIL_CAPTURES_DIR"); !dossier.isEmpty()) {
        QDir().mkpath(dossier);
        QVERIFY(fenetre->grab().save(dossier + QStringLiteral("/refreshed-") +
                                     QString(etiquette).replace(u' ', u'-') + QStringLiteral(".png")));
    }
    QCOMPARE(vue->currentIndex().row(), ligne);
    // With no row left there must be no current row and no leftover selection, which a command
    // could otherwise act on.
    if (ligne < 0) {
        QCOMPARE(modele->rowCount(), 0);
        QVERIFY(!vue->selectionModel()->hasSelection());
    } else {
        QCOMPARE(nom(ligne), attendue);
        QCOMPARE(vue->currentIndex().column(), c);
        // The selection is reduced to its row numbers: one row must be highlighted, and it must be
        // the current one.
        QSet<int> choisies;
        for (const QModelIndex& index : vue->selectionModel()->selectedIndexes())
            choisies.insert(index.row());
        QCOMPARE(choisies, QSet<int>{ligne});
        // The grid still starts one row down, where the user had scrolled; a refresh that reset
        // the view would give 0.
        QCOMPARE(vue->verticalScrollBar()->value(), 1);
        QCOMPARE(vue->verticalHeader()->count(), modele->rowCount());
        // The dataset's cursor, which the commands and the detail read, is on the same row.
        QCOMPARE(dataset->CurrentRow(), ligne);
    }
    // The row kept is the one clicked, found by its key at its new place.
    QCOMPARE(attendue == nomChoisi, ligne == 2);
    fenetre->hide();
    envoi.Arreter();
    suivi.Arreter();
}

namespace {

// The rows of the grid the user sees highlighted.
QList<int> LignesEnSurbrillance(const QTableView& vue)
{
    // selectedRows gives the rows selected across all their columns, in no promised order, so the
    // numbers are sorted to make the lists comparable.
    QList<int> lignes;
    for (const QModelIndex& index : vue.selectionModel()->selectedRows())
        lignes << index.row();
    std::sort(lignes.begin(), lignes.end());
    return lignes;
}

// Clicks the cell of column 1 with the mouse, after checking that it is within the visible part of
// the grid, since a click outside would land on nothing. The row must then be the current one.
void CliquerLigne(QTableView& vue, int ligne)
{
    const QRect cellule = vue.visualRect(vue.model()->index(ligne, 1));
    QVERIFY(vue.viewport()->rect().contains(cellule.center()));
    QTest::mouseClick(vue.viewport(), Qt::LeftButton, {}, cellule.center());
    QCOMPARE(vue.currentIndex().row(), ligne);
}

// Keys as the test tables name them: "Ctrl+Home", "Up, Up".
void Presser(QWidget& vue, const QString& touches)
{
    // The text is cut at ", " into single keys, each sent as its own press: "Home, Ctrl+Home"
    // makes two. Left whole, QKeySequence would read it as one sequence of two keys, so each part
    // is checked to hold exactly one.
    for (const QString& touche : touches.split(QStringLiteral(", "))) {
        const QKeySequence sequence(touche);
        QVERIFY(sequence.count() == 1);
        const QKeyCombination combinaison = sequence[0];
        QTest::keyClick(&vue, combinaison.key(), combinaison.keyboardModifiers());
    }
}

// The page shown as the user sees it, with its buttons' pictures.
void MontrerPage(TfPageSuivi& page, std::vector<std::unique_ptr<BpRollover>>& boutons)
{
    // A failed check in here ends the helper and not the case, so callers can look at the failure
    // flag before they use the page.
    page.ConstruireBoutons(boutons);
    page.Demarrer();
    page.resize(1000, 400);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
}

// The detail of campaign 1 shown, with 14 recipients whose addresses `modele` gives ("%1": 00 to 13).
void MontrerDetail(TfPageSuivi& page, const QString& modele)
{
    // The rows go in before the detail is opened, which is when it reads them. Two digits with a
    // leading zero make the order of the addresses match the row numbers, so row 5 holds the
    // address with 05.
    for (int i = 0; i < 14; ++i)
        sgbd->ExecuterRequeteFormat(
            QStringLiteral(
                "insert into Det_Suivis ([Indice Suivi],[Indice Email],Email,Status) values (1,%d,%s,0)"),
            i + 1, sgbd->FormaterTexteSQL(modele.arg(i, 2, 10, QLatin1Char('0'))));
    page.Demarrer();
    QVERIFY(fDetailSuivi);
    QVERIFY(fDetailSuivi->OuvrirDetail(1, false));
    fDetailSuivi->resize(900, 700);
    fDetailSuivi->show();
    QVERIFY(QTest::qWaitForWindowExposed(fDetailSuivi));
}

// The campaign whose detail the Detail button opens, as its dialog names it.
QString CampagneDuDetail(TfPageSuivi& page)
{
    QString detail;
    bool expire = false;
    QuandDialogue<TfDetailSuivi>(
        [&detail](TfDetailSuivi& d) {
            detail = d.lbMessage->text();
            d.reject();
        },
        &expire);
    QTest::mouseClick(page.bpDetail->Bouton(), Qt::LeftButton);
    // When no dialog came, the text returned is one that no campaign bears, so the caller's
    // comparison fails and shows why.
    return expire ? QStringLiteral("(no detail)") : detail;
}

} // namespace

void CasPageSuivi::ligneEnSurbrillance_data()
{
    // History, newest first: Gamma (alice), Alpha (bob), Beta (alice); the user is alice.
    QTest::addColumn<int>("clic");
    QTest::addColumn<QString>("touches");
    QTest::addColumn<int>("ligne");
    QTest::addColumn<QString>("campagne");
    QTest::newRow("Ctrl+Home") << 1 << "Ctrl+Home" << 0 << "Gamma";
    QTest::newRow("Ctrl+End") << 1 << "Ctrl+End" << 2 << "Beta";
    QTest::newRow("Up") << 1 << "Up" << 0 << "Gamma";
    QTest::newRow("Down") << 1 << "Down" << 2 << "Beta";
    QTest::newRow("Ctrl+Up") << 1 << "Ctrl+Up" << 0 << "Gamma";
    QTest::newRow("Ctrl+Down") << 1 << "Ctrl+Down" << 2 << "Beta";
    // The three rows fit in one page, so Page Up and Page Down go all the way to the first and the
    // last.
    QTest::newRow("Page Up") << 2 << "PgUp" << 0 << "Gamma";
    QTest::newRow("Page Down") << 0 << "PgDown" << 2 << "Beta";
    // Home alone moves to the first column of the same row; it is Ctrl+Home that moves to the top.
    QTest::newRow("Home, then Ctrl+Home") << 2 << "Home, Ctrl+Home" << 0 << "Gamma";
}

// In an extended selection, Qt moves the current cell on Ctrl with a movement key and leaves the
// selection behind. The page has to keep current row, highlight and dataset cursor together, since
// the buttons act on the cursor while the user sees the highlight. Opening the detail and then
// deleting show which campaign the buttons really take.
void CasPageSuivi::ligneEnSurbrillance()
{
    QFETCH(int, clic);
    QFETCH(QString, touches);
    QFETCH(int, ligne);
    QFETCH(QString, campagne);
    TfPageSuivi page;
    std::vector<std::unique_ptr<BpRollover>> boutons;
    page.ConstruireBoutons(boutons);
    page.Demarrer();
    page.resize(1000, 400);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QTableView& vue = *page.dbgSuivis;
    QCOMPARE(Colonne(page, QStringLiteral("Campaign name")), (QStringList{"Gamma", "Alpha", "Beta"}));
    CliquerLigne(vue, clic);
    Presser(vue, touches);
    QCOMPARE(vue.currentIndex().row(), ligne);
    QCOMPARE(LignesEnSurbrillance(vue), QList<int>{ligne});
    QCOMPARE(dmProg->tEntSuiviEnvoye.CurrentRow(), ligne);
    const QString nom = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1String(", "), "-");
    if (const QString dossier = qEnvironmentVariable("EMAIL_CAPTURES_DIR"); !dossier.isEmpty()) {
        QDir().mkpath(dossier);
        QVERIFY(page.grab().save(dossier + QStringLiteral("/tracking-highlight-") +
                                 QString(nom).replace(u' ', u'-').replace(u'+', u'-') +
                                 QStringLiteral(".png")));
    }
    QCOMPARE(CampagneDuDetail(page), campagne);
    // The detail closed, the highlight is where it was.
    QCOMPARE(LignesEnSurbrillance(vue), QList<int>{ligne});
    m_boite->repondre(BoiteMessage::Oui);
    QTest::mouseClick(page.bpSuppressionSuiviAEnvoyer->Bouton(), Qt::LeftButton);
    QCOMPARE(m_boite->textes(),
             QStringList{QStringLiteral("Do you confirm suppression of the selected history and details ?")});
    QStringList restantes{"Gamma", "Alpha", "Beta"};
    // The expected rows are Gamma or Beta, both alice's, so the deletion goes through; bob's Alpha
    // would have been skipped.
    restantes.removeOne(campagne);
    QCOMPARE(Colonne(page, QStringLiteral("Campaign name")), restantes);
    // The row now at its place is current and highlighted.
    const int apres = std::min(ligne, 1);
    // Two rows are left. With Gamma gone from row 0, Alpha takes its place at 0; with Beta gone
    // from row 2, there is no row 2 any more and the last one, 1, becomes current.
    QCOMPARE(vue.currentIndex().row(), apres);
    QCOMPARE(LignesEnSurbrillance(vue), QList<int>{apres});
    QCOMPARE(dmProg->tEntSuiviEnvoye.CurrentRow(), apres);
}

void CasPageSuivi::detailEnSurbrillance_data()
{
    QTest::addColumn<int>("clic");
    QTest::addColumn<QString>("touches");
    QTest::addColumn<int>("ligne");
    QTest::newRow("Ctrl+End") << 5 << "Ctrl+End" << 13;
    QTest::newRow("Ctrl+Home") << 5 << "Ctrl+Home" << 0;
    QTest::newRow("Ctrl+Down") << 5 << "Ctrl+Down" << 6;
    QTest::newRow("Down, Down") << 5 << "Down, Down" << 7;
}

// The same agreement between current row, highlight and cursor, in the detail window with its 14
// rows, followed by one step back with the window's own button.
void CasPageSuivi::detailEnSurbrillance()
{
    QFETCH(int, clic);
    QFETCH(QString, touches);
    QFETCH(int, ligne);
    TfPageSuivi page;
    MontrerDetail(page, QStringLiteral("r%1@shop.test"));
    if (QTest::currentTestFailed())
        return;
    TfDetailSuivi& detail = *fDetailSuivi;
    QTableView& vue = *detail.dbgDetailSuivi;
    QCOMPARE(vue.model()->rowCount(), 14);
    CliquerLigne(vue, clic);
    Presser(vue, touches);
    QCOMPARE(vue.currentIndex().row(), ligne);
    QCOMPARE(LignesEnSurbrillance(vue), QList<int>{ligne});
    QCOMPARE(dmProg->tDetSuiviEnvoye.CurrentRow(), ligne);
    if (const QString dossier = qEnvironmentVariable("EMAIL_CAPTURES_DIR"); !dossier.isEmpty()) {
        QDir().mkpath(dossier);
        QVERIFY(detail.grab().save(dossier + QStringLiteral("/detail-highlight-") +
                                   QString::fromLatin1(QTest::currentDataTag())
                                       .replace(u' ', u'-')
                                       .replace(u'+', u'-')
                                       .replace(u',', u'-') +
                                   QStringLiteral(".png")));
    }
    CliquerImage(detail.bpPrecedent);
    // One row up from where the keys led, 13 to 12 for example, and no further than the first:
    // from row 0 the button stays at 0.
    const int precedente = std::max(0, ligne - 1);
    QCOMPARE(vue.currentIndex().row(), precedente);
    QCOMPARE(LignesEnSurbrillance(vue), QList<int>{precedente});
    QCOMPARE(dmProg->tDetSuiviEnvoye.CurrentRow(), precedente);
    detail.hide();
}

// A campaign that has been announced as launched becomes the current row of the history when it
// first appears there, once. Before that and after that, a refresh keeps the row the user chose.
void CasPageSuivi::campagneLanceeCourante()
{
    TfPageSuivi page;
    std::vector<std::unique_ptr<BpRollover>> boutons;
    MontrerPage(page, boutons);
    if (QTest::currentTestFailed())
        return;
    QTableView& vue = *page.dbgSuivis;
    // The user looks at the newest row (a test send, say).
    CliquerLigne(vue, 0);
    AnnonceLancements::Instance().Annoncer(7, false);
    // Refreshed while the campaign is still queued: the user's row stays.
    RafraichissementsDemandes::DuDataModule().historique();
    // Work that the refresh left as posted events is delivered here, so the checks see its result
    // and not the state before it.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(LignesEnSurbrillance(vue), QList<int>{0});
    Campagne(7, QStringLiteral("alice"), 10, QDateTime(QDate(2026, 3, 20), QTime(9, 0)),
             QStringLiteral("Launched"));
    RafraichissementsDemandes::DuDataModule().historique();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(Colonne(page, QStringLiteral("Campaign name")),
             (QStringList{"Launched", "Gamma", "Alpha", "Beta"}));
    // Row 0 was current before as well, but it was Gamma then. Keeping the user's row would have
    // moved it to 1 with Gamma, so 0 here means that the page went to the launched campaign, as
    // the detail confirms.
    QCOMPARE(vue.currentIndex().row(), 0);
    QCOMPARE(LignesEnSurbrillance(vue), QList<int>{0});
    QCOMPARE(dmProg->tEntSuiviEnvoye.CurrentRow(), 0);
    QCOMPARE(CampagneDuDetail(page), QStringLiteral("Launched"));
    // Once shown, later refreshes leave the user's own choice alone.
    CliquerLigne(vue, 2);
    RafraichissementsDemandes::DuDataModule().historique();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(LignesEnSurbrillance(vue), QList<int>{2});
}

// With two campaigns highlighted, the detail has to open on the current one, the row clicked last,
// and not on the first of the selection.
void CasPageSuivi::detailDeLaLigneCourante()
{
    TfPageSuivi page;
    std::vector<std::unique_ptr<BpRollover>> boutons;
    MontrerPage(page, boutons);
    if (QTest::currentTestFailed())
        return;
    QTableView& vue = *page.dbgSuivis;
    QCOMPARE(Colonne(page, QStringLiteral("Campaign name")), (QStringList{"Gamma", "Alpha", "Beta"}));
    CliquerLigne(vue, 0);
    const QRect cellule = vue.visualRect(vue.model()->index(2, 1));
    // Ctrl with the click adds Beta to the selection and makes it current, while Gamma stays
    // highlighted.
    QTest::mouseClick(vue.viewport(), Qt::LeftButton, Qt::ControlModifier, cellule.center());
    QCOMPARE(LignesEnSurbrillance(vue), (QList<int>{0, 2}));
    QCOMPARE(vue.currentIndex().row(), 2);
    QCOMPARE(dmProg->tEntSuiviEnvoye.CurrentRow(), 2);
    if (const QString dossier = qEnvironmentVariable("EMAIL_CAPTURES_DIR"); !dossier.isEmpty()) {
        QDir().mkpath(dossier);
        QVERIFY(page.grab().save(dossier + QStringLiteral("/tracking-two-selected.png")));
    }
    QCOMPARE(CampagneDuDetail(page), QStringLiteral("Beta"));
}

// Clicks on a column title sort the detail one way and then the other. Through each sort the
// chosen address stays current at its new place and the column keeps its width.
void CasPageSuivi::triDuDetail()
{
    TfPageSuivi page;
    MontrerDetail(page, QStringLiteral("someone.%1@shop.example.test"));
    if (QTest::currentTestFailed())
        return;
    TfDetailSuivi& detail = *fDetailSuivi;
    QTableView& vue = *detail.dbgDetailSuivi;
    QHeaderView& entete = *vue.horizontalHeader();
    const int colonneEmail = 1;
    QCOMPARE(vue.model()->headerData(colonneEmail, Qt::Horizontal).toString(), QStringLiteral("Email"));
    // Wide enough for a whole address, as the user sees it before sorting.
    const int largeur = entete.sectionSize(colonneEmail);
    const QString adresse = QStringLiteral("someone.05@shop.example.test");
    QVERIFY(largeur >= vue.fontMetrics().horizontalAdvance(adresse));
    CliquerLigne(vue, 5);
    const auto cliquerTitre = [&] {
        // The middle of the title is clicked, away from its edges, where the mouse would start
        // resizing the column.
        const int x = entete.sectionViewportPosition(colonneEmail) + entete.sectionSize(colonneEmail) / 2;
        QTest::mouseClick(entete.viewport(), Qt::LeftButton, {}, QPoint(x, entete.height() / 2));
    };
    const auto adresseLigne = [&vue](int ligne) { return vue.model()->index(ligne, 1).data().toString(); };
    // The detail is already in address order, so the first click keeps it ascending and row 5
    // stays where it is.
    cliquerTitre();
    QCOMPARE(entete.sectionSize(colonneEmail), largeur);
    QCOMPARE(vue.currentIndex().row(), 5);
    QCOMPARE(adresseLigne(5), adresse);
    QCOMPARE(LignesEnSurbrillance(vue), QList<int>{5});
    QCOMPARE(adresseLigne(0), QStringLiteral("someone.00@shop.example.test"));
    // The second click: the other way round, the same row current in its new place.
    cliquerTitre();
    QCOMPARE(adresseLigne(0), QStringLiteral("someone.13@shop.example.test"));
    // Among 14 rows numbered from 0, row 5 becomes 13 - 5 = 8 once the order is reversed.
    QCOMPARE(vue.currentIndex().row(), 8);
    QCOMPARE(adresseLigne(8), adresse);
    QCOMPARE(LignesEnSurbrillance(vue), QList<int>{8});
    QCOMPARE(dmProg->tDetSuiviEnvoye.CurrentRow(), 8);
    QCOMPARE(entete.sectionSize(colonneEmail), largeur);
    QCOMPARE(entete.sortIndicatorSection(), colonneEmail);
    QCOMPARE(entete.sortIndicatorOrder(), Qt::DescendingOrder);
    // This picture is saved on each run, under the build directory, and does not depend on the
    // captures variable.
    QDir().mkpath(QStringLiteral(EMAIL_BINARY_DIR "/screenshots"));
    QVERIFY(detail.grab().save(QStringLiteral(EMAIL_BINARY_DIR "/screenshots/detail-sorted-descending.png")));
    // A third: back to the first order.
    cliquerTitre();
    QCOMPARE(adresseLigne(0), QStringLiteral("someone.00@shop.example.test"));
    QCOMPARE(vue.currentIndex().row(), 5);
    detail.hide();
}

// The title of the period dialog must fit in its title bar: the dialog has to be at least as wide
// as the title in bold plus the room set by LargeurCadreTitre.
void CasPageSuivi::titrePeriodeEntier()
{
    const auto utilisateur = qScopeGuard([] { varGlob().DefinirModeAdmin(false); });
    varGlob().DefinirModeAdmin(true);
    TfPageSuivi page;
    std::vector<std::unique_ptr<BpRollover>> boutons;
    MontrerPage(page, boutons);
    if (QTest::currentTestFailed())
        return;
    QString titre;
    int largeur = 0;
    bool expire = false;
    QuandDialogue<TfSupSurPeriode>(
        [&](TfSupSurPeriode& dialogue) {
            titre = dialogue.windowTitle();
            largeur = dialogue.width();
            QDir().mkpath(QStringLiteral(EMAIL_BINARY_DIR "/screenshots"));
            QVERIFY(dialogue.grab().save(
                QStringLiteral(EMAIL_BINARY_DIR "/screenshots/period-dialog-width.png")));
            dialogue.reject();
        },
        &expire);
    CliquerImage(page.bpSuppressionMultiple);
    QVERIFY(!expire);
    QCOMPARE(titre, QStringLiteral("Historical suppression over period"));
    // Asks Qt for the font it uses in the title bars of inner windows and makes it bold, so the
    // width needed is measured on the bold form of the title.
    QFont police = QApplication::font("QMdiSubWindowTitleBar");
    police.setBold(true);
    QVERIFY2(largeur >= QFontMetrics(police).horizontalAdvance(titre) + TfSupSurPeriode::LargeurCadreTitre,
             qPrintable(QStringLiteral("%1 pixels wide").arg(largeur)));
}

// Deletes three campaigns with many detail rows and measures how long the window stays without
// serving its events, to show that the work does not freeze it.
void CasPageSuivi::suppressionPeriodeLongue()
{
    const bool mysql = sgbd->CodeSGBD() == SGBD::CodeMySQL;
    // The number of rows can be set from the environment for longer runs; by default 30000 are
    // spread as 10000 for each of three campaigns.
    const int lignes = qEnvironmentVariableIsSet("EMAIL_LIGNES_TRAVAUX_LONGS")
                           ? qEnvironmentVariableIntValue("EMAIL_LIGNES_TRAVAUX_LONGS")
                           : 30000;
    // Whole division: 100 rows asked for would give 33 a campaign and 99 in all, which is why the
    // report prints three times this number.
    const int parCampagne = lignes / 3;
    // Campaign 5, alice's too, makes three in the period beside 1 and 3; bob's campaign 2 keeps
    // its three detail rows.
    Campagne(5, QStringLiteral("alice"), 10, QDateTime(QDate(2026, 3, 11), QTime(9, 0)),
             QStringLiteral("Delta"));
    const std::unique_ptr<SGBD> remplissage = sgbd->Cloner();
    // Each database makes the rows itself, far quicker than one insert per row: MariaDB from its
    // built-in sequence table seq_1_to_N, SQLite from a recursive query that counts up to N. The
    // placeholders are filled by number and not by position, so the campaign number goes to %1
    // even where %2 comes first in the text.
    for (const int suivi : {1, 3, 5})
        remplissage->ExecuterRequete(
            mysql
                ? QStringLiteral("insert into Det_Suivis ([Indice Suivi], [Indice Email], Email) select %1, "
                                 "seq, concat('r', seq, '@x.fr') from seq_1_to_%2")
                      .arg(suivi)
                      .arg(parCampagne)
                : QStringLiteral("insert into Det_Suivis ([Indice Suivi], [Indice Email], Email) with "
                                 "recursive c(x) as (select 1 union all select x + 1 from c where x < %2) "
                                 "select %1, x, 'r' || x || '@x.fr' from c")
                      .arg(suivi)
                      .arg(parCampagne));
    for (int email = 1; email <= 3; ++email)
        remplissage->ExecuterRequeteFormat(
            QStringLiteral("insert into Det_Suivis ([Indice Suivi],[Indice Email],Email) values (2,%d,%s)"),
            email, remplissage->FormaterTexteSQL(QStringLiteral("r%1@x.fr").arg(email)));
    TfPageSuivi page;
    std::vector<std::unique_ptr<BpRollover>> boutons;
    MontrerPage(page, boutons);
    page.cbFiltrePoste->setCurrentIndex(page.cbFiltrePoste->findText(QStringLiteral("alice")));
    page.cbFiltrePosteChange();
    // Checked before the deletion: the filter leaves alice's three campaigns of 12, 11 and 10
    // March, and all three lie in the period set below.
    QCOMPARE(Colonne(page, QStringLiteral("Campaign name")), (QStringList{"Gamma", "Delta", "Beta"}));
    bool expire = false;
    QuandDialogue<TfSupSurPeriode>(
        [](TfSupSurPeriode& dialogue) {
            dialogue.edDateDebut->setDate(QDate(2026, 3, 10));
            dialogue.edDateFin->setDate(QDate(2026, 3, 12));
            dialogue.bpSupprPeriode->Cliquer();
        },
        &expire);
    m_boite->repondre(BoiteMessage::Oui);
    // Started just before the click, so the measure covers the dialogs, the question and the
    // deletion, and not the filling of the tables.
    MesureBlocage blocage;
    blocage.Demarrer();
    QElapsedTimer chrono;
    chrono.start();
    // Returns once the period dialog, the confirmation and the deletion are over, so the time
    // taken right after it is that of the whole operation.
    CliquerImage(page.bpSuppressionMultiple);
    const qint64 duree = chrono.elapsed();
    const qint64 pire = blocage.Arreter();
    qInfo("%s, the period's three campaigns, %d detail rows: %lld ms, the window's longest block %lld ms "
          "(%d ticks served)",
          mysql ? "MariaDB" : "SQLite", 3 * parCampagne, duree, pire, blocage.Tours());
    QVERIFY(!expire);
    const QString textes = m_boite->textes().join(QLatin1String(" | "));
    QVERIFY2(textes.contains(QLatin1String("is done.")), qPrintable(textes));
    // Starts at -1, so a count that could not be read is not mistaken for an empty table.
    int details = -1;
    sgbd->LireEntier(details, QStringLiteral("select count(*) from Det_Suivis"));
    // Bob's three detail rows are all that is left, and of the campaigns his own and the queued
    // one.
    QCOMPARE(details, 3);
    QCOMPARE(Campagnes(), 2);
    QCOMPARE(Colonne(page, QStringLiteral("Campaign name")), QStringList());
    // The limit of 300 ms is checked on SQLite alone; for the server database the measure is only
    // reported in the line printed above.
    if (!mysql)
        QVERIFY2(pire < 300, qPrintable(QStringLiteral("window blocked %1 ms").arg(pire)));
}
