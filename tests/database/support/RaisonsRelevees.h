#pragma once

#include "core/BoiteMessage.h"
#include "database/dataset/Abandon.h"

#include <QList>
#include <QStringList>

#include <functional>

// The reasons of the aborts a test's operations threw, in order: what the screens would show.
class RaisonsRelevees
{
public:
    // Runs the operation; true when it ended in an Abandon, whose reason (if any) is noted.
    bool Abandonne(const std::function<void()>& operation)
    {
        try {
            operation();
        } catch (const Abandon& abandon) {
            if (abandon.Raison())
                m_raisons.append(*abandon.Raison());
            return true;
        }
        return false;
    }

    QStringList textes() const
    {
        QStringList textes;
        for (const RaisonAbandon& raison : m_raisons)
            textes << raison.texte;
        return textes;
    }
    QList<RaisonAbandon::Genre> genres() const
    {
        QList<RaisonAbandon::Genre> genres;
        for (const RaisonAbandon& raison : m_raisons)
            genres << raison.genre;
        return genres;
    }
    void effacer() { m_raisons.clear(); }

private:
    QList<RaisonAbandon> m_raisons;
};

// A message box that no call may reach: each one is noted, for the test to find none.
class BoiteInterdite : public BoiteMessage
{
public:
    Bouton afficher(Genre, const QString&, const QString& texte, int, Bouton) override
    {
        appels << texte;
        return Aucun;
    }

    QStringList appels;
};
