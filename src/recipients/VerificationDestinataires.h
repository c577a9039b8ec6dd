#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class SGBD;

// The recipient verification of one message on one connection: this workstation's rows of
// DestinatairesProb, one per recipient with a problem (invalid address, duplicate address, remove
// list or excluded domain, hard bounce, an empty mandatory column), and the deletion of the recipients a
// previous run flagged. No widget and no thread: TacheMajTDestinatairesProb runs it on its own connection.
//
// Set-based: the list tests and the duplicates are one statement each, which adds its flags to the
// recipient's row; the address rule and the mandatory columns need the program's own code, so the
// recipients are read once in key order by pages of LignesParPage, and each page's problem rows are
// written by multi-row inserts in transactions of TailleLot rows. A recipient gets one row whose
// flags are those of all its tests.
class VerificationDestinataires
{
public:
    struct Parametres
    {
        QString tableDestinataires;
        // The WHERE fragment of the message's filter rules (table name as prefix); empty: every row.
        QString filtre;
        int indiceDossier = 0;
        int indicePoste = 0;
        // Columns whose empty value (once trimmed) makes a recipient incomplete: the mandatory
        // columns the message uses. Empty: Incomplet is never set.
        QStringList colonnesObligatoires;
    };
    // Progress, called between units of work; `interrompre` is asked as often.
    struct Suivi
    {
        std::function<void()> progression;
        std::function<void()> progressionSuppression;
        std::function<bool()> interrompre;
        // Runs one statement of the run (or one range of a deletion by category); a stop asked meanwhile
        // stops the statement under way on the server and throws ArretInstruction::Arret: the range's
        // statement is then undone, the ranges before it stay committed and counted.
        std::function<void(const std::function<void()>&)> arretable;
    };

    static constexpr int TailleLot = 2000;
    // The keys (or rows) a deletion covers per statement: a transaction of a few thousand
    // deletions, which holds SQLite's write lock briefly.
    static constexpr int ClesParTranche = 20000;
    // The addresses read at a time.
    static constexpr int LignesParPage = 10000;

    // The scan of the program's open message on this workstation, under the message's filter rules
    // (the data module's).
    static Parametres ParametresMessageOuvert();

    VerificationDestinataires(SGBD& sgbd, const QSqlDatabase& connexion, Parametres parametres,
                              Suivi suivi = {});

    // Deletes from the recipient table the recipients whose rows of this workstation carry one
    // of the chosen flags (on MySQL, those rows with them); false when none was to be deleted.
    bool SupprimerProblemes(bool invalides, bool listeRouge, bool bounces, bool doublons);
    // Counts the recipients, replaces this workstation's rows by those of a new scan.
    void Analyser(bool doublonsAutorises);
    // The recipients a scan covers: those of the table under the filter rules.
    int CompterDestinataires() const;

    // The counts of the run, read by the progress displays.
    struct Compteurs
    {
        int TotalDestinataires = 0;
        int NbTraites = 0;
        int NbProblemes = 0;
        int NbASupprimer = 0;
        int NbSupprimes = 0;
        bool Interrompue = false;

        // Bar positions, clamped to 0..100.
        int PourcentAnalyse() const;
        int PourcentSuppression() const;
    };
    Compteurs Etat;

private:
    struct Probleme
    {
        int idEmail = 0;
        QString email;
        bool doublon = false;
        bool incomplet = false;
        bool invalide = false;
        bool listeRouge = false;
        bool hardBounce = false;
    };

    QString Condition() const;
    QString ColonnesObligatoires();
    bool Interrompre();
    // Runs `suppression(debut, fin)` for each range of `colonne`
    // between its smallest and largest value in this workstation's rows that meet `condition` (all
    // when empty); the rows it deleted. `ensuite`, then `progression`, are called after each
    // range's statement; an `interruptible` run stops between ranges when asked.
    int SupprimerParTranches(const QString& colonne, const QString& condition,
                             const std::function<QString(qint64 debut, qint64 fin)>& suppression,
                             const std::function<void(int supprimes)>& progression, bool interruptible,
                             const std::function<void(qint64 debut, qint64 fin)>& ensuite = {});
    // Runs a statement that a stop asked meanwhile ends on the server; false once stopped.
    bool Arretable(const std::function<void()>& instruction);
    // The recipients with an invalid address or an empty mandatory column.
    void ParcourirCles();
    // The recipients a remove list, an excluded domain or the hard bounces hold.
    void MarquerListes();
    void MarquerDoublons();
    // The start of an INSERT ... SELECT of problem rows, and the clause that merges the given
    // flags into a row the recipient already has.
    QString Insertion() const;
    QString Fusion(const QStringList& flags) const;
    // SQLite: empties DestinatairesProb when it holds no other workstation's row; false when it
    // holds some (nothing deleted).
    bool ViderProblemesSiSeul();
    void OublierProblemesSupprimes();
    void Ecrire(const std::vector<Probleme>& problemes);
    void EcrireLot(const std::vector<Probleme>& problemes, size_t debut, size_t fin);

    SGBD& m_sgbd;
    QSqlDatabase m_connexion;
    Parametres m_parametres;
    Suivi m_suivi;
    int m_colonnesExaminees = 0;
};
