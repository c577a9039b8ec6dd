// The sending client: started by the program from its own folder with " -l:EN"; reads its database
// from "ConfigSGBD.xml" and sends this workstation's campaigns until the program asks it to quit.

#include "campaigns/FichierConfigSGBD.h"
#include "client/ClientEnvoi.h"
#include "core/VarGlob.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBD.h"
#include "database/SGBDMySQL.h"
#include "database/SGBDSQLite.h"

#include <QCoreApplication>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <memory>

namespace {

// Not null only between the assignment in main and the return of Executer. The signal handler has
// no argument to carry the client, so it goes through this pointer.
ClientEnvoi* clientActif = nullptr;

// Only passes the request on: the process goes on until Executer returns in main, which then ends
// with its code.
extern "C" void surSignalArret(int)
{
    if (clientActif)
        clientActif->DemanderArret();
}

// "--config <file>" or EMAIL_CLIENT_CONFIG name another file than the one the program writes.
QString cheminConfiguration(const QStringList& arguments)
{
    // A "--config" that is the last argument has no value: i + 1 equals the size, and the
    // environment variable is tried next, as if the option were absent.
    const qsizetype i = arguments.indexOf(QStringLiteral("--config"));
    if (i >= 0 && i + 1 < arguments.size())
        return arguments.at(i + 1);
    const QString variable = qEnvironmentVariable("EMAIL_CLIENT_CONFIG");
    if (!variable.isEmpty())
        return variable;
    return FichierConfigSGBD::CheminParDefaut();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QString chemin = cheminConfiguration(QCoreApplication::arguments());
    FichierConfigSGBD configuration;
    QString erreur;
    // An empty path stops the test before Lire is called, so the message then shows "" and no
    // reason.
    if (chemin.isEmpty() || !configuration.Lire(chemin, &erreur)) {
        std::fprintf(stderr, "The database settings cannot be read from \"%s\": %s\n", qPrintable(chemin),
                     qPrintable(erreur));
        return 1;
    }
    std::unique_ptr<SGBD> sgbd;
    switch (configuration.CodeSGBD()) {
    case SGBD::CodeSQLite:
        sgbd = std::make_unique<SGBDSQLite>();
        break;
    case SGBD::CodeMySQL:
        sgbd = std::make_unique<SGBDMySQL>();
        break;
    default:
        std::fprintf(stderr, "The database kind \"%s\" is not one this client can use.\n",
                     qPrintable(configuration.nomSGBD));
        return 1;
    }
    if (!sgbd->Connecter(configuration.hote, configuration.nomBase, configuration.utilisateur,
                         configuration.motDePasse)) {
        std::fprintf(stderr, "The database \"%s\" cannot be reached.\n", qPrintable(configuration.nomBase));
        return 1;
    }
    // Null for MySQL, which skips the step. It must come before the connection is moved into the
    // client below, after which sgbd is empty.
    if (auto* sqlite = dynamic_cast<SGBDSQLite*>(sgbd.get())) {
        try {
            sqlite->ValiderSansFlush();
        } catch (const ErreurBaseDeDonnees& e) {
            // Slower, as safe.
            std::fprintf(stderr, "Commits stay flushed: %s\n", qPrintable(e.Message()));
        }
    }

    ClientEnvoi::Options options;
    options.nomOrdinateur = VarGlob::LireNomOrdinateur();
    options.nomUtilisateur = VarGlob::LireNomUtilisateur();
    ClientEnvoi client(std::move(sgbd), options);
    // Set before the handlers are installed, so that the first signal they catch already finds the
    // client.
    clientActif = &client;
    std::signal(SIGTERM, surSignalArret);
    std::signal(SIGINT, surSignalArret);
    const int code = client.Executer();
    // The handlers stay installed while the locals of main are destroyed; with the pointer null, a
    // late signal does nothing instead of reaching a destroyed client.
    clientActif = nullptr;
    return code;
}
