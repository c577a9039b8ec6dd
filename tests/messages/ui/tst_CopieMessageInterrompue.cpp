// A message copy killed half-way: the real copy runs in a child process (this test program started
// again on the same installation) and is killed with SIGKILL after a chosen step. The next start of
// the program undoes the copy as a whole and says so once: no new message, folder, recipient
// table, declaration or file is left, the source is untouched, and the same copy can be made again.
// ctest-labels: mariadb

#include "support/PageMessageTest.h"

#include "core/BoiteMessageScriptee.h"
#include "core/StockRegistre.h"
#include "core/VarGlob.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "database/dataset/Abandon.h"
#include "database/dataset/DataSet.h"
#include "messages/CopieEnCours.h"
#include "messages/CopieMessage.h"
#include "support/BaseMariaDBTemporaire.h"
#include "support/EnfantTue.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace {

const QByteArray CorpsPromo = "<html><body><p>Hello</p><img src=\"img/logo.png\"></body></html>";

DemandeCopieMessage Demande(const QString& dossier, const QString& contenu)
{
    DemandeCopieMessage demande;
    demande.indiceDossierSource = 101;
    demande.indiceMessageSource = 201;
    demande.dossierDestination = dossier;
    demande.messageDestination = QStringLiteral("Promo - 2");
    demande.dossierContenu = contenu;
    return demande;
}

// The child: the installation's program folder, the destination folder's name, the folder of the
// copied bodies and the step after which it stops.
int CopierPuisAttendre(const QStringList& arguments)
{
    if (arguments.size() < 5)
        return 2;
    const QDir programme(arguments.at(1));
    QTemporaryDir execution;
    StockRegistre::definirCheminParDefaut(execution.filePath(QStringLiteral("registre.json")));
    BoiteMessageScriptee::installerNouvelle();
    VarGlob::Installer(std::make_unique<VarGlob>());
    varGlob().NomUtilisateur = QStringLiteral("alice");
    OptionsDataModule options;
    options.dossierProgramme = programme.path();
    options.dossierExecution = execution.path();
    TdmProg module(nullptr, options);
    if (!module.Demarre()) {
        std::fprintf(stderr, "%s\n", qPrintable(module.ErreurDemarrage()));
        return 4;
    }
    for (DataSet* lignes : {&module.tDossiersSelect, &module.tMessagesSelect})
        lignes->Open();
    CopieMessage copie(*module.Sgbd(), module);
    const int point = arguments.at(4).toInt();
    copie.apresEtape = [point](CopieMessage::Etape etape) {
        if (static_cast<int>(etape) == point)
            EnfantTue::SignalerEtAttendre();
    };
    copie.Copier(Demande(arguments.at(2), arguments.at(3)));
    return 5; // never reached: the test kills the child first
}

} // namespace

class tst_CopieMessageInterrompue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void tueeApresUneEtape_data();
    void tueeApresUneEtape();
    void echecEnCours_data();
    void echecEnCours();
    void nomRefuse_data() { echecEnCours_data(); }
    void nomRefuse();

private:
    // The installation with folder 101 "News" and message 201 "Promo": recipients with a
    // declaration, a filter rule, an attachment, HTML and text bodies and an object the HTML names.
    void Preparer(bool mariaDB);
    int Compter(const QString& sql);
    // The recipient tables in the database.
    int TablesDestinataires();

    QTemporaryDir m_donnees;
    std::unique_ptr<BaseMariaDBTemporaire> m_maria;
    std::unique_ptr<PageMessageTest> m_test;
};

void tst_CopieMessageInterrompue::init()
{
    // The marks of work under way live in the user's data folder: this test's own.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_donnees.path()));
}

void tst_CopieMessageInterrompue::cleanup()
{
    m_test.reset();
    m_maria.reset();
    QDir(m_donnees.path()).removeRecursively();
    QDir().mkpath(m_donnees.path());
}

int tst_CopieMessageInterrompue::Compter(const QString& sql)
{
    return m_test->base().CompterLignesRequete(sql);
}

int tst_CopieMessageInterrompue::TablesDestinataires()
{
    SGBD& s = m_test->base();
    return Compter(
        s.CodeSGBD() == SGBD::CodeSQLite
            ? QStringLiteral("select name from sqlite_master where type = 'table' and name like "
                             "'Destinataires%'")
            : QStringLiteral("select table_name from information_schema.tables where table_schema = "
                             "database() and table_name like 'Destinataires%'"));
}

void tst_CopieMessageInterrompue::Preparer(bool mariaDB)
{
    QByteArray ini;
    if (mariaDB) {
        m_maria = std::make_unique<BaseMariaDBTemporaire>(QStringLiteral("email_copie"));
        QVERIFY2(m_maria->Erreur().isEmpty(), qPrintable(m_maria->Erreur()));
        ini = m_maria->SectionIni();
    }
    m_test = std::make_unique<PageMessageTest>(ini);
    QVERIFY2(m_test->Erreur().isEmpty(), qPrintable(m_test->Erreur()));
    SGBD& s = m_test->base();
    m_test->AjouterDossier(101, QStringLiteral("News"));
    const QString html = m_test->EcrireFichier(QStringLiteral("messages/promo.html"), CorpsPromo);
    const QString texte = m_test->EcrireFichier(QStringLiteral("messages/promo.txt"), "Hello");
    m_test->EcrireFichier(QStringLiteral("messages/img/logo.png"), "PNG");
    m_test->AjouterMessage(201, 101, QStringLiteral("Promo"), html, texte, true, true,
                           QStringLiteral("utf-7"));
    const QString table = TdmProg::ObtenirNomTableDestinataires(201);
    s.ExecuterRequete(QStringLiteral("create table %1 ([Indice Auto] integer primary key, [Indice Message] "
                                     "integer, [Indice Import] integer, Email varchar(255))")
                          .arg(table));
    for (int i = 1; i <= 4; ++i)
        s.ExecuterRequeteFormat(
            QStringLiteral("insert into %s ([Indice Auto], [Indice Message], [Indice Import], Email) values "
                           "(%d, 201, 0, %s)"),
            table, i, s.FormaterTexteSQL(QStringLiteral("r%1@example.com").arg(i)));
    dmProg->EnregistrerStructureTable(dmProg->sqlConnectionTachePrincipale, table);
    s.ExecuterRequete(QStringLiteral("insert into Attachments ([Indice Message], Attachment, Verrou) values "
                                     "(201, '/tmp/tarif.pdf', 0)"));
    s.ExecuterRequete(
        QStringLiteral("insert into Filtres_Destinataires ([Indice Message], Champ, Operateur, Valeur, "
                       "Indice) values (201, 'Email', 'Contain', 'example', 900)"));
}

void tst_CopieMessageInterrompue::tueeApresUneEtape_data()
{
    QTest::addColumn<bool>("mariaDB");
    QTest::addColumn<QString>("dossier");
    QTest::addColumn<int>("point");
    using E = CopieMessage::Etape;
    for (const bool maria : {false, true}) {
        const char* genre = maria ? "MariaDB" : "SQLite";
        const auto cas = [&](const char* nom, const char* dossier, E etape) {
            QTest::addRow("%s: %s", genre, nom)
                << maria << QString::fromLatin1(dossier) << static_cast<int>(etape);
        };
        cas("new folder made", "Copies", E::Dossier);
        cas("message row written", "News", E::Ligne);
        cas("recipients copied, into a new folder", "Copies", E::Destinataires);
        cas("bodies copied", "News", E::Corps);
        cas("attachments copied", "Copies", E::PiecesJointes);
    }
}

void tst_CopieMessageInterrompue::tueeApresUneEtape()
{
    QFETCH(bool, mariaDB);
    QFETCH(QString, dossier);
    QFETCH(int, point);
    Preparer(mariaDB);
    if (QTest::currentTestFailed())
        return;
    SGBD& s = m_test->base();
    const QString contenu = m_test->Chemin(QStringLiteral("copies"));
    QVERIFY(QDir().mkpath(contenu));
    const int messagesAvant = Compter(QStringLiteral("select * from Messages"));
    const int tablesAvant = TablesDestinataires();
    const int dossiersAvant = Compter(QStringLiteral("select * from Dossiers"));
    const int declarationsAvant = Compter(QStringLiteral("select * from Ent_Structs_Tables"));
    const int champsAvant = Compter(QStringLiteral("select * from Det_Structs_Tables"));

    QProcess enfant;
    QString erreur;
    const QStringList arguments{m_test->Chemin(QStringLiteral("application")), dossier, contenu,
                                QString::number(point)};
    QVERIFY2(EnfantTue::LancerJusquAuPoint(enfant, arguments, erreur), qPrintable(erreur));
    // At its point the half-done copy is there for anyone to see.
    const int visibles = Compter(QStringLiteral("select * from Messages where Message = 'Promo - 2'")) +
                         Compter(QStringLiteral("select * from Dossiers where Dossier = 'Copies'"));
    QVERIFY(visibles > 0);
    enfant.kill();
    QVERIFY(enfant.waitForFinished());
    QCOMPARE(enfant.exitStatus(), QProcess::CrashExit);

    // The restart: the page's start undoes the copy and tells it once.
    QVERIFY(m_test->Demarrer());
    QCOMPARE(m_test->boite().textes(),
             QStringList{CopieEnCours::Description(QStringLiteral("Promo"), QStringLiteral("Promo - 2"))});
    for (const QString& table : {QStringLiteral("Messages"), QStringLiteral("Dossiers"),
                                 QStringLiteral("Attachments"), QStringLiteral("Ent_Structs_Tables")})
        QCOMPARE(EnfantTue::Integrite(s, table), QStringLiteral("ok"));
    QCOMPARE(Compter(QStringLiteral("select * from Messages")), messagesAvant);
    QCOMPARE(Compter(QStringLiteral("select * from Dossiers")), dossiersAvant);
    QCOMPARE(TablesDestinataires(), tablesAvant);
    QCOMPARE(Compter(QStringLiteral("select * from Attachments")), 1);
    QCOMPARE(Compter(QStringLiteral("select * from Filtres_Destinataires")), 1);
    QCOMPARE(Compter(QStringLiteral("select * from Ent_Structs_Tables")), declarationsAvant);
    QCOMPARE(Compter(QStringLiteral("select * from Det_Structs_Tables")), champsAvant);
    QCOMPARE(QDir(contenu).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    // The source is whole and free.
    QCOMPARE(Compter(QStringLiteral("select * from Destinataires201")), 4);
    QCOMPARE(m_test->LireFichier(m_test->Chemin(QStringLiteral("messages/promo.html"))), CorpsPromo);
    QCOMPARE(m_test->Lire(QStringLiteral("VerrouEditMsg"), 201).toString().trimmed(), QString());
    // Nor does the program's list of messages hold it.
    QVERIFY(dmProg->tMessages.Active());
    QVERIFY(!dmProg->tMessages.Locate(QStringLiteral("Message"), QStringLiteral("Promo - 2")));
    // The mark went with the undo: the next start says nothing.
    QCOMPARE(CopieEnCours::Reprendre(s), QStringList());

    // The same copy again, whole, under the name the undone one had taken.
    m_test->boite().effacer();
    QCOMPARE(CopieMessage::ProposerNom(s, QStringLiteral("Promo")), QStringLiteral("Promo - 2"));
    // The chooser's lists, as its copy command finds them.
    for (DataSet* lignes : {&dmProg->tDossiersSelect, &dmProg->tMessagesSelect})
        if (!lignes->Active())
            lignes->Open();
    const int nouveau = CopieMessage(s, *dmProg).Copier(Demande(dossier, contenu));
    QCOMPARE(m_test->boite().textes(), QStringList());
    QCOMPARE(Compter(QStringLiteral("select * from %1").arg(TdmProg::ObtenirNomTableDestinataires(nouveau))),
             4);
    QCOMPARE(Compter(QStringLiteral("select * from Attachments where [Indice Message] = %1").arg(nouveau)),
             1);
    QVERIFY(QFileInfo::exists(contenu + QStringLiteral("/promo.html")));
    QVERIFY(QFileInfo::exists(contenu + QStringLiteral("/img/logo.png")));
    QCOMPARE(CopieEnCours::Reprendre(s), QStringList());
}

void tst_CopieMessageInterrompue::echecEnCours_data()
{
    QTest::addColumn<bool>("mariaDB");
    QTest::newRow("SQLite") << false;
    QTest::newRow("MariaDB") << true;
}

// A step that fails half-way (here the attachments) undoes the copy at once: its error reaches the
// caller, and nothing of it stays for the user or the next start.
void tst_CopieMessageInterrompue::echecEnCours()
{
    QFETCH(bool, mariaDB);
    Preparer(mariaDB);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_test->Demarrer());
    SGBD& s = m_test->base();
    const QString contenu = m_test->Chemin(QStringLiteral("copies"));
    QVERIFY(QDir().mkpath(contenu));
    const int messagesAvant = Compter(QStringLiteral("select * from Messages"));
    const int tablesAvant = TablesDestinataires();
    for (DataSet* lignes : {&dmProg->tDossiersSelect, &dmProg->tMessagesSelect})
        if (!lignes->Active())
            lignes->Open();
    CopieMessage copie(s, *dmProg);
    copie.apresEtape = [](CopieMessage::Etape etape) {
        if (etape == CopieMessage::Etape::Corps)
            throw ErreurBaseDeDonnees(QStringLiteral("disk gone"));
    };
    QString erreur;
    try {
        copie.Copier(Demande(QStringLiteral("Copies"), contenu));
    } catch (const ErreurBaseDeDonnees& e) {
        erreur = e.Message();
    }
    QCOMPARE(erreur, QStringLiteral("disk gone"));
    QCOMPARE(Compter(QStringLiteral("select * from Messages")), messagesAvant);
    QCOMPARE(Compter(QStringLiteral("select * from Dossiers where Dossier = 'Copies'")), 0);
    QCOMPARE(TablesDestinataires(), tablesAvant);
    QCOMPARE(QDir(contenu).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    QCOMPARE(dmProg->tMessagesSelect.FieldByName(QStringLiteral("Indice Message")).AsInteger(), qint64(201));
    QCOMPARE(CopieEnCours::Reprendre(s), QStringList());
}

// A new name another message bears is refused before anything is copied: the folder made for the
// copy stays (the user asked for it), nothing else is made, and no mark is left behind.
void tst_CopieMessageInterrompue::nomRefuse()
{
    QFETCH(bool, mariaDB);
    Preparer(mariaDB);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_test->Demarrer());
    SGBD& s = m_test->base();
    const int messagesAvant = Compter(QStringLiteral("select * from Messages"));
    for (DataSet* lignes : {&dmProg->tDossiersSelect, &dmProg->tMessagesSelect})
        if (!lignes->Active())
            lignes->Open();
    m_test->boite().effacer();
    DemandeCopieMessage demande = Demande(QStringLiteral("Copies"), m_test->Chemin(QStringLiteral("copies")));
    demande.messageDestination = QStringLiteral("PROMO");
    // The copy passes the rule's reason up for its screen, and shows nothing.
    std::optional<RaisonAbandon> raison;
    try {
        CopieMessage(s, *dmProg).Copier(demande);
    } catch (const Abandon& abandon) {
        raison = abandon.Raison();
    }
    QVERIFY(raison);
    QCOMPARE(raison->texte, QStringLiteral("Message already exist"));
    QCOMPARE(raison->genre, RaisonAbandon::Genre::Information);
    QVERIFY(m_test->boite().textes().isEmpty());
    QCOMPARE(Compter(QStringLiteral("select * from Messages")), messagesAvant);
    QCOMPARE(Compter(QStringLiteral("select * from Dossiers where Dossier = 'Copies' and Deleted = ") +
                     s.LiteralFaux()),
             1);
    QCOMPARE(CopieEnCours::Reprendre(s), QStringList());
}

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (EnfantTue::EstEnfant())
        return CopierPuisAttendre(application.arguments());
    // The temporary folders of the children this test kills go with this one.
    QTemporaryDir temporaires;
    qputenv("TMPDIR", QFile::encodeName(temporaires.path()));
    tst_CopieMessageInterrompue test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_CopieMessageInterrompue.moc"
