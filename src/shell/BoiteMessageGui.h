#pragma once

#include "core/BoiteMessage.h"

// Message boxes shown with QMessageBox; a call from a worker thread is carried out on the GUI
// thread while the worker waits.
class BoiteMessageGui : public BoiteMessage
{
public:
    Bouton afficher(Genre genre, const QString& titre, const QString& texte, int boutons) override;
};
