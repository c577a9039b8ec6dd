// The read-only check of a report's query, for every kind: linear; on SQLite what it accepts is,
// for SQLite's own parser, one statement that reads (nothing after it but blanks and comments); and
// a word glued after a number counts as if a blank parted them (servers end a number there).
#include "Verifier.h"
#include "campaigns/RequetesRapport.h"
#include "database/SGBD.h"

#include <sqlite3.h>

namespace {

sqlite3* Base()
{
    static sqlite3* base = [] {
        sqlite3* b = nullptr;
        sqlite3_open(":memory:", &b);
        sqlite3_exec(b, "create table t (a integer, b text); create table Ent_Suivis (c integer)", nullptr,
                     nullptr, nullptr);
        return b;
    }();
    return base;
}

// Whether SQLite would run more than one statement of `sql`, or one that writes.
bool EcritOuPlusieurs(const QByteArray& sql)
{
    sqlite3_stmt* instruction = nullptr;
    const char* reste = nullptr;
    if (sqlite3_prepare_v2(Base(), sql.constData(), int(sql.size()), &instruction, &reste) != SQLITE_OK)
        return false; // SQLite runs nothing
    if (!instruction)
        return false;
    const bool lecture = sqlite3_stmt_readonly(instruction) != 0;
    sqlite3_finalize(instruction);
    if (!lecture)
        return true;
    // The rest must hold no statement: each prepare of it gives none (blanks, comments, ";").
    const char* fin = sql.constData() + sql.size();
    while (reste && reste < fin) {
        sqlite3_stmt* suivante = nullptr;
        const char* apres = nullptr;
        const int code = sqlite3_prepare_v2(Base(), reste, int(fin - reste), &suivante, &apres);
        sqlite3_finalize(suivante);
        if (code != SQLITE_OK || suivante)
            return true;
        if (apres == reste)
            break;
        reste = apres;
    }
    return false;
}

// `sql` with a blank between each number and a letter glued after it ("1into" -> "1 into").
QString Decoller(const QString& sql)
{
    QString decolle;
    decolle.reserve(sql.size() * 2);
    const auto motif = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
    for (qsizetype i = 0; i < sql.size();) {
        const bool nombre = sql.at(i) >= u'0' && sql.at(i) <= u'9' && (i == 0 || !motif(sql.at(i - 1)));
        decolle += sql.at(i++);
        if (!nombre)
            continue;
        while (i < sql.size() && sql.at(i) >= u'0' && sql.at(i) <= u'9')
            decolle += sql.at(i++);
        if (i < sql.size() && sql.at(i).isLetter())
            decolle += u' ';
    }
    return decolle;
}

} // namespace

static int executer(const uint8_t* donnees, size_t taille)
{
    const QByteArray octets(reinterpret_cast<const char*>(donnees), qsizetype(taille));
    const QString sql = QString::fromUtf8(octets);
    for (const int genre : {SGBD::CodeSQLite, SGBD::CodeMySQL, SGBD::CodeSQLServer, SGBD::CodeAccess}) {
        const QString refus = RequetesRapport::RefusLecture(sql, genre);
        VERIFIER(refus == RequetesRapport::RefusLecture(sql, genre));
        if (refus.isEmpty())
            VERIFIER(RequetesRapport::RefusLecture(Decoller(sql), genre).isEmpty());
        if (genre == SGBD::CodeSQLite && refus.isEmpty() && !octets.contains('\0'))
            VERIFIER(!EcritOuPlusieurs(sql.toUtf8()));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille)
{
    return VerifierLineaire([&] { return executer(donnees, taille); });
}
