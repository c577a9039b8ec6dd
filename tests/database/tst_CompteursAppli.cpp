// In-use counters on SQLite, a kind that is not multi-user: the increments and decrements write
// nothing, while the reset and the chooser's questions read and write as on a server.

#include "core/VarGlob.h"
#include "database/CompteursAppli.h"
#include "database/SGBD.h"
#include "support/BaseSchemaTemporaire.h"

#include <QTest>

#include <memory>

class tst_CompteursAppli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void sansInstructionHorsMultiUtilisateur();
    void remiseAZero();
    void lireCompteurSelection_data();
    void lireCompteurSelection();
    void dossierOuvertAilleurs_data();
    void dossierOuvertAilleurs();
    void messageOuvertAilleurs_data();
    void messageOuvertAilleurs();

private:
    int compteurOpen(int indiceMessage);
    int compteurSelection();

    std::unique_ptr<BaseSchemaTemporaire> m_base;
    std::unique_ptr<VarGlob> m_etat;
    std::unique_ptr<CompteursAppli> m_compteurs;
};

void tst_CompteursAppli::initTestCase()
{
    m_base = std::make_unique<BaseSchemaTemporaire>(BaseSchemaTemporaire::Genre::SQLite);
    QVERIFY2(m_base->Erreur().isEmpty(), qPrintable(m_base->Erreur()));
    QVERIFY(!m_base->sgbd().MultiUtilisateur());
}

void tst_CompteursAppli::init()
{
    m_compteurs.reset();
    m_base->Executer(QStringLiteral("delete from Messages"));
    m_base->Executer(QStringLiteral("update ParamsGenerauxAppli set CompteurSelectDsMsg = 2"));
    m_base->AjouterMessage(1, 10);
    m_base->AjouterMessage(2, 10);
    m_base->AjouterMessage(3, 20);
    m_base->Executer(QStringLiteral("update Messages set CompteurOpen = 2"));
    m_etat = std::make_unique<VarGlob>();
    m_etat->IndiceMessage = 1;
    m_compteurs = std::make_unique<CompteursAppli>(m_base->sgbd(), m_base->connexion(), *m_etat);
}

void tst_CompteursAppli::cleanupTestCase()
{
    m_compteurs.reset();
    m_base.reset();
}

int tst_CompteursAppli::compteurOpen(int indiceMessage)
{
    return m_base
        ->Lire(QStringLiteral("select CompteurOpen from Messages where [Indice Message] = %1")
                   .arg(indiceMessage))
        .toInt();
}

int tst_CompteursAppli::compteurSelection()
{
    return m_base->Lire(QStringLiteral("select CompteurSelectDsMsg from ParamsGenerauxAppli")).toInt();
}

void tst_CompteursAppli::sansInstructionHorsMultiUtilisateur()
{
    QVERIFY(!m_compteurs->CompteursActifs());
    m_compteurs->IncrementerOuvertureMessage();
    m_compteurs->IncrementerSelection();
    QCOMPARE(compteurOpen(1), 2);
    QCOMPARE(compteurSelection(), 2);
    QVERIFY(!m_compteurs->OuvertureAjoutee());
    QVERIFY(!m_compteurs->SelectionAjoutee());
    m_compteurs->DecrementerOuvertureMessage();
    m_compteurs->DecrementerSelection();
    m_compteurs.reset();
    QCOMPARE(compteurOpen(1), 2);
    QCOMPARE(compteurSelection(), 2);
}

void tst_CompteursAppli::remiseAZero()
{
    m_base->Executer(QStringLiteral("update Messages set CompteurOpen = 5 where [Indice Message] = 3"));
    m_compteurs->RemettreAZeroCompteurs();
    for (int message : {1, 2, 3})
        QCOMPARE(compteurOpen(message), 0);
    QCOMPARE(compteurSelection(), 0);
}

void tst_CompteursAppli::lireCompteurSelection_data()
{
    QTest::addColumn<QString>("valeur");
    QTest::addColumn<bool>("ligne");
    QTest::addColumn<int>("attendu");

    QTest::newRow("zero") << "0" << true << 0;
    QTest::newRow("three") << "3" << true << 3;
    QTest::newRow("never set") << "NULL" << true << 0;
    QTest::newRow("row missing") << "7" << false << 0;
}

void tst_CompteursAppli::lireCompteurSelection()
{
    QFETCH(QString, valeur);
    QFETCH(bool, ligne);
    QFETCH(int, attendu);
    m_base->Executer(QStringLiteral("update ParamsGenerauxAppli set CompteurSelectDsMsg = %1").arg(valeur));
    if (!ligne)
        m_base->Executer(QStringLiteral("delete from ParamsGenerauxAppli"));
    QCOMPARE(m_compteurs->LireCompteurSelection(), attendu);
    if (!ligne)
        m_base->Executer(QStringLiteral("insert into ParamsGenerauxAppli ([Indice]) values (1)"));
}

void tst_CompteursAppli::dossierOuvertAilleurs_data()
{
    QTest::addColumn<QString>("compteurs");
    QTest::addColumn<bool>("dossier10");
    QTest::addColumn<bool>("dossier20");

    QTest::newRow("none open") << "0,0,0" << false << false;
    QTest::newRow("one of folder 10") << "0,1,0" << true << false;
    QTest::newRow("folder 20") << "0,0,4" << false << true;
    QTest::newRow("never set") << "NULL,NULL,NULL" << false << false;
}

void tst_CompteursAppli::dossierOuvertAilleurs()
{
    QFETCH(QString, compteurs);
    QFETCH(bool, dossier10);
    QFETCH(bool, dossier20);
    const QStringList valeurs = compteurs.split(QLatin1Char(','));
    for (int i = 0; i < valeurs.size(); ++i)
        m_base->Executer(QStringLiteral("update Messages set CompteurOpen = %1 where [Indice Message] = %2")
                             .arg(valeurs.at(i))
                             .arg(i + 1));
    QCOMPARE(m_compteurs->EstDossierOuvertAilleurs(10), dossier10);
    QCOMPARE(m_compteurs->EstDossierOuvertAilleurs(20), dossier20);
    QVERIFY(!m_compteurs->EstDossierOuvertAilleurs(30));
}

void tst_CompteursAppli::messageOuvertAilleurs_data()
{
    QTest::addColumn<int>("message");
    QTest::addColumn<QString>("compteur");
    QTest::addColumn<bool>("attendu");

    // This instance never adds itself here, so even the current message has no own share.
    QTest::newRow("current, 1") << 1 << "1" << true;
    QTest::newRow("current, 0") << 1 << "0" << false;
    QTest::newRow("other, 1") << 2 << "1" << true;
    QTest::newRow("other, NULL") << 2 << "NULL" << false;
    QTest::newRow("no row") << 9 << "1" << false;
}

void tst_CompteursAppli::messageOuvertAilleurs()
{
    QFETCH(int, message);
    QFETCH(QString, compteur);
    QFETCH(bool, attendu);
    m_base->Executer(QStringLiteral("update Messages set CompteurOpen = %1").arg(compteur));
    QCOMPARE(m_compteurs->EstMessageOuvertAilleurs(message), attendu);
}

QTEST_GUILESS_MAIN(tst_CompteursAppli)
#include "tst_CompteursAppli.moc"
