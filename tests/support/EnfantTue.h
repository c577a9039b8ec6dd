#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QProcess;
class SGBD;

// Crash trials: the test program started again as a child that does real work on the test's
// database and stops at a chosen point until the test kills it with SIGKILL.
class EnfantTue
{
public:
    // In the child's environment.
    static constexpr const char* Variable = "EMAIL_TEST_ENFANT_TUE";
    static bool EstEnfant();

    // The arguments that name the test's database for the child (kind, database, server), and the
    // child's own connection from them; null when it cannot connect.
    static QStringList ArgumentsBase(const SGBD& sgbd);
    static std::unique_ptr<SGBD> Connecter(const QStringList& argumentsBase);

    // Child: says it reached its point, then waits to be killed.
    [[noreturn]] static void SignalerEtAttendre();
    // Child: says it reached its point and goes on (its event loop running until it is killed).
    static void SignalerPoint();
    // Test: the child killed and waited for if it still runs, so that none outlives its case.
    static void Terminer(QProcess& enfant);

    // Test: starts the child and waits for its signal; false, with the reason, when it ended first.
    static bool LancerJusquAuPoint(QProcess& enfant, const QStringList& arguments, QString& erreur);
    // "ok" when the engine finds the database (SQLite) or the table (MariaDB) whole.
    static QString Integrite(SGBD& sgbd, const QString& table);
};
