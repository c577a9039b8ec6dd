// ctest-labels: gui mariadb
// The settings dialog's database page on a MariaDB installation: connection test, integrity check
// and the administrator's rewrite of "email.ini".
#include "core/BoiteMessageScriptee.h"
#include "core/FichierIni.h"
#include "core/StockRegistre.h"
#include "core/UtilsAppli.h"
#include "core/VarGlob.h"
#include "database/CompteursAppli.h"
#include "database/ParametresPoste.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "database/VerrousAppli.h"
#include "shell/BpRollover.h"
#include "shell/EmplacementImage.h"
#include "shell/SectionBaseDeDonnees.h"
#include "shell/TfParamAppli.h"
#include "support/BaseMariaDBTemporaire.h"
#include "support/DossierPlein.h"
#include "support/InstallationTest.h"
#include "support/LectureSGBD.h"

#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Drives the database page of TfParamAppli against a real MariaDB base. For each test, init()
// builds an Installation whose email.ini holds that base's values, then starts a TdmProg on it;
// cleanup() takes both down again. A test opens the page through Dialogue(), sets fields, calls
// the click handlers, and then reads three things back: the boxes caught by m_boite, the bytes of
// email.ini, and rows queried through sgbd. The base and the registry folder belong to the class
// object, so they outlast the single test. Administrator mode must be set before Dialogue(),
// because the page shows or hides its database group by it.
class tst_TfParamAppliMySQL : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void testConnexion_data();
    void testConnexion();
    void verificationIntegrite();
    void enregistrement_data();
    void enregistrement();
    // OK while "email.ini" cannot grow (a file-size limit), then while the database refuses the
    // write (a read-only session): each time one box naming the file or the table, the dialog open
    // with what was typed; the faults removed, OK saves both.
    void ecrituresRefusees();

private:
    QByteArray Ini() const;
    std::unique_ptr<TfParamAppli> Dialogue();
    QByteArray ContenuIni() const;

    // Declared first, so it is destroyed last, after the module that is connected to it. The same
    // base serves the tests one after another.
    BaseMariaDBTemporaire m_mariaDB{QStringLiteral("email_tst_param")};
    std::unique_ptr<Installation> m_installation;
    std::unique_ptr<TdmProg> m_module;
    // Plain pointer to the box that init() installs; it is renewed for each test and must not be
    // used after cleanup() has installed nullptr.
    BoiteMessageScriptee* m_boite = nullptr;
    QTemporaryDir m_registre;
};

void tst_TfParamAppliMySQL::initTestCase()
{
    // A failure here makes Qt Test skip the test functions, so a machine without a usable server
    // gives one clear error text instead of many failures.
    QVERIFY2(m_mariaDB.Erreur().isEmpty(), qPrintable(m_mariaDB.Erreur()));
}

QByteArray tst_TfParamAppliMySQL::Ini() const
{
    // Built at run time because server, name and user come from the temporary base. The password
    // goes in scrambled, while testConnexion() expects the page to show it in clear.
    // Security=WINDOWS plays no part in choosing MYSQL here, but enregistrement() expects it back
    // after a save.
    return "[Database]\r\nType=MYSQL\r\nServer=" + m_mariaDB.Serveur().toUtf8() +
           "\r\nDatabase=" + m_mariaDB.Nom().toUtf8() +
           "\r\nSecurity=WINDOWS\r\nUser=" + m_mariaDB.Utilisateur().toUtf8() +
           "\r\nPassword=" + BrouillerMotDePasse(m_mariaDB.MotDePasse()) + "\r\n";
}

QByteArray tst_TfParamAppliMySQL::ContenuIni() const
{
    // Opened without text mode, so line ends count in the before/after comparisons. A file that
    // cannot be opened reads as an empty array.
    QFile f(m_installation->chemin(QStringLiteral("application/email.ini")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void tst_TfParamAppliMySQL::init()
{
    // Registry path, message box and VarGlob are in place before the module is built, so what its
    // start stores, shows or reads goes to the test's own objects.
    StockRegistre::definirCheminParDefaut(m_registre.filePath(QStringLiteral("registre.json")));
    m_boite = BoiteMessageScriptee::installerNouvelle();
    VarGlob::Installer(std::make_unique<VarGlob>());
    varGlob().NomUtilisateur = QStringLiteral("alice");
    m_installation = std::make_unique<Installation>(Ini());
    m_module = std::make_unique<TdmProg>(nullptr, m_installation->options());
    // Demarre() tells whether the start succeeded; on failure the module's own error text becomes
    // the test's message.
    QVERIFY2(m_module->Demarre(), qPrintable(m_module->ErreurDemarrage()));
    QVERIFY(sgbd->MultiUtilisateur());
    // Drops any box the start produced, since the tests compare the exact list of boxes.
    m_boite->effacer();
}

void tst_TfParamAppliMySQL::cleanup()
{
    // Dialogue() leaves the dataset open in edit mode. Cancel gives up what a test did not save
    // before the module goes away.
    if (m_module && m_module->tParamAppli.Active())
        m_module->tParamAppli.Cancel();
    // The module goes before the installation, whose folder and options it was started with. The
    // scripted box is removed after both, so a message raised during the teardown still lands in
    // it.
    m_module.reset();
    m_installation.reset();
    BoiteMessage::installer(nullptr);
    StockRegistre::definirCheminParDefaut({});
    varGlob().DefinirModeAdmin(false);
}

std::unique_ptr<TfParamAppli> tst_TfParamAppliMySQL::Dialogue()
{
    // The dialog works on the module's own dataset by reference, so it must be destroyed before
    // the module. The tests hold it in a local unique_ptr, which ends before cleanup() runs.
    DataSet& parametres = m_module->tParamAppli;
    parametres.Open();
    // Called between Open() and Edit(): the dataset has to be open for it, and Edit() then works
    // on the row it ensured.
    AssurerParametresPoste(parametres, varGlob());
    parametres.Edit();
    auto d = std::make_unique<TfParamAppli>(nullptr, parametres);
    d->show();
    // Typed as a user does: the binder takes only typed changes.
    for (const auto& [edit, texte] : {std::pair{d->editAdresseEmailReponse, "reply@example.org"},
                                      std::pair{d->edServeurSmtp, "smtp.example.org"},
                                      std::pair{d->edAdresseEmailCVL, "tracking@example.org"}}) {
        // setText() alone emits textChanged but not textEdited, hence the signal sent by hand. The
        // reply address matters most: enregistrement() shows that OK is refused when it is blank.
        edit->setText(QString::fromLatin1(texte));
        Q_EMIT edit->textEdited(edit->text());
    }
    return d;
}

void tst_TfParamAppliMySQL::testConnexion_data()
{
    QTest::addColumn<bool>("admin");
    QTest::addColumn<bool>("bonMotDePasse");
    QTest::newRow("accepted, user mode") << false << true;
    QTest::newRow("accepted, administrator") << true << true;
    QTest::newRow("refused") << false << false;
}

// The test takes the values as the page shows them, saved or not, in either mode.
void tst_TfParamAppliMySQL::testConnexion()
{
    QFETCH(bool, admin);
    QFETCH(bool, bonMotDePasse);
    // Set before the dialog is built, which reads the mode to decide what it shows.
    varGlob().DefinirModeAdmin(admin);
    auto d = Dialogue();
    // These values come from the email.ini written by Ini(), so the password has been unscrambled
    // on the way to the page.
    QCOMPARE(d->cbSelectTypeSGBD->currentText(), QStringLiteral("MYSQL"));
    QCOMPARE(d->edServeurSGBD->text(), m_mariaDB.Serveur());
    QCOMPARE(d->edPasswordSGBD->text(), m_mariaDB.MotDePasse());
    if (!bonMotDePasse)
        d->edPasswordSGBD->setText(QStringLiteral("not-the-password"));
    d->bpTestConnectSgbdClick();
    const QStringList textes = m_boite->textes();
    // QCOMPARE leaves the function when it fails, so first() below never meets an empty list.
    QCOMPARE(textes.size(), 1);
    // One comparison for both outcomes: with the good password the text must equal the success
    // message, with the wrong one it must differ.
    QCOMPARE(textes.first() == QStringLiteral("Connection base de donnée OK"), bonMotDePasse);
    if (!bonMotDePasse)
        QVERIFY2(textes.first().startsWith(QStringLiteral("The database server %1 refused the user \"%2\"")
                                               .arg(m_mariaDB.Serveur(), m_mariaDB.Utilisateur())),
                 qPrintable(textes.first()));
    QVERIFY(!textes.first().contains(QLatin1String("not-the-password")));
}

// Every lock and in-use counter of every user back to empty / 0, without administrator mode.
void tst_TfParamAppliMySQL::verificationIntegrite()
{
    // Two messages locked by bob and carol, with an open counter of 3. The current user is alice,
    // so a check that released just the user's own locks would leave these behind.
    for (int indice : {1, 2})
        sgbd->ExecuterRequete(
            QStringLiteral(
                "insert into Messages ([Indice Message],[Indice Dossier],[Message],[VerrouEditMsg],"
                "[VerrouSendMsg],[VerrouEditDest],[CompteurOpen]) values (%1,1,'M%1','bob','carol',"
                "'bob',3)")
                .arg(indice));
    sgbd->ExecuterRequete(
        QStringLiteral("update ParamsGenerauxAppli set VerrouListeRouge='bob', "
                       "VerrouDomExcl='carol', VerrouTachePopEmail='bob', CompteurSelectDsMsg=2"));
    // Without a row in this table the update above would touch nothing, and the final count of 0
    // would pass without proving anything.
    QVERIFY(LirePremiereValeur(*sgbd, QStringLiteral("select count(*) from ParamsGenerauxAppli")).toInt() >
            0);
    VerrousAppli verrous(*sgbd, m_module->sqlConnectionTachePrincipale, varGlob());
    CompteursAppli compteurs(*sgbd, m_module->sqlConnectionTachePrincipale, varGlob());
    // The globals point at local objects, so they are set back to nullptr right after the click.
    // No checking macro stands between, which means no early return can leave them dangling.
    verrousAppli = &verrous;
    compteursAppli = &compteurs;
    auto d = Dialogue();
    d->bpVerificationClick();
    verrousAppli = nullptr;
    compteursAppli = nullptr;
    QCOMPARE(m_boite->textes(), QStringList{QStringLiteral("End of verify")});
    QCOMPARE(m_boite->affichages().constFirst().genre, BoiteMessage::Genre::Information);
    // Counts the rows still locked. coalesce() makes NULL and the empty string both mean "free",
    // so either way of releasing a lock is accepted.
    QCOMPARE(LirePremiereValeur(
                 *sgbd, QStringLiteral("select count(*) from Messages where "
                                       "coalesce(VerrouEditMsg,'') <> '' or coalesce(VerrouSendMsg,'') "
                                       "<> '' or coalesce(VerrouEditDest,'') <> '' or CompteurOpen <> 0"))
                 .toInt(),
             0);
    QCOMPARE(LirePremiereValeur(
                 *sgbd, QStringLiteral("select count(*) from ParamsGenerauxAppli where "
                                       "coalesce(VerrouListeRouge,'') <> '' or coalesce(VerrouDomExcl,'') "
                                       "<> '' or coalesce(VerrouTachePopEmail,'') <> '' or "
                                       "CompteurSelectDsMsg <> 0"))
                 .toInt(),
             0);
}

void tst_TfParamAppliMySQL::enregistrement_data()
{
    // An empty serveur or motDePasse means "leave the field as loaded". type is the index in the
    // kind list, where 0 is MYSQL and 2 leaves no kind chosen; ecrit says whether email.ini must
    // change.
    QTest::addColumn<bool>("admin");
    QTest::addColumn<QString>("serveur");
    QTest::addColumn<QString>("motDePasse");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("ecrit");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("server changed") << true << "db2.example:3307"
                                    << "" << 0 << true
                                    << QStringList{QStringLiteral(
                                           "You should restart the software to apply the new parameters")};
    QTest::newRow("password only") << true << ""
                                   << "new-password" << 0 << true << QStringList();
    // OK still closes the dialog here, but the server typed into the page must not reach the file.
    QTest::newRow("not administrator") << false << "db2.example"
                                       << "" << 0 << false << QStringList();
    QTest::newRow("no kind chosen") << true << ""
                                    << "" << 2 << false
                                    << QStringList{
                                           QStringLiteral("Select the database type (MYSQL or SQL SERVER).")};
}

// Only an administrator's OK that passed the checks rewrites the section, never with an empty Type.
void tst_TfParamAppliMySQL::enregistrement()
{
    QFETCH(bool, admin);
    QFETCH(QString, serveur);
    QFETCH(QString, motDePasse);
    QFETCH(int, type);
    QFETCH(bool, ecrit);
    QFETCH(QStringList, messages);
    varGlob().DefinirModeAdmin(admin);
    const QByteArray avant = ContenuIni();
    auto d = Dialogue();
    // The restart notice is where OK writes the page.
    QCOMPARE(!d->grpBoxInfoBaseDeDonnee->isHidden(), admin);
    if (!serveur.isEmpty())
        d->edServeurSGBD->setText(serveur);
    if (!motDePasse.isEmpty())
        d->edPasswordSGBD->setText(motDePasse);
    d->cbSelectTypeSGBD->setCurrentIndex(type);

    // A refused OK writes nothing.
    d->editAdresseEmailReponse->clear();
    d->bpValidParametresClick();
    QCOMPARE(ContenuIni(), avant);
    m_boite->effacer();

    d->editAdresseEmailReponse->setText(QStringLiteral("reply@example.org"));
    d->bpValidParametresClick();
    QCOMPARE(m_boite->textes(), messages);
    // Without administrator mode OK is accepted although nothing is written. For "no kind chosen"
    // the result stays Rejected, which is also the value a dialog has before it is closed.
    QCOMPARE(d->result(), int(ecrit || !admin ? QDialog::Accepted : QDialog::Rejected));
    if (!ecrit) {
        QCOMPARE(ContenuIni(), avant);
        return;
    }
    // The restart notice must be of the Erreur kind. A row without a box, such as "password only",
    // puts Erreur in itself and so passes.
    QCOMPARE(m_boite->affichages().isEmpty() ? BoiteMessage::Genre::Erreur
                                             : m_boite->affichages().first().genre,
             BoiteMessage::Genre::Erreur);
    const SectionBaseDeDonnees section =
        SectionBaseDeDonnees::Lire(m_installation->chemin(QStringLiteral("application/email.ini")));
    QCOMPARE(section.type, QStringLiteral("MYSQL"));
    // A field the row left alone must come back with the value from Ini(), a changed one with the
    // new value: "server changed" expects db2.example:3307 and the old password.
    QCOMPARE(section.serveur, serveur.isEmpty() ? m_mariaDB.Serveur() : serveur);
    QCOMPARE(section.motDePasse, motDePasse.isEmpty() ? m_mariaDB.MotDePasse() : motDePasse);
    QCOMPARE(section.securite, QStringLiteral("WINDOWS"));
    QCOMPARE(section.utilisateur, m_mariaDB.Utilisateur());
    // Searched in the raw bytes, since reading through SectionBaseDeDonnees would give the
    // password back in clear and hide a plain-text save.
    QVERIFY(
        !ContenuIni().contains(motDePasse.isEmpty() ? m_mariaDB.MotDePasse().toUtf8() : motDePasse.toUtf8()));
    QCOMPARE(QFile(m_installation->chemin(QStringLiteral("application/email.ini"))).permissions() &
                 (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
}

void tst_TfParamAppliMySQL::ecrituresRefusees()
{
    // Without this mode OK would not write email.ini at all, and the first fault would never be
    // met.
    varGlob().DefinirModeAdmin(true);
    const QByteArray avant = ContenuIni();
    auto d = Dialogue();
    // cliquerOk sends a real mouse event, which needs the window on screen.
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    d->DBEdit6->setText(QStringLiteral("Typed Sender"));
    Q_EMIT d->DBEdit6->textEdited(d->DBEdit6->text());
    // A new password alone: written, and no restart asked.
    d->edPasswordSGBD->setText(QStringLiteral("another secret"));
    // Goes through the visible button rather than the handler. A failed QVERIFY in here leaves the
    // lambda, not the test.
    const auto cliquerOk = [&d] {
        BpRollover* ok = d->bpValidParametres->Bouton();
        QVERIFY(ok && ok->isVisible());
        QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
    };
    // Asks the base itself, not the dataset, whether the typed sender was stored: 0 before the
    // save, 1 after it.
    const auto enregistre = [] {
        return LirePremiereValeur(*sgbd, QStringLiteral("select count(*) from Parametres where Sender = "
                                                        "'Typed Sender'"))
            .toInt();
    };

    auto plein = std::make_unique<DossierPlein>(DossierPlein::Procede::LimiteTaille);
    QVERIFY2(plein->Erreur().isEmpty(), qPrintable(plein->Erreur()));
    QVERIFY(plein->Remplir());
    cliquerOk();
    // The limit is lifted as soon as the click has returned, so the checks and the database work
    // that follow run without it.
    plein.reset();
    const QString chemin = m_installation->chemin(QStringLiteral("application/email.ini"));
    QCOMPARE(m_boite->textes().size(), 1);
    QVERIFY2(m_boite->textes().constFirst().startsWith(
                 QStringLiteral("The database settings could not be saved: Cannot write the settings file ")),
             qPrintable(m_boite->textes().constFirst()));
    QVERIFY2(m_boite->textes().constFirst().contains(chemin), qPrintable(m_boite->textes().constFirst()));
    QVERIFY(d->isVisible());
    QCOMPARE(d->DBEdit6->text(), QStringLiteral("Typed Sender"));
    // The failed write must leave the old file whole, and the table row must not have been saved
    // either: after this OK neither store has changed.
    QCOMPARE(ContenuIni(), avant);
    QCOMPARE(enregistre(), 0);

    m_boite->effacer();
    // Applies to this connection's next transactions, not to the server, so the save meets the
    // refusal only if it goes through the same connection as sgbd.
    sgbd->ExecuterRequete(QStringLiteral("SET SESSION TRANSACTION READ ONLY"));
    // Gives the session its write right back even when a check below leaves the test early. On the
    // normal path the statement further down has already done so, and running it twice changes
    // nothing.
    const auto remettre =
        qScopeGuard([] { sgbd->ExecuterRequete(QStringLiteral("SET SESSION TRANSACTION READ WRITE")); });
    cliquerOk();
    QCOMPARE(m_boite->textes(),
             QStringList{QStringLiteral(
                 "The settings of this workstation could not be saved in the table \"Parametres\": the "
                 "database is read-only for this user.\nGive your user the right to write the database, then "
                 "try again.")});
    QVERIFY(d->isVisible());
    QCOMPARE(d->DBEdit6->text(), QStringLiteral("Typed Sender"));

    m_boite->effacer();
    sgbd->ExecuterRequete(QStringLiteral("SET SESSION TRANSACTION READ WRITE"));
    cliquerOk();
    // With both faults gone, the same open dialog saves without being retyped: no box, since a new
    // password alone asks for no restart, then one row in the table and the new password in the
    // file.
    QCOMPARE(m_boite->textes(), QStringList());
    QCOMPARE(d->result(), int(QDialog::Accepted));
    QCOMPARE(enregistre(), 1);
    QCOMPARE(SectionBaseDeDonnees::Lire(chemin).motDePasse, QStringLiteral("another secret"));
}

QTEST_MAIN(tst_TfParamAppliMySQL)
#include "tst_TfParamAppliMySQL.moc"
