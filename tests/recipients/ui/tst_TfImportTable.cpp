// ctest-labels: serial
// The import wizard driven like a user on a small CSV file and a real SQLite database: connection,
// table preview, a filter rule, the mapping dialog, the launch under the progress dialog, the
// missing Email warning, and the mapping kept for the next use; the first page laid out for each
// kind of source, and the texts of its connection steps.

#include "core/BoiteMessageScriptee.h"
#include "core/MesureBlocage.h"
#include "recipients/ui/ModeleApercuImport.h"
#include "recipients/ui/TfAjoutFiltre.h"
#include "recipients/ui/TfImportChamp.h"
#include "recipients/ui/TfImportTable.h"
#include "recipients/ui/TfTacheImport.h"
#include "shell/BoiteMessageGui.h"
#include "shell/support/PiloteDialogue.h"
#include "support/AttenteSurSignaux.h"
#include "support/BaseDeTest.h"
#include "support/PiloteImport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <memory>

#include <xlsxwriter.h>

// Each test opens the wizard on a database and a CSV file made afresh by init(), finds its widgets
// by object name, and moves from page to page with the buttons a user would press. The checks then
// read the widgets, the recorded message boxes and the database tables. Modal dialogs need an
// order: the code that answers a dialog is set up before the click that opens it. Most message
// boxes go to the scripted double held in m_boite, and BoiteApresClic swaps in the real one when
// its text has to be read on screen.
class tst_TfImportTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init() and cleanup() around each test function and around each row of its data,
    // so no row sees the files, tables or kept choices of another.
    void init();
    void cleanup();
    void importerAvecFiltreEtCorrespondance();
    void emailNonAffecte();
    void retoursChariotSeuls();
    void feuilleVide();
    void fichierRefuseOuIlEstChoisi_data();
    void fichierRefuseOuIlEstChoisi();
    void correspondanceGardee();
    void texteApercu_data();
    void pagesEnImages();
    void texteApercu();
    void pageUnSansType();
    void dispositionParType_data();
    void dispositionParType();
    void versionFileMaker_data();
    void versionFileMaker();
    void securiteSqlServer();
    void textesDeConnexion_data();
    void textesDeConnexion();
    void tableIllisible();
    void regleModifieeParDialogue();
    void importsMultiplesGardes();
    void titresEntiers();
    void apercuEntierSansBloquer();
    void apercuAdressesEntieres();
    void apercuLargeursDesLignesVues();
    void apercuCellules_data();
    void apercuCellules();

private:
    // Opens and shows a wizard; the caller owns it. As the queries in the tests show, mode 1
    // concerns ListeRouge, mode 2 Destinataires7 and mode 5 HardBounces.
    std::unique_ptr<TfImportTable> Ouvrir(int mode);
    // The short way to page 2: the CSV kind and m_csv are set straight into the widgets, without
    // keystrokes. Tests concerned with the typing itself use Choisir, QTest::keyClicks and Cliquer
    // instead.
    void Connecter(TfImportTable& assistant);
    // Never returns null: a missing or renamed widget stops the whole test program through qFatal,
    // which is why callers use the result without a check. The search goes through the children at
    // any depth, and T must match the widget's class or one of its bases, such as QWidget when
    // only visibility matters.
    template <typename T> T* Enfant(QObject& parent, const char* nom)
    {
        T* e = parent.findChild<T*>(QLatin1String(nom));
        if (!e)
            qFatal("no %s", nom);
        return e;
    }
    // The preview's rows once its count says they all came.
    int LignesApercu(TfImportTable& assistant);
    // Confirms the import's end report; the counts it showed.
    QString LancerEtConfirmer(TfImportTable& assistant);

    // A kind chosen in the list, as the user picks it.
    void Choisir(TfImportTable& assistant, const QString& type);
    // A failed check in this helper, as in Choisir, records the failure and returns from the
    // helper only; the calling test goes on to its next line.
    void Cliquer(TfImportTable& assistant, const char* bouton);
    // The text of the message box a click shows, read on screen and closed with its OK; a picture
    // of it under `capture` in the captures folder (EMAIL_CAPTURES_DIR, else the build's).
    QString BoiteApresClic(TfImportTable& assistant, const char* bouton, const QString& capture);

    // Made again by init() for each test. The files of a test are created at paths given by its
    // Chemin(), so it has to exist before any of them is written.
    std::unique_ptr<BaseDeTest> m_base;
    // A plain pointer to the scripted box installed by init(); nothing here deletes it. Tests that
    // call BoiteApresClic, which installs another box, do not read it afterwards.
    BoiteMessageScriptee* m_boite = nullptr;
    // Path of the default CSV file. Some tests rewrite the file under the same name before they
    // open the wizard.
    QString m_csv;
};

void tst_TfImportTable::init()
{
    m_base = std::make_unique<BaseDeTest>(BaseDeTest::Genre::SQLite);
    // A failure in init() makes Qt Test skip the test function, so no test runs on a database that
    // could not be made.
    QVERIFY2(m_base->Erreur().isEmpty(), qPrintable(m_base->Erreur()));
    m_boite = BoiteMessageScriptee::installerNouvelle();
    m_csv = m_base->Chemin(QStringLiteral("contacts.csv"));
    QFile f(m_csv);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("Email;Nom;Age\nA@B.fr;Jean;30\nc@d.fr;Paul;9\n;;\ne@f.fr;Marc;45\n");
}

void tst_TfImportTable::cleanup()
{
    // The wizards are local variables of the tests, so they are already destroyed here; they were
    // given the database by m_base->sgbd() and must not outlive it.
    m_base.reset();
    BoiteMessage::installer(nullptr);
}

void tst_TfImportTable::Choisir(TfImportTable& assistant, const QString& type)
{
    auto* liste = Enfant<QComboBox>(assistant, "cbSelectTypeSGBD");
    // findText gives -1 for a kind the list does not hold; that empties the selection, and the
    // comparison below then fails with the name that was expected.
    liste->setCurrentIndex(liste->findText(type));
    QCOMPARE(liste->currentText(), type);
}

void tst_TfImportTable::Cliquer(TfImportTable& assistant, const char* bouton)
{
    auto* b = Enfant<QPushButton>(assistant, bouton);
    // A real mouse click needs a widget that is shown and enabled, unlike click(), which also
    // works on a hidden button. Checking first names the button in the failure instead of leaving
    // a click without effect.
    QVERIFY2(b->isVisible() && b->isEnabled(), bouton);
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
}

QString tst_TfImportTable::BoiteApresClic(TfImportTable& assistant, const char* bouton,
                                          const QString& capture)
{
    // The scripted box of init() only records texts, so the real one is installed here for the
    // rest of the test; cleanup() removes it.
    BoiteMessage::installer(std::make_unique<BoiteMessageGui>());
    QString lu;
    bool expire = false;
    // Armed before the click, because a modal message box keeps the click from returning until it
    // is closed. The callback runs while the box is open: it reads the text, takes the picture,
    // then presses OK, which lets the click below return.
    QuandDialogue<QMessageBox>(
        [&](QMessageBox& boite) {
            lu = boite.text();
            const QString dossier =
                qEnvironmentVariable("EMAIL_CAPTURES_DIR", QStringLiteral(EMAIL_BINARY_DIR "/screenshots"));
            QDir().mkpath(dossier);
            boite.grab().save(dossier + QLatin1Char('/') + capture);
            QTest::mouseClick(boite.button(QMessageBox::Ok), Qt::LeftButton);
        },
        &expire);
    Cliquer(assistant, bouton);
    // Without a box, lu would be empty and a comparison would only show an empty text; this marker
    // tells the reader of the failure that nothing opened.
    if (expire)
        return QStringLiteral("<no message box came>");
    return lu;
}

std::unique_ptr<TfImportTable> tst_TfImportTable::Ouvrir(int mode)
{
    // The 7 is the number that ends the table name Destinataires7 read by the tests of mode 2. All
    // wizards of a test share the same database, which is how one opening can find what an earlier
    // one kept.
    auto assistant = std::make_unique<TfImportTable>(m_base->sgbd(), mode, 7, 3);
    assistant->show();
    return assistant;
}

void tst_TfImportTable::Connecter(TfImportTable& assistant)
{
    Enfant<QComboBox>(assistant, "cbSelectTypeSGBD")->setCurrentText(QStringLiteral("TEXT-CSV"));
    Enfant<QLineEdit>(assistant, "edNomSGBD")->setText(m_csv);
    Enfant<QPushButton>(assistant, "bpSuivantPH1")->click();
}

// Returns the row count, or a negative value that no expected count can match: -1 when the label
// does not end in " rows" within 30 seconds, -2 when it does but disagrees with the model. With "4
// rows" on the label and 4 rows in the model the result is 4; with 3 in the model it is -2.
int tst_TfImportTable::LignesApercu(TfImportTable& assistant)
{
    auto* compte = Enfant<QLabel>(assistant, "affNbLignesApercu");
    auto* apercu = Enfant<QTableView>(assistant, "dbgTableImportee");
    if (!QTest::qWaitFor([&] { return compte->text().endsWith(QLatin1String(" rows")); }, 30000))
        return -1;
    // The model is read only after the wait, since the rows come in by pages; a view without a
    // model counts as 0 rows.
    const int lignes = apercu->model() ? apercu->model()->rowCount() : 0;
    return compte->text() == QStringLiteral("%1 rows").arg(lignes) ? lignes : -2;
}

QString tst_TfImportTable::LancerEtConfirmer(TfImportTable& assistant)
{
    QString compte;
    bool expire = false;
    // The answer to the end report is armed before the launch, and the counts are copied into
    // compte when the report is confirmed. Without a report the result is "timeout", which matches
    // no expected count.
    ConfirmerFinImport(&compte, &expire);
    Enfant<QPushButton>(assistant, "bpLancerImportPH4")->click();
    if (expire)
        return QStringLiteral("timeout");
    return compte;
}

void tst_TfImportTable::importerAvecFiltreEtCorrespondance()
{
    auto assistant = Ouvrir(2);
    QCOMPARE(assistant->windowTitle(), QStringLiteral("Import recipients from external database"));
    auto* onglets = Enfant<QTabWidget>(*assistant, "tabOnglet");
    // The table page stays hidden until a connection succeeds; Connecter then brings it forward as
    // index 1.
    QVERIFY(!onglets->isTabVisible(1));
    Connecter(*assistant);
    QCOMPARE(onglets->currentIndex(), 1);
    QCOMPARE(Enfant<QComboBox>(*assistant, "cbListeTables")->currentText(), QStringLiteral("contacts.csv"));
    auto* apercu = Enfant<QTableView>(*assistant, "dbgTableImportee");
    QCOMPARE(LignesApercu(*assistant), 4);
    QCOMPARE(apercu->model()->index(0, 0).data().toString(), QStringLiteral("A@B.fr"));

    Enfant<QPushButton>(*assistant, "bpSuivantPH2")->click();
    QCOMPARE(onglets->currentIndex(), 2);
    // Texts compare without case: only A@B.fr contains "b.FR".
    AjouterRegleParDialogue(*assistant, QStringLiteral("Email"), QStringLiteral("Contain"),
                            QStringLiteral("b.FR"));
    QCOMPARE(Enfant<QTableWidget>(*assistant, "dbgFiltrageImport")->rowCount(), 1);
    QCOMPARE(LignesApercu(*assistant), 1);

    Enfant<QPushButton>(*assistant, "bpSuivantPH3")->click();
    QCOMPARE(onglets->currentIndex(), 3);
    // The two buttons stand for two kinds of mapping: Email goes to a field that exists, while Nom
    // is imported as a new field, which the query on Nom further down can only read if the import
    // has created it.
    MapperParDialogue(*assistant, QStringLiteral("Email"), "rbImportChamp");
    MapperParDialogue(*assistant, QStringLiteral("Nom"), "rbImportNouveauChamp");
    // The file has three columns; with Email and Nom mapped, only Age is left in the list, and the
    // mapping grid holds the two others.
    QCOMPARE(Enfant<QListWidget>(*assistant, "lbListChampAImporter")->count(), 1);
    QCOMPARE(Enfant<QTableWidget>(*assistant, "dbgFormatImports")->rowCount(), 2);
    QVERIFY(assistant->VerifierEmailAffecte());

    const QString compte = LancerEtConfirmer(*assistant);
    // One record read out of one: the rule on "b.FR" applies to the import as well as to the
    // preview, so the three other records are not counted at all.
    QCOMPARE(compte, QStringLiteral("     1 /      1|"));
    QCOMPARE(assistant->result(), int(QDialog::Accepted));
    QCOMPARE(assistant->NbImports(), 1);
    QCOMPARE(m_base->Lire("select count(*) from Destinataires7").toInt(), 1);
    QCOMPARE(m_base->Lire("select Nom from Destinataires7 where Email = 'a@b.fr'").toString(),
             QStringLiteral("Jean"));
    QCOMPARE(
        m_base->Lire("select Taille from Det_Formats_Imports where [Nom Champ Import] = 'Email'").toInt(),
        255);
}

void tst_TfImportTable::emailNonAffecte()
{
    auto assistant = Ouvrir(1);
    Connecter(*assistant);
    Enfant<QPushButton>(*assistant, "bpSuivantPH2")->click();
    Enfant<QPushButton>(*assistant, "bpSuivantPH3")->click();
    // Affecter maps a column without going through the dialog. Nom is mapped to another field, so
    // the mapping is not empty and the refusal can only come from the absence of Email.
    assistant->Affecter(QStringLiteral("Nom"), QStringLiteral("Indice Message"));
    // Forgets earlier boxes, so that the comparison after the launch sees only what the launch
    // itself showed.
    m_boite->effacer();
    Enfant<QPushButton>(*assistant, "bpLancerImportPH4")->click();
    QCOMPARE(m_boite->textes(), QStringList{QStringLiteral("Email field not assigned")});
    QCOMPARE(assistant->NbImports(), 0);
    // The refusal leaves the wizard open with its mapping, and nothing has been written to the
    // table of mode 1.
    QVERIFY(assistant->isVisible());
    QCOMPARE(m_base->Lire("select count(*) from ListeRouge").toInt(), 0);
}

// A file whose third line ends with a lone CR: four records in the preview and in the table, each
// value in its own field.
void tst_TfImportTable::retoursChariotSeuls()
{
    QFile f(m_csv);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The record of bom2 ends with a lone CR between records that end with CR LF. If the CR did
    // not end a record, bom2 and bom3 would run together and the preview would count 3 rows
    // instead of 4.
    f.write("Email;Code\r\nbom1@example.com;B00001\r\nbom2@example.com;B00002\rbom3@example.com;B00003\r\n"
            "bom4@example.com;B00004\r\n");
    // Closed by hand because f lives to the end of the test: without it, buffered bytes might not
    // be on disk when the wizard reads the file.
    f.close();
    auto assistant = Ouvrir(2);
    Choisir(*assistant, QStringLiteral("TEXT-CSV"));
    QTest::keyClicks(Enfant<QLineEdit>(*assistant, "edNomSGBD"), m_csv);
    Cliquer(*assistant, "bpSuivantPH1");
    auto* apercu = Enfant<QTableView>(*assistant, "dbgTableImportee");
    QCOMPARE(LignesApercu(*assistant), 4);
    QCOMPARE(apercu->model()->index(1, 0).data().toString(), QStringLiteral("bom2@example.com"));
    QCOMPARE(apercu->model()->index(1, 1).data().toString(), QStringLiteral("B00002"));
    QCOMPARE(apercu->model()->index(2, 0).data().toString(), QStringLiteral("bom3@example.com"));
    QCOMPARE(apercu->model()->index(2, 1).data().toString(), QStringLiteral("B00003"));
    Cliquer(*assistant, "bpSuivantPH2");
    Cliquer(*assistant, "bpSuivantPH3");
    MapperParDialogue(*assistant, QStringLiteral("Email"), "rbImportChamp");
    MapperParDialogue(*assistant, QStringLiteral("Code"), "rbImportNouveauChamp");
    // Preview and import are checked apart: the same four records have to come out of the import,
    // with the codes of bom2 and bom3 on either side of the CR in their own rows.
    QCOMPARE(LancerEtConfirmer(*assistant), QStringLiteral("     4 /      4|"));
    QCOMPARE(m_base->Lire("select count(*) from Destinataires7").toInt(), 4);
    QCOMPARE(m_base->Lire("select Code from Destinataires7 where Email = 'bom2@example.com'").toString(),
             QStringLiteral("B00002"));
    QCOMPARE(m_base->Lire("select Code from Destinataires7 where Email = 'bom3@example.com'").toString(),
             QStringLiteral("B00003"));
    QVERIFY(m_boite->textes().isEmpty());
}

// A workbook whose sheet holds nothing: the wizard says so at the table page, before any mapping.
void tst_TfImportTable::feuilleVide()
{
    const QString chemin = m_base->Chemin(QStringLiteral("vide.xlsx"));
    lxw_workbook* classeur = workbook_new(QFile::encodeName(chemin).constData());
    QVERIFY(classeur);
    // The sheet gets a name but no cell. libxlsxwriter writes the file to disk only in
    // workbook_close, which also frees the workbook, so the wizard is opened after it.
    workbook_add_worksheet(classeur, "Contacts");
    QCOMPARE(workbook_close(classeur), LXW_NO_ERROR);
    auto assistant = Ouvrir(2);
    Choisir(*assistant, QStringLiteral("EXCEL"));
    QTest::keyClicks(Enfant<QLineEdit>(*assistant, "edNomSGBD"), chemin);
    Cliquer(*assistant, "bpSuivantPH1");
    auto* onglets = Enfant<QTabWidget>(*assistant, "tabOnglet");
    // The connection itself succeeds, since the workbook has a sheet to list; the empty sheet is
    // noticed only on leaving the table page, and page 3 stays hidden.
    QCOMPARE(onglets->currentIndex(), 1);
    QCOMPARE(Enfant<QComboBox>(*assistant, "cbListeTables")->currentText(), QStringLiteral("Contacts"));
    // The box the user reads.
    QCOMPARE(BoiteApresClic(*assistant, "bpSuivantPH2", QStringLiteral("import-empty-sheet.png")),
             QStringLiteral("The sheet \"Contacts\" is empty: it has no column to import."));
    QCOMPARE(onglets->currentIndex(), 1);
    QVERIFY(!onglets->isTabVisible(2));
}

void tst_TfImportTable::fichierRefuseOuIlEstChoisi_data()
{
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QByteArray>("contenu");
    QTest::addColumn<QString>("raison");
    // The length 16 is given because the bytes contain zeros: without it, QByteArray would stop at
    // the first one and the case would lose what it tests. Eight bytes come before that zero, so
    // the message, which counts from 1, names byte 9.
    QTest::newRow("binary file")
        << "logo.csv" << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)
        << "is not a delimited text file: it holds binary data (a zero byte at byte 9). "
           "Choose a text file whose values are separated by a comma, a semicolon, a "
           "tab or a bar.";
    QTest::newRow("only line ends") << "vide.csv" << QByteArray("\r\n\r\n\n\r\r")
                                    << "holds no rows: it is empty or holds only line ends.";
    // A byte-order mark is not content: with nothing but line ends after it, the file is refused
    // with the same reason as an empty one.
    QTest::newRow("byte-order mark and line ends") << "bom.csv" << QByteArray("\xEF\xBB\xBF\n\n")
                                                   << "holds no rows: it is empty or holds only line ends.";
    QTest::newRow("nothing at all") << "rien.csv" << QByteArray()
                                    << "holds no rows: it is empty or holds only line ends.";
}

// A file offered as delimited text that holds none is refused on the page where it is chosen,
// named, with the reason, in the box the user reads; the wizard stays on that page.
void tst_TfImportTable::fichierRefuseOuIlEstChoisi()
{
    QFETCH(QString, nom);
    QFETCH(QByteArray, contenu);
    QFETCH(QString, raison);
    const QString chemin = m_base->Chemin(nom);
    {
        // The inner block closes the file before the wizard opens it; an incomplete write would
        // make another case of it, hence the check on the number of bytes.
        QFile f(chemin);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(contenu), contenu.size());
    }
    auto assistant = Ouvrir(2);
    Choisir(*assistant, QStringLiteral("TEXT-CSV"));
    QTest::keyClicks(Enfant<QLineEdit>(*assistant, "edNomSGBD"), chemin);
    const QString lu = BoiteApresClic(*assistant, "bpSuivantPH1",
                                      QStringLiteral("import-refused-%1.png").arg(QFileInfo(nom).baseName()));
    // The message shows the path with the platform's separators, while the field keeps it as
    // typed. Passing both texts to a single arg() call replaces the two markers at once, so a
    // percent sign in the path is not taken for a marker.
    QCOMPARE(lu, QStringLiteral("Database connection failed.\n\nThe file \"%1\" %2")
                     .arg(QDir::toNativeSeparators(chemin), raison));
    auto* onglets = Enfant<QTabWidget>(*assistant, "tabOnglet");
    QCOMPARE(onglets->currentIndex(), 0);
    QVERIFY(!onglets->isTabVisible(1));
    QCOMPARE(Enfant<QLineEdit>(*assistant, "edNomSGBD")->text(), chemin);
}

void tst_TfImportTable::correspondanceGardee()
{
    {
        // This wizard is destroyed at the end of the block without launching an import, so the
        // mapping has to be kept without one.
        auto assistant = Ouvrir(5);
        Connecter(*assistant);
        Enfant<QPushButton>(*assistant, "bpSuivantPH2")->click();
        Enfant<QPushButton>(*assistant, "bpSuivantPH3")->click();
        MapperParDialogue(*assistant, QStringLiteral("Email"), "rbImportChamp");
    }
    // The same file, table, message and mode: the mapping is back, its column no longer listed.
    auto assistant = Ouvrir(5);
    Connecter(*assistant);
    auto* correspondances = Enfant<QTableWidget>(*assistant, "dbgFormatImports");
    // Right after the connection, before pages 3 and 4 are reached: the kept mapping is restored
    // as soon as the source is known.
    QCOMPARE(correspondances->rowCount(), 1);
    QCOMPARE(correspondances->item(0, 1)->text(), QStringLiteral("Email"));
    QVERIFY(Enfant<QListWidget>(*assistant, "lbListChampAImporter")
                ->findItems("Email", Qt::MatchExactly)
                .isEmpty());
    // Another mode starts from nothing.
    auto autre = Ouvrir(1);
    Connecter(*autre);
    QCOMPARE(Enfant<QTableWidget>(*autre, "dbgFormatImports")->rowCount(), 0);
    // Mode 5 imports only valid addresses, as read.
    Enfant<QPushButton>(*assistant, "bpSuivantPH2")->click();
    Enfant<QPushButton>(*assistant, "bpSuivantPH3")->click();
    LancerEtConfirmer(*assistant);
    QCOMPARE(m_base->Lire("select count(*) from HardBounces").toInt(), 3);
    QCOMPARE(m_base->Lire("select count(*) from HardBounces where Email = 'A@B.fr'").toInt(), 1);
}

void tst_TfImportTable::texteApercu_data()
{
    QTest::addColumn<QString>("valeur");
    // The column type travels as an int in the data table and is cast back to TypeColonneSource in
    // the test.
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("mysql");
    QTest::addColumn<QString>("attendu");
    const QString long60 = QString(60, QLatin1Char('x'));
    const QString accents = QString(30, QChar(0xe9)); // two bytes each in UTF-8
    // CR and LF are replaced one by one, so a Windows line end becomes two blanks, not one.
    QTest::newRow("memo, line break")
        << QStringLiteral("first line\r\nsecond") << int(TypeColonneSource::Memo) << false
        << QStringLiteral("first line  second");
    QTest::newRow("memo, 50 bytes") << long60 << int(TypeColonneSource::Memo) << false << long60.left(50);
    // The limit for a memo is counted in UTF-8 bytes: 30 accented letters take 60 bytes, and the
    // 50 that are kept make 25 whole letters.
    QTest::newRow("memo, whole characters")
        << accents << int(TypeColonneSource::Memo) << false << accents.left(25);
    // For MySQL the limit is 50 characters rather than 50 bytes, so the same 30 letters fit and
    // come back uncut.
    QTest::newRow("memo, mysql: 50 characters")
        << accents << int(TypeColonneSource::Memo) << true << accents.left(30);
    // Only memos are shaped: a text of 60 characters with a line feed passes through with neither
    // a cut nor a replacement.
    QTest::newRow("text as it is") << long60 + QStringLiteral("\n") << int(TypeColonneSource::Texte) << false
                                   << long60 + QStringLiteral("\n");
}

void tst_TfImportTable::texteApercu()
{
    QFETCH(QString, valeur);
    QFETCH(int, type);
    QFETCH(bool, mysql);
    QFETCH(QString, attendu);
    QCOMPARE(TfImportTable::TexteApercu(valeur, static_cast<TypeColonneSource>(type), mysql), attendu);
}

// The four pages as a user sees them once filled; with EMAIL_CAPTURES_DIR set, a picture of each
// is saved there.
void tst_TfImportTable::pagesEnImages()
{
    auto assistant = Ouvrir(2);
    assistant->resize(900, 560);
    auto* onglets = Enfant<QTabWidget>(*assistant, "tabOnglet");
    const QString dossier = qEnvironmentVariable("EMAIL_CAPTURES_DIR");
    // Checks that the expected page is in front, lets pending layout and paint events run, then
    // takes the picture. The picture must not be null even when no folder is set; saving is the
    // only part that depends on EMAIL_CAPTURES_DIR. Pages count from 0 here and from 1 in the file
    // names.
    auto capturer = [&](int page) {
        QCOMPARE(onglets->currentIndex(), page);
        QCoreApplication::processEvents();
        const QPixmap image = assistant->grab();
        QVERIFY(!image.isNull());
        if (!dossier.isEmpty())
            QVERIFY(image.save(dossier + QStringLiteral("/import-wizard-page%1.png").arg(page + 1)));
    };
    Enfant<QComboBox>(*assistant, "cbSelectTypeSGBD")->setCurrentText(QStringLiteral("TEXT-CSV"));
    Enfant<QLineEdit>(*assistant, "edNomSGBD")->setText(m_csv);
    capturer(0);
    Enfant<QPushButton>(*assistant, "bpSuivantPH1")->click();
    capturer(1);
    Enfant<QPushButton>(*assistant, "bpSuivantPH2")->click();
    AjouterRegleParDialogue(*assistant, QStringLiteral("Age"), QStringLiteral(">"), QStringLiteral("18"));
    QCOMPARE(Enfant<QTableWidget>(*assistant, "dbgFiltrageImport")->rowCount(), 1);
    capturer(2);
    Enfant<QPushButton>(*assistant, "bpSuivantPH3")->click();
    assistant->Affecter(QStringLiteral("Email"), QStringLiteral("Email"));
    assistant->Affecter(QStringLiteral("Nom"), QStringLiteral("Nom"));
    capturer(3);
}

// A new wizard: no kind, nothing to fill in, nothing to test.
void tst_TfImportTable::pageUnSansType()
{
    auto assistant = Ouvrir(2);
    QVERIFY(Enfant<QComboBox>(*assistant, "cbSelectTypeSGBD")->isVisible());
    QCOMPARE(Enfant<QComboBox>(*assistant, "cbSelectTypeSGBD")->currentIndex(), -1);
    // These widgets exist from the start and are only hidden, so each is found by name and its
    // visibility is tested; a missing one would stop the program in Enfant.
    for (const char* cache : {"panelSGBD", "bpTestConnectionSGBD", "affVersion", "cbVersion"})
        QVERIFY2(!Enfant<QWidget>(*assistant, cache)->isVisible(), cache);
    QCOMPARE(Enfant<QLabel>(*assistant, "affTypeBaseDeDonnee")->text(), QStringLiteral("Select DB type"));
    QCOMPARE(Enfant<QGroupBox>(*assistant, "groupBoxInfo1")->title(), QStringLiteral("Info"));
    QCOMPARE(Enfant<QTabWidget>(*assistant, "tabOnglet")->tabText(0), QStringLiteral("Database"));
}

// Columns: the database label ("" when hidden) and which settings show; the browse dialog's
// filter for the kinds that browse.
void tst_TfImportTable::dispositionParType_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("libelle");
    QTest::addColumn<bool>("parcourir");
    QTest::addColumn<bool>("utilisateur");
    QTest::addColumn<bool>("schema");
    QTest::addColumn<bool>("serveur");
    QTest::addColumn<bool>("securite");
    QTest::addColumn<bool>("version");
    QTest::addColumn<bool>("test");
    QTest::addColumn<QString>("filtre");
    // clang-format off
    QTest::newRow("ACCESS") << "ACCESS" << "ACCESS file" << true << false << false << false << false << false << true << "Access (*.mdb *.accdb)";
    QTest::newRow("DBASE") << "DBASE" << "DBASE directory" << true << false << false << false << false << false << false << "DBase (*.dbf)";
    QTest::newRow("DB2") << "DB2" << "IBM DB2 database" << false << true << true << true << false << false << true << "";
    QTest::newRow("EXCEL") << "EXCEL" << "EXCEL file" << true << false << false << false << false << false << false << "Excel (*.xls *.xlsx)";
    // The test does not touch the release list, so this row describes the layout of the release
    // selected at first. A file to browse and a user are what versionFileMaker expects of release
    // 7; releases 5 and 6 hide both.
    QTest::newRow("FILEMAKER") << "FILEMAKER" << "File path" << true << true << false << false << false << true << true << "FileMaker (*.fp?)";
    QTest::newRow("MYSQL") << "MYSQL" << "MySQL database" << false << true << false << true << false << false << true << "";
    QTest::newRow("ORACLE") << "ORACLE" << "ORACLE database" << false << true << true << false << false << false << true << "";
    // The empty label means that both the database label and its field are hidden.
    QTest::newRow("OUTLOOK") << "OUTLOOK" << "" << false << false << false << false << false << false << true << "";
    QTest::newRow("OUTLOOK EXPRESS") << "OUTLOOK EXPRESS" << "" << false << false << false << false << false << false << false << "";
    QTest::newRow("PARADOX") << "PARADOX" << "PARADOX directory" << true << false << false << false << false << false << false << "Paradox (*.db)";
    // No user here although SQL Server can ask for one: security starts on WINDOWS, and
    // securiteSqlServer covers the other choice.
    QTest::newRow("SQL SERVER") << "SQL SERVER" << "SQL SERVER database" << false << false << false << true << true << false << true << "";
    QTest::newRow("TEXT-CSV") << "TEXT-CSV" << "File path" << true << false << false << false << false << false << false << "Text file (*.asc *.csv *.tab *.txt)";
    QTest::newRow("OTHER") << "OTHER" << "Database" << false << false << false << false << false << false << true << "";
    // clang-format on
}

void tst_TfImportTable::dispositionParType()
{
    QFETCH(QString, type);
    QFETCH(QString, libelle);
    QFETCH(bool, parcourir);
    QFETCH(bool, utilisateur);
    QFETCH(bool, schema);
    QFETCH(bool, serveur);
    QFETCH(bool, securite);
    QFETCH(bool, version);
    QFETCH(bool, test);
    QFETCH(QString, filtre);
    auto assistant = Ouvrir(2);
    // Settings typed for another kind are emptied by the choice.
    Choisir(*assistant, type == QLatin1String("DB2") ? QStringLiteral("ORACLE") : QStringLiteral("DB2"));
    for (const char* champ : {"edServeur", "edNomSGBD", "edNomUtilisateur", "edMotDePasse", "edSchema"})
        if (auto* e = Enfant<QLineEdit>(*assistant, champ); e->isVisible())
            QTest::keyClicks(e, QStringLiteral("typed"));
    Choisir(*assistant, type);
    // Hidden fields are checked as well: a text left in one would go unseen by the user.
    for (const char* champ : {"edServeur", "edNomSGBD", "edNomUtilisateur", "edMotDePasse", "edSchema"})
        QVERIFY2(Enfant<QLineEdit>(*assistant, champ)->text().isEmpty(), champ);
    QVERIFY(Enfant<QWidget>(*assistant, "panelSGBD")->isVisible());
    const auto montre = [&](const char* nom) { return Enfant<QWidget>(*assistant, nom)->isVisible(); };
    QCOMPARE(montre("affBaseDonnee"), !libelle.isEmpty());
    QCOMPARE(montre("edNomSGBD"), !libelle.isEmpty());
    if (!libelle.isEmpty())
        QCOMPARE(Enfant<QLabel>(*assistant, "affBaseDonnee")->text(), libelle);
    QCOMPARE(montre("bpParcourir"), parcourir);
    for (const char* nom : {"affNomUtilisateur", "edNomUtilisateur", "affMotDePasse", "edMotDePasse"})
        QCOMPARE(montre(nom), utilisateur);
    QCOMPARE(montre("edSchema"), schema);
    QCOMPARE(montre("affSchema"), schema);
    QCOMPARE(montre("edServeur"), serveur);
    QCOMPARE(montre("affServeur"), serveur);
    QCOMPARE(montre("cbSecurite"), securite);
    QCOMPARE(montre("affSecurite"), securite);
    if (securite)
        QCOMPARE(Enfant<QComboBox>(*assistant, "cbSecurite")->currentText(), QStringLiteral("WINDOWS"));
    QCOMPARE(montre("cbVersion"), version);
    QCOMPARE(montre("affVersion"), version);
    QCOMPARE(montre("bpTestConnectionSGBD"), test);
    // The rest concerns the browse dialog, so kinds without that button end here, and no picture
    // of their page is taken.
    if (!parcourir)
        return;
    QString titre;
    QStringList filtres;
    bool expire = false;
    // Armed before the click because the file dialog is modal. It is rejected once its title and
    // filters are read, so no file is chosen and the page stays as it was.
    QuandDialogue<QFileDialog>(
        [&](QFileDialog& d) {
            titre = d.windowTitle();
            filtres = d.nameFilters();
            d.reject();
        },
        &expire);
    Cliquer(*assistant, "bpParcourir");
    QVERIFY(!expire);
    QCOMPARE(titre, QStringLiteral("Select database"));
    // The whole list is compared, so a second filter, such as one for all files, would fail the
    // test.
    QCOMPARE(filtres, QStringList{filtre});
    const QPixmap image = assistant->grab();
    const QString dossier = qEnvironmentVariable("EMAIL_CAPTURES_DIR");
    if (!dossier.isEmpty())
        QVERIFY(image.save(dossier + QStringLiteral("/import-page1-%1.png").arg(type)));
}

// Releases 5 and 6 reach a server: no file, no user; 7 names a file.
void tst_TfImportTable::versionFileMaker_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("fichier");
    QTest::newRow("5") << "5" << false;
    QTest::newRow("6") << "6" << false;
    QTest::newRow("7") << "7" << true;
}

void tst_TfImportTable::versionFileMaker()
{
    QFETCH(QString, version);
    QFETCH(bool, fichier);
    auto assistant = Ouvrir(2);
    Choisir(*assistant, QStringLiteral("FILEMAKER"));
    QCOMPARE(Enfant<QLabel>(*assistant, "affVersion")->text(), QStringLiteral("Release"));
    auto* versions = Enfant<QComboBox>(*assistant, "cbVersion");
    QCOMPARE(versions->count(), 3);
    // The layout has to follow the release alone, with the kind left unchanged.
    versions->setCurrentText(version);
    for (const char* nom : {"edNomSGBD", "bpParcourir", "edNomUtilisateur", "edMotDePasse"})
        QCOMPARE(Enfant<QWidget>(*assistant, nom)->isVisible(), fichier);
    // The text itself is compared, not the visibility: for releases 5 and 6 the label has to be
    // emptied.
    QCOMPARE(Enfant<QLabel>(*assistant, "affBaseDonnee")->text(),
             fichier ? QStringLiteral("File path") : QString());
}

// The user and the password belong to SQL SERVER security only.
void tst_TfImportTable::securiteSqlServer()
{
    auto assistant = Ouvrir(2);
    Choisir(*assistant, QStringLiteral("SQL SERVER"));
    auto* securite = Enfant<QComboBox>(*assistant, "cbSecurite");
    QCOMPARE(securite->currentText(), QStringLiteral("WINDOWS"));
    QVERIFY(!Enfant<QWidget>(*assistant, "edNomUtilisateur")->isVisible());
    securite->setCurrentText(QStringLiteral("SQL SERVER"));
    for (const char* nom : {"affNomUtilisateur", "edNomUtilisateur", "affMotDePasse", "edMotDePasse"})
        QVERIFY2(Enfant<QWidget>(*assistant, nom)->isVisible(), nom);
    auto* motDePasse = Enfant<QLineEdit>(*assistant, "edMotDePasse");
    QCOMPARE(motDePasse->echoMode(), QLineEdit::Password);
    // Typed characters show as '#'.
    QCOMPARE(motDePasse->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, motDePasse),
             int('#'));
    // Going back to WINDOWS has to hide the password again, so the change is tested in both
    // directions.
    securite->setCurrentText(QStringLiteral("WINDOWS"));
    QVERIFY(!Enfant<QWidget>(*assistant, "edMotDePasse")->isVisible());
}

// Page 1's buttons and the box each case shows; the wizard stays on page 1, disconnected.
void tst_TfImportTable::textesDeConnexion_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QByteArray>("bouton");
    // Only the beginning of the message is given, because what follows can hold the path of the
    // test folder or the reason reported for the failure.
    QTest::addColumn<QString>("debut");
    // Two blanks rather than nothing: a name made only of blanks counts as empty.
    QTest::newRow("MySQL without a name, Next") << "MYSQL"
                                                << "  " << QByteArray("bpSuivantPH1") << "Field empty";
    QTest::newRow("MySQL without a name, Test") << "MYSQL"
                                                << "" << QByteArray("bpTestConnectionSGBD") << "Field empty";
    QTest::newRow("missing text file") << "TEXT-CSV"
                                       << "absent/contacts.csv" << QByteArray("bpSuivantPH1")
                                       << "Database connection failed.\n\nThe file \"";
    QTest::newRow("Access test") << "ACCESS"
                                 << "absent.mdb" << QByteArray("bpTestConnectionSGBD")
                                 << "Database connection failed.\n\n";
    QTest::newRow("folder without a table")
        << "DBASE"
        << "vide/" << QByteArray("bpSuivantPH1") << "The database does not contain any table";
}

void tst_TfImportTable::textesDeConnexion()
{
    QFETCH(QString, type);
    QFETCH(QString, base);
    QFETCH(QByteArray, bouton);
    QFETCH(QString, debut);
    // Made for all rows though only the DBASE one uses it. The folder "absent" is deliberately not
    // made, so that the text file of that row cannot exist.
    QVERIFY(QDir().mkpath(m_base->Chemin(QStringLiteral("vide"))));
    auto assistant = Ouvrir(2);
    Choisir(*assistant, type);
    auto* champ = Enfant<QLineEdit>(*assistant, "edNomSGBD");
    // A blank name is typed as it is; put through Chemin it would become a real path and the
    // "Field empty" cases would vanish.
    QTest::keyClicks(champ, base.trimmed().isEmpty() ? base : m_base->Chemin(base));
    // With the server filled in, the database name is the field left empty, so the focus check
    // below can expect the cursor in that one.
    if (type == QLatin1String("MYSQL"))
        QTest::keyClicks(Enfant<QLineEdit>(*assistant, "edServeur"), QStringLiteral("127.0.0.1"));
    m_boite->effacer();
    Cliquer(*assistant, bouton.constData());
    // Exactly one box: a second message after the first would fail here, before any text is
    // compared.
    QCOMPARE(m_boite->textes().size(), 1);
    QVERIFY2(m_boite->textes().constFirst().startsWith(debut), qPrintable(m_boite->textes().constFirst()));
    // The kind of box goes with the cause: an error for an empty field, which also gets the focus,
    // a warning for a source without tables, and plain information for a failed connection.
    const BoiteMessage::Genre genre = m_boite->affichages().constFirst().genre;
    if (debut == QLatin1String("Field empty")) {
        QCOMPARE(genre, BoiteMessage::Genre::Erreur);
        QCOMPARE(assistant->focusWidget(), champ);
    } else if (debut.startsWith(QLatin1String("The database"))) {
        QCOMPARE(genre, BoiteMessage::Genre::Avertissement);
    } else {
        QCOMPARE(genre, BoiteMessage::Genre::Information);
    }
    auto* onglets = Enfant<QTabWidget>(*assistant, "tabOnglet");
    QCOMPARE(onglets->currentIndex(), 0);
    QVERIFY(!onglets->isTabVisible(1));
}

// A table listed but unreadable: the launch says why rather than "No table selected".
void tst_TfImportTable::tableIllisible()
{
    const QString dossier = m_base->Chemin(QStringLiteral("dbf"));
    QVERIFY(QDir().mkpath(dossier));
    QFile abime(dossier + QStringLiteral("/abime.dbf"));
    QVERIFY(abime.open(QIODevice::WriteOnly));
    // The table list goes by file name, so this file is offered like a real table; its content is
    // what cannot be read.
    abime.write("not a dBase file");
    abime.close();
    auto assistant = Ouvrir(2);
    Choisir(*assistant, QStringLiteral("DBASE"));
    QTest::keyClicks(Enfant<QLineEdit>(*assistant, "edNomSGBD"), dossier + QLatin1Char('/'));
    Cliquer(*assistant, "bpSuivantPH1");
    QCOMPARE(Enfant<QComboBox>(*assistant, "cbListeTables")->currentText(), QStringLiteral("abime.dbf"));
    // The unreadable table does not stop the way to page 4; the reason is expected at the launch,
    // in one box that names the file.
    Cliquer(*assistant, "bpSuivantPH2");
    Cliquer(*assistant, "bpSuivantPH3");
    m_boite->effacer();
    Cliquer(*assistant, "bpLancerImportPH4");
    QCOMPARE(m_boite->textes().size(), 1);
    QVERIFY(m_boite->textes().constFirst() != QLatin1String("No table selected"));
    QVERIFY2(m_boite->textes().constFirst().contains(QStringLiteral("abime.dbf")),
             qPrintable(m_boite->textes().constFirst()));
    QCOMPARE(assistant->NbImports(), 0);
}

// The change button opens the rule dialog on the current rule; an incomplete entry changes nothing.
void tst_TfImportTable::regleModifieeParDialogue()
{
    auto assistant = Ouvrir(2);
    Connecter(*assistant);
    Cliquer(*assistant, "bpSuivantPH2");
    AjouterRegleParDialogue(*assistant, QStringLiteral("Email"), QStringLiteral("Contain"),
                            QStringLiteral("b.FR"));
    auto* regles = Enfant<QTableWidget>(*assistant, "dbgFiltrageImport");
    auto* apercu = Enfant<QTableView>(*assistant, "dbgTableImportee");
    QCOMPARE(LignesApercu(*assistant), 1);
    // The change button works on the current rule, so a cell of the first row is made current
    // before the click.
    regles->setCurrentCell(0, 0);
    QStringList vu;
    bool expire = false;
    QuandDialogue<TfAjoutFiltre>(
        [&](TfAjoutFiltre& d) {
            // The values are read before anything is altered, to prove that the dialog opened
            // filled with the rule to change. The callback then types another rule and confirms it
            // by calling the OK slot directly.
            vu = {d.windowTitle(), d.cbChamp->currentText(), d.cbOperateur->currentText(),
                  d.edValeur->text()};
            d.cbChamp->setCurrentText(QStringLiteral("Nom"));
            d.cbOperateur->setCurrentText(QStringLiteral("="));
            d.edValeur->clear();
            QTest::keyClicks(d.edValeur, QStringLiteral("Paul"));
            d.bpOkClick();
        },
        &expire);
    Cliquer(*assistant, "bpModifierFiltrage");
    QVERIFY(!expire);
    QCOMPARE(vu, (QStringList{"Add filter rule", "Email", "Contain", "b.FR"}));
    // Still one rule: the change replaces the row in place and does not add a second one.
    QCOMPARE(regles->rowCount(), 1);
    QCOMPARE(regles->item(0, 0)->text(), QStringLiteral("Nom"));
    QCOMPARE(regles->item(0, 1)->text(), QStringLiteral("="));
    QCOMPARE(regles->item(0, 2)->text(), QStringLiteral("Paul"));
    QCOMPARE(LignesApercu(*assistant), 1);
    QCOMPARE(apercu->model()->index(0, 0).data().toString(), QStringLiteral("c@d.fr"));
    // Without a value the rule stays.
    regles->setCurrentCell(0, 0);
    m_boite->effacer();
    QuandDialogue<TfAjoutFiltre>(
        [&](TfAjoutFiltre& d) {
            // Only the value is emptied; the field and the operator stay filled, so the refusal is
            // due to the value alone. The row must still read Paul afterwards.
            d.edValeur->clear();
            d.bpOkClick();
        },
        &expire);
    Cliquer(*assistant, "bpModifierFiltrage");
    QVERIFY(!expire);
    QCOMPARE(m_boite->textes(), QStringList{QStringLiteral("Unable tot modify, incomplete field")});
    QCOMPARE(regles->item(0, 2)->text(), QStringLiteral("Paul"));
    QCOMPARE(Enfant<QPushButton>(*assistant, "bpModifierFiltrage")->toolTip(),
             QStringLiteral("Change filter"));
    // A new rule without a value is not added.
    m_boite->effacer();
    AjouterRegleParDialogue(*assistant, QStringLiteral("Nom"), QStringLiteral("="), QString());
    QCOMPARE(m_boite->textes(), QStringList{QStringLiteral("Unable to create rule, incomplete field")});
    QCOMPARE(regles->rowCount(), 1);
    QCOMPARE(Enfant<QLabel>(*assistant, "affRegleFiltrageDeLImport")->text(),
             QStringLiteral("Import filter rules"));
}

// "Numerous imports" is kept from one opening to the next; "Delete previous import" is not.
void tst_TfImportTable::importsMultiplesGardes()
{
    {
        // The inner block destroys the first wizard, so the second one can only learn the choice
        // from what was kept.
        auto assistant = Ouvrir(2);
        auto* multiples = Enfant<QCheckBox>(*assistant, "cbImportsMultiples");
        QVERIFY(!multiples->isChecked());
        multiples->setChecked(true);
    }
    auto assistant = Ouvrir(2);
    auto* multiples = Enfant<QCheckBox>(*assistant, "cbImportsMultiples");
    QVERIFY(multiples->isChecked());
    QVERIFY(!Enfant<QCheckBox>(*assistant, "cbEffaceDernierImport")->isChecked());
    multiples->setChecked(false);
    // The earlier wizard is still open at this point, so the unchecked state has to be kept when
    // the box changes, not when the window closes.
    auto suivant = Ouvrir(2);
    QVERIFY(!Enfant<QCheckBox>(*suivant, "cbImportsMultiples")->isChecked());
}

// The mapping grid's titles show whole.
void tst_TfImportTable::titresEntiers()
{
    auto assistant = Ouvrir(2);
    Connecter(*assistant);
    Cliquer(*assistant, "bpSuivantPH2");
    Cliquer(*assistant, "bpSuivantPH3");
    auto* grille = Enfant<QTableWidget>(*assistant, "dbgFormatImports");
    // Measured with the header's own font, which may differ from that of the cells. The 8 extra
    // pixels leave room for the margins around the title.
    const QFontMetrics mesure(grille->horizontalHeader()->font());
    for (int c = 0; c < 2; ++c) {
        const QString titre = grille->horizontalHeaderItem(c)->text();
        QVERIFY2(grille->columnWidth(c) > mesure.horizontalAdvance(titre) + 8, qPrintable(titre));
    }
}

// A source of 100,000 rows of which a rule keeps every other one: the preview shows them all, read
// by pages while the window serves its 1 ms timer, and Ctrl+End in it brings the last one into view.
void tst_TfImportTable::apercuEntierSansBloquer()
{
    const QString gros = m_base->Chemin(QStringLiteral("gros.csv"));
    {
        QFile f(gros);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QByteArray texte("Email;Nom;Age\n");
        for (int i = 0; i < 100000; ++i)
            texte += QStringLiteral("u%1@example.test;N%1;%2\n").arg(i).arg(i % 2).toLatin1();
        f.write(texte);
    }
    auto assistant = Ouvrir(2);
    Choisir(*assistant, QStringLiteral("TEXT-CSV"));
    QTest::keyClicks(Enfant<QLineEdit>(*assistant, "edNomSGBD"), gros);
    MesureBlocage blocage;
    // Measuring starts before the connection and stops after Ctrl+End, so it covers the opening,
    // the rule, the paging and the jump to the last row.
    blocage.Demarrer();
    Cliquer(*assistant, "bpSuivantPH1");
    Cliquer(*assistant, "bpSuivantPH2");
    AjouterRegleParDialogue(*assistant, QStringLiteral("Age"), QStringLiteral("="), QStringLiteral("1"));
    // The rule is entered on page 3 and the preview looked at on page 2; the view has to be
    // visible to take the click and the key.
    Cliquer(*assistant, "bpPrecedPH3");
    auto* apercu = Enfant<QTableView>(*assistant, "dbgTableImportee");
    QVERIFY(apercu->isVisible());
    QAbstractItemModel* lignes = apercu->model();
    QVERIFY(lignes);
    // Waits for the first rows only, so that the click below falls while others may still be
    // coming. Rows can arrive by insertion or by a reset of the model, hence the two signals.
    AttenteSurSignaux remplie([lignes] { return lignes->rowCount() > 0; });
    remplie.Sur(lignes, &QAbstractItemModel::rowsInserted).Sur(lignes, &QAbstractItemModel::modelReset);
    QVERIFY(remplie.Attendre(30000));
    QTest::mouseClick(apercu->viewport(), Qt::LeftButton, {},
                      apercu->visualRect(apercu->model()->index(0, 0)).center());
    // Gives the view a current cell and the keyboard focus, which Ctrl+End needs; the full count
    // is awaited only after that.
    QCOMPARE(apercu->currentIndex().row(), 0);
    QCOMPARE(LignesApercu(*assistant), 50000);
    QTest::keyClick(apercu, Qt::Key_End, Qt::ControlModifier);
    const qint64 pire = blocage.Arreter();
    // Ctrl+End goes to the last row's last cell.
    const QModelIndex derniere = apercu->currentIndex();
    QCOMPARE(derniere.row(), 49999);
    QCOMPARE(derniere.siblingAtColumn(0).data().toString(), QStringLiteral("u99999@example.test"));
    QCOMPARE(derniere.data().toString(), QStringLiteral("1"));
    QVERIFY(apercu->viewport()->rect().contains(apercu->visualRect(derniere)));
    QCOMPARE(apercu->model()->index(0, 0).data().toString(), QStringLiteral("u1@example.test"));
    // The columns grew with the longer rows that came after the first.
    QVERIFY(apercu->columnWidth(0) >
            apercu->fontMetrics().horizontalAdvance(derniere.siblingAtColumn(0).data().toString()));
    QVERIFY(apercu->columnWidth(1) > apercu->fontMetrics().horizontalAdvance(QStringLiteral("N99999")));
    // The longest block has to stay under 100 ms. The wall clock figure appears only in the
    // message, to help judge a failure on a busy machine.
    QVERIFY2(pire < 100, qPrintable(QStringLiteral("window blocked %1 ms (wall clock %2 ms)")
                                        .arg(pire)
                                        .arg(blocage.PlusLongMurMs())));
    QCOMPARE(m_boite->textes(), QStringList());
    assistant->grab().save(QStringLiteral("/tmp/i57b_apercu_fin.png"));
}

// Long addresses show whole in the preview when the window has room for them.
void tst_TfImportTable::apercuAdressesEntieres()
{
    const QString longue =
        QStringLiteral("firstname.middlename.lastname.department@subsidiary.example-company.test");
    QFile f(m_csv);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QStringLiteral("Email;Nom;Age\n%1;Jean;30\nc@d.fr;Paul;9\n").arg(longue).toLatin1());
    f.close();
    auto assistant = Ouvrir(2);
    // Wide enough for the long address and the two short columns together; in a narrower window
    // the check on the last column could not hold.
    assistant->resize(1000, 520);
    Connecter(*assistant);
    QCOMPARE(LignesApercu(*assistant), 2);
    auto* apercu = Enfant<QTableView>(*assistant, "dbgTableImportee");
    QVERIFY(apercu->isVisible());
    const QFontMetrics mesure(apercu->font());
    QVERIFY2(
        apercu->columnWidth(0) > mesure.horizontalAdvance(longue),
        qPrintable(
            QStringLiteral("%1 <= %2").arg(apercu->columnWidth(0)).arg(mesure.horizontalAdvance(longue))));
    // The other columns stay in view beside it.
    const QRect derniere = apercu->visualRect(apercu->model()->index(0, 2));
    // Age is the last column: if its cell of the first row lies wholly inside the viewport,
    // widening the first column has pushed nothing out of sight.
    QVERIFY(apercu->viewport()->rect().contains(derniere));
    assistant->grab().save(QStringLiteral("/tmp/i57b_apercu_largeurs.png"));
}

// A file of several pages whose one long address ends a page far below the rows in view: the
// columns are measured on the rows in view, not again on each page that comes, so that address
// widens its column once it is scrolled into view, not before.
void tst_TfImportTable::apercuLargeursDesLignesVues()
{
    const QString longue =
        QStringLiteral("firstname.middlename.lastname.department@subsidiary.example-company.test");
    // Rows count from 0, so this is the last row of the second page: with pages of 100 rows it
    // would be row 199 of 310. The 10 extra rows make a last page that is not full.
    const int ligneLongue = 2 * ModeleApercuImport::LignesParPage - 1;
    const int lignes = 3 * ModeleApercuImport::LignesParPage + 10;
    const QString fichier = m_base->Chemin(QStringLiteral("pages.csv"));
    {
        QFile f(fichier);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QByteArray texte("Email;Nom;Age\n");
        for (int i = 0; i < lignes; ++i)
            texte +=
                (i == ligneLongue ? longue : QStringLiteral("u%1@example.test").arg(i)).toLatin1() + ";N;1\n";
        f.write(texte);
    }
    auto assistant = Ouvrir(2);
    assistant->resize(1000, 520);
    Choisir(*assistant, QStringLiteral("TEXT-CSV"));
    QTest::keyClicks(Enfant<QLineEdit>(*assistant, "edNomSGBD"), fichier);
    Cliquer(*assistant, "bpSuivantPH1");
    // Waits until all pages are loaded: the long address is then in the model, and the narrow
    // column checked below shows that loading it did not widen anything.
    QCOMPARE(LignesApercu(*assistant), lignes);
    auto* apercu = Enfant<QTableView>(*assistant, "dbgTableImportee");
    QVERIFY(apercu->isVisible());
    const int longueur = QFontMetrics(apercu->font()).horizontalAdvance(longue);
    QVERIFY2(apercu->columnWidth(0) < longueur, qPrintable(QString::number(apercu->columnWidth(0))));
    assistant->grab().save(QStringLiteral("/tmp/apercu_lignes_vues_debut.png"));
    // The scroll bar dragged down to that row.
    apercu->verticalScrollBar()->setValue(ligneLongue);
    QVERIFY(apercu->viewport()->rect().contains(apercu->visualRect(apercu->model()->index(ligneLongue, 0))));
    // No events are processed between the scroll and this check, so the widening has to follow
    // from the scroll itself and not from a later timer.
    QVERIFY2(apercu->columnWidth(0) > longueur,
             qPrintable(QStringLiteral("%1 <= %2").arg(apercu->columnWidth(0)).arg(longueur)));
    QCOMPARE(m_boite->textes(), QStringList());
    assistant->grab().save(QStringLiteral("/tmp/apercu_lignes_vues_defile.png"));
}

// The preview shows each cell as the file's charset, quoting and declared column types make it.
void tst_TfImportTable::apercuCellules_data()
{
    QTest::addColumn<QByteArray>("contenu");
    // An empty value means that no Schema.ini is written, and the charset and column types then
    // have to come from the CSV file alone.
    QTest::addColumn<QByteArray>("schemaIni");
    QTest::addColumn<QStringList>("cellules");

    const QString accents = QStringLiteral("Zo\u00eb D\u00e9j\u00e0 \u20ac");
    const QByteArray utf8 = "Email;Nom\na@b.fr;" + accents.toUtf8() + "\n";
    QTest::newRow("utf-8") << utf8 << QByteArray() << QStringList{"a@b.fr", accents};
    QTest::newRow("utf-8 with byte-order mark")
        << "\xEF\xBB\xBF" + utf8 << QByteArray() << QStringList{"a@b.fr", accents};
    // The same text in one byte per letter, with 0x80 for the euro sign. These bytes are not valid
    // UTF-8, and the reader has to see that without being told.
    QTest::newRow("windows-1252") << QByteArray("Email;Nom\na@b.fr;Zo\xEB D\xE9j\xE0 \x80\n") << QByteArray()
                                  << QStringList{"a@b.fr", accents};
    // The section must bear the name of the CSV file to apply to it. In the OEM charset 0x82 and
    // 0x85 are the accented letters expected here, whereas Windows-1252 would give punctuation
    // marks.
    QTest::newRow("schema.ini oem") << QByteArray("Email;Nom\na@b.fr;D\x82j\x85\n")
                                    << QByteArray("[contacts.csv]\r\nCharacterSet=OEM\r\n")
                                    << QStringList{"a@b.fr", QStringLiteral("D\u00e9j\u00e0")};
    // Inside quotes the semicolon belongs to the value, a doubled quote stands for one, and the
    // line feed stays, because the column is not declared as a memo.
    QTest::newRow("quoted separator, quotes and line break")
        << QByteArray("Email;Nom\n\"a;b@c.fr\";\"say \"\"hi\"\"\nthen \"\"bye\"\"\"\n") << QByteArray()
        << QStringList{"a;b@c.fr", "say \"hi\"\nthen \"bye\""};
    // The missing fields show as empty cells, so the row keeps the three columns of the header.
    QTest::newRow("fewer fields than columns")
        << QByteArray("Email;Nom;Age\nx@y.fr\n") << QByteArray() << QStringList{"x@y.fr", "", ""};
    // Notes is declared as a memo, so its cells get the shaping tested alone in texteApercu: here
    // CR LF becomes two blanks, and in the next row 60 bytes are cut to 50.
    const QByteArray memo("[contacts.csv]\r\nCol1=Email Text\r\nCol2=Notes Memo\r\n");
    QTest::newRow("memo: line breaks as blanks")
        << QByteArray("Email;Notes\na@b.fr;\"first line\r\nsecond\"\n") << memo
        << QStringList{"a@b.fr", "first line  second"};
    const QString longue = QString(30, QChar(0xE9));
    QTest::newRow("memo: 50 bytes, whole characters") << "Email;Notes\na@b.fr;" + longue.toUtf8() + "\n"
                                                      << memo << QStringList{"a@b.fr", longue.left(25)};
}

void tst_TfImportTable::apercuCellules()
{
    QFETCH(QByteArray, contenu);
    QFETCH(QByteArray, schemaIni);
    QFETCH(QStringList, cellules);
    {
        QFile f(m_csv);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(contenu);
    }
    if (!schemaIni.isEmpty()) {
        // Placed in the same folder as the CSV file and written before the wizard opens, since it
        // describes how that file is to be read.
        QFile f(m_base->Chemin(QStringLiteral("Schema.ini")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(schemaIni);
    }
    auto assistant = Ouvrir(2);
    Connecter(*assistant);
    QCOMPARE(LignesApercu(*assistant), 1);
    const QAbstractItemModel* apercu = Enfant<QTableView>(*assistant, "dbgTableImportee")->model();
    QStringList vues;
    // Goes through all the columns of the model, so the comparison below also fails when there is
    // one too many or one too few.
    for (int c = 0; c < apercu->columnCount(); ++c)
        vues << apercu->index(0, c).data().toString();
    QCOMPARE(vues, cellules);
    QCOMPARE(m_boite->textes(), QStringList());
    assistant->grab().save(
        QStringLiteral("/tmp/apercu_cellules_%1.png")
            .arg(QString::fromLatin1(QTest::currentDataTag())
                     .replace(QRegularExpression(QStringLiteral("[^a-z0-9-]+")), QStringLiteral("_"))));
}

// Supplies main() with the QApplication that widgets need. The .moc file is included after it
// because a class with Q_OBJECT defined in a .cpp file needs its generated code in the same file.
QTEST_MAIN(tst_TfImportTable)
#include "tst_TfImportTable.moc"
