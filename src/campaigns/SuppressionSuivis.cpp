/*
 * Deletes campaigns with everything that hangs from them, one at a time or all those of a period.
 * Both paths work towards the root: detail and link rows, then the message's recipient table if
 * nothing else needs it, and last the Ent_Suivis row through which the rest is found. The single
 * path runs its statements directly on the database, while the period path sends most of its own
 * through Executer, which picks the task or the database.
 */
#include "campaigns/SuppressionSuivis.h"

#include "database/ContratClientEnvoi.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"

#include <QList>

SuppressionSuivis::SuppressionSuivis(SGBD& sgbd) : m_sgbd(sgbd) {}

void SuppressionSuivis::Annoncer(const QString& table)
{
    if (avantSuppression)
        avantSuppression(table);
}

void SuppressionSuivis::SupprimerDetail(int indiceSuivi)
{
    const QString detStat = TdmProg::ObtenirNomTableDetStat(indiceSuivi);
    // The presence of the campaign's own table decides where its details are: when it exists it is
    // dropped and Det_Suivis is not touched.
    if (m_sgbd.VerifierExistenceTable(detStat)) {
        Annoncer(detStat);
        m_sgbd.ExecuterRequeteFormat(QStringLiteral("drop table %s"), detStat);
    } else {
        Annoncer(QStringLiteral("Det_Suivis"));
        m_sgbd.ExecuterRequeteFormat(QStringLiteral("delete  from Det_Suivis where [Indice Suivi] = %d"),
                                     indiceSuivi);
    }
    Annoncer(QStringLiteral("EntSuivisLiens"));
    m_sgbd.ExecuterRequeteFormat(QStringLiteral("delete  from EntSuivisLiens where [Indice Suivi] = %d"),
                                 indiceSuivi);
    Annoncer(QStringLiteral("DetSuivisLiens"));
    m_sgbd.ExecuterRequeteFormat(QStringLiteral("delete  from DetSuivisLiens where [Indice Suivi] = %d"),
                                 indiceSuivi);
}

// The drop needs two conditions: no campaign outside `partantes` names the message, and no
// undeleted Messages row carries its number. With message 7 named by campaigns 3 and 5, {3} keeps
// the table, while {3, 5} leaves the decision to the second condition. The query does not filter
// on `test`, so a campaign of either kind keeps the table.
void SuppressionSuivis::SupprimerTableDestinatairesOrpheline(int indiceMessage, bool test,
                                                             const QList<int>& partantes)
{
    {
        RequeteLiberee campagnes(m_sgbd.OuvrirRequeteFormat(
            QStringLiteral("select [Indice Suivi] from Ent_Suivis where [Indice Message] = %d"),
            indiceMessage));
        for (; !campagnes->Eof(); campagnes->Suivant())
            if (!partantes.contains(campagnes->Valeur(0).toInt()))
                return;
    }
    // A message marked deleted and one with no row at all both count 0 and go on to the drop.
    if (m_sgbd.CompterEnregistrements(QStringLiteral("Messages"),
                                      QStringLiteral("[Indice Message] = %1 and Deleted = %2")
                                          .arg(indiceMessage)
                                          .arg(m_sgbd.FormaterBooleenSQL(false))) > 0)
        return;
    const QString table = TdmProg::ObtenirNomTableDestinataires(indiceMessage, test);
    // Two campaigns leaving together may share a message: the first drops the table and the second
    // finds it gone.
    if (m_sgbd.VerifierExistenceTable(table)) {
        Annoncer(table);
        m_sgbd.ExecuterRequeteFormat(QStringLiteral("DROP TABLE %s"), table);
    }
}

void SuppressionSuivis::SupprimerCampagne(int indiceSuivi, int indiceMessage, bool test)
{
    SupprimerDetail(indiceSuivi);
    // The campaign's own row is still in Ent_Suivis here, so it is passed as leaving; otherwise it
    // would keep the table by itself.
    SupprimerTableDestinatairesOrpheline(indiceMessage, test, {indiceSuivi});
    Annoncer(QStringLiteral("Ent_Suivis"));
    m_sgbd.ExecuterRequeteFormat(QStringLiteral("delete  from Ent_Suivis where [Indice Suivi] = %d"),
                                 indiceSuivi);
}

QString SuppressionSuivis::ConditionPeriode(const QDate& debut, const QDate& fin, const QString& poste) const
{
    // The day after `fin` is excluded so that every hour of `fin` is included: 1 to 31 March gives
    // >= 1 March and < 1 April. The status test is >=, so any state numbered above
    // StatutCampagneTerminee is taken too.
    QString condition = QStringLiteral("[Date Heure] >= %1 AND [Date Heure] < %2 and Status>=%3")
                            .arg(m_sgbd.FormaterDateSQL(debut), m_sgbd.FormaterDateSQL(fin.addDays(1)))
                            .arg(int(StatutCampagneTerminee));
    if (!poste.isEmpty())
        condition += QStringLiteral(" and Poste =") + m_sgbd.FormaterTexteSQL(poste);
    return condition;
}

int SuppressionSuivis::Executer(const QString& sql, TacheInstructions::Contexte* tache)
{
    return tache ? tache->Executer(sql) : m_sgbd.ExecuterRequete(sql);
}

// Unlike SupprimerDetail, this leaves the campaign's own table in place, because a drop would end
// the MySQL transaction it may run in; SupprimerSurPeriode drops that table afterwards.
void SuppressionSuivis::SupprimerLignesDetail(int indiceSuivi, TacheInstructions::Contexte* tache)
{
    if (!m_sgbd.VerifierExistenceTable(TdmProg::ObtenirNomTableDetStat(indiceSuivi))) {
        Annoncer(QStringLiteral("Det_Suivis"));
        Executer(QStringLiteral("delete  from Det_Suivis where [Indice Suivi] = %1").arg(indiceSuivi), tache);
    }
    for (const char* liens : {"EntSuivisLiens", "DetSuivisLiens"}) {
        Annoncer(QLatin1String(liens));
        Executer(QStringLiteral("delete  from %1 where [Indice Suivi] = %2")
                     .arg(QLatin1String(liens))
                     .arg(indiceSuivi),
                 tache);
    }
}

int SuppressionSuivis::SupprimerSurPeriode(const QDate& debut, const QDate& fin, const QString& poste,
                                           TacheInstructions::Contexte* tache)
{
    const QString condition = ConditionPeriode(debut, fin, poste);
    struct Campagne
    {
        int indiceSuivi;
        int indiceMessage;
        bool test;
    };
    QList<Campagne> campagnes;
    {
        // The list is read whole and the query left before anything is deleted, as the loops below
        // go over the campaigns several times.
        RequeteLiberee lignes(
            m_sgbd.OuvrirRequete(QStringLiteral("select * FROM Ent_Suivis WHERE ") + condition));
        for (; !lignes->Eof(); lignes->Suivant())
            campagnes.append({lignes->Valeur(QStringLiteral("Indice Suivi")).toInt(),
                              lignes->Valeur(QStringLiteral("Indice Message")).toInt(),
                              m_sgbd.LireBooleen(lignes->Valeur(QStringLiteral("Test")))});
    }
    // Collected in full before the first recipient table is judged, so that two leaving campaigns
    // with the same message do not keep its table for each other.
    QList<int> partantes;
    for (const Campagne& campagne : campagnes)
        partantes.append(campagne.indiceSuivi);
    // The rows of the details and links, the long part, first: in a task on MySQL one transaction
    // of their own, which Cancel rolls back (the drops below would end it). A task on SQLite runs
    // the whole deletion as one transaction.
    const bool lotPropre = tache && m_sgbd.CodeSGBD() == SGBD::CodeMySQL;
    // One function for both cases, so that the same loop runs inside the task's batch or on its
    // own.
    const auto lignesDetail = [&] {
        for (const Campagne& campagne : campagnes)
            SupprimerLignesDetail(campagne.indiceSuivi, tache);
    };
    if (lotPropre)
        tache->Lot(lignesDetail);
    else
        lignesDetail();
    // Past the detail rows a MySQL task no longer stops: what is left is short, and each drop ends a
    // transaction of its own.
    TacheInstructions::Contexte* suite = lotPropre ? nullptr : tache;
    for (const Campagne& campagne : campagnes) {
        const QString detStat = TdmProg::ObtenirNomTableDetStat(campagne.indiceSuivi);
        // A run that follows an interrupted one may meet campaigns whose table is already dropped;
        // they are passed over here.
        if (m_sgbd.VerifierExistenceTable(detStat)) {
            Annoncer(detStat);
            Executer(QStringLiteral("drop table %1").arg(detStat), suite);
        }
    }
    for (const Campagne& campagne : campagnes)
        SupprimerTableDestinatairesOrpheline(campagne.indiceMessage, campagne.test, partantes);
    // Last: until here every campaign of the period is still listed, and a second run finishes.
    Annoncer(QStringLiteral("Ent_Suivis"));
    Executer(QStringLiteral("DELETE FROM Ent_Suivis WHERE ") + condition, suite);
    // This is the number of campaigns read at the start, not the row count of the last delete.
    return static_cast<int>(campagnes.size());
}
