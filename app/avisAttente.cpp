// The notice that the program waits for its database server: started by the program while its
// window's thread is blocked in that wait, ended by it when the wait is over.
#include "shell/FenetreAttenteServeur.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvanel"));
    const QStringList arguments = QApplication::arguments();
    FenetreAttenteServeur fenetre(arguments.value(1));
    // Over the program's main window, whole on its screen.
    fenetre.Placer(FenetreAttenteServeur::LireCadre(arguments.value(2)));
    fenetre.show();
    // Later texts (how far the program's work is) come on the standard input.
    fenetre.SuivreTextes(0);
    return QApplication::exec();
}
