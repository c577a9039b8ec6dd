#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

#include <functional>

class SGBD;

// The queries a report template holds, run on a connection of their own that the database itself
// keeps read-only (SQLite: query_only; MySQL: read-only session transactions). A template is a file
// a user may edit or replace, so each statement must also be one plain SELECT.
class RequetesRapport
{
public:
    // A connection like the database's own, made in the calling thread.
    explicit RequetesRapport(const SGBD& sgbd);
    ~RequetesRapport();
    RequetesRapport(const RequetesRapport&) = delete;
    RequetesRapport& operator=(const RequetesRapport&) = delete;

    // Why a statement is not a single read: empty when it is one. Quotes, back-quotes and [...]
    // spans are skipped, so their contents never count.
    static QString RefusLecture(const QString& sql);

    // Runs the statement as given (templates translate their SQL with ConvertSQL) and hands each
    // row, with its fields by name, to `ligne`; returns the number of rows. Throws
    // ErreurBaseDeDonnees for a refused or failing statement, naming it.
    int Lire(const QString& sql, const std::function<void(const QVariantMap&)>& ligne);

private:
    void AssurerLectureSeule();

    QSqlDatabase m_connexion;
    int m_codeSGBD;
    bool m_pret = false;
};
