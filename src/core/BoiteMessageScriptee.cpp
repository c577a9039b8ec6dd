/*
 * Stands in for the real boxes: each call of afficher() is recorded, then answered from the queue
 * filled by repondre(). One mutex covers both lists, so boxes may come from other threads than the
 * one scripting them.
 */
#include "core/BoiteMessageScriptee.h"

#include <QMutexLocker>

#include <memory>

BoiteMessageScriptee* BoiteMessageScriptee::installerNouvelle()
{
    auto boite = std::make_unique<BoiteMessageScriptee>();
    // Taken before the move, which hands ownership to the base class and empties the unique_ptr.
    BoiteMessageScriptee* installee = boite.get();
    installer(std::move(boite));
    return installee;
}

BoiteMessage::Bouton BoiteMessageScriptee::afficher(Genre genre, const QString& titre, const QString& texte,
                                                    int boutons, Bouton parDefaut)
{
    QMutexLocker verrou(&m_mutex);
    m_affichages.append({genre, titre, texte, boutons, parDefaut});
    // A scripted answer is returned as it is, even when the box did not offer that button.
    if (!m_reponses.isEmpty())
        return m_reponses.takeFirst();
    if (boutons & parDefaut)
        return parDefaut;
    for (int b = Ok; b <= Ignorer; b <<= 1) {
        if (boutons & b)
            return static_cast<Bouton>(b);
    }
    return Aucun;
}

void BoiteMessageScriptee::repondre(Bouton reponse)
{
    QMutexLocker verrou(&m_mutex);
    m_reponses.append(reponse);
}

QList<BoiteMessageScriptee::Affichage> BoiteMessageScriptee::affichages() const
{
    QMutexLocker verrou(&m_mutex);
    return m_affichages;
}

QStringList BoiteMessageScriptee::textes() const
{
    QMutexLocker verrou(&m_mutex);
    QStringList resultat;
    for (const auto& a : m_affichages)
        resultat << a.texte;
    return resultat;
}

void BoiteMessageScriptee::effacer()
{
    QMutexLocker verrou(&m_mutex);
    m_affichages.clear();
    // Unused answers go too, so they cannot reach a later box.
    m_reponses.clear();
}
