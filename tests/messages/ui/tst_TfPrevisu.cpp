// ctest-labels: gui
// The preview window and the message page's preview grid over the recipients, while the user
// changes the list's declared columns on the recipient page.
#include "support/PageMessageTest.h"

#include "core/BoiteMessageScriptee.h"
#include "database/SGBD.h"
#include "database/dataset/ChampDonnees.h"
#include "database/dataset/DataSet.h"
#include "database/dataset/ModeleTableDonnees.h"
#include "messages/ui/ApercuPageMessage.h"
#include "messages/ui/TfPrevisu.h"
#include "recipients/ui/TfAjoutColonne.h"
#include "recipients/ui/TfPageDestinataires.h"
#include "shell/BpRollover.h"
#include "shell/support/ActionsFenetre.h"
#include "shell/support/LignesGrille.h"
#include "shell/support/PiloteDialogue.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <algorithm>

namespace {

// Every grid model over the dataset, in every window.
QSet<const ModeleTableDonnees*> ModelesSur(const DataSet& dataset)
{
    // A preview dialog is a top-level widget and also a child of the page that owns it, so the
    // recursive findChildren can reach its model twice, from the window above it and from the
    // dialog itself. The set keeps one entry for it.
    QSet<const ModeleTableDonnees*> modeles;
    for (QWidget* fenetre : QApplication::topLevelWidgets())
        for (const auto* modele : fenetre->findChildren<ModeleTableDonnees*>())
            if (&modele->Dataset() == &dataset)
                modeles.insert(modele);
    return modeles;
}

} // namespace

// The two helpers check with QVERIFY2 and QCOMPARE, which on failure return from the helper alone
// unless Qt Test is set to throw: the slot runs on, and its own checks after each click show the
// consequence.
class tst_TfPrevisu : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Ville renamed City, Extra added, Nom removed through the structure tab's buttons and dialogs
    // once the preview window has shown: each reopening of the recipients binds new fields, and no
    // grid model still names a field that went (the preview's reset handler once reached one).
    void colonnesChangeesApresLeZoom();

private:
    void CliquerBouton(QWidget& fenetre, const QString& nom);
    void ChoisirColonne(TfPageDestinataires& page, const QString& nom);
};

// The clickable part is a BpRollover named after the button with a suffix, so "bpAjoutColonne" is
// clicked through "bpAjoutColonne_image".
void tst_TfPrevisu::CliquerBouton(QWidget& fenetre, const QString& nom)
{
    auto* image = fenetre.findChild<BpRollover*>(nom + QStringLiteral("_image"));
    // Checked before the click so that a missing, hidden or disabled button is reported by its
    // name here, and not as a missing column further on.
    QVERIFY2(image && image->isVisible() && image->isEnabled(), qPrintable(nom));
    QTest::mouseClick(image, Qt::LeftButton, {}, image->rect().center());
}

// Clicks the structure grid's row that declares the column.
void tst_TfPrevisu::ChoisirColonne(TfPageDestinataires& page, const QString& nom)
{
    QTableView* grille = page.dbgStructure;
    const QAbstractItemModel& modele = *grille->model();
    QModelIndexList trouvees;
    // The name may stand in any column of the structure grid, so the columns are searched from the
    // left, one hit being enough; the loop ends at the first column that gives one.
    for (int colonne = 0; trouvees.isEmpty() && colonne < modele.columnCount(); ++colonne)
        trouvees = modele.match(modele.index(0, colonne), Qt::DisplayRole, nom, 1, Qt::MatchExactly);
    QVERIFY2(!trouvees.isEmpty(), qPrintable(nom));
    // visualRect is in viewport coordinates and an item view takes its mouse events there, so the
    // click has to go to the viewport and not to the grid.
    QTest::mouseClick(grille->viewport(), Qt::LeftButton, {}, grille->visualRect(trouvees.first()).center());
    // The click must also have moved the table's current record, not just the highlight in the
    // grid.
    QCOMPARE(dmProg->tDetStructsTables.FieldByName(QStringLiteral("Nom Champ")).AsString(), nom);
}

void tst_TfPrevisu::colonnesChangeesApresLeZoom()
{
    PageMessageTest test;
    QVERIFY2(test.Erreur().isEmpty(), qPrintable(test.Erreur()));
    test.AjouterAutresPages();
    QVERIFY(test.Demarrer());
    TfApplication& fenetre = test.fenetre();
    fenetre.resize(1100, 760);
    test.AjouterDossier(1, QStringLiteral("News"));
    // The text names both columns that the test later renames or removes, so the previews work on
    // a message whose fields disappear.
    const QString texte = test.EcrireFichier(QStringLiteral("messages/msg3.txt"), "Hello [Nom] from [Ville]");
    test.AjouterMessage(3, 1, QStringLiteral("Summer news"), {}, texte, false, true);
    // The list as another workstation left it: two declared columns with values.
    dmProg->SynchroniserTableDestinataires(3, dmProg->sqlConnectionTachePrincipale, false);
    // A column has to exist twice: in the recipients table itself and as a row of its declared
    // structure, here with size 50 and not mandatory.
    for (const char* colonne : {"Nom", "Ville"}) {
        test.Executer(QStringLiteral("alter table Destinataires3 add column [%1] varchar(50)")
                          .arg(QLatin1String(colonne)));
        test.Executer(QStringLiteral("insert into Det_Structs_Tables ([Indice Structure Table], [Nom Champ], "
                                     "Taille, Type, Obligatoire) select [Indice Structure Table], '%1', "
                                     "50, 1, %2 from Ent_Structs_Tables where [Nom Table] = 'Destinataires3'")
                          .arg(QLatin1String(colonne), test.base().FormaterBooleenSQL(false)));
    }
    // In alphabetical order on purpose: the check at the end sorts the values it reads and
    // compares them with this list as it stands.
    const QStringList villes = {QStringLiteral("Lyon"), QStringLiteral("Nancy"), QStringLiteral("Rouen")};
    for (int i = 0; i < villes.size(); ++i)
        test.Executer(
            QStringLiteral("insert into Destinataires3 ([Indice Auto], [Indice Message], Email, Nom, "
                           "Ville) values (%1, 3, 'r%1@ex.fr', 'Name %1', '%2')")
                .arg(i + 1)
                .arg(villes.at(i)));
    // Opened after the columns and rows are in the database, so that Nom and Ville are among the
    // fields the dataset binds.
    QVERIFY(test.Ouvrir(3));
    DataSet& destinataires = dmProg->tDestinataires;
    QVERIFY(destinataires.Active());

    // The preview page's grid, then the preview window, shown by the zoom and closed.
    TfPageMessage& pageMessage = test.page();
    CliquerOnglet(*pageMessage.notebookContenu, TfPageMessage::OngletApercu);
    QTableView* grilleApercu = pageMessage.Apercu().dbgApercuHTML;
    QTRY_VERIFY(TitresColonnesGrille(*grilleApercu).contains(QStringLiteral("Ville")));
    bool fenetreVue = false;
    // Set up before the click on the zoom: fenetreVue is checked straight after that click, so the
    // window must open, be examined and close while the click is being handled.
    QuandDialogue<TfPrevisu>([&](TfPrevisu& previsu) {
        fenetreVue = true;
        QTRY_VERIFY(TitresColonnesGrille(*previsu.dbgDestinataires).contains(QStringLiteral("Nom")));
        QTest::keyClick(&previsu, Qt::Key_Escape);
    });
    auto* zoom = pageMessage.findChild<QPushButton*>(QStringLiteral("bpZoomApercuContenu"));
    QVERIFY(zoom && zoom->isVisible());
    QTest::mouseClick(zoom, Qt::LeftButton, {}, zoom->rect().center());
    QVERIFY(fenetreVue);
    // Closing only hides the window. It stays a child of the page, and its grid and model live on
    // through the column changes below, which is the situation under test.
    auto* previsu = pageMessage.findChild<TfPrevisu*>();
    QVERIFY(previsu && !previsu->isVisible());

    // Each time the recipients open again, before any view hears of it, the models name only
    // fields the dataset holds.
    int champsPerdus = 0;
    int ouvertures = 0;
    connect(&destinataires, &DataSet::stateChanged, this, [&](DataSet::State etat) {
        if (etat != DataSet::State::Browse)
            return;
        ++ouvertures;
        // The live fields are listed afresh at each opening and compared by address, so a model
        // that still holds a field that went is counted without that field being read.
        QList<const ChampDonnees*> vivants;
        for (int i = 0; i < destinataires.FieldCount(); ++i)
            vivants << &destinataires.Field(i);
        const QSet<const ModeleTableDonnees*> modeles = ModelesSur(destinataires);
        for (const ModeleTableDonnees* modele : modeles)
            for (int colonne = 0; colonne < modele->columnCount(); ++colonne)
                champsPerdus += vivants.contains(modele->Champ(colonne)) ? 0 : 1;
    });
    // Both preview models must be among those watched; otherwise a count of zero lost fields would
    // prove nothing about them.
    const QSet<const ModeleTableDonnees*> modeles = ModelesSur(destinataires);
    QVERIFY(modeles.contains(qobject_cast<const ModeleTableDonnees*>(previsu->dbgDestinataires->model())));
    QVERIFY(modeles.contains(qobject_cast<const ModeleTableDonnees*>(grilleApercu->model())));

    AllerALaPage(fenetre, TfApplication::PageDestinataires);
    auto* page = static_cast<TfPageDestinataires*>(fenetre.Page(TfApplication::PageDestinataires));
    CliquerOnglet(*page->NotebookDestinataires, TfPageDestinataires::OngletStructure);
    QTRY_VERIFY(page->dbgStructure->isVisible());
    // Prepares the answer to the next column dialog, so it is called before the button that opens
    // it. The name and size are captured by copy because the handler runs after this lambda has
    // returned.
    const auto remplir = [](const QString& nom, const QString& taille) {
        QuandDialogue<TfAjoutColonne>([nom, taille](TfAjoutColonne& dialogue) {
            Taper(dialogue.edNomChamp, nom);
            Taper(dialogue.dbEdTaille, taille);
            QTest::keyClick(dialogue.dbEdTaille, Qt::Key_Return);
        });
    };
    ChoisirColonne(*page, QStringLiteral("Ville"));
    remplir(QStringLiteral("City"), QStringLiteral("100"));
    CliquerBouton(fenetre, QStringLiteral("bpModificationColonne"));
    QVERIFY(destinataires.FindField(QStringLiteral("City")));
    remplir(QStringLiteral("Extra"), QStringLiteral("50"));
    CliquerBouton(fenetre, QStringLiteral("bpAjoutColonne"));
    QVERIFY(destinataires.FindField(QStringLiteral("Extra")));
    ChoisirColonne(*page, QStringLiteral("Nom"));
    // The answer is queued before the click, since the confirmation is asked while the click is
    // handled.
    test.boite().repondre(BoiteMessage::Oui);
    CliquerBouton(fenetre, QStringLiteral("bpSuppressionColonne"));
    QVERIFY(!destinataires.FindField(QStringLiteral("Nom")));
    QVERIFY2(test.boite().textes().contains(QStringLiteral("Do you really want to remove field Nom ?")),
             qPrintable(test.boite().textes().join(QLatin1Char('|'))));

    // One rename, one addition and one removal each reopen the recipients. Fewer than three
    // openings would mean that the handler above missed a change.
    QVERIFY(ouvertures >= 3);
    QCOMPARE(champsPerdus, 0);
    // The list tab the user clicks next, and the previews, show the new columns and the values.
    CliquerOnglet(*page->NotebookDestinataires, TfPageDestinataires::OngletDestinataires);
    const QStringList attendues = {QStringLiteral("City"), QStringLiteral("Extra")};
    for (QTableView* grille : {page->dbgDestinataires, grilleApercu, previsu->dbgDestinataires}) {
        const QStringList titres = TitresColonnesGrille(*grille);
        for (const QString& titre : attendues)
            QVERIFY2(titres.contains(titre), qPrintable(titres.join(QLatin1Char(','))));
        QVERIFY2(!titres.contains(QStringLiteral("Nom")) && !titres.contains(QStringLiteral("Ville")),
                 qPrintable(titres.join(QLatin1Char(','))));
    }
    // The rename must carry the values over: the three towns entered under Ville are read back
    // from City.
    QStringList lues = test.LireTout(QStringLiteral("select City from Destinataires3"));
    std::sort(lues.begin(), lues.end());
    QCOMPARE(lues, villes);
    QVERIFY(fenetre.isVisible());
}

QTEST_MAIN(tst_TfPrevisu)
#include "tst_TfPrevisu.moc"
