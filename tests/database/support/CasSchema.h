#pragma once

#include "database/SGBD.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

// The start-up upgrade, one table of cases for every kind: a suite derives from it, opens an empty
// database of its kind and says how the kind lists its schema. The cases that depend on what a
// kind can alter (SQLite changes no column in place, MariaDB does) stay in the suite of their kind.
class CasSchema : public QObject
{
    Q_OBJECT

protected:
    static const QString AdresseSuivi;

    // A connection to an empty database; null, with the reason logged, when it cannot be had.
    virtual std::unique_ptr<SGBD> connecterBaseVide(const QTemporaryDir& dossier) = 0;
    // Every column and index of the database with its definition, to tell whether anything changed.
    virtual QString schema() = 0;
    // What the kind alone gives a new database (column types, index names).
    virtual void verifierCreationDuGenre() = 0;

    // Runs a statement in the program's flavour; fails the test on error.
    void executer(const QString& sql);
    QVariant lire(const QString& sql);
    QStringList colonnes(const QString& table);
    // The catalogue's column names of a fixed table.
    static QStringList colonnesDuCatalogue(const QString& table);
    void mettreAJour();
    // Each row of the statement as its fields joined by "|".
    QString lignes(const QString& sql);

    std::unique_ptr<SGBD> m_sgbd;
    // The shipped seed scripts, in a program folder of the test's own.
    QString m_scripts;

private Q_SLOTS:
    void init();
    void cleanup();

    void creationComplete();
    void secondeExecutionSansDDL();
    void colonneManquanteEtSurplus();
    void reparationListeRouge_data();
    void reparationListeRouge();
    void reparationClicsSansCampagne();
    void compteursExistantsConserves();
    void maxIndiceAutoDestinataires();
    void scriptTrouveSansCasse();

private:
    std::unique_ptr<QTemporaryDir> m_dossier;
};
