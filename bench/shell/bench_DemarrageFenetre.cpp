// Times the start-up to the shown main window on an SQLite installation holding 1000 messages and
// 10^5 recipients in one of them: data module (connection, schema upgrade) and first show (shared
// objects, datasets, pages). The upgrade and the shared datasets must not read large tables whole.
#include "core/BoiteMessageScriptee.h"
#include "core/StockRegistre.h"
#include "core/VarGlob.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "shell/ServicesApplication.h"
#include "shell/TfApplication.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <QTextStream>

#include <memory>

namespace {

// Milliseconds with one decimal, without the locale.
QString Ms(qint64 nanosecondes)
{
    return QString::number(nanosecondes / 1e6, 'f', 1).rightJustified(8) + QStringLiteral(" ms");
}

QTextStream& sortie()
{
    static QTextStream flux(stdout);
    return flux;
}

constexpr int NombreMessages = 1000;
constexpr int NombreDestinataires = 100000;

OptionsDataModule Options(const QTemporaryDir& racine)
{
    OptionsDataModule options;
    options.dossierProgramme = racine.filePath(QStringLiteral("application"));
    options.dossierExecution = racine.filePath(QStringLiteral("run"));
    return options;
}

bool Peupler(TdmProg& module)
{
    SGBD& base = *module.Sgbd();
    QSqlDatabase connexion = module.sqlConnectionTachePrincipale;
    connexion.transaction();
    base.ExecuterRequete(
        QStringLiteral("insert into Dossiers ([Indice Dossier], Dossier) values (1, 'Bench')"));
    for (int i = 1; i <= NombreMessages; ++i)
        base.ExecuterRequeteFormat(
            QStringLiteral("insert into Messages ([Indice Message], [Indice Dossier], Message, Titre) values "
                           "(%d, 1, %s, %s)"),
            i, base.FormaterTexteSQL(QStringLiteral("Message %1").arg(i)),
            base.FormaterTexteSQL(QStringLiteral("Subject %1").arg(i)));
    connexion.commit();
    module.SynchroniserTableDestinataires(1, connexion, false);
    const QString table = TdmProg::ObtenirNomTableDestinataires(1);
    connexion.transaction();
    for (int i = 1; i <= NombreDestinataires; ++i)
        base.ExecuterRequeteFormat(
            QStringLiteral("insert into [%s] ([Indice Auto], [Indice Message], Email) values (%d, 1, %s)"),
            table, i, base.FormaterTexteSQL(QStringLiteral("user%1@example.org").arg(i)));
    return connexion.commit();
}

} // namespace

// The window asks the program to end only on a failed start, which stops the benchmark anyway.
struct ServicesSansFin : ServicesApplication
{
    void TerminerApplication() override {}
};

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    BoiteMessage::installer(std::make_unique<BoiteMessageScriptee>());
    QTemporaryDir racine;
    QDir().mkpath(racine.filePath(QStringLiteral("application")));
    QDir().mkpath(racine.filePath(QStringLiteral("data")));
    QFile ini(racine.filePath(QStringLiteral("application/email.ini")));
    if (!ini.open(QIODevice::WriteOnly) || ini.write("[Database]\nType=SQLITE\n") < 0)
        return 1;
    ini.close();
    StockRegistre::definirCheminParDefaut(racine.filePath(QStringLiteral("registre.json")));

    QElapsedTimer chrono;
    {
        chrono.start();
        TdmProg module(nullptr, Options(racine));
        if (!module.Demarre()) {
            QTextStream(stderr) << "start failed: " << module.ErreurDemarrage() << Qt::endl;
            return 1;
        }
        sortie() << "empty database created                 " << Ms(chrono.nsecsElapsed()) << Qt::endl;
        chrono.restart();
        if (!Peupler(module))
            return 1;
        sortie() << NombreMessages << " messages, " << NombreDestinataires << " recipients written  "
                 << Ms(chrono.nsecsElapsed()) << Qt::endl;
    }

    for (int tour = 1; tour <= 3; ++tour) {
        VarGlob::Installer(std::make_unique<VarGlob>());
        chrono.restart();
        TdmProg module(nullptr, Options(racine));
        const qint64 donnees = chrono.nsecsElapsed();
        TfApplication fenetre(std::make_unique<ServicesSansFin>());
        fenetre.show();
        const qint64 total = chrono.nsecsElapsed();
        if (!module.Demarre() || !fenetre.Demarree()) {
            QTextStream(stderr) << "start failed" << Qt::endl;
            return 1;
        }
        sortie() << "start " << tour << ": data module " << Ms(donnees) << ", main window shown " << Ms(total)
                 << Qt::endl;
    }
    return 0;
}
