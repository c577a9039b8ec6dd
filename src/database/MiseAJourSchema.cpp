#include "database/MiseAJourSchema.h"

#include "core/SuperString.h"
#include "database/AttenteServeur.h"
#include "database/CatalogueTables.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/NomColonneSQL.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBD.h"
#include "database/StructureBase.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace {
Q_LOGGING_CATEGORY(lcSchema, "email.database.schema")

// SQLite index names belong to the whole database, so a name shared by every table would let only
// the first table have its index: there the name carries the table's.
QString NomIndexSQLite(const QString& table, const QString& nom)
{
    return QStringLiteral("[%1_%2]").arg(table, nom);
}

// A failing index leaves the table usable: the caller learns it through the result.
bool CreerIndexGarde(SGBD& sgbd, const QSqlDatabase& connexion, const QString& instruction)
{
    try {
        sgbd.ExecuterRequeteConnexion(connexion, instruction);
        return true;
    } catch (const ErreurBaseDeDonnees& erreur) {
        qCWarning(lcSchema).noquote() << "Index not created:" << instruction << "-" << erreur.Message();
        return false;
    }
}

void SupprimerIndexIgnore(SGBD& sgbd, const QString& table, const QString& index)
{
    try {
        sgbd.SupprimerIndex(table, index);
    } catch (const ErreurBaseDeDonnees&) {
        // The index may be the table's own key, which cannot go this way.
    }
}

int LireValeurMax(SGBD& sgbd, const QSqlDatabase& connexion, const QString& table, const QString& colonne)
{
    RequeteLiberee requete(sgbd.OuvrirRequeteConnexion(
        connexion, QStringLiteral("select MAX([%1]) as valmax from %2").arg(colonne, table)));
    return requete->Eof() ? 0 : requete->Valeur(0).toInt();
}

// The plain indexes made by CREATE INDEX on a SQLite table (neither its key nor a UNIQUE list),
// each with its columns in order.
QList<std::pair<QString, QStringList>> LireIndexSimplesSQLite(SGBD& sgbd, const QSqlDatabase& connexion,
                                                              const QString& table)
{
    QList<std::pair<QString, QStringList>> index;
    {
        RequeteLiberee liste(sgbd.OuvrirRequeteConnexion(
            connexion, QStringLiteral("pragma index_list(%1)").arg(sgbd.FormaterTexteSQL(table))));
        for (; !liste->Eof(); liste->Suivant()) {
            if (liste->Valeur(2).toInt() == 0 && liste->Texte(3) == QLatin1String("c"))
                index.append({liste->Texte(1), {}});
        }
    }
    for (auto& [nom, colonnes] : index) {
        RequeteLiberee info(sgbd.OuvrirRequeteConnexion(
            connexion, QStringLiteral("pragma index_info(%1)").arg(sgbd.FormaterTexteSQL(nom))));
        for (; !info->Eof(); info->Suivant())
            colonnes << info->Texte(2);
    }
    return index;
}

bool MemesColonnes(const QStringList& a, const QStringList& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].compare(b[i], Qt::CaseInsensitive) != 0)
            return false;
    return true;
}

// SQLite keeps an index that exists, whatever its count says (its keys are implicit); but a
// declared plain index that is missing, or whose columns changed, is made again under its own
// name, and an older index that the new one covers (a leading part of its columns) goes.
bool AlignerIndexSimplesSQLite(SGBD& sgbd, const QSqlDatabase& connexion, const DescTableSQL& description,
                               bool& modifie)
{
    bool resultat = true;
    const QString& table = description.nomTable;
    const std::pair<GenreIndexSchema, QString> declares[] = {
        {GenreIndexSchema::NonUnique1, description.indexNonUnique1},
        {GenreIndexSchema::NonUnique2, description.indexNonUnique2}};
    for (const auto& [genre, liste] : declares) {
        if (liste.isEmpty())
            continue;
        const QStringList colonnes = liste.split(QLatin1Char(','));
        const QList<std::pair<QString, QStringList>> existants =
            LireIndexSimplesSQLite(sgbd, connexion, table);
        bool present = false;
        for (const auto& [nom, colonnesExistantes] : existants)
            present = present || MemesColonnes(colonnesExistantes, colonnes);
        if (present)
            continue;
        const QStringList nomsPropres = genre == GenreIndexSchema::NonUnique1
                                            ? QStringList{QStringLiteral("%1_IndexNonUnique").arg(table),
                                                          QStringLiteral("%1_IndexNonUnique1").arg(table)}
                                            : QStringList{QStringLiteral("%1_IndexNonUnique2").arg(table)};
        for (const auto& [nom, colonnesExistantes] : existants) {
            const bool couvert = colonnesExistantes.size() < colonnes.size() &&
                                 MemesColonnes(colonnesExistantes, colonnes.first(colonnesExistantes.size()));
            if (nomsPropres.contains(nom, Qt::CaseInsensitive) || couvert) {
                SupprimerIndexIgnore(sgbd, table, nom);
                modifie = true;
            }
        }
        if (CreerIndexGarde(sgbd, connexion,
                            InstructionCreationIndex(SGBD::CodeSQLite, genre, table, liste, true)))
            modifie = true;
        else
            resultat = false;
    }
    return resultat;
}

// The remove lists are paged newest first within a list, their key breaking ties. Without an index
// in that order SQLite sorts the whole list for every page (seconds at 10^6 rows); its indexes may
// mix directions, so one index answers the order as written. Not a declared index: the table keeps
// its declared shape on every kind.
void IndexerListeRougeParDate(SGBD& sgbd, const QSqlDatabase& connexion)
{
    if (sgbd.CodeSGBD() != SGBD::CodeSQLite)
        return;
    CreerIndexGarde(sgbd, connexion,
                    QStringLiteral("CREATE INDEX IF NOT EXISTS [ListeRouge_IndexDate] ON ListeRouge "
                                   "([IdDossier], [Date] DESC, [Email])"));
}

bool EstColonneAuto(const QList<ChampTable>& champs, const QString& liste)
{
    for (const ChampTable& c : champs) {
        if (c.codeType == ChampTable::AutoIncrement && c.nom.compare(liste, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
} // namespace

QString JeuCaracteresMySQL()
{
    return QStringLiteral("CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_520_ci");
}

QString OptionsTableMySQL()
{
    // Four-byte UTF-8 holds every character SQLite keeps; this collation, unlike utf8mb4_general_ci,
    // tells characters beyond the first plane apart, so that a key keeps two rows that differ only
    // there. Dynamic rows take index columns of 255 four-byte characters (compact rows: 767 bytes).
    return QStringLiteral("DEFAULT %1 ROW_FORMAT=DYNAMIC").arg(JeuCaracteresMySQL());
}

QString InstructionCreationIndex(int code, GenreIndexSchema genre, const QString& table, const QString& liste,
                                 bool creation)
{
    const QString colonnes = EntourerCrochets(liste);
    if (code == SGBD::CodeMySQL) {
        switch (genre) {
        case GenreIndexSchema::Primaire:
            return QStringLiteral("ALTER TABLE %1 ADD PRIMARY KEY (%2) ").arg(table, colonnes);
        case GenreIndexSchema::Unique:
            return QStringLiteral("ALTER TABLE %1 ADD UNIQUE  (%2) ").arg(table, colonnes);
        default:
            return QStringLiteral("ALTER TABLE %1 ADD INDEX  (%2) ").arg(table, colonnes);
        }
    }
    QString nom;
    switch (genre) {
    case GenreIndexSchema::Primaire:
        if (code == SGBD::CodeAccess)
            return QStringLiteral("CREATE INDEX IndexPrimaire ON %1 (%2) WITH PRIMARY").arg(table, colonnes);
        return QStringLiteral("ALTER TABLE %1 ADD PRIMARY KEY (%2) ").arg(table, colonnes);
    case GenreIndexSchema::Unique:
        nom = QStringLiteral("IndexUnique");
        break;
    case GenreIndexSchema::NonUnique1:
        nom = creation ? QStringLiteral("IndexNonUnique") : QStringLiteral("IndexNonUnique1");
        break;
    case GenreIndexSchema::NonUnique2:
        nom = QStringLiteral("IndexNonUnique2");
        break;
    }
    if (code == SGBD::CodeSQLite)
        nom = NomIndexSQLite(table, nom);
    const QString forme = genre == GenreIndexSchema::Unique
                              ? QStringLiteral("CREATE UNIQUE INDEX %1 ON %2 (%3) ")
                              : QStringLiteral("CREATE INDEX %1 ON %2 (%3) ");
    return forme.arg(nom, table, colonnes);
}

QString InstructionCreationTable(const DescTableSQL& description, QList<ChampTable> champs, int code)
{
    QStringList definitions;
    for (ChampTable& c : champs)
        definitions << c.ConstruireDefinitionColonne(code);
    QString sql =
        QStringLiteral("CREATE TABLE [%1] (%2").arg(description.nomTable, definitions.join(QLatin1Char(',')));
    // On SQLite the auto-increment column is the key inline; a second key is an error.
    const bool cleEnLigne = code == SGBD::CodeSQLite && EstColonneAuto(champs, description.clePrimaire);
    if (!description.clePrimaire.isEmpty() && !cleEnLigne)
        sql += QStringLiteral(",PRIMARY KEY (%1)").arg(EntourerCrochets(description.clePrimaire));
    if (!description.listeUnique.isEmpty())
        sql += QStringLiteral(",UNIQUE (%1)").arg(EntourerCrochets(description.listeUnique));
    sql += QLatin1Char(')');
    if (code == SGBD::CodeMySQL)
        sql += QLatin1Char(' ') + OptionsTableMySQL();
    return sql;
}

QStringList InstructionsAlignementColonnes(const QString& table, QList<ChampTable> champs,
                                           const QList<ColonneExistante>& existantes, int code,
                                           bool conserverSurplus)
{
    QList<bool> appariees(existantes.size(), false);
    QStringList instructions;
    const QString motColonne = code == SGBD::CodeSQLServer ? QString() : QStringLiteral("COLUMN");
    for (ChampTable& c : champs) {
        qsizetype trouve = -1;
        for (qsizetype i = 0; i < existantes.size(); ++i) {
            if (existantes[i].nom.compare(c.nom, Qt::CaseInsensitive) == 0) {
                trouve = i;
                break;
            }
        }
        if (trouve < 0) {
            instructions << QStringLiteral("ALTER TABLE [%1] ADD %2 %3")
                                .arg(table, motColonne, c.ConstruireDefinitionColonne(code));
            continue;
        }
        appariees[trouve] = true;
        const ColonneExistante& existante = existantes[trouve];
        const bool differe =
            existante.type != c.ObtenirTypeChamp(code) ||
            (!conserverSurplus && existante.type == TypeDonneeChamp::Chaine && existante.taille != c.taille);
        if (!differe)
            continue;
        switch (code) {
        case SGBD::CodeAccess:
            instructions << QStringLiteral("ALTER TABLE [%1] ALTER COLUMN %2")
                                .arg(table, c.ConstruireDefinitionColonne(code));
            break;
        case SGBD::CodeSQLServer:
            // SQL Server alters neither an identity column nor one with a default clause.
            if (c.codeType != ChampTable::AutoIncrement)
                instructions << QStringLiteral("ALTER TABLE [%1] ALTER COLUMN %2")
                                    .arg(table, c.ConstruireDefinitionColonne(code, false));
            break;
        case SGBD::CodeMySQL:
            instructions << QStringLiteral("ALTER TABLE [%1] MODIFY COLUMN %2")
                                .arg(table, c.ConstruireDefinitionColonne(code));
            break;
        default:
            // SQLite cannot alter a column; it does not enforce text lengths either.
            break;
        }
    }
    if (!conserverSurplus) {
        for (qsizetype i = 0; i < existantes.size(); ++i) {
            if (appariees[i])
                continue;
            // A name that could leave its brackets is never pasted into a statement; the column stays.
            if (!NomColonneSQLAcceptable(existantes[i].nom)) {
                qCWarning(lcSchema).noquote() << "Column not dropped from" << table << "-"
                                              << MessageNomColonneSQLRefuse(existantes[i].nom);
                continue;
            }
            instructions << QStringLiteral("ALTER TABLE [%1] DROP COLUMN [%2]").arg(table, existantes[i].nom);
        }
    }
    return instructions;
}

QString CheminScriptInitialisation(const QString& dossier, const QString& table)
{
    const QDir repertoire(dossier.isEmpty() ? QCoreApplication::applicationDirPath() : dossier);
    const QString nom = QStringLiteral("en_%1.sql").arg(table);
    if (QFileInfo(repertoire.filePath(nom)).isFile())
        return repertoire.filePath(nom);
    // Scripts fetched or copied on a case-insensitive system may be spelled in lower case.
    const QStringList trouves = repertoire.entryList({QStringLiteral("en_*.sql")}, QDir::Files);
    for (const QString& trouve : trouves) {
        if (trouve.compare(nom, Qt::CaseInsensitive) == 0)
            return repertoire.filePath(trouve);
    }
    return {};
}

bool SynchroniserStructureTable(SGBD& sgbd, DescTableSQL description, const QList<ChampTable>& champsDeclares,
                                bool& modifie, const QSqlDatabase& connexion, int codeSGBD,
                                bool conserverSurplus, const QString& dossierScripts,
                                QList<ColonneExistante>* colonnesLues)
{
    modifie = false;
    bool resultat = true;
    const int code = codeSGBD == CodeSGBDCourant ? sgbd.CodeSGBD() : codeSGBD;
    const QString& table = description.nomTable;
    // Writing a definition may adjust a column (file kinds): work on copies.
    QList<ChampTable> champs = champsDeclares;
    for (const ChampTable& c : std::as_const(champs)) {
        if (!NomColonneSQLAcceptable(c.nom))
            throw ErreurBaseDeDonnees(MessageNomColonneSQLRefuse(c.nom));
    }

    // A table has at least one column: the list read tells whether it exists, one round trip
    // less on the connection of whoever waits (a message's opening on the window's thread).
    const QList<ColonneExistante> existantes = LireColonnesTable(sgbd, sgbd.Connexion(), table);
    if (colonnesLues)
        *colonnesLues = existantes;
    if (existantes.isEmpty()) {
        sgbd.ExecuterRequeteConnexion(connexion, InstructionCreationTable(description, champs, code));

        if (!description.indexNonUnique1.isEmpty()) {
            if (CreerIndexGarde(sgbd, connexion,
                                InstructionCreationIndex(code, GenreIndexSchema::NonUnique1, table,
                                                         description.indexNonUnique1, true)))
                modifie = true;
            else
                resultat = false;
        }
        if (!description.indexNonUnique2.isEmpty()) {
            if (CreerIndexGarde(sgbd, connexion,
                                InstructionCreationIndex(code, GenreIndexSchema::NonUnique2, table,
                                                         description.indexNonUnique2, true)))
                modifie = true;
            else
                resultat = false;
        }
        const QString script = CheminScriptInitialisation(dossierScripts, table);
        if (!script.isEmpty()) {
            sgbd.ExecuterScriptConnexion(connexion, script);
            modifie = true;
        }
        return resultat;
    }

    const QStringList instructions =
        InstructionsAlignementColonnes(table, champs, existantes, code, conserverSurplus);
    if (!instructions.isEmpty())
        modifie = true;

    QStringList index = LireIndexTable(sgbd, connexion, table);
    const QString motDrop = QStringLiteral(" DROP ");
    for (const QString& instruction : std::as_const(instructions)) {
        if (!instruction.contains(motDrop))
            continue;
        try {
            sgbd.ExecuterRequeteConnexion(connexion, instruction);
        } catch (const ErreurBaseDeDonnees&) {
            // A column in an index cannot go on some kinds: drop the indexes and try once more.
            for (const QString& nom : std::as_const(index))
                SupprimerIndexIgnore(sgbd, table, nom);
            index.clear();
            sgbd.ExecuterRequeteConnexion(connexion, instruction);
        }
    }
    for (const QString& instruction : std::as_const(instructions)) {
        if (!instruction.contains(motDrop))
            sgbd.ExecuterRequeteConnexion(connexion, instruction);
    }

    const QList<std::pair<GenreIndexSchema, QString>> declares{
        {GenreIndexSchema::Primaire, description.clePrimaire},
        {GenreIndexSchema::Unique, description.listeUnique},
        {GenreIndexSchema::NonUnique1, description.indexNonUnique1},
        {GenreIndexSchema::NonUnique2, description.indexNonUnique2}};
    qsizetype nbDeclares = 0;
    for (const auto& [genre, liste] : declares)
        nbDeclares += liste.isEmpty() ? 0 : 1;

    if (code != SGBD::CodeSQLite && nbDeclares != index.size()) {
        for (const QString& nom : std::as_const(index))
            SupprimerIndexIgnore(sgbd, table, nom);
        for (const auto& [genre, liste] : declares) {
            if (liste.isEmpty())
                continue;
            if (CreerIndexGarde(sgbd, connexion, InstructionCreationIndex(code, genre, table, liste, false)))
                modifie = true;
            else
                resultat = false;
        }
    } else if (code == SGBD::CodeSQLite) {
        // Also brings back the plain indexes dropped above for a column drop.
        if (!AlignerIndexSimplesSQLite(sgbd, connexion, description, modifie))
            resultat = false;
    }
    return resultat;
}

int ObtenirMaxIndiceAutoDestinataires(SGBD& sgbd, const QSqlDatabase& connexion)
{
    int maximum = 0;
    const QStringList tables = ListerTablesUtilisateur(sgbd, connexion);
    for (const QString& table : tables) {
        if (table.startsWith(QLatin1String("Destinataires")) && table != QLatin1String("DestinatairesProb"))
            maximum = qMax(maximum, LireValeurMax(sgbd, connexion, table, QStringLiteral("Indice Auto")));
    }
    return maximum;
}

namespace {
// Brings the catalogue's tables in line one by one; `modifie` tells whether any of them changed so
// far, which decides the data mends made between two tables.
class SynchronisationCatalogue
{
public:
    SynchronisationCatalogue(SGBD& sgbd, const QSqlDatabase& connexion, const OptionsMiseAJourSchema& options)
        : m_sgbd(sgbd), m_connexion(connexion), m_options(options)
    {
    }

    bool modifie() const { return m_modifie; }
    // Some table could not be brought fully in line (an index that failed, a table made anew).
    bool incomplet() const { return m_incomplet; }

    bool synchroniser(const QString& nom)
    {
        const TableCatalogue* t = catalogueTables().table(nom);
        Q_ASSERT(t);
        const bool complet =
            SynchroniserStructureTable(m_sgbd, t->description, t->champs, m_modifie, m_connexion,
                                       CodeSGBDCourant, false, m_options.dossierScripts);
        m_incomplet = m_incomplet || !complet;
        return complet;
    }

    // Dropped and created anew when its indexes cannot be made or its upgrade fails.
    void synchroniserOuRecreer(const QString& nom, bool recreerSurEchec)
    {
        try {
            if (!synchroniser(nom) && recreerSurEchec) {
                supprimerTable(nom);
                synchroniser(nom);
            }
            return;
        } catch (const ErreurBaseDeDonnees& erreur) {
            qCWarning(lcSchema).noquote() << "Table" << nom << "is created anew:" << erreur.Message();
        }
        m_incomplet = true;
        try {
            supprimerTable(nom);
        } catch (const ErreurBaseDeDonnees&) {
            // Already gone: creating it is what counts, and that is not guarded.
        }
        synchroniser(nom);
    }

private:
    void supprimerTable(const QString& nom) { m_sgbd.ExecuterRequete(QStringLiteral("DROP TABLE ") + nom); }

    SGBD& m_sgbd;
    const QSqlDatabase& m_connexion;
    const OptionsMiseAJourSchema& m_options;
    bool m_modifie = false;
    bool m_incomplet = false;
};

void MettreAJourListeRouge(SGBD& sgbd, SynchronisationCatalogue& synchro)
{
    const auto dossierZeroPourLesAnciennes = [&] {
        sgbd.ExecuterRequete(QStringLiteral("update ListeRouge Set IdDossier = 0 where IdDossier IS NULL"));
    };
    if (!synchro.synchroniser(QStringLiteral("ListeRouge"))) {
        if (synchro.modifie())
            dossierZeroPourLesAnciennes();
        synchro.synchroniser(QStringLiteral("ListeRouge"));
    } else if (synchro.modifie()) {
        dossierZeroPourLesAnciennes();
    }
}

// Clicks recorded before the campaign number was part of the key get it from their link.
void RattacherClicsASuivi(SGBD& sgbd)
{
    QList<int> liens;
    {
        RequeteLiberee sansCampagne(sgbd.OuvrirRequete(QStringLiteral(
            "select * from DetSuivisLiens where [Indice Suivi] is null or [Indice Suivi] =0")));
        for (; !sansCampagne->Eof(); sansCampagne->Suivant())
            liens << sansCampagne->Valeur(QStringLiteral("Indice Suivi Lien")).toInt();
    }
    for (int lien : std::as_const(liens)) {
        int suivi = 0;
        if (sgbd.LireEntier(
                suivi,
                QStringLiteral("select [Indice Suivi] from EntSuivisLiens where [Indice Suivi Lien] = %1")
                    .arg(lien)))
            sgbd.ExecuterRequete(
                QStringLiteral("update DetSuivisLiens set [Indice Suivi] = %1 where [Indice "
                               "Suivi Lien] = %2 and ([Indice Suivi] is null or [Indice Suivi] = 0)")
                    .arg(suivi)
                    .arg(lien));
    }
}

void SynchroniserTablesCatalogue(SGBD& sgbd, const QSqlDatabase& connexion, SynchronisationCatalogue& synchro)
{
    if (synchro.synchroniser(QStringLiteral("Dossiers")))
        synchro.synchroniser(QStringLiteral("Parametres"));
    if (synchro.synchroniser(QStringLiteral("Messages")))
        synchro.synchroniser(QStringLiteral("Ent_Structs_Tables"));
    synchro.synchroniser(QStringLiteral("Det_Structs_Tables"));

    MettreAJourListeRouge(sgbd, synchro);
    IndexerListeRougeParDate(sgbd, connexion);

    synchro.synchroniser(QStringLiteral("Ent_Suivis"));
    synchro.synchroniser(QStringLiteral("Det_Suivis"));
    synchro.synchroniser(QStringLiteral("EntSuivisLiens"));

    const bool liensOk = synchro.synchroniser(QStringLiteral("DetSuivisLiens"));
    if (synchro.modifie() || !liensOk) {
        RattacherClicsASuivi(sgbd);
        synchro.synchroniser(QStringLiteral("DetSuivisLiens"));
    }

    synchro.synchroniser(QStringLiteral("ExcludedDomains"));
    synchro.synchroniser(QStringLiteral("DmdInterProcess"));
    synchro.synchroniserOuRecreer(QString::fromLatin1(NomTableParamsGenerauxAppli), true);
    synchro.synchroniser(QStringLiteral("Attachments"));
    synchro.synchroniserOuRecreer(QStringLiteral("DestinatairesProb"), true);
    synchro.synchroniserOuRecreer(QStringLiteral("Det_Formats_Imports"), false);
    for (const char* nom : {"Ent_Formats_Imports", "Filtres_Destinataires", "Filtres_Import",
                            "ObjetsMessages", "HardBounces", "SoftBounces", "Compteurs", "EntLiensMessages"})
        synchro.synchroniser(QString::fromLatin1(nom));
}

// A new counter row starts from the highest number each table already uses.
void InsererCompteurs(SGBD& sgbd, const QSqlDatabase& connexion)
{
    const QList<std::pair<const char*, int>> valeurs{
        {"Indice Dossier",
         LireValeurMax(sgbd, connexion, QStringLiteral("Dossiers"), QStringLiteral("Indice Dossier"))},
        {"Indice Message",
         LireValeurMax(sgbd, connexion, QStringLiteral("Messages"), QStringLiteral("Indice Message"))},
        {"Indice Import", LireValeurMax(sgbd, connexion, QStringLiteral("Ent_Formats_Imports"),
                                        QStringLiteral("Indice Import"))},
        {"Indice Suivi",
         LireValeurMax(sgbd, connexion, QStringLiteral("Ent_Suivis"), QStringLiteral("Indice Suivi"))},
        {"Indice Destinataire", ObtenirMaxIndiceAutoDestinataires(sgbd, connexion)},
        {"Indice Structure Table", LireValeurMax(sgbd, connexion, QStringLiteral("Ent_Structs_Tables"),
                                                 QStringLiteral("Indice Structure Table"))},
        {"Indice Objet",
         LireValeurMax(sgbd, connexion, QStringLiteral("ObjetsMessages"), QStringLiteral("No Objet"))},
        {"Indice Liste Rouge",
         LireValeurMax(sgbd, connexion, QStringLiteral("ListeRouge"), QStringLiteral("Indice"))},
        {"Indice Filtre Dest",
         LireValeurMax(sgbd, connexion, QStringLiteral("Filtres_Destinataires"), QStringLiteral("Indice"))},
        {"Indice Suivi Lien",
         LireValeurMax(sgbd, connexion, QStringLiteral("EntLiensMessages"), QStringLiteral("IdLien"))},
        {"IndicePoste",
         LireValeurMax(sgbd, connexion, QStringLiteral("Parametres"), QStringLiteral("IndicePoste"))},
    };
    QStringList colonnes;
    QStringList literaux;
    // SQL Server numbers the row itself and refuses a value for an identity column.
    if (sgbd.CodeSGBD() != SGBD::CodeSQLServer) {
        colonnes << QStringLiteral("[Indice Auto]");
        literaux << QStringLiteral("0");
    }
    for (const auto& [colonne, valeur] : valeurs) {
        colonnes << QStringLiteral("[%1]").arg(QLatin1String(colonne));
        literaux << QString::number(valeur);
    }
    colonnes << QStringLiteral("[Verrou]");
    literaux << QStringLiteral("0");
    sgbd.ExecuterRequeteConnexion(connexion,
                                  QStringLiteral("insert into Compteurs (%1) values (%2)")
                                      .arg(colonnes.join(QLatin1Char(',')), literaux.join(QLatin1Char(','))));
}

void InitialiserCompteurs(SGBD& sgbd, const QSqlDatabase& connexion)
{
    bool compteursPresents = false;
    int indiceListeRouge = 0;
    {
        RequeteLiberee compteurs(
            sgbd.OuvrirRequeteConnexion(connexion, QStringLiteral("select * from Compteurs")));
        compteursPresents = !compteurs->Eof();
        if (compteursPresents)
            indiceListeRouge = compteurs->Valeur(QStringLiteral("Indice Liste Rouge")).toInt();
    }
    if (!compteursPresents) {
        InsererCompteurs(sgbd, connexion);
    } else if (indiceListeRouge == 0) {
        int maximum = LireValeurMax(sgbd, connexion, QStringLiteral("ListeRouge"), QStringLiteral("Indice"));
        if (maximum == 0) {
            maximum = 1;
            sgbd.ExecuterRequete(QStringLiteral("update ListeRouge set [Indice] = 1"));
        }
        sgbd.ExecuterRequeteConnexion(
            connexion, QStringLiteral("update Compteurs set [Indice Liste Rouge] = %1").arg(maximum));
    }
}

void InitialiserParametresGeneraux(SGBD& sgbd, const QSqlDatabase& connexion, const QString& adresseSuivi)
{
    bool parametresPresents = false;
    {
        RequeteLiberee parametres(
            sgbd.OuvrirRequeteConnexion(connexion, QStringLiteral("select * from ParamsGenerauxAppli")));
        parametresPresents = !parametres->Eof();
    }
    if (!parametresPresents)
        sgbd.ExecuterRequeteConnexion(
            connexion, QStringLiteral("insert into ParamsGenerauxAppli ([Indice],[DefaultURLTrackingServer],"
                                      "[URLTrackingServer]) values (1,%1,%2)")
                           .arg(sgbd.FormaterBooleenSQL(true), sgbd.FormaterTexteSQL(adresseSuivi)));
}
} // namespace

namespace {

// Bumped when the walk itself changes in a way the catalogue's statements do not show.
constexpr char VersionVerification[] = "1";

// What the walk would compare the tables with: every catalogue table's statements in its order.
const QByteArray& EmpreinteCatalogueSQLite()
{
    static const QByteArray empreinte = [] {
        QCryptographicHash hachage(QCryptographicHash::Sha1);
        hachage.addData(VersionVerification);
        for (const TableCatalogue& t : catalogueTables().tables()) {
            const DescTableSQL& d = t.description;
            QString texte = InstructionCreationTable(d, t.champs, SGBD::CodeSQLite);
            for (const auto& [genre, liste] : {std::pair{GenreIndexSchema::Unique, d.listeUnique},
                                               std::pair{GenreIndexSchema::NonUnique1, d.indexNonUnique1},
                                               std::pair{GenreIndexSchema::NonUnique2, d.indexNonUnique2}})
                if (!liste.isEmpty())
                    texte += QLatin1Char(';') +
                             InstructionCreationIndex(SGBD::CodeSQLite, genre, d.nomTable, liste, false);
            hachage.addData(texte.toUtf8());
            hachage.addData("\n");
        }
        return hachage.result();
    }();
    return empreinte;
}

int LirePragma(SGBD& sgbd, const QSqlDatabase& connexion, const char* pragma)
{
    RequeteLiberee requete(
        sgbd.OuvrirRequeteConnexion(connexion, QStringLiteral("PRAGMA ") + QLatin1String(pragma)));
    return requete->Eof() ? 0 : requete->Valeur(0).toInt();
}

// SQLite counts every change of a database's schema (schema_version). Once a whole walk has left
// the tables in line, the count it left and the catalogue it compared with are noted in the
// database's free header field (user_version): while both stay the same, no table has changed
// since and the walk, a hundred statements, would find nothing to do.
int SignatureSchemaSQLite(SGBD& sgbd, const QSqlDatabase& connexion)
{
    QCryptographicHash hachage(QCryptographicHash::Sha1);
    hachage.addData(EmpreinteCatalogueSQLite());
    hachage.addData(QByteArray::number(LirePragma(sgbd, connexion, "schema_version")));
    const QByteArray resultat = hachage.result();
    const int signature = ((uchar(resultat[0]) & 0x7f) << 24) | (uchar(resultat[1]) << 16) |
                          (uchar(resultat[2]) << 8) | uchar(resultat[3]);
    // 0 is a database no walk has noted.
    return signature == 0 ? 1 : signature;
}

} // namespace

int ConvertirTablesUtf8mb4(SGBD& sgbd, const QSqlDatabase& connexion,
                           const std::function<void(int numero, int total)>& avancee)
{
    if (sgbd.CodeSGBD() != SGBD::CodeMySQL)
        return 0;
    // Tables made after this take the database's default too (an export's, say).
    QString defaut;
    {
        RequeteLiberee base(sgbd.OuvrirRequeteConnexion(
            connexion, QStringLiteral("select DEFAULT_COLLATION_NAME from information_schema.SCHEMATA "
                                      "where SCHEMA_NAME = DATABASE()")));
        defaut = base->Eof() ? QString() : base->Texte(0);
    }
    if (!defaut.isEmpty() && !JeuCaracteresMySQL().endsWith(defaut)) {
        try {
            sgbd.ExecuterRequeteConnexion(connexion,
                                          QStringLiteral("ALTER DATABASE %1").arg(JeuCaracteresMySQL()));
        } catch (const ErreurBaseDeDonnees& erreur) {
            qCWarning(lcSchema).noquote()
                << "The database's default character set stays" << defaut << "-" << erreur.Message();
        }
    }
    // Earlier versions made their tables in three-byte UTF-8, which refuses emoji and the rarer
    // ideographs: each such table is rewritten in utf8mb4, in dynamic rows when its rows are
    // compact, whose index columns would not take 255 four-byte characters. A table whose default
    // alone is three-byte (no text column yet) is converted too: a column added later takes it.
    struct Table
    {
        QString nom;
        bool lignesCompactes;
        qint64 lignes;
    };
    QList<Table> tables;
    {
        RequeteLiberee liste(sgbd.OuvrirRequeteConnexion(
            connexion,
            QStringLiteral(
                "select t.TABLE_NAME, t.ENGINE = 'InnoDB' and t.ROW_FORMAT in ('Compact', 'Redundant'), "
                "t.TABLE_ROWS from information_schema.TABLES t where t.TABLE_SCHEMA = DATABASE() and "
                "t.TABLE_TYPE = 'BASE TABLE' and (left(t.TABLE_COLLATION, 5) = 'utf8_' or "
                "left(t.TABLE_COLLATION, 8) = 'utf8mb3_' or exists (select 1 from information_schema.COLUMNS "
                "c where "
                "c.TABLE_SCHEMA = t.TABLE_SCHEMA and c.TABLE_NAME = t.TABLE_NAME and c.CHARACTER_SET_NAME in "
                "('utf8', 'utf8mb3'))) order by t.TABLE_NAME")));
        for (; !liste->Eof(); liste->Suivant())
            tables.append({liste->Texte(0), liste->Valeur(1).toInt() != 0, liste->Valeur(2).toLongLong()});
    }
    if (tables.isEmpty())
        return 0;
    // Before any window: the notice says what holds the start, and how far it is.
    AttenteServeur::Appel travail(
        connexion, TexteConversionUtf8mb4(1, int(tables.size()), tables.first().nom, tables.first().lignes));
    int converties = 0;
    for (qsizetype i = 0; i < tables.size(); ++i) {
        const Table& t = tables.at(i);
        AttenteServeur::Avancer(TexteConversionUtf8mb4(int(i + 1), int(tables.size()), t.nom, t.lignes));
        if (avancee)
            avancee(int(i + 1), int(tables.size()));
        QString nom = t.nom;
        nom.replace(QLatin1Char('`'), QLatin1String("``"));
        qCInfo(lcSchema).noquote() << "Table" << t.nom << "is converted to four-byte UTF-8";
        // Not translated: the name is quoted as the server reads it.
        QSqlQuery conversion(connexion);
        const QString sql =
            QStringLiteral("ALTER TABLE `%1` %2CONVERT TO %3")
                .arg(nom, t.lignesCompactes ? QStringLiteral("ROW_FORMAT=DYNAMIC, ") : QString(),
                     JeuCaracteresMySQL());
        // A table that cannot be converted (an index of its own too long for four-byte
        // characters) stays usable as it was: the start goes on.
        if (conversion.exec(sql))
            ++converties;
        else
            qCWarning(lcSchema).noquote()
                << "Table" << t.nom
                << "stays in three-byte UTF-8:" << ErreurBaseDeDonnees(conversion.lastError()).Message();
    }
    return converties;
}

QString TexteConversionUtf8mb4(int numero, int total, const QString& table, qint64 lignes)
{
    return QStringLiteral("Converting the database's tables to four-byte UTF-8 (once, for emoji and rare "
                          "ideographs): table %1 of %2, %3 (about %L4 rows).\nThe window shows once every "
                          "table is converted.")
        .arg(numero)
        .arg(total)
        .arg(table)
        .arg(std::max<qint64>(lignes, 0));
}

void MettreAJourSchemaBase(SGBD& sgbd, const QSqlDatabase& connexion, const OptionsMiseAJourSchema& options)
{
    ConvertirTablesUtf8mb4(sgbd, connexion);
    const bool sqlite = sgbd.CodeSGBD() == SGBD::CodeSQLite;
    const bool aJour =
        sqlite && LirePragma(sgbd, connexion, "user_version") == SignatureSchemaSQLite(sgbd, connexion);
    if (!aJour) {
        SynchronisationCatalogue synchro(sgbd, connexion, options);
        SynchroniserTablesCatalogue(sgbd, connexion, synchro);
        // A walk that left a table short is made again at the next start.
        if (sqlite && !synchro.incomplet()) {
            try {
                sgbd.ExecuterRequeteConnexion(
                    connexion,
                    QStringLiteral("PRAGMA user_version = %1").arg(SignatureSchemaSQLite(sgbd, connexion)));
            } catch (const ErreurBaseDeDonnees& erreur) {
                // Only the next start's shortcut is lost: it walks the tables again.
                qCWarning(lcSchema).noquote() << "The schema check could not be noted:" << erreur.Message();
            }
        }
    }
    if (options.deconnecterTout)
        options.deconnecterTout();
    InitialiserCompteurs(sgbd, connexion);
    InitialiserParametresGeneraux(sgbd, connexion, options.adresseSuiviParDefaut);
}
