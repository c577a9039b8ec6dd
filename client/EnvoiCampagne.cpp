#include "client/EnvoiCampagne.h"

#include "campaigns/EnvoyeurSmtp.h"
#include "client/CampagnesClient.h"
#include "client/FileDemandes.h"
#include "client/FileDestinataires.h"
#include "client/GroupeConnexionsSmtp.h"
#include "client/IssueEnvoi.h"
#include "client/JournalRemises.h"
#include "client/ModeleMail.h"
#include "client/ParametresPosteClient.h"
#include "client/ReservationPoste.h"
#include "database/ContratClientEnvoi.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/FiltreSQL.h"
#include "database/FormatChaine.h"
#include "database/Requete.h"
#include "database/SGBD.h"
#include "database/TablesMessage.h"
#include "messages/EnregistrementFusion.h"
#include "messages/TransactionSGBD.h"

#include "core/HeureLocale.h"
#include "core/Horloge.h"
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <functional>
#include <memory>

#include <poll.h>

namespace {

// With the journal, a round gives each connection a few mails one after the other, so that one
// commit covers them all, and the connections wait for each other once per 8 mails (measured
// against more and fewer).
constexpr int MailsParConnexionEtTour = 8;

// Past this size the journal starts again from what is not yet in the database.
constexpr qint64 TailleJournalAvantReprise = 1 << 20;

const QString TexteReservationPerdue = QStringLiteral("Another sending client took the workstation over.");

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

struct EnvoiCampagne::Envoi
{
    const DestinataireLu* destinataire = nullptr;
    QByteArray mail;
    QString erreurMail;
    bool construit = false;
    bool fabrique = false; // construit and the mail are known
    bool prepare = false;
    bool tente = false;                          // its turn came on its connection
    std::optional<EnvoyeurSmtp::Resultat> refus; // the transaction could not be opened
    bool marque = true;
    EnvoyeurSmtp::Resultat resultat;
    int echecsConnexion = 0;   // tries that met a closed connection
    qint64 premierEchecMs = 0; // the clock at the first of them
};

namespace {

void ConstruireEnvoi(const ModeleMail& modele, EnvoiCampagne::Envoi& envoi)
{
    if (envoi.fabrique)
        return;
    envoi.fabrique = true;
    envoi.construit = modele.Construire(envoi.destinataire->enregistrement, envoi.destinataire->email,
                                        envoi.mail, &envoi.erreurMail);
}

// On the connection's thread: the mail is built and its transaction opened (nothing delivered).
void PreparerEnvoi(const ModeleMail& modele, EnvoiCampagne::Envoi& envoi, EnvoyeurSmtp& envoyeur)
{
    envoi.prepare = true;
    ConstruireEnvoi(modele, envoi);
    if (envoi.construit)
        envoi.refus = envoyeur.preparer(modele.EmailExpediteur(), envoi.destinataire->email);
}

// What the journal keeps of a mail's outcome. False when the connection cannot serve the next mail.
bool NoterIssue(JournalRemises* journal, int indice, const ClassementEnvoi& classement)
{
    switch (classement.issue) {
    case IssueEnvoi::Envoye:
    case IssueEnvoi::Refuse:
        if (journal)
            journal->NoterIssue(indice, classement.statutDetail);
        return true;
    case IssueEnvoi::PanneServeur:
    case IssueEnvoi::ConnexionFermee:
        if (journal)
            journal->NoterNonParti(indice);
        return false;
    case IssueEnvoi::PanneServeurApresRemise:
    case IssueEnvoi::Interrompu:
        return false;
    }
    return false;
}

// A prepared mail's content goes out; the journal says so just before the end of the content leaves
// (a server takes no mail before), and tells the outcome as soon as the reply is read. True when
// that outcome is noted already. When the claim's lease ran out meanwhile the end does not leave
// and the mail counts as not begun (`tente` false).
bool LivrerContenu(EnvoiCampagne::Envoi& envoi, EnvoyeurSmtp& envoyeur, JournalRemises* journal,
                   const ModeleMail& modele, EnvoiCampagne::Envoi* prochain,
                   const std::function<bool()>& bail)
{
    const int indice = envoi.destinataire->indiceAuto;
    bool journalEnEchec = false;
    bool bailEchu = false;
    const EnvoyeurSmtp::AvantFin avantFin = [&] {
        journalEnEchec = journal && !journal->Partir(indice);
        // Looked at once the journal says that the end may leave: a client that took the
        // workstation over and read the journal before sends the mail itself, one that read it
        // after reports it.
        bailEchu = !journalEnEchec && bail && !bail();
        return !journalEnEchec && !bailEchu;
    };
    bool notee = false;
    if (prochain) {
        // The next mail of this connection is built while the replies come back; this mail's outcome
        // is noted before the replies about the next one are read.
        envoi.resultat = envoyeur.livrerEtOuvrir(
            envoi.mail, modele.EmailExpediteur(), prochain->destinataire->email,
            [&] { ConstruireEnvoi(modele, *prochain); }, avantFin,
            [&](const EnvoyeurSmtp::Resultat& resultat) {
                notee = true;
                NoterIssue(journal, indice, ClasserResultatEnvoi(resultat));
            });
    } else {
        envoi.resultat = envoyeur.livrer(envoi.mail, avantFin);
    }
    if (bailEchu) {
        if (journal)
            journal->NoterNonParti(indice);
        envoi.tente = false;
        return false;
    }
    if (journalEnEchec) {
        // The mail was dropped before its end left.
        EnvoyeurSmtp::Resultat refus;
        refus.portee = EnvoyeurSmtp::Portee::Serveur;
        refus.statutDetail = StatutDetailErreur;
        refus.erreur = QStringLiteral("the hand-over journal could not be written");
        envoi.refus = refus;
        return false;
    }
    return notee;
}

// On the connection's thread: a prepared mail whose mark is committed goes out. False when the
// connection cannot serve the next mail (the campaign stops after this round).
bool LivrerEnvoi(EnvoiCampagne::Envoi& envoi, EnvoyeurSmtp& envoyeur, JournalRemises* journal,
                 const ModeleMail& modele, EnvoiCampagne::Envoi* prochain, const std::function<bool()>& bail)
{
    const int indice = envoi.destinataire->indiceAuto;
    if (!envoi.marque) {
        envoyeur.abandonner();
        return true;
    }
    if (!envoi.construit) {
        if (journal)
            journal->NoterIssue(indice, StatutDetailErreur);
        return true;
    }
    const bool notee = !envoi.refus && LivrerContenu(envoi, envoyeur, journal, modele, prochain, bail);
    if (!envoi.tente)
        return false;
    const ClassementEnvoi classement = ClasserResultatEnvoi(envoi.refus ? *envoi.refus : envoi.resultat);
    return NoterIssue(notee ? nullptr : journal, indice, classement);
}

// The database server closed its end of the connection (a killed server sends its FIN at once):
// seen from any thread without touching the connection, even while a statement waits on it.
bool ServeurParti(int descripteur)
{
    if (descripteur < 0)
        return false;
    pollfd attente{descripteur, POLLRDHUP, 0};
    return ::poll(&attente, 1, 0) > 0 && (attente.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// On one connection: its mails of the round one after the other (each prepared once the one before
// is answered), then the transaction of its first mail of the next round. Once `arreter` holds, or
// the claim's lease (`bail`) ran out, no further mail is begun (those keep `tente` false).
void ServirConnexion(const ModeleMail& modele, const QList<EnvoiCampagne::Envoi*>& siens,
                     EnvoiCampagne::Envoi* suivant, EnvoyeurSmtp& envoyeur, JournalRemises* journal,
                     const std::function<bool()>& arreter, const std::function<bool()>& bail)
{
    bool utilisable = true;
    for (qsizetype i = 0; i < siens.size(); ++i) {
        EnvoiCampagne::Envoi* envoi = siens.at(i);
        if (arreter() || (bail && !bail())) {
            utilisable = false;
            break;
        }
        if (envoi->marque && !envoi->prepare)
            PreparerEnvoi(modele, *envoi, envoyeur);
        envoi->tente = true;
        EnvoiCampagne::Envoi* prochain = i + 1 < siens.size() ? siens.at(i + 1) : suivant;
        if (prochain && !prochain->marque)
            prochain = nullptr;
        if (!LivrerEnvoi(*envoi, envoyeur, journal, modele, prochain, bail)) {
            utilisable = false;
            break;
        }
    }
    if (suivant && utilisable && !arreter())
        PreparerEnvoi(modele, *suivant, envoyeur);
}

// One task per connection: connection i delivers prets i, i+n, i+2n... then opens suivants[i].
// Each mail begins only while `arreter` says no (a lost database, a quit).
QList<GroupeConnexionsSmtp::Tache> TachesDuTour(const ModeleMail& modele, QList<EnvoiCampagne::Envoi>& prets,
                                                QList<EnvoiCampagne::Envoi>& suivants, int nombre,
                                                JournalRemises* journal, const std::function<bool()>& arreter,
                                                const std::function<bool()>& bail)
{
    QList<GroupeConnexionsSmtp::Tache> taches;
    for (qsizetype i = 0; i < nombre; ++i) {
        QList<EnvoiCampagne::Envoi*> siens;
        for (qsizetype j = i; j < prets.size(); j += nombre)
            siens.append(&prets[j]);
        EnvoiCampagne::Envoi* suivant = i < suivants.size() ? &suivants[i] : nullptr;
        if (siens.isEmpty() && !suivant)
            break;
        taches.append([&modele, siens, suivant, journal, arreter, bail](EnvoyeurSmtp& envoyeur) {
            ServirConnexion(modele, siens, suivant, envoyeur, journal, arreter, bail);
        });
    }
    return taches;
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

std::function<bool()> EnvoiCampagne::Bail() const
{
    ReservationPoste* reservation = m_liens.reservation;
    if (!reservation)
        return {};
    return [reservation] { return reservation->BailValide(); };
}

bool EnvoiCampagne::ReservationTenue()
{
    if (!m_liens.reservation)
        return true;
    QString detenteur;
    if (!m_reservationPerdue && m_liens.reservation->Confirmer(m_sgbd, &detenteur))
        return true;
    PerdreReservation(detenteur);
    return false;
}

void EnvoiCampagne::PerdreReservation(const QString& detenteur)
{
    if (m_reservationPerdue)
        return;
    // What this client still knows is the new holder's to settle, from the rows and the journal.
    m_reservationPerdue = true;
    m_lotEnAttente.reset();
    if (m_liens.reservationPerdue)
        m_liens.reservationPerdue(detenteur);
}

qint64 EnvoiCampagne::TenirReservation()
{
    if (!m_liens.reservation)
        return 0;
    qint64 debut = 0;
    if (!m_reservationPerdue &&
        m_sgbd.ExecuterRequete(m_liens.reservation->RequeteBattement(m_sgbd, &debut)) == 1)
        return debut;
    QString detenteur;
    m_liens.reservation->Confirmer(m_sgbd, &detenteur);
    PerdreReservation(detenteur);
    throw ErreurBaseDeDonnees(TexteReservationPerdue);
}

void EnvoiCampagne::OublierJournalSiDeplace(int indiceSuivi) const
{
    // The new holder read it when it took over, if it could see it at all; left here it would
    // take the place of the new holder's at this client's next start.
    if (m_reservationPerdue)
        QFile::remove(CheminJournal(indiceSuivi, false));
}

void EnvoiCampagne::ReservationBattue(qint64 debutMs)
{
    if (m_liens.reservation)
        m_liens.reservation->BattementValide(debutMs);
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
    if (m_reservationPerdue)
        throw ErreurBaseDeDonnees(TexteReservationPerdue);
    try {
        if (lot.reprise || m_sgbd.CodeSGBD() != SGBD::CodeMySQL || !EcrireLotEnUnAller(indiceSuivi, lot))
            EcrireLotParRequetes(indiceSuivi, lot);
    } catch (const ErreurBaseDeDonnees&) {
        if (m_reservationPerdue)
            throw;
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
    // The lot is written whatever becomes of its notice; a lost one is made up by the next.
    try {
        SignalerCompteurs(false);
    } catch (const ErreurBaseDeDonnees&) {
    }
}

void EnvoiCampagne::SignalerCompteurs(bool forcer)
{
    // The program reads its notices every few seconds: one a second is enough, and a notice per
    // round would fill the table while a fast campaign runs.
    m_compteursASignaler = true;
    const qint64 maintenant = Horloge::Courante().MaintenantMs();
    if (!forcer && m_dernierAvisCompteursMs >= 0 && maintenant - m_dernierAvisCompteursMs < 1000)
        return;
    PosterAvis(m_sgbd, m_poste.idNumber, AvisFileEnvoi);
    m_dernierAvisCompteursMs = maintenant;
    m_compteursASignaler = false;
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
    // First: on a server with row locks a take-over waits for this commit, or this finds it done.
    const qint64 battement = TenirReservation();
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
    ReservationBattue(battement);
}

bool EnvoiCampagne::EcrireLotEnUnAller(int indiceSuivi, const Lot& lot)
{
    // The same transaction as EcrireLotParRequetes in one round trip: each outcome group's count
    // of rows still in hand-over is kept in a session variable, and the counters take a group's
    // increments only when all its rows took the outcome.
    const QString date = m_sgbd.FormaterDateHeureSQL(HeureLocaleCourante());
    QStringList requetes{QStringLiteral("start transaction")};
    qint64 battement = 0;
    if (m_liens.reservation) {
        // The claim's beat first; when it changed no row the claim is another's, and a subquery of
        // two rows makes the server stop there (the statements one by one then say why).
        requetes.append(m_liens.reservation->RequeteBattement(m_sgbd, &battement));
        requetes.append(QStringLiteral("set @reservation=row_count()"));
        requetes.append(QStringLiteral(
            "do (select n from (select 1 as n union all select 2) as deux where @reservation<>1)"));
    }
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
        ReservationBattue(battement);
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

int EnvoiCampagne::RetirerRemisesNonParties(int indiceSuivi,
                                            const QHash<int, JournalRemises::Entree>& journal)
{
    // Taken from the file, not from the rows: a recovery killed after removing the marks leaves the
    // file, and the next one must still keep the resume point before those recipients.
    QList<int> retires;
    for (auto it = journal.cbegin(); it != journal.cend(); ++it)
        if (it.value().etat == JournalRemises::Etat::Annonce ||
            it.value().etat == JournalRemises::Etat::NonParti)
            retires.append(it.key());
    if (retires.isEmpty())
        return 0;
    std::sort(retires.begin(), retires.end());
    // In slices: the statement's text stays short on every database.
    constexpr qsizetype Tranche = 500;
    QSet<int> atteints;
    TransactionSGBD transaction(m_sgbd);
    for (qsizetype debut = 0; debut < retires.size(); debut += Tranche) {
        QStringList indices;
        for (const int indice : retires.mid(debut, Tranche))
            indices.append(QString::number(indice));
        const QString liste = indices.join(QLatin1Char(','));
        m_sgbd.ExecuterRequete(
            FormaterChaine(QStringLiteral("delete from %s where [Indice Email] in (%s) and Status=%d"),
                           {ArgumentFormat(tableDetail(indiceSuivi)), ArgumentFormat(liste),
                            ArgumentFormat(StatutDetailRemise)}));
        const RequeteLiberee lignes = m_sgbd.OuvrirRequeteFormat(
            QStringLiteral("select [Indice Email] from %s where [Indice Email] in (%s)"),
            tableDetail(indiceSuivi), liste);
        for (; !lignes->Eof(); lignes->Suivant())
            atteints.insert(lignes->Valeur(0).toInt());
    }
    // The resume point goes back before the first of them that has no outcome, with the removal;
    // one that has an outcome (written since by this client's predecessor, or met again) is never
    // walked over again.
    const auto premier = std::find_if(retires.cbegin(), retires.cend(),
                                      [&](int indice) { return !atteints.contains(indice); });
    if (premier == retires.cend()) {
        transaction.Valider();
        return 0;
    }
    m_sgbd.ExecuterRequeteFormat(
        QStringLiteral("update Ent_Suivis set [Indice Email Envoye]=%d where [Indice "
                       "Suivi]=%d and [Indice Email Envoye]>=%d"),
        *premier - 1, indiceSuivi, *premier);
    transaction.Valider();
    return *premier;
}

QString EnvoiCampagne::CheminJournal(int indiceSuivi, bool precedent) const
{
    const ReservationPoste* reservation = m_liens.reservation;
    if (!reservation)
        return JournalRemises::Chemin(m_sgbd, indiceSuivi);
    if (precedent)
        return reservation->Precedent().isEmpty()
                   ? QString()
                   : JournalRemises::Chemin(m_sgbd, indiceSuivi, reservation->Precedent());
    return JournalRemises::Chemin(m_sgbd, indiceSuivi, reservation->Description());
}

QHash<int, JournalRemises::Entree> EnvoiCampagne::LireJournalFiable(int indiceSuivi) const
{
    // Only the holder this client took over from (or this client itself) wrote the marks still in
    // hand-over: a file that a client displaced before it left would undo the progress since.
    const QString precedent = CheminJournal(indiceSuivi, true);
    const QString propre = CheminJournal(indiceSuivi, false);
    // Made this client's own first: a recovery cut short passes it on to the next holder.
    if (!precedent.isEmpty() && precedent != propre && !QFile::exists(propre))
        QFile::rename(precedent, propre);
    QHash<int, JournalRemises::Entree> journal = JournalRemises::Lire(precedent);
    journal.insert(JournalRemises::Lire(propre));
    return journal;
}

void EnvoiCampagne::SupprimerJournaux(int indiceSuivi) const
{
    for (const QString& fichier : JournalRemises::Fichiers(m_sgbd, indiceSuivi))
        QFile::remove(fichier);
}

QSet<int> EnvoiCampagne::DejaAtteints(int indiceSuivi, int depuis)
{
    // Normally a few marks a recovery settled; after the resume point went back past a gap, every
    // recipient done since, which must open no SMTP transaction.
    QSet<int> atteints;
    const RequeteLiberee lignes =
        m_sgbd.OuvrirRequeteFormat(QStringLiteral("select [Indice Email] from %s where [Indice Email]>%d"),
                                   tableDetail(indiceSuivi), depuis);
    for (; !lignes->Eof(); lignes->Suivant())
        atteints.insert(lignes->Valeur(0).toInt());
    return atteints;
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
        const RequeteLiberee lignes = m_sgbd.OuvrirRequeteFormat(
            QStringLiteral("select [Indice Email], Email from %s where Status=%d order by [Indice Email]"),
            tableDetail(indiceSuivi), StatutDetailRemise);
        for (; !lignes->Eof(); lignes->Suivant())
            remises.append({lignes->Valeur(0).toInt(), lignes->Texte(1)});
    }
    const QHash<int, JournalRemises::Entree> journal = LireJournalFiable(indiceSuivi);
    const int premierRetire = RetirerRemisesNonParties(indiceSuivi, journal);
    int reprises = 0;
    for (const Remise& remise : std::as_const(remises)) {
        const JournalRemises::Entree entree = journal.value(remise.indiceEmail);
        if (entree.etat == JournalRemises::Etat::Annonce || entree.etat == JournalRemises::Etat::NonParti)
            continue;
        const bool connue = entree.etat == JournalRemises::Etat::Issue;
        CampagneClient campagne;
        LireCampagne(m_sgbd, indiceSuivi, campagne);
        Increments increments;
        (connue && entree.statut == StatutDetailOk ? increments.envoyes : increments.erreurs) = 1;
        TransactionSGBD transaction(m_sgbd);
        // A row whose outcome was written meanwhile is left alone.
        if (m_sgbd.ExecuterRequeteFormat(
                QStringLiteral("update %s set Status=%d where [Indice Email]=%d and Status=%d"),
                tableDetail(indiceSuivi), connue ? entree.statut : static_cast<int>(StatutDetailErreur),
                remise.indiceEmail, StatutDetailRemise) != 1)
            continue;
        int reprise = qMax(campagne.indiceEmailEnvoye, remise.indiceEmail);
        if (premierRetire > 0)
            reprise = qMin(reprise, premierRetire - 1);
        MettreAJourCompteurs(indiceSuivi, increments, reprise,
                             connue && entree.statut == StatutDetailOk ? remise.email : QString());
        if (!connue) {
            // Posted in the outcome's transaction, so that a kill cannot keep one without the other.
            ++reprises;
            Journaliser(QStringLiteral("Campaign %1: the mail to %2 was being handed over when the client or "
                                       "its server stopped; it may or may not have left and is not sent "
                                       "again.")
                            .arg(indiceSuivi)
                            .arg(remise.email));
        }
        transaction.Valider();
    }
    // Everything it said is in the database now; the others are stale.
    SupprimerJournaux(indiceSuivi);
    return reprises;
}

bool EnvoiCampagne::Reprendre(const Envoi& envoi, const EnvoyeurSmtp::Resultat& resultat,
                              IssuesTour& issues) const
{
    if (envoi.echecsConnexion + 1 >= m_liens.tentativesConnexion)
        return false;
    Envoi reprise = envoi;
    if (reprise.echecsConnexion++ == 0)
        reprise.premierEchecMs = Horloge::Courante().MaintenantMs();
    // Built already; prepared and sent again on whichever connection takes it.
    reprise.prepare = false;
    reprise.tente = false;
    reprise.refus.reset();
    reprise.resultat = EnvoyeurSmtp::Resultat();
    issues.echecsMax = qMax(issues.echecsMax, reprise.echecsConnexion);
    issues.connexionNeuve =
        issues.connexionNeuve || resultat.nouvelleConnexion || resultat.connexionImpossible;
    issues.fermeture = resultat.erreur;
    issues.aReprendre.append(reprise);
    return true;
}

int EnvoiCampagne::AttendreEntreSessions(int indiceSuivi, int secondes)
{
    return AttendrePendant(indiceSuivi, secondes * 1000LL);
}

int EnvoiCampagne::AttendrePendant(int indiceSuivi, qint64 ms)
{
    const Horloge& horloge = Horloge::Courante();
    const qint64 echeance = horloge.MaintenantMs() + ms;
    while (horloge.MaintenantMs() < echeance) {
        if (Arreter())
            return StatutCampagneEnCours;
        if (m_liens.traiterDemandes)
            m_liens.traiterDemandes();
        // The last counters before a long pause still reach the program's queue.
        if (m_compteursASignaler)
            SignalerCompteurs(false);
        const std::optional<int> statut = LireStatutCampagne(m_sgbd, indiceSuivi);
        if (!statut || *statut != StatutCampagneEnCours)
            return statut.value_or(StatutCampagneAnnulee);
        horloge.Dormir(std::min<qint64>(100, echeance - horloge.MaintenantMs()),
                       [this] { return Arreter(); });
    }
    return StatutCampagneEnCours;
}

bool EnvoiCampagne::AnnoncerTour(JournalRemises& journal, const QList<Envoi>& envois, Lot& lot)
{
    QList<int> indices;
    for (const Envoi& envoi : envois)
        indices.append(envoi.destinataire->indiceAuto);
    if (journal.Ouvert() && !journal.Annoncer(indices))
        return false;
    MarquerTour(envois, lot);
    return true;
}

void EnvoiCampagne::MarquerTour(const QList<Envoi>& envois, Lot& lot)
{
    for (const Envoi& envoi : envois)
        lot.remises.append({envoi.destinataire->indiceAuto, envoi.destinataire->email});
}

QByteArray EnvoiCampagne::LignesVivantes(const QList<Envoi>& prets, const Lot& lot)
{
    // Between rounds only two are not fully in the database: the one just sent, whose outcomes are
    // in the lot, and the one whose marks were just committed. Rows a crash could leave in
    // hand-over beyond them end the campaign at once.
    QByteArray lignes("M");
    for (const Envoi& envoi : prets)
        lignes += ' ' + QByteArray::number(envoi.destinataire->indiceAuto);
    lignes += '\n';
    for (const Issue& issue : lot.issues)
        lignes += "O " + QByteArray::number(issue.indiceAuto) + ' ' + QByteArray::number(issue.statut) + '\n';
    for (const int indice : lot.remisesASupprimer)
        lignes += "N " + QByteArray::number(indice) + '\n';
    return lignes;
}

QList<EnvoiCampagne::Envoi> EnvoiCampagne::RetenirMarques(QList<Envoi> envois, const Lot& lot)
{
    // Recipients an earlier run reached keep their rows and are not sent again.
    QSet<int> marques;
    for (const auto& remise : lot.remises)
        marques.insert(remise.first);
    for (Envoi& envoi : envois)
        envoi.marque = marques.contains(envoi.destinataire->indiceAuto);
    return envois;
}

EnvoiCampagne::IssuesTour EnvoiCampagne::ClasserTour(int indiceSuivi, const QList<Envoi>& envois, Lot& lot,
                                                     int& mailsDansSession)
{
    IssuesTour issues;
    int premiereRetiree = 0;
    for (const Envoi& envoi : envois) {
        const DestinataireLu& destinataire = *envoi.destinataire;
        if (!envoi.tente) {
            // Its turn never came: it keeps its mark and goes with the next round (or the mark
            // goes if the campaign stops there); the resume point stays before it meanwhile.
            issues.nonTentes.append(envoi);
            issues.nonTentes.last().prepare = false;
            if (premiereRetiree == 0 || destinataire.indiceAuto < premiereRetiree)
                premiereRetiree = destinataire.indiceAuto;
            continue;
        }
        Increments increments;
        if (!envoi.construit) {
            increments.erreurs = 1;
            lot.issues.append({destinataire.indiceAuto, destinataire.email, StatutDetailErreur, increments});
            Journaliser(QStringLiteral("Campaign %1: %2: %3")
                            .arg(indiceSuivi)
                            .arg(destinataire.email, envoi.erreurMail));
            continue;
        }
        const EnvoyeurSmtp::Resultat& resultat = envoi.refus ? *envoi.refus : envoi.resultat;
        ClassementEnvoi classement = ClasserResultatEnvoi(resultat);
        if (classement.issue == IssueEnvoi::ConnexionFermee) {
            if (Reprendre(envoi, resultat, issues)) {
                // Its mark stays and the resume point stays before it.
                if (premiereRetiree == 0 || destinataire.indiceAuto < premiereRetiree)
                    premiereRetiree = destinataire.indiceAuto;
                continue;
            }
            classement.issue = IssueEnvoi::PanneServeur;
        }
        switch (classement.issue) {
        case IssueEnvoi::Envoye:
            increments.envoyes = 1;
            lot.issues.append({destinataire.indiceAuto, destinataire.email, StatutDetailOk, increments});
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
                if (premiereRetiree == 0 || destinataire.indiceAuto < premiereRetiree)
                    premiereRetiree = destinataire.indiceAuto;
            }
            if (!issues.panne) {
                QString raison =
                    QStringLiteral("the SMTP server %1 failed: %2").arg(m_poste.smtp, resultat.erreur);
                if (envoi.echecsConnexion > 0)
                    raison += QStringLiteral(" It stayed unreachable after %1 attempts over %2 s.")
                                  .arg(envoi.echecsConnexion + 1)
                                  .arg(QString::number(
                                      (Horloge::Courante().MaintenantMs() - envoi.premierEchecMs) / 1000.0,
                                      'f', 1));
                issues.panne = std::make_pair(
                    resultat.codeSmtp > 0 && !resultat.connexionPerdue ? resultat.codeSmtp : -1, raison);
            }
            break;
        case IssueEnvoi::ConnexionFermee: // taken above
            break;
        case IssueEnvoi::Interrompu:
            // The mark stays: the next run reports it and does not send it again.
            issues.interrompu = true;
            break;
        }
        if (classement.issue == IssueEnvoi::Envoye || classement.issue == IssueEnvoi::Refuse) {
            mailsDansSession = resultat.nouvelleConnexion ? 1 : mailsDansSession + 1;
            ++issues.remis;
        }
    }
    for (const Issue& issue : std::as_const(lot.issues))
        lot.indiceIssues = qMax(lot.indiceIssues, issue.indiceAuto);
    // A recipient whose mark was removed is sent on resume: the resume point stays before it
    // (those after it that got an outcome keep their rows and are not sent again).
    if (premiereRetiree > 0)
        lot.indiceIssues = qMin(lot.indiceIssues, premiereRetiree - 1);
    return issues;
}

std::unique_ptr<GroupeConnexionsSmtp> EnvoiCampagne::NouveauGroupe() const
{
    EnvoyeurSmtp::Parametres parametres = parametresSmtp(m_poste);
    const int nombre = NombreConnexions(m_poste);
    // Nothing to wait between sessions: each connection ends its own after Nb Email By Session.
    if (nombre > 1)
        parametres.mailsParSession = m_poste.mailsParSession;
    return std::make_unique<GroupeConnexionsSmtp>(nombre, parametres, m_liens.interruption);
}

EnvoiCampagne::Increments EnvoiCampagne::IncrementsExclusion(ExclusionsDestinataires::Motif motif)
{
    Increments increments;
    switch (motif) {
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
    return increments;
}

void EnvoiCampagne::CompterExclu(const Increments& increments, int indiceAuto, Lot& exclus)
{
    exclus.exclus.invalides += increments.invalides;
    exclus.exclus.listeRouge += increments.listeRouge;
    exclus.exclus.exclus += increments.exclus;
    exclus.indiceExclus = indiceAuto;
}

void EnvoiCampagne::VerserExclus(Lot& exclusEnAttente, Lot& lot)
{
    lot.exclus.invalides += exclusEnAttente.exclus.invalides;
    lot.exclus.listeRouge += exclusEnAttente.exclus.listeRouge;
    lot.exclus.exclus += exclusEnAttente.exclus.exclus;
    lot.indiceExclus = qMax(lot.indiceExclus, exclusEnAttente.indiceExclus);
    exclusEnAttente = Lot();
}

EnvoiCampagne::Fin EnvoiCampagne::FinSelonStatut(int indiceSuivi, int statut)
{
    if (statut == StatutCampagneEnPause) {
        // The last counters of the run, which the throttle may have kept back.
        if (m_compteursASignaler)
            SignalerCompteurs(true);
        Journaliser(QStringLiteral("Campaign %1 paused.").arg(indiceSuivi));
        return Fin::EnPause;
    }
    if (statut == StatutCampagneAnnulee) {
        PosterAvis(m_sgbd, m_poste.idNumber, AvisHistorique);
        PosterAvis(m_sgbd, m_poste.idNumber, AvisFileEnvoi);
        Journaliser(QStringLiteral("Campaign %1 cancelled.").arg(indiceSuivi));
        return Fin::Annulee;
    }
    return Fin::Abandon;
}

QList<EnvoiCampagne::Envoi> EnvoiCampagne::PreparerTour(int indiceSuivi, const ModeleMail& modele,
                                                        QList<Envoi> envois, GroupeConnexionsSmtp& groupe,
                                                        Lot& lot)
{
    // The other mails of a connection are prepared once the one before is answered.
    QList<GroupeConnexionsSmtp::Tache> preparations;
    for (qsizetype i = 0; i < qMin<qsizetype>(envois.size(), groupe.Nombre()); ++i)
        preparations.append([&modele, envoi = &envois[i]](EnvoyeurSmtp& envoyeur) {
            PreparerEnvoi(modele, *envoi, envoyeur);
        });
    groupe.Lancer(preparations);
    try {
        EcrireLot(indiceSuivi, lot);
    } catch (...) {
        // The tasks use this round's mails.
        groupe.Attendre();
        throw;
    }
    groupe.Attendre();
    const QList<Envoi> prets = RetenirMarques(envois, lot);
    lot = Lot();
    return prets;
}

bool EnvoiCampagne::LivrerTour(int indiceSuivi, const ModeleMail& modele, QList<Envoi>& prets,
                               QList<Envoi>& suivants, GroupeConnexionsSmtp& groupe, JournalRemises& journal,
                               Lot& lot, bool baseDouteuse, const std::function<void()>& pendantLaLivraison)
{
    // Every round announced in the journal says there when its content leaves.
    JournalRemises* journalTour = journal.Ouvert() ? &journal : nullptr;
    std::atomic_bool echecBase = false;
    const std::atomic_bool* arret = m_liens.arret;
    const int socketBase = m_sgbd.DescripteurServeur();
    // A lost database server stops the round after the mails under way, whichever thread sees it
    // first.
    const QList<GroupeConnexionsSmtp::Tache> taches = TachesDuTour(
        modele, prets, suivants, groupe.Nombre(), journalTour,
        [&echecBase, arret, socketBase] {
            if (!echecBase.load() && ServeurParti(socketBase))
                echecBase = true;
            return echecBase.load() || (arret && arret->load());
        },
        Bail());
    // After the database seemed to go, nothing leaves before it answers again.
    if (baseDouteuse)
        EcrireLot(indiceSuivi, lot);
    groupe.Lancer(taches);
    try {
        if (!baseDouteuse)
            EcrireLot(indiceSuivi, lot);
        pendantLaLivraison();
    } catch (...) {
        // The mails not yet begun stay; the journal tells the next run which ones left.
        echecBase = true;
        groupe.Attendre();
        throw;
    }
    // A database lost meanwhile stops the round after the mails under way, as a failed commit
    // would.
    groupe.AttendreEnSurveillant(socketBase, echecBase);
    return echecBase.load();
}

std::optional<EnvoiCampagne::Fin> EnvoiCampagne::ControlerAvantTour(int indiceSuivi,
                                                                    const GroupeConnexionsSmtp& groupe,
                                                                    QElapsedTimer& depuisControle,
                                                                    const std::function<void()>& solder)
{
    // Before every round: a client that lost the workstation begins nothing more and writes
    // nothing (the marks it holds are the new holder's to settle).
    if (!ReservationTenue())
        return Fin::Abandon;
    if (Arreter()) {
        solder();
        return Fin::Arret;
    }
    // Before each mail on one connection; on several, before the round at least every 20 ms.
    const bool controle = groupe.Nombre() == 1 || !depuisControle.isValid() || depuisControle.elapsed() >= 20;
    if (controle && m_liens.traiterDemandes)
        m_liens.traiterDemandes();
    if (Arreter()) {
        solder();
        return Fin::Arret;
    }
    if (!controle)
        return std::nullopt;
    depuisControle.start();
    const std::optional<int> statut = LireStatutCampagne(m_sgbd, indiceSuivi);
    if (!statut)
        return Fin::Abandon;
    if (*statut != StatutCampagneEnCours) {
        solder();
        return FinSelonStatut(indiceSuivi, *statut);
    }
    return std::nullopt;
}

bool EnvoiCampagne::ChangerDeSessionSiPleine(int indiceSuivi, GroupeConnexionsSmtp& groupe,
                                             int& mailsDansSession, QElapsedTimer& depuisControle,
                                             const std::function<void()>& ecrire)
{
    if (groupe.Nombre() != 1 || m_poste.mailsParSession <= 0 || mailsDansSession < m_poste.mailsParSession)
        return true;
    groupe.FermerSessions();
    mailsDansSession = 0;
    if (m_poste.attenteSessionS <= 0)
        return true;
    ecrire();
    const int apres = AttendreEntreSessions(indiceSuivi, m_poste.attenteSessionS);
    if (Arreter())
        return false;
    if (apres != StatutCampagneEnCours) {
        // The checks at the top of the round say what happened.
        depuisControle.invalidate();
        return false;
    }
    return true;
}

// One pass over the campaign's recipients, from the resume point to the end or an early stop.
struct EnvoiCampagne::Passe
{
    Passe(SGBD& sgbd, int indiceSuivi, int depuis, const QString& table, const QString& filtre,
          const ModeleMail& modele, Lot& lot, const QString& cheminJournal, QSet<int> passes)
        : indiceSuivi(indiceSuivi), modele(modele), lot(lot), journal(cheminJournal),
          file(sgbd, table, filtre, depuis, std::move(passes))
    {
    }

    const int indiceSuivi;
    const ModeleMail& modele;
    Lot& lot; // outcomes known and not yet recorded, with the next marks
    std::unique_ptr<GroupeConnexionsSmtp> groupe;
    // With several connections the next round's marks are committed while the current one is sent;
    // the journal keeps a crash down to one uncertain recipient per connection all the same.
    JournalRemises journal;
    bool anticipation = false;
    int mailsDansSession = 0;
    QElapsedTimer depuisControle;
    // The round whose marks are committed and whose transactions are open, to deliver next.
    QList<Envoi> prets;
    bool baseDouteuse = false;
    int indiceMaxIssues = 0; // the last recipient whose outcome is known
    // Recipients left out after the round being sent: counted once its outcomes are, so that the
    // resume point never passes a recipient in flight.
    Lot exclusEnAttente;
    FileDestinataires file;
};

void EnvoiCampagne::EcrireEtVider(Passe& passe)
{
    EcrireLot(passe.indiceSuivi, passe.lot);
    passe.lot = Lot();
}

void EnvoiCampagne::AttendreAvantReprise(Passe& passe, const IssuesTour& issues)
{
    // A server that closes a connection after a few mails lets the next one through at once: no wait.
    if (issues.aReprendre.isEmpty() || (issues.echecsMax < 2 && (issues.remis > 0 || !issues.connexionNeuve)))
        return;
    const qint64 attenteMs = qint64(m_liens.premiereAttenteReconnexionMs) << qMin(issues.echecsMax - 1, 16);
    Journaliser(QStringLiteral("Campaign %1: %2 Trying again in %3 s.")
                    .arg(passe.indiceSuivi)
                    .arg(issues.fermeture, QString::number(attenteMs / 1000.0, 'f', 1)));
    EcrireEtVider(passe);
    AttendrePendant(passe.indiceSuivi, attenteMs);
    // The checks at the top of the round say whether a command or a quit came meanwhile.
    passe.depuisControle.invalidate();
}

void EnvoiCampagne::Solder(Passe& passe)
{
    // A round dropped before its content left: its marks go with the transaction.
    for (const Envoi& envoi : std::as_const(passe.prets))
        if (envoi.marque)
            passe.lot.remisesASupprimer.append(envoi.destinataire->indiceAuto);
    passe.prets.clear();
    EcrireEtVider(passe);
}

bool EnvoiCampagne::ChoisirTour(Passe& passe, QList<Envoi>& envois, Lot& exclus)
{
    const int capacite = passe.groupe->Nombre() * (passe.anticipation ? MailsParConnexionEtTour : 1);
    while (envois.size() < capacite) {
        const DestinataireLu* destinataire = passe.file.Suivant();
        if (!destinataire)
            break;
        const Increments increments =
            IncrementsExclusion(m_exclusions.Classer(destinataire->email, destinataire->domaine));
        if (increments.exclus) {
            if (!envois.isEmpty())
                break;
            CompterExclu(increments, destinataire->indiceAuto, exclus);
            passe.file.Avancer();
            continue;
        }
        if (!ChangerDeSessionSiPleine(passe.indiceSuivi, *passe.groupe, passe.mailsDansSession,
                                      passe.depuisControle, [&] { EcrireEtVider(passe); }))
            return false;
        Envoi envoi;
        envoi.destinataire = destinataire;
        envois.append(envoi);
        passe.file.Avancer();
    }
    return true;
}

void EnvoiCampagne::RenouvelerConnexions(Passe& passe)
{
    // The prepared round keeps its marks and is opened again on the new connections.
    for (Envoi& envoi : passe.prets)
        envoi.prepare = false;
    passe.groupe = NouveauGroupe();
    passe.anticipation = passe.groupe->Nombre() > 1 && passe.journal.Ouvert();
    m_parametresModifies = false;
    passe.mailsDansSession = 0;
}

EnvoiCampagne::EtapeTour EnvoiCampagne::PreparerPremierTour(Passe& passe)
{
    // Its marks are committed with the last outcomes while its connections build the mails and
    // open the transactions, which delivers nothing.
    VerserExclus(passe.exclusEnAttente, passe.lot);
    QList<Envoi> envois;
    if (!ChoisirTour(passe, envois, passe.lot))
        return Arreter() ? EtapeTour::Arret : EtapeTour::Recommencer;
    if (envois.isEmpty())
        return EtapeTour::Recommencer;
    if (!AnnoncerTour(passe.journal, envois, passe.lot)) {
        // Nothing in flight: the round goes without the journal's word (a crash reports it).
        passe.anticipation = false;
        MarquerTour(envois, passe.lot);
    }
    passe.prets = PreparerTour(passe.indiceSuivi, passe.modele, std::move(envois), *passe.groupe, passe.lot);
    return EtapeTour::Suite;
}

QList<EnvoiCampagne::Envoi> EnvoiCampagne::ChoisirSuivants(Passe& passe, Lot& exclusSuivants)
{
    QList<Envoi> suivants;
    // Mails carried over from a round whose connections closed already make a round: no more are
    // marked while the server may be unreachable.
    if (passe.prets.size() > passe.groupe->Nombre() * MailsParConnexionEtTour)
        return suivants;
    const FileDestinataires::Point depart = passe.file.Position();
    if (passe.anticipation && !ChoisirTour(passe, suivants, exclusSuivants))
        suivants.clear(); // (only with one connection, never anticipated)
    if (!suivants.isEmpty() && !AnnoncerTour(passe.journal, suivants, passe.lot)) {
        // Without the journal nothing may be committed ahead: the round is chosen again.
        passe.file.Revenir(depart);
        suivants.clear();
        exclusSuivants = Lot();
        passe.anticipation = false;
    }
    return suivants;
}

std::optional<EnvoiCampagne::Fin>
EnvoiCampagne::ConclureTour(Passe& passe, QList<Envoi> suivants, const Lot& exclusSuivants,
                            const std::function<Fin(int, const QString&)>& mettreEnPause)
{
    suivants = RetenirMarques(suivants, passe.lot);
    passe.lot = passe.exclusEnAttente;
    passe.exclusEnAttente = exclusSuivants;

    passe.prets.removeIf([](const Envoi& envoi) { return !envoi.marque; });
    const IssuesTour issues = ClasserTour(passe.indiceSuivi, passe.prets, passe.lot, passe.mailsDansSession);
    for (const Issue& issue : std::as_const(passe.lot.issues))
        passe.indiceMaxIssues = qMax(passe.indiceMaxIssues, issue.indiceAuto);
    // Mails carried over go first, each at the head of a connection (a fresh one where the server
    // closed the last), those tried already before the others: a server that closes after a few
    // mails takes them before it closes again.
    passe.prets = issues.aReprendre + issues.nonTentes;
    const qsizetype decalage = passe.prets.size();
    passe.prets += suivants;
    // Mail i of the next round was opened on connection i, as its first. Behind mails carried over
    // it is no longer: moved to another connection, or behind them on its own, whose preparing
    // drops its transaction; it is opened again in its turn.
    if (decalage != 0)
        for (qsizetype i = decalage; i < passe.prets.size(); ++i)
            passe.prets[i].prepare = false;
    QList<const DestinataireLu*> enCours;
    for (const Envoi& envoi : std::as_const(passe.prets))
        enCours.append(envoi.destinataire);
    passe.file.Liberer(enCours);
    if (issues.interrompu || (issues.panne && Arreter())) {
        Solder(passe);
        return Fin::Arret;
    }
    if (issues.panne) {
        Solder(passe);
        return mettreEnPause(issues.panne->first, issues.panne->second);
    }
    AttendreAvantReprise(passe, issues);
    // Renamed over the file only while the claim holds: a new holder may have started its own.
    const std::function<bool()> bail = Bail();
    if (passe.journal.Ouvert() && passe.journal.Taille() > TailleJournalAvantReprise && (!bail || bail()))
        passe.journal.Recommencer(LignesVivantes(passe.prets, passe.lot));
    return std::nullopt;
}

EnvoiCampagne::Fin
EnvoiCampagne::EnvoyerDestinataires(int indiceSuivi, int depuis, const QString& table, const QString& filtre,
                                    const ModeleMail& modele, Lot& lot,
                                    const std::function<Fin(int, const QString&)>& mettreEnPause)
{
    Passe passe(m_sgbd, indiceSuivi, depuis, table, filtre, modele, lot, CheminJournal(indiceSuivi),
                DejaAtteints(indiceSuivi, depuis));
    passe.groupe = NouveauGroupe();
    m_parametresModifies = false;
    // Also on one connection: after a crash it tells a mail whose end never left, which goes again.
    const bool journalOuvert = passe.journal.Commencer();
    passe.anticipation = passe.groupe->Nombre() > 1 && journalOuvert;
    const auto solder = [&] { Solder(passe); };
    // While a round goes out, the page after the one being chosen from is read if the next round
    // could reach its end.
    const auto lireDAvance = [&] {
        passe.file.LireDAvance(2 * passe.groupe->Nombre() * MailsParConnexionEtTour);
    };

    while (passe.file.Suivant() || !passe.prets.isEmpty()) {
        if (const std::optional<Fin> fin =
                ControlerAvantTour(indiceSuivi, *passe.groupe, passe.depuisControle, solder))
            return *fin;
        if (m_parametresModifies)
            RenouvelerConnexions(passe);
        if (passe.prets.isEmpty()) {
            const EtapeTour etape = PreparerPremierTour(passe);
            if (etape == EtapeTour::Arret)
                return Fin::Arret;
            if (etape == EtapeTour::Recommencer)
                continue;
        }
        // The prepared round goes out; meanwhile the next one is chosen, its marks committed with
        // the last round's outcomes, and its connections build and prepare it.
        Lot exclusSuivants;
        QList<Envoi> suivants = ChoisirSuivants(passe, exclusSuivants);
        passe.baseDouteuse = LivrerTour(indiceSuivi, modele, passe.prets, suivants, *passe.groupe,
                                        passe.journal, passe.lot, passe.baseDouteuse, lireDAvance);
        if (const std::optional<Fin> fin =
                ConclureTour(passe, std::move(suivants), exclusSuivants, mettreEnPause))
            return *fin;
    }
    VerserExclus(passe.exclusEnAttente, passe.lot);
    // Nothing is in flight any more: the resume point reaches the last recipient done, which a
    // mail carried over to a later round may have kept it behind.
    passe.lot.indiceIssues = qMax(passe.lot.indiceIssues, passe.indiceMaxIssues);
    EcrireEtVider(passe);
    passe.journal.Supprimer();
    // Files that displaced clients left here say nothing about the campaign any more.
    SupprimerJournaux(indiceSuivi);
    return Fin::Terminee;
}

bool EnvoiCampagne::Demarrer(int indiceSuivi, CampagneClient& campagne)
{
    if (!LireCampagne(m_sgbd, indiceSuivi, campagne))
        return false;
    TablesMessage(m_sgbd, m_compteurs).SynchroniserTableDetStat(indiceSuivi);
    if (campagne.statut != StatutCampagneEnCours &&
        !ChangerStatutCampagne(m_sgbd, m_poste.idNumber, indiceSuivi,
                               {StatutCampagnePrete, StatutCampagneEnAttente}, StatutCampagneEnCours))
        return false;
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
    return true;
}

QString EnvoiCampagne::FiltreDestinataires(const CampagneClient& campagne)
{
    QString filtre;
    if (!campagne.test)
        filtre = FiltreSQL(m_sgbd).ConstruireFiltreSQL(m_sgbd.Connexion(), false, campagne.indiceMessage);
    if (filtre.size() > 1)
        return QStringLiteral(" and (") + filtre + QLatin1Char(')');
    return QString();
}

EnvoiCampagne::Fin EnvoiCampagne::Terminer(int indiceSuivi)
{
    if (!ReservationTenue())
        return Fin::Abandon;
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

EnvoiCampagne::Fin EnvoiCampagne::Envoyer(int indiceSuivi)
{
    CampagneClient campagne;
    if (!Demarrer(indiceSuivi, campagne))
        return Fin::Abandon;

    auto mettreEnPause = [&](int codeErreur, const QString& raison) {
        if (!ReservationTenue())
            return Fin::Abandon;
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
    const QString filtre = FiltreDestinataires(campagne);

    // Outcomes known and not yet recorded: they go with the next round's marks, or alone before
    // any return.
    Lot lot;
    try {
        const Fin fin = EnvoyerDestinataires(indiceSuivi, campagne.indiceEmailEnvoye, table, filtre, modele,
                                             lot, mettreEnPause);
        OublierJournalSiDeplace(indiceSuivi);
        if (fin != Fin::Terminee)
            return fin;
    } catch (const ErreurBaseDeDonnees&) {
        OublierJournalSiDeplace(indiceSuivi);
        if (!m_reservationPerdue && !m_lotEnAttente && !lot.vide()) {
            lot.remises.clear();
            m_lotEnAttente = std::make_unique<Lot>(lot);
            m_suiviEnAttente = indiceSuivi;
        }
        throw;
    }

    return Terminer(indiceSuivi);
}
