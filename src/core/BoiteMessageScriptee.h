#pragma once

#include "core/BoiteMessage.h"

#include <QList>
#include <QMutex>

// Records every box shown and answers from a queue of scripted answers (tests and headless runs).
class BoiteMessageScriptee : public BoiteMessage
{
public:
    struct Affichage
    {
        Genre genre;
        QString titre;
        QString texte;
        int boutons;
        Bouton parDefaut;
    };

    // Installs a new scripted box as the program's one; it lives until the next installation.
    static BoiteMessageScriptee* installerNouvelle();

    Bouton afficher(Genre genre, const QString& titre, const QString& texte, int boutons,
                    Bouton parDefaut) override;

    // The next boxes are answered with these buttons in turn; when the queue is empty, the
    // default button answers, as Enter would, else the first offered.
    void repondre(Bouton reponse);
    QList<Affichage> affichages() const;
    QStringList textes() const;
    void effacer();

private:
    mutable QMutex m_mutex;
    QList<Bouton> m_reponses;
    QList<Affichage> m_affichages;
};
