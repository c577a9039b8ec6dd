// ctest-labels: mariadb
// The data module's start-up on MariaDB through an "email.ini" of kind MYSQL: schema, datasets,
// two workstations' settings rows, single instance, a refused login.

#include "core/BoiteMessageScriptee.h"
#include "core/UtilsAppli.h"
#include "core/VarGlob.h"
#include "database/ParametresPoste.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "support/BaseMariaDBTemporaire.h"
#include "support/InstallationTemporaire.h"
#include "support/LectureSGBD.h"

#include <QRandomGenerator>
#include <QTest>

#include <memory>

namespace {

void DevenirPoste(const QString& ordinateur, const QString& utilisateur)
{
    qputenv("EMAIL_COMPUTER_NAME", ordinateur.toUtf8());
    qputenv("EMAIL_USER_NAME", utilisateur.toUtf8());
    VarGlob::Installer(std::make_unique<VarGlob>());
}

QVariant Lire(TdmProg& module, const QString& sql)
{
    return LirePremiereValeur(*module.Sgbd(), sql);
}

} // namespace

class tst_TdmProgMySQL : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void demarrageCreeLeSchema();
    void deuxPostes();
    void secondeInstanceRefusee();
    void connexionRefusee();

private:
    QByteArray Ini(const QString& motDePasse) const;

    BoiteMessageScriptee* m_boite = nullptr;
    BaseMariaDBTemporaire m_mariaDB{QStringLiteral("email_dm")};
};

void tst_TdmProgMySQL::initTestCase()
{
    m_boite = BoiteMessageScriptee::installerNouvelle();

    QVERIFY2(m_mariaDB.Erreur().isEmpty(), qPrintable(m_mariaDB.Erreur()));
}

void tst_TdmProgMySQL::init()
{
    m_boite->effacer();
    DemarrageAvorte = false;
    DevenirPoste(QStringLiteral("PC1"), QStringLiteral("alice"));
}

void tst_TdmProgMySQL::cleanupTestCase()
{
    qunsetenv("EMAIL_COMPUTER_NAME");
    qunsetenv("EMAIL_USER_NAME");
}

QByteArray tst_TdmProgMySQL::Ini(const QString& motDePasse) const
{
    return "[Database]\nType=MySQL\nServer=" + m_mariaDB.Serveur().toUtf8() +
           "\nDatabase=" + m_mariaDB.Nom().toUtf8() + "\nUser=" + m_mariaDB.Utilisateur().toUtf8() +
           "\nPassword=" + BrouillerMotDePasse(motDePasse) + "\n";
}

void tst_TdmProgMySQL::demarrageCreeLeSchema()
{
    InstallationTemporaire installation(Ini(m_mariaDB.MotDePasse()));
    TdmProg module(nullptr, installation.options());
    QVERIFY2(module.Demarre(), qPrintable(module.ErreurDemarrage()));
    QCOMPARE(m_boite->textes(), QStringList());
    QCOMPARE(module.Sgbd()->CodeSGBD(), int(SGBD::CodeMySQL));
    QCOMPARE(module.sqlConnectionTachePrincipale.driverName(), QStringLiteral("QMYSQL"));
    QCOMPARE(module.sqlConnectionTacheExport.databaseName(), m_mariaDB.Nom());
    QCOMPARE(module.sqlConnectionTachePrincipaleTDestinataires.databaseName(), m_mariaDB.Nom());
    for (const char* table :
         {"Dossiers", "Parametres", "Messages", "Ent_Suivis", "Compteurs", "DmdInterProcess"})
        QVERIFY2(module.Sgbd()->VerifierExistenceTable(QString::fromLatin1(table)), table);
    QCOMPARE(Lire(module, QStringLiteral("select count(*) from Compteurs")).toInt(), 1);
    for (DataSet* dataset : module.DataSets()) {
        if (dataset == &module.tDestinataires)
            continue;
        dataset->Open();
        QVERIFY2(dataset->Active(), qPrintable(dataset->objectName()));
        dataset->Close();
    }
    // Held as written; the dataset translates it once on its way to the server.
    QCOMPARE(module.tEntSuiviAEnvoyer.SQL(), TdmProg::SqlEntSuiviAEnvoyer);
    QCOMPARE(module.Sgbd()
                 ->TraduireSQL(module.tEntSuiviAEnvoyer.SQL())
                 .contains(QStringLiteral("`Indice Message`")),
             true);
}

void tst_TdmProgMySQL::deuxPostes()
{
    // Two workstations of the same installation, each with its own runtime folder.
    InstallationTemporaire installation(Ini(m_mariaDB.MotDePasse()));
    OptionsDataModule options2 = installation.options();
    options2.dossierExecution = installation.racine() + QStringLiteral("/run2");

    TdmProg premier(nullptr, installation.options());
    QVERIFY(premier.Demarre());
    premier.Sgbd()->ExecuterRequete(QStringLiteral("delete from Parametres"));
    premier.tParamAppli.Open();
    AssurerParametresPoste();
    premier.tParamAppli.Edit();
    premier.tParamAppli.FieldByName(QStringLiteral("Smtp")).SetValue(QStringLiteral("smtp.example"));
    premier.tParamAppli.FieldByName(QStringLiteral("PortSmtp")).SetValue(587);
    premier.tParamAppli.FieldByName(QStringLiteral("Sender")).SetValue(QStringLiteral("Bureau d'O'Brien"));
    premier.tParamAppli.Post();
    const int indicePremier = premier.tParamAppli.FieldByName(QStringLiteral("IndicePoste")).AsInteger();
    QCOMPARE(premier.tParamAppli.FieldByName(QStringLiteral("IdNumber")).AsInteger(), indicePremier);

    DevenirPoste(QStringLiteral("PC2"), QStringLiteral("O'Brien"));
    TdmProg second(nullptr, options2);
    QVERIFY2(second.Demarre(), qPrintable(second.ErreurDemarrage()));
    second.tParamAppli.Open();
    AssurerParametresPoste(second.tParamAppli, varGlob());
    QCOMPARE(Lire(second, QStringLiteral("select count(*) from Parametres")).toInt(), 2);
    QCOMPARE(second.tParamAppli.FieldByName(QStringLiteral("Poste")).AsString(),
             QStringLiteral("PC2-O'Brien"));
    QCOMPARE(second.tParamAppli.FieldByName(QStringLiteral("Smtp")).AsString(),
             QStringLiteral("smtp.example"));
    QCOMPARE(second.tParamAppli.FieldByName(QStringLiteral("PortSmtp")).AsInteger(), 587);
    QCOMPARE(second.tParamAppli.FieldByName(QStringLiteral("Sender")).AsString(),
             QStringLiteral("Bureau d'O'Brien"));
    const int indiceSecond = second.tParamAppli.FieldByName(QStringLiteral("IndicePoste")).AsInteger();
    QVERIFY(indiceSecond != indicePremier);
    QCOMPARE(
        Lire(second, QStringLiteral("select IdNumber from Parametres where Poste = 'PC2-O''Brien'")).toInt(),
        indiceSecond);
    // Starting again finds the same row.
    second.tParamAppli.Close();
    second.tParamAppli.Open();
    AssurerParametresPoste(second.tParamAppli, varGlob());
    QCOMPARE(Lire(second, QStringLiteral("select count(*) from Parametres")).toInt(), 2);
    QCOMPARE(second.tParamAppli.FieldByName(QStringLiteral("IndicePoste")).AsInteger(), indiceSecond);
}

void tst_TdmProgMySQL::secondeInstanceRefusee()
{
    InstallationTemporaire installation(Ini(m_mariaDB.MotDePasse()));
    TdmProg premier(nullptr, installation.options());
    QVERIFY(premier.Demarre());
    TdmProg second(nullptr, installation.options());
    QVERIFY(!second.Demarre());
    QVERIFY(DemarrageAvorte);
    QCOMPARE(second.Sgbd(), nullptr);
    QCOMPARE(m_boite->textes(), QStringList());
}

void tst_TdmProgMySQL::connexionRefusee()
{
    const QString mauvais = QStringLiteral("wrong-%1").arg(QRandomGenerator::global()->generate());
    InstallationTemporaire installation(Ini(mauvais));
    TdmProg module(nullptr, installation.options());
    QVERIFY(!module.Demarre());
    QCOMPARE(module.Sgbd(), nullptr);
    // The server's refusal, then the end of the start; the password shows in neither.
    QVERIFY2(m_boite->affichages().size() == 2, qPrintable(m_boite->textes().join(QStringLiteral(" | "))));
    QCOMPARE(m_boite->affichages().first().genre, BoiteMessage::Genre::Erreur);
    QVERIFY(!m_boite->textes().first().isEmpty());
    QCOMPARE(m_boite->textes().last(),
             QStringLiteral("The program could not connect to its database and will close."));
    for (const QString& texte : m_boite->textes())
        QVERIFY(!texte.contains(mauvais));
}

QTEST_GUILESS_MAIN(tst_TdmProgMySQL)
#include "tst_TdmProgMySQL.moc"
