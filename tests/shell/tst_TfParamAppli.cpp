// ctest-labels: gui
#include "campaigns/DemandesClient.h"
#include "core/BoiteMessageScriptee.h"
#include "core/StockRegistre.h"
#include "core/VarGlob.h"
#include "database/ParametresPoste.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "database/dataset/ChampDonnees.h"
#include "shell/BoiteMessageGui.h"
#include "shell/BpRollover.h"
#include "shell/EmplacementImage.h"
#include "shell/TfApplication.h"
#include "shell/TfParamAppli.h"
#include "shell/TfRechercheEditeur.h"
#include "shell/TfSelectProvider.h"
#include "support/ActionsFenetre.h"
#include "support/AttenteSurSignaux.h"
#include "support/CadreTest.h"
#include "support/InstallationTest.h"
#include "support/LectureSGBD.h"
#include "support/PiloteDialogue.h"
#include "support/ServeurFtpTest.h"
#include "support/ServeurScriptTest.h"
#include "support/ServicesDeTest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

class tst_TfParamAppli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void normalisationAdresses_data();
    void normalisationAdresses();
    void adressesViderEnregistrees();
    void refus_data();
    void refus();
    void entreeDansLeTexteMultiligne();
    void nombreRefuse_data();
    void nombreRefuse();
    // A bad number with real boxes: OK, Enter and the mailbox test each tell it in one box, though
    // the box takes the focus from the edit.
    void nombreRefuseUneFois_data();
    void nombreRefuseUneFois();
    // An FTP address that fits the field typed, but not once completed (scheme, final "/"): OK and
    // leaving the field each tell it once, naming the field and its limit; the text stays as typed
    // and the dialog stays open.
    void adresseTropLongue_data();
    void adresseTropLongue();
    // OK by the settings button while the database refuses the write (the connection made
    // query-only): one box naming the table, the dialog still open with what was typed; the fault
    // removed, OK saves the row.
    void ecritureRefuseeGardeLesReglages();
    // A logout while the dialog is open: after an OK the database refused, or once the user typed
    // without OK, what was typed is saved without a box and the dialog closes; a dialog left
    // untouched is cancelled.
    void finDeSessionApresOkRefuse_data();
    void finDeSessionApresOkRefuse();
    // A logout while the box of a refused OK is on screen: the box closes, and the typed settings
    // are saved when the database answers again, else kept in the recovery copy (no password in
    // it) that the next opening offers back.
    void finDeSessionSurBoiteDeRefus_data();
    void finDeSessionSurBoiteDeRefus();
    // The same end while the database still refuses: nothing is asked, the typed settings go to a
    // recovery copy (no password in it); the next opening of the dialog offers them, Enter puts
    // them back and OK saves them.
    void finDeSessionRefuseeOffreLesReglages();
    void typesDeCompte_data();
    void typesDeCompte();
    void portExistantGarde();
    void demande11_data();
    void demande11();
    void fournisseur_data();
    void fournisseur();
    void fournisseurRecreeAChaqueAffichage();
    void rechercheEditeur();
    void pageBaseDeDonneeSQLite_data();
    void pageBaseDeDonneeSQLite();
    void testBoite_data();
    void testBoite();
    void testFtpsParLeBouton();
    void testFtpFichierSupprimeAvantLaBoite_data();
    void testFtpFichierSupprimeAvantLaBoite();
    void capturesEcran();

private:
    // The settings row of this workstation in edit, as the settings button leaves it.
    void EditerLigne();
    // A dialog shown on the row; the test cancels it.
    std::unique_ptr<TfParamAppli> Dialogue(TfParamAppli::Options options = {});
    // The same, filled acceptably and active, with the program's real boxes, whose texts go to
    // `vues`.
    void OuvrirAvecBoitesReelles(std::unique_ptr<TfParamAppli>& d, QStringList& vues);
    // Fills the fields the checks need with acceptable values.
    static void RemplirValide(TfParamAppli& d);
    // Typed as a user does (the binder takes only typed changes).
    static void Saisir(QLineEdit* edit, const QString& texte);
    // A page shown as the user shows it: a click on its tab.
    static void MontrerPage(TfParamAppli& d, QWidget* page);
    // An image button pressed as the user presses it: the picture shown over its control.
    static void Cliquer(EmplacementImage* controle);
    // The dialog as the screen shows it, saved for a look.
    static void Capturer(QWidget& d, const QString& nom);
    // Returns once what the window's thread had queued (a refusal's leftovers) has run.
    static void AttendreFile(QObject* objet);
    ChampDonnees& Champ(const QString& nom) { return m_module->tParamAppli.FieldByName(nom); }
    int NombreDemandes11();
    // The main window's settings button showing the dialog, `action` run on it; true when it closed
    // with OK. `auSignal` runs just before demand 11 is posted.
    bool ParLeBouton(const std::function<void(TfParamAppli&)>& action,
                     const std::function<void()>& auSignal = {});
    // The next opening by the button offers a recovery copy: Enter takes its default, Yes, `lire`
    // sees what was put back, then OK; `ok` is true when OK closed the dialog.
    void RouvrirSurOffre(QuestionVue& offre, bool& ok, const std::function<void(TfParamAppli&)>& lire,
                         const std::function<void(QMessageBox&)>& avant = {});

    std::unique_ptr<Installation> m_installation;
    std::unique_ptr<TdmProg> m_module;
    BoiteMessageScriptee* m_boite = nullptr;
    QTemporaryDir m_registre;
};

void tst_TfParamAppli::init()
{
    StockRegistre::definirCheminParDefaut(m_registre.filePath(QStringLiteral("registre.json")));
    auto boite = std::make_unique<BoiteMessageScriptee>();
    m_boite = boite.get();
    BoiteMessage::installer(std::move(boite));
    VarGlob::Installer(std::make_unique<VarGlob>());
    varGlob().NomUtilisateur = QStringLiteral("alice");
    m_installation = std::make_unique<Installation>();
    m_module = std::make_unique<TdmProg>(nullptr, m_installation->options());
    QVERIFY2(m_module->Demarre(), qPrintable(m_module->ErreurDemarrage()));
}

void tst_TfParamAppli::cleanup()
{
    if (m_module && m_module->tParamAppli.Active())
        m_module->tParamAppli.Cancel();
    m_module.reset();
    m_installation.reset();
    BoiteMessage::installer(nullptr);
    StockRegistre::definirCheminParDefaut({});
    QCOMPARE(fParamAppli, nullptr);
    QCOMPARE(fSelectProvider, nullptr);
}

void tst_TfParamAppli::EditerLigne()
{
    DataSet& parametres = m_module->tParamAppli;
    if (!parametres.Active())
        parametres.Open();
    AssurerParametresPoste(parametres, varGlob());
    parametres.Edit();
}

std::unique_ptr<TfParamAppli> tst_TfParamAppli::Dialogue(TfParamAppli::Options options)
{
    EditerLigne();
    auto d = std::make_unique<TfParamAppli>(nullptr, m_module->tParamAppli, std::move(options));
    d->show();
    return d;
}

void tst_TfParamAppli::Saisir(QLineEdit* edit, const QString& texte)
{
    edit->setText(texte);
    Q_EMIT edit->textEdited(texte);
}

void tst_TfParamAppli::MontrerPage(TfParamAppli& d, QWidget* page)
{
    CliquerOnglet(*d.pageControl, d.pageControl->indexOf(page));
    QCOMPARE(d.pageControl->currentWidget(), page);
}

void tst_TfParamAppli::Cliquer(EmplacementImage* controle)
{
    BpRollover* bouton = controle->Bouton();
    QVERIFY2(bouton && bouton->isVisible(), qPrintable(controle->objectName()));
    QTest::mouseClick(bouton, Qt::LeftButton, {}, bouton->rect().center());
}

void tst_TfParamAppli::Capturer(QWidget& d, const QString& nom)
{
    const QString dossier =
        qEnvironmentVariable("EMAIL_CAPTURES_DIR", QStringLiteral(EMAIL_BINARY_DIR "/screenshots"));
    QDir().mkpath(dossier);
    QVERIFY(d.grab().save(dossier + QStringLiteral("/settings-") + nom + QStringLiteral(".png")));
}

void tst_TfParamAppli::AttendreFile(QObject* objet)
{
    bool passe = false;
    QMetaObject::invokeMethod(
        objet, [&passe] { passe = true; }, Qt::QueuedConnection);
    QTRY_VERIFY(passe);
}

void tst_TfParamAppli::RemplirValide(TfParamAppli& d)
{
    Saisir(d.editAdresseEmailReponse, QStringLiteral("reply@example.org"));
    Saisir(d.edServeurSmtp, QStringLiteral("smtp.example.org"));
    Saisir(d.edAdresseEmailCVL, QStringLiteral("tracking@example.org"));
}

int tst_TfParamAppli::NombreDemandes11()
{
    return LirePremiereValeur(*sgbd, QStringLiteral("select count(*) from DmdInterProcess where Dmd = 11 and "
                                                    "Destination = 1"))
        .toInt();
}

void tst_TfParamAppli::normalisationAdresses_data()
{
    QTest::addColumn<QString>("ftp");
    QTest::addColumn<QString>("web");
    QTest::addColumn<QString>("desabonnement");
    QTest::addColumn<QString>("ftpAttendu");
    QTest::addColumn<QString>("webAttendu");
    QTest::addColumn<QString>("desabonnementAttendu");
    QTest::newRow("empty") << ""
                           << ""
                           << ""
                           << "ftp://"
                           << "http://"
                           << "http://";
    QTest::newRow("bare hosts") << "ftp.example.org/www"
                                << "www.example.org"
                                << "www.example.org/remove"
                                << "ftp://ftp.example.org/www/"
                                << "http://www.example.org/"
                                << "http://www.example.org/remove";
    QTest::newRow("schemes kept") << " ftps://h/ "
                                  << "https://w.example.org/x"
                                  << "https://w.example.org/r/"
                                  << "ftps://h/"
                                  << "https://w.example.org/x/"
                                  << "https://w.example.org/r/";
}

// Leaving each address edit puts its text in normal form; the unsubscribe page gets no final "/".
void tst_TfParamAppli::normalisationAdresses()
{
    QFETCH(QString, ftp);
    QFETCH(QString, web);
    QFETCH(QString, desabonnement);
    auto d = Dialogue();
    d->pageControl->setCurrentWidget(d->tabMessage);
    d->edURLDesabonnement->setFocus();
    Saisir(d->edURLDesabonnement, desabonnement);
    d->edURLDesabonnementExit();
    Saisir(d->edURLFTP, ftp);
    d->edURLFTPExit();
    Saisir(d->edUrlVisuMailWeb, web);
    d->edUrlVisuMailWebExit();
    QTEST(d->edURLFTP->text(), "ftpAttendu");
    QTEST(d->edUrlVisuMailWeb->text(), "webAttendu");
    QTEST(d->edURLDesabonnement->text(), "desabonnementAttendu");
}

// OK with empty FTP and web addresses stores "ftp://" and "http://" in the row.
void tst_TfParamAppli::adressesViderEnregistrees()
{
    QVERIFY(ParLeBouton([](TfParamAppli& d) {
        RemplirValide(d);
        Saisir(d.edURLFTP, {});
        Saisir(d.edUrlVisuMailWeb, {});
        Cliquer(d.bpValidParametres);
    }));
    QCOMPARE(m_boite->textes(), QStringList());
    // The main window closed its datasets when it went.
    m_module->tParamAppli.Open();
    AssurerParametresPoste(m_module->tParamAppli, varGlob());
    QCOMPARE(Champ(QStringLiteral("URLFtp")).AsString(), QStringLiteral("ftp://"));
    QCOMPARE(Champ(QStringLiteral("URLWeb")).AsString(), QStringLiteral("http://"));
    QCOMPARE(Champ(QStringLiteral("Reply Email")).AsString(), QStringLiteral("reply@example.org"));
    QCOMPARE(Champ(QStringLiteral("Smtp")).AsString(), QStringLiteral("smtp.example.org"));
    // The ports the button completes.
    QCOMPARE(Champ(QStringLiteral("PortSmtp")).AsInteger(), 25);
    QCOMPARE(Champ(QStringLiteral("PortFtp")).AsInteger(), 21);
}

bool tst_TfParamAppli::ParLeBouton(const std::function<void(TfParamAppli&)>& action,
                                   const std::function<void()>& auSignal)
{
    auto services = std::make_unique<ServicesDeTest>();
    TfApplication* fenetre = nullptr;
    bool ok = false;
    services->afficherParametres = [&] {
        ok = TfParamAppli::Afficher(fenetre);
        return ok;
    };
    services->signalerParametresModifies = [&] {
        if (auSignal)
            auSignal();
        SignalerParametresModifies();
    };
    TfApplication application(std::move(services));
    InscrirePagesVides(application);
    fenetre = &application;
    application.show();
    if (!application.Demarree())
        return false;
    // The start-up's last steps write to the database from the event loop: a case that makes the
    // database refuse writes must not catch one of them.
    AttenteSurSignaux demarrage([&application] { return application.DemarrageTermine(); });
    if (!demarrage.Sur(&application, &TfApplication::demarrageTermine).Attendre(60000))
        return false;
    bool expire = false;
    QuandDialogue<TfParamAppli>(
        [action](TfParamAppli& d) {
            action(d);
            // A refused OK must fail the test, not hang it.
            if (d.isVisible())
                d.reject();
        },
        &expire);
    Cliquer(ControleCadre<EmplacementImage>(application, "bpParametres"));
    return ok && !expire;
}

void tst_TfParamAppli::RouvrirSurOffre(QuestionVue& offre, bool& ok,
                                       const std::function<void(TfParamAppli&)>& lire,
                                       const std::function<void(QMessageBox&)>& avant)
{
    EntreeSurQuestion(&offre, {}, avant);
    ok = ParLeBouton([&](TfParamAppli& d) {
        QTRY_VERIFY(!offre.texte.isEmpty() || offre.expire);
        QTRY_VERIFY(!QApplication::activeModalWidget() || QApplication::activeModalWidget() == &d);
        lire(d);
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        Cliquer(d.bpValidParametres);
    });
    QVERIFY(!offre.expire);
    QCOMPARE(offre.defaut, QStringLiteral("Yes"));
    QVERIFY2(offre.texte.startsWith(QStringLiteral("Settings typed in this dialog (")),
             qPrintable(offre.texte));
}

void tst_TfParamAppli::refus_data()
{
    QTest::addColumn<QString>("reponse");
    QTest::addColumn<QString>("smtp");
    QTest::addColumn<QString>("suivi");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("focus");
    QTest::newRow("reply empty before SMTP") << " "
                                             << ""
                                             << ""
                                             << "Email sender address required"
                                             << "tabEnvoi"
                                             << "editAdresseEmailReponse";
    QTest::newRow("reply malformed") << "reply.example.org"
                                     << ""
                                     << ""
                                     << "Email sender address not valid"
                                     << "tabEnvoi"
                                     << "editAdresseEmailReponse";
    QTest::newRow("SMTP empty") << "reply@example.org"
                                << " "
                                << ""
                                << "You should enter a Stmp server adresse"
                                << "tabEnvoi"
                                << "edServeurSmtp";
    QTest::newRow("tracking empty") << "reply@example.org"
                                    << "smtp.example.org"
                                    << ""
                                    << "Address Email empty"
                                    << "tabReception"
                                    << "edAdresseEmailCVL";
    QTest::newRow("tracking malformed") << "reply@example.org"
                                        << "smtp.example.org"
                                        << "tracking@"
                                        << "Address Email not valid"
                                        << "tabReception"
                                        << "edAdresseEmailCVL";
    QTest::newRow("tracking same as reply")
        << " reply@example.org"
        << "smtp.example.org"
        << "reply@example.org "
        << "Email sender address should be different from Email account for Corvanel"
        << "tabEnvoi"
        << "editAdresseEmailReponse";
    QTest::newRow("differs by case only") << "reply@example.org"
                                          << "smtp.example.org"
                                          << "Reply@example.org"
                                          << ""
                                          << ""
                                          << "";
}

// Each refusal shows its one message, shows its page and leaves the dialog open; the tracking
// read period of 0 is 10 as soon as OK is pressed, refused or not.
void tst_TfParamAppli::refus()
{
    QFETCH(QString, reponse);
    QFETCH(QString, smtp);
    QFETCH(QString, suivi);
    QFETCH(QString, message);
    QFETCH(QString, page);
    QFETCH(QString, focus);
    auto d = Dialogue();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    d->activateWindow();
    MontrerPage(*d, d->tabEnvoi);
    Taper(d->editAdresseEmailReponse, reponse);
    Taper(d->edServeurSmtp, smtp);
    MontrerPage(*d, d->tabReception);
    Taper(d->edAdresseEmailCVL, suivi);
    Taper(d->DBEdit19, QStringLiteral("0"));
    MontrerPage(*d, d->tabMessage);
    Cliquer(d->bpValidParametres);
    QCOMPARE(Champ(QStringLiteral("Periode Pop Email")).AsInteger(), 10);
    QCOMPARE(d->DBEdit19->text(), QStringLiteral("10"));
    if (message.isEmpty()) {
        QCOMPARE(m_boite->textes(), QStringList());
        QCOMPARE(d->result(), int(QDialog::Accepted));
        return;
    }
    QCOMPARE(m_boite->textes(), QStringList{message});
    QCOMPARE(m_boite->affichages().constFirst().genre, BoiteMessage::Genre::Information);
    QVERIFY(d->isVisible());
    QCOMPARE(d->pageControl->currentWidget()->objectName(), page);
    QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), focus);
    Capturer(*d, QStringLiteral("refused-") + QString::fromLatin1(QTest::currentDataTag())
                                                  .toLower()
                                                  .replace(QRegularExpression("[^a-z]+"), "-"));
}

void tst_TfParamAppli::nombreRefuse_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("autre");
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("colonne");
    QTest::newRow("letters in the interval") << "tabEnvoi"
                                             << "DBEdit14"
                                             << "edServeurSmtp"
                                             << "abc"
                                             << "\"Interval\" on the Send tab: 'abc' is not a whole number."
                                             << "Wait Session";
    QTest::newRow("SMTP port above 65535")
        << "tabEnvoi"
        << "DBEdit3"
        << "DBEdit13"
        << "70000"
        << "\"Stmp server port\" on the Send tab: 70000 is not a port number: a port is from 1 to 65535."
        << "PortSmtp";
    QTest::newRow("mailbox port 0")
        << "tabReception"
        << "edPortPort"
        << "edServeurPop"
        << "0"
        << "\"Port\" on the Email account tab: 0 is not a port number: a port is from 1 to 65535."
        << "PortPop";
    QTest::newRow("letters in the read period")
        << "tabReception"
        << "DBEdit19"
        << "edServeurPop"
        << "ten"
        << "\"Tracking read period\" on the Email account tab: 'ten' is not a whole number."
        << "Periode Pop Email";
    QTest::newRow("FTP port with letters")
        << "tabWebMail"
        << "edPortFTP"
        << "edUserFTP"
        << "21a"
        << "\"Port FTP\" on the Online message tab: '21a' is not a whole number."
        << "PortFtp";
}

// A bad number typed, then another field clicked: one message naming the field and its tab, the
// focus back on the field with its text kept. The mailbox test and OK refuse it the same way from
// another tab, and the row keeps its value.
void tst_TfParamAppli::nombreRefuse()
{
    QFETCH(QString, page);
    QFETCH(QString, edit);
    QFETCH(QString, autre);
    QFETCH(QString, texte);
    QFETCH(QString, message);
    QFETCH(QString, colonne);
    auto d = Dialogue();
    RemplirValide(*d);
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    d->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(d.get()));
    auto* onglet = d->findChild<QWidget*>(page);
    auto* champ = d->findChild<QLineEdit*>(edit);
    auto* suivant = d->findChild<QLineEdit*>(autre);
    QVERIFY(onglet && champ && suivant);
    const QVariant avant = Champ(colonne).Value();
    MontrerPage(*d, onglet);
    Taper(champ, texte);
    QTest::mouseClick(suivant, Qt::LeftButton);
    QTRY_COMPARE(m_boite->textes(), QStringList{message});
    QCOMPARE(m_boite->affichages().constFirst().genre, BoiteMessage::Genre::Information);
    QCOMPARE(QApplication::focusWidget(), champ);
    QCOMPARE(champ->text(), texte);
    QCOMPARE(champ->selectedText(), texte);
    Capturer(*d, QStringLiteral("number-") + QString::fromLatin1(QTest::currentDataTag())
                                                 .toLower()
                                                 .replace(QRegularExpression("[^a-z0-9]+"), "-"));

    for (EmplacementImage* bouton : {d->bpTestPop, d->bpValidParametres}) {
        m_boite->effacer();
        MontrerPage(*d, bouton == d->bpTestPop ? d->tabReception : d->tabMessage);
        Cliquer(bouton);
        QCOMPARE(m_boite->textes(), QStringList{message});
        QCOMPARE(d->pageControl->currentWidget(), onglet);
        QCOMPARE(QApplication::focusWidget(), champ);
        QCOMPARE(champ->text(), texte);
        QVERIFY(d->isVisible());
    }
    QCOMPARE(Champ(colonne).Value(), avant);

    // Corrected, it is taken.
    m_boite->effacer();
    Taper(champ, QStringLiteral("25"));
    Cliquer(d->bpValidParametres);
    QCOMPARE(m_boite->textes(), QStringList());
    QCOMPARE(d->result(), int(QDialog::Accepted));
    QCOMPARE(Champ(colonne).AsInteger(), 25);
}

namespace {

// Real boxes, each text noted when it is asked for, before the box shows.
class BoiteNotee : public BoiteMessageGui
{
public:
    explicit BoiteNotee(QStringList* textes) : m_textes(textes) {}
    Bouton afficher(Genre genre, const QString& titre, const QString& texte, int boutons,
                    Bouton parDefaut) override
    {
        m_textes->append(texte);
        return BoiteMessageGui::afficher(genre, titre, texte, boutons, parDefaut);
    }

private:
    QStringList* m_textes;
};

} // namespace

void tst_TfParamAppli::OuvrirAvecBoitesReelles(std::unique_ptr<TfParamAppli>& d, QStringList& vues)
{
    BoiteMessage::installer(std::make_unique<BoiteNotee>(&vues));
    m_boite = nullptr;
    d = Dialogue();
    RemplirValide(*d);
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    d->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(d.get()));
}

void tst_TfParamAppli::nombreRefuseUneFois_data()
{
    QTest::addColumn<QString>("geste");
    QTest::newRow("OK button") << "ok";
    QTest::newRow("Enter key") << "enter";
    QTest::newRow("mailbox Test button") << "test";
}

// Answers every real box with its OK button as soon as it is the active modal window, the first
// one saved as a picture, while the object lives.
class RepondeurBoites
{
public:
    explicit RepondeurBoites(const QString& capture)
    {
        m_minuterie.setInterval(5);
        QObject::connect(&m_minuterie, &QTimer::timeout, [this, capture] {
            auto* boite = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!boite || !boite->isVisible())
                return;
            if (m_vues++ == 0)
                CapturerFenetre(*boite, capture);
            if (QAbstractButton* ok = boite->button(QMessageBox::Ok))
                QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
        });
        m_minuterie.start();
    }

private:
    QTimer m_minuterie;
    int m_vues = 0;
};

void tst_TfParamAppli::nombreRefuseUneFois()
{
    QFETCH(QString, geste);
    QStringList vues;
    std::unique_ptr<TfParamAppli> d;
    OuvrirAvecBoitesReelles(d, vues);
    if (QTest::currentTestFailed())
        return;
    MontrerPage(*d, d->tabReception);
    Taper(d->DBEdit19, QStringLiteral("ten"));
    auto repondeur = std::make_unique<RepondeurBoites>(QStringLiteral("number-box-once"));
    if (geste == QLatin1String("ok"))
        Cliquer(d->bpValidParametres);
    else if (geste == QLatin1String("enter"))
        QTest::keyClick(d->DBEdit19, Qt::Key_Return);
    else
        Cliquer(d->bpTestPop);
    AttendreFile(d.get());
    repondeur.reset();
    const QString message =
        QStringLiteral("\"Tracking read period\" on the Email account tab: 'ten' is not a whole number.");
    QCOMPARE(vues, QStringList{message});
    QVERIFY(d->isVisible());
    QCOMPARE(d->pageControl->currentWidget(), d->tabReception);
    QCOMPARE(d->DBEdit19->text(), QStringLiteral("ten"));
}

void tst_TfParamAppli::adresseTropLongue_data()
{
    QTest::addColumn<QString>("geste");
    QTest::newRow("OK button") << "ok";
    QTest::newRow("next field") << "leave";
}

void tst_TfParamAppli::adresseTropLongue()
{
    QFETCH(QString, geste);
    QStringList vues;
    std::unique_ptr<TfParamAppli> d;
    OuvrirAvecBoitesReelles(d, vues);
    if (QTest::currentTestFailed())
        return;
    MontrerPage(*d, d->tabWebMail);
    const int limite = d->edURLFTP->maxLength();
    QCOMPARE(limite, 255);
    const QString tape = QString(limite - 2, u'a');
    Taper(d->edURLFTP, tape);
    QCOMPARE(d->edURLFTP->text(), tape);
    auto repondeur = std::make_unique<RepondeurBoites>(QStringLiteral("settings-address-too-long-box"));
    if (geste == QLatin1String("ok"))
        Cliquer(d->bpValidParametres);
    else
        QTest::mouseClick(d->edUserFTP, Qt::LeftButton, {}, QPoint(5, 5));
    AttendreFile(d.get());
    repondeur.reset();
    QCOMPARE(vues.size(), 1);
    QVERIFY2(vues.first().startsWith(QStringLiteral("The address in \"FTP server and folder\" is too long")),
             qPrintable(vues.first()));
    QVERIFY2(vues.first().contains(QStringLiteral("takes %1 characters, and the field holds %2 at most")
                                       .arg(limite + 5)
                                       .arg(limite)),
             qPrintable(vues.first()));
    QVERIFY(d->isVisible());
    QCOMPARE(d->pageControl->currentWidget(), d->tabWebMail);
    QCOMPARE(d->edURLFTP->text(), tape);
}

void tst_TfParamAppli::ecritureRefuseeGardeLesReglages()
{
    const auto remettre = qScopeGuard([] { sgbd->ExecuterRequete(QStringLiteral("PRAGMA query_only = 0")); });
    QStringList vues;
    BoiteMessage::installer(std::make_unique<BoiteNotee>(&vues));
    m_boite = nullptr;
    const RepondeurBoites repondeur(QStringLiteral("write-refused-box"));
    bool ouvert = false;
    QStringList boites;
    QString texte;
    bool rendu = false;
    bool ferme = false;
    const bool ok = ParLeBouton([&](TfParamAppli& d) {
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        RemplirValide(d);
        MontrerPage(d, d.tabEnvoi);
        Taper(d.DBEdit6, QStringLiteral("Typed Sender"));
        sgbd->ExecuterRequete(QStringLiteral("PRAGMA query_only = 1"));
        Cliquer(d.bpValidParametres);
        ouvert = d.isVisible();
        boites = vues;
        texte = d.DBEdit6->text();
        rendu = d.focusWidget() == d.DBEdit6;
        Capturer(d, QStringLiteral("write-refused"));
        sgbd->ExecuterRequete(QStringLiteral("PRAGMA query_only = 0"));
        vues.clear();
        Cliquer(d.bpValidParametres);
        ferme = !d.isVisible();
    });
    QVERIFY(ouvert);
    QCOMPARE(boites,
             QStringList{QStringLiteral(
                 "The settings of this workstation could not be saved in the table \"Parametres\": the "
                 "database is read-only for this user.\nGive your user the right to write the "
                 "database, then try again.")});
    QCOMPARE(texte, QStringLiteral("Typed Sender"));
    QVERIFY(rendu);
    QVERIFY(ferme);
    QVERIFY(ok);
    QCOMPARE(vues, QStringList());
    QCOMPARE(
        LirePremiereValeur(*sgbd, QStringLiteral("select count(*) from Parametres where Sender = "
                                                 "'Typed Sender' and [Reply Email] = 'reply@example.org'"))
            .toInt(),
        1);
}

void tst_TfParamAppli::finDeSessionApresOkRefuse_data()
{
    QTest::addColumn<bool>("okRefuse");
    QTest::addColumn<bool>("tape");
    QTest::newRow("after a refused OK: saved") << true << true;
    QTest::newRow("typed without OK: saved") << false << true;
    QTest::newRow("nothing typed: cancelled") << false << false;
}

void tst_TfParamAppli::finDeSessionApresOkRefuse()
{
    QFETCH(bool, okRefuse);
    QFETCH(bool, tape);
    const auto remettre = qScopeGuard([] { sgbd->ExecuterRequete(QStringLiteral("PRAGMA query_only = 0")); });
    QStringList vues;
    BoiteMessage::installer(std::make_unique<BoiteNotee>(&vues));
    m_boite = nullptr;
    const RepondeurBoites repondeur(QStringLiteral("session-end-box"));
    QStringList boitesAvantFin;
    bool fermeParLaFin = false;
    const bool ok = ParLeBouton([&](TfParamAppli& d) {
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        RemplirValide(d);
        MontrerPage(d, d.tabEnvoi);
        if (tape) {
            Taper(d.edServeurSmtp, QStringLiteral("smtp.typed.example"));
            Taper(d.DBEdit10, QStringLiteral("typed-login"));
        }
        if (okRefuse) {
            sgbd->ExecuterRequete(QStringLiteral("PRAGMA query_only = 1"));
            Cliquer(d.bpValidParametres);
            QVERIFY(d.isVisible());
            // The fault gone meanwhile; the user types on, then the session ends (SIGTERM).
            sgbd->ExecuterRequete(QStringLiteral("PRAGMA query_only = 0"));
            d.DBEdit10->setFocus();
            d.DBEdit10->end(false);
            QTest::keyClicks(d.DBEdit10, QStringLiteral("-more"));
        }
        boitesAvantFin = vues;
        vues.clear();
        auto* fenetre = qobject_cast<TfApplication*>(d.parentWidget());
        QVERIFY(fenetre);
        fenetre->TerminerSession();
        fermeParLaFin = !d.isVisible();
    });
    QCOMPARE(boitesAvantFin.size(), okRefuse ? 1 : 0);
    // The end shows nothing.
    QCOMPARE(vues, QStringList());
    QCOMPARE(fermeParLaFin, tape);
    QCOMPARE(ok, tape);
    QCOMPARE(LirePremiereValeur(*sgbd, QStringLiteral("select count(*) from Parametres where Smtp = "
                                                      "'smtp.typed.example' and [Utilisateur Smtp] = "
                                                      "'typed-login%1'")
                                           .arg(okRefuse ? QStringLiteral("-more") : QString()))
                 .toInt(),
             tape ? 1 : 0);
    // Untouched, the row keeps what it held: the values set without typing are not saved either.
    if (!tape)
        QCOMPARE(LirePremiereValeur(*sgbd, QStringLiteral("select count(*) from Parametres where "
                                                          "[Reply Email] = 'reply@example.org'"))
                     .toInt(),
                 0);
}

// The user's data folder, a fresh one for the test; the database is writable again at the end.
class DonneesUtilisateur
{
public:
    DonneesUtilisateur() : m_maison(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dossier.path()));
    }
    ~DonneesUtilisateur()
    {
        sgbd->ExecuterRequete(QStringLiteral("PRAGMA query_only = 0"));
        if (m_maison.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", m_maison);
    }
    // The settings' recovery copies kept there.
    QStringList Copies() const
    {
        return QDir(Chemin({})).entryList({QStringLiteral("*.settings.json")}, QDir::Files);
    }
    QString Chemin(const QString& copie) const
    {
        return m_dossier.filePath(QStringLiteral("email/recovery/") + copie);
    }

private:
    QTemporaryDir m_dossier;
    QByteArray m_maison;
};

void tst_TfParamAppli::finDeSessionSurBoiteDeRefus_data()
{
    QTest::addColumn<bool>("refuseEncore");
    QTest::newRow("the database answers again: saved") << false;
    QTest::newRow("the database still refuses: copy offered") << true;
}

void tst_TfParamAppli::finDeSessionSurBoiteDeRefus()
{
    QFETCH(bool, refuseEncore);
    const DonneesUtilisateur donnees;
    QStringList vues;
    BoiteMessage::installer(std::make_unique<BoiteNotee>(&vues));
    m_boite = nullptr;
    QString boiteOuverte;
    QStringList vuesDialogue;
    bool fermeParLaFin = false;
    const bool ok = ParLeBouton([&](TfParamAppli& d) {
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        RemplirValide(d);
        MontrerPage(d, d.tabEnvoi);
        Taper(d.DBEdit6, QStringLiteral("Typed Sender"));
        Taper(d.edServeurSmtp, QStringLiteral("smtp.box.example"));
        Taper(d.DBEdit3, QStringLiteral("2525"));
        Taper(d.DBEdit11, QStringLiteral("secret-word"));
        auto* fenetre = qobject_cast<TfApplication*>(d.parentWidget());
        QVERIFY(fenetre);
        // The session ends (SIGTERM) from inside the refusal box's own loop, once it shows.
        QTimer guet;
        guet.setInterval(5);
        QObject::connect(&guet, &QTimer::timeout, [&] {
            auto* boite = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!boite || !boite->isVisible())
                return;
            guet.stop();
            boiteOuverte = boite->text();
            if (!refuseEncore)
                sgbd->ExecuterRequete(QStringLiteral("PRAGMA query_only = 0"));
            fenetre->TerminerSession();
        });
        guet.start();
        sgbd->ExecuterRequete(QStringLiteral("PRAGMA query_only = 1"));
        Cliquer(d.bpValidParametres);
        AttendreFile(&d);
        fermeParLaFin = !d.isVisible();
        vuesDialogue = vues;
    });
    QVERIFY2(boiteOuverte.startsWith(QStringLiteral("The settings of this workstation could not be saved in "
                                                    "the table \"Parametres\"")),
             qPrintable(boiteOuverte));
    // Only the refusal was shown: the end asks nothing in the dialog.
    QCOMPARE(vuesDialogue, QStringList{boiteOuverte});
    QCOMPARE(fermeParLaFin, !refuseEncore);
    QCOMPARE(ok, !refuseEncore);
    sgbd->ExecuterRequete(QStringLiteral("PRAGMA query_only = 0"));
    const QString enregistres =
        QStringLiteral("select count(*) from Parametres where Sender = 'Typed Sender' "
                       "and Smtp = 'smtp.box.example' and PortSmtp = 2525");
    QCOMPARE(LirePremiereValeur(*sgbd, enregistres).toInt(), refuseEncore ? 0 : 1);
    const QStringList copies = donnees.Copies();
    if (!refuseEncore) {
        QCOMPARE(copies, QStringList());
        return;
    }
    QCOMPARE(copies.size(), 1);
    QFile copie(donnees.Chemin(copies.first()));
    QVERIFY(copie.open(QIODevice::ReadOnly));
    const QByteArray contenu = copie.readAll();
    copie.close();
    QVERIFY(contenu.contains("Typed Sender"));
    QVERIFY(contenu.contains("smtp.box.example"));
    QVERIFY(contenu.contains("2525"));
    QVERIFY(!contenu.contains("secret-word"));
    QCOMPARE(copie.permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                     QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::Permissions());

    // The next opening offers them back; Enter (Yes) puts them in the edits and OK saves them.
    vues.clear();
    QuestionVue offre;
    QStringList remis;
    bool okEnsuite = false;
    RouvrirSurOffre(offre, okEnsuite, [&remis](TfParamAppli& d) {
        remis =
            QStringList{d.DBEdit6->text(), d.edServeurSmtp->text(), d.DBEdit3->text(), d.DBEdit11->text()};
    });
    if (QTest::currentTestFailed())
        return;
    // The password was never written: it is typed again, not put back.
    QCOMPARE(remis, (QStringList{QStringLiteral("Typed Sender"), QStringLiteral("smtp.box.example"),
                                 QStringLiteral("2525"), QString()}));
    QVERIFY(okEnsuite);
    QCOMPARE(LirePremiereValeur(*sgbd, enregistres).toInt(), 1);
    QVERIFY(donnees.Copies().isEmpty());
}

void tst_TfParamAppli::finDeSessionRefuseeOffreLesReglages()
{
    const DonneesUtilisateur donnees;
    QStringList vues;
    BoiteMessage::installer(std::make_unique<BoiteNotee>(&vues));
    m_boite = nullptr;
    QStringList vuesALaFin{QStringLiteral("(none)")};
    {
        const RepondeurBoites repondeur(QStringLiteral("session-end-refused-box"));
        ParLeBouton([&](TfParamAppli& d) {
            d.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&d));
            RemplirValide(d);
            MontrerPage(d, d.tabEnvoi);
            Taper(d.edServeurSmtp, QStringLiteral("smtp.kept.example"));
            Taper(d.DBEdit11, QStringLiteral("secret-word"));
            sgbd->ExecuterRequete(QStringLiteral("PRAGMA query_only = 1"));
            Cliquer(d.bpValidParametres);
            QVERIFY(d.isVisible());
            vues.clear();
            auto* fenetre = qobject_cast<TfApplication*>(d.parentWidget());
            QVERIFY(fenetre);
            fenetre->TerminerSession();
            vuesALaFin = vues;
        });
    }
    QCOMPARE(vuesALaFin, QStringList());
    const QStringList copies = donnees.Copies();
    QCOMPARE(copies.size(), 1);
    QFile copie(donnees.Chemin(copies.first()));
    QVERIFY(copie.open(QIODevice::ReadOnly));
    const QByteArray contenu = copie.readAll();
    copie.close();
    QVERIFY(contenu.contains("smtp.kept.example"));
    QVERIFY(!contenu.contains("secret-word"));
    QCOMPARE(copie.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());

    // The next opening: the offer, Enter (Yes) puts the settings back, OK saves them.
    sgbd->ExecuterRequete(QStringLiteral("PRAGMA query_only = 0"));
    QuestionVue offre;
    QString serveur;
    bool ok = false;
    // What the checks need was typed before the end too: it comes back with the rest.
    RouvrirSurOffre(
        offre, ok, [&serveur](TfParamAppli& d) { serveur = d.edServeurSmtp->text(); },
        [](QMessageBox& boite) { CapturerFenetre(boite, QStringLiteral("settings-recovery-offer")); });
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(offre.texte.contains(QStringLiteral("were not saved before the program ended")),
             qPrintable(offre.texte));
    QCOMPARE(serveur, QStringLiteral("smtp.kept.example"));
    QVERIFY(ok);
    QCOMPARE(LirePremiereValeur(*sgbd, QStringLiteral("select count(*) from Parametres where Smtp = "
                                                      "'smtp.kept.example'"))
                 .toInt(),
             1);
    QVERIFY(donnees.Copies().isEmpty());
}

// Enter inside the multi-line opt-out text runs OK's checks rather than adding a line.
void tst_TfParamAppli::entreeDansLeTexteMultiligne()
{
    auto d = Dialogue();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    d->pageControl->setCurrentWidget(d->tabMessage);
    d->DBRichEdit1->setFocus();
    d->DBRichEdit1->setPlainText(QStringLiteral("To unsubscribe, reply."));
    QTest::keyClick(d->DBRichEdit1, Qt::Key_Return);
    QCOMPARE(d->DBRichEdit1->toPlainText(), QStringLiteral("To unsubscribe, reply."));
    QCOMPARE(m_boite->textes(), QStringList{QStringLiteral("Email sender address required")});
    QVERIFY(d->isVisible());
    // Escape cancels.
    QTest::keyClick(d->DBRichEdit1, Qt::Key_Escape);
    QVERIFY(!d->isVisible());
    QCOMPARE(d->result(), int(QDialog::Rejected));
}

void tst_TfParamAppli::typesDeCompte_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QString>("libelle");
    QTest::addColumn<int>("port");
    QTest::newRow("POP") << 0 << "POP"
                         << "POP3 Server" << 110;
    QTest::newRow("POPS (SSL)") << 1 << "POPS (SSL)"
                                << "POPS Server (SSL)" << 995;
    QTest::newRow("IMAP") << 2 << "IMAP"
                          << "IMAP Server" << 143;
    QTest::newRow("IMAP (SSL)") << 3 << "IMAP (SSL)"
                                << "IMAP Server (SSL)" << 993;
}

// A new row shows "POP" and 110; choosing a kind writes its code and replaces a typed port.
void tst_TfParamAppli::typesDeCompte()
{
    QFETCH(int, index);
    QFETCH(QString, texte);
    QFETCH(QString, libelle);
    QFETCH(int, port);
    auto d = Dialogue();
    QCOMPARE(d->edTypeCompteTracking->currentText(), QStringLiteral("POP"));
    QCOMPARE(Champ(QStringLiteral("TypeCompteTracking")).AsInteger(), 0);
    QCOMPARE(Champ(QStringLiteral("PortPop")).AsInteger(), 110);
    QCOMPARE(d->edPortPort->text(), QStringLiteral("110"));
    QCOMPARE(d->affTypeServeur->text(), QStringLiteral("POP3 Server"));

    d->edPortPort->setFocus();
    Saisir(d->edPortPort, QStringLiteral("2525"));
    d->edTypeCompteTracking->setFocus();
    d->edTypeCompteTracking->setCurrentIndex(index);
    Q_EMIT d->edTypeCompteTracking->activated(index);
    QCOMPARE(d->edTypeCompteTracking->currentText(), texte);
    QCOMPARE(d->affTypeServeur->text(), libelle);
    QCOMPARE(Champ(QStringLiteral("TypeCompteTracking")).AsInteger(), index);
    QCOMPARE(Champ(QStringLiteral("PortPop")).AsInteger(), port);
    QCOMPARE(d->edPortPort->text(), QString::number(port));
}

// Showing the dialog completes only a missing port.
void tst_TfParamAppli::portExistantGarde()
{
    EditerLigne();
    Champ(QStringLiteral("TypeCompteTracking")).SetAsInteger(3);
    Champ(QStringLiteral("PortPop")).SetAsInteger(1993);
    auto d = std::make_unique<TfParamAppli>(nullptr, m_module->tParamAppli);
    d->show();
    QCOMPARE(d->edTypeCompteTracking->currentText(), QStringLiteral("IMAP (SSL)"));
    QCOMPARE(Champ(QStringLiteral("PortPop")).AsInteger(), 1993);
}

void tst_TfParamAppli::demande11_data()
{
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK") << true;
    QTest::newRow("Cancel") << false;
}

// Through the main window's settings button: demand 11 follows both closings, once the row is
// saved (OK) or left as it was (Cancel).
void tst_TfParamAppli::demande11()
{
    QFETCH(bool, ok);
    const int avant = NombreDemandes11();
    const auto action = [ok](TfParamAppli& d) {
        RemplirValide(d);
        Saisir(d.DBEdit6, QStringLiteral("Newsletter team"));
        if (ok)
            Cliquer(d.bpValidParametres);
        else
            Cliquer(d.bpAbandonParametres);
    };
    QString expediteurAuSignal;
    const bool resultat = ParLeBouton(action, [&] {
        expediteurAuSignal =
            LirePremiereValeur(*sgbd, QStringLiteral("select Sender from Parametres where Poste = %1")
                                          .arg(sgbd->FormaterTexteSQL(varGlob().DonnerNomPoste())))
                .toString();
    });
    QCOMPARE(resultat, ok);
    QCOMPARE(NombreDemandes11(), avant + 1);
    QVERIFY(varGlob().IdNumber > 0);
    QCOMPARE(LirePremiereValeur(*sgbd, QStringLiteral("select IdNumber from DmdInterProcess where Dmd = 11"))
                 .toInt(),
             varGlob().IdNumber);
    QCOMPARE(expediteurAuSignal == QStringLiteral("Newsletter team"), ok);
    QVERIFY(!m_module->tParamAppli.Modified());
}

void tst_TfParamAppli::fournisseur_data()
{
    QTest::addColumn<QByteArray>("fichier");
    QTest::addColumn<int>("ligne");
    QTest::addColumn<QString>("smtp");
    QTest::addColumn<int>("lignes");
    QTest::newRow("name and host") << QByteArray("Mail One:smtp.one.example\r\nTwo:smtp.two.example\r\n") << 1
                                   << "smtp.two.example" << 2;
    QTest::newRow("two colons") << QByteArray("Three:smtp.three.example:587\r\n") << 0
                                << "smtp.three.example:587" << 1;
    QTest::newRow("no colon") << QByteArray("Nothing here\r\n") << 0 << "before.example" << 1;
    QTest::newRow("no file") << QByteArray() << -1 << "before.example" << 0;
}

void tst_TfParamAppli::fournisseur()
{
    QFETCH(QByteArray, fichier);
    QFETCH(int, ligne);
    QFETCH(int, lignes);
    if (!fichier.isEmpty()) {
        QFile f(m_installation->chemin(QStringLiteral("data/ispEn.txt")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(fichier);
    }
    auto d = Dialogue();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    Champ(QStringLiteral("Smtp")).SetAsString(QStringLiteral("before.example"));
    QVERIFY(fSelectProvider);
    MontrerPage(*d, d->tabEnvoi);
    int vues = -1;
    bool expire = false;
    QuandDialogue<TfSelectProvider>(
        [&](TfSelectProvider& choix) {
            vues = choix.cbSelectProvider->count();
            QCOMPARE(choix.windowTitle(), QStringLiteral("Internet access provider"));
            if (ligne >= 0)
                ChoisirDansListe(choix.cbSelectProvider, ligne);
            Capturer(choix, QStringLiteral("provider-") + QString::number(ligne + 1));
            Cliquer(choix.bpSelectionProvider);
        },
        &expire);
    Cliquer(d->bpSelectEditeurHTML);
    QVERIFY(!expire);
    QCOMPARE(vues, lignes);
    QTEST(Champ(QStringLiteral("Smtp")).AsString(), "smtp");
    QTEST(d->edServeurSmtp->text(), "smtp");
}

// The provider dialog exists while the settings dialog shows, made again for each showing.
void tst_TfParamAppli::fournisseurRecreeAChaqueAffichage()
{
    auto d = Dialogue();
    QPointer<TfSelectProvider> premier = fSelectProvider;
    QVERIFY(premier);
    d->hide();
    QVERIFY(!premier);
    QCOMPARE(fSelectProvider, nullptr);
    d->show();
    QVERIFY(fSelectProvider);
    d->hide();
    QCOMPARE(fSelectProvider, nullptr);
}

// The search button stores the chosen editor; the search dialog is gone afterwards.
void tst_TfParamAppli::rechercheEditeur()
{
    QTemporaryDir racine;
    QVERIFY(QDir(racine.path()).mkpath(QStringLiteral("apps/kompozer")));
    const QString programme = racine.filePath(QStringLiteral("apps/kompozer/KompoZer"));
    QFile f(programme);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    TfParamAppli::Options options;
    options.racinesRechercheEditeurs = {racine.path()};
    auto d = Dialogue(options);
    bool expire = false;
    QuandDialogue<TfRechercheEditeur>(
        [&](TfRechercheEditeur& recherche) {
            // The search starts a second after the dialog is made and fills the list.
            QTRY_VERIFY_WITH_TIMEOUT(recherche.lbEditeurHtml->count() == 1 &&
                                         QApplication::activeModalWidget() == &recherche,
                                     15000);
            recherche.lbEditeurHtml->setCurrentRow(0);
            recherche.bpSelectionEditeurClick();
        },
        &expire, 20000);
    d->bpRechercherClick();
    QVERIFY(!expire);
    QCOMPARE(fRechercheEditeur, nullptr);
    QCOMPARE(Champ(QStringLiteral("Editeur Html")).AsString(), programme);
}

void tst_TfParamAppli::pageBaseDeDonneeSQLite_data()
{
    QTest::addColumn<bool>("admin");
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("index");
    QTest::newRow("user, SQLite") << false << QByteArray("[Database]\r\nType=SQLITE\r\n") << -1;
    QTest::newRow("administrator, SQLite") << true << QByteArray("[Database]\r\nType=SQLITE\r\n") << -1;
    QTest::newRow("administrator, Access")
        << true << QByteArray("[Database]\r\nType=ACCESS\r\nServer=s\r\nDatabase=d\r\n") << -1;
    QTest::newRow("administrator, MySQL named")
        << true << QByteArray("[Database]\r\nType=MYSQL\r\nServer=db.example\r\nDatabase=email\r\n") << 0;
}

// The page shows the file; on SQLite, OK never rewrites "email.ini", even for an administrator, and
// nothing on the page or after OK speaks of a restart.
void tst_TfParamAppli::pageBaseDeDonneeSQLite()
{
    QFETCH(bool, admin);
    QFETCH(QByteArray, ini);
    QFETCH(int, index);
    TfParamAppli::Options options;
    options.cheminIni = m_installation->chemin(QStringLiteral("autre.ini"));
    {
        QFile f(options.cheminIni);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ini);
    }
    varGlob().DefinirModeAdmin(admin);
    auto d = Dialogue(options);
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    RemplirValide(*d);
    MontrerPage(*d, d->tabBaseDeDonnee);
    QCOMPARE(d->cbSelectTypeSGBD->currentIndex(), index);
    QCOMPARE(d->edServeurSGBD->isReadOnly(), !admin);
    QCOMPARE(d->cbSelectTypeSGBD->isEnabled(), admin);
    QVERIFY(d->grpBoxInfoBaseDeDonnee->isHidden());
    QVERIFY(d->cbSecurite->isHidden());
    if (admin) {
        ChoisirDansListe(d->cbSelectTypeSGBD, 1);
        QVERIFY(!d->cbSecurite->isHidden());
        QVERIFY(!d->affSecurite->isHidden());
        QVERIFY(d->cbSecurite->isVisible());
    } else {
        // The user's list does not open: the page stays as it was.
        QTest::mouseClick(d->cbSelectTypeSGBD, Qt::LeftButton);
        QVERIFY(!d->cbSelectTypeSGBD->view()->isVisible());
        QCOMPARE(d->cbSelectTypeSGBD->currentIndex(), index);
        QVERIFY(d->cbSecurite->isHidden());
    }
    Taper(d->edServeurSGBD, QStringLiteral("changed.example"));
    QCOMPARE(d->edServeurSGBD->text() == QStringLiteral("changed.example"), admin);
    Capturer(*d, QStringLiteral("database-") + QString::fromLatin1(QTest::currentDataTag())
                                                   .toLower()
                                                   .replace(QRegularExpression("[^a-z]+"), "-"));
    Cliquer(d->bpValidParametres);
    QCOMPARE(d->result(), int(QDialog::Accepted));
    QVERIFY(!d->isVisible());
    QCOMPARE(m_boite->textes(), QStringList());
    QFile f(options.cheminIni);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), ini);
    varGlob().DefinirModeAdmin(false);
}

void tst_TfParamAppli::testBoite_data()
{
    QTest::addColumn<QString>("motDePasse");
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QString>("titre");
    QTest::newRow("validated") << "secret"
                               << "Email account Corvanel  validated"
                               << "Info";
    QTest::newRow("refused") << "wrong"
                             << "Error Connecting Email account.\n Please check Email account settings.\nThe "
                                "server 127.0.0.1:%1 refused the user name or the password."
                             << "Error";
}

// The mailbox button tests the account as the page shows it (kind and port of the row).
void tst_TfParamAppli::testBoite()
{
    QFETCH(QString, motDePasse);
    QFETCH(QString, texte);
    QFETCH(QString, titre);
    ServeurBoiteTest serveur;
    const QString erreur = serveur.Demarrer(false, false);
    QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
    auto d = Dialogue();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    MontrerPage(*d, d->tabReception);
    Taper(d->edAdresseEmailCVL, QStringLiteral("tracking@example.org"));
    Taper(d->edServeurPop, QStringLiteral("127.0.0.1"));
    Taper(d->edPortPort, QString::number(serveur.Port()));
    Taper(d->edUtilisateurEmailCVL, QStringLiteral("suivi"));
    Taper(d->edMotDePasseCVL, motDePasse);
    Capturer(*d, QStringLiteral("mailbox-") + QString::fromLatin1(QTest::currentDataTag()));
    Cliquer(d->bpTestPop);
    QCOMPARE(m_boite->textes(),
             QStringList{texte.contains(QLatin1String("%1")) ? texte.arg(serveur.Port()) : texte});
    QCOMPARE(m_boite->affichages().constFirst().titre, titre);
    QCOMPARE(m_boite->affichages().constFirst().genre, BoiteMessage::Genre::Information);
    QVERIFY(!QApplication::overrideCursor());
}

// The Online message page's test button with an "ftps://" address: the address keeps its scheme,
// the test reaches the server over TLS and the site shows the file.
void tst_TfParamAppli::testFtpsParLeBouton()
{
    QTemporaryDir racine;
    ServeurFtpsTest ftps;
    QString erreur = ftps.Demarrer(racine.path());
    QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
    ServeurWebTest web;
    erreur = web.Demarrer(racine.path(), false);
    QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
    TfParamAppli::Options options;
    options.fichierAutorites = ftps.Certificat();
    auto d = Dialogue(options);
    d->pageControl->setCurrentWidget(d->tabWebMail);
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    Saisir(d->edURLFTP, QStringLiteral(" FTPS://127.0.0.1/site"));
    Saisir(d->edPortFTP, QString::number(ftps.Port()));
    Saisir(d->edUserFTP, QStringLiteral("depot"));
    Saisir(d->edPasswordFTP, QStringLiteral("secret"));
    Saisir(d->edUrlVisuMailWeb, web.Adresse(false) + QStringLiteral("/site"));
    BpRollover* bouton = d->bpTestFTP->Bouton();
    QVERIFY(bouton && bouton->isVisible());
    QTest::mouseClick(bouton, Qt::LeftButton, {}, bouton->rect().center());
    QCOMPARE(d->edURLFTP->text(), QStringLiteral("FTPS://127.0.0.1/site/"));
    QCOMPARE(m_boite->textes(), QStringList{QStringLiteral("FTP server is validated")});
    QVERIFY(ftps.Commandes().contains(QStringLiteral("STOR")));
    QVERIFY(QFileInfo(QDir(racine.path()).filePath(QStringLiteral("site"))).isDir());
    QVERIFY(!QFile::exists(QDir(racine.path()).filePath(QStringLiteral("site/testCVL.txt"))));
}

void tst_TfParamAppli::testFtpFichierSupprimeAvantLaBoite_data()
{
    QTest::addColumn<QString>("permissions");
    QTest::addColumn<QStringList>("textes");
    const QString invalide = QStringLiteral("Web URL or FTP URL is invalid");
    QTest::newRow("deleted") << QString() << QStringList{invalide};
    // A login that may upload but not delete: the file stays, and the user is told.
    QTest::newRow("delete refused")
        << QStringLiteral("elramwMT")
        << QStringList{invalide, QStringLiteral("The test file testCVL.txt could not be deleted from the FTP "
                                                "server: QUOT string not accepted: DELE testCVL.txt")};
}

// The Online message page's test button with a web address that answers 404 (the web server serves
// another folder): the uploaded file is already gone from the site when the box tells the failure,
// however long the box then stays open. A delete the server refuses is told.
void tst_TfParamAppli::testFtpFichierSupprimeAvantLaBoite()
{
    QFETCH(QString, permissions);
    QFETCH(QStringList, textes);
    ServeurFtpTest ftp;
    QString erreur = ftp.Demarrer(permissions);
    QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
    QTemporaryDir autreSite;
    ServeurWebTest web;
    erreur = web.Demarrer(autreSite.path(), false);
    QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
    BoiteMessage::installer(std::make_unique<BoiteMessageGui>());
    m_boite = nullptr;
    auto d = Dialogue();
    MontrerPage(*d, d->tabWebMail);
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    Saisir(d->edURLFTP, QStringLiteral("ftp://127.0.0.1/site"));
    Saisir(d->edPortFTP, QString::number(ftp.Port()));
    Saisir(d->edUserFTP, QStringLiteral("depot"));
    Saisir(d->edPasswordFTP, QStringLiteral("secret"));
    Saisir(d->edUrlVisuMailWeb, web.Adresse(false) + QStringLiteral("/site"));
    const QString fichier = QDir(ftp.Racine()).filePath(QStringLiteral("site/testCVL.txt"));

    // Each box as it shows: its text, whether the file is on the site, its picture; then OK.
    QStringList vus;
    QList<bool> presents;
    bool expire = false;
    std::function<void(QMessageBox&)> repondre = [&](QMessageBox& boite) {
        vus.append(boite.text());
        presents.append(QFile::exists(fichier));
        Capturer(boite, QStringLiteral("ftp-test-box-%1-").arg(vus.size()) +
                            QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
        if (vus.size() < textes.size())
            QuandDialogue<QMessageBox>(repondre, &expire);
        QAbstractButton* ok = boite.button(QMessageBox::Ok);
        QVERIFY(ok && ok->isVisible());
        QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
    };
    QuandDialogue<QMessageBox>(repondre, &expire);
    Cliquer(d->bpTestFTP);
    QVERIFY(!expire);
    QCOMPARE(vus, textes);
    // The check looked for the uploaded file at the web address.
    QVERIFY2(web.Commandes().filter(QStringLiteral("/site/testCVL.txt")).size() > 0,
             qPrintable(web.Commandes().join(u'\n')));
    const bool refuse = !permissions.isEmpty();
    QCOMPARE(presents, QList<bool>(textes.size(), refuse));
    QCOMPARE(QFile::exists(fichier), refuse);
}

// One picture of each page, in administrator mode so that the database page shows all.
void tst_TfParamAppli::capturesEcran()
{
    varGlob().DefinirModeAdmin(true);
    auto d = Dialogue();
    RemplirValide(*d);
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    const QString dossier = QStringLiteral(EMAIL_BINARY_DIR) + QStringLiteral("/screenshots");
    QDir().mkpath(dossier);
    QList<int> hauteurs;
    for (int page = 0; page < d->pageControl->count(); ++page) {
        d->pageControl->setCurrentIndex(page);
        QCoreApplication::processEvents();
        hauteurs << d->height();
        QVERIFY(d->grab().save(dossier + QStringLiteral("/settings-page-%1.png").arg(page)));
    }
    // The dialog keeps one size from page to page.
    QCOMPARE(hauteurs, QList<int>(hauteurs.size(), hauteurs.constFirst()));
    QCOMPARE(d->pageControl->tabText(0), QStringLiteral("About"));
    QCOMPARE(d->pageControl->tabText(4), QStringLiteral("Online message"));
    QCOMPARE(d->pageControl->tabText(5), QStringLiteral("Database"));
    QCOMPARE(d->windowTitle(), QStringLiteral("Application settings"));
    varGlob().DefinirModeAdmin(false);
}

QTEST_MAIN(tst_TfParamAppli)
#include "tst_TfParamAppli.moc"
