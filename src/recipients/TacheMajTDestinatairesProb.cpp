/*
 * Runs the recipient verification engine on the worker's own connection and keeps a copy of its
 * counts for the screens. Travailler wires the stop request and the progress displays to the
 * engine through callbacks, each display being preceded by a copy of the engine's counts into
 * m_compteurs. Deletion of the problem rows comes first when at least one deletion option is set;
 * the analysis follows unless the deletion was interrupted. The two constructors differ only in
 * whether they set the columns to examine.
 */
#include "recipients/TacheMajTDestinatairesProb.h"

#include "database/SGBD.h"

#include <QScopeGuard>

TacheMajTDestinatairesProb::TacheMajTDestinatairesProb(
    SGBD& sgbd, VerificationDestinataires::Parametres parametres, const QStringList& champsUtilises,
    const QStringList& champsObligatoires, bool doublonsAutorises, bool supprimerDoublons,
    bool supprimerInvalides, bool supprimerListeRouge, bool supprimerBounces)
    : TacheMajTDestinatairesProb(sgbd, std::move(parametres), doublonsAutorises, supprimerDoublons,
                                 supprimerInvalides, supprimerListeRouge, supprimerBounces)
{
    // The delegated constructor has already moved `parametres` away, so the columns are set on the
    // member, replacing those the caller may have put there.
    m_parametres.colonnesObligatoires = ColonnesAExaminer(champsUtilises, champsObligatoires);
}

TacheMajTDestinatairesProb::TacheMajTDestinatairesProb(SGBD& sgbd,
                                                       VerificationDestinataires::Parametres parametres,
                                                       bool doublonsAutorises, bool supprimerDoublons,
                                                       bool supprimerInvalides, bool supprimerListeRouge,
                                                       bool supprimerBounces)
    : TacheConnexionPropre(sgbd), m_parametres(std::move(parametres)), m_doublonsAutorises(doublonsAutorises),
      m_supprimerDoublons(supprimerDoublons), m_supprimerInvalides(supprimerInvalides),
      m_supprimerListeRouge(supprimerListeRouge), m_supprimerBounces(supprimerBounces)
{
}

QStringList TacheMajTDestinatairesProb::ColonnesAExaminer(const QStringList& champsUtilises,
                                                          const QStringList& champsObligatoires)
{
    // Order and spelling come from the used names: {Nom, nom, Ville} with {NOM, Email} mandatory
    // gives {Nom}, the second being a duplicate.
    QStringList colonnes;
    for (const QString& colonne : champsUtilises)
        if (champsObligatoires.contains(colonne, Qt::CaseInsensitive) &&
            !colonnes.contains(colonne, Qt::CaseInsensitive))
            colonnes << colonne;
    return colonnes;
}

QString TacheMajTDestinatairesProb::BilanSuppressionInterrompue() const
{
    if (!Interrompue() || NbASupprimer() <= 0)
        return {};
    return QStringLiteral("The deletion was cancelled: %1 of the %2 recipients were deleted; the others are "
                          "kept.")
        .arg(NbSupprimes())
        .arg(NbASupprimer());
}

void TacheMajTDestinatairesProb::Travailler(const QSqlDatabase& connexion)
{
    if (m_sgbd.CodeSGBD() == SGBD::CodeSQLite) {
        // This connection only, as the import's: the address index of 10^6 recipients is tens of
        // MiB, so a deletion's random index pages are kept in 16 MiB rather than read again from
        // the file, and the log is copied back once per 64 MiB rather than after each range's
        // commit, which rewrites most of that index.
        m_sgbd.ExecuterRequeteConnexion(connexion, QStringLiteral("PRAGMA cache_size = -16384"));
        m_sgbd.ExecuterRequeteConnexion(connexion, QStringLiteral("PRAGMA wal_autocheckpoint = 16384"));
    }
    VerificationDestinataires::Suivi suivi;
    // The callbacks must exist before the engine that receives them, so they capture this pointer
    // by reference; the progress ones may not run while it is still null.
    VerificationDestinataires* moteur = nullptr;
    m_arret.Preparer(connexion);
    // Pairs Oublier with Preparer on every way out, an exception from the engine included.
    // Declared before the engine, the guard acts after the engine is destroyed.
    const auto oublier = qScopeGuard([this] { m_arret.Oublier(); });
    suivi.interrompre = [this] { return isInterruptionRequested() || m_arret.Demande(); };
    suivi.arretable = [this](const std::function<void()>& instruction) { m_arret.Executer(instruction); };
    suivi.progression = [this, &moteur] {
        // Copied before the display call, because the screen reads the counts through this
        // object's accessors.
        m_compteurs = moteur->Etat;
        if (m_affichage.progression)
            m_affichage.progression(*this);
    };
    suivi.progressionSuppression = [this, &moteur] {
        m_compteurs = moteur->Etat;
        if (m_affichage.progressionSuppression)
            m_affichage.progressionSuppression(*this);
    };
    VerificationDestinataires verification(m_sgbd, connexion, m_parametres, suivi);
    moteur = &verification;
    if (m_supprimerDoublons || m_supprimerInvalides || m_supprimerListeRouge || m_supprimerBounces)
        verification.SupprimerProblemes(m_supprimerInvalides, m_supprimerListeRouge, m_supprimerBounces,
                                        m_supprimerDoublons);
    // Skipped after an interruption, so that the counts stay those of the stopped deletion.
    if (!verification.Etat.Interrompue)
        verification.Analyser(m_doublonsAutorises);
    // Takes in what changed since the last progress call; Achevee() reads Interrompue from this
    // copy. When the engine throws, the counts stay as the last progress call left them.
    m_compteurs = verification.Etat;
}
