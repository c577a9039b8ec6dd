#pragma once

#include "database/SGBDDbExpress.h"

// The SQL Server kind (11), through QODBC and FreeTDS. Multi-user.
class SGBDSQLServer : public SGBDDbExpress
{
public:
    explicit SGBDSQLServer(QObject* proprietaire = nullptr, const QSqlDatabase& connexion = {},
                           bool possedeConnexion = false);

    // The ODBC connection string of a server ("host", "host\instance" or "host:port"), database,
    // user and password, every value quoted for ODBC.
    static QString ChaineConnexionOdbc(const QString& serveur, const QString& base,
                                       const QString& utilisateur, const QString& motDePasse);
    static QString MessageSecuriteIntegreeIndisponible();

    // Never connects (the application's connection is made by the data module): false.
    bool Connecter(const QString& serveur, const QString& base, const QString& utilisateur,
                   const QString& motDePasse) override;
    QString TraduireSQL(const QString& sql) const override;
    QString FormaterDateSQL(const QDate& date) const override;
    QString FormaterDateHeureSQL(const QDateTime& dateHeure) const override;
    QString FormaterIdentifiantSQL(const QString& nom) const override;
    // The constraint of that name first (its error ignored), then the index.
    void SupprimerIndex(const QString& table, const QString& index) override;
    std::unique_ptr<SGBD> Cloner() const override;

protected:
    QString ReecrireLigneScript(const QString& ligne) const override;
};
