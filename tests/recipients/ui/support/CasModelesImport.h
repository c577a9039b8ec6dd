#pragma once

#include "support/BaseDeTest.h"

#include <QObject>
#include <QString>

#include <memory>

class BoiteMessageScriptee;
class TfImportTable;

// Import templates saved from the wizard, reloaded and replayed, on one database kind: a suite
// derives from it and names the kind.
class CasModelesImport : public QObject
{
    Q_OBJECT

protected:
    virtual BaseDeTest::Genre Genre() const = 0;

private Q_SLOTS:
    void init();
    void cleanup();
    void motDePasseBrouille_data();
    void motDePasseBrouille();
    void sauverRechargerRejouer();
    void lancerDepuisLaListe();
    void remplacerDeuxFois();
    void nomVideOuDejaPris();
    void nulsEtAncienMotDePasse();
    void sourceInjoignable();
    void trierRenommerSupprimer();
    // The template's deletion and its replacement under a taken name, their question in a real
    // box: Enter there leaves the template as it was.
    void entreeGardeLeModele_data();
    void entreeGardeLeModele();
    void cheminLong();
    void caracteresDeControle();
    void colonnesGardees();
    void disquePleinEnMots();

protected:
    std::unique_ptr<TfImportTable> Ouvrir(int mode);
    // Page 1 to 4 on the CSV file with the rule Email Contain ".fr" and Email (and Nom) mapped.
    void Preparer(TfImportTable& assistant, bool avecNom = true);
    // Saves the working description through the save dialog (new name or replace).
    void Sauver(TfImportTable& assistant, const QString& nom, bool remplacer);
    // Page 1 to 4 on m_csv, with nothing chosen on the way.
    void JusquALaCorrespondance(TfImportTable& assistant);
    // Saves as a new template named `nom`; the dialog is cancelled when it stays open.
    void SauverSansRetour(TfImportTable& assistant, const QString& nom);
    // A template made by statements: source, one mapping row of null size and type, one rule.
    int InsererModele(const QString& nom, const QString& chemin, const QString& motDePasse,
                      const QString& date);
    QVariant Lire(const QString& sql);

protected:
    std::unique_ptr<BaseDeTest> m_base;
    BoiteMessageScriptee* m_boite = nullptr;
    QString m_csv;
};
