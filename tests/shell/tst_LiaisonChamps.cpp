/*
 * Exercises LiaisonChamps, which ties Qt widgets to the fields of a DataSet, against an SQLite
 * file in a temporary folder. The connection and the scripted message box last for the whole run,
 * while the table, dataset, window and bindings are rebuilt before each test, so a test may change
 * rows freely. Tests act on the widgets with simulated keys, clicks or hand-emitted signals, then
 * compare the widget, the dataset field and the stored row. Each test starts in the window with
 * the cursor on row 1.
 */
#include "core/BoiteMessageScriptee.h"
#include "database/dataset/Abandon.h"
#include "database/dataset/DataSet.h"
#include "shell/LiaisonChamps.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

class tst_LiaisonChamps : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void afficheEtSuitLeCurseur();
    void saisieEcriteAuPost();
    void saisieEcriteEnSortie();
    void caseACocher();
    void listeAvecTextes();
    void texteSurPlusieursLignes();
    void editionRefuseeRemetLaValeur_data();
    void editionRefuseeRemetLaValeur();
    void texteRefuse();
    void datasetFerme();
    void listeLookup();
    void datasetDetruitAvantLesControles();

private:
    QVariant Valeur(const QString& sql);

    // Declared before m_base so that it is destroyed after it; the folder and its database file
    // are removed on destruction.
    QTemporaryDir m_dossier;
    QSqlDatabase m_base;
    BoiteMessageScriptee* m_boite = nullptr;
    DataSet* m_dataset = nullptr;
    QWidget* m_fenetre = nullptr;
    QLineEdit* m_nom = nullptr;
    QCheckBox* m_actif = nullptr;
    QComboBox* m_type = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    LiaisonChamps* m_liaison = nullptr;
};

void tst_LiaisonChamps::initTestCase()
{
    QVERIFY(m_dossier.isValid());
    m_base = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst_LiaisonChamps"));
    m_base.setDatabaseName(m_dossier.filePath(QStringLiteral("email.db")));
    QVERIFY2(m_base.open(), qPrintable(m_base.lastError().text()));
    auto boite = std::make_unique<BoiteMessageScriptee>();
    // The raw pointer has to be taken before the move, which empties the unique_ptr. Tests read
    // the recorded messages through it.
    m_boite = boite.get();
    BoiteMessage::installer(std::move(boite));
}

void tst_LiaisonChamps::init()
{
    // The box is shared by the whole run, so messages left by an earlier test would upset the
    // comparisons of textes().
    m_boite->effacer();
    QSqlQuery requete(m_base);
    QVERIFY(requete.exec(QStringLiteral("DROP TABLE IF EXISTS Parametres")));
    QVERIFY(
        requete.exec(QStringLiteral("CREATE TABLE Parametres (IndicePoste INTEGER PRIMARY KEY, Poste TEXT, "
                                    "PortSmtp INTEGER, AppliMaximized INTEGER, TypeCompteTracking INTEGER, "
                                    "Notes TEXT)")));
    // The two rows differ in each bound column: 0 against -1 for the check box, 0 against 3 for
    // the list, and a text against NULL for the notes.
    QVERIFY(requete.exec(QStringLiteral("INSERT INTO Parametres VALUES (1, 'pc1-anne', 25, 0, 0, 'a'), "
                                        "(2, 'pc2-bob', 587, -1, 3, NULL)")));

    m_dataset = new DataSet(m_base);
    m_dataset->SetSQL(QStringLiteral("select * from Parametres order by IndicePoste"));
    // Static because the handlers below run long after init() has returned, and a lambda can use a
    // static local without capturing it.
    static const QStringList textes{"POP", "POPS (SSL)", "IMAP", "IMAP (SSL)"};
    ChampDonnees& type = m_dataset->AddField(QStringLiteral("TypeCompteTracking"));
    // Turns the stored number into its label: 3 gives "IMAP (SSL)". 0 and anything outside 1 to 3,
    // such as 7 or -1, give "POP", so the index never leaves the list.
    type.OnGetText = [](const ChampDonnees& champ, bool) {
        const qint64 valeur = champ.AsInteger();
        return valeur >= 1 && valeur <= 3 ? textes[valeur] : textes[0];
    };
    // The reverse mapping: "IMAP" is found at 2 and stored as 2. An unknown text gives -1 from
    // indexOf and is stored as 3.
    type.OnSetText = [](ChampDonnees& champ, const QString& texte) {
        const qsizetype indice = textes.indexOf(texte);
        champ.SetAsInteger(indice >= 0 ? indice : 3);
    };
    m_dataset->Open();

    m_fenetre = new QWidget;
    m_nom = new QLineEdit(m_fenetre);
    m_actif = new QCheckBox(m_fenetre);
    m_type = new QComboBox(m_fenetre);
    // The same list as the handlers use, so an item's index equals the number stored for its text.
    m_type->addItems(textes);
    m_notes = new QPlainTextEdit(m_fenetre);
    m_liaison = new LiaisonChamps(*m_dataset, m_fenetre);
    m_liaison->Lier(m_nom, QStringLiteral("Poste"));
    m_liaison->Lier(m_actif, QStringLiteral("AppliMaximized"));
    m_liaison->Lier(m_type, QStringLiteral("TypeCompteTracking"));
    m_liaison->Lier(m_notes, QStringLiteral("Notes"));
    auto* disposition = new QVBoxLayout(m_fenetre);
    for (QWidget* controle : std::initializer_list<QWidget*>{m_nom, m_actif, m_type, m_notes})
        disposition->addWidget(controle);
    m_fenetre->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_fenetre));
}

void tst_LiaisonChamps::cleanup()
{
    // The window goes first, taking its child widgets with it while the dataset still exists. A
    // test that destroys the dataset itself must null m_dataset, since deleting null does nothing.
    delete m_fenetre;
    delete m_dataset;
}

void tst_LiaisonChamps::cleanupTestCase()
{
    BoiteMessage::installer(nullptr);
    m_base.close();
    // Qt wants no QSqlDatabase object left on a connection when it is removed, so the member is
    // reset first.
    m_base = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("tst_LiaisonChamps"));
}

// Reads the first column of the first row with a query of its own, so it sees what was stored and
// not what the dataset holds in memory. A failed query or an empty result gives an invalid
// QVariant.
QVariant tst_LiaisonChamps::Valeur(const QString& sql)
{
    QSqlQuery requete(m_base);
    if (!requete.exec(sql) || !requete.next())
        return {};
    return requete.value(0);
}

void tst_LiaisonChamps::afficheEtSuitLeCurseur()
{
    QCOMPARE(m_nom->text(), QStringLiteral("pc1-anne"));
    QVERIFY(!m_actif->isChecked());
    QCOMPARE(m_type->currentText(), QStringLiteral("POP"));
    QCOMPARE(m_notes->toPlainText(), QStringLiteral("a"));
    // Row 2 checks the conversions: -1 shows as checked, 3 as "IMAP (SSL)" and NULL as an empty
    // text.
    m_dataset->Next();
    QCOMPARE(m_nom->text(), QStringLiteral("pc2-bob"));
    QVERIFY(m_actif->isChecked());
    QCOMPARE(m_type->currentText(), QStringLiteral("IMAP (SSL)"));
    QCOMPARE(m_notes->toPlainText(), QString());
    // A change made in code shows at once.
    m_dataset->Edit();
    m_dataset->FieldByName(QStringLiteral("Poste")).SetAsString(QStringLiteral("pc2-carl"));
    QCOMPARE(m_nom->text(), QStringLiteral("pc2-carl"));
}

void tst_LiaisonChamps::saisieEcriteAuPost()
{
    m_nom->setFocus();
    // With the old text selected, the first key replaces it instead of adding to "pc1-anne".
    m_nom->selectAll();
    QTest::keyClicks(m_nom, QStringLiteral("pc9-zoe"));
    QCOMPARE(m_dataset->CurrentState(), DataSet::State::Edit);
    QCOMPARE(m_nom->text(), QStringLiteral("pc9-zoe")); // the first key is kept although the edit began
    // No editingFinished has been sent, so Post itself must collect the text still waiting in the
    // line edit.
    m_dataset->Post();
    QCOMPARE(Valeur(QStringLiteral("select Poste from Parametres where IndicePoste = 1")).toString(),
             QStringLiteral("pc9-zoe"));
}

void tst_LiaisonChamps::saisieEcriteEnSortie()
{
    m_nom->setText(QString());
    QTest::keyClicks(m_nom, QStringLiteral("x"));
    // Typing alone leaves the field unchanged; the text reaches it when the edit is left, which
    // the next line imitates.
    QVERIFY(m_dataset->FieldByName(QStringLiteral("Poste")).AsString() != QLatin1String("x"));
    Q_EMIT m_nom->editingFinished();
    QCOMPARE(m_dataset->FieldByName(QStringLiteral("Poste")).AsString(), QStringLiteral("x"));
    // Cancelling restores the field, and the line edit has to follow it back to the stored name.
    m_dataset->Cancel();
    QCOMPARE(m_nom->text(), QStringLiteral("pc1-anne"));
}

void tst_LiaisonChamps::caseACocher()
{
    // Unlike a line edit, the check box writes to its field on the click, before any Post.
    m_actif->click();
    QVERIFY(m_actif->isChecked());
    QCOMPARE(m_dataset->CurrentState(), DataSet::State::Edit);
    QVERIFY(m_dataset->FieldByName(QStringLiteral("AppliMaximized")).AsBoolean());
    m_dataset->Post();
    // A non-boolean column takes the check box's text "1".
    QCOMPARE(Valeur(QStringLiteral("select AppliMaximized from Parametres where IndicePoste = 1")).toInt(),
             1);
    m_actif->click();
    m_dataset->Post();
    QCOMPARE(Valeur(QStringLiteral("select AppliMaximized from Parametres where IndicePoste = 1")).toInt(),
             0);
}

void tst_LiaisonChamps::listeAvecTextes()
{
    m_type->setCurrentIndex(2);
    // setCurrentIndex does not emit activated, which Qt reserves for a choice made by the user, so
    // the signal is sent by hand.
    Q_EMIT m_type->activated(2);
    QCOMPARE(m_dataset->FieldByName(QStringLiteral("TypeCompteTracking")).AsInteger(), 2);
    m_dataset->Post();
    QCOMPARE(
        Valeur(QStringLiteral("select TypeCompteTracking from Parametres where IndicePoste = 1")).toInt(), 2);
    QCOMPARE(m_type->currentText(), QStringLiteral("IMAP"));
}

void tst_LiaisonChamps::texteSurPlusieursLignes()
{
    // QPlainTextEdit has no signal for user edits only, so even a text set in code starts an edit
    // here. The line break and the quotes must reach the table intact.
    m_notes->setPlainText(QStringLiteral("first line\nsecond 'line'"));
    QCOMPARE(m_dataset->CurrentState(), DataSet::State::Edit);
    m_dataset->Post();
    QCOMPARE(Valeur(QStringLiteral("select Notes from Parametres where IndicePoste = 1")).toString(),
             QStringLiteral("first line\nsecond 'line'"));
}

void tst_LiaisonChamps::editionRefuseeRemetLaValeur_data()
{
    QTest::addColumn<QString>("raison");
    // An empty reason makes the rule throw a plain Abandon, which must show no message.
    QTest::newRow("silent") << QString();
    QTest::newRow("with its reason") << QStringLiteral(
        "Function not available because the message is in the sending list");
}

// The stored value comes back; a rule's reason is shown once per refused attempt.
void tst_LiaisonChamps::editionRefuseeRemetLaValeur()
{
    QFETCH(QString, raison);
    // The reason is captured by value because the handler stays on the dataset after this function
    // returns.
    m_dataset->BeforeEdit = [raison](DataSet&) {
        if (raison.isEmpty())
            throw Abandon();
        throw Abandon::Information(raison);
    };
    m_nom->setFocus();
    QTest::keyClicks(m_nom, QStringLiteral("z"));
    QCOMPARE(m_dataset->CurrentState(), DataSet::State::Browse);
    QCOMPARE(m_nom->text(), QStringLiteral("pc1-anne"));
    m_actif->click();
    QVERIFY(!m_actif->isChecked());
    // Two attempts were refused, the key and the click, so the reason is expected twice, or not at
    // all in the silent case.
    QCOMPARE(m_boite->textes(), raison.isEmpty() ? QStringList() : QStringList({raison, raison}));
    for (const BoiteMessageScriptee::Affichage& affichage : m_boite->affichages())
        QCOMPARE(affichage.genre, BoiteMessage::Genre::Information);
}

void tst_LiaisonChamps::texteRefuse()
{
    auto* port = new QLineEdit(m_fenetre);
    // Binding while the dataset is open fills the widget at once, hence the "25" checked next.
    m_liaison->Lier(port, QStringLiteral("PortSmtp"));
    QCOMPARE(port->text(), QStringLiteral("25"));
    port->clear();
    QTest::keyClicks(port, QStringLiteral("25a"));
    Q_EMIT port->editingFinished();
    // Told once the edit is left, and once only.
    QTRY_COMPARE(m_boite->textes(),
                 QStringList{QStringLiteral("'25a' is not a valid integer value for field 'PortSmtp'")});
    QCOMPARE(port->text(), QStringLiteral("25a")); // kept for the user to correct
    QCOMPARE(port->selectedText(), QStringLiteral("25a"));
    // Post fails while the rejected text stands, and the dataset stays in Edit so the entry can
    // still be corrected.
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, m_dataset->Post());
    QCOMPARE(m_dataset->CurrentState(), DataSet::State::Edit);
    port->setText(QStringLiteral("465"));
    // setText does not emit textEdited, so the signal is sent by hand to make 465 count as typed.
    // Post then collects it without editingFinished.
    Q_EMIT port->textEdited(port->text());
    m_dataset->Post();
    QCOMPARE(Valeur(QStringLiteral("select PortSmtp from Parametres where IndicePoste = 1")).toInt(), 465);
}

void tst_LiaisonChamps::datasetFerme()
{
    m_dataset->Close();
    // Closing empties and disables the bound widgets; reopening enables them and shows the first
    // row again.
    QVERIFY(!m_nom->isEnabled());
    QCOMPARE(m_nom->text(), QString());
    QVERIFY(!m_actif->isEnabled());
    m_dataset->Open();
    QVERIFY(m_nom->isEnabled());
    QCOMPARE(m_nom->text(), QStringLiteral("pc1-anne"));
}

void tst_LiaisonChamps::listeLookup()
{
    QSqlQuery requete(m_base);
    QVERIFY(requete.exec(QStringLiteral("DROP TABLE IF EXISTS Protocoles")));
    QVERIFY(requete.exec(QStringLiteral("CREATE TABLE Protocoles (Code INTEGER PRIMARY KEY, Nom TEXT)")));
    QVERIFY(requete.exec(QStringLiteral("INSERT INTO Protocoles VALUES (0, 'Plain'), (3, 'Secure')")));
    DataSet protocoles(m_base);
    protocoles.SetSQL(QStringLiteral("select * from Protocoles order by Code"));
    protocoles.Open();
    auto* liste = new QComboBox(m_fenetre);
    // The items come from a second dataset: Nom is displayed, and Code is matched with the bound
    // field. Row 1 holds 0 and shows "Plain"; row 2 holds 3 and shows "Secure".
    m_liaison->LierListeLookup(liste, QStringLiteral("TypeCompteTracking"), protocoles,
                               QStringLiteral("Code"), QStringLiteral("Nom"));
    QCOMPARE(liste->count(), 2);
    QCOMPARE(liste->currentText(), QStringLiteral("Plain"));
    m_dataset->Next();
    QCOMPARE(liste->currentText(), QStringLiteral("Secure"));
    m_dataset->Prior();
    // "Secure" sits at index 1 but has code 3, so the 3 read back below proves that the code is
    // stored and not the index.
    liste->setCurrentIndex(1);
    Q_EMIT liste->activated(1);
    QCOMPARE(m_dataset->CurrentState(), DataSet::State::Edit);
    m_dataset->Post();
    QCOMPARE(
        Valeur(QStringLiteral("select TypeCompteTracking from Parametres where IndicePoste = 1")).toInt(), 3);
    // The items follow the source.
    protocoles.Append();
    // Code 2 sorts between 0 and 3, yet the selection must remain on "Secure" once the list has
    // its third item.
    protocoles.FieldByName(QStringLiteral("Code")).SetAsInteger(2);
    protocoles.FieldByName(QStringLiteral("Nom")).SetAsString(QStringLiteral("Other"));
    protocoles.Post();
    QCOMPARE(liste->count(), 3);
    QCOMPARE(liste->currentText(), QStringLiteral("Secure"));
    // The source is local to this test and dies at its end, whereas the list would otherwise live
    // until cleanup() deletes the window.
    delete liste; // before its source
}

void tst_LiaisonChamps::datasetDetruitAvantLesControles()
{
    // Reverses the order used by cleanup(). With no dataset to refuse the edit or restore a value,
    // the typed key simply stays, giving "pc1-annex", and Valider() must return without touching
    // the destroyed object.
    delete m_dataset;
    m_dataset = nullptr;
    QTest::keyClicks(m_nom, QStringLiteral("x")); // nothing to edit any more, and no crash
    m_actif->click();
    m_liaison->Valider();
    QCOMPARE(m_nom->text(), QStringLiteral("pc1-annex"));
}

// Supplies a main() that creates the QApplication the widgets need. The moc output is included
// afterwards because the Q_OBJECT class is declared in a .cpp.
QTEST_MAIN(tst_LiaisonChamps)
#include "tst_LiaisonChamps.moc"
