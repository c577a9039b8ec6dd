/*
 * Shows the rows of a query or table through a cursor, edits one row in a buffer (m_tampon) and
 * writes it back by key. Rows are either loaded whole into m_lignes and seen through m_vue, or,
 * when paged, read by m_lecteur into a bounded set of pages. Field reads go through ValeurChamp to
 * LigneActive, which picks the forced row, the buffer or the cursor's stored row. A change runs
 * from Edit or Inserer through EcrireChamp and Post to EcrireEnBase, after which the cursor finds
 * the written row again. Pages, counts and places read elsewhere come back with a generation and
 * are dropped when Invalider has raised it since.
 */
#include "database/dataset/DataSet.h"

#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBD.h"
#include "database/dataset/Abandon.h"
#include "database/dataset/DialectePilote.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlRecord>

#include <algorithm>
#include <mutex>

namespace {

// Order of an in-memory index: nulls first, numbers by value, texts ignoring case first.
int ComparerValeurs(const QVariant& a, const QVariant& b)
{
    // Two nulls compare as equal, so a sort goes on to its next column instead of ordering rows by
    // a missing value.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    const QPartialOrdering ordre = QVariant::compare(a, b);
    // A text on the left skips the typed comparison, which would put "B" before "a". Values of
    // kinds that have no order between them (Unordered) also go on to the comparison as texts.
    if (a.typeId() != QMetaType::QString && ordre != QPartialOrdering::Unordered)
        return ordre == QPartialOrdering::Less ? -1 : (ordre == QPartialOrdering::Greater ? 1 : 0);
    const QString ta = a.toString();
    const QString tb = b.toString();
    const int sansCasse = ta.compare(tb, Qt::CaseInsensitive);
    // The case decides between texts that are otherwise equal: "A" and "a" tie at first, then "A"
    // comes first. Only identical texts give 0, so the order does not depend on how the rows were
    // loaded unless their texts are the same.
    return sansCasse != 0 ? sansCasse : ta.compare(tb);
}

// Equality used to find rows by key and to detect changed values. A null equals only another null.
// Values of different types are compared as texts, so the integer 5 matches the text "5"; a caller
// for which the type matters, as EcrireEnBase, compares the types itself.
bool MemeValeur(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a == b && a.typeId() == b.typeId() ? true : a.toString() == b.toString();
}

// Puts "!" before the two LIKE wildcards and before "!" itself, so that they are searched as plain
// characters: "50%_a!" becomes "50!%!_a!!". It goes with the ESCAPE '!' clause written by
// ConditionLocate; the two must name the same character.
QString EchapperLike(const QString& texte)
{
    QString resultat;
    for (const QChar c : texte) {
        if (c == QLatin1Char('!') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            resultat += QLatin1Char('!');
        resultat += c;
    }
    return resultat;
}

} // namespace

DataSet::DataSet(const QSqlDatabase& connexion, QObject* parent) : QObject(parent), m_connexion(connexion) {}

DataSet::~DataSet()
{
    // The page readers were bound to this counter by LierOuverture. Raising it tells a reader
    // copied into a loader's request that its opening is over, and the request then stops before
    // its next statement.
    ++*m_ouverture;
}

// ---------------------------------------------------------------- source

void DataSet::SetConnection(const QSqlDatabase& connexion)
{
    if (Active())
        throw ErreurBaseDeDonnees(QStringLiteral("Cannot change the connection of an open dataset"));
    m_connexion = connexion;
    // A dialect given through SetDialect stays across connections; only one deduced from the
    // driver's name is dropped.
    if (m_dialecteDeduit)
        m_dialecte.reset(); // the next one follows the new connection's driver
}

// An open dataset is closed, then opened again on the new statement. Close comes before the
// change, so when a BeforeClose handler throws, the dataset keeps its old statement and its rows.
// When Open throws, the dataset stays closed with the new statement.
void DataSet::SetSQL(const QString& sql)
{
    const bool ouvert = Active();
    if (ouvert)
        Close();
    m_sql = sql;
    // The table name and the statement exclude each other. SqlSource and UpdateTable look at
    // m_table first, so a name left here would hide the new statement; SetTableName clears m_sql
    // in the same way.
    m_table.clear();
    if (ouvert)
        Open();
}

void DataSet::SetTableName(const QString& table)
{
    const bool ouvert = Active();
    if (ouvert)
        Close();
    m_table = table;
    m_sql.clear();
    if (ouvert)
        Open();
}

// Table the changes are written to: the one set for updates, else the table name, else the first
// name after FROM in the statement. Opening parentheses are skipped, so "FROM ((Clients INNER JOIN
// ..." gives Clients. The result is empty when nothing matches, and EcrireEnBase and
// SupprimerEnBase then refuse to write.
QString DataSet::UpdateTable() const
{
    if (!m_tableMaj.isEmpty())
        return m_tableMaj;
    if (!m_table.isEmpty())
        return m_table;
    static const QRegularExpression expression(
        QStringLiteral(R"(\bfrom\s*\(*\s*(\[[^\]]+\]|[A-Za-z_][A-Za-z0-9_$]*))"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch trouve = expression.match(m_sql);
    if (!trouve.hasMatch())
        return {};
    QString nom = trouve.captured(1);
    // The brackets are taken off because Identifiant puts them back: "[Ma Table]" gives "Ma
    // Table".
    if (nom.startsWith(QLatin1Char('[')))
        nom = nom.mid(1, nom.size() - 2);
    return nom;
}

// Three sources in turn: the keys settled by the last Open, the keys asked for by the caller, then
// the primary key the driver tells for the update table. The last one asks the connection again at
// each call as long as m_cles is empty.
QStringList DataSet::KeyFields() const
{
    if (!m_cles.isEmpty())
        return m_cles;
    if (!m_clesDemandees.isEmpty())
        return m_clesDemandees;
    const QSqlIndex index = m_connexion.primaryIndex(UpdateTable());
    QStringList cles;
    for (int i = 0; i < index.count(); ++i)
        cles << index.fieldName(i);
    return cles;
}

// A null dialect is accepted: Dialect() then makes one from the driver's name at its next use.
void DataSet::SetDialect(std::shared_ptr<const DialecteSQL> dialecte)
{
    m_dialecte = std::move(dialecte);
    m_dialecteDeduit = false;
}

// Made at first use, because the driver may not be known when the dataset is created. The
// reference holds until SetDialect or SetConnection replaces the dialect; the page reader keeps
// its own share of it.
const DialecteSQL& DataSet::Dialect() const
{
    if (!m_dialecte) {
        m_dialecte = std::make_shared<DialectePilote>(m_connexion.driverName());
        m_dialecteDeduit = true;
    }
    return *m_dialecte;
}

QString DataSet::Identifiant(const QString& nom) const
{
    return QLatin1Char('[') + nom + QLatin1Char(']');
}

// The result is empty when neither a table nor a statement was given, which Open refuses.
QString DataSet::SqlSource() const
{
    if (!m_table.isEmpty())
        return QStringLiteral("SELECT * FROM ") + Identifiant(m_table);
    return m_sql;
}

// ---------------------------------------------------------------- fields

ChampDonnees& DataSet::AddField(const QString& nom)
{
    // A name already declared, whatever its letter case, gives the same object, so code may ask
    // for a field several times and keep the reference.
    if (ChampDonnees* existant = FindField(nom))
        return *existant;
    // Once open, the query's columns have their fields, so an unknown name is an error here and
    // not a new declaration.
    if (Active())
        throw ErreurBaseDeDonnees(QStringLiteral("Field '%1' not found").arg(nom));
    // The type stays unknown until LierChamps reads it from the query's column.
    m_champs.push_back(
        std::make_unique<ChampDonnees>(*this, nom, ChampDonnees::Genre::Donnee, QMetaType::UnknownType));
    m_champs.back()->m_indice = FieldCount() - 1;
    return *m_champs.back();
}

ChampDonnees& DataSet::AddCalculatedField(const QString& nom, QMetaType::Type type, int taille)
{
    // Loaded rows are sized to the number of fields (ChargerTout, VersPage). A field added while
    // open would have an index past the end of their values.
    if (Active())
        throw ErreurBaseDeDonnees(QStringLiteral("Cannot add field '%1' to an open dataset").arg(nom));
    if (FindField(nom))
        throw ErreurBaseDeDonnees(QStringLiteral("Duplicate field name '%1'").arg(nom));
    m_champs.push_back(std::make_unique<ChampDonnees>(*this, nom, ChampDonnees::Genre::Calcule, type));
    m_champs.back()->m_indice = FieldCount() - 1;
    m_champs.back()->Size = taille;
    return *m_champs.back();
}

ChampDonnees& DataSet::AddLookupField(const QString& nom, QMetaType::Type type,
                                      const ChampDonnees::DefinitionLookup& definition)
{
    if (Active())
        throw ErreurBaseDeDonnees(QStringLiteral("Cannot add field '%1' to an open dataset").arg(nom));
    if (FindField(nom))
        throw ErreurBaseDeDonnees(QStringLiteral("Duplicate field name '%1'").arg(nom));
    // The keys pair by position: cles[0] is compared with clesSource[0], and so on, hence the
    // equal sizes. ValeurLookup uses the source without testing it, so a null one is refused here.
    if (!definition.source || definition.cles.isEmpty() ||
        definition.cles.size() != definition.clesSource.size())
        throw ErreurBaseDeDonnees(QStringLiteral("Lookup field '%1' is not fully defined").arg(nom));
    m_champs.push_back(std::make_unique<ChampDonnees>(*this, nom, ChampDonnees::Genre::Lookup, type));
    m_champs.back()->m_indice = FieldCount() - 1;
    m_champs.back()->m_lookup = definition;
    m_champs.back()->ReadOnly = true;
    return *m_champs.back();
}

// The pointer belongs to m_champs. LierChamps moves the owners and not the objects, so a pointer
// stays good across a new opening as long as the query still returns the column; a data field
// whose column is gone is destroyed.
ChampDonnees* DataSet::FindField(const QString& nom) const
{
    for (const auto& champ : m_champs)
        if (champ->Name().compare(nom, Qt::CaseInsensitive) == 0)
            return champ.get();
    return nullptr;
}

ChampDonnees& DataSet::FieldByName(const QString& nom) const
{
    if (ChampDonnees* champ = FindField(nom))
        return *champ;
    throw ErreurBaseDeDonnees(QStringLiteral("Field '%1' not found").arg(nom));
}

QStringList DataSet::FieldNames() const
{
    QStringList noms;
    for (const auto& champ : m_champs)
        noms << champ->Name();
    return noms;
}

// Binds the query's columns to data fields (kept by name), then the declared calculated and
// lookup fields; a declared data field the query lacks is an error.
void DataSet::LierChamps(const QSqlRecord& structure)
{
    // Done before m_champs is touched, so a failure leaves the field list as it was. Only declared
    // fields that were never bound are checked: a field bound by an earlier opening whose column
    // has gone is dropped further down without an error.
    for (const auto& champ : m_champs)
        if (champ->Kind() == ChampDonnees::Genre::Donnee && !champ->m_lie &&
            structure.indexOf(champ->Name()) < 0)
            throw ErreurBaseDeDonnees(QStringLiteral("Field '%1' not found").arg(champ->Name()));
    std::vector<std::unique_ptr<ChampDonnees>> anciens;
    anciens.swap(m_champs);
    // Takes the old field out of the list, leaving a null behind, so that one object cannot serve
    // two columns. Reusing the object keeps its settings (label, handlers, Required) and the
    // references that callers hold.
    auto reprendre = [&](const QString& nom) -> std::unique_ptr<ChampDonnees> {
        for (auto& ancien : anciens)
            if (ancien && ancien->Kind() == ChampDonnees::Genre::Donnee &&
                ancien->Name().compare(nom, Qt::CaseInsensitive) == 0)
                return std::move(ancien);
        return nullptr;
    };
    for (int i = 0; i < structure.count(); ++i) {
        QString nom = structure.fieldName(i);
        // Columns of the same name get a suffix: "id", "id", "id" become "id", "id_1", "id_2".
        // m_champs was emptied by the swap, so FindField sees only the columns bound so far in
        // this pass.
        for (int n = 1; FindField(nom); ++n)
            nom = structure.fieldName(i) + QLatin1Char('_') + QString::number(n);
        const auto type = static_cast<QMetaType::Type>(structure.field(i).metaType().id());
        std::unique_ptr<ChampDonnees> champ = reprendre(nom);
        if (!champ)
            champ = std::make_unique<ChampDonnees>(*this, nom, ChampDonnees::Genre::Donnee, type);
        // Written at each binding, even for a field that is reused: a declared one had no type
        // yet, and a column may have changed its type since the last opening.
        champ->m_type = type;
        champ->m_lie = true;
        // A size already set, by the caller or by an earlier opening, is kept. Otherwise the
        // length declared in the table comes first, then the driver's; a negative length from the
        // driver becomes 0, which means no limit.
        if (champ->Size == 0 && type == QMetaType::QString)
            champ->Size = m_longueursMaj.value(nom.toLower(), qMax(0, structure.field(i).length()));
        m_champs.push_back(std::move(champ));
    }
    // The query's columns hold indexes 0 to m_nombreColonnes - 1, so value i of a query row goes
    // to field i. Calculated and lookup fields follow: with 5 columns and 2 calculated fields,
    // these get indexes 5 and 6.
    m_nombreColonnes = FieldCount();
    for (auto& ancien : anciens) {
        if (!ancien)
            continue;
        if (ancien->Kind() == ChampDonnees::Genre::Donnee)
            continue; // a column the query no longer returns
        m_champs.push_back(std::move(ancien));
    }
    // Numbered again because the calculated and lookup fields, declared before the columns were
    // known, moved behind them. Rows find their values by this index.
    for (int i = 0; i < FieldCount(); ++i)
        m_champs[static_cast<size_t>(i)]->m_indice = i;
}

// ---------------------------------------------------------------- statements

QSqlQuery DataSet::Executer(const QString& sqlAccess, const QVariantList& liees) const
{
    // A QSqlDatabase is a handle, so the copy works on the same connection; it is needed because
    // this method is const and the call takes a modifiable one.
    QSqlDatabase connexion = m_connexion;
    return LecteurPages::Executer(connexion, Dialect(), sqlAccess, liees, true);
}

// In characters, as the user types them: SQLite's driver tells no length (its declared type does)
// and MariaDB's tells bytes.
QHash<QString, int> DataSet::LireLongueursDeclarees(const QString& table) const
{
    QHash<QString, int> longueurs;
    const QString pilote = m_connexion.driverName();
    try {
        if (pilote == QLatin1String("QSQLITE")) {
            // Takes the first number in parentheses of the declared type: "VARCHAR(40)" gives 40,
            // while "TEXT" gives no entry and leaves the length to the driver.
            static const QRegularExpression taille(QStringLiteral("\\(\\s*(\\d+)"));
            QSqlQuery colonnes =
                Executer(QStringLiteral("PRAGMA table_info(%1)")
                             .arg(m_connexion.driver()->escapeIdentifier(table, QSqlDriver::TableName)),
                         {});
            // In the rows of table_info, column 1 is the column's name and column 2 its declared
            // type. Names are stored in lower case, as LierChamps looks them up.
            while (colonnes.next())
                if (const auto lue = taille.match(colonnes.value(2).toString()); lue.hasMatch())
                    longueurs.insert(colonnes.value(1).toString().toLower(), lue.captured(1).toInt());
        } else if (pilote == QLatin1String("QMYSQL") || pilote == QLatin1String("QMARIADB")) {
            QSqlQuery colonnes = Executer(QStringLiteral("SELECT COLUMN_NAME, CHARACTER_MAXIMUM_LENGTH FROM "
                                                         "information_schema.COLUMNS WHERE TABLE_SCHEMA = "
                                                         "DATABASE() AND TABLE_NAME = ?"),
                                          {table});
            // The length is null for a column that holds no text; it reads as 0 and is left out.
            while (colonnes.next())
                if (const int longueur = colonnes.value(1).toInt(); longueur > 0)
                    longueurs.insert(colonnes.value(0).toString().toLower(), longueur);
        }
    } catch (const std::exception&) {
        // Without them the edits keep to what the driver tells.
    }
    return longueurs;
}

// Runs statements on the dataset's own connection, in the calling thread, and keeps a bare pointer
// to the dataset: it must not outlive it. A loader passes the reader an executor of its own
// instead.
LecteurPages::Executeur DataSet::Executeur() const
{
    return [this](const QString& sql, const QVariantList& liees) { return Executer(sql, liees); };
}

// Reads the first column of the first row, and gives 0 when the statement returns no row.
qint64 DataSet::CompterSQL(const QString& sqlAccess, const QVariantList& liees) const
{
    QSqlQuery requete = Executer(sqlAccess, liees);
    if (!requete.next())
        return 0;
    return requete.value(0).toLongLong();
}

// ---------------------------------------------------------------- open, close, load

void DataSet::VerifierActif() const
{
    if (!Active())
        throw ErreurBaseDeDonnees(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void DataSet::VerifierModifiable() const
{
    VerifierActif();
    if (m_lectureSeule)
        throw ErreurBaseDeDonnees(QStringLiteral("Cannot modify a read-only dataset"));
}

void DataSet::ChangerEtat(State etat)
{
    // Listeners hear of real changes only. Open depends on this test when it announces the state
    // it had already set.
    if (m_etat == etat)
        return;
    m_etat = etat;
    Q_EMIT stateChanged(etat);
}

// Tells that the cursor is on another row, or that its row was read again. The null field passed
// to OnDataChange means the whole row; EcrireChamp passes the field that changed.
void DataSet::Defiler()
{
    Q_EMIT scrolled();
    if (OnDataChange)
        OnDataChange(*this, nullptr);
}

void DataSet::AppelerEvenement(const Event& evenement)
{
    if (evenement)
        evenement(*this);
}

void DataSet::Open()
{
    if (Active())
        return;
    // Called before the statement is checked, so a handler may still supply the statement or
    // table.
    AppelerEvenement(BeforeOpen);
    if (SqlSource().trimmed().isEmpty())
        throw ErreurBaseDeDonnees(QStringLiteral("No SQL statement or table name given"));
    if (!m_connexion.isOpen()) {
        QSqlDatabase connexion = m_connexion;
        Dialect().OuvrirConnexion(connexion);
    }
    // Emptied first because KeyFields returns m_cles as it stands when it has any; the keys of the
    // previous opening would otherwise be kept for a new table.
    m_cles.clear();
    m_cles = KeyFields();
    m_colonnesMaj.clear();
    m_longueursMaj.clear();
    const QString tableMaj = UpdateTable();
    // Read before the rows because LierChamps takes the declared lengths from here. The column
    // names, in lower case, later let EcrireEnBase leave out the columns a join brings from other
    // tables.
    if (!tableMaj.isEmpty()) {
        const QSqlRecord colonnes = m_connexion.record(tableMaj);
        for (int i = 0; i < colonnes.count(); ++i)
            m_colonnesMaj.insert(colonnes.fieldName(i).toLower(), true);
        m_longueursMaj = LireLongueursDeclarees(tableMaj);
    }
    // Paging needs a key, which completes the order so that each row has one place, and a dialect
    // able to limit a query. When either is lacking, the dataset loads its rows whole, without an
    // error.
    m_pagine = m_pagineDemande && !m_cles.isEmpty() && !Dialect().ClausePagination(1, 0).isEmpty();
    m_etat = State::Browse; // so that loading may read fields; announced below
    try {
        Charger();
        for (const QString& cle : m_cles) {
            if (FindField(cle))
                continue;
            // Keys asked for by the caller must be in the query, and so must any key of a paged
            // dataset, whose reader depends on them. A primary key that was merely found on the
            // table may be absent: the rows can then be read, but ConditionCles refuses updates
            // and deletions.
            if (!m_clesDemandees.isEmpty() || m_pagine)
                throw ErreurBaseDeDonnees(QStringLiteral("Key field '%1' not found").arg(cle));
            m_cles.clear(); // the query does not return the table's key: it cannot write back
            break;
        }
    } catch (...) {
        // Set directly and not through ChangerEtat: the opening was not announced yet, so
        // listeners have nothing to be told.
        m_etat = State::Inactive;
        m_lignes.clear();
        m_vue.clear();
        m_pages.clear();
        m_pagesRecentes.clear();
        m_debutsPages.clear();
        throw;
    }
    // Put back for a moment so that ChangerEtat sees a change and emits stateChanged; with Browse
    // already in place it would return in silence.
    m_etat = State::Inactive;
    ChangerEtat(State::Browse);
    const bool vide = Vide();
    // The cursor and its flags are set before rowsReset, since views may read the current row as
    // soon as they are told. An empty dataset has cursor -1 and both flags true.
    m_courant = vide ? -1 : 0;
    m_bof = true;
    m_eof = vide;
    m_passeFin = false;
    m_modifie = false;
    Q_EMIT rowsReset();
    AppelerEvenement(AfterOpen);
    AppelerEvenement(AfterScroll);
    Defiler();
}

void DataSet::Charger()
{
    if (m_pagine) {
        InitialiserPagination();
    } else {
        ChargerTout();
    }
}

void DataSet::ChargerTout()
{
    // Also run by a refresh, so the fields are bound again each time. The statement runs before
    // the old rows are cleared: when it fails, they are still there.
    QSqlQuery requete = Executer(SqlSource(), {});
    LierChamps(requete.record());
    m_lignes.clear();
    const int nombre = FieldCount();
    while (requete.next()) {
        Ligne ligne;
        ligne.valeurs.reserve(nombre);
        for (int i = 0; i < m_nombreColonnes; ++i)
            ligne.valeurs.append(requete.value(i));
        // Adds the empty places of the calculated and lookup fields behind the columns. Calculer
        // fills the first kind on demand; lookup values are searched at each read and not stored
        // here.
        ligne.valeurs.resize(nombre);
        m_lignes.push_back(std::move(ligne));
        ++m_lignesLues;
    }
    ReconstruireVue();
}

void DataSet::InitialiserPagination()
{
    // The structure comes from a first row; the reader is then made on the output's names.
    m_lecteur = LecteurPages(SqlSource(), {}, m_cles, nullptr, m_taillePage);
    QSqlQuery requete = Executer(m_lecteur.Base() + QStringLiteral(" ORDER BY ") + m_lecteur.OrdreTotal() +
                                     Dialect().ClausePagination(1, 0),
                                 {});
    const QSqlRecord structure = requete.record();
    LierChamps(structure);
    // The first row in the order is the one that query read: no second statement finds it.
    const bool premiere = requete.next();
    const QSqlRecord ligne = premiere ? requete.record() : QSqlRecord();
    // Ends the statement before others run on this connection. The first row had to be copied into
    // a record before this, because finish() gives up the result.
    requete.finish();
    Dialect(); // made from the driver when none was given: the reader shares it
    QStringList colonnes;
    QStringList lues;
    // Two lists, because the names can differ: for a query returning "id" twice, the fields are
    // "id" and "id_1" while the names read are "id" and "id".
    for (int i = 0; i < m_nombreColonnes; ++i) {
        colonnes << Field(i).Name();
        lues << structure.fieldName(i);
    }
    m_lecteur = LecteurPages(SqlSource(), colonnes, m_cles, m_dialecte, m_taillePage);
    m_lecteur.DefinirColonnesLues(lues);
    m_lecteur.LierOuverture(m_ouverture);
    // Must come before the facts learned from the first row are stored below, since it resets
    // m_total and m_ancre.
    Invalider();
    if (!premiere) {
        m_total = 0;
        return;
    }
    if (!m_lecteur.OrdreSimple())
        return;
    QVariantList rang;
    for (const QString& colonne : m_lecteur.ColonnesOrdre()) {
        const int indice = ligne.indexOf(colonne);
        // Without all of the order's values there is no anchor, which is no error: Vide then looks
        // for the first row with a statement of its own.
        if (indice < 0)
            return;
        rang << ligne.value(indice);
    }
    m_ancre = {0, rang};
}

// Forgets what is known of the paged rows: pages, page starts, count, estimate, anchor and rows
// shown provisionally. Raising the generation makes StorePage, StoreRowCount and the MoveTo
// methods refuse answers to earlier requests. The cursor is left as it is, and a caller that still
// knows the count (Post, Delete, a refresh) must save it before and put it back after.
void DataSet::Invalider()
{
    m_ancre = {};
    m_provisoire.reset();
    m_placeDemandee = false;
    m_placeGardee = false;
    m_pages.clear();
    m_pagesRecentes.clear();
    m_debutsPages.clear();
    m_total = -1;
    m_estime = -1;
    m_estimeCompte = false;
    ++m_generation;
}

// Builds m_vue, the list of indexes into m_lignes that gives the rows their numbers. With four
// rows of which the filter refuses the second, m_vue is 0, 2, 3; if their names are "c", "a" and
// "b", sorting by name makes it 2, 3, 0. Any change to m_lignes that moves rows must be followed
// by this.
void DataSet::ReconstruireVue()
{
    m_vue.clear();
    m_vue.reserve(m_lignes.size());
    for (size_t i = 0; i < m_lignes.size(); ++i)
        if (Accepte(m_lignes[i]))
            m_vue.push_back(static_cast<int>(i));
    if (m_index.isEmpty())
        return;
    QList<int> colonnes;
    // Names that match no field, and calculated or lookup fields, are passed over: the stored
    // place of such a field may not be filled yet, so it cannot serve to sort.
    for (const QString& nom : m_index)
        if (const ChampDonnees* champ = FindField(nom); champ && champ->Kind() == ChampDonnees::Genre::Donnee)
            colonnes << champ->Index();
    // A stable sort, so rows that tie on the index columns stay in the order the query gave them.
    std::stable_sort(m_vue.begin(), m_vue.end(), [this, &colonnes](int a, int b) {
        for (int colonne : colonnes) {
            const int ordre = ComparerValeurs(m_lignes[static_cast<size_t>(a)].valeurs.at(colonne),
                                              m_lignes[static_cast<size_t>(b)].valeurs.at(colonne));
            if (ordre != 0)
                return ordre < 0;
        }
        return false;
    });
}

void DataSet::SetIndexFieldNames(const QStringList& champs)
{
    m_index = champs;
    if (!Active())
        return;
    if (m_pagine)
        throw ErreurBaseDeDonnees(
            QStringLiteral("A paged dataset cannot sort its rows in memory: order its query instead"));
    CheckBrowseMode();
    // Taken before the view is rebuilt, because m_courant is a place in the old view and would
    // name another row in the new one.
    const QVariantList cles = KeyValues();
    const int position = m_courant;
    ReconstruireVue();
    Relocaliser(cles, position);
    Q_EMIT rowsReset();
    Defiler();
}

// Makes the row the active one while the filter runs, so that the filter reads its values through
// the ordinary fields and the cursor does not move. The row forced before is put back, on an
// exception too, which lets this run inside another forced row.
bool DataSet::Accepte(const Ligne& ligne) const
{
    if (!m_filtreActif || !m_filtre)
        return true;
    Ligne* precedente = m_ligneForcee;
    m_ligneForcee = const_cast<Ligne*>(&ligne);
    try {
        const bool accepte = m_filtre(*this);
        m_ligneForcee = precedente;
        return accepte;
    } catch (...) {
        m_ligneForcee = precedente;
        throw;
    }
}

void DataSet::Close()
{
    if (!Active())
        return;
    AppelerEvenement(BeforeClose);
    // Pages still being read elsewhere stop before their next statement: a change of the table's
    // structure, which closes the dataset first, may follow at once. Not before BeforeClose, whose
    // pending writes may fail and leave the dataset open, its rows still to be read.
    ++*m_ouverture;
    // A pending edit is dropped here and not written; saving it is up to a BeforeClose handler.
    m_tampon = {};
    m_origine = {};
    m_modifie = false;
    m_lignes.clear();
    m_vue.clear();
    Invalider();
    // Released apart, since Invalider empties the cache but leaves the page held for the last row
    // returned.
    m_pageTenue.reset();
    m_courant = -1;
    m_eof = m_bof = true;
    ChangerEtat(State::Inactive);
    Q_EMIT rowsReset();
    AppelerEvenement(AfterClose);
}

void DataSet::Refresh()
{
    Relire(false);
}

void DataSet::RefreshDeferred()
{
    Relire(true);
}

void DataSet::Relire(bool ailleurs)
{
    VerifierActif();
    // A pending edit is posted before the rows are read again. If that fails, nothing has been
    // announced or dropped yet.
    CheckBrowseMode();
    AppelerEvenement(BeforeRefresh);
    Q_EMIT rowsAboutToBeRefreshed();
    try {
        RelireLignes(ailleurs);
    } catch (...) {
        // Views were told that a refresh was coming, so they are told to read again even when it
        // failed.
        Q_EMIT rowsReset();
        throw;
    }
    Q_EMIT rowsReset();
    AppelerEvenement(AfterRefresh);
    Defiler();
}

void DataSet::RelireLignes(bool ailleurs)
{
    // Handing the search over needs a paged dataset and a function installed by
    // SetDeferredRelocation; otherwise a deferred refresh does the same work as an ordinary one.
    ailleurs = ailleurs && m_pagine && m_relocalisation;
    QVariantList cles;
    // Handed over, the cursor's row is looked for only when it is in memory: no statement here.
    if (!ailleurs || StockeeEnMemoire(m_courant)) {
        try {
            cles = KeyValues();
        } catch (const ErreurBaseDeDonnees&) {
            // The current row went meanwhile (another station, a set statement): kept by position.
        }
    }
    const int position = m_courant;
    if (m_pagine && m_placeDemandee && m_pages.empty()) {
        // Dropped by a post whose row's place is being found: nothing was read since, but the rows
        // are counted again.
        if (m_total >= 0) {
            m_estime = m_total;
            m_estimeCompte = true;
            m_total = -1;
        }
        // Returning before Invalider keeps the generation, so the answer to the request under way
        // for the posted row's place is still accepted.
        return;
    }
    if (m_pagine) {
        // Until the rows are counted again, views show as many as were counted last: a grid of
        // 10^6 rows neither shrinks nor grows back meanwhile.
        const qint64 avant = m_total >= 0 ? m_total : m_estime;
        // The last number was saved just before because this resets both the count and the
        // estimate.
        Invalider();
        m_estime = avant;
        // Marks the estimate as a number once counted, so that StoreRowCount does not replace it
        // with a rougher one while the exact count is awaited.
        m_estimeCompte = avant >= 0;
        if (ailleurs)
            RelocaliserAilleurs(cles, position);
        else
            Relocaliser(cles, position);
    } else {
        ChargerTout();
        Relocaliser(cles, position);
    }
}

// Leaves the cursor at its number and runs no statement here. The row's keys, when known, go to
// the relocation function as a condition such as "[a] = ? AND [b] = ?". A null key cannot be
// matched that way, so no search is asked and the cursor stays by position. m_placeGardee records
// that this number was not checked against the rows.
void DataSet::RelocaliserAilleurs(const QVariantList& cles, int position)
{
    m_courant = position;
    m_eof = m_bof = position < 0;
    m_passeFin = false;
    m_placeGardee = true;
    bool clesConnues = !cles.isEmpty() && cles.size() == m_cles.size();
    for (const QVariant& cle : cles)
        clesConnues = clesConnues && !cle.isNull();
    if (!clesConnues)
        return;
    QStringList conditions;
    for (const QString& cle : std::as_const(m_cles))
        conditions << Identifiant(cle) + QStringLiteral(" = ?");
    m_relocalisation({conditions.join(QStringLiteral(" AND ")), cles}, {}, position);
}

// Brings a cursor kept by number back inside the rows once their count is known: with 100 rows,
// cursor 120 becomes 99; with none, it becomes -1; and cursor -1 becomes 0 when there are rows.
void DataSet::BornerPlaceGardee()
{
    if (!m_placeGardee || m_total < 0)
        return;
    // Cleared even when the cursor is then left alone, because of an edit or of rows shown
    // provisionally: the check is made once for each refresh.
    m_placeGardee = false;
    if (m_etat != State::Browse || m_provisoire)
        return;
    int cible = m_courant;
    if (m_courant >= m_total)
        cible = static_cast<int>(m_total) - 1;
    else if (m_courant < 0 && m_total > 0)
        cible = 0;
    if (cible == m_courant)
        return;
    Deplacer(cible);
    m_eof = m_bof = cible < 0;
    m_passeFin = false;
}

// The row of these key values when it is still there, else the row at `positionParDefaut`
// (clamped to the rows that remain).
void DataSet::Relocaliser(const QVariantList& cles, int positionParDefaut)
{
    int position = -1;
    bool clesConnues = !cles.isEmpty();
    for (const QVariant& cle : cles)
        clesConnues = clesConnues && !cle.isNull();
    if (clesConnues)
        position = PositionCles(cles);
    if (position < 0) {
        // Reached when the keys found nothing, as this may count a paged dataset's rows. With 8
        // rows left, position 9 becomes 7, and position -1 becomes 0.
        const int nombre = RecordCount();
        position = qMin(positionParDefaut, nombre - 1);
        if (position < 0 && nombre > 0)
            position = 0;
    }
    // The row found, or the one at its place, may have gone between the statements that found it
    // and those that read it: the nearest row before it that remains.
    m_courant = LigneProche(position);
    m_eof = m_bof = m_courant < 0;
}

// Shows one row at `position` as a provisional block and asks for its true place. The caller must
// have checked that m_relocalisation is set. The state is complete before that call, because an
// answer is accepted by MoveToLocated only while m_provisoire is there.
void DataSet::DemanderPlace(Ligne ligne, int position, const LecteurPages::Terme& condition,
                            const LecteurPages::Repere& repere, qint64 estimee)
{
    const QVariantList rang = RangLigne(ligne);
    Page bloc;
    bloc.push_back(std::move(ligne));
    m_courant = qMax(0, position);
    m_provisoire = Provisoire{m_courant, 0, std::move(bloc), rang};
    m_eof = m_bof = m_passeFin = false;
    m_placeDemandee = true;
    m_relocalisation(condition, repere, estimee);
}

void DataSet::SetDeferredRelocation(const QObject* proprietaire, Relocalisation relocalisation)
{
    m_proprietaireRelocalisation = proprietaire;
    m_relocalisation = std::move(relocalisation);
}

// Removes the function only for the owner that installed it last, so a view that goes away does
// not take out the function of the one that replaced it.
void DataSet::RemoveDeferredRelocation(const QObject* proprietaire)
{
    if (m_proprietaireRelocalisation != proprietaire)
        return;
    m_proprietaireRelocalisation = nullptr;
    m_relocalisation = nullptr;
}

// The provisional rows take the numbers from debut on: with debut 40 and 3 rows, 41 gives the
// second one and 43 gives null. The pointer holds while m_provisoire is kept. It is modifiable
// because reading a calculated field stores its value in the row.
DataSet::Ligne* DataSet::LigneProvisoire(int ligne) const
{
    if (!m_provisoire || ligne < m_provisoire->debut)
        return nullptr;
    const qint64 rang = ligne - m_provisoire->debut;
    if (rang >= static_cast<qint64>(m_provisoire->lignes.size()))
        return nullptr;
    return const_cast<Ligne*>(&m_provisoire->lignes[static_cast<size_t>(rang)]);
}

std::pair<int, int> DataSet::ProvisionalRows() const
{
    if (!m_provisoire)
        return {-1, 0};
    return {static_cast<int>(m_provisoire->debut), static_cast<int>(m_provisoire->lignes.size())};
}

// Drops the provisional rows without finding their place, so m_courant keeps a number that was
// only estimated. The caller must set the cursor right after, as First, Last and SetRecNo do;
// FixPlace is the way to keep the row.
void DataSet::QuitterProvisoire()
{
    if (!m_provisoire)
        return;
    m_provisoire.reset();
    m_placeDemandee = false;
    Q_EMIT rowsReset();
}

// Counted here, on the dataset's connection: only when the cursor leaves the rows shown before
// their place came.
void DataSet::FixPlace()
{
    if (!m_provisoire)
        return;
    const Provisoire provisoire = std::move(*m_provisoire);
    // Cleared before any statement, so that the rows read below are numbered from the start and
    // not taken from the provisional block.
    m_provisoire.reset();
    m_placeDemandee = false;
    const qint64 position = m_lecteur.Placer(provisoire.rang, LocateAnchor(), m_total, Executeur());
    m_ancre = {position, provisoire.rang};
    // The cursor may have moved within the block, so it is shifted by the same amount as the row
    // that was placed. With a block from 100 and the row at index 20, shown at 120, a cursor on
    // 123 goes to 503 when the place found is 500.
    const qint64 cible = m_courant + position - (provisoire.debut + provisoire.indice);
    m_courant = static_cast<int>(std::clamp<qint64>(cible, 0, INT_MAX));
    // During an edit the cursor is just renumbered: its row is in the buffer, and no nearby row
    // may take its place.
    if (m_etat == State::Browse)
        m_courant = LigneProche(m_courant);
    m_eof = m_bof = m_courant < 0;
    Q_EMIT rowsReset();
    Defiler();
}

int DataSet::PositionCles(const QVariantList& cles) const
{
    // Without one value for each key the row cannot be named, which counts as not found.
    if (cles.size() != m_cles.size())
        return -1;
    QList<int> indices;
    for (const QString& cle : m_cles)
        indices << FieldByName(cle).Index();
    if (m_pagine) {
        // Most relocations find the row where it was: one page read instead of a search.
        if (m_courant >= 0 && RowLoaded(m_courant) && (m_etat == State::Browse)) {
            const Ligne& ligne = LigneStockee(m_courant);
            bool memeRang = true;
            for (int i = 0; i < indices.size(); ++i)
                memeRang = memeRang && MemeValeur(ligne.valeurs.at(indices[i]), cles[i]);
            if (memeRang)
                return m_courant;
        }
        QStringList conditions;
        for (const QString& cle : m_cles)
            conditions << Identifiant(cle) + QStringLiteral(" = ?");
        return PositionSQL(conditions.join(QStringLiteral(" AND ")), cles);
    }
    // The loaded rows are searched through the view, so a row hidden by the filter is not found,
    // and the result is a row number and not an index into m_lignes.
    for (size_t i = 0; i < m_vue.size(); ++i) {
        const Ligne& ligne = m_lignes[static_cast<size_t>(m_vue[i])];
        bool egal = true;
        for (int j = 0; j < indices.size() && egal; ++j)
            egal = MemeValeur(ligne.valeurs.at(indices[j]), cles[j]);
        if (egal)
            return static_cast<int>(i);
    }
    return -1;
}

// 0-based position, in the paged order, of the first row that meets the condition (written on
// the query's output names); -1 when none. The row found becomes the anchor its page is read from.
// A row found earlier in the same rows, or their end when their number is known, is where the
// count starts.
int DataSet::PositionSQL(const QString& condition, const QVariantList& valeurs) const
{
    const LecteurPages::Position trouvee =
        m_lecteur.Chercher(condition, valeurs, Executeur(), LocateAnchor(), m_total);
    if (trouvee.position >= 0 && !trouvee.rang.isEmpty())
        m_ancre = {trouvee.position, trouvee.rang};
    return static_cast<int>(trouvee.position);
}

LecteurPages::Repere DataSet::LocateAnchor() const
{
    if (!m_pagine || m_ancre.position < 0 || m_ancre.rang.isEmpty())
        return {};
    return {m_ancre.position, m_ancre.rang, true};
}

// Gives the values of the order's columns for a row, which is how the page reader names a place by
// key. These columns must be fields of the dataset: FindField's result is used directly.
QVariantList DataSet::RangLigne(const Ligne& ligne) const
{
    QVariantList rang;
    for (const QString& colonne : m_lecteur.ColonnesOrdre())
        rang << ligne.valeurs.value(FindField(colonne)->Index());
    return rang;
}

// ---------------------------------------------------------------- rows

int DataSet::RecordCount() const
{
    if (!Active())
        return 0;
    // The first call after Invalider may count the rows with a statement; the number is then kept
    // in m_total. KnownRowCount is for callers that must not wait. A row being inserted is not
    // counted here.
    if (m_pagine) {
        if (m_total < 0)
            m_total = m_lecteur.Compter(Executeur());
        return static_cast<int>(m_total);
    }
    return static_cast<int>(m_vue.size());
}

LecteurPages::Voisinage DataSet::PageNeighbourhood(int numeroPage) const
{
    LecteurPages::Voisinage voisinage;
    voisinage.total = m_total;
    const qint64 debut = static_cast<qint64>(numeroPage) * m_taillePage;
    // The anchor serves when it lies in the page, the one before or the one after. With pages of
    // 100 rows, page 5 starts at 500 and accepts an anchor from 400 to 699; a farther one would
    // make the reader cross too many rows.
    if (m_ancre.position >= debut - m_taillePage && m_ancre.position < debut + 2 * m_taillePage) {
        voisinage.positionAncre = m_ancre.position;
        voisinage.rangAncre = m_ancre.rang;
    }
    const auto voisine = [this](int numero) -> const Page* {
        const auto trouvee = m_pages.constFind(numero);
        return trouvee == m_pages.constEnd() || trouvee.value()->empty() ? nullptr : trouvee.value().get();
    };
    // The page before must be full: otherwise its last row is not the one just ahead of this page.
    // Empty pages are passed over, having no first or last row to give.
    if (const Page* precedente = voisine(numeroPage - 1);
        precedente && precedente->size() == static_cast<size_t>(m_taillePage))
        voisinage.rangAvant = RangLigne(precedente->back());
    if (const Page* suivante = voisine(numeroPage + 1))
        voisinage.rangApres = RangLigne(suivante->front());
    return voisinage;
}

DataSet::Page DataSet::VersPage(const LecteurPages::Lignes& lignes, size_t dejaLues) const
{
    Page page;
    page.reserve(lignes.size());
    const int nombre = FieldCount();
    for (const LecteurPages::Valeurs& valeurs : lignes) {
        Ligne ligne;
        ligne.valeurs = valeurs;
        ligne.valeurs.resize(nombre);
        page.push_back(std::move(ligne));
    }
    // Rows already counted when the start of the page was stored are not counted twice: a page of
    // 100 whose first 20 came earlier adds 80. The minimum keeps the unsigned difference from
    // going below zero.
    m_lignesLues += static_cast<qint64>(lignes.size() - qMin(dejaLues, lignes.size()));
    return page;
}

// A page comes by key from what is known around it (see LecteurPages); by position, far from the
// start, it needs the number of rows to be counted from the nearer end.
std::shared_ptr<DataSet::Page> DataSet::LirePage(int numeroPage) const
{
    LecteurPages::Voisinage voisinage = PageNeighbourhood(numeroPage);
    if (numeroPage > 0 && voisinage.rangAncre.isEmpty() && voisinage.rangAvant.isEmpty() &&
        voisinage.rangApres.isEmpty())
        voisinage.total = RecordCount();
    return std::make_shared<Page>(VersPage(m_lecteur.LirePage(numeroPage, voisinage, Executeur())));
}

// A bounded cache: a grid scrolled over 10^6 rows keeps only the pages it shows lately.
void DataSet::RangerPage(int numeroPage, std::shared_ptr<Page> page) const
{
    constexpr size_t pagesGardees = 64;
    // Taken out first, so that a page stored again appears once in the list of recent pages and
    // does not push another one out.
    m_pages.remove(numeroPage);
    m_pagesRecentes.remove(numeroPage);
    // The list runs from the page used last to the one used longest ago. With 64 pages kept, the
    // one at the back leaves before the new one enters.
    while (m_pagesRecentes.size() >= pagesGardees) {
        m_pages.remove(m_pagesRecentes.back());
        m_pagesRecentes.pop_back();
    }
    // A short page ends the rows: their number is then known without counting them. Ending them
    // before rows counted or read earlier, it tells that rows were removed meanwhile (another
    // station, a cancelled import): the other pages may hold rows that went, or rows at other
    // places, and are read again; the count follows, so that no row past the end is taken for one
    // still there.
    if (page->size() < static_cast<size_t>(m_taillePage)) {
        // With pages of 100 rows, page 3 holding 40 rows ends them at 340. A count of 360, an
        // anchor at 345 or a later page with rows in it then contradicts it.
        const qint64 fin = static_cast<qint64>(numeroPage) * m_taillePage + static_cast<qint64>(page->size());
        bool contredit = m_total > fin || m_ancre.position >= fin;
        for (auto autre = m_pages.cbegin(); autre != m_pages.cend() && !contredit; ++autre)
            contredit = autre.key() > numeroPage && !autre.value()->empty();
        if (contredit) {
            m_pages.clear();
            m_pagesRecentes.clear();
            m_debutsPages.clear();
            m_ancre = {};
            m_total = fin;
        } else if (m_total < 0 && (numeroPage == 0 || !page->empty())) {
            // An empty page other than the first does not tell the count: the rows end somewhere
            // before it, not necessarily at its start.
            m_total = fin;
        }
    }
    // The whole page replaces the start that was shown meanwhile.
    m_debutsPages.remove(numeroPage);
    m_pages.insert(numeroPage, std::move(page));
    m_pagesRecentes.push_front(numeroPage);
}

// Finds a row among the page starts stored by StorePageStart. With pages of 100 and the first 20
// rows of page 2 in memory, row 215 is found and row 230 gives null.
DataSet::Ligne* DataSet::LigneEntamee(int ligne) const
{
    const auto debut = m_debutsPages.constFind(ligne / m_taillePage);
    const size_t rang = static_cast<size_t>(ligne % m_taillePage);
    if (ligne < 0 || debut == m_debutsPages.constEnd() || rang >= debut.value()->size())
        return nullptr;
    return &(*debut.value())[rang];
}

// Returns the stored row, without regard to an edit or an insertion. When paged it looks among the
// provisional rows, then the cached pages and the page starts, and reads the page last. The
// reference to a row of a page holds until the next call, thanks to m_pageTenue.
DataSet::Ligne& DataSet::LigneStockee(int ligne) const
{
    if (!m_pagine)
        return const_cast<Ligne&>(m_lignes[static_cast<size_t>(m_vue.at(static_cast<size_t>(ligne)))]);
    if (Ligne* provisoire = LigneProvisoire(ligne))
        return *provisoire;
    const int numeroPage = ligne / m_taillePage;
    auto trouvee = m_pages.find(numeroPage);
    if (trouvee == m_pages.end()) {
        if (Ligne* entamee = LigneEntamee(ligne)) {
            // Holds the page so that the row returned outlives its removal from the cache, for
            // instance when a handler that uses it makes other pages load.
            m_pageTenue = m_debutsPages.value(numeroPage);
            return *entamee;
        }
        RangerPage(numeroPage, LirePage(numeroPage));
        trouvee = m_pages.find(numeroPage);
    } else if (m_pagesRecentes.front() != numeroPage) {
        // Moves the page to the front of the recent ones, so that the pages in use are the last to
        // be dropped.
        m_pagesRecentes.remove(numeroPage);
        m_pagesRecentes.push_front(numeroPage);
    }
    Page& page = *trouvee.value();
    const size_t rang = static_cast<size_t>(ligne % m_taillePage);
    if (rang >= page.size())
        throw ErreurBaseDeDonnees(QStringLiteral("Record not found: the table changed while it was read"));
    m_pageTenue = trouvee.value();
    return page[rang];
}

// Translates a row number as views see it. An insertion adds a row at m_positionInsertion and
// shifts those behind it: inserting at 3, row 2 is stored row 2, row 3 is the buffer and row 5 is
// stored row 4. During an edit the cursor's row comes from the buffer.
DataSet::Ligne& DataSet::LigneAffichee(int ligne) const
{
    if (m_etat == State::Insert) {
        if (ligne == m_positionInsertion)
            return const_cast<Ligne&>(m_tampon);
        return LigneStockee(ligne > m_positionInsertion ? ligne - 1 : ligne);
    }
    if (m_etat == State::Edit && ligne == m_courant)
        return const_cast<Ligne&>(m_tampon);
    return LigneStockee(ligne);
}

// The forced row comes first, so that a filter, a calculation or a grid drawing another row reads
// that row even during an edit. Null means there is no row to read, and field values are then
// null.
DataSet::Ligne* DataSet::LigneActive() const
{
    if (m_ligneForcee)
        return m_ligneForcee;
    if (m_etat == State::Edit || m_etat == State::Insert)
        return const_cast<Ligne*>(&m_tampon);
    if (m_etat == State::Inactive || m_courant < 0 || !LigneExiste(m_courant))
        return nullptr;
    return &LigneStockee(m_courant);
}

bool DataSet::LigneExiste(int ligne) const
{
    if (ligne < 0)
        return false;
    if (!m_pagine)
        return ligne < RecordCount();
    if (LigneProvisoire(ligne))
        return true;
    if (m_total >= 0 && ligne >= m_total)
        return false;
    // Counted rows may have gone since: the row's page tells.
    const int numero = ligne / m_taillePage;
    // A row in a page start is known to exist, so the rest of its page is not read for this.
    if (!m_pages.contains(numero) && LigneEntamee(ligne))
        return true;
    if (!m_pages.contains(numero))
        RangerPage(numero, LirePage(numero));
    return static_cast<size_t>(ligne % m_taillePage) < m_pages.value(numero)->size();
}

// Gives the row itself or the nearest one before it that exists, and -1 when none does. For
// example, row 250 is missing, and its page, from 200 on, turns out to hold 30 rows: the count
// becomes 230 and row 229 is tried next.
int DataSet::LigneProche(int ligne) const
{
    if (!m_pagine)
        return qMin(ligne, RecordCount() - 1);
    // Each miss lowers the count to what the page read shows, so this ends.
    while (ligne >= 0 && !LigneExiste(ligne))
        ligne = qMin(ligne, RecordCount()) - 1;
    return ligne;
}

// Called before an edit or a deletion. When the cursor's row is gone, the cursor moves to the
// nearest row and the operation stops with an error, so that it does not fall on a row the user
// did not choose.
void DataSet::VerifierLigneCourante()
{
    if (!m_pagine || m_courant < 0 || LigneExiste(m_courant))
        return;
    const int proche = LigneProche(m_courant);
    Q_EMIT rowsReset();
    Deplacer(proche);
    m_eof = m_bof = proche < 0;
    m_passeFin = false;
    throw ErreurBaseDeDonnees(
        QStringLiteral("This row is no longer there: another station removed it meanwhile. "
                       "The list now shows the rows that remain."));
}

// Paged: the first row is found on the order's columns, without reading a page; it is then the
// row its page is read from.
bool DataSet::Vide() const
{
    if (!Active())
        return true;
    if (m_provisoire)
        return false;
    // When the count is known and the first page is not in memory, the count answers without a
    // page being read. Once that page is there, the page itself is asked, since rows may have gone
    // since they were counted.
    if (m_pagine && m_total >= 0 && !m_pages.contains(0))
        return m_total == 0;
    if (!m_pagine || m_total >= 0 || m_pages.contains(0))
        return !LigneExiste(0);
    if (m_ancre.position == 0)
        return false;
    const LecteurPages::Position premiere = m_lecteur.Premiere(Executeur());
    if (premiere.position < 0) {
        m_total = 0;
        return true;
    }
    if (!premiere.rang.isEmpty())
        m_ancre = {0, premiere.rang};
    return false;
}

// Takes the number of a stored row and runs no statement for a paged dataset. RowLoaded takes the
// number that views use and translates it before calling this.
bool DataSet::StockeeEnMemoire(int ligne) const
{
    if (!m_pagine)
        return ligne >= 0 && ligne < RecordCount();
    // Rows shown before their place came hide the others, which may be the same rows.
    if (m_provisoire)
        return LigneProvisoire(ligne) != nullptr;
    const auto trouvee = m_pages.constFind(ligne / m_taillePage);
    if (trouvee == m_pages.constEnd())
        return LigneEntamee(ligne) != nullptr;
    return ligne >= 0 && static_cast<size_t>(ligne % m_taillePage) < trouvee.value()->size();
}

bool DataSet::RowLoaded(int ligne) const
{
    if (!Active() || ligne < 0)
        return false;
    int stockee = ligne;
    if (m_etat == State::Insert) {
        if (ligne == m_positionInsertion)
            return true;
        stockee = ligne > m_positionInsertion ? ligne - 1 : ligne;
    } else if (m_etat == State::Edit && ligne == m_courant) {
        return true;
    }
    return StockeeEnMemoire(stockee);
}

DataSet::CountState DataSet::RowCountState() const
{
    if (!m_pagine || m_total >= 0)
        return CountState::Complete;
    return m_estime >= 0 ? CountState::Partial : CountState::Unknown;
}

int DataSet::KnownRowCount() const
{
    if (!Active())
        return 0;
    // Set by StoreRowCount while views follow a shifted cursor: they must see the number of rows
    // they already have.
    if (m_lignesRetenues >= 0)
        return m_lignesRetenues;
    if (!m_pagine || m_total >= 0)
        return RowCount();
    // The largest lower bound among what was read is compared with the estimate. With pages of
    // 100, a full page 7 proves 800 rows and an anchor at 950 proves 951; an estimate of 1200 then
    // gives 1200. No statement runs.
    qint64 lues = m_ancre.position + 1; // a row a locate found is known to be there
    if (m_provisoire)
        lues = qMax(lues, m_provisoire->debut + static_cast<qint64>(m_provisoire->lignes.size()));
    for (const auto* pages : {&m_pages, &m_debutsPages})
        for (auto page = pages->cbegin(); page != pages->cend(); ++page)
            lues = qMax(lues, static_cast<qint64>(page.key()) * m_taillePage +
                                  static_cast<qint64>(page.value()->size()));
    return static_cast<int>(qMax(lues, m_estime)) + (m_etat == State::Insert ? 1 : 0);
}

void DataSet::StorePage(quint64 generation, int numeroPage, const LecteurPages::Lignes& lignes)
{
    // The generation proves that the page was read for the rows as they now stand; an answer asked
    // for before Invalider could hold rows at other places.
    if (!m_pagine || !Active() || generation != m_generation)
        return;
    const std::shared_ptr<Page> debut = m_debutsPages.value(numeroPage);
    RangerPage(numeroPage, std::make_shared<Page>(VersPage(lignes, debut ? debut->size() : 0)));
}

void DataSet::StorePageStart(quint64 generation, int numeroPage, const LecteurPages::Lignes& lignes)
{
    if (!m_pagine || !Active() || generation != m_generation || m_pages.contains(numeroPage))
        return;
    const std::shared_ptr<Page> avant = m_debutsPages.value(numeroPage);
    // Starts of a page may come several times, each longer than the last; one that brings no more
    // rows is ignored.
    if (avant && avant->size() >= lignes.size())
        return;
    m_debutsPages.insert(numeroPage, std::make_shared<Page>(VersPage(lignes, avant ? avant->size() : 0)));
}

void DataSet::StoreRowCount(quint64 generation, qint64 nombre, bool exact)
{
    if (!m_pagine || !Active() || generation != m_generation)
        return;
    if (!exact) {
        // A rough estimate replaces neither an exact count nor a number counted before the
        // refresh.
        if (m_total < 0 && !m_estimeCompte)
            m_estime = nombre;
        return;
    }
    // Taken before m_total changes: it is the number of rows the views were last given.
    const int annonce = KnownRowCount();
    m_total = nombre;
    if (!m_provisoire) {
        BornerPlaceGardee();
        return;
    }
    // Rows shown provisionally at an estimate past the exact count move inside it, the cursor with
    // its row among them.
    const qint64 taille = static_cast<qint64>(m_provisoire->lignes.size());
    // The rows shown exist, so the count cannot be lower than their number.
    m_total = qMax(m_total, taille);
    // For 50 rows shown from 980 and an exact count of 1000, the block ends 30 rows too far: it
    // now starts at 950, and a cursor on 1005 goes to 975, still on the same row.
    const qint64 decalage = m_provisoire->debut + taille - m_total;
    if (decalage <= 0)
        return;
    m_provisoire->debut -= decalage;
    m_courant = static_cast<int>(qMax<qint64>(0, m_courant - decalage));
    // Views keep the rows they have while they follow the cursor, so that none of them sees its
    // current row removed and moves the cursor in turn; they learn of the count afterwards.
    m_lignesRetenues = annonce;
    try {
        Defiler();
    } catch (...) {
        m_lignesRetenues = -1;
        throw;
    }
    m_lignesRetenues = -1;
}

DataSet::Ligne DataSet::LigneVide() const
{
    Ligne ligne;
    ligne.valeurs.resize(FieldCount());
    return ligne;
}

// Runs the action with the given row as the active one, so that fields read it while the cursor
// stays. Calls can be nested: the row forced before is put back, on an exception too.
void DataSet::WithRow(int ligne, const std::function<void()>& action) const
{
    // Paged rows not yet counted: a row past the end is found so when its page is read.
    if (ligne < 0 || ((!m_pagine || m_total >= 0) && ligne >= RowCount()))
        throw ErreurBaseDeDonnees(QStringLiteral("Row %1 out of range").arg(ligne));
    Ligne& cible = LigneAffichee(ligne);
    const std::shared_ptr<Page> tenue = m_pageTenue; // the row's page stays while the action runs
    Ligne* precedente = m_ligneForcee;
    m_ligneForcee = &cible;
    try {
        action();
    } catch (...) {
        m_ligneForcee = precedente;
        throw;
    }
    m_ligneForcee = precedente;
}

void DataSet::Calculer(Ligne& ligne) const
{
    // Marked before the handler runs, so that a calculated field read inside it does not start the
    // calculation again.
    ligne.calculee = true;
    if (!OnCalcFields)
        return;
    // Emptied first, so a field the handler leaves alone reads as null and does not keep the value
    // of an earlier calculation.
    for (const auto& champ : m_champs)
        if (champ->Kind() == ChampDonnees::Genre::Calcule)
            ligne.valeurs[champ->Index()] = QVariant();
    Ligne* precedente = m_ligneForcee;
    const bool enCalcul = m_enCalcul;
    // Together these two let EcrireChamp accept writes to calculated fields and send them into
    // this row. Both former values are restored at the end, also when the handler throws.
    m_ligneForcee = &ligne;
    m_enCalcul = true;
    try {
        OnCalcFields(const_cast<DataSet&>(*this));
    } catch (...) {
        m_ligneForcee = precedente;
        m_enCalcul = enCalcul;
        throw;
    }
    m_ligneForcee = precedente;
    m_enCalcul = enCalcul;
}

// The value is searched in the source at each read and not kept. A null key, or a closed source,
// gives null without a search.
QVariant DataSet::ValeurLookup(const ChampDonnees& champ) const
{
    const ChampDonnees::DefinitionLookup& definition = champ.Lookup();
    QVariantList valeurs;
    for (const QString& cle : definition.cles) {
        const QVariant valeur = FieldByName(cle).Value();
        if (valeur.isNull())
            return {};
        valeurs << valeur;
    }
    if (!definition.source->Active())
        return {};
    return definition.source->Lookup(definition.clesSource, valeurs, definition.champResultat);
}

QVariant DataSet::ValeurChamp(const ChampDonnees& champ) const
{
    Ligne* ligne = LigneActive();
    if (!ligne)
        return {};
    switch (champ.Kind()) {
    case ChampDonnees::Genre::Lookup:
        return ValeurLookup(champ);
    case ChampDonnees::Genre::Calcule:
        // Calculated at the first read of the row and kept until its flag is cleared. Inside
        // OnCalcFields the stored value is returned as it stands, which prevents an endless
        // recursion.
        if (!ligne->calculee && !m_enCalcul)
            Calculer(*ligne);
        break;
    case ChampDonnees::Genre::Donnee:
        break;
    }
    return ligne->valeurs.value(champ.Index());
}

// During an edit this is the copy taken by Edit; while browsing, the current value, since nothing
// is pending. A row being inserted, and a field that is not a column, give null.
QVariant DataSet::AncienneValeur(const ChampDonnees& champ) const
{
    if (m_etat == State::Insert || champ.Kind() != ChampDonnees::Genre::Donnee)
        return {};
    if (m_etat == State::Edit)
        return m_origine.valeurs.value(champ.Index());
    return ValeurChamp(champ);
}

void DataSet::EcrireChamp(ChampDonnees& champ, const QVariant& valeur)
{
    // Inside OnCalcFields, writes go to the row being calculated and are accepted for calculated
    // fields alone. They do not mark the dataset as modified and emit no signal.
    if (m_enCalcul && m_ligneForcee) {
        if (champ.Kind() != ChampDonnees::Genre::Calcule)
            throw ErreurBaseDeDonnees(
                QStringLiteral("Field '%1' cannot be modified while fields are calculated")
                    .arg(champ.Name()));
        m_ligneForcee->valeurs[champ.Index()] = champ.Convertir(valeur);
        return;
    }
    if (m_etat != State::Edit && m_etat != State::Insert)
        throw ErreurBaseDeDonnees(QStringLiteral("Dataset not in edit or insert mode"));
    if (champ.Kind() != ChampDonnees::Genre::Donnee)
        throw ErreurBaseDeDonnees(QStringLiteral("Field '%1' cannot be modified").arg(champ.Name()));
    // Convertir runs before the assignment: when it throws, the buffer keeps its former value and
    // the row is not marked as modified.
    m_tampon.valeurs[champ.Index()] = champ.Convertir(valeur);
    // Calculated fields may depend on this one, so the next read works them out again.
    m_tampon.calculee = false;
    m_modifie = true;
    Q_EMIT fieldChanged(&champ);
    if (OnDataChange)
        OnDataChange(*this, &champ);
    Q_EMIT rowChanged(m_courant);
}

// ---------------------------------------------------------------- cursor

void DataSet::CheckBrowseMode()
{
    // Called before the cursor moves or the rows are rebuilt. A modified row is posted; an
    // untouched one is cancelled, which removes a new row nobody filled in. An exception from Post
    // goes to the caller, whose move then does not happen.
    if (m_etat == State::Edit || m_etat == State::Insert) {
        if (m_modifie)
            Post();
        else
            Cancel();
    }
}

// Moves the cursor with its events and does nothing when the row is the same. The number is not
// checked here, and the flags m_bof, m_eof and m_passeFin are left to the caller.
void DataSet::Deplacer(int ligne)
{
    if (ligne == m_courant)
        return;
    AppelerEvenement(BeforeScroll);
    m_courant = ligne;
    AppelerEvenement(AfterScroll);
    Defiler();
}

void DataSet::First()
{
    VerifierActif();
    CheckBrowseMode();
    QuitterProvisoire();
    const bool vide = Vide();
    Deplacer(vide ? -1 : 0);
    m_passeFin = false;
    m_bof = true;
    m_eof = vide;
}

void DataSet::Last()
{
    VerifierActif();
    CheckBrowseMode();
    QuitterProvisoire();
    // The last row needs the exact count, so a paged dataset not yet counted is counted here.
    // LigneProche then steps back when rows have gone since.
    const int derniere = LigneProche(RecordCount() - 1);
    Deplacer(derniere);
    m_passeFin = false;
    m_eof = true;
    m_bof = derniere < 0;
}

void DataSet::Next()
{
    MoveBy(1);
}

void DataSet::Prior()
{
    MoveBy(-1);
}

// Returns the number of rows really crossed, negative when going back, which is less than asked at
// either end.
int DataSet::MoveBy(int distance)
{
    VerifierActif();
    CheckBrowseMode();
    if (m_provisoire) {
        // Among the rows shown before their place came: no statement; out of them, their place first.
        if (LigneProvisoire(m_courant + distance)) {
            Deplacer(m_courant + distance);
            m_eof = m_bof = m_passeFin = false;
            return distance;
        }
        // Renumbers m_courant from the start of the rows, so the target must be worked out after
        // it.
        FixPlace();
    }
    // A paged dataset moves to a row it can read without counting them all.
    const qint64 voulue = static_cast<qint64>(m_courant) + distance;
    const int nombre =
        m_pagine && m_total < 0 && voulue >= 0 && voulue < INT_MAX && LigneExiste(static_cast<int>(voulue))
            ? static_cast<int>(voulue) + 1
            : RecordCount();
    if (nombre == 0) {
        m_eof = m_bof = true;
        return 0;
    }
    // With 10 rows and the cursor on 8, moving by 5 stops on 9.
    const int cible = LigneProche(qBound(0, m_courant + distance, nombre - 1));
    if (cible < 0) { // every row went meanwhile
        Deplacer(-1);
        m_eof = m_bof = true;
        return 0;
    }
    const int parcouru = cible - m_courant;
    Deplacer(cible);
    // Set when the move was cut short, not on reaching the last row. From row 8 of 10, Next
    // reaches 9 with m_eof still false; one more Next crosses 0 rows and sets it. Going back works
    // the same way for m_bof.
    m_passeFin = distance > 0 && parcouru < distance;
    if (distance > 0) {
        m_bof = false;
        m_eof = parcouru < distance;
    } else if (distance < 0) {
        m_eof = false;
        m_bof = parcouru > distance;
    }
    return parcouru;
}

void DataSet::SetRecNo(int numero)
{
    VerifierActif();
    CheckBrowseMode();
    if (LigneProvisoire(numero - 1)) {
        Deplacer(numero - 1);
        m_eof = m_bof = m_passeFin = false;
        return;
    }
    // The view's other rows are numbered from the start already.
    QuitterProvisoire();
    // `numero` counts from 1. When the row asked for can be read, its number is a sufficient bound
    // and the paged rows are not counted.
    const int nombre =
        m_pagine && m_total < 0 && numero >= 1 && LigneExiste(numero - 1) ? numero : RecordCount();
    const int cible = nombre == 0 ? -1 : LigneProche(qBound(0, numero - 1, nombre - 1));
    // Without any row the cursor and its flags stay as they were.
    if (cible < 0)
        return;
    Deplacer(cible);
    m_eof = m_bof = m_passeFin = false;
}

// ---------------------------------------------------------------- changes

void DataSet::Append()
{
    Inserer(true);
}

void DataSet::Insert()
{
    Inserer(false);
}

void DataSet::Inserer(bool aLaFin)
{
    VerifierModifiable();
    CheckBrowseMode();
    // The insertion point is a number from the start of the rows, so a cursor among provisional
    // rows needs its true place first.
    FixPlace();
    AppelerEvenement(BeforeInsert);
    // Kept for Cancel, which puts the cursor back there.
    m_courantAvantInsertion = m_courant;
    m_positionInsertion = aLaFin ? RecordCount() : qMax(0, m_courant);
    m_tampon = LigneVide();
    m_modifie = false;
    m_courant = m_positionInsertion;
    ChangerEtat(State::Insert);
    Q_EMIT rowsReset();
    try {
        AppelerEvenement(OnNewRecord);
    } catch (...) {
        // A handler that throws undoes the insertion, unless it has already left the insert state
        // by itself.
        if (m_etat == State::Insert) {
            m_tampon = {};
            m_courant = m_courantAvantInsertion;
            ChangerEtat(State::Browse);
            Q_EMIT rowsReset();
        }
        throw;
    }
    // The handler may have posted or cancelled the new row; there is then nothing more to
    // announce.
    if (m_etat != State::Insert)
        return;
    // Values set by OnNewRecord do not count as changes, so that CheckBrowseMode cancels a new row
    // the user did not touch instead of writing it.
    m_modifie = false;
    AppelerEvenement(AfterInsert);
    Defiler();
}

void DataSet::Edit()
{
    if (m_etat == State::Edit || m_etat == State::Insert)
        return;
    VerifierModifiable();
    // With no row to edit, the edit becomes an insertion.
    if (Vide()) {
        Insert();
        return;
    }
    VerifierLigneCourante();
    AppelerEvenement(BeforeEdit);
    // This copy keeps the values as they were read: EcrireEnBase compares the buffer with it and
    // finds the stored row by its keys, even when the edit changes a key.
    m_origine = LigneStockee(m_courant);
    m_tampon = m_origine;
    m_tampon.calculee = false;
    m_modifie = false;
    ChangerEtat(State::Edit);
    Q_EMIT rowChanged(m_courant);
    AppelerEvenement(AfterEdit);
}

void DataSet::Post()
{
    if (m_etat != State::Edit && m_etat != State::Insert)
        return;
    // The listeners run on a copy of their list, so one of them may add or remove listeners
    // meanwhile. They come before BeforePost, so what they write is seen by the handler and by the
    // check of required fields.
    const auto ecouteurs = m_ecouteurs;
    for (const auto& ecouteur : ecouteurs)
        ecouteur.second();
    AppelerEvenement(BeforePost);
    if (m_etat != State::Edit && m_etat != State::Insert)
        return; // the handler cancelled without aborting
    // Each pass checks the required fields and writes the row. OnPostError may correct a value and
    // ask for another pass, which is granted only while the row is still being edited. Abort turns
    // the error into an Abandon, and Fail lets the error through. Without a handler the error goes
    // to the caller and the buffer is kept, so the user can correct it.
    for (;;) {
        try {
            for (const auto& champ : m_champs)
                if (champ->Required && champ->Kind() == ChampDonnees::Genre::Donnee &&
                    m_tampon.valeurs.value(champ->Index()).isNull())
                    throw ErreurBaseDeDonnees(
                        QStringLiteral("Field '%1' must have a value").arg(champ->Label()));
            EcrireEnBase();
            break;
        } catch (const ErreurBaseDeDonnees& erreur) {
            const ErrorAction action = OnPostError ? OnPostError(*this, erreur) : ErrorAction::Fail;
            if (action == ErrorAction::Retry && (m_etat == State::Edit || m_etat == State::Insert))
                continue;
            if (action == ErrorAction::Abort)
                throw Abandon();
            throw;
        }
    }
    const bool insertion = m_etat == State::Insert;
    const QVariantList rangAvant = m_pagine && !insertion ? RangLigne(m_origine) : QVariantList();
    Ligne ecrite = std::move(m_tampon);
    ecrite.calculee = false;
    m_tampon = {};
    m_origine = {};
    m_modifie = false;
    QList<int> indicesCles;
    // Read after the write, because EcrireEnBase may have put an automatic key into the row.
    for (const QString& cle : m_cles)
        indicesCles << FieldByName(cle).Index();
    QVariantList cles;
    for (int indice : indicesCles)
        cles << ecrite.valeurs.value(indice);
    const int position = m_courant;
    // Back to Browse before rows are looked for: during an insertion the row numbers are shifted
    // by the new row, and PositionCles trusts the cursor's row in Browse alone.
    ChangerEtat(State::Browse);
    bool trouvee = false;
    if (m_pagine) {
        const qint64 totalAvant = m_total;
        const qint64 estimeAvant = m_estime;
        Invalider();
        if (m_relocalisation && m_lecteur.OrdreSimple() && !insertion) {
            // The edited row, as written, shows where it was while its place is found elsewhere;
            // in the same place of the order, it is where it was.
            m_total = totalAvant;
            m_estime = estimeAvant;
            const QVariantList rang = RangLigne(ecrite);
            const LecteurPages::Repere repere = rangAvant == rang
                                                    ? LecteurPages::Repere{qMax(0, position), rang, false}
                                                    : LecteurPages::Repere{};
            DemanderPlace(std::move(ecrite), position, m_lecteur.ConditionEgale(rang), repere, -1);
            Q_EMIT rowsReset();
            AppelerEvenement(AfterPost);
            Defiler();
            return;
        }
        // A posted row the query still selects is found by its order's values, which the index
        // answers, and changes the count by the row it added: no second count of the table.
        const int ligne = m_lecteur.OrdreSimple() ? [&] {
            const LecteurPages::Terme egale = m_lecteur.ConditionEgale(RangLigne(ecrite));
            return PositionSQL(egale.condition, egale.liees);
        }()
                                                  : -1;
        trouvee = ligne >= 0;
        if (trouvee) {
            // The known count follows without a new statement: 500 becomes 501 after an insertion
            // and stays 500 after an edit. An unknown count stays at -1.
            const int ajout = insertion ? 1 : 0;
            m_total = totalAvant >= 0 ? totalAvant + ajout : -1;
            m_estime = estimeAvant >= 0 ? estimeAvant + ajout : -1;
            m_courant = ligne;
        } else {
            Relocaliser(cles, position);
        }
        Q_EMIT rowsReset();
    } else if (insertion) {
        // Turns the place in the view into a place in m_lignes. When m_vue[2] is 7, a row inserted
        // at 2 goes in at index 7, ahead of the row shown there; past the end of the view it is
        // appended. The indexes behind it shift, hence the rebuilding.
        const size_t physique = m_positionInsertion < static_cast<int>(m_vue.size())
                                    ? static_cast<size_t>(m_vue[static_cast<size_t>(m_positionInsertion)])
                                    : m_lignes.size();
        m_lignes.insert(m_lignes.begin() + static_cast<std::ptrdiff_t>(physique), std::move(ecrite));
        ReconstruireVue();
        Relocaliser(cles, position);
        Q_EMIT rowsReset();
    } else {
        Ligne& stockee = LigneStockee(position);
        stockee = std::move(ecrite);
        if (!m_index.isEmpty()) {
            ReconstruireVue(); // the row takes its place in the index
            Relocaliser(cles, position);
            Q_EMIT rowsReset();
        } else if (!Accepte(stockee)) {
            ReconstruireVue();
            // Empty keys on purpose: the row no longer passes the filter, so the cursor goes to
            // whatever row now stands at its place.
            Relocaliser({}, position);
            Q_EMIT rowsReset();
        } else {
            Q_EMIT rowChanged(position);
        }
    }
    m_eof = m_bof = !trouvee && Vide();
    AppelerEvenement(AfterPost);
    Defiler();
}

void DataSet::Cancel()
{
    if (m_etat != State::Edit && m_etat != State::Insert)
        return;
    AppelerEvenement(BeforeCancel);
    if (m_etat != State::Edit && m_etat != State::Insert)
        return;
    const bool insertion = m_etat == State::Insert;
    m_tampon = {};
    m_origine = {};
    m_modifie = false;
    // Only an insertion moved the cursor and added a row to the view, so it alone needs the former
    // position and a full reset; after an edit one changed row is told.
    if (insertion) {
        const int nombre = RecordCount();
        m_courant = LigneProche(qMin(m_courantAvantInsertion, nombre - 1));
        if (m_courant < 0 && nombre > 0)
            m_courant = LigneProche(0);
    }
    ChangerEtat(State::Browse);
    if (insertion)
        Q_EMIT rowsReset();
    else
        Q_EMIT rowChanged(m_courant);
    AppelerEvenement(AfterCancel);
    if (insertion)
        Defiler();
}

void DataSet::Delete()
{
    VerifierModifiable();
    // The row is not stored yet, so giving up the insertion is enough.
    if (m_etat == State::Insert) {
        Cancel();
        return;
    }
    if (m_courant < 0 || Vide())
        throw ErreurBaseDeDonnees(QStringLiteral("Cannot perform this operation on an empty dataset"));
    CheckBrowseMode();
    // The true place is needed because the provisional rows are forgotten once the row is deleted,
    // and the cursor is then set by number.
    FixPlace();
    VerifierLigneCourante();
    AppelerEvenement(BeforeDelete);
    // A handler that started an edit, an insertion or a close has taken over, and the deletion is
    // given up.
    if (m_etat != State::Browse)
        return;
    const int position = m_courant;
    for (;;) {
        try {
            SupprimerEnBase(LigneStockee(position));
            break;
        } catch (const ErreurBaseDeDonnees& erreur) {
            const ErrorAction action = OnDeleteError ? OnDeleteError(*this, erreur) : ErrorAction::Fail;
            if (action == ErrorAction::Retry)
                continue;
            if (action == ErrorAction::Abort)
                throw Abandon();
            throw;
        }
    }
    // The places behind the deleted row all move by one, so the pages are dropped; the count, when
    // known, is lowered by one instead of being taken again.
    if (m_pagine) {
        const qint64 totalAvant = m_total;
        Invalider();
        if (totalAvant > 0)
            m_total = totalAvant - 1;
    } else {
        // The position is a place in the view, which m_vue turns into an index of m_lignes. The
        // indexes behind it are wrong after the removal until the view is rebuilt.
        m_lignes.erase(m_lignes.begin() + m_vue[static_cast<size_t>(position)]);
        ReconstruireVue();
    }
    // The next row takes the place of the deleted one, and the last deletion steps back: removing
    // row 4 of 5 leaves the cursor on 3.
    m_courant = LigneProche(qMin(position, RecordCount() - 1));
    m_eof = m_bof = m_courant < 0;
    Q_EMIT rowsReset();
    AppelerEvenement(AfterDelete);
    AppelerEvenement(AfterScroll);
    Defiler();
}

// A ready-made error handler: it gives up the pending change, then answers Fail so that the caller
// still receives the error.
DataSet::ErrorAction DataSet::CancelOnError(DataSet& dataset, const ErreurBaseDeDonnees&)
{
    dataset.Cancel();
    return ErrorAction::Fail;
}

// ---------------------------------------------------------------- write-back

QString DataSet::ConditionCles(const Ligne& ligne, QVariantList& liees) const
{
    // Without a key, a statement could not be limited to one row, so the change is refused.
    if (m_cles.isEmpty())
        throw ErreurBaseDeDonnees(
            QStringLiteral("No key fields for table '%1': the change cannot be written").arg(UpdateTable()));
    QStringList conditions;
    for (const QString& cle : m_cles) {
        const QVariant valeur = ligne.valeurs.value(FieldByName(cle).Index());
        // In SQL "= ?" does not match a null, so a null key is written as IS NULL and binds no
        // value. The values are appended in the order of their question marks, behind what `liees`
        // already holds.
        if (valeur.isNull()) {
            conditions << Identifiant(cle) + QStringLiteral(" IS NULL");
        } else {
            conditions << Identifiant(cle) + QStringLiteral(" = ?");
            liees << valeur;
        }
    }
    return conditions.join(QStringLiteral(" AND "));
}

void DataSet::EcrireEnBase()
{
    const QString table = UpdateTable();
    if (table.isEmpty())
        throw ErreurBaseDeDonnees(QStringLiteral("No table to write the change to"));
    // A field is written when it is a column of the query that the update table also has. When the
    // table's columns could not be read, the list is empty and each column of the query is
    // accepted.
    auto ecrite = [this](const ChampDonnees& champ) {
        return champ.Kind() == ChampDonnees::Genre::Donnee && champ.Index() < m_nombreColonnes &&
               (m_colonnesMaj.isEmpty() || m_colonnesMaj.contains(champ.Name().toLower()));
    };
    if (m_etat == State::Insert) {
        QStringList colonnes;
        QStringList marques;
        QVariantList liees;
        for (const auto& champ : m_champs) {
            const QVariant valeur = m_tampon.valeurs.value(champ->Index());
            if (!ecrite(*champ) || valeur.isNull())
                continue; // the database's default, or its automatic number
            colonnes << Identifiant(champ->Name());
            marques << QStringLiteral("?");
            liees << valeur;
        }
        if (colonnes.isEmpty())
            throw ErreurBaseDeDonnees(QStringLiteral("Cannot insert a row without values"));
        QSqlQuery requete =
            Executer(QStringLiteral("INSERT INTO ") + Identifiant(table) + QStringLiteral(" (") +
                         colonnes.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                         marques.join(QStringLiteral(", ")) + QStringLiteral(")"),
                     liees);
        // An automatic key comes back so that the row can be found again.
        if (m_cles.size() == 1) {
            ChampDonnees& cle = FieldByName(m_cles.first());
            // Filled only when the key was left null and the driver tells a number. Without it
            // Post would have no key value by which to find the new row.
            if (m_tampon.valeurs.value(cle.Index()).isNull() && requete.lastInsertId().isValid())
                m_tampon.valeurs[cle.Index()] = cle.Convertir(requete.lastInsertId());
        }
        return;
    }
    const Ligne& origine = m_origine;
    QStringList affectations;
    QVariantList liees;
    for (const auto& champ : m_champs) {
        if (!ecrite(*champ))
            continue;
        const QVariant nouvelle = m_tampon.valeurs.value(champ->Index());
        const QVariant ancienne = origine.valeurs.value(champ->Index());
        // MemeValeur treats 5 and "5" as the same, so the types are compared as well: a change of
        // type alone is written.
        if (MemeValeur(nouvelle, ancienne) && nouvelle.typeId() == ancienne.typeId())
            continue;
        affectations << Identifiant(champ->Name()) + QStringLiteral(" = ?");
        liees << nouvelle;
    }
    // When nothing differs no statement runs, and the post still succeeds.
    if (affectations.isEmpty())
        return;
    // Called after the new values were added, because the question marks of WHERE follow those of
    // SET. The keys come from the original row, so a changed key still reaches the row as stored.
    const QString condition = ConditionCles(origine, liees);
    QSqlQuery requete =
        Executer(QStringLiteral("UPDATE ") + Identifiant(table) + QStringLiteral(" SET ") +
                     affectations.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + condition,
                 liees);
    if (requete.numRowsAffected() == 0) {
        // MySQL reports 0 when the values were already those; only a missing row is an error.
        QVariantList lieesCles;
        // A list of its own, since `liees` also holds the new values, for which this statement has
        // no question marks.
        const QString conditionCles = ConditionCles(origine, lieesCles);
        if (CompterSQL(QStringLiteral("SELECT COUNT(*) FROM ") + Identifiant(table) +
                           QStringLiteral(" WHERE ") + conditionCles,
                       lieesCles) == 0)
            throw ErreurBaseDeDonnees(QStringLiteral("Record not found or changed by another user"));
    }
}

void DataSet::SupprimerEnBase(const Ligne& ligne)
{
    const QString table = UpdateTable();
    if (table.isEmpty())
        throw ErreurBaseDeDonnees(QStringLiteral("No table to write the change to"));
    QVariantList liees;
    const QString condition = ConditionCles(ligne, liees);
    // A row another station removed already is gone as asked: no error.
    Executer(QStringLiteral("DELETE FROM ") + Identifiant(table) + QStringLiteral(" WHERE ") + condition,
             liees);
}

// ---------------------------------------------------------------- filter and search

void DataSet::SetFilter(RowFilter filtre)
{
    m_filtre = std::move(filtre);
    // Switched off and on again so that the view is rebuilt with the new filter. The cursor is
    // found again by key each time.
    if (m_filtreActif && Active()) {
        SetFiltered(false);
        SetFiltered(true);
    }
}

void DataSet::SetFiltered(bool actif)
{
    if (m_pagine && actif)
        throw ErreurBaseDeDonnees(
            QStringLiteral("A paged dataset cannot filter its rows in memory: filter its query instead"));
    // On a closed dataset the choice is just recorded; the next loading applies it when it builds
    // the view.
    if (!Active()) {
        m_filtreActif = actif;
        return;
    }
    CheckBrowseMode();
    // Read before the switch, while m_courant still names a row of the present view.
    const QVariantList cles = KeyValues();
    const int position = m_courant;
    m_filtreActif = actif;
    ReconstruireVue();
    Relocaliser(cles, position);
    Q_EMIT rowsReset();
    AppelerEvenement(AfterScroll);
    Defiler();
}

bool DataSet::Correspond(int ligne, const QList<ChampDonnees*>& champs, const QVariantList& valeurs,
                         LocateOptions options) const
{
    bool correspond = true;
    WithRow(ligne, [&] {
        for (int i = 0; i < champs.size() && correspond; ++i) {
            const QVariant& cherchee = valeurs[i];
            const QVariant valeur = champs[i]->Value();
            // A null matches only a null, with a partial key too.
            if (cherchee.isNull() || valeur.isNull()) {
                correspond = cherchee.isNull() && valeur.isNull();
                continue;
            }
            // Texts are compared when either side is one or an option asks for it. With
            // partialKey, "Du" finds "Dupont"; without options the case must agree.
            const bool texte = options.partialKey || options.caseInsensitive ||
                               valeur.typeId() == QMetaType::QString ||
                               cherchee.typeId() == QMetaType::QString;
            if (texte) {
                const QString a = champs[i]->AsString();
                const QString b = cherchee.toString();
                const Qt::CaseSensitivity casse =
                    options.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
                correspond = options.partialKey ? a.startsWith(b, casse) : a.compare(b, casse) == 0;
            } else {
                // The comparison as numbers lets values of different numeric types meet, such as
                // the integer 5 and the real 5.0.
                correspond = valeur == cherchee || valeur.toDouble() == cherchee.toDouble();
            }
        }
    });
    return correspond;
}

QString DataSet::ConditionLocate(const QList<ChampDonnees*>& champs, const QVariantList& valeurs,
                                 LocateOptions options, QVariantList& liees) const
{
    QStringList conditions;
    for (int i = 0; i < champs.size(); ++i) {
        // The search is done by the database, which has no column for a calculated or lookup
        // field. A dataset loaded whole can search them, since Correspond reads the values row by
        // row.
        if (champs[i]->Kind() != ChampDonnees::Genre::Donnee)
            throw ErreurBaseDeDonnees(
                QStringLiteral("A paged dataset cannot search the calculated field '%1'")
                    .arg(champs[i]->Name()));
        const QString colonne = Identifiant(champs[i]->Name());
        if (valeurs[i].isNull()) {
            conditions << colonne + QStringLiteral(" IS NULL");
            continue;
        }
        if (options.partialKey || options.caseInsensitive) {
            // LIKE ignores the case of letters on every kind that pages, and an index on a column
            // that ignores case serves it.
            conditions << colonne + QStringLiteral(" LIKE ? ESCAPE '!'");
            // Searching "50%" as a partial key binds "50!%%": the escaped sign is plain text and
            // the last one stands for the rest. Without partialKey no wildcard is added, so LIKE
            // compares the whole text.
            liees << EchapperLike(valeurs[i].toString()) +
                         (options.partialKey ? QStringLiteral("%") : QString());
        } else {
            conditions << colonne + QStringLiteral(" = ?");
            liees << valeurs[i];
        }
    }
    return conditions.join(QStringLiteral(" AND "));
}

bool DataSet::Locate(const QStringList& noms, const QVariantList& valeurs, LocateOptions options)
{
    VerifierActif();
    if (noms.size() != valeurs.size() || noms.isEmpty())
        throw ErreurBaseDeDonnees(QStringLiteral("Locate needs one value per field"));
    // A pending edit is posted even if the search then finds nothing.
    CheckBrowseMode();
    QList<ChampDonnees*> champs;
    for (const QString& nom : noms)
        champs << &FieldByName(nom);
    int trouvee = -1;
    if (m_pagine) {
        QVariantList liees;
        const QString condition = ConditionLocate(champs, valeurs, options, liees);
        trouvee = PositionSQL(condition, liees);
    } else {
        // The rows are tried from the first one, not from the cursor, and the first match wins.
        const int nombre = RecordCount();
        for (int i = 0; i < nombre && trouvee < 0; ++i)
            if (Correspond(i, champs, valeurs, options))
                trouvee = i;
    }
    // The cursor, its flags and any provisional rows stay as they are when nothing is found.
    if (trouvee < 0)
        return false;
    if (m_provisoire) {
        m_provisoire.reset(); // the row found is numbered from the start
        m_placeDemandee = false;
        Q_EMIT rowsReset();
    }
    Deplacer(trouvee);
    m_eof = m_bof = m_passeFin = false;
    return true;
}

QList<ChampDonnees*> DataSet::ChampsCherches(const QStringList& noms, const QVariantList& valeurs,
                                             const char* operation) const
{
    VerifierActif();
    if (noms.size() != valeurs.size() || noms.isEmpty())
        throw ErreurBaseDeDonnees(
            QStringLiteral("%1 needs one value per field").arg(QLatin1String(operation)));
    QList<ChampDonnees*> champs;
    for (const QString& nom : noms)
        champs << &FieldByName(nom);
    return champs;
}

bool DataSet::Locate(const QString& champ, const QVariant& valeur, LocateOptions options)
{
    return Locate(QStringList{champ}, QVariantList{valeur}, options);
}

// Builds the condition without running it, for a search made on another connection; its answer
// comes back through MoveToLocated.
LecteurPages::Terme DataSet::LocateCondition(const QStringList& noms, const QVariantList& valeurs,
                                             LocateOptions options) const
{
    const QList<ChampDonnees*> champs = ChampsCherches(noms, valeurs, "Locate");
    LecteurPages::Terme terme;
    terme.condition = ConditionLocate(champs, valeurs, options, terme.liees);
    return terme;
}

bool DataSet::MoveToLocated(quint64 generation, const LecteurPages::Position& trouvee, int numeroPage,
                            const LecteurPages::Lignes& page, bool placement)
{
    // Rows read again since the request: what was found no longer applies.
    if (!m_pagine || !Active() || generation != m_generation || trouvee.position < 0 ||
        trouvee.position > INT_MAX)
        return false;
    // Tells whether the answer concerns the row already shown provisionally: it does when it
    // answers a relocation, or when its values in the order are those of that row.
    const bool memeLigne =
        m_provisoire && (placement || LecteurPages::MemePlace(trouvee.rang, {0, m_provisoire->rang, true}));
    // An edit begun since keeps its row; an answer to a relocation only places the rows it showed.
    if (placement ? !memeLigne : (m_etat != State::Browse && !memeLigne))
        return false;
    qint64 cible = trouvee.position;
    if (m_provisoire) {
        // The same shift as in FixPlace: a cursor moved within the block keeps its distance to the
        // row that was placed.
        if (memeLigne)
            cible = m_courant + trouvee.position - (m_provisoire->debut + m_provisoire->indice);
        m_provisoire.reset();
        m_placeDemandee = false;
    }
    if (!trouvee.rang.isEmpty())
        m_ancre = {trouvee.position, trouvee.rang};
    // Stored after the anchor is set, since RangerPage checks the anchor against the end that a
    // short page tells, and drops it when they disagree.
    if (!page.empty())
        RangerPage(numeroPage, std::make_shared<Page>(VersPage(page)));
    const int ligne = static_cast<int>(std::clamp<qint64>(cible, 0, INT_MAX));
    // During an edit the row is the same under a new number, so the scroll events are not run and
    // the buffer stays.
    if (m_etat != State::Browse) {
        m_courant = ligne;
        Defiler();
        return true;
    }
    Deplacer(ligne);
    m_eof = m_bof = m_passeFin = false;
    return true;
}

bool DataSet::MoveToProvisional(quint64 generation, qint64 position, int indice,
                                const LecteurPages::Lignes& bloc, const LecteurPages::Rang& rang,
                                bool placement)
{
    // `position` must be at least `indice`, or the block would start before row 0. An answer to a
    // relocation is refused once its provisional row is no longer shown, as the cursor has then
    // gone elsewhere.
    if (!m_pagine || !Active() || generation != m_generation || m_etat != State::Browse || indice < 0 ||
        static_cast<size_t>(indice) >= bloc.size() || position < indice || position > INT_MAX ||
        (placement && !m_provisoire))
        return false;
    qint64 debut = position - indice;
    // An exact count come first bounds the estimate: the rows stay inside it, so that a view shows
    // the cursor's row.
    if (m_total >= 0) {
        const qint64 taille = static_cast<qint64>(bloc.size());
        m_total = qMax(m_total, taille); // rows added elsewhere since it was counted
        // With 1000 rows counted and a block of 50, a start at 980 is brought back to 950, so that
        // the block ends with the rows.
        debut = qMin(debut, m_total - taille);
    }
    m_provisoire = Provisoire{debut, indice, VersPage(bloc), rang};
    m_placeDemandee = false;
    Deplacer(static_cast<int>(debut + indice));
    m_eof = m_bof = m_passeFin = false;
    return true;
}

// Reads one field of the first matching row and leaves the cursor where it is. The result is null
// when no row matches, and also when the field itself is null.
QVariant DataSet::Lookup(const QStringList& noms, const QVariantList& valeurs, const QString& champResultat)
{
    const QList<ChampDonnees*> champs = ChampsCherches(noms, valeurs, "Lookup");
    ChampDonnees& resultat = FieldByName(champResultat);
    // One statement asks the database for the first match in the paged order, so no page is read.
    // Rows changed but not posted are not seen.
    if (m_pagine) {
        QVariantList liees;
        const QString condition = ConditionLocate(champs, valeurs, {}, liees);
        QSqlQuery requete = Executer(
            QStringLiteral("SELECT ") + Identifiant(resultat.Name()) + QStringLiteral(" FROM (") +
                m_lecteur.Base() + QStringLiteral(") x_ WHERE ") + condition + QStringLiteral(" ORDER BY ") +
                m_lecteur.OrdreSortie() + Dialect().ClausePagination(1, 0),
            liees);
        return requete.next() ? requete.value(0) : QVariant();
    }
    const int nombre = static_cast<int>(m_vue.size());
    for (int i = 0; i < nombre; ++i) {
        if (!Correspond(i, champs, valeurs, {}))
            continue;
        QVariant valeur;
        WithRow(i, [&] { valeur = resultat.Value(); });
        return valeur;
    }
    return {};
}

QVariantList DataSet::KeyValues() const
{
    QVariantList valeurs;
    // An empty list means there is no row, while a row with a null key gives a list that holds a
    // null. Since the active row is read, this serves a forced row or the buffer as well as the
    // cursor's row.
    if (!LigneActive())
        return valeurs;
    for (const QString& cle : m_cles)
        valeurs << FieldByName(cle).Value();
    return valeurs;
}

// For a paged row that is not in memory the list is empty: the row's page is not read to answer.
QVariantList DataSet::RowKeyValues(int ligne) const
{
    QVariantList valeurs;
    if (!Active() || ligne < 0 || ligne >= RowCount() || (m_pagine && !RowLoaded(ligne)))
        return valeurs;
    WithRow(ligne, [&] { valeurs = KeyValues(); });
    return valeurs;
}

// Looks for a row number by key. For a paged dataset -1 means that the row is not among those in
// memory, not that it is absent from the table.
int DataSet::RowOfKey(const QVariantList& cles) const
{
    if (!Active() || cles.isEmpty() || cles.size() != m_cles.size())
        return -1;
    if (!m_pagine)
        return PositionCles(cles);
    // Paged: the cursor's row, which a refresh relocates by key, else the pages in memory.
    if (m_courant >= 0 && RowKeyValues(m_courant) == cles)
        return m_courant;
    // In these states the numbers that views use differ from the places in the pages, so a match
    // found there would give a wrong row.
    if (m_etat != State::Browse || m_provisoire)
        return -1;
    QList<int> indices;
    for (const QString& cle : m_cles)
        indices << FieldByName(cle).Index();
    for (auto page = m_pages.cbegin(); page != m_pages.cend(); ++page)
        for (size_t rang = 0; rang < page.value()->size(); ++rang) {
            const Ligne& ligne = page.value()->at(rang);
            bool egal = true;
            for (int j = 0; j < indices.size() && egal; ++j)
                egal = MemeValeur(ligne.valeurs.at(indices[j]), cles[j]);
            // With pages of 100 rows, the row at index 12 of page 3 is row 312.
            if (egal)
                return page.key() * m_taillePage + static_cast<int>(rang);
        }
    return -1;
}

// ---------------------------------------------------------------- listeners, SourceLigne

int DataSet::AddUpdateListener(std::function<void()> ecouteur)
{
    // Identifiers keep increasing, so that of a removed listener is not given to another, and
    // removing it twice has no effect.
    const int identifiant = m_prochainEcouteur++;
    m_ecouteurs.emplace_back(identifiant, std::move(ecouteur));
    return identifiant;
}

void DataSet::RemoveUpdateListener(int identifiant)
{
    std::erase_if(m_ecouteurs, [identifiant](const auto& e) { return e.first == identifiant; });
}

QString DataSet::nomChamp(int indice) const
{
    return Field(indice).Name();
}

QString DataSet::texteChamp(int indice) const
{
    return Field(indice).AsString();
}

bool DataSet::estALaFin() const
{
    if (m_etat == State::Edit || m_etat == State::Insert)
        return false;
    // True once a move was cut short by the end, not on the last row, so a loop that reads and
    // then calls Next handles the last row too. Last() sets m_eof but not m_passeFin: its row is
    // still to be read.
    return Vide() || m_passeFin;
}
