#pragma once

#include "database/SGBDDbExpress.h"

// The MySQL / MariaDB kind (6), through QMYSQL. Multi-user.
class SGBDMySQL : public SGBDDbExpress
{
public:
    explicit SGBDMySQL(QObject* proprietaire = nullptr, const QSqlDatabase& connexion = {},
                       bool possedeConnexion = false);

    // Sets the host of a connection from "host" or "host:port".
    static void DefinirServeur(QSqlDatabase& connexion, const QString& serveur);

    // serveur may be "host:port".
    bool Connecter(const QString& serveur, const QString& base, const QString& utilisateur,
                   const QString& motDePasse) override;
    QString TraduireSQL(const QString& sql) const override;
    QString FormaterTexteSQL(const QString& texte) const override;
    QString FormaterDateSQL(const QDate& date) const override;
    QString FormaterDateHeureSQL(const QDateTime& dateHeure) const override;
    QString FormaterIdentifiantSQL(const QString& nom) const override;
    // "PRIMARY" (exact case) drops the primary key; any other name the index.
    void SupprimerIndex(const QString& table, const QString& index) override;
    std::unique_ptr<SGBD> Cloner() const override;

protected:
    QString ReecrireLigneScript(const QString& ligne) const override;
};
