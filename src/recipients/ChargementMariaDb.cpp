/*
 * Gathers rows as escaped text in one buffer, then has the MySQL client send that buffer as if it
 * were the file of a LOAD DATA LOCAL statement. Rows come through AjouterLigne, or already encoded
 * through AjouterLigneEncodee; Charger installs the four static callbacks, runs the statement,
 * restores the default reader and judges the outcome from the error code, warnings and row count.
 * The callbacks share the buffer and the read position m_lus with the object, which must stay in
 * place until Charger returns.
 */
#include "recipients/ChargementMariaDb.h"

#include "recipients/BibliothequeMariaDb.h"

#include <algorithm>
#include <cstring>

namespace {

// Errors by which a server or client says it does not take LOAD DATA LOCAL: the server's
// local_infile off (1148 on older servers, 4166), the client's option off (2000 with this text in
// the MariaDB client, 2068 in MySQL's).
constexpr unsigned ErreurCommandeRefusee = 1148;
constexpr unsigned ErreurChargementLocalRefuse = 4166;
constexpr unsigned ErreurClientInconnue = 2000;
constexpr unsigned ErreurClientChargementRefuse = 2068;

// A backquote inside the name is doubled so that it cannot end the identifier: a`b becomes `a``b`.
QByteArray Identifiant(QString nom)
{
    return (QLatin1Char('`') + nom.replace(QLatin1Char('`'), QLatin1String("``")) + QLatin1Char('`'))
        .toUtf8();
}

} // namespace

ChargementMariaDb::ChargementMariaDb(const QSqlDatabase& connexion, const QString& table,
                                     const QStringList& colonnes,
                                     const QList<std::pair<QString, QString>>& fixes)
    : m_mysql(BibliothequeMariaDb::Poignee(connexion)), m_instruction(Instruction(table, colonnes, fixes))
{
    // With another driver both pointers stay null and the client library is not asked for.
    // Executer uses m_api without a test, so Disponible() has to be checked first.
    if (m_mysql)
        m_api = BibliothequeMariaDb::Charger();
}

QByteArray ChargementMariaDb::Instruction(const QString& table, const QStringList& colonnes,
                                          const QList<std::pair<QString, QString>>& fixes)
{
    // The name after INFILE is only handed to this object's reader: no file is opened. The
    // delimiters are hexadecimal so that no SQL mode changes how they read.
    QByteArray sql = "LOAD DATA LOCAL INFILE 'import' INTO TABLE " + Identifiant(table) +
                     " CHARACTER SET utf8mb4 FIELDS TERMINATED BY 0x09 ENCLOSED BY '' ESCAPED BY 0x5C "
                     "LINES TERMINATED BY 0x0A STARTING BY '' (";
    // Columns A and B with the fixed pair (Lot, 7) end the statement with (`A`,`B`) SET `Lot` = 7.
    // The fixed value goes in as it is, so it must already be a valid SQL literal.
    for (qsizetype i = 0; i < colonnes.size(); ++i)
        sql += (i > 0 ? "," : "") + Identifiant(colonnes.at(i));
    sql += ")";
    for (qsizetype i = 0; i < fixes.size(); ++i)
        sql +=
            (i > 0 ? ", " : " SET ") + Identifiant(fixes.at(i).first) + " = " + fixes.at(i).second.toUtf8();
    return sql;
}

void ChargementMariaDb::Echapper(QByteArrayView utf8, QByteArray& sortie)
{
    const qsizetype debut = sortie.size();
    // Room for the worst case, where each byte is a backslash and doubles; the last line cuts the
    // unused part. The write pointer is taken after this resize, which may move the data.
    sortie.resize(debut + 2 * utf8.size());
    char* fin = sortie.data() + debut;
    for (const char c : utf8) {
        // Bytes of multi-byte UTF-8 characters are 128 or more. Read as a signed char they would
        // be negative, pass the test below 32 and turn into blanks.
        const auto octet = static_cast<unsigned char>(c);
        if (c == '\\') {
            *fin++ = '\\';
            *fin++ = '\\';
        } else if (octet < 32) {
            // Tab, line ends and NUL among them: none reaches the row as such.
            *fin++ = ' ';
        } else {
            *fin++ = c;
        }
    }
    sortie.resize(fin - sortie.constData());
}

void ChargementMariaDb::Encodeur::Ligne(const qint64* premier, const QStringList& valeurs, QByteArray& sortie)
{
    // A flag rather than an index, because the leading integer is optional: 7 with "a" and "b"
    // gives 7, tab, a, tab, b, line feed, and without the integer the row starts at a.
    bool separateur = false;
    if (premier) {
        sortie += QByteArray::number(*premier);
        separateur = true;
    }
    for (const QString& valeur : valeurs) {
        if (separateur)
            sortie += '\t';
        separateur = true;
        // requiredSpace is an upper bound, so the real length is taken from the end pointer that
        // appendToBuffer returns. The scratch buffer serves again for the next value.
        m_utf8.resize(m_encodeur.requiredSpace(valeur.size()));
        // The encoder keeps state between calls; without this, half a surrogate pair ending one
        // value would spill into the next.
        m_encodeur.resetState();
        char* fin = m_encodeur.appendToBuffer(m_utf8.data(), valeur);
        Echapper(QByteArrayView(m_utf8.constData(), fin - m_utf8.constData()), sortie);
    }
    sortie += '\n';
}

void ChargementMariaDb::AjouterLigne(const qint64* premier, const QStringList& valeurs)
{
    m_encodeur.Ligne(premier, valeurs, m_lignes);
    ++m_nbLignes;
}

void ChargementMariaDb::AjouterLigneEncodee(QByteArrayView ligne)
{
    // The row must already end with its line feed, and be one row only: Charger compares the count
    // with what the server reports.
    m_lignes += ligne;
    ++m_nbLignes;
}

void ChargementMariaDb::Vider()
{
    // resize(0) keeps the allocated memory for the next batch, where clear() would give it back.
    m_lignes.resize(0);
    m_lus = 0;
    m_nbLignes = 0;
}

bool ChargementMariaDb::Executer(const QByteArray& sql)
{
    if (m_api->mysql_real_query(m_mysql, sql.constData(), static_cast<unsigned long>(sql.size())) == 0)
        return true;
    m_erreur = QString::fromUtf8(m_api->mysql_error(m_mysql));
    return false;
}

ChargementMariaDb::Issue ChargementMariaDb::Charger()
{
    m_erreur.clear();
    if (m_nbLignes == 0)
        return Issue::Chargees;
    // Copied now because Vider resets the counter before the comparison below.
    const int attendues = m_nbLignes;
    m_lus = 0;
    // `this` comes back to Ouvrir as its last argument, and Ouvrir passes it on as the state that
    // Lire receives.
    m_api->mysql_set_local_infile_handler(m_mysql, &ChargementMariaDb::Ouvrir, &ChargementMariaDb::Lire,
                                          &ChargementMariaDb::Fermer, &ChargementMariaDb::ErreurLecture,
                                          this);
    const bool ok = Executer(m_instruction);
    // The client's own reader again once the statement is over.
    m_api->mysql_set_local_infile_default(m_mysql);
    // The rows go even when the statement failed: a caller that wants to send them another way
    // must have kept them.
    Vider();
    if (!ok) {
        // No other statement has run since the load, so the code is still the load's own.
        const unsigned code = m_api->mysql_errno(m_mysql);
        const bool refus =
            code == ErreurCommandeRefusee || code == ErreurChargementLocalRefuse ||
            code == ErreurClientChargementRefuse ||
            (code == ErreurClientInconnue && m_erreur.contains(QLatin1String("infile"), Qt::CaseInsensitive));
        return refus ? Issue::Refus : Issue::Echec;
    }
    // With 500 rows sent and 498 affected, the result is Avertissements even if the server gave no
    // warning.
    if (m_api->mysql_warning_count(m_mysql) != 0 ||
        m_api->mysql_affected_rows(m_mysql) != static_cast<my_ulonglong>(attendues))
        return Issue::Avertissements;
    return Issue::Chargees;
}

int ChargementMariaDb::Ouvrir(void** etat, const char*, void* donnees)
{
    *etat = donnees;
    return 0;
}

int ChargementMariaDb::Lire(void* etat, char* tampon, unsigned int taille)
{
    auto* chargement = static_cast<ChargementMariaDb*>(etat);
    // A return of 0 tells the client that the data is over. Ten bytes read through a buffer of
    // four go out as 4, 4, 2, then 0.
    const qsizetype n = std::min<qsizetype>(taille, chargement->m_lignes.size() - chargement->m_lus);
    std::memcpy(tampon, chargement->m_lignes.constData() + chargement->m_lus, static_cast<size_t>(n));
    chargement->m_lus += n;
    return static_cast<int>(n);
}

// Nothing to release: the state is the object itself, and Charger empties the buffer.
void ChargementMariaDb::Fermer(void*) {}

int ChargementMariaDb::ErreurLecture(void*, char* message, unsigned int taille)
{
    // Lire never returns a negative count, so there is no read error to describe; the message is
    // only made an empty string.
    if (taille > 0)
        message[0] = '\0';
    return 0;
}
