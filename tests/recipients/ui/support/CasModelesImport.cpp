/*
 * Drives the import wizard and its template dialogs through their widgets, then checks the outcome
 * with SQL on a database made for each test. init builds the base, the scripted message box and a
 * small CSV; cleanup drops the base. A case either goes through Ouvrir, Preparer and Sauver in
 * that order, or writes a template's rows directly with InsererModele, then loads it from the
 * list. Modal dialogs are answered by a callback armed before the click that opens them, since
 * that click returns only once the dialog is closed; the expire flag must still be false
 * afterwards.
 */
#include "support/CasModelesImport.h"

#include "core/BoiteMessageScriptee.h"
#include "core/VarGlob.h"
#include "database/SGBD.h"
#include "recipients/ModelesImport.h"
#include "recipients/ui/TfImportTable.h"
#include "recipients/ui/TfModelesImport.h"
#include "recipients/ui/TfSauveModeleImport.h"
#include "shell/BoiteMessageGui.h"
#include "shell/Dbgridutils.h"
#include "shell/support/PiloteDialogue.h"
#include "support/PiloteImport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>

namespace {

// The euro sign is one byte in Windows-1252 (0x80) and three in UTF-8, and a blank follows it: a
// wrong encoding or a cut at the blank on the way to the database and back changes the value,
// which a plain ASCII word would not show.
const QString MotDePasse = QString::fromUtf8("s3cr\u20ac t");

// Searches the whole subtree by object name and class. A missing widget ends the program through
// qFatal instead of giving null, so callers use the result unchecked; a widget renamed in a dialog
// is therefore noticed here at run time, not at compile time.
template <typename T> T* Enfant(QObject& parent, const char* nom)
{
    T* e = parent.findChild<T*>(QLatin1String(nom));
    if (!e)
        qFatal("no %s", nom);
    return e;
}

// click() runs the connected slots before it returns, so the line after a Cliquer sees their
// effect. It does nothing on a disabled button: a Next that stays disabled shows up only in the
// checks that follow.
void Cliquer(QObject& parent, const char* bouton)
{
    Enfant<QPushButton>(parent, bouton)->click();
}

} // namespace

// QtTest calls this before each test function, and again for each data row, so templates saved by
// one case are not seen by the next.
void CasModelesImport::init()
{
    // A skip raised in init also skips the test function that was about to run, so a machine
    // without the server reports skips rather than failures.
    if (Genre() == BaseDeTest::Genre::MariaDB && qEnvironmentVariableIsEmpty("EMAIL_TEST_MYSQL_HOST"))
        QSKIP("No MariaDB test server (scripts/test starts one).");
    m_base = std::make_unique<BaseDeTest>(Genre());
    QVERIFY2(m_base->Erreur().isEmpty(), qPrintable(m_base->Erreur()));
    m_boite = BoiteMessageScriptee::installerNouvelle();
    m_csv = m_base->Chemin(QStringLiteral("contacts.csv"));
    QFile f(m_csv);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("Email;Nom;Age\nA@B.fr;Jean;30\nc@d.com;Paul;9\ne@f.fr;Marc;45\n");
}

void CasModelesImport::cleanup()
{
    // Runs after a failed test too. The wizards received a reference to this base's SGBD, so they
    // have to be gone by now; being locals of the test functions, they are.
    m_base.reset();
}

QVariant CasModelesImport::Lire(const QString& sql)
{
    return m_base->Lire(sql);
}

// The caller owns the wizard. The 7 is the number the tests also write in [Indice Message] and
// find in the table name Destinataires7; mode is what the working description holds in TypeImport,
// for example 5 in lancerDepuisLaListe.
std::unique_ptr<TfImportTable> CasModelesImport::Ouvrir(int mode)
{
    auto assistant = std::make_unique<TfImportTable>(m_base->sgbd(), mode, 7, 3);
    assistant->show();
    return assistant;
}

// Leaves the wizard on its mapping page, ready for Sauver. The order follows the pages: source and
// password before the first Next, the rule between the second and the third, the mappings last.
// The closing check expects one grid row per Affecter call.
void CasModelesImport::Preparer(TfImportTable& assistant, bool avecNom)
{
    Enfant<QComboBox>(assistant, "cbSelectTypeSGBD")->setCurrentText(QStringLiteral("TEXT-CSV"));
    Enfant<QLineEdit>(assistant, "edNomSGBD")->setText(m_csv);
    Enfant<QLineEdit>(assistant, "edMotDePasse")->setText(MotDePasse);
    Cliquer(assistant, "bpSuivantPH1");
    Cliquer(assistant, "bpSuivantPH2");
    AjouterRegleParDialogue(assistant, QStringLiteral("Email"), QStringLiteral("Contain"),
                            QStringLiteral(".fr"));
    Cliquer(assistant, "bpSuivantPH3");
    assistant.Affecter(QStringLiteral("Email"), QStringLiteral("Email"));
    if (avecNom)
        assistant.Affecter(QStringLiteral("Nom"), QStringLiteral("Nom"));
    QCOMPARE(Enfant<QTableWidget>(assistant, "dbgFormatImports")->rowCount(), avecNom ? 2 : 1);
}

// Arms the answer to the save dialog, then clicks the wizard's button. With remplacer the name is
// picked among the existing templates; otherwise it is typed as a new one, even when it is taken,
// which is how the tests bring up the replace question.
void CasModelesImport::Sauver(TfImportTable& assistant, const QString& nom, bool remplacer)
{
    bool expire = false;
    QuandDialogue<TfSauveModeleImport>(
        [&](TfSauveModeleImport& d) {
            if (remplacer) {
                Enfant<QRadioButton>(d, "rbRemplacerModele")->setChecked(true);
                Enfant<QComboBox>(d, "cbModeleExistant")->setCurrentText(nom);
            } else {
                // "New template" has to be the choice the dialog opens with; the button is checked
                // here, not set.
                QVERIFY(Enfant<QRadioButton>(d, "rbNouveauModele")->isChecked());
                Enfant<QLineEdit>(d, "edNouveauModele")->setText(nom);
            }
            Cliquer(d, "bpOk");
        },
        &expire);
    Cliquer(assistant, "bpSauveModele");
    QVERIFY(!expire);
}

// Reaches the mapping page without entering a password, a rule or a mapping. Whatever the mapping
// grid then shows was found in the database by the wizard, which is what cheminLong and
// caracteresDeControle check from one visit to the next.
void CasModelesImport::JusquALaCorrespondance(TfImportTable& assistant)
{
    Enfant<QComboBox>(assistant, "cbSelectTypeSGBD")->setCurrentText(QStringLiteral("TEXT-CSV"));
    Enfant<QLineEdit>(assistant, "edNomSGBD")->setText(m_csv);
    Cliquer(assistant, "bpSuivantPH1");
    Cliquer(assistant, "bpSuivantPH2");
    Cliquer(assistant, "bpSuivantPH3");
}

// For a save that may be refused. If the dialog is still visible after bpOk it is cancelled, as
// otherwise the click on bpSauveModele would not return. After a successful save it is already
// hidden and the cancel is skipped, so the same helper serves both outcomes.
void CasModelesImport::SauverSansRetour(TfImportTable& assistant, const QString& nom)
{
    bool expire = false;
    QuandDialogue<TfSauveModeleImport>(
        [&](TfSauveModeleImport& d) {
            Enfant<QLineEdit>(d, "edNouveauModele")->setText(nom);
            Cliquer(d, "bpOk");
            if (d.isVisible())
                Cliquer(d, "bpCancel");
        },
        &expire);
    Cliquer(assistant, "bpSauveModele");
    QVERIFY(!expire);
}

// Writes a template straight into the three tables, without the save dialog: a header, one Email
// mapping with NULL size and type, and one rule flagged IsModele. The password goes in exactly as
// given, not in its stored form. Returns the [Indice Import] that ties the rows together.
int CasModelesImport::InsererModele(const QString& nom, const QString& chemin, const QString& motDePasse,
                                    const QString& date)
{
    // Shared by all the tests of the process and not reset between them: the first template gets
    // 901, the next 902. cheminLong writes 801 to 803 itself, below this range.
    static int prochain = 900;
    const int t = ++prochain;
    SGBD& s = m_base->sgbd();
    // The number is filled in by its own arg() call; the five texts then go in together, in a
    // single pass, so a percent sign and digit inside a path or a name is not taken for a
    // placeholder.
    m_base->Executer(
        QStringLiteral("insert into Ent_Formats_Imports ([Indice Message],[Indice Import],[Chemin Base "
                       "Donnee],[Nom Table],Modele,TypeImport,[Type De Base],[Mot De Passe],[Nom "
                       "Modele],DateModif) values (7,%1,%2,'contacts.csv',%3,2,'TEXT-CSV',%4,%5,%6)")
            .arg(t)
            .arg(s.FormaterTexteSQL(chemin), s.LiteralVrai(), s.FormaterTexteSQL(motDePasse),
                 s.FormaterTexteSQL(nom), s.FormaterDateHeureSQL(QDateTime::fromString(date, Qt::ISODate))));
    m_base->Executer(
        QStringLiteral("insert into Det_Formats_Imports ([Indice Import],[Nom Champ "
                       "Destinataire],[Nom Champ Import],Taille,Type) values (%1,'Email','Email',"
                       "NULL,NULL)")
            .arg(t));
    m_base->Executer(QStringLiteral("insert into Filtres_Import ([Indice Import],Champ,Operateur,Valeur,"
                                    "TypeChamp,IsModele) values (%1,'Email','Contain','.fr',1,%2)")
                         .arg(t)
                         .arg(s.LiteralVrai()));
    return t;
}

void CasModelesImport::motDePasseBrouille_data()
{
    QTest::addColumn<QString>("clair");
    QTest::newRow("ascii") << QStringLiteral("secret");
    QTest::newRow("windows-1252") << MotDePasse;
    // As long as LongueurMaxMotDePasse allows, this is the row that comes nearest to the 100
    // characters checked in the test.
    QTest::newRow("longest") << QString(ModelesImport::LongueurMaxMotDePasse, QLatin1Char('~'));
}

// The stored form hides the password, fits the column and reads back; a clear value of an older
// version reads as it is.
void CasModelesImport::motDePasseBrouille()
{
    QFETCH(QString, clair);
    const QString stocke = ModelesImport::MotDePasseStocke(clair);
    QVERIFY(!stocke.contains(clair));
    QVERIFY(stocke.size() <= 100);
    QCOMPARE(ModelesImport::MotDePasseLu(stocke), clair);
    // A text that is not in the stored form has to come back unchanged, not be decoded into
    // something else.
    QCOMPARE(ModelesImport::MotDePasseLu(clair), clair);
    // No password stays an empty value, so the column does not suggest that there is one.
    QCOMPARE(ModelesImport::MotDePasseStocke(QString()), QString());
}

// Saved from the wizard with its mapping, rule and password; a new wizard (whose show drops the
// working rules) loads it, reaches the mapping page with everything back, and imports.
void CasModelesImport::sauverRechargerRejouer()
{
    SGBD& s = m_base->sgbd();
    {
        // This wizard is destroyed at the end of the block: what the second one shows can only
        // come from the database.
        auto assistant = Ouvrir(2);
        Preparer(*assistant);
        Sauver(*assistant, QStringLiteral("Contacts"), false);
    }
    const int t = ModelesImport::Chercher(s, QStringLiteral("Contacts"));
    QVERIFY(t >= 0);
    // The column is read raw, because going through ModelesImport would not show whether the
    // password is readable in the table.
    const QString stocke =
        Lire(QStringLiteral("select [Mot De Passe] from Ent_Formats_Imports where [Indice Import] = %1")
                 .arg(t))
            .toString();
    QVERIFY(!stocke.contains(QStringLiteral("s3cr")));
    QCOMPARE(ModelesImport::MotDePasseLu(stocke), MotDePasse);
    // The two rows are the Email and Nom mappings made by Preparer.
    QCOMPARE(
        Lire(QStringLiteral("select count(*) from Det_Formats_Imports where [Indice Import] = %1").arg(t))
            .toInt(),
        2);
    // The flag is left as a parameter: with LiteralVrai the query counts a template's rules, with
    // LiteralFaux those of a working description.
    const QString regles =
        QStringLiteral("select count(*) from Filtres_Import where [Indice Import] = %1 and "
                       "IsModele = %2");
    QCOMPARE(Lire(regles.arg(t).arg(s.LiteralVrai())).toInt(), 1);

    auto assistant = Ouvrir(2);
    // Counted again after Ouvrir: dropping the working rules must leave the template's rule in
    // place.
    QCOMPARE(Lire(regles.arg(t).arg(s.LiteralVrai())).toInt(), 1);
    bool expire = false;
    QuandDialogue<TfModelesImport>(
        [&](TfModelesImport& d) {
            auto* liste = Enfant<QTableWidget>(d, "dbgListeImport");
            QCOMPARE(liste->rowCount(), 1);
            QCOMPARE(liste->item(0, 0)->text(), QStringLiteral("Contacts"));
            QCOMPARE(liste->item(0, 1)->text(), QStringLiteral("TEXT-CSV"));
            Cliquer(d, "bpChargeImport");
        },
        &expire);
    Cliquer(*assistant, "bpChargerModele");
    QVERIFY(!expire);
    // Tabs count from 0, so 3 is the fourth page, reached here without a click on any Next.
    QCOMPARE(Enfant<QTabWidget>(*assistant, "tabOnglet")->currentIndex(), 3);
    QCOMPARE(Enfant<QComboBox>(*assistant, "cbListeTables")->currentText(), QStringLiteral("contacts.csv"));
    QCOMPARE(Enfant<QLineEdit>(*assistant, "edMotDePasse")->text(), MotDePasse);
    QCOMPARE(Enfant<QTableWidget>(*assistant, "dbgFormatImports")->rowCount(), 2);
    QCOMPARE(Enfant<QTableWidget>(*assistant, "dbgFiltrageImport")->rowCount(), 1);
    const int w = assistant->IndiceFormatImport();
    // The loaded description is a copy with its own number. Were w equal to t, further work in the
    // wizard would change the template itself.
    QVERIFY(w >= 0 && w != t);
    QCOMPARE(Lire(regles.arg(w).arg(s.LiteralFaux())).toInt(), 1);

    QString compte;
    // Armed before the launch, since the box that ends the import opens inside that click.
    ConfirmerFinImport(&compte, &expire);
    Cliquer(*assistant, "bpLancerImportPH4");
    QVERIFY(!expire);
    // Both numbers are padded to six characters. They are 2 and 2, not 2 and 3: the row refused by
    // the rule is not part of the total either.
    QCOMPARE(compte, QStringLiteral("     2 /      2|"));
    QCOMPARE(Lire(QStringLiteral("select count(*) from Destinataires7")).toInt(), 2);
    // Checks that a name arrives beside its own address: Marc is the third CSV row, after the one
    // the rule leaves out.
    QCOMPARE(Lire(QStringLiteral("select Nom from Destinataires7 where Email = 'e@f.fr'")).toString(),
             QStringLiteral("Marc"));
}

// Launch from the list, in another mode than the template's: the working description of that
// mode is filled, the import runs, and the list stays open.
void CasModelesImport::lancerDepuisLaListe()
{
    {
        auto assistant = Ouvrir(2);
        Preparer(*assistant, false);
        Sauver(*assistant, QStringLiteral("Contacts"), false);
    }
    // Mode 5 against a template saved in mode 2: the rows must land in HardBounces, and the
    // working description must carry TypeImport 5.
    auto assistant = Ouvrir(5);
    bool expire = false;
    bool ouverte = false;
    QuandDialogue<TfModelesImport>(
        [&](TfModelesImport& d) {
            // Armed from inside the list's callback, because the end-of-import box opens while the
            // list itself is still open.
            ConfirmerFinImport(nullptr, &expire);
            Cliquer(d, "bpLancerImport");
            // Noted before reject(), which hides the list. The reject is needed because the list
            // stays open after the import, and the click on bpChargerModele waits for it to close.
            ouverte = d.isVisible();
            d.reject();
        },
        &expire, 60000);
    Cliquer(*assistant, "bpChargerModele");
    QVERIFY(!expire);
    QVERIFY(ouverte);
    QCOMPARE(assistant->NbImports(), 1);
    QCOMPARE(Lire(QStringLiteral("select count(*) from HardBounces")).toInt(), 2);
    // Modele = false leaves out the template's own header, so the one row counted is the
    // description written for mode 5.
    QCOMPARE(Lire(QStringLiteral("select count(*) from Ent_Formats_Imports where TypeImport = 5 and "
                                 "Modele = %1 and [Nom Table] = 'contacts.csv'")
                      .arg(m_base->sgbd().LiteralFaux()))
                 .toInt(),
             1);
}

// Replacing keeps one template, under a new number, without the old one's rows.
void CasModelesImport::remplacerDeuxFois()
{
    auto assistant = Ouvrir(2);
    Preparer(*assistant);
    Sauver(*assistant, QStringLiteral("Contacts"), false);
    // The number is read between the two saves; afterwards it is the only way to look for rows
    // left behind by the first template.
    const int premier = ModelesImport::Chercher(m_base->sgbd(), QStringLiteral("Contacts"));
    Sauver(*assistant, QStringLiteral("Contacts"), true);
    const int second = ModelesImport::Chercher(m_base->sgbd(), QStringLiteral("Contacts"));
    QVERIFY(second > premier);
    QCOMPARE(Lire(QStringLiteral("select count(*) from Ent_Formats_Imports where [Nom Modele] = 'Contacts'"))
                 .toInt(),
             1);
    // The mapping and rule tables are linked to the header only by this number, so rows left under
    // the old one would belong to no template.
    QCOMPARE(Lire(QStringLiteral("select count(*) from Det_Formats_Imports where [Indice Import] = %1")
                      .arg(premier))
                 .toInt(),
             0);
    QCOMPARE(
        Lire(QStringLiteral("select count(*) from Filtres_Import where [Indice Import] = %1").arg(premier))
            .toInt(),
        0);
    // Choosing "replace" in the dialog is already the answer: no question may follow, unlike a
    // taken name typed as new.
    QVERIFY(m_boite->textes().isEmpty());
}

// An empty name saves nothing; a taken name asked as new and answered No saves nothing either.
void CasModelesImport::nomVideOuDejaPris()
{
    auto assistant = Ouvrir(2);
    Preparer(*assistant);
    Sauver(*assistant, QString(), false);
    // The whole list is compared, so a second message or a different one fails as well.
    QCOMPARE(m_boite->textes(), QStringList{QStringLiteral("Template name is empty")});
    QCOMPARE(Lire(QStringLiteral("select count(*) from Ent_Formats_Imports where Modele = %1")
                      .arg(m_base->sgbd().LiteralVrai()))
                 .toInt(),
             0);
    Sauver(*assistant, QStringLiteral("Contacts"), false);
    const int t = ModelesImport::Chercher(m_base->sgbd(), QStringLiteral("Contacts"));
    m_boite->effacer();
    // The answer has to be given in advance, as the question is asked within Sauver. The messages
    // are erased just before, so the list compared afterwards holds this question alone.
    m_boite->repondre(BoiteMessage::Non);
    Sauver(*assistant, QStringLiteral("Contacts"), false);
    QCOMPARE(m_boite->textes(),
             QStringList{QStringLiteral("This template already exists.Do you want to replace it?")});
    // The same number proves that nothing was rewritten: a replacement gives the template a new
    // one, as remplacerDeuxFois checks.
    QCOMPARE(ModelesImport::Chercher(m_base->sgbd(), QStringLiteral("Contacts")), t);
}

// A template as an older version left it: clear password, mapping without size or type. The
// load keeps NULL for both and writes its rules as working rules.
void CasModelesImport::nulsEtAncienMotDePasse()
{
    SGBD& s = m_base->sgbd();
    InsererModele(QStringLiteral("Ancien"), m_csv, QStringLiteral("ancien"),
                  QStringLiteral("2026-01-01T10:00:00"));
    // Opened in mode 1 although InsererModele writes 2 in TypeImport: loading must not depend on
    // the two being equal.
    auto assistant = Ouvrir(1);
    bool expire = false;
    // No row is selected first: with a single template in the list, the button has to act on that
    // one.
    QuandDialogue<TfModelesImport>([&](TfModelesImport& d) { Cliquer(d, "bpChargeImport"); }, &expire);
    Cliquer(*assistant, "bpChargerModele");
    QVERIFY(!expire);
    QCOMPARE(Enfant<QLineEdit>(*assistant, "edMotDePasse")->text(), QStringLiteral("ancien"));
    const int w = assistant->IndiceFormatImport();
    QVERIFY(w >= 0);
    QCOMPARE(Lire(QStringLiteral("select count(*) from Det_Formats_Imports where [Indice Import] = %1 and "
                                 "Taille is null and Type is null")
                      .arg(w))
                 .toInt(),
             1);
    // The template's rule has IsModele true, so this counts only the copy made by the load, with
    // its TypeChamp kept.
    QCOMPARE(Lire(QStringLiteral("select count(*) from Filtres_Import where [Indice Import] = %1 and "
                                 "IsModele = %2 and TypeChamp = 1")
                      .arg(w)
                      .arg(s.LiteralFaux()))
                 .toInt(),
             1);
    auto* apercu = Enfant<QTableView>(*assistant, "dbgTableImportee");
    // The preview may fill after the click has returned, so this runs the event loop until the
    // label is right, and only then is the model counted. Two rows and not three: the loaded rule
    // applies to the preview too.
    QTRY_COMPARE(Enfant<QLabel>(*assistant, "affNbLignesApercu")->text(), QStringLiteral("2 rows"));
    QCOMPARE(apercu->model()->rowCount(), 2);
}

// A source that cannot be reached: the load answers false and page 1 shows the template's settings.
void CasModelesImport::sourceInjoignable()
{
    // Nothing here creates the "absent" folder, so the source cannot be opened.
    const QString absent = m_base->Chemin(QStringLiteral("absent/contacts.csv"));
    InsererModele(QStringLiteral("Perdu"), absent, QString(), QStringLiteral("2026-01-01T10:00:00"));
    auto assistant = Ouvrir(2);
    // The list is built directly rather than through bpChargerModele: no modal loop runs, and the
    // result of ChargerModele can be read.
    TfModelesImport liste(m_base->sgbd(), *assistant, assistant.get());
    m_boite->effacer();
    QVERIFY(!liste.ChargerModele());
    QCOMPARE(m_boite->textes().size(), 1);
    const QString avertissement = m_boite->textes().constFirst();
    // Only the start of the text and the path are compared; the detail between them is left free.
    QVERIFY2(avertissement.startsWith(QStringLiteral("Database connection failed.\n\n")),
             qPrintable(avertissement));
    QVERIFY(avertissement.contains(QStringLiteral("absent")));
    QCOMPARE(Enfant<QTabWidget>(*assistant, "tabOnglet")->currentIndex(), 0);
    QCOMPARE(Enfant<QLineEdit>(*assistant, "edNomSGBD")->text(), absent);
    QCOMPARE(Enfant<QComboBox>(*assistant, "cbSelectTypeSGBD")->currentText(), QStringLiteral("TEXT-CSV"));
}

// Title clicks sort (dates newest first); a name edit is checked as the data rules check it;
// deleting removes the three kinds of rows.
void CasModelesImport::trierRenommerSupprimer()
{
    // Inserted as Beta, Alpha, Gamma so that the alphabetical list cannot be mere insertion order.
    // The dates rise with the names, so newest first has to give the exact reverse.
    InsererModele(QStringLiteral("Beta"), m_csv, QString(), QStringLiteral("2026-01-02T10:00:00"));
    const int alpha =
        InsererModele(QStringLiteral("Alpha"), m_csv, QString(), QStringLiteral("2026-01-01T10:00:00"));
    InsererModele(QStringLiteral("Gamma"), m_csv, QString(), QStringLiteral("2026-01-03T10:00:00"));
    auto assistant = Ouvrir(2);
    TfModelesImport liste(m_base->sgbd(), *assistant, assistant.get());
    auto* grille = Enfant<QTableWidget>(liste, "dbgListeImport");
    // Reads the first column anew at each call, as sorting and renaming move the rows.
    auto noms = [grille] {
        QStringList n;
        for (int i = 0; i < grille->rowCount(); ++i)
            n << grille->item(i, 0)->text();
        return n;
    };
    QCOMPARE(noms(), (QStringList{"Alpha", "Beta", "Gamma"}));
    // Each title shows whole.
    liste.show();
    // The columns are measured once the window is exposed, when the layout has been done.
    QVERIFY(QTest::qWaitForWindowExposed(&liste));
    const QFontMetrics mesure(grille->horizontalHeader()->font());
    for (int c = 0; c < grille->columnCount(); ++c)
        QVERIFY2(grille->columnWidth(c) > mesure.horizontalAdvance(grille->horizontalHeaderItem(c)->text()),
                 qPrintable(grille->horizontalHeaderItem(c)->text()));
    // Column 2 holds the dates and column 0 the names. The second click goes back to name order,
    // which the edits below rely on to find Alpha in row 0.
    liste.dbgListeImportTitleClick(2);
    QCOMPARE(noms(), (QStringList{"Gamma", "Beta", "Alpha"}));
    liste.dbgListeImportTitleClick(0);
    QCOMPARE(liste.IndiceCourant(), alpha);

    // Setting the item's text stands for an edit in the cell. An empty name and then a taken one
    // are each refused with a message, and the old name returns, so the list is unchanged after
    // both.
    grille->item(0, 0)->setText(QString());
    grille->item(0, 0)->setText(QStringLiteral("Beta"));
    QCOMPARE(m_boite->textes(), (QStringList{"Field empty", "This model name is already in use"}));
    QCOMPARE(noms(), (QStringList{"Alpha", "Beta", "Gamma"}));
    grille->item(0, 0)->setText(QStringLiteral("Delta"));
    QCOMPARE(noms(), (QStringList{"Beta", "Delta", "Gamma"}));
    // Renamed to Delta, the row moved from 0 to 1. The current template must follow it, since the
    // deletion below acts on the current one.
    QCOMPARE(liste.IndiceCourant(), alpha);

    m_boite->effacer();
    m_boite->repondre(BoiteMessage::Oui);
    liste.BpEffacerClick();
    QCOMPARE(m_boite->textes(), QStringList{QStringLiteral("Do you really want to delete this template")});
    QCOMPARE(noms(), (QStringList{"Beta", "Gamma"}));
    // A header, a mapping and a rule were inserted under this number, so a zero in each table
    // means that all three were removed.
    for (const char* table : {"Ent_Formats_Imports", "Det_Formats_Imports", "Filtres_Import"})
        QCOMPARE(Lire(QStringLiteral("select count(*) from %1 where [Indice Import] = %2")
                          .arg(QLatin1String(table))
                          .arg(alpha))
                     .toInt(),
                 0);
}

void CasModelesImport::entreeGardeLeModele_data()
{
    QTest::addColumn<bool>("suppression");
    QTest::addColumn<QString>("question");
    QTest::newRow("delete the template") << true << "Do you really want to delete this template";
    QTest::newRow("new template under a taken name")
        << false << "This template already exists.Do you want to replace it?";
}

// Enter on the question must answer No and leave the template as it was. The graphical message box
// is used here, because the button that has the default is part of what is checked.
void CasModelesImport::entreeGardeLeModele()
{
    QFETCH(bool, suppression);
    QFETCH(QString, question);
    auto assistant = Ouvrir(2);
    Preparer(*assistant);
    Sauver(*assistant, QStringLiteral("Contacts"), false);
    const int modele = ModelesImport::Chercher(m_base->sgbd(), QStringLiteral("Contacts"));
    QVERIFY(modele >= 0);
    // Row counts of the template in its three tables, taken before and after so that the two lists
    // can be compared.
    const auto lignes = [this, modele] {
        QList<int> n;
        for (const char* table : {"Ent_Formats_Imports", "Det_Formats_Imports", "Filtres_Import"})
            n << Lire(QStringLiteral("select count(*) from %1 where [Indice Import] = %2")
                          .arg(QLatin1String(table))
                          .arg(modele))
                     .toInt();
        return n;
    };
    const QList<int> avant = lignes();
    // Makes sure the header is there to begin with; three zeros before and after would also
    // compare equal.
    QCOMPARE(avant.value(0), 1);
    // The scripted box is no longer the installed one, so the pointer to it is cleared and must
    // not be used further down in this test.
    BoiteMessage::installer(std::make_unique<BoiteMessageGui>());
    m_boite = nullptr;
    // Takes the graphical box out again even when a failed check returns early.
    const auto silence = qScopeGuard([] { BoiteMessage::installer(nullptr); });
    QuestionVue vue;
    if (suppression) {
        TfModelesImport liste(m_base->sgbd(), *assistant, assistant.get());
        liste.show();
        // No window manager activates it.
        liste.activateWindow();
        // Key presses go to the active window, so the test waits for the activation before it
        // clicks and the question opens.
        QVERIFY(QTest::qWaitForWindowActive(&liste));
        auto* grille = Enfant<QTableWidget>(liste, "dbgListeImport");
        QCOMPARE(grille->rowCount(), 1);
        // visualItemRect gives viewport coordinates, so the click is sent to the viewport and not
        // to the table.
        QTest::mouseClick(grille->viewport(), Qt::LeftButton, {},
                          grille->visualItemRect(grille->item(0, 0)).center());
        auto* effacer = Enfant<QPushButton>(liste, "BpEffacer");
        // Armed first: the question opens within the click on the button, and only the armed code
        // can answer it there.
        EntreeSurQuestion(&vue);
        QTest::mouseClick(effacer, Qt::LeftButton, {}, effacer->rect().center());
        QCOMPARE(grille->rowCount(), 1);
    } else {
        EntreeSurQuestion(&vue);
        // The name is already taken, so accepting the save dialog raises the question on top of
        // it.
        Sauver(*assistant, QStringLiteral("Contacts"), false);
    }
    QVERIFY(!vue.expire);
    QCOMPARE(vue.texte, question);
    QCOMPARE(vue.defaut, QStringLiteral("No"));
    QCOMPARE(ModelesImport::Chercher(m_base->sgbd(), QStringLiteral("Contacts")), modele);
    QCOMPARE(lignes(), avant);
}

// A source path longer than the column's 255 characters: each visit of the wizard finds the
// description it made (the mapping comes back, no row is added), the copies an older version piled
// up under the first 255 characters become one, and a template, which could not open the source
// again, is refused with a message.
void CasModelesImport::cheminLong()
{
    SGBD& s = m_base->sgbd();
    QString dossier = m_base->Chemin(QStringLiteral("sources"));
    // Each turn adds 33 characters until the path has at least 300, past the 255 of the column.
    // The length comes from nested folders because a single file name is itself limited, to 255
    // bytes on the usual Linux file systems.
    while (dossier.size() < 300)
        dossier += QStringLiteral("/a-folder-with-a-rather-long-name");
    QVERIFY(QDir().mkpath(dossier));
    const QString court = m_csv;
    // JusquALaCorrespondance types m_csv in the wizard, so replacing the member is enough to send
    // each visit to the long path.
    m_csv = dossier + QStringLiteral("/contacts.csv");
    QVERIFY(QFile::copy(court, m_csv));
    const QString travail =
        QStringLiteral("select count(*) from Ent_Formats_Imports where Modele = %1").arg(s.LiteralFaux());
    // An older version's rows: the path cut at 255, one per visit, the last with the mapping.
    for (int t = 801; t <= 803; ++t)
        m_base->Executer(QStringLiteral("insert into Ent_Formats_Imports ([Indice Message],[Indice Import],"
                                        "[Chemin Base Donnee],[Nom Table],Modele,TypeImport) values "
                                        "(7,%1,%2,'contacts.csv',%3,2)")
                             .arg(t)
                             .arg(s.FormaterTexteSQL(m_csv.left(255)), s.LiteralFaux()));
    m_base->Executer(QStringLiteral("insert into Det_Formats_Imports ([Indice Import],[Nom Champ "
                                    "Destinataire],[Nom Champ Import],Taille,Type) values (803,'Email',"
                                    "'Email',50,1)"));
    // A mapping on a copy that has to disappear. It must go with 801 and not be merged into 803,
    // which is why the first visit sees a single row.
    m_base->Executer(QStringLiteral("insert into Det_Formats_Imports ([Indice Import],[Nom Champ "
                                    "Destinataire],[Nom Champ Import],Taille,Type) values (801,'Nom',"
                                    "'Nom',50,1)"));
    for (int visite = 0; visite < 3; ++visite) {
        auto assistant = Ouvrir(2);
        JusquALaCorrespondance(*assistant);
        auto* correspondances = Enfant<QTableWidget>(*assistant, "dbgFormatImports");
        if (visite == 0) {
            // The older version's last copy, taken over; the others are gone with their mapping.
            QCOMPARE(assistant->IndiceFormatImport(), 803);
            QCOMPARE(correspondances->rowCount(), 1);
            QCOMPARE(
                Lire(QStringLiteral("select count(*) from Det_Formats_Imports where [Indice Import] = 801"))
                    .toInt(),
                0);
            // Made on the first visit and looked for on the next two: the grid goes from one row
            // to two only if the wizard came back to description 803.
            assistant->Affecter(QStringLiteral("Nom"), QStringLiteral("Nom"));
        } else {
            QCOMPARE(assistant->IndiceFormatImport(), 803);
            QCOMPARE(correspondances->rowCount(), 2);
        }
        // Three rows before the first visit, one after it, and still one after the second and the
        // third.
        QCOMPARE(Lire(travail).toInt(), 1);
        const QString stocke =
            Lire(QStringLiteral(
                     "select [Chemin Base Donnee] from Ent_Formats_Imports where [Indice Import] = 803"))
                .toString();
        // The stored value fits the column and starts like the path, but it is not simply the path
        // cut at 255, as the last checks of this test show.
        QVERIFY(stocke.size() <= ModelesImport::LongueurChemin);
        QVERIFY(stocke.startsWith(m_csv.left(200)));
        if (visite == 2) {
            SauverSansRetour(*assistant, QStringLiteral("Long"));
            QCOMPARE(m_boite->textes(), QStringList{QStringLiteral("The source path is longer than 255 "
                                                                   "characters: an import template cannot "
                                                                   "keep it.")});
            QCOMPARE(ModelesImport::Chercher(s, QStringLiteral("Long")), -1);
        }
    }
    // Another long path that begins alike has a description of its own.
    const QString autre = m_csv.left(m_csv.size() - 4) + QStringLiteral("2.csv");
    QVERIFY(ModelesImport::Cle(autre, 255) != ModelesImport::Cle(m_csv, 255));
    // -1 means not found: this path was never opened in the wizard and must not be given the
    // description of the other.
    QCOMPARE(ModelesImport::TrouverTravail(s, autre, QStringLiteral("contacts2.csv"), 7, 2), -1);
}

// A file whose path holds control characters (the database would store them as blanks): each
// visit of the wizard finds the description it made, and a template, which would name another
// file, is refused with a message.
void CasModelesImport::caracteresDeControle()
{
    SGBD& s = m_base->sgbd();
    const QString dossier = m_base->Chemin(QStringLiteral("contac\x0e"));
    QVERIFY(QDir().mkpath(dossier));
    const QString court = m_csv;
    // The last \x08 ends at the V because V is not a hexadecimal digit; a digit or a letter from a
    // to f there would be read as part of the escape. Linux accepts these characters in file
    // names.
    m_csv = dossier + QStringLiteral("/\x08\x08\x08\x01\x08\x08Vts.csv");
    QVERIFY(QFile::copy(court, m_csv));
    const QString travail =
        QStringLiteral("select count(*) from Ent_Formats_Imports where Modele = %1").arg(s.LiteralFaux());
    int premier = -1;
    for (int visite = 0; visite < 2; ++visite) {
        auto assistant = Ouvrir(2);
        JusquALaCorrespondance(*assistant);
        auto* correspondances = Enfant<QTableWidget>(*assistant, "dbgFormatImports");
        if (visite == 0) {
            // Kept for the second visit, which has to find this same number instead of creating
            // another description.
            premier = assistant->IndiceFormatImport();
            QVERIFY(premier >= 0);
            QCOMPARE(correspondances->rowCount(), 0);
            // The mapping has to outlive this wizard: the second visit expects it in the grid,
            // although the template save that follows is refused.
            assistant->Affecter(QStringLiteral("Email"), QStringLiteral("Email"));
            SauverSansRetour(*assistant, QStringLiteral("Control"));
            QCOMPARE(m_boite->textes(), QStringList{QStringLiteral("The source path holds characters an "
                                                                   "import template cannot keep.")});
            QCOMPARE(ModelesImport::Chercher(s, QStringLiteral("Control")), -1);
        } else {
            QCOMPARE(assistant->IndiceFormatImport(), premier);
            QCOMPARE(correspondances->rowCount(), 1);
        }
        QCOMPARE(Lire(travail).toInt(), 1);
    }
}

// A column widened by dragging its border is as wide the next time the list shows; its layout is
// the user's own file.
void CasModelesImport::colonnesGardees()
{
    InsererModele(QStringLiteral("Alpha"), m_csv, QString(), QStringLiteral("2026-01-01T10:00:00"));
    const QString utilisateur = varGlob().NomUtilisateur;
    // The layout file depends on the user name, so a name of its own keeps the test away from the
    // layout of the user who runs it. The guard puts the former name back, also after a failed
    // check.
    varGlob().NomUtilisateur = QStringLiteral("colonnes-modeles");
    const auto retour = qScopeGuard([utilisateur] { varGlob().NomUtilisateur = utilisateur; });
    auto assistant = Ouvrir(2);
    QString fichier;
    int elargie = -1;
    bool expire = false;
    QuandDialogue<TfModelesImport>(
        [&](TfModelesImport& d) {
            auto* grille = Enfant<QTableView>(d, "dbgListeImport");
            fichier = DonnerFichierColonnesGrille(*grille);
            // Removes what an interrupted run may have left, so that the file found after the
            // dialog closes was written by this drag.
            QFile::remove(fichier);
            QHeaderView* entete = grille->horizontalHeader();
            const int avant = entete->sectionSize(0);
            const int y = entete->height() / 2;
            // The last pixel of the first column, where the header takes a press as a resize. For
            // a column 100 wide starting at 0 this is 99, and the move to 159 widens it by about
            // 60; the check asks for 50 to leave some margin.
            const int bord = entete->sectionViewportPosition(0) + avant - 1;
            QTest::mousePress(entete->viewport(), Qt::LeftButton, {}, QPoint(bord, y));
            QTest::mouseMove(entete->viewport(), QPoint(bord + 60, y));
            QTest::mouseRelease(entete->viewport(), Qt::LeftButton, {}, QPoint(bord + 60, y));
            elargie = entete->sectionSize(0);
            QVERIFY2(elargie >= avant + 50, qPrintable(QStringLiteral("%1 -> %2").arg(avant).arg(elargie)));
            auto* annuler = Enfant<QPushButton>(d, "bpAnnuleSaveImport");
            QTest::mouseClick(annuler, Qt::LeftButton, {}, annuler->rect().center());
        },
        &expire);
    Cliquer(*assistant, "bpChargerModele");
    QVERIFY(!expire);
    QVERIFY(!fichier.isEmpty());
    QVERIFY(QFile::exists(fichier));
    // Starts at a width no column can have, so the final comparison fails if the callback did not
    // run.
    int relue = -1;
    QuandDialogue<TfModelesImport>(
        [&](TfModelesImport& d) {
            auto* grille = Enfant<QTableView>(d, "dbgListeImport");
            relue = grille->columnWidth(0);
            // A picture for the eye only: the result of save() is not checked, so a failed write
            // does not fail the test.
            d.grab().save(QStringLiteral("/tmp/i57b_modeles_colonnes.png"));
            auto* annuler = Enfant<QPushButton>(d, "bpAnnuleSaveImport");
            QTest::mouseClick(annuler, Qt::LeftButton, {}, annuler->rect().center());
        },
        &expire);
    Cliquer(*assistant, "bpChargerModele");
    QVERIFY(!expire);
    QCOMPARE(relue, elargie);
    QVERIFY(QFile::remove(fichier));
}

// The database's disk full as a template is saved: one box in plain words, naming the template,
// the table and what to do, not the driver's text; the dialog stays with the name typed.
void CasModelesImport::disquePleinEnMots()
{
    if (Genre() != BaseDeTest::Genre::SQLite)
        QSKIP("The full disk is tried on the SQLite file (the SQLite suite).");
    QTemporaryDir petit;
    const QByteArray point = QFile::encodeName(petit.path());
    if (::mount("tmpfs", point.constData(), "tmpfs", 0, "size=8m") != 0)
        QSKIP("No file system can be mounted here (mount needs root): the full disk is not tried.");
    // The test's base moves to the small file system; the first one keeps the source file.
    std::unique_ptr<BaseDeTest> premiere;
    // Declared after petit and premiere, so it runs before they are destroyed. Putting the first
    // base back destroys the one on the small file system; the mount is then detached, and
    // MNT_DETACH does this even if a file there is still in use.
    const auto demonter = qScopeGuard([&] {
        if (premiere)
            m_base = std::move(premiere);
        ::umount2(point.constData(), MNT_DETACH);
    });
    // premiere keeps the first base alive because m_csv lies in its folder, and the wizard still
    // has to read that file.
    premiere = std::exchange(m_base,
                             std::make_unique<BaseDeTest>(
                                 Genre(), PreparationBaseDeTest(QStringLiteral("email_tst"), {},
                                                                petit.filePath(QStringLiteral("email.db")))));
    QVERIFY2(m_base->Erreur().isEmpty(), qPrintable(m_base->Erreur()));
    auto assistant = Ouvrir(2);
    // Done while there is still room: from here on, the save of the template is the write that has
    // to meet the full disk.
    Preparer(*assistant);
    // The log emptied into the file, so that the next write must grow it, then the disk filled.
    m_base->Executer(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    QFile remplissage(petit.filePath(QStringLiteral("remplissage")));
    QVERIFY(remplissage.open(QIODevice::WriteOnly));
    const QByteArray bloc(4096, '\0');
    // Without the flush, QFile could hold blocks in its own buffer and report success. The loop
    // ends at the first write or flush that fails, when the file system has no room for another
    // 4,096 bytes.
    while (remplissage.write(bloc) == bloc.size() && remplissage.flush()) {
    }
    m_boite->effacer();
    bool resteOuvert = false;
    QString tape;
    bool expire = false;
    QuandDialogue<TfSauveModeleImport>(
        [&](TfSauveModeleImport& d) {
            auto* nom = Enfant<QLineEdit>(d, "edNouveauModele");
            QTest::mouseClick(nom, Qt::LeftButton);
            QTest::keyClicks(nom, QStringLiteral("Contacts"));
            QTest::mouseClick(Enfant<QPushButton>(d, "bpOk"), Qt::LeftButton);
            // State and text are noted here, while the dialog exists; the cancel that follows
            // closes it so that the click on bpSauveModele can return.
            resteOuvert = d.isVisible();
            tape = nom->text();
            Cliquer(d, "bpCancel");
        },
        &expire);
    Cliquer(*assistant, "bpSauveModele");
    QVERIFY(!expire);
    const QStringList textes = m_boite->textes();
    QCOMPARE(textes.size(), 1);
    // The table's name stands between the two pieces compared and is left free. The last condition
    // makes sure the driver's own message was not added to the text.
    QVERIFY2(textes.first().startsWith(
                 QStringLiteral("The import template \"Contacts\" could not be saved in the table \"")) &&
                 textes.first().contains(QStringLiteral("\": the disk of the database is full.\nMake room on "
                                                        "that disk, then try again.")) &&
                 !textes.first().contains(QStringLiteral("Unable to fetch row")),
             qPrintable(textes.first()));
    QVERIFY(resteOuvert);
    QCOMPARE(tape, QStringLiteral("Contacts"));
    // Room again, as the box says: the same save goes through.
    remplissage.close();
    // The file is closed first because Linux gives back the space of a deleted file only when no
    // handle holds it open.
    QVERIFY(remplissage.remove());
    m_boite->effacer();
    SauverSansRetour(*assistant, QStringLiteral("Contacts"));
    QCOMPARE(m_boite->textes(), QStringList());
    // The row must really be there: an empty message list alone would not prove that the save took
    // place.
    QVERIFY(ModelesImport::Chercher(m_base->sgbd(), QStringLiteral("Contacts")) >= 0);
    // The wizard goes while m_base is still the base it was opened on; the guard replaces that
    // base next.
    assistant.reset();
}
