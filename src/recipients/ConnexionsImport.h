#pragma once

#include "recipients/SourceImport.h"

#include <QString>
#include <QStringList>

#include <memory>

// What page 1 of the import wizard holds about a source, plus the chosen table.
struct ParametresSourceImport
{
    int codeTypeBase = 15;    // SGBD::Code; 15: none chosen
    int versionFileMaker = 0; // 5 or 7
    QString serveur;
    QString base; // the database field as typed
    QString utilisateur;
    QString motDePasse;
    QString securite; // "WINDOWS" or "SQL SERVER"
    QString schema;
    QString table;
    // The data module's provider names (no Windows provider exists here: Jet by default).
    QString fournisseurJet = QStringLiteral("Microsoft.Jet.OLEDB.4.0");
    QString fournisseurAce;
};

// The import sources: the kinds of the wizard's list, the connection strings each kind is
// described by, and the opening of a table as a SourceImport. The strings are those the kinds'
// drivers know on Windows; here files are read by our own readers (text, .xlsx, .xls, dBase) and
// servers through Qt Sql (MySQL; SQL Server, Access, DB2, Oracle and other ODBC sources when an
// ODBC driver exists). Kinds that need Windows components fail with a message saying so.
class ConnexionsImport
{
public:
    // "ACCESS", "DBASE", ..., "OTHER": the kind list, in its order.
    static QStringList NomsTypes();
    // The kind's code, 15 for an unknown name.
    static int CodeType(const QString& nom);

    // U, P, D as the connection takes them: trimmed, D without line breaks.
    static QString NomBase(const QString& champ);
    // The kind's connection string (empty for OUTLOOK EXPRESS and OTHER). For TEXT-CSV,
    // `codeSeparateur` chooses the text driver's format.
    static QString ChaineConnexion(const ParametresSourceImport& p, int codeSeparateur = 2);
    // The FileMaker server data source name from the database field.
    static QString NomSourceFileMaker(const QString& base);
    // The statement of an Access saved query rewritten for the reader; "select * from [table]"
    // when there is none.
    static QString LireDefinitionVueAccess(const QString& table, const QString& definitionVue);
    // The statement that selects the chosen table, by kind; `identifiant` quotes a name in the
    // manner of the program's own database.
    static QString RequeteSource(const ParametresSourceImport& p, const QString& identifiantQuote);
    // The folder of a file path with its final separator.
    static QString DossierDuChemin(const QString& base);
    // The path the browse step keeps: dBase, Paradox, FileMaker and text sources keep only the
    // folder of a ".dbf", ".db" or ".fp" path.
    static QString CheminParcouru(int codeTypeBase, const QString& chemin);
    // The ODBC connection string used here for SQL Server (FreeTDS), Access (mdbtools), DB2,
    // Oracle and OTHER (the database field is the whole string).
    static QString ChaineOdbc(const ParametresSourceImport& p);

    // Connects (test): true when the source can be reached; else `erreur` says why.
    static bool Tester(const ParametresSourceImport& p, QString& erreur);
    // The tables of the source (connecting first). Throws ErreurSourceImport.
    static QStringList ListerTables(const ParametresSourceImport& p);
    // Opens the chosen table as a source in the calling thread. Throws ErreurSourceImport.
    static std::unique_ptr<SourceImport> Ouvrir(const ParametresSourceImport& p);
};
