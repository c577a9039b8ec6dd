/*
 * Undoes the last import of a table in two steps that share the stored import number. Preparer
 * finds that number and counts its rows; Supprimer then deletes by it, so it must follow a
 * Preparer that returned AConfirmer. When the connection is lost during the delete, the number
 * goes into a map shared by all instances, and the next Preparer for the same table and condition
 * settles it first.
 */
#include "recipients/AnnulationImport.h"

#include "database/ErreurBaseDeDonnees.h"
#include "database/NomColonneSQL.h"
#include "database/Requete.h"
#include "database/SGBD.h"
#include "database/dataset/DataSet.h"
#include "recipients/OperationsDestinataires.h"

#include <QHash>
#include <QMutex>

namespace {

// Per table (and condition): the import whose undo has an unknown outcome.
struct Incertains
{
    QMutex mutex;
    // Holds one number per key, a later one replacing the earlier; a missing key reads as -1, no
    // undo in doubt.
    QHash<QString, int> imports;
};

Incertains& incertains()
{
    static Incertains etat;
    return etat;
}

QString Cle(const QString& table, const QString& condition)
{
    // Lowering the table name makes "Liste" and "LISTE" share an entry; the condition must match
    // exactly.
    return table.toLower() + QLatin1Char('\n') + condition;
}

} // namespace

AnnulationImport::AnnulationImport(SGBD& sgbd, const QString& table, const QString& condition)
    : m_sgbd(sgbd), m_table(table), m_condition(condition)
{
    // The name goes into the SQL text between brackets, not as a bound value, so it is checked
    // before any statement is built.
    if (m_table.trimmed().isEmpty() || !NomColonneSQLAcceptable(m_table))
        throw ErreurBaseDeDonnees(MessageNomColonneSQLRefuse(m_table));
}

qint64 AnnulationImport::CompterLignes(const Lecture& lire, int numero) const
{
    QString condition = QStringLiteral("[Indice Import] = %1").arg(numero);
    // The parentheses keep an OR inside the condition from widening the count beyond this import.
    if (!m_condition.isEmpty())
        condition += QStringLiteral(" AND (%1)").arg(m_condition);
    return lire(QStringLiteral("SELECT COUNT(*) FROM [%1] WHERE %2").arg(m_table, condition)).toLongLong();
}

AnnulationImport::Etape AnnulationImport::Preparer(const Lecture& lire)
{
    Incertains& etat = incertains();
    const QString cle = Cle(m_table, m_condition);
    int incertain = -1;
    {
        // Held only for the copy, so no database read runs under the lock.
        QMutexLocker verrou(&etat.mutex);
        incertain = etat.imports.value(cle, -1);
    }
    // The unknown undo is forgotten only once a look-up has answered: a stopped one leaves it.
    const auto oublier = [&etat, &cle] {
        QMutexLocker verrou(&etat.mutex);
        etat.imports.remove(cle);
    };
    // With 7 in doubt and no row of 7 left, the answer is 7, already undone; going on would offer
    // 6.
    if (incertain >= 0 && CompterLignes(lire, incertain) == 0) {
        oublier();
        m_numero = incertain;
        return Etape::DejaAnnule;
    }
    const QVariant dernier = lire(OperationsDestinataires::SqlDernierImport(m_table, m_condition));
    if (incertain >= 0)
        oublier();
    if (dernier.isNull())
        return Etape::Aucun;
    m_numero = dernier.toInt();
    m_lignes = CompterLignes(lire, m_numero);
    return Etape::AConfirmer;
}

AnnulationImport::Etape AnnulationImport::Preparer()
{
    return Preparer([this](const QString& sql) {
        RequeteLiberee requete = m_sgbd.OuvrirRequete(sql);
        // An empty result becomes a null value: no import for the last number, 0 for a count.
        return requete->Eof() ? QVariant() : requete->Valeur(0);
    });
}

QString AnnulationImport::Designation() const
{
    return QStringLiteral("The last import is number %1: its %2 row(s) will be deleted.")
        .arg(m_numero)
        .arg(m_lignes);
}

QString AnnulationImport::TexteDejaAnnule() const
{
    return QStringLiteral("The import number %1 has been undone: none of its rows is left. Nothing more "
                          "was deleted.")
        .arg(m_numero);
}

int AnnulationImport::Supprimer(DataSet* dataset)
{
    int supprimees = 0;
    try {
        supprimees = m_sgbd.ExecuterRequete(
            QStringLiteral("DELETE FROM [%1] WHERE [Indice Import] = %2").arg(m_table).arg(m_numero));
    } catch (const ErreurBaseDeDonnees& erreur) {
        // Only a lost server leaves the outcome unknown; a statement stopped at its bound was
        // undone on the server, and a refusal did nothing: the same undo may go again.
        if (erreur.ConnexionPerdue())
            RetenirIssueInconnue();
        throw;
    }
    if (dataset && dataset->Active())
        dataset->Refresh();
    return supprimees;
}

void AnnulationImport::RetenirIssueInconnue() const
{
    QMutexLocker verrou(&incertains().mutex);
    incertains().imports.insert(Cle(m_table, m_condition), m_numero);
}
