/*
 * Tests the counters that tell program instances whether a message, a folder or the message
 * chooser is in use elsewhere. Each Instance bundles a database object, a VarGlob and a
 * CompteursAppli, so several of them in one process play the part of several programs on one
 * database. The instances act through CompteursAppli, while the expected values are mostly read
 * back through m_base. Before each test the rows are reset and two instances created, and
 * afterwards both are released. Expectations differ by kind, because share counting writes only on
 * a multi-user database.
 */
#include "support/CasCompteursAppli.h"

#include "core/VarGlob.h"
#include "database/CompteursAppli.h"
#include "database/ContratClientEnvoi.h"
#include "database/SGBD.h"
#include "support/BaseSchemaTemporaire.h"

#include <QTest>

CasCompteursAppli::Instance::Instance() = default;
// Moving passes on the pointers while the SGBD and VarGlob objects stay where they are, so what
// compteurs was given by reference remains valid.
CasCompteursAppli::Instance::Instance(Instance&&) noexcept = default;
CasCompteursAppli::Instance& CasCompteursAppli::Instance::operator=(Instance&&) noexcept = default;
CasCompteursAppli::Instance::~Instance()
{
    liberer();
}

// The order matters: destroying compteurs takes its shares back from the database, so the database
// object and the state it was built on must still exist. Calling this twice is harmless, as the
// second call finds empty pointers.
void CasCompteursAppli::Instance::liberer()
{
    compteurs.reset();
    etat.reset();
    sgbd.reset();
}

void CasCompteursAppli::initTestCase()
{
    m_base = std::make_unique<BaseSchemaTemporaire>(genre());
    if (!m_base->Erreur().isEmpty())
        QFAIL(qPrintable(m_base->Erreur()));
    m_multi = m_base->sgbd().MultiUtilisateur();
    // The multi-user answer comes from the database object and is checked against the kind, since
    // the expectations of the later tests rest on m_multi.
    QCOMPARE(m_multi, genre() == BaseDeTest::Genre::MariaDB);
}

// Counts the recorded shares of one workstation, or of all when idNumber is negative. The
// Destination filter keeps other requests in the same table out of the count.
int CasCompteursAppli::parts(int idNumber)
{
    QString sql = QStringLiteral("select count(*) from DmdInterProcess where Destination=%1")
                      .arg(int(DestinationPartCompteur));
    if (idNumber >= 0)
        sql += QStringLiteral(" and IdNumber=%1").arg(idNumber);
    return m_base->Lire(sql).toInt();
}

void CasCompteursAppli::init()
{
    m_base->Executer(QStringLiteral("delete from DmdInterProcess"));
    m_base->Executer(QStringLiteral("delete from Messages"));
    m_base->Executer(QStringLiteral("update ParamsGenerauxAppli set CompteurSelectDsMsg = 0"));
    // Messages 1 and 2 go into folder 10 and message 3 into folder 20, the layout that the folder
    // tests rely on.
    m_base->AjouterMessage(1, 10);
    m_base->AjouterMessage(2, 10);
    m_base->AjouterMessage(3, 20);
    // Inserted rows have a NULL counter, so it is set to 0 here to give the tests a known start.
    m_base->Executer(QStringLiteral("update Messages set CompteurOpen = 0"));
    m_a = creerInstance();
    m_b = creerInstance();
}

void CasCompteursAppli::cleanup()
{
    // Released after each test, so shares still held are given back before the next init clears
    // the tables, and before m_base is destroyed at the very end.
    m_a.liberer();
    m_b.liberer();
}

void CasCompteursAppli::cleanupTestCase()
{
    m_base.reset();
}

CasCompteursAppli::Instance CasCompteursAppli::creerInstance(int indiceMessage, int idNumber)
{
    Instance instance;
    instance.sgbd = m_base->NouveauPoste();
    instance.etat = std::make_unique<VarGlob>();
    // The current message and workstation number are filled in before compteurs is built on this
    // state. compteurs comes last because it takes references to the other two objects.
    instance.etat->IndiceMessage = indiceMessage;
    instance.etat->IdNumber = idNumber;
    instance.compteurs =
        std::make_unique<CompteursAppli>(*instance.sgbd, instance.sgbd->Connexion(), *instance.etat);
    return instance;
}

// Reads through m_base and not through an instance under test. A NULL counter comes back as 0
// here.
int CasCompteursAppli::compteurOpen(int indiceMessage)
{
    return m_base
        ->Lire(QStringLiteral("select CompteurOpen from Messages where [Indice Message] = %1")
                   .arg(indiceMessage))
        .toInt();
}

int CasCompteursAppli::compteurSelection()
{
    return m_base->Lire(QStringLiteral("select CompteurSelectDsMsg from ParamsGenerauxAppli")).toInt();
}

// On a kind that is not multi-user the increments and decrements write nothing, and an instance
// never counts as having added itself.
void CasCompteursAppli::ecrituresSelonLeGenre()
{
    // Starting at 2 makes both an unwanted write and a surplus decrement visible: a multi-user
    // kind goes 2, 3, 2, and the others stay at 2.
    m_base->Executer(QStringLiteral("update Messages set CompteurOpen = 2"));
    m_base->Executer(QStringLiteral("update ParamsGenerauxAppli set CompteurSelectDsMsg = 2"));
    QCOMPARE(m_a.compteurs->CompteursActifs(), m_multi);
    m_a.compteurs->IncrementerOuvertureMessage();
    m_a.compteurs->IncrementerSelection();
    QCOMPARE(compteurOpen(1), ecrit(3, 2));
    QCOMPARE(compteurSelection(), ecrit(3, 2));
    QCOMPARE(m_a.compteurs->OuvertureAjoutee(), m_multi);
    QCOMPARE(m_a.compteurs->SelectionAjoutee(), m_multi);
    m_a.compteurs->DecrementerOuvertureMessage();
    m_a.compteurs->DecrementerSelection();
    // The shares were already given back, so destroying the object must not subtract them a second
    // time.
    m_a.compteurs.reset();
    QCOMPARE(compteurOpen(1), 2);
    QCOMPARE(compteurSelection(), 2);
}

void CasCompteursAppli::ouvertureAjouteeUneSeuleFois()
{
    m_a.compteurs->IncrementerOuvertureMessage();
    // A second increment by the same instance adds nothing: the counter holds one share per
    // instance, not one per call.
    m_a.compteurs->IncrementerOuvertureMessage();
    QCOMPARE(m_a.compteurs->OuvertureAjoutee(), m_multi);
    QCOMPARE(compteurOpen(1), ecrit(1));
    m_b.compteurs->IncrementerOuvertureMessage();
    QCOMPARE(compteurOpen(1), ecrit(2));
    QCOMPARE(compteurOpen(2), 0);

    m_a.compteurs->DecrementerOuvertureMessage();
    QVERIFY(!m_a.compteurs->OuvertureAjoutee());
    QCOMPARE(compteurOpen(1), ecrit(1));
    // The share of m_a is already gone, so this call must leave the remaining 1, which belongs to
    // m_b.
    m_a.compteurs->DecrementerOuvertureMessage();
    QCOMPARE(compteurOpen(1), ecrit(1));
    m_b.compteurs->DecrementerOuvertureMessage();
    QCOMPARE(compteurOpen(1), 0);
}

// An instance that added nothing must take nothing away, even from counters that stand at 3
// because of others.
void CasCompteursAppli::decrementSansIncrement()
{
    m_base->Executer(QStringLiteral("update Messages set CompteurOpen = 3"));
    m_base->Executer(QStringLiteral("update ParamsGenerauxAppli set CompteurSelectDsMsg = 3"));
    m_a.compteurs->DecrementerOuvertureMessage();
    m_a.compteurs->DecrementerSelection();
    QCOMPARE(compteurOpen(1), 3);
    QCOMPARE(compteurSelection(), 3);
}

void CasCompteursAppli::jamaisSousZero()
{
    m_a.compteurs->IncrementerOuvertureMessage();
    m_a.compteurs->IncrementerSelection();
    // The integrity check of another instance resets everything meanwhile.
    m_b.compteurs->IncrementerSelection();
    m_b.compteurs->RemettreAZeroCompteurs();
    QVERIFY(!m_b.compteurs->SelectionAjoutee());
    QCOMPARE(compteurOpen(1), 0);
    QCOMPARE(compteurSelection(), 0);

    // m_a added its shares before the reset, so its decrements now meet counters at 0 and must not
    // bring them to -1.
    m_a.compteurs->DecrementerOuvertureMessage();
    m_a.compteurs->DecrementerSelection();
    QCOMPARE(compteurOpen(1), 0);
    QCOMPARE(compteurSelection(), 0);
    m_b.compteurs->DecrementerSelection();
    QCOMPARE(compteurSelection(), 0);
}

void CasCompteursAppli::compteurJamaisEcrit()
{
    // New rows leave their counters NULL.
    m_base->Executer(QStringLiteral("update Messages set CompteurOpen = NULL"));
    m_base->Executer(QStringLiteral("update ParamsGenerauxAppli set CompteurSelectDsMsg = NULL"));
    // In SQL, NULL plus 1 is still NULL, so the increment has to treat a NULL counter as 0 in
    // order to reach 1.
    m_a.compteurs->IncrementerOuvertureMessage();
    m_a.compteurs->IncrementerSelection();
    QCOMPARE(compteurOpen(1), ecrit(1));
    QCOMPARE(m_b.compteurs->LireCompteurSelection(), ecrit(1));
    QCOMPARE(m_b.compteurs->EstMessageOuvertAilleurs(1), m_multi);
}

void CasCompteursAppli::selection()
{
    m_a.compteurs->IncrementerSelection();
    QCOMPARE(m_a.compteurs->LireCompteurSelection(), ecrit(1));
    m_a.compteurs->IncrementerSelection();
    m_b.compteurs->IncrementerSelection();
    QCOMPARE(m_a.compteurs->LireCompteurSelection(), ecrit(2));
    m_a.compteurs->DecrementerSelection();
    QCOMPARE(m_b.compteurs->LireCompteurSelection(), ecrit(1));
    // Destroying the object without a decrement also gives its share back, which takes the counter
    // from 1 to 0.
    m_b.compteurs.reset();
    QCOMPARE(m_a.compteurs->LireCompteurSelection(), 0);
}

// The reset reads and writes on every kind.
void CasCompteursAppli::remiseAZero()
{
    m_base->Executer(QStringLiteral("update Messages set CompteurOpen = 2"));
    // Gives message 3 a different value, in the other folder, to show that the reset covers each
    // row and whatever amount stands there, not just shares of the calling instance.
    m_base->Executer(QStringLiteral("update Messages set CompteurOpen = 5 where [Indice Message] = 3"));
    m_base->Executer(QStringLiteral("update ParamsGenerauxAppli set CompteurSelectDsMsg = 2"));
    m_a.compteurs->RemettreAZeroCompteurs();
    for (int message : {1, 2, 3})
        QCOMPARE(compteurOpen(message), 0);
    QCOMPARE(compteurSelection(), 0);
}

void CasCompteursAppli::lireCompteurSelection_data()
{
    // valeur is put into the statement as SQL text, which is how the NULL case can share the
    // column with the numbers.
    QTest::addColumn<QString>("valeur");
    QTest::addColumn<bool>("ligne");
    QTest::addColumn<int>("attendu");

    QTest::newRow("zero") << "0" << true << 0;
    QTest::newRow("three") << "3" << true << 3;
    QTest::newRow("never set") << "NULL" << true << 0;
    QTest::newRow("row missing") << "7" << false << 0;
}

void CasCompteursAppli::lireCompteurSelection()
{
    QFETCH(QString, valeur);
    QFETCH(bool, ligne);
    QFETCH(int, attendu);
    m_base->Executer(QStringLiteral("update ParamsGenerauxAppli set CompteurSelectDsMsg = %1").arg(valeur));
    if (!ligne)
        m_base->Executer(QStringLiteral("delete from ParamsGenerauxAppli"));
    QCOMPARE(m_a.compteurs->LireCompteurSelection(), attendu);
    // Puts the single parameter row back: the updates in init and in other tests would change
    // nothing in an empty table.
    if (!ligne)
        m_base->Executer(QStringLiteral("insert into ParamsGenerauxAppli ([Indice]) values (1)"));
}

void CasCompteursAppli::dossierOuvertAilleurs_data()
{
    QTest::addColumn<QString>("compteurs");
    QTest::addColumn<bool>("dossier10");
    QTest::addColumn<bool>("dossier20");

    // The three values go to messages 1, 2 and 3 in that order. They are written directly by SQL,
    // so the expected results hold on each kind.
    QTest::newRow("none open") << "0,0,0" << false << false;
    QTest::newRow("one of folder 10") << "0,1,0" << true << false;
    QTest::newRow("folder 20") << "0,0,4" << false << true;
    QTest::newRow("never set") << "NULL,NULL,NULL" << false << false;
}

void CasCompteursAppli::dossierOuvertAilleurs()
{
    QFETCH(QString, compteurs);
    QFETCH(bool, dossier10);
    QFETCH(bool, dossier20);
    const QStringList valeurs = compteurs.split(QLatin1Char(','));
    for (int i = 0; i < valeurs.size(); ++i)
        m_base->Executer(QStringLiteral("update Messages set CompteurOpen = %1 where [Indice Message] = %2")
                             .arg(valeurs.at(i))
                             .arg(i + 1));
    QCOMPARE(m_a.compteurs->EstDossierOuvertAilleurs(10), dossier10);
    QCOMPARE(m_a.compteurs->EstDossierOuvertAilleurs(20), dossier20);
    QVERIFY(!m_a.compteurs->EstDossierOuvertAilleurs(30));
}

void CasCompteursAppli::dossierOuvertAilleursComptePropre()
{
    m_a.compteurs->IncrementerOuvertureMessage();
    // Another message counts as soon as one instance has it open.
    Instance c = creerInstance(3);
    c.compteurs->IncrementerOuvertureMessage();
    QCOMPARE(m_a.compteurs->EstMessageOuvertAilleurs(3), m_multi);
    // Folder 10 has only message 1 open, by m_a itself, and is still reported as open. The folder
    // check does not deduct the caller's own share, unlike the message check.
    QCOMPARE(m_a.compteurs->EstDossierOuvertAilleurs(10), m_multi);
    QCOMPARE(m_a.compteurs->EstDossierOuvertAilleurs(20), m_multi);
    c.liberer();
    QVERIFY(!m_a.compteurs->EstDossierOuvertAilleurs(20));
    QVERIFY(!m_a.compteurs->EstMessageOuvertAilleurs(3));
}

void CasCompteursAppli::messageOuvertAilleurs_data()
{
    QTest::addColumn<bool>("aOuvre");
    QTest::addColumn<bool>("bOuvre");
    QTest::addColumn<bool>("vuParA");
    QTest::addColumn<bool>("vuParB");

    QTest::newRow("nobody") << false << false << false << false;
    QTest::newRow("a only") << true << false << false << true;
    QTest::newRow("b only") << false << true << true << false;
    // With both open the counter is 2. Each instance deducts its own share, 1 remains, and so each
    // sees the other.
    QTest::newRow("both") << true << true << true << true;
}

void CasCompteursAppli::messageOuvertAilleurs()
{
    QFETCH(bool, aOuvre);
    QFETCH(bool, bOuvre);
    QFETCH(bool, vuParA);
    QFETCH(bool, vuParB);
    // Both have message 1 as current message; only those that opened it added themselves.
    if (aOuvre)
        m_a.compteurs->IncrementerOuvertureMessage();
    if (bOuvre)
        m_b.compteurs->IncrementerOuvertureMessage();

    QCOMPARE(m_a.compteurs->EstMessageOuvertAilleurs(1), m_multi && vuParA);
    QCOMPARE(m_b.compteurs->EstMessageOuvertAilleurs(1), m_multi && vuParB);
    QVERIFY(!m_a.compteurs->EstMessageOuvertAilleurs(2));
    QVERIFY(!m_a.compteurs->EstMessageOuvertAilleurs(99));
}

void CasCompteursAppli::messageOuvertAilleursParLeCompteur_data()
{
    QTest::addColumn<int>("message");
    QTest::addColumn<QString>("compteur");
    QTest::addColumn<bool>("attendu");

    // This instance did not add itself, so even the current message has no own share.
    QTest::newRow("current, 1") << 1 << "1" << true;
    QTest::newRow("current, 0") << 1 << "0" << false;
    QTest::newRow("other, 1") << 2 << "1" << true;
    QTest::newRow("other, NULL") << 2 << "NULL" << false;
    QTest::newRow("no row") << 9 << "1" << false;
}

void CasCompteursAppli::messageOuvertAilleursParLeCompteur()
{
    QFETCH(int, message);
    QFETCH(QString, compteur);
    QFETCH(bool, attendu);
    // Sets the counter of each message row, so the "no row" case really depends on asking for
    // message 9, which does not exist.
    m_base->Executer(QStringLiteral("update Messages set CompteurOpen = %1").arg(compteur));
    QCOMPARE(m_a.compteurs->EstMessageOuvertAilleurs(message), attendu);
}

// Ends both instances without any decrement, as a normal program exit would, and expects the
// counters to go 2, 1, 0 as each object is destroyed.
void CasCompteursAppli::destructeurRendCeQuIlAAjoute()
{
    m_a.compteurs->IncrementerOuvertureMessage();
    m_a.compteurs->IncrementerSelection();
    m_b.compteurs->IncrementerOuvertureMessage();
    m_b.compteurs->IncrementerSelection();
    QCOMPARE(compteurOpen(1), ecrit(2));
    QCOMPARE(compteurSelection(), ecrit(2));
    m_a.compteurs.reset();
    QCOMPARE(compteurOpen(1), ecrit(1));
    QCOMPARE(compteurSelection(), ecrit(1));
    m_b.compteurs.reset();
    QCOMPARE(compteurOpen(1), 0);
    QCOMPARE(compteurSelection(), 0);
}

// Each share is recorded with its workstation while it is held; two instances of one workstation
// with one message open each take back their own record only.
void CasCompteursAppli::partsEnregistreesParPoste()
{
    Instance a = creerInstance(1, 5);
    Instance b = creerInstance(1, 5);
    a.compteurs->IncrementerOuvertureMessage();
    a.compteurs->IncrementerSelection();
    b.compteurs->IncrementerOuvertureMessage();
    // Three records: an opening and a selection from a, and an opening from b.
    QCOMPARE(parts(5), ecrit(3));
    a.compteurs->DecrementerOuvertureMessage();
    QCOMPARE(compteurOpen(1), ecrit(1));
    QCOMPARE(parts(5), ecrit(2));
    // Only the selection of a is left to give back here, so the one remaining record is the
    // opening held by b.
    a.liberer();
    QCOMPARE(parts(5), ecrit(1));
    QCOMPARE(compteurSelection(), 0);
    b.compteurs->RemettreAZeroCompteurs();
    QCOMPARE(parts(), 0);
}

// What a killed program leaves (its counters raised, its records there) is taken back at the next
// start of its workstation, and only that: another workstation's share stays.
void CasCompteursAppli::partsDUnProgrammeArreteReprises()
{
    Instance autre = creerInstance(2, 6);
    autre.compteurs->IncrementerOuvertureMessage();
    // The killed program of workstation 5: message 2 open and the chooser shown.
    m_base->Executer(
        QStringLiteral("update Messages set CompteurOpen=CompteurOpen+1 where [Indice Message]=2"));
    m_base->Executer(
        QStringLiteral("update ParamsGenerauxAppli set CompteurSelectDsMsg=CompteurSelectDsMsg+1"));
    // Writes one record per kind of share. Param1 carries the message number for an opening and 0
    // for the selection, matching the two counters raised just above.
    for (const int part : {int(PartOuvertureMessage), int(PartSelection)})
        m_base->Executer(
            QStringLiteral("insert into DmdInterProcess (IdNumber,Dmd,Param1,Param2,Destination,Infos) "
                           "values (5,%1,%2,0,%3,'killed')")
                .arg(part)
                .arg(part == PartOuvertureMessage ? 2 : 0)
                .arg(int(DestinationPartCompteur)));
    Instance redemarre = creerInstance(1, 5);
    QCOMPARE(redemarre.compteurs->ReprendreParts(), ecrit(2));
    // On a multi-user kind the counter was 2, one from workstation 6 and one from the killed
    // program, and drops to 1. On the others only the raised 1 is there and nothing is taken back,
    // so both end at 1.
    QCOMPARE(compteurOpen(2), 1);
    QCOMPARE(compteurSelection(), m_multi ? 0 : 1);
    QCOMPARE(parts(5), m_multi ? 0 : 2);
    QCOMPARE(parts(6), ecrit(1));
    // Taken back once: a second start finds nothing left.
    QCOMPARE(redemarre.compteurs->ReprendreParts(), 0);
    QCOMPARE(compteurOpen(2), 1);
}
