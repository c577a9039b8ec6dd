/*
 * Reads and writes the database settings in the ini file. Lire fills a plain structure; Ecrire
 * sets the values on a FichierIni object and saves them in one last step, so each earlier failure
 * returns before the save. The password goes through a scrambling pair, one function for each
 * direction.
 */
#include "shell/SectionBaseDeDonnees.h"

#include "core/FichierIni.h"
#include "core/UtilsAppli.h"

namespace {

const QString Section = QStringLiteral("Database");

} // namespace

SectionBaseDeDonnees SectionBaseDeDonnees::Lire(const QString& cheminIni)
{
    const FichierIni ini(cheminIni);
    SectionBaseDeDonnees s;
    s.serveur = ini.lireTexte(Section, QStringLiteral("Server"));
    s.base = ini.lireTexte(Section, QStringLiteral("Database"));
    s.type = ini.lireTexte(Section, QStringLiteral("Type"));
    s.securite = ini.lireTexte(Section, QStringLiteral("Security"));
    s.utilisateur = ini.lireTexte(Section, QStringLiteral("User"));
    // Read as bytes, not text: the scrambled value is unscrambled before it becomes a string.
    s.motDePasse = DebrouillerMotDePasse(ini.lireOctets(Section, QStringLiteral("Password")));
    return s;
}

bool SectionBaseDeDonnees::Ecrire(const QString& cheminIni, QString& erreur) const
{
    // The sending client reads the same scrambled value: a password it cannot keep is refused
    // rather than stored damaged.
    if (!EstMotDePasseStockable(motDePasse)) {
        erreur = QStringLiteral("This password cannot be stored: use only Western European characters.");
        return false;
    }
    FichierIni ini(cheminIni);
    // Settings that did not load are never saved over.
    if (!ini.estCharge()) {
        erreur = ini.erreur();
        return false;
    }
    // Set before the save, since the file will hold the password.
    ini.definirPrive(true);
    const std::pair<QString, QString> valeurs[] = {{QStringLiteral("Server"), serveur},
                                                   {QStringLiteral("Database"), base},
                                                   {QStringLiteral("Type"), type},
                                                   {QStringLiteral("Security"), securite},
                                                   {QStringLiteral("User"), utilisateur}};
    for (const auto& [cle, valeur] : valeurs) {
        // The first refused value ends the loop, and the message names its key, such as "Server".
        if (!ini.ecrireTexte(Section, cle, valeur)) {
            erreur = QStringLiteral("The value of %1 cannot be stored in the settings file: "
                                    "use only Western European characters.")
                         .arg(cle);
            return false;
        }
    }
    // The save runs only if the password was accepted; either failure reports the reason held by
    // ini.
    if (!ini.ecrireOctets(Section, QStringLiteral("Password"), BrouillerMotDePasse(motDePasse)) ||
        !ini.enregistrer()) {
        erreur = QStringLiteral("The database settings could not be saved: %1").arg(ini.erreur());
        return false;
    }
    return true;
}

bool SectionBaseDeDonnees::MemeServeur(const SectionBaseDeDonnees& autre) const
{
    // The comparison is exact: "SRV1" and "srv1" count as different servers.
    return serveur == autre.serveur && base == autre.base && type == autre.type &&
           securite == autre.securite && utilisateur == autre.utilisateur;
}
