#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <mutex>

// What a dataset needs from the kind of database it writes to: translation of the Access-like
// text it builds ("[name]" identifiers), the form of bound values, the boolean value stored by
// check boxes and row paging. SGBD provides it for the application's connections; DialectePilote
// derives it from a Qt driver name for connections that have no SGBD object.
class DialecteSQL
{
public:
    virtual ~DialecteSQL() = default;

    // The statement in the database's own flavour ("[a b]" becomes the kind's quoted name).
    virtual QString TraduireSQL(const QString& sql) const = 0;
    // The value as it is bound to a statement: date-times become the kind's stored text where
    // the database has no date type, so that reads, writes and literals agree.
    virtual QVariant ValeurLiee(const QVariant& valeur) const { return valeur; }
    // Values go into the statement's text, escaped by the driver, instead of being bound: some
    // releases of MariaDB's client library return every date-time that a prepared statement reads
    // as an invalid value, which would lose rows of pages read by key.
    virtual bool ValeursDansLeTexte() const { return false; }
    // The integer written for true into a non-boolean column (-1 or 1).
    virtual int ValeurVrai() const = 0;
    // The clause that limits a query with an ORDER BY to `nombre` rows from row `debut`; empty
    // when the kind cannot page (the dataset then loads every row).
    virtual QString ClausePagination(qint64 nombre, qint64 debut) const = 0;
    // Opens a closed connection with the kind's settings; throws ErreurBaseDeDonnees when it
    // cannot.
    virtual void OuvrirConnexion(QSqlDatabase& connexion) const;
    // The lock that serialises statements on the connections of this kind's object; null when
    // there is none.
    virtual std::recursive_mutex* Verrou() const { return nullptr; }

protected:
    // ValeurLiee for SQLite: it has no date type, so date-times are bound as the text that sorts
    // and compares like the kind's literals.
    static QVariant ValeurLieeSQLite(const QVariant& valeur);
};
