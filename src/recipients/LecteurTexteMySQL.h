#pragma once

#include "recipients/TamponTexteExport.h"

#include <QList>
#include <QString>

#include <vector>

class QSqlDatabase;
class QSqlQuery;

// Writes the rows of a statement on MySQL as lines of the text export, read through the client
// library on the connection Qt's driver opened: the bytes go from the server's UTF-8 to the file's
// encoding without a QVariant or a QString per value, and the rows stream from the server
// instead of being held whole. The texts are the ones the driver's values give.
class LecteurTexteMySQL
{
public:
    // How a column's bytes become its text, after the type Qt's driver gives it.
    enum class Genre
    {
        Texte,
        Octets,
        Entier,
        EntierNonSigne,
        OuiNon,
        Reel,
        Date,
        Heure,
        DateHeure
    };

    // The rows read by one statement: their lines one after the other, where each ends.
    struct Page
    {
        TamponTexteExport texte;
        std::vector<qsizetype> fins;
        qint64 derniereCle = 0;
    };

    // The kinds of the columns of a query the driver ran (`booleens`: those written "Yes"/"No");
    // empty when a column is not one this reader writes as the driver's value reads (bit fields,
    // other drivers, no client library to read with).
    static std::vector<Genre> Genres(const QSqlQuery& requete, const QList<bool>& booleens);

    explicit LecteurTexteMySQL(std::vector<Genre> genres) : m_genres(std::move(genres)) {}

    // Runs `sql` on the connection (open, of the MySQL driver, with no statement under way) and
    // adds each row to `page`, with the integer of column `colonneCle` of the last one; false with
    // the server's reason in `erreur`.
    bool LirePage(const QSqlDatabase& connexion, const QString& sql, int colonneCle, Page& page,
                  QString& erreur) const;

private:
    void AjouterValeur(TamponTexteExport& texte, Genre genre, const char* octets, unsigned long taille) const;

    std::vector<Genre> m_genres;
};
