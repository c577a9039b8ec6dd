// The recipient page on a real SQLite installation behind the main window: tabs and captions,
// the recipient grid, delete-all under the filter rules, the import undo sequence, search, the
// column dialog's refusals, the lists' normalisation and sort, the verification dialog.

#include "core/BoiteMessageScriptee.h"
#include "core/VarGlob.h"
#include "database/ObservateurTableDestinataires.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "database/dataset/DataSet.h"
#include "database/dataset/ModeleTableDonnees.h"
#include "recipients/ui/TfAjoutColonne.h"
#include "recipients/ui/TfAjoutDestinataire.h"
#include "recipients/ui/TfAjoutModificationEmailBounce.h"
#include "recipients/ui/TfAjoutModificationEmailListeRouge.h"
#include "recipients/ui/TfExport.h"
#include "recipients/ui/TfPageDestinataires.h"
#include "recipients/ui/TfVerificationEmail.h"
#include "shell/support/InstallationTest.h"
#include "shell/support/PiloteDialogue.h"
#include "shell/support/ServicesDeTest.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

namespace {

// What the message page does when a message opens: the recipient dataset reopened on the
// table's SELECT.
class ObservateurTest : public ObservateurTableDestinataires
{
public:
    void FermerDestinataires() override { dmProg->tDestinataires.Close(); }
    void OuvrirDestinataires(const QString& sqlTraduit) override
    {
        DataSet& d = dmProg->tDestinataires;
        d.Close();
        d.SetSQL(sqlTraduit);
        d.SetKeyFields({QStringLiteral("Indice Auto")});
        d.Open();
    }
    void ConfigurerGrillesDestinataires() override {}
    QStringList NomsChampsDestinataires() const override { return dmProg->tDestinataires.FieldNames(); }
    void ReconstruireMenusChamps(const QStringList&) override {}
};

// Typed as the user types, so that the bound edit writes its field.
void Saisir(QLineEdit* edit, const QString& texte)
{
    edit->clear();
    QTest::keyClicks(edit, texte);
}

// Titles of the dialogs the actions met (checked once the dialog is closed, so that a failed
// check never leaves a modal dialog open).
QStringList titresVus;

QStringList Colonnes(const QTableView& grille)
{
    QStringList titres;
    for (int i = 0; i < grille.model()->columnCount(); ++i)
        titres << grille.model()->headerData(i, Qt::Horizontal).toString();
    return titres;
}

} // namespace

class tst_TfPageDestinataires : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void ongletsEtLegendes();
    void grilleDestinataires();
    void suppressionTotale_data();
    void suppressionTotale();
    void annulationDesImports();
    void recherche_data();
    void recherche();
    void geometrieDialogueAjout_data();
    void geometrieDialogueAjout();
    void ajoutDestinataireInvalide();
    void colonneRefusee_data();
    void colonneRefusee();
    void listeRougeNormalisee_data();
    void listeRougeNormalisee();
    void hardBounceNormalise();
    void triDesListes_data();
    void triDesListes();
    void verificationSansProbleme();
    void verificationAvecProblemes();
    void importExportSansAssistant();
    void importRouvreLesDestinataires();
    void ongletsAvecDonnees();

private:
    void AjouterDestinataire(int indice, const QString& email, int import = -1);
    QStringList Adresses();

    std::unique_ptr<Installation> m_installation;
    std::unique_ptr<TdmProg> m_module;
    std::unique_ptr<TfApplication> m_fenetre;
    TfPageDestinataires* m_page = nullptr;
    ObservateurTest m_observateur;
    BoiteMessageScriptee* m_boite = nullptr;
};

void tst_TfPageDestinataires::init()
{
    m_boite = BoiteMessageScriptee::installerNouvelle();
    m_installation = std::make_unique<Installation>();
    m_module = std::make_unique<TdmProg>(nullptr, m_installation->options());
    QVERIFY2(m_module->Demarre(), qPrintable(m_module->ErreurDemarrage()));
    auto services = std::make_unique<ServicesDeTest>();
    m_fenetre = std::make_unique<TfApplication>(std::move(services));
    m_page = new TfPageDestinataires;
    m_fenetre->DefinirPage(TfApplication::PageDestinataires, m_page);
    m_fenetre->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_fenetre.get()));
    QVERIFY(m_fenetre->Demarree());
    // A message open in folder 4, as the message page leaves it.
    sgbd->ExecuterRequete(
        QStringLiteral("insert into Dossiers ([Indice Dossier], Dossier) values (4, 'Clients')"));
    m_module->tDossiers.Refresh();
    QVERIFY(m_module->tDossiers.Locate(QStringLiteral("Indice Dossier"), 4));
    varGlob().IndiceDossier = 4;
    varGlob().IndiceMessage = 1;
    m_module->tListeRougeDossier.Close();
    m_module->tListeRougeDossier.SetSQL(
        QStringLiteral("select * from ListeRouge where IdDossier=4 order by Date DESC"));
    m_module->tListeRougeDossier.Open();
    m_module->DefinirObservateurTableDestinataires(&m_observateur);
    m_module->ChangerTableDestinataires({}, {});
    m_module->RouvrirFiltresDestinataires();
    QVERIFY(m_module->tDestinataires.Active());
    m_fenetre->tabOnglet->setTabEnabled(TfApplication::PageMessage, true);
    m_fenetre->tabOnglet->setTabEnabled(TfApplication::PageDestinataires, true);
    m_fenetre->tabOnglet->setCurrentIndex(TfApplication::PageDestinataires);
    m_boite->effacer();
}

void tst_TfPageDestinataires::cleanup()
{
    if (m_module)
        m_module->DefinirObservateurTableDestinataires(nullptr);
    m_fenetre.reset();
    m_module.reset();
    m_installation.reset();
    BoiteMessage::installer(nullptr);
}

void tst_TfPageDestinataires::AjouterDestinataire(int indice, const QString& email, int import)
{
    sgbd->ExecuterRequete(
        QStringLiteral("insert into Destinataires1 ([Indice Auto], [Indice Message], [Indice Import], "
                       "Email, Domaine) values (%1, 1, %2, %3, %4)")
            .arg(indice)
            .arg(import)
            .arg(sgbd->FormaterTexteSQL(email), sgbd->FormaterTexteSQL(email.section('@', 1))));
}

QStringList tst_TfPageDestinataires::Adresses()
{
    QStringList adresses;
    DataSet& d = m_module->tDestinataires;
    d.Refresh();
    for (int i = 0; i < d.RowCount(); ++i)
        d.WithRow(i, [&] { adresses << d.FieldByName(QStringLiteral("Email")).AsString(); });
    return adresses;
}

void tst_TfPageDestinataires::ongletsEtLegendes()
{
    QTabWidget* onglets = m_page->NotebookDestinataires;
    QCOMPARE(onglets->count(), 7);
    const QStringList noms = {"tabDestinataires",     "TabSheet2",           "tabFiltrage", "tabListeRouge",
                              "tabListeRougeDossier", "tabDomainesAExclure", "tabBounces"};
    for (int i = 0; i < noms.size(); ++i)
        QCOMPARE(onglets->widget(i)->objectName(), noms[i]);
    sgbd->ExecuterRequete(QStringLiteral("insert into HardBounces (Email, Status) values ('a@b.fr', 3)"));
    AjouterDestinataire(1, QStringLiteral("a@b.fr"));
    m_page->bpRefreshListeDestinatairesClick();
    onglets->setCurrentIndex(TfPageDestinataires::OngletBounces);
    onglets->setCurrentIndex(TfPageDestinataires::OngletListeRougeDossier);
    QCOMPARE(onglets->tabText(TfPageDestinataires::OngletBounces), QStringLiteral("Bounces (1)"));
    QCOMPARE(onglets->tabText(TfPageDestinataires::OngletDestinataires), QStringLiteral("Email list (1)"));
    QCOMPARE(onglets->tabText(TfPageDestinataires::OngletListeRouge),
             QStringLiteral("Global remove list (0)"));
    QCOMPARE(onglets->tabText(TfPageDestinataires::OngletListeRougeDossier),
             QStringLiteral("Remove List-Clients (0)"));
    // Every button of the page got its image button from the frame.
    QVERIFY(m_page->Bouton(QStringLiteral("bpVerificationDestinataires")));
    QVERIFY(m_page->Bouton(QStringLiteral("bpExportListeRougeDossier")));
}

void tst_TfPageDestinataires::grilleDestinataires()
{
    AjouterDestinataire(1, QStringLiteral("zoe@b.fr"));
    AjouterDestinataire(2, QStringLiteral("adam@b.fr"));
    m_module->tDestinataires.Refresh();
    const QTableView& grille = *m_page->dbgDestinataires;
    QCOMPARE(Colonnes(grille), QStringList({QStringLiteral("Email address")}));
    QCOMPARE(grille.columnWidth(0), 250);
    QCOMPARE(grille.model()->rowCount(), 2);
    QCOMPARE(grille.model()->index(0, 0).data().toString(), QStringLiteral("adam@b.fr"));
}

void tst_TfPageDestinataires::suppressionTotale_data()
{
    QTest::addColumn<bool>("avecRegle");
    QTest::addColumn<QStringList>("restent");
    QTest::newRow("no rule: every row") << false << QStringList();
    QTest::newRow("Contain rule: the selected rows only")
        << true << QStringList({QStringLiteral("carol@c.fr")});
}

void tst_TfPageDestinataires::suppressionTotale()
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
        m_module->ChangerTableDestinataires({}, {});
    }
    m_boite->repondre(BoiteMessage::Oui);
    m_page->bpSuppressionDestinatairesClick();
    QVERIFY(m_boite->textes().contains(QStringLiteral("Do you confirm suppression of all data ?")));
    // Every selected row went.
    QCOMPARE(m_page->NotebookDestinataires->tabText(0), QStringLiteral("Email list (0)"));
    sgbd->ExecuterRequete(QStringLiteral("delete from Filtres_Destinataires"));
    m_module->ChangerTableDestinataires({}, {});
    QCOMPARE(Adresses(), restent);
    // "No" keeps everything; an empty selection says so.
    m_boite->effacer();
    if (!restent.isEmpty()) {
        m_boite->repondre(BoiteMessage::Non);
        m_page->bpSuppressionDestinatairesClick();
        QCOMPARE(Adresses(), restent);
        sgbd->ExecuterRequete(QStringLiteral("delete from Destinataires1"));
        m_boite->effacer();
    }
    m_page->bpSuppressionDestinatairesClick();
    QCOMPARE(m_boite->textes(), QStringList({QStringLiteral("List empty")}));
}

void tst_TfPageDestinataires::annulationDesImports()
{
    AjouterDestinataire(1, QStringLiteral("hand@b.fr"));
    AjouterDestinataire(2, QStringLiteral("first@b.fr"), 3);
    AjouterDestinataire(3, QStringLiteral("second@b.fr"), 5);
    AjouterDestinataire(4, QStringLiteral("second2@b.fr"), 5);
    QCOMPARE(TfPageDestinataires::ChercherDernierImport(QStringLiteral("Destinataires1"), {}), 5);
    m_boite->repondre(BoiteMessage::Oui);
    m_page->bpSuppressionDernierImportClick();
    QCOMPARE(Adresses(), QStringList({QStringLiteral("first@b.fr"), QStringLiteral("hand@b.fr")}));
    m_boite->repondre(BoiteMessage::Oui);
    m_page->bpSuppressionDernierImportClick();
    QCOMPARE(Adresses(), QStringList({QStringLiteral("hand@b.fr")}));
    m_boite->effacer();
    m_page->bpSuppressionDernierImportClick();
    QCOMPARE(m_boite->textes(), QStringList({QStringLiteral("No import to remove")}));
    QCOMPARE(TfPageDestinataires::ChercherDernierImport(QStringLiteral("Destinataires1"), {}), -10);
}

void tst_TfPageDestinataires::recherche_data()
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

void tst_TfPageDestinataires::recherche()
{
    QFETCH(QString, texte);
    QFETCH(QString, courante);
    AjouterDestinataire(1, QStringLiteral("alice@b.fr"));
    AjouterDestinataire(2, QStringLiteral("bob@b.fr"));
    AjouterDestinataire(3, QStringLiteral("zed@b.fr"));
    DataSet& d = m_module->tDestinataires;
    d.Refresh();
    d.Last();
    m_page->edRechercheEmail->setText(texte);
    QCOMPARE(d.FieldByName(QStringLiteral("Email")).AsString(), courante);
}

void tst_TfPageDestinataires::geometrieDialogueAjout_data()
{
    QTest::addColumn<QStringList>("noms");
    QTest::addColumn<QList<int>>("tailles");
    QTest::addColumn<int>("largeurLibelle");
    QTest::addColumn<int>("largeurEdit");
    QTest::newRow("Email alone: edits 5 X from the left")
        << QStringList{"Email"} << QList<int>{255} << 5 * 8 << 8 * 150 + 5;
    QTest::newRow("longest name sets the labels")
        << QStringList{"Email", "Ville"} << QList<int>{255, 40} << 5 * 8 << 8 * 40 + 5;
    QTest::newRow("no field: 100") << QStringList{} << QList<int>{} << 100 << -1;
}

void tst_TfPageDestinataires::geometrieDialogueAjout()
{
    QFETCH(QStringList, noms);
    QFETCH(QList<int>, tailles);
    QFETCH(int, largeurLibelle);
    QFETCH(int, largeurEdit);
    QList<TfAjoutDestinataire::Champ> champs;
    for (int i = 0; i < noms.size(); ++i)
        champs.append({noms[i], tailles[i]});
    const auto g = TfAjoutDestinataire::CalculerGeometrie(champs, 8, 2000, 1000, QSize(300, 120));
    QCOMPARE(g.largeurLibelle, largeurLibelle);
    for (int i = 0; i < champs.size(); ++i) {
        QCOMPARE(g.edits[i].left(), largeurLibelle);
        QCOMPARE(g.edits[i].top(), 5 + 25 * i - 4);
        QCOMPARE(g.libelles[i].width(), largeurLibelle - 5);
    }
    if (largeurEdit > 0)
        QCOMPARE(g.edits.last().width(), largeurEdit);
    QCOMPARE(g.hautBoutons, 5 + 25 * int(champs.size()) + 20);
    // A narrow main window caps an edit at its width less the labels and 100.
    const auto etroite =
        TfAjoutDestinataire::CalculerGeometrie({{"Email", 255}}, 8, 600, 1000, QSize(300, 120));
    QCOMPARE(etroite.edits[0].width(), 600 - 40 - 100);
    QCOMPARE(etroite.taille.width(), 600 - 40 - 100 + 40 + 50);
}

void tst_TfPageDestinataires::ajoutDestinataireInvalide()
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
            if (!dialogue.PremierEdit) {
                dialogue.reject();
                return;
            }
            Saisir(dialogue.PremierEdit, QStringLiteral("not an address"));
            dialogue.bpOkClick();
            resteOuvert = dialogue.isVisible();
            boites = m_boite->textes();
            Saisir(dialogue.PremierEdit, QStringLiteral("  New@B.fr "));
            dialogue.bpOkClick();
            if (dialogue.isVisible())
                dialogue.reject();
        },
        &expire);
    m_page->bpAjoutDestinataireClick();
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

void tst_TfPageDestinataires::colonneRefusee_data()
{
    QTest::addColumn<QString>("taille");
    QTest::addColumn<QString>("message");
    QTest::newRow("256") << "256"
                         << "Field size must be lower than 256";
    QTest::newRow("0") << "0"
                       << "Field size must be greater than 0 ";
}

void tst_TfPageDestinataires::colonneRefusee()
{
    QFETCH(QString, taille);
    QFETCH(QString, message);
    m_page->NotebookDestinataires->setCurrentIndex(TfPageDestinataires::OngletStructure);
    const auto ajouter = [this](const QString& nom, const QString& t) {
        QuandDialogue<TfAjoutColonne>([nom, t](TfAjoutColonne& dialogue) {
            Saisir(dialogue.edNomChamp, nom);
            Saisir(dialogue.dbEdTaille, t);
            dialogue.bpOkClick();
        });
        m_page->bpAjoutColonneClick();
    };
    ajouter(QStringLiteral("Ville"), taille);
    QVERIFY2(m_boite->textes().contains(message), qPrintable(m_boite->textes().join('|')));
    QVERIFY(!m_module->tDestinataires.FindField(QStringLiteral("Ville")));
    // 255 is accepted: the recipient table gets the column; a rename keeps it under the new name.
    ajouter(QStringLiteral("Ville"), QStringLiteral("255"));
    QVERIFY(m_module->tDestinataires.FindField(QStringLiteral("Ville")));
    QVERIFY(m_module->tDetStructsTables.Locate(QStringLiteral("Nom Champ"), QStringLiteral("Ville")));
    QuandDialogue<TfAjoutColonne>([](TfAjoutColonne& dialogue) {
        titresVus << dialogue.windowTitle();
        Saisir(dialogue.edNomChamp, QStringLiteral("City"));
        dialogue.bpOkClick();
    });
    titresVus.clear();
    m_page->dbgStructureDblClick();
    QCOMPARE(titresVus, QStringList({QStringLiteral("Modify field")}));
    QVERIFY(m_module->tDestinataires.FindField(QStringLiteral("City")));
    QVERIFY(!m_module->tDestinataires.FindField(QStringLiteral("Ville")));
    QCOMPARE(Colonnes(*m_page->dbgDestinataires),
             QStringList({QStringLiteral("Email address"), QStringLiteral("City")}));
}

void tst_TfPageDestinataires::listeRougeNormalisee_data()
{
    QTest::addColumn<bool>("dossier");
    QTest::newRow("global list") << false;
    QTest::newRow("folder list") << true;
}

void tst_TfPageDestinataires::listeRougeNormalisee()
{
    QFETCH(bool, dossier);
    QuandDialogue<TfAjoutModificationEmailListeRouge>([](TfAjoutModificationEmailListeRouge& dialogue) {
        titresVus << dialogue.windowTitle();
        Saisir(dialogue.edEmail, QStringLiteral("  Carol@Red.FR "));
        dialogue.bpOkClick();
    });
    titresVus.clear();
    m_page->bpAjoutEmailListeRougeClick(dossier);
    QCOMPARE(titresVus, QStringList({QStringLiteral("Add email in remove list")}));
    QCOMPARE(sgbd->CompterEnregistrements(
                 QStringLiteral("ListeRouge"),
                 QStringLiteral("Email = 'carol@red.fr' and IdDossier = %1").arg(dossier ? 4 : 0)),
             1);
    QCOMPARE((dossier ? m_module->tListeRougeDossier : m_module->tListeRouge).RecordCount(), 1);
    QCOMPARE((dossier ? m_module->tListeRouge : m_module->tListeRougeDossier).RecordCount(), 0);
    // Delete all asks, then empties only this list.
    m_boite->repondre(BoiteMessage::Oui);
    m_page->bpSuppressionCompleteListeRougeClick(dossier);
    QCOMPARE(sgbd->CompterEnregistrements(QStringLiteral("ListeRouge")), 0);
}

void tst_TfPageDestinataires::hardBounceNormalise()
{
    QuandDialogue<TfAjoutModificationEmailBounce>([](TfAjoutModificationEmailBounce& dialogue) {
        titresVus << dialogue.windowTitle();
        Saisir(dialogue.edEmail, QStringLiteral(" Frank@Bounce.FR"));
        dialogue.bpOkClick();
    });
    titresVus.clear();
    m_page->bpAjoutBounceClick();
    QCOMPARE(titresVus, QStringList({QStringLiteral("Add email")}));
    QCOMPARE(sgbd->CompterEnregistrements(QStringLiteral("HardBounces"),
                                          QStringLiteral("Email = 'frank@bounce.fr'")),
             1);
    QCOMPARE(m_page->NotebookDestinataires->tabText(TfPageDestinataires::OngletBounces),
             QStringLiteral("Bounces (1)"));
}

void tst_TfPageDestinataires::triDesListes_data()
{
    QTest::addColumn<int>("liste");
    QTest::addColumn<QString>("champ");
    QTest::addColumn<QString>("sql");
    QTest::newRow("global by Date, newest first")
        << 0 << "Date"
        << "select * from ListeRouge where IdDossier=0 order by [Date] DESC";
    QTest::newRow("folder by Message: its number")
        << 1 << "Message"
        << "select * from ListeRouge where IdDossier=4 order by [Indice Message]";
    QTest::newRow("domains by Domain") << 2 << "Domain"
                                       << "select * from ExcludedDomains order by [Domain]";
    QTest::newRow("bounces by Date") << 3 << "Date"
                                     << "select * from HardBounces order by [Date] DESC";
}

void tst_TfPageDestinataires::triDesListes()
{
    QFETCH(int, liste);
    QFETCH(QString, champ);
    QFETCH(QString, sql);
    DataSet* datasets[] = {&m_module->tListeRouge, &m_module->tListeRougeDossier, &m_module->tDomainesExclus,
                           &m_module->tHardBounces};
    switch (liste) {
    case 0:
    case 1:
        m_page->dbgListeRougeTitleClick(liste == 1, champ);
        break;
    case 2:
        m_page->dbgDomainesAExclureTitleClick(champ);
        break;
    default:
        m_page->dbgHardBouncesTitleClick(champ);
    }
    QCOMPARE(datasets[liste]->SQL(), sql);
    QVERIFY(datasets[liste]->Active());
}

void tst_TfPageDestinataires::verificationSansProbleme()
{
    AjouterDestinataire(1, QStringLiteral("alice@ok.fr"));
    m_page->bpVerificationDestinatairesClick();
    QCOMPARE(m_boite->textes(), QStringList({QStringLiteral("Check done")}));
    QCOMPARE(m_boite->affichages().value(0).titre, QStringLiteral("Info"));
}

void tst_TfPageDestinataires::verificationAvecProblemes()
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
            lignes = dialogue.dbgDestinatairesProb->model()->rowCount();
            titres = Colonnes(*dialogue.dbgDestinatairesProb);
            problemes = dialogue.affNbDestinatairesProb->text();
            destinataires = dialogue.nbDestinataires->text();
            // Deleting the duplicate leaves one copy: the problem list keeps the invalid one.
            trouve = m_module->tDestinatairesProb.Locate(QStringLiteral("IdEmail"), 3);
            if (trouve)
                dialogue.bpSuppressionClick();
            apresSuppression = dialogue.affNbDestinatairesProb->text();
            dialogue.bpFermerClick();
        },
        &expire);
    m_page->bpVerificationDestinatairesClick();
    QVERIFY(!expire);
    QCOMPARE(lignes, 2);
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

void tst_TfPageDestinataires::importExportSansAssistant()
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
    QCOMPARE(vus,
             QStringList({QStringLiteral("Message"), QStringLiteral("Clients"),
                          m_module->tMessages.FieldByName(QStringLiteral("Message")).AsString(), QString()}));
    QVERIFY(m_boite->textes().isEmpty());
    QList<int> modes;
    QStringList valeurs;
    m_page->DonnerServices().importer = [&modes](TfPageDestinataires::ModeImport mode) { modes << mode; };
    m_page->DonnerServices().exporter = [&](TfPageDestinataires::GenreExport genre, const QStringList& v) {
        modes << genre;
        valeurs = v;
    };
    m_page->bpImportTableClick();
    m_page->bpImportListeRougeClick(true);
    m_page->bpImportBouncesClick();
    m_page->bpExportTableClick();
    QCOMPARE(
        modes,
        QList<int>({TfPageDestinataires::ImportDestinataires, TfPageDestinataires::ImportListeRougeDossier,
                    TfPageDestinataires::ImportHardBounces, TfPageDestinataires::ExportDestinataires}));
    QCOMPARE(valeurs.value(0), QStringLiteral("Clients"));
}

// Every tab shows its rows; with EMAIL_CAPTURES_DIR set, a picture of each tab is saved there.
void tst_TfPageDestinataires::ongletsAvecDonnees()
{
    AjouterDestinataire(1, QStringLiteral("alice.martin@example.com"));
    AjouterDestinataire(2, QStringLiteral("bruno.dubois@example.fr"));
    AjouterDestinataire(3, QStringLiteral("celine.petit@mail.example.org"));
    sgbd->ExecuterRequete(
        QStringLiteral("insert into ListeRouge (Indice, Email, IdDossier, [Indice Message], Date) values "
                       "(1, 'gone@example.com', 0, -1, '2026-12-01 10:00:00'), "
                       "(2, 'left@example.fr', 4, -1, '2026-12-02 11:00:00')"));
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
    QTableView* grilles[] = {m_page->dbgDestinataires,     m_page->dbgStructure,
                             m_page->dbgFiltrage,          m_page->dbgListeRouge,
                             m_page->dbgListeRougeDossier, m_page->dbgDomainesAExclure,
                             m_page->dbgHardBounces};
    const int attendues[] = {3, 1, 1, 1, 1, 1, 1};
    for (int onglet = 0; onglet < 7; ++onglet) {
        m_page->NotebookDestinataires->setCurrentIndex(onglet);
        QCoreApplication::processEvents();
        QCOMPARE(grilles[onglet]->model()->rowCount(), attendues[onglet]);
        const QPixmap image = m_fenetre->grab();
        QVERIFY(!image.isNull());
        if (!dossier.isEmpty())
            QVERIFY(image.save(dossier + QStringLiteral("/recipients-tab%1.png").arg(onglet)));
    }
}

// The recipient dataset is closed while the import works and shows its rows afterwards.
void tst_TfPageDestinataires::importRouvreLesDestinataires()
{
    AjouterDestinataire(1, QStringLiteral("alice@ok.fr"));
    m_module->tDestinataires.Refresh();
    bool fermePendant = false;
    m_page->DonnerServices().importer = [&](TfPageDestinataires::ModeImport) {
        fermePendant = !m_module->tDestinataires.Active();
        AjouterDestinataire(2, QStringLiteral("bruno@ok.fr"), 5);
    };
    m_page->bpImportTableClick();
    QVERIFY(fermePendant);
    QVERIFY(m_module->tDestinataires.Active());
    QCOMPARE(m_module->tDestinataires.RowCount(), 2);
}

QTEST_MAIN(tst_TfPageDestinataires)
#include "tst_TfPageDestinataires.moc"
