#include "database/dataset/DialecteSQL.h"

#include "database/ErreurBaseDeDonnees.h"

#include <QSqlError>

void DialecteSQL::OuvrirConnexion(QSqlDatabase& connexion) const
{
    if (!connexion.isOpen() && !connexion.open())
        throw ErreurBaseDeDonnees(connexion.lastError());
}
