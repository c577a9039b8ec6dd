#pragma once

#include "recipients/ConnexionsImport.h"
#include "recipients/ImportEnCours.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class FiltreImport;
class SGBD;

// What the import tells its screen; called on the import's thread (the screen marshals).
class SuiviTacheImport
{
public:
    virtual ~SuiviTacheImport() = default;
    virtual void AfficherProgression(int nbLus, int nbEnregistrements) = 0;
    virtual void AfficherErreur(const QString& message) = 0;
    // Mode 2, rows were refused (asked once per import; the message gives how many so far and the
    // first reason): true skips them and the next ones unasked, false cancels the import.
    virtual bool DemanderContinuation(const QString& message) = 0;
    // The end of the rows (reussi false after a failure that stopped the import).
    virtual void AfficherFinImport(bool reussi, int nbVides) = 0;
};

// Copies the rows of an import source into one of the five lists (mode 1 global remove list,
// 2 recipients of the current message, 3 excluded domains, 4 the current folder's remove list,
// 5 hard bounces), reading the mapping (and filter rules) of import description
// `indiceFormatImport`. Runs on the calling thread (a worker) with its own clone of the
// application's database object; opens its own source from the same settings the wizard used.
//
// Rows are written in transactions of TailleTransaction: SQLite through one prepared statement,
// MySQL/MariaDB through the server's bulk path (LOAD DATA LOCAL fed from memory, inserts where the
// server or client refuses it), the other kinds by multi-row inserts (a failing batch is replayed
// row by row, so a bad row is skipped alone as before). A source that cannot be read whole (damaged file)
// stops the import before any row is written. A failure stops it and removes the rows already written, and it
// is reported as a failure. A cancel (Annuler) stops before the next row; once asked to end (Terminer), a
// cancelled import deletes every row that bears its import number. On SQLite and MariaDB, more than
// TailleTransaction rows into an empty recipient table are written without its plain indexes, which are made
// again once after the rows (before the end is reported). From its number on until its rows are complete or
// gone, the import is marked on disk (ImportEnCours): a killed program's import is undone at the next start.
class TacheImport
{
public:
    static constexpr int TailleTransaction = 5000;

    TacheImport(SGBD& sgbdApplication, int typeImport, int indiceFormatImport, ParametresSourceImport source,
                int indiceMessage, int indiceDossier);
    ~TacheImport();

    // The whole import; returns when it was asked to end (Terminer) after the rows.
    void Executer(SuiviTacheImport& suivi);

    // Called from the screen's thread.
    void DefinirPause(bool pause) { m_enPause = pause; }
    void Annuler() { m_annule = true; }
    // Ends the wait after the rows (and stops the rows when still running).
    void Terminer() { m_arret = true; }
    // Without a screen waiting: Executer returns right after the end report.
    void DefinirSansAttente(bool sansAttente) { m_sansAttente = sansAttente; }

    int TypeImport() const { return m_typeImport; }
    int NbEnregistrements() const { return m_nbEnregistrements; }
    int NbLus() const { return m_nbLus; }
    int NbVides() const { return m_nbVides; }
    // Once the rows are done: the rows of this import in the table, as counted there.
    int NbEcrits() const { return m_nbEcrits; }
    // Rows the database refused (skipped).
    int NbRefuses() const { return m_nbRefuses; }
    // Values of the rows sent to the table that were cut to their column's size.
    int NbCoupees() const { return m_nbCoupees; }
    int IndiceImport() const { return m_indiceImport; }
    bool Reussi() const { return m_reussi; }
    const QString& MessageErreur() const { return m_messageErreur; }
    // The first refused row's reason.
    const QString& MessageErreurLigne() const { return m_messageErreurLigne; }
    // Rows the server's bulk path loaded (MySQL/MariaDB); the others went as inserts.
    int NbChargesEnBloc() const { return m_nbChargesEnBloc; }

    // The target table of a mode.
    static QString TableCible(int typeImport, int indiceMessage);
    // "%6d / %6d" of the counts.
    static QString TexteProgression(int nbLus, int nbEnregistrements);
    static int PositionProgression(int nbLus, int nbEnregistrements);
    // The question about refused rows.
    static QString TexteRefus(int nbRefuses, const QString& premiereRaison);
    // A value as written: trimmed; cut at 255 characters (mode 2, field of no size or above 255) or 250
    // (other modes, field of no size), then in mode 2 at the target column's size. `coupee` tells
    // whether a cut removed more than blanks.
    static QString ValeurColonne(int typeImport, const QString& brute, int tailleSource, int tailleCible,
                                 bool* coupee = nullptr);
    // The Email value as the mode treats it.
    static QString ValeurEmail(int typeImport, const QString& valeur);

private:
    class IndexDifferes;
    struct Paire
    {
        QString destination;
        QString source;
        int taille = 0;
        int colonneSource = -1;
        int tailleCible = 0;
    };
    // The statement of a mode: its head, the values every row repeats, the counter of its rows.
    struct Instruction
    {
        QString tete;         // "insert into [table] (...) values ", translated
        QString constantes;   // the fixed values, as literals
        QString compteur;     // the identifiers' counter; empty when the database numbers rows
        int nbParametres = 0; // mapped columns the source has
        // The same columns by name: those of fixed values with their literals, then those each
        // row gives (the identifier's first when there is one).
        QList<std::pair<QString, QString>> fixes;
        QStringList colonnesLigne;
    };
    // Mapped columns that get a particular treatment.
    struct ColonnesParticulieres
    {
        int email = -1; // the pair of the Email column
        int test = -1;  // the source column whose syntax is checked (modes 3 and 5)
    };
    void LireCorrespondances(SGBD& clone);
    void EtendreColonnesDeclarees(SGBD& clone);
    void ImporterLignes(SGBD& clone, SuiviTacheImport& suivi);
    ColonnesParticulieres RelierColonnes(const SourceImport& source);
    static int CompterLignesSource(SourceImport& source, const FiltreImport& filtre);
    Instruction PreparerInstruction(SGBD& clone) const;
    // The mapped values of one source row (mode 2: its domain first); true when all are empty.
    bool RemplirTextes(const QStringList& valeurs, const SourceImport& source,
                       const ColonnesParticulieres& colonnes, QStringList& textes, int& coupees) const;
    // Modes 3 and 5 write only a domain or an address of a valid syntax.
    bool SyntaxeAcceptee(const QStringList& valeurs, const ColonnesParticulieres& colonnes) const;
    void AttendrePause();
    // After the writer's call: false when the import is to stop (cancelled, or the user stops
    // at the question about refused rows, asked here the first time).
    bool AccepterRefus(SuiviTacheImport& suivi);
    int CompterLignesImport(SGBD& clone);
    void SupprimerLignesImport(SGBD& clone);

    SGBD& m_sgbd;
    int m_typeImport;
    int m_indiceFormatImport;
    ParametresSourceImport m_source;
    int m_indiceMessage;
    int m_indiceDossier;
    QList<Paire> m_paires;
    std::unique_ptr<IndexDifferes> m_indexDifferes;
    ImportEnCours m_marque;

    std::atomic<bool> m_enPause{false};
    std::atomic<bool> m_annule{false};
    std::atomic<bool> m_arret{false};
    bool m_sansAttente = false;
    std::atomic<int> m_nbEnregistrements{0};
    std::atomic<int> m_nbLus{0};
    int m_nbVides = 0;
    int m_nbEcrits = 0;
    int m_nbRefuses = 0;
    int m_nbCoupees = 0;
    bool m_refusAcceptes = false;
    int m_nbChargesEnBloc = 0;
    int m_indiceImport = -1;
    bool m_reussi = false;
    QString m_messageErreur;
    QString m_messageErreurLigne;
};
