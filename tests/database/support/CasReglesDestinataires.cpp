/*
 * Checks the rules attached to the recipient, declared column, filter rule and exclusion list
 * datasets by driving those datasets as a user would and reading the result back through the
 * dataset and through SQL. init gives each run its own temporary database with folder 10 and
 * message 1, and opens a station on it. A refused operation goes through m_raisons.Abandonne,
 * which reports that the operation was abandoned and keeps the text and kind of the refusal.
 * m_boites and m_ecrans stand in for message boxes and screens, so a case can also check that
 * nothing was shown. Campaigns are inserted after the rows a case needs, since they make later
 * changes refusable.
 */
#include "support/CasReglesDestinataires.h"

#include "core/BoiteMessageScriptee.h"
#include "core/UtilsAppli.h"
#include "core/VarGlob.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBD.h"
#include "database/TablesMessage.h"
#include "database/VerrousAppli.h"
#include "database/dataset/Abandon.h"
#include "database/regles/ReglesDestinataires.h"
#include "support/BaseSchemaTemporaire.h"
#include "support/PosteReglesDestinataires.h"
#include "support/RaisonsRelevees.h"

#include <QTest>

#include <functional>
#include <map>
#include <memory>

namespace {

// Expected texts are compared whole with QCOMPARE, so the trailing space here counts. Any change
// to the wording in the rules has to be repeated in these constants.
const QString EnvoiEnCours =
    QStringLiteral("Unauthorized operation, message is sending or planned. Suspend the campaign to modify ");
const QString DejaEnvoye =
    QStringLiteral("Function not available, the message was already sent to this email adress");
const QString CampagnesDansListe =
    QStringLiteral("Unauthorized operation, campaigns are still present in the execution list");
const QString DansListeEnvoi =
    QStringLiteral("Function not available because the message is in the sending list");

} // namespace

// QtTest calls this once before the first case. The screens receive the address of m_ecrans, a
// member, so that object must stay in place until cleanupTestCase withdraws it.
void CasReglesDestinataires::initTestCase()
{
    m_boites = BoiteMessageScriptee::installerNouvelle();
    EcransDonnees::installer(&m_ecrans);
}

// QtTest calls this before each test function and again for each data row, so no row, campaign or
// counter value passes from one case to the next.
void CasReglesDestinataires::init()
{
    m_base = std::make_unique<BaseSchemaTemporaire>(genre());
    // QFAIL returns from init and marks it failed, and QtTest then does not run the test function.
    // The lines below can therefore rely on a usable database.
    if (!m_base->Erreur().isEmpty())
        QFAIL(qPrintable(m_base->Erreur()));
    m_base->Executer(
        QStringLiteral("insert into Dossiers ([Indice Dossier], Dossier) values (10, 'Folder')"));
    // The tests depend on these numbers: message 1 gives the table name Destinataires1, and folder
    // 10 is the one expected in IdDossier for the folder remove list.
    m_base->AjouterMessage(1, 10);
    m_poste = std::make_unique<PosteReglesDestinataires>(m_base->sgbd(), QStringLiteral("alice"));
    m_poste->Ouvrir();
    // The recorders are emptied after Ouvrir, so whatever opening the station put in them does not
    // count in the assertions of the case.
    m_boites->effacer();
    m_raisons.effacer();
    // The recorder is reset by assignment, not replaced by another object, because EcransDonnees
    // still holds the address given in initTestCase.
    m_ecrans = EcransEnregistres();
}

// The station is destroyed before the database because it was built on m_base->sgbd(). The reverse
// order would leave it with a reference to a connection that no longer exists.
void CasReglesDestinataires::cleanup()
{
    LibererAutresPostes();
    m_poste.reset();
    m_base.reset();
}

void CasReglesDestinataires::cleanupTestCase()
{
    EcransDonnees::installer(nullptr);
    BoiteMessage::installer(nullptr);
}

// Only the address is filled in; the other fields are left to the rules. The dataset stays on the
// added row, so callers read its number or edit it right after. A refusal by Post goes through to
// the caller.
void CasReglesDestinataires::ajouterDestinataire(const QString& email)
{
    DataSet& d = m_poste->tDestinataires;
    d.Append();
    d.FieldByName(QStringLiteral("Email")).SetValue(email);
    d.Post();
}

// Leaves the dataset on the new declaration, which lets callers go straight to Edit. When the name
// or the size is refused, the row is still pending in Insert, and the caller must Cancel it before
// moving on.
void CasReglesDestinataires::declarer(const QString& nom, int taille)
{
    DataSet& d = m_poste->tDetStructsTables;
    d.Append();
    d.FieldByName(QStringLiteral("Nom Champ")).SetValue(nom);
    d.FieldByName(QStringLiteral("Taille")).SetValue(taille);
    // The type goes in as display text, not as a code, so each declaration made here also uses the
    // text conversion that texteTypeColonne checks.
    d.FieldByName(QStringLiteral("Type")).SetText(QStringLiteral("Chaines"));
    d.Post();
}

// A refused filter rule ends differently from a refused address or column: filtreRefuse expects
// the dataset back in Browse, so callers have no pending row to cancel.
void CasReglesDestinataires::ajouterFiltre(const QString& champ, const QString& operateur,
                                           const QString& valeur)
{
    DataSet& d = m_poste->tFiltresDestinataires;
    d.Append();
    d.FieldByName(QStringLiteral("Champ")).SetValue(champ);
    d.FieldByName(QStringLiteral("Operateur")).SetValue(operateur);
    d.FieldByName(QStringLiteral("Valeur")).SetValue(valeur);
    d.Post();
}

// Turns the dataset name held in a data row into the dataset itself. Any name other than the first
// three gives tHardBounces, so a new data row must spell its name exactly. The excluded domains
// are not reachable here, as their field is Domain and not Email.
DataSet& CasReglesDestinataires::listeAdresses(const QString& nom)
{
    if (nom == QLatin1String("tDestinataires"))
        return m_poste->tDestinataires;
    if (nom == QLatin1String("tListeRouge"))
        return m_poste->tListeRouge;
    if (nom == QLatin1String("tListeRougeDossier"))
        return m_poste->tListeRougeDossier;
    return m_poste->tHardBounces;
}

// ---------------------------------------------------------------------------------------------
// Recipients

void CasReglesDestinataires::destinataireNormalise()
{
    ajouterDestinataire(QStringLiteral("first@example.org"));
    ajouterDestinataire(QStringLiteral("  John.DOE@Example.COM \t"));

    DataSet& d = m_poste->tDestinataires;
    QCOMPARE(d.RecordCount(), 2);
    QCOMPARE(d.FieldByName(QStringLiteral("Email")).AsString(), QStringLiteral("john.doe@example.com"));
    QCOMPARE(lire(QStringLiteral("select Domaine from Destinataires1 where Email = 'john.doe@example.com'"))
                 .toString(),
             QStringLiteral("example.com"));
    // The test typed no message number, so the 1 read here was filled in by the rule when the row
    // was posted.
    QCOMPARE(lire(QStringLiteral("select [Indice Message] from Destinataires1 where Email = "
                                 "'john.doe@example.com'"))
                 .toInt(),
             1);
    // With no import format recorded for the message, the row is marked -1. destinataireDUnImport
    // covers the other branch, where the number of the import is taken.
    QCOMPARE(lire(QStringLiteral("select [Indice Import] from Destinataires1 where Email = "
                                 "'john.doe@example.com'"))
                 .toInt(),
             -1);
    // Numbers come from the recipient counter, one per row.
    const int premier =
        lire(QStringLiteral("select [Indice Auto] from Destinataires1 where Email = 'first@example.org'"))
            .toInt();
    // The dataset is still on the second row. If the first address got number 1, this one has 2,
    // and the counter read next must be 2 as well: it holds the last number given, not the next
    // one to give.
    QCOMPARE(d.FieldByName(QStringLiteral("Indice Auto")).AsInteger(), premier + 1);
    QCOMPARE(lire(QStringLiteral("select [Indice Destinataire] from Compteurs")).toInt(), premier + 1);
    // One notice per posted row is expected, each naming the Destinataires tab, so two additions
    // give two entries.
    QCOMPARE(m_ecrans.appels,
             QStringList({QStringLiteral("Destinataires"), QStringLiteral("Destinataires")}));
    QVERIFY(m_boites->textes().isEmpty());
}

void CasReglesDestinataires::destinataireDUnImport()
{
    // The row is written before tEntFormatsImports is opened, so the dataset finds it when it
    // loads. Its import number, 42, must then appear in the recipient in place of -1.
    m_base->Executer(QStringLiteral("insert into Ent_Formats_Imports ([Indice Message], [Indice Import], "
                                    "[Nom Table]) values (1, 42, 'contacts')"));
    m_poste->tEntFormatsImports.Open();
    ajouterDestinataire(QStringLiteral("imported@example.org"));
    QCOMPARE(m_poste->tDestinataires.FieldByName(QStringLiteral("Indice Import")).AsInteger(), 42);
}

void CasReglesDestinataires::adresseInvalideResteEnEdition_data()
{
    QTest::addColumn<QString>("dataset");
    // The same refusal is expected from all four address datasets, so each name becomes a data row
    // and listeAdresses resolves it.
    for (const char* nom : {"tDestinataires", "tListeRouge", "tListeRougeDossier", "tHardBounces"})
        QTest::newRow(nom) << QString::fromLatin1(nom);
}

void CasReglesDestinataires::adresseInvalideResteEnEdition()
{
    QFETCH(QString, dataset);
    DataSet& d = listeAdresses(dataset);
    d.Append();
    d.FieldByName(QStringLiteral("Email")).SetValue(QStringLiteral("  Not An Address "));
    // The refusal comes out of Post as an abandon. Normalisation has already run by then, which is
    // why the text read back below is trimmed and in lower case although the row was refused.
    QVERIFY(m_raisons.Abandonne([&] { d.Post(); }));
    QCOMPARE(m_raisons.textes(), QStringList{QStringLiteral("Invalid email")});
    QCOMPARE(m_raisons.genres().constFirst(), RaisonAbandon::Genre::Avertissement);
    // The row stays in edit with what was typed, normalised, for the user to correct.
    QCOMPARE(d.CurrentState(), DataSet::State::Insert);
    QCOMPARE(d.FieldByName(QStringLiteral("Email")).AsString(), QStringLiteral("not an address"));
    // The correction is made on the same pending row without another Append, so this also proves
    // that a refused Post can be repeated once the value is valid.
    d.FieldByName(QStringLiteral("Email")).SetValue(QStringLiteral("Fixed@Example.org"));
    d.Post();
    QCOMPARE(d.FieldByName(QStringLiteral("Email")).AsString(), QStringLiteral("fixed@example.org"));
}

// Only statuses -2 and 1 block the recipients of a message; 9 and 10 let them change. This is
// narrower than the rule on columns and filters, where status 9 is refused too, as
// colonneOuFiltreDansListeEnvoi shows.
void CasReglesDestinataires::messageEnCoursEnvoi_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("refuse");
    QTest::newRow("queued") << -2 << true;
    QTest::newRow("running") << 1 << true;
    QTest::newRow("paused") << 9 << false;
    QTest::newRow("finished") << 10 << false;
}

void CasReglesDestinataires::messageEnCoursEnvoi()
{
    QFETCH(int, status);
    QFETCH(bool, refuse);
    // This recipient is added while no campaign exists, because with status -2 or 1 the Append
    // would be refused. It also gives Edit and Delete a row to act on.
    ajouterDestinataire(QStringLiteral("kept@example.org"));
    // A campaign that has not reached any recipient yet.
    m_base->AjouterCampagne(7, 10, 1, status, QStringLiteral("alice"), false, 0);
    m_boites->effacer();
    m_raisons.effacer();
    DataSet& d = m_poste->tDestinataires;
    // In the allowed statuses, adding and opening an edit must both pass without a box. The last
    // number reached is 0, so no recipient counts as already sent to. The checks after this block
    // expect refusals, hence the return.
    if (!refuse) {
        ajouterDestinataire(QStringLiteral("added@example.org"));
        d.Edit();
        d.Cancel();
        QVERIFY(m_boites->textes().isEmpty());
        return;
    }
    // Append and Edit are refused before the dataset changes state, so it remains in Browse and
    // needs no Cancel between attempts.
    QVERIFY(m_raisons.Abandonne([&] { d.Append(); }));
    QCOMPARE(d.CurrentState(), DataSet::State::Browse);
    QVERIFY(m_raisons.Abandonne([&] { d.Edit(); }));
    QCOMPARE(d.CurrentState(), DataSet::State::Browse);
    QVERIFY(m_raisons.Abandonne([&] { d.Delete(); }));
    QCOMPARE(m_raisons.textes(), QStringList({EnvoiEnCours, EnvoiEnCours, EnvoiEnCours}));
    QCOMPARE(m_raisons.genres().constFirst(), RaisonAbandon::Genre::Information);
    // The refused Delete must leave the table untouched, so the one recipient added above is still
    // there.
    QCOMPARE(lire(QStringLiteral("select count(*) from Destinataires1")).toInt(), 1);
}

void CasReglesDestinataires::destinataireDejaAtteint()
{
    ajouterDestinataire(QStringLiteral("reached@example.org"));
    // The number is read while the dataset is on the row just posted, before the second address
    // moves it. It then serves as the last recipient reached by the campaign.
    const int atteint =
        static_cast<int>(m_poste->tDestinataires.FieldByName(QStringLiteral("Indice Auto")).AsInteger());
    ajouterDestinataire(QStringLiteral("waiting@example.org"));
    // A paused campaign that has sent up to the first recipient.
    m_base->AjouterCampagne(7, 10, 1, 9, QStringLiteral("alice"), false, atteint);
    m_boites->effacer();
    m_raisons.effacer();

    DataSet& d = m_poste->tDestinataires;
    // Status 9 does not block the message as a whole, so the refusal here depends on the row. With
    // numbers 1 and 2 and a campaign that reached 1, the first recipient is locked while the
    // second can still be edited.
    QVERIFY(d.Locate(QStringLiteral("Email"), QStringLiteral("reached@example.org")));
    QVERIFY(m_raisons.Abandonne([&] { d.Edit(); }));
    QVERIFY(m_raisons.Abandonne([&] { d.Delete(); }));
    QCOMPARE(m_raisons.textes(), QStringList({DejaEnvoye, DejaEnvoye}));

    m_boites->effacer();
    m_raisons.effacer();
    QVERIFY(d.Locate(QStringLiteral("Email"), QStringLiteral("waiting@example.org")));
    d.Edit();
    d.FieldByName(QStringLiteral("Email")).SetValue(QStringLiteral("Changed@Example.org"));
    d.Post();
    QVERIFY(m_boites->textes().isEmpty());
    QCOMPARE(lire(QStringLiteral("select count(*) from Destinataires1 where Email = 'changed@example.org'"))
                 .toInt(),
             1);
}

void CasReglesDestinataires::suppressionDestinataire_data()
{
    QTest::addColumn<bool>("confirme");
    QTest::addColumn<int>("restants");
    QTest::newRow("yes") << true << 0;
    QTest::newRow("no") << false << 1;
}

// The rule asks the screen, and shows nothing itself.
void CasReglesDestinataires::suppressionDestinataire()
{
    // restants is the row count expected afterwards, and it also selects the branch: 0 when the
    // deletion is confirmed, 1 when it is declined.
    QFETCH(bool, confirme);
    QFETCH(int, restants);
    ajouterDestinataire(QStringLiteral("gone@example.org"));
    m_boites->effacer();
    m_ecrans.appels.clear();
    // The answer is prepared before Delete, since the rule asks for it in the middle of the
    // operation.
    m_ecrans.reponseSuppression = confirme;
    if (restants == 0)
        m_poste->tDestinataires.Delete();
    else
        QVERIFY(m_raisons.Abandonne([&] { m_poste->tDestinataires.Delete(); }));
    QCOMPARE(m_ecrans.questions,
             QStringList{QStringLiteral("Do you confirm suppression of  gone@example.org ?")});
    // A declined deletion stops with an abandon that carries no text: Abandonne returns true
    // above, yet no reason is recorded. The user has just answered, so there is nothing to tell.
    QVERIFY(m_raisons.textes().isEmpty());
    QVERIFY(m_boites->textes().isEmpty());
    QCOMPARE(m_poste->tDestinataires.RecordCount(), restants);
    QCOMPARE(lire(QStringLiteral("select count(*) from Destinataires1")).toInt(), restants);
    // The screen is notified only when a row really went, so a declined deletion leaves no entry.
    QCOMPARE(m_ecrans.appels.size(), restants == 0 ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------
// Declared columns

void CasReglesDestinataires::colonneDeclareeRenommeeRetailleeSupprimee()
{
    DataSet& colonnes = m_poste->tDetStructsTables;
    // The station starts with declarations recorded from the table itself, Email among them, so
    // the counts below are relative to this value and not absolute.
    const int avant = colonnes.RecordCount();

    // Column names are trimmed but keep their case, unlike addresses: "  Ville " is stored as
    // "Ville".
    declarer(QStringLiteral("  Ville "), 40);
    QCOMPARE(colonnes.FieldByName(QStringLiteral("Nom Champ")).AsString(), QStringLiteral("Ville"));
    QCOMPARE(colonnes.FieldByName(QStringLiteral("Indice Structure Table")).AsInteger(),
             m_poste->etat->IndiceStructureTable);
    QCOMPARE(colonnes.FieldByName(QStringLiteral("Obligatoire")).AsBoolean(), false);
    QCOMPARE(m_poste->ColonnesUtilisateur(), QStringList{QStringLiteral("Ville:40")});
    QCOMPARE(m_ecrans.nombreChamps, QStringLiteral("%1 rec.").arg(avant + 1));
    // The recipient dataset must know the new column at once, without the test reopening it; the
    // edit a few lines below writes to that field.
    QVERIFY(m_poste->tDestinataires.FindField(QStringLiteral("Ville")));

    ajouterDestinataire(QStringLiteral("one@example.org"));
    DataSet& d = m_poste->tDestinataires;
    d.Edit();
    d.FieldByName(QStringLiteral("Ville")).SetValue(QStringLiteral("Lyon"));
    d.Post();
    // This rule on Ville is the witness for the next steps: it must survive a change of size and
    // the addition of another column, and disappear when Ville is renamed.
    ajouterFiltre(QStringLiteral("Ville"), QStringLiteral("="), QStringLiteral("Lyon"));

    // Size only, then another column: no filter rule lost, no value copied.
    QVERIFY(colonnes.Locate(QStringLiteral("Nom Champ"), QStringLiteral("Ville")));
    colonnes.Edit();
    colonnes.FieldByName(QStringLiteral("Taille")).SetValue(60);
    colonnes.Post();
    declarer(QStringLiteral("Pays"), 30);
    QCOMPARE(lire(QStringLiteral("select count(*) from Filtres_Destinataires where Champ = 'Ville'")).toInt(),
             1);
    QVERIFY(lire(QStringLiteral("select Pays from Destinataires1")).isNull());
    // Each entry reads as old name, ">", new name. Declaring or resizing a column gives both sides
    // empty, so declaring Ville, resizing it and declaring Pays leave three bare ">".
    QCOMPARE(m_poste->appelsTable,
             QStringList({QStringLiteral(">"), QStringLiteral(">"), QStringLiteral(">")}));

    // Rename: the values follow, the rules on the old name go.
    QVERIFY(colonnes.Locate(QStringLiteral("Nom Champ"), QStringLiteral("Ville")));
    colonnes.Edit();
    colonnes.FieldByName(QStringLiteral("Nom Champ")).SetValue(QStringLiteral("City"));
    colonnes.Post();
    QCOMPARE(m_poste->appelsTable.constLast(), QStringLiteral("Ville>City"));
    QStringList attendues = {QStringLiteral("Pays:30"), QStringLiteral("City:60")};
    QStringList lues = m_poste->ColonnesUtilisateur();
    // Both lists are sorted because a rename may change the position of a column in the table, and
    // the order is not what is checked here.
    lues.sort();
    attendues.sort();
    QCOMPARE(lues, attendues);
    QCOMPARE(lire(QStringLiteral("select City from Destinataires1")).toString(), QStringLiteral("Lyon"));
    QCOMPARE(lire(QStringLiteral("select count(*) from Filtres_Destinataires")).toInt(), 0);
    // The rule must also be gone from the open filter dataset, not just from its table, or the
    // user would still see it.
    QCOMPARE(m_poste->tFiltresDestinataires.RecordCount(), 0);
    QVERIFY(m_boites->textes().isEmpty());

    // Remove: the declaration, the column and its rules go together.
    ajouterFiltre(QStringLiteral("City"), QStringLiteral("Contain"), QStringLiteral("y"));
    // The flag is lowered first, so finding it raised after Delete can only be the effect of that
    // deletion.
    m_ecrans.tableARouvrir = false;
    QVERIFY(colonnes.Locate(QStringLiteral("Nom Champ"), QStringLiteral("City")));
    colonnes.Delete();
    QVERIFY(m_ecrans.tableARouvrir);
    QCOMPARE(m_poste->ColonnesUtilisateur(), QStringList{QStringLiteral("Pays:30")});
    QCOMPARE(lire(QStringLiteral("select count(*) from Filtres_Destinataires")).toInt(), 0);
    // Two columns were declared and one was removed, so the label shows the starting count plus
    // one.
    QCOMPARE(m_ecrans.nombreChamps, QStringLiteral("%1 rec.").arg(avant + 1));
    QVERIFY(m_boites->textes().isEmpty());
}

// Each row pairs a refused name with its exact message. Fixed names are matched without regard to
// case, yet the message quotes the name as typed, after trimming: " Domaine " is reported as
// "Domaine".
void CasReglesDestinataires::colonneRefusee_data()
{
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QString>("texte");
    const QString fixe =
        QStringLiteral("\"%1\" is a column the recipient table always has; choose another name.");
    QTest::newRow("empty") << QString() << QStringLiteral("A column needs a name.");
    QTest::newRow("blanks") << QStringLiteral("   ") << QStringLiteral("A column needs a name.");
    QTest::newRow("email") << QStringLiteral("email") << fixe.arg(QStringLiteral("email"));
    QTest::newRow("indice auto") << QStringLiteral("INDICE AUTO") << fixe.arg(QStringLiteral("INDICE AUTO"));
    QTest::newRow("indice message") << QStringLiteral("Indice Message")
                                    << fixe.arg(QStringLiteral("Indice Message"));
    QTest::newRow("indice import") << QStringLiteral("indice import")
                                   << fixe.arg(QStringLiteral("indice import"));
    QTest::newRow("domaine") << QStringLiteral(" Domaine ") << fixe.arg(QStringLiteral("Domaine"));
    QTest::newRow("computed") << QStringLiteral("inlisterouge") << fixe.arg(QStringLiteral("inlisterouge"));
    // Here the message quotes the existing declaration, "Ville", and not the typed "VILLE". The
    // row relies on colonneRefusee declaring Ville first.
    QTest::newRow("declared") << QStringLiteral("VILLE")
                              << QStringLiteral("A column named \"Ville\" is already declared.");
    // The limit is 50 characters, so 51 is the shortest name refused for its length.
    QTest::newRow("too long") << QString(51, QLatin1Char('x'))
                              << QStringLiteral("A column name may hold at most 50 characters.");
    // In each of these names the forbidden character is at index 1, which lets the row title use
    // nom.at(1); a name added here must keep that position. Control characters appear in the
    // message as their code, so "a\tb" is quoted as a<U+0009>b.
    for (const QString& nom :
         {QStringLiteral("a[b"), QStringLiteral("a]b"), QStringLiteral("a`b"), QStringLiteral("a\"b"),
          QStringLiteral("O'Brien"), QStringLiteral("a\tb"), QStringLiteral("a\nb")})
        QTest::newRow(qPrintable(QStringLiteral("character ") + nom.at(1)))
            << nom
            << QStringLiteral("The column name \"%1\" cannot be used: column names may not contain square "
                              "brackets, quotes, backquotes or control characters.")
                   .arg(QString(nom)
                            .replace(QLatin1Char('\t'), QStringLiteral("<U+0009>"))
                            .replace(QLatin1Char('\n'), QStringLiteral("<U+000A>")));
}

void CasReglesDestinataires::colonneRefusee()
{
    QFETCH(QString, nom);
    QFETCH(QString, texte);
    // Ville must exist for the "declared" row, and it gives the other rows a known state to
    // compare with after the refusal.
    declarer(QStringLiteral("Ville"), 40);
    const QStringList avant = m_poste->ColonnesUtilisateur();
    const int declarees = lire(QStringLiteral("select count(*) from Det_Structs_Tables")).toInt();
    // Declaring Ville changed the table and left an entry. It is cleared so that the isEmpty check
    // below concerns the refused name alone.
    m_poste->appelsTable.clear();

    DataSet& colonnes = m_poste->tDetStructsTables;
    colonnes.Append();
    colonnes.FieldByName(QStringLiteral("Nom Champ")).SetValue(nom);
    colonnes.FieldByName(QStringLiteral("Taille")).SetValue(20);
    QVERIFY(m_raisons.Abandonne([&] { colonnes.Post(); }));
    QCOMPARE(m_raisons.textes(), QStringList{texte});
    QCOMPARE(colonnes.CurrentState(), DataSet::State::Insert);
    // The refused row is still pending with the bad name. It has to be cancelled before the counts
    // are read and before another column is declared.
    colonnes.Cancel();
    QCOMPARE(lire(QStringLiteral("select count(*) from Det_Structs_Tables")).toInt(), declarees);
    QCOMPARE(m_poste->ColonnesUtilisateur(), avant);
    // No table change may even have been attempted: the name is refused before the recipient table
    // is touched.
    QVERIFY(m_poste->appelsTable.isEmpty());

    // Renaming another column to that name is refused the same way.
    m_boites->effacer();
    m_raisons.effacer();
    declarer(QStringLiteral("Pays"), 30);
    QVERIFY(colonnes.Locate(QStringLiteral("Nom Champ"), QStringLiteral("Pays")));
    colonnes.Edit();
    colonnes.FieldByName(QStringLiteral("Nom Champ")).SetValue(nom);
    QVERIFY(m_raisons.Abandonne([&] { colonnes.Post(); }));
    QCOMPARE(m_raisons.textes(), QStringList{texte});
    colonnes.Cancel();
    // The refused rename must not reach the table of declarations, so exactly one row is still
    // named Pays.
    QCOMPARE(
        lire(QStringLiteral("select count(*) from Det_Structs_Tables where [Nom Champ] = 'Pays'")).toInt(),
        1);
}

// Sizes from 1 to 255 are accepted. The rows take both ends of that range and the values just
// outside it, 0 and 256, with an empty text meaning that the size is accepted.
void CasReglesDestinataires::tailleColonne_data()
{
    QTest::addColumn<int>("taille");
    QTest::addColumn<QString>("texte");
    QTest::newRow("0") << 0 << QStringLiteral("Field size must be greater than 0 ");
    QTest::newRow("-5") << -5 << QStringLiteral("Field size must be greater than 0 ");
    QTest::newRow("1") << 1 << QString();
    QTest::newRow("255") << 255 << QString();
    QTest::newRow("256") << 256 << QStringLiteral("Field size must be lower than 256");
}

void CasReglesDestinataires::tailleColonne()
{
    QFETCH(int, taille);
    QFETCH(QString, texte);
    if (texte.isEmpty()) {
        declarer(QStringLiteral("Note"), taille);
        QCOMPARE(m_poste->ColonnesUtilisateur(), QStringList{QStringLiteral("Note:%1").arg(taille)});
        QVERIFY(m_boites->textes().isEmpty());
        return;
    }
    // The whole of declarer is wrapped, since the refusal comes from the Post inside it and leaves
    // the row pending for the checks below.
    QVERIFY(m_raisons.Abandonne([&] { declarer(QStringLiteral("Note"), taille); }));
    QCOMPARE(m_raisons.textes(), QStringList{texte});
    QCOMPARE(m_raisons.genres().constFirst(), RaisonAbandon::Genre::Avertissement);
    // The size refusal keeps the pending row as typed, for the user to correct; nothing is declared.
    DataSet& colonnes = m_poste->tDetStructsTables;
    QCOMPARE(colonnes.CurrentState(), DataSet::State::Insert);
    QCOMPARE(colonnes.FieldByName(QStringLiteral("Nom Champ")).AsString(), QStringLiteral("Note"));
    QCOMPARE(colonnes.FieldByName(QStringLiteral("Taille")).AsInteger(), taille);
    colonnes.Cancel();
    QVERIFY(m_poste->ColonnesUtilisateur().isEmpty());
}

void CasReglesDestinataires::colonneEmailNonModifiable()
{
    DataSet& colonnes = m_poste->tDetStructsTables;
    QVERIFY(colonnes.Locate(QStringLiteral("Nom Champ"), QStringLiteral("Email")));
    // The refusal comes as soon as the edit is opened, not when it is posted, so the dataset stays
    // in Browse and there is nothing to cancel.
    QVERIFY(m_raisons.Abandonne([&] { colonnes.Edit(); }));
    QCOMPARE(m_raisons.textes(), QStringList{QStringLiteral("Modification of Email field isn't possible")});
    QCOMPARE(colonnes.CurrentState(), DataSet::State::Browse);
    // The refusal does not outlive its edit: another column edits normally.
    declarer(QStringLiteral("Ville"), 40);
    colonnes.Edit();
    QCOMPARE(colonnes.CurrentState(), DataSet::State::Edit);
    colonnes.Cancel();
}

void CasReglesDestinataires::colonneOuFiltreDansListeEnvoi_data()
{
    QTest::addColumn<bool>("filtre");
    QTest::newRow("column") << false;
    QTest::newRow("filter rule") << true;
}

void CasReglesDestinataires::colonneOuFiltreDansListeEnvoi()
{
    QFETCH(bool, filtre);
    // The column and the rule are both created before the campaign exists, as adding either one
    // afterwards is refused. They also give Edit and Delete a row to act on.
    declarer(QStringLiteral("Ville"), 40);
    ajouterFiltre(QStringLiteral("Ville"), QStringLiteral("="), QStringLiteral("Paris"));
    // Paused: still in the sending list.
    m_base->AjouterCampagne(7, 10, 1, 9, QStringLiteral("alice"));
    m_boites->effacer();
    m_raisons.effacer();
    DataSet& d = filtre ? m_poste->tFiltresDestinataires : m_poste->tDetStructsTables;
    // In the column case the dataset must be on Ville, because editing Email is refused for a
    // reason of its own and would give another text. The filter dataset holds a single rule, so
    // the short circuit skips Locate there.
    QVERIFY(filtre || d.Locate(QStringLiteral("Nom Champ"), QStringLiteral("Ville")));
    QVERIFY(m_raisons.Abandonne([&] { d.Append(); }));
    QVERIFY(m_raisons.Abandonne([&] { d.Edit(); }));
    QVERIFY(m_raisons.Abandonne([&] { d.Delete(); }));
    QCOMPARE(m_raisons.textes(), QStringList({DansListeEnvoi, DansListeEnvoi, DansListeEnvoi}));
    QCOMPARE(d.CurrentState(), DataSet::State::Browse);
}

// A table change can fail by returning an error or by throwing. Both ways are crossed with
// declaring and resizing, and all four rows expect the same message and the same restored state.
void CasReglesDestinataires::ajoutOuRetailleEchoueRetabli_data()
{
    QTest::addColumn<bool>("ajout");
    QTest::addColumn<bool>("lance");
    QTest::newRow("declare, error reported") << true << false;
    QTest::newRow("declare, error thrown") << true << true;
    QTest::newRow("resize, error reported") << false << false;
    QTest::newRow("resize, error thrown") << false << true;
}

void CasReglesDestinataires::ajoutOuRetailleEchoueRetabli()
{
    QFETCH(bool, ajout);
    QFETCH(bool, lance);
    DataSet& colonnes = m_poste->tDetStructsTables;
    // For a resize the column must be declared while table changes still succeed, so this comes
    // before the simulated failure is set.
    if (!ajout)
        declarer(QStringLiteral("Ville"), 40);
    const int declarees = colonnes.RecordCount();
    m_poste->echecTableSimule = QStringLiteral("disk I/O error");
    m_poste->echecTableLance = lance;
    // The resize case already left an entry when Ville was declared. Without this clearing, three
    // entries would be found below, not two.
    m_poste->appelsTable.clear();
    if (ajout) {
        QVERIFY(m_raisons.Abandonne([&] { declarer(QStringLiteral("Ville"), 40); }));
    } else {
        QVERIFY(colonnes.Locate(QStringLiteral("Nom Champ"), QStringLiteral("Ville")));
        colonnes.Edit();
        colonnes.FieldByName(QStringLiteral("Taille")).SetValue(80);
        QVERIFY(m_raisons.Abandonne([&] { colonnes.Post(); }));
    }
    QCOMPARE(m_raisons.textes(), QStringList{QStringLiteral(
                                     "The recipient table could not be changed: disk I/O error\nThe column "
                                     "declaration was put back as it was.")});
    // The failed change, then the table brought back in line with the restored declaration.
    QCOMPARE(m_poste->appelsTable, QStringList({QStringLiteral(">"), QStringLiteral(">")}));
    // The count goes back to what it was before the attempt: a failed declaration is removed, and
    // a failed resize keeps its row with the old size, 40, although 80 was posted.
    QCOMPARE(colonnes.RecordCount(), declarees);
    QCOMPARE(m_ecrans.nombreChamps, QStringLiteral("%1 rec.").arg(declarees));
    if (ajout) {
        QCOMPARE(lire(QStringLiteral("select count(*) from Det_Structs_Tables where [Nom Champ] = 'Ville'"))
                     .toInt(),
                 0);
        QVERIFY(m_poste->ColonnesUtilisateur().isEmpty());
    } else {
        QCOMPARE(
            lire(QStringLiteral("select Taille from Det_Structs_Tables where [Nom Champ] = 'Ville'")).toInt(),
            40);
    }
    // The edit lock on the recipients must be released on the failure path too, or later changes
    // would find it still held.
    QVERIFY(!m_poste->verrous->DetientEditionDestinataires());
}

void CasReglesDestinataires::texteTypeColonne_data()
{
    QTest::addColumn<QString>("saisi");
    QTest::addColumn<int>("stocke");
    QTest::addColumn<QString>("affiche");
    // The codes are asked of TablesMessage and not written as numbers, so the test follows the
    // mapping the program uses.
    const int texte = TablesMessage::CodeTypeDeclare(TypeDonneeChamp::Chaine);
    const int ouiNon = TablesMessage::CodeTypeDeclare(TypeDonneeChamp::Booleen);
    QTest::newRow("strings") << QStringLiteral("Chaines") << texte << QStringLiteral("Chaines");
    QTest::newRow("yes no") << QStringLiteral("Oui Non") << ouiNon << QStringLiteral("Oui Non");
    // The match is exact, including case: "oui non" is not recognised as "Oui Non" and falls back
    // to the text type.
    QTest::newRow("other text") << QStringLiteral("oui non") << texte << QStringLiteral("Chaines");
}

void CasReglesDestinataires::texteTypeColonne()
{
    QFETCH(QString, saisi);
    QFETCH(int, stocke);
    QFETCH(QString, affiche);
    declarer(QStringLiteral("Ville"), 40);
    DataSet& colonnes = m_poste->tDetStructsTables;
    colonnes.Edit();
    colonnes.FieldByName(QStringLiteral("Type")).SetText(saisi);
    colonnes.Post();
    QCOMPARE(lire(QStringLiteral("select Type from Det_Structs_Tables where [Nom Champ] = 'Ville'")).toInt(),
             stocke);
    QCOMPARE(colonnes.FieldByName(QStringLiteral("Type")).DisplayText(), affiche);
}

void CasReglesDestinataires::texteTypeColonneStocke_data()
{
    // The code is held as SQL text because it is pasted into an update statement, which lets one
    // of the rows store NULL.
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("affiche");
    QTest::newRow("text as recorded")
        << QString::number(TablesMessage::CodeTypeDeclare(TypeDonneeChamp::Chaine))
        << QStringLiteral("Chaines");
    QTest::newRow("older text code") << QStringLiteral("0") << QStringLiteral("Chaines");
    QTest::newRow("yes no") << QString::number(TablesMessage::CodeTypeDeclare(TypeDonneeChamp::Booleen))
                            << QStringLiteral("Oui Non");
    // A type other than text and yes/no displays as an empty string, and so does NULL. Code 0, by
    // contrast, still reads as text.
    QTest::newRow("integer column") << QString::number(
                                           TablesMessage::CodeTypeDeclare(TypeDonneeChamp::Entier))
                                    << QString();
    QTest::newRow("null") << QStringLiteral("NULL") << QString();
}

void CasReglesDestinataires::texteTypeColonneStocke()
{
    QFETCH(QString, code);
    QFETCH(QString, affiche);
    declarer(QStringLiteral("Ville"), 40);
    // The code is written directly in SQL because SetText can only produce the codes it knows. The
    // dataset then has to be refreshed to see it, and placed on Ville again after the reload.
    m_base->Executer(
        QStringLiteral("update Det_Structs_Tables set Type = %1 where [Nom Champ] = 'Ville'").arg(code));
    DataSet& colonnes = m_poste->tDetStructsTables;
    colonnes.Refresh();
    QVERIFY(colonnes.Locate(QStringLiteral("Nom Champ"), QStringLiteral("Ville")));
    QCOMPARE(colonnes.FieldByName(QStringLiteral("Type")).DisplayText(), affiche);
}

void CasReglesDestinataires::texteTypeColonneEnregistree()
{
    // The declaration recorded from the table itself: its Email column is a text column.
    DataSet& colonnes = m_poste->tDetStructsTables;
    QVERIFY(colonnes.Locate(QStringLiteral("Nom Champ"), QStringLiteral("Email")));
    QCOMPARE(colonnes.FieldByName(QStringLiteral("Type")).DisplayText(), QStringLiteral("Chaines"));
}

// ---------------------------------------------------------------------------------------------
// Filter rules

void CasReglesDestinataires::filtreAccepte()
{
    // Another message's rule is not shown.
    m_base->Executer(QStringLiteral("insert into Filtres_Destinataires ([Indice Message], Champ, Operateur, "
                                    "Valeur, Indice) values (2, 'Email', '=', 'x', 99)"));
    // Closing and reopening makes the dataset read the row just inserted by SQL. Finding 0 rows
    // therefore means that it was filtered out by message, not that it was missed.
    DataSet& filtres = m_poste->tFiltresDestinataires;
    filtres.Close();
    filtres.Open();
    QCOMPARE(filtres.RecordCount(), 0);

    // Field name and operator are both given in lower case, "email" and "contain", and are
    // accepted: neither is matched by case.
    ajouterFiltre(QStringLiteral("email"), QStringLiteral("contain"), QStringLiteral("example"));
    QCOMPARE(filtres.RecordCount(), 1);
    QCOMPARE(filtres.FieldByName(QStringLiteral("Indice Message")).AsInteger(), 1);
    // The rule number comes from its own counter, which again holds the last number given.
    QCOMPARE(filtres.FieldByName(QStringLiteral("Indice")).AsInteger(),
             lire(QStringLiteral("select [Indice Filtre Dest] from Compteurs")).toInt());
    QVERIFY(m_ecrans.tableARouvrir);
    QVERIFY(m_boites->textes().isEmpty());

    m_ecrans.tableARouvrir = false;
    filtres.Delete();
    QVERIFY(m_ecrans.tableARouvrir);
    // The count is limited to message 1 because the rule of message 2 is still in the table and
    // must not be touched by the deletion.
    QCOMPARE(
        lire(QStringLiteral("select count(*) from Filtres_Destinataires where [Indice Message] = 1")).toInt(),
        0);
}

void CasReglesDestinataires::filtreRefuse_data()
{
    QTest::addColumn<QString>("champ");
    QTest::addColumn<QString>("operateur");
    QTest::addColumn<QString>("valeur");
    QTest::addColumn<QString>("texte");
    QTest::newRow("unknown field") << QStringLiteral("Nope") << QStringLiteral("=") << QStringLiteral("x")
                                   << QStringLiteral("Unknown field name");
    QTest::newRow("unknown operator") << QStringLiteral("Email") << QStringLiteral("like")
                                      << QStringLiteral("x") << QStringLiteral("Unknow operator");
    // A value made only of blanks counts as empty, hence the two spaces.
    QTest::newRow("empty value") << QStringLiteral("Email") << QStringLiteral("<>") << QStringLiteral("  ")
                                 << QStringLiteral("Empty value");
    QTest::newRow("duplicate") << QStringLiteral("Email") << QStringLiteral("=") << QStringLiteral("a@b.c")
                               << QStringLiteral("Filter already exist");
}

void CasReglesDestinataires::filtreRefuse()
{
    QFETCH(QString, champ);
    QFETCH(QString, operateur);
    QFETCH(QString, valeur);
    QFETCH(QString, texte);
    // This rule is what the "duplicate" row collides with, and it explains the final count of 1 in
    // every row: the refused rule adds nothing.
    ajouterFiltre(QStringLiteral("Email"), QStringLiteral("="), QStringLiteral("a@b.c"));
    m_boites->effacer();
    m_raisons.effacer();
    QVERIFY(m_raisons.Abandonne([&] { ajouterFiltre(champ, operateur, valeur); }));
    QCOMPARE(m_raisons.textes(), QStringList{texte});
    QCOMPARE(m_raisons.genres().constFirst(), RaisonAbandon::Genre::Avertissement);
    // After the refusal the dataset is already in Browse, so the pending rule was dropped and not
    // kept for correction as an address would be.
    QCOMPARE(m_poste->tFiltresDestinataires.CurrentState(), DataSet::State::Browse);
    QCOMPARE(lire(QStringLiteral("select count(*) from Filtres_Destinataires")).toInt(), 1);
}

void CasReglesDestinataires::filtreModifieEnDouble()
{
    ajouterFiltre(QStringLiteral("Email"), QStringLiteral("="), QStringLiteral("a@b.c"));
    ajouterFiltre(QStringLiteral("Email"), QStringLiteral("="), QStringLiteral("d@e.f"));
    m_boites->effacer();
    m_raisons.effacer();
    DataSet& filtres = m_poste->tFiltresDestinataires;
    // Saving a rule unchanged is not a duplicate of itself.
    filtres.Edit();
    // Writing the value already there makes the row go through a real edit and Post. The duplicate
    // check then has to leave out the row being saved, or no rule could be saved unchanged.
    filtres.FieldByName(QStringLiteral("Operateur")).SetValue(QStringLiteral("="));
    filtres.Post();
    QVERIFY(m_boites->textes().isEmpty());
    filtres.Edit();
    filtres.FieldByName(QStringLiteral("Valeur"))
        .SetValue(filtres.FieldByName(QStringLiteral("Valeur")).AsString() == QLatin1String("a@b.c")
                      ? QStringLiteral("d@e.f")
                      : QStringLiteral("a@b.c"));
    QVERIFY(m_raisons.Abandonne([&] { filtres.Post(); }));
    QCOMPARE(m_raisons.textes(), QStringList{QStringLiteral("Filter already exist")});
}

// ---------------------------------------------------------------------------------------------
// Exclusion lists

void CasReglesDestinataires::listesAdressesNormalisees_data()
{
    QTest::addColumn<QString>("dataset");
    QTest::addColumn<QString>("onglet");
    QTest::newRow("remove list") << QStringLiteral("tListeRouge") << QStringLiteral("ListeRouge");
    QTest::newRow("folder remove list")
        << QStringLiteral("tListeRougeDossier") << QStringLiteral("ListeRougeDossier");
    QTest::newRow("hard bounces") << QStringLiteral("tHardBounces") << QStringLiteral("Bounces");
}

void CasReglesDestinataires::listesAdressesNormalisees()
{
    QFETCH(QString, dataset);
    QFETCH(QString, onglet);
    DataSet& d = listeAdresses(dataset);
    // The folder dataset is opened before the row is added, as the folder remove list has to
    // record the current folder, 10.
    m_poste->tDossiers.Open();
    d.Append();
    d.FieldByName(QStringLiteral("Email")).SetValue(QStringLiteral("  Bob.Smith@Example.COM "));
    d.Post();
    QCOMPARE(d.RecordCount(), 1);
    QCOMPARE(d.FieldByName(QStringLiteral("Email")).AsString(), QStringLiteral("bob.smith@example.com"));
    QCOMPARE(m_ecrans.appels, QStringList{onglet});
    QVERIFY(m_boites->textes().isEmpty());
    // Every list marks a row typed in as not imported, in the table too.
    QCOMPARE(d.FieldByName(QStringLiteral("Indice Import")).AsInteger(), -1);
    // Both remove lists are kept in the same table, ListeRouge, and differ by IdDossier. The
    // database is new for each row, so a query without a condition reads the one row just added.
    const QString table = dataset == QLatin1String("tHardBounces") ? QStringLiteral("HardBounces")
                                                                   : QStringLiteral("ListeRouge");
    QCOMPARE(lire(QStringLiteral("select [Indice Import] from ") + table).toInt(), -1);
    // Hard bounces have two dates to check and none of the fields below, IdDossier and Indice, so
    // the case ends here for them.
    if (dataset == QLatin1String("tHardBounces")) {
        QVERIFY(d.FieldByName(QStringLiteral("Date")).AsDateTime().isValid());
        QVERIFY(d.FieldByName(QStringLiteral("UsedDate")).AsDateTime().isValid());
        return;
    }
    // Folder number 0 marks a row of the general remove list, and 10 is the folder created by
    // init.
    QCOMPARE(d.FieldByName(QStringLiteral("IdDossier")).AsInteger(),
             dataset == QLatin1String("tListeRouge") ? 0 : 10);
    QCOMPARE(d.FieldByName(QStringLiteral("Indice")).AsInteger(),
             lire(QStringLiteral("select [Indice Liste Rouge] from Compteurs")).toInt());
    QVERIFY(d.FieldByName(QStringLiteral("Date")).AsDateTime().isValid());
}

void CasReglesDestinataires::domaineExcluNormalise_data()
{
    QTest::addColumn<QString>("saisi");
    QTest::addColumn<QString>("stocke");
    QTest::addColumn<bool>("valide");
    QTest::newRow("address") << QStringLiteral("  john@Mail.Example.COM ")
                             << QStringLiteral("Mail.Example.COM") << true;
    QTest::newRow("domain") << QStringLiteral(" Example.ORG\t") << QStringLiteral("Example.ORG") << true;
    // Refused, the row is left as it was typed: nothing of it changes, the date neither.
    QTest::newRow("two at signs") << QStringLiteral("a@b@example.net") << QStringLiteral("a@b@example.net")
                                  << false;
    QTest::newRow("not a domain") << QStringLiteral(" not a domain ") << QStringLiteral(" not a domain ")
                                  << false;
}

void CasReglesDestinataires::domaineExcluNormalise()
{
    QFETCH(QString, saisi);
    QFETCH(QString, stocke);
    QFETCH(bool, valide);
    DataSet& d = m_poste->tDomainesExclus;
    d.Append();
    d.FieldByName(QStringLiteral("Domain")).SetValue(saisi);
    if (valide)
        d.Post();
    else
        QVERIFY(m_raisons.Abandonne([&] { d.Post(); }));
    // This is checked in both outcomes: the cleaned domain when the row is accepted, the text
    // exactly as typed when it is refused.
    QCOMPARE(d.FieldByName(QStringLiteral("Domain")).AsString(), stocke);
    if (!valide) {
        QCOMPARE(m_raisons.textes(), QStringList{QStringLiteral("Invalid domain name")});
        QCOMPARE(m_raisons.genres().constFirst(), RaisonAbandon::Genre::Avertissement);
        QCOMPARE(d.CurrentState(), DataSet::State::Insert);
        // The date is still null, which shows that the domain is validated before the other fields
        // of the row are filled in.
        QVERIFY(d.FieldByName(QStringLiteral("Date")).Value().isNull());
        return;
    }
    QCOMPARE(lire(QStringLiteral("select Domain from ExcludedDomains")).toString(), stocke);
    QCOMPARE(lire(QStringLiteral("select [Indice Message] from ExcludedDomains")).toInt(), -1);
    QCOMPARE(lire(QStringLiteral("select [Indice Import] from ExcludedDomains")).toInt(), -1);
    QVERIFY(d.FieldByName(QStringLiteral("Date")).AsDateTime().isValid());
    QCOMPARE(m_ecrans.appels, QStringList{QStringLiteral("DomainesExclus")});
}

void CasReglesDestinataires::doublonRefuseParLaCle_data()
{
    QTest::addColumn<QString>("dataset");
    QTest::addColumn<QString>("champ");
    QTest::addColumn<QString>("premier");
    QTest::addColumn<QString>("second");
    QTest::newRow("remove list") << QStringLiteral("tListeRouge") << QStringLiteral("Email")
                                 << QStringLiteral("x@example.org") << QStringLiteral(" X@Example.org");
    QTest::newRow("hard bounces") << QStringLiteral("tHardBounces") << QStringLiteral("Email")
                                  << QStringLiteral("x@example.org") << QStringLiteral("X@EXAMPLE.ORG ");
    QTest::newRow("excluded domains")
        << QStringLiteral("tDomainesExclus") << QStringLiteral("Domain") << QStringLiteral("example.org")
        << QStringLiteral("someone@example.org");
}

void CasReglesDestinataires::doublonRefuseParLaCle()
{
    QFETCH(QString, dataset);
    QFETCH(QString, champ);
    QFETCH(QString, premier);
    QFETCH(QString, second);
    DataSet& d =
        dataset == QLatin1String("tDomainesExclus") ? m_poste->tDomainesExclus : listeAdresses(dataset);
    for (const QString& valeur : {premier, second}) {
        d.Append();
        d.FieldByName(champ).SetValue(valeur);
        // The second Post must fail with the database's own error and not with an abandon: no rule
        // looks for duplicates here, the key of the table does.
        if (valeur == premier)
            d.Post();
        else
            QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, d.Post());
    }
    // The pending row is cancelled; the first one stays.
    QCOMPARE(d.CurrentState(), DataSet::State::Browse);
    QCOMPARE(d.RecordCount(), 1);
}

void CasReglesDestinataires::campagnesDansListe()
{
    // These rows are entered while no campaign exists. Adding a domain is refused later in the
    // case, and every list needs a row for the edits and deletions that follow.
    for (DataSet* d : {&m_poste->tListeRouge, &m_poste->tHardBounces}) {
        d->Append();
        d->FieldByName(QStringLiteral("Email")).SetValue(QStringLiteral("before@example.org"));
        d->Post();
    }
    DataSet& domaines = m_poste->tDomainesExclus;
    domaines.Append();
    domaines.FieldByName(QStringLiteral("Domain")).SetValue(QStringLiteral("before.org"));
    domaines.Post();
    // Any campaign in the sending list, of any message.
    m_base->AjouterCampagne(7, 99, 5, 9, QStringLiteral("bob"));
    m_boites->effacer();
    m_raisons.effacer();

    // Remove list: adding passes, editing is refused.
    DataSet& liste = m_poste->tListeRouge;
    // An address can still join the remove list while campaigns are listed. The row just added is
    // then the current one, and the one whose edit is refused.
    liste.Append();
    liste.FieldByName(QStringLiteral("Email")).SetValue(QStringLiteral("after@example.org"));
    liste.Post();
    QVERIFY(m_raisons.Abandonne([&] { liste.Edit(); }));
    // Excluded domains: both refused.
    QVERIFY(m_raisons.Abandonne([&] { domaines.Append(); }));
    QVERIFY(m_raisons.Abandonne([&] { domaines.Edit(); }));
    QCOMPARE(m_raisons.textes(), QStringList({CampagnesDansListe, CampagnesDansListe, CampagnesDansListe}));
    QCOMPARE(domaines.CurrentState(), DataSet::State::Browse);

    // Hard bounces are never refused on that ground, and deletes of any list pass.
    m_boites->effacer();
    m_raisons.effacer();
    DataSet& bounces = m_poste->tHardBounces;
    bounces.Append();
    bounces.FieldByName(QStringLiteral("Email")).SetValue(QStringLiteral("after@example.org"));
    bounces.Post();
    bounces.Edit();
    bounces.FieldByName(QStringLiteral("Status")).SetValue(3);
    bounces.Post();
    // All four lists must allow deletion while the campaign is still there. Nothing was added to
    // the folder remove list, so the emptiness test keeps Delete from being called without a row.
    for (DataSet* d : {&liste, &domaines, &bounces, &m_poste->tListeRougeDossier}) {
        if (!d->IsEmpty())
            d->Delete();
    }
    QVERIFY(m_boites->textes().isEmpty());
    QCOMPARE(lire(QStringLiteral("select count(*) from ExcludedDomains")).toInt(), 0);
}

void CasReglesDestinataires::texteStatutBounce_data()
{
    QTest::addColumn<QVariant>("status");
    QTest::newRow("null") << QVariant();
    QTest::newRow("0") << QVariant(0);
    QTest::newRow("2") << QVariant(2);
    QTest::newRow("unknown code") << QVariant(12345);
}

void CasReglesDestinataires::texteStatutBounce()
{
    QFETCH(QVariant, status);
    // The status is inserted by SQL, which allows NULL and a code that means nothing. A null
    // QVariant has to be spelled NULL for the statement to be valid.
    m_base->Executer(QStringLiteral("insert into HardBounces (Email, Status) values ('a@example.org', %1)")
                         .arg(status.isNull() ? QStringLiteral("NULL") : status.toString()));
    DataSet& d = m_poste->tHardBounces;
    d.Refresh();
    // Null and 0 both show as empty text. Any other code must show exactly what TraduireCodeStatut
    // returns for it, 12345 included, so the test does not fix the wording itself.
    const QString attendu =
        status.isNull() || status.toInt() == 0 ? QString() : TraduireCodeStatut(status.toInt());
    QCOMPARE(d.FieldByName(QStringLiteral("Status")).DisplayText(), attendu);
    QCOMPARE(d.FieldByName(QStringLiteral("Status")).Text(), attendu);
}

void CasReglesDestinataires::refusSansBoite_data()
{
    QTest::addColumn<QString>("cas");
    QTest::addColumn<RaisonAbandon::Genre>("genre");
    QTest::addColumn<QString>("texte");
    const auto avertissement = RaisonAbandon::Genre::Avertissement;
    const auto information = RaisonAbandon::Genre::Information;
    QTest::newRow("recipient address") << "address" << avertissement << "Invalid email";
    QTest::newRow("excluded domain") << "domain" << avertissement << "Invalid domain name";
    QTest::newRow("column size 0") << "size 0" << avertissement << "Field size must be greater than 0 ";
    QTest::newRow("column size 256") << "size 256" << avertissement << "Field size must be lower than 256";
    QTest::newRow("reserved column name")
        << "reserved" << avertissement
        << "\"Domaine\" is a column the recipient table always has; choose another name.";
    QTest::newRow("Email column") << "Email column" << information
                                  << "Modification of Email field isn't possible";
    QTest::newRow("filter on no column") << "filter" << avertissement << "Unknown field name";
    QTest::newRow("message being sent") << "sending" << information << EnvoiEnCours;
    QTest::newRow("message in the sending list") << "sending list" << information << DansListeEnvoi;
    QTest::newRow("campaigns in the list") << "campaigns" << information << CampagnesDansListe;
    QTest::newRow("table change failed")
        << "table" << RaisonAbandon::Genre::Erreur
        << "The recipient table could not be changed: disk I/O error\nThe column declaration was put back "
           "as it was.";
}

// Each refusal leaves as an Abandon carrying its text and kind; no box may be shown on the way.
void CasReglesDestinataires::refusSansBoite()
{
    QFETCH(QString, cas);
    QFETCH(RaisonAbandon::Genre, genre);
    QFETCH(QString, texte);
    const auto poster = [](DataSet& d, const char* champ, const QVariant& valeur) {
        d.Append();
        d.FieldByName(QString::fromLatin1(champ)).SetValue(valeur);
        d.Post();
    };
    // The operations are only stored here; the one chosen runs later, once the forbidding box is
    // installed. Those that need a campaign insert it themselves, so each starts from the state
    // left by init.
    const std::map<QString, std::function<void()>> operations = {
        {QStringLiteral("address"), [&] { poster(m_poste->tDestinataires, "Email", QStringLiteral("a@")); }},
        {QStringLiteral("domain"),
         [&] { poster(m_poste->tDomainesExclus, "Domain", QStringLiteral("ab.c")); }},
        {QStringLiteral("size 0"), [&] { declarer(QStringLiteral("Ville"), 0); }},
        {QStringLiteral("size 256"), [&] { declarer(QStringLiteral("Ville"), 256); }},
        {QStringLiteral("reserved"), [&] { declarer(QStringLiteral("Domaine"), 20); }},
        {QStringLiteral("Email column"),
         [&] {
             // A failing QVERIFY inside a lambda leaves only the lambda. The operation then ends
             // without an abandon, and the check on abandonne below fails in turn.
             QVERIFY(m_poste->tDetStructsTables.Locate(QStringLiteral("Nom Champ"), QStringLiteral("Email")));
             m_poste->tDetStructsTables.Edit();
         }},
        {QStringLiteral("filter"),
         [&] { ajouterFiltre(QStringLiteral("Nope"), QStringLiteral("="), QStringLiteral("x")); }},
        {QStringLiteral("sending"),
         [&] {
             m_base->AjouterCampagne(7, 10, 1, 1, QStringLiteral("alice"), false, 0);
             m_poste->tDestinataires.Append();
         }},
        {QStringLiteral("sending list"),
         [&] {
             m_base->AjouterCampagne(7, 10, 1, 9, QStringLiteral("alice"));
             m_poste->tDetStructsTables.Append();
         }},
        {QStringLiteral("campaigns"),
         [&] {
             m_base->AjouterCampagne(7, 99, 5, 9, QStringLiteral("bob"));
             m_poste->tDomainesExclus.Append();
         }},
        {QStringLiteral("table"),
         [&] {
             m_poste->echecTableSimule = QStringLiteral("disk I/O error");
             declarer(QStringLiteral("Ville"), 40);
         }},
    };
    // Ownership goes to the installed box, and the raw pointer is kept only to read its calls
    // afterwards.
    auto* boite = new BoiteInterdite;
    BoiteMessage::installer(std::unique_ptr<BoiteMessage>(boite));
    // The result is kept and checked later. A failing QVERIFY at this point would return at once
    // and leave the forbidding box installed for the next cases.
    const bool abandonne = m_raisons.Abandonne(operations.at(cas));
    // The calls are copied before another box is installed, since boite must not be read once it
    // has been replaced. m_boites is then renewed because its former box was replaced in the same
    // way.
    const QStringList boites = boite->appels;
    m_boites = BoiteMessageScriptee::installerNouvelle();
    QVERIFY(abandonne);
    QCOMPARE(boites, QStringList());
    QCOMPARE(m_raisons.textes(), QStringList{texte});
    QCOMPARE(m_raisons.genres(), QList<RaisonAbandon::Genre>{genre});
}

void CasReglesDestinataires::reglesRetireesALaDestruction()
{
    // A handler the rules did not set stays.
    int ouvertures = 0;
    // The handler is set on an event the test can count and captures a local variable by
    // reference, so it has to be removed before the function returns.
    m_poste->tDestinataires.BeforeOpen = [&ouvertures](DataSet&) { ++ouvertures; };
    // Destroying the rules must detach their own handlers while the datasets live on. Handlers
    // left behind would run on an object that no longer exists.
    m_poste->regles.reset();
    // The dataset has to be closed first for Open to be a real opening and fire BeforeOpen,
    // exactly once.
    m_poste->tDestinataires.Close();
    m_poste->tDestinataires.Open();
    QCOMPARE(ouvertures, 1);
    DataSet& d = m_poste->tHardBounces;
    d.Append();
    d.FieldByName(QStringLiteral("Email")).SetValue(QStringLiteral("Kept As Typed"));
    // With the rules gone, "Kept As Typed" is posted without being refused as an address or turned
    // into lower case.
    d.Post();
    QCOMPARE(d.FieldByName(QStringLiteral("Email")).AsString(), QStringLiteral("Kept As Typed"));
    QVERIFY(m_boites->textes().isEmpty());
    m_poste->tDestinataires.BeforeOpen = nullptr;
}

void CasReglesDestinataires::colonneRetailleeEtRenommee()
{
    DataSet& colonnes = m_poste->tDetStructsTables;
    colonnes.Append();
    colonnes.FieldByName(QStringLiteral("Nom Champ")).SetValue(QStringLiteral("Ville"));
    colonnes.FieldByName(QStringLiteral("Taille")).SetValue(40);
    colonnes.Post();
    QCOMPARE(m_poste->ColonnesUtilisateur(), QStringList{QStringLiteral("Ville:40")});
    // The recipient is written in SQL with its own number, giving Ville a value that must survive
    // both the change of size and the rename.
    m_base->Executer(
        QStringLiteral("insert into Destinataires1 ([Indice Auto], [Indice Message], Email, Ville) "
                       "values (1, 1, 'a@example.org', 'Lyon')"));

    colonnes.Edit();
    colonnes.FieldByName(QStringLiteral("Taille")).SetValue(80);
    colonnes.Post();
    // SQLite keeps a column's declared length: the new one comes with the renamed column.
    const bool retaillee = genre() != BaseSchemaTemporaire::Genre::SQLite;
    QCOMPARE(m_poste->ColonnesUtilisateur(),
             QStringList{retaillee ? QStringLiteral("Ville:80") : QStringLiteral("Ville:40")});

    // The size of 80 was recorded in the declaration even where the table kept 40, so after the
    // rename every kind of database must show City:80.
    colonnes.Edit();
    colonnes.FieldByName(QStringLiteral("Nom Champ")).SetValue(QStringLiteral("City"));
    colonnes.Post();
    QCOMPARE(m_poste->ColonnesUtilisateur(), QStringList{QStringLiteral("City:80")});
    QCOMPARE(lire(QStringLiteral("select City from Destinataires1")).toString(), QStringLiteral("Lyon"));
    QVERIFY(m_boites->textes().isEmpty());
    // The changes must leave no edit lock recorded on the message. Messages holds a single row in
    // this database, so no condition is needed.
    QVERIFY(lire(QStringLiteral("select VerrouEditDest from Messages")).toString().isEmpty());
}
