#pragma once

#include <QString>
#include <QVariant>

class ChampDonnees;
class CompteursIdentifiants;
class DataSet;
class SGBD;

// The datasets of the data module that ReglesDossiersMessages governs.
struct DataSetsDossiersMessages
{
    DataSet& tDossiers;
    DataSet& tDossiersSelect;
    DataSet& tMessages;
    DataSet& tMessagesSelect;
    DataSet& tMessagesDossierEnCours;
    DataSet& tPiecesJointes;
    DataSet& tObjetsMessages;
    DataSet& tParamAppli;
    DataSet& tCompteurs;
};

// The data rules of folders, messages, attachments, referenced objects, counters and the
// workstation's settings row. They sit on the data module's datasets, so that no screen can post
// around them: defaults of new rows, unique folder and message names, numbers from the counters,
// default body files, the sending-list refusal for attachments, the texts of coded fields and the
// attachment size.
//
// A refusal throws Abandon with its reason (an information) for the screen to show; a refusal of a post
// cancels the pending edit first. A post the database rejects is cancelled and its error still
// reaches the code that posted.
//
// Every Post and Delete of a DataSet is written to the database at once, so no dataset here ever
// holds changes waiting to be applied: the write-back after a post, a delete and before a close
// needs no handler of its own.
//
// Build it with the datasets while they are closed and call Installer() before they open; the
// object must outlive their use (its destructor removes the handlers it installed). Main thread.
class ReglesDossiersMessages
{
public:
    static constexpr int TailleChampTaille = 10;

    // `sgbd` counts the names and gives the literals; `compteurs` draws the numbers on each
    // dataset's own connection.
    ReglesDossiersMessages(SGBD& sgbd, CompteursIdentifiants& compteurs, DataSetsDossiersMessages datasets);
    ~ReglesDossiersMessages();
    ReglesDossiersMessages(const ReglesDossiersMessages&) = delete;
    ReglesDossiersMessages& operator=(const ReglesDossiersMessages&) = delete;

    // Sets the handlers on the datasets and their fields, and declares the calculated field
    // "Taille" of the attachments (once).
    void Installer();

    // The sending-list refusal, shared with the other data rules: while the workstation-lock
    // object exists and the current message of the application state has a campaign of Status 9
    // or less, Abandon with the information TexteMessageDansListeEnvoi. Before that object exists everything
    // passes.
    static void VerifierMessageHorsEnvoi(DataSet& dataset);

    // The tracking mailbox of a new settings row, until the user sets their own.
    static const QString AdresseEmailCvlParDefaut;

    // Refusal texts.
    static const QString TexteDossierExistant;
    static const QString TexteMessageExistant;
    static const QString TexteMessageDansListeEnvoi;

    // --- Handlers (public so that tests and the data module can call them directly). ---
    void tDossiersSelectNewRecord(DataSet& dataset);
    void tDossiersBeforePost(DataSet& dataset);
    void tMessagesSelectNewRecord(DataSet& dataset);
    void tMessagesSelectBeforePost(DataSet& dataset);
    static QString tMessagesTitreGetText(const ChampDonnees& champ, bool affichage);
    void tPiecesJointesBeforeOpen(DataSet& dataset);
    void tPiecesJointesNewRecord(DataSet& dataset);
    static void tPiecesJointesCalcFields(DataSet& dataset);
    static void tObjetsMessagesNewRecord(DataSet& dataset);
    QString tObjetsMessagesInclureGetText(const ChampDonnees& champ, bool affichage) const;
    static void tObjetsMessagesInclureSetText(ChampDonnees& champ, const QString& texte);
    void tParamAppliNewRecord(DataSet& dataset);
    static void tParamAppliBeforePost(DataSet& dataset);
    static QString tParamAppliTypeCompteTrackingGetText(const ChampDonnees& champ, bool affichage);
    static void tParamAppliTypeCompteTrackingSetText(ChampDonnees& champ, const QString& texte);
    static void tCompteursAfterPost(DataSet& dataset);

    // The text of the attachment size: kilobytes cut to two decimals, "%6.2f Ko", at most
    // TailleChampTaille characters; "?" when the file cannot be read.
    static QString TexteTailleFichier(const QString& chemin);
    // The UTF-7 form in which the message rows keep their wide texts.
    static QString EnUtf7(const QString& texte);

private:
    // Counts the rows of `table` that meet the condition; above 0 cancels the pending edit and
    // aborts the post with `texte`.
    void RefuserSiExistant(DataSet& dataset, const QString& table, const QString& condition,
                           const QString& texte);
    // The value of a column of this workstation's settings row; null when there is none.
    QVariant ValeurParametre(const QString& colonne) const;
    int NouvelIndice(const QString& colonne, const DataSet& dataset);
    void Desinstaller();

    SGBD& m_sgbd;
    CompteursIdentifiants& m_compteurs;
    DataSetsDossiersMessages m_datasets;
    bool m_installe = false;
};
