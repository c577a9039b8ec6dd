#pragma once

#include "database/ChampTable.h"
#include "database/DescTableSQL.h"
#include "database/StructureBase.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class CompteursIdentifiants;
class ObservateurTableDestinataires;
class SGBD;

// The tables that exist once per message (recipients "Destinataires<n>", test recipients
// "DestinatairesTest<n>") and once per campaign (detail "DetStat<n>"): their names, their
// creation and upkeep from the declared columns (Ent_Structs_Tables / Det_Structs_Tables), and
// the declaration itself.
//
// Works through the application's SGBD object (kind, literals, translation, lock) on the
// connection each call is given; draws structure numbers from the counters. Declared column
// names reach DDL only when NomColonneSQLAcceptable allows them: others are skipped and reported.
class TablesMessage
{
public:
    // What SynchroniserTableDestinataires did not do.
    struct Resultat
    {
        // Declared or existing column names refused (no statement built from them).
        QStringList colonnesRefusees;
        // One English message per refused name.
        QStringList messages;
        // The first failing statement's error when the column statements stopped early (the next
        // call tries again); empty when they all ran.
        QString erreur;
        bool Complet() const { return colonnesRefusees.isEmpty() && erreur.isEmpty(); }
    };

    // The filter that shows the declared user columns of a table (FiltrerStructureTable).
    struct FiltreStructure
    {
        bool trouve = false;
        int indiceStructureTable = -2;
        // A predicate in the program's SQL flavour for the Det_Structs_Tables dataset.
        QString filtre;
    };

    // One declared user column (Det_Structs_Tables).
    struct ColonneDeclaree
    {
        QString nom;
        int taille = 0;
    };

    TablesMessage(SGBD& sgbd, CompteursIdentifiants& compteurs);

    static QString ObtenirNomTableDestinataires(int indiceMessage, bool test);
    static QString ObtenirNomTableDetStat(int indiceSuivi);

    // The fixed part of the recipient tables and of the detail tables, for a kind code. On SQLite
    // the address index also holds the key ("Email,Indice Auto", "Email,Indice Email").
    static DescTableSQL DescriptionTableDestinataires(const QString& nomTable, int codeSGBD);
    static QList<ChampTable> ChampsFixesDestinataires();
    static DescTableSQL DescriptionTableDetStat(const QString& nomTable, int codeSGBD);
    static QList<ChampTable> ChampsDetStat();

    // Creates or brings in line the recipient (or test-recipient) table of a message on the
    // connection: the fixed columns through the schema synchroniser, then the user columns
    // declared for "Destinataires<n>" (added, widened, dropped; "ListeRouge" and the fixed
    // columns are never dropped). After the user renamed a declared column, `ancienNom` and
    // `nouveauNom` carry the two names so that its values move to the new column. A message with
    // no declaration yet gets one recorded first. Errors of the fixed-column synchroniser
    // propagate; the column statements stop at the first failure (reported in the result).
    Resultat SynchroniserTableDestinataires(int indiceMessage, const QSqlDatabase& connexion, bool test,
                                            const QString& ancienNom = {}, const QString& nouveauNom = {});

    // Creates or brings in line the detail table of a campaign on the SGBD object's own
    // connection (extra columns are kept).
    void SynchroniserTableDetStat(int indiceSuivi);

    // Records the current columns of `table` as a declaration named `nomDeclaration` (the table's
    // own name when empty), every column marked required. Returns the structure number drawn.
    int EnregistrerStructureTable(const QSqlDatabase& connexion, const QString& table,
                                  const QString& nomDeclaration = {});

    // The declaration of a table as a filter on Det_Structs_Tables that hides the technical
    // columns (Email stays visible); when found, its number also becomes VarGlob's
    // IndiceStructureTable. Not found: the filter "[Indice Structure Table] = -2" shows nothing.
    FiltreStructure FiltrerStructureTable(const QString& table, const QSqlDatabase& connexion);

    // Brings the recipient table of the open message in line and has the observer reopen the
    // recipient dataset and rebuild the insert-field menus. With no current folder
    // (indiceDossier < 0) the dataset stays closed and the menus are still rebuilt.
    Resultat OuvrirTableDestinataires(const QSqlDatabase& connexion, int indiceDossier, int indiceMessage,
                                      const QString& ancienNom, const QString& nouveauNom,
                                      ObservateurTableDestinataires& observateur);

    // The insert-field captions from the recipient dataset's field names: with 3 or more, the
    // technical columns removed (first occurrence each); sorted without case; then the reserved
    // tags "Remove_Tag", "Remove_Folder_Tag", "Email_Online_Tag".
    static QStringList LibellesMenusChamps(const QStringList& nomsChamps);

    // Runs the statements, the first failure ending the run: its text, empty when all ran. Called on
    // the window's thread of the program (a runner registered): off that thread, with the progress
    // dialog and Cancel; called by a worker (an import): on the given connection.
    QString ExecuterInstructions(const QStringList& instructions, const QSqlDatabase& connexion);

    // The statements that bring table `table`'s user columns (`champs`, as read) in line with the
    // declaration, for kind `codeSGBD`: resizes of text columns (none on SQLite), additions (then
    // the copy of a renamed column's values), and last the drops. Refused names go to `resultat`.
    static QStringList ConstruireInstructionsColonnes(int codeSGBD, const QString& table,
                                                      const QList<ColonneExistante>& champs,
                                                      const QList<ColonneDeclaree>& declarees,
                                                      const QString& ancienNom, const QString& nouveauNom,
                                                      Resultat& resultat);

    // The code written into Det_Structs_Tables.Type for a column of that data type (text: 1).
    static int CodeTypeDeclare(TypeDonneeChamp type);

private:
    SGBD& m_sgbd;
    CompteursIdentifiants& m_compteurs;
};
