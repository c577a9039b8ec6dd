/*
 * Runs one statement on a database connection it owns and hands out the rows as text. The
 * constructor opens the connection, executes the statement and derives the columns from the
 * result, so the object is ready to read as soon as it exists. The query depends on the
 * connection, which sets the order in which both are released.
 */
#include "recipients/SourceSql.h"

#include <QMetaType>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

namespace {

TypeColonneSource TypeDepuisMeta(const QSqlField& champ)
{
    switch (champ.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return TypeColonneSource::Entier;
    case QMetaType::Double:
    case QMetaType::Float:
        return TypeColonneSource::Reel;
    case QMetaType::Bool:
        return TypeColonneSource::Booleen;
    case QMetaType::QDate:
        return TypeColonneSource::Date;
    case QMetaType::QDateTime:
    case QMetaType::QTime:
        return TypeColonneSource::DateHeure;
    case QMetaType::QByteArray:
        return TypeColonneSource::Binaire;
    default:
        // A length above 255 or an unknown one (zero or negative) is taken as a memo: 255 is still
        // Texte, 256 is Memo.
        return champ.length() > 255 || champ.length() <= 0 ? TypeColonneSource::Memo
                                                           : TypeColonneSource::Texte;
    }
}

} // namespace

SourceSql::SourceSql(QSqlDatabase connexion, const QString& requete)
    : m_connexion(connexion), m_nomConnexion(connexion.connectionName()), m_requete(requete)
{
    if (!m_connexion.open()) {
        // The text is taken before the handle is replaced by an empty one, which would have no
        // error to report.
        const QString erreur = m_connexion.lastError().text();
        m_connexion = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_nomConnexion);
        throw ErreurSourceImport(erreur);
    }
    Executer();
    const QSqlRecord enregistrement = m_query->record();
    for (int i = 0; i < enregistrement.count(); ++i) {
        const QSqlField champ = enregistrement.field(i);
        ColonneSource colonne;
        colonne.nom = champ.name();
        colonne.type = TypeDepuisMeta(champ);
        colonne.taille = colonne.type == TypeColonneSource::Texte ? qMax(0, champ.length()) : 0;
        m_colonnes.append(colonne);
    }
}

SourceSql::~SourceSql()
{
    // Qt expects no query and no handle to use a connection when it is removed by name, so the
    // query goes first, then the member handle is emptied. The name was saved apart because the
    // emptied handle no longer has it.
    m_query.reset();
    m_connexion.close();
    m_connexion = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_nomConnexion);
}

void SourceSql::Executer()
{
    m_query = std::make_unique<QSqlQuery>(m_connexion);
    // Forward-only must be set before exec to take effect; it lets the driver avoid caching the
    // whole result.
    m_query->setForwardOnly(true);
    if (!m_query->exec(m_requete))
        throw ErreurSourceImport(m_query->lastError().text());
}

void SourceSql::Rembobiner()
{
    // A forward-only result can't go back, so the statement is executed again. If the data changed
    // meanwhile, the second pass may give other rows.
    Executer();
}

bool SourceSql::Suivant(QStringList& valeurs)
{
    if (!m_query->next())
        return false;
    const int n = static_cast<int>(m_colonnes.size());
    valeurs.resize(n);
    for (int i = 0; i < n; ++i) {
        const QVariant v = m_query->value(i);
        valeurs[i] = v.isNull() ? QString() : v.toString();
        // A null QString is reserved for SQL null, so a value that is not null but converts to a
        // null string becomes an empty one.
        if (!v.isNull() && valeurs[i].isNull())
            valeurs[i] = QLatin1String("");
    }
    return true;
}

int SourceSql::CompterLignes()
{
    // A separate query counts on the server and leaves the current reading where it is. The alias
    // t_compte is there because MySQL requires one for a derived table. A statement that the
    // engine refuses as a subquery falls back to reading every row, which executes it again and
    // rewinds.
    QSqlQuery compte(m_connexion);
    if (compte.exec(QStringLiteral("select count(*) from (%1) t_compte").arg(m_requete)) && compte.next())
        return compte.value(0).toInt();
    return SourceImport::CompterLignes();
}

QStringList SourceSql::ListerTables(QSqlDatabase& connexion)
{
    QStringList tables = connexion.tables(QSql::Tables);
    // Views can be imported like tables; a name that the driver lists under both is kept once.
    tables << connexion.tables(QSql::Views);
    tables.removeDuplicates();
    return tables;
}
