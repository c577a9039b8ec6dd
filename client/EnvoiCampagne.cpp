#include "client/EnvoiCampagne.h"

#include "campaigns/EnvoyeurSmtp.h"
#include "client/CampagnesClient.h"
#include "client/FileDemandes.h"
#include "client/GroupeConnexionsSmtp.h"
#include "client/IssueEnvoi.h"
#include "client/LiberateurRequete.h"
#include "client/ModeleMail.h"
#include "client/ParametresPosteClient.h"
#include "database/ContratClientEnvoi.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/FiltreSQL.h"
#include "database/FormatChaine.h"
#include "database/Requete.h"
#include "database/TablesMessage.h"
#include "messages/EnregistrementFusion.h"
#include "messages/TransactionSGBD.h"

#include "core/HeureLocale.h"
#include "core/Horloge.h"
#include <QDateTime>
#include <QElapsedTimer>
#include <QMap>
#include <QSet>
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

QString EnvoiCampagne::RequeteCompteurs(int indiceSuivi, const Increments& i, int indiceAuto,
                                        const Conditionnels& conditionnels) const
{
    auto plus = [](int valeur, const QStringList& termes) {
        return QString::number(valeur) +
               (termes.isEmpty() ? QString() : QLatin1Char('+') + termes.join(QLatin1Char('+')));
    };
    QString dernier;
    if (!conditionnels.dernier.isEmpty())
        dernier = QStringLiteral(", [Dernier Email Envoye]=") + conditionnels.dernier;
    // Outcomes of one round may be written again after a lost connection: the resume point never
    // moves back.
    return FormaterChaine(
        QStringLiteral(
            "update Ent_Suivis set [Nb Sent]=coalesce([Nb Sent],0)+%s, [Nb Err]=coalesce([Nb Err],0)+%s, "
            "[Nb Email Invalid]=coalesce([Nb Email Invalid],0)+%d, [Nb Email Liste "
            "Rouge]=coalesce([Nb Email Liste Rouge],0)+%d, ExcludedEmails=coalesce(ExcludedEmails,0)+%d, "
            "[Indice Email Envoye]=case when coalesce([Indice Email Envoye],0)<%d then %d else [Indice Email "
            "Envoye] end%s where [Indice Suivi]=%d"),
        {ArgumentFormat(plus(i.envoyes, conditionnels.envoyes)),
         ArgumentFormat(plus(i.erreurs, conditionnels.erreurs)), ArgumentFormat(i.invalides),
         ArgumentFormat(i.listeRouge), ArgumentFormat(i.exclus), ArgumentFormat(indiceAuto),
         ArgumentFormat(indiceAuto), ArgumentFormat(dernier), ArgumentFormat(indiceSuivi)});
}

void EnvoiCampagne::MettreAJourCompteurs(int indiceSuivi, const Increments& i, int indiceAuto,
                                         const QString& email)
{
    Conditionnels conditionnels;
    if (!email.isEmpty())
        conditionnels.dernier = m_sgbd.FormaterTexteSQL(email.left(255));
    m_sgbd.ExecuterRequete(RequeteCompteurs(indiceSuivi, i, indiceAuto, conditionnels));
}

QString EnvoiCampagne::RequeteRemises(int indiceSuivi, const QList<std::pair<int, QString>>& remises) const
{
    const QString date = m_sgbd.FormaterDateHeureSQL(HeureLocaleCourante());
    const QString faux = m_sgbd.FormaterBooleenSQL(false);
    QStringList lignes;
    for (const auto& remise : remises)
        // One pass of arg(): an address may hold "%2".
        lignes.append(QStringLiteral("(%1,%2,%3,%4,%5,0,%6)")
                          .arg(m_sgbd.FormaterTexteSQL(remise.second.left(255)),
                               QString::number(remise.first), QString::number(StatutDetailRemise), date, faux,
                               faux));
    return QStringLiteral(
               "insert into %1 (Email,[Indice Email],Status,[Date],[Read],NbClic,[Remove]) values ")
               .arg(tableDetail(indiceSuivi)) +
           lignes.join(QLatin1Char(','));
}

void EnvoiCampagne::InsererRemises(int indiceSuivi, Lot& lot)
{
    if (lot.remises.isEmpty())
        return;
    try {
        m_sgbd.ExecuterRequete(RequeteRemises(indiceSuivi, lot.remises));
        return;
    } catch (const ErreurBaseDeDonnees& e) {
        if (e.ConnexionPerdue())
            throw;
    }
    // Some row exists already (the key refuses it): one at a time, and those reached by an earlier
    // run whose counters did not follow are never sent again.
    QList<std::pair<int, QString>> nouvelles;
    for (const auto& remise : std::as_const(lot.remises)) {
        try {
            m_sgbd.ExecuterRequete(RequeteRemises(indiceSuivi, {remise}));
            nouvelles.append(remise);
        } catch (const ErreurBaseDeDonnees& e) {
            if (e.ConnexionPerdue())
                throw;
            int existe = 0;
            m_sgbd.LireEntierFormat(existe, QStringLiteral("select count(*) from %s where [Indice Email]=%d"),
                                    tableDetail(indiceSuivi), remise.first);
            if (existe == 0)
                throw;
        }
    }
    lot.remises = nouvelles;
}

void EnvoiCampagne::EcrireLot(int indiceSuivi, Lot& lot)
{
    if (lot.vide())
        return;
    try {
        if (lot.reprise || m_sgbd.CodeSGBD() != SGBD::CodeMySQL || !EcrireLotEnUnAller(indiceSuivi, lot))
            EcrireLotParRequetes(indiceSuivi, lot);
    } catch (const ErreurBaseDeDonnees&) {
        // Written again once the database answers: the outcomes only touch rows still in hand-over,
        // and the new marks (their mails never left) are removed. The recipients left out are not
        // kept: the resume point did not pass them unless they were counted.
        Lot reste;
        reste.reprise = true;
        reste.issues = lot.issues;
        reste.remisesASupprimer = lot.remisesASupprimer;
        for (const auto& remise : std::as_const(lot.remises))
            reste.remisesASupprimer.append(remise.first);
        reste.indiceIssues = lot.indiceIssues;
        m_lotEnAttente = std::make_unique<Lot>(reste);
        m_suiviEnAttente = indiceSuivi;
        throw;
    }
}

QMap<int, QList<const EnvoiCampagne::Issue*>> EnvoiCampagne::GrouperIssues(const Lot& lot)
{
    // One statement per outcome status, unless the lot is written again after a loss (then row by
    // row, to count exactly).
    QMap<int, QList<const Issue*>> parStatut;
    for (const Issue& issue : lot.issues)
        parStatut[lot.reprise ? -issue.indiceAuto - 1000 : issue.statut].append(&issue);
    return parStatut;
}

QString EnvoiCampagne::RequeteIssues(int indiceSuivi, const QList<const Issue*>& groupe,
                                     const QString& date) const
{
    QStringList indices;
    for (const Issue* issue : groupe)
        indices.append(QString::number(issue->indiceAuto));
    // Only a row still in hand-over takes the outcome: a record that reached the database before
    // its connection was lost is not counted twice.
    return FormaterChaine(
        QStringLiteral("update %s set Status=%d, [Date]=%s where [Indice Email] in (%s) and Status=%d"),
        {ArgumentFormat(tableDetail(indiceSuivi)), ArgumentFormat(groupe.first()->statut),
         ArgumentFormat(date), ArgumentFormat(indices.join(QLatin1Char(','))),
         ArgumentFormat(StatutDetailRemise)});
}

void EnvoiCampagne::EcrireLotParRequetes(int indiceSuivi, Lot& lot)
{
    TransactionSGBD transaction(m_sgbd);
    const QString date = m_sgbd.FormaterDateHeureSQL(HeureLocaleCourante());
    Increments total = lot.exclus;
    QString dernier;
    const QMap<int, QList<const Issue*>> parStatut = GrouperIssues(lot);
    for (const QList<const Issue*>& groupe : parStatut) {
        if (m_sgbd.ExecuterRequete(RequeteIssues(indiceSuivi, groupe, date)) != groupe.size())
            continue;
        for (const Issue* issue : groupe) {
            total.envoyes += issue->increments.envoyes;
            total.erreurs += issue->increments.erreurs;
            dernier = issue->email;
        }
    }
    for (const int indice : std::as_const(lot.remisesASupprimer))
        m_sgbd.ExecuterRequeteFormat(QStringLiteral("delete from %s where [Indice Email]=%d and Status=%d"),
                                     tableDetail(indiceSuivi), indice, StatutDetailRemise);
    InsererRemises(indiceSuivi, lot);
    MettreAJourCompteurs(indiceSuivi, total, qMax(lot.indiceIssues, lot.indiceExclus), dernier);
    transaction.Valider();
}

bool EnvoiCampagne::EcrireLotEnUnAller(int indiceSuivi, const Lot& lot)
{
    // The same transaction as EcrireLotParRequetes in one round trip: each outcome group's count
    // of rows still in hand-over is kept in a session variable, and the counters take a group's
    // increments only when all its rows took the outcome.
    const QString date = m_sgbd.FormaterDateHeureSQL(HeureLocaleCourante());
    QStringList requetes{QStringLiteral("start transaction")};
    Conditionnels conditionnels;
    QStringList derniers;
    int numero = 0;
    const QMap<int, QList<const Issue*>> parStatut = GrouperIssues(lot);
    for (const QList<const Issue*>& groupe : parStatut) {
        const QString variable = QStringLiteral("@lotIssues%1").arg(++numero);
        requetes.append(RequeteIssues(indiceSuivi, groupe, date));
        requetes.append(QStringLiteral("set %1=row_count()").arg(variable));
        const QString complet = QStringLiteral("%1=%2").arg(variable).arg(groupe.size());
        Increments groupeIncrements;
        for (const Issue* issue : groupe) {
            groupeIncrements.envoyes += issue->increments.envoyes;
            groupeIncrements.erreurs += issue->increments.erreurs;
        }
        if (groupeIncrements.envoyes > 0)
            conditionnels.envoyes.append(
                QStringLiteral("case when %1 then %2 else 0 end").arg(complet).arg(groupeIncrements.envoyes));
        if (groupeIncrements.erreurs > 0)
            conditionnels.erreurs.append(
                QStringLiteral("case when %1 then %2 else 0 end").arg(complet).arg(groupeIncrements.erreurs));
        derniers.prepend(QStringLiteral(" when %1 then %2")
                             .arg(complet, m_sgbd.FormaterTexteSQL(groupe.last()->email.left(255))));
    }
    if (!derniers.isEmpty())
        conditionnels.dernier = QStringLiteral("case") + derniers.join(QString()) +
                                QStringLiteral(" else [Dernier Email Envoye] end");
    if (!lot.remisesASupprimer.isEmpty()) {
        QStringList indices;
        for (const int indice : lot.remisesASupprimer)
            indices.append(QString::number(indice));
        requetes.append(FormaterChaine(
            QStringLiteral("delete from %s where [Indice Email] in (%s) and Status=%d"),
            {ArgumentFormat(tableDetail(indiceSuivi)), ArgumentFormat(indices.join(QLatin1Char(','))),
             ArgumentFormat(StatutDetailRemise)}));
    }
    if (!lot.remises.isEmpty())
        requetes.append(RequeteRemises(indiceSuivi, lot.remises));
    requetes.append(
        RequeteCompteurs(indiceSuivi, lot.exclus, qMax(lot.indiceIssues, lot.indiceExclus), conditionnels));
    requetes.append(QStringLiteral("commit"));
    try {
        m_sgbd.ExecuterEnUnAller(requetes);
        return true;
    } catch (const ErreurBaseDeDonnees& e) {
        if (e.ConnexionPerdue())
            throw;
    }
    // A statement was refused (a mark whose row an earlier run left): nothing of it stays, and the
    // statements one by one sort it out.
    m_sgbd.ExecuterRequete(QStringLiteral("rollback"));
    return false;
}

void EnvoiCampagne::EcrireIssueEnAttente()
{
    if (!m_lotEnAttente)
        return;
    Lot lot = *m_lotEnAttente;
    m_lotEnAttente.reset();
    EcrireLot(m_suiviEnAttente, lot);
}

int EnvoiCampagne::NombreConnexions(const ParametresPosteClient& poste)
{
    return poste.attenteSessionS > 0 ? 1 : GroupeConnexionsSmtp::NombreMaximal;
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

EnvoiCampagne::Fin
EnvoiCampagne::EnvoyerDestinataires(int indiceSuivi, int depuis, const QString& table, const QString& filtre,
                                    const ModeleMail& modele, Lot& lot,
                                    const std::function<Fin(int, const QString&)>& mettreEnPause)
{
    auto ecrire = [&] {
        EcrireLot(indiceSuivi, lot);
        lot = Lot();
    };
    auto nouveauGroupe = [this] {
        EnvoyeurSmtp::Parametres parametres = parametresSmtp(m_poste);
        const int nombre = NombreConnexions(m_poste);
        // Nothing to wait between sessions: each connection ends its own after Nb Email By Session.
        if (nombre > 1)
            parametres.mailsParSession = m_poste.mailsParSession;
        return std::make_unique<GroupeConnexionsSmtp>(nombre, parametres, m_liens.interruption);
    };
    std::unique_ptr<GroupeConnexionsSmtp> groupe = nouveauGroupe();
    m_parametresModifies = false;
    int mailsDansSession = 0;
    int dernierIndice = depuis;
    QElapsedTimer depuisControle;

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
        dernierIndice = page.last().indiceAuto;

        qsizetype position = 0;
        while (position < page.size()) {
            if (Arreter()) {
                ecrire();
                return Fin::Arret;
            }
            // Before each mail on one connection; on several, before the round at least every 20 ms.
            const bool controle =
                groupe->Nombre() == 1 || !depuisControle.isValid() || depuisControle.elapsed() >= 20;
            if (controle && m_liens.traiterDemandes)
                m_liens.traiterDemandes();
            if (Arreter()) {
                ecrire();
                return Fin::Arret;
            }
            if (controle)
                depuisControle.start();
            const std::optional<int> statut = controle ? LireStatutCampagne(m_sgbd, indiceSuivi)
                                                       : std::optional<int>(StatutCampagneEnCours);
            if (!statut)
                return Fin::Abandon;
            if (*statut != StatutCampagneEnCours)
                ecrire();
            if (*statut != StatutCampagneEnCours && *statut != StatutCampagneEnPause &&
                *statut != StatutCampagneAnnulee)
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
            if (m_parametresModifies) {
                groupe = nouveauGroupe();
                m_parametresModifies = false;
                mailsDansSession = 0;
            }

            // One round: the recipients left out up to the next mail, then one mail per connection.
            // Left-out recipients after a mail of the round wait for the next one, so that the resume
            // point never passes a mail whose mark a server failure removes.
            struct Envoi
            {
                const DestinataireLu* destinataire = nullptr;
                QByteArray mail;
                QString erreurMail;
                bool construit = false;
                std::optional<EnvoyeurSmtp::Resultat> refus; // the transaction could not be opened
                bool marque = true;
                EnvoyeurSmtp::Resultat resultat;
            };
            QList<Envoi> envois;
            bool relire = false;
            while (position < page.size() && envois.size() < groupe->Nombre()) {
                const DestinataireLu& destinataire = page.at(position);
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
                    if (!envois.isEmpty())
                        break;
                    lot.exclus.invalides += increments.invalides;
                    lot.exclus.listeRouge += increments.listeRouge;
                    lot.exclus.exclus += increments.exclus;
                    lot.indiceExclus = destinataire.indiceAuto;
                    ++position;
                    continue;
                }
                if (groupe->Nombre() == 1 && m_poste.mailsParSession > 0 &&
                    mailsDansSession >= m_poste.mailsParSession) {
                    groupe->FermerSessions();
                    mailsDansSession = 0;
                    if (m_poste.attenteSessionS > 0) {
                        ecrire();
                        const int apres = AttendreEntreSessions(indiceSuivi, m_poste.attenteSessionS);
                        if (Arreter())
                            return Fin::Arret;
                        if (apres != StatutCampagneEnCours) {
                            // The checks at the top of the round say what happened.
                            depuisControle.invalidate();
                            relire = true;
                            break;
                        }
                    }
                }
                Envoi envoi;
                envoi.destinataire = &destinataire;
                envois.append(envoi);
                lot.remises.append({destinataire.indiceAuto, destinataire.email});
                ++position;
            }
            if (relire)
                continue;

            // Each connection builds its mail and opens its transaction, which delivers nothing,
            // while the marks are committed with the last round's outcomes: the content leaves only
            // once its mark is recorded. On a database failure the connections are cut as the group
            // goes, which drops the transactions.
            QList<GroupeConnexionsSmtp::Tache> preparations;
            for (Envoi& envoi : envois) {
                preparations.append([&modele, &envoi](EnvoyeurSmtp& envoyeur) {
                    envoi.construit =
                        modele.Construire(envoi.destinataire->enregistrement, envoi.destinataire->email,
                                          envoi.mail, &envoi.erreurMail);
                    if (envoi.construit)
                        envoi.refus = envoyeur.preparer(modele.EmailExpediteur(), envoi.destinataire->email);
                });
            }
            groupe->Lancer(preparations);
            try {
                EcrireLot(indiceSuivi, lot);
            } catch (...) {
                // The tasks use this round's mails.
                groupe->Attendre();
                throw;
            }
            groupe->Attendre();
            QSet<int> marques;
            for (const auto& remise : std::as_const(lot.remises))
                marques.insert(remise.first);
            lot = Lot();
            QList<GroupeConnexionsSmtp::Tache> livraisons;
            for (Envoi& envoi : envois) {
                // Recipients an earlier run reached keep their rows and are not sent again.
                envoi.marque = marques.contains(envoi.destinataire->indiceAuto);
                if (!envoi.marque)
                    livraisons.append([](EnvoyeurSmtp& envoyeur) { envoyeur.abandonner(); });
                else if (envoi.construit && !envoi.refus)
                    livraisons.append(
                        [&envoi](EnvoyeurSmtp& envoyeur) { envoi.resultat = envoyeur.livrer(envoi.mail); });
                else
                    livraisons.append(GroupeConnexionsSmtp::Tache());
            }
            groupe->Executer(livraisons);
            envois.removeIf([](const Envoi& envoi) { return !envoi.marque; });
            if (envois.isEmpty())
                continue;

            std::optional<std::pair<int, QString>> panne;
            bool interrompu = false;
            int premiereRetiree = 0;
            for (const Envoi& envoi : std::as_const(envois)) {
                const DestinataireLu& destinataire = *envoi.destinataire;
                Increments increments;
                if (!envoi.construit) {
                    increments.erreurs = 1;
                    lot.issues.append(
                        {destinataire.indiceAuto, destinataire.email, StatutDetailErreur, increments});
                    Journaliser(QStringLiteral("Campaign %1: %2: %3")
                                    .arg(indiceSuivi)
                                    .arg(destinataire.email, envoi.erreurMail));
                    continue;
                }
                const EnvoyeurSmtp::Resultat& resultat = envoi.refus ? *envoi.refus : envoi.resultat;
                const ClassementEnvoi classement = ClasserResultatEnvoi(resultat);
                switch (classement.issue) {
                case IssueEnvoi::Envoye:
                    increments.envoyes = 1;
                    lot.issues.append(
                        {destinataire.indiceAuto, destinataire.email, StatutDetailOk, increments});
                    break;
                case IssueEnvoi::Refuse:
                    increments.erreurs = 1;
                    lot.issues.append(
                        {destinataire.indiceAuto, destinataire.email, classement.statutDetail, increments});
                    Journaliser(QStringLiteral("Campaign %1: %2 refused: %3")
                                    .arg(indiceSuivi)
                                    .arg(destinataire.email, resultat.erreur));
                    break;
                case IssueEnvoi::PanneServeur:
                case IssueEnvoi::PanneServeurApresRemise:
                    // Nothing reached the server: the mark goes and the recipient is retried on resume.
                    // When the content went out unanswered the mark stays, so that the resumed campaign
                    // reports that recipient instead of sending it twice.
                    if (classement.issue == IssueEnvoi::PanneServeur) {
                        lot.remisesASupprimer.append(destinataire.indiceAuto);
                        if (premiereRetiree == 0)
                            premiereRetiree = destinataire.indiceAuto;
                    }
                    if (!panne)
                        panne = std::make_pair(
                            resultat.codeSmtp > 0 && !resultat.connexionPerdue ? resultat.codeSmtp : -1,
                            QStringLiteral("the SMTP server %1 failed: %2")
                                .arg(m_poste.smtp, resultat.erreur));
                    break;
                case IssueEnvoi::Interrompu:
                    // The mark stays: the next run reports it and does not send it again.
                    interrompu = true;
                    break;
                }
                if (classement.issue == IssueEnvoi::Envoye || classement.issue == IssueEnvoi::Refuse)
                    mailsDansSession = resultat.nouvelleConnexion ? 1 : mailsDansSession + 1;
            }
            for (const Issue& issue : std::as_const(lot.issues))
                lot.indiceIssues = qMax(lot.indiceIssues, issue.indiceAuto);
            // A recipient whose mark was removed is sent on resume: the resume point stays before it
            // (those after it that got an outcome keep their rows and are not sent again).
            if (premiereRetiree > 0)
                lot.indiceIssues = qMin(lot.indiceIssues, premiereRetiree - 1);
            if (interrompu || (panne && Arreter())) {
                ecrire();
                return Fin::Arret;
            }
            if (panne) {
                ecrire();
                return mettreEnPause(panne->first, panne->second);
            }
        }
    }
    ecrire();
    return Fin::Terminee;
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

    // Outcomes known and not yet recorded: they go with the next round's marks, or alone before
    // any return.
    Lot lot;
    try {
        const Fin fin = EnvoyerDestinataires(indiceSuivi, campagne.indiceEmailEnvoye, table, filtre, modele,
                                             lot, mettreEnPause);
        if (fin != Fin::Terminee)
            return fin;
    } catch (const ErreurBaseDeDonnees&) {
        if (!m_lotEnAttente && !lot.vide()) {
            lot.remises.clear();
            m_lotEnAttente = std::make_unique<Lot>(lot);
            m_suiviEnAttente = indiceSuivi;
        }
        throw;
    }

    if (!ChangerStatutCampagne(m_sgbd, m_poste.idNumber, indiceSuivi, {StatutCampagneEnCours},
                               StatutCampagneTerminee))
        return Fin::Abandon;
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
