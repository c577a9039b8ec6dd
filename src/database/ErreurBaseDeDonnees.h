#pragma once

#include <QSqlError>
#include <QString>

#include <stdexcept>
#include <string>

// A failed open or execution on a database connection: carries the driver's own message, and the
// statement when there was one (kept apart so that a message shown to the user does not hold SQL).
class ErreurBaseDeDonnees : public std::runtime_error
{
public:
    explicit ErreurBaseDeDonnees(const QString& message, const QString& sql = {});
    explicit ErreurBaseDeDonnees(const QSqlError& erreur, const QString& sql = {});

    // The driver's and the database's texts.
    const QString& Message() const { return m_message; }
    const QString& Sql() const { return m_sql; }
    // The database's own error code ("1045", "SQLITE_BUSY" numbers...), empty when not known.
    const QString& CodeNatif() const { return m_codeNatif; }
    // The connection to the server was lost (server stopped or restarted): the connection has
    // been closed and its next use connects again.
    bool ConnexionPerdue() const { return m_connexionPerdue; }
    void MarquerConnexionPerdue() { m_connexionPerdue = true; }
    // The statement outlasted its connection's bound and was stopped on the server, which undid it:
    // nothing of it was done, and the connection stays usable.
    bool RequeteArretee() const { return m_requeteArretee; }
    void MarquerRequeteArretee() { m_requeteArretee = true; }
    // Neither the statement's connection nor a second one reached the server within the bound.
    bool ServeurInjoignable() const { return m_serveurInjoignable; }
    void MarquerServeurInjoignable() { m_serveurInjoignable = true; }
    // Replaces the driver's text by words for the user (a lost server); the driver's text stays
    // in TexteDuPilote().
    void Reformuler(const QString& message);
    const QString& TexteDuPilote() const { return m_textePilote; }

    const char* what() const noexcept override { return m_texteUtf8.c_str(); }

    // Plain words for the user, from the code and text of either kind of database: why the
    // statement failed ("the disk is full", "the database server does not answer"), the driver's
    // text when there are none.
    QString Raison() const;
    // What the user can do about it; empty when nothing better than trying again can be said.
    QString Conseil() const;
    // The one box text of a failed write: "<what> could not be saved in the table "<table>":
    // <reason>.\n<advice>"
    QString MessageEcriture(const QString& quoi, const QString& table) const;

private:
    QString m_message;
    QString m_textePilote;
    std::string m_texteUtf8;
    QString m_sql;
    QString m_codeNatif;
    bool m_connexionPerdue = false;
    bool m_requeteArretee = false;
    bool m_serveurInjoignable = false;
};
