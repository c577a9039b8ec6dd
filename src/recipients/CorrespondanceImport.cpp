/*
 * Settles how one source column is mapped on import, from its arguments alone and with no state
 * kept between calls. CiblesExistantes builds the targets of a mode and drops those already used;
 * ProposerCible searches such a list and reads the presence of "Email" or "Domain" in it as that
 * target being still free. RefuserNouveauNom judges a typed name separately, and its empty result
 * means accepted.
 */
#include "recipients/CorrespondanceImport.h"

#include "database/NomColonneSQL.h"

#include <algorithm>

bool CorrespondanceImport::TypeAccepte(TypeColonneSource type)
{
    return type != TypeColonneSource::Binaire;
}

int CorrespondanceImport::Taille(const ColonneSource& colonne)
{
    switch (colonne.type) {
    case TypeColonneSource::Entier:
    case TypeColonneSource::Booleen:
        return 10;
    case TypeColonneSource::Reel:
    case TypeColonneSource::Monnaie:
        return 25;
    // A missing size (0 or less) gives 250, 80 stays 80 and 400 becomes 255.
    default:
        // A size above 255 is capped, not taken modulo 256.
        return colonne.taille <= 0 ? 250 : std::min(colonne.taille, 255);
    }
}

QStringList CorrespondanceImport::CiblesExistantes(int typeImport, const QStringList& champsDestinataires,
                                                   const QStringList& utilisees)
{
    QStringList cibles;
    switch (typeImport) {
    case 2:
        cibles = champsDestinataires;
        for (const char* technique : {"Indice Auto", "Indice Message", "Indice Import", "Domaine"})
            cibles.removeOne(QLatin1String(technique));
        std::sort(cibles.begin(), cibles.end());
        break;
    case 3:
        cibles = {QStringLiteral("Domain")};
        break;
    case 5:
        cibles = {QStringLiteral("Email")};
        break;
    default:
        cibles = {QStringLiteral("Email"), QStringLiteral("Indice Message")};
        break;
    }
    // Runs after the switch so that used targets go in every mode: with "email" in `utilisees`,
    // mode 5 returns an empty list.
    cibles.erase(std::remove_if(cibles.begin(), cibles.end(),
                                [&](const QString& c) { return utilisees.contains(c, Qt::CaseInsensitive); }),
                 cibles.end());
    return cibles;
}

QString CorrespondanceImport::ColonnePredefinie(int typeImport)
{
    return typeImport == 3 ? QStringLiteral("Domain") : QStringLiteral("Email");
}

CorrespondanceImport::Proposition CorrespondanceImport::ProposerCible(int typeImport, const QString& source,
                                                                      const QStringList& cibles)
{
    Proposition p;
    p.nouveauNom = source;
    if (typeImport == 2)
        p.choix = Choix::NouvelleColonne;
    for (const QString& c : cibles) {
        // A match empties `nouveauNom` and keeps the target's own spelling: source "EMAIL" selects
        // "Email".
        if (c.compare(source, Qt::CaseInsensitive) == 0) {
            p.nouveauNom.clear();
            p.colonneExistante = c;
            p.choix = Choix::ColonneExistante;
            break;
        }
    }
    const bool ressembleAdresse = source.toUpper().contains(QLatin1String("MAIL")) ||
                                  source.contains(QLatin1String("Adresse de messagerie"));
    const bool emailLibre = cibles.contains(QStringLiteral("Email"));
    switch (typeImport) {
    case 2:
        // "E-Mail" goes to the predefined column while Email is free; once it is taken, the choice
        // made above stands.
        if (emailLibre && ressembleAdresse)
            p.choix = Choix::ColonnePredefinie;
        p.predefinieCochee = p.choix == Choix::ColonnePredefinie;
        break;
    case 3:
        // The predefined choice is kept even when Domain is used; only the ticked state tells
        // whether it is free.
        p.predefinieCochee = cibles.contains(QStringLiteral("Domain"));
        p.choix = Choix::ColonnePredefinie;
        break;
    default:
        p.predefinieCochee = emailLibre;
        // No new column is proposed in these modes. With Email free, "Name" goes to Email, while
        // "Indice Message", if offered, keeps its own match although `predefinieCochee` is true.
        // With Email used, an unmatched source gets the existing-column choice with nothing
        // selected.
        if (p.predefinieCochee && (ressembleAdresse || p.colonneExistante.isEmpty()))
            p.choix = Choix::ColonnePredefinie;
        else if (p.colonneExistante.isEmpty() && !p.predefinieCochee)
            p.choix = Choix::ColonneExistante;
        break;
    }
    return p;
}

QString CorrespondanceImport::RefuserNouveauNom(const QString& nom)
{
    if (nom.isEmpty())
        return QStringLiteral("You should enter a field name");
    for (const char* fixe : {"Domaine", "Indice Auto", "Indice Message", "Indice Import"}) {
        if (nom.compare(QLatin1String(fixe), Qt::CaseInsensitive) == 0)
            return QStringLiteral("Field name already used");
    }
    if (!NomColonneSQLAcceptable(nom))
        return MessageNomColonneSQLRefuse(nom);
    return {};
}
