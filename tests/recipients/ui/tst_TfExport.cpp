// The export dialog and its progress dialog on a real SQLite database: what each kind shows, the
// format rule, the folder check, a whole export through both dialogs, and Cancel while rows are
// written, and the server format on MariaDB. With EMAIL_CAPTURES_DIR set, pictures of both
// dialogs are saved there.
// ctest-labels: mariadb

#include "core/BoiteMessageScriptee.h"
#include "core/VarGlob.h"
#include "core/Windows1252.h"
#include "database/SGBD.h"
#include "recipients/TacheExport.h"
#include "recipients/ui/TfExport.h"
#include "recipients/ui/TfTacheExport.h"
#include "shell/BoiteMessageGui.h"
#include "shell/EmplacementImage.h"
#include "shell/support/ActionsFenetre.h"
#include "shell/support/PiloteDialogue.h"
#include "support/BaseDeTest.h"
#include "support/DossierPlein.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

namespace {

void Capturer(QWidget& fenetre, const char* nom)
{
    const QString dossier = qEnvironmentVariable("EMAIL_CAPTURES_DIR");
    if (dossier.isEmpty())
        return;
    QDir().mkpath(dossier);
    fenetre.grab().save(dossier + QLatin1Char('/') + QLatin1String(nom));
}

bool ImageVisible(QWidget& fenetre, const char* nom)
{
    auto* image = fenetre.findChild<QWidget*>(QLatin1String(nom));
    return image && image->isVisible();
}

// The progress dialog's file line as it is shown: the export starts then and may end before a
// polling test looks.
class LigneALAffichage : public QObject
{
public:
    explicit LigneALAffichage(QString& ligne) : m_ligne(ligne) { qApp->installEventFilter(this); }
    ~LigneALAffichage() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override
    {
        if (auto* dialogue = qobject_cast<TfTacheExport*>(objet);
            dialogue && evenement->type() == QEvent::Show)
            m_ligne = dialogue->lbFichiersGenere->toPlainText();
        return false;
    }

private:
    QString& m_ligne;
};

QStringList Elements(const QComboBox* c)
{
    QStringList e;
    for (int i = 0; i < c->count(); ++i)
        e << c->itemText(i);
    return e;
}

} // namespace

class tst_TfExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void affichageParGenre_data();
    void affichageParGenre();
    void formatEtDossier();
    void formatServeur();
    void exportComplet();
    void encodageTexte_data();
    void encodageTexte();
    void finAuClavier_data();
    void finAuClavier();
    void annulationPendantExport();
    void annulationServeur();
    void dossierTape_data();
    void dossierTape();
    void dossierPlein_data();
    void dossierPlein();
    void remplacementAuClavier();
    void basculeUtf8DossierPlein_data();
    void basculeUtf8DossierPlein();

private:
    void RemplirListeRouge(int n);
    // The dialog on a MariaDB database of its own, the server tables prefixed "tester_".
    void PasserSurMariaDB();

    std::unique_ptr<BaseDeTest> m_base;
    std::unique_ptr<TfExport> m_dialogue;
    BoiteMessageScriptee* m_boite = nullptr;
};

void tst_TfExport::init()
{
    m_boite = BoiteMessageScriptee::installerNouvelle();
    m_base = std::make_unique<BaseDeTest>(BaseDeTest::Genre::SQLite);
    QVERIFY2(m_base->Erreur().isEmpty(), qPrintable(m_base->Erreur()));
    m_dialogue = std::make_unique<TfExport>();
    m_dialogue->DefinirSgbd(&m_base->sgbd());
}

void tst_TfExport::cleanup()
{
    m_dialogue.reset();
    m_base.reset();
    BoiteMessage::installer(nullptr);
}

void tst_TfExport::PasserSurMariaDB()
{
    m_dialogue.reset();
    m_base = std::make_unique<BaseDeTest>(BaseDeTest::Genre::MariaDB);
    QVERIFY2(m_base->Erreur().isEmpty(), qPrintable(m_base->Erreur()));
    m_dialogue = std::make_unique<TfExport>();
    m_dialogue->DefinirSgbd(&m_base->sgbd());
    varGlob().NomUtilisateur = QStringLiteral("tester");
}

void tst_TfExport::RemplirListeRouge(int n)
{
    QSqlQuery q(m_base->connexion());
    QVERIFY(q.exec(QStringLiteral("INSERT INTO ListeRouge (Indice, Email, IdDossier, [Indice Message]) WITH "
                                  "RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ") +
                   QString::number(n) + QStringLiteral(") SELECT i, 'u' || i || '@x.fr', 0, 1 FROM n")));
}

void tst_TfExport::affichageParGenre_data()
{
    QTest::addColumn<int>("genre");
    QTest::addColumn<QStringList>("libelles");
    QTest::addColumn<bool>("selection");
    QTest::newRow("tracking") << 0 << QStringList{"Folder", "Message", "Date"} << true;
    QTest::newRow("remove list") << 1 << QStringList{"", "Remove List", ""} << false;
    QTest::newRow("folder remove list") << 2 << QStringList{"", "Remove List", ""} << false;
    QTest::newRow("recipients") << 3 << QStringList{"Folder", "Message", ""} << false;
    QTest::newRow("excluded domains") << 4 << QStringList{"", "Excluded domain", ""} << false;
    QTest::newRow("hard bounces") << 5 << QStringList{"", "Bounces", ""} << false;
}

void tst_TfExport::affichageParGenre()
{
    QFETCH(int, genre);
    QFETCH(QStringList, libelles);
    QFETCH(bool, selection);
    QStringList vus;
    bool filtre2AvantOperateur = true;
    bool filtre2Apres = false;
    QStringList filtres1, filtres2, operateurs;
    QuandDialogue<TfExport>([&](TfExport& d) {
        vus << d.lbDossier->text() << d.lbMsg->text() << d.lbDate->text();
        filtres1 = Elements(d.cbFiltre1);
        filtres2 = Elements(d.cbFiltre2);
        operateurs = Elements(d.cbCondition);
        filtre2AvantOperateur = d.cbFiltre2->isVisible();
        d.cbCondition->setCurrentIndex(2);
        filtre2Apres = d.cbFiltre2->isVisible();
        if (d.gbUniquementEmails->isVisible() != selection)
            vus << QStringLiteral("selection panel wrong");
        if (genre == 0)
            Capturer(d, "fExport-tracking.png");
        d.bpCancelClick();
    });
    m_dialogue->DefinirValeurs({QStringLiteral("Clients"), QStringLiteral("Promo"), QString()});
    QVERIFY(!m_dialogue->AfficherExport(genre));
    QCOMPARE(vus, libelles);
    QCOMPARE(filtres1, QStringList({"All", "Delivered", "Undelivered", "Bounces", "Reads", "Unconfirmed read",
                                    "Links visited", "Unsubscribed"}));
    QCOMPARE(filtres2.size(), 9);
    QCOMPARE(filtres2.constFirst(), QString());
    QCOMPARE(operateurs, QStringList({"", "AND", "OR"}));
    QVERIFY(!filtre2AvantOperateur);
    QCOMPARE(filtre2Apres, selection);
    QCOMPARE(m_dialogue->txt2->text(), QStringLiteral("Promo"));
}

// The file formats need a folder ("Select folder" until one is given); no Access entry.
void tst_TfExport::formatEtDossier()
{
    QStringList formats;
    bool resteOuvert = false;
    QuandDialogue<TfExport>([&](TfExport& d) {
        formats = Elements(d.cbFormat);
        d.bpOkClick();
        resteOuvert = d.isVisible();
        d.bpCancelClick();
    });
    m_dialogue->AfficherExport(1);
    QCOMPARE(formats, QStringList({"EXCEL", "TEXT-CSV"}));
    QVERIFY(resteOuvert);
    QCOMPARE(m_boite->textes(), QStringList({"Select folder"}));
    QCOMPARE(TfExport::FormatServeur(SGBD::CodeMySQL), QStringLiteral("MYSQL"));
    QCOMPARE(TfExport::FormatServeur(SGBD::CodeSQLServer), QStringLiteral("SQL SERVER"));
    QCOMPARE(TfExport::FormatServeur(SGBD::CodeSQLite), QString());
}

// On a MySQL database the dialog offers "MYSQL": no folder then, the server named instead, and
// the list goes into a table of that database.
void tst_TfExport::formatServeur()
{
    PasserSurMariaDB();
    if (QTest::currentTestFailed())
        return;
    m_base->Executer(
        QStringLiteral("INSERT INTO ExcludedDomains ([Domain], [Indice Message], [Indice Import]) "
                       "VALUES ('spam.example', -1, -1)"));
    QStringList formats;
    bool fichierCache = false;
    bool serveurMontre = false;
    QString fin;
    QuandDialogue<TfExport>([&](TfExport& d) {
        formats = Elements(d.cbFormat);
        d.edDestination->setText(QStringLiteral("/tmp/"));
        d.cbFormat->setCurrentText(QStringLiteral("MYSQL"));
        fichierCache =
            d.edDestination->isHidden() && d.bpSelectDir->isHidden() && d.edDestination->text().isEmpty();
        serveurMontre = d.affHost->isVisible() && d.affHost->text().startsWith(QLatin1String("Server:"));
        Capturer(d, "fExport-server.png");
        QuandDialogue<TfTacheExport>([&](TfTacheExport& t) {
            QTRY_VERIFY_WITH_TIMEOUT(
                t.lbFichiersGenere->toPlainText() != QLatin1String("Export_ExcludedDomains"), 60000);
            fin = t.lbFichiersGenere->toPlainText();
            t.bpOKClick();
        });
        d.bpOkClick();
    });
    QVERIFY(m_dialogue->AfficherExport(4));
    QCOMPARE(formats, QStringList({"EXCEL", "TEXT-CSV", "MYSQL"}));
    QVERIFY(fichierCache);
    QVERIFY(serveurMontre);
    QCOMPARE(fin, TacheExport::TexteTermine);
    QVERIFY(m_boite->textes().isEmpty());
    const QString table = QStringLiteral("tester_Export_ExcludedDomains");
    QCOMPARE(m_base->Lire(QStringLiteral("SELECT [Domain] FROM [%1]").arg(table)).toString(),
             QStringLiteral("spam.example"));
}

// OK in the export dialog runs the export under the progress dialog, which ends with OK.
void tst_TfExport::exportComplet()
{
    RemplirListeRouge(500);
    const QString dossier = m_base->Chemin(QStringLiteral("sortie/"));
    QVERIFY(QDir().mkpath(dossier));
    QString cible, fin, compte;
    const LigneALAffichage ligne(cible);
    bool okVisible = false;
    QuandDialogue<TfExport>([&](TfExport& d) {
        d.cbFormat->setCurrentText(QStringLiteral("TEXT-CSV"));
        d.edDestination->setText(dossier);
        QuandDialogue<TfTacheExport>([&](TfTacheExport& t) {
            QTRY_COMPARE_WITH_TIMEOUT(t.lbFichiersGenere->toPlainText(), TacheExport::TexteTermine, 60000);
            fin = t.lbFichiersGenere->toPlainText();
            compte = t.affNbEnr->text();
            // The image buttons stand for their placeholders.
            okVisible = ImageVisible(t, "bpOK_image") && !ImageVisible(t, "bpAnnuler_image");
            Capturer(t, "fTacheExport-end.png");
            t.bpOKClick();
        });
        d.bpOkClick();
    });
    QVERIFY(m_dialogue->AfficherExport(1));
    QCOMPARE(cible, dossier + QStringLiteral("Export_RedList.csv"));
    QCOMPARE(fin, TacheExport::TexteTermine);
    QCOMPARE(compte, TacheExport::TexteProgression(500, 500));
    QVERIFY(okVisible);
    QFile f(cible);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll().count('\n'), 501);
}

void tst_TfExport::encodageTexte_data()
{
    QTest::addColumn<QStringList>("emails");
    QTest::addColumn<bool>("utf8");
    QTest::newRow("the code page's own: Windows-1252")
        << QStringList{QStringLiteral("zürich@x.ch"), QStringLiteral("œuvre€@x.fr")} << false;
    // The character that does not fit comes after rows already written (in the order of the
    // address index, which the export follows).
    QStringList emails;
    for (int i = 0; i < 3000; ++i)
        emails << QStringLiteral("zürich%1@x.ch").arg(i, 4, 10, QLatin1Char('0'));
    emails << QStringLiteral("łódź@x.pl") << QStringLiteral("€@x.fr");
    QTest::newRow("outside the code page: UTF-8") << emails << true;
}

// Export, TEXT-CSV, a folder typed, OK: the file reads back byte for byte in Windows-1252 when
// every character fits it, else in UTF-8 after its byte order mark, which the end text says.
void tst_TfExport::encodageTexte()
{
    QFETCH(QStringList, emails);
    QFETCH(bool, utf8);
    {
        QSqlQuery q(m_base->connexion());
        QVERIFY(
            q.prepare(QStringLiteral("INSERT INTO ListeRouge (Indice, Email, IdDossier, [Indice Message]) "
                                     "VALUES (?, ?, 0, 1)")));
        for (int i = 0; i < emails.size(); ++i) {
            q.addBindValue(i + 1);
            q.addBindValue(emails.at(i));
            QVERIFY(q.exec());
        }
    }
    const QString dossier = m_base->Chemin(QStringLiteral("sortie/"));
    QVERIFY(QDir().mkpath(dossier));
    QString fin;
    bool expire = false;
    QuandDialogue<TfExport>(
        [&](TfExport& d) {
            ChoisirDansListe(d.cbFormat, 1); // TEXT-CSV
            QTest::mouseClick(d.edDestination, Qt::LeftButton);
            QTest::keyClicks(d.edDestination, dossier);
            QuandDialogue<TfTacheExport>([&](TfTacheExport& t) {
                QTRY_VERIFY_WITH_TIMEOUT(
                    t.lbFichiersGenere->toPlainText().startsWith(TacheExport::TexteTermine) &&
                        ImageVisible(t, "bpOK_image"),
                    60000);
                QVERIFY(t.lbFichiersGenere->isVisible());
                fin = t.lbFichiersGenere->toPlainText();
                if (utf8)
                    Capturer(t, "fTacheExport-end-utf8.png");
                CliquerImage(t.bpOK);
            });
            CliquerImage(d.bpOK);
        },
        &expire, 60000);
    QVERIFY(m_dialogue->AfficherExport(1));
    QVERIFY(!expire);
    QString attendu = QStringLiteral("Date Time;Email;MessageId;Message;\r\n");
    for (const QString& email : std::as_const(emails))
        attendu += QStringLiteral("\"\";\"%1\";\"1\";\"\";\r\n").arg(email);
    QFile f(dossier + QStringLiteral("Export_RedList.csv"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray lu = f.readAll();
    if (utf8) {
        QCOMPARE(lu, QByteArray("\xEF\xBB\xBF") + attendu.toUtf8());
        QCOMPARE(fin, TacheExport::TexteTermine + QLatin1Char('\n') + TacheExport::TexteUtf8 +
                          QStringLiteral(" Export_RedList.csv"));
    } else {
        bool complet = false;
        QCOMPARE(lu, EncoderWindows1252(attendu, &complet));
        QVERIFY(complet);
        QCOMPARE(fin, TacheExport::TexteTermine);
    }
}

void tst_TfExport::finAuClavier_data()
{
    QTest::addColumn<int>("touche");
    QTest::addColumn<bool>("dansLeTexte"); // the files' text clicked first: it has the focus
    QTest::newRow("Enter") << int(Qt::Key_Return) << false;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
    QTest::newRow("Enter in the files' text") << int(Qt::Key_Return) << true;
    QTest::newRow("Escape in the files' text") << int(Qt::Key_Escape) << true;
}

// The end report closes as OK (not Cancel) with Enter or Escape, pressed where the keys go in the dialog.
void tst_TfExport::finAuClavier()
{
    QFETCH(int, touche);
    QFETCH(bool, dansLeTexte);
    RemplirListeRouge(20);
    const QString dossier = m_base->Chemin(QStringLiteral("sortie/"));
    QVERIFY(QDir().mkpath(dossier));
    bool finVue = false;
    bool fermee = false;
    bool expire = false;
    QuandDialogue<TfExport>(
        [&](TfExport& d) {
            d.cbFormat->setCurrentText(QStringLiteral("TEXT-CSV"));
            d.edDestination->setText(dossier);
            QuandDialogue<TfTacheExport>(
                [&](TfTacheExport& t) {
                    QTRY_COMPARE_WITH_TIMEOUT(t.lbFichiersGenere->toPlainText(), TacheExport::TexteTermine,
                                              60000);
                    finVue = ImageVisible(t, "bpOK_image");
                    QVERIFY(QTest::qWaitForWindowActive(&t));
                    if (dansLeTexte) {
                        QTest::mouseClick(t.lbFichiersGenere->viewport(), Qt::LeftButton);
                        QTRY_COMPARE(QApplication::focusWidget(), t.lbFichiersGenere);
                    }
                    // The key goes where the user's would: to the report's focus, once it has it.
                    QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == &t);
                    QWidget* cible = QApplication::focusWidget();
                    const QString nomCible =
                        QString::fromLatin1(cible->metaObject()->className()) + u' ' + cible->objectName();
                    // A report the key left open must not hold the suite when the check below fails.
                    const auto fermer = qScopeGuard([&t] {
                        if (t.isVisible())
                            t.bpOKClick();
                    });
                    QTest::keyClick(cible, Qt::Key(touche));
                    // The report closes once its worker has ended, which may come a little after
                    // the end text it showed.
                    QTRY_VERIFY2(!t.isVisible(), qPrintable(QStringLiteral("the key went to ") + nomCible));
                    fermee = t.result() == QDialog::Accepted;
                },
                &expire, 60000);
            d.bpOkClick();
        },
        &expire, 60000);
    QVERIFY(m_dialogue->AfficherExport(1));
    QVERIFY(!expire);
    QVERIFY(finVue);
    QVERIFY(fermee);
    QVERIFY(m_boite->textes().isEmpty());
}

// Cancel, confirmed while rows are written over an older export the user agreed to replace: the
// rows stop, the dialogs close with Cancel, and the older file stays byte for byte, nothing else
// left in the folder.
void tst_TfExport::annulationPendantExport()
{
    // Fewer rows than the bar's steps: the first row shown moves the bar, and is a point where the
    // export is under way (each count shown waits for the window).
    const int n = TacheExport::PositionMax;
    RemplirListeRouge(n);
    const QString dossier = m_base->Chemin(QStringLiteral("sortie/"));
    QVERIFY(QDir().mkpath(dossier));
    const QString chemin = dossier + QStringLiteral("Export_RedList.csv");
    const QByteArray avant("\"exported\";\"last week\";\r\n\xe9t\xe9\r\n");
    {
        QFile ancien(chemin);
        QVERIFY(ancien.open(QIODevice::WriteOnly));
        QCOMPARE(ancien.write(avant), avant.size());
    }
    bool enCours = false;
    int annuleA = -1;
    QuandDialogue<TfExport>([&](TfExport& d) {
        d.cbFormat->setCurrentText(QStringLiteral("TEXT-CSV"));
        d.edDestination->setText(dossier);
        QuandDialogue<TfTacheExport>([&](TfTacheExport& t) {
            QObject::connect(t.progressBar, &QProgressBar::valueChanged, &t, [&](int position) {
                if (annuleA >= 0 || position <= 0 || position >= TacheExport::PositionMax)
                    return;
                annuleA = position;
                enCours = ImageVisible(t, "bpAnnuler_image") && !ImageVisible(t, "bpOK_image");
                Capturer(t, "fTacheExport-progress.png");
                m_boite->repondre(BoiteMessage::Oui);
                CliquerImage(t.bpAnnuler);
            });
        });
        // Yes to the replace question.
        m_boite->repondre(BoiteMessage::Oui);
        d.bpOkClick();
    });
    m_dialogue->AfficherExport(1);
    QVERIFY(enCours);
    QVERIFY2(annuleA > 0 && annuleA < TacheExport::PositionMax, qPrintable(QString::number(annuleA)));
    QCOMPARE(m_boite->textes(),
             QStringList({chemin + QStringLiteral(" already exist.\nDo you want to replace it?"),
                          QStringLiteral("Do you confirm cancellation of the export ?")}));
    QFile f(chemin);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), avant);
    QCOMPARE(QDir(dossier).entryList(QDir::Files | QDir::Hidden),
             QStringList({QFileInfo(chemin).fileName()}));
}

// Cancel pressed and confirmed while rows go into a server table: the dialogs close, and one box
// says that the table being written was dropped with its rows; no partial table is left.
void tst_TfExport::annulationServeur()
{
    PasserSurMariaDB();
    if (QTest::currentTestFailed())
        return;
    QSqlQuery q(m_base->connexion());
    QVERIFY(
        q.exec(QStringLiteral("INSERT INTO ListeRouge (Indice, Email, IdDossier, `Indice Message`) SELECT "
                              "seq, CONCAT('u', seq, '@x.fr'), 0, 1 FROM seq_1_to_3000")));
    q.finish();
    // The boxes as the program shows them: Yes pressed on the confirmation, Enter on the report.
    BoiteMessage::installer(std::make_unique<BoiteMessageGui>());
    m_boite = nullptr;
    QString confirmation;
    QuestionVue fin;
    int annuleA = -1;
    QuandDialogue<TfExport>([&](TfExport& d) {
        d.cbFormat->setCurrentText(QStringLiteral("MYSQL"));
        QuandDialogue<TfTacheExport>([&](TfTacheExport& t) {
            QObject::connect(t.progressBar, &QProgressBar::valueChanged, &t, [&](int position) {
                if (annuleA >= 0 || position <= 0 || position >= TacheExport::PositionMax)
                    return;
                annuleA = position;
                QuandDialogue<QMessageBox>([&](QMessageBox& boite) {
                    confirmation = boite.text();
                    QVERIFY(QTest::qWaitForWindowActive(&boite, 30000));
                    QTest::mouseClick(boite.button(QMessageBox::Yes), Qt::LeftButton);
                    EntreeSurQuestion(&fin, {}, [](QMessageBox& rapport) {
                        CapturerFenetre(rapport, QStringLiteral("box-export-server-cancelled"));
                    });
                });
                CliquerImage(t.bpAnnuler);
            });
        });
        d.bpOkClick();
    });
    m_dialogue->AfficherExport(1);
    QVERIFY2(annuleA > 0 && annuleA < TacheExport::PositionMax, qPrintable(QString::number(annuleA)));
    QCOMPARE(confirmation, QStringLiteral("Do you confirm cancellation of the export ?"));
    QVERIFY(!fin.expire);
    QCOMPARE(fin.texte, TacheExport::TexteAnnuleServeur);
    QVERIFY(
        !m_base->connexion().tables().contains(QStringLiteral("tester_Export_RedList"), Qt::CaseInsensitive));
}

void tst_TfExport::dossierTape_data()
{
    QTest::addColumn<QString>("tape"); // "<base>" stands for the test's folder
    QTest::addColumn<QString>("refus");
    QTest::newRow("a folder") << "<base>/out" << QString();
    QTest::newRow("a folder with its slash") << "<base>/out/" << QString();
    QTest::newRow("a missing folder") << "<base>/missing"
                                      << "The folder \"<base>/missing\" does not exist.";
    QTest::newRow("a file") << "<base>/out/notes.txt"
                            << "\"<base>/out/notes.txt\" is a file, not a folder.";
    QTest::newRow("a relative path")
        << "out"
        << "Type the full path of the folder: \"out\" does not start at the root (/).";
}

// A folder typed in the field is the export's; one that cannot take it is refused in a box that
// names it, and the dialog keeps what was typed.
void tst_TfExport::dossierTape()
{
    QFETCH(QString, tape);
    QFETCH(QString, refus);
    const QString base = m_base->Chemin(QStringLiteral("typed"));
    tape.replace(QStringLiteral("<base>"), base);
    refus.replace(QStringLiteral("<base>"), base);
    QVERIFY(QDir().mkpath(base + QStringLiteral("/out")));
    {
        QFile fichier(base + QStringLiteral("/out/notes.txt"));
        QVERIFY(fichier.open(QIODevice::WriteOnly));
    }
    RemplirListeRouge(20);
    // The box the user reads.
    BoiteMessage::installer(std::make_unique<BoiteMessageGui>());
    QString lu, resteTape, fin;
    bool resteOuvert = false;
    bool expire = false;
    QuandDialogue<TfExport>(
        [&](TfExport& d) {
            ChoisirDansListe(d.cbFormat, 1); // TEXT-CSV
            QTest::mouseClick(d.edDestination, Qt::LeftButton);
            QTest::keyClicks(d.edDestination, tape);
            if (refus.isEmpty()) {
                QuandDialogue<TfTacheExport>([&](TfTacheExport& t) {
                    QTRY_COMPARE_WITH_TIMEOUT(t.lbFichiersGenere->toPlainText(), TacheExport::TexteTermine,
                                              60000);
                    fin = t.lbFichiersGenere->toPlainText();
                    t.bpOKClick();
                });
                CliquerImage(d.bpOK);
                return;
            }
            QuandDialogue<QMessageBox>([&](QMessageBox& boite) {
                lu = boite.text();
                if (QTest::currentDataTag() == QLatin1String("a missing folder")) {
                    Capturer(d, "fExport-typed-folder.png");
                    Capturer(boite, "fExport-missing-folder.png");
                }
                QTest::mouseClick(boite.button(QMessageBox::Ok), Qt::LeftButton);
            });
            CliquerImage(d.bpOK);
            resteOuvert = d.isVisible();
            resteTape = d.edDestination->text();
            d.bpCancelClick();
        },
        &expire, 60000);
    const bool exporte = m_dialogue->AfficherExport(1);
    QVERIFY(!expire);
    if (refus.isEmpty()) {
        QVERIFY(exporte);
        QCOMPARE(fin, TacheExport::TexteTermine);
        QFile f(base + QStringLiteral("/out/Export_RedList.csv"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll().count('\n'), 21);
        return;
    }
    QVERIFY(!exporte);
    QCOMPARE(lu, refus);
    QVERIFY(resteOuvert);
    QCOMPARE(resteTape, tape);
    // Nothing was made where the refused name points.
    QVERIFY(!QFileInfo::exists(base + QStringLiteral("/missing")));
    QVERIFY(!QFileInfo::exists(base + QStringLiteral("/out/Export_RedList.csv")));
}

void tst_TfExport::dossierPlein_data()
{
    QTest::addColumn<int>("format"); // the format box's entry
    QTest::addColumn<int>("procede");
    QTest::newRow("EXCEL, full disk") << 0 << int(DossierPlein::Procede::Tmpfs);
    QTest::newRow("EXCEL, file-size limit") << 0 << int(DossierPlein::Procede::LimiteTaille);
    QTest::newRow("TEXT-CSV, full disk") << 1 << int(DossierPlein::Procede::Tmpfs);
    QTest::newRow("TEXT-CSV, file-size limit") << 1 << int(DossierPlein::Procede::LimiteTaille);
}

// An export into a folder already full, over the older file the user agreed to replace: the
// failure is told, naming the file, and the older file is kept whole.
void tst_TfExport::dossierPlein()
{
    QFETCH(int, format);
    QFETCH(int, procede);
    RemplirListeRouge(20);
    const auto p = static_cast<DossierPlein::Procede>(procede);
    DossierPlein plein(p);
    if (const QString saut = plein.SansTmpfs(); !saut.isEmpty())
        QSKIP(qPrintable(saut));
    QVERIFY2(plein.Erreur().isEmpty(), qPrintable(plein.Erreur()));
    const int code = format == 0 ? SGBD::CodeExcel : SGBD::CodeTexte;
    const QString chemin = TacheExport::LigneCible(plein.Chemin() + QLatin1Char('/'), 1, code);
    const QByteArray avant("exported last week");
    {
        QFile ancien(chemin);
        QVERIFY(ancien.open(QIODevice::WriteOnly));
        QCOMPARE(ancien.write(avant), avant.size());
    }
    QVERIFY(plein.Remplir());
    QString fin;
    QuandDialogue<TfExport>(
        [&](TfExport& d) {
            ChoisirDansListe(d.cbFormat, format);
            QTest::mouseClick(d.edDestination, Qt::LeftButton);
            QTest::keyClicks(d.edDestination, plein.Chemin());
            QuandDialogue<TfTacheExport>([&](TfTacheExport& t) {
                QTRY_COMPARE_WITH_TIMEOUT(t.lbFichiersGenere->toPlainText(), TacheExport::TexteEchec, 60000);
                fin = t.lbFichiersGenere->toPlainText();
                t.bpOKClick();
            });
            // Yes to the replace question.
            m_boite->repondre(BoiteMessage::Oui);
            CliquerImage(d.bpOK);
        },
        nullptr, 60000);
    m_dialogue->AfficherExport(1);
    QCOMPARE(fin, TacheExport::TexteEchec);
    const QStringList textes = m_boite->textes();
    QCOMPARE(textes.size(), 2);
    QCOMPARE(textes.at(0), chemin + QStringLiteral(" already exist.\nDo you want to replace it?"));
    QVERIFY2(textes.at(1).startsWith(QStringLiteral("Unable to write file ") + chemin + QStringLiteral(": ")),
             qPrintable(textes.at(1)));
    QFile f(chemin);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), avant);
    QStringList restent = QDir(plein.Chemin()).entryList(QDir::Files | QDir::Hidden);
    restent.removeAll(DossierPlein::NomRemplissage());
    QCOMPARE(restent, QStringList({QFileInfo(chemin).fileName()}));
}

// Enter on the replace question answers its default, No: the user's older file stays as it was.
void tst_TfExport::remplacementAuClavier()
{
    RemplirListeRouge(20);
    const QString dossier = m_base->Chemin(QStringLiteral("sortie/"));
    QVERIFY(QDir().mkpath(dossier));
    const QString chemin = TacheExport::LigneCible(dossier, 1, SGBD::CodeTexte);
    const QByteArray avant("exported last week");
    {
        QFile ancien(chemin);
        QVERIFY(ancien.open(QIODevice::WriteOnly));
        QCOMPARE(ancien.write(avant), avant.size());
    }
    // The box the user reads.
    BoiteMessage::installer(std::make_unique<BoiteMessageGui>());
    QString question, parDefaut;
    bool expire = false;
    QuandDialogue<TfExport>(
        [&](TfExport& d) {
            ChoisirDansListe(d.cbFormat, 1); // TEXT-CSV
            QTest::mouseClick(d.edDestination, Qt::LeftButton);
            QTest::keyClicks(d.edDestination, dossier);
            QuandDialogue<QMessageBox>(
                [&](QMessageBox& boite) {
                    question = boite.text();
                    parDefaut =
                        boite.defaultButton() ? boite.defaultButton()->text().remove(u'&') : QString();
                    QVERIFY(QTest::qWaitForWindowActive(&boite));
                    // The progress dialog, still open once the box has gone, is closed at its end.
                    TfTacheExport* tache = d.fTacheExport;
                    auto* veille = new QTimer(tache);
                    QObject::connect(veille, &QTimer::timeout, tache, [&, tache, veille] {
                        const QString texte = tache->lbFichiersGenere->toPlainText();
                        if (!tache->isVisible() || texte == TacheExport::TexteTermine ||
                            texte == TacheExport::TexteEchec) {
                            if (tache->isVisible())
                                tache->bpOKClick();
                            veille->deleteLater();
                        }
                    });
                    veille->start(5);
                    // Enter goes where the user's would: to the box's focus.
                    QTRY_VERIFY(QApplication::focusWidget() &&
                                QApplication::focusWidget()->window() == &boite);
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                },
                &expire, 60000);
            CliquerImage(d.bpOK);
        },
        &expire, 60000);
    m_dialogue->AfficherExport(1);
    QVERIFY(!expire);
    QCOMPARE(question, chemin + QStringLiteral(" already exist.\nDo you want to replace it?"));
    QCOMPARE(parDefaut, QStringLiteral("No"));
    QFile f(chemin);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), avant);
}

void tst_TfExport::basculeUtf8DossierPlein_data()
{
    QTest::addColumn<int>("procede");
    QTest::newRow("full disk") << int(DossierPlein::Procede::Tmpfs);
    QTest::newRow("file-size limit") << int(DossierPlein::Procede::LimiteTaille);
}

// A text export whose last row does not fit Windows-1252, into a folder with room for the
// Windows-1252 lines but not for their UTF-8 rewrite, over an older export the user agreed to
// replace: the failure is told once, naming the file, the end says the export failed, and the
// older file stays byte for byte.
void tst_TfExport::basculeUtf8DossierPlein()
{
    QFETCH(int, procede);
    // About 2.2 MB in Windows-1252 (the rewrite reads it in several pieces), 3.7 MB in UTF-8 ("é"
    // takes two bytes there): the folder takes the first and not the second.
    const int n = 30000;
    {
        QSqlQuery q(m_base->connexion());
        QVERIFY(
            q.exec(QStringLiteral("INSERT INTO ListeRouge (Indice, Email, IdDossier, [Indice Message]) "
                                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                                  "%1) SELECT i, 'u' || i || '%2@x.fr', 0, 1 FROM n")
                       .arg(n - 1)
                       .arg(QString(50, QChar(0xe9)))));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO ListeRouge (Indice, Email, IdDossier, [Indice Message]) "
                                      "VALUES (%1, 'zlast\u4e2d@x.fr', 0, 1)")
                           .arg(n)));
    }
    DossierPlein plein(static_cast<DossierPlein::Procede>(procede), 3 * 1024 * 1024);
    if (const QString saut = plein.SansTmpfs(); !saut.isEmpty())
        QSKIP(qPrintable(saut));
    QVERIFY2(plein.Erreur().isEmpty(), qPrintable(plein.Erreur()));
    const QString chemin = TacheExport::LigneCible(plein.Chemin() + QLatin1Char('/'), 1, SGBD::CodeTexte);
    const QByteArray avant("\"exported\";\"last week\";\r\n");
    {
        QFile ancien(chemin);
        QVERIFY(ancien.open(QIODevice::WriteOnly));
        QCOMPARE(ancien.write(avant), avant.size());
    }
    QString fin;
    QuandDialogue<TfExport>(
        [&](TfExport& d) {
            ChoisirDansListe(d.cbFormat, 1); // TEXT-CSV
            QTest::mouseClick(d.edDestination, Qt::LeftButton);
            QTest::keyClicks(d.edDestination, plein.Chemin());
            QuandDialogue<TfTacheExport>([&](TfTacheExport& t) {
                QTRY_COMPARE_WITH_TIMEOUT(t.lbFichiersGenere->toPlainText(), TacheExport::TexteEchec, 60000);
                fin = t.lbFichiersGenere->toPlainText();
                t.bpOKClick();
            });
            // Yes to the replace question.
            m_boite->repondre(BoiteMessage::Oui);
            CliquerImage(d.bpOK);
        },
        nullptr, 60000);
    m_dialogue->AfficherExport(1);
    QCOMPARE(fin, TacheExport::TexteEchec);
    const QStringList textes = m_boite->textes();
    QCOMPARE(textes.size(), 2);
    QCOMPARE(textes.at(0), chemin + QStringLiteral(" already exist.\nDo you want to replace it?"));
    QVERIFY2(textes.at(1).startsWith(QStringLiteral("Unable to write file ") + chemin + QStringLiteral(": ")),
             qPrintable(textes.at(1)));
    QFile f(chemin);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), avant);
    QCOMPARE(QDir(plein.Chemin()).entryList(QDir::Files | QDir::Hidden),
             QStringList({QFileInfo(chemin).fileName()}));
}

QTEST_MAIN(tst_TfExport)
#include "tst_TfExport.moc"
