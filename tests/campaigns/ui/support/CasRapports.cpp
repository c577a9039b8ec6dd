/*
 * Checks the campaign reports on a running installation and database, working the tracking page,
 * the chooser and the preview as a user would. Three campaigns are written once by direct SQL, and
 * their counts follow from a few modulo rules, so the figures expected in a report can be worked
 * out by hand. Opening a report blocks in modal dialogs, so what a test does to them is prepared
 * beforehand and runs before the page's click returns. A scripted message box, new for each test,
 * records what the user is told. Templates added by a test go into one shared folder and must be
 * gone at its end, because one test compares the whole list.
 */
#include "support/CasRapports.h"

#include "campaigns/FonctionsRapport.h"
#include "campaigns/RequetesRapport.h"
#include "campaigns/ui/TfApercuRapport.h"
#include "campaigns/ui/TfDetailSuivi.h"
#include "campaigns/ui/TfEditionRapport.h"
#include "campaigns/ui/TfPageSuivi.h"
#include "campaigns/ui/TfRapport.h"
#include "core/BoiteMessageScriptee.h"
#include "core/MesureBlocage.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "shell/BpRollover.h"
#include "shell/EmplacementImage.h"
#include "shell/support/PiloteDialogue.h"
#include "support/DureeHorsFileAttente.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <optional>

namespace {

// The big campaign: 10^4 recipients in its own DetStat table, five tracked links.
constexpr int Campagne = 7;
// A multiple of 500, the size of the insert batches in ConstruireCampagnes, whose last batch would
// otherwise run past the end. The report tests spell out 10000, 9200 and 800, so those figures
// change with this value.
constexpr int Destinataires = 10000;
// A campaign without failures, unsubscriptions or links, its detail in Det_Suivis.
constexpr int CampagneSansIncident = 8;
// A campaign that sent nothing.
constexpr int CampagneVide = 9;
// The clicks add up to 1234, the total stored with the campaign. The expected shares follow from
// it: 600 / 1234 is 48.6 % and 34 / 1234 is 2.8 %.
const int ClicsLiens[] = {600, 300, 200, 100, 34};

// Status of recipient i, counted from 0. Over 10000 recipients this gives 500 times 3, 200 times 2
// and 100 times 6, so 800 failures and 9200 recipients at 0.
int StatutDe(int i)
{
    // The three conditions never meet: multiples of 20 are even, i % 50 == 1 gives odd numbers,
    // and a number ending in 02 is no multiple of 20. The counts therefore simply add up; a rule
    // that overlapped another would change the expected figures.
    return i % 20 == 0 ? 3 : i % 50 == 1 ? 2 : i % 100 == 2 ? 6 : 0;
}
// Only a recipient at status 0 can have read the mail. Of the 2500 numbers with i % 4 == 3, 100
// (51, 151 and so on) have status 2, which leaves 2400.
bool LuPar(int i)
{
    return StatutDe(i) == 0 && i % 4 == 3;
}
// Takes the numbers 3, 128, 253 and so on: 80 of them, none with a failure status. Recipient 3 is
// a reader as well.
bool DesabonnePar(int i)
{
    return StatutDe(i) == 0 && i % 125 == 3;
}
// Runs the same predicate that fills the detail rows, so the stored totals, the rows and the
// expected figures cannot drift apart.
int Compter(const std::function<bool(int)>& condition)
{
    int n = 0;
    for (int i = 0; i < Destinataires; ++i)
        n += condition(i) ? 1 : 0;
    return n;
}

QString Adresse(int i)
{
    return QStringLiteral("user%1@example.test").arg(i, 5, 10, QLatin1Char('0'));
}

void Executer(const QString& sql)
{
    sgbd->ExecuterRequete(sql);
}

// Writes a message and its campaign header. The totals are stored as given and not derived from
// any detail, so the caller keeps them in step with the rows it inserts. Both rows point to folder
// 50, which ConstruireCampagnes creates first.
void InsererCampagne(int indiceSuivi, int indiceMessage, const QString& message, int nbDestinataires,
                     int nbSent, int nbErr, int nbRead, int nbLiens, int nbDesabonnes, const QDateTime& date)
{
    // The message text goes in with the last arg call, so a percent sign followed by a digit in it
    // would not be taken for a placeholder.
    Executer(QStringLiteral("insert into Messages ([Indice Message],[Indice Dossier],Message,Deleted) values "
                            "(%1,50,%2,%3)")
                 .arg(indiceMessage)
                 .arg(sgbd->FormaterTexteSQL(message), sgbd->FormaterBooleenSQL(false)));
    // Each arg call replaces the lowest placeholder left, so the calls follow the order %1 to %10.
    // Columns, placeholders and calls must change together.
    Executer(QStringLiteral(
                 "insert into Ent_Suivis ([Indice Suivi],[Indice Message],[Indice Dossier],Poste,Status,"
                 "[Date Heure],[Nb Destinataires],ExcludedEmails,[Nb Sent],[Nb Err],[Nb Email Invalid],"
                 "[Nb Read],NbLiensClic,[Nb Desabonnement],Test) values "
                 "(%1,%2,50,'alice',10,%3,%4,0,%5,%6,0,%7,%8,%9,%10)")
                 .arg(indiceSuivi)
                 .arg(indiceMessage)
                 .arg(sgbd->FormaterDateHeureSQL(date))
                 .arg(nbDestinataires)
                 .arg(nbSent)
                 .arg(nbErr)
                 .arg(nbRead)
                 .arg(nbLiens)
                 .arg(nbDesabonnes)
                 .arg(sgbd->FormaterBooleenSQL(false)));
}

void ConstruireCampagnes()
{
    Executer(QStringLiteral("insert into Dossiers ([Indice Dossier],Dossier) values (50,'Newsletters')"));
    const QDateTime envoi(QDate(2026, 11, 20), QTime(8, 30));
    // 800 is the number of failures StatutDe produces, written out; reads and unsubscriptions are
    // counted from the predicates as 2400 and 80.
    InsererCampagne(Campagne, 70, QStringLiteral("Spring sale"), Destinataires, Destinataires - 800, 800,
                    Compter(LuPar), 1234, Compter(DesabonnePar), envoi);
    // Comes before the inserts below, which need the campaign's own table to be there.
    dmProg->SynchroniserTableDetStat(Campagne);
    const QString table = TdmProg::ObtenirNomTableDetStat(Campagne);
    // Twenty inserts of 500 rows each: far fewer round trips than one per recipient, with each
    // statement kept to a moderate length.
    for (int debut = 0; debut < Destinataires; debut += 500) {
        QStringList lignes;
        // Row numbers start at 1 while i starts at 0, so row i + 1 carries address i. The date
        // moves on by a second per recipient: number 1 is still at 08:30, number 9980 already at
        // 11:16.
        for (int i = debut; i < debut + 500; ++i)
            lignes << QStringLiteral("(%1,%2,%3,%4,%5,%6,%7)")
                          .arg(i + 1)
                          .arg(sgbd->FormaterTexteSQL(Adresse(i)))
                          .arg(StatutDe(i))
                          .arg(sgbd->FormaterDateHeureSQL(envoi.addSecs(i)))
                          .arg(sgbd->FormaterBooleenSQL(LuPar(i)))
                          .arg(sgbd->FormaterBooleenSQL(DesabonnePar(i)))
                          .arg(i % 3);
        Executer(QStringLiteral(
                     "insert into %1 ([Indice Email],Email,Status,[Date],[Read],[Remove],NbClic) values ")
                     .arg(table) +
                 lignes.join(u','));
    }
    // The letters a to e make the five addresses, offer-a to offer-e, in the order of ClicsLiens.
    for (int l = 0; l < 5; ++l)
        Executer(
            QStringLiteral("insert into EntSuivisLiens ([Indice Suivi Lien],[Indice Suivi],Lien,LienTronque,"
                           "NbClic) values (%1,%2,'https://shop.example.test/offer-%3','offer-%3',%4)")
                .arg(l + 1)
                .arg(Campagne)
                .arg(QChar(u'a' + l))
                .arg(ClicsLiens[l]));
    // 300 recipients clicked the first link, 100 of them the second as well.
    for (const auto& [lien, nombre] : {std::pair{1, 300}, std::pair{2, 100}}) {
        QStringList lignes;
        // Both links start at recipient 0, so the 100 of the second are among the 300 of the
        // first: 400 rows, but 300 different recipients. Number and address are paired as in the
        // detail table, i + 1 with address i.
        for (int i = 0; i < nombre; ++i)
            lignes << QStringLiteral("(%1,%2,%3,%4)")
                          .arg(lien)
                          .arg(Campagne)
                          .arg(i + 1)
                          .arg(sgbd->FormaterTexteSQL(Adresse(i)));
        Executer(
            QStringLiteral("insert into DetSuivisLiens ([Indice Suivi Lien],[Indice Suivi],[Indice Email],"
                           "Email) values ") +
            lignes.join(u','));
    }
    // Three sent, one read, and zeros for errors, links and unsubscriptions: the values on which
    // the links and failures reports must be refused.
    InsererCampagne(CampagneSansIncident, 80, QStringLiteral("Quiet news"), 3, 3, 0, 1, 0, 0,
                    envoi.addDays(1));
    // One counter gives both number and address here, so number 1 is user00001, whereas in the big
    // campaign it is user00000.
    for (int i = 1; i <= 3; ++i)
        Executer(QStringLiteral("insert into Det_Suivis ([Indice Suivi],[Indice Email],Email,Status) values "
                                "(%1,%2,%3,0)")
                     .arg(CampagneSansIncident)
                     .arg(i)
                     .arg(sgbd->FormaterTexteSQL(Adresse(i))));
    // Five recipients but none sent, and no detail rows; aucunEnvoi relies on the zero.
    InsererCampagne(CampagneVide, 90, QStringLiteral("Never sent"), 5, 0, 0, 0, 0, 0, envoi.addDays(2));
}

QString DossierRapports(const InstallationClient& installation)
{
    return installation.Dossier() + QStringLiteral("/reports");
}

// Moves the history's grid to a campaign's row.
void Selectionner(TfPageSuivi& page, int indiceSuivi)
{
    // Searches the data set, not the grid's text. SetRecNo counts from 1 and the model's rows from
    // 0; on a match the record and the grid's current row both stand on the campaign.
    DataSet& historique = dmProg->tEntSuiviEnvoye;
    for (int ligne = 0; ligne < historique.RecordCount(); ++ligne) {
        historique.SetRecNo(ligne + 1);
        if (historique.FieldByName(QStringLiteral("Indice Suivi")).AsInteger() == indiceSuivi) {
            page.dbgSuivis->setCurrentIndex(page.dbgSuivis->model()->index(ligne, 0));
            return;
        }
    }
    // QFAIL marks the test failed but returns from this helper only; the calling test goes on with
    // its next statement.
    QFAIL("campaign not in the history");
}

// The text layer of a PDF, blanks and line ends made single blanks.
QString TexteDuPdf(const QString& pdf)
{
    // Runs the external pdftotext and reads its standard output. A program that does not start,
    // two minutes without an end or a non-zero exit code all give an empty string, which the
    // caller takes as a failure.
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!pdftotext.waitForFinished(120000) || pdftotext.exitCode() != 0)
        return {};
    // With single blanks, an expected figure such as "Sent 9200 92.0 %" matches across table
    // columns, whatever spacing the layout mode puts between them.
    return QString::fromUtf8(pdftotext.readAllStandardOutput()).simplified();
}

// Grabs the widget even when EMAIL_CAPTURES_DIR is unset and fails on a null picture; a file is
// written only when the variable names a folder, which is created if need be.
void Capturer(QWidget& fenetre, const QString& nom)
{
    const QString dossier = qEnvironmentVariable("EMAIL_CAPTURES_DIR");
    const QPixmap image = fenetre.grab();
    QVERIFY(!image.isNull());
    if (!dossier.isEmpty()) {
        QDir().mkpath(dossier);
        QVERIFY(image.save(QDir(dossier).filePath(nom)));
    }
}

// Hands the preview to `action` (which must close it) while it lives: a refused report shows no
// preview, and nothing may then act on a later test's.
class SurApercu
{
public:
    explicit SurApercu(const std::function<void(TfApercuRapport&)>& action)
    {
        // Looks every 5 ms for a visible preview as the active modal window. It takes a timer
        // because the caller is held in the click until the preview closes.
        m_minuterie.setInterval(5);
        QObject::connect(&m_minuterie, &QTimer::timeout, [this, action] {
            if (auto* apercu = qobject_cast<TfApercuRapport*>(QApplication::activeModalWidget());
                apercu && apercu->isVisible()) {
                // Stopped before the action runs: an action that processes events, as the PDF
                // test's does, would otherwise be called again for the same preview.
                m_minuterie.stop();
                action(*apercu);
            }
        });
        m_minuterie.start();
    }

private:
    QTimer m_minuterie;
};

void Choisir(TfRapport& choix, const QString& rapport)
{
    // findText gives -1 for a report that is not listed, which leaves the box without a selection.
    choix.cbSelectRapport->setCurrentIndex(choix.cbSelectRapport->findText(rapport));
}

// Presses the chooser's OK picture as a user does.
void CliquerOk(TfRapport& choix)
{
    // The button that takes the click is the BpRollover inside bpOK. If it is missing, hidden or
    // disabled, the test fails without a click and the chooser stays open, which is when
    // GardeChoix is needed.
    auto* bouton = choix.bpOK->findChild<BpRollover*>();
    QVERIFY(bouton && bouton->isVisible() && bouton->isEnabled());
    QTest::mouseClick(bouton, Qt::LeftButton, {}, bouton->rect().center());
}

// The chooser stays open while its report is prepared; one that never answers must not hang the
// suite: it is closed after a minute and `expire` set.
class GardeChoix
{
public:
    // expire may be null; otherwise it must outlive the guard, since the timer writes to it.
    explicit GardeChoix(bool* expire)
    {
        m_minuterie.setSingleShot(true);
        QObject::connect(&m_minuterie, &QTimer::timeout, [expire] {
            if (expire)
                *expire = true;
            // Modal dialogs can be stacked, and rejecting only the top one would leave the click
            // waiting on those below.
            while (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                modal->reject();
        });
        // Well above the 10 s limit at which a report that never ends is stopped, so the guard
        // does not cut in first.
        m_minuterie.start(60000);
    }

private:
    QTimer m_minuterie;
};

// Writes a template into the installation's reports folder; its path.
QString EcrireGabarit(const InstallationClient& installation, const QString& nom, const QByteArray& contenu)
{
    // The chooser lists the file under the bare name, without "en_" and ".fr3". Removing it is up
    // to the caller.
    const QString chemin =
        DossierRapports(installation) + QStringLiteral("/en_") + nom + QStringLiteral(".fr3");
    QFile gabarit(chemin);
    // A short write counts as a failure too. qFatal ends the whole run and not just the test,
    // since the returned path would name an incomplete template.
    if (!gabarit.open(QIODevice::WriteOnly) || gabarit.write(contenu) != contenu.size())
        qFatal("cannot write %s", qPrintable(chemin));
    return chemin;
}

// A loop without exit inside an expression: the preparation ends only when stopped from outside,
// by the time limit in one test and by closing the chooser in the other.
const QByteArray GabaritSansFin =
    "<report title=\"Endless\"><body>{{ (function(){ for(;;){ } })() }}</body></report>";

// Opens the report through the tracking page's button and the chooser.
void Ouvrir(TfPageSuivi& page, const QString& rapport, const std::function<void(TfApercuRapport&)>& action,
            bool* expire)
{
    // Both guards and the chooser's action must be in place before bpReportClick, which returns
    // only when the dialogs are closed. The guards end with this function, so their timers reach
    // no later dialog.
    const SurApercu apercu(action);
    const GardeChoix garde(expire);
    QuandDialogue<TfRapport>(
        [rapport](TfRapport& choix) {
            Choisir(choix, rapport);
            CliquerOk(choix);
        },
        expire);
    page.bpReportClick();
}

// The report previews through the button and the chooser, and nothing is told.
void VerifierApercuSansBoite(TfPageSuivi& page, const QString& rapport)
{
    // The cast holds because init installs a BoiteMessageScriptee before each test.
    auto* boite = static_cast<BoiteMessageScriptee*>(&boiteMessage());
    // Emptied first, so that only what this report tells counts, not a box that an earlier step of
    // the same test was meant to cause.
    boite->effacer();
    bool expire = false;
    bool apercu = false;
    Ouvrir(
        page, rapport,
        [&](TfApercuRapport& a) {
            apercu = true;
            a.reject();
        },
        &expire);
    // The timeout is checked first: once it has closed the dialogs, the other two results say
    // little.
    QVERIFY(!expire);
    QVERIFY(apercu);
    QVERIFY2(boite->textes().isEmpty(), qPrintable(boite->textes().join(u'\n')));
}

// After a refused report, the overview is shown as usual and nothing is told.
void VerifierRapportSuivant(TfPageSuivi& page)
{
    // The helper empties the box's texts, so a test checks those of its refused report before it
    // calls this.
    VerifierApercuSansBoite(page, QStringLiteral("1. Campaign overview"));
}

} // namespace

// Starts the program on the database kind given by Genre(), then fills its reports folder and its
// tables. A check that fails here keeps Qt Test from running the test functions at all.
void CasRapports::initTestCase()
{
    const QString erreur = m_programme.Demarrer(Genre());
    QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
    QDir().mkpath(DossierRapports(m_programme.installation()));
    // The tests add and remove templates and open them in the designer, so they work on copies and
    // leave the source tree as it is.
    for (const QString& nom :
         QDir(QStringLiteral(EMAIL_SOURCE_DIR "/resources/reports")).entryList(QDir::Files))
        QVERIFY(QFile::copy(QStringLiteral(EMAIL_SOURCE_DIR "/resources/reports/") + nom,
                            DossierRapports(m_programme.installation()) + u'/' + nom));
    ConstruireCampagnes();
}

void CasRapports::cleanupTestCase()
{
    m_programme.Arreter();
}

// Reopening the history matters because the campaigns were written by direct SQL, past the data
// set; it also drops the position that the last test left.
void CasRapports::init()
{
    BoiteMessageScriptee::installerNouvelle();
    dmProg->tEntSuiviEnvoye.Close();
    dmProg->tEntSuiviEnvoye.Open();
}

// Undoes the installation made by init, so that nothing told between two tests lands in a finished
// test's box.
void CasRapports::cleanup()
{
    BoiteMessage::installer(nullptr);
}

// The expected pieces are written with single blanks, as TexteDuPdf returns them. Each must occur
// somewhere in the text; their order is not checked.
void CasRapports::rapportEnPdf_data()
{
    QTest::addColumn<QString>("rapport");
    QTest::addColumn<QStringList>("figures");
    const int lus = Compter(LuPar);
    const int desabonnes = Compter(DesabonnePar);
    // Reads are measured against the 9200 sent, not the 10000 in the list: 2400 / 9200 gives
    // "26.1".
    const QString taux = QString::number(100.0 * lus / 9200, 'f', 1);
    // The failures must split as StatutDe deals them: 200 at status 2, 500 at 3 and 100 at 6,
    // together 800 or 8.0 % of the list. The read count is expected a second time "by the detail",
    // so the header's total and the rows must agree.
    QTest::newRow("overview") << QStringLiteral("1. Campaign overview")
                              << QStringList{QStringLiteral("Campaign Spring sale"),
                                             QStringLiteral("Folder Newsletters"),
                                             QStringLiteral("Sent on 2026-11-20 08:30"),
                                             QStringLiteral("Recipients in the list 10000 100.0 %"),
                                             QStringLiteral("Sent 9200 92.0 %"),
                                             QStringLiteral("Errors 800 8.0 %"),
                                             QStringLiteral("Read %1 %2 %").arg(lus).arg(taux),
                                             QStringLiteral("Ok 9200"),
                                             QStringLiteral("Host unknown 200"),
                                             QStringLiteral("Email unknown 500"),
                                             QStringLiteral("Over quota 100"),
                                             QStringLiteral("by the detail: %1").arg(lus),
                                             QStringLiteral("Page 1 / 1")};
    // Checks the first and the last of the five links, so the ranking by clicks is covered from
    // rank 1 with 600 to rank 5 with 34.
    QTest::newRow("links") << QStringLiteral("2. Links analysis")
                           << QStringList{QStringLiteral("Links visited 1234"),
                                          QStringLiteral("Recipients who clicked 300"),
                                          QStringLiteral("Tracked links 5"),
                                          QStringLiteral("1 https://shop.example.test/offer-a 600 48.6 %"),
                                          QStringLiteral("5 https://shop.example.test/offer-e 34 2.8 %")};
    // Number 1 has status 2 and was sent one second after 08:30, number 9980 has status 3, and
    // number 3 is the first to unsubscribe. 9980 is also the last failure of all, so finding it
    // shows that the list is not cut short.
    QTest::newRow("failures")
        << QStringLiteral("3. Failure and unsubscriptions")
        << QStringList{QStringLiteral("Errors 800"),
                       QStringLiteral("Unsubscribed %1").arg(desabonnes),
                       QStringLiteral("Failed recipients in the detail 800"),
                       QStringLiteral("Unsubscribed recipients in the detail %1").arg(desabonnes),
                       QStringLiteral("user00001@example.test Host unknown 2026-11-20 08:30"),
                       QStringLiteral("user09980@example.test Email unknown"),
                       QStringLiteral("user00003@example.test")};
}

// Each report of a campaign of 10^4 recipients, through the page's button, the chooser and the
// preview's PDF export; the PDF becomes a picture and its text layer carries the figures.
void CasRapports::rapportEnPdf()
{
    QFETCH(QString, rapport);
    QFETCH(QStringList, figures);
    QTemporaryDir sortie;
    const QString pdf = sortie.filePath(QStringLiteral("rapport.pdf"));
    TfPageSuivi page;
    page.Demarrer();
    page.resize(1100, 600);
    Selectionner(page, Campagne);
    bool expire = false;
    bool exporte = false;
    QString erreur;
    // The picture has one fixed name, so only the first of the three reports is captured.
    const bool captures = Captures() && rapport.startsWith(u'1');
    // Whatever needs the preview happens in the callback, since the dialog is closed when Ouvrir
    // returns; the results come out by reference and are checked afterwards.
    Ouvrir(
        page, rapport,
        [&](TfApercuRapport& apercu) {
            exporte = apercu.Export().Exporter(ExportRapport::Format::Pdf, pdf, &erreur);
            if (captures) {
                // Lets pending layout and paint events run before the preview is grabbed.
                QCoreApplication::processEvents();
                Capturer(apercu, QStringLiteral("apercu-rapport.png"));
            }
            apercu.reject();
        },
        &expire);
    QVERIFY(!expire);
    auto* boite = static_cast<BoiteMessageScriptee*>(&boiteMessage());
    // Checked before the export's result: if the report was refused, the box's text says why,
    // while erreur would be empty.
    QVERIFY2(boite->textes().isEmpty(), qPrintable(boite->textes().join(u'\n')));
    QVERIFY2(exporte, qPrintable(erreur));

    // A picture of the first page, as a reader would see it.
    const QString prefixe = sortie.filePath(QStringLiteral("page"));
    // With -singlefile, pdftoppm adds only ".png" to the prefix and no page number, which gives
    // the name loaded below.
    QCOMPARE(QProcess::execute(QStringLiteral("pdftoppm"),
                               {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("40"),
                                QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, prefixe}),
             0);
    const QImage image(prefixe + QStringLiteral(".png"));
    QVERIFY(!image.isNull());
    // 210 mm / 25.4 times 40 gives 330.7 and 297 mm gives 467.7; two pixels of slack allow for
    // rounding.
    QVERIFY(qAbs(image.width() - 331) <= 2 && qAbs(image.height() - 468) <= 2); // A4 portrait at 40 dpi
    // Counts dark pixels, since a page rendered blank would still have the right size. 500 is
    // about 0.3 % of the page's roughly 155,000 pixels.
    int encres = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            encres += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    QVERIFY(encres > 500);

    const QString texte = TexteDuPdf(pdf);
    // Keeps a failed extraction or a PDF without text apart from a single missing figure.
    QVERIFY(!texte.isEmpty());
    for (const QString& figure : figures)
        QVERIFY2(texte.contains(figure), qPrintable(figure));
}

// An empty refus means that the report must be shown; otherwise it is the whole text of the one
// box expected.
void CasRapports::conditionsDesCompteurs_data()
{
    QTest::addColumn<QString>("rapport");
    QTest::addColumn<QString>("refus");
    QTest::newRow("failures") << QStringLiteral("3. Failure and unsubscriptions")
                              << QStringLiteral("No error or unsubscription on this campaign");
    QTest::newRow("links") << QStringLiteral("2. Links analysis")
                           << QStringLiteral("No link visited for this campaign");
    QTest::newRow("overview") << QStringLiteral("1. Campaign overview") << QString();
}

// A campaign without failures or links refuses those two reports but shows the overview, read
// from its Det_Suivis rows.
void CasRapports::conditionsDesCompteurs()
{
    QFETCH(QString, rapport);
    QFETCH(QString, refus);
    TfPageSuivi page;
    page.Demarrer();
    Selectionner(page, CampagneSansIncident);
    bool expire = false;
    bool apercu = false;
    QString texte;
    QTemporaryDir sortie;
    Ouvrir(
        page, rapport,
        [&](TfApercuRapport& dialogue) {
            apercu = true;
            // HTML instead of PDF, because its text can be searched without an external program.
            texte = QString::fromUtf8(dialogue.Export().Produire(ExportRapport::Format::Html));
            dialogue.reject();
        },
        &expire);
    auto* boite = static_cast<BoiteMessageScriptee*>(&boiteMessage());
    if (refus.isEmpty()) {
        QVERIFY(!expire);
        QVERIFY(apercu);
        QVERIFY(boite->textes().isEmpty());
        QVERIFY(texte.contains(QStringLiteral("Quiet news")));
        // Looks for a count of 3 after the Ok label, one for each Det_Suivis row. The dot must
        // match line ends too, since the two cells may stand on different lines.
        QVERIFY(
            QRegularExpression(QStringLiteral(">Ok<.*>3<"), QRegularExpression::DotMatchesEverythingOption)
                .match(texte)
                .hasMatch());
    } else {
        QVERIFY(!apercu);
        // Comparing the whole list rules out a second box as well as a wrong text.
        QCOMPARE(boite->textes(), QStringList{refus});
        // Nothing waits: the dialog closed with the refusal.
        QVERIFY(!expire);
    }
}

// A campaign that sent nothing never opens the chooser.
void CasRapports::aucunEnvoi()
{
    TfPageSuivi page;
    page.Demarrer();
    Selectionner(page, CampagneVide);
    // The chooser would be modal: a watch that lives only as long as the click notices it.
    bool ouvert = false;
    QTimer veille;
    veille.setInterval(5);
    connect(&veille, &QTimer::timeout, this, [&ouvert] {
        if (auto* dialogue = qobject_cast<TfRapport*>(QApplication::activeModalWidget())) {
            // Noted and closed at once: a chooser left open would keep bpReportClick from
            // returning.
            ouvert = true;
            dialogue->reject();
        }
    });
    veille.start();
    page.bpReportClick();
    veille.stop();
    QVERIFY(!ouvert);
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(static_cast<BoiteMessageScriptee*>(&boiteMessage())->textes(),
             QStringList{QStringLiteral("No email sent for this campaign")});
}

// The spelling of the function names changes case from row to row, so these rows also demand a
// lookup that ignores case.
void CasRapports::fonctionsUtilisateur_data()
{
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QVariant>("attendu");
    QTest::newRow("table exists") << "IsTableExist"
                                  << "DetStat7" << QVariant(true);
    QTest::newRow("table missing") << "isTableExist"
                                   << "DetStat999" << QVariant(false);
    // The argument starts with an existing table and goes on with SQL that yields a row. A check
    // that pasted it into a query could answer true, so false is demanded.
    QTest::newRow("not a table name") << "ISTABLEEXIST"
                                      << "Ent_Suivis where 1=0 union select 1" << QVariant(false);
    // The "-" that closes an encoded run is consumed, so of the two that follow the run only one
    // remains.
    QTest::newRow("UTF-7") << "Utf7ToWideString"
                           << "Hi Mom -+Jjo--!" << QVariant(QStringLiteral("Hi Mom -\u263A-!"));
    // A run also ends at a character outside the base64 alphabet; here that is the ".", which is
    // kept.
    QTest::newRow("UTF-7 base64 run") << "UTF7TOWIDESTRING"
                                      << "A+ImIDkQ." << QVariant(QStringLiteral("A\u2262\u0391."));
    // Text that cannot be read as UTF-7 comes back as it was, neither empty nor half decoded. The
    // next row holds text with an accent to the same rule.
    QTest::newRow("not UTF-7") << "Utf7ToWideString"
                               << "+AGF" << QVariant(QStringLiteral("+AGF"));
    QTest::newRow("not ASCII") << "Utf7ToWideString" << QStringLiteral("caf\u00E9")
                               << QVariant(QStringLiteral("caf\u00E9"));
    // An unknown name gives an invalid QVariant.
    QTest::newRow("unknown function") << "Sum"
                                      << "1" << QVariant();
}

void CasRapports::fonctionsUtilisateur()
{
    QFETCH(QString, nom);
    QFETCH(QString, argument);
    QFETCH(QVariant, attendu);
    // Constructed but never shown: the functions answer without a chosen report.
    TfRapport rapport;
    QCOMPARE(rapport.reportUserFunction(nom, {argument}), attendu);
}

// ConvertSQL gives the kind's dialect: the translated query runs on it; templates' queries are
// single reads, and a template that asks for a write shows its error and changes nothing.
void CasRapports::requetesEnLectureSeule()
{
    TfRapport dialogue;
    const QString sql =
        dialogue
            .reportUserFunction(QStringLiteral("ConvertSQL"),
                                {QStringLiteral("select [Indice Suivi], [Nb Sent] from Ent_Suivis where "
                                                "[Indice Suivi] = 7")})
            .toString();
    RequetesRapport requetes(*sgbd);
    QVariantMap lue;
    // The callback receives the row as a map keyed by column name without brackets, so "[Nb Sent]"
    // is read back as "Nb Sent". Only the big campaign has number 7, hence one row.
    QCOMPARE(requetes.Lire(sql, [&](const QVariantMap& ligne) { lue = ligne; }), 1);
    QCOMPARE(lue.value(QStringLiteral("Nb Sent")).toInt(), 9200);
    // Compared again at the very end, so a delete that got through in any of the attempts, the
    // template's included, would show.
    const int avant = sgbd->CompterEnregistrements(QStringLiteral("Ent_Suivis"));
    // Four ways to a write: a plain delete, a second statement after a harmless one, a select that
    // writes a file, and a common table expression ending in a delete. Asking only for SELECT as
    // the first word would let the second and third through.
    for (const QString& ecriture :
         {QStringLiteral("delete from Ent_Suivis"), QStringLiteral("select 1; delete from Ent_Suivis"),
          QStringLiteral("select * from Ent_Suivis into outfile '/tmp/ent_suivis.txt'"),
          QStringLiteral("with t as (select 1) delete from Ent_Suivis")})
        QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, requetes.Lire(ecriture, [](const QVariantMap&) {}));
    // Through a template.
    const QString chemin = DossierRapports(m_programme.installation()) + QStringLiteral("/en_9. Writer.fr3");
    QFile gabarit(chemin);
    QVERIFY(gabarit.open(QIODevice::WriteOnly));
    gabarit.write("<report title=\"Writer\"><dataset name=\"x\">\"delete from Ent_Suivis\"</dataset>"
                  "<body>{{ x.length }}</body></report>");
    // Closed now, so that the buffered text is in the file before the program reads it.
    gabarit.close();
    TfPageSuivi page;
    page.Demarrer();
    Selectionner(page, Campagne);
    bool expire = false;
    // No preview is expected; the action closes one that shows all the same, so that the test goes
    // on to its checks.
    Ouvrir(
        page, QStringLiteral("9. Writer"), [](TfApercuRapport& a) { a.reject(); }, &expire);
    // Removed before the checks, so that a failing one cannot leave the template to
    // listeParNomsDeFichiers, which expects an exact list.
    QFile::remove(chemin);
    const QStringList textes = static_cast<BoiteMessageScriptee*>(&boiteMessage())->textes();
    QCOMPARE(textes.size(), 1);
    QVERIFY2(textes.first().contains(QStringLiteral("must begin with SELECT")), qPrintable(textes.first()));
    QCOMPARE(sgbd->CompterEnregistrements(QStringLiteral("Ent_Suivis")), avant);
}

// A template nested past the engine's bound shows one error naming the file, no preview, and the
// next report is shown as usual.
void CasRapports::gabaritHostile()
{
    // 6000 nested blocks against a bound of 64, each closed properly, so that depth is the only
    // thing wrong with the template.
    const QString chemin =
        EcrireGabarit(m_programme.installation(), QStringLiteral("9. Nested"),
                      "<report title=\"Nested\"><body>" + QByteArray("{{#if true}}").repeated(6000) + "x" +
                          QByteArray("{{/if}}").repeated(6000) + "</body></report>");
    TfPageSuivi page;
    page.Demarrer();
    Selectionner(page, Campagne);
    bool expire = false;
    bool apercu = false;
    Ouvrir(
        page, QStringLiteral("9. Nested"),
        [&](TfApercuRapport& a) {
            apercu = true;
            a.reject();
        },
        &expire);
    QVERIFY(!expire);
    QVERIFY(!apercu);
    auto* boite = static_cast<BoiteMessageScriptee*>(&boiteMessage());
    QCOMPARE(boite->textes().size(), 1);
    QVERIFY2(boite->textes().first().contains(u'"' + chemin + u'"'), qPrintable(boite->textes().first()));
    QVERIFY2(boite->textes().first().contains(QStringLiteral("more than 64 levels deep")),
             qPrintable(boite->textes().first()));
    QFile::remove(chemin);
    // Uses the same page, which must be able to open another report after the refusal.
    VerifierRapportSuivant(page);
}

// A template whose expression never ends is prepared away from the window: the window keeps
// answering while it runs, the error naming the file shows when the time limit hits, and the next
// report is shown as usual.
void CasRapports::gabaritSansFin()
{
    const QString chemin =
        EcrireGabarit(m_programme.installation(), QStringLiteral("9. Endless"), GabaritSansFin);
    // Removes the template however the test ends, since a failing QVERIFY returns at once.
    const auto supprimer = qScopeGuard([&] { QFile::remove(chemin); });
    TfPageSuivi page;
    page.Demarrer();
    Selectionner(page, Campagne);
    bool expire = false;
    bool enPreparation = false;
    qint64 clicMs = -1;
    qint64 bloqueMs = -1;
    qint64 bloqueMurMs = -1;
    // The window's stalls in its thread's own time, so that other programs' load does not count.
    MesureBlocage mesure;
    // The engine's limit counts the clock: so does the report's duration, less the time the window's
    // thread stood ready for a core for the upper bound.
    QElapsedTimer horloge;
    std::optional<DureeHorsFileAttente> horsFile;
    // Ouvrir does not fit here, because the measures have to start between the choice and the
    // click.
    const GardeChoix garde(&expire);
    QuandDialogue<TfRapport>(
        [&](TfRapport& choix) {
            Choisir(choix, QStringLiteral("9. Endless"));
            // The clocks start just before the click, so the time taken to choose the report is
            // not counted.
            horloge.start();
            horsFile.emplace();
            mesure.Demarrer();
            CliquerOk(choix);
            // This first measure covers the click alone; the second one, started below, covers the
            // wait for the report.
            clicMs = mesure.Arreter();
            auto* bouton = choix.bpOK->findChild<BpRollover*>();
            // Read right after the click, while the report still runs: the chooser stays visible,
            // with its OK button and its list disabled so that no second report can be started
            // from them.
            enPreparation = choix.EnPreparation() && choix.isVisible() && bouton && bouton->isVisible() &&
                            !bouton->isEnabled() && !choix.cbSelectRapport->isEnabled();
            if (Captures())
                Capturer(choix, QStringLiteral("rapport-en-preparation.png"));
            // From here the window only waits for the answer, until the chooser closes on it.
            QObject::connect(&choix, &QDialog::finished, &mesure, [&] {
                // Only a running measure is stopped, so values already taken are not overwritten.
                if (!mesure.Actif())
                    return;
                bloqueMs = mesure.Arreter();
                bloqueMurMs = mesure.PlusLongMurMs();
            });
            mesure.Demarrer();
        },
        &expire);
    page.bpReportClick();
    // The click returns only once the chooser has closed on the answer, so this is the whole
    // duration of the report.
    const qint64 dureeMs = horloge.elapsed();
    const qint64 horsFileMs = horsFile ? horsFile->Ms() : -1;
    // Printed before the checks, so that the figures are in the log even when one of them fails.
    qInfo("OK answered in %lld ms; window held at most %lld ms (%lld ms by the clock) during the %lld ms "
          "of the endless report",
          clicMs, bloqueMs, bloqueMurMs, dureeMs);
    QVERIFY(!expire);
    QVERIFY(enPreparation);
    QVERIFY2(clicMs < 100, qPrintable(QStringLiteral("OK held the window %1 ms").arg(clicMs)));
    // bloqueMs starts at -1 and keeps it if the chooser never closed while measured, so that case
    // is refused along with a long block.
    QVERIFY2(bloqueMs >= 0 && bloqueMs < 100,
             qPrintable(QStringLiteral("the window was held %1 ms").arg(bloqueMs)));
    // Not stopped before its limit, nor left running thrice as long.
    QVERIFY2(dureeMs >= 9500 && horsFileMs < 30000,
             qPrintable(QStringLiteral("%1 ms, %2 ms out of the run queue").arg(dureeMs).arg(horsFileMs)));
    auto* boite = static_cast<BoiteMessageScriptee*>(&boiteMessage());
    QCOMPARE(boite->textes(), QStringList{QStringLiteral("The report \"%1\" cannot be shown.\nIt ran longer "
                                                         "than 10 s and was stopped.")
                                              .arg(chemin)});
    VerifierRapportSuivant(page);
}

// Closing the chooser while its report is prepared stops the preparation: no preview and no
// error come afterwards, and the next report is shown.
void CasRapports::fermerPendantLaPreparation()
{
    const QString chemin =
        EcrireGabarit(m_programme.installation(), QStringLiteral("9. Endless"), GabaritSansFin);
    const auto supprimer = qScopeGuard([&] { QFile::remove(chemin); });
    TfPageSuivi page;
    page.Demarrer();
    Selectionner(page, Campagne);
    bool expire = false;
    bool fermeALaTouche = false;
    qint64 fermetureMs = -1;
    QuandDialogue<TfRapport>(
        [&](TfRapport& choix) {
            Choisir(choix, QStringLiteral("9. Endless"));
            CliquerOk(choix);
            // Without a report in preparation, Escape would prove nothing about stopping one.
            QVERIFY(choix.EnPreparation());
            // The thread's own time: waiting for the report to end (up to its 10 s limit) would
            // count, other programs' load would not.
            MesureBlocage mesure;
            mesure.Demarrer();
            // keyClick delivers the key before it returns, so the close and any waiting inside it
            // fall within the measure.
            QTest::keyClick(&choix, Qt::Key_Escape);
            fermetureMs = mesure.Arreter();
            fermeALaTouche = !choix.isVisible();
        },
        &expire);
    page.bpReportClick();
    QVERIFY(!expire);
    QVERIFY(fermeALaTouche);
    // Half the report's 10 s limit: generous for a slow machine, yet too short for a close that
    // waits until the report ends.
    QVERIFY2(fermetureMs >= 0 && fermetureMs < 5000, qPrintable(QString::number(fermetureMs)));
    auto* boite = static_cast<BoiteMessageScriptee*>(&boiteMessage());
    QVERIFY2(boite->textes().isEmpty(), qPrintable(boite->textes().join(u'\n')));
    VerifierRapportSuivant(page);
}

// Templates are listed by their real file names: "en_" in lower case, ".fr3" in any case, and the
// file opened is the one listed.
void CasRapports::listeParNomsDeFichiers()
{
    const QString dossier = DossierRapports(m_programme.installation()) + u'/';
    // A shipped, valid template is the source, so the added files differ from it by name only.
    const QString source = dossier + QStringLiteral("en_1. Campaign overview.fr3");
    // Only the first is to be listed. The others each miss on one point: another prefix, the
    // prefix in capitals, another ending.
    const QStringList ajouts{QStringLiteral("en_Extra.FR3"), QStringLiteral("fr_Autre.fr3"),
                             QStringLiteral("EN_Caps.fr3"), QStringLiteral("en_notes.txt")};
    for (const QString& nom : ajouts)
        QVERIFY(QFile::copy(source, dossier + nom));
    TfRapport rapport;
    // Called directly, as the dialog is not shown here; the list is read right after it.
    rapport.FormShow();
    QStringList noms;
    for (int i = 0; i < rapport.cbSelectRapport->count(); ++i)
        noms << rapport.cbSelectRapport->itemText(i);
    // The comparison is exact and in order, so a template left behind by another test fails here.
    QCOMPARE(noms, (QStringList{QStringLiteral("1. Campaign overview"), QStringLiteral("2. Links analysis"),
                                QStringLiteral("3. Failure and unsubscriptions"), QStringLiteral("Extra")}));
    QCOMPARE(rapport.cbSelectRapport->currentIndex(), 0);
    // Row 3 is "Extra". Its path must keep ".FR3" as on disk, since one rebuilt with ".fr3" would
    // miss the file where file names are case-sensitive.
    rapport.cbSelectRapport->setCurrentIndex(3);
    QString chemin;
    QVERIFY(rapport.ObtenirCheminRapport(chemin));
    QCOMPARE(chemin, dossier + QStringLiteral("en_Extra.FR3"));
    // It previews like the others.
    TfPageSuivi page;
    page.Demarrer();
    Selectionner(page, Campagne);
    bool expire = false;
    bool apercu = false;
    Ouvrir(
        page, QStringLiteral("Extra"),
        [&](TfApercuRapport& a) {
            apercu = true;
            a.reject();
        },
        &expire);
    for (const QString& nom : ajouts)
        QFile::remove(dossier + nom);
    QVERIFY(!expire);
    QVERIFY(apercu);
    // An empty folder: nothing listed, OK only closes.
    rapport.DossierRapports = QDir::tempPath() + QStringLiteral("/no-such-reports-folder/");
    // This folder does not exist: refilling must drop the four earlier entries, and without a
    // selection no path is given.
    rapport.RemplirListeRapports();
    QCOMPARE(rapport.cbSelectRapport->count(), 0);
    QVERIFY(!rapport.ObtenirCheminRapport(chemin));
}

// " -r" shows the designer button; the designer edits the template's file. The current directory
// after a preview or the designer is the one before.
void CasRapports::designerAvecCommutateur()
{
    TfPageSuivi page;
    page.Demarrer();
    Selectionner(page, Campagne);
    TfRapport rapport(&page);
    // Stands in for the command line, so the result does not depend on how the test program itself
    // was started.
    rapport.Arguments = QStringList{QStringLiteral("--other")};
    rapport.FormShow();
    // isHidden and not isVisible: the dialog itself is never shown, so isVisible would be false
    // with and without the switch.
    QVERIFY(rapport.bpEditRapport->isHidden());
    rapport.Arguments = QStringList{QStringLiteral("-r")};
    rapport.FormShow();
    QVERIFY(!rapport.bpEditRapport->isHidden());
    const QString avant = QDir::currentPath();
    bool expire = false;
    QString texte;
    QuandDialogue<TfEditionRapport>(
        [&](TfEditionRapport& designer) {
            texte = designer.edGabarit->toPlainText();
            // Moves the whole process to another directory while the designer is open; the old one
            // must be back once bpEditRapportClick has returned.
            QDir::setCurrent(QDir::tempPath());
            designer.accept();
        },
        &expire);
    // No report is chosen by hand: the first in the list, the overview, is already selected, and
    // its title is looked for in the text.
    rapport.bpEditRapportClick();
    QVERIFY(!expire);
    QVERIFY(texte.contains(QStringLiteral("<report title=\"Campaign overview\">")));
    QCOMPARE(QDir::currentPath(), avant);
}

// A template as the designer saves it (a blank line the user's Enter left at its top) opens again
// in the designer and previews, with no box; one that does not read as a template still opens in
// the designer, after a box that says why, so that it can be corrected there.
void CasRapports::designerRouvreSonGabarit()
{
    QFile livre(QStringLiteral(EMAIL_SOURCE_DIR "/resources/reports/en_1. Campaign overview.fr3"));
    QVERIFY(livre.open(QIODevice::ReadOnly));
    const QStringList ajouts{
        EcrireGabarit(m_programme.installation(), QStringLiteral("Designed"), "\n" + livre.readAll()),
        EcrireGabarit(m_programme.installation(), QStringLiteral("Broken"),
                      "<report title=\"B\">\n<body></bod>\n</report>\n")};
    const auto retirer = qScopeGuard([&ajouts] {
        for (const QString& chemin : ajouts)
            QFile::remove(chemin);
    });
    TfPageSuivi page;
    page.Demarrer();
    Selectionner(page, Campagne);
    TfRapport rapport(&page);
    rapport.Arguments = QStringList{QStringLiteral("-r")};
    rapport.FormShow();
    auto* boite = static_cast<BoiteMessageScriptee*>(&boiteMessage());
    // Opens the named template in the designer, takes the text shown there and closes it with
    // accept. If no designer appears, the answer is "(no designer)", which neither check below can
    // match.
    const auto editer = [&](const QString& nom) {
        Choisir(rapport, nom);
        QString texte;
        bool expire = false;
        QuandDialogue<TfEditionRapport>(
            [&texte](TfEditionRapport& designer) {
                texte = designer.edGabarit->toPlainText();
                designer.accept();
            },
            &expire);
        rapport.bpEditRapportClick();
        return expire ? QStringLiteral("(no designer)") : texte;
    };
    boite->effacer();
    // XML allows its declaration only at the very start of a document, so a strict reader would
    // refuse this text; the designer must open it with the blank line still there.
    QVERIFY(editer(QStringLiteral("Designed")).startsWith(QStringLiteral("\n<?xml")));
    QCOMPARE(boite->textes(), QStringList());
    VerifierApercuSansBoite(page, QStringLiteral("Designed"));
    // A check that fails inside the helper leaves only the helper, so the test looks at the
    // failure mark itself before it goes on.
    if (QTest::currentTestFailed())
        return;

    // The faulty text itself must reach the designer, since it is to be corrected there.
    QVERIFY(editer(QStringLiteral("Broken")).contains(QStringLiteral("</bod>")));
    // Exactly one: the preview check above emptied the texts and ended with none.
    QCOMPARE(boite->textes().size(), 1);
    QVERIFY2(boite->textes().constFirst().contains(QStringLiteral("en_Broken.fr3\" is not valid (line 2): ")),
             qPrintable(boite->textes().constFirst()));
    QVERIFY2(boite->textes().constFirst().endsWith(
                 QStringLiteral("\nIt opens in the designer, to be corrected there.")),
             qPrintable(boite->textes().constFirst()));
}

// The history and the detail of the big campaign (its 10^4 rows read as the grid shows them).
void CasRapports::historiqueEtDetail()
{
    TfPageSuivi page;
    page.Demarrer();
    // Owns the buttons that ConstruireBoutons makes. Declared after the page, it frees them before
    // the page is destroyed.
    std::vector<std::unique_ptr<BpRollover>> boutons;
    page.ConstruireBoutons(boutons);
    page.resize(1200, 420);
    page.show();
    Selectionner(page, Campagne);
    // Lets the page lay out and paint before it is grabbed.
    QCoreApplication::processEvents();
    if (Captures())
        Capturer(page, QStringLiteral("historique.png"));
    bool expire = false;
    QString nombre;
    QuandDialogue<TfDetailSuivi>(
        [&](TfDetailSuivi& detail) {
            // Read while the dialog is still open; the label must count all 10000 rows of the
            // campaign's own table.
            nombre = detail.lbNbAffichDetailStats->text();
            QCoreApplication::processEvents();
            if (Captures())
                Capturer(detail, QStringLiteral("detail.png"));
            detail.accept();
        },
        &expire);
    page.bpDetailClick();
    QVERIFY(!expire);
    QCOMPARE(nombre, QStringLiteral("10000 rec."));
}
