#pragma once

#include <QSqlDatabase>
#include <QString>

#include <functional>

class SGBD;
class VarGlob;

// Counter columns.
inline constexpr char ColonneCompteurSelectDsMsg[] = "CompteurSelectDsMsg";
inline constexpr char ColonneCompteurOpen[] = "CompteurOpen";

// The in-use counters that keep a folder or message from being deleted while another program
// instance uses it: Messages.CompteurOpen (instances that have the message open) and
// ParamsGenerauxAppli.CompteurSelectDsMsg (instances that show the folder and message chooser).
//
// The object adds this instance's share at most once and takes back only what it added. Each
// change is one relative UPDATE, so instances changing a counter at once lose nothing; a decrement
// never goes below 0. Increments and decrements write only on the multi-user kinds (MySQL, SQL
// Server): elsewhere the counters stay 0, and the chooser must not ask (LireCompteurSelection
// then answers 0). The open counter concerns the state object's current message at each call:
// decrement before changing the current message.
//
// Each share added is recorded with the workstation's IdNumber (a DmdInterProcess row of
// DestinationPartCompteur) in the counter's own transaction, and removed with it: a program that
// was killed leaves its rows, and the next start of that workstation takes those shares back
// (ReprendreParts), as it clears the locks its user left.
//
// Main thread only. Database errors reach the caller, except in the destructor (logged).
class CompteursAppli
{
public:
    // Statements run through `sgbd` on `connexion`; `etat` gives the current message.
    CompteursAppli(SGBD& sgbd, const QSqlDatabase& connexion, const VarGlob& etat);
    // On a multi-user kind, takes back what this instance added: the selection, then the open
    // counter of the current message.
    ~CompteursAppli();
    CompteursAppli(const CompteursAppli&) = delete;
    CompteursAppli& operator=(const CompteursAppli&) = delete;

    void IncrementerOuvertureMessage();
    void DecrementerOuvertureMessage();
    void IncrementerSelection();
    void DecrementerSelection();

    // One relative update of a counter column; `condition` is program SQL (empty: every row).
    void IncrementerColonne(const QString& table, const QString& colonne, const QString& condition);
    void DecrementerColonne(const QString& table, const QString& colonne, const QString& condition);

    // Every counter of every row to 0 (any kind; integrity check of the settings), every
    // workstation's recorded shares with them. This instance has then added nothing.
    void RemettreAZeroCompteurs();
    // At the workstation's start, before this instance adds anything: the shares an earlier run of
    // this workstation (`etat`'s IdNumber) left recorded are taken back, in one transaction.
    // Returns how many there were.
    int ReprendreParts();

    // The current CompteurSelectDsMsg; 0 when the general-settings row is missing.
    int LireCompteurSelection();
    // A message of the folder is open somewhere, this instance included.
    bool EstDossierOuvertAilleurs(int indiceDossier);
    // Another instance has the message open: its CompteurOpen exceeds this instance's own share
    // (1 for the current message while this instance has added itself, else 0).
    bool EstMessageOuvertAilleurs(int indiceMessage);

    bool SelectionAjoutee() const { return m_selection; }
    bool OuvertureAjoutee() const { return m_ouverture; }
    // Whether the counters are kept at all (the chooser asks only then).
    bool CompteursActifs() const;

private:
    void Executer(const QString& sql);
    // One share and its record, together.
    void Ajouter(const QString& table, const QString& colonne, const QString& condition, int part,
                 int indiceMessage);
    void Retirer(const QString& table, const QString& colonne, const QString& condition, int part,
                 int indiceMessage);
    // `travail` in one transaction of the connection (rolled back when it throws). Never called
    // inside a transaction of that connection: on MySQL a second BEGIN commits the first.
    void EnTransaction(const std::function<void()>& travail);

    bool m_selection = false;
    bool m_ouverture = false;
    // Names this instance's share records among those of its workstation.
    QString m_jeton;
    SGBD& m_sgbd;
    QSqlDatabase m_connexion;
    const VarGlob& m_etat;
};

// The program's instance, made and deleted by the main window; null outside that time.
extern CompteursAppli* compteursAppli;
