/*
 * Turns each kind of message into one call of the virtual afficher(), and holds the program's
 * current implementation. When none is installed, a silent one is created on first request; it
 * logs the text and answers at once.
 */
#include "core/BoiteMessage.h"

#include "core/BoiteMessageScriptee.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>

namespace {

class BoiteMessageSilencieuse : public BoiteMessage
{
public:
    Bouton afficher(Genre, const QString& titre, const QString& texte, int boutons, Bouton parDefaut) override
    {
        qInfo().noquote() << "[message]" << titre << texte;
        if (boutons & parDefaut)
            return parDefaut;
        // Bits are tried upwards from Ok (0x1) to Ignorer (0x40): Oui | Non without a default
        // answers Oui.
        for (int b = Ok; b <= Ignorer; b <<= 1) {
            if (boutons & b)
                return static_cast<Bouton>(b);
        }
        return Aucun;
    }
};

QMutex g_mutex;
std::unique_ptr<BoiteMessage> g_courante;

} // namespace

BoiteMessage::Bouton BoiteMessage::information(const QString& texte, int boutons, const QString& titre)
{
    return afficher(Genre::Information, titre, texte, boutons, Aucun);
}

BoiteMessage::Bouton BoiteMessage::avertissement(const QString& texte, int boutons, const QString& titre)
{
    return afficher(Genre::Avertissement, titre, texte, boutons, Aucun);
}

BoiteMessage::Bouton BoiteMessage::confirmation(const QString& texte, int boutons, const QString& titre,
                                                Bouton parDefaut)
{
    return afficher(Genre::Confirmation, titre, texte, boutons, parDefaut);
}

bool BoiteMessage::confirmationPerte(const QString& texte, int boutons, const QString& titre)
{
    // Oui | Non gives Non as refusal and Oui as acceptance; Ok | Annuler gives Annuler and Ok. A
    // result of Aucun also counts as a refusal.
    const Bouton refus = (boutons & Non) ? Non : Annuler;
    const Bouton accord = (boutons & Oui) ? Oui : Ok;
    return confirmation(texte, boutons, titre, refus) == accord;
}

BoiteMessage::Bouton BoiteMessage::erreur(const QString& texte, int boutons, const QString& titre)
{
    return afficher(Genre::Erreur, titre, texte, boutons, Aucun);
}

BoiteMessage& BoiteMessage::courante()
{
    // The lock keeps two threads asking first from each creating an implementation.
    QMutexLocker verrou(&g_mutex);
    if (!g_courante)
        g_courante = std::make_unique<BoiteMessageSilencieuse>();
    return *g_courante;
}

void BoiteMessage::installer(std::unique_ptr<BoiteMessage> boite)
{
    QMutexLocker verrou(&g_mutex);
    // Destroys the previous implementation, so pointers and references to it end here.
    g_courante = std::move(boite);
}
