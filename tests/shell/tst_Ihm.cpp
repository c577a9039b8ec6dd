// ctest-labels: gui
#include "core/BoiteMessageScriptee.h"
#include "core/StockRegistre.h"
#include "core/TableLibelles.h"
#include "core/VarGlob.h"
#include "database/EcransDonnees.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/ObservateurTableDestinataires.h"
#include "database/SGBD.h"
#include "database/ServeurIndisponible.h"
#include "database/TdmProg.h"
#include "database/dataset/ChargeurLignes.h"
#include "shell/BpRollover.h"
#include "shell/EmplacementImage.h"
#include "shell/Ihm.h"
#include "shell/TfApplication.h"
#include "support/CadreTest.h"
#include "support/InstallationTest.h"
#include "support/LectureRetenue.h"
#include "support/ServicesDeTest.h"

#include <QScopeGuard>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

// The recipient page as the recipient layer will build it: a notebook of named tabs.
QTabWidget* pageDestinataires(TfApplication& fenetre)
{
    auto* page = new PageApplication;
    auto* classeur = new QTabWidget(page);
    classeur->setObjectName(QStringLiteral("pcDestinataires"));
    // The order matters: the label made below is put in the tab by its index.
    for (const char* nom : {"tabDestinataires", "tabListeRouge", "tabListeRougeDossier", "tabFiltrage",
                            "tabDomainesAExclure", "tabBounces", "tabStructure"}) {
        // Made without a parent because addTab() takes ownership of it.
        auto* onglet = new QWidget;
        onglet->setObjectName(QString::fromLatin1(nom));
        // Each caption starts as "design", so a test can recognise one that has not been
        // rewritten.
        classeur->addTab(onglet, QStringLiteral("design"));
    }
    // Index 6 is tabStructure, the last of the seven names. A tab inserted before it would move
    // the label to another page.
    auto* nbChamps = new QLabel(classeur->widget(6));
    nbChamps->setObjectName(QStringLiteral("affiNbChamp"));
    (new QVBoxLayout(page))->addWidget(classeur);
    fenetre.DefinirPage(TfApplication::PageDestinataires, page);
    return classeur;
}

QString titre(QTabWidget* classeur, const QString& onglet)
{
    // Finds the tab by its object name, so the answer does not depend on the tab order. For an
    // unknown name the index is -1 and the text is empty, which makes the caller's comparison
    // fail.
    return classeur->tabText(classeur->indexOf(classeur->findChild<QWidget*>(onglet)));
}

void DefinirTitre(QTabWidget* classeur, const QString& onglet, const QString& texte)
{
    // Lets a test write a marker over a caption and then recognise that an answer has replaced it,
    // even when the new text equals the one before the marker.
    classeur->setTabText(classeur->indexOf(classeur->findChild<QWidget*>(onglet)), texte);
}

// Folders 4 "Spring" (no address) and 9 "Autumn" (2), 3 addresses in the global remove list, 1
// excluded domain and 4 bounces.
void RemplirListes()
{
    sgbd->ExecuterRequete(
        QStringLiteral("insert into Dossiers ([Indice Dossier], Dossier) values (4, 'Spring')"));
    sgbd->ExecuterRequete(
        QStringLiteral("insert into Dossiers ([Indice Dossier], Dossier) values (9, 'Autumn')"));
    // ListeRouge holds the global list and the folders' lists together, told apart by IdDossier.
    // With 3 rows under 0 and 2 under 9, a count that forgot the folder would give 5.
    for (int i = 0; i < 3; ++i)
        sgbd->ExecuterRequeteFormat(
            QStringLiteral("insert into ListeRouge (IdDossier, Email) values (0, %s)"),
            sgbd->FormaterTexteSQL(QStringLiteral("g%1@example.com").arg(i)));
    // Folder 9 gets both rows and folder 4 none, so that one caption ends in (2) and the other in
    // (0).
    for (int i = 0; i < 2; ++i)
        sgbd->ExecuterRequeteFormat(
            QStringLiteral("insert into ListeRouge (IdDossier, Email) values (9, %s)"),
            sgbd->FormaterTexteSQL(QStringLiteral("d%1@example.com").arg(i)));
    sgbd->ExecuterRequete(
        QStringLiteral("insert into ExcludedDomains ([Indice Message], Domain) values (0, 'spam.test')"));
    // The %s stands without quotes in the statement, because FormaterTexteSQL() supplies the SQL
    // literal.
    for (int i = 0; i < 4; ++i)
        sgbd->ExecuterRequeteFormat(QStringLiteral("insert into HardBounces (Email) values (%s)"),
                                    sgbd->FormaterTexteSQL(QStringLiteral("b%1@example.com").arg(i)));
}

// The folder list read again, on the folder `indice`.
bool ChoisirDossier(DataSet& dossiers, int indice)
{
    // Opened again because the rows were inserted by direct statements, which the already open
    // dataset has not read. Locate() then makes the folder the current row, from which the folder
    // caption takes its name, and returns false when there is no such folder.
    dossiers.Close();
    dossiers.Open();
    return dossiers.Locate(QStringLiteral("Indice Dossier"), indice);
}

// Holds the loader's count of `table` before its statement.
LectureRetenue::Choix CompteDe(const QString& table)
{
    // The table name is captured by value, since the returned predicate is called after this
    // function has ended. It accepts a text such as "select COUNT(*) from HardBounces" in any
    // letter case. A longer table name that begins with the same letters would match too.
    return [table](const QString& sql) {
        return sql.contains(QLatin1String("COUNT("), Qt::CaseInsensitive) &&
               sql.contains(QLatin1String(" from ") + table, Qt::CaseInsensitive);
    };
}

} // namespace

// Exercises the Ihm object of a TfApplication over a real data module and a temporary
// installation, all rebuilt for each test. The global ihm is valid from the building of the window
// until its destruction. Captions that need a count arrive later through the event loop, so those
// tests wait with QTRY_ macros, while the other displays are checked right after the call. Tests
// build just the page and the named controls they need, as Ihm finds controls by object name.
class tst_Ihm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void titresDesListes();
    void titresComptesHorsDuFil_data();
    void titresComptesHorsDuFil();
    void titreDossierDeLaDemande();
    void titreCompteEnEchec_data();
    void titreCompteEnEchec();
    void ongletFiltrage();
    void ongletDestinataires();
    void piecesJointes();
    void libellePosteEtMenu();
    void boutonSuppressionPeriode_data();
    void boutonSuppressionPeriode();
    void policeEditeur_data();
    void policeEditeur();
    void comboTableCodes_data();
    void comboTableCodes();
    void selectionnerCodeTableVide();
    void comboRequete();
    void comboEncodages();
    void demandesDesReglesDeDonnees();
    void uneSeuleImplementationInstallee();

private:
    QTemporaryDir m_registre;
    // This member and the next two are declared in the order they are built. Should cleanup() not
    // run, their destruction still takes the window first, then the module, then the installation.
    std::unique_ptr<Installation> m_installation;
    std::unique_ptr<TdmProg> m_module;
    std::unique_ptr<TfApplication> m_fenetre;
    // Not owned: the box belongs to BoiteMessage once installed, and this pointer must not be used
    // after cleanup().
    BoiteMessageScriptee* m_boite = nullptr;
};

void tst_Ihm::initTestCase()
{
    qputenv("EMAIL_USER_NAME", "alice");
    qputenv("EMAIL_COMPUTER_NAME", "poste1");
}

// Builds in the order of need: the settings path, the box and the globals come before the data
// module, and the module before the window, whose displays read the datasets and sgbd.
void tst_Ihm::init()
{
    StockRegistre::definirCheminParDefaut(m_registre.filePath(QStringLiteral("registre.json")));
    auto boite = std::make_unique<BoiteMessageScriptee>();
    // Taken before the move below, which leaves boite empty.
    m_boite = boite.get();
    BoiteMessage::installer(std::move(boite));
    VarGlob::Installer(std::make_unique<VarGlob>());
    varGlob().NomUtilisateur = QStringLiteral("alice");
    m_installation = std::make_unique<Installation>();
    m_module = std::make_unique<TdmProg>(nullptr, m_installation->options());
    // A failure leaves init() with no window built. QtTest then skips the test function but still
    // calls cleanup(), where resetting empty pointers does nothing.
    QVERIFY2(m_module->Demarre(), qPrintable(m_module->ErreurDemarrage()));
    m_fenetre = std::make_unique<TfApplication>(std::make_unique<ServicesDeTest>());
    InscrirePagesVides(*m_fenetre);
    // Building the window is enough to set the global; nothing has been shown yet.
    QVERIFY(ihm);
    QCOMPARE(ihm, m_fenetre->DonnerIhm());
}

// Takes down in the reverse order of init(): the window goes while its module still exists, and
// the module while its files do. The check between them proves that the window clears the global
// ihm when it is destroyed.
void tst_Ihm::cleanup()
{
    m_fenetre.reset();
    QCOMPARE(ihm, nullptr);
    m_module.reset();
    m_installation.reset();
    BoiteMessage::installer(nullptr);
    StockRegistre::definirCheminParDefaut({});
}

void tst_Ihm::titresDesListes()
{
    QTabWidget* classeur = pageDestinataires(*m_fenetre);
    RemplirListes();

    // Counted off the window's thread: each caption follows when its number comes.
    Ihm& affichage = *ihm;
    // The three requests are made without waiting in between, so each caption has to receive its
    // own number whatever the order of the answers.
    affichage.MajOngletListeRouge();
    affichage.MajOngletDomainesExclus();
    affichage.MajOngletBounces();
    QTRY_COMPARE(titre(classeur, QStringLiteral("tabListeRouge")), QStringLiteral("Global remove list (3)"));
    QTRY_COMPARE(titre(classeur, QStringLiteral("tabDomainesAExclure")),
                 QStringLiteral("Excluded domains (1)"));
    QTRY_COMPARE(titre(classeur, QStringLiteral("tabBounces")), QStringLiteral("Bounces (4)"));

    // The folder list's current row names the folder.
    DataSet& dossiers = m_module->tDossiers;
    QVERIFY(ChoisirDossier(dossiers, 9));
    affichage.MajOngletListeRougeDossier();
    QTRY_COMPARE(titre(classeur, QStringLiteral("tabListeRougeDossier")),
                 QStringLiteral("Remove List-Autumn (2)"));
    // A folder with no address shows "(0)" and not a bare name. The caption read "Autumn (2)" just
    // before, so the wait sees a real change.
    QVERIFY(ChoisirDossier(dossiers, 4));
    affichage.MajOngletListeRougeDossier();
    QTRY_COMPARE(titre(classeur, QStringLiteral("tabListeRougeDossier")),
                 QStringLiteral("Remove List-Spring (0)"));
    // Tabs that do not exist are left alone.
    QCOMPARE(titre(classeur, QStringLiteral("tabDestinataires")), QStringLiteral("design"));
    // A failed count would be told in a box, so an empty list also shows that the counts ran
    // without error.
    QCOMPARE(m_boite->textes(), QStringList());
}

void tst_Ihm::titresComptesHorsDuFil_data()
{
    QTest::addColumn<QString>("onglet");
    // The table whose count is held back. Both remove lists use ListeRouge, so it is the tab's
    // name that selects the method to call.
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("attendu");
    QTest::newRow("global remove list") << "tabListeRouge"
                                        << "ListeRouge"
                                        << "Global remove list (3)";
    QTest::newRow("folder remove list") << "tabListeRougeDossier"
                                        << "ListeRouge"
                                        << "Remove List-Autumn (2)";
    QTest::newRow("excluded domains") << "tabDomainesAExclure"
                                      << "ExcludedDomains"
                                      << "Excluded domains (1)";
    QTest::newRow("bounces") << "tabBounces"
                             << "HardBounces"
                             << "Bounces (4)";
}

// On a database file the caption's count runs on a loader's connection: held there before its
// statement, the call has already returned with the caption as it was; released, the number comes.
void tst_Ihm::titresComptesHorsDuFil()
{
    QFETCH(QString, onglet);
    QFETCH(QString, table);
    QFETCH(QString, attendu);
    // Maps the tab's name to the method that refreshes it. Each tab of the data rows needs an
    // entry: value() gives a null method pointer for an unknown key, and calling through it is
    // undefined.
    const QHash<QString, void (Ihm::*)()> majs = {
        {QStringLiteral("tabListeRouge"), &Ihm::MajOngletListeRouge},
        {QStringLiteral("tabListeRougeDossier"), &Ihm::MajOngletListeRougeDossier},
        {QStringLiteral("tabDomainesAExclure"), &Ihm::MajOngletDomainesExclus},
        {QStringLiteral("tabBounces"), &Ihm::MajOngletBounces}};
    QTabWidget* classeur = pageDestinataires(*m_fenetre);
    RemplirListes();
    QVERIFY(ChoisirDossier(m_module->tDossiers, 9));

    // Set before the request: set afterwards, the count could already have run and there would be
    // nothing left to hold.
    LectureRetenue retenue(CompteDe(table));
    (ihm->*majs.value(onglet))();
    // Waits until the loader has reached its statement. The next check then proves that the
    // request returned without its number, as the caption still reads "design".
    QTRY_VERIFY(retenue.Prise());
    QCOMPARE(titre(classeur, onglet), QStringLiteral("design"));
    retenue.Relacher();
    QTRY_COMPARE(titre(classeur, onglet), attendu);
    QCOMPARE(m_boite->textes(), QStringList());
}

// The folder caption names the folder chosen when it was asked, with that folder's number; an
// answer a later request made stale is dropped.
void tst_Ihm::titreDossierDeLaDemande()
{
    QTabWidget* classeur = pageDestinataires(*m_fenetre);
    RemplirListes();
    DataSet& dossiers = m_module->tDossiers;
    const QString onglet = QStringLiteral("tabListeRougeDossier");
    {
        // Each scenario has its own block, so that the first hold is gone before the second is
        // set.
        QVERIFY(ChoisirDossier(dossiers, 9));
        LectureRetenue retenue(CompteDe(QStringLiteral("ListeRouge")));
        ihm->MajOngletListeRougeDossier();
        QTRY_VERIFY(retenue.Prise());
        // The current row moves to Spring while Autumn's count is held. A caption that read the
        // current row on arrival would say "Spring" with Autumn's number.
        QVERIFY(ChoisirDossier(dossiers, 4));
        retenue.Relacher();
        QTRY_COMPARE(titre(classeur, onglet), QStringLiteral("Remove List-Autumn (2)"));
    }
    {
        LectureRetenue retenue(CompteDe(QStringLiteral("ListeRouge")));
        // Spring is still the current row here, so this held request is for folder 4, whose count
        // would be 0.
        ihm->MajOngletListeRougeDossier();
        QTRY_VERIFY(retenue.Prise());
        QVERIFY(ChoisirDossier(dossiers, 9));
        // Adds a third address to folder 9, so the answer wanted, Autumn (3), differs both from
        // Spring (0) and from the earlier Autumn (2).
        sgbd->ExecuterRequete(
            QStringLiteral("insert into ListeRouge (IdDossier, Email) values (9, 'n@example.com')"));
        // Asked while the first request is still held, which makes that first one stale before it
        // can answer.
        ihm->MajOngletListeRougeDossier();
        retenue.Relacher();
        QTRY_COMPARE(titre(classeur, onglet), QStringLiteral("Remove List-Autumn (3)"));
    }
    QCOMPARE(m_boite->textes(), QStringList());
}

// A count that fails is told once in a box; the caption stays as it was.
namespace {

// At namespace level because a Qt message handler is a plain function and cannot capture a local
// variable.
QStringList avertissements;

void RetenirAvertissement(QtMsgType type, const QMessageLogContext&, const QString& texte)
{
    // Messages of other types are dropped while this handler is installed, and warnings are kept
    // whatever their category. The test therefore searches for its text instead of counting all
    // the lines.
    if (type == QtWarningMsg)
        avertissements << texte;
}

} // namespace

void tst_Ihm::titreCompteEnEchec_data()
{
    QTest::addColumn<bool>("serveurAbsent");
    QTest::newRow("server answering: a box") << false;
    QTest::newRow("server found away: the log") << true;
}

// A caption whose count fails keeps its text; the failure is told in a box, or, once the server is
// found away (which the next action of the user tells), in the log only.
void tst_Ihm::titreCompteEnEchec()
{
    QFETCH(bool, serveurAbsent);
    QTabWidget* classeur = pageDestinataires(*m_fenetre);
    // Without its table the count fails, with an error text that names HardBounces. The checks
    // below look for that name.
    sgbd->ExecuterRequete(QStringLiteral("drop table HardBounces"));
    avertissements.clear();
    const QtMessageHandler precedent = qInstallMessageHandler(RetenirAvertissement);
    // A failing QVERIFY returns from the middle of the test, so the handler, the loader's hook and
    // the server's mark are restored by a guard. Left in place, they would change the tests that
    // follow.
    const auto remettre = qScopeGuard([precedent] {
        qInstallMessageHandler(precedent);
        ChargeurLignes::DefinirAvantInstruction(nullptr);
        ServeurIndisponible::Retabli();
    });
    // Found away while the loader counts (its connection made, which clears the mark).
    if (serveurAbsent)
        ChargeurLignes::DefinirAvantInstruction([](const QString&) { ServeurIndisponible::Noter(); });
    ihm->MajOngletBounces();
    if (serveurAbsent) {
        // The failure comes from the loader after the call has returned, hence the wait. The size
        // must be exactly 1: one failed count gives one line.
        QTRY_VERIFY(avertissements.filter(QStringLiteral("tab caption could not be counted")).size() == 1);
        QVERIFY2(avertissements.join(QLatin1Char('\n')).contains(QLatin1String("HardBounces")),
                 qPrintable(avertissements.join(QLatin1Char('\n'))));
        // Checked after the log line has come; an empty list read any earlier would prove nothing.
        QVERIFY(m_boite->textes().isEmpty());
    } else {
        // With the server answering, the same failure goes to a box instead, once.
        QTRY_COMPARE(m_boite->textes().size(), 1);
        QVERIFY2(m_boite->textes().first().contains(QLatin1String("HardBounces")),
                 qPrintable(m_boite->textes().first()));
    }
    QCOMPARE(titre(classeur, QStringLiteral("tabBounces")), QStringLiteral("design"));
}

void tst_Ihm::ongletFiltrage()
{
    QTabWidget* classeur = pageDestinataires(*m_fenetre);
    varGlob().IndiceMessage = 7;
    // Opened again after IndiceMessage is set, so that the dataset holds the filters of message 7.
    // The caption is then checked without waiting, unlike the counted ones.
    m_module->RouvrirFiltresDestinataires();
    ihm->MajOngletFiltrage();
    // With no filter the caption carries no number, where the list captions would show "(0)".
    QCOMPARE(titre(classeur, QStringLiteral("tabFiltrage")), QStringLiteral("Filter"));
    sgbd->ExecuterRequete(QStringLiteral("insert into Filtres_Destinataires ([Indice Message], Champ, "
                                         "Operateur, Valeur) values (7, 'Email', '=', 'x')"));
    // The open dataset has not read the row just inserted; the caption becomes "Filter (1)" after
    // this reopening.
    m_module->RouvrirFiltresDestinataires();
    ihm->MajOngletFiltrage();
    QCOMPARE(titre(classeur, QStringLiteral("tabFiltrage")), QStringLiteral("Filter (1)"));
}

void tst_Ihm::ongletDestinataires()
{
    QTabWidget* classeur = pageDestinataires(*m_fenetre);
    // Counts the reopenings of the recipient dataset that the data module runs.
    struct Observateur : ObservateurTableDestinataires
    {
        int& fermetures;
        explicit Observateur(int& f) : fermetures(f) {}
        // A reopening closes the recipients first, so counting the closings counts the reopenings.
        // The other overrides are there because the interface asks for them.
        void FermerDestinataires() override { ++fermetures; }
        void OuvrirDestinataires(const QString&) override {}
        void ConfigurerGrillesDestinataires() override {}
        QStringList NomsChampsDestinataires() const override { return {}; }
        void ReconstruireMenusChamps(const QStringList&) override {}
    };
    int reouvertures = 0;
    Observateur observateur(reouvertures);
    dmProg->DefinirObservateurTableDestinataires(&observateur);
    // Declared after observateur and so run before it is destroyed: the module is not left with a
    // pointer to a dead local, even when a check returns early.
    const auto sansObservateur = qScopeGuard([] { dmProg->DefinirObservateurTableDestinataires(nullptr); });
    varGlob().IndiceMessage = 7;
    // The table's name carries the message number, here 7, the same as IndiceMessage above.
    sgbd->ExecuterRequete(
        QStringLiteral("create table Destinataires7 ([Indice Auto] integer, Email varchar(255))"));
    for (int i = 0; i < 5; ++i)
        sgbd->ExecuterRequeteFormat(
            QStringLiteral("insert into Destinataires7 ([Indice Auto], Email) values (%d, %s)"), i,
            sgbd->FormaterTexteSQL(QStringLiteral("r%1@example.com").arg(i)));

    // The count comes from a loader's connection: the caption, written at every answer, tells
    // that the answer came.
    Ihm& affichage = *ihm;
    // Writes a marker, asks for the count and waits until the marker is replaced. The marker is
    // needed because an unchanged count writes the same caption again, which could not be told
    // from no answer. Returns false when the wait times out.
    const auto compter = [&] {
        DefinirTitre(classeur, QStringLiteral("tabDestinataires"), QStringLiteral("counting"));
        affichage.MajOngletDestinataires();
        return QTest::qWaitFor([&] {
            return titre(classeur, QStringLiteral("tabDestinataires")) != QStringLiteral("counting");
        });
    };
    // The first call after the start only sets the caption.
    QCOMPARE(affichage.DernierNombreDestinataires(), -1);
    // The stored number goes from -1, meaning none yet, to 5. That is not taken as a change, so
    // the dataset is not reopened.
    QVERIFY(compter());
    QCOMPARE(titre(classeur, QStringLiteral("tabDestinataires")), QStringLiteral("Email list (5)"));
    QCOMPARE(affichage.DernierNombreDestinataires(), 5);
    QCOMPARE(reouvertures, 0);

    // Same count: nothing more.
    QVERIFY(compter());
    QCOMPARE(reouvertures, 0);

    // A new count while the dataset shows another query: it is reopened.
    sgbd->ExecuterRequete(
        QStringLiteral("insert into Destinataires7 ([Indice Auto], Email) values (5, 'x@example.com')"));
    // The count goes from 5 to 6 while tDestinataires does not show the message's query, so the
    // module has to reopen it and the observer counts 1.
    QVERIFY(compter());
    QCOMPARE(titre(classeur, QStringLiteral("tabDestinataires")), QStringLiteral("Email list (6)"));
    QCOMPARE(reouvertures, 1);

    // A new count while the dataset shows the message's ordered query: it is refreshed.
    DataSet& destinataires = m_module->tDestinataires;
    // From here the dataset is set up by hand with the query that the module builds for message 7,
    // which is the condition for a refresh in place.
    destinataires.Close();
    destinataires.SetConnection(m_module->sqlConnectionTachePrincipale);
    // Built and translated by the program's own functions, so that the text matches the expected
    // query apart from the line break put in below.
    const QString requete = sgbd->TraduireSQL(
        m_module->ConstruireRequeteDestinataires(m_module->sqlConnectionTachePrincipale, 7, false, true));
    // Line breaks in the dataset's text do not count.
    destinataires.SetSQL(QString(requete).replace(QStringLiteral(" from "), QStringLiteral(" \r\nfrom ")));
    destinataires.Open();
    QCOMPARE(destinataires.RecordCount(), 6);
    // Removes rows 0 and 1, leaving 4 of the 6. The loaded rows must follow while the observer's
    // count stays at 1: the dataset was refreshed and not reopened through the module.
    sgbd->ExecuterRequete(QStringLiteral("delete from Destinataires7 where [Indice Auto] < 2"));
    QVERIFY(compter());
    QCOMPARE(titre(classeur, QStringLiteral("tabDestinataires")), QStringLiteral("Email list (4)"));
    QCOMPARE(reouvertures, 1);
    QCOMPARE(destinataires.RecordCount(), 4);

    // Two calls in a row: the answer of the last one sets the caption and refreshes the rows.
    sgbd->ExecuterRequete(
        QStringLiteral("insert into Destinataires7 ([Indice Auto], Email) values (9, 'y@example.com')"));
    // Not waited for: compter() then writes its marker and asks again. After one insertion the
    // rows number 4 + 1 = 5, and neither answer may cause a reopening.
    affichage.MajOngletDestinataires();
    QVERIFY(compter());
    QCOMPARE(titre(classeur, QStringLiteral("tabDestinataires")), QStringLiteral("Email list (5)"));
    QCOMPARE(destinataires.RecordCount(), 5);
    QCOMPARE(reouvertures, 1);
    destinataires.Close();
}

void tst_Ihm::piecesJointes()
{
    const QString present = m_installation->chemin(QStringLiteral("present.pdf"));
    QFile fichier(present);
    // Opening for writing creates an empty file, which is enough: the state shown tells whether
    // the file exists, not what it holds.
    QVERIFY(fichier.open(QIODevice::WriteOnly));
    fichier.close();
    const QString absent = m_installation->chemin(QStringLiteral("absent.pdf"));
    // No file has this literal name. It can be found just after the tag has been replaced.
    const QString fusionne = m_installation->chemin(QStringLiteral("{Code}.pdf"));
    for (const QString& chemin : {present, absent, fusionne})
        sgbd->ExecuterRequeteFormat(
            QStringLiteral("insert into Attachments ([Indice Message], Attachment) values (7, %s)"),
            sgbd->FormaterTexteSQL(chemin));
    // The recipient merge turns the tag into the current recipient's value.
    ihm->DonnerServices().fusionnerChemin = [](const QString& chemin) {
        // Turns "{Code}.pdf" into "present.pdf", the file created above. Hence two identical
        // "Present" lines in the expected list, and no line with the tag.
        return QString(chemin).replace(QStringLiteral("{Code}"), QStringLiteral("present"));
    };
    varGlob().IndiceMessage = 7;
    DataSet& pieces = m_module->tPiecesJointes;
    pieces.Close();
    pieces.Open();
    // Placed on the last row, so that a fill which walks the dataset and leaves the cursor on the
    // first row would be noticed.
    pieces.Last();
    const int position = pieces.RecNo();

    QTableWidget grille;
    grille.setObjectName(QStringLiteral("gridPiecesJointes"));
    // A grid with no columns would refuse (and leak) the stale item.
    grille.setColumnCount(2);
    // More rows than there are attachments, with an item in the last one: the fill must cut the
    // grid down to 3 and not just overwrite its first rows.
    grille.setRowCount(9);
    grille.setItem(8, 0, new QTableWidgetItem(QStringLiteral("stale")));
    ihm->AfficherPiecesJointes(grille);
    QCOMPARE(grille.rowCount(), 3);
    QCOMPARE(grille.columnWidth(0), 600);
    QCOMPARE(grille.columnWidth(1), 60);
    QStringList lignes;
    for (int i = 0; i < grille.rowCount(); ++i)
        lignes << grille.item(i, 0)->text() + QLatin1Char('|') + grille.item(i, 1)->text();
    // Both lists are sorted, so the check does not depend on the order in which the attachments
    // are read.
    lignes.sort();
    QStringList attendu{absent + QStringLiteral("|Missing"), present + QStringLiteral("|Present"),
                        present + QStringLiteral("|Present")};
    attendu.sort();
    QCOMPARE(lignes, attendu);
    // The user's current attachment stays current.
    QCOMPARE(pieces.RecNo(), position);

    // The window's own grid, found by name.
    auto* page = new PageApplication;
    auto* grilleFenetre = new QTableWidget(page);
    grilleFenetre->setObjectName(QStringLiteral("gridPiecesJointes"));
    m_fenetre->DefinirPage(TfApplication::PageMessage, page);
    // Called through the base type, as the data rules do: this form receives no grid and has to
    // find the window's own.
    EcransDonnees& ecrans = *ihm;
    ecrans.AfficherPiecesJointes();
    QCOMPARE(grilleFenetre->rowCount(), 3);
}

void tst_Ihm::libellePosteEtMenu()
{
    m_fenetre->show();
    Ihm& affichage = *ihm;
    // The label and the menu are brought up to date by MajMenuAdmin(), so each change of mode is
    // followed by that call before the checks.
    varGlob().DefinirModeAdmin(false);
    affichage.MajMenuAdmin();
    QCOMPARE(ControleCadre<QLabel>(*m_fenetre, "affPoste")->text(), QStringLiteral("Station alice"));
    QVERIFY(ControleCadre<QAction>(*m_fenetre, "menuItemPasserenmodeadministrateur")->isVisible());
    QVERIFY(!ControleCadre<QAction>(*m_fenetre, "menuItemQuitterlemodeadministrateur")->isVisible());
    QVERIFY(!ControleCadre<QAction>(*m_fenetre, "menuItemChangerlemotdepasseadministrateur")->isVisible());
    // The three actions swap: the entry to the mode disappears, while the exit and the password
    // change appear.
    varGlob().DefinirModeAdmin(true);
    affichage.MajMenuAdmin();
    // Ends with a blank after "Admin".
    QCOMPARE(ControleCadre<QLabel>(*m_fenetre, "affPoste")->text(), QStringLiteral("Station alice - Admin "));
    QVERIFY(!ControleCadre<QAction>(*m_fenetre, "menuItemPasserenmodeadministrateur")->isVisible());
    QVERIFY(ControleCadre<QAction>(*m_fenetre, "menuItemQuitterlemodeadministrateur")->isVisible());
    QVERIFY(ControleCadre<QAction>(*m_fenetre, "menuItemChangerlemotdepasseadministrateur")->isVisible());
}

void tst_Ihm::boutonSuppressionPeriode_data()
{
    QTest::addColumn<bool>("admin");
    QTest::addColumn<QString>("filtre");
    // Expected state of the period's delete button: outside admin mode it shows when the filter is
    // the user's own station, here alice, and not for "All". Admin mode shows it for another
    // station too.
    QTest::addColumn<bool>("visible");

    QTest::newRow("own station") << false << QStringLiteral("alice") << true;
    QTest::newRow("another station") << false << QStringLiteral("bob") << false;
    QTest::newRow("all stations") << false << QStringLiteral("All") << false;
    QTest::newRow("admin, another station") << true << QStringLiteral("bob") << true;
}

void tst_Ihm::boutonSuppressionPeriode()
{
    QFETCH(bool, admin);
    QFETCH(QString, filtre);
    QFETCH(bool, visible);

    auto* page = new PageApplication;
    auto* filtrePoste = new QComboBox(page);
    filtrePoste->setObjectName(QStringLiteral("cbFiltrePoste"));
    filtrePoste->addItems({QStringLiteral("All"), QStringLiteral("alice"), QStringLiteral("bob")});
    // The list cannot be edited, so the text has to be one of the items added above; another text
    // would leave the choice on "All".
    filtrePoste->setCurrentText(filtre);
    // A dialog of the page with a control of the same name, met first: not the page's button.
    auto* dialogue = new QDialog(page);
    auto* homonyme = new EmplacementImage(dialogue);
    homonyme->setObjectName(QStringLiteral("bpSuppressionMultiple"));
    auto* emplacement = new EmplacementImage(page);
    emplacement->setObjectName(QStringLiteral("bpSuppressionMultiple"));
    auto* completeEmplacement = new EmplacementImage(page);
    completeEmplacement->setObjectName(QStringLiteral("bpSuppressionCompleteListeRouge"));
    m_fenetre->DefinirPage(TfApplication::PageSuivi, page);
    m_fenetre->show();
    // These three live on the stack and end with the test, before cleanup() destroys the window
    // that holds their placeholders.
    BpRollover bouton(emplacement, QStringLiteral("Btn_OK_off"), QStringLiteral("Btn_OK_on"));
    BpRollover complet(completeEmplacement, QStringLiteral("Btn_OK_off"), QStringLiteral("Btn_OK_on"));
    BpRollover autre(homonyme, QStringLiteral("Btn_OK_off"), QStringLiteral("Btn_OK_on"));
    // A widget counts as visible just when its parents are shown, so the dialog has to be open for
    // the check on its button to mean something.
    dialogue->show();
    // Hidden before the call; complet has to be visible after it in each of the rows, with or
    // without admin mode.
    completeEmplacement->hide();
    // Widgets on a page that is not the current one are not visible, so without this the buttons
    // would read as hidden whatever MajMenuAdmin() did.
    OngletsCadre(*m_fenetre)->setCurrentIndex(TfApplication::PageSuivi);

    varGlob().DefinirModeAdmin(admin);
    ihm->MajMenuAdmin();
    QCOMPARE(bouton.isVisible(), visible);
    QVERIFY(complet.isVisible());
    QVERIFY(autre.isVisible());
}

void tst_Ihm::policeEditeur_data()
{
    QTest::addColumn<QString>("nom");
    QTest::addColumn<int>("taille");
    QTest::addColumn<int>("indexNom");
    // An index in the size list, not a size: taille 4 is expected at index 4, where this list
    // holds the text "5".
    QTest::addColumn<int>("indexTaille");

    QTest::newRow("known font") << QStringLiteral("Verdana") << 4 << 1 << 4;
    // A one-character name clears the font list's choice and leaves the size alone.
    QTest::newRow("one character") << QStringLiteral("V") << 6 << -1 << 2;
    QTest::newRow("empty") << QString() << 6 << -1 << 2;
}

void tst_Ihm::policeEditeur()
{
    QFETCH(QString, nom);
    QFETCH(int, taille);
    QFETCH(int, indexNom);
    QFETCH(int, indexTaille);

    auto* page = new PageApplication;
    auto* polices = new QComboBox(page);
    polices->setObjectName(QStringLiteral("cbSelectFont"));
    polices->addItems({QStringLiteral("Arial"), QStringLiteral("Verdana")});
    // Starts on an index that no row expects, so a font choice left untouched fails the check.
    polices->setCurrentIndex(0);
    auto* tailles = new QComboBox(page);
    tailles->setObjectName(QStringLiteral("cbFontSize"));
    tailles->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                       QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7")});
    // Index 2 is what the last two rows expect: the size of 6 that comes with a short or empty
    // name must not be applied.
    tailles->setCurrentIndex(2);
    m_fenetre->DefinirPage(TfApplication::PageMessage, page);

    // The lambda refers to locals of this test, so the service may be called just while the
    // function runs, as it is by the next statement.
    ihm->DonnerServices().policeEditeur = [&]() -> std::optional<Ihm::PoliceEditeur> {
        return Ihm::PoliceEditeur{nom, taille};
    };
    ihm->AfficherPoliceEditeur();
    QCOMPARE(polices->currentIndex(), indexNom);
    QCOMPARE(tailles->currentIndex(), indexTaille);
}

void tst_Ihm::comboTableCodes_data()
{
    QTest::addColumn<bool>("premierVide");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("elements");
    // Index of the entry selected after the fill, counting the empty one when there is one.
    QTest::addColumn<int>("selection");

    const QStringList libelles{QStringLiteral("All"), QStringLiteral("Delivered"),
                               QStringLiteral("Undelivered")};
    // The empty entry moves the others down by one: code 30 is the third label, at index 2 without
    // it and at index 3 with it.
    const QStringList avecVide = QStringList{QString()} + libelles;
    QTest::newRow("code held") << false << 30 << libelles << 2;
    QTest::newRow("code held, empty first") << true << 30 << avecVide << 3;
    // A code the table does not hold, and code -1, select the first entry.
    QTest::newRow("code not held, empty first") << true << 0 << avecVide << 0;
    QTest::newRow("code -1") << false << -1 << libelles << 0;
}

void tst_Ihm::comboTableCodes()
{
    QFETCH(bool, premierVide);
    QFETCH(int, code);
    QFETCH(QStringList, elements);
    QFETCH(int, selection);

    TableLibelles table;
    // Codes far from the positions 0 to 2, so that a code used directly as an index would select
    // the wrong entry or none.
    table.Ajouter(10, QStringLiteral("All"));
    table.Ajouter(20, QStringLiteral("Delivered"));
    table.Ajouter(30, QStringLiteral("Undelivered"));
    QComboBox combo;
    // The fill must remove these two entries and drop the choice made on the second.
    combo.addItems({QStringLiteral("old"), QStringLiteral("older")});
    combo.setCurrentIndex(1);
    Ihm::RemplirComboTableCodes(combo, table, code, premierVide);
    QStringList lus;
    for (int i = 0; i < combo.count(); ++i)
        lus << combo.itemText(i);
    QCOMPARE(lus, elements);
    QCOMPARE(combo.currentIndex(), selection);
}

void tst_Ihm::selectionnerCodeTableVide()
{
    QComboBox combo;
    combo.addItems({QStringLiteral("a"), QStringLiteral("b")});
    combo.setCurrentIndex(1);
    // With no entry in the table there is nothing to select, so the choice stays at 1. With
    // entries, code -1 selects the first one, as comboTableCodes() shows.
    Ihm::SelectionnerCode(combo, TableLibelles(), -1);
    QCOMPARE(combo.currentIndex(), 1);
}

void tst_Ihm::comboRequete()
{
    // One station comes twice and the names are out of order: "distinct" and "order by" in the
    // query bring them to two sorted rows. The key is an arbitrary number from 1 to 999999 that
    // the query does not read.
    for (const char* poste : {"poste2-bob", "poste1-alice", "poste2-bob"})
        sgbd->ExecuterRequeteFormat(
            QStringLiteral("insert into Ent_Suivis ([Indice Suivi], Poste) values (%d, %s)"),
            QRandomGenerator::global()->bounded(1, 1000000),
            sgbd->FormaterTexteSQL(QString::fromLatin1(poste)));
    QComboBox combo;
    combo.addItem(QStringLiteral("stale"));
    // The text of the last argument goes in as the first entry, ahead of the rows: "All" and two
    // stations make three entries, and "stale" is gone.
    Ihm::RemplirComboRequete(combo, QStringLiteral("select distinct Poste from Ent_Suivis order by Poste"),
                             QStringLiteral("Poste"), QStringLiteral("All"));
    QStringList lus;
    for (int i = 0; i < combo.count(); ++i)
        lus << combo.itemText(i);
    QCOMPARE(lus, (QStringList{QStringLiteral("All"), QStringLiteral("poste1-alice"),
                               QStringLiteral("poste2-bob")}));
    Ihm::RemplirComboRequete(combo, QStringLiteral("select distinct Poste from Ent_Suivis order by Poste"),
                             QStringLiteral("Poste"), QString());
    // An empty first text adds no entry, so the two stations remain. It also proves that a second
    // fill replaces the first: adding to it would give 5.
    QCOMPARE(combo.count(), 2);
}

void tst_Ihm::comboEncodages()
{
    QStringList catalogue;
    varGlob().CatalogueEncodages.ListerLibelles(catalogue);
    // Needed before the comparison below: with an empty catalogue, a fill that did nothing but
    // clear the list would pass.
    QVERIFY(!catalogue.isEmpty());
    QComboBox combo;
    combo.addItem(QStringLiteral("stale"));
    Ihm::RemplirComboEncodages(combo);
    QStringList lus;
    for (int i = 0; i < combo.count(); ++i)
        lus << combo.itemText(i);
    QCOMPARE(lus, catalogue);
}

void tst_Ihm::demandesDesReglesDeDonnees()
{
    QTabWidget* classeur = pageDestinataires(*m_fenetre);
    // The requests go through the base type, which is the view that the data rules have of the
    // window.
    EcransDonnees& ecrans = *ihm;
    ecrans.DefinirTableDestinatairesARouvrir(true);
    QVERIFY(m_fenetre->TableDestinatairesARouvrir());
    ecrans.AfficherNombreChamps(QStringLiteral("3 rec."));
    QCOMPARE(classeur->findChild<QLabel*>(QStringLiteral("affiNbChamp"))->text(), QStringLiteral("3 rec."));
    // The tracking detail screen's label, while that screen exists.
    QWidget detail;
    // This widget has no parent and is not a page of the window, so it has to be found by its
    // object name among the application's widgets.
    detail.setObjectName(QStringLiteral("fDetailSuivi"));
    auto* nombre = new QLabel(&detail);
    nombre->setObjectName(QStringLiteral("lbNbAffichDetailStats"));
    ecrans.AfficherNombreDetailSuivi(QStringLiteral("12 rec."));
    QCOMPARE(nombre->text(), QStringLiteral("12 rec."));
    int filtres = 0;
    // Counts the calls, so the check covers both a request that is not passed on and one passed on
    // twice.
    ihm->DonnerServices().appliquerFiltresImport = [&] { ++filtres; };
    ecrans.AppliquerFiltresImport();
    QCOMPARE(filtres, 1);
}

void tst_Ihm::uneSeuleImplementationInstallee()
{
    // Installed by the first show for the data rules, and taken back by the shutdown.
    QVERIFY(&EcransDonnees::courant() != ihm);
    m_fenetre->show();
    // The start is completed after show() has returned, so the event loop has to run before the
    // implementation can be checked.
    QTRY_VERIFY(m_fenetre->Demarree());
    // The cast brings both sides to the same type: QCOMPARE needs that, and the base part of an
    // Ihm may lie at another address than the object itself.
    QCOMPARE(&EcransDonnees::courant(), static_cast<EcransDonnees*>(ihm));
    // The window is destroyed here, ahead of cleanup(), whose own reset of the then empty pointer
    // has no effect.
    m_fenetre.reset();
    QCOMPARE(ihm, nullptr);
    // The type is tested because ihm is null by now, and comparing addresses with it would prove
    // nothing.
    QVERIFY(dynamic_cast<Ihm*>(&EcransDonnees::courant()) == nullptr);
}

// Database errors fail the test with the driver's text instead of ending the run.
int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    tst_Ihm suite;
    try {
        return QTest::qExec(&suite, argc, argv);
    } catch (const ErreurBaseDeDonnees& erreur) {
        // An exception that comes this far has already ended qExec(), so the remaining tests do
        // not run; returning 1 reports the run as failed.
        qCritical().noquote() << "Database error:" << erreur.Message();
        return 1;
    }
}
#include "tst_Ihm.moc"
