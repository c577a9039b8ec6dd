// ctest-labels: gui mariadb
// The import's progress dialog under the keys a user presses: once the end report shows, Enter
// presses OK and nothing else, however often it is pressed; the question that would undo the
// import answers No to Enter. Driven through the import wizard on a real database.

#include "core/BoiteMessageScriptee.h"
#include "database/CompteursIdentifiants.h"
#include "database/TablesMessage.h"
#include "recipients/ui/TfImportTable.h"
#include "recipients/ui/TfTacheImport.h"
#include "support/BaseDeTest.h"
#include "support/PiloteImport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// A key as the user presses it once the window is in front: to the widget that has the focus in
// the window, else the window.
void Appuyer(QWidget& fenetre, Qt::Key touche)
{
    QVERIFY(QTest::qWaitFor([&fenetre] { return QApplication::activeWindow() == &fenetre; }, 10000));
    QWidget* cible = QApplication::focusWidget();
    if (!cible || cible->window() != &fenetre)
        cible = fenetre.focusWidget() ? fenetre.focusWidget() : &fenetre;
    QTest::keyClick(cible, touche);
}

// What the user saw of the import dialog's end, and of the questions on the way.
struct Vu
{
    bool fin = false;
    bool okVisible = false;
    bool annulerVisible = true;
    QString statut;
    QString bilan;
    QString focus;
    bool okParDefaut = false;
    QStringList questions;
    QString defautAnnulation;
};

} // namespace

class tst_TfTacheImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void init();
    void cleanup();
    void entreeApresLaFin();
    void annulationNonParDefaut();
    void refusContinuer();
    void refusArreter();
    void valeursCoupeesAuxCaracteres();

private:
    // Runs the wizard's import of the CSV file into message 7's recipients. `question` answers the
    // message boxes that come meanwhile (it gets the box and returns once it acted on it).
    void Importer(Vu& vu, const std::function<void(QMessageBox&)>& question, int importsAttendus = 1);
    int Lignes();
    // Three of the six rows' addresses are longer than the table's rule (EmailCourt) takes.
    void PreparerRefus();

    std::unique_ptr<BaseDeTest> m_base;
    QString m_csv;
    // Source columns the user maps into new fields, after Email.
    QStringList m_nouveauxChamps;
};

void tst_TfTacheImport::initTestCase_data()
{
    QTest::addColumn<BaseDeTest::Genre>("genre");
    QTest::newRow("SQLite") << BaseDeTest::Genre::SQLite;
    QTest::newRow("MariaDB") << BaseDeTest::Genre::MariaDB;
}

void tst_TfTacheImport::init()
{
    QFETCH_GLOBAL(BaseDeTest::Genre, genre);
    m_base = std::make_unique<BaseDeTest>(genre);
    QVERIFY2(m_base->Erreur().isEmpty(), qPrintable(m_base->Erreur()));
    BoiteMessageScriptee::installerNouvelle();
    m_csv = m_base->Chemin(QStringLiteral("contacts.csv"));
    QFile f(m_csv);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("Email;Nom\nA@B.fr;Jean\nc@d.fr;Paul\n;\ne@f.fr;Marc\n");
}

void tst_TfTacheImport::cleanup()
{
    m_base.reset();
    m_nouveauxChamps.clear();
    BoiteMessage::installer(nullptr);
}

int tst_TfTacheImport::Lignes()
{
    return m_base->Lire(QStringLiteral("select count(*) from Destinataires7")).toInt();
}

void tst_TfTacheImport::Importer(Vu& vu, const std::function<void(QMessageBox&)>& question,
                                 int importsAttendus)
{
    TfImportTable assistant(m_base->sgbd(), 2, 7, 3);
    assistant.show();
    AllerALaCorrespondance(assistant, m_csv);
    MapperParDialogue(assistant, QStringLiteral("Email"), "rbImportChamp");
    for (const QString& champ : std::as_const(m_nouveauxChamps))
        MapperParDialogue(assistant, champ, "rbImportNouveauChamp");

    // The user at the screen: answers the boxes, and once the end report shows presses Enter
    // twice in a row on the dialog (a box that this brings is answered meanwhile).
    QTimer boites;
    boites.setInterval(5);
    connect(&boites, &QTimer::timeout, this, [&] {
        if (auto* boite = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            boite && boite->isVisible()) {
            vu.questions << boite->text();
            question(*boite);
        }
    });
    boites.start();
    QTimer utilisateur;
    utilisateur.setInterval(5);
    connect(&utilisateur, &QTimer::timeout, this, [&] {
        auto* dialogue = qobject_cast<TfTacheImport*>(QApplication::activeModalWidget());
        if (vu.fin || !dialogue || !dialogue->isVisible())
            return;
        auto* ok = dialogue->findChild<QPushButton*>(QStringLiteral("bpOK"));
        if (!ok->isVisible())
            return;
        vu.fin = true;
        vu.okVisible = ok->isVisible();
        vu.annulerVisible = dialogue->findChild<QPushButton*>(QStringLiteral("bpAnnuler"))->isVisible();
        vu.statut = dialogue->findChild<QLabel*>(QStringLiteral("affImportEnCours"))->text();
        if (auto* bilan = dialogue->findChild<QLabel*>(QStringLiteral("affBilan")); bilan->isVisible())
            vu.bilan = bilan->text();
        vu.okParDefaut = ok->isDefault();
        // Without a window manager no window gets the focus back when a box closes: the user's
        // click on the dialog, which a window manager would turn into its activation.
        if (!vu.questions.isEmpty())
            dialogue->activateWindow();
        QVERIFY(QTest::qWaitFor([dialogue] { return QApplication::activeWindow() == dialogue; }, 10000));
        vu.focus = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
        const QString dossier = QStringLiteral(EMAIL_BINARY_DIR "/screenshots");
        QDir().mkpath(dossier);
        QVERIFY(dialogue->grab().save(dossier + QStringLiteral("/import-end-%1-%2.png")
                                                    .arg(QString::fromLatin1(QTest::currentTestFunction()),
                                                         QString::fromLatin1(QTest::currentDataTag()))));
        Appuyer(*dialogue, Qt::Key_Return);
        Appuyer(*dialogue, Qt::Key_Return);
    });
    utilisateur.start();
    // A dialog left open does not hang the suite.
    bool expire = false;
    QTimer garde;
    garde.setSingleShot(true);
    connect(&garde, &QTimer::timeout, this, [&expire] {
        expire = true;
        while (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            modal->reject();
    });
    garde.start(60000);
    auto* lancer = assistant.findChild<QPushButton*>(QStringLiteral("bpLancerImportPH4"));
    QTest::mouseClick(lancer, Qt::LeftButton, {}, lancer->rect().center());
    utilisateur.stop();
    boites.stop();
    garde.stop();
    QVERIFY(!expire);
    QCOMPARE(assistant.result(), int(QDialog::Accepted));
    QCOMPARE(assistant.NbImports(), importsAttendus);
}

// Enter after the end report, twice: OK closes the dialog, no question comes and every imported
// row stays.
void tst_TfTacheImport::entreeApresLaFin()
{
    Vu vu;
    // A question would be answered with the user's next Enter.
    Importer(vu, [](QMessageBox& boite) { Appuyer(boite, Qt::Key_Return); });
    QVERIFY(vu.fin);
    QVERIFY(vu.okVisible);
    QVERIFY(!vu.annulerVisible);
    QCOMPARE(vu.statut, QStringLiteral("Import end successfully"));
    QVERIFY(vu.okParDefaut);
    QCOMPARE(vu.focus, QStringLiteral("bpOK"));
    QCOMPARE(vu.questions, QStringList());
    QCOMPARE(Lignes(), 3);
}

// A row the database refuses: "continue ?" answered No asks the cancellation, whose default is
// No; Enter on it lets the import go on to its end, and Enter then presses OK.
void tst_TfTacheImport::annulationNonParDefaut()
{
    QFETCH_GLOBAL(BaseDeTest::Genre, genre);
    CompteursIdentifiants compteurs(m_base->sgbd());
    TablesMessage(m_base->sgbd(), compteurs).SynchroniserTableDestinataires(7, m_base->connexion(), false);
    QSqlQuery declencheur(m_base->connexion());
    const QString refus =
        genre == BaseDeTest::Genre::SQLite
            ? QStringLiteral("CREATE TRIGGER refus BEFORE INSERT ON Destinataires7 WHEN NEW.Email = 'c@d.fr' "
                             "BEGIN SELECT RAISE(ABORT, 'row refused'); END")
            : QStringLiteral("CREATE TRIGGER refus BEFORE INSERT ON Destinataires7 FOR EACH ROW BEGIN "
                             "IF NEW.Email = 'c@d.fr' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = "
                             "'row refused'; END IF; END");
    QVERIFY2(declencheur.exec(refus), qPrintable(declencheur.lastError().text()));
    Vu vu;
    Importer(vu, [&vu](QMessageBox& boite) {
        if (boite.text().endsWith(QStringLiteral("Do you want to continue ?"))) {
            QAbstractButton* non = boite.button(QMessageBox::No);
            QTest::mouseClick(non, Qt::LeftButton, {}, non->rect().center());
            return;
        }
        QPushButton* defaut = boite.defaultButton();
        vu.defautAnnulation = defaut ? defaut->text().remove(QLatin1Char('&')) : QStringLiteral("(none)");
        Appuyer(boite, Qt::Key_Return);
    });
    QCOMPARE(vu.questions.size(), 2);
    QVERIFY2(vu.questions.at(0).contains(QStringLiteral("row refused")), qPrintable(vu.questions.at(0)));
    QCOMPARE(vu.questions.at(1), QStringLiteral("Do you confirm cancellation of the import ?"));
    QCOMPARE(vu.defautAnnulation, QStringLiteral("No"));
    QVERIFY(vu.fin);
    QCOMPARE(vu.statut, QStringLiteral("Import end successfully"));
    QCOMPARE(vu.focus, QStringLiteral("bpOK"));
    QCOMPARE(Lignes(), 2);
}

void tst_TfTacheImport::PreparerRefus()
{
    QFETCH_GLOBAL(BaseDeTest::Genre, genre);
    CompteursIdentifiants compteurs(m_base->sgbd());
    TablesMessage(m_base->sgbd(), compteurs).SynchroniserTableDestinataires(7, m_base->connexion(), false);
    QSqlQuery regle(m_base->connexion());
    QVERIFY2(regle.exec(genre == BaseDeTest::Genre::SQLite
                            ? QStringLiteral("CREATE TRIGGER EmailCourt BEFORE INSERT ON Destinataires7 WHEN "
                                             "length(NEW.Email) > 20 BEGIN SELECT RAISE(ABORT, 'EmailCourt: "
                                             "the address is too long'); END")
                            : QStringLiteral("ALTER TABLE Destinataires7 ADD CONSTRAINT EmailCourt CHECK "
                                             "(CHAR_LENGTH(Email) <= 20)")),
             qPrintable(regle.lastError().text()));
    QFile f(m_csv);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("Email;Nom\na@b.fr;1\ntrop-longue-1@exemple.fr;2\nc@d.fr;3\ntrop-longue-2@exemple.fr;4\n"
            "e@f.fr;5\ntrop-longue-3@exemple.fr;6\n");
}

// Rows the database refuses: one question, with the first reason; Continue (the user's click)
// skips the others unasked, and the end report gives the rows written and refused, as the table
// holds them.
void tst_TfTacheImport::refusContinuer()
{
    PreparerRefus();
    Vu vu;
    Importer(vu, [](QMessageBox& boite) {
        const QString dossier = QStringLiteral(EMAIL_BINARY_DIR "/screenshots");
        QDir().mkpath(dossier);
        QVERIFY(boite.grab().save(
            dossier +
            QStringLiteral("/import-refused-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()))));
        QAbstractButton* continuer = boite.button(QMessageBox::Yes);
        QCOMPARE(continuer->text(), QStringLiteral("Continue"));
        QTest::mouseClick(continuer, Qt::LeftButton, {}, continuer->rect().center());
    });
    QCOMPARE(vu.questions.size(), 1);
    QVERIFY2(vu.questions.at(0).contains(QStringLiteral("EmailCourt")), qPrintable(vu.questions.at(0)));
    QVERIFY(vu.fin);
    QCOMPARE(vu.statut, QStringLiteral("Import end successfully"));
    QCOMPARE(vu.bilan, QStringLiteral("Rows written: 3, refused: 3"));
    QCOMPARE(Lignes(), 3);
    QCOMPARE(
        m_base->Lire(QStringLiteral("select count(*) from Destinataires7 where Email like 'trop%'")).toInt(),
        0);
}

// Stop, then Yes to the cancellation: the import ends at once, no other question comes, and the
// list keeps none of its rows.
void tst_TfTacheImport::refusArreter()
{
    PreparerRefus();
    Vu vu;
    Importer(
        vu,
        [](QMessageBox& boite) {
            QAbstractButton* bouton = boite.text().endsWith(QStringLiteral("Do you want to continue ?"))
                                          ? boite.button(QMessageBox::No)
                                          : boite.button(QMessageBox::Yes);
            QTest::mouseClick(bouton, Qt::LeftButton, {}, bouton->rect().center());
        },
        0);
    QCOMPARE(vu.questions.size(), 2);
    QVERIFY2(vu.questions.at(0).contains(QStringLiteral("EmailCourt")), qPrintable(vu.questions.at(0)));
    QCOMPARE(vu.questions.at(1), QStringLiteral("Do you confirm cancellation of the import ?"));
    QVERIFY(!vu.fin);
    QCOMPARE(Lignes(), 0);
}

// A new field whose values are longer than it: 255 characters kept, however many UTF-16 units they
// take (emoji, CJK extension B), and the end report says how many values were cut.
void tst_TfTacheImport::valeursCoupeesAuxCaracteres()
{
    const QString emoji = QStringLiteral("\U0001F600");
    QString cjkB;
    for (char32_t c = 0x20000; c < 0x20000 + 256; ++c)
        cjkB += QString::fromUcs4(&c, 1);
    QFile f(m_csv);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QStringLiteral("Email;Note\na@b.fr;%1\nc@d.fr;%2\ne@f.fr;short\n")
                .arg(emoji.repeated(256), cjkB)
                .toUtf8());
    f.close();
    m_nouveauxChamps = {QStringLiteral("Note")};
    Vu vu;
    Importer(vu, [](QMessageBox& boite) { Appuyer(boite, Qt::Key_Return); });
    QCOMPARE(vu.questions, QStringList());
    QVERIFY(vu.fin);
    QCOMPARE(vu.statut, QStringLiteral("Import end successfully"));
    QCOMPARE(vu.bilan, QStringLiteral("Rows written: 3, refused: 0\nValues cut to their field's size: 2"));
    const auto note = [this](const char* email) {
        return m_base
            ->Lire(QStringLiteral("select Note from Destinataires7 where Email = '%1'")
                       .arg(QLatin1String(email)))
            .toString();
    };
    QCOMPARE(note("a@b.fr"), emoji.repeated(255));
    QCOMPARE(note("c@d.fr"), cjkB.left(510));
    QCOMPARE(note("e@f.fr"), QStringLiteral("short"));
}

QTEST_MAIN(tst_TfTacheImport)
#include "tst_TfTacheImport.moc"
