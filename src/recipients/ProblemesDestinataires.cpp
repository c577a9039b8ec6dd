/*
 * Counts, lists and removes one workstation's rows of DestinatairesProb, and keeps them in step
 * with the message's recipient table. The two tables are tied by the recipient's [Indice Auto],
 * which a problem row holds as IdEmail. Counting is split into a statement builder and a reader of
 * its result, so that the same text serves here and on another connection. Deleting a recipient is
 * the one operation that writes to both tables, and it also re-examines the remaining copy of the
 * address.
 */
#include "recipients/ProblemesDestinataires.h"

#include "database/ErreurBaseDeDonnees.h"
#include "database/NomColonneSQL.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"

#include <initializer_list>
#include <iterator>
#include <utility>

namespace {
// A flag other than the duplicate one keeps the row in the grid.
bool AutreProbleme(SGBD& sgbd, const Requete& ligne)
{
    // Doublon is left out on purpose: SupprimerDestinataire asks this to learn whether a row still
    // has a reason to exist once its duplicate flag is cleared.
    for (const char* drapeau : {"Invalide", "Incomplet", "RedList", "HardBounce"})
        if (sgbd.LireBooleen(ligne.Valeur(QLatin1String(drapeau))))
            return true;
    return false;
}
} // namespace

// The table name is worked out once from the message number, so an object serves a single message
// and a single workstation for its whole life.
ProblemesDestinataires::ProblemesDestinataires(SGBD& sgbd, int indiceMessage, int indicePoste)
    : m_sgbd(sgbd), m_table(TdmProg::ObtenirNomTableDestinataires(indiceMessage)), m_indicePoste(indicePoste)
{
}

int ProblemesDestinataires::CompterProblemesPoste()
{
    return m_sgbd.CompterEnregistrements(QStringLiteral("DestinatairesProb"),
                                         QStringLiteral("IndicePoste=%1").arg(m_indicePoste));
}

ProblemesDestinataires::Decompte ProblemesDestinataires::CompterParGenre()
{
    QVariantList valeurs;
    RequeteLiberee ligne(m_sgbd.OuvrirRequete(RequeteDecompte()));
    // The row is passed on by position, not by name. With no row the list stays empty and
    // LireDecompte returns zeros.
    if (!ligne->Eof())
        for (int i = 0; i < ligne->NombreChamps(); ++i)
            valeurs << ligne->Valeur(i);
    return LireDecompte(valeurs);
}

QString ProblemesDestinataires::RequeteDecompte() const
{
    // The literal for true comes from the database object, as the way a boolean is written in SQL
    // depends on the engine.
    const QString vrai = m_sgbd.FormaterBooleenSQL(true);
    QStringList sommes{QStringLiteral("count(*)")};
    // The order of these flags, after the count(*), must match the order of the pointers in
    // LireDecompte; a flag moved or added here alone would put figures under the wrong kind. A row
    // flagged both Invalide and Doublon adds 1 to each sum but 1 to the total, so the five sums
    // can exceed it.
    for (const char* drapeau : {"Incomplet", "Invalide", "RedList", "HardBounce", "Doublon"})
        sommes
            << QStringLiteral("sum(case when [%1]=%2 then 1 else 0 end)").arg(QLatin1String(drapeau), vrai);
    return QStringLiteral("select %1 from DestinatairesProb where IndicePoste=%2")
        .arg(sommes.join(QLatin1Char(',')), QString::number(m_indicePoste));
}

ProblemesDestinataires::Decompte ProblemesDestinataires::LireDecompte(const QVariantList& ligne)
{
    Decompte d;
    // Slot i receives value i of the counting statement: 0 is the total, 1 the incomplete ones, 5
    // the duplicates. The loop stops at the shorter of the two lists, so missing values leave
    // their field at 0 and extra ones are ignored.
    int* champs[] = {&d.total, &d.incomplets, &d.invalides, &d.listeRouge, &d.hardBounces, &d.doublons};
    // Sums over no row are null: nothing of that kind.
    for (qsizetype i = 0; i < qMin(ligne.size(), qsizetype(std::size(champs))); ++i)
        *champs[i] = ligne.at(i).toInt();
    return d;
}

int ProblemesDestinataires::CompterIncompletsSans(const QString& colonne)
{
    RequeteLiberee ligne(m_sgbd.OuvrirRequete(RequeteIncompletsSans(colonne)));
    return ligne->Eof() ? 0 : ligne->Valeur(0).toInt();
}

QString ProblemesDestinataires::RequeteIncompletsSans(const QString& colonne) const
{
    if (!NomColonneSQLAcceptable(colonne))
        throw ErreurBaseDeDonnees(MessageNomColonneSQLRefuse(colonne));
    // Null, an empty text and spaces alone all become '' through coalesce and the trims, and so
    // count as missing. The inner join leaves out problem rows whose recipient is no longer in the
    // table. The values are given in one arg call, which replaces every %1 at once and doesn't
    // search the inserted text for further markers.
    return QStringLiteral("select count(*) from DestinatairesProb inner join %1 on %1.[Indice Auto] = "
                          "DestinatairesProb.IdEmail where IndicePoste=%2 and Incomplet=%3 and "
                          "coalesce(ltrim(rtrim(%1.[%4])),'')=''")
        .arg(m_table, QString::number(m_indicePoste), m_sgbd.FormaterBooleenSQL(true), colonne);
}

void ProblemesDestinataires::SupprimerProblemesPoste()
{
    m_sgbd.ExecuterRequete(RequeteSuppressionPoste());
}

QString ProblemesDestinataires::RequeteSuppressionPoste() const
{
    return QStringLiteral("DELETE FROM DestinatairesProb where IndicePoste=%1").arg(m_indicePoste);
}

void ProblemesDestinataires::OublierProbleme(int indiceAuto)
{
    // Both keys are needed: the same recipient may have a problem row for another workstation, and
    // that one must stay.
    m_sgbd.ExecuterRequeteFormat(
        QStringLiteral("DELETE FROM DestinatairesProb where IdEmail = %d and IndicePoste=%d"), indiceAuto,
        m_indicePoste);
}

void ProblemesDestinataires::SupprimerDestinataire(int indiceAuto)
{
    // The address as the recipient table holds it: the first copy of an address has no problem row.
    QString email;
    {
        // The address has to be read before the delete below, since it is needed afterwards to
        // find the remaining copies. The inner block ends the query's lifetime before the table is
        // written to.
        RequeteLiberee ligne(m_sgbd.OuvrirRequeteFormat(
            QStringLiteral("select Email from %s where [Indice Auto] = %d"), m_table, indiceAuto));
        if (!ligne->Eof())
            email = ligne->Texte(QStringLiteral("Email"));
    }
    m_sgbd.ExecuterRequeteFormat(QStringLiteral("DELETE FROM %s WHERE [Indice Auto] = %d"), m_table,
                                 indiceAuto);
    OublierProbleme(indiceAuto);
    // With no address, either because the recipient was not found or its Email is blank, there are
    // no copies to look for.
    if (email.isEmpty())
        return;
    const QString adresse = m_sgbd.FormaterTexteSQL(email);
    // The count is taken after the delete. From three copies two remain and are still duplicates
    // of each other, so nothing changes; from two copies one remains and is no longer a duplicate;
    // from one copy none remains.
    if (m_sgbd.CompterEnregistrements(m_table, QStringLiteral("Email = %1").arg(adresse)) != 1)
        return;
    const QString condition = QStringLiteral("Email = %1 and Doublon=%2 and IndicePoste=%3")
                                  .arg(adresse, m_sgbd.FormaterBooleenSQL(true))
                                  .arg(m_indicePoste);
    // The rows are collected first and changed afterwards, so that the table is not updated or
    // deleted from while a query is still reading it.
    QList<std::pair<int, bool>> partenaires; // IdEmail, still a problem for another reason
    {
        RequeteLiberee lignes(
            m_sgbd.OuvrirRequete(QStringLiteral("select * from DestinatairesProb where ") + condition));
        for (; !lignes->Eof(); lignes->Suivant())
            partenaires.append(
                {lignes->Valeur(QStringLiteral("IdEmail")).toInt(), AutreProbleme(m_sgbd, *lignes)});
    }
    for (const auto& [idEmail, autreProbleme] : partenaires) {
        // A remaining copy flagged Doublon and RedList keeps its row with Doublon turned off,
        // while one flagged Doublon alone loses its row.
        if (autreProbleme)
            m_sgbd.ExecuterRequeteFormat(
                QStringLiteral(
                    "update DestinatairesProb set Doublon=%s where IdEmail = %d and IndicePoste=%d"),
                m_sgbd.FormaterBooleenSQL(false), idEmail, m_indicePoste);
        else
            OublierProbleme(idEmail);
    }
}

QString ProblemesDestinataires::QuestionSuppression(bool invalides, bool listeRouge, bool bounces,
                                                    bool doublons)
{
    // The opening sentence is returned only if at least one category follows. With invalids and
    // duplicates chosen, the result is this sentence, then the lines "-Invalids" and
    // "-Duplicates".
    QString question = QStringLiteral("Do you confirm deletion of emails");
    bool choix = false;
    for (const auto& [coche, texte] : {std::pair{invalides, "Invalids"}, std::pair{listeRouge, "In red list"},
                                       std::pair{bounces, "Bounces"}, std::pair{doublons, "Duplicates"}})
        if (coche) {
            question += QStringLiteral("\n-") + QLatin1String(texte);
            choix = true;
        }
    return choix ? question : QString();
}

// Without the incomplete flag the select list starts at Invalide, so every later column moves one
// position to the left; code that reads the grid by position must allow for it. The left join
// keeps a problem row whose recipient is gone, with nulls in the recipient's columns. The address
// gets an alias because the recipient's own columns follow it and include an Email too.
QString ProblemesDestinataires::RequeteGrille(bool avecIncomplets) const
{
    // Ordered by the problem row's own copy of the address: each page is then read from the
    // problem table's address index and joins its own rows only, where an order on the recipient
    // table's column sorted the whole join of 10^5 problems for every page.
    return QStringLiteral(
               "SELECT %1DestinatairesProb.[Invalide], "
               "DestinatairesProb.[RedList],DestinatairesProb.[HardBounce],DestinatairesProb.[Doublon], "
               "DestinatairesProb.[IdEmail], DestinatairesProb.[Email] AS [%4], %2.* from  DestinatairesProb "
               "LEFT JOIN %2 ON %2.[Indice Auto] = DestinatairesProb.IdEmail  where IndicePoste=%3 ORDER BY "
               "[%4]")
        .arg(avecIncomplets ? QStringLiteral("DestinatairesProb.[Incomplet], ") : QString())
        .arg(m_table)
        .arg(m_indicePoste)
        .arg(QLatin1String(ColonneOrdreGrille));
}
