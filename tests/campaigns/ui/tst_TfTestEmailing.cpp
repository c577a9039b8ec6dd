// The test send's dialog driven as a user drives it: addresses and a merge value typed into the
// edits beside their labels, the Test and Cancel buttons clicked.
#include "campaigns/RafraichissementsDemandes.h"
#include "campaigns/ui/TfPageEnvoi.h"
#include "campaigns/ui/TfStartEmailing.h"
#include "campaigns/ui/TfTestEmailing.h"

#include "core/BoiteMessageScriptee.h"
#include "core/Champ.h"
#include "core/Destinataire.h"
#include "core/VarGlob.h"
#include "database/ContratClientEnvoi.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "database/VerrousAppli.h"
#include "database/dataset/DataSet.h"
#include "shell/BoiteMessageGui.h"
#include "shell/BpRollover.h"
#include "shell/EmplacementImage.h"
#include "shell/support/ActionsFenetre.h"
#include "shell/support/PiloteDialogue.h"
#include "support/PosteCampagneTest.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>

#include <QScopeGuard>

#include <memory>
#include <vector>

namespace {

using Destinataires = std::vector<std::unique_ptr<Destinataire>>;

// The edit a user finds on the row of its label.
QLineEdit* Saisie(QWidget& dialogue, const QString& libelle)
{
    // Hidden labels are skipped and the text must match whole, so a row the dialog keeps out of
    // sight is not found.
    for (QLabel* l : dialogue.findChildren<QLabel*>()) {
        if (!l->isVisible() || l->text() != libelle)
            continue;
        // The pairing goes by position: an edit belongs to the label when their vertical centres
        // are at most 8 pixels apart. A label centred at y = 100 takes an edit centred from 92 to
        // 108. geometry() is relative to the parent widget, so the comparison holds for a label
        // and an edit laid out in the same parent.
        for (QLineEdit* e : dialogue.findChildren<QLineEdit*>())
            if (e->isVisible() && qAbs(e->geometry().center().y() - l->geometry().center().y()) <= 8)
                return e;
    }
    // Null when no visible label has this text, or when none that has it finds a visible edit on
    // its row.
    return nullptr;
}

// The texts the user reads in the dialog, from top to bottom. Image slots and rollover buttons
// that come back among the labels are left out, as are labels without text, so the result can be
// compared with a plain list of row names.
QStringList Libelles(QWidget& dialogue)
{
    QList<QLabel*> libelles;
    for (QLabel* l : dialogue.findChildren<QLabel*>())
        if (l->isVisible() && !qobject_cast<EmplacementImage*>(l) && !qobject_cast<BpRollover*>(l) &&
            !l->text().isEmpty())
            libelles << l;
    // findChildren gives the order of the object tree, not that of the screen, hence the sort by
    // height. Two labels at the same height may come out in either order.
    std::sort(libelles.begin(), libelles.end(), [](QLabel* a, QLabel* b) { return a->y() < b->y(); });
    QStringList textes;
    for (QLabel* l : libelles)
        textes << l->text();
    return textes;
}

QString Valeur(const Destinataires& destinataires, size_t k, const QString& champ)
{
    const Champ* c = destinataires.at(k)->ChercherChamp(champ);
    return c ? c->Valeur() : QStringLiteral("<none>");
}

} // namespace

// Each case runs between init and cleanup, which give it a fresh database, message box and
// TfStartEmailing. Most cases open the dialog directly through Tester and then look at the
// recipients it filled; issueDuTest goes through the sending page and follows the queued test to
// its end.
class tst_TfTestEmailing : public QObject
{
    Q_OBJECT

    PosteCampagneTest m_poste;
    // Owns the object that the global fStartEmailing points at between init and cleanup.
    std::unique_ptr<TfStartEmailing> m_demarrage;
    // The recording box now installed, held by plain pointer. It has to be fetched again after
    // another box has been installed, as issueDuTest does at its end.
    BoiteMessageScriptee* m_boite = nullptr;

    // One blank recipient for each address row. The count is taken from the dialog's own constant,
    // so list and rows stay equal in number.
    Destinataires Nouveaux()
    {
        Destinataires d;
        for (int i = 0; i < TfTestEmailing::NombreDestinatairesTest; ++i)
            d.push_back(std::make_unique<Destinataire>());
        return d;
    }

    // The dialog shown for the five recipients; `action` types and clicks; true when it closed with OK.
    bool Tester(Destinataires& destinataires, const std::function<void(TfTestEmailing&)>& action)
    {
        TfTestEmailing dialogue;
        bool expire = false;
        // Armed before PreparerTest, which returns only once the dialog is closed: the typing and
        // clicking must already be waiting when it opens.
        QuandDialogue<TfTestEmailing>(action, &expire);
        const bool ok = dialogue.PreparerTest(destinataires);
        if (expire)
            qWarning("the test dialog stayed open");
        // A dialog that had to be given up counts as not accepted, whatever PreparerTest returned.
        // The warning above is what tells this from a plain Cancel in the test's output.
        return ok && !expire;
    }

private Q_SLOTS:
    void init()
    {
        // Two declared columns: the body uses Nom, not Ville.
        QVERIFY(m_poste.Preparer("<html><body><p>Hello [Nom], this is [Email]</p></body></html>", [] {
            // The field rows below point to this structure row by its number, 900.
            sgbd->ExecuterRequete(QStringLiteral("insert into Ent_Structs_Tables ([Indice Structure Table], "
                                                 "[Nom Table]) values (900, 'Destinataires1')"));
            // Ville is declared without being used in the body. That lets adressesEtValeurs check
            // that the dialog asks for the fields the body uses and not for all the declared ones.
            for (const char* nom : {"Nom", "Ville"})
                sgbd->ExecuterRequete(
                    QStringLiteral("insert into Det_Structs_Tables ([Indice Structure Table], [Nom Champ], "
                                   "Taille, Type, Obligatoire) values (900, '%1', 255, 1, 0)")
                        .arg(QLatin1String(nom)));
        }));
        // This box records its texts instead of waiting for a click, so a case can compare
        // m_boite->textes() with what should have been said. A new one for each case starts from
        // an empty list.
        m_boite = BoiteMessageScriptee::installerNouvelle();
        m_demarrage = std::make_unique<TfStartEmailing>();
        // The global does not own the object; cleanup must clear it before m_demarrage lets go.
        fStartEmailing = m_demarrage.get();
    }

    // Undoes init with the dependents first: the global is cleared before its object is destroyed,
    // and the workstation is closed last, after what was built on it.
    void cleanup()
    {
        fStartEmailing = nullptr;
        m_demarrage.reset();
        BoiteMessage::installer(nullptr);
        m_poste.Fermer();
    }

    // Five address rows and the one merge field the body uses; addresses trimmed, the value typed
    // once reaching every test recipient, empty rows leaving their addresses empty.
    void adressesEtValeurs()
    {
        Destinataires destinataires = Nouveaux();
        QStringList libelles;
        QString premiereAffichee;
        // The lambda stores what it sees in variables of the test, and the comparisons come after
        // the dialog has closed. Inside the lambda a failed check would leave the lambda alone and
        // not the test.
        const bool ok = Tester(destinataires, [&](TfTestEmailing& d) {
            libelles = Libelles(d);
            QLineEdit* premiere = Saisie(d, QStringLiteral("Email 1"));
            QLineEdit* seconde = Saisie(d, QStringLiteral("Email 2"));
            QLineEdit* nom = Saisie(d, QStringLiteral("Nom"));
            // This check keeps null edits from being typed into. When it fails, the Test button is
            // not clicked.
            QVERIFY(premiere && seconde && nom);
            // Blanks on both sides, so that the later comparisons show the address trimmed in the
            // recipient as well as in the edit.
            Taper(premiere, QStringLiteral("  ana@shop.test  "));
            Taper(seconde, QStringLiteral("bob@shop.test"));
            // Emptied explicitly, so the outcome does not depend on what these rows held when the
            // dialog opened.
            for (const char* vide : {"Email 3", "Email 4", "Email 5"})
                Taper(Saisie(d, QLatin1String(vide)), QString());
            Taper(nom, QStringLiteral("Ana"));
            d.grab().save(QStringLiteral("/tmp/i57b_test_envoi.png"));
            CliquerImage(d.bpTest);
            // Read after the click: the edit itself now shows the trimmed address.
            premiereAffichee = premiere->text();
        });
        QVERIFY(ok);
        // Ville is absent, since the body does not use it, and Email has its five address rows but
        // no further row as a merge field.
        QCOMPARE(libelles, (QStringList{"Email 1", "Email 2", "Email 3", "Email 4", "Email 5", "Nom"}));
        QCOMPARE(premiereAffichee, QStringLiteral("ana@shop.test"));
        QCOMPARE(m_boite->textes(), QStringList());
        QCOMPARE(Valeur(destinataires, 0, QStringLiteral("Email")), QStringLiteral("ana@shop.test"));
        QCOMPARE(Valeur(destinataires, 1, QStringLiteral("Email")), QStringLiteral("bob@shop.test"));
        for (size_t k = 2; k < destinataires.size(); ++k)
            QCOMPARE(Valeur(destinataires, k, QStringLiteral("Email")), QString());
        // The merge value goes to all five recipients, including the three without an address.
        for (size_t k = 0; k < destinataires.size(); ++k)
            QCOMPARE(Valeur(destinataires, k, QStringLiteral("Nom")), QStringLiteral("Ana"));
    }

    void adresseRefusee_data()
    {
        QTest::addColumn<QStringList>("adresses");
        QTest::addColumn<QString>("message");
        // With no address at all there is nothing to quote, so the message stands without one.
        QTest::newRow("all empty") << QStringList{"", "", "", "", ""} << "Invalid email";
        // Blanks are trimmed before the check, which makes this row the same case as the one
        // above.
        QTest::newRow("blanks only") << QStringList{"   ", "", "", "", ""} << "Invalid email";
        // The message quotes the trimmed "bad@". "worse" is not mentioned, because the check ends
        // at the first refused address.
        QTest::newRow("second invalid, third not examined")
            << QStringList{"ana@shop.test", " bad@ ", "worse", "", ""} << "Invalid email: bad@";
    }

    // A refused address says so and leaves the dialog open; Cancel then closes it.
    void adresseRefusee()
    {
        QFETCH(QStringList, adresses);
        QFETCH(QString, message);
        Destinataires destinataires = Nouveaux();
        bool ouverte = false;
        QString seconde;
        const bool ok = Tester(destinataires, [&](TfTestEmailing& d) {
            // Rows are numbered from 1 and the list from 0: adresses.at(0) goes to "Email 1".
            for (int k = 0; k < adresses.size(); ++k)
                Taper(Saisie(d, QStringLiteral("Email %1").arg(k + 1)), adresses.at(k));
            CliquerImage(d.bpTest);
            // Visibility and text are read here, between the two clicks; after Cancel the dialog
            // is no longer open to be asked.
            ouverte = d.isVisible();
            seconde = Saisie(d, QStringLiteral("Email 2"))->text();
            CliquerImage(d.bpCancel);
        });
        QVERIFY(!ok);
        QVERIFY(ouverte);
        QCOMPARE(m_boite->textes(), QStringList{message});
        // Trimming reaches the edit even when the address is refused: " bad@ " is shown as "bad@".
        QCOMPARE(seconde, adresses.at(1).trimmed());
        // A refusal leaves the recipients untouched. In the third row the first address is valid,
        // yet it has not been stored.
        QCOMPARE(Valeur(destinataires, 0, QStringLiteral("Email")), QString());
    }

    // A per-recipient attachment that the values typed name no file for: the Test button says which
    // file for which address and keeps the dialog open; with a value that names one, it closes.
    void pieceJointeIllisible()
    {
        QTemporaryDir dossier;
        // Of the two files the typed values can name, doc-B2.txt exists and doc-A1.txt does not.
        QFile present(dossier.filePath(QStringLiteral("doc-B2.txt")));
        QVERIFY(present.open(QIODevice::WriteOnly));
        present.write("statement");
        present.close();
        // The stored path contains the merge field, so the file depends on what is typed: A1 gives
        // doc-A1.txt, B2 gives doc-B2.txt.
        sgbd->ExecuterRequeteFormat(
            QStringLiteral("insert into Attachments ([Indice Message], Attachment) values (1, %s)"),
            sgbd->FormaterTexteSQL(dossier.path() + QStringLiteral("/doc-[Nom].txt")));
        Destinataires destinataires = Nouveaux();
        bool ouverte = false;
        const bool ok = Tester(destinataires, [&](TfTestEmailing& d) {
            Taper(Saisie(d, QStringLiteral("Email 1")), QStringLiteral("ana@shop.test"));
            Taper(Saisie(d, QStringLiteral("Email 2")), QStringLiteral("bob@shop.test"));
            Taper(Saisie(d, QStringLiteral("Nom")), QStringLiteral("A1"));
            // First click, with A1: the file is missing and the dialog must stay open for the
            // correction that follows.
            CliquerImage(d.bpTest);
            ouverte = d.isVisible();
            Taper(Saisie(d, QStringLiteral("Nom")), QStringLiteral("B2"));
            // Second click, with B2: the file exists, so this one closes the dialog with OK.
            CliquerImage(d.bpTest);
        });
        QVERIFY(ouverte);
        QVERIFY(ok);
        // The message shows the path with the platform's own separators, so the expected one is
        // converted too.
        const QString absent = QDir::toNativeSeparators(dossier.filePath(QStringLiteral("doc-A1.txt")));
        // One box for both clicks together, with a line for each filled address; the three empty
        // rows give none. arg() replaces both places of %1 with the same path.
        QCOMPARE(m_boite->textes(),
                 QStringList{QStringLiteral(
                                 "The attachment \"%1\" for ana@shop.test cannot be read: no such file.\n"
                                 "The attachment \"%1\" for bob@shop.test cannot be read: no such file.\n\n"
                                 "Correct the values or the attachment: the test would send nothing to "
                                 "these addresses.")
                                 .arg(absent)});
        // The recipients hold the value of the accepted click, not the A1 typed first.
        QCOMPARE(Valeur(destinataires, 1, QStringLiteral("Nom")), QStringLiteral("B2"));
    }

    void issueDuTest_data()
    {
        // The counters and the status are those the sending client would leave in the database;
        // boite is the text expected, empty when nothing should be said.
        QTest::addColumn<int>("envoyes");
        QTest::addColumn<int>("echecs");
        QTest::addColumn<int>("statut");
        QTest::addColumn<QString>("boite");
        // The reasons are the log lines of the two addresses without their date and campaign
        // prefix. The same lines are put in the log for every row, so the text is shared.
        const QString raisons = QStringLiteral(
            "\n\nana@shop.test: The file \"/data/doc-/A1.txt/doc-A1.txt\" cannot be read: No such "
            "file or directory.\nbob@shop.test: The file \"/data/doc-/B2.txt/doc-B2.txt\" cannot be "
            "read: No such file or directory.\n\nThe Log tab of the sending page keeps what the "
            "sending client did.");
        // The opening sentence depends on the counters: 0 sent gives "sent nothing", while 1 sent
        // and 1 failed gives "failed for some addresses".
        QTest::newRow("nothing sent") << 0 << 2 << int(StatutCampagneTerminee)
                                      << "The test send sent nothing: 0 sent, 2 failed." + raisons;
        QTest::newRow("one address failed")
            << 1 << 1 << int(StatutCampagneTerminee)
            << "The test send failed for some addresses: 1 sent, 1 failed." + raisons;
        QTest::newRow("all sent") << 2 << 0 << int(StatutCampagneTerminee) << QString();
        // The counters are both zero here, so it is the status that must keep the box away.
        QTest::newRow("cancelled by the user") << 0 << 0 << int(StatutCampagneAnnulee) << QString();
    }

    // The test button of the sending page queues the test; the sending client ends it later. When
    // the history hears of its end (the client's notice), a test that sent nothing or failed for an
    // address is told in a box with the log's reasons; one that went out, or was cancelled, is not.
    void issueDuTest()
    {
        QFETCH(int, envoyes);
        QFETCH(int, echecs);
        QFETCH(int, statut);
        QFETCH(QString, boite);
        // The global points at this local object, so the guard below clears it on every way out, a
        // failed check included. The guard is declared after the locks and before the page: the
        // page goes first, then the pointer, then the locks.
        VerrousAppli verrous(*sgbd, dmProg->sqlConnectionTachePrincipale, varGlob());
        verrousAppli = &verrous;
        const auto sansVerrous = qScopeGuard([] { verrousAppli = nullptr; });
        dmProg->tEntSuiviEnvoye.Open();
        TfPageEnvoi page;
        // Declared after the page so that the buttons are destroyed before it. A button that is
        // also a child of the page would otherwise be deleted twice.
        std::vector<std::unique_ptr<BpRollover>> boutons;
        page.ConstruireBoutons(boutons);
        page.OuvertureMessage(true);
        page.resize(1000, 560);
        page.show();
        // The clicks below need a window that is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Answers yes in place of a network check, so the case does not depend on the machine's
        // connection.
        page.fStartEmailing->connexionInternet = [] { return true; };
        // The log shown by the page, filled by hand further down. It will also hold a line of
        // campaign suivi + 1, which must not appear in the box.
        QStringListModel journal;
        page.AfficherJournalSuivi(&journal);
        bool expire = false;
        // Armed first, because the click on the page's Test button is what opens the dialog.
        QuandDialogue<TfTestEmailing>(
            [](TfTestEmailing& d) {
                Taper(Saisie(d, QStringLiteral("Email 1")), QStringLiteral("ana@shop.test"));
                Taper(Saisie(d, QStringLiteral("Email 2")), QStringLiteral("bob@shop.test"));
                Taper(Saisie(d, QStringLiteral("Nom")), QStringLiteral("Ana"));
                CliquerImage(d.bpTest);
            },
            &expire);
        CliquerImage(page.bpTest);
        QVERIFY(!expire);
        QVERIFY(page.fStartEmailing->DernierLancement().has_value());
        // The number given to the queued test. It marks the log lines and selects the row updated
        // below, so both concern the campaign that the page launched.
        const int suivi = page.fStartEmailing->DernierLancement()->indiceSuivi;
        QVERIFY(suivi > 0);
        QCOMPARE(m_boite->textes(), QStringList());

        // A refresh while the test is still queued tells nothing.
        RafraichissementsDemandes::DuDataModule().historique();
        // Delivers what the refresh may have posted, so the box is checked after that work and not
        // before it.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(m_boite->textes(), QStringList());

        // The sending client: its log lines, its counters and the end, then its notice.
        journal.setStringList(
            {QStringLiteral("17/12/2026 04:50:01 - Campaign %1: sending (test).").arg(suivi),
             QStringLiteral("17/12/2026 04:50:01 - Campaign %1: ana@shop.test: The file "
                            "\"/data/doc-/A1.txt/doc-A1.txt\" cannot be read: No such file or directory.")
                 .arg(suivi),
             QStringLiteral("17/12/2026 04:50:01 - Campaign %1: bob@shop.test: The file "
                            "\"/data/doc-/B2.txt/doc-B2.txt\" cannot be read: No such file or directory.")
                 .arg(suivi),
             QStringLiteral("17/12/2026 04:50:02 - Campaign %1 finished: %2 sent, %3 failed, 0 left out.")
                 .arg(suivi)
                 .arg(envoyes)
                 .arg(echecs),
             QStringLiteral("17/12/2026 04:50:03 - Campaign %1: another campaign's line.").arg(suivi + 1)});
        // The log is already filled when the end is written, and the refresh comes after both: at
        // that moment the page can find the final status together with the reasons.
        sgbd->ExecuterRequeteFormat(
            QStringLiteral(
                "update Ent_Suivis set Status=%d, [Nb Sent]=%d, [Nb Err]=%d where [Indice Suivi]=%d"),
            statut, envoyes, echecs, suivi);
        RafraichissementsDemandes::DuDataModule().historique();
        QCoreApplication::sendPostedEvents();
        // Exactly one box, or none for the test that went out and the cancelled one.
        QCOMPARE(m_boite->textes(), boite.isEmpty() ? QStringList() : QStringList{boite});
        // Told once: later refreshes say nothing more.
        RafraichissementsDemandes::DuDataModule().historique();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(m_boite->textes().size(), boite.isEmpty() ? 0 : 1);

        // The box as the user sees it (build/screenshots/).
        if (!boite.isEmpty() && envoyes == 0) {
            // Reached for the "nothing sent" row alone. The on-screen box takes the place of the
            // recording one, so m_boite must not be used until it is fetched again below.
            BoiteMessage::installer(std::make_unique<BoiteMessageGui>());
            QString lu;
            // The warning waits for an answer; the lambda reads the text, keeps a picture and
            // accepts the box so that the call returns.
            QuandDialogue<QMessageBox>(
                [&lu](QMessageBox& b) {
                    lu = b.text();
                    QDir().mkpath(QStringLiteral(EMAIL_BINARY_DIR "/screenshots"));
                    b.grab().save(QStringLiteral(EMAIL_BINARY_DIR "/screenshots/test-send-nothing-sent.png"));
                    b.accept();
                },
                &expire);
            boiteMessage().avertissement(boite);
            QVERIFY(!expire);
            QCOMPARE(lu, boite);
            m_boite = BoiteMessageScriptee::installerNouvelle();
        }
    }

    // "0" typed as a value is stored as an empty text.
    void zeroStockeVide()
    {
        Destinataires destinataires = Nouveaux();
        const bool ok = Tester(destinataires, [&](TfTestEmailing& d) {
            Taper(Saisie(d, QStringLiteral("Email 1")), QStringLiteral("ana@shop.test"));
            Taper(Saisie(d, QStringLiteral("Nom")), QStringLiteral("0"));
            CliquerImage(d.bpTest);
        });
        QVERIFY(ok);
        for (size_t k = 0; k < destinataires.size(); ++k)
            QCOMPARE(Valeur(destinataires, k, QStringLiteral("Nom")), QString());
        QCOMPARE(Valeur(destinataires, 0, QStringLiteral("Email")), QStringLiteral("ana@shop.test"));
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included because
// the Q_OBJECT class is declared in this source file.
QTEST_MAIN(tst_TfTestEmailing)
#include "tst_TfTestEmailing.moc"
