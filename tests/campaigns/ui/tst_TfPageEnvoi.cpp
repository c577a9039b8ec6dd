/*
 * Runs the campaign sending page, TfPageEnvoi, against a started data module and its database, and
 * checks what the grid, labels, tabs and buttons show or cause. For the queue, a test writes rows
 * straight into Ent_Suivis, opens the shared data set dmProg->tEntSuiviAEnvoyer, calls Demarrer on
 * the page and then reads the grid model. Rows changed after that reach the grid through
 * RafraichirParSecurite or a Refresh of the data set. The effect of the command buttons is read
 * back from the DmdInterProcess table and from the texts that the scripted message box recorded.
 */
#include "campaigns/ui/TfPageEnvoi.h"

#include "core/BoiteMessageScriptee.h"
#include "core/VarGlob.h"
#include "database/ContratClientEnvoi.h"
#include "database/Requete.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "shell/BoiteMessageGui.h"
#include "shell/BpRollover.h"
#include "shell/TfApplication.h"
#include "shell/support/ActionsFenetre.h"
#include "shell/support/CadreTest.h"
#include "shell/support/InstallationTest.h"
#include "shell/support/PiloteDialogue.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStorageInfo>
#include <QStringListModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

// Qt Test calls init before and cleanup after each test function, and again for each data row of
// tailleKo and commandes. Every case therefore begins with its own installation and an empty
// queue, and can reuse campaign numbers such as 1 or 8 without clashing with another case.
class tst_TfPageEnvoi : public QObject
{
    Q_OBJECT

    std::unique_ptr<Installation> m_installation;
    // Built from the options of m_installation, so it is declared after it: members are destroyed
    // in reverse order, and the module has to go before the installation it runs on.
    std::unique_ptr<TdmProg> m_module;
    // Plain pointer to the box handed over to BoiteMessage. It is valid only while that box stays
    // installed, so whoever installs another one must also reset this pointer.
    BoiteMessageScriptee* m_boite = nullptr;

    // Writes one queue row directly, without going through the page. Every row belongs to message
    // 1 in folder 1, the one init inserts, and starts with no errors, read tracking on and link
    // tracking off. SendViaASP depends on the number: campaign 2 has it, campaign 1 does not. An
    // open data set does not show the new row until it is refreshed.
    void Campagne(int indiceSuivi, const QString& poste, int status, const QDateTime& date,
                  int nbDestinataires = 10, int exclus = 0, int envoyes = 0)
    {
        // The arguments must follow the order of the placeholders, not that of the column names
        // alone, since the message, folder and error values are fixed in the text. Station, date
        // and booleans go through the sgbd formatters, which lets a test use a station name
        // containing a quote.
        sgbd->ExecuterRequeteFormat(
            QStringLiteral(
                "insert into Ent_Suivis ([Indice Suivi],[Indice Message],[Indice Dossier],Poste,Status,"
                "[Date Heure],[Nb Destinataires],ExcludedEmails,[Nb Sent],[Nb Err],ReadTracking,"
                "TrackingLiens,SendViaASP) values (%d,1,1,%s,%d,%s,%d,%d,%d,0,%s,%s,%s)"),
            indiceSuivi, sgbd->FormaterTexteSQL(poste), status, sgbd->FormaterDateHeureSQL(date),
            nbDestinataires, exclus, envoyes, sgbd->FormaterBooleenSQL(true), sgbd->FormaterBooleenSQL(false),
            sgbd->FormaterBooleenSQL(indiceSuivi % 2 == 0));
    }

    // Counts the posted rows with Dmd=1. With the default -1 it counts them whatever the command,
    // which is how a test proves that nothing at all was posted; with a command constant it counts
    // only the rows holding that value in Param2.
    int Demandes(int param2 = -1)
    {
        int n = 0;
        sgbd->LireEntier(n, param2 < 0
                                ? QStringLiteral("select count(*) from DmdInterProcess where Dmd=1")
                                : QStringLiteral("select count(*) from DmdInterProcess where Dmd=1 and "
                                                 "Param2=%1")
                                      .arg(param2));
        return n;
    }

    // Finds the column by its heading, so the tests that use it do not depend on column positions.
    static QString Cellule(TfPageEnvoi& page, int ligne, const QString& titre, int role = Qt::DisplayRole)
    {
        QAbstractItemModel* modele = page.dbgSuivi->model();
        for (int c = 0; c < modele->columnCount(); ++c)
            if (modele->headerData(c, Qt::Horizontal).toString() == titre)
                return modele->index(ligne, c).data(role).toString();
        // A missing heading gives a text that names it, so the failed comparison tells what was
        // looked for instead of showing an empty cell.
        return QStringLiteral("<no column %1>").arg(titre);
    }

    // Makes the first row of the given station current, which is the campaign the command buttons
    // then act on. If a station has several campaigns, the first one in grid order is taken. A
    // station filter that hides the row makes the search fail.
    static void Selectionner(TfPageEnvoi& page, const QString& poste)
    {
        QAbstractItemModel* modele = page.dbgSuivi->model();
        for (int l = 0; l < modele->rowCount(); ++l)
            if (Cellule(page, l, QStringLiteral("Station")) == poste) {
                page.dbgSuivi->setCurrentIndex(modele->index(l, 0));
                return;
            }
        // QFAIL marks the running test as failed but returns from this helper only; the calling
        // test continues with its next statement.
        QFAIL("station not in the queue");
    }

    // The page over the queue as the screen shows it.
    static bool MontrerFile(TfPageEnvoi& page)
    {
        // The data set is opened before Demarrer so that the page starts on a filled queue. Rows
        // must be inserted before this call to appear at once. Showing the page matters to tests
        // that ask isVisible, which is false for any child of a window not shown.
        dmProg->tEntSuiviAEnvoyer.Open();
        page.resize(1000, 560);
        page.Demarrer();
        page.show();
        return QTest::qWaitForWindowExposed(&page);
    }

private Q_SLOTS:
    // The order counts: the globals are installed first, then the installation whose options the
    // module needs, then the module, and SQL is run only once Demarre has succeeded. The user is
    // alice with number 4; commandes relies on both, the name to tell her own campaigns from
    // others and the number to find the demands posted.
    void init()
    {
        VarGlob::Installer(std::make_unique<VarGlob>());
        varGlob().NomUtilisateur = QStringLiteral("alice");
        varGlob().IdNumber = 4;
        m_installation = std::make_unique<Installation>();
        m_module = std::make_unique<TdmProg>(nullptr, m_installation->options());
        QVERIFY(m_module->Demarre());
        // Campagne links its rows to this message. Its text, News, is what the queue shows as the
        // campaign name and what the cancel question quotes.
        sgbd->ExecuterRequete(QStringLiteral(
            "insert into Messages ([Indice Message],[Indice Dossier],Message) values (1,1,'News')"));
        m_boite = BoiteMessageScriptee::installerNouvelle();
    }

    // Undoes init in reverse: the message box is removed and its pointer cleared, then the module
    // is destroyed while its installation still exists. It also runs after a failed or skipped
    // test, when some of these may already be empty; resetting an empty unique_ptr does nothing.
    void cleanup()
    {
        BoiteMessage::installer(nullptr);
        m_boite = nullptr;
        m_module.reset();
        m_installation.reset();
    }

    // The message size in kilobytes: truncated to two decimals, without the locale.
    void tailleKo_data()
    {
        QTest::addColumn<qint64>("octets");
        QTest::addColumn<QString>("texte");
        // 1536 / 1024 is exactly 1.5. The next row, 1535 / 1024 = 1.4990, tells truncation from
        // rounding: rounding would give 1.50. Likewise 1023 bytes are 0.999 and must stay 0.99,
        // and 10 bytes are 0.0097 and must stay 0.00.
        QTest::newRow("1536") << qint64(1536) << QStringLiteral("1.50 Ko");
        QTest::newRow("1535 truncated") << qint64(1535) << QStringLiteral("1.49 Ko");
        QTest::newRow("0") << qint64(0) << QStringLiteral("0.00 Ko");
        QTest::newRow("1023") << qint64(1023) << QStringLiteral("0.99 Ko");
        QTest::newRow("10") << qint64(10) << QStringLiteral("0.00 Ko");
        QTest::newRow("1 MB") << qint64(1048576) << QStringLiteral("1024.00 Ko");
        // The cast on the first factor makes the whole product 64-bit; 5 x 1024 x 1024 x 1024 does
        // not fit in a 32-bit int. Divided by 1024 it leaves 5242880, written without any
        // thousands separator.
        QTest::newRow("5 GB") << qint64(5) * 1024 * 1024 * 1024 << QStringLiteral("5242880.00 Ko");
    }

    void tailleKo()
    {
        QFETCH(qint64, octets);
        QFETCH(QString, texte);
        // A default-built QLocale takes the default in force at that moment, so it has to be
        // created before setDefault changes it. French is chosen because it writes a decimal
        // comma: a text formatted through the locale would read 1,50 and fail.
        const QLocale avant;
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        QCOMPARE(TfPageEnvoi::FormaterTailleKo(octets), texte);
        QLocale::setDefault(avant);
    }

    // The log tab shows the sending client's lines and counts them as the listener adds and drops
    // them.
    void journalSuivi()
    {
        TfPageEnvoi page;
        QStringListModel journal({QStringLiteral("14/12/2026 06:00:00 - Campaign 3 started")});
        page.AfficherJournalSuivi(&journal);
        QCOMPARE(page.lbLogSuivi->model(), &journal);
        QCOMPARE(page.tabsSuiviEnvois->tabText(TfPageEnvoi::OngletFileAttente), QStringLiteral("Spool"));
        QCOMPARE(page.tabsSuiviEnvois->tabText(TfPageEnvoi::OngletLog), QStringLiteral("Log (1)"));
        // Two rows are added to the single one, hence 3. The setStringList call below resets the
        // model instead of inserting or removing rows, so the tab title must follow both kinds of
        // change signal.
        journal.insertRows(1, 2);
        QCOMPARE(page.tabsSuiviEnvois->tabText(TfPageEnvoi::OngletLog), QStringLiteral("Log (3)"));
        journal.setStringList({});
        QCOMPARE(page.tabsSuiviEnvois->tabText(TfPageEnvoi::OngletLog), QStringLiteral("Log (0)"));
    }

    // A long line (a campaign paused with its server's reason) wraps within the log panel: nothing
    // runs past its edge and the whole text shows.
    void journalLigneLongue()
    {
        TfPageEnvoi page;
        const QString longue = QStringLiteral(
            "16/12/2026 20:10:00 - Campaign 12 paused: The SMTP server smtp.example.org refused "
            "the connection: 421 4.7.0 Too many connections from your address, try again "
            "later; the campaign goes on when it is resumed from the queue.");
        QStringListModel journal({QStringLiteral("16/12/2026 20:09:58 - Campaign 12: sending."), longue,
                                  QStringLiteral("16/12/2026 20:10:01 - Sending client started on pc1.")});
        page.AfficherJournalSuivi(&journal);
        page.resize(640, 420);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // The log tab is brought to the front first, because a list on a hidden tab is not visible
        // and its row rectangles could not be relied on.
        CliquerOnglet(*page.tabsSuiviEnvois, TfPageEnvoi::OngletLog);
        QListView& liste = *page.lbLogSuivi;
        QVERIFY(liste.isVisible());
        // Row 1 is the long line, placed between two short ones so that the row after it can be
        // checked as well.
        const QRect zone = liste.visualRect(journal.index(1));
        const int largeur = liste.viewport()->width();
        QVERIFY2(zone.right() < largeur,
                 qPrintable(QStringLiteral("%1 >= %2").arg(zone.right()).arg(largeur)));
        QVERIFY(!liste.horizontalScrollBar()->isVisible());
        // On several lines, each line of text within the panel.
        const QFontMetrics mesure(liste.font());
        // At least two line heights prove that the text was wrapped and not merely cut at the
        // edge, which the width check above would also accept.
        QVERIFY2(zone.height() >= 2 * mesure.height(), qPrintable(QString::number(zone.height())));
        // QRect::bottom is the last pixel inside the rectangle, so the following row starts at
        // bottom + 1: no overlap with the wrapped text and no gap.
        QCOMPARE(liste.visualRect(journal.index(2)).top(), zone.bottom() + 1);
        QDir().mkpath(QStringLiteral(EMAIL_BINARY_DIR "/screenshots"));
        QVERIFY(page.grab().save(QStringLiteral(EMAIL_BINARY_DIR "/screenshots/sending-log-long-line.png")));
    }

    // The queue: campaigns below Finished, newest planned first, with the status texts, the sent
    // counter and the check boxes.
    void fileAttente()
    {
        const QDateTime maintenant = QDateTime::currentDateTime();
        // Campaign 1 is planned a minute before campaign 2, so bob's comes first in the grid and
        // alice's second. Campaign 3 has the latest date and would lead the list if finished
        // campaigns were not left out.
        Campagne(1, QStringLiteral("alice"), StatutCampagneEnCours, maintenant.addSecs(-60), 500, 20, 100);
        Campagne(2, QStringLiteral("bob"), StatutCampagneEnPause, maintenant);
        Campagne(3, QStringLiteral("alice"), StatutCampagneTerminee, maintenant.addSecs(60));
        dmProg->tEntSuiviAEnvoyer.Open();
        TfPageEnvoi page;
        page.Demarrer();
        QTableView& grille = *page.dbgSuivi;
        QCOMPARE(grille.model()->rowCount(), 2);
        QStringList titres;
        for (int c = 0; c < grille.model()->columnCount(); ++c)
            titres << grille.model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titres, (QStringList{"Station", "Date/time scheduled", "Campaign name", "Status",
                                      "Email list", "Excluded", "Sent", "Error", "Remove List",
                                      "Track reading", "Track links", "ASP"}));
        // No title is cut at the default width.
        for (int c = 0; c < grille.model()->columnCount(); ++c)
            QVERIFY2(grille.columnWidth(c) >= grille.horizontalHeader()->sectionSizeHint(c),
                     qPrintable(titres.at(c)));
        QCOMPARE(Cellule(page, 0, QStringLiteral("Station")), QStringLiteral("bob"));
        QCOMPARE(Cellule(page, 0, QStringLiteral("Status")), QStringLiteral("Paused"));
        QCOMPARE(Cellule(page, 1, QStringLiteral("Status")), QStringLiteral("Running"));
        QCOMPARE(Cellule(page, 1, QStringLiteral("Campaign name")), QStringLiteral("News"));
        // The total is the number of recipients less the excluded ones: 500 - 20 = 480.
        QCOMPARE(Cellule(page, 1, QStringLiteral("Sent")), QStringLiteral("100 / 480"));
        // These columns are read by position because the check box lies in the check state role,
        // not in the text Cellule returns by default. In the heading list above, 9 is read
        // tracking, 10 link tracking and 11 ASP; row 0 is campaign 2, whose even number turned ASP
        // on.
        QCOMPARE(grille.model()->index(1, 9).data(Qt::CheckStateRole).toInt(), static_cast<int>(Qt::Checked));
        QCOMPARE(grille.model()->index(1, 10).data(Qt::CheckStateRole).toInt(),
                 static_cast<int>(Qt::Unchecked));
        QCOMPARE(grille.model()->index(0, 11).data(Qt::CheckStateRole).toInt(),
                 static_cast<int>(Qt::Checked));

        // Station filter: "All", then the stations in order.
        QCOMPARE(page.cbFiltreListePosteEnvoi->count(), 3);
        QCOMPARE(page.cbFiltreListePosteEnvoi->itemText(0), QStringLiteral("All"));
        QCOMPARE(page.cbFiltreListePosteEnvoi->itemText(1), QStringLiteral("alice"));
        page.cbFiltreListePosteEnvoi->setCurrentIndex(2);
        page.cbFiltreListePosteEnvoiChange();
        QCOMPARE(grille.model()->rowCount(), 1);
        QCOMPARE(Cellule(page, 0, QStringLiteral("Station")), QStringLiteral("bob"));
        // Hidden campaigns make the counts differ: the safety pass refreshes (and sees a new row).
        Campagne(4, QStringLiteral("bob"), StatutCampagnePrete, QDateTime::currentDateTime().addSecs(120));
        // The table now holds three unfinished campaigns (1, 2 and 4) while the filtered grid
        // shows one. The refresh keeps the filter on bob, so the grid goes to two rows, not three;
        // going back to All then gives three.
        page.RafraichirParSecurite();
        QCOMPARE(grille.model()->rowCount(), 2);
        page.cbFiltreListePosteEnvoi->setCurrentIndex(0);
        page.cbFiltreListePosteEnvoiChange();
        QCOMPARE(grille.model()->rowCount(), 3);
    }

    // The database's disk full: the note over the queue tells that the figures wait; once there is
    // room again it goes and the grid shows the counts written since. The database lies on a small
    // memory file system of its own (mounting needs root).
    void fileEnAttenteDisquePlein()
    {
        // The module made by init is closed before its installation is replaced. The new module
        // starts only after the mount, so that its database is created on the small file system
        // and not hidden underneath it.
        m_module.reset();
        m_installation = std::make_unique<Installation>();
        const QString data = m_installation->chemin(QStringLiteral("data"));
        QProcess montage;
        montage.start(QStringLiteral("mount"),
                      {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                       QStringLiteral("size=16m"), QStringLiteral("tmpfs"), data});
        if (!montage.waitForFinished(30000) || montage.exitCode() != 0)
            QSKIP("a memory file system cannot be mounted here (needs root)");
        // Created only once the mount has succeeded, so a skipped test unmounts nothing. The page
        // and the filler file are declared later and are thus destroyed earlier; the guard then
        // closes the module before detaching the file system. The -l option detaches it even if
        // something still holds it busy.
        const auto demonter = qScopeGuard([this, &data] {
            m_module.reset();
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), data});
        });
        m_module = std::make_unique<TdmProg>(nullptr, m_installation->options());
        QVERIFY(m_module->Demarre());
        // The message inserted by init was in the previous database, so this new one needs its own
        // row for the campaign to refer to.
        sgbd->ExecuterRequete(QStringLiteral(
            "insert into Messages ([Indice Message],[Indice Dossier],Message) values (1,1,'Spring offers')"));
        Campagne(1, QStringLiteral("alice"), StatutCampagneEnCours, QDateTime::currentDateTime(), 1200, 0,
                 410);
        TfPageEnvoi page;
        QVERIFY(MontrerFile(page));
        page.RafraichirParSecurite();
        QVERIFY(!page.affFileEnAttente->isVisible());
        QCOMPARE(Cellule(page, 0, QStringLiteral("Sent")), QStringLiteral("410 / 1200"));

        // The disk filled up to its last byte.
        QFile remplissage(QDir(data).filePath(QStringLiteral("filler")));
        QVERIFY(remplissage.open(QIODevice::WriteOnly));
        const QByteArray bloc(64 * 1024, 'x');
        // Each block is flushed at once, because QFile buffers writes and would otherwise report
        // success for data that never reached the disk. The loop ends at the first short write or
        // failed flush, and the check below confirms that less than one block of 64 KB is left.
        while (remplissage.write(bloc) == bloc.size() && remplissage.flush()) {
        }
        remplissage.close();
        QVERIFY(QStorageInfo(data).bytesAvailable() < 64 * 1024);
        page.RafraichirParSecurite();
        QVERIFY(page.affFileEnAttente->isVisible());
        // With the disk full the grid keeps its last figures instead of going blank; only the note
        // changes.
        QCOMPARE(Cellule(page, 0, QStringLiteral("Sent")), QStringLiteral("410 / 1200"));
        QDir().mkpath(QStringLiteral(EMAIL_BINARY_DIR "/screenshots"));
        QVERIFY(
            page.grab().save(QStringLiteral(EMAIL_BINARY_DIR "/screenshots/sending-queue-disk-full.png")));

        // Room again: the client writes its counts, and the page shows them without the note.
        QVERIFY(remplissage.remove());
        sgbd->ExecuterRequete(QStringLiteral("update Ent_Suivis set [Nb Sent] = 650"));
        page.RafraichirParSecurite();
        QVERIFY(!page.affFileEnAttente->isVisible());
        QCOMPARE(Cellule(page, 0, QStringLiteral("Sent")), QStringLiteral("650 / 1200"));
    }

    // The client writes its counts without a notice for each: the safety pass shows what the
    // database holds, the number of campaigns unchanged, and the user's row stays current.
    void compteursSuiventLaBase()
    {
        const QDateTime maintenant = QDateTime::currentDateTime();
        Campagne(1, QStringLiteral("alice"), StatutCampagneEnCours, maintenant.addSecs(-60), 1400000, 0, 997);
        Campagne(2, QStringLiteral("bob"), StatutCampagneEnCours, maintenant);
        TfPageEnvoi page;
        QVERIFY(MontrerFile(page));
        // Alice's row is the second one, being planned a minute earlier than bob's. It is made
        // current here so that the test can check, after the refresh, that the selection has not
        // jumped to another row.
        Selectionner(page, QStringLiteral("alice"));
        QCOMPARE(Cellule(page, 1, QStringLiteral("Sent")), QStringLiteral("997 / 1400000"));
        sgbd->ExecuterRequete(
            QStringLiteral("update Ent_Suivis set [Nb Sent]=83915, [Nb Err]=12 where [Indice Suivi]=1"));
        sgbd->ExecuterRequeteFormat(QStringLiteral("update Ent_Suivis set Status=%d where [Indice Suivi]=2"),
                                    int(StatutCampagneEnPause));
        page.RafraichirParSecurite();
        QCOMPARE(Cellule(page, 1, QStringLiteral("Sent")), QStringLiteral("83915 / 1400000"));
        QCOMPARE(Cellule(page, 1, QStringLiteral("Error")), QStringLiteral("12"));
        QCOMPARE(Cellule(page, 0, QStringLiteral("Status")), QStringLiteral("Paused"));
        QCOMPARE(Cellule(page, page.dbgSuivi->currentIndex().row(), QStringLiteral("Station")),
                 QStringLiteral("alice"));
        // Nothing changed since: the pass leaves the grid as it is.
        const qint64 lues = dmProg->tEntSuiviAEnvoyer.RowsFetched();
        page.RafraichirParSecurite();
        QCOMPARE(dmProg->tEntSuiviAEnvoyer.RowsFetched(), lues);
    }

    // A station name is a literal in the queue's statement, never SQL.
    void filtreStationLitteral()
    {
        // Put between quotes as it stands, this name would close the literal at its apostrophe and
        // add a condition that is true for every row. As a proper literal it matches only its own
        // campaign, hence one row out of two.
        Campagne(1, QStringLiteral("o'hara') or (1=1"), StatutCampagneEnCours, QDateTime::currentDateTime());
        Campagne(2, QStringLiteral("bob"), StatutCampagneEnCours, QDateTime::currentDateTime());
        dmProg->tEntSuiviAEnvoyer.Open();
        TfPageEnvoi page;
        page.Demarrer();
        const int entree = page.cbFiltreListePosteEnvoi->findText(QStringLiteral("o'hara') or (1=1"));
        // Entry 0 is All and findText returns -1 when nothing matches, so only a value above 0 is
        // a real station.
        QVERIFY(entree > 0);
        page.cbFiltreListePosteEnvoi->setCurrentIndex(entree);
        page.cbFiltreListePosteEnvoiChange();
        QCOMPARE(page.dbgSuivi->model()->rowCount(), 1);
    }

    void commandes_data()
    {
        QTest::addColumn<QString>("poste");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("autorise");
        // The signed-in user is alice. Her own campaign needs no special right, while bob's can be
        // commanded only in administrator mode.
        QTest::newRow("own campaign") << "alice" << false << true;
        QTest::newRow("another station's") << "bob" << false << false;
        QTest::newRow("another station's, administrator") << "bob" << true << true;
    }

    // Pause, resume and cancel post demand 1 for the selected campaign when the user may command it.
    void commandes()
    {
        QFETCH(QString, poste);
        QFETCH(bool, admin);
        QFETCH(bool, autorise);
        varGlob().DefinirModeAdmin(admin);
        Campagne(7, poste, StatutCampagneEnCours, QDateTime::currentDateTime());
        dmProg->tEntSuiviAEnvoyer.Open();
        TfPageEnvoi page;
        page.Demarrer();
        Selectionner(page, poste);
        page.bpPauseEmailingClick();
        page.bpRepriseEmailingClick();
        // The answer is set before the click because the cancel question is answered as soon as it
        // is asked. When the user has no right to the campaign the question does not come up at
        // all: the box records the refusal instead.
        m_boite->repondre(BoiteMessage::Oui);
        page.bpAnnulerEmailingClick();
        if (!autorise) {
            // One refusal for each of the three buttons, and no demand posted.
            QCOMPARE(m_boite->textes(), QStringList(3, QStringLiteral("Unauthorized instruction")));
            QCOMPARE(Demandes(), 0);
            return;
        }
        // The question is the only text recorded, so pause and resume go through without asking
        // anything.
        QCOMPARE(m_boite->textes(),
                 QStringList{QStringLiteral("Do you confirm suppression of Emailing ? \"News\" ?")});
        QCOMPARE(Demandes(CommandePause), 1);
        QCOMPARE(Demandes(CommandeReprendre), 1);
        QCOMPARE(Demandes(CommandeAnnuler), 1);
        int campagne = 0;
        // Param1 carries the campaign number and IdNumber the user who posted. The smallest value
        // among alice's demands must be 7, the only campaign in the queue.
        sgbd->LireEntier(campagne,
                         QStringLiteral("select min(Param1) from DmdInterProcess where IdNumber=4"));
        QCOMPARE(campagne, 7);
    }

    // Nothing is asked or posted on an empty queue, nor after a No to the cancel question.
    void commandesSansEffet()
    {
        dmProg->tEntSuiviAEnvoyer.Open();
        TfPageEnvoi page;
        page.Demarrer();
        page.bpPauseEmailingClick();
        page.bpAnnulerEmailingClick();
        QVERIFY(m_boite->textes().isEmpty());
        Campagne(8, QStringLiteral("alice"), StatutCampagneEnCours, QDateTime::currentDateTime());
        // The row was written after the page had started, so the data set has to be refreshed
        // before Selectionner can find it.
        dmProg->tEntSuiviAEnvoyer.Refresh();
        Selectionner(page, QStringLiteral("alice"));
        m_boite->repondre(BoiteMessage::Non);
        page.bpAnnulerEmailingClick();
        QCOMPARE(m_boite->textes().size(), 1);
        QCOMPARE(Demandes(), 0);
    }

    // The cancel question in a real box takes No by default: Enter on it leaves the campaign
    // running (no command posted, the row still queued and running).
    void annulationNonParDefaut()
    {
        // The real box replaces the scripted one, which leaves m_boite pointing to a box no longer
        // installed; it is cleared on the next line for that reason.
        BoiteMessage::installer(std::make_unique<BoiteMessageGui>());
        m_boite = nullptr;
        Campagne(8, QStringLiteral("alice"), StatutCampagneEnCours, QDateTime::currentDateTime());
        dmProg->tEntSuiviAEnvoyer.Open();
        TfPageEnvoi page;
        // Holds the image buttons the page builds, and must live until the click on
        // bpAnnulerEmailing is over.
        std::vector<std::unique_ptr<BpRollover>> boutons;
        page.ConstruireBoutons(boutons);
        page.Demarrer();
        page.resize(900, 500);
        page.show();
        // No window manager activates it.
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page, 30000));
        QTableView& file = *page.dbgSuivi;
        QTRY_COMPARE(file.model()->rowCount(), 1);
        QTest::mouseClick(file.viewport(), Qt::LeftButton, {},
                          file.visualRect(file.model()->index(0, 0)).center());
        QCOMPARE(file.currentIndex().row(), 0);
        QuestionVue vue;
        // Arranged before the click, since the modal question keeps CliquerImage from returning
        // until it is answered. The reply fills vue meanwhile, so vue is read only after the
        // click.
        EntreeSurQuestion(&vue);
        CliquerImage(page.bpAnnulerEmailing);
        QVERIFY(!vue.expire);
        QCOMPARE(vue.texte, QStringLiteral("Do you confirm suppression of Emailing ? \"News\" ?"));
        QCOMPARE(vue.defaut, QStringLiteral("No"));
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(Demandes(), 0);
        int statut = -1;
        sgbd->LireEntier(statut, QStringLiteral("select Status from Ent_Suivis where [Indice Suivi]=8"));
        QCOMPARE(statut, int(StatutCampagneEnCours));
        QCOMPARE(file.model()->rowCount(), 1);
    }

    // A picture of the page with a campaign running (build/screenshots/).
    void capture()
    {
        sgbd->ExecuterRequete(QStringLiteral("update Messages set Message='Spring offers'"));
        // Going by the rule checked in fileAttente, this row shows 410 / 1165, that is 1200 less
        // 35 excluded. The picture itself is not compared with a reference; the test only requires
        // that it can be taken and saved.
        Campagne(1, QStringLiteral("alice"), StatutCampagneEnCours, QDateTime::currentDateTime(), 1200, 35,
                 410);
        Campagne(2, QStringLiteral("bob"), StatutCampagneAttenteTransfert,
                 QDateTime::currentDateTime().addSecs(3600));
        TfPageEnvoi page;
        QVERIFY(MontrerFile(page));
        QDir().mkpath(QStringLiteral(EMAIL_BINARY_DIR "/screenshots"));
        const QImage image = page.grab().toImage();
        QVERIFY(!image.isNull());
        QVERIFY(image.save(QStringLiteral(EMAIL_BINARY_DIR "/screenshots/sending-queue.png")));
    }

    // The launch group: the size of the open message's files and the sender and reply lines.
    void groupeLancement()
    {
        QTemporaryDir dossier;
        const QString html = dossier.filePath(QStringLiteral("msg.html"));
        QFile fichier(html);
        QVERIFY(fichier.open(QIODevice::WriteOnly));
        // 2047 bytes are one short of 2 KB: 2047 / 1024 = 1.999, truncated to 1.99. The file is
        // closed before the page measures it, so that all its bytes are on disk.
        fichier.write(QByteArray(2047, 'a'));
        fichier.close();
        sgbd->ExecuterRequeteFormat(QStringLiteral("update Messages set [Msg HTML]=%s, [Chemin Msg HTML]=%s, "
                                                   "Sender='Shop & Co', [Reply Email]='reply@shop.test' "
                                                   "where [Indice Message]=1"),
                                    sgbd->FormaterBooleenSQL(true), sgbd->FormaterTexteSQL(html));
        // The table is emptied so that the row inserted next is the only one and its address is
        // the one used in the sender line.
        sgbd->ExecuterRequete(QStringLiteral("delete from Parametres"));
        sgbd->ExecuterRequete(QStringLiteral(
            "insert into Parametres (IndicePoste,Poste,[Email CVL]) values (1,'PC-alice','box@shop.test')"));
        dmProg->tParamAppli.Open();
        varGlob().IndiceMessage = 1;
        // Differs on purpose from News, the text stored in Messages: the title shown must come
        // from the globals. The ampersands here and in the sender name must reach the labels
        // unchanged.
        varGlob().TitreMessage = QStringLiteral("Deals & news");
        TfPageEnvoi page;
        page.Entrer();
        QCOMPARE(page.affTailleMessage->text(), QStringLiteral("1.99 Ko"));
        QCOMPARE(page.dbTitreMessageALancer->text(), QStringLiteral("Deals & news"));
        QCOMPARE(page.affDeLancement1->text(), QStringLiteral("Shop & Co <box@shop.test>"));
        QCOMPARE(page.affAdresseReponse1->text(), QStringLiteral("<reply@shop.test>"));
    }

    // The launch group and title show only while a message is open, as the frame tells the page.
    void groupeLancementSelonMessage()
    {
        TfApplication fenetre;
        InscrirePagesVides(fenetre);
        auto* page = new TfPageEnvoi;
        fenetre.DefinirPage(TfApplication::PageEnvoi, page);
        // Going through closed, open and closed again checks that the group is hidden a second
        // time and not only shown once. isHidden is used because the window itself is never shown,
        // and isVisible would then be false in all three steps.
        for (const bool ouvert : {false, true, false}) {
            fenetre.AnnoncerOuvertureMessage(ouvert);
            QCOMPARE(page->gbLancement->isHidden(), !ouvert);
            QCOMPARE(page->dbTitreMessageALancer->isHidden(), !ouvert);
        }
    }
};

QTEST_MAIN(tst_TfPageEnvoi)
#include "tst_TfPageEnvoi.moc"
