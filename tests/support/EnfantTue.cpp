/*
 * Runs both sides of a crash trial: the test restarts its own executable with a marker variable
 * set, and the child reports over its standard output that it reached its point. ArgumentsBase on
 * the test's side and Connecter on the child's share one argument layout. LancerJusquAuPoint
 * blocks until the signal line arrives; after the kill, Integrite asks the engine about the state
 * of the data.
 */
#include "support/EnfantTue.h"

#include "database/SGBD.h"
#include "database/SGBDMySQL.h"
#include "database/SGBDSQLite.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {
const QByteArray Pret = "READY";
} // namespace

bool EnfantTue::EstEnfant()
{
    return qEnvironmentVariableIsSet(Variable);
}

QStringList EnfantTue::ArgumentsBase(const SGBD& sgbd)
{
    const QSqlDatabase connexion = sgbd.Connexion();
    const bool maria = sgbd.CodeSGBD() == SGBD::CodeMySQL;
    // Connecter reads these by position: a MariaDB database "essai" gives "mariadb", "essai",
    // "localhost:3306". For SQLite the third is present but unused.
    return {maria ? QStringLiteral("mariadb") : QStringLiteral("sqlite"), connexion.databaseName(),
            connexion.hostName() + QLatin1Char(':') + QString::number(connexion.port())};
}

std::unique_ptr<SGBD> EnfantTue::Connecter(const QStringList& argumentsBase)
{
    if (argumentsBase.size() < 3)
        return nullptr;
    if (argumentsBase.at(0) == QLatin1String("mariadb")) {
        auto maria = std::make_unique<SGBDMySQL>();
        // The credentials stay out of the command line: the child inherits them, its environment
        // being a copy of the test's.
        if (!maria->Connecter(argumentsBase.at(2), argumentsBase.at(1),
                              qEnvironmentVariable("EMAIL_TEST_MYSQL_USER"),
                              qEnvironmentVariable("EMAIL_TEST_MYSQL_PASSWORD")))
            return nullptr;
        return maria;
    }
    auto lite = std::make_unique<SGBDSQLite>();
    if (!lite->Connecter({}, argumentsBase.at(1), {}, {}))
        return nullptr;
    return lite;
}

void EnfantTue::SignalerPoint()
{
    std::fputs(Pret.constData(), stdout);
    std::fputc('\n', stdout);
    // Standard output to a pipe is buffered in blocks: without the flush the line would stay in
    // the child and the test would go on waiting.
    std::fflush(stdout);
}

void EnfantTue::Terminer(QProcess& enfant)
{
    if (enfant.state() == QProcess::NotRunning)
        return;
    enfant.kill();
    enfant.waitForFinished();
}

void EnfantTue::SignalerEtAttendre()
{
    SignalerPoint();
    char c = 0;
    // Blocks while the test holds its end of the pipe open; bytes received are ignored, and end of
    // file or an error ends the loop.
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
    std::_Exit(3); // the test closed its end without killing: not what it meant
}

// After false the child may still be running (a time-out, an unexpected first line), so the caller
// still owes it Terminer.
bool EnfantTue::LancerJusquAuPoint(QProcess& enfant, const QStringList& arguments, QString& erreur)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(Variable), QStringLiteral("1"));
    enfant.setProcessEnvironment(env);
    // Errors go straight to the test's own error output, leaving standard output to the signal
    // line.
    enfant.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    enfant.start(QCoreApplication::applicationFilePath(), arguments);
    if (!enfant.waitForStarted()) {
        erreur = enfant.errorString();
        return false;
    }
    const bool fini = QTest::qWaitFor(
        [&] { return enfant.canReadLine() || enfant.state() == QProcess::NotRunning; }, 300000);
    // A child that wrote its line and then ended still passes here, since the line remains
    // readable.
    if (!fini || !enfant.canReadLine()) {
        erreur = QStringLiteral("the child ended (code %1) before its point").arg(enfant.exitCode());
        return false;
    }
    const QByteArray ligne = enfant.readLine().trimmed();
    if (ligne != Pret) {
        erreur = QStringLiteral("the child said: ") + QString::fromUtf8(ligne);
        return false;
    }
    return true;
}

QString EnfantTue::Integrite(SGBD& sgbd, const QString& table)
{
    QSqlQuery q(sgbd.Connexion());
    if (sgbd.CodeSGBD() == SGBD::CodeSQLite) {
        if (!q.exec(QStringLiteral("pragma integrity_check")) || !q.next())
            return q.lastError().text();
        return q.value(0).toString();
    }
    if (!q.exec(QStringLiteral("CHECK TABLE `%1` EXTENDED").arg(table)))
        return q.lastError().text();
    QString texte;
    // CHECK TABLE answers with Table, Op, Msg_type and Msg_text, hence columns 2 and 3. A lone
    // status row gives "ok"; any other message kept is joined to it, so the result no longer
    // equals "ok".
    while (q.next()) {
        const QString message = q.value(3).toString().toLower();
        // Rows deleted just before (a cancelled import's) wait for InnoDB's purge: EXTENDED lists
        // them as warnings, which is the engine's lag, not damage.
        if (q.value(2).toString().compare(u"warning", Qt::CaseInsensitive) == 0 &&
            message.contains(u"unpurged"))
            continue;
        texte += message;
    }
    return texte;
}
