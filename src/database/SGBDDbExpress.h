#pragma once

#include "database/SGBD.h"

class QSqlQuery;

// The operations common to every kind, over Qt Sql.
class SGBDDbExpress : public SGBD
{
public:
    SGBDDbExpress(QObject* proprietaire, const QSqlDatabase& connexion, bool possedeConnexion);

    RequeteLiberee OuvrirTableConnexion(const QSqlDatabase& connexion, const QString& table) override;
    RequeteLiberee OuvrirTable(const QString& table) override;
    RequeteLiberee OuvrirRequete(const QString& sql) override;
    RequeteLiberee OuvrirRequeteConnexion(const QSqlDatabase& connexion, const QString& sql) override;
    void Rafraichir(Requete* requete) override;
    int ExecuterRequete(const QString& sql) override;
    int ExecuterRequeteConnexion(const QSqlDatabase& connexion, const QString& sql) override;
    void ExecuterDirect(const QString& sql) override;
    // One statement after the other.
    void ExecuterEnUnAller(const QStringList& requetes) override;
    int ExecuterScriptConnexion(const QSqlDatabase& connexion, const QString& chemin) override;
    void SupprimerIndex(const QString& table, const QString& index) override;

    // ExecuterScriptConnexion on the object's own connection.
    virtual int ExecuterScript(const QString& chemin);

protected:
    // Run a statement; a lost connection is closed before the error is thrown (TraiterPerteConnexion).
    static void OuvrirSurveillee(QSqlDatabase& connexion, Requete& requete);
    // AssurerOuverture, its failure carrying the statement it stopped.
    void OuvrirPour(QSqlDatabase& connexion, const QString& sql) const;
    static void Executer(QSqlDatabase& connexion, QSqlQuery& requete, const QString& traduit);
    // A script line rewritten for the kind before translation ("now()", backslashes).
    virtual QString ReecrireLigneScript(const QString& ligne) const;
};
