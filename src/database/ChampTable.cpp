/*
 * Translates a column between a neutral description and the types of the database kinds. A column
 * comes either from declared values or from a Qt field, and both constructors reduce it to a type
 * code, a size and decimals. ConstruireDefinitionColonne assembles the DDL from ObtenirNomType and
 * ObtenirClauseDefaut, while ObtenirTypeChamp gives the type expected on reading back. Type naming
 * may rewrite the column, so it has to come before anything that reads the code or the size.
 */
#include "database/ChampTable.h"

#include <QSqlField>

namespace {
constexpr int kAccess = 0;
constexpr int kDBase = 1;
constexpr int kExcel = 3;
constexpr int kFoxPro = 5;
constexpr int kMySQL = 6;
constexpr int kSQLServer = 11;
constexpr int kSQLite = 14;

// Beyond this a text field from a source cannot be a sized VARCHAR on every kind.
constexpr int kTailleTexteMax = 65535;
} // namespace

ChampTable::ChampTable(const QString& nom_, int codeType_, int taille_, int decimales_, int obligatoire_)
    : nom(nom_), taille(taille_), decimales(decimales_), obligatoire(obligatoire_), codeType(codeType_)
{
    // Types without a size in their DDL lose whatever the caller passed, so the size part of the
    // definition stays empty. Text, decimals and auto-increment keep their values.
    switch (codeType) {
    case Reel:
    case Date:
    case Heure:
    case DateHeure:
    case Booleen:
    case Memo:
        taille = 0;
        decimales = 0;
        break;
    case Entier:
    case PetitEntier:
        decimales = 0;
        break;
    default:
        break;
    }
}

ChampTable::ChampTable(const QSqlField& champ)
    : nom(champ.name()), obligatoire(champ.requiredStatus() == QSqlField::Required ? 1 : 0)
{
    switch (champ.metaType().id()) {
    case QMetaType::QString:
    case QMetaType::QChar:
        // Qt gives -1 for an unknown length. Such a text, an empty length or one over 65535
        // becomes a memo, so 65535 is the last sized text.
        if (champ.length() > 0 && champ.length() <= kTailleTexteMax) {
            codeType = Texte;
            taille = champ.length();
        } else {
            codeType = Memo;
        }
        break;
    case QMetaType::Bool:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        codeType = Booleen;
        break;
    case QMetaType::Int:
    case QMetaType::UShort:
    case QMetaType::UChar:
        codeType = Entier;
        // An unknown length of -1 is stored as 0, the value that means no size.
        taille = qMax(champ.length(), 0);
        break;
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        // 64-bit values overflow INT and lose digits in FLOAT: keep them exact.
        codeType = Decimal;
        // The largest unsigned 64-bit value, 18446744073709551615, has exactly 20 digits. Decimals
        // stay 0, which gives DECIMAL(20).
        taille = 20;
        break;
    case QMetaType::Float:
    case QMetaType::Double:
        codeType = Reel;
        break;
    case QMetaType::QDate:
        codeType = Date;
        break;
    case QMetaType::QTime:
        codeType = Heure;
        break;
    case QMetaType::QDateTime:
        codeType = DateHeure;
        break;
    default:
        codeType = Memo;
        break;
    }
}

TypeDonneeChamp ChampTable::ObtenirTypeChamp(int sgbd) const
{
    switch (codeType) {
    case Texte:
        return TypeDonneeChamp::Chaine;
    case Entier:
    case AutoIncrement:
        return TypeDonneeChamp::Entier;
    case PetitEntier:
        return TypeDonneeChamp::PetitEntier;
    case Reel:
        return TypeDonneeChamp::Reel;
    case Decimal:
    case Decimal2:
        return TypeDonneeChamp::BCD;
    case Date:
    case DateHeure:
        return TypeDonneeChamp::Horodatage;
    case Heure:
        return TypeDonneeChamp::Heure;
    case Booleen:
        return sgbd == kFoxPro ? TypeDonneeChamp::PetitEntier : TypeDonneeChamp::Booleen;
    case Memo:
        return TypeDonneeChamp::Memo;
    default:
        return TypeDonneeChamp::Inconnu;
    }
}

// The result may depend on the size as well as the code, and the column can come out changed.
QString ChampTable::ObtenirNomType(int sgbd)
{
    switch (codeType) {
    case Texte:
        if (sgbd == kFoxPro) {
            // 254 still gives CHAR(254); 255 becomes a memo. The size is cleared so that the
            // caller does not append "(255)" to the memo type.
            if (taille > 254) {
                codeType = Memo;
                taille = 0;
                return QStringLiteral("M NOCPTRANS");
            }
            return QStringLiteral("CHAR");
        }
        return QStringLiteral("VARCHAR");
    case Entier:
        return sgbd == kDBase ? QStringLiteral("NUMERIC") : QStringLiteral("INT");
    case PetitEntier:
        return QStringLiteral("SMALLINT");
    case Reel:
        return sgbd == kMySQL ? QStringLiteral("DOUBLE") : QStringLiteral("FLOAT");
    case Decimal:
    case Decimal2:
        return QStringLiteral("DECIMAL");
    case Date:
        return QStringLiteral("DATE");
    case Heure:
        return QStringLiteral("TIME");
    case DateHeure:
        if (sgbd == kDBase) {
            // The size is set here so that ConstruireDefinitionColonne, reading it afterwards,
            // writes VARCHAR(22).
            taille = 22;
            return QStringLiteral("VARCHAR");
        }
        return QStringLiteral("DATETIME");
    case Booleen:
        switch (sgbd) {
        case kAccess:
        case kDBase:
        case kExcel:
            return QStringLiteral("YESNO");
        case kFoxPro:
            return QStringLiteral("LOGICAL");
        case kSQLServer:
            return QStringLiteral("BIT");
        default:
            return QStringLiteral("BOOL");
        }
    case AutoIncrement:
        switch (sgbd) {
        case kAccess:
            return QStringLiteral("COUNTER");
        case kSQLServer:
            return QStringLiteral("INT IDENTITY");
        case kSQLite:
            // SQLite numbers rows only through an INTEGER PRIMARY KEY column.
            return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
        default:
            return QStringLiteral("INT AUTO_INCREMENT ");
        }
    case Memo:
        return sgbd == kFoxPro ? QStringLiteral("M NOCPTRANS") : QStringLiteral("TEXT");
    default:
        return {};
    }
}

QString ChampTable::ObtenirClauseDefaut(int sgbd) const
{
    // These kinds get no DEFAULT clause at all, whatever the type.
    if (sgbd == kAccess || sgbd == kDBase || sgbd == kExcel || sgbd == kFoxPro)
        return {};
    switch (codeType) {
    case Entier:
    case PetitEntier:
    case Decimal:
    case Decimal2:
    // Booleans default to false on every server kind, so a row inserted without them reads false.
    case Booleen:
        return QStringLiteral("DEFAULT 0");
    default:
        return {};
    }
}

QString ChampTable::ConstruireDefinitionColonne(int sgbd, bool avecClauseDefaut)
{
    // Must stay first: the size tests below read codeType and taille as this call leaves them.
    const QString nomType = ObtenirNomType(sgbd);
    QString definition = QStringLiteral("[%1] %2").arg(nom, nomType);

    QString partieTaille;
    if (codeType == Entier || codeType == PetitEntier) {
        if (sgbd == kDBase)
            partieTaille = QStringLiteral("(10,0)");
    } else if (sgbd == kSQLite && codeType == AutoIncrement) {
        // "INTEGER PRIMARY KEY AUTOINCREMENT(n)" is not valid SQLite.
    } else if (taille != 0 && decimales != 0) {
        // A decimal of size 10 with 2 decimals gives (10,2); with 0 decimals the next branch
        // writes (10).
        partieTaille = QStringLiteral("(%1,%2)").arg(taille).arg(decimales);
    } else if (taille != 0) {
        partieTaille = QStringLiteral("(%1)").arg(taille);
    }
    definition += partieTaille;
    // Makes SQLite compare and sort these columns without regard to ASCII case.
    if (sgbd == kSQLite && (codeType == Texte || codeType == Memo))
        definition += QStringLiteral(" COLLATE NOCASE");
    definition += QLatin1Char(' ');
    if (avecClauseDefaut)
        definition += ObtenirClauseDefaut(sgbd);
    // Only the exact value 1 makes the column required; dBase and Excel never get NOT NULL.
    if (obligatoire == 1 && sgbd != kDBase && sgbd != kExcel)
        definition += QStringLiteral(" NOT NULL");
    return definition;
}
