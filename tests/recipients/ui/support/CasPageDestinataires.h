#pragma once

#include <QAbstractItemModel>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class BoiteMessageScriptee;
class BpRollover;
class Installation;
class TdmProg;
class TfApplication;
class TfPageDestinataires;
class QTableView;

// The recipient page behind the main window on a real installation, one table of cases for every
// database kind: a suite derives from it and gives the kind's "email.ini".
class CasPageDestinataires : public QObject
{
    Q_OBJECT

public:
    CasPageDestinataires();
    ~CasPageDestinataires() override;

protected:
    // "email.ini" of the kind; empty with the reason in *erreur when the kind cannot be reached.
    virtual QByteArray Ini(QString* erreur) = 0;
    // The long-work cases (10^6 rows) run in suites of their own, which answer true.
    virtual bool TravauxLongs() const { return false; }

public:
    // A long-work suite's arguments: those given, else its own cases only.
    static QStringList ArgumentsTravauxLongs(int argc, char** argv);

protected:
private Q_SLOTS:
    void init();
    void cleanup();

    void ongletsEtLegendes();
    void rafraichirPeintAvantLesLegendes();
    void textesDeLaPage_data();
    void textesDeLaPage();
    void grilleDestinataires();
    void colonneEmailAuxLignesVues();
    void colonneEmailTenueParLUtilisateur();
    void colonneEmailDesListesRouges_data();
    void colonneEmailDesListesRouges();
    void suppressionTotale_data();
    void suppressionTotale();
    void sensDesFiltres_data();
    void sensDesFiltres();
    void filtreSurPlusieursPages();
    void regleParDialogue();
    void annulationDesImports();
    void annulationImportListeRouge();
    // Bounces typed in with "+" survive the undo of the last import, which removes the imported
    // bounces one import at a time.
    void annulationImportBounces();
    void importInterrompuDefaitAuDemarrage();
    void listeRougeRetireeAilleurs();
    void recherche_data();
    void recherche();
    void rechercheSansBloquer();
    void finSansBloquer();
    void ouvertureGardeLeModele();
    void ouvertureLignesALeurPlace();
    void editionSansBloquer();
    void compteSansBloquer();
    void geometrieDialogueAjout_data();
    void geometrieDialogueAjout();
    void ajoutDestinataireInvalide();
    void margesDialogueAjout();
    // "+" pressed while the grid has the focus: the dialog shows without a box; OK with a bad
    // address shows the information box and keeps the dialog.
    void ajoutDepuisLaGrille();
    void ajoutSurUnAutreMessage();
    void colonneRefusee_data();
    void colonneRefusee();
    void listeRougeNormalisee_data();
    void listeRougeNormalisee();
    void hardBounceNormalise();
    void domaineExcluNormalise();
    void adresseRefuseeDansLaGrille();
    // The user's keys on a cell of every grid with inline edits, the real box answered with Enter:
    // a text the data refuse (click on the grid's empty space, then a key and Enter again) shows
    // one box each time and gives the editor back with the text, the row as stored; Escape leaves
    // the cell as it was, and the program goes on (the second refusal once used a deleted editor).
    void saisieRefuseeDansLaGrille_data();
    void saisieRefuseeDansLaGrille();
    // 300 characters typed into a cell: the editor keeps to the field's declared length.
    void saisieBorneeALaLongueur_data();
    void saisieBorneeALaLongueur();
    void domaineRefuseParLeBoutonOk();
    void suppressionDestinataireConfirmee_data();
    void suppressionDestinataireConfirmee();
    // Every question of the page whose Yes deletes or undoes rows, in a real box: Enter right after
    // the button's click leaves the data as it was.
    void entreeNeSupprimeRien_data();
    void entreeNeSupprimeRien();
    void triDesListes_data();
    void triDesListes();
    void verrouDUnAutrePoste_data();
    void verrouDUnAutrePoste();
    void listesPendantUnEnvoi_data();
    void listesPendantUnEnvoi();
    void verificationSansProbleme();
    void verificationAvecProblemes();
    void verificationAdressesEntieres();
    // A row clicked, Change cancelled, the row deleted, Close: the dialog closes and the grid's
    // leftovers go with the model's end (the selection model deleted later reached it once gone).
    void verificationFermeeApresSuppression();
    // The verification's deletion by category, its question in a real box: Enter deletes nothing.
    void verificationEntreeNeSupprimeRien();
    // The last problem deleted, the verification dialog keeps its size and its lines their place.
    void verificationGardeSaTaille();
    void importExportSansAssistant();
    void importRouvreLesDestinataires();
    // An import into a list: its grid shows the imported rows as soon as the import ends, as its
    // caption counts them.
    void importMontreLesLignes_data();
    void importMontreLesLignes();
    void ongletsAvecDonnees_data();
    void ongletsAvecDonnees();
    // The recipient grid and a list grid, read in the background, keep the row the user clicked
    // by its key through a refresh; a row gone leaves the row now at its place current.
    void rafraichissementGardeLaLigne_data();
    void rafraichissementGardeLaLigne();
    // The recipient list's Refresh button reads the list anew: the row the user was on stays
    // current and highlighted.
    void boutonRafraichirGardeLaLigne();
    // The problem grid, read again after the user deleted the recipient of the row clicked: the
    // row now at its place is current, and the next delete acts on it.
    void problemesGardentLaPlace();
    // The list's structure changed (an import into a new field, a column added or deleted) while
    // the scrolled grid's loader is about to read a page: it stops, and the grid then shows every
    // row under the new columns.
    void structureChangeePendantLaLecture_data();
    void structureChangeePendantLaLecture();
    // Each dialog of the page, opened by its button, its OK pressed while the database refuses the
    // write (the program's connection made read-only): one box naming the table in plain words, the
    // dialog still open with what was typed; the fault removed, the next OK saves the row.
    void ecritureRefuseeGardeLaSaisie_data();
    void ecritureRefuseeGardeLaSaisie();
    // A text a rule refuses (an address, a domain): one box, the dialog still open with the text
    // selected; corrected, it is saved.
    void refusGardeLaSaisie_data();
    void refusGardeLaSaisie();
    // Long work under the progress dialog: done, the grid and its count refreshed, or cancelled
    // while the server holds its statement (another session's lock), stopped there and rolled
    // back; the user told which.
    void travailLong_data();
    void travailLong();
    // The same on many rows: its time, and the window's longest block meanwhile.
    void travailLongSansBloquer_data();
    void travailLongSansBloquer();
    // The read a question needs (a count, the last import) cancelled while the server holds it.
    void lectureAvantQuestionAnnulee_data();
    void lectureAvantQuestionAnnulee();
    // The undo's delete loses its server midway: a second undo of the same import finds out what
    // became of it and never reaches the import before.
    void annulationImportCoupee_data();
    void annulationImportCoupee();
    // The verification on many rows: its dialog opens on the problems; their deletion by category
    // done, or cancelled while the server holds a range, the count told matching the table.
    void verificationLongue_data();
    void verificationLongue();

private:
    void AjouterDestinataire(int indice, const QString& email, int import = -1);
    void AjouterColonne(const QString& nom, const QString& taille);
    // A declared column Ville and `lignes` recipients of import 7, the grid showing them.
    void PreparerTravailLong(int lignes);
    void LancerTravailLong(const QString& action);
    void Cliquer(const QString& bouton);
    // The image button shown over the placeholder, its tab brought forward; null when none.
    BpRollover* MontrerBouton(const QString& bouton);
    void CliquerTitre(QTableView* grille, const QString& champ);
    QStringList Adresses();
    // The program's connection refuses every write (SQLite: query only; MariaDB: a read-only
    // session), or writes again.
    void RefuserEcritures(bool refuser);
    // The grid's tab brought forward, its first row reading `texte` in the field clicked; the cell.
    QModelIndex MontrerCellule(QTableView* grille, const QString& champ, const QString& texte);

    std::unique_ptr<Installation> m_installation;
    std::unique_ptr<TdmProg> m_module;
    std::unique_ptr<TfApplication> m_fenetre;
    TfPageDestinataires* m_page = nullptr;
    QPointer<QAbstractItemModel> m_modeleAvantOuverture;
    BoiteMessageScriptee* m_boite = nullptr;
};
