// The import wizard driven like a user on a small CSV file and a real SQLite database: connection,
// table preview, a filter rule, the mapping dialog, the launch under the progress dialog, the
// missing Email warning, and the mapping kept for the next use.

#include "recipients/ui/TfImportChamp.h"
#include "recipients/ui/TfImportTable.h"
#include "recipients/ui/TfTacheImport.h"
#include "shell/support/PiloteDialogue.h"
#include "support/BaseDeTest.h"
#include "support/PiloteImport.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <memory>

class tst_TfImportTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void importerAvecFiltreEtCorrespondance();
    void emailNonAffecte();
    void correspondanceGardee();
    void texteApercu_data();
    void pagesEnImages();
    void texteApercu();

private:
    std::unique_ptr<TfImportTable> Ouvrir(int mode);
    void Connecter(TfImportTable& assistant);
    template <typename T> T* Enfant(QObject& parent, const char* nom)
    {
        T* e = parent.findChild<T*>(QLatin1String(nom));
        if (!e)
            qFatal("no %s", nom);
        return e;
    }
    // Confirms the import's end report; the counts it showed.
    QString LancerEtConfirmer(TfImportTable& assistant);

    std::unique_ptr<BaseDeTest> m_base;
    QString m_csv;
};

void tst_TfImportTable::init()
{
    m_base = std::make_unique<BaseDeTest>(BaseDeTest::Genre::SQLite);
    QVERIFY2(m_base->Erreur().isEmpty(), qPrintable(m_base->Erreur()));
    m_csv = m_base->Chemin(QStringLiteral("contacts.csv"));
    QFile f(m_csv);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("Email;Nom;Age\nA@B.fr;Jean;30\nc@d.fr;Paul;9\n;;\ne@f.fr;Marc;45\n");
}

void tst_TfImportTable::cleanup()
{
    m_base.reset();
}

std::unique_ptr<TfImportTable> tst_TfImportTable::Ouvrir(int mode)
{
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

QString tst_TfImportTable::LancerEtConfirmer(TfImportTable& assistant)
{
    QString compte;
    bool expire = false;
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
    QVERIFY(!onglets->isTabVisible(1));
    Connecter(*assistant);
    QCOMPARE(onglets->currentIndex(), 1);
    QCOMPARE(Enfant<QComboBox>(*assistant, "cbListeTables")->currentText(), QStringLiteral("contacts.csv"));
    auto* apercu = Enfant<QTableWidget>(*assistant, "dbgTableImportee");
    QCOMPARE(apercu->rowCount(), 4);
    QCOMPARE(apercu->item(0, 0)->text(), QStringLiteral("A@B.fr"));

    Enfant<QPushButton>(*assistant, "bpSuivantPH2")->click();
    QCOMPARE(onglets->currentIndex(), 2);
    // Texts compare without case: only A@B.fr contains "b.FR".
    Enfant<QComboBox>(*assistant, "cbChampFiltre")->setCurrentText(QStringLiteral("Email"));
    Enfant<QComboBox>(*assistant, "cbOperateurFiltre")->setCurrentText(QStringLiteral("Contain"));
    Enfant<QLineEdit>(*assistant, "edValeurFiltre")->setText(QStringLiteral("b.FR"));
    Enfant<QPushButton>(*assistant, "bpAjoutRegleFiltrage")->click();
    QCOMPARE(Enfant<QTableWidget>(*assistant, "dbgFiltrageImport")->rowCount(), 1);
    QCOMPARE(apercu->rowCount(), 1);

    Enfant<QPushButton>(*assistant, "bpSuivantPH3")->click();
    QCOMPARE(onglets->currentIndex(), 3);
    MapperParDialogue(*assistant, QStringLiteral("Email"), "rbImportChamp");
    MapperParDialogue(*assistant, QStringLiteral("Nom"), "rbImportNouveauChamp");
    QCOMPARE(Enfant<QListWidget>(*assistant, "lbListChampAImporter")->count(), 1);
    QCOMPARE(Enfant<QTableWidget>(*assistant, "dbgFormatImports")->rowCount(), 2);
    QVERIFY(assistant->VerifierEmailAffecte());

    const QString compte = LancerEtConfirmer(*assistant);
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
    assistant->Affecter(QStringLiteral("Nom"), QStringLiteral("Indice Message"));
    QString message;
    QuandDialogue<QMessageBox>([&](QMessageBox& b) {
        message = b.text();
        b.accept();
    });
    Enfant<QPushButton>(*assistant, "bpLancerImportPH4")->click();
    QCOMPARE(message, QStringLiteral("Email field not assigned"));
    QCOMPARE(assistant->NbImports(), 0);
    QVERIFY(assistant->isVisible());
    QCOMPARE(m_base->Lire("select count(*) from ListeRouge").toInt(), 0);
}

void tst_TfImportTable::correspondanceGardee()
{
    {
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
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("mysql");
    QTest::addColumn<QString>("attendu");
    const QString long60 = QString(60, QLatin1Char('x'));
    const QString accents = QString(30, QChar(0xe9)); // two bytes each in UTF-8
    QTest::newRow("memo, line break")
        << QStringLiteral("first line\r\nsecond") << int(TypeColonneSource::Memo) << false
        << QStringLiteral("first line  second");
    QTest::newRow("memo, 50 bytes") << long60 << int(TypeColonneSource::Memo) << false << long60.left(50);
    QTest::newRow("memo, whole characters")
        << accents << int(TypeColonneSource::Memo) << false << accents.left(25);
    QTest::newRow("memo, mysql: 50 characters")
        << accents << int(TypeColonneSource::Memo) << true << accents.left(30);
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
    Enfant<QComboBox>(*assistant, "cbChampFiltre")->setCurrentText(QStringLiteral("Age"));
    Enfant<QComboBox>(*assistant, "cbOperateurFiltre")->setCurrentText(QStringLiteral(">"));
    Enfant<QLineEdit>(*assistant, "edValeurFiltre")->setText(QStringLiteral("18"));
    Enfant<QPushButton>(*assistant, "bpAjoutRegleFiltrage")->click();
    QCOMPARE(Enfant<QTableWidget>(*assistant, "dbgFiltrageImport")->rowCount(), 1);
    capturer(2);
    Enfant<QPushButton>(*assistant, "bpSuivantPH3")->click();
    assistant->Affecter(QStringLiteral("Email"), QStringLiteral("Email"));
    assistant->Affecter(QStringLiteral("Nom"), QStringLiteral("Nom"));
    capturer(3);
}

QTEST_MAIN(tst_TfImportTable)
#include "tst_TfImportTable.moc"
