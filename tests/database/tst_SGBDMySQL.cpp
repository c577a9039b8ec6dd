// ctest-labels: mariadb
#include "core/BoiteMessageScriptee.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/ParamConnectionSGBD.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBDMySQL.h"
#include "support/BaseMariaDBTemporaire.h"
#include "support/CasExecuterEnUnAller.h"

#include <QFile>
#include <QLocale>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

#include <poll.h>

// Checks the MySQL side of the database layer against a real temporary MariaDB server, from
// connecting and formatting values to surviving a dropped connection. One server lasts for the
// whole run, while the connection in m_sgbd and the Messages table are rebuilt before each test
// and each data row. The tests therefore start from the same three rows and may change or damage
// them freely. Most tests write through the formatting helpers and read back through queries, so
// both directions are checked together. Those that need a second party use Cloner for another
// session on the same server, and the TesterConnexion tests swap in a scripted message box.
class tst_SGBDMySQL : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void connecter();
    void traduireEtExecuter();
    void allerRetourDesTextes_data();
    void allerRetourDesTextes();
    void allerRetourDesValeurs();
    void booleens();
    void supprimerIndex();
    void executerEnUnAller_data();
    void executerEnUnAller();
    void script();
    void clonerRevientOuvert();
    void connexionPerdueReprise_data();
    void connexionPerdueReprise();
    void socketSurveillable();
    void testerConnexion();
    void testerConnexionMauvaisMotDePasse();

private:
    // Constructed with the test object, so the server is already up, or its error recorded, when
    // initTestCase runs. Being declared before m_sgbd, it is also destroyed after it, so a
    // connection still held never outlives the server object.
    BaseMariaDBTemporaire m_mariaDB{QStringLiteral("email_sgbd")};
    std::unique_ptr<SGBDMySQL> m_sgbd;
};

void tst_SGBDMySQL::initTestCase()
{
    // A failure here makes Qt Test skip the test functions, so a server that did not start is
    // reported once with its own message.
    QVERIFY2(m_mariaDB.Erreur().isEmpty(), qPrintable(m_mariaDB.Erreur()));
}

void tst_SGBDMySQL::init()
{
    // A new object for each test: a test that kills its session or raises an SQL error cannot
    // affect the next one.
    m_sgbd = std::make_unique<SGBDMySQL>();
    QVERIFY(m_sgbd->Connecter(m_mariaDB.Serveur(), m_mariaDB.Nom(), m_mariaDB.Utilisateur(),
                              m_mariaDB.MotDePasse()));
    // The server keeps its tables between tests, so the previous copy has to go before the create
    // below can succeed.
    m_sgbd->ExecuterRequete(QStringLiteral("drop table if exists [Messages]"));
    m_sgbd->ExecuterRequete(
        QStringLiteral("create table [Messages] ([Indice Message] int not null primary key, "
                       "[Titre] varchar(255), [Actif] tinyint(1), [Quand] datetime, "
                       "[Jour] date, [Montant] double) character set utf8mb4"));
    // Gives rows (1, t1, 1), (2, t2, 0) and (3, t3, 1). Many expected counts below rest on these:
    // three rows, two of them active, and the inactive one in the middle. Quand, Jour and Montant
    // stay NULL.
    for (int i = 1; i <= 3; ++i)
        m_sgbd->ExecuterRequeteFormat(
            "insert into [Messages] ([Indice Message], [Titre], [Actif]) values (%d, %s, %s)", i,
            m_sgbd->FormaterTexteSQL(QStringLiteral("t%1").arg(i)), m_sgbd->FormaterBooleenSQL(i != 2));
}

void tst_SGBDMySQL::cleanup()
{
    // Qt Test calls this even after a failed test, so the connection is dropped before init opens
    // the next.
    m_sgbd.reset();
}

void tst_SGBDMySQL::connecter()
{
    QVERIFY(m_sgbd->Connexion().isOpen());
    QCOMPARE(m_sgbd->Connexion().driverName(), QStringLiteral("QMYSQL"));
    QVERIFY(m_sgbd->MultiUtilisateur());
    SGBDMySQL autre;
    // A refused login is reported by a false return, not by an exception, and must leave the
    // connection closed.
    QVERIFY(!autre.Connecter(m_mariaDB.Serveur(), m_mariaDB.Nom(), m_mariaDB.Utilisateur(),
                             m_mariaDB.MotDePasse() + QStringLiteral("-wrong")));
    QVERIFY(!autre.Connexion().isOpen());
    // A second attempt on the same object, with the right password, connects.
    QVERIFY(autre.Connecter(m_mariaDB.Serveur(), m_mariaDB.Nom(), m_mariaDB.Utilisateur(),
                            m_mariaDB.MotDePasse()));
}

void tst_SGBDMySQL::traduireEtExecuter()
{
    // Brackets around names must be translated for MySQL while those inside the quoted text stay
    // as they are. Rows 1 and 3 are active, hence 2 rows changed; the count that follows finds
    // them by the same bracketed text.
    QCOMPARE(
        m_sgbd->ExecuterRequete(QStringLiteral("update [Messages] set [Titre] = 'a [b]' where [Actif] = 1")),
        2);
    QCOMPARE(m_sgbd->CompterEnregistrements(QStringLiteral("Messages"), QStringLiteral("[Titre] = 'a [b]'")),
             2);
    // The argument may be a query ending in its own order by, or a bare table name as in the next
    // check.
    QCOMPARE(m_sgbd->CompterLignesRequete(QStringLiteral("select * from [Messages] order by [Titre]")), 3);
    QCOMPARE(m_sgbd->CompterLignesRequete(QStringLiteral("Messages")), 3);
    // After the update the titles are 'a [b]', 't2' and 'a [b]', so distinct leaves 2. Counting
    // must respect the distinct instead of counting the table's rows.
    QCOMPARE(
        m_sgbd->CompterLignesRequete(QStringLiteral("select distinct [Titre] from [Messages] order by 1")),
        2);
    QVERIFY(m_sgbd->VerifierExistenceTable(QStringLiteral("Messages")));
    QVERIFY(!m_sgbd->VerifierExistenceTable(QStringLiteral("Absente")));
    int maximum = 0;
    // The value comes back through the first argument and the return value says whether one was
    // read. Rows 1 and 3 match, so the maximum is 3.
    QVERIFY(m_sgbd->LireEntierFormat(maximum,
                                     "select max([Indice Message]) from [Messages] where [Titre] = %s",
                                     m_sgbd->FormaterTexteSQL(QStringLiteral("a [b]"))));
    QCOMPARE(maximum, 3);
    RequeteLiberee table(m_sgbd->OuvrirTable(QStringLiteral("Messages")));
    QCOMPARE(table->NombreEnregistrements(), 3);
    QCOMPARE(table->NombreChamps(), 6);
    // An SQL error surfaces as an exception, unlike the refused login in connecter.
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, m_sgbd->ExecuterRequete(QStringLiteral("selec 1")));
}

void tst_SGBDMySQL::allerRetourDesTextes_data()
{
    QTest::addColumn<QString>("texte");
    QTest::newRow("O'Brien") << QStringLiteral("O'Brien");
    // By default MySQL treats a backslash in a literal as an escape, so one sent undoubled before
    // d or f would vanish from the stored path.
    QTest::newRow("backslash") << QStringLiteral("C:\\dossier\\fichier");
    // Left undoubled, the last backslash would escape the closing quote and the literal would
    // never end.
    QTest::newRow("trailing backslash") << QStringLiteral("fin\\");
    // Doubling the quote alone is not enough: in \'' the backslash escapes the first quote and the
    // second one closes the literal early.
    QTest::newRow("escaped quote") << QStringLiteral("\\'");
    // Unescaped, these two sequences would be stored as a newline and a NUL byte.
    QTest::newRow("backslash n") << QStringLiteral("a\\nb\\0c");
    // If its quote ended the literal, the rest would be read as SQL; the final row count in the
    // test shows that Messages is intact.
    QTest::newRow("injection") << QStringLiteral("x'); drop table Messages; -- ");
    QTest::newRow("brackets and quotes") << QStringLiteral("[x] `y` \"z\" ''");
    // The percent sign arrives as an argument of a format string and must not be taken for another
    // placeholder.
    QTest::newRow("wildcards") << QStringLiteral("50% _off_");
    QTest::newRow("non-ASCII") << QStringLiteral("Zoë Œuvre € 漢字 😀");
    // The where clause must still find the row, so a null QString has to be written as an empty
    // literal: a comparison with NULL matches nothing.
    QTest::newRow("empty") << QString();
}

void tst_SGBDMySQL::allerRetourDesTextes()
{
    QFETCH(QString, texte);
    // The row starts as t1, so each text above changes it and counts 1. MySQL by default counts
    // changed rows rather than matched ones, so writing t1 again would give 0.
    QCOMPARE(m_sgbd->ExecuterRequeteFormat("update [Messages] set [Titre] = %s where [Indice Message] = 1",
                                           m_sgbd->FormaterTexteSQL(texte)),
             texte == QLatin1String("t1") ? 0 : 1);
    // Using the text in the where clause checks it as a search value too, not just as a stored
    // one. Exactly row 1 must match.
    RequeteLiberee r(m_sgbd->OuvrirRequeteFormat("select [Indice Message], [Titre] from [Messages] "
                                                 "where [Titre] = %s",
                                                 m_sgbd->FormaterTexteSQL(texte)));
    QCOMPARE(r->NombreEnregistrements(), 1);
    QCOMPARE(r->Valeur(0).toInt(), 1);
    QCOMPARE(r->Texte(QStringLiteral("Titre")), texte);
    QCOMPARE(m_sgbd->CompterEnregistrements(QStringLiteral("Messages")), 3);
}

void tst_SGBDMySQL::allerRetourDesValeurs()
{
    // A leap day with whole seconds: the datetime column is declared without fractional digits, so
    // milliseconds would not come back.
    const QDateTime quand(QDate(2024, 2, 29), QTime(23, 59, 58));
    const QDate jour(1999, 12, 31);
    const QLocale avant;
    // French writes a decimal comma. A number formatted with the default locale would become
    // -1234,5625, which SQL reads as two values.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    m_sgbd->ExecuterRequeteFormat("update [Messages] set [Quand] = %s, [Jour] = %s, [Montant] = %s "
                                  "where [Indice Message] = 2",
                                  m_sgbd->FormaterDateHeureSQL(quand), m_sgbd->FormaterDateSQL(jour),
                                  m_sgbd->FormaterReelSQL(-1234.5625));
    // Restored before the checks, because a failing QCOMPARE returns at once and would leave the
    // French locale to later tests.
    QLocale::setDefault(avant);
    RequeteLiberee r(
        m_sgbd->OuvrirRequete(QStringLiteral("select * from [Messages] where [Indice Message] = 2")));
    QCOMPARE(r->Valeur(QStringLiteral("Quand")).toDateTime(), quand);
    QCOMPARE(r->Valeur(QStringLiteral("Jour")).toDate(), jour);
    // Exact equality is fair here: .5625 is 9/16, which a double holds without rounding.
    QCOMPARE(r->Valeur(QStringLiteral("Montant")).toDouble(), -1234.5625);
    // Formatting a field just read must give a literal that can go back into SQL: dates quoted in
    // ISO order, numbers bare with a decimal point.
    QCOMPARE(m_sgbd->FormaterValeurChampSQL(r->Champ(QStringLiteral("Quand"))),
             QStringLiteral("'2024-02-29 23:59:58'"));
    QCOMPARE(m_sgbd->FormaterValeurChampSQL(r->Champ(QStringLiteral("Jour"))),
             QStringLiteral("'1999-12-31'"));
    QCOMPARE(m_sgbd->FormaterValeurChampSQL(r->Champ(QStringLiteral("Montant"))),
             QStringLiteral("-1234.5625"));
}

void tst_SGBDMySQL::booleens()
{
    // Descending order gives 1, 1, 0. The query opens on its first row, so two calls to Suivant
    // reach the inactive one.
    RequeteLiberee r(m_sgbd->OuvrirRequete(QStringLiteral("select [Actif] from [Messages] order by 1 desc")));
    QVERIFY(m_sgbd->LireBooleen(r->Champ(0)));
    QCOMPARE(m_sgbd->FormaterValeurChampSQL(r->Champ(0)), QStringLiteral("1"));
    r->Suivant();
    r->Suivant();
    QVERIFY(!m_sgbd->LireBooleen(r->Champ(0)));
    QCOMPARE(m_sgbd->FormaterValeurChampSQL(r->Champ(0)), QStringLiteral("0"));
}

void tst_SGBDMySQL::supprimerIndex()
{
    // The statistics view has one row per indexed column. Both indexes used here cover a single
    // column, so 1 means present and 0 means gone.
    const auto compterIndex = [&](const QString& nom) {
        return m_sgbd->CompterLignesRequeteFormat(
            "select * from information_schema.statistics where table_schema = %s and table_name = 'Messages' "
            "and index_name = %s",
            m_sgbd->FormaterTexteSQL(m_mariaDB.Nom()), m_sgbd->FormaterTexteSQL(nom));
    };
    m_sgbd->ExecuterRequete(QStringLiteral("create index [Par Titre] on [Messages] ([Titre])"));
    QCOMPARE(compterIndex(QStringLiteral("Par Titre")), 1);
    m_sgbd->SupprimerIndex(QStringLiteral("Messages"), QStringLiteral("Par Titre"));
    QCOMPARE(compterIndex(QStringLiteral("Par Titre")), 0);
    // Dropping the named index must leave the primary key in place.
    QCOMPARE(compterIndex(QStringLiteral("PRIMARY")), 1);
    // MySQL names the primary key's index PRIMARY. Removing it goes through the same call as an
    // ordinary index.
    m_sgbd->SupprimerIndex(QStringLiteral("Messages"), QStringLiteral("PRIMARY"));
    QCOMPARE(compterIndex(QStringLiteral("PRIMARY")), 0);
}

void tst_SGBDMySQL::script()
{
    QTemporaryDir dossier;
    QVERIFY(dossier.isValid());
    const QString chemin = dossier.filePath(QStringLiteral("en_Messages.sql"));
    QFile fichier(chemin);
    QVERIFY(fichier.open(QIODevice::WriteOnly));
    // One statement per line, without semicolons. The first ends its text with a backslash that
    // must not swallow the quote, the second repeats key 1 and fails, and the third holds é as the
    // single Latin-1 byte E9, which is not valid UTF-8.
    fichier.write(
        "insert into [Messages] ([Indice Message], [Titre], [Quand]) values (10, 'C:\\dir\\', now())\n"
        "insert into [Messages] ([Indice Message], [Titre]) values (1, 'duplicate')\n"
        "insert into [Messages] ([Indice Message], [Titre]) values (11, 'caf\xe9')\n");
    // Closing flushes the buffered text, so ExecuterScript reads the complete file.
    fichier.close();
    // The duplicate key neither stops the script nor counts: lines one and three succeed, giving
    // 2.
    QCOMPARE(m_sgbd->ExecuterScript(chemin), 2);
    RequeteLiberee r(
        m_sgbd->OuvrirRequete(QStringLiteral("select [Titre], [Quand] from [Messages] "
                                             "where [Indice Message] >= 10 order by [Indice Message]")));
    QCOMPARE(r->Texte(0), QStringLiteral("C:\\dir\\"));
    QVERIFY(r->Valeur(1).toDateTime().isValid());
    r->Suivant();
    QCOMPARE(r->Texte(0), QStringLiteral("café"));
}

void tst_SGBDMySQL::clonerRevientOuvert()
{
    bool ouverte = false;
    int code = -1;
    int compte = -1;
    QString nom;
    QString erreur;
    // Qt ties an SQL connection to the thread that uses it, so the clone is opened, used and
    // destroyed inside this one. The immediate join keeps the captured locals alive and stops the
    // main thread from touching m_sgbd meanwhile.
    std::thread([&] {
        try {
            std::unique_ptr<SGBD> clone = m_sgbd->Cloner();
            ouverte = clone->Connexion().isOpen();
            code = clone->CodeSGBD();
            nom = clone->Connexion().connectionName();
            clone->ExecuterRequete(
                QStringLiteral("insert into [Messages] ([Indice Message], [Titre]) values (4, 'c')"));
            compte = clone->CompterEnregistrements(QStringLiteral("Messages"));
        } catch (const ErreurBaseDeDonnees& e) {
            // An exception leaving a thread function would end the process, so the message is
            // carried out and checked after the join.
            erreur = e.Message();
        }
    }).join();
    QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
    QVERIFY(ouverte);
    QCOMPARE(code, int(SGBD::CodeMySQL));
    QCOMPARE(compte, 4);
    // The clone was destroyed at the end of the try block and must have removed its named
    // connection from Qt's list.
    QVERIFY(!QSqlDatabase::contains(nom));
    // The original session sees the clone's insert: 3 rows plus 1.
    QCOMPARE(m_sgbd->CompterEnregistrements(QStringLiteral("Messages")), 4);
}

// The own connection's socket: quiet while the connection is idle, readable as soon as the server
// ends it (what a sender watches while mails go out).
void tst_SGBDMySQL::socketSurveillable()
{
    int session = 0;
    // The server's own number for this session, needed to kill it from another one. Reading it
    // also proves that the connection works before the socket is watched.
    QVERIFY(m_sgbd->LireEntier(session, QStringLiteral("select connection_id()")));
    const int socket = m_sgbd->DescripteurServeur();
    QVERIFY(socket >= 0);
    pollfd attente{socket, POLLIN, 0};
    // A result of 0 means that 200 ms passed without an event, so the earlier query left nothing
    // unread on the socket.
    QCOMPARE(::poll(&attente, 1, 200), 0);
    // A second session issues the kill, so the watched socket carries no traffic of its own.
    std::unique_ptr<SGBD> admin = m_sgbd->Cloner();
    admin->ExecuterRequete(QStringLiteral("kill connection %1").arg(session));
    attente.revents = 0;
    // The ten seconds are an upper limit; poll returns as soon as the server's side shows up.
    QCOMPARE(::poll(&attente, 1, 10000), 1);
    QVERIFY(attente.revents != 0);
}

void tst_SGBDMySQL::connexionPerdueReprise_data()
{
    QTest::addColumn<int>("appel");
    QTest::newRow("statement") << 0;
    QTest::newRow("query") << 1;
    // Not read as a missing table.
    QTest::newRow("table check") << 2;
}

// A connection the server dropped (as on its restart), once the drop shows on its socket: the
// next statement cannot have reached the server, so it goes on a new connection and runs. Other
// errors leave the connection alone.
void tst_SGBDMySQL::connexionPerdueReprise()
{
    QFETCH(int, appel);
    // An ordinary SQL error comes first, to show that it neither closes the connection nor
    // prevents the later recovery.
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, m_sgbd->ExecuterRequete(QStringLiteral("selec 1")));
    QVERIFY(m_sgbd->Connexion().isOpen());

    int session = 0;
    QVERIFY(m_sgbd->LireEntier(session, QStringLiteral("select connection_id()")));
    // POLLRDHUP reports that the peer closed its end, whereas POLLIN could also fire for mere
    // data. The descriptor is taken before the kill, while it still belongs to the old session.
    pollfd fin{m_sgbd->DescripteurServeur(), POLLRDHUP, 0};
    QVERIFY(fin.fd >= 0);
    std::unique_ptr<SGBD> admin = m_sgbd->Cloner();
    admin->ExecuterRequete(QStringLiteral("kill connection %1").arg(session));
    // Waiting for the close matters: a statement sent earlier might already have reached the
    // server, and that is not the case tested here.
    QCOMPARE(::poll(&fin, 1, 30000), 1);

    try {
        if (appel == 1)
            QCOMPARE(m_sgbd->CompterEnregistrements(QStringLiteral("Messages")), 3);
        else if (appel == 2)
            QVERIFY(m_sgbd->VerifierExistenceTable(QStringLiteral("Messages")));
        else
            m_sgbd->ExecuterRequete(QStringLiteral("update [Messages] set [Actif] = 1"));
    } catch (const ErreurBaseDeDonnees& e) {
        QFAIL(qPrintable(QStringLiteral("the statement after the drop failed: ") + e.Message()));
    }
    // Checks that the update really ran on the new connection: row 2 started inactive, so a count
    // of 3 needs it to have been changed.
    if (appel == 0)
        QCOMPARE(m_sgbd->CompterEnregistrements(QStringLiteral("Messages"), QStringLiteral("[Actif] = 1")),
                 3);
    int nouvelle = 0;
    QVERIFY(m_sgbd->LireEntier(nouvelle, QStringLiteral("select connection_id()")));
    // A different session number proves that a new connection was made.
    QVERIFY(nouvelle != session);
}

void tst_SGBDMySQL::testerConnexion()
{
    BoiteMessageScriptee* scriptee = BoiteMessageScriptee::installerNouvelle();
    // Filled beforehand so that the later isEmpty check shows that success clears the text.
    QString erreur = QStringLiteral("not cleared");
    const bool reussi = SGBD::TesterConnexion(
        ParamConnectionSGBD{m_mariaDB.Serveur(), m_mariaDB.Nom(), QStringLiteral("mysql"), QString(),
                            m_mariaDB.Utilisateur(), m_mariaDB.MotDePasse()},
        &erreur);
    // Read before the scripted box is uninstalled. The checks come after that, since a failing one
    // returns at once and would leave the box installed for the next test.
    const auto affichages = scriptee->affichages();
    BoiteMessage::installer(nullptr);
    QVERIFY2(reussi, qPrintable(erreur));
    QVERIFY(erreur.isEmpty());
    // The settings dialog tells the user (its own suite); the database layer shows nothing.
    QVERIFY(affichages.isEmpty());
}

void tst_SGBDMySQL::testerConnexionMauvaisMotDePasse()
{
    BoiteMessageScriptee* scriptee = BoiteMessageScriptee::installerNouvelle();
    const QString mauvais = QStringLiteral("not-the-password");
    // Compared with the list at the end: a failed attempt must not leave a connection registered
    // with Qt.
    const QStringList avant = QSqlDatabase::connectionNames();
    QString erreur;
    // The type is in capitals here and in lower case in the previous test; both have to select
    // MySQL.
    const bool reussi = SGBD::TesterConnexion(ParamConnectionSGBD{m_mariaDB.Serveur(), m_mariaDB.Nom(),
                                                                  QStringLiteral("MYSQL"), QString(),
                                                                  m_mariaDB.Utilisateur(), mauvais},
                                              &erreur);
    const auto affichages = scriptee->affichages();
    BoiteMessage::installer(nullptr);
    QVERIFY(!reussi);
    QVERIFY(affichages.isEmpty());
    // In words, never the password.
    QCOMPARE(erreur,
             QStringLiteral("The database server %1 refused the user \"%2\": the password is wrong, or "
                            "this user may not connect from this computer.\nCheck the User and the "
                            "Password.")
                 .arg(m_mariaDB.Serveur(), m_mariaDB.Utilisateur()));
    QVERIFY(!erreur.contains(mauvais));
    QCOMPARE(QSqlDatabase::connectionNames(), avant);
}

void tst_SGBDMySQL::executerEnUnAller_data()
{
    // The data rows come from a shared helper, and the test below hands its connection to the same
    // helper for checking. As init runs before each row, each case gets the refilled table.
    CasExecuterEnUnAller::Donnees();
}

void tst_SGBDMySQL::executerEnUnAller()
{
    CasExecuterEnUnAller::Verifier(*m_sgbd);
}

// Runs under a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(tst_SGBDMySQL)
#include "tst_SGBDMySQL.moc"
