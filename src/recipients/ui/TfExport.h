#pragma once

#include "recipients/TacheExport.h"
#include "shell/DialogueSaisie.h"

#include <QStringList>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class SGBD;
class TfTacheExport;

// The export dialog: destination folder, format and, for a campaign's tracking results, a selection
// by result; OK runs the export under TfTacheExport. One dialog serves the whole run (it keeps the
// last folder chosen). The Access format is not offered: no Access engine exists here.
class TfExport : public DialogueSaisie
{
    Q_OBJECT

public:
    explicit TfExport(QWidget* proprietaire = nullptr);
    ~TfExport() override;

    // The dialog of the run, made at first use under `proprietaire`'s window.
    static TfExport& Global(QWidget* proprietaire);

    // The three value labels txt1..txt3, set by the caller before AfficherExport.
    void DefinirValeurs(const QStringList& valeurs);
    // Stores the kind (TacheExport::Genre) and shows the dialog modally; true when an export ran.
    bool AfficherExport(int typeExport);
    // The campaign of a tracking export (kind 0): the history's current row.
    void DefinirCampagne(int indiceSuivi, int indiceMessage);
    // The database the export reads (default: the program's).
    void DefinirSgbd(SGBD* sgbd) { m_sgbd = sgbd; }

    // What OK hands to the progress dialog.
    ParametresExport Parametres() const;

    void FormCreate();
    void FormShow() override;
    void bpOkClick() override;
    void bpSelectDirClick();
    void cbFormatChange();
    void cbConditionChange();

    // The format box's server entry of a database kind ("MYSQL", "SQL SERVER"); empty for others.
    static QString FormatServeur(int codeSGBD);

    QLabel* lbDossier;
    QLabel* lbMsg;
    QLabel* lbDate;
    QLabel* txt1;
    QLabel* txt2;
    QLabel* txt3;
    QFrame* gbUniquementEmails;
    QLabel* affSelectionEmails;
    QComboBox* cbFiltre1;
    QComboBox* cbCondition;
    QComboBox* cbFiltre2;
    QLabel* affFichier;
    QLineEdit* edDestination;
    QPushButton* bpSelectDir;
    QLabel* lbFormat;
    QComboBox* cbFormat;
    QLabel* affHost;
    QLabel* affDatabase;
    EmplacementImage* bpOK;
    EmplacementImage* bpCancelAjoutMessage;
    TfTacheExport* fTacheExport;

private:
    SGBD* Sgbd() const;
    // The folder typed or chosen, ending in "/"; empty when none.
    QString Dossier() const;
    // Why a typed folder cannot take the export; empty when it can.
    static QString RefusDossier(const QString& tape);
    bool EstFormatServeur() const;

    int m_typeExport = 0;
    int m_indiceSuivi = 0;
    int m_indiceMessageSuivi = 0;
    QString m_dernierDossier;
    SGBD* m_sgbd = nullptr;
};

// The export dialog of the run; null before its first use.
extern TfExport* fExport;
