#pragma once

#include <QString>

// What the data rules ask of the screens: refresh a tab caption, flag the recipient table for a
// reload, re-apply the import filters, show a count, confirm a deletion. The database layer cannot reach the
// widgets, so the main window and the import wizard install an implementation; without one, nothing shows.
class EcransDonnees
{
public:
    virtual ~EcransDonnees() = default;

    // Captions and controls of the main window kept by the display object.
    virtual void MajOngletDestinataires() {}
    virtual void MajOngletListeRouge() {}
    virtual void MajOngletListeRougeDossier() {}
    virtual void MajOngletDomainesExclus() {}
    virtual void MajOngletBounces() {}
    virtual void MajOngletFiltrage() {}
    virtual void AfficherPiecesJointes() {}
    virtual void MajMenuAdmin() {}
    virtual void MajLibellePoste() {}
    virtual void MajBoutonSuppressionPeriode() {}

    // The recipient query must be rebuilt at the next page change.
    virtual void DefinirTableDestinatairesARouvrir(bool /*aRouvrir*/) {}
    // The import wizard re-applies the filter rules of the current import.
    virtual void AppliquerFiltresImport() {}
    // Count labels: declared columns of the current structure, rows of the campaign detail.
    virtual void AfficherNombreChamps(const QString& /*texte*/) {}
    virtual void AfficherNombreDetailSuivi(const QString& /*texte*/) {}
    // Asks the user whether a deletion goes on (Yes/No, the given question). Without a screen
    // the deletion goes on, as a box without a user answers its first button.
    virtual bool ConfirmerSuppression(const QString& /*question*/) { return true; }

    // The one implementation in use (never null: a silent one until a screen installs its own).
    static EcransDonnees& courant();
    // Does not take ownership; null restores the silent implementation.
    static void installer(EcransDonnees* ecrans);
};
