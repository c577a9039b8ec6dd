/*
 * Runs the blocking call TelechargerFichier against a local HTTP server, a local HTTPS server and
 * a local proxy, then checks the target file, the requests each of them logged and the reason
 * handed back. The servers start once, in initTestCase, and share one root folder, so a file
 * written there with Ecrire is served by both. Before each data row, init empties the request logs
 * and sets the process-wide hooks, and cleanup takes those hooks off again. Where a test must look
 * at the dialog during the call, a QTimer does it from the event loop that the download runs.
 */
#include "core/BoiteMessageScriptee.h"
#include "core/StockRegistre.h"
#include "shell/TacheTelechargement.h"
#include "shell/TfTelechargement.h"
#include "support/ServeurScriptTest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class tst_TfTelechargement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void texteProgression_data();
    void texteProgression();
    void telechargement_data();
    void telechargement();
    void sansConnexionNiServeur_data();
    void sansConnexionNiServeur();
    void progressionAffichee();
    void annulation();
    void empreinte_data();
    void empreinte();
    void certificatNonVerifie();
    void parLeProxy_data();
    void parLeProxy();

private:
    void Ecrire(const QString& relatif, const QByteArray& contenu);
    QByteArray Lire(const QString& chemin) const;
    ServeurWebTest& Serveur(bool tls) { return tls ? m_https : m_http; }

    // Declared before the servers, so it is destroyed after them: the folder they serve outlives
    // them.
    QTemporaryDir m_racine;
    QTemporaryDir m_local;
    ServeurWebTest m_http;
    ServeurWebTest m_https;
    ProxyTest m_proxy;
    QTemporaryDir m_registre;
    // Set anew by init before each row. cleanup uninstalls the box but leaves this pointer as it
    // is, so read it only from a test body.
    BoiteMessageScriptee* m_boite = nullptr;
};

void tst_TfTelechargement::initTestCase()
{
    // An empty string means the server started. A failed check here makes QtTest run none of the
    // test functions.
    QString erreur = m_http.Demarrer(m_racine.path(), false);
    QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
    erreur = m_https.Demarrer(m_racine.path(), true);
    QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
    erreur = m_proxy.Demarrer();
    QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
    // The proxy is the settings' or nobody's.
    for (const char* variable :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
        qunsetenv(variable);
    // 3 MiB, which is the 3072 Ko that progressionAffichee expects in the label. Random bytes make
    // a lost, repeated or misplaced block show up when the files are compared.
    QByteArray gros(3 * 1024 * 1024, '\0');
    for (char& c : gros)
        c = char(QRandomGenerator::global()->bounded(256));
    Ecrire(QStringLiteral("gros.bin"), gros);
    Ecrire(QStringLiteral("dir/a file.bin"), QByteArray(1000, 'x'));
    // Filled with 'y' where "a file.bin" holds 'x', so the content alone tells which of the two
    // files arrived.
    Ecrire(QStringLiteral("f.bin"), QByteArray(1000, 'y'));
    Ecrire(QStringLiteral("vide.bin"), QByteArray());
}

void tst_TfTelechargement::init()
{
    // QtTest calls init before each data row, not just once per test function, so rows of one
    // table do not see each other's logs or settings.
    m_boite = BoiteMessageScriptee::installerNouvelle();
    TfTelechargement::DefinirTestConnexion([] { return true; });
    // Makes the HTTPS server's own certificate the accepted authority. Without it the HTTPS rows
    // that expect a replaced file would fail, as certificatNonVerifie shows.
    TacheTelechargement::DefinirFichierAutorites(m_https.Certificat());
    // Proxy settings written by one row of parLeProxy must not steer the downloads of the next
    // row.
    QFile::remove(m_registre.filePath(QStringLiteral("registre.json")));
    StockRegistre::definirCheminParDefaut(m_registre.filePath(QStringLiteral("registre.json")));
    m_http.EffacerCommandes();
    m_https.EffacerCommandes();
    m_proxy.EffacerCommandes();
    // Tests that expect no target at all rely on this. telechargement uses a cible.bin in a folder
    // of its own and rewrites it itself.
    QFile::remove(m_local.filePath(QStringLiteral("cible.bin")));
}

void tst_TfTelechargement::cleanup()
{
    // cleanup also runs after a failed row, so the hooks come off even then.
    TfTelechargement::DefinirTestConnexion({});
    TacheTelechargement::DefinirFichierAutorites({});
    StockRegistre::definirCheminParDefaut({});
    BoiteMessage::installer(nullptr);
    // The global dialog pointer must be null again once the call is over: a dialog that outlives
    // its download fails the row here.
    QCOMPARE(fTelechargement, nullptr);
}

// The file closes when f leaves scope, so its content is on disk before a server is asked for it.
// A failed QVERIFY leaves this helper only: the calling test goes on, though it is marked failed.
void tst_TfTelechargement::Ecrire(const QString& relatif, const QByteArray& contenu)
{
    const QString chemin = m_racine.filePath(relatif);
    QDir().mkpath(QFileInfo(chemin).path());
    QFile f(chemin);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(contenu);
}

// The marker "<missing>" keeps a file that cannot be opened apart from an empty one, which reads
// as an empty array.
QByteArray tst_TfTelechargement::Lire(const QString& chemin) const
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void tst_TfTelechargement::texteProgression_data()
{
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("annoncee");
    QTest::addColumn<QString>("texte");
    QTest::newRow("start") << qint64(0) << qint64(1000) << "     0 Ko /      0 Ko";
    // Sizes are cut down to whole Ko, not rounded: 5 * 1024 + 1023 = 6143 bytes shows 5, and 2000
    // * 1024 + 5 bytes shows 2000. Numbers are padded to six columns.
    QTest::newRow("truncated") << qint64(5 * 1024 + 1023) << qint64(2000 * 1024 + 5)
                               << "     5 Ko /   2000 Ko";
    // Seven digits exceed the six columns: the field grows and no digit is lost.
    QTest::newRow("wide") << qint64(1234567 * 1024LL) << qint64(1234567 * 1024LL)
                          << "1234567 Ko / 1234567 Ko";
}

void tst_TfTelechargement::texteProgression()
{
    QFETCH(qint64, position);
    QFETCH(qint64, annoncee);
    // QTEST fetches the expected value from the column "texte" by itself, hence no QFETCH for it.
    QTEST(TfTelechargement::TexteProgression(position, annoncee), "texte");
}

void tst_TfTelechargement::telechargement_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("chemin");
    QTest::addColumn<bool>("remplace");
    QTest::addColumn<QString>("demande");
    // Each case runs over both protocols, and the prefix keeps the row names distinct. Only the
    // first case expects the target to be replaced. The column "demande" holds the path as the
    // server must see it, with the blank encoded.
    for (bool tls : {false, true}) {
        const char* p = tls ? "HTTPS " : "HTTP ";
        QTest::addRow("%swhole, blanks as %%20", p)
            << tls << "/dir/a file.bin" << true << "/dir/a%20file.bin";
        QTest::addRow("%sGET shorter", p) << tls << "/short/f.bin" << false << "/short/f.bin";
        QTest::addRow("%sno Content-Length", p) << tls << "/nolength/f.bin" << false << "/nolength/f.bin";
        QTest::addRow("%sempty", p) << tls << "/vide.bin" << false << "/vide.bin";
        QTest::addRow("%snot found", p) << tls << "/absent.bin" << false << "/absent.bin";
    }
}

// Only a file whose HEAD and GET lengths agree with what was written replaces the target.
void tst_TfTelechargement::telechargement()
{
    QFETCH(bool, tls);
    QFETCH(QString, chemin);
    QFETCH(bool, remplace);
    QFETCH(QString, demande);
    // The blank in the folder name tests local paths as "a file.bin" tests remote ones.
    const QString cible = m_local.filePath(QStringLiteral("dossier avec blanc/cible.bin"));
    QDir().mkpath(QFileInfo(cible).path());
    {
        // The inner scope closes the file before the download starts, so "old" is written out and
        // no handle of the test's is open on the target. Finding "old" afterwards proves that a
        // refused download left the target alone.
        QFile f(cible);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    const bool ok =
        TelechargerFichier(QStringLiteral("Update Corvanel"), Serveur(tls).Adresse(tls), chemin, cible, 1);
    QCOMPARE(ok, remplace);
    QCOMPARE(Lire(cible), remplace ? QByteArray(1000, 'x') : QByteArray("old"));
    const QStringList requetes = Serveur(tls).Commandes();
    // HEAD must come first in all rows. The GET is checked only where the file is replaced, so the
    // other rows leave open whether one was sent.
    QVERIFY2(!requetes.isEmpty() && requetes.first() == QStringLiteral("HEAD ") + demande,
             qPrintable(requetes.join('|')));
    if (remplace)
        QCOMPARE(requetes.last(), QStringLiteral("GET ") + demande);
    QCOMPARE(m_boite->textes(), QStringList());
    // No temporary file left behind.
    QCOMPARE(QDir(QFileInfo(cible).path()).entryList(QDir::Files), QStringList{QStringLiteral("cible.bin")});
}

void tst_TfTelechargement::sansConnexionNiServeur_data()
{
    QTest::addColumn<bool>("connecte");
    QTest::addColumn<bool>("serveur");
    // Each row takes away one condition and keeps the other, so each is shown to be enough to stop
    // the call.
    QTest::newRow("offline") << false << true;
    QTest::newRow("no server set") << true << false;
}

// Nothing is asked and nothing is shown: the call returns at once. A timer due at once never
// fires, so no event loop ran and nothing was waited for.
void tst_TfTelechargement::sansConnexionNiServeur()
{
    QFETCH(bool, connecte);
    QFETCH(bool, serveur);
    // Replaces the hook that init set. cleanup clears it.
    TfTelechargement::DefinirTestConnexion([connecte] { return connecte; });
    bool montre = false;
    int tics = 0;
    QTimer sonde;
    connect(&sonde, &QTimer::timeout, this, [&] {
        ++tics;
        montre = montre || (fTelechargement && fTelechargement->isVisible());
    });
    sonde.start(0);
    QVERIFY(!TelechargerFichier(QStringLiteral("Update Corvanel"),
                                serveur ? m_http.Adresse(false) : QString(), QStringLiteral("/f.bin"),
                                m_local.filePath(QStringLiteral("cible.bin")), 1));
    QCOMPARE(tics, 0);
    QVERIFY(!montre);
    QCOMPARE(m_http.Commandes(), QStringList());
    QVERIFY(!QFile::exists(m_local.filePath(QStringLiteral("cible.bin"))));
}

// The label shows the bytes read against the announced length while the file comes.
void tst_TfTelechargement::progressionAffichee()
{
    QStringList vus;
    QTimer sonde;
    // The test function itself is blocked in TelechargerFichier, so the label can only be watched
    // from this timer, which fires in the event loop of the download.
    connect(&sonde, &QTimer::timeout, this, [&] {
        if (fTelechargement && fTelechargement->isVisible()) {
            const QString texte = fTelechargement->affProgression->text();
            // Keeps a text only when it differs from the last one kept, so the size of vus counts
            // changes of the label, not ticks.
            if (!texte.isEmpty() && (vus.isEmpty() || vus.last() != texte))
                vus << texte;
            // Inside the lambda a failed QCOMPARE leaves the lambda only: the download goes on and
            // the test is marked failed.
            QCOMPARE(fTelechargement->affNomFichier->text(), m_local.filePath(QStringLiteral("cible.bin")));
        }
    });
    sonde.start(20);
    QVERIFY(TelechargerFichier(QStringLiteral("Update Corvanel"), m_http.Adresse(false),
                               QStringLiteral("/slow/gros.bin"),
                               m_local.filePath(QStringLiteral("cible.bin")), 1));
    // Three different texts show that the label moves during the transfer and does not merely jump
    // from start to end.
    QVERIFY2(vus.size() >= 3, qPrintable(vus.join('|')));
    // The length 21 is two fields of six columns, each followed by " Ko", with " / " between them:
    // 9 + 3 + 9. The announced size is there from the first text seen.
    for (const QString& texte : vus)
        QVERIFY2(texte.endsWith(QLatin1String(" Ko /   3072 Ko")) && texte.size() == 21, qPrintable(texte));
    QCOMPARE(Lire(m_local.filePath(QStringLiteral("cible.bin"))),
             Lire(m_racine.filePath(QStringLiteral("gros.bin"))));
}

// Cancel closes at once, stops the transfer and leaves the target as it was.
void tst_TfTelechargement::annulation()
{
    const QString cible = m_local.filePath(QStringLiteral("cible.bin"));
    {
        QFile f(cible);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // The dialog is gone as soon as Cancel returns: no later tick finds it on screen.
    bool annule = false;
    int visibleApres = 0;
    QTimer sonde;
    connect(&sonde, &QTimer::timeout, this, [&] {
        if (!fTelechargement || !fTelechargement->isVisible())
            return;
        // annule is set only after bpAnnulerClick has returned, so a tick counts here only if the
        // dialog is still visible after Cancel is done.
        if (annule) {
            ++visibleApres;
        } else if (!fTelechargement->affProgression->text().isEmpty()) {
            // Clicked on the first tick that finds a progress text, so the cancel lands while the
            // transfer is under way rather than before it.
            fTelechargement->bpAnnulerClick();
            annule = true;
        }
    });
    sonde.start(20);
    QVERIFY(!TelechargerFichier(QStringLiteral("Update Corvanel"), m_http.Adresse(false),
                                QStringLiteral("/slow/gros.bin"), cible, 1));
    QVERIFY(annule);
    QCOMPARE(visibleApres, 0);
    // The transfer broke off: a finished one would have replaced the target.
    QCOMPARE(Lire(cible), QByteArray("old"));
}

void tst_TfTelechargement::empreinte_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QByteArray>("publiee");
    QTest::addColumn<bool>("remplace");
    QTest::addColumn<QString>("message");
    // The digest of what initTestCase wrote to f.bin. The matching row publishes it in the layout
    // of sha256sum: digest, two blanks, file name.
    const QByteArray bonne =
        QCryptographicHash::hash(QByteArray(1000, 'y'), QCryptographicHash::Sha256).toHex();
    QTest::newRow("matches") << true << bonne + "  f.bin\n" << true << "";
    // 64 hexadecimal digits, so the checksum is well formed and is refused for its value.
    QTest::newRow("mismatch")
        << true << QByteArray(64, 'a') << false
        << "The file /f.bin does not match the checksum its server publishes: it was not "
           "installed.";
    // An empty value stands for no checksum file on the server. It is refused with the same words
    // as a wrong checksum.
    QTest::newRow("none published")
        << true << QByteArray() << false
        << "The file /f.bin does not match the checksum its server publishes: it was "
           "not installed.";
    // The checksum is the right one here: the protocol alone causes the refusal.
    QTest::newRow("plain HTTP")
        << false << bonne << false
        << "The file /f.bin was not installed: its server must be reached over HTTPS.";
}

// A file that is run or loaded after its download must come over HTTPS with its published SHA-256.
// The downloader shows nothing: the refusal reaches the caller, who shows or logs it.
void tst_TfTelechargement::empreinte()
{
    QFETCH(bool, tls);
    QFETCH(QByteArray, publiee);
    QFETCH(bool, remplace);
    QFETCH(QString, message);
    // The root folder is shared by all rows and init does not empty it, so a checksum of an
    // earlier row would otherwise be served in "none published".
    QFile::remove(m_racine.filePath(QStringLiteral("f.bin.sha256")));
    if (!publiee.isEmpty())
        Ecrire(QStringLiteral("f.bin.sha256"), publiee);
    const QString cible = m_local.filePath(QStringLiteral("cible.bin"));
    IssueTelechargement issue;
    // The argument true asks for the checksum check, and issue receives the reason for a refusal.
    // With a file accepted, that reason stays empty.
    QCOMPARE(TelechargerFichier(QStringLiteral("Update Corvanel"), Serveur(tls).Adresse(tls),
                                QStringLiteral("/f.bin"), cible, 1, true, &issue),
             remplace);
    QCOMPARE(Lire(cible), remplace ? QByteArray(1000, 'y') : QByteArray("<missing>"));
    QCOMPARE(issue.raison, message);
    QCOMPARE(issue.Refus(), !remplace);
    QCOMPARE(m_boite->textes(), QStringList());
    // The refusal comes before any request: neither the file nor its checksum is asked for over
    // plain HTTP.
    if (!tls)
        QCOMPARE(m_http.Commandes(), QStringList());
    QFile::remove(m_racine.filePath(QStringLiteral("f.bin.sha256")));
}

void tst_TfTelechargement::certificatNonVerifie()
{
    // Takes back the authority that init set. The file exists on the server and the address is
    // right, so the certificate is what stops the download.
    TacheTelechargement::DefinirFichierAutorites({});
    QVERIFY(!TelechargerFichier(QStringLiteral("Update Corvanel"), m_https.Adresse(true),
                                QStringLiteral("/f.bin"), m_local.filePath(QStringLiteral("cible.bin")), 1));
    QVERIFY(!QFile::exists(m_local.filePath(QStringLiteral("cible.bin"))));
}

void tst_TfTelechargement::parLeProxy_data()
{
    QTest::addColumn<bool>("tls");
    // Either the name of the registry value to write, or the marker "http=" or "down", which
    // parLeProxy turns into a value for ProxyServer.
    QTest::addColumn<QString>("reglage");
    QTest::addColumn<bool>("remplace");
    QTest::newRow("HTTP, proxy of the settings") << false << "ProxyServer" << true;
    QTest::newRow("HTTPS, proxy of the settings") << true << "ProxyServer" << true;
    QTest::newRow("HTTPS, proxy script") << true << "AutoConfigURL" << true;
    QTest::newRow("HTTP, per protocol list") << false << "http=" << true;
    // Refused at the proxy: the download does not go round it.
    QTest::newRow("HTTPS, proxy that is down") << true << "down" << false;
}

// Downloads go through the proxy that the settings name (host and port, or a proxy script):
// HTTPS through a tunnel, HTTP forwarded.
void tst_TfTelechargement::parLeProxy()
{
    QFETCH(bool, tls);
    QFETCH(QString, reglage);
    QFETCH(bool, remplace);
    const QString proxy = QStringLiteral("127.0.0.1:%1").arg(m_proxy.Port());
    StockRegistre registre;
    if (reglage == QLatin1String("AutoConfigURL")) {
        // m_http serves the script, so fetching it concerns that server's log. The only row with a
        // script downloads over HTTPS, and the request count at the end reads the log of m_https.
        Ecrire(QStringLiteral("proxy.pac"),
               "function FindProxyForURL(url, host) { return 'PROXY " + proxy.toUtf8() + "; DIRECT'; }");
        QVERIFY(registre.ecrireTexte(reglage, m_http.Adresse(false) + QStringLiteral("/proxy.pac")));
    } else {
        QVERIFY(registre.ecrireEntier(QStringLiteral("ProxyEnable"), 1));
        const QString valeur = reglage == QLatin1String("down")    ? QStringLiteral("127.0.0.1:1")
                               : reglage == QLatin1String("http=") ? QStringLiteral("ftp=a:1;http=") + proxy
                                                                   : proxy;
        QVERIFY(registre.ecrireTexte(QStringLiteral("ProxyServer"), valeur));
    }
    const QString cible = m_local.filePath(QStringLiteral("cible.bin"));
    IssueTelechargement issue;
    QCOMPARE(TelechargerFichier(QStringLiteral("Update Corvanel"), Serveur(tls).Adresse(tls),
                                QStringLiteral("/dir/a file.bin"), cible, 1, false, &issue),
             remplace);
    QCOMPARE(Lire(cible), remplace ? QByteArray(1000, 'x') : QByteArray("<missing>"));
    const QString serveur = QStringLiteral("127.0.0.1:%1").arg(Serveur(tls).Port());
    // Through a tunnel the proxy sees nothing but CONNECT, as HEAD and GET travel encrypted inside
    // it. Forwarded HTTP shows both requests with their absolute address.
    const QStringList attendues =
        !remplace ? QStringList()
        : tls     ? QStringList{QStringLiteral("CONNECT %1 HTTP/1.1").arg(serveur)}
                  : QStringList{QStringLiteral("HEAD http://%1/dir/a%20file.bin HTTP/1.1").arg(serveur),
                            QStringLiteral("GET http://%1/dir/a%20file.bin HTTP/1.1").arg(serveur)};
    // Every request went through it (curl may open a second tunnel for the GET).
    QStringList vues = m_proxy.Commandes();
    // Keeps the first of each text in its place, so the comparison still checks that HEAD came
    // before GET.
    vues.removeDuplicates();
    QCOMPARE(vues, attendues);
    // One HEAD and one GET reached the server. With the proxy down the count must be 0, which
    // proves that no direct connection was tried in its place.
    QCOMPARE(Serveur(tls).Commandes().size(), remplace ? 2 : 0);
    if (!remplace)
        QVERIFY2(
            issue.raison.startsWith(QStringLiteral("The file /dir/a file.bin could not be fetched from ")),
            qPrintable(issue.raison));
    QCOMPARE(m_boite->textes(), QStringList());
}

// The moc output is included just below because the Q_OBJECT class is defined in this .cpp and not
// in a header.
QTEST_MAIN(tst_TfTelechargement)
#include "tst_TfTelechargement.moc"
