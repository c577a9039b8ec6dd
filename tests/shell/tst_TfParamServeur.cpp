// ctest-labels: gui
#include "core/BoiteMessageScriptee.h"
#include "core/FichierIni.h"
#include "core/StockRegistre.h"
#include "core/UtilsAppli.h"
#include "core/VarGlob.h"
#include "database/MotDePasseAdmin.h"
#include "database/TdmProg.h"
#include "shell/ServicesDemarrageProgramme.h"
#include "shell/TfMotDePasse.h"
#include "shell/TfParamServeur.h"
#include "support/PiloteDialogue.h"

#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A loopback port that nothing listens on (taken and let go at once).
int PortFerme()
{
    // Port 0 lets the system pick a free one. The result is 0 when listening fails, so callers
    // check for a value above 0 before using it.
    QTcpServer serveur;
    if (!serveur.listen(QHostAddress::LocalHost, 0))
        return 0;
    // Read before close(), after which serverPort() would give 0.
    const int port = serveur.serverPort();
    serveur.close();
    return port;
}

} // namespace

// Checks the server settings dialog by itself and as the module's start opens it when the database
// cannot be reached. Each test puts an email.ini in a temporary folder and registers with
// QuandDialogue what to do in a dialog before the call that opens it, because that call blocks
// until the dialog closes. It then compares the returned value, the file and the boxes caught by
// m_boite. No database server is needed: the start tests use loopback ports that nothing listens
// on. The folder lives as long as the class object, so init() removes the files an earlier test
// left.
class tst_TfParamServeur : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void affichage_data();
    void affichage();
    void enregistrement_data();
    void enregistrement();
    void motDePasseNonStockableRefuse();
    void annulerNEcritRien();
    void echecEcritureSignale();

    void demarrageServeurInjoignable_data();
    void demarrageServeurInjoignable();
    void demarrageOkReessaieLaConnexion();

private:
    // The file sits in a subfolder because the start tests hand that folder to the module as
    // dossierProgramme.
    QString cheminIni() const { return m_dossier.filePath(QStringLiteral("application/email.ini")); }
    void ecrireIni(const QByteArray& contenu);
    QByteArray contenuIni() const;

    // Shared by the tests of the class, with registre.json beside the application folder.
    QTemporaryDir m_dossier;
    // Plain pointer: the box itself is owned by BoiteMessage from init() until cleanup() installs
    // nullptr.
    BoiteMessageScriptee* m_boite = nullptr;
};

void tst_TfParamServeur::ecrireIni(const QByteArray& contenu)
{
    // QFile does not create missing folders, so the first write of a run would fail without this.
    QDir().mkpath(QFileInfo(cheminIni()).absolutePath());
    QFile fichier(cheminIni());
    // A failure here leaves this helper, not the calling test, which goes on with whatever file
    // there is.
    QVERIFY(fichier.open(QIODevice::WriteOnly | QIODevice::Truncate));
    fichier.write(contenu);
}

QByteArray tst_TfParamServeur::contenuIni() const
{
    QFile fichier(cheminIni());
    // A missing file and an empty one both read as an empty array.
    return fichier.open(QIODevice::ReadOnly) ? fichier.readAll() : QByteArray();
}

void tst_TfParamServeur::init()
{
    StockRegistre::definirCheminParDefaut(m_dossier.filePath(QStringLiteral("registre.json")));
    // The folder outlives the test, so the registry file is deleted to give each test an empty
    // store.
    QFile::remove(m_dossier.filePath(QStringLiteral("registre.json")));
    auto boite = std::make_unique<BoiteMessageScriptee>();
    // Taken before the move, which leaves the unique_ptr null.
    m_boite = boite.get();
    BoiteMessage::installer(std::move(boite));
    VarGlob::Installer(std::make_unique<VarGlob>());
    // The "no file" row of affichage() depends on this: it writes nothing and expects nothing to
    // be there.
    QFile::remove(cheminIni());
}

void tst_TfParamServeur::cleanup()
{
    BoiteMessage::installer(nullptr);
    StockRegistre::definirCheminParDefaut({});
}

void tst_TfParamServeur::affichage_data()
{
    // section is appended to a common [Database] text; when it is empty no file is written at all.
    // An index of -1 means that no entry of the list is selected.
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<int>("typeChoisi");
    QTest::addColumn<int>("securiteChoisie");
    QTest::addColumn<bool>("serveurVisible");
    QTest::addColumn<bool>("securiteVisible");

    // The four kinds, in this order; the file kinds need no server.
    QTest::newRow("Access") << QByteArray("Type=ACCESS\n") << 0 << -1 << false << false;
    QTest::newRow("SQLite") << QByteArray("Type=SQLITE\n") << 1 << -1 << false << false;
    // The security entry is selected although its list is hidden: the visible state depends on the
    // kind, the selection on the file.
    QTest::newRow("MySQL") << QByteArray("Type=MYSQL\nSecurity=SQL SERVER\n") << 2 << 1 << true << false;
    QTest::newRow("SQL Server, integrated")
        << QByteArray("Type=SQL SERVER\nSecurity=WINDOWS\n") << 3 << 0 << true << true;
    // The start-up compares the kind upper-cased: so does the dialog.
    QTest::newRow("lower case") << QByteArray("Type=mysql\nSecurity=windows\n") << 2 << -1 << true << false;
    // A kind that is not in the list selects nothing and hides the server fields, the same as
    // having no file.
    QTest::newRow("unknown kind") << QByteArray("Type=ORACLE\n") << -1 << -1 << false << false;
    QTest::newRow("no file") << QByteArray() << -1 << -1 << false << false;
}

void tst_TfParamServeur::affichage()
{
    QFETCH(QByteArray, section);
    QFETCH(int, typeChoisi);
    QFETCH(int, securiteChoisie);
    QFETCH(bool, serveurVisible);
    QFETCH(bool, securiteVisible);

    // [Admin] has a Password key too, so taking the value from the wrong section would show in the
    // password field. The "é" checks that a character outside ASCII survives scrambling and
    // reading back.
    if (!section.isEmpty())
        ecrireIni("[Admin]\nPassword=x\n[Database]\nServer=db.example:3307\nDatabase=campaigns\nUser=mailer\n"
                  "Password=" +
                  BrouillerMotDePasse(QStringLiteral("pw é")) + "\n" + section);
    // Built and shown directly instead of through Afficher(), so the test can look at it without a
    // modal loop. It has to be shown, as isVisible() is false for the children of a hidden window.
    TfParamServeur dialogue(nullptr, cheminIni());
    dialogue.show();
    QCOMPARE(dialogue.windowTitle(), QStringLiteral("Database connection parameters"));
    QCOMPARE(dialogue.grpBox->title(), QStringLiteral("Database server"));
    QCOMPARE(dialogue.affTypeBaseDeDonnee->text(), QStringLiteral("Select DB type"));
    QCOMPARE(dialogue.cbSelectTypeSGBD->currentIndex(), typeChoisi);
    // The security text is matched as written, unlike the kind: in the "lower case" row "mysql"
    // selects entry 2, but "windows" selects none and gives -1.
    QCOMPARE(dialogue.cbSecurite->currentIndex(), securiteChoisie);
    QCOMPARE(dialogue.edServeurSGBD->isVisible(), serveurVisible);
    QCOMPARE(dialogue.edBaseSGBD->isVisible(), serveurVisible);
    QCOMPARE(dialogue.affServeur->isVisible(), serveurVisible);
    QCOMPARE(dialogue.cbSecurite->isVisible(), securiteVisible);
    QCOMPARE(dialogue.affSecurite->isVisible(), securiteVisible);
    // User and password show in every case.
    QVERIFY(dialogue.edUtilisateur->isVisible());
    QVERIFY(dialogue.edPassword->isVisible());
    QCOMPARE(dialogue.edPassword->echoMode(), QLineEdit::Password);
    // Without a file there are no stored values to compare, so just the layout is checked for that
    // row.
    if (!section.isEmpty()) {
        QCOMPARE(dialogue.edServeurSGBD->text(), QStringLiteral("db.example:3307"));
        QCOMPARE(dialogue.edBaseSGBD->text(), QStringLiteral("campaigns"));
        QCOMPARE(dialogue.edUtilisateur->text(), QStringLiteral("mailer"));
        QCOMPARE(dialogue.edPassword->text(), QStringLiteral("pw é"));
    }
    // Choosing a kind shows its fields.
    dialogue.cbSelectTypeSGBD->setCurrentIndex(3);
    // Entry 3, SQL SERVER, is the one kind that shows the security list.
    QVERIFY(dialogue.cbSecurite->isVisible());
    QVERIFY(dialogue.edServeurSGBD->isVisible());
    // Going back to entry 2, MYSQL, must hide the security list again while the server stays: the
    // layout follows each change and does not just add fields.
    dialogue.cbSelectTypeSGBD->setCurrentIndex(2);
    QVERIFY(!dialogue.cbSecurite->isVisible());
    QVERIFY(dialogue.edServeurSGBD->isVisible());
}

void tst_TfParamServeur::enregistrement_data()
{
    // Indexes chosen in the two lists, then the texts the file must hold after OK. For example 2
    // and 1 must be written as MYSQL and SQL SERVER.
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("securite");
    QTest::addColumn<QString>("typeEcrit");
    QTest::addColumn<QString>("securiteEcrite");

    // The security list's text is written also while it is hidden.
    QTest::newRow("SQLite") << 1 << 0 << QStringLiteral("SQLITE") << QStringLiteral("WINDOWS");
    QTest::newRow("MySQL") << 2 << 1 << QStringLiteral("MYSQL") << QStringLiteral("SQL SERVER");
    QTest::newRow("SQL Server") << 3 << 0 << QStringLiteral("SQL SERVER") << QStringLiteral("WINDOWS");
    // Never an empty kind: the file's stays.
    QTest::newRow("no kind chosen") << -1 << 0 << QStringLiteral("ACCESS") << QStringLiteral("WINDOWS");
}

void tst_TfParamServeur::enregistrement()
{
    QFETCH(int, type);
    QFETCH(int, securite);
    QFETCH(QString, typeEcrit);
    QFETCH(QString, securiteEcrite);

    // A small file with a comment, a foreign section and a kind. OK has to add the missing keys to
    // [Database], and Type=ACCESS is what the "no kind chosen" row expects to find again.
    ecrireIni("; settings\n[Admin]\nPassword=kept\n[Database]\nType=ACCESS\n");
    bool expire = false;
    // Registered first, since Afficher() returns once the dialog is closed. The checks after it
    // would be worthless if the dialog had never come, which is what expire reports.
    QuandDialogue<TfParamServeur>(
        [&](TfParamServeur& d) {
            // The global points at the dialog while it is open and must be null again once
            // Afficher() has returned.
            QCOMPARE(fParamServeur, &d);
            d.cbSelectTypeSGBD->setCurrentIndex(type);
            d.cbSecurite->setCurrentIndex(securite);
            d.edServeurSGBD->setText(QStringLiteral("10.0.0.5"));
            d.edBaseSGBD->setText(QStringLiteral("email"));
            d.edUtilisateur->setText(QStringLiteral("app"));
            // "=", ";" and "#" have a meaning in INI files, so a password written without
            // protection could be cut or misread.
            d.edPassword->setText(QStringLiteral("s=cr;t#1"));
            d.bpOkClick();
        },
        &expire);
    // True because the dialog was closed with OK; the Cancel tests expect false.
    QVERIFY(TfParamServeur::Afficher(nullptr, cheminIni()));
    QVERIFY(!expire);
    QCOMPARE(fParamServeur, nullptr);
    QVERIFY(m_boite->textes().isEmpty());

    // Read again from disk with a fresh FichierIni, so the checks do not rely on anything the
    // dialog kept.
    const FichierIni ini(cheminIni());
    const QString section = QStringLiteral("Database");
    QCOMPARE(ini.lireTexte(section, QStringLiteral("Server")), QStringLiteral("10.0.0.5"));
    QCOMPARE(ini.lireTexte(section, QStringLiteral("Database")), QStringLiteral("email"));
    QCOMPARE(ini.lireTexte(section, QStringLiteral("Type")), typeEcrit);
    QCOMPARE(ini.lireTexte(section, QStringLiteral("Security")), securiteEcrite);
    QCOMPARE(ini.lireTexte(section, QStringLiteral("User")), QStringLiteral("app"));
    // Scrambled, as the sending client reads it; never in clear; the file private.
    QCOMPARE(DebrouillerMotDePasse(ini.lireOctets(section, QStringLiteral("Password"))),
             QStringLiteral("s=cr;t#1"));
    QVERIFY(!contenuIni().contains("s=cr;t#1"));
    // The mask keeps the rights of group and others that must be absent; what the owner may do is
    // not compared.
    QCOMPARE(QFile::permissions(cheminIni()) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
    // Other sections and the comment are kept.
    QVERIFY(contenuIni().startsWith("; settings\n[Admin]\nPassword=kept\n"));
}

void tst_TfParamServeur::motDePasseNonStockableRefuse()
{
    ecrireIni("[Database]\nType=MYSQL\nServer=old\n");
    const QByteArray avant = contenuIni();
    bool expire = false;
    bool resteOuvert = false;
    QuandDialogue<TfParamServeur>(
        [&](TfParamServeur& d) {
            d.edServeurSGBD->setText(QStringLiteral("new"));
            // Characters outside the Western European set the stored form can hold. OK must refuse
            // them instead of saving a password that could not be read back.
            d.edPassword->setText(QStringLiteral("密码"));
            d.bpOkClick();
            // Noted while the dialog is still up, between the refused OK and Cancel, and checked
            // once Afficher() has returned.
            resteOuvert = d.isVisible();
            QCOMPARE(d.edServeurSGBD->text(), QStringLiteral("new"));
            d.bpCancelClick();
        },
        &expire);
    QVERIFY(!TfParamServeur::Afficher(nullptr, cheminIni()));
    QVERIFY(!expire);
    QVERIFY(resteOuvert);
    QCOMPARE(
        m_boite->textes(),
        QStringList{QStringLiteral("This password cannot be stored: use only Western European characters.")});
    // The new server was typed together with the bad password; a refusal must not save the one
    // without the other.
    QCOMPARE(contenuIni(), avant);
}

void tst_TfParamServeur::annulerNEcritRien()
{
    ecrireIni("[Database]\nType=MYSQL\nServer=old\n");
    const QByteArray avant = contenuIni();
    bool expire = false;
    QuandDialogue<TfParamServeur>(
        [&](TfParamServeur& d) {
            // A real change, so that an unchanged file proves Cancel dropped it.
            d.edServeurSGBD->setText(QStringLiteral("new"));
            // Escape does not close it: only its two buttons do.
            QTest::keyClick(&d, Qt::Key_Escape);
            QVERIFY(d.isVisible());
            d.bpCancelClick();
        },
        &expire);
    QVERIFY(!TfParamServeur::Afficher(nullptr, cheminIni()));
    QVERIFY(!expire);
    QCOMPARE(contenuIni(), avant);
}

void tst_TfParamServeur::echecEcritureSignale()
{
    // A plain file stands where the path given below needs a folder. "obstacle/email.ini"
    // therefore cannot be created, whatever rights the user running the test has.
    QFile obstacle(m_dossier.filePath(QStringLiteral("obstacle")));
    QVERIFY(obstacle.open(QIODevice::WriteOnly));
    obstacle.close();
    bool expire = false;
    bool resteOuvert = false;
    QuandDialogue<TfParamServeur>(
        [&](TfParamServeur& d) {
            // With no file to read, no kind would be selected, so one is chosen to let OK go as
            // far as the write.
            d.cbSelectTypeSGBD->setCurrentIndex(0);
            d.edPassword->setText(QStringLiteral("secret"));
            d.bpOkClick();
            resteOuvert = d.isVisible();
            d.bpCancelClick();
        },
        &expire);
    QVERIFY(!TfParamServeur::Afficher(nullptr, m_dossier.filePath(QStringLiteral("obstacle/email.ini"))));
    QVERIFY(!expire);
    QVERIFY(resteOuvert);
    // One error box, and the dialog stays open so that the user can try again or cancel.
    QCOMPARE(m_boite->affichages().size(), 1);
    QCOMPARE(m_boite->affichages().first().genre, BoiteMessage::Genre::Erreur);
    QVERIFY(m_boite->textes().first().startsWith(QStringLiteral("The database settings could not be saved")));
    // The message is shown on screen, so it must not repeat the password that was typed.
    QVERIFY(!m_boite->textes().first().contains(QStringLiteral("secret")));
}

// ---------------------------------------------------------------------------------------------
// The data module's start against a server that cannot be reached

void tst_TfParamServeur::demarrageServeurInjoignable_data()
{
    QTest::addColumn<QString>("saisie"); // empty: the prompt is cancelled
    QTest::addColumn<bool>("dialogueServeur");

    // The two ways through the prompt: the right password leads on to the server dialog, while
    // cancelling ends the start there.
    QTest::newRow("right password, then Cancel") << QString::fromLatin1(MotDePasseAdminParDefaut) << true;
    QTest::newRow("prompt cancelled") << QString() << false;
}

void tst_TfParamServeur::demarrageServeurInjoignable()
{
    QFETCH(QString, saisie);
    QFETCH(bool, dialogueServeur);

    // 0 would mean that no port could be taken, and the test could not tell a refused connection
    // from a bad address.
    const int port = PortFerme();
    QVERIFY(port > 0);
    const QByteArray serveur = "127.0.0.1:" + QByteArray::number(port);
    ecrireIni("[Database]\nType=MYSQL\nServer=" + serveur +
              "\nDatabase=email\nUser=app\nPassword=" + BrouillerMotDePasse(QStringLiteral("pw")) + "\n");

    OptionsDataModule options;
    // The program's own services: its boxes tell the user why the start failed.
    options.services = ServicesDemarrageProgramme();
    // The folder that holds the file written above, which is how the module finds its settings.
    options.dossierProgramme = QFileInfo(cheminIni()).absolutePath();
    options.dossierExecution = m_dossier.filePath(QStringLiteral("run"));
    int invites = 0;
    int dialogues = 0;
    QString serveurAffiche;
    // Replaces one service of the set assigned above, so it must come after that assignment. It
    // counts the call and still opens the real prompt.
    options.services.demanderMotDePasseAdmin = [&] {
        ++invites;
        return DemanderMotDePasseAdmin();
    };
    // The path is asked from dmProg when the service is called; the module variable below does not
    // exist yet when this lambda is written.
    options.services.afficherParametresServeur = [&] {
        ++dialogues;
        return TfParamServeur::Afficher(nullptr, dmProg->CheminFichierIni());
    };
    bool expire = false;
    // Registered before the module is built, because its start opens the prompt and waits there.
    QuandDialogue<TfMotDePasse>(
        [&](TfMotDePasse& d) {
            if (saisie.isEmpty()) {
                d.bpCancelClick();
                return;
            }
            QTest::keyClicks(d.edMotDePasse, saisie);
            QTest::keyClick(d.edMotDePasse, Qt::Key_Return);
        },
        &expire);
    // Registered just for the row that should reach the dialog. In the other row the counter has
    // to stay at 0.
    if (dialogueServeur)
        QuandDialogue<TfParamServeur>(
            [&](TfParamServeur& d) {
                // Copied out, since the dialog is gone by the time the value is compared.
                serveurAffiche = d.edServeurSGBD->text();
                d.bpCancelClick();
            },
            &expire);

    const QByteArray avant = contenuIni();
    {
        // The inner block ends the module's life, so that the check after it can see dmProg back
        // at null.
        TdmProg module(nullptr, options);
        QVERIFY(!expire);
        QVERIFY(!module.Demarre());
        // A failed start leaves no connection behind, neither in the module nor in the global.
        QCOMPARE(module.Sgbd(), nullptr);
        QCOMPARE(sgbd, nullptr);
        QCOMPARE(module.ErreurDemarrage(),
                 QStringLiteral("The program could not connect to its database and will close."));
    }
    QCOMPARE(dmProg, nullptr);
    QCOMPARE(invites, 1);
    QCOMPARE(dialogues, dialogueServeur ? 1 : 0);
    // The right password switched administrator mode on, and the failed start does not switch it
    // off; a cancelled prompt never switched it on.
    QCOMPARE(varGlob().EstModeAdmin(), dialogueServeur);
    if (dialogueServeur)
        QCOMPARE(serveurAffiche, QString::fromLatin1(serveur));
    // One box: the driver's own message, as an error, saying what comes next; nothing after the
    // prompt or the dialog the user cancelled.
    QCOMPARE(m_boite->affichages().size(), 1);
    const BoiteMessageScriptee::Affichage premier = m_boite->affichages().first();
    QCOMPARE(premier.genre, BoiteMessage::Genre::Erreur);
    // In words, naming the server it tried.
    QCOMPARE(
        premier.texte,
        QStringLiteral("No database server answers at %1: no server runs there, or the host name or the "
                       "port is wrong.\nCheck the Server setting (host or host:port) and that the server "
                       "is running.\n%2")
            .arg(QString::fromLatin1(serveur), TdmProg::TexteSuiteInvite));
    // The connection was tried with this password, which must not appear in the driver's message
    // shown to the user.
    QVERIFY(!premier.texte.contains(QStringLiteral("pw")));
    // Cancel writes nothing.
    QCOMPARE(contenuIni(), avant);
}

void tst_TfParamServeur::demarrageOkReessaieLaConnexion()
{
    // One port for the file and one for the user to type, so each attempt can be recognised by the
    // server it names.
    const int port = PortFerme();
    const int autrePort = PortFerme();
    QVERIFY(port > 0 && autrePort > 0);
    ecrireIni("[Database]\nType=MYSQL\nServer=127.0.0.1:" + QByteArray::number(port) + "\nDatabase=email\n");

    OptionsDataModule options;
    options.services = ServicesDemarrageProgramme();
    options.dossierProgramme = QFileInfo(cheminIni()).absolutePath();
    options.dossierExecution = m_dossier.filePath(QStringLiteral("run"));
    int invites = 0;
    QStringList serveursAffiches;
    // Same wrapping as in the test above: the count shows whether the retry asks for the password
    // a second time.
    options.services.demanderMotDePasseAdmin = [&] {
        ++invites;
        return DemanderMotDePasseAdmin();
    };
    options.services.afficherParametresServeur = [&] {
        return TfParamServeur::Afficher(nullptr, dmProg->CheminFichierIni());
    };
    bool expire = false;
    QuandDialogue<TfMotDePasse>(
        [&](TfMotDePasse& d) {
            d.edMotDePasse->setText(QString::fromLatin1(MotDePasseAdminParDefaut));
            d.bpOkClick();
        },
        &expire);
    // First: OK with another unreachable server; the module tries it, fails, shows the dialog
    // again, which reads the rewritten file; then Cancel.
    QuandDialogue<TfParamServeur>(
        [&](TfParamServeur& d) {
            serveursAffiches << d.edServeurSGBD->text();
            d.edServeurSGBD->setText(QStringLiteral("127.0.0.1:") + QString::number(autrePort));
            d.bpOkClick();
            // Registered from inside the first handler, after its OK, so that it meets the dialog
            // the failed retry opens and not the one being closed.
            QuandDialogue<TfParamServeur>(
                [&](TfParamServeur& encore) {
                    serveursAffiches << encore.edServeurSGBD->text();
                    encore.bpCancelClick();
                },
                &expire);
        },
        &expire);
    {
        TdmProg module(nullptr, options);
        QVERIFY(!expire);
        // Trying again did not help, as the second port is closed too, and Cancel then ends the
        // start.
        QVERIFY(!module.Demarre());
    }
    // The prompt came once: the mode stays on for the retry.
    QCOMPARE(invites, 1);
    // First the port from the file, then the one typed in the first dialog: the second dialog
    // shows what OK had just written.
    QCOMPARE(serveursAffiches, (QStringList{QStringLiteral("127.0.0.1:") + QString::number(port),
                                            QStringLiteral("127.0.0.1:") + QString::number(autrePort)}));
    // One box per attempt, each naming the server tried and saying what comes next: the prompt,
    // then the dialog again.
    QCOMPARE(m_boite->affichages().size(), 2);
    // The endings differ because the next step does: after the first failure comes the password
    // prompt, after the second the dialog directly.
    QVERIFY(m_boite->affichages().at(0).texte.endsWith(QLatin1Char('\n') + TdmProg::TexteSuiteInvite));
    QVERIFY(m_boite->affichages().at(1).texte.endsWith(QLatin1Char('\n') + TdmProg::TexteSuiteDialogue));
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(m_boite->affichages().at(i).genre, BoiteMessage::Genre::Erreur);
        QVERIFY2(
            m_boite->affichages().at(i).texte.startsWith(QStringLiteral("No database server answers at ") +
                                                         serveursAffiches.at(i) + QLatin1Char(':')),
            qPrintable(m_boite->affichages().at(i).texte));
    }
    // Cancel in the second dialog does not undo the OK of the first: the file keeps the second
    // server although it could not be reached.
    QCOMPARE(FichierIni(cheminIni()).lireTexte(QStringLiteral("Database"), QStringLiteral("Server")),
             QStringLiteral("127.0.0.1:") + QString::number(autrePort));
}

QTEST_MAIN(tst_TfParamServeur)
#include "tst_TfParamServeur.moc"
