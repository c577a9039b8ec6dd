// SQL translation for every kind: literals never change, a second translation changes nothing.
#include "Verifier.h"
#include "database/SGBDAccess.h"
#include "database/SGBDMySQL.h"
#include "database/SGBDSQLServer.h"
#include "database/SGBDSQLite.h"

#include <memory>

namespace {

// The single-quoted literals of a statement, in order (an unclosed one runs to the end).
QStringList litteraux(const QString& sql, QChar guillemet)
{
    QStringList liste;
    QChar finNom;
    qsizetype debut = -1;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (debut >= 0) {
            if (c == QLatin1Char('\'')) {
                liste << sql.mid(debut, i - debut);
                debut = -1;
            }
        } else if (!finNom.isNull()) {
            if (c == finNom)
                finNom = QChar();
        } else if (c == QLatin1Char('\'')) {
            debut = i + 1;
        } else if (c == QLatin1Char('[')) {
            finNom = QLatin1Char(']');
        } else if (!guillemet.isNull() && c == guillemet) {
            finNom = guillemet;
        }
    }
    if (debut >= 0)
        liste << sql.mid(debut);
    return liste;
}

} // namespace

static int executer(const uint8_t* donnees, size_t taille)
{
    static const std::unique_ptr<SGBD> genres[] = {
        std::make_unique<SGBDSQLite>(), std::make_unique<SGBDMySQL>(), std::make_unique<SGBDAccess>(),
        std::make_unique<SGBDSQLServer>()};
    static const QChar guillemets[] = {QLatin1Char('"'), QLatin1Char('`'), QChar(), QChar()};
    const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(donnees), qsizetype(taille));
    for (size_t g = 0; g < std::size(genres); ++g) {
        const QString traduit = genres[g]->TraduireSQL(sql);
        VERIFIER(genres[g]->TraduireSQL(traduit) == traduit);
        // SQLite copies the character after a colon as it stands: a quote there is no literal.
        if (g != 0 || !sql.contains(QLatin1Char(':')))
            VERIFIER(litteraux(traduit, guillemets[g]) == litteraux(sql, guillemets[g]));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille)
{
    return VerifierLineaire([&] { return executer(donnees, taille); });
}
