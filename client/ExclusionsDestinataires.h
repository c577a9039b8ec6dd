#pragma once

#include <QSet>
#include <QString>

class SGBD;

// The addresses a campaign leaves out, read once when it starts: the global remove list and the
// folder's, the excluded domains and the hard bounces. Addresses and domains compare without case.
class ExclusionsDestinataires
{
public:
    enum class Motif
    {
        Aucun,
        Invalide,
        ListeRouge,
        DomaineExclu,
        HardBounce,
    };

    void Charger(SGBD& sgbd, int indiceDossier);
    // domaine: the recipient's Domaine column; the address's own domain when it is empty.
    Motif Classer(const QString& email, const QString& domaine) const;

    // For tests and callers that build the lists themselves.
    void AjouterListeRouge(const QString& email) { m_listeRouge.insert(email.trimmed().toLower()); }
    void AjouterDomaineExclu(const QString& domaine) { m_domaines.insert(domaine.trimmed().toLower()); }
    void AjouterHardBounce(const QString& email) { m_hardBounces.insert(email.trimmed().toLower()); }

private:
    QSet<QString> m_listeRouge;
    QSet<QString> m_domaines;
    QSet<QString> m_hardBounces;
};
