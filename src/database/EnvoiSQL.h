#pragma once

#include "database/AttenteServeur.h"
#include "database/BorneRequete.h"

#include <QSqlDatabase>

class ErreurBaseDeDonnees;

// One trip of a statement to the server of an open connection, for the places that send one:
// the wait is watched (AttenteServeur) and bounded where the connection has a bound (BorneRequete:
// stopped on the server past it); a send that failed before the server could receive the
// statement is made again once, on a new connection; a lost connection or a stopped statement is
// told in plain words.
//
//     EnvoiSQL envoi(connexion);
//     bool ok = requete.exec(sql);
//     if (!ok && envoi.Renvoyer(requete.lastError().nativeErrorCode()))
//         ok = requete.exec(sql);
//     if (!ok) { ErreurBaseDeDonnees e(requete.lastError(), sql); envoi.Echec(e); throw e; }
class EnvoiSQL
{
public:
    explicit EnvoiSQL(QSqlDatabase& connexion);
    EnvoiSQL(const EnvoiSQL&) = delete;
    EnvoiSQL& operator=(const EnvoiSQL&) = delete;

    // After a failed send: true when the statement may go again, the connection having been made
    // anew. Only when the server went away before the statement reached it (MySQL "server has
    // gone away" at the send) outside a transaction, and once; never after a loss during the
    // statement, which may have run.
    // `codeNatif`: the driver's error code of the failure.
    bool Renvoyer(const QString& codeNatif);
    // SGBD::TraiterPerteConnexion with the time this trip waited, or the words of a statement
    // stopped at its bound.
    void Echec(ErreurBaseDeDonnees& erreur);

private:
    QSqlDatabase& m_connexion;
    bool m_transaction = false;
    bool m_renvoye = false;
    AttenteServeur::Appel m_appel;
    BorneRequete m_borne;
};
