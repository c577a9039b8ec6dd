#pragma once

#include "database/FiltreSQL.h"
#include "recipients/SourceImport.h"

// The import's filter rules evaluated on the rows of a source, whatever its kind: the rules keep
// the meaning they have as SQL on the program's database (all rules must hold; text compared
// without case; "Contain"/"Do not contain" as LIKE '%value%', a null value containing nothing;
// numeric column types compared as numbers).
class FiltreImport
{
public:
    FiltreImport() = default;
    // Throws ErreurSourceImport ("Filter not allow"-like cases): a rule naming a column the
    // source lacks, or an unknown operator.
    FiltreImport(const QList<RegleFiltre>& regles, const SourceImport& source);

    bool Vide() const { return m_regles.isEmpty(); }

    // An Outlook source keeps only its Internet addresses: while its column "Type de messagerie
    // électronique" is there and not mapped, the rule [that column] = 'SMTP' joins the rules.
    static QList<RegleFiltre> AvecConditionOutlook(QList<RegleFiltre> regles, int codeTypeBase,
                                                   const QStringList& colonnesSource,
                                                   const QStringList& colonnesAffectees);
    static const QString ColonneTypeMessagerie;
    bool Accepter(const QStringList& valeurs) const;

private:
    struct Regle
    {
        int colonne;
        QString operateur;
        QString valeur;
        bool numerique;
        double nombre;
    };
    QList<Regle> m_regles;
};
