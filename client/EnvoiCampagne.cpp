#include "client/EnvoiCampagne.h"

#include "campaigns/EnvoyeurSmtp.h"
#include "client/CampagnesClient.h"
#include "client/FileDemandes.h"
#include "client/IssueEnvoi.h"
#include "client/LiberateurRequete.h"
#include "client/ModeleMail.h"
#include "client/ParametresPosteClient.h"
#include "database/ContratClientEnvoi.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/FiltreSQL.h"
#include "database/Requete.h"
#include "database/TablesMessage.h"
#include "messages/EnregistrementFusion.h"
#include "messages/TransactionSGBD.h"

#include "core/Horloge.h"
#include <QDateTime>
#include <QThread>

#include <algorithm>
#include <memory>

namespace {

// Recipients are read a page at a time, so that no read stays open on the database for the
// length of a campaign.
constexpr int TaillePageDestinataires = 200;

struct DestinataireLu
{
    int indiceAuto = 0;
    QString email;
    QString domaine;
    EnregistrementFusion enregistrement;
};

QString tableDetail(int indiceSuivi)
{
    return QLatin1Char('[') + TablesMessage::ObtenirNomTableDetStat(indiceSuivi) + QLatin1Char(']');
}

EnvoyeurSmtp::Parametres parametresSmtp(const ParametresPosteClient& poste)
{
    EnvoyeurSmtp::Parametres parametres;
    parametres.serveur = poste.smtp;
    parametres.port = poste.portSmtp;
    parametres.utilisateur = poste.utilisateurSmtp;
    parametres.motDePasse = poste.motDePasseSmtp;
    // Sessions are counted here, to wait between them.
    parametres.mailsParSession = 0;
    return parametres;
}

} // namespace

EnvoiCampagne::EnvoiCampagne(SGBD& sgbd, CompteursIdentifiants& compteurs, const ParametresPosteClient& poste,
                             Liens liens)
    : m_sgbd(sgbd), m_compteurs(compteurs), m_poste(poste), m_liens(std::move(liens))
{
}

bool EnvoiCampagne::Arreter() const
{
    return m_liens.arret && m_liens.arret->load();
}

void EnvoiCampagne::Journaliser(const QString& ligne)
{
    if (m_liens.journal)
        m_liens.journal(ligne);
}

void EnvoiCampagne::MettreAJourCompteurs(int indiceSuivi, const Increments& i, int indiceAuto,
                                         const QString& email)
{
    QString dernier;
    if (!email.isEmpty())
        dernier = QStringLiteral(", [Dernier Email Envoye]=") + m_sgbd.FormaterTexteSQL(email.left(255));
    m_sgbd.ExecuterRequeteFormat(
        QStringLiteral(
            "update Ent_Suivis set [Nb Sent]=coalesce([Nb Sent],0)+%d, [Nb Err]=coalesce([Nb Err],0)+%d, "
            "[Nb Email Invalid]=coalesce([Nb Email Invalid],0)+%d, [Nb Email Liste "
            "Rouge]=coalesce([Nb Email Liste Rouge],0)+%d, ExcludedEmails=coalesce(ExcludedEmails,0)+%d, "
            "[Indice Email Envoye]=%d%s where [Indice Suivi]=%d"),
        i.envoyes, i.erreurs, i.invalides, i.listeRouge, i.exclus, indiceAuto, dernier, indiceSuivi);
}

void EnvoiCampagne::EcrireIssue(int indiceSuivi, int indiceAuto, const QString& email, int statut,
                                const Increments& increments)
{
    try {
        TransactionSGBD transaction(m_sgbd);
        // Only a row still in hand-over takes the outcome: a record that reached the database before
        // its connection was lost is not counted twice.
        const int lignes = m_sgbd.ExecuterRequeteFormat(
            QStringLiteral("update %s set Status=%d, [Date]=%s where [Indice Email]=%d and Status=%d"),
            tableDetail(indiceSuivi), statut, m_sgbd.FormaterDateHeureSQL(QDateTime::currentDateTime()),
            indiceAuto, StatutDetailRemise);
        if (lignes == 1)
            MettreAJourCompteurs(indiceSuivi, increments, indiceAuto, email);
        transaction.Valider();
    } catch (const ErreurBaseDeDonnees& e) {
        if (e.ConnexionPerdue())
            m_issueEnAttente = IssueEnAttente{indiceSuivi, indiceAuto, email, statut, increments, false};
        throw;
    }
}

void EnvoiCampagne::SupprimerRemise(int indiceSuivi, int indiceAuto)
{
    try {
        m_sgbd.ExecuterRequeteFormat(QStringLiteral("delete from %s where [Indice Email]=%d and Status=%d"),
                                     tableDetail(indiceSuivi), indiceAuto, StatutDetailRemise);
    } catch (const ErreurBaseDeDonnees& e) {
        if (e.ConnexionPerdue())
            m_issueEnAttente = IssueEnAttente{indiceSuivi, indiceAuto, {}, 0, {}, true};
        throw;
    }
}

void EnvoiCampagne::EcrireIssueEnAttente()
{
    if (!m_issueEnAttente)
        return;
    const IssueEnAttente issue = *m_issueEnAttente;
    m_issueEnAttente.reset();
    if (issue.supprimer)
        SupprimerRemise(issue.indiceSuivi, issue.indiceAuto);
    else
        EcrireIssue(issue.indiceSuivi, issue.indiceAuto, issue.email, issue.statut, issue.increments);
}

int EnvoiCampagne::ReprendreRemisesInterrompues(int indiceSuivi)
{
    struct Remise
    {
        int indiceEmail;
        QString email;
    };
    QList<Remise> remises;
    {
        const RequeteClient lignes = OuvrirRequeteClient(
            m_sgbd,
            QStringLiteral("select [Indice Email], Email from %s where Status=%d order by [Indice Email]"),
            tableDetail(indiceSuivi), StatutDetailRemise);
        for (; !lignes->Eof(); lignes->Suivant())
            remises.append({lignes->Valeur(0).toInt(), lignes->Texte(1)});
    }
    int reprises = 0;
    for (const Remise& remise : remises) {
        CampagneClient campagne;
        LireCampagne(m_sgbd, indiceSuivi, campagne);
        Increments increments;
        increments.erreurs = 1;
        TransactionSGBD transaction(m_sgbd);
        // A row whose outcome was written meanwhile is left alone.
        if (m_sgbd.ExecuterRequeteFormat(
                QStringLiteral("update %s set Status=%d where [Indice Email]=%d and Status=%d"),
                tableDetail(indiceSuivi), static_cast<int>(StatutDetailErreur), remise.indiceEmail,
                StatutDetailRemise) != 1)
            continue;
        MettreAJourCompteurs(indiceSuivi, increments, qMax(campagne.indiceEmailEnvoye, remise.indiceEmail),
                             {});
        transaction.Valider();
        ++reprises;
        Journaliser(
            QStringLiteral("Campaign %1: the mail to %2 was being handed over when the client or its server "
                           "stopped; it may or may not have left and is not sent again.")
                .arg(indiceSuivi)
                .arg(remise.email));
    }
    return reprises;
}

int EnvoiCampagne::AttendreEntreSessions(int indiceSuivi, int secondes)
{
    const Horloge& horloge = Horloge::Courante();
    const qint64 echeance = horloge.MaintenantMs() + secondes * 1000LL;
    while (horloge.MaintenantMs() < echeance) {
        if (Arreter())
            return StatutCampagneEnCours;
        if (m_liens.traiterDemandes)
            m_liens.traiterDemandes();
        const std::optional<int> statut = LireStatutCampagne(m_sgbd, indiceSuivi);
        if (!statut || *statut != StatutCampagneEnCours)
            return statut.value_or(StatutCampagneAnnulee);
        horloge.Dormir(std::min<qint64>(100, echeance - horloge.MaintenantMs()),
                       [this] { return Arreter(); });
    }
    return StatutCampagneEnCours;
}

EnvoiCampagne::Fin EnvoiCampagne::Envoyer(int indiceSuivi)
{
    CampagneClient campagne;
    if (!LireCampagne(m_sgbd, indiceSuivi, campagne))
        return Fin::Abandon;
    TablesMessage(m_sgbd, m_compteurs).SynchroniserTableDetStat(indiceSuivi);
    if (campagne.statut != StatutCampagneEnCours &&
        !ChangerStatutCampagne(m_sgbd, m_poste.idNumber, indiceSuivi,
                               {StatutCampagnePrete, StatutCampagneEnAttente}, StatutCampagneEnCours))
        return Fin::Abandon;
    PosterAvis(m_sgbd, m_poste.idNumber, AvisFileEnvoi);
    Journaliser(QStringLiteral("Campaign %1: sending%2.")
                    .arg(indiceSuivi)
                    .arg(campagne.test ? QStringLiteral(" (test)") : QString()));
    if (campagne.viaServiceHeberge)
        Journaliser(
            QStringLiteral("Campaign %1 is marked for the hosted sending service; it is sent through this "
                           "workstation's SMTP server.")
                .arg(indiceSuivi));

    ReprendreRemisesInterrompues(indiceSuivi);
    LireCampagne(m_sgbd, indiceSuivi, campagne);

    auto mettreEnPause = [&](int codeErreur, const QString& raison) {
        m_sgbd.ExecuterRequeteFormat(QStringLiteral("update Ent_Suivis set Status=%d, [Code Erreur]=%d where "
                                                    "[Indice Suivi]=%d and Status=%d"),
                                     static_cast<int>(StatutCampagneEnPause), codeErreur, indiceSuivi,
                                     static_cast<int>(StatutCampagneEnCours));
        PosterAvis(m_sgbd, m_poste.idNumber, AvisFileEnvoi);
        Journaliser(QStringLiteral("Campaign %1 paused: %2").arg(indiceSuivi).arg(raison));
        return Fin::EnPause;
    };

    ModeleMail modele;
    QString erreur;
    if (!modele.Charger(m_sgbd, campagne.indiceMessage, indiceSuivi, m_poste, &erreur))
        return mettreEnPause(-1, erreur);
    for (const QString& avertissement : modele.Avertissements())
        Journaliser(QStringLiteral("Campaign %1: %2").arg(indiceSuivi).arg(avertissement));
    m_exclusions.Charger(m_sgbd, campagne.indiceDossier);

    const QString table = TablesMessage::ObtenirNomTableDestinataires(campagne.indiceMessage, campagne.test);
    QString filtre;
    if (!campagne.test)
        filtre = FiltreSQL(m_sgbd).ConstruireFiltreSQL(m_sgbd.Connexion(), false, campagne.indiceMessage);
    if (filtre.size() > 1)
        filtre = QStringLiteral(" and (") + filtre + QLatin1Char(')');
    else
        filtre.clear();

    auto envoyeur = std::make_unique<EnvoyeurSmtp>(parametresSmtp(m_poste));
    envoyeur->definirInterruption(m_liens.interruption);
    m_parametresModifies = false;
    int mailsDansSession = 0;
    int dernierIndice = campagne.indiceEmailEnvoye;

    for (;;) {
        QList<DestinataireLu> page;
        {
            const RequeteClient lignes = OuvrirRequeteClient(
                m_sgbd,
                QStringLiteral("select * from [%s] where [Indice Auto]>%d%s order by [Indice Auto] limit %d"),
                table, dernierIndice, filtre, TaillePageDestinataires);
            for (; !lignes->Eof(); lignes->Suivant()) {
                const QSqlRecord ligne = lignes->Enregistrement();
                page.append({lignes->Valeur(QStringLiteral("Indice Auto")).toInt(),
                             lignes->Texte(QStringLiteral("Email")).trimmed(),
                             lignes->Texte(QStringLiteral("Domaine")), EnregistrementFusion(ligne)});
            }
        }
        if (page.isEmpty())
            break;

        for (const DestinataireLu& destinataire : page) {
            dernierIndice = destinataire.indiceAuto;
            if (Arreter())
                return Fin::Arret;
            if (m_liens.traiterDemandes)
                m_liens.traiterDemandes();
            if (Arreter())
                return Fin::Arret;
            const std::optional<int> statut = LireStatutCampagne(m_sgbd, indiceSuivi);
            if (!statut)
                return Fin::Abandon;
            if (*statut == StatutCampagneEnPause) {
                Journaliser(QStringLiteral("Campaign %1 paused.").arg(indiceSuivi));
                return Fin::EnPause;
            }
            if (*statut == StatutCampagneAnnulee) {
                PosterAvis(m_sgbd, m_poste.idNumber, AvisHistorique);
                PosterAvis(m_sgbd, m_poste.idNumber, AvisFileEnvoi);
                Journaliser(QStringLiteral("Campaign %1 cancelled.").arg(indiceSuivi));
                return Fin::Annulee;
            }
            if (*statut != StatutCampagneEnCours)
                return Fin::Abandon;

            if (m_parametresModifies) {
                envoyeur = std::make_unique<EnvoyeurSmtp>(parametresSmtp(m_poste));
                envoyeur->definirInterruption(m_liens.interruption);
                m_parametresModifies = false;
                mailsDansSession = 0;
            }

            Increments increments;
            switch (m_exclusions.Classer(destinataire.email, destinataire.domaine)) {
            case ExclusionsDestinataires::Motif::Aucun:
                break;
            case ExclusionsDestinataires::Motif::Invalide:
                increments.invalides = increments.exclus = 1;
                break;
            case ExclusionsDestinataires::Motif::ListeRouge:
                increments.listeRouge = increments.exclus = 1;
                break;
            case ExclusionsDestinataires::Motif::DomaineExclu:
            case ExclusionsDestinataires::Motif::HardBounce:
                increments.exclus = 1;
                break;
            }
            if (increments.exclus) {
                MettreAJourCompteurs(indiceSuivi, increments, destinataire.indiceAuto, {});
                continue;
            }

            if (m_poste.mailsParSession > 0 && mailsDansSession >= m_poste.mailsParSession) {
                envoyeur->fermerSession();
                mailsDansSession = 0;
                if (m_poste.attenteSessionS > 0) {
                    const int apres = AttendreEntreSessions(indiceSuivi, m_poste.attenteSessionS);
                    if (Arreter())
                        return Fin::Arret;
                    if (apres != StatutCampagneEnCours) {
                        // Look again at the same recipient: the checks above say what happened.
                        dernierIndice = destinataire.indiceAuto - 1;
                        break;
                    }
                }
            }

            QByteArray mail;
            QString erreurMail;
            const bool construit =
                modele.Construire(destinataire.enregistrement, destinataire.email, mail, &erreurMail);

            // The hand-over mark, committed before the server sees anything.
            bool dejaAtteint = false;
            try {
                m_sgbd.ExecuterRequeteFormat(
                    QStringLiteral(
                        "insert into %s (Email,[Indice Email],Status,[Date],[Read],NbClic,[Remove]) values "
                        "(%s,%d,%d,%s,%s,0,%s)"),
                    tableDetail(indiceSuivi), m_sgbd.FormaterTexteSQL(destinataire.email.left(255)),
                    destinataire.indiceAuto, StatutDetailRemise,
                    m_sgbd.FormaterDateHeureSQL(QDateTime::currentDateTime()),
                    m_sgbd.FormaterBooleenSQL(false), m_sgbd.FormaterBooleenSQL(false));
            } catch (const ErreurBaseDeDonnees& e) {
                if (e.ConnexionPerdue()) {
                    // The mark may have reached the database: removed once it is back.
                    m_issueEnAttente = IssueEnAttente{indiceSuivi, destinataire.indiceAuto, {}, 0, {}, true};
                    throw;
                }
                int existe = 0;
                m_sgbd.LireEntierFormat(existe,
                                        QStringLiteral("select count(*) from %s where [Indice Email]=%d"),
                                        tableDetail(indiceSuivi), destinataire.indiceAuto);
                if (existe == 0)
                    throw;
                dejaAtteint = true;
            }
            if (dejaAtteint) {
                // Reached by an earlier run whose counters did not follow: never sent again.
                MettreAJourCompteurs(indiceSuivi, {}, destinataire.indiceAuto, {});
                continue;
            }

            if (!construit) {
                increments.erreurs = 1;
                EcrireIssue(indiceSuivi, destinataire.indiceAuto, destinataire.email, StatutDetailErreur,
                            increments);
                Journaliser(QStringLiteral("Campaign %1: %2: %3")
                                .arg(indiceSuivi)
                                .arg(destinataire.email, erreurMail));
                continue;
            }

            const EnvoyeurSmtp::Resultat resultat =
                envoyeur->envoyer(modele.EmailExpediteur(), destinataire.email, mail);
            const ClassementEnvoi classement = ClasserResultatEnvoi(resultat);
            switch (classement.issue) {
            case IssueEnvoi::Envoye:
                increments.envoyes = 1;
                EcrireIssue(indiceSuivi, destinataire.indiceAuto, destinataire.email, StatutDetailOk,
                            increments);
                break;
            case IssueEnvoi::Refuse:
                increments.erreurs = 1;
                EcrireIssue(indiceSuivi, destinataire.indiceAuto, destinataire.email, classement.statutDetail,
                            increments);
                Journaliser(QStringLiteral("Campaign %1: %2 refused: %3")
                                .arg(indiceSuivi)
                                .arg(destinataire.email, resultat.erreur));
                break;
            case IssueEnvoi::PanneServeur:
            case IssueEnvoi::PanneServeurApresRemise:
                // Nothing reached the server: the mark goes and the recipient is retried on resume.
                // When the content went out unanswered the mark stays, so that the resumed campaign
                // reports that recipient instead of sending it twice.
                if (classement.issue == IssueEnvoi::PanneServeur)
                    SupprimerRemise(indiceSuivi, destinataire.indiceAuto);
                return mettreEnPause(
                    resultat.codeSmtp > 0 && !resultat.connexionPerdue ? resultat.codeSmtp : -1,
                    QStringLiteral("the SMTP server %1 failed: %2").arg(m_poste.smtp, resultat.erreur));
            case IssueEnvoi::Interrompu:
                // The mark stays: the next run reports it and does not send it again.
                return Fin::Arret;
            }
            mailsDansSession = resultat.nouvelleConnexion ? 1 : mailsDansSession + 1;
        }
    }

    if (!ChangerStatutCampagne(m_sgbd, m_poste.idNumber, indiceSuivi, {StatutCampagneEnCours},
                               StatutCampagneTerminee))
        return Fin::Abandon;
    envoyeur->fermerSession();
    PosterAvis(m_sgbd, m_poste.idNumber, AvisHistorique);
    PosterAvis(m_sgbd, m_poste.idNumber, AvisFileEnvoi);
    int envoyes = 0;
    int erreurs = 0;
    int exclus = 0;
    m_sgbd.LireEntierFormat(
        envoyes, QStringLiteral("select [Nb Sent] from Ent_Suivis where [Indice Suivi]=%d"), indiceSuivi);
    m_sgbd.LireEntierFormat(
        erreurs, QStringLiteral("select [Nb Err] from Ent_Suivis where [Indice Suivi]=%d"), indiceSuivi);
    m_sgbd.LireEntierFormat(
        exclus, QStringLiteral("select ExcludedEmails from Ent_Suivis where [Indice Suivi]=%d"), indiceSuivi);
    Journaliser(QStringLiteral("Campaign %1 finished: %2 sent, %3 failed, %4 left out.")
                    .arg(indiceSuivi)
                    .arg(envoyes)
                    .arg(erreurs)
                    .arg(exclus));
    return Fin::Terminee;
}
