// ctest-labels: gui
#include "core/BoiteMessageScriptee.h"
#include "core/StockRegistre.h"
#include "core/VarGlob.h"
#include "database/MotDePasseAdmin.h"
#include "shell/BpRollover.h"
#include "shell/EmplacementImage.h"
#include "shell/Ihm.h"
#include "shell/TfApplication.h"
#include "shell/TfMotDePasse.h"
#include "support/CadreTest.h"
#include "support/PiloteDialogue.h"
#include "support/ServicesDeTest.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Checks the administrator password prompt, first by calling DemanderMotDePasseAdmin() directly,
// then through the main window's menu. init() installs the hash of "Se cret" in varGlob() and a
// scripted message box that records refusals. The prompt blocks its caller, so each test registers
// a lambda with QuandDialogue before opening it; the lambda types and closes, and the checks on
// the result follow. A wrong password must give one message and leave the prompt open, while
// cancelling gives none.
void cliquer(EmplacementImage* emplacement)
{
    // The click must land on the picture, a separate widget under the same parent, found by name:
    // a control named "x" has its picture in "x_image".
    auto* image = emplacement->parentWidget()->findChild<BpRollover*>(emplacement->objectName() +
                                                                      QStringLiteral("_image"));
    // A failure returns from this helper only: the caller goes on without a click having been
    // made.
    QVERIFY(image);
    QTest::mouseClick(image, Qt::LeftButton);
}

} // namespace

class tst_TfMotDePasse : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void reponses_data();
    void reponses();
    void motDePasseFauxPuisJuste();
    void defautVenantDuReglage();
    void menuAnnuleSansChangement();
    void menuPasseEnModeAdministrateur();

private:
    // Shared by all the tests of the run, so files written by one are still there for the next.
    QTemporaryDir m_dossier;
    // Not owned; BoiteMessage holds the box and this pointer only reads its record.
    BoiteMessageScriptee* m_boite = nullptr;
};

void tst_TfMotDePasse::init()
{
    StockRegistre::definirCheminParDefaut(m_dossier.filePath(QStringLiteral("registre.json")));
    // defautVenantDuReglage() stores a default password in this file; left in place, it would
    // carry over into later tests.
    QFile::remove(m_dossier.filePath(QStringLiteral("registre.json")));
    auto boite = std::make_unique<BoiteMessageScriptee>();
    m_boite = boite.get();
    BoiteMessage::installer(std::move(boite));
    VarGlob::Installer(std::make_unique<VarGlob>());
    // The station label checked in the menu tests is built with this name.
    varGlob().NomUtilisateur = QStringLiteral("alice");
    // The capital and the inner blank give the rows on case and blanks something to differ from.
    varGlob().DefinirMotDePasseAdmin(HacherMotDePasseAdmin(QStringLiteral("Se cret")));
}

void tst_TfMotDePasse::cleanup()
{
    BoiteMessage::installer(nullptr);
    StockRegistre::definirCheminParDefaut({});
}

void tst_TfMotDePasse::reponses_data()
{
    QTest::addColumn<QString>("saisie");
    QTest::addColumn<int>("touche"); // 0: the OK button, -1: the Cancel button
    QTest::addColumn<bool>("attendu");
    // The exact list of messages; an empty one also means that the prompt must close at the first
    // gesture.
    QTest::addColumn<QStringList>("boites");

    const QStringList aucune;
    const QStringList invalide{QStringLiteral("Invalid password")};
    QTest::newRow("right, Enter") << QStringLiteral("Se cret") << int(Qt::Key_Return) << true << aucune;
    QTest::newRow("right, keypad Enter") << QStringLiteral("Se cret") << int(Qt::Key_Enter) << true << aucune;
    QTest::newRow("right, OK button") << QStringLiteral("Se cret") << 0 << true << aucune;
    // The password is right but the gesture cancels: the answer is false and no message appears,
    // so cancelling does not check the entry.
    QTest::newRow("right, Escape") << QStringLiteral("Se cret") << int(Qt::Key_Escape) << false << aucune;
    QTest::newRow("right, Cancel button") << QStringLiteral("Se cret") << -1 << false << aucune;
    // Case and blanks count.
    QTest::newRow("other case") << QStringLiteral("se cret") << 0 << false << invalide;
    QTest::newRow("trailing blank") << QStringLiteral("Se cret ") << int(Qt::Key_Return) << false << invalide;
    // Pressing OK on an empty entry counts as a wrong password, not as a cancel.
    QTest::newRow("empty") << QString() << 0 << false << invalide;
}

void tst_TfMotDePasse::reponses()
{
    QFETCH(QString, saisie);
    QFETCH(int, touche);
    QFETCH(bool, attendu);
    QFETCH(QStringList, boites);

    bool expire = false;
    QString titre;
    QString libelle;
    QString texteApresRefus;
    bool ouvertApresRefus = false;
    QuandDialogue<TfMotDePasse>(
        [&](TfMotDePasse& d) {
            titre = d.windowTitle();
            libelle = d.affMotDePasse->text();
            QCOMPARE(d.edMotDePasse->echoMode(), QLineEdit::Password);
            // Sends real key events, unlike setText(), so the entry receives the text as a user
            // would type it.
            QTest::keyClicks(d.edMotDePasse, saisie);
            if (touche == 0)
                cliquer(d.bpOk);
            else if (touche == -1)
                cliquer(d.bpCancel);
            else
                QTest::keyClick(d.edMotDePasse, static_cast<Qt::Key>(touche));
            // Reached only after a refusal, as the other gestures close the prompt. It must then
            // be cancelled here, or the call below would not return.
            if (d.isVisible()) {
                // A wrong password leaves the prompt open with what was typed.
                ouvertApresRefus = true;
                texteApresRefus = d.edMotDePasse->text();
                d.bpCancelClick();
            }
        },
        &expire);
    const bool resultat = DemanderMotDePasseAdmin();
    QVERIFY(!expire);
    QCOMPARE(resultat, attendu);
    QCOMPARE(titre, QStringLiteral("Admin mode"));
    QCOMPARE(libelle, QStringLiteral("Password"));
    QCOMPARE(m_boite->textes(), boites);
    // Ties the two effects together: the prompt stays open exactly when a message is expected.
    QCOMPARE(ouvertApresRefus, !boites.isEmpty());
    if (ouvertApresRefus)
        QCOMPARE(texteApresRefus, saisie);
}

void tst_TfMotDePasse::motDePasseFauxPuisJuste()
{
    bool expire = false;
    int essais = 0;
    QuandDialogue<TfMotDePasse>(
        [&](TfMotDePasse& d) {
            // setText() replaces the refused text at each turn, so the attempts do not run
            // together.
            for (const QString& saisie :
                 {QStringLiteral("7093"), QStringLiteral("guess"), QStringLiteral("Se cret")}) {
                ++essais;
                d.edMotDePasse->setText(saisie);
                QTest::keyClick(d.edMotDePasse, Qt::Key_Return);
                // Stops as soon as the prompt closes; an early acceptance would leave the count
                // below 3.
                if (!d.isVisible())
                    break;
            }
        },
        &expire);
    QVERIFY(DemanderMotDePasseAdmin());
    QVERIFY(!expire);
    QCOMPARE(essais, 3);
    // Two copies of the message, one for each wrong attempt; the third attempt adds none.
    QCOMPARE(m_boite->textes(), QStringList(2, QStringLiteral("Invalid password")));
    // Each question has a prompt of its own, emptied when it shows.
    QString saisieInitiale = QStringLiteral("not shown");
    QuandDialogue<TfMotDePasse>(
        [&](TfMotDePasse& d) {
            // The variable starts with a non-empty text, so finding it empty later also proves
            // that this lambda ran.
            saisieInitiale = d.edMotDePasse->text();
            d.bpCancelClick();
        },
        &expire);
    QVERIFY(!DemanderMotDePasseAdmin());
    QVERIFY(saisieInitiale.isEmpty());
}

void tst_TfMotDePasse::defautVenantDuReglage()
{
    // An installation without a stored password takes the default of the registry store.
    const QString ini = m_dossier.filePath(QStringLiteral("email.ini"));
    // Goes to the store whose path init() set, and must come before the load on the next line,
    // which takes the default from it.
    StockRegistre().ecrireTexte(QStringLiteral("MotDePasseAdminParDefaut"), QStringLiteral("4711"));
    varGlob().DefinirMotDePasseAdmin(ChargerMotDePasseAdmin(ini));
    bool expire = false;
    QuandDialogue<TfMotDePasse>(
        [&](TfMotDePasse& d) {
            // The built-in default must be refused: the stored setting replaces it rather than
            // adding a second valid password.
            QTest::keyClicks(d.edMotDePasse, QString::fromLatin1(MotDePasseAdminParDefaut));
            QTest::keyClick(d.edMotDePasse, Qt::Key_Return);
            QVERIFY(d.isVisible());
            // A refusal keeps the typed text and keyClicks() adds to it, so without this the entry
            // would hold both passwords.
            d.edMotDePasse->clear();
            QTest::keyClicks(d.edMotDePasse, QStringLiteral("4711"));
            QTest::keyClick(d.edMotDePasse, Qt::Key_Return);
        },
        &expire);
    QVERIFY(DemanderMotDePasseAdmin());
    QVERIFY(!expire);
    QCOMPARE(m_boite->textes(), QStringList{QStringLiteral("Invalid password")});
}

void tst_TfMotDePasse::menuAnnuleSansChangement()
{
    TfApplication fenetre(std::make_unique<ServicesDeTest>());
    InscrirePagesVides(fenetre);
    fenetre.AppliquerTextesInterface();
    fenetre.show();
    // Sets the menu items to match the current mode before the test relies on their visibility.
    fenetre.DonnerIhm()->MajMenuAdmin();
    bool expire = false;
    QWidget* proprietaire = nullptr;
    QuandDialogue<TfMotDePasse>(
        [&](TfMotDePasse& d) {
            // Noted while the prompt exists, to check afterwards that the main window is its
            // parent.
            proprietaire = d.parentWidget();
            // The right password is typed on purpose: the mode must stay off because of Escape,
            // not because of a wrong entry.
            QTest::keyClicks(d.edMotDePasse, QStringLiteral("Se cret"));
            QTest::keyClick(d.edMotDePasse, Qt::Key_Escape);
        },
        &expire);
    // trigger() runs the menu action directly and returns once the prompt has closed, so the
    // checks can follow at once.
    ControleCadre<QAction>(fenetre, "menuItemPasserenmodeadministrateur")->trigger();
    QVERIFY(!expire);
    QCOMPARE(proprietaire, &fenetre);
    QVERIFY(!varGlob().EstModeAdmin());
    QVERIFY(ControleCadre<QAction>(fenetre, "menuItemPasserenmodeadministrateur")->isVisible());
    // The two items exclude each other: outside the mode only the one that enters it shows.
    QVERIFY(!ControleCadre<QAction>(fenetre, "menuItemQuitterlemodeadministrateur")->isVisible());
    QCOMPARE(ControleCadre<QLabel>(fenetre, "affPoste")->text(), QStringLiteral("Station alice"));
}

void tst_TfMotDePasse::menuPasseEnModeAdministrateur()
{
    TfApplication fenetre(std::make_unique<ServicesDeTest>());
    InscrirePagesVides(fenetre);
    fenetre.show();
    fenetre.DonnerIhm()->MajMenuAdmin();
    bool expire = false;
    QuandDialogue<TfMotDePasse>(
        [&](TfMotDePasse& d) {
            QTest::keyClicks(d.edMotDePasse, QStringLiteral("Se cret"));
            // Same entry as in menuAnnuleSansChangement(), but confirmed with OK, so only the
            // gesture differs.
            cliquer(d.bpOk);
        },
        &expire);
    ControleCadre<QAction>(fenetre, "menuItemPasserenmodeadministrateur")->trigger();
    QVERIFY(!expire);
    QVERIFY(varGlob().EstModeAdmin());
    QVERIFY(ControleCadre<QAction>(fenetre, "menuItemChangerlemotdepasseadministrateur")->isVisible());
    // The blank after "Admin" is part of the expected label.
    QCOMPARE(ControleCadre<QLabel>(fenetre, "affPoste")->text(), QStringLiteral("Station alice - Admin "));
    // Leaving the mode asks nothing.
    ControleCadre<QAction>(fenetre, "menuItemQuitterlemodeadministrateur")->trigger();
    // No lambda is registered for this second action: the mode must end without a prompt to
    // answer.
    QVERIFY(!varGlob().EstModeAdmin());
    QVERIFY(m_boite->textes().isEmpty());
}

QTEST_MAIN(tst_TfMotDePasse)
#include "tst_TfMotDePasse.moc"
