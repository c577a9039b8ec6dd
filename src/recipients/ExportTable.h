#pragma once

#include "recipients/TamponTexteExport.h"

#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class LecturePagesEnFond;
class QSaveFile;
class SGBD;
struct lxw_workbook;
struct sqlite3_stmt;
struct lxw_worksheet;

// Writes the result of one query into one target: a ";"-separated text file, a sheet "data" of an
// .xlsx workbook (libxlsxwriter, constant memory) or a table "<user>_<name>" of the program's own
// server database (MySQL, SQL Server). Columns are named by the labels of the header line (each
// label followed by ";"), else by the source's field names. Made, prepared and run by the export
// worker on its own connection; one object per target.
//
// Text: Windows-1252 while every character fits it, else UTF-8 after a byte order mark (the lines
// already written are re-encoded when the first one that does not fit comes); the header labels, then one
// line per row, each value between double quotes (quotes inside doubled) and followed by ";"; lines end with
// CR LF. Booleans and 16-bit integers read "Yes"/"No"; real numbers use "." whatever the locale.
class ExportTable
{
public:
    // Asked before an existing file or table is replaced: true to replace it.
    using DemandeRemplacement = std::function<bool(const QString& nom)>;

    static constexpr int LignesParTransaction = 5000;
    // Rows per statement into a MySQL table (fewer when the columns would pass the protocol's
    // 65,535 parameters), and the bytes of values past which a statement goes at once.
    static constexpr int LignesParLot = 1000;
    static constexpr qsizetype OctetsParLot = 4 << 20;
    // The rows of an .xlsx sheet (the format's limit).
    static constexpr int LignesParFeuille = 1048576;

    // `sgbd` runs the source query (the worker's own object); the server target gets a connection
    // of its own like it. `nomUtilisateur` prefixes server tables.
    ExportTable(const QString& requete, int typeExport, int codeFormat, const QString& nomCible,
                const QString& ligneEntete, SGBD& sgbd, DemandeRemplacement demander, bool demanderAvant,
                const QString& nomUtilisateur);
    ~ExportTable();
    ExportTable(const ExportTable&) = delete;
    ExportTable& operator=(const ExportTable&) = delete;

    // Opens the source and creates the target; `refuse` is set, and nothing done, when the user
    // declined to replace an existing file or table. Throws ErreurBaseDeDonnees with a message
    // naming the folder, file or table on failure.
    void Preparer(bool& refuse);
    // Writes the next row; false at the end of the source and after a row that could not be written.
    bool ExporterLigneSuivante();
    // Ends the target (commits the rows, gives the file its name); throws ErreurBaseDeDonnees when
    // it could not be completed, a file then not replacing the older one.
    void Terminer();
    // Ends the target without completing it (Cancel, and the destructor when Terminer was not
    // called): a file is not written, the older one of the same name stays as it was; a server
    // table (whose older version was dropped at the start) is dropped with the rows written, the
    // rows not committed rolled back: no partial table is left.
    void Abandonner();
    // True when the server table an abandoned export made could not be dropped (MessageErreur says
    // why): it holds NbEcrites rows.
    bool TableLaissee() const { return m_tableCreee && m_abandonnee; }

    // MySQL's client holds a statement's whole result in memory: a caller whose rows have an
    // integer key gives the statement of at most `lignes` rows after a key value (null: from the
    // first), in ascending key order, with the key's column in them; the rows are then read page
    // by page on MySQL. Before Preparer.
    using RequetePage = std::function<QString(const QVariant& derniereCle, int lignes)>;
    static constexpr int LignesParPage = 20000;
    void PaginerParCle(RequetePage requetePage, int colonneCle);
    // Smaller pages (tests).
    void LimiterLignesParPage(int lignes) { m_lignesParPage = lignes; }

    // Fewer rows per sheet than the format allows (tests).
    void LimiterLignesParFeuille(int lignes) { m_lignesParFeuille = lignes; }

    int NbLignes() const { return m_nbLignes; }
    // The rows the target holds: a file's once it is complete (none when it could not be written),
    // a server table's once committed.
    int NbEcrites() const { return m_nbEcrites; }
    // True after a row that could not be written (the rows after it were not).
    bool Interrompue() const { return m_interrompue; }
    const QString& MessageErreur() const { return m_messageErreur; }
    // True when the text file is written in UTF-8 (some character did not fit Windows-1252).
    bool EnUtf8() const { return m_utf8; }
    // The file or table written (the file with its extension).
    const QString& NomCible() const { return m_nomCible; }
    // The server table's name (after Preparer).
    const QString& NomTable() const { return m_nomTable; }

    // The target name with the format's extension (".xlsx" for Excel) appended when missing.
    static QString AvecExtension(const QString& nom, int codeFormat);
    // A value as the text file writes it (before quoting); `booleen` for a boolean or 16-bit
    // integer column.
    static QString TexteValeur(const QVariant& valeur, bool booleen);
    // One text line: each value quoted (inner quotes doubled) and followed by ";", then CR LF.
    static QString LigneTexte(const QStringList& valeurs);

private:
    QString NomColonne(int i) const;
    // The folder made, the server table's name checked, an existing file removed; false when the
    // user declined to replace it.
    bool PreparerNomCible(bool serveur);
    void OuvrirSource();
    void OuvrirInstructionSQLite(const QSqlDatabase& connexion, const QString& sql);
    bool LigneSQLiteSuivante();
    bool LigneSourceSuivante();
    QVariant Valeur(int colonne) const;
    void ExecuterSource(const QString& sql);
    void CreerFichierTexte();
    bool RemplacerTableServeur(bool& refuse);
    void CreerTableServeur();
    void CreerClasseur();
    void FermerClasseur();
    void EcrireEnteteFeuille();
    bool EcrireLigneTexte();
    void ComposerLigneTexte();
    bool EcrireLigneEnFond();
    void PasserFichierEnUtf8();
    void AjouterValeur(int colonne);
    void AjouterValeurSQLite(int colonne);
    bool EcrireLigneClasseur();
    bool EcrireLigneServeur();
    bool AjouterAuLot();
    // Sends the rows held; on a refused statement the rows go again one at a time, so that those
    // before the refused one are written and its error is the one told.
    bool EcrireLot();
    QString InstructionLot(int lignes) const;
    // A MySQL table written in multi-row inserts of bound values, its rows read ahead.
    bool LotsMySQL() const;
    // Commits the transaction once it holds LignesParTransaction rows (those held sent first).
    bool ValiderTransactionPleine(QSqlDatabase& connexion);
    void SupprimerTableServeur();

    QString m_requete;
    int m_typeExport;
    int m_codeFormat;
    QString m_nomCible;
    QString m_nomTable;
    QString m_ligneEntete;
    QStringList m_libelles;
    SGBD& m_sgbd;
    DemandeRemplacement m_demander;
    bool m_demanderAvant;
    QString m_nomUtilisateur;

    QSqlQuery m_source;
    RequetePage m_requetePage;
    int m_colonneCle = -1;
    int m_lignesPage = 0;
    int m_lignesParPage = LignesParPage;
    QVariant m_derniereCle;
    // A file's pages read ahead in another thread (MySQL): the rows then come from there.
    std::unique_ptr<LecturePagesEnFond> m_enFond;
    QList<QVariant> m_ligneEnFond;
    // Or their lines of text, made from the server's bytes there.
    bool m_texteEnFond = false;
    QByteArrayView m_ligneTexte;
    // SQLite's statement in place of m_source for text, which takes the values as bytes.
    sqlite3_stmt* m_instruction = nullptr;
    TamponTexteExport m_ligne;
    QByteArray m_conversion;
    bool m_utf8 = false;
    bool m_fin = true;
    int m_nbLignes = 0;
    int m_nbExportees = 0;
    int m_nbEcrites = 0;
    bool m_interrompue = false;
    bool m_termine = false;
    QString m_messageErreur;
    QList<bool> m_booleens;

    std::unique_ptr<QSaveFile> m_fichier;
    QString m_nomTemporaire;
    int m_verrouTemporaire = -1;
    lxw_workbook* m_classeur = nullptr;
    lxw_worksheet* m_feuille = nullptr;
    int m_feuilles = 0;
    int m_ligneFeuille = 0;
    int m_lignesParFeuille = LignesParFeuille;
    std::unique_ptr<SGBD> m_cible;
    QString m_teteInsertion;
    // MySQL: the rows' values bound to multi-row inserts (0: one literal insert per row).
    int m_lignesParLot = 0;
    QSqlQuery m_insertionLot;
    QVariantList m_lot;
    qsizetype m_octetsLot = 0;
    int m_lignesTransaction = 0;
    // The server table was made by this export (and not dropped since).
    bool m_tableCreee = false;
    bool m_abandonnee = false;
};
