/*
 * Opens a closed connection, turning failure into an exception, and gives dates a fixed-width text
 * form whose alphabetical order is chronological.
 */
#include "database/dataset/DialecteSQL.h"

#include "database/AttenteServeur.h"
#include "database/ErreurBaseDeDonnees.h"

#include <QDate>
#include <QDateTime>
#include <QSqlError>

void DialecteSQL::OuvrirConnexion(QSqlDatabase& connexion) const
{
    // Built before the open, so its scope covers the whole attempt, including the throw.
    const AttenteServeur::Appel appel(connexion, AttenteServeur::Genre::Connexion);
    if (!connexion.isOpen() && !connexion.open())
        throw ErreurBaseDeDonnees(connexion.lastError());
}

QVariant DialecteSQL::ValeurLieeSQLite(const QVariant& valeur)
{
    // Fractions of a second are dropped: 14:05:09.750 is bound as 14:05:09.
    if (valeur.typeId() == QMetaType::QDateTime)
        return valeur.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (valeur.typeId() == QMetaType::QDate)
        return valeur.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    return valeur;
}
