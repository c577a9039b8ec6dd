#pragma once

#include "support/BaseDeTest.h"

#include <QString>
#include <QVariantList>

#include <memory>

class CompteursIdentifiants;
class TablesMessage;

// Message 1 of folder 4 on a fresh database of either kind, with its recipient table
// "Destinataires1" (plus a user column Ville) and the exclusion lists empty.
class FixtureDestinataires
{
public:
    static constexpr int Message = 1;
    static constexpr int Dossier = 4;

    explicit FixtureDestinataires(BaseDeTest::Genre genre);
    ~FixtureDestinataires();

    // Empty when ready.
    QString Erreur() const { return base.Erreur(); }
    QString Table() const { return QStringLiteral("Destinataires1"); }

    // A recipient row; null values for a null Domaine or Ville.
    void AjouterDestinataire(int indice, const QVariant& email, const QVariant& domaine,
                             const QVariant& ville = {}, int import = -1);
    void AjouterListeRouge(const QString& email, int idDossier, int import = -1);
    void AjouterHardBounce(const QString& email, int import = -1);
    void AjouterDomaineExclu(const QString& domaine, int import = -1);
    // The scan fixture: duplicates, invalid, global and other-folder remove lists, hard bounce,
    // excluded domain (see the suites for the expected rows).
    void RemplirJeuVerification();
    // "id:flags" for each DestinatairesProb row of the workstation, flags among D, I, N (incomplete),
    // R, H, in key order.
    QStringList LignesProblemes(int poste);
    QList<int> IndicesDestinataires();

    BaseDeTest base;

private:
    std::unique_ptr<CompteursIdentifiants> m_compteurs;
    std::unique_ptr<TablesMessage> m_tables;
    int m_prochainListe = 1;
};
