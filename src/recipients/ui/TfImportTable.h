#pragma once

#include "recipients/ConnexionsImport.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableView;
class QTableWidget;
class ModeleApercuImport;
class SGBD;
class SourceImport;
struct SourceModeleImport;

// The import wizard: Database (kind and connection), Table (choice and preview), Filter (rules
// on the source rows), Fields (mapping, launch). Everything set is kept as the working import
// description (Ent_Formats_Imports, Det_Formats_Imports, Filtres_Import), reused the next time
// the same source, table, message and mode come together. The import itself runs under
// TfTacheImport.
class TfImportTable : public QDialog
{
    Q_OBJECT

public:
    TfImportTable(SGBD& sgbd, int typeImport, int indiceMessage, int indiceDossier,
                  QWidget* proprietaire = nullptr);
    ~TfImportTable() override;

    // The wizard on the program's database, current message and folder, in mode 1 to 5
    // (modal). True when at least one import was confirmed: the caller refreshes its list.
    static bool Lancer(QWidget* parent, int mode);

    static QString Titre(int typeImport);
    // A preview cell: a memo shows as one line of its first 50 characters (MySQL) or of the
    // characters held in its first 50 bytes (other sources); other values as they are.
    static QString TexteApercu(const QString& valeur, TypeColonneSource type, bool sourceMySQL);

    // Steps, in the order the wizard walks them.
    void cbSelectTypeSGBDChange();
    void cbVersionChange();
    void cbSecuriteChange();
    void edNomSGBDChange();
    void bpOpenDialogClick();
    void bpTestConnectionSGBDClick();
    // MySQL needs a database name: false (the field focused, "Field empty") without one.
    bool VerifierNomBase();
    // Connects and lists the tables (the Table page then shows); with `test`, only whether the
    // source can be reached, leaving the wizard disconnected. A failure says why.
    bool ConnecterSource(bool test);
    void bpSuivantPH1Click();
    void cbListeTablesChange();
    void bpSuivantPH2Click();
    void bpSuivantPH3Click();
    void bpAjoutRegleFiltrageClick();
    void bpModifierFiltrageClick();
    void bpSupprimeRegleFiltrageClick();
    void lbListChampAImporterClick();
    void bpSuppClick();
    void bpLancerImportPH4Click();
    void bpChargerModeleClick();
    void bpSauveModeleClick();

    // A template's replay: its source settings into page 1, the connection, its table, then the
    // filter and mapping pages. True when the wizard reached the mapping page.
    bool RejouerModele(const SourceModeleImport& source);
    // Whether the last connection listed tables (the Table page is reachable).
    bool SourceConnectee() const;
    int TypeImport() const { return m_typeImport; }
    int IndiceMessage() const { return m_indiceMessage; }

    // Maps a source column to `cible` as the mapping dialog's answer would.
    void Affecter(const QString& source, const QString& cible);
    bool VerifierEmailAffecte() const;
    int IndiceFormatImport() const { return m_indiceFormat; }
    int NbImports() const { return m_nbImports; }

protected:
    void keyPressEvent(QKeyEvent* evenement) override;

private:
    QWidget* ConstruireBase();
    QWidget* ConstruireTable();
    QWidget* ConstruireFiltre();
    QWidget* ConstruireChamps();
    void Aller(int page);
    void PageControlChange(int index);
    ParametresSourceImport Parametres() const;
    void AfficherUtilisateur(bool visible);
    void Deconnecter();
    void FermerSource();
    void FermerApercu();
    void ApercuLu(bool complet, const QString& erreur);
    void AjusterColonnesApercu();
    void TrouverDescription(const QStringList& colonnes);
    // Each grid read again keeps the user's row current, else the first.
    void RelireCorrespondances();
    void RelireRegles();
    void LireCorrespondances();
    void LireRegles();
    void AppliquerFiltresImport();
    QStringList ChampsDestinataires() const;
    const ColonneSource* ColonneSourceNommee(const QString& nom) const;

    SGBD& m_sgbd;
    int m_typeImport;
    int m_indiceMessage;
    int m_indiceDossier;
    int m_indiceFormat = -1;
    int m_pagePrecedente = 0;
    int m_nbImports = 0;
    bool m_changementInterne = false;
    int m_versionFileMaker = 0;
    QString m_filtreParcourir;
    // Why the chosen table could not be opened (empty when it was, or none is chosen).
    QString m_erreurSource;
    std::unique_ptr<SourceImport> m_source;
    std::unique_ptr<ModeleApercuImport> m_apercu;
    bool m_colonnesApercuAjustees = false;
    bool m_colonnesApercuDeLUtilisateur = false;
    bool m_ajustementApercu = false;
    // The rows in view when the columns were last measured filled the grid.
    bool m_vueApercuPleine = false;
    static bool s_importsMultiples;

    QTabWidget* tabOnglet;
    QComboBox* cbSelectTypeSGBD;
    QComboBox* cbVersion;
    QLabel* affVersion;
    QWidget* panelSGBD;
    QLabel* affServeur;
    QLabel* affSecurite;
    QLabel* affBaseDonnee;
    QLabel* affNomUtilisateur;
    QLabel* affMotDePasse;
    QLabel* affSchema;
    QPushButton* bpParcourir;
    QPushButton* bpTestConnectionSGBD;
    QLineEdit* edNomSGBD;
    QLineEdit* edServeur;
    QLineEdit* edNomUtilisateur;
    QLineEdit* edMotDePasse;
    QLineEdit* edSchema;
    QComboBox* cbSecurite;
    QComboBox* cbListeTables;
    QTableView* dbgTableImportee;
    QLabel* affNbLignesApercu;
    QTableWidget* dbgFiltrageImport;
    QListWidget* lbListChampAImporter;
    QTableWidget* dbgFormatImports;
    QCheckBox* cbEffaceDernierImport;
    QCheckBox* cbImportsMultiples;
};
