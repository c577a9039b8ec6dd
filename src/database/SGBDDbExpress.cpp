/*
 * Runs statements and opens datasets over Qt Sql for the kinds derived from it. A call first makes
 * sure the connection is open, then passes its text through the kind's TraduireSQL and sends it
 * under an EnvoiSQL, which decides whether a failed statement may be sent again and is told of the
 * final error. Failures reach the caller as ErreurBaseDeDonnees, except in scripts, where a
 * failing line is logged and skipped.
 */
#include "database/SGBDDbExpress.h"

#include "core/Windows1252.h"
#include "database/EnvoiSQL.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/Requete.h"

#include <QFile>
#include <QSqlQuery>
#include <QtGlobal>

#include <memory>

SGBDDbExpress::SGBDDbExpress(QObject* proprietaire, const QSqlDatabase& connexion, bool possedeConnexion)
    : SGBD(proprietaire, connexion, possedeConnexion)
{
}

RequeteLiberee SGBDDbExpress::OuvrirTableConnexion(const QSqlDatabase& connexion, const QString& table)
{
    // Copies of a QSqlDatabase share one connection, so opening c also opens the caller's; the
    // copy is there because opening needs a non-const object.
    QSqlDatabase c = connexion;
    const QString sql = TraduireSQL(QStringLiteral("select * from [%1]").arg(table));
    OuvrirPour(c, sql);
    auto requete = std::make_unique<Requete>(c, sql);
    OuvrirSurveillee(c, *requete);
    // Until this release the unique_ptr frees the dataset if opening throws; from here on the
    // RequeteLiberee holds it.
    return RequeteLiberee(*this, requete.release());
}

RequeteLiberee SGBDDbExpress::OuvrirTable(const QString& table)
{
    return OuvrirTableConnexion(m_connexion, table);
}

RequeteLiberee SGBDDbExpress::OuvrirRequete(const QString& sql)
{
    return OuvrirRequeteConnexion(m_connexion, sql);
}

RequeteLiberee SGBDDbExpress::OuvrirRequeteConnexion(const QSqlDatabase& connexion, const QString& sql)
{
    std::lock_guard verrou(Verrou());
    QSqlDatabase c = connexion;
    // The untranslated text goes along, so a failure to connect shows the statement as the caller
    // wrote it.
    OuvrirPour(c, sql);
    auto requete = std::make_unique<Requete>(c, TraduireSQL(sql));
    OuvrirSurveillee(c, *requete);
    return RequeteLiberee(*this, requete.release());
}

void SGBDDbExpress::Rafraichir(Requete* requete)
{
    if (!requete || !requete->EstOuvert())
        return;
    std::lock_guard verrou(Verrou());
    QSqlDatabase c = requete->Connexion();
    ReprendreConnexionFermee(c);
    if (!c.isOpen()) {
        // Its server went away since: the dataset reads again on a new connection.
        AssurerOuverture(c);
        OuvrirSurveillee(c, *requete);
        return;
    }
    // A refresh on an open connection is not sent a second time: the first failure goes to Echec
    // and then to the caller.
    EnvoiSQL envoi(c);
    try {
        requete->Rafraichir();
    } catch (ErreurBaseDeDonnees& erreur) {
        envoi.Echec(erreur);
        throw;
    }
}

void SGBDDbExpress::OuvrirPour(QSqlDatabase& connexion, const QString& sql) const
{
    try {
        AssurerOuverture(connexion);
    } catch (ErreurBaseDeDonnees& erreur) {
        // The statement says which table the user's action needed.
        erreur.CompleterSql(sql);
        throw;
    }
}

void SGBDDbExpress::OuvrirSurveillee(QSqlDatabase& connexion, Requete& requete)
{
    // The outer handler receives both a first failure that may not be resent and a failure of the
    // second Ouvrir, so Echec runs once, on the error that the caller will get.
    EnvoiSQL envoi(connexion);
    try {
        try {
            requete.Ouvrir();
        } catch (const ErreurBaseDeDonnees& erreur) {
            if (!envoi.Renvoyer(erreur.CodeNatif()))
                throw;
            requete.Ouvrir();
        }
    } catch (ErreurBaseDeDonnees& erreur) {
        envoi.Echec(erreur);
        throw;
    }
}

// Same scheme as OuvrirSurveillee, but QSqlQuery reports failure by its return value, so the
// exception is built here. At most two attempts are made, and the error describes the last one.
void SGBDDbExpress::Executer(QSqlDatabase& connexion, QSqlQuery& requete, const QString& traduit)
{
    EnvoiSQL envoi(connexion);
    bool ok = requete.exec(traduit);
    if (!ok && envoi.Renvoyer(requete.lastError().nativeErrorCode()))
        ok = requete.exec(traduit);
    if (!ok) {
        ErreurBaseDeDonnees erreur(requete.lastError(), traduit);
        envoi.Echec(erreur);
        throw erreur;
    }
}

int SGBDDbExpress::ExecuterRequete(const QString& sql)
{
    return ExecuterRequeteConnexion(m_connexion, sql);
}

int SGBDDbExpress::ExecuterRequeteConnexion(const QSqlDatabase& connexion, const QString& sql)
{
    std::lock_guard verrou(Verrou());
    QSqlDatabase c = connexion;
    OuvrirPour(c, sql);
    QSqlQuery requete(c);
    Executer(c, requete, TraduireSQL(sql));
    return requete.numRowsAffected();
}

void SGBDDbExpress::ExecuterEnUnAller(const QStringList& requetes)
{
    // ExecuterRequete takes the same lock again for each statement, so Verrou() must allow
    // re-entry by the thread that holds it. Holding it around the loop keeps other users of the
    // lock from slipping in between two statements.
    std::lock_guard verrou(Verrou());
    for (const QString& requete : requetes)
        ExecuterRequete(requete);
}

void SGBDDbExpress::ExecuterDirect(const QString& sql)
{
    OuvrirPour(m_connexion, sql);
    QSqlQuery requete(m_connexion);
    Executer(m_connexion, requete, TraduireSQL(sql));
}

int SGBDDbExpress::ExecuterScriptConnexion(const QSqlDatabase& connexion, const QString& chemin)
{
    QFile fichier(chemin);
    // A file that cannot be opened returns 0, the same result as a script that changed no row.
    if (!fichier.open(QIODevice::ReadOnly))
        return 0;
    // Seed scripts are 8-bit files of the program's code page.
    const QStringList lignes = DecoderWindows1252(fichier.readAll()).split(QLatin1Char('\n'));
    int total = 0;
    for (QString ligne : lignes) {
        if (ligne.endsWith(QLatin1Char('\r')))
            ligne.chop(1);
        // The length is tested once the carriage return is gone, so blank lines and leftovers of
        // up to four characters are not sent. Each remaining line must be one whole statement.
        if (ligne.size() <= 4)
            continue;
        try {
            total += ExecuterRequeteConnexion(connexion, ReecrireLigneScript(ligne));
        } catch (const ErreurBaseDeDonnees& erreur) {
            // A seed line that fails (a row already there, say) leaves the others to run.
            qInfo("Script %s: line skipped: %s", qUtf8Printable(chemin), qUtf8Printable(erreur.Message()));
        }
    }
    return total;
}

int SGBDDbExpress::ExecuterScript(const QString& chemin)
{
    return ExecuterScriptConnexion(m_connexion, chemin);
}

void SGBDDbExpress::SupprimerIndex(const QString& table, const QString& index)
{
    // Index idx on table t gives DROP INDEX [idx] ON [t] with the Access quoting of names.
    ExecuterRequeteFormat("DROP INDEX [%s] ON %s", index, FormaterIdentifiantSQL(table));
}

// The base leaves the line alone; SGBDMySQL overrides this to double backslashes.
QString SGBDDbExpress::ReecrireLigneScript(const QString& ligne) const
{
    return ligne;
}
