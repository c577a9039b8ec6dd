/*
 * Keeps the recipient and detail tables in the shape the program expects. A recipient table has
 * fixed columns plus those declared for it in Ent_Structs_Tables and Det_Structs_Tables.
 * Synchronising completes the fixed part, reads the real columns and the declaration, and then
 * repairs the declaration from the table or alters the table to match it, depending on whether the
 * user is changing a column. The statements are first built as a list, then run directly or as a
 * task, and a failure among them comes back as text in the result. Opening a recipient list goes
 * through this synchronisation before the rows are queried.
 */
#include "database/TablesMessage.h"

#include "core/VarGlob.h"
#include "database/ChangementDeclare.h"
#include "database/CompteursIdentifiants.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/FiltreSQL.h"
#include "database/MiseAJourSchema.h"
#include "database/NomColonneSQL.h"
#include "database/ObservateurTableDestinataires.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBD.h"
#include "database/StructureBase.h"
#include "database/TacheInstructions.h"

#include <QSqlError>

#include <algorithm>
#include <functional>
#include <mutex>

namespace {

// These names must stay in step with ChampsFixesDestinataires: a fixed column missing here would
// be dropped by ConstruireInstructionsColonnes whenever the declaration does not name it. The
// lookups in this list are case sensitive.
const QStringList& NomsChampsFixes()
{
    static const QStringList noms = {QStringLiteral("Indice Auto"), QStringLiteral("Indice Message"),
                                     QStringLiteral("Indice Import"), QStringLiteral("Email"),
                                     QStringLiteral("Domaine")};
    return noms;
}

// The declared column that names this table column (without case), -1 when none.
qsizetype IndiceDeclaree(const QList<TablesMessage::ColonneDeclaree>& declarees, const QString& nom)
{
    for (qsizetype i = 0; i < declarees.size(); ++i)
        if (declarees[i].nom.compare(nom, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString ListeNoms(const QStringList& noms)
{
    QStringList citees;
    for (const QString& nom : noms)
        citees << QLatin1Char('"') + nom + QLatin1Char('"');
    return citees.join(QStringLiteral(", "));
}

// Runs `ecrire` on the connection in a transaction of its own, committed or rolled back as a
// whole. The object's lock is held across it, as for a counter draw.
void EnUneTransaction(SGBD& sgbd, const QSqlDatabase& connexion, const std::function<void()>& ecrire)
{
    // The mutex is recursive, so `ecrire` may call methods of the same object that take it again
    // on this thread.
    std::lock_guard<std::recursive_mutex> verrou(sgbd.Verrou());
    // A QSqlDatabase copy shares the same underlying connection; it is needed because beginning
    // and ending a transaction are not const.
    QSqlDatabase base = connexion;
    sgbd.AssurerOuverture(base);
    // transaction() gives false where none can be begun, as in SQLite when one is already open.
    // The writes then run without a commit or rollback here, which leaves the outer transaction to
    // its owner.
    const bool transactionPropre = base.transaction();
    try {
        ecrire();
        // A failed commit throws inside the try, so it takes the same path as a failed write:
        // rollback, then the error goes on to the caller.
        if (transactionPropre && !base.commit())
            throw ErreurBaseDeDonnees(base.lastError());
    } catch (...) {
        if (transactionPropre)
            base.rollback();
        throw;
    }
}

} // namespace

TablesMessage::TablesMessage(SGBD& sgbd, CompteursIdentifiants& compteurs)
    : m_sgbd(sgbd), m_compteurs(compteurs)
{
}

// Message 12 gives "Destinataires12", and "DestinatairesTest12" for its test table. The recipient
// table's name is also the key of the declaration, so a change here would cut existing tables from
// theirs.
QString TablesMessage::ObtenirNomTableDestinataires(int indiceMessage, bool test)
{
    return (test ? QStringLiteral("DestinatairesTest") : QStringLiteral("Destinataires")) +
           QString::number(indiceMessage);
}

QString TablesMessage::ObtenirNomTableDetStat(int indiceSuivi)
{
    return QStringLiteral("DetStat") + QString::number(indiceSuivi);
}

// The recipient grid and the campaign detail page their rows in address order, the key breaking
// ties. MariaDB's secondary indexes end with the primary key by themselves; SQLite's end with the
// rowid, which these keys are not, so there the address index carries the key explicitly.
DescTableSQL TablesMessage::DescriptionTableDestinataires(const QString& nomTable, int codeSGBD)
{
    return DescTableSQL(
        nomTable, QStringLiteral("Indice Auto"), {},
        codeSGBD == SGBD::CodeSQLite ? QStringLiteral("Email,Indice Auto") : QStringLiteral("Email"), {});
}

QList<ChampTable> TablesMessage::ChampsFixesDestinataires()
{
    return {
        ChampTable(QStringLiteral("Indice Auto"), ChampTable::Entier, 0, 0, 1),
        ChampTable(QStringLiteral("Indice Message"), ChampTable::Entier, 0, 0, 1),
        ChampTable(QStringLiteral("Indice Import"), ChampTable::Entier),
        ChampTable(QStringLiteral("Email"), ChampTable::Texte, 255),
        ChampTable(QStringLiteral("Domaine"), ChampTable::Texte, 100),
    };
}

DescTableSQL TablesMessage::DescriptionTableDetStat(const QString& nomTable, int codeSGBD)
{
    // Same rule for the address index as in the recipient table, with [Indice Email] as the key
    // that SQLite needs spelled out.
    return DescTableSQL(nomTable, QStringLiteral("Indice Email"), {},
                        codeSGBD == SGBD::CodeSQLite ? QStringLiteral("Email,Indice Email")
                                                     : QStringLiteral("Email"),
                        QStringLiteral("Read"));
}

QList<ChampTable> TablesMessage::ChampsDetStat()
{
    return {
        ChampTable(QStringLiteral("Email"), ChampTable::Texte, 255),
        ChampTable(QStringLiteral("Indice Email"), ChampTable::Entier),
        ChampTable(QStringLiteral("Status"), ChampTable::Entier),
        ChampTable(QStringLiteral("Read"), ChampTable::Booleen),
        ChampTable(QStringLiteral("Remove"), ChampTable::Booleen),
        ChampTable(QStringLiteral("Date"), ChampTable::DateHeure),
        ChampTable(QStringLiteral("NbClic"), ChampTable::Entier),
        ChampTable(QStringLiteral("ReadDate"), ChampTable::DateHeure),
        ChampTable(QStringLiteral("RemoveDate"), ChampTable::DateHeure),
        ChampTable(QStringLiteral("UpdateDate"), ChampTable::DateHeure),
        ChampTable(QStringLiteral("Computer"), ChampTable::Entier),
        ChampTable(QStringLiteral("Language"), ChampTable::Entier),
        ChampTable(QStringLiteral("OS"), ChampTable::Entier),
        ChampTable(QStringLiteral("RenderingEngine"), ChampTable::Entier),
        ChampTable(QStringLiteral("ClientSoftware"), ChampTable::Entier),
    };
}

// These numbers are stored in the Type column of Det_Structs_Tables, so changing one would make
// new rows disagree with those already written. The switch has no default, which lets a compiler
// point out an enumerator added later; an unknown type gives 0.
int TablesMessage::CodeTypeDeclare(TypeDonneeChamp type)
{
    switch (type) {
    case TypeDonneeChamp::Chaine:
        return 1;
    case TypeDonneeChamp::PetitEntier:
        return 2;
    case TypeDonneeChamp::Entier:
        return 3;
    case TypeDonneeChamp::Booleen:
        return 5;
    case TypeDonneeChamp::Reel:
        return 6;
    case TypeDonneeChamp::BCD:
        return 8;
    case TypeDonneeChamp::Heure:
        return 10;
    case TypeDonneeChamp::Horodatage:
        return 11;
    case TypeDonneeChamp::Memo:
        return 16;
    case TypeDonneeChamp::Inconnu:
        break;
    }
    return 0;
}

namespace {

// The text column of that name (without case) among those read; -1 when none.
qsizetype IndiceColonneTexte(const QList<ColonneExistante>& champs, const QString& nom)
{
    // Columns of other types are passed over, so that the one-statement rename, which also sets a
    // VARCHAR type, never converts a number or a date.
    for (qsizetype i = 0; i < champs.size(); ++i)
        if (champs[i].type == TypeDonneeChamp::Chaine && champs[i].nom.compare(nom, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace

// Compares the real columns with the declared ones and returns the statements that bring the table
// to the declaration, running none. Say the table has the fixed columns, Ville (50) and Age, and
// the declaration names Ville (80) and Nom (40): MySQL gets a MODIFY of Ville to 80, an ADD of
// Nom, then a DROP of Age. Names that cannot be placed between brackets are reported in `resultat`
// and give no statement.
QStringList TablesMessage::ConstruireInstructionsColonnes(int code, const QString& t,
                                                          const QList<ColonneExistante>& champs,
                                                          const QList<ColonneDeclaree>& declarees,
                                                          const QString& ancienNom, const QString& nouveauNom,
                                                          Resultat& resultat)
{
    // A name can be met twice, once as declared and once as a real column; it is reported the
    // first time only.
    auto refuser = [&](const QString& nom) {
        if (resultat.colonnesRefusees.contains(nom))
            return;
        resultat.colonnesRefusees.append(nom);
        resultat.messages.append(MessageNomColonneSQLRefuse(nom));
    };

    // SQL Server's ALTER TABLE takes ADD without the word COLUMN, unlike the other two.
    const QString motColonne = code == SGBD::CodeSQLServer ? QString() : QStringLiteral("COLUMN");
    // SQLite compares text with case unless the column says otherwise, so the collation is part of
    // the type there.
    const QString typeTexte = code == SGBD::CodeSQLite ? QStringLiteral("VARCHAR(%1) COLLATE NOCASE")
                                                       : QStringLiteral("VARCHAR(%1)");
    const bool renommage = !ancienNom.isEmpty() && !nouveauNom.isEmpty();
    QStringList instructions;
    QStringList suppressions;
    // One flag per real column, set once a declaration accounts for it. What is still false at the
    // end is a candidate for a drop, so each path that uses a column must set it.
    QList<bool> apparies(champs.size(), false);
    for (const ColonneDeclaree& declaree : declarees) {
        // A refused name still goes through the matching below, so that the column it names counts
        // as declared, but no statement is written with it.
        const bool acceptable = NomColonneSQLAcceptable(declaree.nom);
        if (!acceptable)
            refuser(declaree.nom);
        bool trouve = false;
        for (qsizetype i = 0; i < champs.size(); ++i) {
            if (champs[i].nom.toUpper() != declaree.nom.toUpper())
                continue;
            trouve = true;
            apparies[i] = true;
            // Only text columns are resized: a declared size never turns a number or a date
            // (the row key above all) into text.
            if (!acceptable || champs[i].type != TypeDonneeChamp::Chaine ||
                champs[i].taille == declaree.taille)
                continue;
            // SQLite has no statement to change a column's type and does not enforce a VARCHAR
            // length, so there a difference in size gives nothing to run.
            if (code == SGBD::CodeMySQL)
                instructions.append(QStringLiteral("ALTER TABLE %1 MODIFY COLUMN [%2] %3")
                                        .arg(t, declaree.nom, typeTexte.arg(declaree.taille)));
            else if (code != SGBD::CodeSQLite)
                instructions.append(QStringLiteral("ALTER TABLE %1 ALTER COLUMN [%2] %3")
                                        .arg(t, declaree.nom, typeTexte.arg(declaree.taille)));
        }
        if (trouve || declaree.nom.isEmpty() || !acceptable)
            continue;
        // MySQL renames (and resizes) in one statement, that a stop leaves undone as a whole.
        if (renommage && declaree.nom == nouveauNom && code == SGBD::CodeMySQL &&
            NomColonneSQLAcceptable(ancienNom)) {
            const qsizetype ancien = IndiceColonneTexte(champs, ancienNom);
            // If a declaration read earlier already claimed the old column, it is not renamed away
            // from it: the code falls through to adding the new column and copying the values.
            if (ancien >= 0 && !apparies[ancien]) {
                apparies[ancien] = true;
                instructions.append(QStringLiteral("ALTER TABLE %1 CHANGE COLUMN [%2] [%3] %4")
                                        .arg(t, ancienNom, nouveauNom, typeTexte.arg(declaree.taille)));
                continue;
            }
        }
        // The arguments go in one call because arg() then replaces them in a single pass: a "%1"
        // inside a user's column name is not taken for a placeholder, as it could be with chained
        // calls.
        instructions.append(QStringLiteral("ALTER TABLE %1 ADD %2 [%3] %4")
                                .arg(t, motColonne, declaree.nom, typeTexte.arg(declaree.taille)));
        // Where the rename was not done in one statement, it becomes three steps. Ville renamed to
        // Commune on SQLite gives ADD Commune, UPDATE Commune from Ville, and, in the last loop,
        // DROP Ville if no declaration names it.
        if (renommage && declaree.nom == nouveauNom) {
            // With an old name that cannot be quoted there is no copy, but no loss either: the
            // last loop refuses to drop that column for the same reason, and its values stay in
            // the table.
            if (NomColonneSQLAcceptable(ancienNom))
                instructions.append(
                    QStringLiteral("UPDATE [%1] SET [%2]=[%3]").arg(t, nouveauNom, ancienNom));
            else
                refuser(ancienNom);
        }
    }
    for (qsizetype i = 0; i < champs.size(); ++i) {
        const QString& nom = champs[i].nom;
        // ListeRouge is not among the fixed names, yet it is kept here even when nothing declares
        // it.
        if (apparies[i] || nom == QLatin1String("ListeRouge") || NomsChampsFixes().contains(nom))
            continue;
        if (!NomColonneSQLAcceptable(nom)) {
            refuser(nom);
            continue;
        }
        suppressions.append(QStringLiteral("ALTER TABLE %1 DROP COLUMN [%2]").arg(t, nom));
    }
    // Additions (and the copy of a renamed column's values) before drops, told apart by how they
    // were built rather than by searching the text, which holds user names.
    return instructions + suppressions;
}

namespace {

// Makes the declaration `d` follow the table's columns read (`champs`): columns not declared are
// declared again, declared columns the table lacks are no longer declared; the repair is told.
// False when they already matched.
bool ReparerDeclaration(SGBD& sgbd, int indiceMessage, const QSqlDatabase& connexion, const QString& d,
                        const QList<ColonneExistante>& champs,
                        const QList<TablesMessage::ColonneDeclaree>& declarees)
{
    // Two lists are built, one for each direction of the difference. Only names are compared, so a
    // column whose size differs from its declaration is not a reason to repair.
    QStringList declarerDeNouveau;
    QList<ColonneExistante> aDeclarer;
    for (const ColonneExistante& champ : champs) {
        // A name that cannot be quoted is left undeclared: declaring it would only have it refused
        // at each synchronisation.
        if (NomsChampsFixes().contains(champ.nom) || champ.nom == QLatin1String("ListeRouge") ||
            !NomColonneSQLAcceptable(champ.nom) || IndiceDeclaree(declarees, champ.nom) >= 0)
            continue;
        aDeclarer << champ;
        declarerDeNouveau << champ.nom;
    }
    QStringList absentes;
    for (const TablesMessage::ColonneDeclaree& declaree : declarees) {
        const bool presente = std::any_of(champs.begin(), champs.end(), [&](const ColonneExistante& champ) {
            return champ.nom.compare(declaree.nom, Qt::CaseInsensitive) == 0;
        });
        if (!presente && !declaree.nom.isEmpty())
            absentes << declaree.nom;
    }
    if (aDeclarer.isEmpty() && absentes.isEmpty())
        return false;

    int structure = 0;
    {
        RequeteLiberee requete(sgbd.OuvrirRequeteConnexion(
            connexion, QStringLiteral("SELECT [Indice Structure Table] FROM Ent_Structs_Tables WHERE "
                                      "[Nom Table] = %1")
                           .arg(sgbd.FormaterTexteSQL(d))));
        // Without a header row there is no number to attach the fields to; nothing is written and
        // the caller keeps the declaration it had read.
        if (requete->Eof())
            return false;
        structure = requete->Valeur(0).toInt();
    }
    // Both halves or neither, as for a recorded declaration.
    EnUneTransaction(sgbd, connexion, [&] {
        for (const QString& nom : std::as_const(absentes))
            sgbd.ExecuterRequeteConnexion(
                connexion,
                QStringLiteral("DELETE FROM Det_Structs_Tables WHERE [Indice Structure Table] = %1 "
                               "AND [Nom Champ] = %2")
                    .arg(QString::number(structure), sgbd.FormaterTexteSQL(nom)));
        // A column with no text length is declared with 255. The figure does not act on the column
        // while it exists, as only text columns are resized.
        for (const ColonneExistante& champ : std::as_const(aDeclarer))
            sgbd.ExecuterRequeteConnexion(
                connexion,
                QStringLiteral(
                    "INSERT INTO Det_Structs_Tables ([Indice Structure Table], [Nom Champ], Taille, "
                    "Type, Obligatoire) VALUES ( %1, %2, %3, %4, %5)")
                    .arg(QString::number(structure), sgbd.FormaterTexteSQL(champ.nom),
                         QString::number(champ.taille > 0 ? champ.taille : 255),
                         QString::number(TablesMessage::CodeTypeDeclare(champ.type)),
                         sgbd.FormaterBooleenSQL(false)));
    });

    // The number serves as the label until a title is found, so an empty title or a failed read
    // still leaves the user a message to recognise.
    QString message = QStringLiteral("message %1").arg(indiceMessage);
    try {
        RequeteLiberee requete(sgbd.OuvrirRequeteConnexion(
            connexion,
            QStringLiteral("SELECT Message FROM Messages WHERE [Indice Message] = %1").arg(indiceMessage)));
        if (!requete->Eof() && !requete->Texte(0).isEmpty())
            message = QStringLiteral("the message \"%1\"").arg(requete->Texte(0));
    } catch (const ErreurBaseDeDonnees&) {
        // Told by its number: the repair itself is done.
    }
    QStringList details;
    if (!declarerDeNouveau.isEmpty())
        details
            << QStringLiteral("%1 kept with its values and declared again").arg(ListeNoms(declarerDeNouveau));
    if (!absentes.isEmpty())
        details << QStringLiteral("%1 no longer declared, as the list has no such column")
                       .arg(ListeNoms(absentes));
    // Told only after the transaction has ended without an error, since the text says the fields
    // now follow the list.
    ChangementDeclare::Signaler(
        QStringLiteral(
            "The fields of the recipient list of %1 did not match its columns: a change of its "
            "fields was interrupted. The fields now follow the list, and no value was lost: %2. Make the "
            "change again on the Data structure tab if it is still wanted.")
            .arg(message, details.join(QStringLiteral("; "))));
    // True tells the caller that the declared columns it holds are out of date and must be read
    // again.
    return true;
}

} // namespace

// Brings one recipient table and its declaration into agreement. The order counts: whether the
// table exists is asked before the fixed columns' upkeep, which may create it, and the real
// columns must be known before the repair and the statements, which both compare against them.
// `ancienNom` and `nouveauNom` together announce a rename; if either is empty, the call is an
// ordinary synchronisation. The result carries the refused names and the text of a failed change,
// while errors from the catalogue or the declaration are thrown.
TablesMessage::Resultat TablesMessage::SynchroniserTableDestinataires(int indiceMessage,
                                                                      const QSqlDatabase& connexion,
                                                                      bool test, const QString& ancienNom,
                                                                      const QString& nouveauNom)
{
    const QString t = ObtenirNomTableDestinataires(indiceMessage, test);
    const int code = m_sgbd.CodeSGBD();
    // A table made now has no values to lose: it takes the declared columns.
    const bool existait = ListerTablesUtilisateur(m_sgbd, connexion).contains(t, Qt::CaseInsensitive);
    bool modifie = false;
    QList<ColonneExistante> champs;
    SynchroniserStructureTable(m_sgbd, DescriptionTableDestinataires(t, code), ChampsFixesDestinataires(),
                               modifie, connexion, code, true, {}, &champs);
    // Read again only when the fixed columns' upkeep changed the table.
    if (modifie || champs.isEmpty())
        champs = LireColonnesTable(m_sgbd, connexion, t);

    // The test table has no declaration of its own: it takes the recipient table's.
    const QString d = ObtenirNomTableDestinataires(indiceMessage, false);

    const QString sqlDeclarees =
        QStringLiteral(
            "SELECT Det_Structs_Tables.[Nom Champ] , Det_Structs_Tables.Taille, Det_Structs_Tables.Type "
            "FROM Ent_Structs_Tables INNER JOIN Det_Structs_Tables ON "
            "Ent_Structs_Tables.[Indice Structure Table] = Det_Structs_Tables.[Indice Structure Table]  "
            "WHERE ( Ent_Structs_Tables.[Nom Table] = %1)")
            .arg(m_sgbd.FormaterTexteSQL(d));
    // Kept as a function because the declaration may be read up to three times: at first, after it
    // has been recorded, and after a repair.
    auto lireDeclarees = [&]() {
        QList<ColonneDeclaree> declarees;
        RequeteLiberee requete(m_sgbd.OuvrirRequeteConnexion(connexion, sqlDeclarees));
        for (; !requete->Eof(); requete->Suivant())
            declarees.append({requete->Texte(0), requete->Valeur(1).toInt()});
        return declarees;
    };
    QList<ColonneDeclaree> declarees = lireDeclarees();
    if (declarees.isEmpty()) {
        // Recorded under the name it is looked up by, from the recipient table itself when it
        // exists, so that a test table never stands in for it.
        const bool recipientExiste =
            test && ListerTablesUtilisateur(m_sgbd, connexion).contains(d, Qt::CaseInsensitive);
        // The record lists the fixed columns too, as it copies what the table has. On a test run
        // with a recipient table present, the columns come from Destinataires12, say, and not from
        // DestinatairesTest12.
        EnregistrerStructureTable(connexion, recipientExiste ? d : t, d);
        declarees = lireDeclarees();
    }

    // Outside the user's own change of a column, a difference is what an interrupted change left
    // (a kill, a crash, a server lost between the declaration and the table): the table is the
    // truth, and no column is dropped or emptied to match the declaration.
    const bool renommage = !ancienNom.isEmpty() && !nouveauNom.isEmpty();
    // A table made just now is left out because it lacks the declared columns by nature: a repair
    // would erase its declaration instead of adding them. After a repair the names agree on both
    // sides, so only sizes are left for the statements below.
    if (!test && existait && !renommage && !ChangementDeclare::EnCours() &&
        ReparerDeclaration(m_sgbd, indiceMessage, connexion, d, champs, declarees))
        declarees = lireDeclarees();

    Resultat resultat;
    const QStringList instructions =
        ConstruireInstructionsColonnes(code, t, champs, declarees, ancienNom, nouveauNom, resultat);

    // A failed change does not throw: its text goes to the caller beside the refused names, and an
    // empty text means that all the statements ran or that there were none.
    resultat.erreur = ExecuterInstructions(instructions, connexion);
    return resultat;
}

QString TablesMessage::ExecuterInstructions(const QStringList& instructions, const QSqlDatabase& connexion)
{
    if (instructions.isEmpty())
        return {};
    // The first failure stops the run; the next call tries again.
    if (!TacheInstructions::LanceurDefini()) {
        // With no launcher installed, the statements run here on the caller's connection. No
        // transaction is opened around them, so the ones that ran before a failure are not undone
        // by this method.
        for (const QString& sql : instructions) {
            try {
                m_sgbd.ExecuterRequeteConnexion(connexion, sql);
            } catch (const ErreurBaseDeDonnees& erreur) {
                return erreur.Message();
            }
        }
        return {};
    }
    // A copy or a rebuild of 10^6 rows: off the window's thread, with Cancel. SQLite's structure
    // changes are transactional: all or none; MySQL's each end a transaction, so each statement
    // stands alone (a rename is one).
    TacheInstructions tache(
        m_sgbd,
        [&instructions](TacheInstructions::Contexte& contexte) {
            for (const QString& sql : instructions)
                contexte.Executer(sql);
        },
        m_sgbd.CodeSGBD() != SGBD::CodeMySQL);
    // The outcome is read right after this call and the task's function refers to the caller's
    // list, so the code relies on Lancer returning only once the work is over.
    tache.Lancer(QStringLiteral("Changing the recipient table"));
    if (tache.Resultat() == TacheInstructions::Issue::Faite)
        return {};
    // Reached for each outcome other than completion, so a change that was stopped also gives the
    // caller a text, not an empty success.
    return tache.TexteIssue(QStringLiteral("The change"));
}

// When the upkeep fails, the error is dropped only if the connection still stands and the table
// exists. The lost connection is tested first, so that the table is not looked for on a connection
// that is gone.
void TablesMessage::SynchroniserTableDetStat(int indiceSuivi)
{
    const QString t = ObtenirNomTableDetStat(indiceSuivi);
    try {
        bool modifie = false;
        SynchroniserStructureTable(m_sgbd, DescriptionTableDetStat(t, m_sgbd.CodeSGBD()), ChampsDetStat(),
                                   modifie, m_sgbd.Connexion(), m_sgbd.CodeSGBD(), true);
    } catch (const ErreurBaseDeDonnees& erreur) {
        // Another connection made the table a moment ago: that one completes it.
        if (erreur.ConnexionPerdue() || !m_sgbd.VerifierExistenceTable(t))
            throw;
    }
}

// Records the present columns of `table` as a declaration, under its own name or under
// `nomDeclaration`, and returns the number that links the header to its fields. It does not look
// for an earlier declaration of that name: SynchroniserTableDestinataires calls it only after
// finding no declared column.
int TablesMessage::EnregistrerStructureTable(const QSqlDatabase& connexion, const QString& table,
                                             const QString& nomDeclaration)
{
    const QString nom = nomDeclaration.isEmpty() ? table : nomDeclaration;
    // Read on the caller's connection: a connection is never used by another thread than its own.
    const QList<ColonneExistante> colonnes = LireColonnesTable(m_sgbd, connexion, table);
    // Columns are read and the number drawn before the transaction opens, so that it holds only
    // the inserts and a rollback does not reach the draw.
    const int numero =
        m_compteurs.ObtenirNouvelIndice(QStringLiteral("Indice Structure Table"), connexion, 1);
    // All rows or none: a partial declaration would have the next synchronisation drop the
    // columns it lacks.
    EnUneTransaction(m_sgbd, connexion, [&] {
        m_sgbd.ExecuterRequeteConnexion(
            connexion,
            QStringLiteral(
                "INSERT INTO Ent_Structs_Tables ([Indice Structure Table], [Nom Table]) VALUES ( %1, %2)")
                .arg(QString::number(numero), m_sgbd.FormaterTexteSQL(nom)));
        for (const ColonneExistante& colonne : colonnes) {
            m_sgbd.ExecuterRequeteConnexion(
                connexion,
                QStringLiteral(
                    "INSERT INTO Det_Structs_Tables ([Indice Structure Table], [Nom Champ], Taille, Type, "
                    "Obligatoire) VALUES ( %1, %2, %3, %4, %5)")
                    .arg(QString::number(numero), m_sgbd.FormaterTexteSQL(colonne.nom),
                         QString::number(colonne.taille), QString::number(CodeTypeDeclare(colonne.type)),
                         m_sgbd.LiteralVrai()));
        }
    });
    return numero;
}

// Besides returning a filter, it changes the application state: when the table has a declaration,
// its number becomes the current IndiceStructureTable. When it has none, that state keeps its
// earlier number, and callers must look at `trouve`.
TablesMessage::FiltreStructure TablesMessage::FiltrerStructureTable(const QString& table,
                                                                    const QSqlDatabase& connexion)
{
    FiltreStructure resultat;
    {
        RequeteLiberee requete(m_sgbd.OuvrirRequeteConnexion(
            connexion, QStringLiteral("SELECT * FROM Ent_Structs_Tables WHERE [Nom Table] = ") +
                           m_sgbd.FormaterTexteSQL(table)));
        if (!requete->Eof()) {
            resultat.trouve = true;
            resultat.indiceStructureTable = requete->Valeur(QStringLiteral("Indice Structure Table")).toInt();
        }
    }
    if (!resultat.trouve) {
        // A filter is given even with no declaration, because an empty one would restrict nothing
        // and let the fields of other tables through.
        resultat.filtre = QStringLiteral("[Indice Structure Table] = -2");
        return resultat;
    }
    varGlob().IndiceStructureTable = resultat.indiceStructureTable;
    // Hides the technical columns that the declaration also lists. Email is not among them, so it
    // stays visible with the user's own fields.
    resultat.filtre =
        QStringLiteral("[Indice Structure Table] = %1 AND [Nom Champ] <> 'Indice Message' AND [Nom Champ] "
                       "<> 'Indice Auto' AND [Nom Champ] <> 'Indice Import' AND [Nom Champ] <> 'Verrou' "
                       "AND [Nom Champ] <> 'Domaine'")
            .arg(resultat.indiceStructureTable);
    return resultat;
}

// Turns column names into menu entries. "Indice Auto", "Indice Message", "Indice Import", "Email",
// "Domaine", "ville", "Nom" becomes Email, Nom, ville, followed by the three tags.
QStringList TablesMessage::LibellesMenusChamps(const QStringList& nomsChamps)
{
    QStringList noms = nomsChamps;
    // A list of fewer than three names is kept whole. In longer ones the technical names are
    // sought by name, so their position does not matter and a missing one is skipped.
    if (noms.size() >= 3) {
        for (const char* technique : {"Indice Auto", "Indice Message", "Indice Import", "Domaine"}) {
            const qsizetype i = noms.indexOf(QLatin1String(technique));
            if (i >= 0)
                noms.removeAt(i);
        }
    }
    noms.sort(Qt::CaseInsensitive);
    // Added after the sort, so that the tags stay together at the end instead of mixing with the
    // fields.
    noms << QStringLiteral("Remove_Tag") << QStringLiteral("Remove_Folder_Tag")
         << QStringLiteral("Email_Online_Tag");
    return noms;
}

// Reopens the recipient list in a fixed order: close, synchronise, open, then rebuild the grids
// and menus. A failed column change does not prevent the opening; the list shows the columns the
// table has, and the caller finds the error in the result.
TablesMessage::Resultat TablesMessage::OuvrirTableDestinataires(const QSqlDatabase& connexion,
                                                                int indiceDossier, int indiceMessage,
                                                                const QString& ancienNom,
                                                                const QString& nouveauNom,
                                                                ObservateurTableDestinataires& observateur)
{
    Resultat resultat;
    // Closed before the synchronisation, because a dataset still reading the table can hold locks
    // that block an ALTER TABLE, and its field list would no longer match the columns.
    observateur.FermerDestinataires();
    // A negative folder leaves the list closed: nothing is synchronised or queried, but the grids
    // and menus below are still refreshed for that state.
    if (indiceDossier >= 0) {
        resultat = SynchroniserTableDestinataires(indiceMessage, connexion, false, ancienNom, nouveauNom);
        FiltreSQL filtre(m_sgbd);
        const QString sql =
            filtre.ConstruireRequeteDestinataires(connexion, indiceMessage, false, true, indiceDossier);
        observateur.OuvrirDestinataires(sql);
    }
    observateur.ConfigurerGrillesDestinataires();
    // The names are asked for only after the opening, so that a column just added or renamed
    // appears in the menus.
    observateur.ReconstruireMenusChamps(LibellesMenusChamps(observateur.NomsChampsDestinataires()));
    return resultat;
}
