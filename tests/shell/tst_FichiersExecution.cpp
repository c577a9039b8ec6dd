/*
 * Tests the start-up repair that fetches missing runtime files from an update server, using local
 * servers that serve one temporary folder. initTestCase() publishes a body and a checksum for each
 * file of ListeFichiersExecution(); init() then gives the test a fresh installation folder and
 * points the UpdateServer setting at the HTTPS server. The tests run
 * TelechargerFichiersManquants() directly, or through the start of TdmProg, and compare the
 * requests received, the files on disk and the lines logged under email.downloads. The published
 * folder and the servers last for the whole suite, so a test that spoils a published file has to
 * publish it again.
 */
#include "core/BoiteMessageScriptee.h"
#include "core/StockRegistre.h"
#include "core/VarGlob.h"
#include "database/TdmProg.h"
#include "shell/FichiersExecution.h"
#include "shell/TacheTelechargement.h"
#include "shell/TfTelechargement.h"
#include "support/InstallationTest.h"
#include "support/PortFerme.h"
#include "support/ServeurScriptTest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// The lines the downloads log, collected from the message handler.
class JournalTelechargements
{
public:
    // Called before each test, but the static local installs the handler on the first call alone.
    // Installed a second time, Noter would be returned as its own predecessor and would call
    // itself without end for a message of another category.
    static void Vider()
    {
        lignes().clear();
        static const QtMessageHandler precedent = qInstallMessageHandler(&JournalTelechargements::Noter);
        s_precedent = precedent;
    }
    static QStringList Lignes() { return lignes(); }

private:
    static QStringList& lignes()
    {
        static QStringList l;
        return l;
    }
    static void Noter(QtMsgType type, const QMessageLogContext& contexte, const QString& texte)
    {
        // The category can be null, hence the first test. QByteArray compares the text, where two
        // char pointers would compare addresses. Lines of this category are kept here and not
        // passed on.
        if (contexte.category && QByteArray(contexte.category) == "email.downloads")
            lignes() << texte;
        else if (s_precedent)
            s_precedent(type, contexte, texte);
    }
    static inline QtMessageHandler s_precedent = nullptr;
};

} // namespace

class tst_FichiersExecution : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void reparation_data();
    void reparation();
    void sansServeur();
    void empreinteFausseRefusee();
    void demarrageSansBoite_data();
    void demarrageSansBoite();

private:
    void Publier(const QString& distant, const QByteArray& contenu);
    static void Ecrire(const QString& chemin, const QByteArray& contenu);
    static QByteArray Lire(const QString& chemin);
    // Requests for the files themselves (checksum requests left out).
    QStringList Demandes() const;

    // Folder that both servers serve: a file's path on the server is its path below this folder.
    QTemporaryDir m_serveurRacine;
    ServeurWebTest m_serveur;
    ServeurWebTest m_serveurHttp;
    QTemporaryDir m_registre;
    // Replaced by init(); the old folder is deleted with what the previous test wrote in it.
    std::unique_ptr<QTemporaryDir> m_installation;
    BoiteMessageScriptee* m_boite = nullptr;
};

void tst_FichiersExecution::Ecrire(const QString& chemin, const QByteArray& contenu)
{
    // Makes the parent folders first, since opening a file for writing does not create them.
    QDir().mkpath(QFileInfo(chemin).path());
    QFile f(chemin);
    // A failure here marks the test as failed but returns from this helper alone: the calling test
    // goes on.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(contenu);
}

// A file that cannot be opened reads as "<missing>", so one comparison covers absent, old and new
// files. An empty file gives an empty array and stays distinct from an absent one.
QByteArray tst_FichiersExecution::Lire(const QString& chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void tst_FichiersExecution::Publier(const QString& distant, const QByteArray& contenu)
{
    // distant starts with a slash, which mid(1) drops: QDir-style joining would otherwise take it
    // as an absolute path. "/updateVelmora/js/update.js" lands in updateVelmora/js/update.js below
    // the root, with update.js.sha256 beside it.
    Ecrire(m_serveurRacine.filePath(distant.mid(1)), contenu);
    Ecrire(m_serveurRacine.filePath(distant.mid(1) + QStringLiteral(".sha256")),
           QCryptographicHash::hash(contenu, QCryptographicHash::Sha256).toHex() + "\n");
}

QStringList tst_FichiersExecution::Demandes() const
{
    QStringList demandes;
    // Keeps the order of arrival, which reparation() compares. mid(4) drops "GET ", and decoding
    // turns "%20" back into the spaces of names such as "en_2. Links analysis.fr3".
    for (const QString& c : m_serveur.Commandes())
        if (c.startsWith(QLatin1String("GET ")) && !c.endsWith(QLatin1String(".sha256")))
            demandes << QUrl::fromPercentEncoding(c.mid(4).toUtf8());
    return demandes;
}

void tst_FichiersExecution::initTestCase()
{
    // Each body holds its own target path, so a file written in the wrong place differs from what
    // is expected there.
    for (const FichierExecution& f : ListeFichiersExecution())
        Publier(f.distant, "new " + f.cible.toUtf8());
    QString erreur = m_serveur.Demarrer(m_serveurRacine.path(), true);
    QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
    erreur = m_serveurHttp.Demarrer(m_serveurRacine.path(), false);
    QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
}

void tst_FichiersExecution::init()
{
    m_boite = BoiteMessageScriptee::installerNouvelle();
    JournalTelechargements::Vider();
    // Comes before the StockRegistre() below, which is built without a path and so uses this
    // default.
    StockRegistre::definirCheminParDefaut(m_registre.filePath(QStringLiteral("registre.json")));
    QVERIFY(StockRegistre().ecrireTexte(QStringLiteral("UpdateServer"), m_serveur.Adresse(true)));
    TfTelechargement::DefinirTestConnexion([] { return true; });
    TacheTelechargement::DefinirFichierAutorites(m_serveur.Certificat());
    // The server outlives the tests, so the requests of the previous one must be forgotten.
    m_serveur.EffacerCommandes();
    m_installation = std::make_unique<QTemporaryDir>();
    // The reports folder is left out on purpose: sansServeur() checks that the call makes it.
    QDir(m_installation->path()).mkpath(QStringLiteral("application"));
    QDir(m_installation->path()).mkpath(QStringLiteral("data"));
}

// Undoes the static settings made by init(), which would otherwise reach the next test. QtTest
// runs this after a failed test too.
void tst_FichiersExecution::cleanup()
{
    TfTelechargement::DefinirTestConnexion({});
    TacheTelechargement::DefinirFichierAutorites({});
    StockRegistre::definirCheminParDefaut({});
    BoiteMessage::installer(nullptr);
}

void tst_FichiersExecution::reparation_data()
{
    QTest::addColumn<QStringList>("presents");
    QTest::addColumn<QStringList>("demandes");
    QStringList tous;
    for (const FichierExecution& f : ListeFichiersExecution())
        tous << f.cible;
    QTest::newRow("nothing missing") << tous << QStringList();
    QStringList sansGabarits2et3 = tous;
    // The names must match f.cible exactly: a misspelt one removes nothing and leaves the row
    // equal to "nothing missing".
    sansGabarits2et3.removeAll(QStringLiteral("reports/en_2. Links analysis.fr3"));
    sansGabarits2et3.removeAll(QStringLiteral("reports/en_3. Failure and unsubscriptions.fr3"));
    // The first template stands for its group, so the two that are absent are not requested and
    // stay absent.
    QTest::newRow("first template present") << sansGabarits2et3 << QStringList();
    QStringList sansPremierGabarit = tous;
    sansPremierGabarit.removeAll(QStringLiteral("reports/en_1. Campaign overview.fr3"));
    // With the first template gone all three are requested, and the two "old" ones on disk are
    // replaced.
    QTest::newRow("first template missing")
        << sansPremierGabarit
        << QStringList{QStringLiteral("/updateVelmora/reports/V4/en_1. Campaign overview.fr3"),
                       QStringLiteral("/updateVelmora/reports/V4/en_2. Links analysis.fr3"),
                       QStringLiteral("/updateVelmora/reports/V4/en_3. Failure and unsubscriptions.fr3")};
    QStringList sansMessages = tous;
    sansMessages.removeAll(QStringLiteral("application/en_messages.sql"));
    QTest::newRow("seed scripts") << sansMessages
                                  << QStringList{QStringLiteral("/updateVelmora/db/en_messages.sql"),
                                                 QStringLiteral("/updateVelmora/db/en_dossiers.sql")};
    QStringList sansScriptsNiListe = tous;
    sansScriptsNiListe.removeAll(QStringLiteral("application/update.js"));
    sansScriptsNiListe.removeAll(QStringLiteral("data/ispEn.txt"));
    QTest::newRow("script and provider list") << sansScriptsNiListe
                                              << QStringList{QStringLiteral("/updateVelmora/js/update.js"),
                                                             QStringLiteral("/updateVelmora/db/ispEn.txt")};
}

// Only what is missing is fetched, groups by their first file; fetched files overwrite the others
// of their group.
void tst_FichiersExecution::reparation()
{
    QFETCH(QStringList, presents);
    QFETCH(QStringList, demandes);
    const QDir racine(m_installation->path());
    for (const QString& f : presents)
        Ecrire(racine.filePath(f), "old");
    // The argument is the program's folder, while f.cible is relative to the folder above it.
    // sansServeur() passes the same path with a final slash, so both forms are covered.
    TelechargerFichiersManquants(racine.filePath(QStringLiteral("application")));
    QCOMPARE(Demandes(), demandes);
    QVERIFY(racine.exists(QStringLiteral("reports")));
    for (const FichierExecution& f : ListeFichiersExecution()) {
        const bool demande = demandes.contains(f.distant);
        // A requested file holds "new " and its path, one present and not requested still holds
        // "old", and one neither present nor requested is absent.
        QCOMPARE(Lire(racine.filePath(f.cible)),
                 demande ? "new " + f.cible.toUtf8()
                         : QByteArray(presents.contains(f.cible) ? "old" : "<missing>"));
    }
    QCOMPARE(m_boite->textes(), QStringList());
}

// No update server set: the folder is made and nothing is asked.
void tst_FichiersExecution::sansServeur()
{
    QVERIFY(StockRegistre().ecrireTexte(QStringLiteral("UpdateServer"), QString()));
    TelechargerFichiersManquants(QDir(m_installation->path()).filePath(QStringLiteral("application/")));
    QVERIFY(QDir(m_installation->path()).exists(QStringLiteral("reports")));
    // Reads Commandes() and not Demandes(), so a request for a checksum would show as well.
    QCOMPARE(m_serveur.Commandes(), QStringList());
    QVERIFY(
        !QFile::exists(QDir(m_installation->path()).filePath(QStringLiteral("application/en_messages.sql"))));
}

// A seed script whose checksum does not match is not written; nobody is asked at start, the
// program's log says why.
void tst_FichiersExecution::empreinteFausseRefusee()
{
    const QString distant = QStringLiteral("/updateVelmora/db/en_messages.sql");
    // 64 digits, the length of a SHA-256 in hexadecimal: the form is right and the value does not
    // match the body.
    Ecrire(m_serveurRacine.filePath(distant.mid(1) + QStringLiteral(".sha256")), QByteArray(64, '0'));
    TelechargerFichiersManquants(QDir(m_installation->path()).filePath(QStringLiteral("application")));
    // Put back before the checks, because a failing QVERIFY leaves the function and later tests
    // would meet the wrong checksum.
    Publier(distant, "new application/en_messages.sql");
    QVERIFY(
        !QFile::exists(QDir(m_installation->path()).filePath(QStringLiteral("application/en_messages.sql"))));
    // The refusal of one file does not stop the next one of its group.
    QVERIFY(
        QFile::exists(QDir(m_installation->path()).filePath(QStringLiteral("application/en_dossiers.sql"))));
    QCOMPARE(m_boite->textes(), QStringList());
    QCOMPARE(JournalTelechargements::Lignes(),
             QStringList{
                 QStringLiteral("The file /updateVelmora/db/en_messages.sql does not match the checksum its "
                                "server publishes: it was not installed.")});
}

void tst_FichiersExecution::demarrageSansBoite_data()
{
    QTest::addColumn<QString>("serveur");
    QTest::addColumn<QString>("raison");
    // Whether the file without the verifie flag is still expected on disk: true when the server
    // answers, false when nothing can be reached.
    QTest::addColumn<bool>("listeFournisseurs");
    QTest::newRow("plain HTTP") << "http"
                                << "was not installed: its server must be reached over HTTPS." << true;
    QTest::newRow("unreachable") << "closed"
                                 << "could not be fetched from " << false;
    QTest::newRow("no checksums published")
        << "unchecked"
        << "does not match the checksum its server publishes: it was not installed." << true;
}

// A start whose update server cannot serve the runtime files shows no box: each file that could
// not be fetched is one line of the program's log, and the program starts.
void tst_FichiersExecution::demarrageSansBoite()
{
    QFETCH(QString, serveur);
    QFETCH(QString, raison);
    QFETCH(bool, listeFournisseurs);
    const PortFerme ferme;
    QString adresse = serveur == QLatin1String("http") ? m_serveurHttp.Adresse(false)
                      : serveur == QLatin1String("closed")
                          ? QStringLiteral("https://127.0.0.1:%1").arg(ferme.port())
                          : m_serveur.Adresse(true) + QStringLiteral("/unchecked");
    // Copies of the files under another prefix with no .sha256 beside them. distant brings its own
    // slash, giving "unchecked/updateVelmora/js/update.js".
    if (serveur == QLatin1String("unchecked")) {
        for (const FichierExecution& f : ListeFichiersExecution())
            Ecrire(m_serveurRacine.filePath(QStringLiteral("unchecked") + f.distant), "unchecked");
    }
    QVERIFY(StockRegistre().ecrireTexte(QStringLiteral("UpdateServer"), adresse));
    VarGlob::Installer(std::make_unique<VarGlob>());
    varGlob().NomUtilisateur = QStringLiteral("alice");
    const Installation installation;
    OptionsDataModule options = installation.options();
    // The lambda holds options by reference, so options must outlive the module; the inner block
    // below sees to that.
    options.services.telechargerFichiersManquants = [&options] {
        TelechargerFichiersManquants(options.dossierProgramme);
    };
    {
        TdmProg module(nullptr, options);
        // The start has to succeed although the downloads fail.
        QVERIFY2(module.Demarre(), qPrintable(module.ErreurDemarrage()));
    }
    QCOMPARE(m_boite->textes(), QStringList());
    // One line per file fetched when missing (the groups' followers included), each naming its file.
    QStringList attendus;
    // A file with verifie set fails in each of the rows; the others fail just when the server
    // cannot be reached.
    for (const FichierExecution& f : ListeFichiersExecution())
        if (f.verifie || !listeFournisseurs)
            attendus << f.distant;
    const QStringList lignes = JournalTelechargements::Lignes();
    // Compared before the loop, which uses the same index in both lists.
    QCOMPARE(lignes.size(), attendus.size());
    for (qsizetype i = 0; i < lignes.size(); ++i) {
        QVERIFY2(lignes.at(i).startsWith(QStringLiteral("The file ") + attendus.at(i)),
                 qPrintable(lignes.at(i)));
        QVERIFY2(lignes.at(i).contains(raison), qPrintable(lignes.at(i)));
    }
    // Only the provider list, which nothing runs, may come over plain HTTP.
    for (const FichierExecution& f : ListeFichiersExecution())
        QCOMPARE(QFile::exists(installation.chemin(f.cible)), !f.verifie && listeFournisseurs);
}

QTEST_MAIN(tst_FichiersExecution)
#include "tst_FichiersExecution.moc"
