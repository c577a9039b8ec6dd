#include "core/InitialisationApplication.h"
#include "core/VarGlob.h"
#include "database/TdmProg.h"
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
    EnregistrerInitialisationDataModule(initialisation);
    const auto fin = qScopeGuard([&] { initialisation.Terminer(); });
    initialisation.Initialiser();

    // The data module comes first: it makes sure this is the only instance and connects the
    // database. A failed start has already told the user why; a second instance ends silently.
    TdmProg module;
    if (!module.Demarre())
        return DemarrageAvorte ? 0 : 1;
    return 0;
}
