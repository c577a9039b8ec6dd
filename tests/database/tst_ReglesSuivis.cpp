// Data rules of campaign rows, the tracking detail and import formats on SQLite, with scripted
// message boxes and the screen calls recorded.

#include "core/BoiteMessageScriptee.h"
#include "core/UtilsAppli.h"
#include "database/CompteursIdentifiants.h"
#include "database/EcransDonnees.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBD.h"
#include "database/dataset/Abandon.h"
#include "database/dataset/DataSet.h"
#include "database/dataset/DialecteSGBD.h"
#include "database/regles/ReglesSuivis.h"
#include "support/BaseSchemaTemporaire.h"
#include "support/RaisonsRelevees.h"

#include <QTest>

#include <memory>

namespace {

// The %1 receives the comparison on Status, so one text serves both the queue (< 10) and the
// history (>= 10). A null Status satisfies neither comparison, and such a campaign appears in
// neither list. The LEFT JOINs keep a campaign whose message or Dossiers row is missing.
const QString SqlCampagnes = QStringLiteral(
    "SELECT Ent_Suivis.*, Messages.Message, Dossiers.Dossier FROM (Ent_Suivis LEFT JOIN Messages ON "
    "Ent_Suivis.[Indice Message] = Messages.[Indice Message]) LEFT JOIN Dossiers ON Ent_Suivis.[Indice "
    "Dossier]= Dossiers.[Indice Dossier] WHERE Ent_Suivis.Status %1 ORDER BY Ent_Suivis.[Date Heure] DESC");

// Stands in for the screens and keeps a trace of the calls it gets, so that a test can check when
// the rules refresh a screen and with what text.
class EcransEnregistres : public EcransDonnees
{
public:
    void AppliquerFiltresImport() override { ++filtresAppliques; }
    void AfficherNombreDetailSuivi(const QString& texte) override { nombresDetail << texte; }

    // Number of calls since the last init, which puts it back to 0.
    int filtresAppliques = 0;
    // Texts in the order they came, so constLast() is the one showing now and the size tells how
    // many displays took place.
    QStringList nombresDetail;
};

} // namespace

// Qt Test runs init and cleanup around each test function, and once per data row where a _data
// function exists, so no row sees the database, datasets or rules of another.
class tst_ReglesSuivis : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void texteStatut_data();
    void texteStatut();
    void compteurEnvoiEtSuiviLiens_data();
    void compteurEnvoiEtSuiviLiens();
    void suiviLiensListeVide();
    void nouvelleCampagne();
    void statutDetail_data();
    void statutDetail();
    void nombreLignesDetailParChangementDeDonnees();

    void importEtCorrespondances();
    void correspondanceSansImport();
    void filtresImport();
    void filtreImportRefuse_data();
    void filtreImportRefuse();
    void filtreImportEnDouble();
    void modeleRenomme_data();
    void modeleRenomme();
    void modeleJamaisAjoute();
    void reglesRetireesALaDestruction();

private:
    void preparer(DataSet& dataset, const QString& sql);
    // The last argument is pasted into the statement as SQL text ("1", "0" or "NULL"), while the
    // QVariant arguments are turned into literals, a null one giving NULL.
    void ajouterCampagne(int indice, const QVariant& status, const QVariant& envoyes = {},
                         const QVariant& destinataires = {}, const QVariant& exclus = {},
                         const QString& suiviLiens = QStringLiteral("NULL"));
    void nouvelImport(const QString& table);

    // Holds the connection that the datasets, the counters and the dialect work on. It is made
    // first in init and released last in cleanup.
    std::unique_ptr<BaseSchemaTemporaire> m_base;
    // Set once in initTestCase and shared by the tests. init clears its record, and
    // cleanupTestCase uninstalls the box.
    BoiteMessageScriptee* m_boites = nullptr;
    // Runs a call that a rule may abandon and keeps the reasons given, so a refusal can be told
    // apart from a database error.
    RaisonsRelevees m_raisons;
    // Its address is installed for the whole run. init therefore assigns a fresh value into it and
    // never replaces the object.
    EcransEnregistres m_ecrans;
    std::unique_ptr<CompteursIdentifiants> m_compteurs;
    std::shared_ptr<DialecteSGBD> m_dialecte;
    // m_suivis lists campaigns without a filter, m_aEnvoyer and m_envoyes split them by Status,
    // and m_source plays the table being imported. The others serve the detail rows, import
    // formats, field mappings, filters and templates.
    std::unique_ptr<DataSet> m_suivis, m_aEnvoyer, m_envoyes, m_detail, m_imports, m_correspondances,
        m_filtres, m_modeles, m_source;
    std::unique_ptr<ReglesSuivis> m_regles;
};

// Runs once, before the first init, so the message box and the screens are already in place when
// the rules are built.
void tst_ReglesSuivis::initTestCase()
{
    m_boites = BoiteMessageScriptee::installerNouvelle();
    EcransDonnees::installer(&m_ecrans);
}

// Leaves the dataset closed. Each test opens what it needs, because which datasets are open is
// itself part of several rules.
void tst_ReglesSuivis::preparer(DataSet& dataset, const QString& sql)
{
    dataset.SetConnection(m_base->connexion());
    dataset.SetDialect(m_dialecte);
    dataset.SetSQL(sql);
}

// Builds from the bottom up: database, counters and dialect, datasets, then the rules, which
// receive pointers to what came before. cleanup undoes this in the opposite order.
void tst_ReglesSuivis::init()
{
    m_base = std::make_unique<BaseSchemaTemporaire>(BaseSchemaTemporaire::Genre::SQLite);
    // QFAIL leaves init at once, and Qt Test then skips the test function, so nothing runs against
    // a schema that was not created.
    if (!m_base->Erreur().isEmpty())
        QFAIL(qPrintable(m_base->Erreur()));
    SGBD& sgbd = m_base->sgbd();
    m_compteurs = std::make_unique<CompteursIdentifiants>(sgbd);
    m_dialecte = std::make_shared<DialecteSGBD>(sgbd);
    for (auto* d : {&m_suivis, &m_aEnvoyer, &m_envoyes, &m_detail, &m_imports, &m_correspondances, &m_filtres,
                    &m_modeles, &m_source})
        *d = std::make_unique<DataSet>();
    preparer(*m_suivis, QStringLiteral("select * from Ent_Suivis"));
    preparer(*m_aEnvoyer, SqlCampagnes.arg(QStringLiteral("< 10")));
    // The query joins three tables, so the one that edits are written to has to be named
    // separately. compteurEnvoiEtSuiviLiens relies on it when it posts a changed row.
    m_aEnvoyer->SetUpdateTable(QStringLiteral("Ent_Suivis"));
    preparer(*m_envoyes, SqlCampagnes.arg(QStringLiteral(">= 10")));
    m_envoyes->SetUpdateTable(QStringLiteral("Ent_Suivis"));
    preparer(*m_detail, QStringLiteral("SELECT * FROM Det_Suivis"));
    preparer(*m_imports, QStringLiteral("select * from Ent_Formats_Imports"));
    preparer(*m_correspondances, QStringLiteral("select * from Det_Formats_Imports"));
    preparer(*m_filtres, QStringLiteral("select * from Filtres_Import"));
    // Holds the imports flagged as templates. The sort by name means a test must use Locate to
    // reach a given row and not count on insertion order.
    preparer(*m_modeles,
             QStringLiteral("select * from Ent_Formats_Imports where Modele<>0 order by [Nom Modele]"));
    // Its two columns, Nom and Ville, are the field names an import filter may use in these tests.
    m_base->Executer(QStringLiteral("create table Contacts (Nom varchar(50), Ville varchar(50))"));
    preparer(*m_source, QStringLiteral("select * from Contacts"));

    // The structure holds raw pointers and takes no ownership, so the datasets must stay alive as
    // long as m_regles.
    ReglesSuivis::DataSets datasets;
    datasets.tEntSuivis = m_suivis.get();
    datasets.tEntSuiviAEnvoyer = m_aEnvoyer.get();
    datasets.tEntSuiviEnvoye = m_envoyes.get();
    datasets.tDetSuiviEnvoye = m_detail.get();
    datasets.tEntFormatsImports = m_imports.get();
    datasets.tDetFormatsImports = m_correspondances.get();
    datasets.tFiltresImport = m_filtres.get();
    datasets.tModelesImport = m_modeles.get();
    ReglesSuivis::Services services;
    services.sgbd = &sgbd;
    // Capturing this makes the lambda read m_compteurs and m_base when a number is asked for. The
    // rules must therefore be gone before either is reset.
    services.obtenirNouvelIndice = [this](const QString& colonne) {
        return m_compteurs->ObtenirNouvelIndice(colonne, m_base->connexion(), 1);
    };
    // A closed source counts as no imported table and gives null. The "no source" row of
    // filtreImportRefuse depends on this.
    services.tableImportee = [this] { return m_source->Active() ? m_source.get() : nullptr; };
    m_regles = std::make_unique<ReglesSuivis>(datasets, std::move(services));
    // Cleared after the rules are built, so that anything recorded from here on comes from the
    // test itself.
    m_boites->effacer();
    m_raisons.effacer();
    m_ecrans = EcransEnregistres();
}

// The rules go first because they point to the datasets, then the datasets and counters that use
// the connection, and the database last. A test that has already reset m_regles loses nothing,
// since resetting an empty unique_ptr does nothing.
void tst_ReglesSuivis::cleanup()
{
    m_regles.reset();
    for (auto* d : {&m_suivis, &m_aEnvoyer, &m_envoyes, &m_detail, &m_imports, &m_correspondances, &m_filtres,
                    &m_modeles, &m_source})
        d->reset();
    m_compteurs.reset();
    m_base.reset();
}

// m_ecrans is destroyed with the test object, so its address must be withdrawn before that.
void tst_ReglesSuivis::cleanupTestCase()
{
    EcransDonnees::installer(nullptr);
    BoiteMessage::installer(nullptr);
}

// Inserts by direct SQL, past the datasets and their rules, so a test can set up any Status or
// null count. The index is also the day of the date (1 gives '2026-01-01 10:00:00'), which limits
// it to 1 to 9.
void tst_ReglesSuivis::ajouterCampagne(int indice, const QVariant& status, const QVariant& envoyes,
                                       const QVariant& destinataires, const QVariant& exclus,
                                       const QString& suiviLiens)
{
    // An argument left at its default is an invalid QVariant, which also reports null and so
    // becomes NULL and not 0.
    auto literal = [](const QVariant& valeur) {
        return valeur.isNull() ? QStringLiteral("NULL") : QString::number(valeur.toLongLong());
    };
    m_base->Executer(
        QStringLiteral("insert into Ent_Suivis ([Indice Suivi], [Indice Message], Status, [Nb Sent], "
                       "[Nb Destinataires], ExcludedEmails, TrackingLiens, Poste, [Date Heure]) "
                       "values (%1, 1, %2, %3, %4, %5, %6, 'alice', '2026-01-0%1 10:00:00')")
            .arg(QString::number(indice), literal(status), literal(envoyes), literal(destinataires),
                 literal(exclus), suiviLiens));
}

// ---------------------------------------------------------------------------------------------
// Campaign rows

void tst_ReglesSuivis::texteStatut_data()
{
    // One status has up to three texts: campagnes in the unfiltered list, file in the queue and
    // historique in the history. Statuses -2 to 9 have no history text, and the rows 5, 12 and
    // null have no text anywhere.
    QTest::addColumn<QVariant>("status");
    QTest::addColumn<QString>("campagnes");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("historique");
    QTest::newRow("-2") << QVariant(-2) << "Transfert waiting"
                        << "Transfert waiting"
                        << "";
    QTest::newRow("-1") << QVariant(-1) << "Transfert"
                        << "Transfert"
                        << "";
    QTest::newRow("0") << QVariant(0) << "Ready"
                       << "Ready"
                       << "";
    QTest::newRow("1") << QVariant(1) << "Running"
                       << "Running"
                       << "";
    // The same status reads "Wait" in the campaign list but "Waiting" in the queue, so the two
    // lists cannot share one table of texts.
    QTest::newRow("2") << QVariant(2) << "Wait"
                       << "Waiting"
                       << "";
    QTest::newRow("5") << QVariant(5) << ""
                       << ""
                       << "";
    // 9 is the last value the queue shows and 10 the first of the history, so these two rows test
    // both sides of the limit.
    QTest::newRow("9") << QVariant(9) << "Paused"
                       << "Paused"
                       << "";
    // The general text is "Last" and the history says "Finished". The file column matters here
    // too, though the queue never holds this row: it is compared with TexteStatutCampagne
    // directly.
    QTest::newRow("10") << QVariant(10) << "Last"
                        << "Last"
                        << "Finished";
    QTest::newRow("11") << QVariant(11) << "Cancelled"
                        << "Cancelled"
                        << "Cancelled";
    QTest::newRow("12") << QVariant(12) << ""
                        << ""
                        << "";
    QTest::newRow("null") << QVariant() << ""
                          << ""
                          << "";
}

// Checks the texts twice, through the display text of the open datasets and through the static
// functions. The second way covers statuses that a list filters out, such as 10 for the queue.
void tst_ReglesSuivis::texteStatut()
{
    QFETCH(QVariant, status);
    QFETCH(QString, campagnes);
    QFETCH(QString, file);
    QFETCH(QString, historique);
    ajouterCampagne(1, status);
    m_suivis->Open();
    QCOMPARE(m_suivis->FieldByName(QStringLiteral("Status")).DisplayText(), campagnes);
    // The queue and the history each show the rows of their own range.
    m_aEnvoyer->Open();
    m_envoyes->Open();
    // The null test has to come first, since toInt() gives 0 for a null and would place the row in
    // the queue, where SQL does not put it.
    const bool enFile = !status.isNull() && status.toInt() < 10;
    QCOMPARE(m_aEnvoyer->RecordCount(), enFile ? 1 : 0);
    if (enFile)
        QCOMPARE(m_aEnvoyer->FieldByName(QStringLiteral("Status")).DisplayText(), file);
    if (!status.isNull() && status.toInt() >= 10) {
        QCOMPARE(m_envoyes->RecordCount(), 1);
        QCOMPARE(m_envoyes->FieldByName(QStringLiteral("Status")).DisplayText(), historique);
    }
    // The texts of values outside each list's range.
    QCOMPARE(ReglesSuivis::TexteStatutCampagne(status, true), file);
    // A null status is passed as 0 here. Both rows expect an empty history text, so they agree.
    QCOMPARE(ReglesSuivis::ObtenirTexteStatutFin(status.toInt()), historique);
}

void tst_ReglesSuivis::compteurEnvoiEtSuiviLiens_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QVariant>("envoyes");
    QTest::addColumn<QVariant>("destinataires");
    QTest::addColumn<QVariant>("exclus");
    QTest::addColumn<QString>("suiviLiens");
    QTest::addColumn<QString>("compteur");
    QTest::addColumn<QString>("texteSuivi");
    // The second number is the recipients less the excluded addresses: 1000 - 20 = 980.
    QTest::newRow("queue") << 1 << QVariant(300) << QVariant(1000) << QVariant(20) << "1"
                           << "300 / 980"
                           << "Yes";
    QTest::newRow("history") << 10 << QVariant(120) << QVariant(980) << QVariant(0) << "0"
                             << "120 / 980"
                             << "No";
    // Null counts are taken as 0, giving "0 / 0" and not an empty text, and a null tracking flag
    // reads "No".
    QTest::newRow("null counts") << 2 << QVariant() << QVariant() << QVariant() << "NULL"
                                 << "0 / 0"
                                 << "No";
}

void tst_ReglesSuivis::compteurEnvoiEtSuiviLiens()
{
    QFETCH(int, status);
    QFETCH(QVariant, envoyes);
    QFETCH(QVariant, destinataires);
    QFETCH(QVariant, exclus);
    QFETCH(QString, suiviLiens);
    QFETCH(QString, compteur);
    QFETCH(QString, texteSuivi);
    ajouterCampagne(1, status, envoyes, destinataires, exclus, suiviLiens);
    // Picks the list whose filter lets the row through. The other one would be empty.
    DataSet& d = status < 10 ? *m_aEnvoyer : *m_envoyes;
    d.Open();
    // ajouterCampagne gives this column no value, so the text has to come from the rules and the
    // three counts.
    QCOMPARE(d.FieldByName(QStringLiteral("CompteurEnvoi")).AsString(), compteur);
    QCOMPARE(d.FieldByName(QStringLiteral("TrackingLiens")).DisplayText(), texteSuivi);
    // The counter follows a change of the row.
    d.Edit();
    d.FieldByName(QStringLiteral("Nb Sent")).SetValue(5);
    d.Post();
    // Just the first number is checked, because the total differs between rows: "5 / 980" for the
    // first two and "5 / 0" for the null counts.
    QVERIFY(d.FieldByName(QStringLiteral("CompteurEnvoi")).AsString().startsWith(QStringLiteral("5 / ")));
}

// With no current row the text is empty. That differs from a null flag in an existing row, which
// reads "No".
void tst_ReglesSuivis::suiviLiensListeVide()
{
    m_aEnvoyer->Open();
    QVERIFY(m_aEnvoyer->IsEmpty());
    QCOMPARE(m_regles->TexteTrackingLiens(m_aEnvoyer->FieldByName(QStringLiteral("TrackingLiens"))),
             QString());
}

// Append alone must give Schedule its default, before any Post. Both checks are needed to show
// that the field holds false and is not just unset. Cancel then drops the row unwritten.
void tst_ReglesSuivis::nouvelleCampagne()
{
    m_suivis->Open();
    m_suivis->Append();
    QCOMPARE(m_suivis->FieldByName(QStringLiteral("Schedule")).IsNull(), false);
    QCOMPARE(m_suivis->FieldByName(QStringLiteral("Schedule")).AsBoolean(), false);
    m_suivis->Cancel();
}

void tst_ReglesSuivis::statutDetail_data()
{
    QTest::addColumn<QVariant>("status");
    QTest::newRow("null") << QVariant();
    QTest::newRow("0") << QVariant(0);
    QTest::newRow("3") << QVariant(3);
}

// The expected text comes from TraduireCodeStatut itself, so the test proves that the field uses
// that translation and leaves a null empty, not what the wording is.
void tst_ReglesSuivis::statutDetail()
{
    QFETCH(QVariant, status);
    m_base->Executer(
        QStringLiteral("insert into Det_Suivis ([Indice Suivi], Email, [Indice Email], Status) values "
                       "(1, 'a@example.org', 1, %1)")
            .arg(status.isNull() ? QStringLiteral("NULL") : status.toString()));
    m_detail->Open();
    const QString attendu = status.isNull() ? QString() : TraduireCodeStatut(status.toInt());
    QCOMPARE(m_detail->FieldByName(QStringLiteral("Status")).DisplayText(), attendu);
    // Status 0 has a text of its own, unlike a campaign's missing one.
    QCOMPARE(attendu.isEmpty(), status.isNull());
}

void tst_ReglesSuivis::nombreLignesDetailParChangementDeDonnees()
{
    // Three recipients for campaign 1; the insert after the loop adds one for campaign 2, so the
    // full table has 4 rows and the narrowed one 3.
    for (int i = 1; i <= 3; ++i)
        m_base->Executer(
            QStringLiteral("insert into Det_Suivis ([Indice Suivi], Email, [Indice Email]) values "
                           "(1, 'r%1@example.org', %1)")
                .arg(i));
    m_base->Executer(QStringLiteral("insert into Det_Suivis ([Indice Suivi], Email, [Indice Email]) values "
                                    "(2, 'other@example.org', 1)"));
    m_detail->Open();
    // Comparing the whole list, not its last text, proves that opening displays the count exactly
    // once.
    QCOMPARE(m_ecrans.nombresDetail, QStringList{QStringLiteral("4 rec.")});

    // The detail screen narrows it to one campaign.
    m_detail->SetSQL(QStringLiteral("SELECT * FROM Det_Suivis WHERE [Indice Suivi] = 1"));
    // There is no Open in between: changing the SQL of an open dataset reloads it, and the reload
    // is what updates the count.
    QCOMPARE(m_ecrans.nombresDetail.constLast(), QStringLiteral("3 rec."));
    // Kept as the reference for the cursor moves, so the test does not depend on how many displays
    // the new SQL caused.
    const qsizetype affichages = m_ecrans.nombresDetail.size();

    // Cursor moves do not count again.
    m_detail->Next();
    m_detail->Next();
    m_detail->First();
    QCOMPARE(m_ecrans.nombresDetail.size(), affichages);

    // A change of the set does.
    m_base->Executer(QStringLiteral("insert into Det_Suivis ([Indice Suivi], Email, [Indice Email]) values "
                                    "(1, 'late@example.org', 9)"));
    // The row was inserted behind the dataset's back, so Refresh is needed before it is seen. The
    // 3 rows of campaign 1 become 4.
    m_detail->Refresh();
    QCOMPARE(m_ecrans.nombresDetail.constLast(), QStringLiteral("4 rec."));
}

// ---------------------------------------------------------------------------------------------
// Import formats

void tst_ReglesSuivis::nouvelImport(const QString& table)
{
    // Needs m_imports open. Indice Import is left unset on purpose, since the rules must fill it
    // through obtenirNouvelIndice. The posted row stays current, and the mapping and filter tests
    // build on that.
    m_imports->Append();
    m_imports->FieldByName(QStringLiteral("Indice Message")).SetValue(1);
    m_imports->FieldByName(QStringLiteral("Nom Table")).SetValue(table);
    m_imports->Post();
}

void tst_ReglesSuivis::importEtCorrespondances()
{
    m_imports->Open();
    m_correspondances->Open();
    nouvelImport(QStringLiteral("first"));
    nouvelImport(QStringLiteral("second"));
    const qint64 second = m_imports->FieldByName(QStringLiteral("Indice Import")).AsInteger();
    // The counter table holds the last number handed out, so the second import must carry exactly
    // that value.
    QCOMPARE(second, m_base->Lire(QStringLiteral("select [Indice Import] from Compteurs")).toLongLong());
    QCOMPARE(m_base->Lire(QStringLiteral("select count(distinct [Indice Import]) from Ent_Formats_Imports"))
                 .toInt(),
             2);

    // A mapping belongs to the current import row, whatever it was given.
    m_correspondances->Append();
    // A number that belongs to no import. The rule must overwrite it with that of the current
    // import when the row is posted.
    m_correspondances->FieldByName(QStringLiteral("Indice Import")).SetValue(999);
    m_correspondances->FieldByName(QStringLiteral("Nom Champ Destinataire"))
        .SetValue(QStringLiteral("Email"));
    m_correspondances->FieldByName(QStringLiteral("Nom Champ Import")).SetValue(QStringLiteral("Mail"));
    m_correspondances->Post();
    QCOMPARE(m_base->Lire(QStringLiteral("select [Indice Import] from Det_Formats_Imports")).toLongLong(),
             second);
}

// The import list is open but empty, so there is no import to attach the mapping to. Post must
// throw, and nothing may reach the table.
void tst_ReglesSuivis::correspondanceSansImport()
{
    m_imports->Open();
    m_correspondances->Open();
    m_correspondances->Append();
    m_correspondances->FieldByName(QStringLiteral("Nom Champ Destinataire"))
        .SetValue(QStringLiteral("Email"));
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, m_correspondances->Post());
    QCOMPARE(m_base->Lire(QStringLiteral("select count(*) from Det_Formats_Imports")).toInt(), 0);
}

void tst_ReglesSuivis::filtresImport()
{
    // Without an import row the rules of no import show.
    m_base->Executer(
        QStringLiteral("insert into Filtres_Import ([Indice Import], Champ, Operateur, Valeur) values "
                       "(-1, 'Ville', '=', 'x')"));
    m_base->Executer(
        QStringLiteral("insert into Filtres_Import ([Indice Import], Champ, Operateur, Valeur) values "
                       "(77, 'Ville', '=', 'y')"));
    // Two filters are stored, for imports -1 and 77. While m_imports is closed, the -1 row alone
    // is shown.
    m_filtres->Open();
    QCOMPARE(m_filtres->RecordCount(), 1);
    m_filtres->Close();

    m_imports->Open();
    nouvelImport(QStringLiteral("contacts"));
    const qint64 import = m_imports->FieldByName(QStringLiteral("Indice Import")).AsInteger();
    m_filtres->Open();
    // Neither the -1 row nor the 77 row belongs to the new import, so the list starts empty once
    // an import is current.
    QCOMPARE(m_filtres->RecordCount(), 0);
    // The field name of a filter is checked against the columns of this table, so it must be open
    // before the Post.
    m_source->Open();
    m_filtres->Append();
    // The import number is already there after Append, before the user fills in anything.
    QCOMPARE(m_filtres->FieldByName(QStringLiteral("Indice Import")).AsInteger(), import);
    // Lower case on purpose: the column is called Ville, and the rule must find it whatever the
    // case.
    m_filtres->FieldByName(QStringLiteral("Champ")).SetValue(QStringLiteral("ville"));
    m_filtres->FieldByName(QStringLiteral("Operateur")).SetValue(QStringLiteral("Do not contain"));
    m_filtres->FieldByName(QStringLiteral("Valeur")).SetValue(QStringLiteral("Paris"));
    m_filtres->Post();
    // The import screen applies the filters again after a stored change, once for the Post and
    // once more for the Delete. Neither shows a message box.
    QCOMPARE(m_ecrans.filtresAppliques, 1);
    QCOMPARE(m_filtres->RecordCount(), 1);
    m_filtres->Delete();
    QCOMPARE(m_ecrans.filtresAppliques, 2);
    QVERIFY(m_boites->textes().isEmpty());
}

void tst_ReglesSuivis::filtreImportRefuse_data()
{
    QTest::addColumn<bool>("sourceOuverte");
    QTest::addColumn<QString>("champ");
    QTest::addColumn<QString>("operateur");
    QTest::addColumn<QString>("valeur");
    QTest::addColumn<QString>("texte");
    // With no table open no field can be known, so the reason is the same as for a wrong field
    // name.
    QTest::newRow("no source") << false << "Ville"
                               << "="
                               << "x"
                               << "Unknown field name";
    QTest::newRow("unknown field") << true << "Pays"
                                   << "="
                                   << "x"
                                   << "Unknown field name";
    QTest::newRow("unknown operator") << true << "Ville"
                                      << "like"
                                      << "x"
                                      << "Unknow operator";
    // Spaces and a tab alone count as empty.
    QTest::newRow("empty value") << true << "Ville"
                                 << "<>"
                                 << " \t "
                                 << "Empty value";
}

void tst_ReglesSuivis::filtreImportRefuse()
{
    QFETCH(bool, sourceOuverte);
    QFETCH(QString, champ);
    QFETCH(QString, operateur);
    QFETCH(QString, valeur);
    QFETCH(QString, texte);
    m_imports->Open();
    nouvelImport(QStringLiteral("contacts"));
    if (sourceOuverte)
        m_source->Open();
    m_filtres->Open();
    m_filtres->Append();
    m_filtres->FieldByName(QStringLiteral("Champ")).SetValue(champ);
    m_filtres->FieldByName(QStringLiteral("Operateur")).SetValue(operateur);
    m_filtres->FieldByName(QStringLiteral("Valeur")).SetValue(valeur);
    // The refusal must come as an abandon with a reason. The row then stays in Insert with its
    // values, and the filters are not applied.
    QVERIFY(m_raisons.Abandonne([&] { m_filtres->Post(); }));
    QCOMPARE(m_raisons.textes(), QStringList{texte});
    QCOMPARE(m_raisons.genres().constFirst(), RaisonAbandon::Genre::Avertissement);
    // Left open for correction.
    QCOMPARE(m_filtres->CurrentState(), DataSet::State::Insert);
    QCOMPARE(m_filtres->FieldByName(QStringLiteral("Champ")).AsString(), champ);
    QCOMPARE(m_ecrans.filtresAppliques, 0);
}

// The duplicate is refused by a database error, not by a rule's warning, so the outcome differs
// from filtreImportRefuse: the second row is dropped, the dataset returns to Browse and one filter
// remains.
void tst_ReglesSuivis::filtreImportEnDouble()
{
    m_imports->Open();
    nouvelImport(QStringLiteral("contacts"));
    m_source->Open();
    m_filtres->Open();
    for (int i = 0; i < 2; ++i) {
        m_filtres->Append();
        m_filtres->FieldByName(QStringLiteral("Champ")).SetValue(QStringLiteral("Nom"));
        m_filtres->FieldByName(QStringLiteral("Operateur")).SetValue(QStringLiteral("="));
        m_filtres->FieldByName(QStringLiteral("Valeur")).SetValue(QStringLiteral("Smith"));
        if (i == 0)
            m_filtres->Post();
        else
            QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, m_filtres->Post());
    }
    QCOMPARE(m_filtres->CurrentState(), DataSet::State::Browse);
    QCOMPARE(m_filtres->RecordCount(), 1);
}

void tst_ReglesSuivis::modeleRenomme_data()
{
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QString>("texte");
    QTest::newRow("own name") << "Monthly"
                              << "";
    // Names are compared without their outer blanks, and a template may keep its own name. The
    // text is nevertheless stored with the blanks, as modeleRenomme checks.
    QTest::newRow("own name with blanks") << "  Monthly "
                                          << "";
    QTest::newRow("new name") << "Weekly"
                              << "";
    QTest::newRow("other template's name") << "Yearly"
                                           << "This model name is already in use";
    QTest::newRow("other's name with blanks") << " Yearly  "
                                              << "This model name is already in use";
    QTest::newRow("blank") << "   "
                           << "Field empty";
}

void tst_ReglesSuivis::modeleRenomme()
{
    QFETCH(QString, nom);
    QFETCH(QString, texte);
    // Templates 1 and 2, inserted directly so that the rules play no part in the setup. The test
    // renames number 1.
    m_base->Executer(
        QStringLiteral("insert into Ent_Formats_Imports ([Indice Message], [Indice Import], Modele, "
                       "[Nom Modele]) values (1, 1, 1, 'Monthly'), (1, 2, 1, 'Yearly')"));
    m_modeles->Open();
    QVERIFY(m_modeles->Locate(QStringLiteral("Nom Modele"), QStringLiteral("Monthly")));
    m_modeles->Edit();
    m_modeles->FieldByName(QStringLiteral("Nom Modele")).SetValue(nom);
    if (texte.isEmpty()) {
        m_modeles->Post();
        QVERIFY(m_boites->textes().isEmpty());
        // Stored as typed.
        QCOMPARE(m_base
                     ->Lire(QStringLiteral(
                         "select [Nom Modele] from Ent_Formats_Imports where [Indice Import] = 1"))
                     .toString(),
                 nom);
        return;
    }
    QVERIFY(m_raisons.Abandonne([&] { m_modeles->Post(); }));
    QCOMPARE(m_raisons.textes(), QStringList{texte});
    // Unlike a refused filter, a refused rename also ends the edit, and the stored name is still
    // "Monthly".
    QCOMPARE(m_modeles->CurrentState(), DataSet::State::Browse);
    QCOMPARE(
        m_base->Lire(QStringLiteral("select [Nom Modele] from Ent_Formats_Imports where [Indice Import] = 1"))
            .toString(),
        QStringLiteral("Monthly"));
}

// Adding a template from this list is refused silently: the abandon happens, but no message is
// shown.
void tst_ReglesSuivis::modeleJamaisAjoute()
{
    m_modeles->Open();
    QVERIFY(m_raisons.Abandonne([&] { m_modeles->Append(); }));
    QCOMPARE(m_modeles->CurrentState(), DataSet::State::Browse);
    QVERIFY(m_boites->textes().isEmpty());
}

// The datasets outlive the rules here. If a handler stayed attached, Append would still be refused
// or the detail count would still be displayed, through an object that no longer exists.
void tst_ReglesSuivis::reglesRetireesALaDestruction()
{
    m_regles.reset();
    m_modeles->Open();
    m_modeles->Append();
    QCOMPARE(m_modeles->CurrentState(), DataSet::State::Insert);
    m_modeles->Cancel();
    m_detail->Open();
    QVERIFY(m_ecrans.nombresDetail.isEmpty());
}

// Runs with a QCoreApplication and no GUI, which is enough since message boxes and screens are
// replaced. The .moc file has to be included below because the Q_OBJECT class is declared in a
// .cpp file.
QTEST_GUILESS_MAIN(tst_ReglesSuivis)
#include "tst_ReglesSuivis.moc"
