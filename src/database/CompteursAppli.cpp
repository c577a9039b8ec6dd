/*
 * Counts in shared database columns how many program instances use a message or the chooser,
 * pairing each share with a DmdInterProcess row. The increment and decrement methods check
 * CompteursActifs and a member flag, then Ajouter or Retirer changes counter and row inside
 * EnTransaction. The flag changes only after the commit, so it tells what the database really
 * holds for this instance. ReprendreParts uses the token in the rows to find shares that this
 * object did not record.
 */
#include "database/CompteursAppli.h"

#include "core/VarGlob.h"
#include "database/CatalogueTables.h"
#include "database/ContratClientEnvoi.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/FormatChaine.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBD.h"

#include <QDateTime>
#include <QList>
#include <QLoggingCategory>
#include <QSqlError>
#include <QUuid>

#include <utility>

CompteursAppli* compteursAppli = nullptr;

namespace {

Q_LOGGING_CATEGORY(journalCompteurs, "email.compteurs")

QString conditionMessage(int indiceMessage)
{
    return FormaterChaine(QStringLiteral("[Indice Message] = %d"), {indiceMessage});
}

} // namespace

// The token is a fresh UUID for each object, so two runs on one workstation share an IdNumber but
// never a token.
CompteursAppli::CompteursAppli(SGBD& sgbd, const QSqlDatabase& connexion, const VarGlob& etat)
    : m_jeton(QUuid::createUuid().toString(QUuid::WithoutBraces)), m_sgbd(sgbd), m_connexion(connexion),
      m_etat(etat)
{
}

CompteursAppli::~CompteursAppli()
{
    if (!CompteursActifs())
        return;
    try {
        DecrementerSelection();
    } catch (const ErreurBaseDeDonnees& erreur) {
        // A destructor cannot report; the settings' integrity check resets what stays.
        qCWarning(journalCompteurs, "Chooser counter not taken back: %s", qUtf8Printable(erreur.Message()));
    }
    // A separate try block, so that a failure on the selection counter does not keep the open
    // counter from being taken back.
    try {
        DecrementerOuvertureMessage();
    } catch (const ErreurBaseDeDonnees& erreur) {
        qCWarning(journalCompteurs, "Open counter not taken back: %s", qUtf8Printable(erreur.Message()));
    }
}

bool CompteursAppli::CompteursActifs() const
{
    return m_sgbd.MultiUtilisateur();
}

void CompteursAppli::Executer(const QString& sql)
{
    m_sgbd.ExecuterRequeteConnexion(m_connexion, sql);
}

void CompteursAppli::IncrementerColonne(const QString& table, const QString& colonne,
                                        const QString& condition)
{
    // A counter never set yet is NULL, and NULL + 1 stays NULL: it counts from 0.
    QString sql =
        FormaterChaine(QStringLiteral("update %s set %s = COALESCE(%s, 0) + 1"), {table, colonne, colonne});
    if (!condition.isEmpty())
        sql += QStringLiteral(" where ") + condition;
    Executer(sql);
}

void CompteursAppli::DecrementerColonne(const QString& table, const QString& colonne,
                                        const QString& condition)
{
    // The test on the column keeps the counter from going below 0: 1 becomes 0, and 0 matches no
    // row. A NULL counter fails the comparison too and stays NULL.
    QString sql = FormaterChaine(QStringLiteral("update %s set %s = %s - 1 where %s > 0"),
                                 {table, colonne, colonne, colonne});
    // Joined with "and", since the statement already has its where clause; IncrementerColonne has
    // to add its own.
    if (!condition.isEmpty())
        sql += QStringLiteral(" and  ") + condition;
    Executer(sql);
}

void CompteursAppli::EnTransaction(const std::function<void()>& travail)
{
    // A QSqlDatabase copy refers to the same connection, so the statements that Executer runs on
    // m_connexion fall inside this transaction.
    QSqlDatabase connexion = m_connexion;
    // A connection closed after a lost server is opened again by its next use, as a statement would.
    SGBD::ReprendreConnexionFermee(connexion);
    // Evaluated left to right: open() is tried only on a closed connection, and transaction() only
    // on an open one. Either failure throws before travail has run.
    if ((!connexion.isOpen() && !connexion.open()) || !connexion.transaction())
        throw ErreurBaseDeDonnees(connexion.lastError());
    try {
        // Whatever travail throws is passed on unchanged after the rollback, so callers see the
        // original error.
        travail();
    } catch (...) {
        connexion.rollback();
        throw;
    }
    if (!connexion.commit()) {
        // Copied before the rollback, which could replace the connection's last error.
        const QSqlError erreur = connexion.lastError();
        connexion.rollback();
        throw ErreurBaseDeDonnees(erreur);
    }
}

void CompteursAppli::Ajouter(const QString& table, const QString& colonne, const QString& condition, int part,
                             int indiceMessage)
{
    // If the insert fails, the increment is rolled back with it: no share stays counted without
    // the row that lets a later start take it back.
    EnTransaction([&] {
        IncrementerColonne(table, colonne, condition);
        Executer(FormaterChaine(
            QStringLiteral("insert into DmdInterProcess (IdNumber, Dmd, Param1, Param2, "
                           "Destination, Infos, [Date]) values (%d, %d, %d, 0, %d, %s, %s)"),
            {m_etat.IdNumber, part, indiceMessage, int(DestinationPartCompteur),
             m_sgbd.FormaterTexteSQL(m_jeton), m_sgbd.FormaterDateHeureSQL(QDateTime::currentDateTime())}));
    });
}

void CompteursAppli::Retirer(const QString& table, const QString& colonne, const QString& condition, int part,
                             int indiceMessage)
{
    EnTransaction([&] {
        DecrementerColonne(table, colonne, condition);
        // The values must match those Ajouter wrote, message number included, or the row stays
        // behind. The token limits the delete to this instance's own record.
        Executer(
            FormaterChaine(QStringLiteral("delete from DmdInterProcess where Destination=%d and IdNumber=%d "
                                          "and Dmd=%d and Param1=%d and Infos=%s"),
                           {int(DestinationPartCompteur), m_etat.IdNumber, part, indiceMessage,
                            m_sgbd.FormaterTexteSQL(m_jeton)}));
    });
}

void CompteursAppli::IncrementerOuvertureMessage()
{
    if (!CompteursActifs() || m_ouverture)
        return;
    // A throw here skips the next line, so the flag stays false and no decrement will be tried for
    // a share that was rolled back.
    Ajouter(QStringLiteral("Messages"), QString::fromLatin1(ColonneCompteurOpen),
            conditionMessage(m_etat.IndiceMessage), PartOuvertureMessage, m_etat.IndiceMessage);
    m_ouverture = true;
}

void CompteursAppli::DecrementerOuvertureMessage()
{
    if (!CompteursActifs() || !m_ouverture)
        return;
    // On a throw the flag stays true, so a later call, or the destructor, can try again.
    Retirer(QStringLiteral("Messages"), QString::fromLatin1(ColonneCompteurOpen),
            conditionMessage(m_etat.IndiceMessage), PartOuvertureMessage, m_etat.IndiceMessage);
    m_ouverture = false;
}

void CompteursAppli::IncrementerSelection()
{
    if (!CompteursActifs() || m_selection)
        return;
    // No condition, so every row of the settings table is updated; the record carries 0 as its
    // message number.
    Ajouter(QString::fromLatin1(NomTableParamsGenerauxAppli), QString::fromLatin1(ColonneCompteurSelectDsMsg),
            {}, PartSelection, 0);
    m_selection = true;
}

void CompteursAppli::DecrementerSelection()
{
    if (!CompteursActifs() || !m_selection)
        return;
    Retirer(QString::fromLatin1(NomTableParamsGenerauxAppli), QString::fromLatin1(ColonneCompteurSelectDsMsg),
            {}, PartSelection, 0);
    m_selection = false;
}

void CompteursAppli::RemettreAZeroCompteurs()
{
    Executer(FormaterChaine(QStringLiteral("update Messages set %s = 0 "), {ColonneCompteurOpen}));
    Executer(FormaterChaine(QStringLiteral("update %s set %s = 0 "),
                            {NomTableParamsGenerauxAppli, ColonneCompteurSelectDsMsg}));
    // The shares recorded are gone with the counters: no later start may take them back again.
    Executer(FormaterChaine(QStringLiteral("delete from DmdInterProcess where Destination=%d"),
                            {int(DestinationPartCompteur)}));
    // Cleared once all three statements have passed. A later decrement then does nothing, rather
    // than taking off a share that another instance has added since the reset.
    m_selection = false;
    m_ouverture = false;
}

int CompteursAppli::ReprendreParts()
{
    if (!CompteursActifs())
        return 0;
    QList<std::pair<int, int>> parts; // Dmd, Param1
    {
        // The rows are copied to the list and the reader leaves scope before the transaction
        // begins.
        RequeteLiberee lignes(m_sgbd.OuvrirRequeteConnexion(
            m_connexion, FormaterChaine(QStringLiteral("select Dmd, Param1 from DmdInterProcess where "
                                                       "Destination=%d and IdNumber=%d and Infos<>%s"),
                                        {int(DestinationPartCompteur), m_etat.IdNumber,
                                         m_sgbd.FormaterTexteSQL(m_jeton)})));
        for (; !lignes->Eof(); lignes->Suivant())
            parts.append({lignes->Valeur(0).toInt(), lignes->Valeur(1).toInt()});
    }
    if (parts.isEmpty())
        return 0;
    EnTransaction([&] {
        // Each row takes one off its counter: two rows for message 12 with the counter at 3 leave
        // it at 1. A row with another Dmd value changes no counter but is still deleted and
        // included in the result.
        for (const auto& [part, indiceMessage] : std::as_const(parts)) {
            if (part == PartOuvertureMessage)
                DecrementerColonne(QStringLiteral("Messages"), QString::fromLatin1(ColonneCompteurOpen),
                                   conditionMessage(indiceMessage));
            else if (part == PartSelection)
                DecrementerColonne(QString::fromLatin1(NomTableParamsGenerauxAppli),
                                   QString::fromLatin1(ColonneCompteurSelectDsMsg), {});
        }
        // Same filter as the select, in the same transaction as the decrements: after a failure
        // both rows and counters are as before, and the next start can repeat the work.
        Executer(FormaterChaine(
            QStringLiteral("delete from DmdInterProcess where Destination=%d and IdNumber=%d and Infos<>%s"),
            {int(DestinationPartCompteur), m_etat.IdNumber, m_sgbd.FormaterTexteSQL(m_jeton)}));
    });
    qCInfo(journalCompteurs,
           "%d in-use counter share(s) left by an earlier run of this workstation taken back",
           int(parts.size()));
    return static_cast<int>(parts.size());
}

int CompteursAppli::LireCompteurSelection()
{
    RequeteLiberee requete(m_sgbd.OuvrirRequeteConnexion(
        m_connexion, FormaterChaine(QStringLiteral("select %s from %s"),
                                    {ColonneCompteurSelectDsMsg, NomTableParamsGenerauxAppli})));
    return requete->Eof() ? 0 : requete->Valeur(0).toInt();
}

bool CompteursAppli::EstDossierOuvertAilleurs(int indiceDossier)
{
    return m_sgbd.CompterEnregistrements(QStringLiteral("Messages"),
                                         FormaterChaine(QStringLiteral("[Indice Dossier] = %d and %s  > 0 "),
                                                        {indiceDossier, ColonneCompteurOpen})) > 0;
}

bool CompteursAppli::EstMessageOuvertAilleurs(int indiceMessage)
{
    // Only a share this instance really added is its own; anything above it is another instance.
    const int partPropre = (m_ouverture && indiceMessage == m_etat.IndiceMessage) ? 1 : 0;
    RequeteLiberee requete(m_sgbd.OuvrirRequeteConnexion(
        m_connexion, FormaterChaine(QStringLiteral("select %s from Messages where [Indice Message]=%d"),
                                    {ColonneCompteurOpen, indiceMessage})));
    // With this instance's share added, a counter of 1 answers false and 2 answers true. For a
    // message other than the current one, 1 is enough. A missing message answers false.
    return !requete->Eof() && requete->Valeur(0).toInt() > partPropre;
}
