#pragma once

#include <QString>

#include <memory>

// Every message box of the program goes through this interface, so that tests can script the
// answers and read the exact texts, and headless programs never block on a dialog.
class BoiteMessage
{
public:
    enum Bouton
    {
        Aucun = 0,
        Ok = 0x1,
        Annuler = 0x2,
        Oui = 0x4,
        Non = 0x8,
        Abandonner = 0x10,
        Reessayer = 0x20,
        Ignorer = 0x40,
    };
    enum class Genre
    {
        Information,
        Avertissement,
        Confirmation,
        Erreur
    };

    virtual ~BoiteMessage() = default;

    // Shows a box of the given kind with the given buttons (a combination of Bouton) and
    // returns the button chosen. `parDefaut`, one of the buttons, is the one Enter presses
    // (Aucun: the first offered). Safe to call from any thread.
    virtual Bouton afficher(Genre genre, const QString& titre, const QString& texte, int boutons,
                            Bouton parDefaut) = 0;

    Bouton information(const QString& texte, int boutons = Ok, const QString& titre = {});
    Bouton avertissement(const QString& texte, int boutons = Ok, const QString& titre = {});
    Bouton confirmation(const QString& texte, int boutons = Oui | Non, const QString& titre = {},
                        Bouton parDefaut = Aucun);
    Bouton erreur(const QString& texte, int boutons = Ok, const QString& titre = {});
    // A question whose accepting answer (Yes, else OK) deletes, empties, undoes or overwrites the
    // user's data: Enter takes the refusing one (No, else Cancel), so that a stray key loses
    // nothing. True only on the accepting answer.
    bool confirmationPerte(const QString& texte, int boutons = Oui | Non, const QString& titre = {});

    // The implementation in use; without one installed, a silent one answers the default button,
    // else the first offered (Ok, then Oui), and writes the text to the log.
    static BoiteMessage& courante();
    // Takes ownership; null restores the silent implementation.
    static void installer(std::unique_ptr<BoiteMessage> boite);
};

// Shortcut for the implementation in use.
inline BoiteMessage& boiteMessage()
{
    return BoiteMessage::courante();
}
