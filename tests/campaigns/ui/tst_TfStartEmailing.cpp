/*
 * Drives the campaign start dialog against a prepared one-recipient database and checks when it
 * lets a campaign leave, what it says when it does not, and what a launch stores. A case typically
 * changes the tables or message files first, runs VerifierCampagne(), waits with
 * AttendreEtatEnvoi() for the send state, then reads the widgets or presses a button. That order
 * matters, because the check reads stored data and part of its result arrives later from another
 * thread. Launches are judged by the rows of Ent_Suivis, and refusals by the texts a scripted
 * message box has recorded.
 */
#include "campaigns/ui/TfStartEmailing.h"
#include "support/EtatEnvoi.h"

#include "core/BoiteMessageScriptee.h"
#include "core/VarGlob.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "database/dataset/DataSet.h"
#include "recipients/DecompteProblemes.h"
#include "recipients/ui/DelegueCaseACocher.h"
#include "shell/BpRollover.h"
#include "shell/EmplacementImage.h"
#include "shell/support/ActionsFenetre.h"
#include "shell/support/LignesGrille.h"
#include "support/PosteCampagneTest.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>

#include <semaphore>
#include <tuple>
#include <utility>

// The cases reach the prepared database through the globals sgbd and dmProg, so they depend on
// init() having run and share no data with one another beyond what it prepares again.
class tst_TfStartEmailing : public QObject
{
    Q_OBJECT

    PosteCampagneTest m_poste;
    // Set again by init() before each case and each data row, so a comparison of its whole list of
    // texts covers the messages of that case alone.
    BoiteMessageScriptee* m_boite = nullptr;

    // A launch adds one row to Ent_Suivis, so 0 means nothing was queued and 1 means a single
    // launch went through.
    int Campagnes()
    {
        int n = 0;
        sgbd->LireEntier(n, QStringLiteral("select count(*) from Ent_Suivis"));
        return n;
    }

    // A picture of the dialog in EMAIL_CAPTURES_DIR (the build's screenshots by default).
    static bool Capturer(QWidget& dialogue, const QString& nom)
    {
        const QString dossier =
            qEnvironmentVariable("EMAIL_CAPTURES_DIR", QStringLiteral(EMAIL_BINARY_DIR "/screenshots"));
        // Saving an image does not create folders, so the path is made first; mkpath() also
        // succeeds when it already exists. The result returned is that of the save.
        QDir().mkpath(dossier);
        return dialogue.grab().save(dossier + QLatin1Char('/') + nom + QStringLiteral(".png"));
    }

    void Smtp(const QString& serveur)
    {
        // The update goes straight to the table, behind the back of the open tParamAppli; without
        // the Refresh() that follows, code reading through that data set would still see the
        // previous server.
        sgbd->ExecuterRequeteFormat(QStringLiteral("update Parametres set Smtp=%s"),
                                    sgbd->FormaterTexteSQL(serveur));
        dmProg->tParamAppli.Refresh();
    }

    // The dialog on screen as the launch shows it, its check run to the end.
    void MontrerVerifie(TfStartEmailing& dialogue)
    {
        // Replaces the connection test with a fixed answer, so the outcome does not depend on the
        // network of the machine running the tests.
        dialogue.connexionInternet = [] { return true; };
        QVERIFY(dialogue.VerifierCampagne(false, false, false, false, false));
        dialogue.FormShow();
        // Shown without modality and with show(), not exec(), so control comes back here and the
        // test can act on the open dialog.
        dialogue.setModal(false);
        dialogue.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialogue));
        // The button and the reason text depend on the count of problem recipients, which comes
        // after VerifierCampagne() has returned; reading them before this wait would catch the
        // intermediate state.
        QVERIFY(AttendreEtatEnvoi(dialogue));
    }

private Q_SLOTS:
    void init()
    {
        // The prepared list holds a single recipient, with key 1: cases that add recipients number
        // them from 2, and the expected totals include this one.
        QVERIFY(m_poste.Preparer("<html><body><p>Hello [Email]</p></body></html>"));
        m_boite = BoiteMessageScriptee::installerNouvelle();
    }

    void cleanup()
    {
        // Runs once the case has returned, when its dialog, a local variable, is already
        // destroyed; the database is therefore closed after the last window that used it.
        BoiteMessage::installer(nullptr);
        m_poste.Fermer();
    }

    // A stored reply address the sending client cannot use is listed among the faults of the start
    // dialog, named, and the send button stays hidden.
    void adresseReponseInutilisable()
    {
        // Written before the dialog exists, because the check takes the reply address from the
        // stored message. The doubled @ is what makes it unusable.
        sgbd->ExecuterRequete(QStringLiteral("update Messages set [Reply Email]='bad@@x'"));
        const QString defaut =
            QStringLiteral("The reply address \"bad@@x\" is not a valid email address: correct it "
                           "on the message, or the mails leave without a reply address");
        TfStartEmailing dialogue;
        QVERIFY(dialogue.VerifierCampagne(false, false, false, false, false));
        dialogue.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialogue));
        QVERIFY(AttendreEtatEnvoi(dialogue));
        // isVisible() is true only when the parents are on screen too, which is why the dialog is
        // shown first. Cases that leave it unshown use isHidden() instead.
        QVERIFY(dialogue.lbDefauts->isVisible());
        QVERIFY(dialogue.affDefautsDevantEtreCorriges->isVisible());
        QStringList lignes;
        for (int i = 0; i < dialogue.lbDefauts->count(); ++i)
            lignes << dialogue.lbDefauts->item(i)->text();
        // Comparing the whole list also proves that the prepared message has no other fault, so
        // the hidden button below is due to the reply address alone.
        QCOMPARE(lignes, QStringList{defaut});
        QVERIFY(!dialogue.bpEnvoi->isVisible());
        QVERIFY(!dialogue.PeutEnvoyer());
        QDir().mkpath(QStringLiteral(EMAIL_BINARY_DIR "/screenshots"));
        QVERIFY(dialogue.grab().save(
            QStringLiteral(EMAIL_BINARY_DIR "/screenshots/start-bad-reply-address.png")));
        dialogue.hide();
    }

    void refus_data()
    {
        // Each row breaks one condition and leaves the other two in order, so the message received
        // identifies the condition that stopped the launch.
        QTest::addColumn<QString>("smtp");
        QTest::addColumn<bool>("internet");
        QTest::addColumn<bool>("titreVide");
        QTest::addColumn<QString>("message");
        QTest::newRow("no SMTP server")
            << "" << true << false << "Unable to send, you should configure the Smtp parameter";
        QTest::newRow("no connection")
            << "127.0.0.1" << false << false << "Unable to send, no Internet connection";
        QTest::newRow("faults listed") << "127.0.0.1" << true << true << "Unable to send";
    }

    // The send button's refusals, first failing condition first; nothing is queued.
    void refus()
    {
        QFETCH(QString, smtp);
        QFETCH(bool, internet);
        QFETCH(bool, titreVide);
        QFETCH(QString, message);
        // The title has to be emptied before VerifierCampagne(), which lists it as a fault;
        // changed afterwards, it would not reach lbDefauts.
        if (titreVide)
            sgbd->ExecuterRequete(QStringLiteral("update Messages set Titre=''"));
        TfStartEmailing dialogue;
        QVERIFY(dialogue.VerifierCampagne(false, false, false, false, false));
        QVERIFY(AttendreEtatEnvoi(dialogue));
        // Only the empty title counts at this point: with a valid title PeutEnvoyer() is true,
        // even in the rows whose server or connection will make the click fail.
        QCOMPARE(dialogue.PeutEnvoyer(), !titreVide);
        QCOMPARE(dialogue.lbDefauts->isHidden(), !titreVide);
        // The server and the connection are put in place after the check because they are examined
        // at the click, not when the faults are listed.
        Smtp(smtp);
        dialogue.connexionInternet = [internet] { return internet; };
        dialogue.bpEnvoiClick();
        QCOMPARE(m_boite->textes(), QStringList{message});
        QCOMPARE(Campagnes(), 0);
        // Rejected is also the initial result of a QDialog, so this states that the click did not
        // accept the dialog.
        QCOMPARE(dialogue.result(), static_cast<int>(QDialog::Rejected));
        // overrideCursor() is null when no override is active: a wait cursor set during the click
        // must have been restored on the refusal path too.
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    void lancement_data()
    {
        // The first three columns are inputs; lancee and planifiee are the expected outcome, a
        // queued campaign and a stored schedule.
        QTest::addColumn<bool>("viaService");
        QTest::addColumn<double>("tailleKo");
        QTest::addColumn<int>("decalageSecondes");
        QTest::addColumn<bool>("lancee");
        QTest::addColumn<bool>("planifiee");
        QTest::newRow("now") << false << 12.0 << 0 << true << false;
        // The offset is in seconds: -7200 is two hours ago and is treated as an immediate launch,
        // with Schedule left at 0, while 7200 is two hours ahead and must store a schedule.
        QTest::newRow("in the past: now") << false << 12.0 << -7200 << true << false;
        QTest::newRow("planned") << false << 12.0 << 7200 << true << true;
        // The size limit of the hosted service is inclusive: 400.00 passes and 400.01, the next
        // value at two decimals, is refused. The rows above do not use the service.
        QTest::newRow("hosted, 400.00") << true << 400.0 << 0 << true << false;
        QTest::newRow("hosted, 400.01") << true << 400.01 << 0 << false << false;
    }

    // The send button queues the campaign in "Transfert waiting" and closes the dialog, also when
    // the hosted service refuses its size.
    void lancement()
    {
        QFETCH(bool, viaService);
        QFETCH(double, tailleKo);
        QFETCH(int, decalageSecondes);
        QFETCH(bool, lancee);
        QFETCH(bool, planifiee);
        TfStartEmailing dialogue;
        dialogue.connexionInternet = [] { return true; };
        QVERIFY(dialogue.VerifierCampagne(false, false, false, false, false));
        QVERIFY(AttendreEtatEnvoi(dialogue));
        // On failure the text shown is the first listed fault. The count is tested beforehand
        // because item(0) is null on an empty list.
        QVERIFY2(dialogue.PeutEnvoyer(),
                 qPrintable(dialogue.lbDefauts->count() ? dialogue.lbDefauts->item(0)->text()
                                                        : QStringLiteral("no recipient")));
        QVERIFY(!dialogue.bpEnvoi->isHidden());
        QCOMPARE(dialogue.nbDestinataires->text(), QStringLiteral("1"));
        // Date and time are taken from one shifted moment so they stay consistent across midnight:
        // at 23:00, adding 7200 seconds gives 01:00 on the following day, and both widgets must
        // receive it.
        const QDateTime moment = QDateTime::currentDateTime().addSecs(decalageSecondes);
        dialogue.edDatePlanification->setDate(moment.date());
        dialogue.edHeurePlanification->setTime(moment.time());
        dialogue.cbSendViaASP->setChecked(viaService);
        // Set after the check, so that it replaces the size of the small prepared message and lets
        // the row choose which side of the limit it falls on.
        dialogue.TailleMessageKo = tailleKo;
        dialogue.bpEnvoiClick();
        // Holds for every row, the refused size included, so the dialog result alone does not tell
        // whether a campaign was queued; the row count and the message box below do.
        QCOMPARE(dialogue.result(), static_cast<int>(QDialog::Accepted));
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        QCOMPARE(Campagnes(), lancee ? 1 : 0);
        // A message box is expected only in the refused row; a launch must be silent.
        QCOMPARE(m_boite->textes().isEmpty(), lancee);
        // A second press after the launch does nothing.
        dialogue.bpEnvoiClick();
        QCOMPARE(Campagnes(), lancee ? 1 : 0);
        if (!lancee)
            return;
        // Starts at a value other than the expected -2, so a read that left it untouched could not
        // pass for a queued campaign.
        int status = 0;
        sgbd->LireEntier(status, QStringLiteral("select Status from Ent_Suivis"));
        QCOMPARE(status, -2);
        int schedule = 0;
        sgbd->LireEntier(schedule, QStringLiteral("select count(*) from Ent_Suivis where Schedule<>0"));
        // The count is 1 when the single campaign has a non-zero Schedule and 0 otherwise, which
        // makes it directly comparable with the expected flag.
        QCOMPARE(schedule == 1, planifiee);
        // Starts at -1 for the same reason: the 1 expected in IdMsgClient after a launch has to
        // come from the table.
        int liensMessage = -1;
        sgbd->LireEntier(liensMessage, QStringLiteral("select IdMsgClient from Messages"));
        QCOMPARE(liensMessage, 1);
    }

    // A picture of the dialog ready to send, for the issue (build/screenshots/).
    void capture()
    {
        TfStartEmailing dialogue;
        QVERIFY(dialogue.VerifierCampagne(false, false, false, false, false));
        // Overwritten between the check and FormShow(), which copies the global title into the
        // label. Set before the check, it could be replaced by the title of the stored message.
        varGlob().TitreMessage = QStringLiteral("R&D <b>news</b>");
        dialogue.FormShow();
        // A plain-text label: the title shows as typed.
        QCOMPARE(dialogue.textObjet->text(), QStringLiteral("R&D <b>news</b>"));
        dialogue.setModal(false);
        dialogue.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialogue));
        QVERIFY(AttendreEtatEnvoi(dialogue));
        QVERIFY(dialogue.bpEnvoi->isVisible());
        // Agrees with the body written in init(): 46 bytes divided by 1024 give 0.0449, shown with
        // two decimals as 0.04.
        QCOMPARE(dialogue.afficheTailleMessage->text(), QStringLiteral("  0.04 Ko"));
        QVERIFY(Capturer(dialogue, QStringLiteral("start-dialog")));
        dialogue.reject();
    }

    // The check runs the recipient scan: a duplicate and an invalid address become this
    // workstation's problem rows (another station's rows stay), keep the send button hidden and
    // show their group; deleting the last one runs the check again, which then finds nothing.
    void problemes()
    {
        // Key 2 repeats the address of the prepared recipient and key 3 has no address form, so
        // the scan has one duplicate and one invalid recipient to report.
        for (const auto& [cle, email] : {std::pair{2, "ana@shop.test"}, std::pair{3, "not an address"}})
            sgbd->ExecuterRequeteFormat(QStringLiteral("insert into Destinataires1 ([Indice Auto],[Indice "
                                                       "Message],Email) values (%d,1,%s)"),
                                        cle, sgbd->FormaterTexteSQL(QLatin1String(email)));
        // A row of station 2 for the same recipient. It must be left out of this station's count
        // and survive both the scan and the deletions.
        sgbd->ExecuterRequete(
            QStringLiteral("insert into DestinatairesProb (IndicePoste,IdEmail,Email) values "
                           "(2,1,'ana@shop.test')"));
        TfStartEmailing dialogue;
        QVERIFY(dialogue.VerifierCampagne(false, false, false, false, false));
        QVERIFY(AttendreEtatEnvoi(dialogue));
        // One prepared recipient plus the two inserted: those with a problem still belong to the
        // list total.
        QCOMPARE(dialogue.nbDestinataires->text(), QStringLiteral("3"));
        QVERIFY(!dialogue.PeutEnvoyer());
        QVERIFY(!dialogue.grpDestinatairesProb->isHidden());
        // Two and not three, although the table holds three rows: the count is restricted to this
        // workstation.
        QCOMPARE(dialogue.CompterProblemesPoste(), 2);
        QVERIFY(LignesGrilleLues(*dialogue.dbgDestinatairesProb, 2));
        QAbstractItemModel& grille = *dialogue.dbgDestinatairesProb->model();
        QCOMPARE(grille.headerData(4, Qt::Horizontal).toString(), QStringLiteral("Duplicate"));
        // reste is the number of problems left after the deletion of the round. The first round
        // goes from 2 grid rows to 1 and leaves 2 recipients; the second goes from 1 to 0 and
        // leaves the prepared one.
        for (int reste = 1; reste >= 0; --reste) {
            QVERIFY(LignesGrilleLues(*dialogue.dbgDestinatairesProb, reste + 1));
            // The deletion acts on the current row, so one has to be selected again in each round,
            // once the grid holds the rows of the latest scan.
            dialogue.dbgDestinatairesProb->setCurrentIndex(
                dialogue.dbgDestinatairesProb->model()->index(0, 0));
            dialogue.bpSuppressionClick();
            QVERIFY(AttendreEtatEnvoi(dialogue));
            QCOMPARE(dialogue.CompterProblemesPoste(), reste);
            // "Email list" counts the recipients left at once.
            QCOMPARE(dialogue.nbDestinataires->text(), QString::number(reste + 1));
        }
        int autrePoste = 0;
        sgbd->LireEntier(autrePoste,
                         QStringLiteral("select count(*) from DestinatairesProb where IndicePoste=2"));
        QCOMPARE(autrePoste, 1);
        QCOMPARE(dialogue.nbDestinataires->text(), QStringLiteral("1"));
        QVERIFY(dialogue.PeutEnvoyer());
        QVERIFY(dialogue.grpDestinatairesProb->isHidden());
    }

    // The whole problem panel as the user meets it: every button on screen, the flags drawn as
    // check boxes; a double click corrects a recipient through the program's editor, the delete
    // by category removes the ticked kinds after the question, and the preview button previews.
    void panneauProblemes()
    {
        for (const auto& [cle, email] :
             {std::pair{2, "ana@shop.test"}, std::pair{3, "not an address"}, std::pair{4, "also wrong"}})
            sgbd->ExecuterRequeteFormat(QStringLiteral("insert into Destinataires1 ([Indice Auto],[Indice "
                                                       "Message],Email) values (%d,1,%s)"),
                                        cle, sgbd->FormaterTexteSQL(QLatin1String(email)));
        DataSet& destinataires = dmProg->tDestinataires;
        // The recipients data set has to be open on the whole list, with its key declared, because
        // the editor hook below reads the recipient to correct from its current record.
        destinataires.SetSQL(QStringLiteral("select * from Destinataires1"));
        destinataires.SetKeyFields({QStringLiteral("Indice Auto")});
        destinataires.Open();
        TfStartEmailing dialogue;
        // The two hooks replace the preview and the recipient editor, which would otherwise open
        // windows of their own; they record that they were called and for which key.
        int apercus = 0;
        QList<int> corriges;
        dialogue.afficherPrevisualisation = [&apercus] { ++apercus; };
        dialogue.modifierDestinataire = [&corriges] {
            corriges << static_cast<int>(
                dmProg->tDestinataires.FieldByName(QStringLiteral("Indice Auto")).AsInteger());
            // Reports an accepted correction without changing the address. The recipient is thus
            // still invalid in the table, which explains the problem found again at the end of
            // this case.
            return true;
        };
        MontrerVerifie(dialogue);
        // A failed QVERIFY inside MontrerVerifie() returns from that helper only, so the failure
        // has to be tested here to stop the case as well.
        if (QTest::currentTestFailed())
            return;
        // A duplicate, two invalid addresses.
        const int problemes = dialogue.CompterProblemesPoste();
        // The later steps compare with the measured number and not with 3, so they stay right if
        // the scan reports more than one row for the duplicated address.
        QVERIFY(problemes >= 3);
        const auto visibles = [&dialogue] {
            QStringList noms;
            // Keeps the buttons a user could really press: visible, enabled and with an image
            // loaded. The names are sorted because findChildren() follows the object tree, not the
            // screen.
            for (BpRollover* b : dialogue.findChildren<BpRollover*>())
                if (b->isVisible() && b->isEnabled() && !b->pixmap().isNull())
                    noms << b->Emplacement()->objectName();
            noms.sort();
            return noms;
        };
        // The send button is missing from this list on purpose: problem rows remain, so it must
        // stay hidden.
        QCOMPARE(visibles(), (QStringList{"bpAbandon", "bpModification", "bpPrevisu", "bpSuppression",
                                          "bpSuppressionMultiple"}));
        for (QCheckBox* c :
             {dialogue.cbDoublons, dialogue.cbInvalide, dialogue.cbListeRouge, dialogue.cbNPAI})
            QVERIFY(c->isVisible());
        // Flags are check boxes: the duplicate column of a duplicate reads ticked, not -1.
        QTableView& grille = *dialogue.dbgDestinatairesProb;
        QVERIFY(LignesGrilleLues(grille, problemes));
        // The cast gives null when the grid uses another delegate, in which case the flags would
        // not be drawn as check boxes.
        auto* delegue = qobject_cast<DelegueCaseACocher*>(grille.itemDelegate());
        QVERIFY(delegue);
        // The column is found by its heading, and -1 remains if no heading matches, which the
        // check after the loop turns into a failure.
        int colonneDoublon = -1;
        for (int c = 0; c < grille.model()->columnCount(); ++c)
            if (grille.model()->headerData(c, Qt::Horizontal).toString() == QLatin1String("Duplicate"))
                colonneDoublon = c;
        QVERIFY(colonneDoublon >= 0);
        QCOMPARE(grille.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Incomplete"));
        int doublons = 0;
        for (int r = 0; r < grille.model()->rowCount(); ++r)
            doublons += DelegueCaseACocher::EstCoche(grille.model()->index(r, colonneDoublon)) ? 1 : 0;
        QVERIFY(doublons >= 1);
        QVERIFY(Capturer(dialogue, QStringLiteral("start-dialog-problems")));

        QTest::mouseClick(dialogue.bpPrevisu->Bouton(), Qt::LeftButton);
        QCOMPARE(apercus, 1);

        // A double click on the first row (ordered by address: "also wrong") corrects it.
        grille.scrollToTop();
        // visualRect() answers in viewport coordinates, so the clicks are sent to the viewport and
        // not to the table itself.
        const QRect cellule = grille.visualRect(grille.model()->index(0, colonneDoublon));
        QTest::mouseClick(grille.viewport(), Qt::LeftButton, {}, cellule.center());
        QTest::mouseDClick(grille.viewport(), Qt::LeftButton, {}, cellule.center());
        QCOMPARE(corriges, QList<int>{4});
        QVERIFY(AttendreEtatEnvoi(dialogue));
        QCOMPARE(dialogue.CompterProblemesPoste(), problemes - 1);

        // Invalids ticked too: the question names every ticked kind, then they go.
        dialogue.cbInvalide->click();
        // The answer is queued before the click because the question is asked, and must be
        // answered, while the click is being handled.
        m_boite->repondre(BoiteMessage::Oui);
        QTest::mouseClick(dialogue.bpSuppressionMultiple->Bouton(), Qt::LeftButton);
        // A single box was clicked, yet four kinds are named: the other three were already ticked
        // when the dialog opened.
        QCOMPARE(m_boite->textes(),
                 QStringList{QStringLiteral(
                     "Do you confirm deletion of emails\n-Invalids\n-In red list\n-Bounces\n-Duplicates")});
        // The corrected recipient had no problem row then: it stays, and the new scan finds it again.
        QVERIFY(AttendreEtatEnvoi(dialogue));
        QCOMPARE(dialogue.CompterProblemesPoste(), 1);
        QVERIFY(!dialogue.bpEnvoi->isVisible());
        int invalides = -1;
        sgbd->LireEntier(invalides, QStringLiteral("select count(*) from Destinataires1 where Email in "
                                                   "('not an address','also wrong')"));
        // Of the two invalid addresses, "not an address" had a problem row and was deleted; "also
        // wrong" had lost its row with the correction and remains.
        QCOMPARE(invalides, 1);
        dialogue.reject();
    }

    // Each kind is told in words that fit its count: the recipients of an excluded domain with those
    // of the remove lists (the scan flags them so), a single duplicate as one.
    void raisonsParGenre()
    {
        // One recipient for each of the two kinds, so both sentences are tested in the singular.
        sgbd->ExecuterRequete(
            QStringLiteral("insert into Destinataires1 ([Indice Auto],[Indice Message],Email) "
                           "values (2,1,'ana@shop.test')"));
        // The domain is stored in its own column besides the address, and the excluded domain is
        // attached to the same message, number 1, as the recipient.
        sgbd->ExecuterRequete(
            QStringLiteral("insert into Destinataires1 ([Indice Auto],[Indice Message],Email,"
                           "Domaine) values (3,1,'cy@blocked.test','blocked.test')"));
        sgbd->ExecuterRequete(QStringLiteral(
            "insert into ExcludedDomains ([Indice Message],Domain) values (1,'blocked.test')"));
        TfStartEmailing dialogue;
        MontrerVerifie(dialogue);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(dialogue.affRaisonBlocage->isVisible());
        // One line per kind that has recipients, remove lists before duplicates. Kinds with a
        // count of zero, such as invalid addresses, add no line.
        QCOMPARE(
            dialogue.affRaisonBlocage->text(),
            QStringLiteral("The campaign cannot start:\n- 1 recipient is on a remove list or in an excluded "
                           "domain (\"Remove List\" in the grid above): delete them (tick \"In red list\", "
                           "then Delete).\n- 1 recipient is a duplicate of another recipient's address "
                           "(\"Duplicate\" in the grid above): tick \"Allow duplicated mail\", or delete "
                           "them (tick \"Duplicates\", then Delete)."));
        QVERIFY(Capturer(dialogue, QStringLiteral("start-dialog-reasons-by-kind")));
        dialogue.reject();
    }

    // A campaign held back by incomplete recipients says why where the send button would be: the
    // rule, the field, how many, where they are listed and what to do; the count follows a
    // deletion in the grid, and the last correction brings the send button back.
    void raisonDuBlocage()
    {
        // Three things together make a recipient incomplete here: the column exists, the message
        // uses its tag, and the list structure declares it mandatory. The next statements set them
        // up one after the other.
        sgbd->ExecuterRequete(QStringLiteral("alter table Destinataires1 add Note varchar(50)"));
        QFile corps(m_poste.Chemin(QStringLiteral("msg.html")));
        QVERIFY(corps.open(QIODevice::WriteOnly | QIODevice::Truncate));
        corps.write("<html><body><p>Hello [Email], [Note]</p></body></html>");
        // Closed before the check runs, so that the buffered text is on disk when the message file
        // is read.
        corps.close();
        int structure = 0;
        sgbd->LireEntier(structure, QStringLiteral("select [Indice Structure Table] from Ent_Structs_Tables "
                                                   "where [Nom Table]='Destinataires1'"));
        QVERIFY(structure > 0);
        sgbd->ExecuterRequeteFormat(
            QStringLiteral(
                "insert into Det_Structs_Tables ([Indice Structure Table],[Nom Champ],Obligatoire) "
                "values (%d,'Note',%s)"),
            structure, sgbd->FormaterBooleenSQL(true));
        // Run before the inserts, so it fills the prepared recipient alone, which stays complete
        // and is the one left to send to at the end.
        sgbd->ExecuterRequete(QStringLiteral("update Destinataires1 set Note='VIP'"));
        // One value is empty and the other a single space: both must count as empty, hence the two
        // incomplete recipients expected.
        for (const auto& [cle, email, note] :
             {std::tuple{2, "bo@shop.test", ""}, std::tuple{3, "cy@shop.test", " "}})
            sgbd->ExecuterRequeteFormat(QStringLiteral("insert into Destinataires1 ([Indice Auto],[Indice "
                                                       "Message],Email,Note) values (%d,1,%s,%s)"),
                                        cle, sgbd->FormaterTexteSQL(QLatin1String(email)),
                                        sgbd->FormaterTexteSQL(QLatin1String(note)));
        TfStartEmailing dialogue;
        MontrerVerifie(dialogue);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!dialogue.bpEnvoi->isVisible());
        QVERIFY(dialogue.affRaisonBlocage->isVisible());
        // Builds the expected text for a count. For 2, the first arg() puts "2 recipients are" in
        // place of %1 and the second puts 2 in place of %2; for 1, the wording becomes "1
        // recipient is".
        const auto raison = [](int n) {
            return QStringLiteral(
                       "The campaign cannot start:\n- %1 incomplete: the message uses [Note], a mandatory "
                       "field of the list, and a recipient whose value is empty cannot receive it; Note is "
                       "empty for %2 of them. They are ticked \"Incomplete\" in the grid above. Fill in the "
                       "value (Change data), delete them, or take the field out of the message.")
                .arg(n == 1 ? QStringLiteral("1 recipient is") : QStringLiteral("%1 recipients are").arg(n))
                .arg(n);
        };
        QCOMPARE(dialogue.affRaisonBlocage->text(), raison(2));
        // Read whole: nothing of the text is cut.
        QVERIFY(dialogue.affRaisonBlocage->height() >=
                dialogue.affRaisonBlocage->heightForWidth(dialogue.affRaisonBlocage->width()));

        // The user deletes one of them in the grid: the reason counts one.
        QTableView& grille = *dialogue.dbgDestinatairesProb;
        QVERIFY(LignesGrilleLues(grille, 2));
        QVERIFY(Capturer(dialogue, QStringLiteral("start-dialog-why-not")));
        // The click makes the first row current, which the delete button needs; it goes through
        // the real widgets, unlike the direct call in problemes().
        QTest::mouseClick(grille.viewport(), Qt::LeftButton, {},
                          grille.visualRect(grille.model()->index(0, 1)).center());
        QTest::mouseClick(dialogue.bpSuppression->Bouton(), Qt::LeftButton);
        QVERIFY(AttendreEtatEnvoi(dialogue));
        QCOMPARE(dialogue.CompterProblemesPoste(), 1);
        QCOMPARE(dialogue.affRaisonBlocage->text(), raison(1));
        QVERIFY(LignesGrilleLues(grille, 1));
        QTest::mouseClick(grille.viewport(), Qt::LeftButton, {},
                          grille.visualRect(grille.model()->index(0, 1)).center());
        QTest::mouseClick(dialogue.bpSuppression->Bouton(), Qt::LeftButton);
        QVERIFY(AttendreEtatEnvoi(dialogue));
        // Both incomplete recipients are gone, so the same dialog must go from blocked to ready
        // without being opened again.
        QVERIFY(dialogue.bpEnvoi->isVisible());
        QVERIFY(!dialogue.affRaisonBlocage->isVisible());
        dialogue.reject();
    }

    // The check's lines as the dialog shows them: a link to an address the user did not set is a
    // fault that holds the campaign back; an opt-out sentence naming no address is a warning under
    // which the send button stays.
    void liensDansLeDialogue()
    {
        QFile corps(m_poste.Chemin(QStringLiteral("msg.html")));
        QVERIFY(corps.open(QIODevice::WriteOnly | QIODevice::Truncate));
        corps.write("<html><body><p>Hello [Email]</p><p>[Remove_Tag]</p></body></html>");
        corps.close();
        // The address is placed in the general settings and not on the message, which is what
        // makes the dialog treat it as one the user did not set.
        sgbd->ExecuterRequete(QStringLiteral(
            "update ParamsGenerauxAppli set URLTrackingServer='https://tracking.corvanel.example'"));
        // The table was changed directly, so the open data set has to be read again before the
        // check uses it.
        dmProg->tParamsGenerauxAppli.Refresh();
        TfStartEmailing dialogue;
        QVERIFY(dialogue.VerifierCampagne(false, false, false, false, false));
        dialogue.setModal(false);
        dialogue.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialogue));
        QVERIFY(AttendreEtatEnvoi(dialogue));
        QCOMPARE(dialogue.lbDefauts->count(), 1);
        QVERIFY(dialogue.lbDefauts->item(0)->text().startsWith(
            QStringLiteral("The unsubscribe links ([Remove_Tag], [Remove_Folder_Tag]) would lead to "
                           "https://tracking.corvanel.example/rem, an address you did not set")));
        QVERIFY(!dialogue.bpEnvoi->isVisible());
        // The reason text only refers to the list of errors, whose details are in lbDefauts; the
        // fault is not repeated there.
        QVERIFY(dialogue.affRaisonBlocage->text().endsWith(
            QStringLiteral("- The errors listed above must be corrected first.")));
        QVERIFY(Capturer(dialogue, QStringLiteral("start-dialog-link-not-set")));

        // The unsubscribe page set on the message, and a text body whose sentence names no address.
        QFile texte(m_poste.Chemin(QStringLiteral("msg.txt")));
        QVERIFY(texte.open(QIODevice::WriteOnly));
        texte.write("Hello\r\n[Remove_Tag]\r\n");
        texte.close();
        // The address on the message removes the fault, and the same update enables a text body
        // whose opt-out sentence, "Reply STOP.", contains neither a web nor a mail address: a
        // warning replaces the error.
        sgbd->ExecuterRequeteFormat(
            QStringLiteral("update Messages set URLWebRemove='https://unsub.example.com/u', [Msg TXT]=%s, "
                           "[Chemin Msg TXT]=%s, [Txt Desabonnement Msg Texte]='Reply STOP.'"),
            sgbd->FormaterBooleenSQL(true), sgbd->FormaterTexteSQL(texte.fileName()));
        // Checks again in the same dialog, so the earlier fault must be cleared from the list and
        // not merely followed by new lines.
        QVERIFY(dialogue.VerifierCampagne(false, false, false, false, false));
        QVERIFY(AttendreEtatEnvoi(dialogue));
        QCOMPARE(dialogue.lbDefauts->count(), 0);
        QVERIFY(dialogue.lbAvertissements->isVisible());
        QCOMPARE(
            dialogue.lbAvertissements->item(0)->text(),
            QStringLiteral("In the text message [Remove_Tag] becomes the opt-out message \"Reply STOP.\", "
                           "which names no web or mail address to unsubscribe at"));
        QVERIFY(dialogue.bpEnvoi->isVisible());
        QVERIFY(dialogue.PeutEnvoyer());
        QVERIFY(Capturer(dialogue, QStringLiteral("start-dialog-warning")));
        dialogue.reject();
    }

    // The problem recipients are counted off the window's thread: until the count is known the send
    // button is hidden, its place says why and Enter launches nothing; once it comes the button
    // shows and a click on it launches the campaign.
    void decompteEnCours()
    {
        TfStartEmailing dialogue;
        dialogue.connexionInternet = [] { return true; };
        // The count held in its thread until the test lets it go (before the dialog goes).
        std::binary_semaphore tenu{0};
        // Installed before VerifierCampagne(), which starts the count; later, the count could
        // finish before the intermediate state had been observed.
        DecompteProblemes::DefinirAvantCompte([&tenu] { tenu.acquire(); });
        bool libere = false;
        const auto liberer = [&tenu, &libere] {
            DecompteProblemes::DefinirAvantCompte({});
            // exchange() returns the previous value, so the first call releases and the one made
            // later by the guard does nothing. A second release could push the semaphore past its
            // maximum of 1, which is undefined behaviour.
            if (!std::exchange(libere, true))
                tenu.release();
        };
        // Declared after the dialog and the semaphore, so it is destroyed before them: if a check
        // returns early, the blocked thread is let go while both still exist.
        const auto garde = qScopeGuard(liberer);
        QVERIFY(dialogue.VerifierCampagne(false, false, false, false, false));
        dialogue.FormShow();
        dialogue.setModal(false);
        dialogue.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialogue));
        // This state is certain and not a matter of timing, since the count is held by the
        // semaphore.
        QVERIFY(dialogue.DecompteEnCours());
        QVERIFY(!dialogue.bpEnvoi->isVisible());
        QVERIFY(!dialogue.PeutEnvoyer());
        QVERIFY(dialogue.affRaisonBlocage->isVisible());
        QCOMPARE(dialogue.affRaisonBlocage->text(),
                 QStringLiteral("The campaign cannot start:\n- The recipients with a problem are being "
                                "counted: the campaign can start once none is found."));
        QVERIFY(Capturer(dialogue, QStringLiteral("start-dialog-counting")));
        // Enter confirms the dialog: meanwhile it says why nothing starts.
        QTest::keyClick(&dialogue, Qt::Key_Return);
        QCOMPARE(m_boite->textes(),
                 QStringList{QStringLiteral("Unable to send yet, the recipients are still being checked")});
        // Enter must neither queue a campaign nor close the dialog, because the same window is
        // used for the rest of the case.
        QCOMPARE(Campagnes(), 0);
        QVERIFY(dialogue.isVisible());
        // Lets the count finish; the wait that follows gives the window's thread the chance to
        // receive the result and show the button.
        liberer();
        QVERIFY(AttendreEtatEnvoi(dialogue));
        QVERIFY(dialogue.bpEnvoi->isVisible());
        QVERIFY(!dialogue.affRaisonBlocage->isVisible());
        QVERIFY(Capturer(dialogue, QStringLiteral("start-dialog-counted")));
        CliquerImage(dialogue.bpEnvoi);
        QCOMPARE(dialogue.result(), static_cast<int>(QDialog::Accepted));
        QCOMPARE(Campagnes(), 1);
    }

    // A count that fails says why where the send button would be, and Enter launches nothing.
    void decompteEchoue()
    {
        // The exception is raised where the count is about to run, and its text must reappear
        // inside the reason shown in the dialog.
        DecompteProblemes::DefinirAvantCompte(
            [] { throw ErreurBaseDeDonnees(QStringLiteral("The database server does not answer.")); });
        // The hook outlives this case, so it is removed on every way out; otherwise the counts of
        // the following cases would fail as well.
        const auto garde = qScopeGuard([] { DecompteProblemes::DefinirAvantCompte({}); });
        TfStartEmailing dialogue;
        dialogue.connexionInternet = [] { return true; };
        QVERIFY(dialogue.VerifierCampagne(false, false, false, false, false));
        dialogue.setModal(false);
        dialogue.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialogue));
        // A failed count also ends the wait: the state is settled, though the campaign stays
        // blocked.
        QVERIFY(AttendreEtatEnvoi(dialogue));
        QVERIFY(!dialogue.bpEnvoi->isVisible());
        QCOMPARE(
            dialogue.affRaisonBlocage->text(),
            QStringLiteral("The campaign cannot start:\n- The recipients with a problem could not be "
                           "counted: The database server does not answer. Close this dialog and start the "
                           "campaign again to check once more."));
        QVERIFY(Capturer(dialogue, QStringLiteral("start-dialog-count-failed")));
        QTest::keyClick(&dialogue, Qt::Key_Return);
        // The wording differs from the one given while counting: here waiting would not help, so
        // it does not say "yet".
        QCOMPARE(m_boite->textes(),
                 QStringList{QStringLiteral("Unable to send, the recipients could not be checked")});
        QCOMPARE(Campagnes(), 0);
        dialogue.reject();
    }

    // The used tags and the mandatory columns reach the scan: a mandatory column the message
    // uses, left empty, makes its recipient incomplete; in test mode no scan runs.
    void obligatoiresUtilises()
    {
        sgbd->ExecuterRequete(QStringLiteral("alter table Destinataires1 add Prenom varchar(50)"));
        // The tag is used in the title and not in the body, so this also covers tags found outside
        // the message file.
        sgbd->ExecuterRequete(QStringLiteral("update Messages set Titre='Hello [Prenom]'"));
        int structure = 0;
        sgbd->LireEntier(structure, QStringLiteral("select [Indice Structure Table] from Ent_Structs_Tables "
                                                   "where [Nom Table]='Destinataires1'"));
        QVERIFY(structure > 0);
        // Any existing entry for the column is removed first, so that exactly one row describes it
        // and its mandatory flag is the one set below.
        sgbd->ExecuterRequeteFormat(QStringLiteral("delete from Det_Structs_Tables where [Indice Structure "
                                                   "Table]=%d and [Nom Champ]='Prenom'"),
                                    structure);
        sgbd->ExecuterRequeteFormat(
            QStringLiteral(
                "insert into Det_Structs_Tables ([Indice Structure Table],[Nom Champ],Obligatoire) "
                "values (%d,'Prenom',%s)"),
            structure, sgbd->FormaterBooleenSQL(true));
        TfStartEmailing dialogue;
        // The first argument selects the test mode. It is run first, on the same data, so the
        // count of 0 comes from the mode and not from an absence of problems.
        QVERIFY(dialogue.VerifierCampagne(true, false, false, false, false));
        QCOMPARE(dialogue.CompterProblemesPoste(), 0);
        QVERIFY(dialogue.VerifierCampagne(false, false, false, false, false));
        // Read without waiting: the problem rows are already stored when VerifierCampagne()
        // returns, and only the send state needs the wait further down.
        QCOMPARE(dialogue.CompterProblemesPoste(), 1);
        int incomplet = 0;
        // Recipient 1 is the prepared one; the column was added after it and never filled, so its
        // value is null, which counts as empty.
        sgbd->LireEntier(incomplet,
                         QStringLiteral("select count(*) from DestinatairesProb where IdEmail=1 and "
                                        "Incomplet<>0"));
        QCOMPARE(incomplet, 1);
        QVERIFY(AttendreEtatEnvoi(dialogue));
        QVERIFY(!dialogue.PeutEnvoyer());
    }
};

// Supplies main() with an application object, which the widgets need. The moc file is included
// below because a Q_OBJECT class is declared in this source file.
QTEST_MAIN(tst_TfStartEmailing)
#include "tst_TfStartEmailing.moc"
