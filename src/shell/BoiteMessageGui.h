#pragma once

#include "core/BoiteMessage.h"

#include <QMetaObject>

#include <memory>

class RetourActivation;

// Message boxes shown with QMessageBox; a call from a worker thread is carried out on the GUI
// thread while the worker waits. While it is installed, the window a box or any other modal dialog
// came over gets the keys back when it closes (RetourActivation). From the session's end on
// (FinSession) nothing is asked: open boxes close and the others answer as Escape would, unshown.
class BoiteMessageGui : public BoiteMessage
{
public:
    BoiteMessageGui();
    ~BoiteMessageGui() override;

    Bouton afficher(Genre genre, const QString& titre, const QString& texte, int boutons,
                    Bouton parDefaut) override;

private:
    std::unique_ptr<RetourActivation> m_retour;
    QMetaObject::Connection m_finSession;
};
