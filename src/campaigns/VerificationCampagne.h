#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class SGBD;

// What the checks read outside the message: this workstation's settings, the general settings and
// the recipient dataset's fields. The web tests are replaceable for the tests.
struct ContexteVerification
{
    QString smtp;
    QString emailCompte; // the workstation's Email CVL
    QString urlServeurSuivi;
    bool serveurSuiviParDefaut = false;
    QString urlDesabonnementPoste;    // the workstation's unsubscribe page (URLWebRemove)
    QString phraseDesabonnementPoste; // the workstation's opt-out sentence of text bodies
    QStringList colonnesDestinataires;
    std::function<bool(const QString& adresse)> urlAccessible;
    std::function<QStringList(const QStringList& adresses)> urlsInjoignables;
};

// The checks of a campaign before it is queued, on the message's row and files: every fault that
// must be corrected elsewhere in the program, in the order the start dialog lists them. The
// recipient rows are not scanned here (the verification worker does that). Database errors throw
// ErreurBaseDeDonnees.
class VerificationCampagne
{
public:
    VerificationCampagne(SGBD& sgbd, int indiceMessage, ContexteVerification contexte);

    // Tracking server, sizes, attachments, mandatory columns, used tags, reply address (the same as
    // the account's, or one the sending client cannot use), title,
    // bodies, links, SMTP and unknown fields. Clears the lists first.
    void Verifier();
    // The links the mails would carry to an address the user did not set (faults), and a text
    // body's opt-out sentence that names no address (a warning).
    void VerifierLiens();
    // The bytes one mail carries; with listerDefauts, missing files and unreachable web objects
    // are appended to the faults.
    double CalculerTailleMessage(bool listerDefauts);
    void VerifierServeurTracking();
    void ListerPiecesJointes(QStringList& liste);
    // Blanks every path without a merge tag: only per-recipient paths are left to the recipient scan.
    static void GarderPiecesJointesParDestinataire(QStringList& liste);
    QStringList LireColonnesObligatoires();

    // "%6.2f Ko" without the locale.
    static QString FormaterTailleKo(double ko);

    QStringList Defauts;
    // Worth reading, but the campaign may start.
    QStringList Avertissements;
    QStringList BalisesUtilisees;
    QStringList ColonnesObligatoires;
    QStringList PiecesJointes;

private:
    struct LigneMessage
    {
        bool html = false;
        bool texte = false;
        QString cheminHtml;
        QString cheminTexte;
        QString titre;
        QString desabonnementTexte;
        QString reponse;
        QString urlDesabonnement;
        QString urlWeb;
        bool objetsEnLigne = false;
    };
    LigneMessage LireMessage();
    void AjouterTailleFichier(double& total, const QString& chemin, const QString& defaut,
                              bool listerDefauts);
    void AjouterObjets(double& total, const LigneMessage& message, bool listerDefauts);

    SGBD& m_sgbd;
    int m_indiceMessage;
    ContexteVerification m_contexte;
};
