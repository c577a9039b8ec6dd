// ctest-labels: mariadb
// In-use counters kept by two simulated program instances, each on its own connection, on the
// MariaDB test server.

#include "core/VarGlob.h"
#include "database/CompteursAppli.h"
#include "database/SGBD.h"
#include "support/BaseSchemaTemporaire.h"

#include <QTest>

#include <memory>

namespace {

// One program instance: its state, its connection and its counters (destroyed first: its
// destructor still writes).
struct Instance
{
    std::unique_ptr<SGBD> sgbd;
    std::unique_ptr<VarGlob> etat;
    std::unique_ptr<CompteursAppli> compteurs;

    void liberer()
    {
        compteurs.reset();
        etat.reset();
        sgbd.reset();
    }
};

} // namespace

class tst_CompteursAppliMySQL : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void ouvertureAjouteeUneSeuleFois();
    void decrementSansIncrement();
    void jamaisSousZero();
    void compteurJamaisEcrit();
    void selection();
    void messageOuvertAilleurs_data();
    void messageOuvertAilleurs();
    void dossierOuvertAilleursComptePropre();
    void destructeurRendCeQuIlAAjoute();

private:
    Instance creerInstance(int indiceMessage = 1);
    int compteurOpen(int indiceMessage);
    int compteurSelection();

    std::unique_ptr<BaseSchemaTemporaire> m_base;
    Instance m_a;
    Instance m_b;
};

void tst_CompteursAppliMySQL::initTestCase()
{
    m_base = std::make_unique<BaseSchemaTemporaire>(BaseSchemaTemporaire::Genre::MariaDB);
    if (!m_base->Erreur().isEmpty())
        QFAIL(qPrintable(m_base->Erreur()));
    QVERIFY(m_base->sgbd().MultiUtilisateur());
}

void tst_CompteursAppliMySQL::init()
{
    m_base->Executer(QStringLiteral("delete from Messages"));
    m_base->Executer(QStringLiteral("update ParamsGenerauxAppli set CompteurSelectDsMsg = 0"));
    m_base->AjouterMessage(1, 10);
    m_base->AjouterMessage(2, 10);
    m_base->AjouterMessage(3, 20);
    m_base->Executer(QStringLiteral("update Messages set CompteurOpen = 0"));
    m_a = creerInstance();
    m_b = creerInstance();
}

void tst_CompteursAppliMySQL::cleanup()
{
    m_a.liberer();
    m_b.liberer();
}

void tst_CompteursAppliMySQL::cleanupTestCase()
{
    m_base.reset();
}

Instance tst_CompteursAppliMySQL::creerInstance(int indiceMessage)
{
    Instance instance;
    instance.sgbd = m_base->NouveauPoste();
    instance.etat = std::make_unique<VarGlob>();
    instance.etat->IndiceMessage = indiceMessage;
    instance.compteurs =
        std::make_unique<CompteursAppli>(*instance.sgbd, instance.sgbd->Connexion(), *instance.etat);
    return instance;
}

int tst_CompteursAppliMySQL::compteurOpen(int indiceMessage)
{
    return m_base
        ->Lire(QStringLiteral("select CompteurOpen from Messages where [Indice Message] = %1")
                   .arg(indiceMessage))
        .toInt();
}

int tst_CompteursAppliMySQL::compteurSelection()
{
    return m_base->Lire(QStringLiteral("select CompteurSelectDsMsg from ParamsGenerauxAppli")).toInt();
}

void tst_CompteursAppliMySQL::ouvertureAjouteeUneSeuleFois()
{
    m_a.compteurs->IncrementerOuvertureMessage();
    m_a.compteurs->IncrementerOuvertureMessage();
    QVERIFY(m_a.compteurs->OuvertureAjoutee());
    QCOMPARE(compteurOpen(1), 1);
    m_b.compteurs->IncrementerOuvertureMessage();
    QCOMPARE(compteurOpen(1), 2);
    QCOMPARE(compteurOpen(2), 0);

    m_a.compteurs->DecrementerOuvertureMessage();
    QVERIFY(!m_a.compteurs->OuvertureAjoutee());
    QCOMPARE(compteurOpen(1), 1);
    m_a.compteurs->DecrementerOuvertureMessage();
    QCOMPARE(compteurOpen(1), 1);
    m_b.compteurs->DecrementerOuvertureMessage();
    QCOMPARE(compteurOpen(1), 0);
}

void tst_CompteursAppliMySQL::decrementSansIncrement()
{
    m_base->Executer(QStringLiteral("update Messages set CompteurOpen = 3"));
    m_base->Executer(QStringLiteral("update ParamsGenerauxAppli set CompteurSelectDsMsg = 3"));
    m_a.compteurs->DecrementerOuvertureMessage();
    m_a.compteurs->DecrementerSelection();
    QCOMPARE(compteurOpen(1), 3);
    QCOMPARE(compteurSelection(), 3);
}

void tst_CompteursAppliMySQL::jamaisSousZero()
{
    m_a.compteurs->IncrementerOuvertureMessage();
    m_a.compteurs->IncrementerSelection();
    // The integrity check of another instance resets everything meanwhile.
    m_b.compteurs->IncrementerSelection();
    m_b.compteurs->RemettreAZeroCompteurs();
    QVERIFY(!m_b.compteurs->SelectionAjoutee());
    QCOMPARE(compteurOpen(1), 0);
    QCOMPARE(compteurSelection(), 0);

    m_a.compteurs->DecrementerOuvertureMessage();
    m_a.compteurs->DecrementerSelection();
    QCOMPARE(compteurOpen(1), 0);
    QCOMPARE(compteurSelection(), 0);
    m_b.compteurs->DecrementerSelection();
    QCOMPARE(compteurSelection(), 0);
}

void tst_CompteursAppliMySQL::compteurJamaisEcrit()
{
    // New rows leave their counters NULL.
    m_base->Executer(QStringLiteral("update Messages set CompteurOpen = NULL"));
    m_base->Executer(QStringLiteral("update ParamsGenerauxAppli set CompteurSelectDsMsg = NULL"));
    m_a.compteurs->IncrementerOuvertureMessage();
    m_a.compteurs->IncrementerSelection();
    QCOMPARE(compteurOpen(1), 1);
    QCOMPARE(m_b.compteurs->LireCompteurSelection(), 1);
    QVERIFY(m_b.compteurs->EstMessageOuvertAilleurs(1));
}

void tst_CompteursAppliMySQL::selection()
{
    m_a.compteurs->IncrementerSelection();
    QCOMPARE(m_a.compteurs->LireCompteurSelection(), 1);
    m_a.compteurs->IncrementerSelection();
    m_b.compteurs->IncrementerSelection();
    QCOMPARE(m_a.compteurs->LireCompteurSelection(), 2);
    m_a.compteurs->DecrementerSelection();
    QCOMPARE(m_b.compteurs->LireCompteurSelection(), 1);
    m_b.compteurs.reset();
    QCOMPARE(m_a.compteurs->LireCompteurSelection(), 0);
}

void tst_CompteursAppliMySQL::messageOuvertAilleurs_data()
{
    QTest::addColumn<bool>("aOuvre");
    QTest::addColumn<bool>("bOuvre");
    QTest::addColumn<bool>("vuParA");
    QTest::addColumn<bool>("vuParB");

    QTest::newRow("nobody") << false << false << false << false;
    QTest::newRow("a only") << true << false << false << true;
    QTest::newRow("b only") << false << true << true << false;
    QTest::newRow("both") << true << true << true << true;
}

void tst_CompteursAppliMySQL::messageOuvertAilleurs()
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

    QCOMPARE(m_a.compteurs->EstMessageOuvertAilleurs(1), vuParA);
    QCOMPARE(m_b.compteurs->EstMessageOuvertAilleurs(1), vuParB);
    QVERIFY(!m_a.compteurs->EstMessageOuvertAilleurs(2));
    QVERIFY(!m_a.compteurs->EstMessageOuvertAilleurs(99));
}

void tst_CompteursAppliMySQL::dossierOuvertAilleursComptePropre()
{
    m_a.compteurs->IncrementerOuvertureMessage();
    // Another message counts as soon as one instance has it open.
    Instance c = creerInstance(3);
    c.compteurs->IncrementerOuvertureMessage();
    QVERIFY(m_a.compteurs->EstMessageOuvertAilleurs(3));
    QVERIFY(m_a.compteurs->EstDossierOuvertAilleurs(10));
    QVERIFY(m_a.compteurs->EstDossierOuvertAilleurs(20));
    c.liberer();
    QVERIFY(!m_a.compteurs->EstDossierOuvertAilleurs(20));
    QVERIFY(!m_a.compteurs->EstMessageOuvertAilleurs(3));
}

void tst_CompteursAppliMySQL::destructeurRendCeQuIlAAjoute()
{
    m_a.compteurs->IncrementerOuvertureMessage();
    m_a.compteurs->IncrementerSelection();
    m_b.compteurs->IncrementerOuvertureMessage();
    m_b.compteurs->IncrementerSelection();
    QCOMPARE(compteurOpen(1), 2);
    QCOMPARE(compteurSelection(), 2);
    m_a.compteurs.reset();
    QCOMPARE(compteurOpen(1), 1);
    QCOMPARE(compteurSelection(), 1);
    m_b.compteurs.reset();
    QCOMPARE(compteurOpen(1), 0);
    QCOMPARE(compteurSelection(), 0);
}

QTEST_GUILESS_MAIN(tst_CompteursAppliMySQL)
#include "tst_CompteursAppliMySQL.moc"
