/*
 * Finds fields by name, reads the largest value of a column and tells whether the body files of a
 * message row are empty. Both searches scan in field order and stop at the first match.
 * LireValeurMax() checks its two names with verifierNom() before they enter the SQL text. The two
 * message checks find their path column with the dataset search and pass the path on to the text
 * overloads.
 */
#include "database/UtilsAppliDonnees.h"

#include "core/UtilsAppli.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBD.h"
#include "database/dataset/ChampDonnees.h"
#include "database/dataset/DataSet.h"

namespace {

// Names reach SQL between brackets or quoted for the kind: characters that could end either are
// refused.
void verifierNom(const QString& nom)
{
    // A name made only of spaces is refused as well, while inner spaces are accepted: "Indice
    // Message" passes.
    bool valide = !nom.trimmed().isEmpty();
    for (QChar c : nom) {
        if (c == QLatin1Char('[') || c == QLatin1Char(']') || c == QLatin1Char('`') ||
            c == QLatin1Char('"') || c == QLatin1Char('\'') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            valide = false;
    }
    if (!valide)
        throw ErreurBaseDeDonnees(QStringLiteral("\"%1\" cannot be used as a table or column name").arg(nom));
}

} // namespace

ChampDonnees* ChercherChampParNom(const QString& nom, const DataSet& dataset)
{
    const QString cherche = nom.trimmed();
    for (int i = 0; i < dataset.FieldCount(); ++i) {
        // The result points to the dataset's own field, so the caller must not delete it.
        ChampDonnees& champ = dataset.Field(i);
        if (champ.Name().trimmed().compare(cherche, Qt::CaseInsensitive) == 0)
            return &champ;
    }
    return nullptr;
}

int ChercherChampParNom(const QString& nom, const Requete& requete)
{
    const QString cherche = nom.trimmed();
    for (int i = 0; i < requete.NombreChamps(); ++i) {
        if (requete.NomChamp(i).trimmed().compare(cherche, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

qint32 LireValeurMax(SGBD& sgbd, const QString& table, const QString& colonne)
{
    verifierNom(table);
    verifierNom(colonne);
    RequeteLiberee requete(sgbd.OuvrirRequete(QStringLiteral("select MAX([%1]) as valmax from %2")
                                                  .arg(colonne, sgbd.FormaterIdentifiantSQL(table))));
    // MAX over an empty table still returns one row holding NULL, so testing Eof() alone would not
    // be enough.
    if (requete->Eof() || requete->EstNul(QStringLiteral("valmax")))
        return 0;
    return requete->Valeur(QStringLiteral("valmax")).toInt();
}

bool EstMessageHtmlVide(const DataSet& messages)
{
    // A dataset without this column answers true, as if the body were empty, instead of failing.
    const ChampDonnees* champ = ChercherChampParNom(QStringLiteral("Chemin Msg HTML"), messages);
    return !champ || EstMessageHtmlVide(champ->AsString());
}

bool EstMessageTexteVide(const DataSet& messages)
{
    const ChampDonnees* champ = ChercherChampParNom(QStringLiteral("Chemin Msg TXT"), messages);
    return !champ || EstMessageTexteVide(champ->AsString());
}
