/*
 * Sets the visibility of each recipient field from its position and name, and reports whether any
 * Visible flag moved.
 */
#include "database/GrilleDestinataires.h"

#include "database/dataset/DataSet.h"

namespace {

bool Afficher(ChampDonnees& champ, bool visible)
{
    const bool change = champ.Visible != visible;
    champ.Visible = visible;
    return change;
}

bool Nomme(const ChampDonnees& champ, const char* nom)
{
    return champ.Name().compare(QLatin1String(nom), Qt::CaseInsensitive) == 0;
}

} // namespace

bool GrilleDestinataires::ConfigurerChamps(DataSet& destinataires)
{
    bool change = false;
    const int nombre = destinataires.FieldCount();
    // Afficher stands left of the ||, so it still runs once change is true; swapped, later fields
    // would keep their old visibility.
    for (int i = 0; i < nombre && i < 3; ++i)
        change = Afficher(destinataires.Field(i), false) || change;
    bool cache = false;
    for (int i = 3; i < nombre; ++i) {
        ChampDonnees& champ = destinataires.Field(i);
        if (Nomme(champ, "Email"))
            champ.DisplayLabel = QStringLiteral("Email address");
        // With Domaine then ListeRouge, Domaine is hidden and ListeRouge stays shown.
        const bool aCacher = !cache && (Nomme(champ, "ListeRouge") || Nomme(champ, "Domaine"));
        cache = cache || aCacher;
        change = Afficher(champ, !aCacher) || change;
    }
    return change;
}
