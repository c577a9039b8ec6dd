#include "recipients/OperationsDestinataires.h"

#include "database/ErreurBaseDeDonnees.h"
#include "database/NomColonneSQL.h"
#include "database/Requete.h"
#include "database/SGBD.h"

OperationsDestinataires::OperationsDestinataires(SGBD& sgbd) : m_sgbd(sgbd) {}

QString OperationsDestinataires::ConditionImportees(const QString& table)
{
    // Bounces typed in were once stored with the column's default 0; imports are numbered from 1
    // (the counter's draw), so a 0 there is not an import's.
    if (table.compare(QLatin1String("HardBounces"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("[Indice Import] > 0");
    return QStringLiteral("[Indice Import] >= 0");
}

int OperationsDestinataires::ChercherDernierImport(const QString& table, const QString& condition)
{
    const QString suite = condition.isEmpty() ? QString() : QStringLiteral("AND ") + condition;
    RequeteLiberee requete = m_sgbd.OuvrirRequete(
        QStringLiteral("SELECT DISTINCT [Indice Import] from %1 WHERE (%2 %3) ORDER BY [Indice Import] DESC")
            .arg(table, ConditionImportees(table), suite));
    return requete->Eof() ? AucunImport : requete->Valeur(0).toInt();
}

QString OperationsDestinataires::SqlSupprimerDestinatairesFiltres(const QString& table, const QString& filtre)
{
    if (!NomColonneSQLAcceptable(table))
        throw ErreurBaseDeDonnees(MessageNomColonneSQLRefuse(table));
    const QString condition = filtre.size() > 1 ? QStringLiteral(" where ") + filtre : QString();
    return QStringLiteral("DELETE FROM [%1] %2 ").arg(table, condition);
}

int OperationsDestinataires::SupprimerDestinatairesFiltres(const QSqlDatabase& connexion,
                                                           const QString& table, const QString& filtre)
{
    return m_sgbd.ExecuterRequeteConnexion(connexion, SqlSupprimerDestinatairesFiltres(table, filtre));
}

QString OperationsDestinataires::OrdreColonne(const QString& colonne)
{
    const QString nom = colonne.compare(QLatin1String("Message"), Qt::CaseInsensitive) == 0
                            ? QStringLiteral("Indice Message")
                            : colonne;
    if (!NomColonneSQLAcceptable(nom))
        throw ErreurBaseDeDonnees(MessageNomColonneSQLRefuse(nom));
    QString ordre = QLatin1Char('[') + nom + QLatin1Char(']');
    if (nom.compare(QLatin1String("Date"), Qt::CaseInsensitive) == 0)
        ordre += QStringLiteral(" DESC");
    return ordre;
}

QString OperationsDestinataires::SqlTriListeRouge(int idDossier, const QString& colonne)
{
    return QStringLiteral("select * from ListeRouge where IdDossier=%1 order by %2")
        .arg(QString::number(idDossier), OrdreColonne(colonne));
}

QString OperationsDestinataires::SqlTriDomainesExclus(const QString& colonne)
{
    return QStringLiteral("select * from ExcludedDomains order by ") + OrdreColonne(colonne);
}

QString OperationsDestinataires::SqlTriHardBounces(const QString& colonne)
{
    return QStringLiteral("select * from HardBounces order by ") + OrdreColonne(colonne);
}
