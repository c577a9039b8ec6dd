#pragma once

#include "recipients/SourceImport.h"

#include <QStringList>

// The rules of the import's column mapping that need no screen.
class CorrespondanceImport
{
public:
    enum class Choix
    {
        NouvelleColonne,
        ColonneExistante,
        ColonnePredefinie,
    };
    struct Proposition
    {
        Choix choix = Choix::NouvelleColonne;
        QString colonneExistante; // selected item of the list, empty for none
        QString nouveauNom;
        bool predefinieCochee = false; // state of the predefined choice (modes 1, 3, 4, 5)
    };

    // False for the column kinds that cannot be imported (binary).
    static bool TypeAccepte(TypeColonneSource type);
    // The Taille of a mapping row: 10 for integers and booleans, 25 for reals and currency, else
    // the declared size or 250 when none; never above 255.
    static int Taille(const ColonneSource& colonne);
    // The mode's existing target columns, less those `utilisees` (compared without case). In
    // mode 2 `champsDestinataires` are the recipient table's columns (the technical ones removed,
    // then sorted).
    static QStringList CiblesExistantes(int typeImport, const QStringList& champsDestinataires,
                                        const QStringList& utilisees);
    // "Email", or "Domain" in mode 3.
    static QString ColonnePredefinie(int typeImport);
    // What the mapping dialog first shows for source column `source` given the offered targets.
    static Proposition ProposerCible(int typeImport, const QString& source, const QStringList& cibles);
    // The message refusing a new column name, empty when accepted. Fixed columns compare without
    // case; names a SQL identifier span cannot hold are refused.
    static QString RefuserNouveauNom(const QString& nom);
};
