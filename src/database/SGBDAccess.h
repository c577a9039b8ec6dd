#pragma once

#include "database/SGBDDbExpress.h"

// The Access kind (0). There is no Jet engine on this system: the object serves for its
// translation, literals and DDL only; connecting is refused with MessageIndisponible().
class SGBDAccess : public SGBDDbExpress
{
public:
    explicit SGBDAccess(QObject* proprietaire = nullptr, const QSqlDatabase& connexion = {},
                        bool possedeConnexion = false);

    static QString MessageIndisponible();

    bool Connecter(const QString& serveur, const QString& base, const QString& utilisateur,
                   const QString& motDePasse) override;
    QString TraduireSQL(const QString& sql) const override;
    QString FormaterDateSQL(const QDate& date) const override;
    QString FormaterDateHeureSQL(const QDateTime& dateHeure) const override;
    QString FormaterIdentifiantSQL(const QString& nom) const override;
    std::unique_ptr<SGBD> Cloner() const override;
};
