// ctest-labels: gui serial
// The settings dialog's version check and program update against an update server of the tests.
#include "core/BoiteMessageScriptee.h"
#include "core/MesureBlocage.h"
#include "core/StockRegistre.h"
#include "core/VarGlob.h"
#include "database/ParametresPoste.h"
#include "database/TdmProg.h"
#include "shell/BpRollover.h"
#include "shell/EmplacementImage.h"
#include "shell/PremierAffichage.h"
#include "shell/TacheTelechargement.h"
#include "shell/TfParamAppli.h"
#include "shell/TfTelechargement.h"
#include "support/AttenteSurSignaux.h"
#include "support/DureeHorsFileAttente.h"
#include "support/InstallationTest.h"
#include "support/ServeurScriptTest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <zlib.h>

#include <thread>

// Runs the settings dialog against a local HTTPS server that serves a temporary folder, and
// compares the text and button shown, the requests logged and the files installed. The server, its
// folder and the proxy live for the whole run, so each test writes or removes the release files it
// depends on. The registry file, message box, installation and data module are made anew by init
// for every test or data row. Dialogue and DialogueVerifie open the dialog on the module's
// parameter data set. The update tests add callbacks that record their steps in m_etapes instead
// of ending the test process.
class tst_TfParamAppliMiseAJour : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void lireVersion_data();
    void lireVersion();
    void verification_data();
    void verification();
    void sansServeur();
    void ouvertureImmediate_data();
    void ouvertureImmediate();
    void parLeProxy();
    void miseAJour();
    void miseAJourEchouee_data();
    void miseAJourEchouee();

private:
    void Ecrire(const QString& relatif, const QByteArray& contenu, bool empreinte = false);
    void Effacer(const QString& relatif);
    std::unique_ptr<TfParamAppli> Dialogue(TfParamAppli::Options options);
    // The dialog once its version check has shown its answer.
    std::unique_ptr<TfParamAppli> DialogueVerifie(TfParamAppli::Options options);
    TfParamAppli::Options OptionsMiseAJour();

    // Not emptied between tests: a file written by one test is still served in the next until
    // Effacer removes it. Declared before the server, so it is destroyed after it.
    QTemporaryDir m_racineServeur;
    ServeurWebTest m_serveur;
    ProxyTest m_proxy;
    QTemporaryDir m_registre;
    // Declared before m_module, which is built on its options, so that destruction in reverse
    // order also lets the module go first.
    std::unique_ptr<Installation> m_installation;
    std::unique_ptr<TdmProg> m_module;
    BoiteMessageScriptee* m_boite = nullptr;
    // Steps reported by the callbacks of OptionsMiseAJour, in the order in which they ran.
    QStringList m_etapes;
};

// With empreinte set, it calls itself once to write a ".sha256" file next to the first; that inner
// call uses the default false, so the recursion ends there. A failed QVERIFY leaves only this
// function: the calling test goes on, already marked as failed.
void tst_TfParamAppliMiseAJour::Ecrire(const QString& relatif, const QByteArray& contenu, bool empreinte)
{
    const QString chemin = m_racineServeur.filePath(relatif);
    QDir().mkpath(QFileInfo(chemin).path());
    QFile f(chemin);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(contenu);
    // The checksum file holds the digest in hex, two spaces and a file name, the layout of
    // sha256sum. The name is the fixed word "file", not that of the checked file.
    if (empreinte)
        Ecrire(relatif + QStringLiteral(".sha256"),
               QCryptographicHash::hash(contenu, QCryptographicHash::Sha256).toHex() + "  file\n");
}

// The result of the removal is ignored, so a path that does not exist is fine.
void tst_TfParamAppliMiseAJour::Effacer(const QString& relatif)
{
    QFile::remove(m_racineServeur.filePath(relatif));
}

// Demarrer returns an error text that is empty on success. A failure here stops the whole run, as
// no test can do without the servers.
void tst_TfParamAppliMiseAJour::initTestCase()
{
    QString erreur = m_serveur.Demarrer(m_racineServeur.path(), true);
    QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
    erreur = m_proxy.Demarrer();
    QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
    // Proxy variables of the machine could redirect the requests; with them gone, the settings of
    // each test decide whether m_proxy is used.
    for (const char* variable :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
        qunsetenv(variable);
    // As the program's start-up does on a thread of its own before any dialog opens: the font
    // configuration, the image plugins and the buttons' pictures.
    std::thread([] {
        // The results are thrown away: the calls are made for what they load. The join makes sure
        // that it is loaded before the first test.
        QImageReader::supportedImageFormats();
        QFontDatabase::families();
        QFontMetrics(QGuiApplication::font()).height();
        BpRollover::DecoderImagesAvance();
    }).join();
}

// The registry path must be set before the first StockRegistre is made, and VarGlob must be
// installed before varGlob() is used. The data module comes after the installation whose options
// it takes.
void tst_TfParamAppliMiseAJour::init()
{
    // Settings written by an earlier test, such as the proxy of parLeProxy, must not reach this
    // one.
    QFile::remove(m_registre.filePath(QStringLiteral("registre.json")));
    StockRegistre::definirCheminParDefaut(m_registre.filePath(QStringLiteral("registre.json")));
    QVERIFY(StockRegistre().ecrireTexte(QStringLiteral("UpdateServer"), m_serveur.Adresse(true)));
    // The server's own certificate becomes the authority, so the downloads accept its HTTPS
    // connection.
    TacheTelechargement::DefinirFichierAutorites(m_serveur.Certificat());
    TfTelechargement::DefinirTestConnexion([] { return true; });
    m_boite = BoiteMessageScriptee::installerNouvelle();
    VarGlob::Installer(std::make_unique<VarGlob>());
    varGlob().NomUtilisateur = QStringLiteral("alice");
    m_installation = std::make_unique<Installation>();
    m_module = std::make_unique<TdmProg>(nullptr, m_installation->options());
    QVERIFY2(m_module->Demarre(), qPrintable(m_module->ErreurDemarrage()));
    // Emptied last, so that the logs a test compares hold only what the test itself caused.
    m_serveur.EffacerCommandes();
    m_proxy.EffacerCommandes();
    m_etapes.clear();
    // Sorted as text without case, the order is v4.10, V4.2, V4.9, because '1' < '2' < '9'. V4.9
    // is therefore the release folder, and the tests put their version.txt there. A sort that
    // minds case would pick v4.10, since 'v' comes after 'V'.
    Ecrire(QStringLiteral("updateVelmora/licencesEmailing/listeVersion.php"), "V4.9\nv4.10\nV4.2\n");
}

// Undoes init in a fixed order: the pending edit is cancelled while the data set still exists,
// then the module goes before the installation it works on. The module is null when init stopped
// before creating it.
void tst_TfParamAppliMiseAJour::cleanup()
{
    if (m_module && m_module->tParamAppli.Active())
        m_module->tParamAppli.Cancel();
    m_module.reset();
    m_installation.reset();
    // This and the following hooks are global to the process, so they are put back to empty for
    // whatever runs next.
    TacheTelechargement::DefinirFichierAutorites({});
    TfTelechargement::DefinirTestConnexion({});
    StockRegistre::definirCheminParDefaut({});
    BoiteMessage::installer(nullptr);
    varGlob().DefinirModeAdmin(false);
}

// The data set must be open, hold its parameter row and be in edit state before the dialog is
// built on it. The dialog takes it by reference and so must be gone before m_module is; the tests
// hold it in a local variable, which ends before cleanup. ouvertureImmediate calls this twice
// without a Cancel between, so the three preparing steps have to accept a data set that is already
// open and being edited.
std::unique_ptr<TfParamAppli> tst_TfParamAppliMiseAJour::Dialogue(TfParamAppli::Options options)
{
    DataSet& parametres = m_module->tParamAppli;
    parametres.Open();
    AssurerParametresPoste(parametres, varGlob());
    parametres.Edit();
    auto d = std::make_unique<TfParamAppli>(nullptr, parametres, std::move(options));
    d->show();
    return d;
}

std::unique_ptr<TfParamAppli> tst_TfParamAppliMiseAJour::DialogueVerifie(TfParamAppli::Options options)
{
    auto d = Dialogue(std::move(options));
    // Without a server the answer is there at once and no signal follows; waiting regardless would
    // use up the full 20 seconds and fail.
    if (d->VerificationVersionEnCours()) {
        QSignalSpy verifiee(d.get(), &TfParamAppli::versionVerifiee);
        // QVERIFY contains a bare return, which does not compile in a function that returns a
        // value, hence the lambda. A timeout marks the test as failed, but the dialog is still
        // returned.
        [&] { QVERIFY(verifiee.wait(20000)); }();
    }
    return d;
}

void tst_TfParamAppliMiseAJour::lireVersion_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("ordre");
    // As text "4.10" would sort before "4.9"; number by number, 10 > 9 gives 1.
    QTest::newRow("4.10 after 4.9") << "4.10"
                                    << "4.9" << 1;
    // The second number decides: 5 < 6 gives -1, although 112 is greater than 12 and the digits
    // run together, 45112 against 4612, would say the opposite.
    QTest::newRow("4.5.112 after 4.6.12? no") << "4.5.112"
                                              << "4.6.12" << -1;
    // Spaces and line ends around the version do not count, as a downloaded text often ends with
    // one.
    QTest::newRow("equal") << "4.5.12"
                           << " 4.5.12\n"
                           << 0;
    QTest::newRow("missing numbers are 0") << "4.5"
                                           << "4.5.0" << 0;
}

void tst_TfParamAppliMiseAJour::lireVersion()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, ordre);
    const auto va = TfParamAppli::LireVersion(a);
    const auto vb = TfParamAppli::LireVersion(b);
    QVERIFY(va && vb);
    // Turns the two comparisons into 1, 0 or -1: for 4.10 and 4.9 it is 1 - 0 = 1, for equal
    // versions 0 - 0 = 0.
    QCOMPARE((*va > *vb) - (*va < *vb), ordre);
    // A text without a version gives a result that tests false, not a version 0 that could be
    // compared.
    QVERIFY(!TfParamAppli::LireVersion(QStringLiteral("Erreur")));
    QVERIFY(!TfParamAppli::LireVersion({}));
}

// The column propre is the program's own version in four parts, and distante is the content of
// version.txt, where empty means that the file is not on the server. The last two columns are the
// expected answer and whether the update button shows.
void tst_TfParamAppliMiseAJour::verification_data()
{
    QTest::addColumn<QString>("propre");
    QTest::addColumn<QByteArray>("liste");
    QTest::addColumn<QByteArray>("distante");
    QTest::addColumn<bool>("admin");
    QTest::addColumn<QString>("texte");
    QTest::addColumn<bool>("bouton");
    const QString nouvelle = QStringLiteral("A new release is available :  4.10.3");
    const QString aJour = QStringLiteral("Your version is up to date.");
    const QByteArray liste("V4.9\nv4.10\nV4.2\n");
    QTest::newRow("newer, administrator")
        << "4.9.0.7" << liste << QByteArray("4.10.3\r\n") << true << nouvelle << true;
    // A user who is not an administrator still reads that a release exists, but gets no button to
    // install it.
    QTest::newRow("newer, user") << "4.9.0.7" << liste << QByteArray("4.10.3") << false << nouvelle << false;
    QTest::newRow("up to date") << "4.10.0.3" << liste << QByteArray("4.10.3") << true << aJour << false;
    QTest::newRow("older offered: never a downgrade")
        << "4.11.0.0" << liste << QByteArray("4.10.3") << true << aJour << false;
    // The server answered: what it offers is worth nothing, so nothing is newer.
    QTest::newRow("version text unreadable") << "4.9.0.7" << liste << QByteArray() << true << aJour << false;
    QTest::newRow("version text not a version")
        << "4.9.0.7" << liste << QByteArray("<html>") << true << aJour << false;
    QTest::newRow("empty version list")
        << "4.9.0.7" << QByteArray("") << QByteArray("4.10.3") << true << aJour << false;
    // Lines that are blank once trimmed name no folder, so this row must end like the empty list.
    QTest::newRow("version list of blank lines")
        << "4.9.0.7" << QByteArray("\r\n\n") << QByteArray("4.10.3") << true << aJour << false;
}

// The folder that sorts last (without case) names the release; its version is compared number by
// number with the program's major, minor and build. The answer is read on the page the dialog
// opens on.
void tst_TfParamAppliMiseAJour::verification()
{
    QFETCH(QString, propre);
    QFETCH(QByteArray, liste);
    QFETCH(QByteArray, distante);
    QFETCH(bool, admin);
    QFETCH(QString, texte);
    QFETCH(bool, bouton);
    Ecrire(QStringLiteral("updateVelmora/licencesEmailing/listeVersion.php"), liste);
    // The previous row may have left its version.txt. Without this, the row with no readable
    // version text would find the old 4.10.3 and report a new release.
    Effacer(QStringLiteral("updateVelmora/V4.9/version.txt"));
    if (!distante.isEmpty())
        Ecrire(QStringLiteral("updateVelmora/V4.9/version.txt"), distante);
    varGlob().DefinirModeAdmin(admin);
    TfParamAppli::Options options;
    options.versionProgramme = propre;
    auto d = DialogueVerifie(options);
    // The visibility checks and the picture taken below need a window that is really on the
    // screen.
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    QVERIFY(d->affVersion->isVisible());
    QVERIFY(d->affInfosVersionDisponible->isVisible());
    QCOMPARE(d->affVersion->text(), QStringLiteral("Version ") + propre);
    QCOMPARE(d->affInfosVersionDisponible->text(), texte);
    // The picture the user sees and its hint, not the control under it.
    QCOMPARE(d->bpMaj->Bouton()->isVisible(), bouton);
    QCOMPARE(d->bpMaj->toolTip(), QStringLiteral("Update Corvanel"));
    // The environment variable moves the pictures elsewhere; without it they go under the build
    // folder.
    const QString captures =
        qEnvironmentVariable("EMAIL_CAPTURES_DIR", QStringLiteral(EMAIL_BINARY_DIR "/screenshots"));
    QDir().mkpath(captures);
    // Each run of characters other than a to z becomes one dash, so "newer, administrator" is
    // saved as about-newer-administrator.png.
    QVERIFY(d->grab().save(
        captures + QStringLiteral("/about-") +
        QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression("[^a-z]+"), "-") +
        QStringLiteral(".png")));
    QVERIFY(m_serveur.Commandes().contains(
        QStringLiteral("GET /updateVelmora/licencesEmailing/listeVersion.php?R=3")));
    // version.txt is asked for exactly when the list names a folder. The row without that file
    // still expects the request, as the dialog cannot know beforehand that it is absent.
    QCOMPARE(m_serveur.Commandes().contains(QStringLiteral("GET /updateVelmora/V4.9/version.txt")),
             !liste.trimmed().isEmpty());
}

// No server set, or a version list that cannot be read: the check says it cannot connect.
void tst_TfParamAppliMiseAJour::sansServeur()
{
    // The server itself still runs; only the list is gone, so this covers the list that cannot be
    // read.
    Effacer(QStringLiteral("updateVelmora/licencesEmailing/listeVersion.php"));
    varGlob().DefinirModeAdmin(true);
    {
        auto d = DialogueVerifie({});
        QCOMPARE(d->affInfosVersionDisponible->text(),
                 QStringLiteral("Error, can't connect to remote server"));
        QVERIFY(!d->bpMaj->Bouton()->isVisible());
        d->hide();
        // Ends the edit begun by Dialogue, so the second dialog starts on a data set in its normal
        // state.
        m_module->tParamAppli.Cancel();
    }
    QVERIFY(StockRegistre().ecrireTexte(QStringLiteral("UpdateServer"), QString()));
    // Drops the requests of the first dialog; the empty log expected at the end then speaks for
    // the second one alone.
    m_serveur.EffacerCommandes();
    auto d = Dialogue({});
    // Nothing to wait for: the answer is there as the dialog shows.
    QVERIFY(!d->VerificationVersionEnCours());
    QCOMPARE(d->affInfosVersionDisponible->text(), QStringLiteral("Error, can't connect to remote server"));
    QCOMPARE(m_serveur.Commandes(), QStringList());
}

// The column prefixe is added to the server address, and derniere is the last request expected in
// the log, which shows at which file the check was held up.
void tst_TfParamAppliMiseAJour::ouvertureImmediate_data()
{
    QTest::addColumn<QString>("prefixe");
    QTest::addColumn<QByteArray>("liste");
    QTest::addColumn<QString>("derniere");
    QTest::addColumn<QString>("texte");
    const QString erreur = QStringLiteral("Error, can't connect to remote server");
    // The list was read: a release whose version text does not come is worth nothing.
    const QString aJour = QStringLiteral("Your version is up to date.");
    // The server's folders "silent" and "drip" are left out of the path it serves.
    QTest::newRow("server that never answers")
        << "/silent" << QByteArray("V4.9\n")
        << "GET /silent/updateVelmora/licencesEmailing/listeVersion.php?R=3" << erreur;
    // The list names "silent" as its only folder, so the list arrives normally and the request for
    // the version is the one that hangs.
    QTest::newRow("version file stalls")
        << "" << QByteArray("silent\n") << "GET /updateVelmora/silent/version.txt" << aJour;
    // At a byte a second the six bytes of "4.10.3" need about 6 seconds, well past the limit of
    // 2.5 seconds set in the test.
    QTest::newRow("version file drips a byte a second")
        << "" << QByteArray("drip\n") << "GET /updateVelmora/drip/version.txt" << aJour;
    // The 16 bytes of this list need about 16 seconds. Data keeps arriving all the time, so a
    // limit on silence alone would not end this check; the overall limit must.
    QTest::newRow("list drips a byte a second")
        << "/drip" << QByteArray("V4.9\nv4.10\nV4.2\n")
        << "GET /drip/updateVelmora/licencesEmailing/listeVersion.php?R=3" << erreur;
}

// The dialog shows at once whatever the update server does; the check answers in the background by
// its overall time limit, and the window's thread never stalls meanwhile.
void tst_TfParamAppliMiseAJour::ouvertureImmediate()
{
    QFETCH(QString, prefixe);
    QFETCH(QByteArray, liste);
    QFETCH(QString, derniere);
    QFETCH(QString, texte);
    Ecrire(QStringLiteral("updateVelmora/licencesEmailing/listeVersion.php"), liste);
    // Served for both "silent" and "drip", as those folder names are dropped from the path:
    // updateVelmora/drip/version.txt reads this file.
    Ecrire(QStringLiteral("updateVelmora/version.txt"), "4.10.3");
    QVERIFY(StockRegistre().ecrireTexte(QStringLiteral("UpdateServer"), m_serveur.Adresse(true) + prefixe));
    varGlob().DefinirModeAdmin(true);
    MesureBlocage blocage;
    TfParamAppli::Options options;
    options.versionProgramme = QStringLiteral("4.9.0.0");
    options.delaiVerificationVersionMs = 2500;
    // Opened once before: what the first dialog of a process lays out and loads (the style's and
    // the fonts' first use) the program's main window has already paid for.
    Dialogue(options).reset();
    // The opening counts the window's thread's own time, as the stalls do.
    QElapsedTimer chrono;
    chrono.start();
    // Started together with chrono, so that both cover the same span: chrono gives the wall-clock
    // time, this one leaves out the time spent waiting for a processor on a busy machine.
    const DureeHorsFileAttente horsFile;
    blocage.Demarrer();
    auto d = Dialogue(options);
    bool peint = false;
    AttenteSurSignaux affichage([&peint] { return peint; });
    // The flag is set before Regarder, which makes the waiting object test its condition again;
    // the other way round it would still find false.
    new PremierAffichage(*d, [&] {
        peint = true;
        affichage.Regarder();
    });
    QVERIFY(affichage.Attendre());
    // Read as soon as the first paint is reported, before the checks and the screenshot below add
    // their own time.
    const qint64 ouverture = blocage.PropreDepuisDemarrageMs();
    // The dialog has painted while the check still runs, so the interim text must be there and no
    // button yet.
    QCOMPARE(d->affInfosVersionDisponible->text(), QStringLiteral("Checking for a new release..."));
    QVERIFY(!d->bpMaj->Bouton()->isVisible());
    const QString captures = QStringLiteral(EMAIL_BINARY_DIR "/screenshots");
    QDir().mkpath(captures);
    QVERIFY(d->grab().save(captures + QStringLiteral("/about-checking.png")));
    // Made after the opening without missing the signal: the interim text compared above shows
    // that the check had not answered yet.
    QSignalSpy verifiee(d.get(), &TfParamAppli::versionVerifiee);
    QVERIFY(verifiee.wait(20000));
    const qint64 verification = chrono.elapsed();
    const qint64 verificationHorsFile = horsFile.Ms();
    // Stopped before the remaining checks, so the longest stall covers the opening and the wait.
    const qint64 plusLongArret = blocage.Arreter();
    qInfo("opened in %lld ms, checked in %lld ms, longest stall of the window's thread %lld ms (wall "
          "clock %lld ms)",
          ouverture, verification, plusLongArret, blocage.PlusLongMurMs());
    // Both limits apply to the measured thread's own time; the wall-clock stall is only printed,
    // as a loaded machine can stretch it.
    QVERIFY2(ouverture < 500, qPrintable(QString::number(ouverture)));
    QVERIFY2(plusLongArret < 100, qPrintable(QString::number(plusLongArret)));
    // Ended by the limit, not by the server.
    QVERIFY2(
        verification >= 2500 && verificationHorsFile < 8000,
        qPrintable(
            QStringLiteral("%1 ms, %2 ms out of the run queue").arg(verification).arg(verificationHorsFile)));
    QCOMPARE(d->affInfosVersionDisponible->text(), texte);
    QVERIFY(!d->bpMaj->Bouton()->isVisible());
    // Confirms that the check got as far as the slow file and asked for nothing after it.
    QCOMPARE(m_serveur.Commandes().constLast(), derniere);
    Effacer(QStringLiteral("updateVelmora/version.txt"));
}

// The version check goes through the proxy of the settings (a tunnel to the HTTPS server).
void tst_TfParamAppliMiseAJour::parLeProxy()
{
    Ecrire(QStringLiteral("updateVelmora/V4.9/version.txt"), "4.10.3");
    StockRegistre registre;
    // The proxy settings have to be stored before the dialog is opened, because its check starts
    // with it.
    QVERIFY(registre.ecrireEntier(QStringLiteral("ProxyEnable"), 1));
    QVERIFY(registre.ecrireTexte(QStringLiteral("ProxyServer"),
                                 QStringLiteral("127.0.0.1:%1").arg(m_proxy.Port())));
    varGlob().DefinirModeAdmin(true);
    TfParamAppli::Options options;
    options.versionProgramme = QStringLiteral("4.9.0.0");
    auto d = DialogueVerifie(options);
    QCOMPARE(d->affInfosVersionDisponible->text(), QStringLiteral("A new release is available :  4.10.3"));
    QVERIFY(d->bpMaj->Bouton()->isVisible());
    QStringList tunnels = m_proxy.Commandes();
    // The two requests may share one tunnel or open one each; only the destination matters, so
    // repeated lines are reduced to one.
    tunnels.removeDuplicates();
    QCOMPARE(tunnels, QStringList{QStringLiteral("CONNECT 127.0.0.1:%1 HTTP/1.1").arg(m_serveur.Port())});
    QCOMPARE(m_serveur.Commandes(),
             (QStringList{QStringLiteral("GET /updateVelmora/licencesEmailing/listeVersion.php?R=3"),
                          QStringLiteral("GET /updateVelmora/V4.9/version.txt")}));
    // A proxy that is down: the check does not go round it.
    QVERIFY(registre.ecrireTexte(QStringLiteral("ProxyServer"), QStringLiteral("127.0.0.1:1")));
    // The first dialog is destroyed before its edit is cancelled, and the log is emptied before
    // the second one opens.
    d->hide();
    d.reset();
    m_module->tParamAppli.Cancel();
    m_serveur.EffacerCommandes();
    d = DialogueVerifie(options);
    QCOMPARE(d->affInfosVersionDisponible->text(), QStringLiteral("Error, can't connect to remote server"));
    // The server still offers the newer release, so a check that went round the proxy would appear
    // in this log.
    QCOMPARE(m_serveur.Commandes(), QStringList());
}

// Stands in for the three callbacks of the update, so that the test process is neither shut down
// nor replaced. Each adds its name to m_etapes, which lets a test check both that a step ran and
// in which order.
TfParamAppli::Options tst_TfParamAppliMiseAJour::OptionsMiseAJour()
{
    TfParamAppli::Options options;
    options.versionProgramme = QStringLiteral("4.9.0.0");
    options.dossierProgramme = m_installation->chemin(QStringLiteral("application"));
    const QString updater = m_installation->chemin(QStringLiteral("application/updateVelmora"));
    // The path is captured by copy, since the callback runs long after this function has returned.
    // If the updater is missing or not yet executable, "prepare early" is recorded and the
    // comparison of the steps fails.
    options.preparerFermeture = [this, updater] {
        // Only once the updater is unpacked and checked.
        m_etapes << (QFileInfo(updater).isExecutable() ? QStringLiteral("prepare")
                                                       : QStringLiteral("prepare early"));
    };
    options.redemarrer = [this] { m_etapes << QStringLiteral("restart"); };
    options.terminer = [this] { m_etapes << QStringLiteral("end"); };
    return options;
}

namespace {

// Compresses through a temporary file, because zlib's gz functions write to files. A file that
// cannot be read back gives an empty array.
QByteArray Gzip(const QByteArray& contenu)
{
    QTemporaryDir dossier;
    const QByteArray chemin = QFile::encodeName(dossier.filePath(QStringLiteral("a.gz")));
    gzFile f = gzopen(chemin.constData(), "wb");
    gzwrite(f, contenu.constData(), unsigned(contenu.size()));
    // Writes the remaining data and the gzip trailer; reading the file before this would give a
    // truncated archive.
    gzclose(f);
    QFile lu(QFile::decodeName(chemin));
    return lu.open(QIODevice::ReadOnly) ? lu.readAll() : QByteArray();
}

} // namespace

// The release is fetched and checked, the updater unpacked; only then the shutdown is prepared and
// the restart program runs the updater once this process is gone.
void tst_TfParamAppliMiseAJour::miseAJour()
{
    // The updater served below is a shell script that writes its arguments here, which proves that
    // it was run and with what.
    const QString journal = m_installation->chemin(QStringLiteral("arguments.txt"));
    Ecrire(QStringLiteral("updateVelmora/V4.9/version.txt"), "4.10.1");
    // Written without a checksum file, unlike the updater and the script below; the update is
    // still expected to install it.
    Ecrire(QStringLiteral("updateVelmora/V4.9/ispEn.txt"), "New:smtp.new.example\r\n");
    Ecrire(QStringLiteral("updateVelmora/V4.9/updateVelmoraEn.gz"),
           Gzip("#!/bin/sh\necho \"$@\" > '" + QFile::encodeName(journal) + "'\n"), true);
    Ecrire(QStringLiteral("updateVelmora/js/update.js"), "// new", true);
    varGlob().DefinirModeAdmin(true);
    TfParamAppli::Options options = OptionsMiseAJour();
    // The real restart program, waiting for a process that ends soon instead of this one.
    options.redemarrer = [this, programme = options.dossierProgramme] {
        m_etapes << QStringLiteral("restart");
        // A process that sleeps for half a second plays the program that is ending, as this test
        // process has to live on.
        QProcess attente;
        attente.start(QStringLiteral("sleep"), {QStringLiteral("0.5")});
        // The process id passed on below is valid only once the process has started.
        QVERIFY(attente.waitForStarted());
        QProcess restart;
        restart.setWorkingDirectory(programme);
        restart.setProgram(QStringLiteral(EMAIL_BINARY_DIR "/bin/restart"));
        // The restart program gets the process id to wait for, the program to run and that
        // program's arguments. The updater should therefore log "email email".
        restart.setArguments({QString::number(attente.processId()), QStringLiteral("updateVelmora"),
                              QStringLiteral("email"), QStringLiteral("email")});
        QVERIFY(restart.startDetached());
        // Also collects the ended child: on Unix it would otherwise keep its process id as a
        // zombie and still look present to the restart program.
        QVERIFY(attente.waitForFinished());
    };
    auto d = DialogueVerifie(options);
    QVERIFY(d->bpMaj->Bouton()->isVisible());
    QCOMPARE(d->DossierDerniereVersion(), QStringLiteral("V4.9"));
    {
        // An empty leftover, created only so that its removal can be checked at the end. The inner
        // block closes it before the update starts.
        QFile bak(m_installation->chemin(QStringLiteral("application/email.bak")));
        QVERIFY(bak.open(QIODevice::WriteOnly));
    }
    // One answer for each of the two boxes, queued beforehand because the click runs the whole
    // update before it returns.
    m_boite->repondre(BoiteMessage::Ok);
    m_boite->repondre(BoiteMessage::Ok);
    QTest::mouseClick(d->bpMaj->Bouton(), Qt::LeftButton);
    QCOMPARE(m_boite->textes(),
             (QStringList{QStringLiteral("You should verify that no other computer is using Corvanel"),
                          QStringLiteral("Corvanel is going to restart")}));
    // The shutdown is prepared first, then the restart program is launched, and the program ends
    // last: it could not launch anything after its end.
    QCOMPARE(m_etapes,
             (QStringList{QStringLiteral("prepare"), QStringLiteral("restart"), QStringLiteral("end")}));
    const auto arguments = [&journal] {
        QFile f(journal);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // The updater runs detached from this process, so its log is polled for up to 10 seconds.
    // While the file does not exist the lambda gives an empty array, which simply counts as not
    // yet equal.
    QTRY_COMPARE_WITH_TIMEOUT(arguments(), QByteArray("email email\n"), 10000);
    QVERIFY(!QFile::exists(m_installation->chemin(QStringLiteral("application/email.bak"))));
    QVERIFY(!QFile::exists(m_installation->chemin(QStringLiteral("application/updateVelmora.gz"))));
    // The provider list of the release folder ends up in the data folder, whereas update.js, taken
    // from the server's js folder, goes next to the program.
    QFile liste(m_installation->chemin(QStringLiteral("data/ispEn.txt")));
    QVERIFY(liste.open(QIODevice::ReadOnly));
    QCOMPARE(liste.readAll(), QByteArray("New:smtp.new.example\r\n"));
    QFile script(m_installation->chemin(QStringLiteral("application/update.js")));
    QVERIFY(script.open(QIODevice::ReadOnly));
    QCOMPARE(script.readAll(), QByteArray("// new"));
}

// An empty archive means that no updater is on the server. For the others, empreinte tells whether
// the published checksum matches.
void tst_TfParamAppliMiseAJour::miseAJourEchouee_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<bool>("empreinte");
    QTest::addColumn<QStringList>("messages");
    const QString verifier = QStringLiteral("You should verify that no other computer is using Corvanel");
    const QString erreur = QStringLiteral("Error during the update.");
    QTest::newRow("no updater on the server") << QByteArray() << false << QStringList{verifier, erreur};
    // A valid archive with a wrong checksum: the refusal is explained in a message of its own
    // before the general error.
    QTest::newRow("checksum mismatch")
        << Gzip("#!/bin/sh\n") << false
        << QStringList{verifier,
                       QStringLiteral(
                           "The file /updateVelmora/V4.9/updateVelmoraEn.gz does not match the checksum its "
                           "server publishes: it was not installed."),
                       erreur};
    // The checksum matches here, so the download is accepted and the failure comes from the
    // unpacking.
    QTest::newRow("not a gzip archive") << QByteArray("#!/bin/sh\n") << true << QStringList{verifier, erreur};
}

// Whatever fails, nothing is stopped and nothing is run.
void tst_TfParamAppliMiseAJour::miseAJourEchouee()
{
    QFETCH(QByteArray, archive);
    QFETCH(bool, empreinte);
    QFETCH(QStringList, messages);
    Ecrire(QStringLiteral("updateVelmora/V4.9/version.txt"), "4.10.1");
    // The server folder may still hold the updater of miseAJour or of the previous row, which
    // would make the row without an updater succeed in finding one.
    Effacer(QStringLiteral("updateVelmora/V4.9/updateVelmoraEn.gz"));
    Effacer(QStringLiteral("updateVelmora/V4.9/updateVelmoraEn.gz.sha256"));
    if (!archive.isEmpty()) {
        Ecrire(QStringLiteral("updateVelmora/V4.9/updateVelmoraEn.gz"), archive, empreinte);
        // 64 characters are the length of a SHA-256 digest in hex, so the file has the right form
        // and only its value is wrong.
        if (!empreinte)
            Ecrire(QStringLiteral("updateVelmora/V4.9/updateVelmoraEn.gz.sha256"), QByteArray(64, 'b'));
    }
    varGlob().DefinirModeAdmin(true);
    auto d = DialogueVerifie(OptionsMiseAJour());
    m_boite->repondre(BoiteMessage::Ok);
    // Called directly rather than through a mouse click; it returns once the failure has been
    // reported, so the results can be compared at once.
    d->bpMajClick();
    QCOMPARE(m_boite->textes(), messages);
    QCOMPARE(m_boite->affichages().constLast().genre, BoiteMessage::Genre::Erreur);
    // No step at all: the shutdown must not even be prepared, as the user goes on working with the
    // installed program.
    QCOMPARE(m_etapes, QStringList());
    // The installation is new for each row, so an updater found here could only come from this
    // failed update.
    QVERIFY(!QFile::exists(m_installation->chemin(QStringLiteral("application/updateVelmora"))));
}

// Supplies main with the application object the dialogs need. The .moc include after it is
// required because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(tst_TfParamAppliMiseAJour)
#include "tst_TfParamAppliMiseAJour.moc"
