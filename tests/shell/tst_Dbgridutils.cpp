// ctest-labels: gui
#include "core/BoiteMessageScriptee.h"
#include "core/StockRegistre.h"
#include "core/VarGlob.h"
#include "database/TdmProg.h"
#include "database/dataset/ChampDonnees.h"
#include "database/dataset/ModeleTableDonnees.h"
#include "shell/Dbgridutils.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds a small model whose headings also identify its columns in the saved layout. The parent,
// in practice the view, owns it, so it lives as long as the view does.
QStandardItemModel* modele(QObject* parent, const QStringList& colonnes)
{
    auto* m = new QStandardItemModel(2, colonnes.size(), parent);
    m->setHorizontalHeaderLabels(colonnes);
    return m;
}

// A grid's layout as three lists indexed by the model's column number, not by the place on screen.
// The defaulted comparison requires all three to match.
struct Disposition
{
    QList<int> largeurs;
    QList<int> positions;
    QList<bool> cachees;
    bool operator==(const Disposition&) const = default;
};

Disposition lire(const QTableView& grille)
{
    Disposition d;
    const QHeaderView* entete = grille.horizontalHeader();
    for (int i = 0; i < grille.model()->columnCount(); ++i) {
        // A hidden section reports a size of 0, so the real width of a hidden column is not part
        // of the comparison. Cases that care about it show the column again first.
        d.largeurs << entete->sectionSize(i);
        d.positions << entete->visualIndex(i);
        d.cachees << entete->isSectionHidden(i);
    }
    return d;
}

// QTest finds this by argument type and prints the result when a QCOMPARE of two layouts fails. It
// releases the text with delete[], which is what qstrdup() allocates for.
char* toString(const Disposition& d)
{
    QString texte;
    // The temporary QDebug writes out its text when destroyed at the end of this statement, so
    // texte is complete on the next line.
    QDebug(&texte) << d.largeurs << d.positions << d.cachees;
    return qstrdup(texte.toUtf8().constData());
}

} // namespace

class tst_Dbgridutils : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void cheminParUtilisateur();
    void nomsInutilisables_data();
    void nomsInutilisables();
    void sauverPuisCharger();
    void deuxUtilisateursSepares();
    void fichierAbsent();
    void fichierEndommage_data();
    void fichierEndommage();
    void colonnesChangees();
    void grilleDeDonneesParChamp();
    void echecEcritureSignale();

private:
    // One folder for the whole run, not one per case: files left by a case are still there for the
    // next unless init() removes them.
    QTemporaryDir m_racine;
    std::unique_ptr<TdmProg> m_module;
};

void tst_Dbgridutils::init()
{
    // Keeps the settings store inside the temporary folder, away from the user's own.
    StockRegistre::definirCheminParDefaut(m_racine.filePath(QStringLiteral("registre.json")));
    BoiteMessage::installer(std::make_unique<BoiteMessageScriptee>());
    VarGlob::Installer(std::make_unique<VarGlob>());
    varGlob().NomUtilisateur = QStringLiteral("alice");
    // Clears layouts saved by an earlier case; fichierAbsent() could otherwise find a file written
    // under the same user and grid name.
    QDir(m_racine.filePath(QStringLiteral("data"))).removeRecursively();
    QDir().mkpath(m_racine.filePath(QStringLiteral("application")));
    QFile ini(m_racine.filePath(QStringLiteral("application/email.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write("[Database]\nType=SQLITE\n");
    // Closed before the module is built, so that the text is on disk when the settings file is
    // read.
    ini.close();
    OptionsDataModule options;
    options.dossierProgramme = m_racine.filePath(QStringLiteral("application"));
    options.dossierExecution = m_racine.filePath(QStringLiteral("run"));
    m_module = std::make_unique<TdmProg>(nullptr, options);
    // The module reports a failed start through Demarre() and an error text, so the reason is
    // printed with the failure.
    QVERIFY2(m_module->Demarre(), qPrintable(m_module->ErreurDemarrage()));
}

// The module goes first, while the message box handler and the settings path it was started with
// are still in place.
void tst_Dbgridutils::cleanup()
{
    m_module.reset();
    BoiteMessage::installer(nullptr);
    StockRegistre::definirCheminParDefaut({});
}

void tst_Dbgridutils::cheminParUtilisateur()
{
    QTableView grille;
    grille.setObjectName(QStringLiteral("dbgDetailSuivi"));
    // DossierData() already ends with a separator, as the file name is appended directly. The name
    // is the user, a dash and the grid's object name, so renaming the widget in code loses its
    // saved layout.
    QCOMPARE(DonnerFichierColonnesGrille(grille),
             m_module->DossierData() + QStringLiteral("alice-dbgDetailSuivi"));
}

void tst_Dbgridutils::nomsInutilisables_data()
{
    QTest::addColumn<QString>("utilisateur");
    QTest::addColumn<QString>("grille");

    // Both parts of the file name are needed, and a separator of either style in the user name is
    // refused, since it could lead out of the data folder.
    QTest::newRow("no user") << QString() << QStringLiteral("dbgListeImport");
    QTest::newRow("user with a slash") << QStringLiteral("../../etc") << QStringLiteral("dbgListeImport");
    QTest::newRow("user with a backslash") << QStringLiteral("a\\b") << QStringLiteral("dbgListeImport");
    QTest::newRow("grid without a name") << QStringLiteral("alice") << QString();
}

void tst_Dbgridutils::nomsInutilisables()
{
    QFETCH(QString, utilisateur);
    QFETCH(QString, grille);
    // Both folders are listed beforehand, because init() has already put files in them; the case
    // compares before with after instead of expecting them empty.
    const QStringList avant = QDir(m_module->DossierData()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    const QStringList racine = QDir(m_racine.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    varGlob().NomUtilisateur = utilisateur;
    QTableView vue;
    vue.setObjectName(grille);
    // A real column is there to save, so the refusal can only come from the names.
    vue.setModel(modele(&vue, {QStringLiteral("A")}));
    QVERIFY(DonnerFichierColonnesGrille(vue).isEmpty());
    QString erreur;
    QVERIFY(!SauverColonnesGrille(vue, &erreur));
    // An unusable name is reported with a text, not just with false.
    QVERIFY(!erreur.isEmpty());
    QVERIFY(!ChargerColonnesGrille(vue));
    // Nothing was written in or beside the data folder.
    QCOMPARE(QDir(m_module->DossierData()).entryList(QDir::Files | QDir::NoDotAndDotDot), avant);
    QCOMPARE(QDir(m_racine.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), racine);
}

void tst_Dbgridutils::sauverPuisCharger()
{
    const QStringList colonnes{QStringLiteral("Email"), QStringLiteral("Status"), QStringLiteral("Date"),
                               QStringLiteral("Comment")};
    QTableView source;
    source.setObjectName(QStringLiteral("dbgDetailSuivi"));
    source.setModel(modele(&source, colonnes));
    QHeaderView* entete = source.horizontalHeader();
    entete->resizeSection(0, 250);
    entete->resizeSection(2, 90);
    entete->moveSection(3, 0); // Comment first
    // The arguments are places on screen, not column numbers. The first move turns Email, Status,
    // Date, Comment into Comment, Email, Status, Date; this one takes place 2, now Status, to
    // place 1. The result is Comment, Status, Email, Date, so the positions read by lire() are 2,
    // 1, 3, 0.
    entete->moveSection(2, 1); // then Status... as the
                               // header orders it
    entete->setSectionHidden(1, true);
    const Disposition attendue = lire(source);
    QVERIFY(SauverColonnesGrille(source));
    const QString chemin = DonnerFichierColonnesGrille(source);
    QVERIFY(QFile::exists(chemin));
    // Written atomically: no temporary
    // file left beside it.
    QCOMPARE(QDir(QFileInfo(chemin).absolutePath()).entryList({QStringLiteral("alice-*")}, QDir::Files),
             QStringList{QStringLiteral("alice-dbgDetailSuivi")});

    QTableView relue;
    relue.setObjectName(QStringLiteral("dbgDetailSuivi"));
    relue.setModel(modele(&relue, colonnes));
    // The new view must start out different, or the comparison after loading would prove nothing.
    QVERIFY(lire(relue) != attendue);
    QVERIFY(ChargerColonnesGrille(relue));
    QCOMPARE(lire(relue), attendue);
    // The hidden column shows again at a usable width.
    relue.horizontalHeader()->setSectionHidden(1, false);
    // A hidden column measures 0; had that been saved as its width, it would come back invisible.
    QVERIFY(relue.horizontalHeader()->sectionSize(1) > 0);
}

void tst_Dbgridutils::deuxUtilisateursSepares()
{
    const QStringList colonnes{QStringLiteral("A"), QStringLiteral("B")};
    QTableView grille;
    grille.setObjectName(QStringLiteral("dbgListeImport"));
    grille.setModel(modele(&grille, colonnes));
    grille.horizontalHeader()->resizeSection(0, 111);
    QVERIFY(SauverColonnesGrille(grille));
    // The user name is read at each call, so the same grid now saves to another file and the 111
    // stored for alice must survive.
    varGlob().NomUtilisateur = QStringLiteral("bob");
    grille.horizontalHeader()->resizeSection(0, 222);
    QVERIFY(SauverColonnesGrille(grille));

    QTableView vueAlice;
    vueAlice.setObjectName(QStringLiteral("dbgListeImport"));
    vueAlice.setModel(modele(&vueAlice, colonnes));
    varGlob().NomUtilisateur = QStringLiteral("alice");
    QVERIFY(ChargerColonnesGrille(vueAlice));
    QCOMPARE(vueAlice.horizontalHeader()->sectionSize(0), 111);
    varGlob().NomUtilisateur = QStringLiteral("bob");
    // Loaded over alice's layout in the same view: bob's 222 must replace the 111.
    QVERIFY(ChargerColonnesGrille(vueAlice));
    QCOMPARE(vueAlice.horizontalHeader()->sectionSize(0), 222);
}

void tst_Dbgridutils::fichierAbsent()
{
    QTableView grille;
    grille.setObjectName(QStringLiteral("dbgListeImport"));
    grille.setModel(modele(&grille, {QStringLiteral("A"), QStringLiteral("B")}));
    const Disposition avant = lire(grille);
    // A first use has no file. Loading says false and leaves the grid's own layout alone.
    QVERIFY(!ChargerColonnesGrille(grille));
    QCOMPARE(lire(grille), avant);
}

void tst_Dbgridutils::fichierEndommage_data()
{
    QTest::addColumn<QByteArray>("contenu");

    QTest::newRow("empty") << QByteArray();
    // The space after \xff ends the hexadecimal escape, which would otherwise swallow following
    // hex digits.
    QTest::newRow("not JSON") << QByteArray("\x01\xff garbage {{{");
    // The pieces join into one text that stops right after "width":, like a file whose writing was
    // interrupted.
    QTest::newRow("cut short") << QByteArray("{\"columns\":[{"
                                             "\"field\":\"A\","
                                             "\"width\":");
    // Valid JSON in this row and the next, but of the wrong shape, so checking for a parse error
    // alone would not be enough.
    QTest::newRow("array at the top") << QByteArray("[1,2,3]");
    QTest::newRow("columns not a list") << QByteArray("{\"columns\":42}");
}

void tst_Dbgridutils::fichierEndommage()
{
    QFETCH(QByteArray, contenu);
    QTableView grille;
    grille.setObjectName(QStringLiteral("dbgListeImport"));
    grille.setModel(modele(&grille, {QStringLiteral("A"), QStringLiteral("B")}));
    // Written at the very path the loader computes, so the damaged content is what it reads.
    QFile fichier(DonnerFichierColonnesGrille(grille));
    QVERIFY(fichier.open(QIODevice::WriteOnly));
    fichier.write(contenu);
    fichier.close();
    // Taken before loading, to show that a refused file changes nothing, not even part of the
    // layout.
    const Disposition avant = lire(grille);
    QVERIFY(!ChargerColonnesGrille(grille));
    QCOMPARE(lire(grille), avant);
}

void tst_Dbgridutils::colonnesChangees()
{
    // A layout whose entries are
    // partly unknown, partly odd,
    // applies what matches.
    QTableView grille;
    grille.setObjectName(QStringLiteral("dbgListeImport"));
    grille.setModel(modele(&grille, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    QFile fichier(DonnerFichierColonnesGrille(grille));
    QVERIFY(fichier.open(QIODevice::WriteOnly));
    // Gone matches no column and the bare string is not an object, so both are skipped. C takes 77
    // and comes first. A keeps its width because -5 is refused, yet is still hidden. B keeps its
    // width because 99999999 is refused. The stored positions 1, 2, 3 close up to places 0, 1, 2.
    fichier.write(R"({"columns":[
        {"field":"Gone","width":10,"position":0},
        {"field":"C","width":77,"position":1},
        {"field":"A","width":-5,"position":2,"hidden":true},
        "not an object",
        {"field":"B","width":99999999,"position":3}]})");
    fichier.close();
    // Read before loading, since these are the widths that must survive the refused values.
    const int largeurA = grille.horizontalHeader()->sectionSize(0);
    const int largeurB = grille.horizontalHeader()->sectionSize(1);
    QVERIFY(ChargerColonnesGrille(grille));
    const QHeaderView* entete = grille.horizontalHeader();
    QCOMPARE(entete->visualIndex(2), 0);
    QCOMPARE(entete->visualIndex(0), 1);
    QCOMPARE(entete->visualIndex(1), 2);
    QCOMPARE(entete->sectionSize(2), 77);
    QCOMPARE(entete->sectionSize(1), largeurB);
    QVERIFY(entete->isSectionHidden(0));
    QVERIFY(!entete->isSectionHidden(1));
    // A must be shown again before its width is read, as a hidden section measures 0.
    grille.horizontalHeader()->setSectionHidden(0, false);
    QCOMPARE(entete->sectionSize(0), largeurA);
}

void tst_Dbgridutils::grilleDeDonneesParChamp()
{
    // A data grid's columns are known
    // by their fields, whatever their
    // titles say.
    DataSet& dossiers = m_module->tDossiers;
    // Closed and opened again so that the case starts from an open set, whatever state the
    // module's start left it in.
    dossiers.Close();
    dossiers.Open();
    // Column 1 is used below, so two fields are the least this case can work with.
    QVERIFY(dossiers.FieldCount() >= 2);
    ModeleTableDonnees donnees(dossiers);
    QTableView grille;
    grille.setObjectName(QStringLiteral("dbgDossiers"));
    grille.setModel(&donnees);
    grille.horizontalHeader()->resizeSection(1, 321);
    grille.horizontalHeader()->moveSection(1, 0);
    const Disposition attendue = lire(grille);
    QVERIFY(SauverColonnesGrille(grille));
    QFile fichier(DonnerFichierColonnesGrille(grille));
    QVERIFY(fichier.open(QIODevice::ReadOnly));
    // The match includes the space after the colon, so it depends on the file being written as
    // indented JSON; the compact form has no such space.
    QVERIFY(fichier.readAll().contains("\"field\": \"" + donnees.Champ(1)->Name().toUtf8() + "\""));

    // Only the title changes; the field's name stays. A layout keyed by headings would no longer
    // find this column, and the width of 321 and the first place would be lost.
    donnees.Champ(1)->DisplayLabel = QStringLiteral("Renamed title");
    // A second model over the same set, built after the renaming.
    ModeleTableDonnees autres(dossiers);
    QTableView relue;
    relue.setObjectName(QStringLiteral("dbgDossiers"));
    relue.setModel(&autres);
    QVERIFY(ChargerColonnesGrille(relue));
    QCOMPARE(lire(relue), attendue);
    dossiers.Close();
}

void tst_Dbgridutils::echecEcritureSignale()
{
    QTableView grille;
    grille.setObjectName(QStringLiteral("dbgListeImport"));
    grille.setModel(modele(&grille, {QStringLiteral("A")}));
    // The layout file's place is taken
    // by a folder: it cannot be
    // replaced.
    QVERIFY(QDir().mkpath(DonnerFichierColonnesGrille(grille)));
    QString erreur;
    QVERIFY(!SauverColonnesGrille(grille, &erreur));
    // Only the start of the text is checked, so what follows it may vary.
    QVERIFY2(erreur.startsWith(QStringLiteral("The column layout "
                                              "could not be saved")),
             qPrintable(erreur));
}

// QTableView needs a QApplication, which this macro creates.
QTEST_MAIN(tst_Dbgridutils)
#include "tst_Dbgridutils.moc"
