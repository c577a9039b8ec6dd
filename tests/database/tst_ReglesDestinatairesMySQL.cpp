// ctest-labels: mariadb
// Recipient rules where the edit-recipients lock and the column statements matter: alice works
// through the rules, bob is another workstation on its own connection, on the MariaDB test server.

#include "core/BoiteMessageScriptee.h"
#include "core/VarGlob.h"
#include "database/SGBD.h"
#include "database/VerrousAppli.h"
#include "database/dataset/Abandon.h"
#include "support/BaseSchemaTemporaire.h"
#include "support/PosteReglesDestinataires.h"

#include <QTest>

#include <memory>

namespace {

const QString EditionParBob =
    QStringLiteral("Unauthorized operation, recipient list modification in progress by bob");

} // namespace

class tst_ReglesDestinatairesMySQL : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void verrouDUnAutrePosteRefuse_data();
    void verrouDUnAutrePosteRefuse();
    void verrouTenuDuDebutALaValidation();
    void refusDeSuppressionLibereLeVerrou();
    void colonneRetailleeEtRenommee();

private:
    QString verrouEdition()
    {
        return m_base->Lire(QStringLiteral("select VerrouEditDest from Messages")).toString();
    }

    std::unique_ptr<BaseSchemaTemporaire> m_base;
    BoiteMessageScriptee* m_boites = nullptr;
    EcransEnregistres m_ecrans;
    std::unique_ptr<PosteReglesDestinataires> m_alice;
    std::unique_ptr<SGBD> m_sgbdBob;
    std::unique_ptr<VarGlob> m_etatBob;
    std::unique_ptr<VerrousAppli> m_bob;
};

void tst_ReglesDestinatairesMySQL::initTestCase()
{
    m_base = std::make_unique<BaseSchemaTemporaire>(BaseSchemaTemporaire::Genre::MariaDB);
    if (!m_base->Erreur().isEmpty())
        QFAIL(qPrintable(m_base->Erreur()));
    QVERIFY(m_base->sgbd().MultiUtilisateur());
    m_boites = BoiteMessageScriptee::installerNouvelle();
    EcransDonnees::installer(&m_ecrans);
}

void tst_ReglesDestinatairesMySQL::init()
{
    for (const char* sql : {"drop table if exists Destinataires1", "delete from Det_Structs_Tables",
                            "delete from Ent_Structs_Tables", "delete from Filtres_Destinataires",
                            "delete from Ent_Suivis", "delete from Messages"})
        m_base->Executer(QString::fromLatin1(sql));
    m_base->AjouterMessage(1, 10);
    m_alice = std::make_unique<PosteReglesDestinataires>(m_base->sgbd(), QStringLiteral("alice"));
    m_alice->Ouvrir();
    m_sgbdBob = m_base->NouveauPoste();
    m_etatBob = std::make_unique<VarGlob>();
    m_etatBob->NomUtilisateur = QStringLiteral("bob");
    m_etatBob->IndiceMessage = 1;
    m_bob = std::make_unique<VerrousAppli>(*m_sgbdBob, m_sgbdBob->Connexion(), *m_etatBob);
    m_boites->effacer();
}

void tst_ReglesDestinatairesMySQL::cleanup()
{
    m_bob.reset();
    m_etatBob.reset();
    m_sgbdBob.reset();
    m_alice.reset();
}

void tst_ReglesDestinatairesMySQL::cleanupTestCase()
{
    EcransDonnees::installer(nullptr);
    BoiteMessage::installer(nullptr);
    m_base.reset();
}

void tst_ReglesDestinatairesMySQL::verrouDUnAutrePosteRefuse_data()
{
    QTest::addColumn<QString>("dataset");
    QTest::addColumn<QString>("operation");
    for (const char* dataset : {"recipients", "columns", "filter rules"})
        for (const char* operation : {"insert", "edit", "delete"})
            QTest::addRow("%s %s", dataset, operation)
                << QString::fromLatin1(dataset) << QString::fromLatin1(operation);
}

void tst_ReglesDestinatairesMySQL::verrouDUnAutrePosteRefuse()
{
    QFETCH(QString, dataset);
    QFETCH(QString, operation);
    m_base->Executer(
        QStringLiteral("insert into Destinataires1 ([Indice Auto], [Indice Message], Email) values "
                       "(1, 1, 'a@example.org')"));
    m_base->Executer(
        QStringLiteral("insert into Filtres_Destinataires ([Indice Message], Champ, Operateur, Valeur, "
                       "Indice) values (1, 'Email', '=', 'a@example.org', 1)"));
    DataSet& d = dataset == QLatin1String("recipients") ? m_alice->tDestinataires
                 : dataset == QLatin1String("columns")  ? m_alice->tDetStructsTables
                                                        : m_alice->tFiltresDestinataires;
    d.Refresh();
    if (dataset == QLatin1String("columns"))
        QVERIFY(d.Locate(QStringLiteral("Nom Champ"), QStringLiteral("Email")));
    QVERIFY(m_bob->VerrouillerEditionDestinataires());

    if (operation == QLatin1String("insert"))
        QVERIFY_THROWS_EXCEPTION(Abandon, d.Append());
    else if (operation == QLatin1String("edit"))
        QVERIFY_THROWS_EXCEPTION(Abandon, d.Edit());
    else
        QVERIFY_THROWS_EXCEPTION(Abandon, d.Delete());
    QCOMPARE(m_boites->textes(), QStringList{EditionParBob});
    QCOMPARE(d.CurrentState(), DataSet::State::Browse);
    QCOMPARE(d.RecordCount(), 1);
    QVERIFY(!m_alice->verrous->DetientEditionDestinataires());
    QCOMPARE(verrouEdition(), QStringLiteral("bob"));
}

void tst_ReglesDestinatairesMySQL::verrouTenuDuDebutALaValidation()
{
    DataSet& d = m_alice->tDestinataires;
    d.Append();
    QCOMPARE(verrouEdition(), QStringLiteral("alice"));
    QVERIFY(!m_bob->VerrouillerEditionDestinataires());
    m_boites->effacer();
    d.FieldByName(QStringLiteral("Email")).SetValue(QStringLiteral(" New@Example.org"));
    d.Post();
    QVERIFY(!m_alice->verrous->DetientEditionDestinataires());
    QVERIFY(verrouEdition().isEmpty());
    QVERIFY(m_bob->VerrouillerEditionDestinataires());
    // Now bob holds it: alice's next change is refused with his name.
    QVERIFY_THROWS_EXCEPTION(Abandon, d.Edit());
    QCOMPARE(m_boites->textes(), QStringList{EditionParBob});
    QVERIFY(m_bob->DeverrouillerEditionDestinataires());
    d.Edit();
    d.Cancel();
    QVERIFY(verrouEdition().isEmpty());
}

void tst_ReglesDestinatairesMySQL::refusDeSuppressionLibereLeVerrou()
{
    DataSet& d = m_alice->tDestinataires;
    d.Append();
    d.FieldByName(QStringLiteral("Email")).SetValue(QStringLiteral("kept@example.org"));
    d.Post();
    m_boites->repondre(BoiteMessage::Non);
    QVERIFY_THROWS_EXCEPTION(Abandon, d.Delete());
    QCOMPARE(d.RecordCount(), 1);
    QVERIFY(verrouEdition().isEmpty());
    QVERIFY(m_alice->verrous->VerrouillerEnvoiMessage());
    QVERIFY(m_alice->verrous->DeverrouillerEnvoiMessage());
}

void tst_ReglesDestinatairesMySQL::colonneRetailleeEtRenommee()
{
    DataSet& colonnes = m_alice->tDetStructsTables;
    colonnes.Append();
    colonnes.FieldByName(QStringLiteral("Nom Champ")).SetValue(QStringLiteral("Ville"));
    colonnes.FieldByName(QStringLiteral("Taille")).SetValue(40);
    colonnes.Post();
    QCOMPARE(m_alice->ColonnesUtilisateur(), QStringList{QStringLiteral("Ville:40")});
    m_base->Executer(
        QStringLiteral("insert into Destinataires1 ([Indice Auto], [Indice Message], Email, Ville) "
                       "values (1, 1, 'a@example.org', 'Lyon')"));

    colonnes.Edit();
    colonnes.FieldByName(QStringLiteral("Taille")).SetValue(80);
    colonnes.Post();
    QCOMPARE(m_alice->ColonnesUtilisateur(), QStringList{QStringLiteral("Ville:80")});

    colonnes.Edit();
    colonnes.FieldByName(QStringLiteral("Nom Champ")).SetValue(QStringLiteral("City"));
    colonnes.Post();
    QCOMPARE(m_alice->ColonnesUtilisateur(), QStringList{QStringLiteral("City:80")});
    QCOMPARE(m_base->Lire(QStringLiteral("select City from Destinataires1")).toString(),
             QStringLiteral("Lyon"));
    QVERIFY(m_boites->textes().isEmpty());
    QVERIFY(verrouEdition().isEmpty());
}

QTEST_GUILESS_MAIN(tst_ReglesDestinatairesMySQL)
#include "tst_ReglesDestinatairesMySQL.moc"
