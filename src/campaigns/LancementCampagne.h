#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class CompteursIdentifiants;
class Destinataire;
class SGBD;

// What one launch needs, gathered by the start dialog (or the test send) from its controls and the
// data module.
struct DemandeLancement
{
    int indiceMessage = -1;
    int indiceDossier = -1;
    // The Windows user name of the launching station (Ent_Suivis.Poste).
    QString utilisateur;
    // The launching installation's IdNumber: only its sending client takes the campaign.
    int idNumber = 0;
    // The date and time fields of the start dialog; a moment in the past becomes now.
    QDateTime momentPlanifie;
    // The message size, already truncated to hundredths.
    double tailleMessageKo = 0;
    bool viaService = false;
    bool test = false;
    // General settings URLTrackingServer and URLASPServer.
    QString urlServeurSuivi;
    QString urlServiceEnvoi;
    // Test mode: the five test recipients, and the fields of the message's recipient dataset whose
    // values a test row receives.
    const std::vector<std::unique_ptr<Destinataire>>* destinatairesTest = nullptr;
    QStringList champsDestinataires;
    // Makes sure this installation's sending client runs (every launch that is not refused).
    std::function<void()> demarrerClientEnvoi;
};

struct ResultatLancement
{
    enum Issue
    {
        Lancee,
        RefuseeTailleService
    };
    Issue issue = Lancee;
    // Why the launch was refused, for the screen to tell.
    QString raison;
    int indiceSuivi = 0;
    int nbDestinataires = 0;
    bool planifiee = false;
};

// The launch of a checked message: a new campaign number, the recipient count (or the test rows),
// the message's links, and the one Ent_Suivis row in "Transfert waiting" that the sending client
// takes up by itself. Runs on the connection of the given database object.
class LancementCampagne
{
public:
    static constexpr double TailleMaxServiceKo = 400.0;
    static const QString MessageTailleService;

    LancementCampagne(SGBD& sgbd, CompteursIdentifiants& compteurs);

    // A refusal of the hosted service's size limit shows its message and writes no campaign row
    // (the numbers drawn before stay drawn). Database errors throw ErreurBaseDeDonnees.
    ResultatLancement Lancer(const DemandeLancement& demande,
                             const QDateTime& maintenant = QDateTime::currentDateTime());

    // The filtered recipients of the message, as the verification counts them.
    int CompterDestinataires(int indiceMessage);
    // Empties the message's test table and writes the test recipients that have an address;
    // returns the rows written.
    int EcrireDestinatairesTest(int indiceMessage,
                                const std::vector<std::unique_ptr<Destinataire>>& destinataires,
                                const QStringList& champsDestinataires);

    // Bytes to kilobytes, truncated to hundredths (1536 -> 1.50, 2047 -> 1.99).
    static double TailleKo(double octets);
    // "%6.2f" without the locale.
    static QString FormaterTaille(double ko);
    // The dialog's date plus its time, raised to `maintenant` when earlier.
    static QDateTime MomentPlanifie(const QDate& date, const QTime& heure, const QDateTime& maintenant);

private:
    void InsererSuivi(const DemandeLancement& demande, const ResultatLancement& resultat,
                      const QDateTime& moment);

    SGBD& m_sgbd;
    CompteursIdentifiants& m_compteurs;
};
