#include "shell/BoiteMessageGui.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvanel"));
    BoiteMessage::installer(std::make_unique<BoiteMessageGui>());
    return 0;
}
