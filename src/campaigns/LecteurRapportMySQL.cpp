/*
 * Streams a report query through the client library's prepared statements, on the connection that
 * Qt opened. Lire prepares the statement, checks its columns, binds one buffer to each, then
 * fetches row after row and hands each to the callback, without storing the whole result here.
 * Numbers and times arrive with the fetch; texts, blobs and decimals are read separately once
 * their length is known. Errors are thrown as ErreurBaseDeDonnees, and a read that stops before
 * the last row closes the connection. The row bound set by BornerLignes is the one quoted in the
 * messages of ErreurLecture.
 */
#include "campaigns/LecteurRapportMySQL.h"

#include "campaigns/LigneRapport.h"
#include "core/DatesLocales.h"
#include "database/ErreurBaseDeDonnees.h"
#include "recipients/BibliothequeMariaDb.h"

#include <errmsg.h>

#include <QDate>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QTime>
#include <QTimeZone>

#include <memory>
#include <vector>

namespace {

// The handle stays the property of Qt's driver: callers use it while the connection is open and do
// not close it themselves.
MYSQL* PoigneeMySQL(const QSqlDatabase& connexion)
{
    const QVariant poignee = connexion.driver() ? connexion.driver()->handle() : QVariant();
    // The variant's bytes are reinterpreted as a pointer below, so its type name must be checked
    // first. Either spelling, the typedef or the structure's own name, denotes the same type.
    if (!poignee.isValid() ||
        (qstrcmp(poignee.typeName(), "MYSQL*") != 0 && qstrcmp(poignee.typeName(), "st_mysql*") != 0))
        throw ErreurBaseDeDonnees(QStringLiteral("The report connection is not one of the MySQL driver."));
    return *static_cast<MYSQL* const*>(poignee.constData());
}

// Turns a library that cannot be loaded into an exception, so callers can use the result without
// testing it.
const BibliothequeMariaDb& Api()
{
    QString raison;
    const BibliothequeMariaDb* api = BibliothequeMariaDb::Charger(&raison);
    if (!api)
        throw ErreurBaseDeDonnees(raison);
    return *api;
}

// What is kept of a column's description, copied because Colonnes frees the library's metadata
// before any row is read.
struct Colonne
{
    QString nom;
    enum_field_types type;
    bool nonSigne;
    bool binaire;
};

enum class Genre
{
    Entier,
    Reel,
    Temps,
    Octets // text, blob, decimal and the rest: read as the library's bytes
};

// Both Lien and DefinirValeur choose by this function, which keeps the buffer that is filled and
// the one that is read the same. Decimals fall under the default so that their exact digits
// survive as text.
Genre GenreDe(enum_field_types type)
{
    switch (type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_YEAR:
    case MYSQL_TYPE_LONGLONG:
        return Genre::Entier;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
        return Genre::Reel;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_TIME:
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        return Genre::Temps;
    default:
        return Genre::Octets;
    }
}

// Where the library writes a column of each row. Numbers and times come in their own form (as
// text, the library would print each with sprintf); bytes are asked for once their length is known.
struct Tampon
{
    qint64 entier = 0;
    double reel = 0;
    MYSQL_TIME temps{};
    // For a value read as bytes, the fetch puts its full length here although no byte has been
    // copied yet.
    unsigned long longueur = 0;
    my_bool nul = 0;
    my_bool tronque = 0;
    QByteArray octets;
};

// The binding stores addresses inside the given buffer, which therefore must not move or die while
// rows are being fetched.
MYSQL_BIND Lien(const Colonne& colonne, Tampon& tampon)
{
    MYSQL_BIND lien{};
    lien.length = &tampon.longueur;
    lien.is_null = &tampon.nul;
    lien.error = &tampon.tronque;
    switch (GenreDe(colonne.type)) {
    case Genre::Entier:
        lien.buffer_type = MYSQL_TYPE_LONGLONG;
        lien.buffer = &tampon.entier;
        // An unsigned value above the signed range keeps its bits in the signed buffer:
        // 18446744073709551615 is held as -1, and the cast to quint64 restores it.
        lien.is_unsigned = colonne.nonSigne;
        break;
    case Genre::Reel:
        lien.buffer_type = MYSQL_TYPE_DOUBLE;
        lien.buffer = &tampon.reel;
        break;
    case Genre::Temps:
        lien.buffer_type = colonne.type;
        lien.buffer = &tampon.temps;
        break;
    case Genre::Octets:
        // No buffer and a zero capacity: the fetch reports only the length, and DefinirValeur then
        // asks for the bytes.
        lien.buffer_type = MYSQL_TYPE_STRING;
        break;
    }
    return lien;
}

// `dates`: the local zone, read once per query (a local QDateTime would ask the C library, which
// looks at the zone's file again for every value).
QVariant Temps(const MYSQL_TIME& t, enum_field_types type, DatesLocales& dates)
{
    // A zero date such as 0000-00-00 becomes an invalid QDate. For a TIME column the date is not
    // used.
    const QDate date(int(t.year), int(t.month), int(t.day));
    // The library counts microseconds and QTime milliseconds: 123456 becomes 123.
    const QTime heure(int(t.hour), int(t.minute), int(t.second), int(t.second_part / 1000));
    if (type == MYSQL_TYPE_DATE)
        return date;
    if (type == MYSQL_TYPE_TIME)
        return heure;
    return dates.DateHeure(date, heure);
}

// Column `i` of the current row (not null) into the row, of the type Qt's driver gives it.
void DefinirValeur(const BibliothequeMariaDb& api, MYSQL_STMT* instruction, unsigned i,
                   const Colonne& colonne, Tampon& tampon, QSql::NumericalPrecisionPolicy precision,
                   DatesLocales& dates, LigneRapport& ligne)
{
    const int c = int(i);
    switch (GenreDe(colonne.type)) {
    case Genre::Entier: {
        const qint64 n = tampon.entier;
        // Only 64-bit columns give 64-bit variants. A narrower unsigned one goes through uint,
        // since 4000000000 would not fit an int.
        if (colonne.type == MYSQL_TYPE_LONGLONG)
            ligne.Definir(c, colonne.nonSigne ? QVariant(quint64(n)) : QVariant(qlonglong(n)));
        else
            ligne.Definir(c, colonne.nonSigne ? QVariant(uint(n)) : QVariant(int(n)));
        return;
    }
    case Genre::Reel:
        ligne.DefinirReel(c, tampon.reel);
        return;
    case Genre::Temps:
        ligne.Definir(c, Temps(tampon.temps, colonne.type, dates));
        return;
    case Genre::Octets:
        break;
    }
    QByteArray& octets = tampon.octets;
    // The extra byte gives even an empty value a real buffer. It is not passed on, because the
    // calls below use the true length.
    octets.resize(qsizetype(tampon.longueur) + 1);
    MYSQL_BIND lien{};
    unsigned long lue = 0;
    my_bool nul = 0;
    my_bool tronque = 0;
    lien.buffer_type = MYSQL_TYPE_STRING;
    lien.buffer = octets.data();
    lien.buffer_length = static_cast<unsigned long>(octets.size());
    lien.length = &lue;
    lien.is_null = &nul;
    lien.error = &tronque;
    // Reads from the row fetched last, from offset 0, so it must run before the next fetch.
    if (api.mysql_stmt_fetch_column(instruction, &lien, i, 0) != 0)
        throw ErreurBaseDeDonnees(QString::fromUtf8(api.mysql_stmt_error(instruction)));
    const qsizetype longueur = qsizetype(tampon.longueur);
    // Under the high precision policy "12.30" stays that text; under any other it becomes the
    // number 12.3.
    if (colonne.type == MYSQL_TYPE_DECIMAL || colonne.type == MYSQL_TYPE_NEWDECIMAL)
        ligne.Definir(c, precision == QSql::HighPrecision
                             ? QVariant(QString::fromLatin1(octets.constData(), longueur))
                             : QVariant(QByteArrayView(octets.constData(), longueur).toDouble()));
    else if (colonne.binaire)
        ligne.DefinirBlob(c, octets.constData(), longueur);
    else
        ligne.DefinirTexte(c, octets.constData(), longueur);
}

std::vector<Colonne> Colonnes(const BibliothequeMariaDb& api, MYSQL_STMT* instruction, unsigned nombre)
{
    // The library's own free function is the deleter, so the metadata is released on a throw as
    // well.
    const std::unique_ptr<MYSQL_RES, decltype(api.mysql_free_result)> structure(
        api.mysql_stmt_result_metadata(instruction), api.mysql_free_result);
    if (!structure)
        throw ErreurBaseDeDonnees(QString::fromUtf8(api.mysql_stmt_error(instruction)));
    constexpr unsigned jeuBinaire = 63;
    std::vector<Colonne> colonnes;
    for (unsigned i = 0; i < nombre; ++i) {
        const MYSQL_FIELD* champ = api.mysql_fetch_field_direct(structure.get(), i);
        colonnes.push_back({QString::fromUtf8(champ->name), champ->type, (champ->flags & UNSIGNED_FLAG) != 0,
                            champ->charsetnr == jeuBinaire});
    }
    return colonnes;
}

// What stopped the rows: the row's bound, the connection (which a row past the bound also ends,
// on the client or on the server, as a connection lost), or the server's own error (a statement
// killed, or refused on the read-only session).
ErreurBaseDeDonnees ErreurLecture(const BibliothequeMariaDb& api, MYSQL* mysql, MYSQL_STMT* instruction,
                                  const QString& sql)
{
    // A read that fails on the connection sets the session's error, not the statement's.
    const bool instructionEnErreur = api.mysql_stmt_errno(instruction) != 0;
    const QString texte =
        QString::fromUtf8(instructionEnErreur ? api.mysql_stmt_error(instruction) : api.mysql_error(mysql));
    // Whole megabytes for the message: a bound of 16777216 bytes is shown as 16.
    const qint64 mo = mysql->net.max_packet_size / (1024 * 1024);
    switch (instructionEnErreur ? api.mysql_stmt_errno(instruction) : api.mysql_errno(mysql)) {
    case CR_NET_PACKET_TOO_LARGE:
        return ErreurBaseDeDonnees(
            QStringLiteral("The report query stopped: one of its rows holds more than %1 MB.").arg(mo), sql);
    case CR_SERVER_LOST:
    case CR_SERVER_GONE_ERROR:
        return ErreurBaseDeDonnees(
            QStringLiteral("The report query stopped: one of its rows holds more than %1 "
                           "MB, or the connection to the server was lost (%2).")
                .arg(mo)
                .arg(texte),
            sql);
    default:
        return ErreurBaseDeDonnees(QStringLiteral("The report query failed on the server: %1").arg(texte),
                                   sql);
    }
}

} // namespace

// Needs an open connection, and must be called again after a reopening because the bound lives in
// the session's handle.
void LecteurRapportMySQL::BornerLignes(const QSqlDatabase& connexion, qint64 octets)
{
    // The option the library offers for this bound is read only when it connects, and Qt's driver
    // passes no such option: the bound is set where the library checks each packet it reads.
    PoigneeMySQL(connexion)->net.max_packet_size = static_cast<unsigned long>(octets);
}

// Gives the two ends of the session: the local socket and the server's number for the connection.
LecteurRapportMySQL::Session LecteurRapportMySQL::SessionDe(const QSqlDatabase& connexion)
{
    MYSQL* mysql = PoigneeMySQL(connexion);
    const BibliothequeMariaDb& api = Api();
    return {int(api.mysql_get_socket(mysql)), api.mysql_thread_id(mysql)};
}

int LecteurRapportMySQL::Lire(QSqlDatabase& connexion, const QString& sql, int colonnesMax,
                              const std::function<void(const QVariantMap&)>& ligne)
{
    MYSQL* mysql = PoigneeMySQL(connexion);
    const BibliothequeMariaDb& api = Api();
    MYSQL_STMT* instruction = api.mysql_stmt_init(mysql);
    if (!instruction)
        throw ErreurBaseDeDonnees(QString::fromUtf8(api.mysql_error(mysql)), sql);
    // Tells the guard whether the session may still hold unread rows. It is false during
    // preparation, so a query refused there leaves the connection open.
    bool rangsEnAttente = false;
    const auto fermer = qScopeGuard([&] {
        // Closing the statement would read every row left; closing the session drops them.
        if (rangsEnAttente)
            connexion.close();
        // Still valid after the session is closed: the library detaches its statements then, and
        // this call only frees memory.
        api.mysql_stmt_close(instruction);
    });
    // The error text is copied when this is called, before the guard closes the statement that
    // holds it.
    const auto echec = [&] {
        return ErreurBaseDeDonnees(QString::fromUtf8(api.mysql_stmt_error(instruction)), sql);
    };
    const QByteArray texte = sql.toUtf8();
    if (api.mysql_stmt_prepare(instruction, texte.constData(), static_cast<unsigned long>(texte.size())) != 0)
        throw echec();
    const unsigned nombre = api.mysql_stmt_field_count(instruction);
    // Tested between prepare and execute, so a statement that returns no rows is refused before it
    // runs.
    if (nombre == 0)
        throw ErreurBaseDeDonnees(
            QStringLiteral("The server reads the report query as one that gives no rows (it writes them "
                           "somewhere instead): a report query must be a single SELECT."),
            sql);
    if (nombre > static_cast<unsigned>(colonnesMax))
        throw ErreurBaseDeDonnees(QStringLiteral("The report query gives %1 columns; it may give %2 at most.")
                                      .arg(nombre)
                                      .arg(colonnesMax),
                                  sql);
    const std::vector<Colonne> colonnes = Colonnes(api, instruction, nombre);
    // Set before the call, so a failed execute closes the session too.
    rangsEnAttente = true;
    if (api.mysql_stmt_execute(instruction) != 0)
        throw echec();
    // Sized once and not resized afterwards, because the bindings point into its elements.
    std::vector<Tampon> tampons(nombre);
    std::vector<MYSQL_BIND> liens(nombre);
    QStringList noms;
    for (unsigned i = 0; i < nombre; ++i) {
        liens[i] = Lien(colonnes[i], tampons[i]);
        noms << colonnes[i].nom;
    }
    if (api.mysql_stmt_bind_result(instruction, liens.data()) != 0)
        throw echec();
    const QSql::NumericalPrecisionPolicy precision = connexion.numericalPrecisionPolicy();
    DatesLocales dates(QTimeZone::systemTimeZone());
    LigneRapport rangee(noms);
    int lignes = 0;
    for (;;) {
        const int etat = api.mysql_stmt_fetch(instruction);
        if (etat == MYSQL_NO_DATA)
            break;
        // Truncation is expected here: a text or blob column is bound with no room, so a non-empty
        // value does not fit.
        if (etat != 0 && etat != MYSQL_DATA_TRUNCATED)
            throw ErreurLecture(api, mysql, instruction, sql);
        rangee.Commencer();
        for (unsigned i = 0; i < nombre; ++i) {
            if (tampons[i].nul)
                rangee.DefinirNul(int(i));
            else
                DefinirValeur(api, instruction, i, colonnes[i], tampons[i], precision, dates, rangee);
        }
        // If the callback throws, the guard closes the connection, since rows may still be
        // waiting.
        ligne(rangee.Valeurs());
        ++lignes;
    }
    // Reached only after the library reported the end of the rows; the connection then stays open
    // for the next query.
    rangsEnAttente = false;
    return lignes;
}
