/*
 * Loads the exclusion lists of a folder into memory sets, then names the reason, if any, to leave
 * a recipient out. Charger fills the sets through the Ajouter methods, which trim and lower-case
 * each entry, and Classer looks up values put in the same form. Classer never goes to the
 * database, so the sets must be filled before it is called.
 */
#include "client/ExclusionsDestinataires.h"

#include "core/Utils.h"
#include "database/Requete.h"
#include "database/SGBD.h"

void ExclusionsDestinataires::Charger(SGBD& sgbd, int indiceDossier)
{
    m_listeRouge.clear();
    m_domaines.clear();
    m_hardBounces.clear();
    {
        const RequeteLiberee lignes = sgbd.OuvrirRequeteFormat(
            QStringLiteral("select Email from ListeRouge where IdDossier=0 or IdDossier=%d"), indiceDossier);
        for (; !lignes->Eof(); lignes->Suivant())
            AjouterListeRouge(lignes->Texte(0));
    }
    {
        const RequeteLiberee lignes =
            sgbd.OuvrirRequeteFormat(QStringLiteral("select [Domain] from ExcludedDomains"));
        for (; !lignes->Eof(); lignes->Suivant())
            AjouterDomaineExclu(lignes->Texte(0));
    }
    const RequeteLiberee lignes = sgbd.OuvrirRequeteFormat(QStringLiteral("select Email from HardBounces"));
    for (; !lignes->Eof(); lignes->Suivant())
        AjouterHardBounce(lignes->Texte(0));
}

ExclusionsDestinataires::Motif ExclusionsDestinataires::Classer(const QString& email,
                                                                const QString& domaine) const
{
    const QString adresse = email.trimmed();
    if (!VerifierSyntaxeEmail(adresse))
        return Motif::Invalide;
    const QString minuscule = adresse.toLower();
    if (m_listeRouge.contains(minuscule))
        return Motif::ListeRouge;
    // The column is put in the form the sets hold: " Mail.Example " is looked up as
    // "mail.example".
    QString domaineAdresse = domaine.trimmed().toLower();
    if (domaineAdresse.isEmpty())
        domaineAdresse = ExtraireDomaine(minuscule);
    if (m_domaines.contains(domaineAdresse) || m_domaines.contains(ExtraireDomaine(minuscule)))
        return Motif::DomaineExclu;
    if (m_hardBounces.contains(minuscule))
        return Motif::HardBounce;
    return Motif::Aucun;
}
