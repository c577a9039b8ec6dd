#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

class QSqlDatabase;

// A report query on MySQL or MariaDB, run through the client library on the session of Qt's
// driver as a prepared statement: the server judges the text before anything runs (one statement
// only; every INTO form prepares with no result column, whatever its comments or spelling), the
// statement it prepared is the one run, and its rows come one at a time (Qt's driver would store
// the whole result first).
class LecteurRapportMySQL
{
public:
    // What the client library accepts in one packet on this open connection, so what one row may
    // hold: a longer row ends the read, and the connection with it.
    static void BornerLignes(const QSqlDatabase& connexion, qint64 octets);

    // The session's socket and its id on the server, to stop a read from another thread.
    struct Session
    {
        int socket = -1;
        unsigned long id = 0;
    };
    static Session SessionDe(const QSqlDatabase& connexion);

    // Prepares `sql` and refuses it when it gives no column or more than `colonnesMax`; runs it and
    // hands each row, with its fields by name, to `ligne`; returns the number of rows. Throws
    // ErreurBaseDeDonnees. A read that does not reach the end of the rows closes the connection
    // (the rows left are not read).
    static int Lire(QSqlDatabase& connexion, const QString& sql, int colonnesMax,
                    const std::function<void(const QVariantMap&)>& ligne);
};
