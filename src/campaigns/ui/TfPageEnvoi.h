#pragma once

#include "shell/PageApplication.h"

#include <memory>

class ColonnesGrille;
class DataSet;
class IssueEnvoiTest;
class EmplacementImage;
class ModeleTableDonnees;
class QAbstractItemModel;
class QComboBox;
class QGroupBox;
class QLabel;
class QListView;
class QTabWidget;
class QTableView;
class TfStartEmailing;
class TfTestEmailing;

// The sending page: the launch group of the open message, the sending queue with its commands and
// station filter, and the sending client's log.
class TfPageEnvoi : public PageApplication
{
    Q_OBJECT

public:
    enum Onglet
    {
        OngletFileAttente = 0,
        OngletLog = 1
    };

    explicit TfPageEnvoi(QWidget* parent = nullptr);
    ~TfPageEnvoi() override;

    // Shows the sending client's log (a list model of lines, not taken over) in tabLog, whose
    // caption counts the lines.
    void AfficherJournalSuivi(QAbstractItemModel* journal);

    void AppliquerTextes() override;
    void ConstruireBoutons(std::vector<std::unique_ptr<BpRollover>>& liste) override;
    void Demarrer() override;
    void Entrer() override;
    void RafraichirParSecurite() override;
    void RelireParametresGeneraux() override;
    void ParametresModifies() override;
    void Arreter() override;
    // The open message's notices.
    void OuvertureMessage(bool ouvert);
    void AfficherTitreMessage(const QString& titreLancement);
    // "%.2f Ko" of the size in kilobytes truncated to two decimals, without the locale.
    static QString FormaterTailleKo(qint64 octets);

    // --- Launch group. ---
    void bpStartEmailingClick();
    void bpTestClick();
    // What was typed on the message page goes with the campaign or the test.
    void ValiderSaisiesMessage();
    void AfficherExpediteurReponse();
    void AfficherTailleMessage();

    // --- Queue. ---
    void bpAnnulerEmailingClick();
    void bpPauseEmailingClick();
    void bpRepriseEmailingClick();
    void dbgSuiviDblClick();
    void cbFiltreListePosteEnvoiChange();
    void FiltrerFileEnvoiParPoste();
    // "All" and the distinct stations of the campaign rows (left empty on Access).
    void RemplirFiltrePostes();
    // The queue statement with a station condition (empty: all stations).
    static QString ConstruireSqlFile(const QString& filtrePoste);

    // " and Poste=<literal>" for one station, empty for all.
    QString FiltrePosteFile;

    QGroupBox* gbLancement;
    QLabel* affObjetLancement;
    QLabel* dbTitreMessageALancer;
    QLabel* affDeLancement;
    QLabel* affDeLancement1;
    QLabel* affAdresseDeReponse;
    QLabel* affAdresseReponse1;
    QLabel* affTaille;
    QLabel* affTailleMessage;
    EmplacementImage* bpStartEmailing;
    EmplacementImage* bpTest;
    QTabWidget* tabsSuiviEnvois;
    QWidget* tabFileAttente;
    QWidget* tabLog;
    QListView* lbLogSuivi;
    QTableView* dbgSuivi;
    // Shown while the disk of the database is full: the client cannot write its counts, so the
    // grid's figures wait.
    QLabel* affFileEnAttente;
    EmplacementImage* bpPauseEmailing;
    EmplacementImage* bpRepriseEmailing;
    EmplacementImage* bpAnnulerEmailing;
    QComboBox* cbFiltreListePosteEnvoi;

    TfStartEmailing* fStartEmailing;
    TfTestEmailing* fTestEmailing;

protected:
    void CadreDefini(CadreApplication& cadre) override;
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    void ConstruireFenetre();
    void LegenderLog();
    void BrancherFile();
    // The queue's current campaign (its Indice Suivi) when a command may act on it; 0 otherwise.
    int CampagneCommandee();
    void Commander(int commande);
    bool MessageOuvert() const;
    // The note over the queue follows the room left on the database's disk (SQLite: the file is
    // ours to look at); the figures are read again once it can be written.
    void SuivrePlaceBase();

    QAbstractItemModel* m_journal = nullptr;
    IssueEnvoiTest* m_issueTest;
    std::unique_ptr<ModeleTableDonnees> m_modeleFile;
    std::unique_ptr<ColonnesGrille> m_colonnesFile;
};
