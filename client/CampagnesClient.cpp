/*
 * Carries the campaigns of one installation through their Status values in Ent_Suivis. The sending
 * loop calls ReserverCampagnes to take queued rows, PreparerCampagnes to make them ready, then
 * ProchaineCampagne to choose one; pause, resume and cancel come in from the side through
 * AppliquerCommandeCampagne. Nothing is kept in memory between calls: the row is the whole state,
 * and the number of rows an update changed tells whether the move took place.
 */
#include "client/CampagnesClient.h"

#include "database/ContratClientEnvoi.h"
#include "database/Requete.h"
#include "database/SGBD.h"
#include "database/TablesMessage.h"

#include <QStringList>

namespace {

// Builds the inside of an SQL in (...) list, so {0, 3} becomes "0,3". Callers pass at least one
// status.
QString listeStatuts(std::initializer_list<int> statuts)
{
    QStringList textes;
    for (int statut : statuts)
        textes.append(QString::number(statut));
    return textes.join(QLatin1Char(','));
}

} // namespace

QList<int> ReserverCampagnes(SGBD& sgbd, int idNumber)
{
    // The numbers are collected first, and the inner block ends the query before the updates below
    // touch the same table.
    QList<int> candidates;
    {
        const RequeteLiberee requete = sgbd.OuvrirRequeteFormat(
            QStringLiteral("select [Indice Suivi] from Ent_Suivis where Status=%d and [%s]=%d order by "
                           "[Date Heure], [Indice Suivi]"),
            static_cast<int>(StatutCampagneAttenteTransfert), QString(ColonneSuiviInstallation), idNumber);
        for (; !requete->Eof(); requete->Suivant())
            candidates.append(requete->Valeur(0).toInt());
    }
    QList<int> prises;
    for (int indiceSuivi : candidates) {
        // The where clause repeats the Status and installation of the select, because the row may
        // have changed since it was read. A count of 0 means it did, and the number is left out of
        // the result.
        const int lignes = sgbd.ExecuterRequeteFormat(
            QStringLiteral(
                "update Ent_Suivis set Status=%d where [Indice Suivi]=%d and Status=%d and [%s]=%d"),
            static_cast<int>(StatutCampagneTransfert), indiceSuivi,
            static_cast<int>(StatutCampagneAttenteTransfert), QString(ColonneSuiviInstallation), idNumber);
        if (lignes == 1)
            prises.append(indiceSuivi);
    }
    return prises;
}

// Looks rows up by Status rather than taking the list from ReserverCampagnes, so a campaign whose
// preparation failed or was cut short by a restart is picked up on the next call.
QList<int> PreparerCampagnes(SGBD& sgbd, CompteursIdentifiants& compteurs, int idNumber)
{
    QList<int> aPreparer;
    {
        const RequeteLiberee requete = sgbd.OuvrirRequeteFormat(
            QStringLiteral("select [Indice Suivi] from Ent_Suivis where Status=%d and IdSuiviASP=%d"),
            static_cast<int>(StatutCampagneTransfert), idNumber);
        for (; !requete->Eof(); requete->Suivant())
            aPreparer.append(requete->Valeur(0).toInt());
    }
    TablesMessage tables(sgbd, compteurs);
    QList<int> prepares;
    for (int indiceSuivi : aPreparer) {
        // The detail table comes before the move to Ready, since ProchaineCampagne may choose the
        // row as soon as it is Ready. If this throws, the row keeps its Status and the next call
        // tries again.
        tables.SynchroniserTableDetStat(indiceSuivi);
        if (ChangerStatutCampagne(sgbd, idNumber, indiceSuivi, {StatutCampagneTransfert},
                                  StatutCampagnePrete))
            prepares.append(indiceSuivi);
    }
    return prepares;
}

bool LireCampagne(SGBD& sgbd, int indiceSuivi, CampagneClient& campagne)
{
    const RequeteLiberee ligne = sgbd.OuvrirRequeteFormat(
        QStringLiteral("select * from Ent_Suivis where [Indice Suivi]=%d"), indiceSuivi);
    if (ligne->Eof())
        return false;
    campagne.indiceSuivi = indiceSuivi;
    campagne.indiceMessage = ligne->Valeur(QStringLiteral("Indice Message")).toInt();
    campagne.indiceDossier = ligne->Valeur(QStringLiteral("Indice Dossier")).toInt();
    campagne.statut = ligne->Valeur(QStringLiteral("Status")).toInt();
    campagne.test = sgbd.LireBooleen(ligne->Valeur(QStringLiteral("Test")));
    campagne.viaServiceHeberge = sgbd.LireBooleen(ligne->Valeur(QStringLiteral("SendViaASP")));
    campagne.indiceEmailEnvoye = ligne->Valeur(ColonneSuiviIndiceEmailEnvoye).toInt();
    campagne.nbDestinataires = ligne->Valeur(QStringLiteral("Nb Destinataires")).toInt();
    campagne.dateHeure = ligne->Valeur(QStringLiteral("Date Heure")).toDateTime();
    return true;
}

// The optional keeps a missing row apart from Status 0, which is a real value (Ready).
std::optional<int> LireStatutCampagne(SGBD& sgbd, int indiceSuivi)
{
    int statut = 0;
    if (!sgbd.LireEntierFormat(
            statut, QStringLiteral("select Status from Ent_Suivis where [Indice Suivi]=%d"), indiceSuivi))
        return std::nullopt;
    return statut;
}

std::optional<int> ProchaineCampagne(SGBD& sgbd, int idNumber, const QDateTime& maintenant)
{
    int indiceSuivi = 0;
    if (sgbd.LireEntierFormat(
            indiceSuivi,
            QStringLiteral("select [Indice Suivi] from Ent_Suivis where Status=%d and IdSuiviASP=%d order by "
                           "[Indice Suivi]"),
            static_cast<int>(StatutCampagneEnCours), idNumber))
        return indiceSuivi;
    // A null date counts as due. At 10:00, with Ready rows planned for 09:00, 09:30 and 11:00, the
    // 09:00 one is chosen and the 11:00 one stays out until its time; equal dates go by number.
    if (sgbd.LireEntierFormat(
            indiceSuivi,
            QStringLiteral(
                "select [Indice Suivi] from Ent_Suivis where Status in (%d,%d) and IdSuiviASP=%d and "
                "([Date Heure] is null or [Date Heure]<=%s) order by [Date Heure], [Indice Suivi]"),
            static_cast<int>(StatutCampagnePrete), static_cast<int>(StatutCampagneEnAttente), idNumber,
            sgbd.FormaterDateHeureSQL(maintenant)))
        return indiceSuivi;
    return std::nullopt;
}

bool ChangerStatutCampagne(SGBD& sgbd, int idNumber, int indiceSuivi, std::initializer_list<int> depuis,
                           int vers)
{
    return sgbd.ExecuterRequeteFormat(
               QStringLiteral("update Ent_Suivis set Status=%d where [Indice Suivi]=%d and "
                              "IdSuiviASP=%d and Status in (%s)"),
               vers, indiceSuivi, idNumber, listeStatuts(depuis)) > 0;
}

bool AppliquerCommandeCampagne(SGBD& sgbd, int idNumber, int indiceSuivi, int commande)
{
    switch (commande) {
    case CommandePause:
        return ChangerStatutCampagne(
            sgbd, idNumber, indiceSuivi,
            {StatutCampagneTransfert, StatutCampagnePrete, StatutCampagneEnCours, StatutCampagneEnAttente},
            StatutCampagneEnPause);
    // Resuming leads to Waiting, not Running, so ProchaineCampagne weighs the campaign by its date
    // again.
    case CommandeReprendre:
        // The error code of a pause for a server fault goes with the pause.
        return sgbd.ExecuterRequeteFormat(
                   QStringLiteral(
                       "update Ent_Suivis set Status=%d, [Code Erreur]=NULL where [Indice Suivi]=%d "
                       "and IdSuiviASP=%d and Status=%d"),
                   static_cast<int>(StatutCampagneEnAttente), indiceSuivi, idNumber,
                   static_cast<int>(StatutCampagneEnPause)) > 0;
    // A paused campaign can be cancelled too. A row still queued is not in the list, so the caller
    // reserves rows before applying a command.
    case CommandeAnnuler:
        return ChangerStatutCampagne(sgbd, idNumber, indiceSuivi,
                                     {StatutCampagneTransfert, StatutCampagnePrete, StatutCampagneEnCours,
                                      StatutCampagneEnAttente, StatutCampagneEnPause},
                                     StatutCampagneAnnulee);
    default:
        return false;
    }
}
