/*
 * Checks how database errors become sentences a user can read. One test provokes real write
 * refusals in a temporary SQLite file and compares the whole message, advice included. The other
 * builds QSqlError objects by hand with server error codes and compares just the reason. Both are
 * table-driven: the _data slot supplies rows, and the slot of the same name runs once per row.
 */
#include "database/ErreurBaseDeDonnees.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The error SQLite itself gives for a write refused in the given way.
ErreurBaseDeDonnees RefusSQLite(const QString& fichier, const QString& cas)
{
    {
        // The inner block destroys the connection object before removeDatabase is called; Qt warns
        // that the connection is still in use if a handle outlives its name.
        QSqlDatabase creation =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("creation"));
        creation.setDatabaseName(fichier);
        creation.open();
        QSqlQuery(creation).exec(QStringLiteral("create table Destinataires1 (Email text)"));
        creation.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("creation"));
    QSqlError erreur;
    {
        QSqlDatabase connexion =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("refus"));
        connexion.setDatabaseName(fichier);
        // Connect options take effect when the connection opens, so this must come before open().
        // The table was created through the earlier writable connection, because this one could
        // not create it.
        if (cas == QLatin1String("read-only"))
            connexion.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        connexion.open();
        QSqlQuery requete(connexion);
        // The new file already holds two pages, one for the schema and one for the table. With the
        // limit at 2, a value of 100000 characters needs further pages and cannot be stored.
        if (cas == QLatin1String("full"))
            requete.exec(QStringLiteral("pragma max_page_count = 2"));
        requete.exec(QStringLiteral("insert into Destinataires1 values (printf('%.*c', 100000, 'x'))"));
        // The error is copied to the outer variable because the query is destroyed at the end of
        // this block.
        erreur = requete.lastError();
        connexion.close();
    }
    // Frees the name "refus", which the next data row registers again.
    QSqlDatabase::removeDatabase(QStringLiteral("refus"));
    return ErreurBaseDeDonnees(erreur);
}

} // namespace

class tst_ErreurBaseDeDonnees : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusSQLiteEnMots_data();
    void refusSQLiteEnMots();
    void codesDuServeur_data();
    void codesDuServeur();
};

void tst_ErreurBaseDeDonnees::refusSQLiteEnMots_data()
{
    QTest::addColumn<QString>("cas");
    QTest::addColumn<QString>("message");
    QTest::newRow("full")
        << "full"
        << "The recipient could not be saved in the table \"Destinataires1\": the disk of the "
           "database is full.\nMake room on that disk, then try again.";
    QTest::newRow("read-only")
        << "read-only"
        << "The recipient could not be saved in the table \"Destinataires1\": the database "
           "is read-only for this user.\nGive your user the right to write the database, "
           "then try again.";
}

// SQLite's own refusals, not texts made for the test.
void tst_ErreurBaseDeDonnees::refusSQLiteEnMots()
{
    QFETCH(QString, cas);
    QFETCH(QString, message);
    // A new directory for each row, so that "create table" does not meet the table of the previous
    // row.
    QTemporaryDir dossier;
    const ErreurBaseDeDonnees erreur = RefusSQLite(dossier.filePath(QStringLiteral("email.db")), cas);
    // Guards the comparison below: if SQLite accepted the insert, the failure says so instead of
    // showing two different texts.
    QVERIFY2(!erreur.Message().isEmpty(), "the write was not refused");
    QCOMPARE(erreur.MessageEcriture(QStringLiteral("The recipient"), QStringLiteral("Destinataires1")),
             message);
}

void tst_ErreurBaseDeDonnees::codesDuServeur_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QString>("raison");
    QTest::newRow("gone away") << "2006"
                               << "MySQL server has gone away"
                               << "the database server does not answer";
    QTest::newRow("read-only session") << "1792"
                                       << "Cannot execute statement in a READ ONLY transaction"
                                       << "the database is read-only for this user";
    QTest::newRow("table full") << "1114"
                                << "The table 'Destinataires1' is full"
                                << "the disk of the database is full";
    QTest::newRow("lock wait") << "1205"
                               << "Lock wait timeout exceeded"
                               << "another workstation or program keeps the database locked";
    QTest::newRow("no right") << "1142"
                              << "INSERT command denied to user"
                              << "the database user may not make this change";
    // A number SQLite's extended codes share, without SQLite's words: the server's meaning.
    QTest::newRow("unknown") << "1366"
                             << "Incorrect string value"
                             << "Incorrect string value";
}

// The code goes in as the native error code and the driver text stays empty, so the reason can
// come from the code or the database text. For 1366 the expected reason is the server's own text,
// unchanged.
void tst_ErreurBaseDeDonnees::codesDuServeur()
{
    QFETCH(QString, code);
    QFETCH(QString, texte);
    QFETCH(QString, raison);
    const ErreurBaseDeDonnees erreur(QSqlError(QString(), texte, QSqlError::StatementError, code));
    QCOMPARE(erreur.Raison(), raison);
}

QTEST_GUILESS_MAIN(tst_ErreurBaseDeDonnees)
#include "tst_ErreurBaseDeDonnees.moc"
