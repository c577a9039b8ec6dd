// This workstation's settings row: found, taken over from the bare computer name, or made with
// the first row's mail settings; the installation number rule.

#include "core/BoiteMessageScriptee.h"
#include "core/VarGlob.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/ParametresPoste.h"
#include "database/Requete.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "support/InstallationTemporaire.h"
#include "support/LectureSGBD.h"

#include <QTest>

#include <memory>

namespace {

// Makes the workstation (computer, user) the one the application state describes.
void DevenirPoste(const QString& ordinateur, const QString& utilisateur)
{
    qputenv("EMAIL_COMPUTER_NAME", ordinateur.toUtf8());
    qputenv("EMAIL_USER_NAME", utilisateur.toUtf8());
    VarGlob::Installer(std::make_unique<VarGlob>());
}

// A distinct value for each copied column of the first row, of the column's type.
QVariant ValeurSource(const QString& colonne, int rang)
{
    static const QStringList entiers{QStringLiteral("PortSmtp"), QStringLiteral("TypeCompteTracking"),
                                     QStringLiteral("PortPop"), QStringLiteral("Periode Pop Email"),
                                     QStringLiteral("PortFtp")};
    if (entiers.contains(colonne))
        return 100 + rang;
    return QStringLiteral("v%1 '%2'").arg(rang).arg(colonne);
}

} // namespace

class tst_ParametresPoste : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void tableVideRecoitUneLigneParDefaut();
    void ligneTrouveeResteCourante();
    void ligneDuSeulOrdinateurReprise();
    void nouveauPosteCopieLaPremiereLigne();
    void idNumberNulPrendIndicePoste_data();
    void idNumberNulPrendIndicePoste();
    void idNumberDejaDonneGarde();
    void sansIndicePosteRienADonner();
    void nomUtilisateurAvecApostrophe();
    void sansModuleDeDonnees();

private:
    QVariant Lire(const QString& sql);
    int NombreLignes();

    BoiteMessageScriptee* m_boite = nullptr;
    std::unique_ptr<InstallationTemporaire> m_installation;
    std::unique_ptr<TdmProg> m_module;
};

void tst_ParametresPoste::initTestCase()
{
    m_boite = BoiteMessageScriptee::installerNouvelle();
}

void tst_ParametresPoste::init()
{
    DevenirPoste(QStringLiteral("PC1"), QStringLiteral("alice"));
    m_installation = std::make_unique<InstallationTemporaire>();
    m_module = std::make_unique<TdmProg>(nullptr, m_installation->options());
    QVERIFY2(m_module->Demarre(), qPrintable(m_module->ErreurDemarrage()));
}

void tst_ParametresPoste::cleanup()
{
    m_module.reset();
    m_installation.reset();
    QCOMPARE(m_boite->textes(), QStringList());
}

void tst_ParametresPoste::cleanupTestCase()
{
    qunsetenv("EMAIL_COMPUTER_NAME");
    qunsetenv("EMAIL_USER_NAME");
}

QVariant tst_ParametresPoste::Lire(const QString& sql)
{
    return LirePremiereValeur(*m_module->Sgbd(), sql);
}

int tst_ParametresPoste::NombreLignes()
{
    return Lire(QStringLiteral("select count(*) from Parametres")).toInt();
}

void tst_ParametresPoste::tableVideRecoitUneLigneParDefaut()
{
    DataSet& parametres = m_module->tParamAppli;
    parametres.Open();
    QVERIFY(parametres.IsEmpty());
    AssurerParametresPoste();
    QCOMPARE(NombreLignes(), 1);
    QCOMPARE(parametres.FieldByName(QStringLiteral("Poste")).AsString(), QStringLiteral("PC1-alice"));
    const int indicePoste = Lire(QStringLiteral("select IndicePoste from Parametres")).toInt();
    QVERIFY(indicePoste > 0);
    QCOMPARE(Lire(QStringLiteral("select IndicePoste from Compteurs")).toInt(), indicePoste);
    QCOMPARE(Lire(QStringLiteral("select IdNumber from Parametres")).toInt(), indicePoste);
    QCOMPARE(Lire(QStringLiteral("select PortSmtp from Parametres")).toInt(), 25);
    QCOMPARE(Lire(QStringLiteral("select [Periode Pop Email] from Parametres")).toInt(), 10);
    QVERIFY(Lire(QStringLiteral("select Smtp from Parametres")).isNull());
    QVERIFY(Lire(QStringLiteral("select [Reply Email] from Parametres")).isNull());
}

void tst_ParametresPoste::ligneTrouveeResteCourante()
{
    m_module->Sgbd()->ExecuterRequete(QStringLiteral(
        "insert into Parametres (IndicePoste, Poste, IdNumber, Smtp) values (4, 'PC0-zoe', 4, 'a')"));
    m_module->Sgbd()->ExecuterRequete(QStringLiteral(
        "insert into Parametres (IndicePoste, Poste, IdNumber, Smtp) values (5, 'PC1-alice', 5, 'b')"));
    m_module->tParamAppli.Open();
    AssurerParametresPoste();
    QCOMPARE(NombreLignes(), 2);
    QCOMPARE(m_module->tParamAppli.FieldByName(QStringLiteral("Smtp")).AsString(), QStringLiteral("b"));
}

void tst_ParametresPoste::ligneDuSeulOrdinateurReprise()
{
    m_module->Sgbd()->ExecuterRequete(QStringLiteral(
        "insert into Parametres (IndicePoste, Poste, IdNumber, Smtp) values (3, 'PC1', 3, 'x')"));
    m_module->tParamAppli.Open();
    AssurerParametresPoste();
    QCOMPARE(NombreLignes(), 1);
    QCOMPARE(Lire(QStringLiteral("select Poste from Parametres")).toString(), QStringLiteral("PC1-alice"));
    QCOMPARE(Lire(QStringLiteral("select Smtp from Parametres")).toString(), QStringLiteral("x"));
    QCOMPARE(Lire(QStringLiteral("select IndicePoste from Parametres")).toInt(), 3);
    QCOMPARE(m_module->tParamAppli.FieldByName(QStringLiteral("Poste")).AsString(),
             QStringLiteral("PC1-alice"));
}

void tst_ParametresPoste::nouveauPosteCopieLaPremiereLigne()
{
    DataSet& parametres = m_module->tParamAppli;
    parametres.Open();
    AssurerParametresPoste();
    // The first workstation's settings, one value per copied column.
    parametres.Edit();
    for (int rang = 0; rang < ColonnesCopieesParametresPoste.size(); ++rang)
        parametres.FieldByName(ColonnesCopieesParametresPoste.at(rang))
            .SetValue(ValeurSource(ColonnesCopieesParametresPoste.at(rang), rang));
    parametres.FieldByName(QStringLiteral("HostProxyHttp")).SetValue(QStringLiteral("proxy.example"));
    parametres.FieldByName(QStringLiteral("Nb Email By Session")).SetValue(77);
    parametres.Post();
    const int premierIndice = parametres.FieldByName(QStringLiteral("IndicePoste")).AsInteger();

    // Another workstation starts on the same database.
    DevenirPoste(QStringLiteral("PC2"), QStringLiteral("bob"));
    parametres.Close();
    parametres.Open();
    AssurerParametresPoste();
    QCOMPARE(NombreLignes(), 2);
    QCOMPARE(parametres.FieldByName(QStringLiteral("Poste")).AsString(), QStringLiteral("PC2-bob"));
    for (int rang = 0; rang < ColonnesCopieesParametresPoste.size(); ++rang) {
        const QString& colonne = ColonnesCopieesParametresPoste.at(rang);
        QCOMPARE(parametres.FieldByName(colonne).AsString(), ValeurSource(colonne, rang).toString());
    }
    // Columns outside the list keep the defaults of a new row.
    QVERIFY(parametres.FieldByName(QStringLiteral("HostProxyHttp")).IsNull());
    QVERIFY(parametres.FieldByName(QStringLiteral("Nb Email By Session")).IsNull());
    const int secondIndice = parametres.FieldByName(QStringLiteral("IndicePoste")).AsInteger();
    QVERIFY(secondIndice > premierIndice);
    QCOMPARE(parametres.FieldByName(QStringLiteral("IdNumber")).AsInteger(), secondIndice);
    QCOMPARE(Lire(QStringLiteral("select IdNumber from Parametres where Poste = 'PC2-bob'")).toInt(),
             secondIndice);
    QCOMPARE(Lire(QStringLiteral("select Smtp from Parametres where Poste = 'PC2-bob'")),
             ValeurSource(QStringLiteral("Smtp"), 0));
}

void tst_ParametresPoste::idNumberNulPrendIndicePoste_data()
{
    QTest::addColumn<QString>("idNumber");
    QTest::newRow("zero") << QStringLiteral("0");
    QTest::newRow("null") << QStringLiteral("NULL");
}

void tst_ParametresPoste::idNumberNulPrendIndicePoste()
{
    QFETCH(QString, idNumber);
    m_module->Sgbd()->ExecuterRequete(
        QStringLiteral("insert into Parametres (IndicePoste, Poste, IdNumber) values (9, 'PC1-alice', %1)")
            .arg(idNumber));
    m_module->tParamAppli.Open();
    AssurerParametresPoste();
    QCOMPARE(Lire(QStringLiteral("select IdNumber from Parametres")).toInt(), 9);
    QCOMPARE(m_module->tParamAppli.FieldByName(QStringLiteral("IdNumber")).AsInteger(), 9);
}

void tst_ParametresPoste::idNumberDejaDonneGarde()
{
    m_module->Sgbd()->ExecuterRequete(QStringLiteral(
        "insert into Parametres (IndicePoste, Poste, IdNumber) values (9, 'PC1-alice', 1234)"));
    m_module->tParamAppli.Open();
    AssurerParametresPoste();
    QCOMPARE(Lire(QStringLiteral("select IdNumber from Parametres")).toInt(), 1234);
}

void tst_ParametresPoste::sansIndicePosteRienADonner()
{
    m_module->Sgbd()->ExecuterRequete(
        QStringLiteral("insert into Parametres (IndicePoste, Poste, IdNumber) values (0, 'PC1-alice', 0)"));
    m_module->tParamAppli.Open();
    AssurerParametresPoste();
    QCOMPARE(Lire(QStringLiteral("select IdNumber from Parametres")).toInt(), 0);
    QCOMPARE(m_module->tParamAppli.CurrentState(), DataSet::State::Browse);
}

void tst_ParametresPoste::nomUtilisateurAvecApostrophe()
{
    DevenirPoste(QStringLiteral("PC1"), QStringLiteral("O'Brien"));
    m_module->tParamAppli.Open();
    AssurerParametresPoste();
    AssurerParametresPoste();
    QCOMPARE(NombreLignes(), 1);
    QCOMPARE(Lire(QStringLiteral("select Poste from Parametres")).toString(), QStringLiteral("PC1-O'Brien"));
}

void tst_ParametresPoste::sansModuleDeDonnees()
{
    m_module.reset();
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, AssurerParametresPoste());
}

QTEST_GUILESS_MAIN(tst_ParametresPoste)
#include "tst_ParametresPoste.moc"
