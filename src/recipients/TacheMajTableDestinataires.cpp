/*
 * Fills the domain column of a recipient table from its addresses, one range of keys at a time.
 * RemplirDomaines checks the table name, reads the row count and the key bounds, then sends one
 * update per range, the extraction being done in SQL by ExpressionDomaine. Travailler runs it on
 * the thread's connection and stores the two figures that Pourcent() turns into a percentage.
 */
#include "recipients/TacheMajTableDestinataires.h"

#include "database/ErreurBaseDeDonnees.h"
#include "database/NomColonneSQL.h"
#include "database/SGBD.h"

#include <QSqlQuery>

#include <mutex>

TacheMajTableDestinataires::TacheMajTableDestinataires(SGBD& sgbd, const QString& tableDestinataires)
    : TacheConnexionPropre(sgbd), m_table(tableDestinataires)
{
}

int TacheMajTableDestinataires::Pourcent() const
{
    // Covers the time before the first batch and avoids a division by zero. The figures are
    // doubles, so 2500 of 10000 gives 25, where an integer division would give 0.
    if (m_nbLignes <= 0)
        return 0;
    return qBound(0, static_cast<int>(m_nbTraites / m_nbLignes * 100), 100);
}

QString TacheMajTableDestinataires::ExpressionDomaine(int codeSGBD)
{
    // Each form cuts at the first "@": "a@b@c" gives "b@c", and "a@" gives an empty text, not "@".
    switch (codeSGBD) {
    case SGBD::CodeMySQL:
        return QStringLiteral(
            "CASE WHEN LOCATE('@', [Email]) > 0 THEN SUBSTRING([Email], LOCATE('@', [Email]) + 1, "
            "100) ELSE '@' END");
    case SGBD::CodeSQLServer:
        return QStringLiteral(
            "CASE WHEN CHARINDEX('@', [Email]) > 0 THEN SUBSTRING([Email], CHARINDEX('@', [Email]) "
            "+ 1, 100) ELSE '@' END");
    default:
        return QStringLiteral(
            "CASE WHEN instr([Email], '@') > 0 THEN substr([Email], instr([Email], '@') + 1, 100) "
            "ELSE '@' END");
    }
}

void TacheMajTableDestinataires::RemplirDomaines(SGBD& sgbd, const QSqlDatabase& connexion,
                                                 const QString& table,
                                                 const std::function<void(double, double)>& progression)
{
    // A table name cannot be bound as a parameter and goes into the SQL text, so it is checked
    // before any statement is built.
    if (!NomColonneSQLAcceptable(table))
        throw ErreurBaseDeDonnees(MessageNomColonneSQLRefuse(table));
    const double lignes = sgbd.CompterLignesRequeteConnexion(
        connexion, QStringLiteral("select count(*) as nbEnr from [%1]").arg(table));
    // With these bounds the loop below does not run when the table is empty, min and max then
    // being null.
    int premier = 0;
    int dernier = -1;
    {
        // The block ends the query and releases the lock before the updates start.
        std::lock_guard verrou(sgbd.Verrou());
        const QString sql = sgbd.TraduireSQL(
            QStringLiteral("select min([Indice Auto]), max([Indice Auto]) from [%1]").arg(table));
        QSqlQuery bornes(connexion);
        if (!bornes.exec(sql))
            throw ErreurBaseDeDonnees(bornes.lastError(), sql);
        if (bornes.next() && !bornes.value(0).isNull()) {
            premier = bornes.value(0).toInt();
            dernier = bornes.value(1).toInt();
        }
    }
    const QString expression = ExpressionDomaine(sgbd.CodeSGBD());
    double traites = 0;
    // Batches of keys: each update is its own short transaction, so that other workstations
    // are never held off for the whole table.
    for (qint64 debut = premier; debut <= dernier; debut += TailleLot) {
        // Keys 1 to 12000 give 1-5000, 5001-10000 and 10001-12000; gaps in the keys only make a
        // range update fewer rows. `debut` is 64-bit so that stepping past a last key near the int
        // limit does not overflow.
        const qint64 fin = qMin<qint64>(dernier, debut + TailleLot - 1);
        traites += sgbd.ExecuterRequeteConnexion(
            connexion, QStringLiteral("update [%1] set [Domaine] = %2 where [Indice Auto] between %3 and %4")
                           .arg(table, expression, QString::number(debut), QString::number(fin)));
        // The total was counted beforehand, so rows added since could push the sum past it.
        if (progression)
            progression(qMin(traites, lignes), lignes);
    }
}

void TacheMajTableDestinataires::Travailler(const QSqlDatabase& connexion)
{
    RemplirDomaines(m_sgbd, connexion, m_table, [this](double traites, double lignes) {
        m_nbTraites = traites;
        m_nbLignes = lignes;
        if (m_affichage.progression)
            m_affichage.progression(*this);
    });
}
