#pragma once

#include "database/ArretInstruction.h"
#include "recipients/TacheConnexionPropre.h"
#include "recipients/VerificationDestinataires.h"

#include <QString>
#include <QStringList>

#include <functional>

class SGBD;

// The recipient verification's worker thread: VerificationDestinataires on a connection of its
// own, made and removed inside the thread. The screens give it their synchronised displays and its
// end (the progress dialog's protocol): it never touches a widget itself.
//
// A database error ends the run as failed, its text kept in Erreur(); a run asked to stop reports
// Interrompue. The caller reads the counts only after the thread has ended.
class TacheMajTDestinatairesProb : public TacheConnexionPropre
{
    Q_OBJECT

public:
    // What the thread asks of the screens, each called on the worker thread (the screens make the
    // calls synchronous on the main thread).
    struct Affichage
    {
        std::function<void(const TacheMajTDestinatairesProb&)> progression;
        std::function<void(const TacheMajTDestinatairesProb&)> progressionSuppression;
        // The last act: reussi false after an error or a stop.
        std::function<void(bool reussi)> terminer;
    };

    // The campaign check: the tags the message uses and the mandatory columns (a used mandatory
    // column left empty makes a recipient incomplete).
    TacheMajTDestinatairesProb(SGBD& sgbd, VerificationDestinataires::Parametres parametres,
                               const QStringList& champsUtilises, const QStringList& champsObligatoires,
                               bool doublonsAutorises, bool supprimerDoublons, bool supprimerInvalides,
                               bool supprimerListeRouge, bool supprimerBounces);
    // The list verification: no column is examined.
    TacheMajTDestinatairesProb(SGBD& sgbd, VerificationDestinataires::Parametres parametres,
                               bool doublonsAutorises, bool supprimerDoublons, bool supprimerInvalides,
                               bool supprimerListeRouge, bool supprimerBounces);

    void DefinirAffichage(Affichage affichage)
    {
        DefinirFin(affichage.terminer);
        m_affichage = std::move(affichage);
    }

    // The used tags that are mandatory (names compared without case).
    static QStringList ColonnesAExaminer(const QStringList& champsUtilises,
                                         const QStringList& champsObligatoires);

    int TotalDestinataires() const { return m_compteurs.TotalDestinataires; }
    int NbTraites() const { return m_compteurs.NbTraites; }
    int NbProblemes() const { return m_compteurs.NbProblemes; }
    int NbASupprimer() const { return m_compteurs.NbASupprimer; }
    int NbSupprimes() const { return m_compteurs.NbSupprimes; }
    int PourcentAnalyse() const { return m_compteurs.PourcentAnalyse(); }
    int PourcentSuppression() const { return m_compteurs.PourcentSuppression(); }
    bool Interrompue() const { return m_compteurs.Interrompue; }
    // What a stopped deletion did, for the user; empty when no deletion was under way.
    QString BilanSuppressionInterrompue() const;
    // Any thread: stops the run, the statement under way stopped on the server (a deletion's range
    // is then undone: what the counts say is what the database holds).
    void Arreter()
    {
        m_arret.Arreter();
        requestInterruption();
    }

protected:
    void Travailler(const QSqlDatabase& connexion) override;
    bool Achevee() const override { return !m_compteurs.Interrompue; }

private:
    VerificationDestinataires::Parametres m_parametres;
    bool m_doublonsAutorises;
    bool m_supprimerDoublons;
    bool m_supprimerInvalides;
    bool m_supprimerListeRouge;
    bool m_supprimerBounces;
    Affichage m_affichage;
    ArretInstruction m_arret;
    // Counts of the run, copied from the engine as it goes.
    VerificationDestinataires::Compteurs m_compteurs;
};
