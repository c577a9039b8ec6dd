#pragma once

#include "database/SGBDDbExpress.h"

// The MySQL / MariaDB kind (6), through QMYSQL. Multi-user.
class SGBDMySQL : public SGBDDbExpress
{
public:
    explicit SGBDMySQL(QObject* proprietaire = nullptr, const QSqlDatabase& connexion = {},
                       bool possedeConnexion = false);

    // Time-outs of every connection, in seconds: a server that stops answering gives an error,
    // never a hang. Reads may take long (a schema change on a large table); a connection is made
    // only after a probe that waits DelaiConnexionS at most.
    static constexpr int DelaiConnexionS = 10;
    static constexpr int DelaiLectureS = 300;

    // Sets the host of a connection from "host" or "host:port", and its time-outs.
    static void DefinirServeur(QSqlDatabase& connexion, const QString& serveur);
    // Opens and closes a copy of the connection whose reads wait DelaiConnexionS at most: false,
    // with the reason, when the server does not answer in time or refuses.
    static bool SonderServeur(const QSqlDatabase& modele, QString& erreur);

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
    // One round trip: the driver's connections accept several statements.
    void ExecuterEnUnAller(const QStringList& requetes) override;
    int DescripteurServeur() const override;
    std::unique_ptr<SGBD> Cloner() const override;

protected:
    QString ReecrireLigneScript(const QString& ligne) const override;
};
