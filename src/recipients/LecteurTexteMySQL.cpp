/*
 * Reads query rows through the MariaDB client library on the Qt driver's own connection and
 * appends them as export text, without building a QVariant for most values. Genres classifies the
 * columns from an executed query, and LirePage applies m_genres by position to each row through
 * AjouterValeur. Numbers, dates and booleans are parsed and written anew, so the output follows
 * the export's format and not the server's. Pages share one text buffer and a list of line ends.
 */
#include "recipients/LecteurTexteMySQL.h"

#include "database/dataset/TexteValeur.h"
#include "recipients/BibliothequeMariaDb.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QTime>

#include <charconv>
#include <memory>
#include <optional>

namespace {

// The variant holds a pointer, so constData gives the address of that pointer and needs one more
// dereference. Checking the type name first is what makes the cast valid; both spellings of the
// name are accepted.
template <typename T> T* Poignee(const QVariant& poignee, const char* nom, const char* nomStructure)
{
    if (!poignee.isValid() ||
        (qstrcmp(poignee.typeName(), nom) != 0 && qstrcmp(poignee.typeName(), nomStructure) != 0))
        return nullptr;
    return *static_cast<T* const*>(poignee.constData());
}

std::optional<LecteurTexteMySQL::Genre> GenreDuType(int type)
{
    using Genre = LecteurTexteMySQL::Genre;
    switch (type) {
    case QMetaType::QString:
        return Genre::Texte;
    case QMetaType::QByteArray:
        return Genre::Octets;
    case QMetaType::Int:
    case QMetaType::LongLong:
        return Genre::Entier;
    // Unsigned types are kept apart because a value such as 18446744073709551615 does not fit a
    // signed 64-bit integer.
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return Genre::EntierNonSigne;
    case QMetaType::Double:
        return Genre::Reel;
    case QMetaType::QDate:
        return Genre::Date;
    case QMetaType::QTime:
        return Genre::Heure;
    case QMetaType::QDateTime:
        return Genre::DateHeure;
    default:
        return std::nullopt;
    }
}

// The driver's value of a date or time column, as it makes it from the text.
QVariant ValeurTemps(LecteurTexteMySQL::Genre genre, QByteArrayView octets)
{
    QString texte = QString::fromLatin1(octets);
    switch (genre) {
    case LecteurTexteMySQL::Genre::Date:
        return texte.isEmpty() ? QVariant(QDate()) : QVariant(QDate::fromString(texte, Qt::ISODate));
    case LecteurTexteMySQL::Genre::Heure:
        return texte.isEmpty() ? QVariant(QTime()) : QVariant(QTime::fromString(texte, Qt::ISODate));
    default:
        if (texte.isEmpty())
            return QVariant(QDateTime());
        // A TIMESTAMP may come as "yyyyMMddhhmmss".
        if (texte.size() == 14)
            texte.insert(4, u'-').insert(7, u'-').insert(10, u'T').insert(13, u':').insert(16, u':');
        // Each insertion position allows for the separators already added: 20240131235959 becomes
        // 2024-01-31T23:59:59.
        return QVariant(QDateTime::fromString(texte, Qt::ISODate));
    }
}

template <typename Entier> void AjouterEntier(TamponTexteExport& texte, Entier valeur)
{
    // The longest 64-bit value takes 20 characters, sign included, so the conversion cannot run
    // out of room. No terminating zero is written, hence the explicit length.
    char chiffres[24];
    const auto fin = std::to_chars(chiffres, chiffres + sizeof chiffres, valeur).ptr;
    texte.AjouterAscii(QByteArrayView(chiffres, fin - chiffres));
}

} // namespace

// One column that cannot be classified empties the whole result; a partial list would shift the
// genres against the columns.
std::vector<LecteurTexteMySQL::Genre> LecteurTexteMySQL::Genres(const QSqlQuery& requete,
                                                                const QList<bool>& booleens)
{
    const QSqlResult* resultat = requete.result();
    MYSQL_RES* res =
        resultat ? Poignee<MYSQL_RES>(resultat->handle(), "MYSQL_RES*", "st_mysql_res*") : nullptr;
    const QSqlRecord structure = requete.record();
    const BibliothequeMariaDb* charge = res ? BibliothequeMariaDb::Charger() : nullptr;
    // The same index is used below for the library's fields and Qt's record, so their counts must
    // agree.
    if (!charge || static_cast<int>(charge->mysql_num_fields(res)) != structure.count())
        return {};
    const BibliothequeMariaDb& api = *charge;
    std::vector<Genre> genres;
    for (int i = 0; i < structure.count(); ++i) {
        // A bit field's value is its bytes read as a number, not its text.
        if (api.mysql_fetch_field_direct(res, static_cast<unsigned>(i))->type == MYSQL_TYPE_BIT)
            return {};
        // The flag takes precedence over the column type, which turns a flagged integer into Yes
        // or No. The list may be shorter than the columns; the rest count as not flagged.
        if (i < booleens.size() && booleens.at(i)) {
            genres.push_back(Genre::OuiNon);
            continue;
        }
        const std::optional<Genre> genre = GenreDuType(structure.field(i).metaType().id());
        if (!genre)
            return {};
        genres.push_back(*genre);
    }
    return genres;
}

bool LecteurTexteMySQL::LirePage(const QSqlDatabase& connexion, const QString& sql, int colonneCle,
                                 Page& page, QString& erreur) const
{
    MYSQL* mysql = BibliothequeMariaDb::Poignee(connexion);
    if (!mysql) {
        erreur = QStringLiteral("The connection is not one of the MySQL driver");
        return false;
    }
    const BibliothequeMariaDb* charge = BibliothequeMariaDb::Charger(&erreur);
    if (!charge)
        return false;
    const BibliothequeMariaDb& api = *charge;
    const QByteArray instruction = sql.toUtf8();
    // Reads the connection's current error, so it has to be called before another library call
    // replaces that error.
    const auto raison = [&] {
        return QString::fromUtf8(api.mysql_error(mysql)) + QStringLiteral(" - ") + sql;
    };
    if (api.mysql_real_query(mysql, instruction.constData(),
                             static_cast<unsigned long>(instruction.size())) != 0) {
        erreur = raison();
        return false;
    }
    // Streamed: the rows are not held by the client library, only the page's lines are.
    const std::unique_ptr<MYSQL_RES, decltype(api.mysql_free_result)> res(api.mysql_use_result(mysql),
                                                                          api.mysql_free_result);
    // From here on, each return frees the result through the smart pointer. An unbuffered result
    // has to be finished or freed before the connection can run another statement.
    if (!res) {
        erreur = raison();
        return false;
    }
    const auto colonnes = static_cast<int>(api.mysql_num_fields(res.get()));
    // m_genres is indexed by column below, so a different count would read past its end or leave
    // values out.
    if (colonnes != static_cast<int>(m_genres.size())) {
        erreur = QStringLiteral("The columns changed while the rows were read - ") + sql;
        return false;
    }
    while (MYSQL_ROW ligne = api.mysql_fetch_row(res.get())) {
        // Lengths come from the library because a value may contain NUL bytes. They are valid for
        // the current row only, as are the row's pointers.
        const unsigned long* tailles = api.mysql_fetch_lengths(res.get());
        // Rows are added to whatever the page already holds; this start is where the text is cut
        // back if the row has to be written again.
        const qsizetype debut = page.texte.Taille();
        for (int i = 0; i < colonnes; ++i)
            AjouterValeur(page.texte, m_genres[static_cast<size_t>(i)], ligne[i], tailles[i]);
        if (page.texte.Perte()) {
            // A character the code page cannot hold: the page, this row again, and the file go
            // over to UTF-8.
            page.texte.Tronquer(debut);
            // The line ends go along because characters can take more bytes in UTF-8, which moves
            // every end after them. The current row can be written again from the same pointers,
            // as no other row has been fetched.
            page.texte.PasserEnUtf8(&page.fins);
            for (int i = 0; i < colonnes; ++i)
                AjouterValeur(page.texte, m_genres[static_cast<size_t>(i)], ligne[i], tailles[i]);
        }
        page.texte.FinirLigne();
        // Taken after the line is finished, so each end includes the line terminator.
        page.fins.push_back(page.texte.Taille());
        // Overwritten by each row with a non-null key, leaving the last such key at the end. A
        // negative colonneCle turns this off.
        if (colonneCle >= 0 && colonneCle < colonnes && ligne[colonneCle])
            page.derniereCle = QByteArrayView(ligne[colonneCle], qsizetype(tailles[colonneCle])).toLongLong();
    }
    // A connection lost half-way ends the rows early: that is an error, not their end.
    if (api.mysql_errno(mysql) != 0) {
        erreur = raison();
        return false;
    }
    return true;
}

void LecteurTexteMySQL::AjouterValeur(TamponTexteExport& texte, Genre genre, const char* octets,
                                      unsigned long taille) const
{
    const QByteArrayView valeur(octets, qsizetype(taille));
    // A null pointer marks SQL NULL; an empty string has a valid pointer and length 0, and goes
    // through the switch.
    if (!octets) {
        // NULL: empty, "No" for a boolean.
        texte.AjouterAscii(genre == Genre::OuiNon ? QByteArrayView("No") : QByteArrayView());
        return;
    }
    switch (genre) {
    case Genre::Texte:
        // The driver's QString::fromUtf8 drops a leading byte order mark.
        if (valeur.startsWith("\xEF\xBB\xBF"))
            texte.AjouterTexte(QString::fromUtf8(valeur));
        else
            texte.AjouterUtf8(valeur);
        break;
    case Genre::Octets:
        texte.AjouterLatin1(valeur);
        break;
    case Genre::Entier:
        // Parsing and rewriting drops padding: 00042 is written as 42.
        AjouterEntier(texte, valeur.toLongLong());
        break;
    case Genre::EntierNonSigne:
        AjouterEntier(texte, valeur.toULongLong());
        break;
    case Genre::OuiNon:
        texte.AjouterAscii(valeur.toLongLong() != 0 ? QByteArrayView("Yes") : QByteArrayView("No"));
        break;
    case Genre::Reel: {
        bool ok = false;
        const double reel = valeur.toDouble(&ok);
        // Fifteen significant digits hide binary rounding, so 0.30000000000000004 is written as
        // 0.3. Text that is not a number gives an empty value.
        texte.AjouterAscii(ok ? QByteArray::number(reel, 'g', 15) : QByteArray());
        break;
    }
    default:
        // Dates, times and date-times share this branch, and ValeurTemps tells them apart by
        // genre.
        texte.AjouterTexte(::TexteValeur(ValeurTemps(genre, valeur)));
        break;
    }
}
