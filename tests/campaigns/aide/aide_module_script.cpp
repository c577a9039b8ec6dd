// A program as the user runs one: it links no script engine and finds the script module beside
// itself. It prepares the report template given on a thread of its own, as the report window does,
// then runs a proxy auto-config script on the main thread, and prints what each gave.
#include "campaigns/MoteurRapport.h"
#include "core/UtilsInternet.h"

#include <QFile>
#include <QGuiApplication>
#include <QTextDocument>
#include <QTextStream>

#include <thread>

namespace {

bool MoteurScriptCharge()
{
    QFile carte(QStringLiteral("/proc/self/maps"));
    return carte.open(QIODevice::ReadOnly) && carte.readAll().contains("libQt6Qml");
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication application(argc, argv);
    if (argc < 2)
        return 2;
    const bool chargeAuDepart = MoteurScriptCharge();
    QString rapport;
    std::thread fil([&] {
        MoteurRapport moteur;
        moteur.DefinirLigne(QStringLiteral("c"), {{QStringLiteral("n"), 9}});
        std::unique_ptr<QTextDocument> document;
        if (moteur.ChargerDepuisFichier(QString::fromLocal8Bit(argv[1])))
            document = moteur.Preparer();
        rapport = document ? document->toPlainText() : moteur.Erreur();
    });
    fil.join();
    QTextStream sortie(stdout);
    sortie << "engine at start: " << (chargeAuDepart ? "yes" : "no") << '\n'
           << "report: " << rapport << '\n'
           << "proxy: "
           << EvaluerScriptProxy(
                  QStringLiteral("function FindProxyForURL(u, h) { return 'PROXY p.example:3128'; }"),
                  QStringLiteral("http://a.example/"))
           << '\n';
    return 0;
}
