#pragma once

#include "database/SGBD.h"

class QSqlQuery;

// The operations common to every kind, over Qt Sql.
class SGBDDbExpress : public SGBD
{
public:
    SGBDDbExpress(QObject* proprietaire, const QSqlDatabase& connexion, bool possedeConnexion);

    Requete* OuvrirTableConnexion(const QSqlDatabase& connexion, const QString& table) override;
    Requete* OuvrirTable(const QString& table) override;
    Requete* OuvrirRequete(const QString& sql) override;
    Requete* OuvrirRequeteConnexion(const QSqlDatabase& connexion, const QString& sql) override;
    void Rafraichir(Requete* requete) override;
    int ExecuterRequete(const QString& sql) override;
    int ExecuterRequeteConnexion(const QSqlDatabase& connexion, const QString& sql) override;
    void ExecuterDirect(const QString& sql) override;
    int ExecuterScriptConnexion(const QSqlDatabase& connexion, const QString& chemin) override;
    void SupprimerIndex(const QString& table, const QString& index) override;

    // ExecuterScriptConnexion on the object's own connection.
    virtual int ExecuterScript(const QString& chemin);

protected:
    // Run a statement; a lost connection is closed before the error is thrown (TraiterPerteConnexion).
    static void OuvrirSurveillee(QSqlDatabase& connexion, Requete& requete);
    static void Executer(QSqlDatabase& connexion, QSqlQuery& requete, const QString& traduit);
    // Square brackets outside single-quoted parts become the given quote character; a "[...]" span
    // (or one already between that quote character) is a name, so a quote inside it does not open a
    // text: translating twice gives the same text. With deuxPointsEchappent, the
    // character after a colon outside quoted parts is copied as it stands.
    static QString RemplacerCrochets(const QString& sql, QChar guillemet, bool deuxPointsEchappent);
    // A script line rewritten for the kind before translation ("now()", backslashes).
    virtual QString ReecrireLigneScript(const QString& ligne) const;
};
