#include "core/InitialisationApplication.h"
#include "core/VarGlob.h"
#include "shell/BoiteMessageGui.h"

#include <QApplication>
#include <QScopeGuard>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvanel"));
    BoiteMessage::installer(std::make_unique<BoiteMessageGui>());

    // Shared objects start in their documented order and end in reverse on every way out.
    InitialisationApplication& initialisation = initialisationApplication();
    EnregistrerInitialisationVarGlob(initialisation);
    const auto fin = qScopeGuard([&] { initialisation.Terminer(); });
    initialisation.Initialiser();
    return 0;
}
