// The export worker and the table export end to end on a real database (SQLite, and MariaDB under
// the test command): names and headers per kind, text lines, the tracking selection, a large
// export read back by our readers and by Python's csv module and openpyxl, the server table,
// replacing, cancel and failures.
// ctest-labels: mariadb

#include "core/Windows1252.h"
#include "database/CompteursIdentifiants.h"
#include "database/SGBD.h"
#include "database/TablesMessage.h"
#include "recipients/ExportTable.h"
#include "recipients/LecteurTexteDelimite.h"
#include "recipients/SourceXlsx.h"
#include "recipients/TacheExport.h"
#include "support/BaseDeTest.h"
#include "support/DossierPlein.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Stands in for the user and the progress window: it gives a preset answer to the replacement
// question and records what the export reports. A test hands it to TacheExport::Executer and reads
// its fields once that call has returned. The lists of questions and errors grow from call to call
// and nothing empties them, so a test that exports several times makes a new one for each export
// it wants to judge.
class SuiviScripte : public SuiviTacheExport
{
public:
    // Keeps the last progress text, built with the same TexteProgression the tests compare
    // against. The hook comes last and runs inside the export's own call, so a test can cancel at
    // an exact row or watch how far the rows went.
    void AfficherProgression(int n, int total) override
    {
        ++nbProgressions;
        dernier = TacheExport::TexteProgression(n, total);
        if (surLigne)
            surLigne(n);
    }
    // Answers at once with the preset value. The name is kept as the export gives it: the full
    // path for a text or Excel file, the bare table name without the user's prefix for a server
    // table.
    bool DemanderRemplacement(const QString& nom) override
    {
        questions << nom;
        return remplacer;
    }
    void AfficherErreur(const QString& message) override { erreurs << message; }
    void AfficherFinExport(const QString& t, bool e) override
    {
        texteFin = t;
        echec = e;
    }
    // Empty unless a test sets it. The lambdas assigned here capture locals by reference, so those
    // locals must live until Executer has returned.
    std::function<void(int)> surLigne;
    // Agreeing is the default: a test that puts an older file in the way goes on to the writing
    // unless it says otherwise.
    bool remplacer = true;
    int nbProgressions = 0;
    QString dernier;
    QStringList questions, erreurs;
    QString texteFin;
    // Also true when the user declines the replacement, though no error is shown then:
    // remplacement and tableServeur rely on that.
    bool echec = false;
};

// Reads an exported file back with Python: the csv module (";", Windows-1252) or openpyxl; prints
// the rows as JSON texts (the text file's final empty field dropped, cells as their text).
const char* const ScriptLecture = R"PY(
import csv, json, sys
chemin, genre = sys.argv[1], sys.argv[2]
lignes = []
if genre == "csv":
    with open(chemin, encoding="cp1252", newline="") as f:
        for r in csv.reader(f, delimiter=";"):
            lignes.append(r[:-1] if r and r[-1] == "" else r)
else:
    import openpyxl
    def texte(v):
        if v is None: return ""
        if isinstance(v, bool): return "TRUE" if v else "FALSE"
        if isinstance(v, float) and v.is_integer(): return str(int(v))
        return str(v)
    wb = openpyxl.load_workbook(chemin, read_only=True)
    for r in wb["data"].iter_rows(values_only=True):
        lignes.append([texte(v) for v in r])
json.dump(lignes, sys.stdout)
)PY";

// The table Pages exported whole to a text file, read 7 rows a page after the last key read.
std::unique_ptr<ExportTable> ExporterPages(SGBD& sgbd, const QString& chemin)
{
    // The plain statement, with no ORDER BY, serves where the rows are not read by pages, as on
    // SQLite: the caller may then assume nothing about their order. The path is given with its
    // extension and used as it is. The replacement callback is empty, so callers must name a file
    // that does not exist yet.
    auto table = std::make_unique<ExportTable>(
        QStringLiteral("SELECT Cle, Nom FROM Pages"), 4, SGBD::CodeTexte, chemin, QStringLiteral("Cle;Nom;"),
        sgbd, ExportTable::DemandeRemplacement{}, false, QStringLiteral("tester"));
    // Gives the export a function that builds the statement of the next page from the last key
    // read. The first page gets a null key and so no WHERE. With keys 1 to 20 and 7 rows a page,
    // the conditions are none, then Cle > 7, then Cle > 14.
    table->PaginerParCle(
        [](const QVariant& derniere, int lignes) {
            // The strict comparison and the ORDER BY on the same column belong together: without
            // the order, the last key read would not be the greatest of its page and rows would be
            // skipped. The key must also be unique, as two rows sharing it across a page's edge
            // would lose the second; the tables used here have it as primary key.
            return QStringLiteral("SELECT Cle, Nom FROM Pages %1 ORDER BY Cle LIMIT %2")
                .arg(derniere.isNull() ? QString() : QStringLiteral("WHERE Cle > %1").arg(derniere.toInt()))
                .arg(lignes);
        },
        0);
    // Small enough that the twenty or thirty rows of the tests take several pages. It is set
    // before Preparer, like the paging itself, so that it holds from the first page on.
    table->LimiterLignesParPage(7);
    bool refuse = false;
    table->Preparer(refuse);
    // The loop ends both at the last row and on a failure. The two are told apart by Interrompue,
    // which the callers check on the table they get back.
    while (table->ExporterLigneSuivante()) {
    }
    table->Terminer();
    // Handed back after Terminer so that the caller can read its counters. The callers let it go
    // at the end of a block before they open the file.
    return table;
}

} // namespace

// Runs whole exports against a temporary database. A test builds its base with Preparer, fills it
// with CreerDestinataires, RemplirListes or RemplirSuivi, exports with Parametres and Exporter,
// then reads the result back with LireTexte, LirePython or a query. Qt Test calls cleanup after
// each data row, so no row sees the tables or files of another.
class tst_TacheExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void nomsEtEntetes_data();
    void nomsEtEntetes();
    void filtreDestinataires();
    void lignesTexte_data();
    void lignesTexte();
    void caracteresTexte_data();
    void caracteresTexte();
    void selection_data();
    void selection();
    void exportSuivi_data();
    void exportSuivi();
    void grandExport_data();
    void grandExport();
    void feuillesSuivantes();
    void pagesParCle_data();
    void pagesParCle();
    void pagesEncodage_data();
    void pagesEncodage();
    void pageRefusee();
    void tableServeur();
    void tableServeurExacte();
    void remplacement_data();
    void remplacement();
    void annulation_data();
    void annulation();
    void annulationServeur_data();
    void annulationServeur();
    void echecs();
    void disquePlein_data();
    void disquePlein();
    void dossierDejaPlein_data();
    void dossierDejaPlein();
    void basculeUtf8DisquePlein_data();
    void basculeUtf8DisquePlein();

private:
    bool Preparer(bool mariaDB);
    void CreerDestinataires();
    void RemplirListes();
    void RemplirSuivi(bool tableCampagne);
    ParametresExport Parametres(int genre, int format = SGBD::CodeTexte);
    std::unique_ptr<TacheExport> Exporter(const ParametresExport& p, SuiviScripte& suivi);
    QList<QStringList> LireTexte(const QString& chemin);
    QList<QStringList> LirePython(const QString& chemin, const QString& genre);

    // Declared in the order they are built, so that the implicit destruction, which goes
    // backwards, also ends with the database.
    std::unique_ptr<BaseDeTest> m_base;
    std::unique_ptr<CompteursIdentifiants> m_compteurs;
    std::unique_ptr<TablesMessage> m_tables;
};

void tst_TacheExport::cleanup()
{
    // Released in the reverse order of Preparer: the tables helper was built from the database and
    // the counters, the counters from the database. Resetting an empty pointer does nothing, so
    // selection may call this by hand and Qt Test may call it again afterwards.
    m_tables.reset();
    m_compteurs.reset();
    m_base.reset();
}

// Makes a new database of the wanted kind and the two helpers built from it. Callers wrap it in
// QVERIFY, which leaves the test on false; going on would use null helpers.
bool tst_TacheExport::Preparer(bool mariaDB)
{
    m_base = std::make_unique<BaseDeTest>(mariaDB ? BaseDeTest::Genre::MariaDB : BaseDeTest::Genre::SQLite);
    if (!m_base->Erreur().isEmpty()) {
        // A missing server fails the test, never lets it pass.
        QTest::qFail(qPrintable(m_base->Erreur()), __FILE__, __LINE__);
        // qFail records the failure and returns, so this value is what stops the caller. QVERIFY
        // cannot be used here, since it leaves with a return that has no value and this function
        // returns a bool.
        return false;
    }
    m_compteurs = std::make_unique<CompteursIdentifiants>(m_base->sgbd());
    m_tables = std::make_unique<TablesMessage>(m_base->sgbd(), *m_compteurs);
    return true;
}

// Message 1 of folder 4 with its recipient table and three user columns: Ville, and Status and
// Message (which the tracking export labels "D_Status" and "D_Message").
void tst_TacheExport::CreerDestinataires()
{
    // This makes Destinataires1, the message's index being part of its name. The ALTER statements
    // and the rows below need it to exist.
    m_tables->SynchroniserTableDestinataires(1, m_base->connexion(), false);
    // The order of these additions is the order the user columns have in the expected headers and
    // lines. A test that adds its own column, such as Score, finds it after these three.
    m_base->Executer(QStringLiteral("ALTER TABLE Destinataires1 ADD Ville VARCHAR(40)"));
    m_base->Executer(QStringLiteral("ALTER TABLE Destinataires1 ADD Status VARCHAR(10)"));
    m_base->Executer(QStringLiteral("ALTER TABLE Destinataires1 ADD Message VARCHAR(10)"));
    // The tracking export's header table shows these two names, Clients and Promo, for campaign 7;
    // exportSuivi compares them.
    m_base->Executer(
        QStringLiteral("INSERT INTO Dossiers ([Indice Dossier], Dossier) VALUES (4, 'Clients')"));
    m_base->Executer(QStringLiteral(
        "INSERT INTO Messages ([Indice Message], [Indice Dossier], Message) VALUES (1, 4, 'Promo')"));
    // The three towns each try something in the text format: quotes to double, the separator
    // inside a value, and a NULL. Tests elsewhere depend on the addresses and on the indices 1 to
    // 3.
    const char* const lignes[] = {
        "(1, 1, -1, 'ann@a.fr', 'a.fr', 'Le \"Grand\" Lyon', 'x', 'm')",
        "(2, 1, -1, 'bob@b.fr', 'b.fr', 'Paris; centre', NULL, NULL)",
        "(3, 1, -1, 'cid@c.fr', 'c.fr', NULL, NULL, NULL)",
    };
    for (const char* l : lignes)
        m_base->Executer(
            QStringLiteral("INSERT INTO Destinataires1 ([Indice Auto], [Indice Message], [Indice "
                           "Import], Email, Domaine, Ville, Status, Message) VALUES ") +
            QLatin1String(l));
}

void tst_TacheExport::RemplirListes()
{
    m_base->Executer(
        QStringLiteral("INSERT INTO ListeRouge (Indice, Email, IdDossier, [Indice Message], Date) "
                       "VALUES (1, 'gone@x.fr', 0, 1, '2026-12-01 10:00:00')"));
    m_base->Executer(
        QStringLiteral("INSERT INTO ListeRouge (Indice, Email, IdDossier, [Indice Message], Date) "
                       "VALUES (2, 'left@x.fr', 4, 1, '2026-12-02 10:00:00')"));
    m_base->Executer(
        QStringLiteral("INSERT INTO ExcludedDomains ([Domain], [Indice Message], [Indice Import], "
                       "Date) VALUES ('spam.example', -1, -1, '2026-12-03 09:00:00')"));
    m_base->Executer(QStringLiteral("INSERT INTO HardBounces (Email, Status, UsedDate, IdCampagne) VALUES "
                                    "('nobody@x.org', 3, '2026-12-04 08:00:00', 7)"));
}

// Campaign 7 of message 1: three detail rows (in "DetStat7" or in Det_Suivis), a link click.
void tst_TacheExport::RemplirSuivi(bool tableCampagne)
{
    m_base->Executer(
        QStringLiteral("INSERT INTO Ent_Suivis ([Indice Suivi], [Indice Dossier], [Indice Message], "
                       "[Date Heure], Status, [Nb Sent], Poste) VALUES (7, 4, 1, "
                       "'2026-12-05 12:00:00', 10, 3, 'pc-moi')"));
    QString table = QStringLiteral("Det_Suivis");
    QString suivi = QStringLiteral("[Indice Suivi], ");
    QString numero = QStringLiteral("7, ");
    if (tableCampagne) {
        m_tables->SynchroniserTableDetStat(7);
        table = QStringLiteral("DetStat7");
        suivi.clear();
        numero.clear();
    }
    // The literals come from the database object because the same rows are written to SQLite and
    // to MariaDB.
    const SGBD& s = m_base->sgbd();
    const QString vrai = s.LiteralVrai();
    const QString faux = s.LiteralFaux();
    // The values are chosen so that the selection filters tell the recipients apart. Ann is
    // delivered, has read and has 2 clicks; Bob has status 2, unread and not removed; Cid has
    // status 7, unread and removed. Changing one of them changes the addresses expected in
    // selection_data and the lines expected in lignesTexte.
    const QStringList lignes = {
        QStringLiteral("1, 'ann@a.fr', 0, %1, %2, 2").arg(vrai, faux),
        QStringLiteral("2, 'bob@b.fr', 2, %1, %1, 0").arg(faux),
        QStringLiteral("3, 'cid@c.fr', 7, %1, %2, 0").arg(faux, vrai),
    };
    for (const QString& l : lignes)
        m_base->Executer(
            QStringLiteral("INSERT INTO %1 (%2[Indice Email], Email, Status, [Read], Remove, NbClic) "
                           "VALUES (%3%4)")
                .arg(table, suivi, numero, l));
    m_base->Executer(
        QStringLiteral("INSERT INTO EntSuivisLiens ([Indice Suivi Lien], [Indice Suivi], Lien) VALUES "
                       "(1, 7, 'https://example.com/a')"));
    m_base->Executer(
        QStringLiteral("INSERT INTO DetSuivisLiens ([Indice Suivi Lien], [Indice Suivi], [Indice "
                       "Email], Email, DateHeure) VALUES (1, 7, 1, 'ann@a.fr', '2026-12-06 08:00:00')"));
}

// The indices are those the fixtures insert: folder 4, message 1, campaign 7. A test changes what
// it needs on the copy it gets.
ParametresExport tst_TacheExport::Parametres(int genre, int format)
{
    ParametresExport p;
    // The kinds are plain numbers: 0 tracking, 1 remove list, 2 the folder's remove list, 3
    // recipients, 4 excluded domains, 5 hard bounces.
    p.typeExport = genre;
    p.codeFormat = format;
    // The final slash matters, as tests append file names straight to this text. The folder does
    // not exist yet: the export makes it, and a test that puts an older file there first must make
    // it itself.
    p.dossier = m_base->Chemin(QStringLiteral("sortie/"));
    p.indiceSuivi = 7;
    p.indiceMessageSuivi = 1;
    p.indiceDossier = 4;
    p.indiceMessage = 1;
    p.nomUtilisateur = QStringLiteral("tester");
    return p;
}

// Executer returns when the export is over, whether finished, refused or failed. The task is
// handed back for its counters and its Complete. Tests that cancel build their own task instead,
// because their hook needs it while Executer is still running.
std::unique_ptr<TacheExport> tst_TacheExport::Exporter(const ParametresExport& p, SuiviScripte& suivi)
{
    auto tache = std::make_unique<TacheExport>(m_base->sgbd(), p);
    tache->Executer(suivi);
    return tache;
}

// Reads a text export with the program's own delimited reader and decodes it as Windows-1252. It
// does not suit a file that went over to UTF-8; the tests of that case read the bytes themselves.
QList<QStringList> tst_TacheExport::LireTexte(const QString& chemin)
{
    LecteurTexteDelimite lecteur(chemin, ';');
    lecteur.Ouvrir();
    QList<QStringList> lignes;
    QList<QByteArray> champs;
    while (lecteur.Lire(champs)) {
        QStringList ligne;
        for (const QByteArray& c : champs)
            ligne << DecoderWindows1252(c);
        // Each value is followed by ";": the last field is the empty one after it.
        if (!ligne.isEmpty() && ligne.constLast().isEmpty())
            ligne.removeLast();
        // One trailing field is dropped and no more, so a row whose last values are empty keeps
        // them: Bob's recipient line splits into six fields, the last three empty, and five
        // remain.
        lignes << ligne;
    }
    return lignes;
}

// Reads the file with an independent reader, so that a mistake shared by our writer and our reader
// still shows. Both formats come back as lists of texts and can be compared with the same expected
// rows.
QList<QStringList> tst_TacheExport::LirePython(const QString& chemin, const QString& genre)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(ScriptLecture), chemin, genre});
    // Four minutes, as openpyxl has a workbook of 100,000 rows to go through. On a timeout or a
    // Python error the log gets what Python said and the caller gets an empty list, which then
    // fails its comparison.
    if (!python.waitForFinished(240000) || python.exitCode() != 0) {
        qWarning() << python.readAllStandardError();
        return {};
    }
    QList<QStringList> lignes;
    for (const QJsonValue& ligne : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QStringList valeurs;
        for (const QJsonValue& v : ligne.toArray())
            valeurs << v.toString();
        lignes << valeurs;
    }
    return lignes;
}

void tst_TacheExport::nomsEtEntetes_data()
{
    QTest::addColumn<int>("genre");
    QTest::addColumn<QString>("caption");
    // The first name is the main file, whose rows are compared; the headers are listed in the same
    // order as the files.
    QTest::addColumn<QStringList>("fichiers");
    QTest::addColumn<QStringList>("entetes");
    // The main file's rows: this column's values.
    QTest::addColumn<int>("colonne");
    QTest::addColumn<QStringList>("valeurs");
    // In alphabetical order, since the test sorts the addresses it reads before comparing.
    const QStringList adresses{"ann@a.fr", "bob@b.fr", "cid@c.fr"};
    QTest::newRow("tracking")
        << 0 << "Report" << QStringList{"Export_Details.csv", "Export_Header.csv", "Export_Links.csv"}
        << QStringList{"MessageId;Date;Email;Status;Read;Read date;Links visited;Remove;"
                       "Indice Auto;Ville;D_Status;D_Message;",
                       "Date Time;Folder;Campaign name;Status;Email list;To sent;Sent;"
                       "Read;Links visited;Remove;Remove List;Invalid email;",
                       "Mail_ID;Email;Date Time;Link;"}
        << 2 << adresses;
    // This row and the next have the same file name and header: the address is what shows that the
    // folder was taken into account.
    QTest::newRow("remove list") << 1 << "Remove List" << QStringList{"Export_RedList.csv"}
                                 << QStringList{"Date Time;Email;MessageId;Message;"} << 1
                                 << QStringList{"gone@x.fr"};
    QTest::newRow("folder remove list")
        << 2 << "Remove List" << QStringList{"Export_RedList.csv"}
        << QStringList{"Date Time;Email;MessageId;Message;"} << 1 << QStringList{"left@x.fr"};
    // The fixture also fills Indice Message, Indice Import and Domaine; the expected header leaves
    // these out and keeps the user columns.
    QTest::newRow("recipients") << 3 << "Email list" << QStringList{"Export_Recipient list.csv"}
                                << QStringList{"Indice Auto;Email;Ville;Status;Message;"} << 1 << adresses;
    QTest::newRow("excluded domains") << 4 << "Excluded domain" << QStringList{"Export_ExcludedDomains.csv"}
                                      << QStringList{"Date;Domain;"} << 1 << QStringList{"spam.example"};
    QTest::newRow("hard bounces") << 5 << "Bounces" << QStringList{"Export_HardBounces.csv"}
                                  << QStringList{"Date;Email;Status;Campaign id;"} << 1
                                  << QStringList{"nobody@x.org"};
}

void tst_TacheExport::nomsEtEntetes()
{
    QFETCH(int, genre);
    QFETCH(QString, caption);
    QFETCH(QStringList, fichiers);
    QFETCH(QStringList, entetes);
    QFETCH(int, colonne);
    QFETCH(QStringList, valeurs);
    QVERIFY(Preparer(false));
    // The fixtures are filled whatever the kind, so an export that read the wrong list would bring
    // back a foreign address.
    CreerDestinataires();
    RemplirListes();
    RemplirSuivi(true);
    QCOMPARE(TacheExport::Caption(genre), caption);
    const ParametresExport p = Parametres(genre);
    QCOMPARE(TacheExport::LigneCible(p.dossier, genre, SGBD::CodeTexte), p.dossier + fichiers.constFirst());
    QVERIFY(TacheExport::LigneCible(p.dossier, genre, SGBD::CodeExcel).endsWith(QLatin1String(".xlsx")));
    // For a server table the target is a bare name, without folder or extension: "Export_Recipient
    // list" for kind 3.
    QCOMPARE(TacheExport::LigneCible(QString(), genre, SGBD::CodeMySQL),
             QFileInfo(fichiers.constFirst()).completeBaseName());
    SuiviScripte suivi;
    const auto tache = Exporter(p, suivi);
    QCOMPARE(suivi.erreurs, QStringList());
    QCOMPARE(suivi.texteFin, TacheExport::TexteTermine);
    QVERIFY(!suivi.echec);
    QStringList ecrits = QDir(p.dossier).entryList(QDir::Files, QDir::Name);
    // A copy is sorted because the original must keep its order, which pairs it with the headers
    // in the loop below.
    QStringList attendus = fichiers;
    attendus.sort();
    QCOMPARE(ecrits, attendus);
    for (int i = 0; i < fichiers.size(); ++i) {
        QFile f(p.dossier + fichiers.at(i));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // readLine keeps the line end, so the comparison also checks that the header line ends in
        // CR LF.
        QCOMPARE(QString::fromLatin1(f.readLine()), entetes.at(i) + QLatin1String("\r\n"));
    }
    QStringList lues;
    const QList<QStringList> lignes = LireTexte(p.dossier + fichiers.constFirst());
    // Starts past the header line. value() gives an empty text for a line that is too short, so
    // the comparison fails with the rows shown instead of stopping on an index out of range.
    for (qsizetype i = 1; i < lignes.size(); ++i)
        lues << lignes.at(i).value(colonne);
    lues.sort();
    QCOMPARE(lues, valeurs);
    // Progress counts the main table only.
    QCOMPARE(suivi.dernier, TacheExport::TexteProgression(tache->NbLignes(), tache->NbLignes()));
}

// The recipients are those of the message's filter rules.
void tst_TacheExport::filtreDestinataires()
{
    QVERIFY(Preparer(false));
    CreerDestinataires();
    // Of the three towns, "Paris; centre" alone contains the text; Cid's NULL must not match
    // either.
    m_base->Executer(
        QStringLiteral("INSERT INTO Filtres_Destinataires ([Indice Message], Champ, Operateur, Valeur, "
                       "Indice, TypeChamp) VALUES (1, 'Ville', 'Contain', 'Paris', 1, 0)"));
    SuiviScripte suivi;
    const ParametresExport p = Parametres(3);
    Exporter(p, suivi);
    QCOMPARE(suivi.erreurs, QStringList());
    const QList<QStringList> lignes = LireTexte(TacheExport::LigneCible(p.dossier, 3, SGBD::CodeTexte));
    QCOMPARE(lignes.size(), 2);
    // The separator inside the town comes back within one field, thanks to the quotes around it,
    // and the two NULLs read as empty texts.
    QCOMPARE(lignes.at(1), QStringList({"2", "bob@b.fr", "Paris; centre", "", ""}));
}

// Booleans read Yes/No, quotes are doubled, reals use "." under any locale, nulls are empty.
void tst_TacheExport::lignesTexte_data()
{
    QTest::addColumn<bool>("mariaDB");
    QTest::newRow("SQLite") << false;
    QTest::newRow("MariaDB") << true;
}

void tst_TacheExport::lignesTexte()
{
    QFETCH(bool, mariaDB);
    QVERIFY(Preparer(mariaDB));
    CreerDestinataires();
    m_base->Executer(QStringLiteral("ALTER TABLE Destinataires1 ADD Score FLOAT"));
    m_base->Executer(QStringLiteral("UPDATE Destinataires1 SET Score = 1.5 WHERE [Indice Auto] = 1"));
    m_base->Executer(QStringLiteral("UPDATE Destinataires1 SET Ville = 'Zürich' WHERE [Indice Auto] = 3"));
    // The shared table is used here: the UPDATE that follows sets the date in Det_Suivis.
    RemplirSuivi(false);
    // Ann alone gets a date, so the other two lines show what a NULL date becomes.
    m_base->Executer(
        QStringLiteral("UPDATE Det_Suivis SET [Date] = '2026-12-07 08:30:00' WHERE Email = 'ann@a.fr'"));
    // A default QLocale is a copy of the current default, kept to be put back. German writes 1.5
    // with a comma, so a number formatted through the locale would show in Ann's score.
    const QLocale avant;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    SuiviScripte suivi;
    Exporter(Parametres(0), suivi);
    // Put back before the first comparison: a failing QCOMPARE leaves the function at once and
    // would let the German locale run on into the later tests.
    QLocale::setDefault(avant);
    QCOMPARE(suivi.erreurs, QStringList());
    QFile f(m_base->Chemin(QStringLiteral("sortie/Export_Details.csv")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QList<QByteArray> lignes = f.readAll().split('\n');
    // The header, three rows and the empty piece after the last line end. Splitting at the line
    // feed leaves the carriage return on each line, hence the \r in the expected ones.
    QCOMPARE(lignes.size(), 5);
    // The fields follow the tracking header: message, date, address, status, read, read date,
    // links visited, remove, index, then the user columns with Score last. In Ann's line "2" is
    // her number of clicks and the "1" after "No" her index.
    QList<QByteArray> attendues{
        "\"1\";\"2026-12-07 08:30:00\";\"ann@a.fr\";\"0\";\"Yes\";\"\";\"2\";\"No\";\"1\";"
        "\"Le \"\"Grand\"\" Lyon\";\"x\";\"m\";\"1.5\";\r",
        "\"1\";\"\";\"bob@b.fr\";\"2\";\"No\";\"\";\"0\";\"No\";\"2\";\"Paris; centre\";\"\";\"\";\"\";\r",
        // 8-bit text: Windows-1252.
        "\"1\";\"\";\"cid@c.fr\";\"7\";\"No\";\"\";\"0\";\"Yes\";\"3\";\"Z\xfc"
        "rich\";\"\";\"\";\"\";\r"};
    // Drops the header and the final empty piece; both lists are then sorted, so that the test
    // does not depend on the order the rows come in.
    lignes = lignes.mid(1, 3);
    std::sort(lignes.begin(), lignes.end());
    std::sort(attendues.begin(), attendues.end());
    QCOMPARE(lignes, attendues);
    // A null text is written like an empty one, as two quotes, and the separator also follows the
    // last value of the line.
    QCOMPARE(ExportTable::LigneTexte({QStringLiteral("a\"b"), QString()}),
             QStringLiteral("\"a\"\"b\";\"\";\r\n"));
}

void tst_TacheExport::caracteresTexte_data()
{
    QTest::addColumn<bool>("mariaDB");
    QTest::addColumn<QString>("valeur");
    for (const bool mariaDB : {false, true}) {
        const char* genre = mariaDB ? "MariaDB" : "SQLite";
        // Several of these characters, such as Œ, the dash and €, are in Windows-1252 but not in
        // Latin-1, so a writer that mistook one for the other would fail here.
        QTest::addRow("%s, code page's own", genre) << mariaDB << QStringLiteral("Œuvre – l’été €5 ÿ");
        QTest::addRow("%s, outside the code page", genre) << mariaDB << QStringLiteral("Ωmega 中");
        // The program's MariaDB tables hold three-byte UTF-8 only.
        if (!mariaDB)
            QTest::addRow("%s, outside the BMP", genre) << mariaDB << QStringLiteral("a\U0001F600b");
        // Two quotes, a letter, one quote: doubled and enclosed, the field has five quotes before
        // the letter and three after it.
        QTest::addRow("%s, quotes", genre) << mariaDB << QStringLiteral("\"\"a\"");
        // Built from an empty Latin-1 text, which is empty but not null, so that an empty text is
        // bound and not a NULL.
        QTest::addRow("%s, empty", genre) << mariaDB << QString(QLatin1String(""));
    }
}

// A text value reaches the file in Windows-1252 when every character of the file fits it, else the
// whole file is UTF-8 after a byte order mark (the rows written before it re-encoded), between
// quotes with its own quotes doubled, whichever way it is read; the end text names the file.
void tst_TacheExport::caracteresTexte()
{
    QFETCH(bool, mariaDB);
    QFETCH(QString, valeur);
    QVERIFY(Preparer(mariaDB));
    CreerDestinataires();
    // A row of the code page's own characters before the value's.
    const QString avant = QStringLiteral("Zür €");
    // Both values are bound, not written into the statement, so their quotes and special
    // characters need no escaping and reach the table through the driver.
    QSqlQuery q(m_base->connexion());
    QVERIFY(q.prepare(QStringLiteral("UPDATE Destinataires1 SET Message = ? WHERE Email = 'ann@a.fr'")));
    q.addBindValue(avant);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    QVERIFY(q.prepare(QStringLiteral("UPDATE Destinataires1 SET Ville = ? WHERE Email = 'cid@c.fr'")));
    q.addBindValue(valeur);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    SuiviScripte suivi;
    Exporter(Parametres(3), suivi);
    QCOMPARE(suivi.erreurs, QStringList());
    const QString nom = TacheExport::LigneCible(Parametres(3).dossier, 3, SGBD::CodeTexte);
    QFile f(nom);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray octets = f.readAll();
    bool complet = true;
    // The expected encoding is worked out from the value alone, as the other texts of the fixture
    // and the one put in Message fit the code page. The flag turns false when a character has no
    // place in it.
    EncoderWindows1252(valeur, &complet);
    const QByteArray marque("\xEF\xBB\xBF");
    QCOMPARE(octets.startsWith(marque), !complet);
    QString texte;
    if (complet) {
        texte = DecoderWindows1252(octets);
        QCOMPARE(suivi.texteFin, TacheExport::TexteTermine);
    } else {
        octets.remove(0, marque.size());
        texte = QString::fromUtf8(octets);
        // Decoding replaces bytes that are not valid UTF-8, so encoding again would then give
        // other bytes. The equality shows that no row written before the change was left in
        // Windows-1252.
        QCOMPARE(texte.toUtf8(), octets);
        QCOMPARE(suivi.texteFin, TacheExport::TexteTermine + QLatin1Char('\n') + TacheExport::TexteUtf8 +
                                     QLatin1Char(' ') + QFileInfo(nom).fileName());
    }
    QString attendue = valeur;
    attendue.replace(QLatin1Char('"'), QLatin1String("\"\""));
    const QStringList lignes = texte.split(QLatin1Char('\n'));
    const QString champ = QStringLiteral(";\"") + attendue + QStringLiteral("\";");
    // The line is found by its index, 3, not by its place, so the order of the rows does not
    // matter. The separators on both sides of the field make sure that a whole value is matched.
    QVERIFY2(std::any_of(lignes.cbegin(), lignes.cend(),
                         [&](const QString& l) {
                             return l.startsWith(QLatin1String("\"3\";")) && l.contains(champ);
                         }),
             qPrintable(champ));
    const QString champAvant = QStringLiteral(";\"") + avant + QStringLiteral("\";");
    // The row of the code page's own characters must read the same in both cases: left as it was,
    // or re-encoded with the rest of the file.
    QVERIFY(std::any_of(lignes.cbegin(), lignes.cend(), [&](const QString& l) {
        return l.startsWith(QLatin1String("\"1\";")) && l.contains(champAvant);
    }));
}

void tst_TacheExport::selection_data()
{
    QTest::addColumn<QString>("filtre1");
    QTest::addColumn<QString>("operateur");
    QTest::addColumn<QString>("filtre2");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QStringList>("adresses");
    const QStringList tous{"ann@a.fr", "bob@b.fr", "cid@c.fr"};
    // "All" gives no SQL at all: the empty condition keeps the three rows.
    QTest::newRow("all") << "All"
                         << ""
                         << ""
                         << "" << tous;
    QTest::newRow("reads and links") << "Reads"
                                     << "AND"
                                     << "Links visited"
                                     << "DetSuivis.[Read]<>0 AND DetSuivis.NbClic>0"
                                     << QStringList{"ann@a.fr"};
    // "All" is left out even when joined by OR, so the result is the bounces, not the whole table.
    // The parentheses keep their two statuses together next to another condition.
    QTest::newRow("all or bounces") << "All"
                                    << "OR"
                                    << "Bounces"
                                    << "(DetSuivis.Status=2 or DetSuivis.Status=3)"
                                    << QStringList{"bob@b.fr"};
    // Without an operator the second filter is dropped, even when one is chosen.
    QTest::newRow("delivered, no operator") << "Delivered"
                                            << ""
                                            << "Reads"
                                            << "DetSuivis.Status=0" << QStringList{"ann@a.fr"};
    // Cid meets both halves, with status 7 and removed, and must still come out once.
    QTest::newRow("undelivered or unsubscribed")
        << "Undelivered"
        << "OR"
        << "Unsubscribed"
        << "DetSuivis.Status=7 OR DetSuivis.Remove<>0" << QStringList{"cid@c.fr"};
    QTest::newRow("unconfirmed read") << "Unconfirmed read"
                                      << ""
                                      << ""
                                      << "DetSuivis.[Read]=0" << QStringList{"bob@b.fr", "cid@c.fr"};
}

// The selection's SQL, and the rows it keeps in a campaign's own detail table and in Det_Suivis.
void tst_TacheExport::selection()
{
    QFETCH(QString, filtre1);
    QFETCH(QString, operateur);
    QFETCH(QString, filtre2);
    QFETCH(QString, condition);
    QFETCH(QStringList, adresses);
    QCOMPARE(TacheExport::CombinerSelection(filtre1, operateur, filtre2), condition);
    // The same condition runs on both layouts. It names DetSuivis in the two cases, so the export
    // must give that name to whichever table it reads.
    for (const bool tableCampagne : {true, false}) {
        QVERIFY(Preparer(false));
        CreerDestinataires();
        RemplirSuivi(tableCampagne);
        // Another campaign's rows in Det_Suivis never come along.
        m_base->Executer(
            QStringLiteral("INSERT INTO Det_Suivis ([Indice Suivi], [Indice Email], Email, Status, "
                           "[Read], Remove, NbClic) VALUES (8, 1, 'other@x.fr', 0, %1, %1, 5)")
                .arg(m_base->sgbd().LiteralVrai()));
        // The row of campaign 8 has status 0, is read and removed and has 5 clicks, so it meets
        // several of the conditions: for those the campaign's index alone keeps it out.
        ParametresExport p = Parametres(0);
        p.condition = condition;
        SuiviScripte suivi;
        Exporter(p, suivi);
        QCOMPARE(suivi.erreurs, QStringList());
        QStringList lues;
        const QList<QStringList> lignes = LireTexte(p.dossier + QStringLiteral("Export_Details.csv"));
        for (qsizetype i = 1; i < lignes.size(); ++i)
            lues << lignes.at(i).value(2);
        lues.sort();
        QCOMPARE(lues, adresses);
        // Qt Test cleans up after the function, not between the two passes, so the first database
        // is dropped here before the second is made.
        cleanup();
    }
}

void tst_TacheExport::exportSuivi_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("text") << int(SGBD::CodeTexte);
    QTest::newRow("excel") << int(SGBD::CodeExcel);
}

// The tracking export writes its three tables; the header and link tables hold the campaign's rows.
void tst_TacheExport::exportSuivi()
{
    QFETCH(int, format);
    QVERIFY(Preparer(false));
    CreerDestinataires();
    RemplirSuivi(true);
    const ParametresExport p = Parametres(0, format);
    SuiviScripte suivi;
    Exporter(p, suivi);
    QCOMPARE(suivi.erreurs, QStringList());
    const QString ext = format == SGBD::CodeTexte ? QStringLiteral(".csv") : QStringLiteral(".xlsx");
    const QString genre = format == SGBD::CodeTexte ? QStringLiteral("csv") : QStringLiteral("xlsx");
    // LirePython reads both formats, which lets one set of expected rows serve for text and Excel.
    const QList<QStringList> entete = LirePython(p.dossier + QStringLiteral("Export_Header") + ext, genre);
    QCOMPARE(entete.size(), 2);
    // The campaign's own row: its date, the folder's and the message's names, and its status. The
    // Python script writes whole numbers without decimals, so the status is "10" from either
    // format.
    QCOMPARE(entete.at(1).mid(0, 4), QStringList({"2026-12-05 12:00:00", "Clients", "Promo", "10"}));
    const QList<QStringList> liens = LirePython(p.dossier + QStringLiteral("Export_Links") + ext, genre);
    QCOMPARE(liens, QList<QStringList>({{"Mail_ID", "Email", "Date Time", "Link"},
                                        {"1", "ann@a.fr", "2026-12-06 08:00:00", "https://example.com/a"}}));
    const QList<QStringList> details = LirePython(p.dossier + QStringLiteral("Export_Details") + ext, genre);
    // The header and three recipients. The checks below take Ann's row first and Bob's second;
    // column 4 is Read, and column 9 the first user column, after the nine fixed ones.
    QCOMPARE(details.size(), 4);
    // Booleans: "Yes"/"No" in text, boolean cells in the workbook.
    QCOMPARE(details.at(1).value(4),
             format == SGBD::CodeTexte ? QStringLiteral("Yes") : QStringLiteral("TRUE"));
    QCOMPARE(details.at(2).value(9), QStringLiteral("Paris; centre"));
}

void tst_TacheExport::grandExport_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("text") << int(SGBD::CodeTexte);
    QTest::newRow("excel") << int(SGBD::CodeExcel);
}

// 10^5 rows of the remove list, read back equal to the table by our own reader and by Python's.
void tst_TacheExport::grandExport()
{
    QFETCH(int, format);
    QVERIFY(Preparer(false));
    const int n = 100000;
    // Seven names for the messages 0 to 6, with quotes, separators and characters outside ASCII,
    // so that the large file tries the text rules as well as the size.
    const char* const noms[] = {"Promo", "Soldes d'été", "Le \"Club\"", "a;b,c", "Newsletter", "Œuvres", "x"};
    for (int m = 0; m < 7; ++m)
        m_base->Executer(
            QStringLiteral("INSERT INTO Messages ([Indice Message], [Indice Dossier], Message) VALUES "
                           "(%1, 4, %2)")
                .arg(m)
                .arg(m_base->sgbd().FormaterTexteSQL(QString::fromUtf8(noms[m]))));
    QSqlQuery q(m_base->connexion());
    // The message index follows i modulo 9: 0 to 6 have a message, 7 points to a message that does
    // not exist, 8 becomes NULL. The export must keep the last two groups, with an empty name.
    // printf is SQLite's, which is the base this test uses.
    QVERIFY(
        q.exec(QStringLiteral("INSERT INTO ListeRouge (Indice, Email, IdDossier, Date, [Indice Message]) "
                              "WITH RECURSIVE n(i) AS "
                              "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ") +
               QString::number(n) +
               QStringLiteral(") SELECT i, 'user' || i || '@example.com', 0, '2026-01-01 10:' || "
                              "printf('%02d', i % 60) || ':00', CASE WHEN i % 9 = 8 THEN NULL ELSE i % 9 END "
                              "FROM n")));
    QList<QStringList> attendu{{"Date Time", "Email", "MessageId", "Message"}};
    // The expected rows are read straight from the table with the join that supplies the message's
    // name. They are compared in order with the file, so the two readings must give the rows in
    // the same order.
    QVERIFY(q.exec(QStringLiteral(
        "SELECT ListeRouge.Date, ListeRouge.Email, ListeRouge.[Indice Message], Messages.Message FROM "
        "ListeRouge "
        "LEFT JOIN Messages ON ListeRouge.[Indice Message] = Messages.[Indice Message] where IdDossier=0")));
    while (q.next())
        attendu << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                               q.value(3).toString()};
    q.finish();
    // Makes sure the expected list itself is whole: a read cut short would otherwise be blamed on
    // the export.
    QCOMPARE(attendu.size(), n + 1);

    const ParametresExport p = Parametres(1, format);
    SuiviScripte suivi;
    const auto tache = Exporter(p, suivi);
    QCOMPARE(suivi.erreurs, QStringList());
    QCOMPARE(suivi.texteFin, TacheExport::TexteTermine);
    QCOMPARE(tache->NbExportees(), n);
    const QString chemin = TacheExport::LigneCible(p.dossier, 1, format);
    if (format == SGBD::CodeTexte) {
        QCOMPARE(LireTexte(chemin), attendu);
        QCOMPARE(LirePython(chemin, QStringLiteral("csv")), attendu);
    } else {
        SourceXlsx source(chemin, QStringLiteral("data"));
        QCOMPARE(source.NomsColonnes(), attendu.constFirst());
        // This reader gives the header apart from the rows; it is put back in front so that the
        // whole list compares with the expected one.
        QList<QStringList> lues{source.NomsColonnes()};
        QStringList valeurs;
        // An empty cell reads as a null text, equal to the empty one.
        while (source.Suivant(valeurs))
            lues << valeurs;
        QCOMPARE(lues, attendu);
        QCOMPARE(LirePython(chemin, QStringLiteral("xlsx")), attendu);
    }
}

// Past a sheet's last row the rows go on in "data2", "data3", each with the header.
void tst_TacheExport::feuillesSuivantes()
{
    QVERIFY(Preparer(false));
    QSqlQuery q(m_base->connexion());
    QVERIFY(q.exec(
        QStringLiteral("INSERT INTO ExcludedDomains ([Domain], [Indice Message], [Indice Import]) WITH "
                       "RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 7) SELECT "
                       "'d' || i || '.example', -1, -1 FROM n")));
    const QString chemin = m_base->Chemin(QStringLiteral("feuilles.xlsx"));
    {
        // The inner block destroys the export before the workbook is opened for reading.
        ExportTable table(QStringLiteral("SELECT [Domain] FROM ExcludedDomains ORDER BY [Domain]"), 4,
                          SGBD::CodeExcel, chemin, QStringLiteral("Domain;"), m_base->sgbd(), {}, false,
                          QStringLiteral("tester"));
        // The header counts in this limit: four lines a sheet leave three rows, so seven rows give
        // 3, 3 and 1 on three sheets.
        table.LimiterLignesParFeuille(4);
        bool refuse = false;
        table.Preparer(refuse);
        QVERIFY(!refuse);
        int n = 0;
        while (table.ExporterLigneSuivante())
            ++n;
        // The number of calls that returned true is the number of data rows; the headers repeated
        // on the later sheets do not count.
        QCOMPARE(n, 7);
        QVERIFY(!table.Interrompue());
        table.Terminer();
    }
    QCOMPARE(SourceXlsx::ListerFeuilles(chemin), QStringList({"data", "data2", "data3"}));
    QStringList lues;
    for (const QString& feuille : SourceXlsx::ListerFeuilles(chemin)) {
        SourceXlsx source(chemin, feuille);
        // Checked on each sheet, as the header must be written again and not read as a row of
        // data.
        QCOMPARE(source.NomsColonnes(), QStringList({"Domain"}));
        QStringList valeurs;
        while (source.Suivant(valeurs))
            lues << valeurs;
    }
    QCOMPARE(lues, QStringList({"d1.example", "d2.example", "d3.example", "d4.example", "d5.example",
                                "d6.example", "d7.example"}));
}

// The server format writes "<user>_Export_<name>" into the program's own MariaDB database, asking
// before it replaces it.
void tst_TacheExport::pagesParCle_data()
{
    QTest::addColumn<bool>("mariaDB");
    QTest::addColumn<int>("n");
    // With the 7 rows a page of ExporterPages: 7, 7 and 6.
    QTest::newRow("MariaDB, a short last page") << true << 20;
    // 21 rows fill three pages exactly, so the size of the last page does not tell that the rows
    // are over: none may be repeated or asked for without end.
    QTest::newRow("MariaDB, pages all full") << true << 21;
    QTest::newRow("MariaDB, one page") << true << 3;
    // The paging function is given here too, but the rows come from the plain statement, hence the
    // sort in the test.
    QTest::newRow("SQLite (one statement)") << false << 20;
}

// Rows read by pages of their key on MySQL: every row once, in key order, the count right.
void tst_TacheExport::pagesParCle()
{
    QFETCH(bool, mariaDB);
    QFETCH(int, n);
    QVERIFY(Preparer(mariaDB));
    m_base->Executer(QStringLiteral("CREATE TABLE Pages (Cle INTEGER PRIMARY KEY, Nom VARCHAR(20))"));
    QList<QStringList> attendu{{"Cle", "Nom"}};
    for (int i = 1; i <= n; ++i) {
        // Inserted in reverse key order.
        const int cle = n + 1 - i;
        m_base->Executer(QStringLiteral("INSERT INTO Pages (Cle, Nom) VALUES (%1, 'n%1')").arg(cle));
    }
    QSqlQuery q(m_base->connexion());
    QVERIFY(q.exec(QStringLiteral("SELECT Cle, Nom FROM Pages ORDER BY Cle")));
    while (q.next())
        attendu << QStringList{q.value(0).toString(), q.value(1).toString()};
    q.finish();
    QCOMPARE(attendu.size(), n + 1);
    const QString chemin = m_base->Chemin(QStringLiteral("pages.csv"));
    {
        const auto table = ExporterPages(m_base->sgbd(), chemin);
        // NbLignes is the number of rows announced, NbEcrites the number written: the two must
        // meet, with no interruption in between.
        QCOMPARE(table->NbLignes(), n);
        QVERIFY(!table->Interrompue());
        QCOMPARE(table->NbEcrites(), n);
    }
    QList<QStringList> lues = LireTexte(chemin);
    // The plain statement promises no order. The sort leaves the header in its place and compares
    // keys as numbers, since as texts "10" would come before "2".
    if (!mariaDB)
        std::sort(lues.begin() + 1, lues.end(), [](const QStringList& a, const QStringList& b) {
            return a.at(0).toInt() < b.at(0).toInt();
        });
    QCOMPARE(lues, attendu);
}

void tst_TacheExport::pagesEncodage_data()
{
    QTest::addColumn<bool>("mariaDB");
    QTest::newRow("SQLite") << false;
    QTest::newRow("MariaDB") << true;
}

// A character outside the code page in the second page of rows: the page read before it, and the
// pages read ahead in the code page after it, reach the file in UTF-8 like the rest.
void tst_TacheExport::pagesEncodage()
{
    QFETCH(bool, mariaDB);
    QVERIFY(Preparer(mariaDB));
    m_base->Executer(QStringLiteral("CREATE TABLE Pages (Cle INTEGER PRIMARY KEY, Nom VARCHAR(20))"));
    QString attendu = QStringLiteral("Cle;Nom;\r\n");
    QSqlQuery q(m_base->connexion());
    QVERIFY(q.prepare(QStringLiteral("INSERT INTO Pages (Cle, Nom) VALUES (?, ?)")));
    for (int i = 1; i <= 30; ++i) {
        // With 7 rows a page, row 12 is in the second page, rows 8 to 14. Ł and ź have no place in
        // Windows-1252, while the other rows fit it, so that name alone makes the file change.
        const QString nom = i == 12 ? QStringLiteral("Łódź") : QStringLiteral("Zür €%1").arg(i);
        q.addBindValue(i);
        q.addBindValue(nom);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        attendu += QStringLiteral("\"%1\";\"%2\";\r\n").arg(i).arg(nom);
    }
    q.finish();
    const QString chemin = m_base->Chemin(QStringLiteral("pages.csv"));
    {
        const auto table = ExporterPages(m_base->sgbd(), chemin);
        QVERIFY(!table->Interrompue());
        QCOMPARE(table->NbEcrites(), 30);
        QVERIFY(table->EnUtf8());
    }
    QFile f(chemin);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The whole file is compared: one mark at its start, then the header and the thirty rows in
    // order, all in the same encoding.
    QCOMPARE(f.readAll(), QByteArray("\xEF\xBB\xBF") + attendu.toUtf8());
}

// A page the server refuses after the first ends the rows: the export says it is interrupted,
// with the server's reason, and the text file keeps no partial rows.
void tst_TacheExport::pageRefusee()
{
    QVERIFY(Preparer(true));
    m_base->Executer(QStringLiteral("CREATE TABLE Pages (Cle INTEGER PRIMARY KEY, Nom VARCHAR(20))"));
    for (int cle = 1; cle <= 10; ++cle)
        m_base->Executer(QStringLiteral("INSERT INTO Pages (Cle, Nom) VALUES (%1, 'n%1')").arg(cle));
    const QString chemin = m_base->Chemin(QStringLiteral("refusee.csv"));
    ExportTable table(QStringLiteral("SELECT Cle, Nom FROM Pages"), 4, SGBD::CodeTexte, chemin,
                      QStringLiteral("Cle;Nom;"), m_base->sgbd(), {}, false, QStringLiteral("tester"));
    // The first page is a good statement and the second names a table that does not exist, so the
    // server refuses it after rows have already been handed over.
    table.PaginerParCle(
        [](const QVariant& derniere, int lignes) {
            return derniere.isNull()
                       ? QStringLiteral("SELECT Cle, Nom FROM Pages ORDER BY Cle LIMIT %1").arg(lignes)
                       : QStringLiteral("SELECT Cle, Nom FROM PagesAbsentes WHERE Cle > %1")
                             .arg(derniere.toInt());
        },
        0);
    table.LimiterLignesParPage(4);
    bool refuse = false;
    table.Preparer(refuse);
    int ecrites = 0;
    while (table.ExporterLigneSuivante())
        ++ecrites;
    // The four rows of the first page, out of ten: the loop stops at the refused page and does not
    // go on to later ones.
    QCOMPARE(ecrites, 4);
    QVERIFY(table.Interrompue());
    QVERIFY2(table.MessageErreur().contains(QLatin1String("PagesAbsentes")),
             qPrintable(table.MessageErreur()));
}

void tst_TacheExport::tableServeur()
{
    QVERIFY(Preparer(true));
    CreerDestinataires();
    RemplirListes();
    // A quote inside the domain and a NULL date: written into the server table, the one must stay
    // a single quote and the other must stay NULL.
    m_base->Executer(
        QStringLiteral("INSERT INTO ExcludedDomains ([Domain], [Indice Message], [Indice Import], "
                       "Date) VALUES ('it''s.example', -1, -1, NULL)"));
    const ParametresExport p = Parametres(4, SGBD::CodeMySQL);
    SuiviScripte suivi;
    Exporter(p, suivi);
    QCOMPARE(suivi.erreurs, QStringList());
    QCOMPARE(suivi.texteFin, TacheExport::TexteTermine);
    QVERIFY(suivi.questions.isEmpty());
    // Reads the server table as "date|domain" texts. If the query fails, its error is the single
    // line returned, so the comparison shows the reason. A NULL date gives an invalid date, thus
    // nothing before the bar.
    const auto lire = [this] {
        QStringList lignes;
        QSqlQuery q(m_base->connexion());
        if (!q.exec(QStringLiteral(
                "SELECT `Date`, `Domain` FROM `tester_Export_ExcludedDomains` ORDER BY `Domain`")))
            return QStringList{q.lastError().text()};
        while (q.next())
            lignes << q.value(0).toDateTime().toString(Qt::ISODate) + QLatin1Char('|') +
                          q.value(1).toString();
        return lignes;
    };
    QCOMPARE(lire(), QStringList({"|it's.example", "2026-12-03T09:00:00|spam.example"}));
    // Declined: the table stays as it is, and the export says it did not start.
    m_base->Executer(QStringLiteral("DELETE FROM ExcludedDomains WHERE [Domain] = 'spam.example'"));
    // The source now has one row less than the exported table. After the refusal the table must
    // still have two, which shows that it was neither emptied nor written again.
    SuiviScripte refus;
    refus.remplacer = false;
    Exporter(p, refus);
    QCOMPARE(refus.questions, QStringList({"Export_ExcludedDomains"}));
    QVERIFY(refus.echec);
    QCOMPARE(lire().size(), 2);
    SuiviScripte accord;
    Exporter(p, accord);
    QCOMPARE(accord.questions.size(), 1);
    // Once replaced, the table holds the source's one remaining row and nothing of the older
    // content.
    QCOMPARE(lire(), QStringList({"|it's.example"}));
    // The recipients too, with their user columns.
    SuiviScripte destinataires;
    Exporter(Parametres(3, SGBD::CodeMySQL), destinataires);
    QCOMPARE(destinataires.erreurs, QStringList());
    QCOMPARE(m_base
                 ->Lire(QStringLiteral(
                     "SELECT Ville FROM [tester_Export_Recipient list] WHERE Email = 'ann@a.fr'"))
                 .toString(),
             QStringLiteral("Le \"Grand\" Lyon"));
}

// Recipients exported to a server table over several statements and transactions (the last one
// short): every value arrives as it is, NULLs, emoji, CJK extension B, quotes, backslashes,
// tabs and line ends, every digit of a double, small unsigned integers.
void tst_TacheExport::tableServeurExacte()
{
    QVERIFY(Preparer(true));
    CreerDestinataires();
    // The fixture's three rows would clash with the generated ones, whose indices start at 1.
    m_base->Executer(QStringLiteral("DELETE FROM Destinataires1"));
    for (const char* colonne : {"Note TEXT", "Score DOUBLE", "Naissance DATETIME", "Niveau TINYINT UNSIGNED"})
        m_base->Executer(QStringLiteral("ALTER TABLE Destinataires1 ADD %1").arg(QLatin1String(colonne)));
    // Two full transactions and a third of a batch more, so that the last statement and the last
    // transaction are both short and their rows still have to be committed.
    const int n = 2 * ExportTable::LignesParTransaction + ExportTable::LignesParLot / 3;
    QSqlQuery q(m_base->connexion());
    // seq_1_to_N is MariaDB's built-in sequence table. The remainders pick the cases: for the town
    // 0 is NULL, 1 quotes, a backslash and an emoji, 2 characters beyond the BMP, 3 an empty text,
    // 4 a tab and a line feed. The other columns become NULL on the multiples of 3, 7, 11, 13 and
    // 17, different primes, so the NULLs fall together in varied ways. The last column stays
    // within 0 to 255, the range of its type.
    QVERIFY2(q.exec(QStringLiteral(
                        "INSERT INTO Destinataires1 (`Indice Auto`, `Indice Message`, `Indice Import`, "
                        "Email, Domaine, "
                        "Ville, Status, Message, Note, Score, Naissance, Niveau) SELECT seq, 1, -1, "
                        "CONCAT('u', seq, '@x.fr'), 'x.fr', "
                        "CASE seq % 5 WHEN 0 THEN NULL WHEN 1 THEN CONCAT('L''île \"', seq, '\" \\\\ 😀') "
                        "WHEN 2 THEN CONCAT('𠀀𠀁', seq) WHEN 3 THEN '' ELSE CONCAT('a', CHAR(9), 'b', "
                        "CHAR(10), seq) END, "
                        "IF(seq % 3 = 0, NULL, 'ok'), NULL, "
                        "IF(seq % 7 = 0, NULL, REPEAT(CONCAT('😀𠀀''\"\\\\', seq), 3)), "
                        "IF(seq % 11 = 0, NULL, seq / 7e0 + 0.1), "
                        "IF(seq % 13 = 0, NULL, FROM_UNIXTIME(1700000000 + seq * 3607)), "
                        "IF(seq % 17 = 0, NULL, seq % 256) FROM seq_1_to_%1")
                        .arg(n)),
             qPrintable(q.lastError().text()));
    q.finish();
    SuiviScripte suivi;
    const auto tache = Exporter(Parametres(3, SGBD::CodeMySQL), suivi);
    QCOMPARE(suivi.erreurs, QStringList());
    QCOMPARE(suivi.texteFin, TacheExport::TexteTermine);
    QCOMPARE(tache->NbExportees(), n);
    const QString table = QStringLiteral("`tester_Export_Recipient list`");
    QCOMPARE(m_base->Lire(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(), n);
    // <=> holds for two NULLs, where = would give NULL and lose the row. BINARY compares the
    // bytes, so a collation cannot take two different texts for equal.
    QStringList egalites;
    for (const char* colonne : {"Email", "Ville", "Status", "Message", "Note"})
        egalites << QStringLiteral("BINARY t.`%1` <=> BINARY s.`%1`").arg(QLatin1String(colonne));
    for (const char* colonne : {"Score", "Naissance", "Niveau"})
        egalites << QStringLiteral("t.`%1` <=> s.`%1`").arg(QLatin1String(colonne));
    // A row is counted when its eight columns equal the source's, so a total of n means that none
    // was altered or lost.
    QCOMPARE(m_base
                 ->Lire(QStringLiteral("SELECT COUNT(*) FROM Destinataires1 s JOIN %1 t ON t.`Indice Auto` = "
                                       "s.`Indice Auto` AND %2")
                            .arg(table, egalites.join(QLatin1String(" AND "))))
                 .toInt(),
             n);
    // The fixture does hold what it claims.
    QCOMPARE(m_base->Lire(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Ville IS NULL").arg(table)).toInt(),
             n / 5);
    // 4 modulo 5 is 4, the case with a tab and a line feed followed by the index.
    QCOMPARE(
        m_base->Lire(QStringLiteral("SELECT Ville FROM %1 WHERE `Indice Auto` = 4").arg(table)).toString(),
        QStringLiteral("a\tb\n4"));
    // Index 1 is not a multiple of 7, so its note is not NULL: the pattern ends with the index and
    // comes three times.
    QCOMPARE(
        m_base->Lire(QStringLiteral("SELECT Note FROM %1 WHERE `Indice Auto` = 1").arg(table)).toString(),
        QStringLiteral("😀𠀀'\"\\1").repeated(3));
}

void tst_TacheExport::remplacement_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("remplacer");
    QTest::newRow("text, yes") << int(SGBD::CodeTexte) << true;
    QTest::newRow("text, no") << int(SGBD::CodeTexte) << false;
    QTest::newRow("excel, yes") << int(SGBD::CodeExcel) << true;
    QTest::newRow("excel, no") << int(SGBD::CodeExcel) << false;
}

void tst_TacheExport::remplacement()
{
    QFETCH(int, format);
    QFETCH(bool, remplacer);
    QVERIFY(Preparer(false));
    RemplirListes();
    const ParametresExport p = Parametres(4, format);
    const QString chemin = TacheExport::LigneCible(p.dossier, 4, format);
    // The older file needs its folder before the export has had a chance to make it.
    QVERIFY(QDir().mkpath(p.dossier));
    {
        QFile ancien(chemin);
        QVERIFY(ancien.open(QIODevice::WriteOnly));
        ancien.write("old");
    }
    // The new file keeps the rights the user gave the older one.
    const QFileDevice::Permissions droits = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadUser | QFileDevice::WriteUser |
                                            QFileDevice::ReadGroup;
    // Readable by the owner and the group but not by others, which a newly made file often is:
    // default rights would show. Both the owner's and the user's flags are set because Qt reports
    // both for a file of the current user.
    QVERIFY(QFile::setPermissions(chemin, droits));
    SuiviScripte suivi;
    suivi.remplacer = remplacer;
    const auto tache = Exporter(p, suivi);
    QCOMPARE(suivi.questions, QStringList({chemin}));
    QCOMPARE(suivi.echec, !remplacer);
    QFile f(chemin);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // One comparison for both answers: the old content must be there after a refusal and gone
    // after an agreement.
    QCOMPARE(f.readAll() == "old", !remplacer);
    QCOMPARE(f.permissions(), droits);
    // Nothing else is left in the folder.
    QCOMPARE(QDir(p.dossier).entryList(QDir::Files | QDir::Hidden),
             QStringList({QFileInfo(chemin).fileName()}));
}

void tst_TacheExport::annulation_data()
{
    QTest::addColumn<int>("genre");
    QTest::addColumn<int>("format");
    QTest::newRow("remove list, text") << 1 << int(SGBD::CodeTexte);
    QTest::newRow("tracking, text") << 0 << int(SGBD::CodeTexte);
    QTest::newRow("remove list, excel") << 1 << int(SGBD::CodeExcel);
}

// A cancel half way stops after the row being written and no later table starts; the file being
// written is not made: the older one of its name stays byte for byte, nothing else is left, and
// no row counts as exported.
void tst_TacheExport::annulation()
{
    QFETCH(int, genre);
    QFETCH(int, format);
    QVERIFY(Preparer(false));
    CreerDestinataires();
    RemplirSuivi(true);
    QSqlQuery q(m_base->connexion());
    // Enough rows that the half written is past the file's buffer, on the disk.
    QVERIFY(q.exec(QStringLiteral(
        "INSERT INTO ListeRouge (Indice, Email, IdDossier, [Indice Message]) WITH RECURSIVE n(i) AS (SELECT "
        "10 UNION "
        "ALL SELECT i + 1 FROM n WHERE i < 40000) SELECT i, 'u' || i || '@x.fr', 0, 1 FROM n")));
    // The indices start at 10, past the 1 to 3 that RemplirSuivi gave, and go on to 40000, so row
    // 20000 is about half way.
    QVERIFY(q.exec(QStringLiteral(
        "INSERT INTO DetStat7 ([Indice Email], Email, Status) WITH RECURSIVE n(i) AS (SELECT 10 UNION "
        "ALL SELECT i + 1 FROM n WHERE i < 40000) SELECT i, 'u' || i || '@x.fr', 0 FROM n")));
    q.finish();
    const ParametresExport p = Parametres(genre, format);
    const QString chemin = TacheExport::LigneCible(p.dossier, genre, format);
    QVERIFY(QDir().mkpath(p.dossier));
    // The last line holds bytes of the code page that are not valid UTF-8: a file read and written
    // again as text would not keep them.
    const QByteArray avant("\"exported\";\"last week\";\r\n\xe9t\xe9\r\n");
    {
        QFile ancien(chemin);
        QVERIFY(ancien.open(QIODevice::WriteOnly));
        QCOMPARE(ancien.write(avant), avant.size());
    }
    // Built here and not through Exporter, as the hook below calls Annuler on it while Executer is
    // running.
    auto tache = std::make_unique<TacheExport>(m_base->sgbd(), p);
    SuiviScripte suivi;
    int moitie = 0;
    suivi.surLigne = [&](int n) {
        if (n == 20000) {
            moitie = n;
            tache->Annuler();
        }
    };
    tache->Executer(suivi);
    // Shows that the hook did fire; without this, an export that stopped early for another reason
    // could look cancelled.
    QCOMPARE(moitie, 20000);
    QCOMPARE(suivi.questions, QStringList({chemin}));
    // A cancel is no error: nothing is shown as one, and the end text alone tells of it. The count
    // then goes back to 0, although 20000 rows had been passed, and so does the last progress
    // text.
    QVERIFY(suivi.erreurs.isEmpty());
    QCOMPARE(suivi.texteFin, TacheExport::TexteAnnule);
    QVERIFY(!tache->Complete());
    QCOMPARE(tache->NbExportees(), 0);
    QCOMPARE(suivi.dernier, TacheExport::TexteProgression(0, tache->NbLignes()));
    QFile f(chemin);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), avant);
    // Hidden files are listed too, so an unfinished temporary file would be seen. For the tracking
    // export the single name also shows that the header and link files were not started.
    QCOMPARE(QDir(p.dossier).entryList(QDir::Files | QDir::Hidden),
             QStringList({QFileInfo(chemin).fileName()}));
}

void tst_TacheExport::annulationServeur_data()
{
    QTest::addColumn<int>("ligne");
    QTest::newRow("in the first transaction") << 10;
    // One whole transaction is committed by then and a second is under way, so a rollback alone
    // would leave rows behind: the table itself has to go.
    QTest::newRow("after a commit") << ExportTable::LignesParTransaction + 1000;
}

// A server export cancelled half way, over an older table the user agreed to replace: the rows not
// committed are rolled back and the table is dropped with those committed before; no partial
// table is left, no row counts as exported, and the end text says so.
void tst_TacheExport::annulationServeur()
{
    QFETCH(int, ligne);
    QVERIFY(Preparer(true));
    QSqlQuery q(m_base->connexion());
    // The 8000 rows must stay more numerous than the later of the two cancel points, or the hook
    // would not fire and the check of annuleA would fail.
    QVERIFY2(q.exec(QStringLiteral("INSERT INTO ListeRouge (Indice, Email, IdDossier, `Indice Message`) "
                                   "SELECT seq, CONCAT('u', seq, '@x.fr'), 0, 1 FROM seq_1_to_8000")),
             qPrintable(q.lastError().text()));
    q.finish();
    const ParametresExport p = Parametres(1, SGBD::CodeMySQL);
    const QString table = QStringLiteral("tester_Export_RedList");
    // A first export, run to its end, makes the older table that the second one asks to replace.
    SuiviScripte premier;
    Exporter(p, premier);
    QCOMPARE(premier.texteFin, TacheExport::TexteTermine);
    // Compared without regard to case, as some servers store table names in lower case.
    QVERIFY(m_base->connexion().tables().contains(table, Qt::CaseInsensitive));

    auto tache = std::make_unique<TacheExport>(m_base->sgbd(), p);
    SuiviScripte suivi;
    int annuleA = 0;
    suivi.surLigne = [&](int n) {
        if (n == ligne) {
            annuleA = n;
            tache->Annuler();
        }
    };
    tache->Executer(suivi);
    QCOMPARE(annuleA, ligne);
    QCOMPARE(suivi.questions, QStringList({QStringLiteral("Export_RedList")}));
    QVERIFY(suivi.erreurs.isEmpty());
    // Not the text of a cancelled file export: there the older file is kept, here the older table
    // is gone as well, as the last check confirms.
    QCOMPARE(suivi.texteFin, TacheExport::TexteAnnuleServeur);
    QCOMPARE(tache->TexteFin(), TacheExport::TexteAnnuleServeur);
    QVERIFY(!tache->Complete());
    QCOMPARE(tache->NbExportees(), 0);
    QVERIFY(!m_base->connexion().tables().contains(table, Qt::CaseInsensitive));
}

// A folder that cannot be made and a table that cannot be read end with the error shown and the
// end text saying the export failed.
void tst_TacheExport::echecs()
{
    QVERIFY(Preparer(false));
    RemplirListes();
    // An ordinary file stands where the path needs a folder, so "fichier/sous/" cannot be made,
    // whatever the rights of the user who runs the test.
    QFile bloque(m_base->Chemin(QStringLiteral("fichier")));
    QVERIFY(bloque.open(QIODevice::WriteOnly));
    bloque.close();
    ParametresExport p = Parametres(4);
    p.dossier = m_base->Chemin(QStringLiteral("fichier/sous/"));
    SuiviScripte suivi;
    Exporter(p, suivi);
    QCOMPARE(suivi.erreurs, QStringList({QStringLiteral("Unable to create folder-") + p.dossier}));
    QCOMPARE(suivi.texteFin, TacheExport::TexteEchec);
    // Kind 3 without a recipient table: the driver's message.
    SuiviScripte sansTable;
    // CreerDestinataires was not called, so Destinataires1 does not exist. The driver's words are
    // not compared, just that there is one error.
    Exporter(Parametres(3), sansTable);
    QCOMPARE(sansTable.erreurs.size(), 1);
    QCOMPARE(sansTable.texteFin, TacheExport::TexteEchec);
    // The Access format is refused with a message, not written.
    SuiviScripte access;
    Exporter(Parametres(4, SGBD::CodeAccess), access);
    QCOMPARE(access.erreurs.size(), 1);
    QVERIFY(access.erreurs.constFirst().startsWith(QLatin1String("This export format cannot be written")));
}

void tst_TacheExport::disquePlein_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("text") << int(SGBD::CodeTexte);
    QTest::newRow("excel") << int(SGBD::CodeExcel);
}

// A disk that fills up half-way: the export says it failed and why, the older file the user agreed
// to replace is still there whole, no partial file is left, and no row counts as exported.
void tst_TacheExport::disquePlein()
{
    QFETCH(int, format);
    QVERIFY(Preparer(false));
    const int n = 20000;
    QSqlQuery q(m_base->connexion());
    // Random addresses: the workbook's compression cannot fit them into the small folder.
    QVERIFY(
        q.exec(QStringLiteral("INSERT INTO ListeRouge (Indice, Email, IdDossier, [Indice Message]) "
                              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ") +
               QString::number(n) +
               QStringLiteral(") SELECT i, lower(hex(randomblob(16))) || '@example.com', 0, 1 FROM n")));
    q.finish();
    DossierPlein plein;
    QVERIFY2(plein.Erreur().isEmpty(), qPrintable(plein.Erreur()));
    qInfo() << "full disk by" << plein.Moyen();
    ParametresExport p = Parametres(1, format);
    p.dossier = plein.Chemin() + QLatin1Char('/');
    const QString chemin = TacheExport::LigneCible(p.dossier, 1, format);
    {
        // Written while the folder still has room; the export then fills the rest.
        QFile ancien(chemin);
        QVERIFY(ancien.open(QIODevice::WriteOnly));
        QCOMPARE(ancien.write("old"), 3);
    }
    SuiviScripte suivi;
    const auto tache = Exporter(p, suivi);
    QCOMPARE(suivi.questions, QStringList({chemin}));
    QCOMPARE(suivi.erreurs.size(), 1);
    // The start of the message is fixed, with the file's full path; the reason after it depends on
    // how the folder was made full and is left open.
    QVERIFY2(suivi.erreurs.constFirst().startsWith(QStringLiteral("Unable to write file ") + chemin + ": "),
             qPrintable(suivi.erreurs.constFirst()));
    QCOMPARE(suivi.texteFin, TacheExport::TexteEchec);
    QVERIFY(!tache->Complete());
    QCOMPARE(tache->NbExportees(), 0);
    // Progress had gone up with the rows written; after the failure it is brought back to 0 of the
    // n rows.
    QCOMPARE(suivi.dernier, TacheExport::TexteProgression(0, n));
    QFile f(chemin);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("old"));
    QCOMPARE(QDir(plein.Chemin()).entryList(QDir::Files | QDir::Hidden),
             QStringList({QFileInfo(chemin).fileName()}));
}

void tst_TacheExport::dossierDejaPlein_data()
{
    QTest::addColumn<int>("genre");
    QTest::addColumn<int>("format");
    // The enumeration travels as an int, a type that Qt Test's columns know without registration,
    // and the test casts it back.
    QTest::addColumn<int>("procede");
    const std::pair<const char*, int> genres[] = {{"remove list", 1}, {"tracking", 0}};
    const std::pair<const char*, int> formats[] = {{"text", SGBD::CodeTexte}, {"excel", SGBD::CodeExcel}};
    const std::pair<const char*, DossierPlein::Procede> procedes[] = {
        {"full disk", DossierPlein::Procede::Tmpfs},
        {"file-size limit", DossierPlein::Procede::LimiteTaille}};
    // Two kinds, two formats and two ways to fill the folder: eight rows, with names such as
    // "tracking, excel, full disk".
    for (const auto& [nomGenre, genre] : genres)
        for (const auto& [nomFormat, format] : formats)
            for (const auto& [nomProcede, procede] : procedes)
                QTest::addRow("%s, %s, %s", nomGenre, nomFormat, nomProcede)
                    << genre << format << int(procede);
}

// A folder already full and a few rows, which the file's buffer holds until it is closed: the
// failure of that last write is heard, told with the file's name, and the older file is kept.
void tst_TacheExport::dossierDejaPlein()
{
    QFETCH(int, genre);
    QFETCH(int, format);
    QFETCH(int, procede);
    QVERIFY(Preparer(false));
    if (genre == 0) {
        CreerDestinataires();
        RemplirSuivi(true);
    } else {
        RemplirListes();
    }
    const auto p = static_cast<DossierPlein::Procede>(procede);
    DossierPlein plein(p);
    // Asked before Erreur: where the wanted kind of folder cannot be had, the row is skipped with
    // its reason and not counted as a failure.
    if (const QString saut = plein.SansTmpfs(); !saut.isEmpty())
        QSKIP(qPrintable(saut));
    QVERIFY2(plein.Erreur().isEmpty(), qPrintable(plein.Erreur()));
    ParametresExport parametres = Parametres(genre, format);
    parametres.dossier = plein.Chemin() + QLatin1Char('/');
    const QString chemin = TacheExport::LigneCible(parametres.dossier, genre, format);
    const QByteArray avant("exported last week");
    {
        QFile ancien(chemin);
        QVERIFY(ancien.open(QIODevice::WriteOnly));
        QCOMPARE(ancien.write(avant), avant.size());
    }
    // Filled after the older file is written, which would otherwise have no room itself.
    QVERIFY(plein.Remplir());
    SuiviScripte suivi;
    const auto tache = Exporter(parametres, suivi);
    QCOMPARE(suivi.questions, QStringList({chemin}));
    // One error even for the tracking export, which has three tables to write.
    QCOMPARE(suivi.erreurs.size(), 1);
    QVERIFY2(suivi.erreurs.constFirst().startsWith(QStringLiteral("Unable to write file ") + chemin + ": "),
             qPrintable(suivi.erreurs.constFirst()));
    // The workbook's zip writer says why in the system's plain words, not its own code.
    if (format == SGBD::CodeExcel) {
        const QString raison = p == DossierPlein::Procede::Tmpfs
                                   ? QStringLiteral("the disk is full")
                                   : QStringLiteral("the file would be larger than the system allows");
        QVERIFY2(suivi.erreurs.constFirst().endsWith(QStringLiteral(": ") + raison),
                 qPrintable(suivi.erreurs.constFirst()));
    }
    QCOMPARE(suivi.texteFin, TacheExport::TexteEchec);
    QVERIFY(!tache->Complete());
    QFile f(chemin);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), avant);
    QStringList restent = QDir(plein.Chemin()).entryList(QDir::Files | QDir::Hidden);
    // The file that fills the folder belongs to the fixture, so it is taken out before checking
    // that the older file alone remains.
    restent.removeAll(DossierPlein::NomRemplissage());
    QCOMPARE(restent, QStringList({QFileInfo(chemin).fileName()}));
}

void tst_TacheExport::basculeUtf8DisquePlein_data()
{
    QTest::addColumn<int>("procede");
    QTest::newRow("full disk") << int(DossierPlein::Procede::Tmpfs);
    QTest::newRow("file-size limit") << int(DossierPlein::Procede::LimiteTaille);
}

// The last row does not fit Windows-1252: the lines written so far are rewritten as UTF-8, which
// the folder has no room for. The export fails naming the file, and the older file the user agreed
// to replace is kept byte for byte, with no other file left.
void tst_TacheExport::basculeUtf8DisquePlein()
{
    QFETCH(int, procede);
    QVERIFY(Preparer(false));
    // About 2.2 MB in Windows-1252 (the rewrite reads it in several pieces), 3.7 MB in UTF-8 ("é"
    // takes two bytes there): the folder takes the first and not the second.
    const int n = 30000;
    QSqlQuery q(m_base->connexion());
    // A line with a five-digit index takes 76 bytes in Windows-1252, 50 of them for "é"; in UTF-8
    // these take 100, so the line takes 126.
    QVERIFY(
        q.exec(QStringLiteral("INSERT INTO ListeRouge (Indice, Email, IdDossier, [Indice Message]) "
                              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                              "SELECT i, 'u' || i || '%2@x.fr', 0, 1 FROM n")
                   .arg(n - 1)
                   .arg(QString(50, QChar(0xe9)))));
    // The one character outside the code page is in the row with the highest index, so the change
    // of encoding comes when nearly the whole file is written.
    QVERIFY(q.exec(QStringLiteral("INSERT INTO ListeRouge (Indice, Email, IdDossier, [Indice Message]) "
                                  "VALUES (%1, 'zlast\u4e2d@x.fr', 0, 1)")
                       .arg(n)));
    q.finish();
    // 3 MiB, or 3,145,728 bytes, lies between the two sizes worked out above. A change to the
    // number of rows or to their length must keep it there.
    DossierPlein plein(static_cast<DossierPlein::Procede>(procede), 3 * 1024 * 1024);
    if (const QString saut = plein.SansTmpfs(); !saut.isEmpty())
        QSKIP(qPrintable(saut));
    QVERIFY2(plein.Erreur().isEmpty(), qPrintable(plein.Erreur()));
    ParametresExport p = Parametres(1);
    p.dossier = plein.Chemin() + QLatin1Char('/');
    const QString chemin = TacheExport::LigneCible(p.dossier, 1, SGBD::CodeTexte);
    const QByteArray avant("\"exported\";\"last week\";\r\n");
    {
        QFile ancien(chemin);
        QVERIFY(ancien.open(QIODevice::WriteOnly));
        QCOMPARE(ancien.write(avant), avant.size());
    }
    SuiviScripte suivi;
    int derniereLigne = 0;
    // The greatest row is kept, not the last one reported: after a failure progress is reported
    // again from 0, which would erase it.
    suivi.surLigne = [&](int ligne) { derniereLigne = std::max(derniereLigne, ligne); };
    const auto tache = Exporter(p, suivi);
    // Every row before the last was written: the failure is the rewrite's.
    QCOMPARE(derniereLigne, n - 1);
    QCOMPARE(suivi.questions, QStringList({chemin}));
    QCOMPARE(suivi.erreurs.size(), 1);
    QVERIFY2(suivi.erreurs.constFirst().startsWith(QStringLiteral("Unable to write file ") + chemin + ": "),
             qPrintable(suivi.erreurs.constFirst()));
    QCOMPARE(suivi.texteFin, TacheExport::TexteEchec);
    QVERIFY(!tache->Complete());
    QCOMPARE(tache->NbExportees(), 0);
    QFile f(chemin);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), avant);
    QCOMPARE(QDir(plein.Chemin()).entryList(QDir::Files | QDir::Hidden),
             QStringList({QFileInfo(chemin).fileName()}));
}

// Runs under a QCoreApplication: the databases, files and Python process used here need no
// display.
QTEST_GUILESS_MAIN(tst_TacheExport)
#include "tst_TacheExport.moc"
