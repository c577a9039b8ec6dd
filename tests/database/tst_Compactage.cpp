// The compaction's file swap around a compactor, and its worker thread under a runner.

#include "core/BoiteMessageScriptee.h"
#include "database/Compactage.h"
#include "database/CompacteurJet.h"
#include "database/ExecuteurTacheLocal.h"
#include "database/SGBDAccess.h"
#include "database/TacheCompacterDatabase.h"
#include "database/TdmProg.h"
#include "support/FichiersTest.h"
#include "support/InstallationTemporaire.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <functional>
#include <stdexcept>

namespace {

// A compactor that does what the test says, recording the thread it ran on.
class CompacteurFactice : public Compacteur
{
public:
    // The outcomes a compaction can have: a good file, a reported error, success claimed without a
    // file, and an exception after part of the file is written.
    enum class Mode
    {
        Reussite,
        Echec,
        ReussiteSansFichier,
        PlantageAuMilieu
    };
    explicit CompacteurFactice(Mode mode) : m_mode(mode) {}

    bool Compacter(const QString& source, const QString& destination, QString* erreur) override
    {
        ++appels;
        fil = QThread::currentThread();
        switch (m_mode) {
        case Mode::Reussite:
            // The result contains the source's content, so a test can tell a compacted file from
            // the original and see which file was read.
            return EcrireFichierTest(destination, "compacted:" + LireFichierTest(source));
        case Mode::Echec:
            *erreur = QStringLiteral("engine error");
            return false;
        case Mode::ReussiteSansFichier:
            return true;
        case Mode::PlantageAuMilieu:
            // The partial file is written before the throw, so the caller has something to clean
            // up.
            EcrireFichierTest(destination, "half");
            throw std::runtime_error("engine stopped");
        }
        return false;
    }

    int appels = 0;
    // Stays null until Compacter() runs; a test that compares threads must first know it was set.
    QThread* fil = nullptr;

private:
    Mode m_mode;
};

// The local runner, recording the synchronised close.
class ExecuteurTemoin : public ExecuteurTacheLocal
{
public:
    // Notes the call and its thread, then passes it on, so the real closing still takes place.
    void FermerFenetreProgression(QThread& tache) override
    {
        ++fermetures;
        filFermeture = QThread::currentThread();
        ExecuteurTacheLocal::FermerFenetreProgression(tache);
    }
    int fermetures = 0;
    QThread* filFermeture = nullptr;
};

} // namespace

class tst_Compactage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void reussite();
    void fichierTemporaireAncienSupprime();
    void echecGardeLOriginal_data();
    void echecGardeLOriginal();
    void plantagePuisReprise();
    void baseAbsenteRestaureeDepuisSauvegarde();
    void baseEtSauvegardeAbsentes();
    void compacteurJetIndisponible();
    void tacheSurUnAutreFil();
    void moduleCompacteEnTache();

private:
    QString Chemin(const char* nom) const { return m_dossier->filePath(QString::fromLatin1(nom)); }

    std::unique_ptr<QTemporaryDir> m_dossier;
};

void tst_Compactage::initTestCase()
{
    // A scripted box takes the place of the real one, so a message raised during a test needs
    // nobody to answer it.
    BoiteMessage::installer(std::make_unique<BoiteMessageScriptee>());
}

void tst_Compactage::init()
{
    // Each test starts in a new directory holding only the database file. Replacing the pointer
    // deletes the previous test's directory, so no backup or temporary file carries over.
    m_dossier = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dossier->isValid());
    QVERIFY(EcrireFichierTest(Chemin(FichierBaseAccess), "original"));
}

void tst_Compactage::reussite()
{
    CompacteurFactice compacteur(CompacteurFactice::Mode::Reussite);
    QString erreur;
    QVERIFY2(CompacterFichierBase(m_dossier->path(), compacteur, &erreur), qPrintable(erreur));
    QCOMPARE(LireFichierTest(Chemin(FichierBaseAccess)), QByteArray("compacted:original"));
    // The backup holds the content from before the compaction, not a copy of the result.
    QCOMPARE(LireFichierTest(Chemin(FichierSauvegardeCompactage)), QByteArray("original"));
    QVERIFY(!QFile::exists(Chemin(FichierCompacteTemporaire)));
    // The whole listing is compared, so any stray file fails the test. entryList sorts by name,
    // which puts backup.mdb first. The literal names also pin the values of the constants used
    // elsewhere.
    QCOMPARE(QDir(m_dossier->path()).entryList(QDir::Files),
             (QStringList{QStringLiteral("backup.mdb"), QStringLiteral("email.mdb")}));
}

void tst_Compactage::fichierTemporaireAncienSupprime()
{
    // Leftovers of an earlier run: the old temporary file must not block the compaction, and the
    // old backup must be replaced by the current original.
    QVERIFY(EcrireFichierTest(Chemin(FichierCompacteTemporaire), "left over"));
    QVERIFY(EcrireFichierTest(Chemin(FichierSauvegardeCompactage), "older backup"));
    CompacteurFactice compacteur(CompacteurFactice::Mode::Reussite);
    // No error string is passed here: the argument is optional.
    QVERIFY(CompacterFichierBase(m_dossier->path(), compacteur));
    QCOMPARE(LireFichierTest(Chemin(FichierBaseAccess)), QByteArray("compacted:original"));
    QCOMPARE(LireFichierTest(Chemin(FichierSauvegardeCompactage)), QByteArray("original"));
    QVERIFY(!QFile::exists(Chemin(FichierCompacteTemporaire)));
}

void tst_Compactage::echecGardeLOriginal_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("message");
    QTest::newRow("engine error") << int(CompacteurFactice::Mode::Echec) << QStringLiteral("engine error");
    // A compactor that returns true is not believed on its word: without an output file the swap
    // must not start, or the database would be replaced by nothing.
    QTest::newRow("no file produced") << int(CompacteurFactice::Mode::ReussiteSansFichier)
                                      << QStringLiteral("The compaction produced no file.");
}

void tst_Compactage::echecGardeLOriginal()
{
    QFETCH(int, mode);
    QFETCH(QString, message);
    CompacteurFactice compacteur(static_cast<CompacteurFactice::Mode>(mode));
    QString erreur;
    QVERIFY(!CompacterFichierBase(m_dossier->path(), compacteur, &erreur));
    QCOMPARE(erreur, message);
    QCOMPARE(LireFichierTest(Chemin(FichierBaseAccess)), QByteArray("original"));
    // The backup is present even after a failure, so it is made whatever the compactor's outcome.
    QCOMPARE(LireFichierTest(Chemin(FichierSauvegardeCompactage)), QByteArray("original"));
    QVERIFY(!QFile::exists(Chemin(FichierCompacteTemporaire)));
}

void tst_Compactage::plantagePuisReprise()
{
    CompacteurFactice plantage(CompacteurFactice::Mode::PlantageAuMilieu);
    QString erreur;
    // The exception does not leave CompacterFichierBase: it becomes a false result, with its
    // what() text as the message.
    QVERIFY(!CompacterFichierBase(m_dossier->path(), plantage, &erreur));
    QCOMPARE(erreur, QStringLiteral("engine stopped"));
    // The half-written file never took the database's place.
    QCOMPARE(LireFichierTest(Chemin(FichierBaseAccess)), QByteArray("original"));
    QVERIFY(!QFile::exists(Chemin(FichierCompacteTemporaire)));

    // A second run in the same directory succeeds, so the crash left nothing that blocks later
    // compactions.
    CompacteurFactice reprise(CompacteurFactice::Mode::Reussite);
    QVERIFY(CompacterFichierBase(m_dossier->path(), reprise));
    QCOMPARE(LireFichierTest(Chemin(FichierBaseAccess)), QByteArray("compacted:original"));
}

// With the database missing, the backup is put back in its place and the call still returns false,
// because nothing was compacted. The message tells the user of the restoration.
void tst_Compactage::baseAbsenteRestaureeDepuisSauvegarde()
{
    QVERIFY(QFile::remove(Chemin(FichierBaseAccess)));
    QVERIFY(EcrireFichierTest(Chemin(FichierSauvegardeCompactage), "backup copy"));
    // A temporary file is also there, but its content cannot be relied on: the backup must be the
    // one restored.
    QVERIFY(EcrireFichierTest(Chemin(FichierCompacteTemporaire), "unknown state"));
    CompacteurFactice compacteur(CompacteurFactice::Mode::Reussite);
    QString erreur;
    QVERIFY(!CompacterFichierBase(m_dossier->path(), compacteur, &erreur));
    QVERIFY(erreur.contains(QStringLiteral("restored")));
    QCOMPARE(compacteur.appels, 0);
    QCOMPARE(LireFichierTest(Chemin(FichierBaseAccess)), QByteArray("backup copy"));
    // The backup is copied, not moved, so it remains after the restoration.
    QCOMPARE(LireFichierTest(Chemin(FichierSauvegardeCompactage)), QByteArray("backup copy"));
}

void tst_Compactage::baseEtSauvegardeAbsentes()
{
    QVERIFY(QFile::remove(Chemin(FichierBaseAccess)));
    CompacteurFactice compacteur(CompacteurFactice::Mode::Reussite);
    QString erreur;
    QVERIFY(!CompacterFichierBase(m_dossier->path(), compacteur, &erreur));
    QVERIFY(!erreur.isEmpty());
    QCOMPARE(compacteur.appels, 0);
    // The failed call must not create an empty database or any other file.
    QVERIFY(QDir(m_dossier->path()).entryList(QDir::Files).isEmpty());
}

void tst_Compactage::compacteurJetIndisponible()
{
    CompacteurJet compacteur;
    QString erreur;
    QVERIFY(!CompacterFichierBase(m_dossier->path(), compacteur, &erreur));
    // The real Jet compactor fails with the same message as the Access connection, and the
    // database is left as it was.
    QCOMPARE(erreur, SGBDAccess::MessageIndisponible());
    QCOMPARE(LireFichierTest(Chemin(FichierBaseAccess)), QByteArray("original"));
}

void tst_Compactage::tacheSurUnAutreFil()
{
    CompacteurFactice compacteur(CompacteurFactice::Mode::Reussite);
    ExecuteurTemoin executeur;
    // The lambda holds the directory and the compactor by reference and runs in the task's thread.
    // Both outlive it: Executer() returns with the task finished, as checked below.
    TacheCompacterDatabase tache([&] { return CompacterFichierBase(m_dossier->path(), compacteur); },
                                 executeur);
    QVERIFY(executeur.Executer(tache, QStringLiteral("Database optimization")));
    QVERIFY(tache.isFinished());
    QVERIFY(tache.Resultat());
    // The null check comes first: a compactor never called would otherwise pass as having run on
    // another thread.
    QVERIFY(compacteur.fil && compacteur.fil != QThread::currentThread());
    QCOMPARE(executeur.fermetures, 1);
    // The work runs on the task's thread, but the progress window is closed on the thread that
    // called Executer(), since windows belong to the main thread in Qt.
    QCOMPARE(executeur.filFermeture, QThread::currentThread());
    QCOMPARE(LireFichierTest(Chemin(FichierBaseAccess)), QByteArray("compacted:original"));
}

void tst_Compactage::moduleCompacteEnTache()
{
    InstallationTemporaire installation;
    TdmProg module(nullptr, installation.options());
    QVERIFY(module.Demarre());
    const QString base = QDir(installation.dossierData()).filePath(QStringLiteral("email.mdb"));
    QVERIFY(EcrireFichierTest(base, "mdb"));

    // The engine of this system: the file stays as it was.
    QVERIFY(!module.CompacterBaseEnTache());
    QCOMPARE(LireFichierTest(base), QByteArray("mdb"));

    auto compacteur = std::make_unique<CompacteurFactice>(CompacteurFactice::Mode::Reussite);
    // The module takes ownership on the next line; this plain pointer is for looking only and is
    // valid while the module keeps the compactor.
    CompacteurFactice* temoin = compacteur.get();
    module.DefinirCompacteur(std::move(compacteur));
    ExecuteurTemoin executeur;
    QVERIFY(module.CompacterBaseEnTache(&executeur));
    QCOMPARE(LireFichierTest(base), QByteArray("compacted:mdb"));
    QCOMPARE(executeur.fermetures, 1);
    // Even when started through the module, the compaction itself must not run on the calling
    // thread.
    QVERIFY(temoin->fil != QThread::currentThread());
    // The module's main connection must not be open once the compaction has returned.
    QVERIFY(!module.sqlConnectionTachePrincipale.isOpen());
}

QTEST_GUILESS_MAIN(tst_Compactage)
#include "tst_Compactage.moc"
