// Message texts stored in UTF-7 and read back, the import deletion, the message loader seam.

#include "core/Utf7.h"
#include "core/VarGlob.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/Requete.h"
#include "database/SGBD.h"
#include "database/Stockage.h"
#include "database/dataset/DataSet.h"
#include "database/dataset/DialecteSGBD.h"
#include "support/BaseSchemaTemporaire.h"
#include "support/BoiteMessageInterdite.h"

#include <QTest>

#include <memory>

// Qt Test runs init and cleanup around each test and each row of a data-driven one, so a case
// starts on a new SQLite database with no current message. Rows are put in by plain SQL through
// AjouterMessage and looked at with Lire, neither of which encodes or decodes; the calls under
// test go through Stockage. Encoding and decoding are thus checked apart as well as in a round
// trip.
class tst_Stockage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void allerRetour_data();
    void allerRetour();
    void lectureSelonMarque_data();
    void lectureSelonMarque();
    void ecritureSansMessageCourant_data();
    void ecritureSansMessageCourant();
    void ecritureMessageCourant();
    void texteTropLongRefuse();
    void colonneInconnueRefusee_data();
    void colonneInconnueRefusee();
    void datasetRafraichi();
    void supprimerImport();
    void supprimerImportSansNumero();
    void supprimerImportNomTableRefuse();
    void chargeurMessage();

private:
    QVariant Lire(const QString& sql);
    void AjouterMessage(int indice, const QString& dataEncodage, const QString& titre);

    // Null outside a test. The SGBD and the connection given to Stockage and DataSet come from it,
    // so those objects must not outlive it: as locals of the tests they are gone before cleanup
    // resets it.
    std::unique_ptr<BaseSchemaTemporaire> m_base;
};

void tst_Stockage::initTestCase()
{
    // The storage returns its refusals: no box may show.
    BoiteMessageInterdite::installerNouvelle();
}

// A new base per case lets the tests reuse fixed message numbers and table names. The current
// message number is global, outside the base, and needs its own reset: -1 is a value EcrireTexte
// refuses, so a test has to choose its message before it can write through it.
void tst_Stockage::init()
{
    m_base = std::make_unique<BaseSchemaTemporaire>(BaseSchemaTemporaire::Genre::SQLite);
    QVERIFY2(m_base->Erreur().isEmpty(), qPrintable(m_base->Erreur()));
    varGlob().IndiceMessage = -1;
}

// A failed check leaves its test function at once, so the global number is put back here and not
// at the end of the tests that change it.
void tst_Stockage::cleanup()
{
    m_base.reset();
    varGlob().IndiceMessage = -1;
}

// Gives the stored characters as they are, where Stockage::LireTexte would decode them by the
// row's mark.
QVariant tst_Stockage::Lire(const QString& sql)
{
    return m_base->Lire(sql);
}

// The title is stored as given, without encoding, so a test can pair any mark with any text. The
// first arg fills %1; the three texts then go in through one call, which replaces %2 to %4 in a
// single pass, so a percent sign followed by a digit inside a text is not taken for a placeholder.
void tst_Stockage::AjouterMessage(int indice, const QString& dataEncodage, const QString& titre)
{
    SGBD& sgbd = m_base->sgbd();
    sgbd.ExecuterRequete(
        QStringLiteral(
            "insert into Messages ([Indice Message], [Indice Dossier], Message, DataEncodage, Titre) "
            "values (%1, 1, %2, %3, %4)")
            .arg(indice)
            .arg(sgbd.FormaterTexteSQL(QStringLiteral("Message %1").arg(indice)),
                 sgbd.FormaterTexteSQL(dataEncodage), sgbd.FormaterTexteSQL(titre)));
}

void tst_Stockage::allerRetour_data()
{
    QTest::addColumn<QString>("colonne");
    QTest::addColumn<QString>("texte");
    QTest::newRow("greek") << QStringLiteral("Titre") << QStringLiteral("Καλημέρα κόσμε");
    QTest::newRow("cyrillic") << QStringLiteral("Sender") << QStringLiteral("Привет");
    QTest::newRow("chinese") << QStringLiteral("TxtVisuMailWeb") << QStringLiteral("你好，世界");
    // The apostrophes have to survive the SQL literal, and the plus sign opens an encoded run in
    // UTF-7, so it cannot be stored bare.
    QTest::newRow("quote and plus") << QStringLiteral("Txt Balise Desabonnement HTML")
                                    << QStringLiteral("O'Brien's + \"offer\" \\ 100%");
    // U+1F600 takes two UTF-16 units, D83D and DE00, which must both come back, in order, to give
    // the same character.
    QTest::newRow("outside the BMP") << QStringLiteral("Txt Desabonnement Msg Texte")
                                     << QStringLiteral("smile \U0001F600 end");
    // QCOMPARE holds a null and an empty QString equal, so this row does not tell whether the
    // column ends up NULL or empty.
    QTest::newRow("empty") << QStringLiteral("Titre") << QString();
}

// One write is checked three ways: the raw column against the encoder's output, then the decoded
// text through a query and through a dataset, the two kinds of source LireTexte accepts here.
void tst_Stockage::allerRetour()
{
    QFETCH(QString, colonne);
    QFETCH(QString, texte);
    // The old title gives the "empty" row something to replace: a write that skipped empty texts
    // would leave "old" behind.
    AjouterMessage(5, QStringLiteral("utf-7"), QStringLiteral("old"));
    Stockage stockage(m_base->sgbd());
    QVERIFY(stockage.EcrireTexteMessage(5, colonne, texte, nullptr));

    const QString stocke = Lire(QStringLiteral("select [%1] from Messages").arg(colonne)).toString();
    QCOMPARE(stocke, QString::fromLatin1(EncoderUtf7(texte)));

    const QString luRequete =
        Stockage::LireTexte(*m_base->sgbd().OuvrirRequete(QStringLiteral("select * from Messages")), colonne);
    QCOMPARE(luRequete, texte);

    // Opened after the write, so it reads the new row from the database and depends on no refresh;
    // datasetRafraichi covers a dataset that is already open.
    DataSet messages(m_base->connexion());
    messages.SetDialect(std::make_shared<DialecteSGBD>(m_base->sgbd()));
    messages.SetTableName(QStringLiteral("Messages"));
    messages.Open();
    QCOMPARE(Stockage::LireTexte(messages, colonne), texte);
}

void tst_Stockage::lectureSelonMarque_data()
{
    QTest::addColumn<QString>("dataEncodage");
    QTest::addColumn<QString>("stocke");
    QTest::addColumn<QString>("attendu");
    // U+00E9 is 00000000 11101001 in bits; cut in sixes and padded with zeros this gives 0, 14 and
    // 36, the base64 letters A, O and k.
    QTest::newRow("utf-7") << QStringLiteral("utf-7") << QStringLiteral("Hi +AOk-") << QStringLiteral("Hi é");
    QTest::newRow("upper case mark is plain")
        << QStringLiteral("UTF-7") << QStringLiteral("Hi +AOk-") << QStringLiteral("Hi +AOk-");
    QTest::newRow("no mark is plain")
        << QString() << QStringLiteral("Déjà +AOk-") << QStringLiteral("Déjà +AOk-");
    // The last plus opens a run that never comes, and é is no UTF-7 character: the reader gets the
    // stored text back, not an error or an empty string.
    QTest::newRow("undecodable shown as stored")
        << QStringLiteral("utf-7") << QStringLiteral("café +") << QStringLiteral("café +");
}

// The row goes in unencoded, so the expected texts do not depend on EncoderUtf7. LireTexte must
// find the mark in the row itself, hence the select of all columns; DecoderTexte gets the same
// mark by hand and must agree.
void tst_Stockage::lectureSelonMarque()
{
    QFETCH(QString, dataEncodage);
    QFETCH(QString, stocke);
    QFETCH(QString, attendu);
    AjouterMessage(6, dataEncodage, stocke);
    const QString lu = Stockage::LireTexte(
        *m_base->sgbd().OuvrirRequete(QStringLiteral("select * from Messages")), QStringLiteral("Titre"));
    QCOMPARE(lu, attendu);
    QCOMPARE(Stockage::DecoderTexte(dataEncodage, stocke), attendu);
}

void tst_Stockage::ecritureSansMessageCourant_data()
{
    QTest::addColumn<int>("indice");
    QTest::newRow("none") << -1;
    QTest::newRow("zero") << 0;
}

// With no message to write to, both entries return false: EcrireTexte takes the number from the
// global, EcrireTexteMessage from its argument. The reason stays empty, which sets this case apart
// from a refusal the user can act on, such as a text that is too long.
void tst_Stockage::ecritureSansMessageCourant()
{
    QFETCH(int, indice);
    AjouterMessage(1, QStringLiteral("utf-7"), QStringLiteral("kept"));
    varGlob().IndiceMessage = indice;
    Stockage stockage(m_base->sgbd());
    QString raison;
    QVERIFY(!stockage.EcrireTexte(QStringLiteral("Titre"), QStringLiteral("new"), &raison));
    QVERIFY(!stockage.EcrireTexteMessage(indice, QStringLiteral("Titre"), QStringLiteral("new"), &raison));
    QVERIFY(raison.isEmpty());
    QCOMPARE(Lire(QStringLiteral("select Titre from Messages")).toString(), QStringLiteral("kept"));
}

// Two rows are needed to show that the update is limited to the current message: with one, an
// update of the whole table would pass too.
void tst_Stockage::ecritureMessageCourant()
{
    AjouterMessage(1, QStringLiteral("utf-7"), QStringLiteral("one"));
    AjouterMessage(2, QStringLiteral("utf-7"), QStringLiteral("two"));
    varGlob().IndiceMessage = 2;
    Stockage stockage(m_base->sgbd());
    QVERIFY(stockage.EcrireTexte(QStringLiteral("Titre"), QStringLiteral("Ωmega"), nullptr));
    QCOMPARE(Lire(QStringLiteral("select Titre from Messages where [Indice Message] = 1")).toString(),
             QStringLiteral("one"));
    QCOMPARE(Lire(QStringLiteral("select Titre from Messages where [Indice Message] = 2")).toString(),
             QString::fromLatin1(EncoderUtf7(QStringLiteral("Ωmega"))));
}

void tst_Stockage::texteTropLongRefuse()
{
    AjouterMessage(3, QStringLiteral("utf-7"), QStringLiteral("kept"));
    Stockage stockage(m_base->sgbd());
    // "Sender" holds 50 characters: 30 Greek letters fit as typed but not once encoded.
    const QString texte(30, QChar(0x03A9));
    // UTF-7 packs 16-bit units into base64: 30 letters make 480 bits, so 80 characters before the
    // signs around the run are counted.
    QVERIFY(EncoderUtf7(texte).size() > 50);
    QString raison;
    QVERIFY(!stockage.EcrireTexteMessage(3, QStringLiteral("Sender"), texte, &raison));
    QCOMPARE(raison, QStringLiteral("The text is too long for the field Sender: once stored it takes %1 "
                                    "characters, and the field holds 50.\nShorten it; the stored text was "
                                    "not changed.")
                         .arg(EncoderUtf7(texte).size()));
    // AjouterMessage leaves Sender unset, so NULL proves that not even a shortened text was
    // written.
    QVERIFY(Lire(QStringLiteral("select Sender from Messages")).isNull());
    // Exactly the column's size once encoded is accepted.
    const QString juste(50, QLatin1Char('a'));
    // The letter a stands for itself in UTF-7, so 50 of them stay 50 once encoded: the limit
    // itself is allowed.
    QVERIFY(stockage.EcrireTexteMessage(3, QStringLiteral("Sender"), juste, &raison));
    QCOMPARE(Lire(QStringLiteral("select Sender from Messages")).toString(), juste);
}

void tst_Stockage::colonneInconnueRefusee_data()
{
    QTest::addColumn<QString>("colonne");
    QTest::newRow("not a column") << QStringLiteral("Nothing");
    QTest::newRow("not a text column") << QStringLiteral("CompteurOpen");
    // Set between brackets this would read [Titre]=1,[Message], two assignments in place of one
    // name, so the name has to be checked whole.
    QTest::newRow("leaves its brackets") << QStringLiteral("Titre]=1,[Message");
}

// A wrong column is the caller's mistake and throws, unlike a missing message or a long text,
// which return false.
void tst_Stockage::colonneInconnueRefusee()
{
    QFETCH(QString, colonne);
    AjouterMessage(3, QStringLiteral("utf-7"), QStringLiteral("kept"));
    Stockage stockage(m_base->sgbd());
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees,
                             stockage.EcrireTexteMessage(3, colonne, QStringLiteral("x"), nullptr));
    QCOMPARE(Lire(QStringLiteral("select Titre from Messages")).toString(), QStringLiteral("kept"));
}

// The dataset is open before the write and still holds "before". Stockage was given its address
// and must bring it up to date, as the test never reopens it.
void tst_Stockage::datasetRafraichi()
{
    AjouterMessage(4, QStringLiteral("utf-7"), QStringLiteral("before"));
    DataSet messages(m_base->connexion());
    messages.SetDialect(std::make_shared<DialecteSGBD>(m_base->sgbd()));
    messages.SetTableName(QStringLiteral("Messages"));
    messages.Open();
    Stockage stockage(m_base->sgbd(), &messages);
    QVERIFY(stockage.EcrireTexteMessage(4, QStringLiteral("Titre"), QStringLiteral("après"), nullptr));
    QCOMPARE(Stockage::LireTexte(messages, QStringLiteral("Titre")), QStringLiteral("après"));
}

void tst_Stockage::supprimerImport()
{
    SGBD& sgbd = m_base->sgbd();
    sgbd.ExecuterRequete(QStringLiteral("create table Destinataires8 ([Indice Auto] integer primary key, "
                                        "Email varchar(255), [Indice Import] integer)"));
    // Import 0 has two rows, imports 1 and 2 one each. Deleting import 0 leaves rows 3 and 4;
    // deleting import 2 then leaves row 3 alone, the value the last check reads.
    for (auto [indice, import] : {std::pair{1, 0}, {2, 0}, {3, 1}, {4, 2}})
        sgbd.ExecuterRequete(QStringLiteral("insert into Destinataires8 values (%1, 'a%1@x.org', %2)")
                                 .arg(indice)
                                 .arg(import));
    DataSet destinataires(m_base->connexion());
    destinataires.SetDialect(std::make_shared<DialecteSGBD>(sgbd));
    destinataires.SetTableName(QStringLiteral("Destinataires8"));
    destinataires.Open();
    QCOMPARE(destinataires.RecordCount(), 4);

    Stockage stockage(sgbd);
    // 0 is a real import number; only the -1 of supprimerImportSansNumero is shown to mean none.
    QVERIFY(stockage.SupprimerImport(QStringLiteral("Destinataires8"), &destinataires, 0));
    QCOMPARE(Lire(QStringLiteral("select count(*) from Destinataires8")).toInt(), 2);
    QCOMPARE(Lire(QStringLiteral("select count(*) from Destinataires8 where [Indice Import] = 0")).toInt(),
             0);
    QCOMPARE(destinataires.RecordCount(), 2);
    // A closed dataset stays closed.
    destinataires.Close();
    QVERIFY(stockage.SupprimerImport(QStringLiteral("Destinataires8"), &destinataires, 2));
    QVERIFY(!destinataires.Active());
    QCOMPARE(Lire(QStringLiteral("select [Indice Auto] from Destinataires8")).toInt(), 3);
}

void tst_Stockage::supprimerImportSansNumero()
{
    Stockage stockage(m_base->sgbd());
    // No statement runs: the table does not even exist. The caller tells the user; this shows nothing.
    QVERIFY(!stockage.SupprimerImport(QStringLiteral("Destinataires99"), nullptr, -1));
}

// The bracket in the name would close the quoted table name early. The refusal is an exception,
// and Dossiers must still exist after it.
void tst_Stockage::supprimerImportNomTableRefuse()
{
    Stockage stockage(m_base->sgbd());
    QVERIFY_THROWS_EXCEPTION(
        ErreurBaseDeDonnees,
        stockage.SupprimerImport(QStringLiteral("Messages]; drop table [Dossiers"), nullptr, 0));
    QVERIFY(m_base->sgbd().VerifierExistenceTable(QStringLiteral("Dossiers")));
}

void tst_Stockage::chargeurMessage()
{
    Stockage stockage(m_base->sgbd());
    // The loader is static, shared by all Stockage objects, so the test sets its own starting
    // point: with an empty function ChargerMessage returns null.
    Stockage::DefinirChargeurMessage({});
    QCOMPARE(stockage.ChargerMessage(3), nullptr);

    SGBD* recu = nullptr;
    int numero = 0;
    // It returns null as the empty loader did, so the result cannot show that it ran; the two
    // captured variables do. Comparing addresses proves it got the storage's own SGBD and not a
    // copy.
    Stockage::DefinirChargeurMessage([&](SGBD& sgbd, int indice) -> Message* {
        recu = &sgbd;
        numero = indice;
        return nullptr;
    });
    QCOMPARE(stockage.ChargerMessage(12), nullptr);
    QCOMPARE(recu, &m_base->sgbd());
    QCOMPARE(numero, 12);
    // The loader outlives this function but refers to its local variables, so it must not stay in
    // place for a later ChargerMessage.
    Stockage::DefinirChargeurMessage({});
}

QTEST_GUILESS_MAIN(tst_Stockage)
#include "tst_Stockage.moc"
