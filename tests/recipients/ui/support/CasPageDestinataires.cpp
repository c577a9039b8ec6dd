/*
 * Drives a recipients page inside a real main window on a test database and checks what the user
 * would see: grid rows, tab captions, message boxes, and the tables behind them. Each case starts
 * from init(), which opens message 1 of folder 4, and acts through mouse, keyboard or the page's
 * click methods. Rows are mostly written by direct statements on sgbd, so a dataset has to be
 * refreshed before it shows them. A dialog's callback, or a box's answer, is set up before the
 * action that opens it, because that action does not return until the dialog is closed. Grids and
 * captions are filled in the background, hence the retrying checks; a plain comparison states that
 * the result must be there at once.
 */
#include "support/CasPageDestinataires.h"

#include "core/BoiteMessageScriptee.h"
#include "core/MesureBlocage.h"
#include "core/VarGlob.h"
#include "database/EcransDonnees.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "database/VerrousAppli.h"
#include "database/dataset/ChargeurLignes.h"
#include "database/dataset/DataSet.h"
#include "database/dataset/ModeleTableDonnees.h"
#include "recipients/ImportEnCours.h"
#include "recipients/ui/OngletListe.h"
#include "recipients/ui/PanneauProblemesDestinataires.h"
#include "recipients/ui/TfAjoutColonne.h"
#include "recipients/ui/TfAjoutDestinataire.h"
#include "recipients/ui/TfAjoutDomaine.h"
#include "recipients/ui/TfAjoutFiltre.h"
#include "recipients/ui/TfAjoutModificationEmailBounce.h"
#include "recipients/ui/TfAjoutModificationEmailListeRouge.h"
#include "recipients/ui/TfExport.h"
#include "recipients/ui/TfImportTable.h"
#include "recipients/ui/TfPageDestinataires.h"
#include "recipients/ui/TfVerificationEmail.h"
#include "shell/BoiteMessageGui.h"
#include "shell/BpRollover.h"
#include "shell/EmplacementImage.h"
#include "shell/TfApplication.h"
#include "shell/support/ActionsFenetre.h"
#include "shell/support/CadreTest.h"
#include "shell/support/InstallationTest.h"
#include "shell/support/LignesGrille.h"
#include "shell/support/PiloteDialogue.h"
#include "shell/support/ServicesDeTest.h"
#include "support/AttenteSurSignaux.h"
#include "support/LectureRetenue.h"
#include "support/ObservateurOuvertureMessage.h"
#include "support/PiloteImport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Lives at file scope so that it outlasts the data module, which is handed its address in init()
// and given null back in cleanup() before it is destroyed.
ObservateurOuvertureMessage observateur;

// Typed as the user types, so that the bound edit writes its field.
void Saisir(QLineEdit* edit, const QString& texte)
{
    // The old text is removed by program and the new one arrives as key events sent straight to
    // the edit, so the edit's own limits apply: characters beyond its maximum length are dropped,
    // which regleParDialogue() relies on. An empty text just leaves the edit cleared.
    edit->clear();
    QTest::keyClicks(edit, texte);
}

// Titles of the dialogs the actions met (checked once the dialog is closed, so that a failed
// check never leaves a modal dialog open).
QStringList titresVus;
// Whether the last dialog a helper pressed OK on was still open after it.
bool resteOuvertApresOk = false;

// The first column of every row the statement reads, sorted.
QStringList LireColonne(const QString& requete)
{
    // Most statements passed here carry no order, so the values are sorted before they are
    // returned: two readings of the same data then compare equal whatever order the database
    // gives. No row gives an empty list.
    QStringList valeurs;
    RequeteLiberee lignes(sgbd->OuvrirRequete(requete));
    // The query stands on its first row once opened, so the end is tested before the first read
    // and the advance comes after it; a result without rows adds nothing.
    for (; !lignes->Eof(); lignes->Suivant())
        valeurs << lignes->Texte(0);
    // Sorting makes the list comparable with one read earlier from the same statement, as
    // entreeNeSupprimeRien() does before and after a refused deletion.
    valeurs.sort();
    return valeurs;
}

// Clicks the first cell that reads `texte` in the grids the page shows, as the user picks a row.
void CliquerCellule(QWidget& page, const QString& texte)
{
    // Both are set by the search below and used by the click after it. The index belongs to the
    // grid's current model, so nothing that resets the model may come between the search and the
    // click.
    QTableView* grille = nullptr;
    QModelIndex cellule;
    // Looks through the grids in turn and stops at the first exact match. It is run again and
    // again by the check below, because rows read in the background show a waiting text until they
    // arrive, and an address would not be found on the first try.
    const auto chercher = [&] {
        for (QTableView* vue : page.findChildren<QTableView*>()) {
            // Grids on the tabs behind are not visible and are passed over, so the caller has to
            // bring the right tab forward first; the same text in a hidden list can then not be
            // picked by mistake.
            if (!vue->isVisible() || !vue->model())
                continue;
            const QAbstractItemModel& modele = *vue->model();
            for (int colonne = 0; colonne < modele.columnCount(); ++colonne) {
                const QModelIndexList trouvees =
                    modele.match(modele.index(0, colonne), Qt::DisplayRole, texte, 1, Qt::MatchExactly);
                // A match in a hidden column has no rectangle on screen to click, so the search
                // goes on to the next column.
                if (!trouvees.isEmpty() && !vue->isColumnHidden(colonne)) {
                    grille = vue;
                    cellule = trouvees.constFirst();
                    return true;
                }
            }
        }
        return false;
    };
    // On failure the check leaves this helper only; the case that called it continues, and its own
    // later checks run on whatever row was current.
    QTRY_VERIFY2(chercher(), qPrintable(texte));
    QTest::mouseClick(grille->viewport(), Qt::LeftButton, {}, grille->visualRect(cellule).center());
    // Compares the rows alone: what the callers need is that the clicked row is the current one,
    // since the delete buttons act on it.
    QCOMPARE(grille->currentIndex().row(), cellule.row());
}

} // namespace

// Constructor and destructor are defined here, where the includes give the full types of the
// installation, data module and window: a unique_ptr can destroy what it holds only when the type
// is complete.
CasPageDestinataires::CasPageDestinataires() = default;
CasPageDestinataires::~CasPageDestinataires() = default;

// Builds the whole setting in a fixed order: scripted message box, installation, data module,
// window with its page, then the open message and its recipient table. The box comes first so that
// a message raised while starting is recorded instead of blocking the run. A failed check stops
// here and leaves the later members null, which cleanup() allows for.
void CasPageDestinataires::init()
{
    m_boite = BoiteMessageScriptee::installerNouvelle();
    QString erreur;
    // An empty configuration means the database could not be prepared; the reason is in erreur and
    // becomes the failure text.
    const QByteArray ini = Ini(&erreur);
    QVERIFY2(!ini.isEmpty(), qPrintable(erreur));
    m_installation = std::make_unique<Installation>(ini);
    // The data module takes its options from the installation, so the installation is built before
    // it and destroyed after it in cleanup().
    m_module = std::make_unique<TdmProg>(nullptr, m_installation->options());
    QVERIFY2(m_module->Demarre(), qPrintable(m_module->ErreurDemarrage()));
    auto services = std::make_unique<ServicesDeTest>();
    m_fenetre = std::make_unique<TfApplication>(std::move(services));
    InscrirePagesVides(*m_fenetre);
    // A plain pointer: the page is handed to the window just below and is not deleted here. Once
    // m_fenetre is reset m_page must not be used until it is assigned again, as
    // importInterrompuDefaitAuDemarrage() does.
    m_page = new TfPageDestinataires;
    m_fenetre->DefinirPage(TfApplication::PageDestinataires, m_page);
    m_fenetre->show();
    // The cases click at positions inside widgets, so the window has to be really on screen before
    // they start.
    QVERIFY(QTest::qWaitForWindowExposed(m_fenetre.get()));
    QVERIFY(m_fenetre->Demarree());
    // The start-up's steps after the first paint (the messages read among them) are over before a
    // message can open.
    QVERIFY(QTest::qWaitFor([this] { return m_fenetre->DemarrageTermine(); }));
    // Message 1 open in folder 4, as the message page leaves it (its row carries the message's
    // locks on the multi-user kinds).
    sgbd->ExecuterRequete(
        QStringLiteral("insert into Dossiers ([Indice Dossier], Dossier) values (4, 'Clients')"));
    // The message points to folder 4 and the folder's name, Clients, is what the captions and the
    // export dialog show later, for example "Remove List-Clients (0)".
    sgbd->ExecuterRequete(QStringLiteral(
        "insert into Messages ([Indice Message], [Indice Dossier], Message) values (1, 4, 'Spring offer')"));
    // The two rows were written by statements the datasets know nothing of; without the refresh
    // Locate() would search the rows read before and not find them. After it, both cursors stand
    // on the open folder and message.
    m_module->tDossiers.Refresh();
    QVERIFY(m_module->tDossiers.Locate(QStringLiteral("Indice Dossier"), 4));
    m_module->tMessages.Refresh();
    QVERIFY(m_module->tMessages.Locate(QStringLiteral("Indice Message"), 1));
    // The message number decides which recipient table is opened: 1 gives Destinataires1, and
    // ajoutSurUnAutreMessage() sets 2 to reach Destinataires2. It must therefore be set before
    // ChangerTableDestinataires() below.
    varGlob().IndiceDossier = 4;
    varGlob().IndiceMessage = 1;
    // The folder's remove list is the same table as the global one, told apart by IdDossier: 4 for
    // this folder, 0 for the global list. The dataset is closed while its statement is replaced,
    // then opened on the new one.
    m_module->tListeRougeDossier.Close();
    m_module->tListeRougeDossier.SetSQL(
        QStringLiteral("select * from ListeRouge where IdDossier=4 order by Date DESC"));
    m_module->tListeRougeDossier.Open();
    m_module->DefinirObservateurTableDestinataires(&observateur);
    // Taken just before the recipient table is opened for the first time, so that
    // ouvertureGardeLeModele() can tell whether that opening kept the grid's model or replaced it.
    m_modeleAvantOuverture = m_page->dbgDestinataires->model();
    m_module->ChangerTableDestinataires({}, {});
    m_module->RouvrirFiltresDestinataires();
    // Everything after this works on the open recipient table; stopping here gives a clearer
    // failure than a grid that stays empty.
    QVERIFY(m_module->tDestinataires.Active());
    m_fenetre->MessageCourant().DefinirCharge(true);
    m_fenetre->AllerALaPage(TfApplication::PageDestinataires);
    // Forgets what the start-up said, so that a case can compare the list of boxes exactly, an
    // empty list included.
    m_boite->effacer();
}

// Takes down what init() built, in the opposite order, and runs even when init() stopped half way:
// resetting a null pointer does nothing, and the module is tested before it is used.
void CasPageDestinataires::cleanup()
{
    // The observer is withdrawn while the module still exists to be told so.
    if (m_module)
        m_module->DefinirObservateurTableDestinataires(nullptr);
    // The window goes first because its grids and pages show the module's datasets, and the module
    // goes before the installation whose options it was built with.
    m_fenetre.reset();
    m_module.reset();
    m_installation.reset();
    BoiteMessage::installer(nullptr);
}

// Writes one recipient of message 1 straight into Destinataires1. The caller chooses the key, and
// the program's own counter is not moved, which matters to cases that later add rows through the
// program. Neither the dataset nor the grid knows of the row until a refresh.
void CasPageDestinataires::AjouterDestinataire(int indice, const QString& email, int import)
{
    sgbd->ExecuterRequete(
        QStringLiteral("insert into Destinataires1 ([Indice Auto], [Indice Message], [Indice Import], "
                       "Email, Domaine) values (%1, 1, %2, %3, %4)")
            .arg(indice)
            .arg(import)
            .arg(sgbd->FormaterTexteSQL(email), sgbd->FormaterTexteSQL(email.section('@', 1))));
}

// Finds the image button laid over a placeholder, whose name is the placeholder's followed by
// "_image", and brings forward the tab that contains it. Returns null when there is no such
// button, and then leaves the tabs alone; a button outside the tabs is returned without any tab
// change.
BpRollover* CasPageDestinataires::MontrerBouton(const QString& bouton)
{
    auto* image = m_fenetre->findChild<BpRollover*>(bouton + QStringLiteral("_image"));
    QTabWidget* onglets = m_page->NotebookDestinataires;
    for (int i = 0; image && i < onglets->count(); ++i)
        if (onglets->widget(i)->isAncestorOf(image))
            onglets->setCurrentIndex(i);
    return image;
}

// Presses the image button that shows over the placeholder, its tab brought forward first.
void CasPageDestinataires::Cliquer(const QString& bouton)
{
    // If a check fails, only this helper is left and the caller goes on, so cases verify the
    // effect of the click as well.
    BpRollover* image = MontrerBouton(bouton);
    QVERIFY2(image, qPrintable(bouton));
    // A mouse event sent to a hidden or disabled button would do nothing and the case would fail
    // much later; here the failure names the button.
    QVERIFY2(image->isVisible() && image->isEnabled(), qPrintable(bouton));
    // When the button opens a modal dialog this call returns only after that dialog has closed.
    // Callbacks and scripted answers must therefore be in place before Cliquer() is called.
    QTest::mouseClick(image, Qt::LeftButton, {}, image->rect().center());
}

// Clicks the title of the grid's column that shows the field.
void CasPageDestinataires::CliquerTitre(QTableView* grille, const QString& champ)
{
    // The header can be clicked only while its tab is in front, so the sheet that contains the
    // grid is selected first.
    QTabWidget* onglets = m_page->NotebookDestinataires;
    for (int i = 0; i < onglets->count(); ++i)
        if (onglets->widget(i)->isAncestorOf(grille))
            onglets->setCurrentIndex(i);
    // The column is looked up by field name rather than by title, which needs the project's own
    // model; with another model the check stops the helper.
    const auto* modele = qobject_cast<ModeleTableDonnees*>(grille->model());
    QVERIFY(modele);
    QHeaderView* entete = grille->horizontalHeader();
    for (int colonne = 0; colonne < modele->columnCount(); ++colonne) {
        const ChampDonnees* c = modele->Champ(colonne);
        // Columns without a field, with another field, or hidden from the user are passed over.
        if (!c || c->Name() != champ || grille->isColumnHidden(colonne))
            continue;
        // Aims at the middle of the title, away from its edges: near an edge the header takes the
        // press as the start of a resize and does not sort.
        const QPoint point(entete->sectionViewportPosition(colonne) + entete->sectionSize(colonne) / 2,
                           entete->height() / 2);
        QTest::mouseClick(entete->viewport(), Qt::LeftButton, {}, point);
        return;
    }
    // Reached when the loop ended without a click; without it a wrong field name would look like a
    // sort that had no effect.
    QFAIL(qPrintable(QStringLiteral("no column shows ") + champ));
}

// Through the structure tab's dialog, as the user declares a column.
void CasPageDestinataires::AjouterColonne(const QString& nom, const QString& taille)
{
    // The structure tab is brought forward as it would be for a user pressing its button; note
    // that the page is left on that tab, so callers who need another one select it again.
    m_page->NotebookDestinataires->setCurrentIndex(TfPageDestinataires::OngletStructure);
    // Registered before the dialog is opened at the end of this method. The outcome is left in
    // resteOuvertApresOk, which callers read to tell a refused column from an accepted one.
    QuandDialogue<TfAjoutColonne>([nom, taille](TfAjoutColonne& dialogue) {
        Saisir(dialogue.edNomChamp, nom);
        Saisir(dialogue.dbEdTaille, taille);
        dialogue.bpOkClick();
        // Refused, the dialog stays with what was typed: the user gives up.
        resteOuvertApresOk = dialogue.isVisible();
        // A refused dialog has to be closed here, otherwise the modal call below would not return;
        // before that, the length typed must still be in its edit.
        if (resteOuvertApresOk) {
            QCOMPARE(dialogue.dbEdTaille->text(), taille);
            dialogue.reject();
        }
    });
    m_page->bpAjoutColonneClick();
}

// The addresses as the dataset gives them now: refreshed first, then read row by row in the
// dataset's order, which is the address order. A rule in force narrows the result, so cases that
// want the whole table remove the rules and reopen it beforehand.
QStringList CasPageDestinataires::Adresses()
{
    QStringList adresses;
    DataSet& d = m_module->tDestinataires;
    d.Refresh();
    // WithRow() runs the reading with row i in place, so the fields are read by name for each row
    // in turn.
    for (int i = 0; i < d.RowCount(); ++i)
        d.WithRow(i, [&] { adresses << d.FieldByName(QStringLiteral("Email")).AsString(); });
    return adresses;
}

// The seven sheets must come in this order because other cases address them by position, from 0
// for the recipients to 6 for the bounces.
void CasPageDestinataires::ongletsEtLegendes()
{
    QTabWidget* onglets = m_page->NotebookDestinataires;
    QCOMPARE(onglets->count(), 7);
    const QStringList noms = {"tabDestinataires",     "TabSheet2",           "tabFiltrage", "tabListeRouge",
                              "tabListeRougeDossier", "tabDomainesAExclure", "tabBounces"};
    for (int i = 0; i < noms.size(); ++i)
        QCOMPARE(onglets->widget(i)->objectName(), noms[i]);
    // The same address is put in the bounces and in the recipients, so each of those two captions
    // has to reach 1 while both remove lists stay at 0.
    sgbd->ExecuterRequete(QStringLiteral("insert into HardBounces (Email, Status) values ('a@b.fr', 3)"));
    AjouterDestinataire(1, QStringLiteral("a@b.fr"));
    m_page->bpRefreshListeDestinatairesClick();
    // A sheet's caption gets its number when the sheet is visited, so the bounces and the folder's
    // list are each shown once before their captions are checked.
    onglets->setCurrentIndex(TfPageDestinataires::OngletBounces);
    onglets->setCurrentIndex(TfPageDestinataires::OngletListeRougeDossier);
    // The captions are counted off the window's thread: each follows when its number comes.
    QTRY_COMPARE(onglets->tabText(TfPageDestinataires::OngletBounces), QStringLiteral("Bounces (1)"));
    QTRY_COMPARE(onglets->tabText(TfPageDestinataires::OngletDestinataires),
                 QStringLiteral("Email list (1)"));
    QTRY_COMPARE(onglets->tabText(TfPageDestinataires::OngletListeRouge),
                 QStringLiteral("Global remove list (0)"));
    QTRY_COMPARE(onglets->tabText(TfPageDestinataires::OngletListeRougeDossier),
                 QStringLiteral("Remove List-Clients (0)"));
    // Every button of the page got its image button from the frame.
    QVERIFY(m_page->Bouton(QStringLiteral("bpVerificationDestinataires")));
    QVERIFY(m_page->Bouton(QStringLiteral("bpExportListeRougeDossier")));
}

// The refresh button: the grid paints the table's rows as they stand before the tab captions and
// the excluded domains are read again, in a turn of their own; both come all the same.
void CasPageDestinataires::rafraichirPeintAvantLesLegendes()
{
    // The proof rests on the order of two events. Each paint of the grid notes the caption of the
    // excluded domains at that moment; if the first note after the click still has the old
    // caption, the grid was painted before the captions were counted.
    QTabWidget* onglets = m_page->NotebookDestinataires;
    QTableView* grille = m_page->dbgDestinataires;
    const QString domainesAvant = onglets->tabText(TfPageDestinataires::OngletDomainesExclus);
    const QString domainesApres = QStringLiteral("Excluded domains (1)");
    // If both captions were equal the later comparison would pass without showing anything, so the
    // difference is checked first.
    QVERIFY(domainesAvant != domainesApres);
    // Written behind the page's back, as another workstation would.
    AjouterDestinataire(1, QStringLiteral("b@b.fr"));
    // Inserted in the order b, a while the grid is expected to show a first: the refresh has to
    // read the rows in address order.
    AjouterDestinataire(2, QStringLiteral("a@a.fr"));
    sgbd->ExecuterRequete(QStringLiteral("insert into ExcludedDomains (Domain) values ('spam.example.com')"));

    // The domains' caption at each paint of the grid.
    struct Peintures : QObject
    {
        QTabWidget* onglets = nullptr;
        QStringList legendes;
        // Returns false for each event, so the grid goes on handling its paints and the filter
        // merely listens.
        bool eventFilter(QObject*, QEvent* evenement) override
        {
            if (evenement->type() == QEvent::Paint)
                legendes << onglets->tabText(TfPageDestinataires::OngletDomainesExclus);
            return false;
        }
    } peintures;
    peintures.onglets = onglets;
    // Installed on the viewport, not on the grid: a scroll area's content is painted through its
    // viewport, and that is where the paint events arrive.
    grille->viewport()->installEventFilter(&peintures);
    Cliquer(QStringLiteral("bpRefreshListeDestinataires"));
    // Waits for the later of the two effects before looking at the notes; the rows are then waited
    // for in the same way.
    QTRY_COMPARE(onglets->tabText(TfPageDestinataires::OngletDomainesExclus), domainesApres);
    QTRY_COMPARE(grille->model()->index(0, 0).data().toString(), QStringLiteral("a@a.fr"));
    grille->viewport()->removeEventFilter(&peintures);
    // An empty list would mean the grid was not painted at all between click and captions, and
    // first() below needs at least one entry.
    QVERIFY(!peintures.legendes.isEmpty());
    QCOMPARE(peintures.legendes.first(), domainesAvant);
    QCOMPARE(Adresses(), QStringList({QStringLiteral("a@a.fr"), QStringLiteral("b@b.fr")}));
    QTRY_COMPARE(onglets->tabText(TfPageDestinataires::OngletDestinataires),
                 QStringLiteral("Email list (2)"));
    QCOMPARE(m_boite->textes(), QStringList());
}

// Each text of the page as the user meets it: sheet captions, titles, search groups, and the hints
// of the image buttons that show over their placeholders.
void CasPageDestinataires::textesDeLaPage_data()
{
    // Each row names a control, the way to read its text, and the text itself. The kinds are
    // sheet, title, group and hint; a fifth one, grid, is used by the rows added after the list
    // and carries all its column titles joined by a vertical bar.
    QTest::addColumn<QString>("controle");
    QTest::addColumn<QString>("genre");
    QTest::addColumn<QString>("texte");
    const QList<std::tuple<const char*, const char*, const char*>> cas = {
        {"TabSheet2", "sheet", "Data structure"},
        {"tabListeRougeDossier", "sheet", "Remove List-Clients (0)"},
        {"affListeDesDestinataires", "title", "Recipients list"},
        {"affStructureTableDestinataires", "title", "Table structure"},
        {"affRegleFiltrageAAppliquerSurEmailingEnCours", "title", "Filter rules"},
        {"affListeDesDestinatairesNeDesirantPasEtreSollicite", "title", "Opt-out list"},
        {"affListeDesDestinatairesNeDesirantPasEtreSollicite1", "title", "Opt-out list"},
        {"affListeDomaineAExclure", "title", "List of excluded domains"},
        {"affListeEmailsNPAI", "title", "List of bounces"},
        {"gbRechercheDestinataire", "group", "Email search"},
        {"gbRechercheListeRouge", "group", "Email search"},
        {"gbRechercheListeRougeDossier", "group", "Email search"},
        {"bpAjoutDestinataire", "hint", "Add recipient"},
        {"bpModificationDestinataire", "hint", "Change data"},
        {"bpSupprimeDestinataireCourant", "hint", "Delete data"},
        {"bpSuppressionDestinataires", "hint", "Delete all data"},
        {"bpImportTable", "hint", "Import data"},
        {"bpSuppressionDernierImport", "hint", "Cancel last import"},
        {"bpVerificationDestinataires", "hint", "Emails list verification"},
        {"bpRefreshListeDestinataires", "hint", "Refresh"},
        {"bpAjoutColonne", "hint", "Add data field"},
        {"bpSuppressionColonne", "hint", "Delete data field"},
        {"bpModificationColonne", "hint", "Modify data field"},
        {"bpAjoutRegleFiltrage", "hint", "Add filter"},
        {"bpSupprimeRegleFiltrage", "hint", "Delete filter"},
        {"bpModifierFiltrage", "hint", "Change filter"},
        {"bpAjoutDomaine", "hint", "Add domain name"},
        {"bpModificationDomaine", "hint", "Modify domain name"},
        {"bpSuppressionDomaine", "hint", "Delete domain name"},
        {"bpSuppressionDesDomaines", "hint", "Delete all domain name"},
        {"bpRefreshDomaines", "hint", "Refresh"},
        {"bpAjoutEmailListeRouge", "hint", "Add email in remove list"},
        {"bpModificationEmailListeRouge", "hint", "Email modification in remove list"},
        {"bpSuppressionEmailListeRouge", "hint", "Remove selected opt-out recipient"},
        {"bpSuppressionCompleteListeRouge", "hint", "Remove list deleted"},
        {"bpRefreshListeRouge", "hint", "Refresh"},
        {"bpDebutDestinataires", "hint", "First"},
        {"bpPrecedentDestinataires", "hint", "Previous"},
        {"bpSuivantDestinataires", "hint", "Next"},
        {"bpFinDestinataires", "hint", "End"},
        {"bpDebutDomaines", "hint", "First"},
        {"bpPrecedentDomaines", "hint", "Previous"},
        {"bpSuivantDomaines", "hint", "Next"},
        {"bpFinDomaines", "hint", "End"},
        {"bpDebutListeRouge", "hint", "First"},
        {"bpPrecedentListeRouge", "hint", "Previous"},
        {"bpSuivantListeRouge", "hint", "Next"},
        {"bpFinListeRouge", "hint", "End"},
    };
    // The row's name joins control and kind, which keeps names distinct and says in a failure both
    // where the text is and how it was read.
    for (const auto& [controle, genre, texte] : cas)
        QTest::addRow("%s %s", controle, genre)
            << QString::fromLatin1(controle) << QString::fromLatin1(genre) << QString::fromLatin1(texte);
    // The grids' titles, left to right as they show.
    QTest::newRow("dbgStructure") << "dbgStructure"
                                  << "grid"
                                  << "Field name|Length|Obligatory";
    // The expected titles are those of the visible columns alone, so a technical column that
    // becomes visible makes the row fail just as a changed title does.
    QTest::newRow("dbgFiltrage") << "dbgFiltrage"
                                 << "grid"
                                 << "Field|Operator|Value";
    QTest::newRow("dbgListeRouge") << "dbgListeRouge"
                                   << "grid"
                                   << "Date|Email address|Message";
    QTest::newRow("dbgListeRougeDossier") << "dbgListeRougeDossier"
                                          << "grid"
                                          << "Date|Email|Status";
    QTest::newRow("dbgHardBounces") << "dbgHardBounces"
                                    << "grid"
                                    << "Date|Email|Status";
    QTest::newRow("dbgDomainesAExclure") << "dbgDomainesAExclure"
                                         << "grid"
                                         << "Date|Excluded domain";
    // With no declared column the recipients grid shows the address and nothing else.
    QTest::newRow("dbgDestinataires") << "dbgDestinataires"
                                      << "grid"
                                      << "Email address";
}

// One body for all the texts: the kind chooses how the control is found and read. Any kind other
// than the four named is treated as a grid.
void CasPageDestinataires::textesDeLaPage()
{
    QFETCH(QString, controle);
    QFETCH(QString, genre);
    QFETCH(QString, texte);
    QTabWidget* onglets = m_page->NotebookDestinataires;
    if (genre == QLatin1String("sheet")) {
        // The folder list's caption carries the folder's name and a count that arrive only once
        // the sheet has been visited and counted, so it is shown first and the text is waited for.
        // The structure sheet's caption needs neither and passes the same way.
        onglets->setCurrentIndex(TfPageDestinataires::OngletListeRougeDossier);
        auto* feuille = m_page->findChild<QWidget*>(controle);
        QVERIFY(feuille);
        QTRY_COMPARE(onglets->tabText(onglets->indexOf(feuille)), texte);
    } else if (genre == QLatin1String("title")) {
        auto* titre = m_page->findChild<QLabel*>(controle);
        QVERIFY(titre);
        QCOMPARE(titre->text(), texte);
    } else if (genre == QLatin1String("group")) {
        auto* groupe = m_page->findChild<QGroupBox*>(controle);
        QVERIFY(groupe);
        QCOMPARE(groupe->title(), texte);
    } else if (genre == QLatin1String("hint")) {
        // The image button over the placeholder is what shows and what the mouse rests on.
        auto* image = m_fenetre->findChild<BpRollover*>(controle + QStringLiteral("_image"));
        QVERIFY2(image, qPrintable(controle));
        // Brings forward the sheet holding the button, because the next check wants it visible, as
        // it must be for a mouse to rest on it.
        for (int i = 0; i < onglets->count(); ++i)
            if (onglets->widget(i)->isAncestorOf(image))
                onglets->setCurrentIndex(i);
        QVERIFY(image->isVisible());
        // The hint shown is the first one met from the button up (it lives inside its control).
        QString vue;
        // Climbs from the button to its parents until one has a hint, which is how Qt finds the
        // hint to show. The walk stops at the first text that is not empty, so a hint on the
        // button itself would win over its container's.
        for (const QWidget* w = image; w && vue.isEmpty(); w = w->parentWidget())
            vue = w->toolTip();
        QCOMPARE(vue, texte);
    } else {
        auto* grille = m_page->findChild<QTableView*>(controle);
        QVERIFY(grille);
        for (int i = 0; i < onglets->count(); ++i)
            if (onglets->widget(i)->isAncestorOf(grille))
                onglets->setCurrentIndex(i);
        // Waits, as a grid can still be getting its columns when its sheet comes forward; the
        // titles are joined so that their order is compared too.
        QTRY_COMPARE(TitresColonnesGrille(*grille).join(QLatin1Char('|')), texte);
    }
}

// Rows are added out of address order, zoe before adam, so that the check on the first row proves
// the grid's sorting.
void CasPageDestinataires::grilleDestinataires()
{
    AjouterDestinataire(1, QStringLiteral("zoe@b.fr"));
    AjouterDestinataire(2, QStringLiteral("adam@b.fr"));
    m_module->tDestinataires.Refresh();
    const QTableView& grille = *m_page->dbgDestinataires;
    QCOMPARE(TitresColonnesGrille(grille), QStringList({QStringLiteral("Email address")}));
    // With short addresses the column keeps the width of 250; colonneEmailAuxLignesVues() covers
    // the case in which the rows widen it.
    QCOMPARE(grille.columnWidth(0), 250);
    // The rows come from the grid's loader.
    QTRY_COMPARE(grille.model()->rowCount(), 2);
    QTRY_COMPARE(grille.model()->index(0, 0).data().toString(), QStringLiteral("adam@b.fr"));
}

// A long address in view widens the address column until it shows whole.
void CasPageDestinataires::colonneEmailAuxLignesVues()
{
    const QString longue = QStringLiteral("firstname.middlename.lastname@subsidiary.example-shop.test");
    AjouterDestinataire(1, QStringLiteral("adam@b.fr"));
    AjouterDestinataire(2, longue);
    AjouterDestinataire(3, QStringLiteral("zoe@b.fr"));
    m_module->tDestinataires.Refresh();
    // A fixed window size gives the column room to grow on whatever screen the run uses.
    m_fenetre->resize(1000, 700);
    m_fenetre->AllerALaPage(TfApplication::PageDestinataires);
    m_page->NotebookDestinataires->setCurrentIndex(0);
    QTableView& grille = *m_page->dbgDestinataires;
    // The column is fitted to rows in view, so the grid must be showing before its width means
    // anything.
    QTRY_VERIFY(grille.isVisible());
    QTRY_COMPARE(grille.model()->index(0, 0).data().toString(), QStringLiteral("adam@b.fr"));
    // The text's width in the grid's own font. The column must be strictly wider, since a cell
    // also needs its margins: a column exactly as wide as the text would cut it short.
    const int voulue = grille.fontMetrics().horizontalAdvance(longue);
    QTRY_VERIFY2(grille.columnWidth(0) > voulue,
                 qPrintable(QStringLiteral("%1 <= %2").arg(grille.columnWidth(0)).arg(voulue)));
    // Shown whole: no elision in the cell as drawn.
    const QModelIndex cellule = grille.model()->index(1, 0);
    QCOMPARE(cellule.data().toString(), longue);
    // Checks the second row because the long address sorts between adam and zoe. Its whole cell
    // has to lie inside the viewport, so a column that is wide enough but runs off the side also
    // fails.
    QVERIFY(grille.viewport()->rect().contains(grille.visualRect(cellule)));
    m_fenetre->grab().save(QStringLiteral(EMAIL_BINARY_DIR "/screenshots/recipients-long-address.png"));
}

// The folder number is both the value stored in the rows and the sign of which list shows them: 0
// for the global list, 4 for the folder opened in init().
void CasPageDestinataires::colonneEmailDesListesRouges_data()
{
    QTest::addColumn<int>("onglet");
    QTest::addColumn<int>("dossier");
    QTest::newRow("global") << int(TfPageDestinataires::OngletListeRouge) << 0;
    QTest::newRow("folder") << int(TfPageDestinataires::OngletListeRougeDossier) << 4;
}

// A remove list's first view shows its long addresses whole: the column widens to the rows in view.
void CasPageDestinataires::colonneEmailDesListesRouges()
{
    QFETCH(int, onglet);
    QFETCH(int, dossier);
    const QString longue = QStringLiteral("firstname.middlename.lastname@subsidiary.example-shop.test");
    // The long address has the later date, so in a list ordered by date, newest first, it is the
    // first row and therefore in view at once. The short one is there so that the width depends on
    // the widest row, not on a single one.
    sgbd->ExecuterRequete(
        QStringLiteral("insert into ListeRouge (Indice, Email, IdDossier, [Indice Message], [Indice Import], "
                       "Date) values (1, %1, %2, -1, -1, '2026-12-01 10:00:00'), "
                       "(2, 'short@red.fr', %2, -1, -1, '2026-12-01 09:00:00')")
            .arg(sgbd->FormaterTexteSQL(longue))
            .arg(dossier));
    // The two lists are separate datasets over the same table, and both are refreshed so the case
    // need not know which one its tab shows.
    m_module->tListeRouge.Refresh();
    m_module->tListeRougeDossier.Refresh();
    m_fenetre->resize(1000, 700);
    m_fenetre->AllerALaPage(TfApplication::PageDestinataires);
    m_page->NotebookDestinataires->setCurrentIndex(onglet);
    auto* liste = qobject_cast<OngletListe*>(m_page->NotebookDestinataires->widget(onglet));
    QVERIFY(liste);
    QTableView& grille = *liste->Grille();
    QTRY_VERIFY(grille.isVisible());
    const auto* modele = qobject_cast<ModeleTableDonnees*>(grille.model());
    QVERIFY(modele);
    // The address is not the first column of these lists, so its position is searched by field
    // name; the check after the loop catches a list without such a column.
    int colonne = 0;
    while (colonne < modele->columnCount() && modele->Champ(colonne)->Name() != QLatin1String("Email"))
        ++colonne;
    QVERIFY(colonne < modele->columnCount());
    QTRY_COMPARE(grille.model()->index(0, colonne).data().toString(), longue);
    const int voulue = grille.fontMetrics().horizontalAdvance(longue);
    QTRY_VERIFY2(grille.columnWidth(colonne) > voulue,
                 qPrintable(QStringLiteral("%1 <= %2").arg(grille.columnWidth(colonne)).arg(voulue)));
    m_fenetre->grab().save(
        QStringLiteral(EMAIL_BINARY_DIR "/screenshots/remove-list-long-address-%1.png").arg(dossier));
}

// A width the user sets by dragging the column's edge in the header stays as rows come into view
// (long addresses on every page); the list opened again gets its widths anew.
void CasPageDestinataires::colonneEmailTenueParLUtilisateur()
{
    // The number is padded to three digits so that text order is number order: row 0 shows 001 and
    // row 299 shows 300. Three hundred rows are more than one screen, which the paging below
    // needs.
    for (int i = 1; i <= 300; ++i)
        AjouterDestinataire(i, QStringLiteral("firstname.lastname.%1@subsidiary.example-shop.test")
                                   .arg(i, 3, 10, QLatin1Char('0')));
    m_module->tDestinataires.Refresh();
    m_fenetre->resize(1000, 700);
    m_fenetre->AllerALaPage(TfApplication::PageDestinataires);
    m_page->NotebookDestinataires->setCurrentIndex(0);
    QTableView& grille = *m_page->dbgDestinataires;
    QTRY_VERIFY(grille.isVisible() && grille.model()->rowCount() == 300);
    const int voulue = grille.fontMetrics().horizontalAdvance(grille.model()->index(0, 0).data().toString());
    // The starting point: the list has already widened its column, so the narrow width set next
    // can come only from the drag.
    QTRY_VERIFY(grille.columnWidth(0) > voulue);
    // The edge dragged 150 pixels to the left, as a hand does.
    QHeaderView* entete = grille.horizontalHeader();
    // The last pixel of the first section, where the header takes a press as a grip on the edge;
    // half the height keeps the pointer on the title bar.
    const int bord = entete->sectionViewportPosition(0) + entete->sectionSize(0) - 1;
    const int y = entete->height() / 2;
    // Computed before the drag, since the header's size changes during it.
    const int etroite = entete->sectionSize(0) - 150;
    QTest::mousePress(entete->viewport(), Qt::LeftButton, {}, QPoint(bord, y));
    // The pointer moves in two steps, 75 then 150 pixels, so that the header sees a drag under way
    // and not just a press and a release in two places.
    QTest::mouseMove(entete->viewport(), QPoint(bord - 75, y));
    QTest::mouseMove(entete->viewport(), QPoint(bord - 150, y));
    QTest::mouseRelease(entete->viewport(), Qt::LeftButton, {}, QPoint(bord - 150, y));
    QCOMPARE(grille.columnWidth(0), etroite);
    // Rows further down come into view.
    grille.setFocus();
    // Counts the scrolls, so the case can show that new rows really came into view; a width that
    // stayed because nothing moved would prove nothing.
    QSignalSpy defilements(grille.verticalScrollBar(), &QScrollBar::valueChanged);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(&grille, Qt::Key_PageDown);
    QTest::keyClick(&grille, Qt::Key_End, Qt::ControlModifier);
    QTRY_COMPARE(grille.model()->index(299, 0).data().toString(),
                 QStringLiteral("firstname.lastname.300@subsidiary.example-shop.test"));
    QVERIFY(defilements.count() >= 2);
    QCOMPARE(grille.columnWidth(0), etroite);
    // Reopened, the list widens the column for its rows again.
    m_module->tDestinataires.Close();
    m_module->tDestinataires.Open();
    QTRY_VERIFY(grille.columnWidth(0) > voulue);
}

// The expected list is what remains in the table after the deletion: nothing without a rule, and
// with a rule on "dup" the one address that does not contain it.
void CasPageDestinataires::suppressionTotale_data()
{
    QTest::addColumn<bool>("avecRegle");
    QTest::addColumn<QStringList>("restent");
    QTest::newRow("no rule: every row") << false << QStringList();
    QTest::newRow("Contain rule: the selected rows only")
        << true << QStringList({QStringLiteral("carol@c.fr")});
}

// Delete-all removes what the grid selects, not the whole table. The case then goes on with a
// refused deletion where rows are left, and ends on an empty list, which is told to the user
// instead of asked about.
void CasPageDestinataires::suppressionTotale()
{
    QFETCH(bool, avecRegle);
    QFETCH(QStringList, restent);
    AjouterDestinataire(1, QStringLiteral("anne@dup.fr"));
    AjouterDestinataire(2, QStringLiteral("bob@dup.fr"));
    AjouterDestinataire(3, QStringLiteral("carol@c.fr"));
    if (avecRegle) {
        sgbd->ExecuterRequete(
            QStringLiteral("insert into Filtres_Destinataires ([Indice Message], Champ, Operateur, "
                           "Valeur, Indice, TypeChamp) values (1, 'Email', 'Contain', 'dup', 1, 0)"));
        // The table is reopened so that the rule just written takes effect; without this the grid
        // would still select all three rows.
        m_module->ChangerTableDestinataires({}, {});
    }
    // The answer is queued before the click, because the question is asked and answered inside
    // that call.
    m_boite->repondre(BoiteMessage::Oui);
    m_page->bpSuppressionDestinatairesClick();
    QVERIFY(m_boite->textes().contains(QStringLiteral("Do you confirm suppression of all data ?")));
    // Every selected row went (the caption's count comes from a loader).
    QTRY_COMPARE(m_page->NotebookDestinataires->tabText(0), QStringLiteral("Email list (0)"));
    // Carol's address does not satisfy the rule, so it would be missing from the dataset even
    // though it is still stored. The rule is removed and the table reopened to see all that the
    // deletion left.
    sgbd->ExecuterRequete(QStringLiteral("delete from Filtres_Destinataires"));
    m_module->ChangerTableDestinataires({}, {});
    QCOMPARE(Adresses(), restent);
    // "No" keeps everything; an empty selection says so.
    m_boite->effacer();
    // Only the case with a rule has a row left to refuse; without one the table is already empty
    // and the method goes straight to the last check.
    if (!restent.isEmpty()) {
        m_boite->repondre(BoiteMessage::Non);
        m_page->bpSuppressionDestinatairesClick();
        QCOMPARE(Adresses(), restent);
        // Emptied by a statement, so both cases reach the last click with no recipient.
        sgbd->ExecuterRequete(QStringLiteral("delete from Destinataires1"));
        m_boite->effacer();
    }
    // No answer is queued here, and the exact list of boxes shows that the message comes alone,
    // without the question before it.
    m_page->bpSuppressionDestinatairesClick();
    QCOMPARE(m_boite->textes(), QStringList({QStringLiteral("List empty")}));
}

// Each row gives rules as operator and value in turn, and the addresses they must select from the
// five recipients written by sensDesFiltres(). Their cities are Paris, Lyon, none, Paris Nord and
// 42.
void CasPageDestinataires::sensDesFiltres_data()
{
    QTest::addColumn<QStringList>("regles"); // operator, value, operator, value...
    QTest::addColumn<QStringList>("selection");
    QTest::newRow("Contain") << QStringList{"Contain", "Paris"} << QStringList{"a@paris.fr", "d@paris.fr"};
    QTest::newRow("Do not contain keeps NULL values")
        << QStringList{"Do not contain", "Lyon"}
        << QStringList{"a@paris.fr", "c@none.fr", "d@paris.fr", "e@num.fr"};
    QTest::newRow("Contain and Do not contain on one column")
        << QStringList{"Contain", "Paris", "Do not contain", "Nord"} << QStringList{"a@paris.fr"};
    QTest::newRow("= compares as text") << QStringList{"=", "42"} << QStringList{"e@num.fr"};
    // Compared as text, Paris and Paris Nord come after M, while Lyon and 42 come before it; the
    // recipient without a city is not selected.
    QTest::newRow("> in text order, NULL left out")
        << QStringList{">", "M"} << QStringList{"a@paris.fr", "d@paris.fr"};
    // The operator is stored under another word, and the rule must select what Contain selects:
    // only Paris Nord holds "Nord".
    QTest::newRow("stored Contient reads as Contain")
        << QStringList{"Contient", "Nord"} << QStringList{"d@paris.fr"};
}

// The message's rules on a declared column select the grid's rows and its count; delete-all then
// removes exactly those rows.
void CasPageDestinataires::sensDesFiltres()
{
    QFETCH(QStringList, regles);
    QFETCH(QStringList, selection);
    // The column has to exist in the recipient table before the rows below can name it, and it is
    // declared through the dialog as a user would do it.
    AjouterColonne(QStringLiteral("Ville"), QStringLiteral("40"));
    QVERIFY(m_module->tDestinataires.FindField(QStringLiteral("Ville")));
    // The second member is already SQL text, quotes included, so that NULL can be written next to
    // ordinary values; it goes into the statement unchanged.
    const QList<std::pair<QString, QString>> lignes = {{"a@paris.fr", "'Paris'"},
                                                       {"b@lyon.fr", "'Lyon'"},
                                                       {"c@none.fr", "NULL"},
                                                       {"d@paris.fr", "'Paris Nord'"},
                                                       {"e@num.fr", "'42'"}};
    QStringList toutes;
    for (int i = 0; i < lignes.size(); ++i) {
        toutes << lignes[i].first;
        sgbd->ExecuterRequete(
            QStringLiteral("insert into Destinataires1 ([Indice Auto], [Indice Message], [Indice Import], "
                           "Email, Domaine, Ville) values (%1, 1, -1, '%2', '%3', %4)")
                .arg(i + 1)
                .arg(lignes[i].first, lignes[i].first.section('@', 1), lignes[i].second));
    }
    // Walks the list two by two. The loop variable also numbers the rules: the first gets 1 and
    // the second 3, which keeps them distinct and in order. A lone operator at the end would be
    // ignored.
    for (int i = 0; i + 1 < regles.size(); i += 2)
        sgbd->ExecuterRequete(
            QStringLiteral("insert into Filtres_Destinataires ([Indice Message], Champ, Operateur, Valeur, "
                           "Indice, TypeChamp) values (1, 'Ville', %1, %2, %3, 0)")
                .arg(sgbd->FormaterTexteSQL(regles[i]), sgbd->FormaterTexteSQL(regles[i + 1]))
                .arg(i + 1));
    // The rules are reread first and the list refreshed after, so that the selection is made with
    // the rules just written.
    m_module->RouvrirFiltresDestinataires();
    m_page->bpRefreshListeDestinatairesClick();
    // The dataset's rows, the grid's row count and the caption are three separate paths to the
    // same selection, and all three must agree.
    QCOMPARE(Adresses(), selection);
    QTRY_COMPARE(m_page->dbgDestinataires->model()->rowCount(), selection.size());
    QTRY_COMPARE(m_page->NotebookDestinataires->tabText(TfPageDestinataires::OngletDestinataires),
                 QStringLiteral("Email list (%1)").arg(selection.size()));
    m_boite->repondre(BoiteMessage::Oui);
    m_page->bpSuppressionDestinatairesClick();
    // With the rules gone the dataset shows all that is stored, and the expectation is the full
    // list less what the rules had selected: for "= 42" the four other recipients remain.
    sgbd->ExecuterRequete(QStringLiteral("delete from Filtres_Destinataires"));
    m_module->ChangerTableDestinataires({}, {});
    for (const QString& supprimee : selection)
        toutes.removeOne(supprimee);
    QCOMPARE(Adresses(), toutes);
}

// A rule on a column without an index keeps rows spread over the whole address order, more than a
// page of them: the grid shows the first and, at its end, the last in address order, and counts
// them all.
void CasPageDestinataires::filtreSurPlusieursPages()
{
    // The column is declared in the case itself and, as far as the case goes, has no index, so the
    // rule cannot be answered by walking one.
    AjouterColonne(QStringLiteral("Ville"), QStringLiteral("40"));
    constexpr int Nombre = 700;
    // Key i gets address 701 - i: key 1 is r0700 and key 699 is r0002. Odd keys live in Paris, so
    // 350 rows match, and their addresses are the even numbers. Reading by key would thus give the
    // rows in the reverse of what the grid must show.
    QStringList valeurs;
    // Keys and addresses run in opposite orders; every other recipient lives in Paris.
    for (int i = 1; i <= Nombre; ++i)
        valeurs << QStringLiteral("(%1, 1, -1, 'r%2@ville.fr', 'ville.fr', '%3')")
                       .arg(i)
                       .arg(Nombre + 1 - i, 4, 10, QLatin1Char('0'))
                       .arg(i % 2 ? QStringLiteral("Paris") : QStringLiteral("Lyon"));
    // One statement for the 700 rows, which is much quicker than one statement per row.
    sgbd->ExecuterRequete(QStringLiteral("insert into Destinataires1 ([Indice Auto], [Indice Message], "
                                         "[Indice Import], Email, Domaine, Ville) values ") +
                          valeurs.join(QLatin1Char(',')));
    sgbd->ExecuterRequete(
        QStringLiteral("insert into Filtres_Destinataires ([Indice Message], Champ, Operateur, Valeur, "
                       "Indice, TypeChamp) values (1, 'Ville', '=', 'Paris', 1, 0)"));
    m_module->RouvrirFiltresDestinataires();
    m_fenetre->resize(1000, 700);
    m_fenetre->AllerALaPage(TfApplication::PageDestinataires);
    m_page->NotebookDestinataires->setCurrentIndex(TfPageDestinataires::OngletDestinataires);
    m_page->bpRefreshListeDestinatairesClick();
    QTableView& grille = *m_page->dbgDestinataires;
    // Paris holds the odd keys: addresses 0700, 0698 ... 0002.
    QTRY_COMPARE(grille.model()->index(0, 0).data().toString(), QStringLiteral("r0002@ville.fr"));
    QTRY_COMPARE(m_page->NotebookDestinataires->tabText(TfPageDestinataires::OngletDestinataires),
                 QStringLiteral("Email list (%1)").arg(Nombre / 2));
    // The grid needs the focus to take the key; Ctrl+End then asks for the last row, far beyond
    // the rows read for the first screen.
    grille.setFocus();
    QTest::keyClick(&grille, Qt::Key_End, Qt::ControlModifier);
    QTRY_COMPARE(grille.model()->rowCount(), Nombre / 2);
    QTRY_COMPARE(grille.model()->index(Nombre / 2 - 1, 0).data().toString(),
                 QStringLiteral("r0700@ville.fr"));
    // A row in the middle, read by key from its neighbours.
    grille.scrollTo(grille.model()->index(Nombre / 4, 0));
    QTRY_COMPARE(grille.model()->index(Nombre / 4, 0).data().toString(),
                 QStringLiteral("r%1@ville.fr").arg(2 * (Nombre / 4) + 2, 4, 10, QLatin1Char('0')));
    QCOMPARE(m_boite->textes(), QStringList());
}

// A rule entered in the dialog: the message's field list, the value cut to the column's 30
// characters, the recipients narrowed at the next tab change.
void CasPageDestinataires::regleParDialogue()
{
    // The typed value matches the first address only once cut to 30 characters.
    const QString debut = QLatin1Char('a') + QString(29, QLatin1Char('b'));
    const QString longue = debut + QStringLiteral("zz@long.fr");
    AjouterDestinataire(1, longue);
    AjouterDestinataire(2, QStringLiteral("bob@other.fr"));
    m_page->NotebookDestinataires->setCurrentIndex(TfPageDestinataires::OngletFiltrage);
    QStringList champs;
    QString valeur;
    bool expire = false;
    // The callback copies what it sees into local variables and the checks come after the dialog
    // has closed. The flag tells that the dialog was not met in time; it is looked at first, since
    // otherwise the copies would be meaningless.
    QuandDialogue<TfAjoutFiltre>(
        [&](TfAjoutFiltre& dialogue) {
            // The whole field list is noted before anything is chosen. With no declared column the
            // message offers its address field alone.
            for (int i = 0; i < dialogue.cbChamp->count(); ++i)
                champs << dialogue.cbChamp->itemText(i);
            dialogue.cbChamp->setCurrentText(QStringLiteral("Email"));
            dialogue.cbOperateur->setCurrentText(QStringLiteral("Contain"));
            Saisir(dialogue.edValeur, debut + QStringLiteral("QQQQQ"));
            valeur = dialogue.edValeur->text();
            dialogue.bpOkClick();
        },
        &expire);
    m_page->bpAjoutRegleFiltrageClick();
    QVERIFY(!expire);
    // The tab counts the rule at once.
    QCOMPARE(m_page->NotebookDestinataires->tabText(TfPageDestinataires::OngletFiltrage),
             QStringLiteral("Filter (1)"));
    QCOMPARE(champs, QStringList({QStringLiteral("Email")}));
    QCOMPARE(valeur, debut);
    // Adding a rule does not reopen the recipients at once, it only marks them. Going back to the
    // recipients tab reopens them and clears the mark, so several rules in a row cost a single
    // reopening.
    QVERIFY(m_fenetre->TableDestinatairesARouvrir());
    m_page->NotebookDestinataires->setCurrentIndex(TfPageDestinataires::OngletDestinataires);
    QVERIFY(!m_fenetre->TableDestinatairesARouvrir());
    QCOMPARE(Adresses(), QStringList({longue}));
    QTRY_COMPARE(m_page->NotebookDestinataires->tabText(TfPageDestinataires::OngletDestinataires),
                 QStringLiteral("Email list (1)"));
}

// Four recipients: one added by hand, one of import 3 and two of import 5. Undoing takes the
// highest import number each time, so the first undo removes two rows, the second removes one, and
// the third finds nothing and leaves the row added by hand.
void CasPageDestinataires::annulationDesImports()
{
    AjouterDestinataire(1, QStringLiteral("hand@b.fr"));
    AjouterDestinataire(2, QStringLiteral("first@b.fr"), 3);
    AjouterDestinataire(3, QStringLiteral("second@b.fr"), 5);
    AjouterDestinataire(4, QStringLiteral("second2@b.fr"), 5);
    QCOMPARE(TfPageDestinataires::ChercherDernierImport(QStringLiteral("Destinataires1"), {}), 5);
    // Each question names the import it undoes: a second undo is seen to reach another import.
    const QString question =
        QStringLiteral("Do you confirm suppression of the last import of recipients ?\nThe "
                       "last import is number %1: its %2 row(s) will be deleted.");
    // The boxes are cleared before each undo, so that each comparison sees one question and one
    // outcome.
    m_boite->effacer();
    m_boite->repondre(BoiteMessage::Oui);
    m_page->bpSuppressionDernierImportClick();
    // The question, then the outcome of the deletion that ran under the progress dialog.
    const QString fait = QStringLiteral("The undoing of the import is done.");
    QCOMPARE(m_boite->textes(), QStringList({question.arg(5).arg(2), fait}));
    QCOMPARE(Adresses(), QStringList({QStringLiteral("first@b.fr"), QStringLiteral("hand@b.fr")}));
    m_boite->effacer();
    m_boite->repondre(BoiteMessage::Oui);
    // The same click now has to name import 3 and its single row, which shows that the last import
    // is searched again each time and not remembered.
    m_page->bpSuppressionDernierImportClick();
    QCOMPARE(m_boite->textes(), QStringList({question.arg(3).arg(1), fait}));
    QCOMPARE(Adresses(), QStringList({QStringLiteral("hand@b.fr")}));
    m_boite->effacer();
    m_page->bpSuppressionDernierImportClick();
    QCOMPARE(m_boite->textes(), QStringList({QStringLiteral("No import to remove")}));
    // With no import left the search answers -10, a value that is no import number; callers have
    // to compare with it before they delete anything.
    QCOMPARE(TfPageDestinataires::ChercherDernierImport(QStringLiteral("Destinataires1"), {}), -10);
}

// Undoing the last import of one remove list leaves the other list's later import.
void CasPageDestinataires::annulationImportListeRouge()
{
    // Both lists live in one table: imports 7 and 2 belong to the global list, import 8 to folder
    // 4, and the last row was typed by hand with -1.
    sgbd->ExecuterRequete(QStringLiteral(
        "insert into ListeRouge (Indice, Email, IdDossier, [Indice Message], [Indice Import], Date) values "
        "(1, 'g1@red.fr', 0, -1, 7, '2026-12-01 10:00:00'), (2, 'f1@red.fr', 4, -1, 8, '2026-12-01 "
        "10:00:00'), "
        "(3, 'g0@red.fr', 0, -1, 2, '2026-12-01 10:00:00'), (4, 'hand@red.fr', 0, -1, -1, '2026-12-01 "
        "10:00:00')"));
    // The condition limits the search to one list. Without it the answer is 8, an import of the
    // folder, and undoing from the global list would then aim at the wrong rows.
    QCOMPARE(TfPageDestinataires::ChercherDernierImport(QStringLiteral("ListeRouge"),
                                                        QStringLiteral("IdDossier=0")),
             7);
    QCOMPARE(TfPageDestinataires::ChercherDernierImport(QStringLiteral("ListeRouge"), {}), 8);
    // Reads the global list afresh and sorts it, since the list's own order is by date and all the
    // dates here are equal.
    const auto adresses = [] {
        QStringList liste;
        DataSet& d = dmProg->tListeRouge;
        d.Refresh();
        for (int i = 0; i < d.RowCount(); ++i)
            d.WithRow(i, [&] { liste << d.FieldByName(QStringLiteral("Email")).AsString(); });
        liste.sort();
        return liste;
    };
    m_boite->repondre(BoiteMessage::Oui);
    // Removes import 7 alone: the earlier import 2, the row typed by hand and the folder's import
    // 8 are still there.
    Cliquer(QStringLiteral("bpAnnulationImportListeRouge"));
    QCOMPARE(adresses(), QStringList({QStringLiteral("g0@red.fr"), QStringLiteral("hand@red.fr")}));
    QCOMPARE(sgbd->CompterEnregistrements(QStringLiteral("ListeRouge"), QStringLiteral("IdDossier=4")), 1);
    m_boite->repondre(BoiteMessage::Oui);
    // The folder's button works on the folder's import, and the global list is compared once more
    // to show that it did not change.
    Cliquer(QStringLiteral("bpAnnulationImportListeRougeDossier"));
    QCOMPARE(sgbd->CompterEnregistrements(QStringLiteral("ListeRouge"), QStringLiteral("IdDossier=4")), 0);
    QCOMPARE(adresses(), QStringList({QStringLiteral("g0@red.fr"), QStringLiteral("hand@red.fr")}));
    m_boite->effacer();
    // The global list still has import 2, yet the folder's button finds nothing: an import in one
    // list is not offered by the other.
    Cliquer(QStringLiteral("bpAnnulationImportListeRougeDossier"));
    QCOMPARE(m_boite->textes(), QStringList({QStringLiteral("No import to remove")}));
}

// Checks that addresses typed by hand survive all undos. They come from two sources: the dialog,
// used twice here, and a stored row whose import number is 0, which must not be taken for an
// import.
void CasPageDestinataires::annulationImportBounces()
{
    // Imports 3 and 7, and a bounce typed in by an older version, which stored the column's 0.
    sgbd->ExecuterRequete(
        QStringLiteral("insert into HardBounces (Email, [Indice Import], Date, UsedDate) values "
                       "('older@hand.fr', 0, '2026-12-01 10:00:00', '2026-12-01 10:00:00'), "
                       "('first@import.fr', 3, '2026-12-01 10:00:00', '2026-12-01 10:00:00'), "
                       "('last@import.fr', 7, '2026-12-01 10:00:00', '2026-12-01 10:00:00'), "
                       "('last2@import.fr', 7, '2026-12-01 10:00:00', '2026-12-01 10:00:00')"));
    m_module->tHardBounces.Refresh();
    for (const QString& adresse : {QStringLiteral(" Hand1@Bounce.fr"), QStringLiteral("hand2@bounce.fr")}) {
        bool expire = false;
        QuandDialogue<TfAjoutModificationEmailBounce>(
            [adresse](TfAjoutModificationEmailBounce& dialogue) {
                Taper(dialogue.edEmail, adresse);
                CliquerImage(dialogue.bpValid);
            },
            &expire);
        Cliquer(QStringLiteral("bpAjoutBounce"));
        QVERIFY(!expire);
    }
    // Read from the table itself, not from the grid, so that it tells what was deleted and not
    // what is shown.
    const auto bounces = [] {
        QStringList liste;
        RequeteLiberee lignes(sgbd->OuvrirRequete(QStringLiteral("select Email from HardBounces")));
        for (; !lignes->Eof(); lignes->Suivant())
            liste << lignes->Texte(0);
        liste.sort();
        return liste;
    };
    // The three addresses that must be present after each step; the imported ones still expected
    // are added to them by the function below.
    const QStringList saisies = {QStringLiteral("hand1@bounce.fr"), QStringLiteral("hand2@bounce.fr"),
                                 QStringLiteral("older@hand.fr")};
    const auto avec = [&saisies](const QStringList& importees) {
        QStringList liste = saisies + importees;
        liste.sort();
        return liste;
    };
    QCOMPARE(bounces(), avec({QStringLiteral("first@import.fr"), QStringLiteral("last2@import.fr"),
                              QStringLiteral("last@import.fr")}));
    QCOMPARE(m_boite->textes(), QStringList());

    // The first undo takes import 7 with its two rows, the second takes import 3 with one, and the
    // third has nothing left, since neither 0 nor the number given to typed rows counts as an
    // import.
    m_boite->repondre(BoiteMessage::Oui);
    Cliquer(QStringLiteral("bpAnnulationImportBounces"));
    // The question naming the import, then the outcome of the deletion that ran under the progress
    // dialog.
    QCOMPARE(
        m_boite->textes(),
        QStringList({QStringLiteral("Do you confirm suppression of the last import of bounces ?\nThe last "
                                    "import is number 7: its 2 row(s) will be deleted."),
                     QStringLiteral("The undoing of the import is done.")}));
    QCOMPARE(bounces(), avec({QStringLiteral("first@import.fr")}));
    m_boite->repondre(BoiteMessage::Oui);
    Cliquer(QStringLiteral("bpAnnulationImportBounces"));
    QCOMPARE(bounces(), saisies);
    m_boite->effacer();
    Cliquer(QStringLiteral("bpAnnulationImportBounces"));
    QCOMPARE(m_boite->textes(), QStringList({QStringLiteral("No import to remove")}));
    QCOMPARE(bounces(), saisies);
    // The grid and the caption follow the deletions as well, both ending on the three addresses
    // typed by hand.
    QTRY_COMPARE(m_page->dbgHardBounces->model()->rowCount(), 3);
    QTRY_COMPARE(m_page->NotebookDestinataires->tabText(TfPageDestinataires::OngletBounces),
                 QStringLiteral("Bounces (3)"));
    CapturerFenetre(*m_fenetre, QStringLiteral("recipients-bounces-after-undo"));
}

// The program was killed during an import into the global remove list: its mark is left, its
// committed rows too. The next start undoes it before the user sees the list, and says so once.
void CasPageDestinataires::importInterrompuDefaitAuDemarrage()
{
    // Two rows of import 42, which are to disappear, and one typed by hand, which is to stay.
    sgbd->ExecuterRequete(QStringLiteral(
        "insert into ListeRouge (Indice, Email, IdDossier, [Indice Message], [Indice Import], Date) values "
        "(1, 'i1@red.fr', 0, -1, 42, '2026-12-01 10:00:00'), (2, 'i2@red.fr', 0, -1, 42, '2026-12-01 "
        "10:00:00'), (3, 'hand@red.fr', 0, -1, -1, '2026-12-01 10:00:00')"));
    {
        // The braces matter: the mark is set and its object destroyed before the window is built
        // again. What is left in the database is then a mark that nobody holds, the sign of an
        // import that stopped in the middle.
        ImportEnCours marque;
        QVERIFY(marque.Poser(*sgbd, 1, 1, 42));
    } // its process is gone: the lock with it
    m_module->tListeRouge.Refresh();
    // Only the window is built anew; the data module stays open underneath. The window's start-up
    // is the part that looks for an interrupted import.
    m_fenetre.reset();
    m_boite->effacer();
    m_fenetre = std::make_unique<TfApplication>(std::make_unique<ServicesDeTest>());
    InscrirePagesVides(*m_fenetre);
    // The earlier page went with the window that had it, so a new one is made and m_page is
    // pointed at it before anything uses it.
    m_page = new TfPageDestinataires;
    m_fenetre->DefinirPage(TfApplication::PageDestinataires, m_page);
    m_fenetre->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_fenetre.get()));
    QVERIFY(m_fenetre->Demarree());
    QVERIFY(QTest::qWaitFor([this] { return m_fenetre->DemarrageTermine(); }));
    // The exact list shows that the message comes once and that it counts the rows removed: the
    // two of import 42.
    QCOMPARE(m_boite->textes(),
             QStringList{QStringLiteral("An import into the global remove list was interrupted when the "
                                        "program stopped; it was undone (2 rows removed).")});
    QCOMPARE(sgbd->CompterEnregistrements(QStringLiteral("ListeRouge")), 1);
    // This window has not been through the steps of init() that mark a message as loaded, so the
    // tab is enabled here before it is opened.
    OngletsCadre(*m_fenetre)->setTabEnabled(TfApplication::PageDestinataires, true);
    m_fenetre->AllerALaPage(TfApplication::PageDestinataires);
    m_page->NotebookDestinataires->setCurrentIndex(TfPageDestinataires::OngletListeRouge);
    QVERIFY(m_page->dbgListeRouge->isVisible());
    QTRY_COMPARE(m_page->dbgListeRouge->model()->rowCount(), 1);
    QCOMPARE(m_page->dbgListeRouge->model()->index(0, 0).isValid(), true);
    m_page->grab().save(QStringLiteral("/tmp/i39b-reprise-import.png"));
    // Told once: a second start finds nothing.
    m_boite->effacer();
    // Looking for an interrupted import once more returns no message: the first pass cleared the
    // mark together with the rows.
    QCOMPARE(ImportEnCours::Reprendre(*sgbd), QStringList());
}

// Another station removes most of the global remove list while the grid shows it: a click on a
// row that went lands on the last row left, the grid shrinks to the rows left, and nothing goes
// wrong on the way (no error, no row written but the one asked).
void CasPageDestinataires::listeRougeRetireeAilleurs()
{
    // The addresses are numbered like the keys, padded to three digits, so that "r100" names the
    // row with key 100.
    QStringList lignes;
    for (int i = 1; i <= 450; ++i)
        lignes << QStringLiteral("(%1, 'r%2@red.fr', 0, -1, -1, '2026-12-01 10:00:00')")
                      .arg(i)
                      .arg(i, 3, 10, QLatin1Char('0'));
    sgbd->ExecuterRequete(
        QStringLiteral("insert into ListeRouge (Indice, Email, IdDossier, [Indice Message], [Indice Import], "
                       "Date) values ") +
        lignes.join(QLatin1Char(',')));
    m_page->NotebookDestinataires->setCurrentIndex(TfPageDestinataires::OngletListeRouge);
    Cliquer(QStringLiteral("bpRefreshListeRouge"));
    QTableView* grille = m_page->dbgListeRouge;
    QTRY_COMPARE(grille->model()->rowCount(), 450);
    DataSet& liste = m_module->tListeRouge;
    // The case is about rows that disappear after being counted, so the count must be finished
    // before the deletion; otherwise the dataset could learn the smaller number by itself.
    QTRY_COMPARE(liste.RowCountState(), DataSet::CountState::Complete);
    // Removes 350 of the 450 rows by a statement. The dataset is not told, and the grid still
    // believes in 450.
    sgbd->ExecuterRequete(QStringLiteral("delete from ListeRouge where Indice > 100"));
    m_boite->effacer();
    // Row 250 no longer exists. Moving there makes the dataset discover it, and the cursor must
    // come to rest on the last row left, r100, at position 99.
    grille->setCurrentIndex(grille->model()->index(250, 0));
    QCOMPARE(liste.FieldByName(QStringLiteral("Email")).AsString(), QStringLiteral("r100@red.fr"));
    QTRY_COMPARE(grille->model()->rowCount(), 100);
    QTRY_COMPARE(grille->currentIndex().row(), 99);
    // The question about a single row is answered with Ok, where the questions about whole lists
    // take Yes.
    m_boite->repondre(BoiteMessage::Ok);
    Cliquer(QStringLiteral("bpSuppressionEmailListeRouge"));
    // Exactly one more row is gone, and it is r100: the deletion went to the row shown as current
    // and not to the one first asked for.
    QCOMPARE(sgbd->CompterEnregistrements(QStringLiteral("ListeRouge")), 99);
    QCOMPARE(sgbd->CompterEnregistrements(QStringLiteral("ListeRouge"), QStringLiteral("Indice = 100")), 0);
    QTRY_COMPARE(grille->model()->rowCount(), 99);
    QCOMPARE(m_boite->textes(), QStringList({QStringLiteral("Delete record ?")}));
}

void CasPageDestinataires::recherche_data()
{
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QString>("courante");
    QTest::newRow("prefix in another case") << "BOB"
                                            << "bob@b.fr";
    QTest::newRow("blanks alone do nothing") << "   "
                                             << "zed@b.fr";
    QTest::newRow("no address begins so") << "xyz"
                                          << "zed@b.fr";
}

// The cursor is put on the last row first, so that both outcomes can be told apart: a hit moves up
// to bob, a miss or a blank text stays on zed.
void CasPageDestinataires::recherche()
{
    QFETCH(QString, texte);
    QFETCH(QString, courante);
    AjouterDestinataire(1, QStringLiteral("alice@b.fr"));
    AjouterDestinataire(2, QStringLiteral("bob@b.fr"));
    AjouterDestinataire(3, QStringLiteral("zed@b.fr"));
    DataSet& d = m_module->tDestinataires;
    d.Refresh();
    d.Last();
    // The grid's search answers when the row is known.
    auto* modele = qobject_cast<ModeleTableDonnees*>(m_page->dbgDestinataires->model());
    // The search runs on the model's loader and answers by a signal, so the case makes sure the
    // model works that way before waiting for it.
    QVERIFY(modele && modele->ChargementEnFond());
    QSignalSpy localisations(modele, &ModeleTableDonnees::localise);
    m_page->edRechercheEmail->setText(texte);
    // For blanks no search is made and no signal would come, so waiting would end in a timeout;
    // for a text that matches nothing the signal comes all the same.
    if (!texte.trimmed().isEmpty())
        QVERIFY(localisations.wait());
    QCOMPARE(d.FieldByName(QStringLiteral("Email")).AsString(), courante);
    // The grid's current row and the dataset's cursor must point to the same place, since buttons
    // act on the dataset while the user looks at the grid.
    QCOMPARE(m_page->dbgDestinataires->currentIndex().row(), d.CurrentRow());
}

namespace {

// Another thread holds the database object's lock, which every statement on the window's
// connections takes, until this object ends (or a while, so that a blocked window still ends the
// case).
class VerrouTenuAilleurs
{
public:
    // The thread takes the database lock first, then reports it through m_tenu. Waiting on the
    // condition gives back m_garde only, so the database lock stays held all that time, until the
    // destructor asks for it or 20 seconds have gone by.
    VerrouTenuAilleurs()
        : m_fil([this] {
              std::unique_lock<std::recursive_mutex> verrou(sgbd->Verrou());
              std::unique_lock<std::mutex> attente(m_garde);
              m_tenu = true;
              m_signal.notify_all();
              m_signal.wait_for(attente, std::chrono::seconds(20), [this] { return m_relacher; });
          })
    {
        // The constructor returns only once the other thread has the lock. Without this wait the
        // code under test could run first and the case would measure nothing.
        std::unique_lock<std::mutex> attente(m_garde);
        m_signal.wait(attente, [this] { return m_tenu; });
    }
    // Lowers the flag under the mutex, wakes the thread and waits for its end. The join has to be
    // last in the destructor: the thread uses the mutex and the condition, which are destroyed
    // right after.
    ~VerrouTenuAilleurs()
    {
        {
            std::lock_guard<std::mutex> attente(m_garde);
            m_relacher = true;
        }
        m_signal.notify_all();
        m_fil.join();
    }
    // Copying is ruled out because the thread works through the address of this very object.
    VerrouTenuAilleurs(const VerrouTenuAilleurs&) = delete;
    VerrouTenuAilleurs& operator=(const VerrouTenuAilleurs&) = delete;

private:
    std::mutex m_garde;
    std::condition_variable m_signal;
    bool m_tenu = false;
    bool m_relacher = false;
    // Declared last on purpose. Members are built in the order of their declaration, and the
    // thread starts using the mutex, the condition and the flags as soon as it is built.
    std::thread m_fil;
};

// The longest time the window's thread served no event, the gap still open included: its own
// time, so that other programs' load does not count.
class Veilleur
{
public:
    // The measure starts with the object, so it is created right before the actions to be timed.
    // Pire() stops it and is therefore called once, at the end.
    Veilleur() { m_mesure.Demarrer(); }
    qint64 Pire() { return m_mesure.Arreter(); }

private:
    MesureBlocage m_mesure;
};

// Waits for `condition`, looked at again after each change the grid hears of: its rows, its current
// row, its dataset's cursor.
bool AttendreGrille(QTableView& grille, DataSet& d, const std::function<bool()>& condition)
{
    // The condition is tested on signals instead of by polling, so that short sleeps of the
    // waiting loop are not mistaken for a blocked window. The signals are those of the grid's
    // present model; the wait is given 10 seconds, and its result says whether the condition came
    // true.
    AttenteSurSignaux attente(condition);
    const QAbstractItemModel* modele = grille.model();
    attente.Sur(grille.selectionModel(), &QItemSelectionModel::currentChanged)
        .Sur(modele, &QAbstractItemModel::dataChanged)
        .Sur(modele, &QAbstractItemModel::rowsInserted)
        .Sur(modele, &QAbstractItemModel::layoutChanged)
        .Sur(modele, &QAbstractItemModel::modelReset)
        .Sur(&d, &DataSet::scrolled);
    return attente.Attendre(10000);
}

// Fills Destinataires1 with distinct addresses whose order differs from that of their keys. The
// number in the address is i * 7 modulo the count: with 3000 rows key 1 is user00007 and key 3000
// is user00000. Because 7 shares no factor with 3000 each number comes once, so row r of the
// address order is user r. A count divisible by 7 would give repeated addresses.
void InsererDestinataires(int nombre)
{
    QStringList valeurs;
    for (int i = 1; i <= nombre; ++i)
        valeurs << QStringLiteral("(%1, 1, -1, 'user%2@d%3.example.org', 'd%3.example.org')")
                       .arg(i)
                       .arg((i * 7) % nombre, 5, 10, QLatin1Char('0'))
                       .arg(i % 13);
    // Sent 500 rows at a time, which keeps each statement to a reasonable length: 3000 rows take 6
    // statements.
    for (qsizetype debut = 0; debut < valeurs.size(); debut += 500)
        sgbd->ExecuterRequete(QStringLiteral("insert into Destinataires1 ([Indice Auto], [Indice Message], "
                                             "[Indice Import], Email, Domaine) values ") +
                              valeurs.mid(debut, 500).join(QLatin1Char(',')));
}

} // namespace

// Typed key by key while another thread holds the database object's lock: the search finds its
// row on the loader's connection and the window serves its 1 ms timer throughout.
void CasPageDestinataires::rechercheSansBloquer()
{
    // With this count the place of an address can be read off its number, so user02150 is expected
    // at row 2150.
    InsererDestinataires(3000);
    DataSet& d = m_module->tDestinataires;
    d.Refresh();
    QTableView* grille = m_page->dbgDestinataires;
    QTRY_COMPARE(grille->model()->rowCount(), 3000);
    QLineEdit* recherche = m_page->edRechercheEmail;
    QVERIFY(recherche->isVisible());
    // The first key opens the search's own connection, which takes the lock once.
    auto* modele = qobject_cast<ModeleTableDonnees*>(grille->model());
    QVERIFY(modele && modele->ChargementEnFond());
    QSignalSpy localisations(modele, &ModeleTableDonnees::localise);
    // A first letter is typed before the lock is taken elsewhere, because the search opens its own
    // connection at that moment. The text in the box is now "U".
    QTest::keyClick(recherche, Qt::Key_U, Qt::ShiftModifier);
    QVERIFY(localisations.wait());

    const QString attendue = QStringLiteral("user02150@");
    // The address in the grid's current row, or an empty text while there is none. It is used both
    // in the waits and in the failure messages.
    const auto courante = [&] {
        const QModelIndex index = grille->currentIndex();
        return index.isValid() ? grille->model()->index(index.row(), 0).data().toString() : QString();
    };
    // The rows before it, counted: the grid's row is then the row's place in the address order.
    const int place = sgbd->CompterEnregistrements(QStringLiteral("Destinataires1"),
                                                   QStringLiteral("Email < 'user02150@'"));
    qint64 pire = 0;
    bool trouvee = false;
    bool placee = false;
    {
        // The lock is held before the clock starts and given back after it has been read, so the
        // waits for the other thread at either end are not counted as the window's.
        VerrouTenuAilleurs verrou;
        Veilleur veilleur;
        // Completes the text to "USER0215", whose first match, without regard to case, is
        // user02150.
        QTest::keyClicks(recherche, QStringLiteral("SER0215"));
        // Shown as soon as it is read, then placed when the rows before it are counted.
        trouvee = AttendreGrille(*grille, d, [&] { return courante().startsWith(attendue); });
        // The row is first shown at a provisional place; its real one is known when the rows
        // before it have been counted. Both stages must be reached while the lock is still held.
        placee = AttendreGrille(
            *grille, d, [&] { return !d.PlaceIsProvisional() && grille->currentIndex().row() == place; });
        pire = veilleur.Pire();
    }
    QVERIFY2(trouvee, qPrintable(courante()));
    QVERIFY2(placee, qPrintable(QString::number(grille->currentIndex().row())));
    // The lock stays held for as long as the search takes, so a window that needed it would stand
    // still far longer than this limit.
    QVERIFY2(pire < 100, qPrintable(QStringLiteral("window blocked %1 ms").arg(pire)));
    QVERIFY(d.FieldByName(QStringLiteral("Email")).AsString().startsWith(attendue));
    QVERIFY(courante().startsWith(attendue));
    QVERIFY(grille->visualRect(grille->currentIndex()).intersects(grille->viewport()->rect()));

    // The row came from out of sight to the middle: a next key whose row is a few rows on moves
    // the cursor without scrolling the grid (each scroll asks the display server for the mouse).
    const int pas = grille->rowHeight(place);
    const int haut = grille->rowViewportPosition(place);
    QVERIFY2(haut >= 3 * pas && haut + 4 * pas <= grille->viewport()->height(),
             qPrintable(QStringLiteral("row at %1 of %2 px").arg(haut).arg(grille->viewport()->height())));
    const int defilement = grille->verticalScrollBar()->value();
    QSignalSpy defilements(grille->verticalScrollBar(), &QScrollBar::valueChanged);
    // The text becomes "USER02153", three rows further down. The unchanged scroll value and the
    // absence of any scroll signal together exclude a grid that moved away and back.
    QTest::keyClick(recherche, Qt::Key_3);
    QTRY_VERIFY(courante().startsWith(QStringLiteral("user02153@")) && !d.PlaceIsProvisional());
    QCOMPARE(grille->currentIndex().row(), place + 3);
    QCOMPARE(grille->verticalScrollBar()->value(), defilement);
    QCOMPARE(defilements.count(), 0);
}

// An address typed in the grid's cell and posted with Enter, on rows read in the background: the
// row moves in the address order, is current at once and at its place when the loader has counted
// it, and the window serves its 1 ms timer throughout.
void CasPageDestinataires::editionSansBloquer()
{
    InsererDestinataires(3000);
    DataSet& d = m_module->tDestinataires;
    d.Refresh();
    QTableView* grille = m_page->dbgDestinataires;
    QTRY_COMPARE(grille->model()->rowCount(), 3000);
    QVERIFY(grille->isVisible());
    auto* modele = qobject_cast<ModeleTableDonnees*>(grille->model());
    QVERIFY(modele && modele->ChargementEnFond());
    // A row in the middle, by the search box as the user finds it.
    QSignalSpy localisations(modele, &ModeleTableDonnees::localise);
    // Found through the search box, so that the row lies far from the first rows and its
    // neighbours were read in the background.
    QTest::keyClicks(m_page->edRechercheEmail, QStringLiteral("user01500"));
    QTRY_VERIFY(!d.PlaceIsProvisional() &&
                d.FieldByName(QStringLiteral("Email")).AsString().startsWith("user01500@"));
    // Waits for the reads under way to end, so that the time measured next belongs to the edit and
    // not to the search before it.
    QTRY_VERIFY(!modele->LecturesEnCours());
    // The key is noted to prove afterwards that the same recipient moved, and that no other row
    // took the new address.
    const int indice = d.FieldByName(QStringLiteral("Indice Auto")).AsInteger();
    // Begins with zz and so sorts after all the "user" addresses: the row has to go from place
    // 1500 to the last one, 2999.
    const QString nouvelle = QStringLiteral("zz.moved@d1.example.org");
    const QModelIndex cellule = grille->currentIndex();
    QCOMPARE(cellule.row(), 1500);
    QCOMPARE(modele->Champ(cellule.column())->Name(), QStringLiteral("Email"));

    qint64 pire = 0;
    bool placee = false;
    {
        Veilleur veilleur;
        // F2 opens the editor in the current cell; the editor is a child of the viewport, which is
        // where it is looked for.
        QTest::keyClick(grille, Qt::Key_F2);
        auto* editeur = grille->viewport()->findChild<QLineEdit*>();
        QVERIFY(editeur && editeur->isVisible());
        editeur->selectAll();
        QTest::keyClicks(editeur, nouvelle);
        QTest::keyClick(editeur, Qt::Key_Return);
        // Three things must hold together: the place is final, it is the last row, and the cell
        // there reads the new address. Any one of them alone can be true for a moment while the
        // row is moving.
        placee = AttendreGrille(*grille, d, [&] {
            const QModelIndex courant = grille->currentIndex();
            return !d.PlaceIsProvisional() && courant.row() == 2999 &&
                   grille->model()->index(courant.row(), cellule.column()).data().toString() == nouvelle;
        });
        pire = veilleur.Pire();
    }
    QVERIFY2(placee, qPrintable(QString::number(grille->currentIndex().row())));
    QVERIFY2(pire < 100, qPrintable(QStringLiteral("window blocked %1 ms").arg(pire)));
    QCOMPARE(m_boite->textes(), QStringList());
    QCOMPARE(d.FieldByName(QStringLiteral("Indice Auto")).AsInteger(), indice);
    QCOMPARE(d.CurrentRow(), 2999);
    // The domain is rewritten with the address. User 1500 has key 1500 and was stored under
    // d5.example.org, since 1500 modulo 13 is 5; after the edit the same key must be under
    // d1.example.org.
    QCOMPARE(sgbd->CompterEnregistrements(QStringLiteral("Destinataires1"),
                                          QStringLiteral("Email = 'zz.moved@d1.example.org' and Domaine = "
                                                         "'d1.example.org' and [Indice Auto] = %1")
                                              .arg(indice)),
             1);
    QVERIFY(grille->visualRect(grille->currentIndex()).intersects(grille->viewport()->rect()));
    grille->window()->grab().save(QStringLiteral("/tmp/i41g_edition.png"));
}

// Rows counted after a refresh reach the grid in slices, one per turn, the window repainting and
// serving its timer between two; the cursor stays on its row and the last row reads as the table's.
void CasPageDestinataires::compteSansBloquer()
{
    // Far more rows than one turn of the event loop could hand to the grid unnoticed. From 100000
    // on the numbers have six digits, so here the address order is not the number order.
    constexpr int nombre = 400000;
    InsererDestinataires(nombre);
    DataSet& d = m_module->tDestinataires;
    QTableView* grille = m_page->dbgDestinataires;
    auto* modele = qobject_cast<ModeleTableDonnees*>(grille->model());
    QVERIFY(modele && grille->isVisible());
    d.Refresh();
    QVERIFY(modele->ChargementEnFond());
    // The current row before the rows arrive; inserting the others must not move it.
    const int courant = d.CurrentRow();
    QVERIFY(courant >= 0);
    QList<int> tranches;
    // Notes the size of each insertion. Several entries at the end show that the rows came in
    // parts, and each part is the last row less the first plus one.
    connect(
        modele, &QAbstractItemModel::rowsInserted, this,
        [&tranches](const QModelIndex&, int premiere, int derniere) { tranches << derniere - premiere + 1; });
    MesureBlocage blocage;
    blocage.Demarrer();
    // Each slice is waited for as it comes: qWaitFor's 10 ms sleeps would count as the window's.
    QSignalSpy inserees(modele, &QAbstractItemModel::rowsInserted);
    // Ends when all the rows are in, or when 60 seconds go by without a new part; in that case the
    // check on the row count reports how far it got.
    while (grille->model()->rowCount() < nombre && inserees.wait(60000)) {
    }
    const qint64 pire = blocage.Arreter();
    QVERIFY2(grille->model()->rowCount() == nombre, qPrintable(QString::number(grille->model()->rowCount())));
    QTRY_COMPARE(d.RowCountState(), DataSet::CountState::Complete);
    QVERIFY2(pire < 50, qPrintable(QStringLiteral("window blocked %1 ms").arg(pire)));
    // Fewer than three parts would mean that the count reached the grid nearly in one piece, which
    // is what the case is there to exclude.
    QVERIFY2(tranches.size() >= 3, qPrintable(QString::number(tranches.size())));
    QCOMPARE(d.CurrentRow(), courant);
    QCOMPARE(grille->currentIndex().row(), courant);
    QCOMPARE(m_boite->textes(), QStringList());
    // The last row reads as the table's last address.
    QSqlQuery maximum(m_module->sqlConnectionTachePrincipale);
    QVERIFY(maximum.exec(QStringLiteral("select max(Email) from Destinataires1")) && maximum.next());
    grille->scrollToBottom();
    QTRY_COMPARE(grille->model()->index(nombre - 1, 0).data().toString(), maximum.value(0).toString());
    grille->window()->grab().save(QStringLiteral("/tmp/i41r_compte.png"));
}

// The end button on rows read again, while another thread holds the lock: the loader reads the
// last page, the grid goes to the last row, and the window serves its 1 ms timer throughout.
void CasPageDestinataires::finSansBloquer()
{
    // Addresses are distinct, and row 2999 holds the greatest of them, which is compared with the
    // database's own maximum at the end.
    InsererDestinataires(3000);
    DataSet& d = m_module->tDestinataires;
    d.Refresh();
    QTableView* grille = m_page->dbgDestinataires;
    QTRY_COMPARE(grille->model()->rowCount(), 3000);
    // The first time opens the loader's connection, which takes the lock once.
    Cliquer(QStringLiteral("bpFinDestinataires"));
    QTRY_COMPARE(grille->currentIndex().row(), 2999);
    // Going back to the first row and refreshing forgets the rows read, so the last page has to be
    // fetched again; the check on RowLoaded() makes sure it is not already there when the button
    // is pressed.
    d.First();
    d.Refresh();
    QCOMPARE(grille->currentIndex().row(), 0);
    QVERIFY(!d.RowLoaded(2999));

    qint64 pire = 0;
    {
        // As in rechercheSansBloquer(), the lock is held before the timing starts. The loader has
        // its connection by now, so reading the last page does not need the lock.
        VerrouTenuAilleurs verrou;
        Veilleur veilleur;
        Cliquer(QStringLiteral("bpFinDestinataires"));
        // Waits on the grid's signals while the lock is held, so success shows that no step on the
        // way, from the click to the last row, depended on it.
        QVERIFY(AttendreGrille(*grille, d, [&] { return grille->currentIndex().row() == 2999; }));
        pire = veilleur.Pire();
    }
    QVERIFY2(pire < 100, qPrintable(QStringLiteral("window blocked %1 ms").arg(pire)));
    QSqlQuery maximum(m_module->sqlConnectionTachePrincipale);
    QVERIFY(maximum.exec(QStringLiteral("select max(Email) from Destinataires1")) && maximum.next());
    const QString derniere = maximum.value(0).toString();
    // The dataset's field and the grid's cell are both compared, because the cursor could be at
    // the end while the cell still shows a waiting text.
    QCOMPARE(d.FieldByName(QStringLiteral("Email")).AsString(), derniere);
    QCOMPARE(grille->model()->index(2999, 0).data().toString(), derniere);
    QVERIFY(grille->visualRect(grille->currentIndex()).intersects(grille->viewport()->rect()));
}

// The first opening hides the technical columns: the grid rereads them in its own model, whose
// loader keeps running; dropping that loader would have the window wait for its count.
void CasPageDestinataires::ouvertureGardeLeModele()
{
    QTableView* grille = m_page->dbgDestinataires;
    // The pointer was taken in init() before the table's first opening. The grid must still have
    // that very model, since a replaced model would take its loader with it.
    QVERIFY(m_modeleAvantOuverture);
    QCOMPARE(grille->model(), m_modeleAvantOuverture.data());
    QStringList entetes;
    // Collects the titles the user can see. The key's column exists in the table and so in the
    // model, and must be among the hidden ones.
    for (int colonne = 0; colonne < grille->model()->columnCount(); ++colonne)
        if (!grille->isColumnHidden(colonne))
            entetes << grille->model()->headerData(colonne, Qt::Horizontal).toString();
    QVERIFY(!entetes.contains(QStringLiteral("Indice Auto")));
    QVERIFY(entetes.contains(QStringLiteral("Email address")));
}

// A message opened on rows read in the background: the grid shows its first screen of addresses in
// their order, then, paged down by the keyboard past the loader's first page, the rows at their
// places. With EMAIL_CAPTURES_DIR set, a picture of the page once open is saved there.
void CasPageDestinataires::ouvertureLignesALeurPlace()
{
    InsererDestinataires(3000);
    m_fenetre->resize(1200, 800);
    // Opens the table again on the rows just written, which is what happens when a message is
    // opened.
    m_module->ChangerTableDestinataires({}, {});
    QTableView* grille = m_page->dbgDestinataires;
    auto* modele = qobject_cast<ModeleTableDonnees*>(grille->model());
    QVERIFY(modele && modele->ChargementEnFond());
    QVERIFY(grille->isVisible());
    QStringList adresses;
    QSqlQuery lecture(m_module->sqlConnectionTachePrincipale);
    // The expected order comes from the database itself, and row r of the grid is compared with
    // entry r of this list.
    QVERIFY(lecture.exec(QStringLiteral("select Email from Destinataires1 order by Email")));
    while (lecture.next())
        adresses << lecture.value(0).toString();
    QCOMPARE(adresses.size(), 3000);
    // The rows the grid shows, from the first one seen.
    const auto visibles = [&] {
        const int premiere = grille->rowAt(0);
        int derniere = grille->rowAt(grille->viewport()->height() - 1);
        if (derniere < 0)
            derniere = modele->rowCount() - 1;
        QStringList textes;
        for (int ligne = premiere; premiere >= 0 && ligne <= derniere; ++ligne)
            textes << modele->index(ligne, 0).data().toString();
        return std::make_pair(premiere, textes);
    };
    // More than ten rows are asked for, so that a grid with nearly nothing in it does not pass.
    // The texts are then compared with the same stretch of the expected list, which detects rows
    // that are read but put in the wrong place.
    const auto aLeurPlace = [&] {
        const auto [premiere, textes] = visibles();
        return premiere >= 0 && textes.size() > 10 && textes == adresses.mid(premiere, textes.size());
    };
    QTRY_VERIFY2(aLeurPlace(), qPrintable(visibles().second.join(QLatin1Char(' '))));
    QCOMPARE(grille->rowAt(0), 0);
    const QString dossier = qEnvironmentVariable("EMAIL_CAPTURES_DIR");
    if (!dossier.isEmpty())
        QVERIFY(m_fenetre->grab().save(dossier + QStringLiteral("/recipients-opened.png")));
    QTRY_COMPARE(modele->rowCount(), 3000);
    // Pages down until the first row in view is beyond 250, and gives up after 30 keys so that a
    // grid that does not scroll cannot keep the loop running; the check that follows reports where
    // it stopped.
    for (int pas = 0; pas < 30 && grille->rowAt(0) <= 250; ++pas)
        QTest::keyClick(grille, Qt::Key_PageDown);
    QVERIFY2(grille->rowAt(0) > 250, qPrintable(QString::number(grille->rowAt(0))));
    QTRY_VERIFY2(aLeurPlace(), qPrintable(visibles().second.join(QLatin1Char(' '))));
    // After the paging the cell of the current row and the dataset's record must still be the same
    // recipient.
    QCOMPARE(grille->model()->index(grille->currentIndex().row(), 0).data().toString(),
             m_module->tDestinataires.FieldByName(QStringLiteral("Email")).AsString());
}

// The widths are given for a character 8 pixels wide. Labels take the longest name, so 5 letters
// make 40. An edit takes its field's length but at most 150 characters, plus 5 pixels: length 255
// gives 1205 and length 40 gives 325.
void CasPageDestinataires::geometrieDialogueAjout_data()
{
    QTest::addColumn<QStringList>("noms");
    QTest::addColumn<QList<int>>("tailles");
    QTest::addColumn<int>("largeurLibelle");
    QTest::addColumn<int>("largeurEdit");
    QTest::newRow("Email alone: edits 5 X from the left")
        << QStringList{"Email"} << QList<int>{255} << 5 * 8 << 8 * 150 + 5;
    QTest::newRow("longest name sets the labels")
        << QStringList{"Email", "Ville"} << QList<int>{255, 40} << 5 * 8 << 8 * 40 + 5;
    // Without any field the labels fall back to 100, and -1 says that there is no edit whose width
    // could be compared.
    QTest::newRow("no field: 100") << QStringList{} << QList<int>{} << 100 << -1;
}

// The layout is computed by a function that needs no window, so the case passes it plain numbers
// and checks the rectangles it returns.
void CasPageDestinataires::geometrieDialogueAjout()
{
    QFETCH(QStringList, noms);
    QFETCH(QList<int>, tailles);
    QFETCH(int, largeurLibelle);
    QFETCH(int, largeurEdit);
    QList<TfAjoutDestinataire::Champ> champs;
    for (int i = 0; i < noms.size(); ++i)
        champs.append({noms[i], tailles[i]});
    // The character width is 8 and the main window is 2000 wide, large enough for no edit to be
    // cut down; the narrow window further on uses the same call with 600.
    const auto g = TfAjoutDestinataire::CalculerGeometrie(champs, 8, 2000, 1000, QSize(300, 120));
    QCOMPARE(g.largeurLibelle, largeurLibelle);
    for (int i = 0; i < champs.size(); ++i) {
        QCOMPARE(g.edits[i].left(), largeurLibelle);
        // Fields come every 25 pixels: the first edit has its top at 1, the second at 26. Labels
        // stop 5 pixels short of the edits.
        QCOMPARE(g.edits[i].top(), 5 + 25 * i - 4);
        QCOMPARE(g.libelles[i].width(), largeurLibelle - 5);
    }
    if (largeurEdit > 0)
        QCOMPARE(g.edits.last().width(), largeurEdit);
    // The buttons come 20 pixels below the last field's line: 25 without a field, 50 with one, 75
    // with two.
    QCOMPARE(g.hautBoutons, 5 + 25 * int(champs.size()) + 20);
    // A narrow main window caps an edit at its width less the labels and 100.
    const auto etroite =
        TfAjoutDestinataire::CalculerGeometrie({{"Email", 255}}, 8, 600, 1000, QSize(300, 120));
    // For a window 600 wide the edit gets 600 - 40 - 100, that is 460, instead of the 1205 its
    // length asks for. The dialog is that plus the labels and 50 more, 550 in all.
    QCOMPARE(etroite.edits[0].width(), 600 - 40 - 100);
    QCOMPARE(etroite.taille.width(), 600 - 40 - 100 + 40 + 50);
}

// The labels and edits of the add dialog lie within its 5-pixel border, the buttons under them.
void CasPageDestinataires::margesDialogueAjout()
{
    bool expire = false;
    QList<QRect> libelles;
    QList<QRect> edits;
    QRect boutons;
    QSize taille;
    // The geometries are copied while the dialog is open, and compared when it has closed and its
    // widgets may be gone.
    QuandDialogue<TfAjoutDestinataire>(
        [&](TfAjoutDestinataire& dialogue) {
            taille = dialogue.size();
            for (const QLabel* libelle : dialogue.Libelles)
                libelles << libelle->geometry();
            for (const QLineEdit* edit : dialogue.Edits)
                edits << edit->geometry();
            // Joins the rectangles of the visible placeholders into one; the rectangle starts
            // empty, so the first placeholder simply becomes its value.
            for (const auto* bouton : dialogue.findChildren<EmplacementImage*>())
                if (bouton->isVisible())
                    boutons |= bouton->geometry();
            dialogue.grab().save(QStringLiteral(EMAIL_BINARY_DIR "/screenshots/recipients-add-contact.png"));
            dialogue.reject();
        },
        &expire);
    sgbd->ExecuterRequete(QStringLiteral("insert into Destinataires1 ([Indice Auto], [Indice Message], "
                                         "Email, Domaine) values (1, 1, 'a@b.fr', 'b.fr')"));
    m_module->tDestinataires.Refresh();
    Cliquer(QStringLiteral("bpAjoutDestinataire"));
    QVERIFY(!expire);
    QVERIFY(!libelles.isEmpty());
    QCOMPARE(libelles.size(), edits.size());
    // The dialog's area less 5 pixels on each side. Labels, edits and the joined buttons must all
    // fit inside it.
    const QRect dedans = QRect(QPoint(0, 0), taille).marginsRemoved(QMargins(5, 5, 5, 5));
    for (int i = 0; i < libelles.size(); ++i) {
        QCOMPARE(libelles[i].left(), 5);
        QVERIFY2(dedans.contains(libelles[i]) && dedans.contains(edits[i]),
                 qPrintable(QStringLiteral("%1 x %2: label %3,%4 edit %5,%6 %7x%8")
                                .arg(taille.width())
                                .arg(taille.height())
                                .arg(libelles[i].left())
                                .arg(libelles[i].top())
                                .arg(edits[i].left())
                                .arg(edits[i].top())
                                .arg(edits[i].width())
                                .arg(edits[i].height())));
        QVERIFY(libelles[i].right() < edits[i].left());
    }
    QVERIFY(dedans.contains(boutons));
    QVERIFY(boutons.top() > edits.last().bottom());
}

// The same dialog is used twice without being closed: a text that is no address is refused and
// leaves it open, then a good address is accepted and stored trimmed and in lower case, with its
// domain.
void CasPageDestinataires::ajoutDestinataireInvalide()
{
    bool expire = false;
    QString titre;
    int edits = -1;
    bool resteOuvert = false;
    QStringList boites;
    QuandDialogue<TfAjoutDestinataire>(
        [&](TfAjoutDestinataire& dialogue) {
            titre = dialogue.windowTitle();
            edits = int(dialogue.Edits.size());
            // Without an edit nothing can be typed, and the dialog is closed at once so that the
            // click that opened it can return; the check on the number of edits then reports the
            // failure.
            if (!dialogue.PremierEdit) {
                dialogue.reject();
                return;
            }
            Saisir(dialogue.PremierEdit, QStringLiteral("not an address"));
            dialogue.bpOkClick();
            // Both are read between the two presses of OK: afterwards the dialog may be closed,
            // and the list of boxes could no longer tell which press raised the message.
            resteOuvert = dialogue.isVisible();
            boites = m_boite->textes();
            Saisir(dialogue.PremierEdit, QStringLiteral("  New@B.fr "));
            dialogue.bpOkClick();
            // If the good address was refused too, the dialog would stay open and hold up the run,
            // so it is closed here and the check on the stored addresses fails instead.
            if (dialogue.isVisible())
                dialogue.reject();
        },
        &expire);
    Cliquer(QStringLiteral("bpAjoutDestinataire"));
    QVERIFY(!expire);
    QCOMPARE(titre, QStringLiteral("Add/Change Contact"));
    QCOMPARE(edits, 1);
    QVERIFY(resteOuvert);
    QCOMPARE(boites, QStringList({QStringLiteral("Invalid email")}));
    QCOMPARE(Adresses(), QStringList({QStringLiteral("new@b.fr")}));
    QCOMPARE(
        sgbd->CompterEnregistrements(QStringLiteral("Destinataires1"), QStringLiteral("Domaine = 'b.fr'")),
        1);
}

// Starts from a grid that has the keyboard focus, which a dialog then takes away. That loss must
// raise no box of its own, the refusal must come once as an information, and the second address
// must then be stored.
void CasPageDestinataires::ajoutDepuisLaGrille()
{
    // Numbered beyond the counter, as another station's import would.
    AjouterDestinataire(900, QStringLiteral("first@b.fr"));
    Cliquer(QStringLiteral("bpRefreshListeDestinataires"));
    QTableView* grille = m_page->dbgDestinataires;
    QTRY_COMPARE(grille->model()->rowCount(), 1);
    // The click makes the row current and gives the grid the focus, the condition from which the
    // dialog is to be opened.
    QTest::mouseClick(grille->viewport(), Qt::LeftButton, {},
                      grille->visualRect(grille->model()->index(0, 0)).center());
    QTRY_VERIFY(grille->hasFocus());
    m_boite->effacer();
    bool expire = false;
    // One list is filled when the dialog opens and one after the refused OK, so that a box too
    // many can be placed in time: before any typing, at the first OK, or at the second.
    QStringList boitesALOuverture;
    QStringList boitesApresOk;
    QList<BoiteMessage::Genre> genres;
    bool resteOuvert = false;
    QuandDialogue<TfAjoutDestinataire>(
        [&](TfAjoutDestinataire& dialogue) {
            // As a desktop does when a dialog shows: it becomes the active window.
            dialogue.windowHandle()->requestActivate();
            QTRY_COMPARE(QApplication::activeWindow(), &dialogue);
            // Read as soon as the dialog has become the active window, when the grid has just lost
            // the focus.
            boitesALOuverture = m_boite->textes();
            if (!dialogue.PremierEdit) {
                dialogue.reject();
                return;
            }
            Taper(dialogue.PremierEdit, QStringLiteral("not an address"));
            CliquerImage(dialogue.bpValid);
            resteOuvert = dialogue.isVisible();
            boitesApresOk = m_boite->textes();
            for (const auto& affichage : m_boite->affichages())
                genres << affichage.genre;
            Taper(dialogue.PremierEdit, QStringLiteral("second@b.fr"));
            CliquerImage(dialogue.bpValid);
            if (dialogue.isVisible())
                dialogue.reject();
        },
        &expire);
    Cliquer(QStringLiteral("bpAjoutDestinataire"));
    QVERIFY(!expire);
    QCOMPARE(boitesALOuverture, QStringList());
    QVERIFY(resteOuvert);
    QCOMPARE(boitesApresOk, QStringList({QStringLiteral("Invalid email")}));
    QCOMPARE(genres, QList<BoiteMessage::Genre>({BoiteMessage::Genre::Information}));
    // Still the single message of the refused address: the accepted one and the return to the grid
    // added none.
    QCOMPARE(m_boite->textes(), QStringList({QStringLiteral("Invalid email")}));
    // The new row has to get a free key although 900 is already taken by a row the counter does
    // not know of.
    QCOMPARE(Adresses(), QStringList({QStringLiteral("first@b.fr"), QStringLiteral("second@b.fr")}));
    QTRY_COMPARE(m_page->NotebookDestinataires->tabText(TfPageDestinataires::OngletDestinataires),
                 QStringLiteral("Email list (2)"));
    CapturerFenetre(*m_fenetre, QStringLiteral("recipients-added-from-grid"));
}

// Another message's recipients are written to that message's own table.
void CasPageDestinataires::ajoutSurUnAutreMessage()
{
    sgbd->ExecuterRequete(QStringLiteral(
        "insert into Messages ([Indice Message], [Indice Dossier], Message) values (2, 4, 'Autumn offer')"));
    // The message number is changed first and the table reopened after, since the name of the
    // table opened is built on that number.
    varGlob().IndiceMessage = 2;
    m_module->ChangerTableDestinataires({}, {});
    QVERIFY(m_module->tDestinataires.Active());
    bool expire = false;
    QuandDialogue<TfAjoutDestinataire>(
        [](TfAjoutDestinataire& dialogue) {
            if (!dialogue.PremierEdit) {
                dialogue.reject();
                return;
            }
            Saisir(dialogue.PremierEdit, QStringLiteral("second@b.fr"));
            dialogue.bpOkClick();
        },
        &expire);
    Cliquer(QStringLiteral("bpAjoutDestinataire"));
    QVERIFY(!expire);
    // The row must be in Destinataires2 and carry message number 2, and the first message's table
    // must stay empty: a dialog still bound to the earlier table would fail both.
    QCOMPARE(sgbd->CompterEnregistrements(QStringLiteral("Destinataires2"),
                                          QStringLiteral("Email = 'second@b.fr' and [Indice Message] = 2")),
             1);
    QCOMPARE(sgbd->CompterEnregistrements(QStringLiteral("Destinataires1")), 0);
    QCOMPARE(Adresses(), QStringList({QStringLiteral("second@b.fr")}));
}

// The two lengths just outside the accepted range, which goes from 1 to 255; each has its own
// message. The second text ends with a space, which is part of the comparison.
void CasPageDestinataires::colonneRefusee_data()
{
    QTest::addColumn<QString>("taille");
    QTest::addColumn<QString>("message");
    QTest::newRow("256") << "256"
                         << "Field size must be lower than 256";
    QTest::newRow("0") << "0"
                       << "Field size must be greater than 0 ";
}

// Refuses a length out of range, then accepts 255 for the same name, and at last renames the
// column. The refused attempt must leave nothing behind, or the second declaration of Ville would
// meet a column that already exists.
void CasPageDestinataires::colonneRefusee()
{
    QFETCH(QString, taille);
    QFETCH(QString, message);
    AjouterColonne(QStringLiteral("Ville"), taille);
    QVERIFY2(m_boite->textes().contains(message), qPrintable(m_boite->textes().join('|')));
    QVERIFY(resteOuvertApresOk);
    QVERIFY(!m_module->tDestinataires.FindField(QStringLiteral("Ville")));
    // 255 is accepted: the recipient table gets the column; a rename keeps it under the new name.
    AjouterColonne(QStringLiteral("Ville"), QStringLiteral("255"));
    QVERIFY(m_module->tDestinataires.FindField(QStringLiteral("Ville")));
    // Puts the structure list on the new column; the double click below opens the dialog for the
    // row that is current there.
    QVERIFY(m_module->tDetStructsTables.Locate(QStringLiteral("Nom Champ"), QStringLiteral("Ville")));
    QuandDialogue<TfAjoutColonne>([](TfAjoutColonne& dialogue) {
        titresVus << dialogue.windowTitle();
        Saisir(dialogue.edNomChamp, QStringLiteral("City"));
        dialogue.bpOkClick();
    });
    // Cleared after the callback is registered and before the dialog opens. The callback runs only
    // when the dialog shows, so its title is the single entry left.
    titresVus.clear();
    m_page->dbgStructureDblClick();
    QCOMPARE(titresVus, QStringList({QStringLiteral("Modify field")}));
    // A rename is seen in three places: the new name is there, the old one is gone, and the grid
    // shows the new title beside the address.
    QVERIFY(m_module->tDestinataires.FindField(QStringLiteral("City")));
    QVERIFY(!m_module->tDestinataires.FindField(QStringLiteral("Ville")));
    QCOMPARE(TitresColonnesGrille(*m_page->dbgDestinataires),
             QStringList({QStringLiteral("Email address"), QStringLiteral("City")}));
}

void CasPageDestinataires::listeRougeNormalisee_data()
{
    QTest::addColumn<bool>("dossier");
    QTest::newRow("global list") << false;
    QTest::newRow("folder list") << true;
}

// Both lists use the same dialog and the same table, so what is checked is the folder number
// stored with the address: 4 from the folder's tab and 0 from the global one.
void CasPageDestinataires::listeRougeNormalisee()
{
    QFETCH(bool, dossier);
    QuandDialogue<TfAjoutModificationEmailListeRouge>([](TfAjoutModificationEmailListeRouge& dialogue) {
        titresVus << dialogue.windowTitle();
        Saisir(dialogue.edEmail, QStringLiteral("  Carol@Red.FR "));
        dialogue.bpOkClick();
    });
    titresVus.clear();
    Cliquer(dossier ? QStringLiteral("bpAjoutEmailListeRougeDossier")
                    : QStringLiteral("bpAjoutEmailListeRouge"));
    QCOMPARE(titresVus, QStringList({QStringLiteral("Add email in remove list")}));
    QCOMPARE(sgbd->CompterEnregistrements(
                 QStringLiteral("ListeRouge"),
                 QStringLiteral("Email = 'carol@red.fr' and IdDossier = %1").arg(dossier ? 4 : 0)),
             1);
    // One list shows the new address and the other must stay empty, which proves that each dataset
    // keeps to its own folder number.
    QCOMPARE((dossier ? m_module->tListeRougeDossier : m_module->tListeRouge).RecordCount(), 1);
    QCOMPARE((dossier ? m_module->tListeRouge : m_module->tListeRougeDossier).RecordCount(), 0);
    // Delete all asks, then empties only this list.
    m_boite->repondre(BoiteMessage::Oui);
    Cliquer(dossier ? QStringLiteral("bpSuppressionCompleteListeRougeDossier")
                    : QStringLiteral("bpSuppressionCompleteListeRouge"));
    QCOMPARE(sgbd->CompterEnregistrements(QStringLiteral("ListeRouge")), 0);
}

void CasPageDestinataires::hardBounceNormalise()
{
    QuandDialogue<TfAjoutModificationEmailBounce>([](TfAjoutModificationEmailBounce& dialogue) {
        titresVus << dialogue.windowTitle();
        Saisir(dialogue.edEmail, QStringLiteral(" Frank@Bounce.FR"));
        dialogue.bpOkClick();
    });
    titresVus.clear();
    Cliquer(QStringLiteral("bpAjoutBounce"));
    QCOMPARE(titresVus, QStringList({QStringLiteral("Add email")}));
    QCOMPARE(sgbd->CompterEnregistrements(QStringLiteral("HardBounces"),
                                          QStringLiteral("Email = 'frank@bounce.fr'")),
             1);
    QTRY_COMPARE(m_page->NotebookDestinataires->tabText(TfPageDestinataires::OngletBounces),
                 QStringLiteral("Bounces (1)"));
}

// A domain typed as a whole address is stored as its domain part; a bad domain is refused.
void CasPageDestinataires::domaineExcluNormalise()
{
    // Used for a good text and for a bad one. The callback closes the dialog itself when it is
    // still open after OK, and records that in resteOuvertApresOk for the check that follows.
    const auto ajouter = [this](const QString& texte) {
        QuandDialogue<TfAjoutDomaine>([texte](TfAjoutDomaine& dialogue) {
            titresVus << dialogue.windowTitle();
            Saisir(dialogue.DBEdit1, texte);
            dialogue.bpOkClick();
            // Refused, the dialog stays with the text: the user gives up.
            resteOuvertApresOk = dialogue.isVisible();
            if (resteOuvertApresOk)
                dialogue.reject();
        });
        Cliquer(QStringLiteral("bpAjoutDomaine"));
    };
    titresVus.clear();
    ajouter(QStringLiteral(" someone@Spam.example.com "));
    QCOMPARE(titresVus, QStringList({QStringLiteral("Add domain name")}));
    // The part before the at sign and the blanks are dropped, but the capital letter stays: unlike
    // an address, the domain is not put in lower case.
    QCOMPARE(sgbd->CompterEnregistrements(QStringLiteral("ExcludedDomains"),
                                          QStringLiteral("[Domain] = 'Spam.example.com'")),
             1);
    ajouter(QStringLiteral("ab.c"));
    QCOMPARE(m_boite->textes(), QStringList({QStringLiteral("Invalid domain name")}));
    QVERIFY(resteOuvertApresOk);
    // The count is still that of the first domain, so the refused text was not stored.
    QCOMPARE(sgbd->CompterEnregistrements(QStringLiteral("ExcludedDomains")), 1);
    QTRY_COMPARE(m_page->NotebookDestinataires->tabText(TfPageDestinataires::OngletDomainesExclus),
                 QStringLiteral("Excluded domains (1)"));
}

// A rule's refusal of a cell typed in a list's grid reaches the user as its box.
void CasPageDestinataires::adresseRefuseeDansLaGrille()
{
    DataSet& liste = m_module->tListeRouge;
    // The row goes in through the dataset, so the grid learns of it without a refresh. Its address
    // is a valid one and passes the rule.
    liste.Append();
    liste.FieldByName(QStringLiteral("Email")).SetValue(QStringLiteral("kept@red.fr"));
    liste.Post();
    m_boite->effacer();
    auto* grille = m_page->findChild<QTableView*>(QStringLiteral("dbgListeRouge"));
    QVERIFY(grille);
    QTabWidget* onglets = m_page->NotebookDestinataires;
    for (int i = 0; i < onglets->count(); ++i)
        if (onglets->widget(i)->isAncestorOf(grille))
            onglets->setCurrentIndex(i);
    QVERIFY(grille->isVisible());
    const auto* modele = qobject_cast<ModeleTableDonnees*>(grille->model());
    QVERIFY(modele);
    // The column is looked up by field name, as the address is not the first column of this list.
    int colonne = -1;
    for (int c = 0; c < modele->columnCount(); ++c)
        if (modele->Champ(c) && modele->Champ(c)->Name() == QLatin1String("Email"))
            colonne = c;
    QVERIFY(colonne >= 0);
    const QModelIndex cellule = modele->index(0, colonne);
    // The editor takes its text from the cell, so the row must have been read before it is opened.
    QTRY_COMPARE(modele->data(cellule).toString(), QStringLiteral("kept@red.fr"));

    grille->setCurrentIndex(cellule);
    QTest::keyClick(grille, Qt::Key_F2);
    auto* editeur = grille->viewport()->findChild<QLineEdit*>();
    QVERIFY(editeur && editeur->isVisible());
    editeur->selectAll();
    QTest::keyClicks(editeur, QStringLiteral("not an address"));
    // The delegate commits the editor's text once back in the event loop.
    QTest::keyClick(editeur, Qt::Key_Return);
    // Waited for, since the text is written after the key has been handled.
    QTRY_COMPARE(m_boite->textes(), QStringList({QStringLiteral("Invalid email")}));
    // Here the refusal comes as a warning, while the add dialog reports an invalid address as an
    // information.
    QCOMPARE(m_boite->affichages().constFirst().genre, BoiteMessage::Genre::Avertissement);
    // The stored address is unchanged, and the count shows that the refused text did not become a
    // row of its own.
    QCOMPARE(
        sgbd->CompterEnregistrements(QStringLiteral("ListeRouge"), QStringLiteral("Email = 'kept@red.fr'")),
        1);
    QCOMPARE(sgbd->CompterEnregistrements(QStringLiteral("ListeRouge")), 1);
}

namespace {

// Every message box shown, by its text, as the user sees them come (two stacked ones count two).
class BoitesMontrees : public QObject
{
public:
    // Installed on the application, the filter sees the events of all its windows, message boxes
    // included. It is taken off in the destructor, so it listens for the lifetime of this object
    // only.
    BoitesMontrees() { qApp->installEventFilter(this); }
    ~BoitesMontrees() override { qApp->removeEventFilter(this); }
    QStringList textes;

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override
    {
        // A box is counted when it is shown, not when it is created, and its text is noted at
        // once, since the box may be gone when the list is read.
        if (evenement->type() == QEvent::Show)
            if (auto* boite = qobject_cast<QMessageBox*>(objet))
                textes << boite->text();
        return false;
    }
};

// The cell editor the grid shows, null when none.
QLineEdit* EditeurOuvert(QTableView* grille)
{
    // Goes through all the edits and keeps to the visible one: an editor that was just closed is
    // deleted later by Qt, so a hidden one can still be a child of the viewport.
    for (QLineEdit* editeur : grille->viewport()->findChildren<QLineEdit*>())
        if (editeur->isVisible())
            return editeur;
    return nullptr;
}

// Keys typed on the grid as the user types them: the first opens the editor, which takes the others.
void TaperDansLaGrille(QTableView* grille, const QString& texte)
{
    // After the first key the focus is in the editor, so the rest is sent to whatever widget has
    // the focus. A text of one letter ends with the first line. The grid needs a current cell that
    // can be edited.
    QTest::keyClicks(grille, texte.left(1));
    QTest::keyClicks(QApplication::focusWidget(), texte.mid(1));
}

} // namespace

// Brings the grid's tab forward, waits for the cell that reads the text, clicks it and waits until
// it is current and the grid has the focus. It returns a value, so it cannot use the test macros,
// which return nothing: on failure it logs the reason and returns an invalid index for the caller
// to check.
QModelIndex CasPageDestinataires::MontrerCellule(QTableView* grille, const QString& champ,
                                                 const QString& texte)
{
    QTabWidget* onglets = m_page->NotebookDestinataires;
    for (int i = 0; i < onglets->count(); ++i)
        if (onglets->widget(i)->isAncestorOf(grille))
            onglets->setCurrentIndex(i);
    const auto* modele = qobject_cast<ModeleTableDonnees*>(grille->model());
    int colonne = -1;
    for (int c = 0; modele && c < modele->columnCount(); ++c)
        if (modele->Champ(c) && modele->Champ(c)->Name() == champ && !grille->isColumnHidden(c))
            colonne = c;
    // Told apart from a missing row, as waiting would not make the column appear.
    if (colonne < 0 || !grille->isVisible()) {
        qWarning() << "No column" << champ << "shown in" << grille->objectName();
        return {};
    }
    QModelIndex cellule;
    // Matches the whole displayed text and takes the first hit; with no hit the default index is
    // invalid, and the wait goes on until the rows have been read.
    const auto trouver = [&] {
        const QModelIndexList trouvees =
            modele->match(modele->index(0, colonne), Qt::DisplayRole, texte, 1, Qt::MatchExactly);
        cellule = trouvees.value(0);
        return cellule.isValid();
    };
    if (!QTest::qWaitFor(trouver)) {
        qWarning() << "No cell of" << champ << "reads" << texte;
        return {};
    }
    QTest::mouseClick(grille->viewport(), Qt::LeftButton, {}, grille->visualRect(cellule).center());
    // The focus can reach the grid a little after the click, and keys typed before that would go
    // elsewhere.
    if (!QTest::qWaitFor([&] { return grille->hasFocus() && grille->currentIndex() == cellule; })) {
        qWarning() << "The click left the focus on" << QApplication::focusWidget() << "the current cell"
                   << grille->currentIndex();
        return {};
    }
    return cellule;
}

// Each row gives a grid, a field, a statement that writes one record, the text its cell shows, the
// text to type, and the box expected. An empty text to type means that the cell is emptied. The
// value compared is the one displayed: a bounce of status 1 reads "Err".
void CasPageDestinataires::saisieRefuseeDansLaGrille_data()
{
    QTest::addColumn<QString>("grille");
    QTest::addColumn<QString>("champ");
    QTest::addColumn<QString>("preparation");
    QTest::addColumn<QString>("stocke");
    QTest::addColumn<QString>("tape");
    QTest::addColumn<QString>("boite");
    const QString destinataire = QStringLiteral(
        "insert into Destinataires1 ([Indice Auto], [Indice Message], [Indice Import], Email, Domaine) "
        "values (1, 1, -1, 'kept@b.fr', 'b.fr')");
    const QString email = QStringLiteral("Invalid email");
    QTest::newRow("recipients, a malformed address") << "dbgDestinataires"
                                                     << "Email" << destinataire << "kept@b.fr"
                                                     << "x" << email;
    QTest::newRow("recipients, an empty address") << "dbgDestinataires"
                                                  << "Email" << destinataire << "kept@b.fr"
                                                  << "" << email;
    QTest::newRow("global remove list")
        << "dbgListeRouge"
        << "Email"
        << "insert into ListeRouge (Indice, Email, IdDossier) values (1, 'kept@red.fr', 0)"
        << "kept@red.fr"
        << "x" << email;
    QTest::newRow("folder remove list")
        << "dbgListeRougeDossier"
        << "Email"
        << "insert into ListeRouge (Indice, Email, IdDossier) values (1, 'kept@red.fr', 4)"
        << "kept@red.fr"
        << "x" << email;
    QTest::newRow("bounces, an address") << "dbgHardBounces"
                                         << "Email"
                                         << "insert into HardBounces (Email, Status) values ('kept@bo.fr', 1)"
                                         << "kept@bo.fr"
                                         << "x" << email;
    QTest::newRow("bounces, a letter in a number")
        << "dbgHardBounces"
        << "Status"
        << "insert into HardBounces (Email, Status) values ('kept@bo.fr', 1)"
        << "Err"
        << "a"
        << "'a' is not a valid integer value for field 'Status'";
    // The date keeps what is stored unless a date is typed (SQLite reads the column as text).
    const QString bounceDate = QStringLiteral(
        "insert into HardBounces (Email, Status, [Date]) values ('kept@bo.fr', 1, '2026-01-02 03:04:05')");
    QTest::newRow("bounces, a letter in a date")
        << "dbgHardBounces"
        << "Date" << bounceDate << "2026-01-02 03:04:05"
        << "x"
        << "\"x\" is not a date. Type it as 2026-12-18 14:30 or 2026-12-18; the date was not changed.";
    QTest::newRow("bounces, an empty date")
        << "dbgHardBounces"
        << "Date" << bounceDate << "2026-01-02 03:04:05"
        << ""
        << "A date is needed. Type it as 2026-12-18 14:30 or 2026-12-18; the date was not changed.";
    QTest::newRow("excluded domains") << "dbgDomainesAExclure"
                                      << "Domain"
                                      << "insert into ExcludedDomains (Domain) values ('kept.fr')"
                                      << "kept.fr"
                                      << "x"
                                      << "Invalid domain name";
    // A column declared through its dialog.
    QTest::newRow("declared columns, a letter in a length")
        << "dbgStructure"
        << "Taille"
        << "column"
        << "50"
        << "a"
        << "'a' is not a valid integer value for field 'Taille'";
    QTest::newRow("filter rules, an unknown operator")
        << "dbgFiltrage"
        << "Operateur"
        << "insert into Filtres_Destinataires ([Indice Message], Champ, Operateur, Valeur, Indice, "
           "TypeChamp) "
           "values (1, 'Email', 'Contain', 'dup', 1, 0)"
        << "Contain"
        << "x"
        << "Unknow operator";
}

// Follows one refused entry through its whole life on the real message box: refused by a click
// elsewhere, given back with its text selected, refused again by Enter, then abandoned by Escape.
// At each step the stored value must be unchanged and each refusal must show one box, not two.
void CasPageDestinataires::saisieRefuseeDansLaGrille()
{
    QFETCH(QString, grille);
    QFETCH(QString, champ);
    QFETCH(QString, preparation);
    QFETCH(QString, stocke);
    QFETCH(QString, tape);
    QFETCH(QString, boite);
    if (preparation == QLatin1String("column")) {
        AjouterColonne(QStringLiteral("Prenom"), QStringLiteral("50"));
        QVERIFY(!resteOuvertApresOk);
        // As the window manager gives the window back its keys once the dialog is gone.
        m_fenetre->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_fenetre.get()));
    } else {
        sgbd->ExecuterRequete(preparation);
    }
    // The record was written by a statement, so each open list is read again; a closed one is left
    // closed.
    for (DataSet* liste : {&m_module->tListeRouge, &m_module->tListeRougeDossier, &m_module->tDomainesExclus,
                           &m_module->tHardBounces, &m_module->tFiltresDestinataires})
        if (liste->Active())
            liste->Refresh();
    m_page->bpRefreshListeDestinatairesClick();
    auto* vue = m_page->findChild<QTableView*>(grille);
    QVERIFY(vue);
    // The real box from here on.
    BoiteMessage::installer(std::make_unique<BoiteMessageGui>());
    m_boite = nullptr;
    BoitesMontrees boites;
    const QModelIndex cellule = MontrerCellule(vue, champ, stocke);
    QVERIFY(cellule.isValid());

    // An empty entry cannot be typed on the grid, since a key is needed to open the editor. F2
    // opens it on the stored text, which is then selected and deleted.
    if (tape.isEmpty()) {
        QTest::keyClick(vue, Qt::Key_F2);
        QVERIFY(EditeurOuvert(vue));
        QTest::keyClick(EditeurOuvert(vue), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(EditeurOuvert(vue), Qt::Key_Delete);
    } else {
        // A key typed on the grid opens the editor with it.
        TaperDansLaGrille(vue, tape);
    }
    QVERIFY(EditeurOuvert(vue));
    // Makes sure that what is about to be refused is the text meant, before anything is submitted.
    QCOMPARE(EditeurOuvert(vue)->text(), tape);

    // A click on the grid's empty space ends the edit.
    const int bas = vue->rowViewportPosition(cellule.row()) + vue->rowHeight(cellule.row());
    const QPoint vide(5, (bas + vue->viewport()->height()) / 2);
    QCOMPARE(vue->indexAt(vide), QModelIndex());
    QuestionVue premiere;
    // Set up before the click: it presses Enter on the box that comes and keeps its text and a
    // picture of it, or notes that none came in time.
    EntreeSurQuestion(&premiere);
    QTest::mouseClick(vue->viewport(), Qt::LeftButton, {}, vide);
    QTRY_VERIFY(!premiere.texte.isEmpty() || premiere.expire);
    QVERIFY(!premiere.expire);
    QCOMPARE(premiere.texte, boite);
    QDir().mkpath(QStringLiteral(EMAIL_BINARY_DIR "/screenshots"));
    QVERIFY(
        premiere.image.save(QStringLiteral(EMAIL_BINARY_DIR "/screenshots/box-refused-edit-%1-%2%3.png")
                                .arg(grille, champ, tape.isEmpty() ? QStringLiteral("-empty") : QString())));
    // The editor comes back with the text, all of it selected, the row as stored.
    QTRY_VERIFY(EditeurOuvert(vue) && EditeurOuvert(vue)->hasFocus());
    // The user gets the entry back as typed and fully selected, so the next key replaces it, while
    // the model still shows the stored value.
    QCOMPARE(EditeurOuvert(vue)->text(), tape);
    QCOMPARE(EditeurOuvert(vue)->selectedText(), tape);
    QCOMPARE(cellule.data().toString(), stocke);
    CapturerFenetre(*m_fenetre,
                    QStringLiteral("refused-edit-%1-%2%3")
                        .arg(grille, champ, tape.isEmpty() ? QStringLiteral("-empty") : QString()));

    // The user types over it and presses Enter: one box again.
    QuestionVue seconde;
    EntreeSurQuestion(&seconde);
    // The whole text was selected, so x replaces it and the editor holds "x" alone.
    QTest::keyClick(EditeurOuvert(vue), Qt::Key_X);
    QTest::keyClick(EditeurOuvert(vue), Qt::Key_Return);
    QTRY_VERIFY(!seconde.texte.isEmpty() || seconde.expire);
    QVERIFY(!seconde.expire);
    QTRY_VERIFY(EditeurOuvert(vue) && EditeurOuvert(vue)->hasFocus());
    QCOMPARE(EditeurOuvert(vue)->text(), QStringLiteral("x"));
    // Two boxes in all, one for each refusal. The second text may differ from the first: an
    // emptied date first asks for a date and then, with x in its place, says that x is not one.
    QCOMPARE(boites.textes, QStringList({boite, seconde.texte}));

    // Escape gives up the edit without a third box and hands the focus back to the grid with the
    // stored value in the cell.
    QTest::keyClick(EditeurOuvert(vue), Qt::Key_Escape);
    QTRY_VERIFY(!EditeurOuvert(vue));
    QVERIFY(vue->hasFocus());
    QCOMPARE(cellule.data().toString(), stocke);
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(boites.textes.size(), 2);
    // The grid goes on: a key opens the editor again.
    QTest::keyClick(vue, Qt::Key_Escape);
    // A grid left in the middle of an edit would not open an editor again, so one more key checks
    // that it works as before.
    QTest::keyClicks(vue, QStringLiteral("y"));
    QVERIFY(EditeurOuvert(vue));
    QTest::keyClick(EditeurOuvert(vue), Qt::Key_Escape);
    QTRY_VERIFY(!EditeurOuvert(vue));
    m_module->tDestinataires.Refresh();
    QCOMPARE(cellule.data().toString(), stocke);
}

// The length is that of the column: 50 as declared by the case itself, and 200 for an excluded
// domain. The last column is a short text that the rule accepts.
void CasPageDestinataires::saisieBorneeALaLongueur_data()
{
    QTest::addColumn<QString>("grille");
    QTest::addColumn<QString>("champ");
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("longueur");
    QTest::addColumn<QString>("valide");
    QTest::newRow("recipients, a declared column") << "dbgDestinataires"
                                                   << "Prenom"
                                                   << "Destinataires1" << 50 << "Bob";
    QTest::newRow("excluded domains") << "dbgDomainesAExclure"
                                      << "Domain"
                                      << "ExcludedDomains" << 200 << "bob.fr";
}

// The editor must stop at the column's length, so that a text too long is never sent to the
// database. A short valid text is then typed in the same cell to show that it still saves.
void CasPageDestinataires::saisieBorneeALaLongueur()
{
    QFETCH(QString, grille);
    QFETCH(QString, champ);
    QFETCH(QString, table);
    QFETCH(int, longueur);
    QFETCH(QString, valide);
    AjouterColonne(QStringLiteral("Prenom"), QString::number(50));
    QVERIFY(!resteOuvertApresOk);
    // As the window manager gives the window back its keys once the dialog is gone.
    m_fenetre->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_fenetre.get()));
    AjouterDestinataire(1, QStringLiteral("kept@b.fr"));
    // Both tables get a cell that reads Ann, whichever of them the row is about, so that the same
    // search finds the cell to edit.
    sgbd->ExecuterRequete(QStringLiteral("update Destinataires1 set Prenom = 'Ann'"));
    sgbd->ExecuterRequete(QStringLiteral("insert into ExcludedDomains (Domain) values ('Ann')"));
    m_module->tDomainesExclus.Refresh();
    m_page->bpRefreshListeDestinatairesClick();
    auto* vue = m_page->findChild<QTableView*>(grille);
    QVERIFY(vue);
    const QModelIndex cellule = MontrerCellule(vue, champ, QStringLiteral("Ann"));
    QVERIFY(cellule.isValid());
    // A domain of 300 letters is refused as a domain: its length is what the editor keeps.
    const QString tape = QString(300, QLatin1Char('p'));
    TaperDansLaGrille(vue, tape);
    QVERIFY(EditeurOuvert(vue));
    // Of the 300 letters typed the first 50, or 200, remain. Escape then drops them before they
    // could be judged by the rule.
    QCOMPARE(EditeurOuvert(vue)->text(), tape.left(longueur));
    QTest::keyClick(EditeurOuvert(vue), Qt::Key_Escape);
    QTRY_VERIFY(!EditeurOuvert(vue));
    TaperDansLaGrille(vue, valide);
    QTest::keyClick(EditeurOuvert(vue), Qt::Key_Return);
    QTRY_COMPARE(cellule.data().toString(), valide);
    QCOMPARE(m_boite->textes(), QStringList());
    // Read from the table: the one row there holds the new text, and neither Ann nor a part of the
    // long one.
    QCOMPARE(LireColonne(QStringLiteral("select [%1] from %2").arg(champ, table)), QStringList({valide}));
}

// The excluded-domain dialog's OK button, pressed where the user sees it: the rule's box shows.
void CasPageDestinataires::domaineRefuseParLeBoutonOk()
{
    // Filled inside the callback and checked after it, as a failed check while the modal dialog is
    // open would leave it waiting.
    bool bouton = false;
    QStringList grilleApresRefus;
    const auto* grille = m_page->findChild<QTableView*>(QStringLiteral("dbgDomainesAExclure"));
    QVERIFY(grille);
    QuandDialogue<TfAjoutDomaine>([&bouton, &grilleApresRefus, grille](TfAjoutDomaine& dialogue) {
        Taper(dialogue.DBEdit1, QStringLiteral("ab.c"));
        // Goes through the image button the user sees and checks that it shows and is enabled; the
        // other domain case calls the dialog's method directly and would not notice a button that
        // is covered or missing.
        auto* ok = dialogue.findChild<BpRollover*>(QStringLiteral("bpValid_image"));
        bouton = ok && ok->isVisible() && ok->isEnabled();
        // Looks at the grid behind the dialog while the refused record is still being edited,
        // since a new row could already show there without having been saved.
        if (bouton)
            QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
        // Refused, the dialog still open with the text: the list shows no such domain.
        const QAbstractItemModel* modele = grille->model();
        for (int ligne = 0; ligne < modele->rowCount(); ++ligne)
            for (int colonne = 0; colonne < modele->columnCount(); ++colonne)
                grilleApresRefus << modele->index(ligne, colonne).data().toString();
        QCOMPARE(dialogue.DBEdit1->text(), QStringLiteral("ab.c"));
        if (dialogue.isVisible())
            dialogue.reject();
    });
    Cliquer(QStringLiteral("bpAjoutDomaine"));
    QVERIFY(bouton);
    QVERIFY2(!grilleApresRefus.contains(QStringLiteral("ab.c")), qPrintable(grilleApresRefus.join(u'|')));
    QCOMPARE(m_boite->textes(), QStringList({QStringLiteral("Invalid domain name")}));
    QCOMPARE(m_boite->affichages().constFirst().genre, BoiteMessage::Genre::Avertissement);
    QCOMPARE(sgbd->CompterEnregistrements(QStringLiteral("ExcludedDomains")), 0);
}

void CasPageDestinataires::suppressionDestinataireConfirmee_data()
{
    QTest::addColumn<bool>("confirme");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

// The rule's question comes as a Yes/No box; the answer decides.
void CasPageDestinataires::suppressionDestinataireConfirmee()
{
    QFETCH(bool, confirme);
    AjouterDestinataire(1, QStringLiteral("gone@b.fr"));
    m_module->tDestinataires.Refresh();
    // Starts from an empty list of boxes, so that the first display examined below is the question
    // itself.
    m_boite->effacer();
    m_boite->repondre(confirme ? BoiteMessage::Oui : BoiteMessage::Non);
    Cliquer(QStringLiteral("bpSupprimeDestinataireCourant"));
    QCOMPARE(m_boite->textes(), QStringList({QStringLiteral("Do you confirm suppression of  gone@b.fr ?")}));
    // The kind and the exact pair of buttons are compared, not just the text: a question offering
    // other buttons would give the scripted answer another meaning.
    QCOMPARE(m_boite->affichages().constFirst().genre, BoiteMessage::Genre::Confirmation);
    QCOMPARE(m_boite->affichages().constFirst().boutons, int(BoiteMessage::Oui | BoiteMessage::Non));
    QCOMPARE(sgbd->CompterEnregistrements(QStringLiteral("Destinataires1")), confirme ? 0 : 1);
}

// Every delete button with its question, the button Enter would press, and the statement that
// reads the data at stake. Single rows of the lists default to Cancel, the other questions to No.
void CasPageDestinataires::entreeNeSupprimeRien_data()
{
    QTest::addColumn<QString>("preparation"); // statement writing the rows
    QTest::addColumn<QString>("colonne");     // field declared first, if any
    QTest::addColumn<QString>("ligne");       // cell clicked first, if any
    QTest::addColumn<QString>("bouton");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("defaut");
    QTest::addColumn<QString>("donnees"); // statement reading the data the question is about

    // One address typed by hand and one of import 5, so that the same two rows serve all three
    // ways of deleting recipients.
    const QString destinataires = QStringLiteral(
        "insert into Destinataires1 ([Indice Auto], [Indice Message], [Indice Import], Email, Domaine) "
        "values (1, 1, -1, 'anne@a.fr', 'a.fr'), (2, 1, 5, 'bob@b.fr', 'b.fr')");
    const QString adresses = QStringLiteral("select Email from Destinataires1");
    QTest::newRow("all recipients") << destinataires << ""
                                    << ""
                                    << "bpSuppressionDestinataires"
                                    << "Do you confirm suppression of all data ?"
                                    << "No" << adresses;
    QTest::newRow("last import of recipients") << destinataires << ""
                                               << ""
                                               << "bpSuppressionDernierImport"
                                               << "Do you confirm suppression of the last import of "
                                                  "recipients ?\nThe last import is number 5: its 1 "
                                                  "row(s) will be deleted."
                                               << "No" << adresses;
    QTest::newRow("one recipient") << destinataires << ""
                                   << "bob@b.fr"
                                   << "bpSupprimeDestinataireCourant"
                                   << "Do you confirm suppression of  bob@b.fr ?"
                                   << "No" << adresses;

    const QString champs = QStringLiteral("select [Nom Champ] from Det_Structs_Tables");
    // No statement is needed here: the field declared through the dialog is both the data and the
    // row to click.
    QTest::newRow("one field") << ""
                               << "Ville"
                               << "Ville"
                               << "bpSuppressionColonne"
                               << "Do you really want to remove field Ville ?"
                               << "No" << champs;
    QTest::newRow("all fields") << ""
                                << "Ville"
                                << ""
                                << "bpSuppressionDesColonnes"
                                << "Do you confirm deletion of all fields (except email) ?"
                                << "No" << champs;
    QTest::newRow("filter rule") << "insert into Filtres_Destinataires ([Indice Message], Champ, Operateur, "
                                    "Valeur, Indice, TypeChamp) "
                                    "values (1, 'Email', 'Contain', 'dup', 1, 0)"
                                 << ""
                                 << "dup"
                                 << "bpSupprimeRegleFiltrage"
                                 << "Do you really want to remove the filter ?"
                                 << "No"
                                 << "select Valeur from Filtres_Destinataires";

    const QString listesRouges = QStringLiteral(
        "insert into ListeRouge (Indice, Email, IdDossier, [Indice Message], [Indice Import], Date) values "
        "(1, 'g1@red.fr', 0, -1, 7, '2026-12-01 10:00:00'), (2, 'f1@red.fr', 4, -1, 8, '2026-12-01 "
        "10:00:00')");
    const QString listeRouge = QStringLiteral("select Email from ListeRouge");
    // The folder's buttons have the names of the global list's followed by "Dossier", so one loop
    // writes the rows of both lists. The import expected in the question is 7 for the global list
    // and 8 for the folder.
    for (const QString& suffixe : {QString(), QStringLiteral("Dossier")}) {
        const QString nom =
            suffixe.isEmpty() ? QStringLiteral("global remove list") : QStringLiteral("folder remove list");
        const char* adresse = suffixe.isEmpty() ? "g1@red.fr" : "f1@red.fr";
        QTest::addRow("%s: one row", qPrintable(nom))
            << listesRouges << "" << adresse << "bpSuppressionEmailListeRouge" + suffixe << "Delete record ?"
            << "Cancel" << listeRouge;
        QTest::addRow("%s: every row", qPrintable(nom))
            << listesRouges << ""
            << ""
            << "bpSuppressionCompleteListeRouge" + suffixe << "Do you want to delete the remove list ?"
            << "No" << listeRouge;
        QTest::addRow("%s: last import", qPrintable(nom))
            << listesRouges << ""
            << ""
            << "bpAnnulationImportListeRouge" + suffixe
            << QStringLiteral(
                   "Do you confirm suppression of the last import of remove list ?\nThe last import "
                   "is number %1: its 1 row(s) will be deleted.")
                   .arg(suffixe.isEmpty() ? 7 : 8)
            << "No" << listeRouge;
    }

    // The domain belongs to import 3, which gives the undo button something to ask about.
    const QString domaines =
        QStringLiteral("insert into ExcludedDomains ([Domain], [Indice Message], [Indice Import], Date) "
                       "values ('spam.example', -1, 3, '2026-12-03 09:00:00')");
    const QString domainesLus = QStringLiteral("select [Domain] from ExcludedDomains");
    QTest::newRow("excluded domains: one row") << domaines << ""
                                               << "spam.example"
                                               << "bpSuppressionDomaine"
                                               << "Delete record ?"
                                               << "Cancel" << domainesLus;
    QTest::newRow("excluded domains: every row") << domaines << ""
                                                 << ""
                                                 << "bpSuppressionDesDomaines"
                                                 << "Do you confirm cancellation of the list"
                                                 << "No" << domainesLus;
    QTest::newRow("excluded domains: last import") << domaines << ""
                                                   << ""
                                                   << "bpAnnulationImportDomaineAExclure"
                                                   << "Do you confirm suppression of the last import of "
                                                      "excluded domains ?\nThe last import is number 3: "
                                                      "its 1 row(s) will be deleted."
                                                   << "No" << domainesLus;

    const QString bounces =
        QStringLiteral("insert into HardBounces (Email, [Indice Import], Date, UsedDate) values "
                       "('last@import.fr', 7, '2026-12-01 10:00:00', '2026-12-01 10:00:00')");
    const QString bouncesLus = QStringLiteral("select Email from HardBounces");
    QTest::newRow("bounces: one row") << bounces << ""
                                      << "last@import.fr"
                                      << "bpSuppressionBounce"
                                      << "Delete record ?"
                                      << "Cancel" << bouncesLus;
    QTest::newRow("bounces: every row") << bounces << ""
                                        << ""
                                        << "bpSuppressionDesBounces"
                                        << "Do you want to delete the bounce list ?"
                                        << "No" << bouncesLus;
    QTest::newRow("bounces: last import")
        << bounces << ""
        << ""
        << "bpAnnulationImportBounces"
        << "Do you confirm suppression of the last import of bounces ?\nThe "
           "last import is number 7: its 1 row(s) will be deleted."
        << "No" << bouncesLus;
}

// Opens each question on the real box and presses Enter without choosing. The default button must
// be the one that keeps the data, so the rows read before and after have to be the same.
void CasPageDestinataires::entreeNeSupprimeRien()
{
    QFETCH(QString, preparation);
    QFETCH(QString, colonne);
    QFETCH(QString, ligne);
    QFETCH(QString, bouton);
    QFETCH(QString, question);
    QFETCH(QString, defaut);
    QFETCH(QString, donnees);
    if (!preparation.isEmpty())
        sgbd->ExecuterRequete(preparation);
    if (!colonne.isEmpty())
        AjouterColonne(colonne, QStringLiteral("40"));
    // The rows were written by a statement, and the buttons work on what the datasets have read.
    for (DataSet* liste : {&m_module->tListeRouge, &m_module->tListeRougeDossier, &m_module->tDomainesExclus,
                           &m_module->tHardBounces})
        if (liste->Active())
            liste->Refresh();
    m_module->RouvrirFiltresDestinataires();
    m_page->bpRefreshListeDestinatairesClick();
    const QStringList avant = LireColonne(donnees);
    // With nothing in the table the final comparison would hold whatever the button did.
    QVERIFY(!avant.isEmpty());
    // The real box from here on.
    BoiteMessage::installer(std::make_unique<BoiteMessageGui>());
    m_boite = nullptr;
    // Brings the tab forward before the row is looked for, since CliquerCellule() searches visible
    // grids only. Rows are clicked in the cases where the button acts on the current one.
    QVERIFY(MontrerBouton(bouton));
    if (!ligne.isEmpty())
        CliquerCellule(*m_page, ligne);
    QuestionVue vue;
    // Has to be waiting before the click: the click does not return until the box has been
    // answered.
    EntreeSurQuestion(&vue);
    Cliquer(bouton);
    QVERIFY(!vue.expire);
    if (bouton == QLatin1String("bpSuppressionDernierImport"))
        vue.image.save(QStringLiteral("/tmp/question-undo-import.png"));
    QCOMPARE(vue.texte, question);
    // Enter presses the default button, so its name explains the result: if it were Yes, the
    // comparison of the data would fail too.
    QCOMPARE(vue.defaut, defaut);
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(LireColonne(donnees), avant);
    // For a column the data is also the table's own structure: the field must still be in the
    // recipient table, not only in the list of declared ones.
    if (!colonne.isEmpty())
        QVERIFY(m_module->tDestinataires.FindField(colonne));
}

// The number selects the list in the two arrays of triDesListes(), 0 global, 1 folder, 2 domains,
// 3 bounces. The statement is the one the dataset must have after the click.
void CasPageDestinataires::triDesListes_data()
{
    QTest::addColumn<int>("liste");
    QTest::addColumn<QString>("champ");
    QTest::addColumn<QString>("sql");
    QTest::newRow("global by Date, newest first")
        << 0 << "Date"
        << "select * from ListeRouge where IdDossier=0 order by [Date] DESC";
    // The title shows a message's name, but the sort is made on the number stored in the row.
    QTest::newRow("folder by Message: its number")
        << 1 << "Message"
        << "select * from ListeRouge where IdDossier=4 order by [Indice Message]";
    QTest::newRow("domains by Domain") << 2 << "Domain"
                                       << "select * from ExcludedDomains order by [Domain]";
    QTest::newRow("bounces by Date") << 3 << "Date"
                                     << "select * from HardBounces order by [Date] DESC";
}

void CasPageDestinataires::triDesListes()
{
    QFETCH(int, liste);
    QFETCH(QString, champ);
    QFETCH(QString, sql);
    // Both arrays follow the same order, so one number picks a dataset and the grid that shows it.
    DataSet* datasets[] = {&m_module->tListeRouge, &m_module->tListeRougeDossier, &m_module->tDomainesExclus,
                           &m_module->tHardBounces};
    QTableView* grilles[] = {m_page->dbgListeRouge, m_page->dbgListeRougeDossier, m_page->dbgDomainesAExclure,
                             m_page->dbgHardBounces};
    CliquerTitre(grilles[liste], champ);
    // Compares the whole statement: the folder's condition must survive the change of order, or
    // the list would mix the rows of all the lists. The dataset has to be open again on it.
    QCOMPARE(datasets[liste]->SQL(), sql);
    QVERIFY(datasets[liste]->Active());
}

// The number is matched by the switch of verrouDUnAutrePoste(); number 4 has no label of its own
// there and is served by the default branch.
void CasPageDestinataires::verrouDUnAutrePoste_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("refus");
    QTest::newRow("recipients: delete all")
        << 0 << "Unauthorized operation, recipient list modification in progress by bob";
    QTest::newRow("recipients: add a column")
        << 1 << "Unauthorized operation, recipient list modification in progress by bob";
    QTest::newRow("remove list: delete all") << 2 << "Unauthorized operation, lock by another station -> bob";
    QTest::newRow("excluded domains: import")
        << 3 << "Unauthorized operation, lock by another station -> bob";
    QTest::newRow("recipients: import")
        << 4 << "Unauthorized operation, recipient list modification in progress by bob";
    QTest::newRow("excluded domains: undo the last import")
        << 5 << "Unauthorized operation, lock by another station -> bob";
    QTest::newRow("remove list: import") << 6 << "Unauthorized operation, lock by another station -> bob";
}

// Another workstation holds a lock on its own connection: on the multi-user kinds the page's
// action is refused naming the holder and changes nothing; elsewhere there are no locks.
void CasPageDestinataires::verrouDUnAutrePoste()
{
    QFETCH(int, action);
    QFETCH(QString, refus);
    // The other workstation: a connection of its own, its own user.
    const std::unique_ptr<SGBD> autre = sgbd->Cloner();
    // Its state names bob, the user the refusals must mention, and the same message 1, so that
    // both stations compete for the same recipient list.
    VarGlob etatAutre;
    etatAutre.NomUtilisateur = QStringLiteral("bob");
    etatAutre.IndiceMessage = 1;
    VerrousAppli verrousAutre(*autre, autre->Connexion(), etatAutre);
    // Locks between workstations exist on the multi-user kind alone; on the other kinds each
    // action goes through, and the expected counts follow this flag.
    const bool multiUtilisateur = sgbd->CodeSGBD() == SGBD::CodeMySQL;
    AjouterDestinataire(1, QStringLiteral("anne@b.fr"));
    sgbd->ExecuterRequete(QStringLiteral(
        "insert into ListeRouge (Indice, Email, IdDossier, [Indice Message], [Indice Import], Date) values "
        "(1, 'gone@b.fr', 0, -1, -1, '2026-12-01 10:00:00')"));
    m_module->tListeRouge.Refresh();
    bool dialogueVu = false;
    QList<int> imports;
    // Replaces the import wizard with a note of the mode asked for: an entry means that the page
    // let the import start, and none that it was stopped before.
    m_page->DonnerServices().importer = [&imports](TfPageDestinataires::ModeImport mode) { imports << mode; };
    switch (action) {
    case 0:
        // The lock is taken just before the action, and its success is checked, since an action
        // that goes through would otherwise prove nothing.
        QVERIFY(verrousAutre.VerrouillerEditionDestinataires());
        m_boite->repondre(BoiteMessage::Oui);
        m_page->bpSuppressionDestinatairesClick();
        QCOMPARE(sgbd->CompterEnregistrements(QStringLiteral("Destinataires1")), multiUtilisateur ? 1 : 0);
        break;
    case 1: {
        m_page->NotebookDestinataires->setCurrentIndex(TfPageDestinataires::OngletStructure);
        QVERIFY(verrousAutre.VerrouillerEditionDestinataires());
        bool expire = false;
        // Where the action is refused no dialog appears, so the watch is given 2 seconds; it must
        // have run out before the case ends, or it would catch a dialog of the next one.
        QuandDialogue<TfAjoutColonne>(
            [&dialogueVu](TfAjoutColonne& dialogue) {
                dialogueVu = true;
                dialogue.reject();
            },
            &expire, 2000);
        m_page->bpAjoutColonneClick();
        QCOMPARE(dialogueVu, !multiUtilisateur);
        // A refusal shows no dialog: the watch gives up on its own before the next case.
        if (multiUtilisateur)
            QTRY_VERIFY(expire);
        break;
    }
    case 2:
        QVERIFY(verrousAutre.VerrouillerListeRouge());
        m_boite->repondre(BoiteMessage::Oui);
        Cliquer(QStringLiteral("bpSuppressionCompleteListeRouge"));
        QCOMPARE(sgbd->CompterEnregistrements(QStringLiteral("ListeRouge")), multiUtilisateur ? 1 : 0);
        break;
    case 3:
        QVERIFY(verrousAutre.VerrouillerDomainesExclus());
        Cliquer(QStringLiteral("bpImportDomaineAExclure"));
        QCOMPARE(imports.size(), multiUtilisateur ? 0 : 1);
        break;
    case 5:
        // Written inside this branch, since the undo needs an import to find: number 3 with one
        // domain.
        sgbd->ExecuterRequete(
            QStringLiteral("insert into ExcludedDomains ([Domain], [Indice Message], [Indice Import], Date) "
                           "values ('spam.example', -1, 3, '2026-12-03 09:00:00')"));
        QVERIFY(verrousAutre.VerrouillerDomainesExclus());
        m_boite->repondre(BoiteMessage::Oui);
        Cliquer(QStringLiteral("bpAnnulationImportDomaineAExclure"));
        QCOMPARE(sgbd->CompterEnregistrements(QStringLiteral("ExcludedDomains")), multiUtilisateur ? 1 : 0);
        break;
    case 6:
        QVERIFY(verrousAutre.VerrouillerListeRouge());
        Cliquer(QStringLiteral("bpImportListeRouge"));
        QCOMPARE(imports.size(), multiUtilisateur ? 0 : 1);
        break;
    default:
        // Both workstations import into the same recipient list: the second one is refused.
        QVERIFY(verrousAutre.VerrouillerEditionDestinataires());
        m_page->bpImportTableClick();
        QCOMPARE(imports.size(), multiUtilisateur ? 0 : 1);
        // The import is replaced by a note and writes nothing, so the single recipient is still
        // there either way.
        QCOMPARE(sgbd->CompterEnregistrements(QStringLiteral("Destinataires1")), 1);
    }
    // On the multi-user kind the refusal must be among the boxes, elsewhere it must be absent.
    // Other boxes, such as the question itself, are allowed.
    if (multiUtilisateur)
        QVERIFY2(m_boite->textes().contains(refus), qPrintable(m_boite->textes().join('|')));
    else
        QVERIFY2(!m_boite->textes().contains(refus), qPrintable(m_boite->textes().join('|')));
    // This workstation holds nothing afterwards.
    QVERIFY(!verrousAppli->DetientEditionDestinataires());
    QVERIFY(!verrousAppli->DetientListeRouge());
    QVERIFY(!verrousAppli->DetientDomainesExclus());
}

// An empty refusal means that the action is allowed. Bounces and the global remove list stay open,
// while the excluded domains refuse both actions, each with its own message.
void CasPageDestinataires::listesPendantUnEnvoi_data()
{
    QTest::addColumn<QString>("bouton");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("refus");
    // The sending client keeps the bounces current while campaigns run: they stay open to the
    // user; the excluded domains change nothing under a queued campaign.
    QTest::newRow("bounces: delete all") << "bpSuppressionDesBounces"
                                         << "HardBounces" << QString();
    QTest::newRow("bounces: import") << "bpImportBounces"
                                     << "HardBounces" << QString();
    QTest::newRow("global remove list: delete all") << "bpSuppressionCompleteListeRouge"
                                                    << "ListeRouge" << QString();
    QTest::newRow("excluded domains: delete all")
        << "bpSuppressionDesDomaines"
        << "ExcludedDomains"
        << "Unauthorized operation, campaigns are still present in the execution list";
    QTest::newRow("excluded domains: import")
        << "bpImportDomaineAExclure"
        << "ExcludedDomains"
        << "Function not available because the message is in the sending list";
}

// A campaign waits in the sending list: each list's delete-all and import follow its own rule.
void CasPageDestinataires::listesPendantUnEnvoi()
{
    QFETCH(QString, bouton);
    QFETCH(QString, table);
    QFETCH(QString, refus);
    // This row puts a campaign in the sending list, the condition under which the buttons are
    // tried.
    sgbd->ExecuterRequete(
        QStringLiteral("insert into Ent_Suivis ([Indice Suivi], Status, Poste) values (7, 1, 'bob')"));
    sgbd->ExecuterRequete(QStringLiteral("insert into HardBounces (Email, Status) values ('gone@b.fr', 3)"));
    sgbd->ExecuterRequete(QStringLiteral(
        "insert into ListeRouge (Indice, Email, IdDossier, [Indice Message], [Indice Import], Date) values "
        "(1, 'gone@b.fr', 0, -1, -1, '2026-12-01 10:00:00')"));
    sgbd->ExecuterRequete(
        QStringLiteral("insert into ExcludedDomains ([Domain], [Indice Message], [Indice Import], Date) "
                       "values ('spam.example', -1, -1, '2026-12-03 09:00:00')"));
    QList<int> imports;
    m_page->DonnerServices().importer = [&imports](TfPageDestinataires::ModeImport mode) { imports << mode; };
    // The answer is ready for the buttons that ask. An action refused earlier does not reach its
    // question, which the exact list of boxes shows below.
    m_boite->repondre(BoiteMessage::Oui);
    Cliquer(bouton);
    const bool importer = bouton.startsWith(QLatin1String("bpImport"));
    if (refus.isEmpty()) {
        // When allowed, an import leaves one note and the table as it was, since the replacement
        // writes nothing; a delete-all leaves no note and empties the table.
        QCOMPARE(imports.size(), importer ? 1 : 0);
        QCOMPARE(sgbd->CompterEnregistrements(table), importer ? 1 : 0);
        QVERIFY2(
            !m_boite->textes().contains(QStringLiteral("Unauthorized operation, campaigns are still present "
                                                       "in the execution list")),
            qPrintable(m_boite->textes().join('|')));
    } else {
        // When refused, the message is the only box, nothing was started and the row is still
        // there.
        QCOMPARE(m_boite->textes(), QStringList{refus});
        QVERIFY(imports.isEmpty());
        QCOMPARE(sgbd->CompterEnregistrements(table), 1);
    }
    QVERIFY(!verrousAppli->DetientListeRouge());
    QVERIFY(!verrousAppli->DetientDomainesExclus());
}

// With a single good address there is nothing to show, so the check ends on a short information
// instead of opening its dialog.
void CasPageDestinataires::verificationSansProbleme()
{
    AjouterDestinataire(1, QStringLiteral("alice@ok.fr"));
    m_page->bpVerificationDestinatairesClick();
    QCOMPARE(m_boite->textes(), QStringList({QStringLiteral("Check done")}));
    QCOMPARE(m_boite->affichages().value(0).titre, QStringLiteral("Info"));
}

void CasPageDestinataires::verificationAvecProblemes()
{
    AjouterDestinataire(1, QStringLiteral("alice@ok.fr"));
    AjouterDestinataire(2, QStringLiteral("bob@dup.fr"));
    AjouterDestinataire(3, QStringLiteral("bob@dup.fr"));
    AjouterDestinataire(4, QStringLiteral("broken"));
    const int poste = varGlob().DonnerIndicePoste();
    int lignes = -1;
    QStringList titres;
    bool expire = false;
    QString problemes, destinataires, apresSuppression;
    bool trouve = false;
    QuandDialogue<TfVerificationEmail>(
        [&](TfVerificationEmail& dialogue) {
            // The list is filled by a loader, so its two rows are waited for before the count and
            // the titles are read.
            QVERIFY(LignesGrilleLues(*dialogue.dbgDestinatairesProb, 2));
            lignes = dialogue.dbgDestinatairesProb->model()->rowCount();
            titres = TitresColonnesGrille(*dialogue.dbgDestinatairesProb);
            problemes = dialogue.affNbDestinatairesProb->text();
            destinataires = dialogue.nbDestinataires->text();
            // Deleting the duplicate leaves one copy: the problem list keeps the invalid one.
            trouve = m_module->tDestinatairesProb.Locate(QStringLiteral("IdEmail"), 3);
            if (trouve)
                dialogue.bpSuppressionClick();
            // Read right after the deletion, before the dialog closes: the count must already have
            // gone from 2 to 1.
            apresSuppression = dialogue.affNbDestinatairesProb->text();
            dialogue.bpFermerClick();
        },
        &expire);
    m_page->bpVerificationDestinatairesClick();
    QVERIFY(!expire);
    QCOMPARE(lignes, 2);
    // The dialog shows the problems and the whole list as two numbers, 2 out of 4, both taken
    // before the deletion.
    QCOMPARE(problemes, QStringLiteral("2"));
    QCOMPARE(destinataires, QStringLiteral("4"));
    QVERIFY(trouve);
    QCOMPARE(apresSuppression, QStringLiteral("1"));
    QCOMPARE(titres.mid(0, 5),
             QStringList({QStringLiteral("Wrong adresse"), QStringLiteral("Remove List"),
                          QStringLiteral("Bounces"), QStringLiteral("Duplicate"), QStringLiteral("Email")}));
    QCOMPARE(Adresses(), QStringList({QStringLiteral("alice@ok.fr"), QStringLiteral("bob@dup.fr"),
                                      QStringLiteral("broken")}));
    // The rows go when the dialog hides.
    QCOMPARE(sgbd->CompterEnregistrements(QStringLiteral("DestinatairesProb"),
                                          QStringLiteral("IndicePoste=%1").arg(poste)),
             0);
}

// The bulk deletion's question inside the verification dialog, answered by Enter on the real box.
// Nothing may be deleted: neither the problems listed nor the recipients behind them.
void CasPageDestinataires::verificationEntreeNeSupprimeRien()
{
    AjouterDestinataire(1, QStringLiteral("alice@ok.fr"));
    AjouterDestinataire(2, QStringLiteral("bob@dup.fr"));
    AjouterDestinataire(3, QStringLiteral("bob@dup.fr"));
    AjouterDestinataire(4, QStringLiteral("broken"));
    m_page->bpRefreshListeDestinatairesClick();
    const QStringList avant = Adresses();
    BoiteMessage::installer(std::make_unique<BoiteMessageGui>());
    m_boite = nullptr;
    QuestionVue vue;
    int problemes = -1;
    bool expire = false;
    QuandDialogue<TfVerificationEmail>(
        [&](TfVerificationEmail& dialogue) {
            dialogue.panneau->cbInvalide->setChecked(true);
            // Waits for a box raised from within a dialog that is itself modal, so it is set up
            // here, just before the button that asks.
            EntreeSurQuestion(&vue);
            CliquerImage(dialogue.panneau->bpSuppressionMultiple);
            problemes = dialogue.dbgDestinatairesProb->model()->rowCount();
            CliquerImage(dialogue.bpFermer);
        },
        &expire);
    Cliquer(QStringLiteral("bpVerificationDestinataires"));
    QVERIFY(!expire);
    QVERIFY(!vue.expire);
    QCOMPARE(
        vue.texte,
        QStringLiteral("Do you confirm deletion of emails\n-Invalids\n-In red list\n-Bounces\n-Duplicates"));
    QCOMPARE(vue.defaut, QStringLiteral("No"));
    // Read after the answer and before the dialog is closed, since closing it clears the list.
    QCOMPARE(problemes, 2);
    QCOMPARE(Adresses(), avant);
}

// Deleting the last problem hides the list, and the dialog must keep its size and its text line
// must not move. Geometry is taken before and after, while the dialog is open.
void CasPageDestinataires::verificationGardeSaTaille()
{
    AjouterDestinataire(1, QStringLiteral("alice@ok.fr"));
    AjouterDestinataire(2, QStringLiteral("broken"));
    m_page->bpRefreshListeDestinatairesClick();
    QSize avant, apres;
    QRect ligneAvant, ligneApres;
    bool vide = false;
    bool expire = false;
    QuandDialogue<TfVerificationEmail>(
        [&](TfVerificationEmail& dialogue) {
            QTableView& grille = *dialogue.dbgDestinatairesProb;
            // The grid starts empty and is filled by a loader; the size is measured once the
            // single problem is shown.
            QTRY_COMPARE(grille.model()->rowCount(), 1);
            avant = dialogue.size();
            ligneAvant = dialogue.affDestinatairesIncompletsEtDoublons->geometry();
            CapturerFenetre(dialogue, QStringLiteral("verification-one-problem"));
            // Selects the problem by a click in the fifth column, which holds the address after
            // the four category columns.
            QTest::mouseClick(grille.viewport(), Qt::LeftButton, {},
                              grille.visualRect(grille.model()->index(0, 4)).center());
            CliquerImage(dialogue.panneau->bpSuppression);
            // The group around the list disappears with its last row; this is checked too, since
            // an unchanged size would mean little if nothing had been hidden.
            vide = !dialogue.grpDestinatairesProb->isVisible();
            apres = dialogue.size();
            ligneApres = dialogue.affDestinatairesIncompletsEtDoublons->geometry();
            CapturerFenetre(dialogue, QStringLiteral("verification-emptied"));
            CliquerImage(dialogue.bpFermer);
        },
        &expire);
    Cliquer(QStringLiteral("bpVerificationDestinataires"));
    QVERIFY(!expire);
    QVERIFY(vide);
    QCOMPARE(apres, avant);
    QCOMPARE(ligneApres, ligneAvant);
    QCOMPARE(Adresses(), QStringList({QStringLiteral("alice@ok.fr")}));
}

// The verification's grid shows a long address whole beside the category columns, its dialog
// widened for it within the screen.
void CasPageDestinataires::verificationAdressesEntieres()
{
    // Invalid (two at signs), so that it is among the problems; wider than the dialog's first
    // width leaves it, not than the suite's screen (800 pixels offscreen).
    const QString longue = QStringLiteral("firstname.middlename.lastname@@subsidiary.example.test");
    AjouterDestinataire(1, longue);
    AjouterDestinataire(2, QStringLiteral("bob@dup.fr"));
    AjouterDestinataire(3, QStringLiteral("bob@dup.fr"));
    bool expire = false;
    int largeur = -1;
    int voulue = -1;
    bool visible = false;
    QuandDialogue<TfVerificationEmail>(
        [&](TfVerificationEmail& dialogue) {
            QTableView* grille = dialogue.dbgDestinatairesProb;
            int email = -1;
            // Finds the address by its visible title, since hidden columns carry titles as well.
            for (int c = 0; c < grille->model()->columnCount(); ++c)
                if (!grille->isColumnHidden(c) &&
                    grille->model()->headerData(c, Qt::Horizontal).toString() == QLatin1String("Email"))
                    email = c;
            QVERIFY(email >= 0);
            QModelIndex cellule;
            // Looks through all the rows at each try: the position of the long address among the
            // problems does not matter, only that it has been read.
            const auto trouver = [&] {
                for (int r = 0; r < grille->model()->rowCount(); ++r)
                    if (grille->model()->index(r, email).data().toString() == longue)
                        cellule = grille->model()->index(r, email);
                return cellule.isValid();
            };
            QVERIFY2(QTest::qWaitFor(trouver, 10000),
                     qPrintable(QString::number(grille->model()->rowCount())));
            voulue = QFontMetrics(grille->font()).horizontalAdvance(longue);
            // The dialog widens as the window system lets it.
            [[maybe_unused]] const bool elargie =
                QTest::qWaitFor([&] { return grille->columnWidth(email) > voulue; }, 3000);
            // The column may be wide enough and still run out of the view, so the whole cell has
            // to lie inside the viewport as well.
            visible = cellule.isValid() && grille->viewport()->rect().contains(grille->visualRect(cellule));
            largeur = grille->columnWidth(email);
            dialogue.grab().save(QStringLiteral("/tmp/i57b_verification.png"));
            BpRollover* fermer = dialogue.bpFermer->Bouton();
            QVERIFY(fermer && fermer->isVisible());
            QTest::mouseClick(fermer, Qt::LeftButton, {}, fermer->rect().center());
        },
        &expire);
    Cliquer(QStringLiteral("bpVerificationDestinataires"));
    QVERIFY(!expire);
    QVERIFY(visible);
    QVERIFY2(largeur > voulue, qPrintable(QStringLiteral("%1 <= %2").arg(largeur).arg(voulue)));
}

// Changes and deletions from the dialog, then its closing. The case ends by letting Qt carry out
// its postponed deletions, so that anything the dialog's grid still used after its model had gone
// would show here.
void CasPageDestinataires::verificationFermeeApresSuppression()
{
    // Fifteen recipients, two problems: a broken address and a duplicate.
    for (int i = 1; i <= 13; ++i)
        AjouterDestinataire(i, QStringLiteral("person%1@ok.fr").arg(i, 2, 10, QLatin1Char('0')));
    AjouterDestinataire(14, QStringLiteral("broken-address"));
    AjouterDestinataire(15, QStringLiteral("person07@ok.fr"));
    m_module->tDestinataires.Refresh();
    bool expire = false;
    bool changeVu = false;
    QStringList avant;
    QStringList apres;
    QStringList comptes;
    bool fermee = false;
    // Becomes null by itself when the selection model is destroyed, so the end of the case can
    // tell before from after without touching a deleted object.
    QPointer<QItemSelectionModel> choix;
    QuandDialogue<TfVerificationEmail>(
        [&](TfVerificationEmail& dialogue) {
            QTableView* grille = dialogue.dbgDestinatairesProb;
            // A function written and called on the spot, so that the column number can be constant
            // and is -1 when no title reads Email.
            const int email = [grille] {
                for (int c = 0; c < grille->model()->columnCount(); ++c)
                    if (grille->model()->headerData(c, Qt::Horizontal).toString() == QLatin1String("Email"))
                        return c;
                return -1;
            }();
            QVERIFY(email >= 0);
            const auto adresses = [grille, email] {
                QStringList textes;
                for (int r = 0; r < grille->model()->rowCount(); ++r)
                    textes << grille->model()->index(r, email).data().toString();
                return textes;
            };
            QVERIFY(LignesGrilleLues(*grille, 2));
            avant = adresses();
            comptes << dialogue.nbDestinataires->text() << dialogue.affNbDestinatairesProb->text();
            // The second problem, the later copy of person07. It stays current through the
            // cancelled change, and the deletion then falls on it.
            const QRect cellule = grille->visualRect(grille->model()->index(1, email));
            QTest::mouseClick(grille->viewport(), Qt::LeftButton, {}, cellule.center());
            // A second dialog opens from within the first, so its callback is registered here,
            // inside the callback of the outer one. It cancels, and nothing is changed.
            QuandDialogue<TfAjoutDestinataire>([&changeVu](TfAjoutDestinataire& modification) {
                changeVu = true;
                CliquerImage(modification.findChild<EmplacementImage*>(QStringLiteral("bpAbandon")));
            });
            CliquerImage(dialogue.bpModification);
            CliquerImage(dialogue.bpSuppression);
            apres = adresses();
            // Together with the two numbers read before, the list goes from 15 recipients and 2
            // problems to 14 and 1.
            comptes << dialogue.nbDestinataires->text() << dialogue.affNbDestinatairesProb->text();
            CapturerFenetre(dialogue, QStringLiteral("verification-after-delete"));
            choix = grille->selectionModel();
            CliquerImage(dialogue.bpFermer);
            fermee = !dialogue.isVisible();
        },
        &expire);
    Cliquer(QStringLiteral("bpVerificationDestinataires"));
    QVERIFY(!expire);
    QVERIFY(changeVu);
    QCOMPARE(avant, QStringList({QStringLiteral("broken-address"), QStringLiteral("person07@ok.fr")}));
    QCOMPARE(apres, QStringList({QStringLiteral("broken-address")}));
    // "Email list" and "Errors list" count what is left.
    QCOMPARE(comptes, QStringList({"15", "2", "14", "1"}));
    QVERIFY(fermee);
    // What the dialog's grid left to be deleted later goes now, its model gone.
    QVERIFY(choix);
    // Qt deletes some objects only when the event loop next runs; sending those events now makes
    // it happen inside this case, where a failure can be attributed to it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!choix);
    const QStringList restes = Adresses();
    // Fourteen left, with a single person07: one of the two copies was deleted and not both.
    QCOMPARE(restes.size(), 14);
    QCOMPARE(restes.count(QStringLiteral("person07@ok.fr")), 1);
}

// Without a replacement the page opens its own export dialog; with one set, import and export hand
// over to it instead. The second half relies on that to collect the modes the buttons ask for.
void CasPageDestinataires::importExportSansAssistant()
{
    AjouterDestinataire(1, QStringLiteral("alice@ok.fr"));
    m_module->tDestinataires.Refresh();
    // Without a replacement the export dialog shows, its value labels set by the page.
    QStringList vus;
    QuandDialogue<TfExport>([&vus](TfExport& d) {
        vus << d.lbMsg->text() << d.txt1->text() << d.txt2->text() << d.txt3->text();
        d.bpCancelClick();
    });
    m_page->bpExportTableClick();
    // The labels carry the kind of what is named, then the folder's name and the message's; the
    // last one is empty.
    QCOMPARE(vus,
             QStringList({QStringLiteral("Message"), QStringLiteral("Clients"),
                          m_module->tMessages.FieldByName(QStringLiteral("Message")).AsString(), QString()}));
    QVERIFY(m_boite->textes().isEmpty());
    QList<int> modes;
    QStringList valeurs;
    m_page->DonnerServices().importer = [&modes](TfPageDestinataires::ModeImport mode) { modes << mode; };
    // Import modes and export kinds are noted in the same list, so one comparison checks what was
    // called and in which order.
    m_page->DonnerServices().exporter = [&](TfPageDestinataires::GenreExport genre, const QStringList& v) {
        modes << genre;
        valeurs = v;
    };
    m_page->bpImportTableClick();
    Cliquer(QStringLiteral("bpImportListeRougeDossier"));
    Cliquer(QStringLiteral("bpImportBounces"));
    m_page->bpExportTableClick();
    QCOMPARE(
        modes,
        QList<int>({TfPageDestinataires::ImportDestinataires, TfPageDestinataires::ImportListeRougeDossier,
                    TfPageDestinataires::ImportHardBounces, TfPageDestinataires::ExportDestinataires}));
    // The first value handed over with an export is the folder's name, as in the dialog above.
    QCOMPARE(valeurs.value(0), QStringLiteral("Clients"));
}

void CasPageDestinataires::ongletsAvecDonnees_data()
{
    QTest::addColumn<bool>("admin");
    QTest::newRow("user") << false;
    QTest::newRow("administrator") << true;
}

// Every tab shows its rows, in either mode; with EMAIL_CAPTURES_DIR set, a picture of each tab is
// saved there.
void CasPageDestinataires::ongletsAvecDonnees()
{
    QFETCH(bool, admin);
    varGlob().DefinirModeAdmin(admin);
    // The mode is a global setting that would stay on for the cases that follow. The guard resets
    // it on every way out, a failed check included.
    const auto modeUtilisateur = qScopeGuard([] { varGlob().DefinirModeAdmin(false); });
    AjouterDestinataire(1, QStringLiteral("alice.martin@example.com"));
    AjouterDestinataire(2, QStringLiteral("bruno.dubois@example.fr"));
    AjouterDestinataire(3, QStringLiteral("celine.petit@mail.example.org"));
    // One row for the global list and one for folder 4, both naming message 1, whose title the
    // lists must show.
    sgbd->ExecuterRequete(
        QStringLiteral("insert into ListeRouge (Indice, Email, IdDossier, [Indice Message], Date) values "
                       "(1, 'gone@example.com', 0, 1, '2026-12-01 10:00:00'), "
                       "(2, 'left@example.fr', 4, 1, '2026-12-02 11:00:00')"));
    // As after a message was opened through the chooser: the messages of every folder and of the
    // current one, which name the message of each remove-list row.
    if (!m_module->tMessagesSelect.Active())
        m_module->tMessagesSelect.Open();
    m_module->FiltrerMessagesDossierEnCours(4);
    for (DataSet* messages : {&m_module->tMessagesSelect, &m_module->tMessagesDossierEnCours})
        messages->Refresh();
    // From here to the rule each remaining list gets a single row. The rule on "example" matches
    // all three recipients, so their count stays 3.
    sgbd->ExecuterRequete(
        QStringLiteral("insert into ExcludedDomains ([Domain], [Indice Message], [Indice Import], Date) "
                       "values ('spam.example', -1, -1, '2026-12-03 09:00:00')"));
    sgbd->ExecuterRequete(QStringLiteral("insert into HardBounces (Email, Status, Date) values "
                                         "('nobody@example.org', 3, '2026-12-04 08:00:00')"));
    sgbd->ExecuterRequete(
        QStringLiteral("insert into Filtres_Destinataires ([Indice Message], Champ, Operateur, Valeur, "
                       "Indice, TypeChamp) values (1, 'Email', 'Contain', 'example', 1, 0)"));
    m_module->ChangerTableDestinataires({}, {});
    m_module->RouvrirFiltresDestinataires();
    m_fenetre->resize(1200, 800);
    const QString dossier = qEnvironmentVariable("EMAIL_CAPTURES_DIR");
    // Grids, expected row counts and titles follow the order of the tabs, so the tab's number is
    // the index into all three.
    QTableView* grilles[] = {m_page->dbgDestinataires,     m_page->dbgStructure,
                             m_page->dbgFiltrage,          m_page->dbgListeRouge,
                             m_page->dbgListeRougeDossier, m_page->dbgDomainesAExclure,
                             m_page->dbgHardBounces};
    const int attendues[] = {3, 1, 1, 1, 1, 1, 1};
    // A first visit of each tab counts its rows into its caption.
    for (int onglet = 6; onglet >= 0; --onglet)
        m_page->NotebookDestinataires->setCurrentIndex(onglet);
    const QList<QStringList> titres = {{"Email address"},
                                       {"Field name", "Length", "Obligatory"},
                                       {"Field", "Operator", "Value"},
                                       {"Date", "Email address", "Message"},
                                       {"Date", "Email", "Status"},
                                       {"Date", "Excluded domain"},
                                       {"Date", "Email", "Status"}};
    for (int onglet = 0; onglet < 7; ++onglet) {
        m_page->NotebookDestinataires->setCurrentIndex(onglet);
        QCoreApplication::processEvents();
        const QAbstractItemModel& modele = *grilles[onglet]->model();
        QTRY_COMPARE(modele.rowCount(), attendues[onglet]);
        // A row can be counted before it has been read and then shows the waiting text; the
        // picture and the comparisons need the real one.
        QTRY_VERIFY(modele.index(0, 0).data().toString() != ModeleTableDonnees::TexteAttente());
        QCOMPARE(TitresColonnesGrille(*grilles[onglet]), titres[onglet]);
        // The remove lists name the message each address came from (the folder list under the
        // title "Status").
        if (onglet == TfPageDestinataires::OngletListeRouge ||
            onglet == TfPageDestinataires::OngletListeRougeDossier)
            QCOMPARE(modele.index(0, 2).data().toString(), QStringLiteral("Spring offer"));
        const QPixmap image = m_fenetre->grab();
        QVERIFY(!image.isNull());
        if (!dossier.isEmpty())
            QVERIFY(image.save(dossier + QStringLiteral("/recipients-tab%1-%2.png")
                                             .arg(onglet)
                                             .arg(admin ? QStringLiteral("admin") : QStringLiteral("user"))));
    }
}

// The recipient dataset is closed while the import works and shows its rows afterwards.
void CasPageDestinataires::importRouvreLesDestinataires()
{
    AjouterDestinataire(1, QStringLiteral("alice@ok.fr"));
    m_module->tDestinataires.Refresh();
    bool fermePendant = false;
    // The replacement import looks at the dataset while it runs, then writes a row behind its
    // back, as a real import does on its own connection.
    m_page->DonnerServices().importer = [&](TfPageDestinataires::ModeImport) {
        fermePendant = !m_module->tDestinataires.Active();
        AjouterDestinataire(2, QStringLiteral("bruno@ok.fr"), 5);
    };
    m_page->bpImportTableClick();
    QVERIFY(fermePendant);
    // Reopened by the page when the import returns: no refresh is made here, and the two rows must
    // already be there.
    QVERIFY(m_module->tDestinataires.Active());
    QCOMPARE(m_module->tDestinataires.RowCount(), 2);
}

// The statement is used for the rows present before the import and for the imported ones. Its last
// value, the import number 7, is replaced by -1 for the former.
void CasPageDestinataires::importMontreLesLignes_data()
{
    QTest::addColumn<int>("onglet");
    QTest::addColumn<QString>("bouton");
    QTest::addColumn<QString>("insertion"); // %1: the row's number
    QTest::addColumn<QString>("legende");
    QTest::newRow("bounces") << int(TfPageDestinataires::OngletBounces) << "bpImportBounces"
                             << "insert into HardBounces (Email, Status, [Indice Import]) values "
                                "('b%1@shop.test', 3, 7)"
                             << "Bounces (5)";
    QTest::newRow("global remove list")
        << int(TfPageDestinataires::OngletListeRouge) << "bpImportListeRouge"
        << "insert into ListeRouge (Indice, Email, IdDossier, [Indice Message], [Indice Import]) values "
           "(%1, 'r%1@shop.test', 0, 1, 7)"
        << "Global remove list (5)";
    QTest::newRow("folder remove list")
        << int(TfPageDestinataires::OngletListeRougeDossier) << "bpImportListeRougeDossier"
        << "insert into ListeRouge (Indice, Email, IdDossier, [Indice Message], [Indice Import]) values "
           "(%1, 'f%1@shop.test', 4, 1, 7)"
        << "Remove List-Clients (5)";
}

// After an import the list on screen must show its rows at once. Two rows are there first, the
// import adds three, and the grid is compared right after the click, without waiting.
void CasPageDestinataires::importMontreLesLignes()
{
    QFETCH(int, onglet);
    QFETCH(QString, bouton);
    QFETCH(QString, insertion);
    QFETCH(QString, legende);
    // The replacement changes the final ", 7)" of the statement to ", -1)", which marks the two
    // rows as not imported.
    for (int i = 1; i <= 2; ++i)
        sgbd->ExecuterRequete(insertion.arg(i).replace(QLatin1String(", 7)"), QLatin1String(", -1)")));
    m_page->NotebookDestinataires->setCurrentIndex(onglet);
    auto* liste = m_page->NotebookDestinataires->widget(onglet)->findChild<QTableView*>();
    QVERIFY(liste);
    QTRY_COMPARE(liste->model()->rowCount(), 2);
    // The wizard's import, done on its own connection as the import thread does.
    m_page->DonnerServices().importer = [&insertion](TfPageDestinataires::ModeImport) {
        for (int i = 3; i <= 5; ++i)
            sgbd->ExecuterRequete(insertion.arg(i));
    };
    Cliquer(bouton);
    // At once: no wait for the rows; the caption follows when its count comes.
    QCOMPARE(liste->model()->rowCount(), 5);
    QTRY_COMPARE(m_page->NotebookDestinataires->tabText(onglet), legende);
    QVERIFY(liste->isVisible());
    // The picture is named after the row of data, with hyphens in place of blanks.
    CapturerFenetre(*m_fenetre, QStringLiteral("import-shows-rows-") +
                                    QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
}

// What another station may do while row 1, bob, is current. A row added above moves bob to row 2;
// if bob is gone the row that took its place, zed, becomes current at row 1; in an emptied list
// there is no current row, written as -1.
void CasPageDestinataires::rafraichissementGardeLaLigne_data()
{
    QTest::addColumn<QString>("grille");
    QTest::addColumn<QString>("changement"); // statement run by another station before the refresh
    QTest::addColumn<QString>("attendue");   // the current row's address after it; empty: none
    QTest::addColumn<int>("ligne");
    for (const char* grille : {"recipients", "hard bounces"}) {
        const bool destinataires = QLatin1String(grille) == QLatin1String("recipients");
        const QString table =
            destinataires ? QStringLiteral("Destinataires1") : QStringLiteral("HardBounces");
        QTest::addRow("%s, a row added above", grille)
            << grille
            << (destinataires
                    ? QStringLiteral("insert into Destinataires1 ([Indice Auto], [Indice Message], "
                                     "Email, Domaine) values (5, 1, 'aaron@b.fr', 'b.fr')")
                    : QStringLiteral("insert into HardBounces (Email, Status) values ('aaron@b.fr', 3)"))
            << "bob@b.fr" << 2;
        QTest::addRow("%s, the row gone", grille)
            << grille << QStringLiteral("delete from %1 where Email='bob@b.fr'").arg(table) << "zed@b.fr"
            << 1;
        QTest::addRow("%s, emptied", grille)
            << grille << QStringLiteral("delete from %1").arg(table) << "" << -1;
    }
}

// Runs the same scenario on the recipients and on the bounces, two lists that read their rows in
// their own ways, through the same dataset and model types.
void CasPageDestinataires::rafraichissementGardeLaLigne()
{
    QFETCH(QString, grille);
    QFETCH(QString, changement);
    QFETCH(QString, attendue);
    QFETCH(int, ligne);
    const QStringList adresses{"alice@b.fr", "bob@b.fr", "zed@b.fr"};
    const bool destinataires = grille == QLatin1String("recipients");
    for (int i = 0; i < adresses.size(); ++i) {
        // Keys 10, 20 and 30 leave room for the row with key 5 that one of the cases adds.
        if (destinataires)
            AjouterDestinataire(10 * (i + 1), adresses.at(i));
        else
            sgbd->ExecuterRequete(QStringLiteral("insert into HardBounces (Email, Status) values (%1, 3)")
                                      .arg(sgbd->FormaterTexteSQL(adresses.at(i))));
    }
    DataSet& dataset = destinataires ? m_module->tDestinataires : m_module->tHardBounces;
    QTableView* vue = destinataires ? m_page->dbgDestinataires : m_page->dbgHardBounces;
    m_page->NotebookDestinataires->setCurrentIndex(destinataires ? TfPageDestinataires::OngletDestinataires
                                                                 : TfPageDestinataires::OngletBounces);
    if (!dataset.Active())
        dataset.Open();
    dataset.Refresh();
    auto* modele = qobject_cast<ModeleTableDonnees*>(vue->model());
    QVERIFY(modele);
    // Both conditions are needed: the count can be right while rows are still being read, and the
    // click needs the cell's final place.
    QVERIFY(QTest::qWaitFor([&] { return !modele->LecturesEnCours() && modele->rowCount() == 3; }));
    int colonne = 0;
    while (colonne < modele->columnCount() && modele->Champ(colonne)->Name() != QLatin1String("Email"))
        ++colonne;
    QVERIFY(colonne < modele->columnCount());
    // The address in a given row, read through the column found just before, as the two lists do
    // not have it in the same place.
    const auto adresse = [&](int l) { return modele->index(l, colonne).data().toString(); };
    QCOMPARE(adresse(1), QStringLiteral("bob@b.fr"));
    const QRect cellule = vue->visualRect(modele->index(1, colonne));
    QVERIFY(vue->viewport()->rect().contains(cellule.center()));
    QTest::mouseClick(vue->viewport(), Qt::LeftButton, {}, cellule.center());
    QCOMPARE(vue->currentIndex().row(), 1);
    // The click has moved the dataset's cursor too. This is the row whose fate the refresh
    // decides.
    QCOMPARE(dataset.FieldByName(QStringLiteral("Email")).AsString(), QStringLiteral("bob@b.fr"));

    sgbd->ExecuterRequete(changement);
    dataset.Refresh();
    // Waits until the model shows as many rows as the dataset now knows of and no read is left, so
    // that the old rows are not mistaken for the new ones.
    QVERIFY(QTest::qWaitFor(
        [&] { return !modele->LecturesEnCours() && modele->rowCount() == dataset.KnownRowCount(); }));
    // The emptied list is checked on its own: there is no address to read, and neither grid nor
    // dataset may keep a row.
    if (ligne < 0) {
        QCOMPARE(modele->rowCount(), 0);
        QVERIFY(dataset.IsEmpty());
        QVERIFY(!vue->currentIndex().isValid());
        return;
    }
    QVERIFY(QTest::qWaitFor([&] { return vue->currentIndex().row() == ligne; }));
    QCOMPARE(adresse(ligne), attendue);
    QCOMPARE(dataset.FieldByName(QStringLiteral("Email")).AsString(), attendue);
    QCOMPARE(dataset.CurrentRow(), ligne);
}

// The same promise for the refresh button, which reopens more than the dataset alone. The sixth of
// thirty addresses, p06 at row 5, must still be current and be the single row selected.
void CasPageDestinataires::boutonRafraichirGardeLaLigne()
{
    // The padded number makes the address order that of the keys, so row 5 is p06.
    for (int i = 1; i <= 30; ++i)
        AjouterDestinataire(i, QStringLiteral("p%1@b.fr").arg(i, 2, 10, QLatin1Char('0')));
    m_module->tDestinataires.Refresh();
    m_fenetre->resize(1000, 700);
    m_page->NotebookDestinataires->setCurrentIndex(TfPageDestinataires::OngletDestinataires);
    QTableView& vue = *m_page->dbgDestinataires;
    QTRY_VERIFY(vue.isVisible() && vue.model()->rowCount() == 30);
    QTRY_COMPARE(vue.model()->index(5, 0).data().toString(), QStringLiteral("p06@b.fr"));
    const QRect cellule = vue.visualRect(vue.model()->index(5, 0));
    QVERIFY(vue.viewport()->rect().contains(cellule.center()));
    QTest::mouseClick(vue.viewport(), Qt::LeftButton, {}, cellule.center());
    QCOMPARE(vue.currentIndex().row(), 5);
    Cliquer(QStringLiteral("bpRefreshListeDestinataires"));
    QTRY_COMPARE(m_module->tDestinataires.FieldByName(QStringLiteral("Email")).AsString(),
                 QStringLiteral("p06@b.fr"));
    QTRY_COMPARE(vue.currentIndex().row(), 5);
    QCOMPARE(vue.model()->index(5, 0).data().toString(), QStringLiteral("p06@b.fr"));
    // Current and selected are two notions in a grid: the current row could be right while the
    // selection is lost, doubled or left on another row.
    const QModelIndexList choisies = vue.selectionModel()->selectedRows();
    QCOMPARE(choisies.size(), 1);
    QCOMPARE(choisies.first().row(), 5);
    CapturerFenetre(*m_fenetre, QStringLiteral("recipients-refresh-keeps-row"));
}

// Works on the panel alone, outside the verification dialog. After a deletion the row that moves
// up into the same place becomes current, and after the last row is deleted, the one before it.
void CasPageDestinataires::problemesGardentLaPlace()
{
    const QStringList adresses{"alice@b.fr", "bob@b.fr", "zed@b.fr"};
    for (int i = 0; i < adresses.size(); ++i) {
        AjouterDestinataire(10 * (i + 1), adresses.at(i));
        // The problems are written directly, under this workstation's number, since the panel
        // shows only its own. Each row refers to the recipient whose key it carries: 10, 20 or 30.
        sgbd->ExecuterRequeteFormat(
            QStringLiteral(
                "insert into DestinatairesProb (IndicePoste,IdEmail,Email,Invalide) values (%d,%d,%s,%s)"),
            varGlob().DonnerIndicePoste(), 10 * (i + 1), sgbd->FormaterTexteSQL(adresses.at(i)),
            sgbd->FormaterBooleenSQL(true));
    }
    PanneauProblemesDestinataires panneau(false);
    // Declared after the panel, so the buttons the list owns are destroyed before the panel they
    // were built for.
    std::vector<std::unique_ptr<BpRollover>> boutons;
    panneau.ConstruireBoutons(boutons);
    panneau.Ouvrir();
    panneau.resize(900, 360);
    panneau.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panneau));
    QTableView& vue = *panneau.dbgDestinatairesProb;
    auto* modele = qobject_cast<ModeleTableDonnees*>(vue.model());
    QVERIFY(modele);
    int colonne = 0;
    while (colonne < modele->columnCount() && modele->Champ(colonne)->Name() != QLatin1String("Email"))
        ++colonne;
    QVERIFY(colonne < modele->columnCount());
    const auto adresse = [&](int l) { return modele->index(l, colonne).data().toString(); };
    QVERIFY(LignesGrilleLues(vue, 3));
    QCOMPARE(adresse(1), QStringLiteral("bob@b.fr"));
    const QRect cellule = vue.visualRect(modele->index(1, colonne));
    QTest::mouseClick(vue.viewport(), Qt::LeftButton, {}, cellule.center());
    // The key is read from the panel, which is how its buttons know what to act on; bob has key
    // 20.
    QCOMPARE(panneau.IdEmailCourant(), 20);
    BpRollover* supprimer = panneau.bpSuppression->Bouton();
    QVERIFY(supprimer && supprimer->isVisible());
    QTest::mouseClick(supprimer, Qt::LeftButton);
    QVERIFY(LignesGrilleLues(vue, 2));
    // Bob was at row 1 and zed has moved up there, so the row number is unchanged while the key
    // goes from 20 to 30.
    QCOMPARE(vue.currentIndex().row(), 1);
    QCOMPARE(adresse(1), QStringLiteral("zed@b.fr"));
    QCOMPARE(panneau.IdEmailCourant(), 30);
    // The last row gone: the row before it.
    QTest::mouseClick(supprimer, Qt::LeftButton);
    // Zed was the last row, so the cursor steps back to alice, key 10.
    QVERIFY(LignesGrilleLues(vue, 1));
    QCOMPARE(vue.currentIndex().row(), 0);
    QCOMPARE(panneau.IdEmailCourant(), 10);
    // Single deletions from the panel raise no box at all, neither a question nor an error.
    QCOMPARE(m_boite->textes(), QStringList());
}

namespace {

// The column of the grid that shows the field, -1 when none.
int ColonneDe(const QTableView& grille, const QString& champ)
{
    // Hidden columns are counted too, since what matters is the field's place in the model. With
    // another type of model the loop does not start and the answer is -1.
    const auto* modele = qobject_cast<const ModeleTableDonnees*>(grille.model());
    for (int colonne = 0; modele && colonne < modele->columnCount(); ++colonne)
        if (const ChampDonnees* c = modele->Champ(colonne); c && c->Name() == champ)
            return colonne;
    return -1;
}

} // namespace

void CasPageDestinataires::structureChangeePendantLaLecture_data()
{
    QTest::addColumn<QString>("changement");
    QTest::newRow("an import into a new field") << "import";
    QTest::newRow("a column added") << "added";
    QTest::newRow("a column deleted") << "deleted";
}

// The columns change while a read made for the old ones is still under way. The read is held back,
// the structure is changed through the page, and then the read is let go: its rows must not end up
// under the new columns.
void CasPageDestinataires::structureChangeePendantLaLecture()
{
    QFETCH(QString, changement);
    m_fenetre->resize(1200, 800);
    InsererDestinataires(3000);
    // The column to be deleted must exist before the rows are read, so that the pending read
    // includes it.
    if (changement == QLatin1String("deleted"))
        AjouterColonne(QStringLiteral("Ville"), QStringLiteral("40"));
    m_page->NotebookDestinataires->setCurrentIndex(TfPageDestinataires::OngletDestinataires);
    m_module->tDestinataires.Refresh();
    QTableView* grille = m_page->dbgDestinataires;
    auto* modele = qobject_cast<ModeleTableDonnees*>(grille->model());
    QVERIFY(modele && modele->ChargementEnFond() && grille->isVisible());
    QTRY_COMPARE(grille->model()->rowCount(), 3000);
    // All the reads so far must be over, so that the one held back below is the one caused by the
    // scroll.
    QTRY_VERIFY(!modele->LecturesEnCours());

    // Scrolled by the keyboard (the cursor's pages are read as it moves), then back among rows not
    // yet read: the loader stops before reading them.
    LectureRetenue retenue;
    const QRect cellule = grille->visualRect(grille->model()->index(2, 0));
    QTest::mouseClick(grille->viewport(), Qt::LeftButton, {}, cellule.center());
    for (int pas = 0; pas < 30; ++pas)
        QTest::keyClick(grille, Qt::Key_PageDown);
    QTest::keyClick(grille, Qt::Key_End, Qt::ControlModifier);
    // The view scrolled back among rows not yet read, as the scroll bar's slider takes it.
    grille->verticalScrollBar()->setValue(2200);
    QVERIFY2(grille->rowAt(0) > 1500 && grille->rowAt(0) < 2800,
             qPrintable(QString::number(grille->rowAt(0))));
    // Nothing may be changed before the loader is really standing in front of its read, or the
    // case would pass without having met the situation.
    QTRY_VERIFY(retenue.Prise());

    QTemporaryDir dossier;
    QVERIFY(dossier.isValid());
    if (changement == QLatin1String("import")) {
        // The rows above took their keys without the counter.
        sgbd->ExecuterRequete(QStringLiteral("update Compteurs set [Indice Destinataire] = 10000"));
        const QString csv = dossier.filePath(QStringLiteral("villes.csv"));
        QFile fichier(csv);
        QVERIFY(fichier.open(QIODevice::WriteOnly));
        // Five addresses beginning with aaa, which sort before all the "user" addresses and
        // therefore take rows 0 to 4, each with its own city.
        fichier.write("Email;Ville\r\n");
        for (int i = 0; i < 5; ++i)
            fichier.write(QStringLiteral("aaa%1@new.example.org;City %1\r\n").arg(i).toUtf8());
        fichier.close();
        bool expire = false;
        bool vu = false;
        QuandDialogue<TfImportTable>(
            [&](TfImportTable& assistant) {
                vu = true;
                AllerALaCorrespondance(assistant, csv);
                MapperParDialogue(assistant, QStringLiteral("Email"), "rbImportChamp");
                // Mapped to a new field, so the import itself adds the column Ville to the
                // recipient table while the read is waiting.
                MapperParDialogue(assistant, QStringLiteral("Ville"), "rbImportNouveauChamp");
                // Prepared before the import is launched, since the box at its end is shown from
                // inside that click. The same flag serves both waits, and a missing box makes the
                // case fail as a missing wizard does.
                ConfirmerFinImport(nullptr, &expire);
                auto* lancer = assistant.findChild<QPushButton*>(QStringLiteral("bpLancerImportPH4"));
                QTest::mouseClick(lancer, Qt::LeftButton, {}, lancer->rect().center());
                // Closes the wizard if it is still open, so that the button's click can return.
                if (assistant.isVisible())
                    assistant.reject();
            },
            &expire, 60000);
        Cliquer(QStringLiteral("bpImportTable"));
        QVERIFY(vu);
        QVERIFY(!expire);
    } else if (changement == QLatin1String("added")) {
        AjouterColonne(QStringLiteral("Ville"), QStringLiteral("40"));
    } else {
        m_page->NotebookDestinataires->setCurrentIndex(TfPageDestinataires::OngletStructure);
        QTableView* structure = m_page->dbgStructure;
        // Finds the row of Ville in the structure grid and clicks it, since the delete button acts
        // on the current column.
        const int nom = ColonneDe(*structure, QStringLiteral("Nom Champ"));
        QVERIFY(nom >= 0);
        int ligne = 0;
        while (ligne < structure->model()->rowCount() &&
               structure->model()->index(ligne, nom).data().toString() != QLatin1String("Ville"))
            ++ligne;
        QVERIFY(ligne < structure->model()->rowCount());
        QTest::mouseClick(structure->viewport(), Qt::LeftButton, {},
                          structure->visualRect(structure->model()->index(ligne, nom)).center());
        // The page asks before it deletes a column; the answer is ready before the click.
        m_boite->repondre(BoiteMessage::Oui);
        Cliquer(QStringLiteral("bpSuppressionColonne"));
    }
    // Checked while the read is still held back: the structure has changed already, so what is
    // released next is a read made for columns that no longer apply.
    QCOMPARE(m_module->tDestinataires.FindField(QStringLiteral("Ville")) != nullptr,
             changement != QLatin1String("deleted"));
    retenue.Relacher();

    m_page->NotebookDestinataires->setCurrentIndex(TfPageDestinataires::OngletDestinataires);
    QTRY_VERIFY(!modele->LecturesEnCours());
    // The import adds its five rows to the 3000; the other two changes leave the number as it was.
    const int nombre = changement == QLatin1String("import") ? 3005 : 3000;
    QTRY_COMPARE(grille->model()->rowCount(), nombre);
    QCOMPARE(TitresColonnesGrille(*grille).contains(QStringLiteral("Ville")),
             changement != QLatin1String("deleted"));
    // Every row read under the new columns: the addresses in their order, the imported cities beside
    // their addresses.
    QSqlQuery lecture(m_module->sqlConnectionTachePrincipale);
    QVERIFY(lecture.exec(QStringLiteral("select Email from Destinataires1 order by Email")));
    QStringList adresses;
    while (lecture.next())
        adresses << lecture.value(0).toString();
    QCOMPARE(adresses.size(), nombre);
    // Looked up again, because the change may have moved the columns. The city's column is -1 when
    // it was deleted, and it is used only after an import, where it exists.
    const int email = ColonneDe(*grille, QStringLiteral("Email"));
    const int ville = ColonneDe(*grille, QStringLiteral("Ville"));
    QVERIFY(email >= 0);
    // The first and the last imported row, the first one after them, one in the middle and the
    // last of all. After an import the first five must show their city and the others an empty
    // one.
    for (int ligne : {0, 4, 5, 1500, nombre - 1}) {
        grille->scrollTo(grille->model()->index(ligne, email));
        QTRY_COMPARE(grille->model()->index(ligne, email).data().toString(), adresses.at(ligne));
        if (changement == QLatin1String("import"))
            QCOMPARE(grille->model()->index(ligne, ville).data().toString(),
                     ligne < 5 ? QStringLiteral("City %1").arg(ligne) : QString());
    }
    // The one box allowed is the question about the column; a read that failed on the changed
    // structure would have added an error.
    QCOMPARE(m_boite->textes(),
             changement == QLatin1String("deleted")
                 ? QStringList{QStringLiteral("Do you really want to remove field Ville ?")}
                 : QStringList());
    grille->window()->grab().save(QStringLiteral("/tmp/loader-structure-%1.png").arg(changement));
}

// Turns writing off or on for this program's sessions, so that a save fails as it does for a user
// without the right to write. SQLite has a switch for it, the other kind a read-only session. The
// setting lasts as long as the connection, so whoever turns it on must turn it off again.
void CasPageDestinataires::RefuserEcritures(bool refuser)
{
    const bool sqlite = sgbd->CodeSGBD() == SGBD::CodeSQLite;
    const QString instruction =
        sqlite ? QStringLiteral("PRAGMA query_only = %1").arg(refuser ? 1 : 0)
               : QStringLiteral("SET SESSION TRANSACTION %1").arg(refuser ? "READ ONLY" : "READ WRITE");
    // The data module's connection, and the recipient list's own where it has one.
    QStringList faites;
    for (const QSqlDatabase& connexion :
         {m_module->sqlConnectionTachePrincipale, m_module->tDestinataires.Connection()}) {
        // When the recipient list shares the module's connection, its name is already in the list
        // and the instruction is not sent twice.
        if (faites.contains(connexion.connectionName()))
            continue;
        faites << connexion.connectionName();
        QSqlQuery requete(connexion);
        QVERIFY2(requete.exec(instruction), qPrintable(requete.lastError().text()));
    }
}

// One row for each dialog that saves something. The entries come in pairs, the name of an edit and
// the text for it; the last column is the condition that finds the row once saved.
void CasPageDestinataires::ecritureRefuseeGardeLaSaisie_data()
{
    QTest::addColumn<QString>("bouton");
    QTest::addColumn<QString>("dialogue");
    QTest::addColumn<QStringList>("saisies"); // edit name, text, edit name, text...
    QTest::addColumn<QString>("quoi");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("condition"); // the saved row
    QTest::newRow("recipient add") << "bpAjoutDestinataire"
                                   << "fAjoutDestinataire" << QStringList{"edEmail", "typed@b.fr"}
                                   << "The recipient"
                                   << "Destinataires1"
                                   << "Email = 'typed@b.fr'";
    // The change must keep key 900, the key of the recipient the case adds: a row with the new
    // address under another key would be an addition.
    QTest::newRow("recipient change")
        << "bpModificationDestinataire"
        << "fAjoutDestinataire" << QStringList{"edEmail", "changed@b.fr"} << "The recipient"
        << "Destinataires1"
        << "Email = 'changed@b.fr' and [Indice Auto] = 900";
    QTest::newRow("remove list") << "bpAjoutEmailListeRouge"
                                 << "fAjoutModificationEmailListeRouge" << QStringList{"edEmail", "red@b.fr"}
                                 << "The address"
                                 << "ListeRouge"
                                 << "Email = 'red@b.fr' and IdDossier = 0";
    QTest::newRow("folder remove list")
        << "bpAjoutEmailListeRougeDossier"
        << "fAjoutModificationEmailListeRouge" << QStringList{"edEmail", "folder@b.fr"} << "The address"
        << "ListeRouge"
        << "Email = 'folder@b.fr' and IdDossier = 4";
    QTest::newRow("excluded domain") << "bpAjoutDomaine"
                                     << "fAjoutDomaine" << QStringList{"DBEdit1", "spam.example.com"}
                                     << "The domain"
                                     << "ExcludedDomains"
                                     << "[Domain] = 'spam.example.com'";
    QTest::newRow("hard bounce") << "bpAjoutBounce"
                                 << "fAjoutModificationEmailBounce" << QStringList{"edEmail", "gone@b.fr"}
                                 << "The address"
                                 << "HardBounces"
                                 << "Email = 'gone@b.fr'";
    QTest::newRow("declared field") << "bpAjoutColonne"
                                    << "fAjoutColonne"
                                    << QStringList{"edNomChamp", "Ville", "dbEdTaille", "40"} << "The field"
                                    << "Det_Structs_Tables"
                                    << "[Nom Champ] = 'Ville' and Taille = 40";
    QTest::newRow("filter rule") << "bpAjoutRegleFiltrage"
                                 << "fAjoutFiltre" << QStringList{"edValeur", "typed"} << "The filter rule"
                                 << "Filtres_Destinataires"
                                 << "Valeur = 'typed'";
}

// Presses OK twice on the same dialog, first with writing turned off, then with it back on. The
// refused save must keep the dialog open with its texts, name what could not be saved and in which
// table, and the second OK must save without anything being typed again.
void CasPageDestinataires::ecritureRefuseeGardeLaSaisie()
{
    QFETCH(QString, bouton);
    QFETCH(QString, dialogue);
    QFETCH(QStringList, saisies);
    QFETCH(QString, quoi);
    QFETCH(QString, table);
    QFETCH(QString, condition);
    // Numbered beyond the counter, as another station's import would.
    AjouterDestinataire(900, QStringLiteral("first@b.fr"));
    m_module->tDestinataires.Refresh();
    // Writing is turned on again on every way out, a failed check included; turning it on when it
    // already is does no harm.
    const auto remettre = qScopeGuard([this] { RefuserEcritures(false); });
    m_boite->effacer();
    QString nom;
    bool ouvertApresRefus = false;
    QStringList textesApresRefus;
    QString selection;
    QStringList boitesApresRefus;
    bool fermeApresOk = false;
    bool expire = false;
    QuandDialogue<QDialog>(
        [&](QDialog& d) {
            nom = d.objectName();
            d.windowHandle()->requestActivate();
            QTRY_COMPARE(QApplication::activeWindow(), &d);
            // Goes through the pairs; the check names the edit that is missing or hidden.
            for (qsizetype i = 0; i + 1 < saisies.size(); i += 2) {
                auto* edit = d.findChild<QLineEdit*>(saisies[i]);
                QVERIFY2(edit && edit->isVisible(), qPrintable(saisies[i]));
                Taper(edit, saisies[i + 1]);
            }
            auto* ok = d.findChild<EmplacementImage*>(QStringLiteral("bpValid"));
            // Turned off only after the texts are typed, so that what is refused is the save
            // itself and not something the dialog does earlier.
            RefuserEcritures(true);
            CliquerImage(ok);
            ouvertApresRefus = d.isVisible();
            boitesApresRefus = m_boite->textes();
            for (qsizetype i = 0; i + 1 < saisies.size(); i += 2) {
                const auto* edit = d.findChild<QLineEdit*>(saisies[i]);
                textesApresRefus << (edit ? edit->text() : QStringLiteral("(no edit)"));
            }
            // Given back to the user: an edit typed in, its whole text selected.
            if (auto* edit = qobject_cast<QLineEdit*>(d.focusWidget()); edit && edit->hasSelectedText())
                selection = edit->selectedText() == edit->text() ? edit->text() : QStringLiteral("(part)");
            CapturerFenetre(d, QStringLiteral("write-refused-") +
                                   QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
            // The boxes are cleared together with the restored right, so the list read at the end
            // belongs to the second OK alone and must be empty.
            RefuserEcritures(false);
            m_boite->effacer();
            CliquerImage(ok);
            fermeApresOk = !d.isVisible();
            if (d.isVisible())
                d.reject();
        },
        &expire);
    Cliquer(bouton);
    QVERIFY(!expire);
    QCOMPARE(nom, dialogue);
    QCOMPARE(
        boitesApresRefus,
        QStringList{QStringLiteral("%1 could not be saved in the table \"%2\": the database is read-only "
                                   "for this user.\nGive your user the right to write the database, then "
                                   "try again.")
                        .arg(quoi, table)});
    QCOMPARE(m_boite->textes(), QStringList());
    QVERIFY(ouvertApresRefus);
    // The texts are the odd entries of the list: for the declared field, "Ville" and "40".
    QStringList attendus;
    for (qsizetype i = 1; i < saisies.size(); i += 2)
        attendus << saisies[i];
    QCOMPARE(textesApresRefus, attendus);
    // Which edit gets the focus back is left open when there are several; its text must be one of
    // those typed, and selected as a whole.
    QVERIFY2(attendus.contains(selection), qPrintable(selection));
    QVERIFY(fermeApresOk);
    // Exactly one row: the refused attempt left none behind, and the second did not add a double.
    QCOMPARE(sgbd->CompterEnregistrements(table, condition), 1);
}

// A text that the rule refuses and one that it accepts, for each of the four small dialogs. The
// condition finds the accepted one in its table.
void CasPageDestinataires::refusGardeLaSaisie_data()
{
    QTest::addColumn<QString>("bouton");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("refuse");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("correct");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("condition");
    QTest::newRow("remove list") << "bpAjoutEmailListeRouge"
                                 << "edEmail"
                                 << "not an address"
                                 << "Invalid email"
                                 << "red@b.fr"
                                 << "ListeRouge"
                                 << "Email = 'red@b.fr'";
    QTest::newRow("folder remove list") << "bpAjoutEmailListeRougeDossier"
                                        << "edEmail"
                                        << "not an address"
                                        << "Invalid email"
                                        << "folder@b.fr"
                                        << "ListeRouge"
                                        << "Email = 'folder@b.fr'";
    QTest::newRow("hard bounce") << "bpAjoutBounce"
                                 << "edEmail"
                                 << "not an address"
                                 << "Invalid email"
                                 << "gone@b.fr"
                                 << "HardBounces"
                                 << "Email = 'gone@b.fr'";
    QTest::newRow("excluded domain") << "bpAjoutDomaine"
                                     << "DBEdit1"
                                     << "ab.c"
                                     << "Invalid domain name"
                                     << "spam.example.com"
                                     << "ExcludedDomains"
                                     << "[Domain] = 'spam.example.com'";
}

// The counterpart of ecritureRefuseeGardeLaSaisie() for a refusal by the rule and not by the
// database. The text stays in its edit, selected and with the focus, so that typing replaces it,
// and the corrected text is then saved from the same dialog.
void CasPageDestinataires::refusGardeLaSaisie()
{
    QFETCH(QString, bouton);
    QFETCH(QString, edit);
    QFETCH(QString, refuse);
    QFETCH(QString, message);
    QFETCH(QString, correct);
    QFETCH(QString, table);
    QFETCH(QString, condition);
    bool ouvert = false;
    QString texte;
    QString selection;
    bool focus = false;
    QStringList boites;
    bool ferme = false;
    bool expire = false;
    // Waits for any dialog, since the four cases open different ones; the edit and the OK button
    // are then found by name.
    QuandDialogue<QDialog>(
        [&](QDialog& d) {
            d.windowHandle()->requestActivate();
            QTRY_COMPARE(QApplication::activeWindow(), &d);
            auto* saisie = d.findChild<QLineEdit*>(edit);
            QVERIFY(saisie && saisie->isVisible());
            Taper(saisie, refuse);
            auto* ok = d.findChild<EmplacementImage*>(QStringLiteral("bpValid"));
            CliquerImage(ok);
            // All of this is read before the corrected text is typed, which would change the text,
            // the selection and the state of the dialog.
            ouvert = d.isVisible();
            boites = m_boite->textes();
            texte = saisie->text();
            selection = saisie->selectedText();
            focus = d.focusWidget() == saisie;
            Taper(saisie, correct);
            CliquerImage(ok);
            ferme = !d.isVisible();
            if (d.isVisible())
                d.reject();
        },
        &expire);
    Cliquer(bouton);
    QVERIFY(!expire);
    QVERIFY(ouvert);
    QCOMPARE(boites, QStringList{message});
    QCOMPARE(texte, refuse);
    QVERIFY(focus);
    QCOMPARE(selection, refuse);
    QVERIFY(ferme);
    // Still the one message of the refusal: the corrected text raised no other.
    QCOMPARE(m_boite->textes(), QStringList{message});
    QCOMPARE(sgbd->CompterEnregistrements(table, condition), 1);
    // The second count is made without a condition and shows that the refused text was not stored
    // beside the accepted one.
    QCOMPARE(sgbd->CompterEnregistrements(table), 1);
}
