#include "campaigns/RafraichissementsDemandes.h"

#include "database/EcransDonnees.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "database/dataset/DataSet.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Counts the tab captions the refreshes ask for.
class EcransEspions : public EcransDonnees
{
public:
    int listeRouge = 0, listeRougeDossier = 0, bounces = 0;
    void MajOngletListeRouge() override { ++listeRouge; }
    void MajOngletListeRougeDossier() override { ++listeRougeDossier; }
    void MajOngletBounces() override { ++bounces; }
};

struct Cas
{
    const char* nom;
    DataSet TdmProg::*donnees;
    std::function<void()> RafraichissementsDemandes::*rafraichir;
    const char* insertion;
    int EcransEspions::*onglet; // null: no caption
};

const Cas cas[] = {
    {"remove list", &TdmProg::tListeRouge, &RafraichissementsDemandes::listeRouge,
     "insert into ListeRouge (Email, IdDossier, [Date]) values ('a@ex.fr', 0, '2026-01-02 03:04:05')",
     &EcransEspions::listeRouge},
    {"folder remove list", &TdmProg::tListeRougeDossier, &RafraichissementsDemandes::listeRougeDossier,
     "insert into ListeRouge (Email, IdDossier, [Date]) values ('b@ex.fr', 0, '2026-01-02 03:04:05')",
     &EcransEspions::listeRougeDossier},
    {"hard bounces", &TdmProg::tHardBounces, &RafraichissementsDemandes::hardBounces,
     "insert into HardBounces (Email, [Date]) values ('c@ex.fr', '2026-01-02 03:04:05')",
     &EcransEspions::bounces},
    {"history", &TdmProg::tEntSuiviEnvoye, &RafraichissementsDemandes::historique,
     "insert into Ent_Suivis ([Indice Suivi], Poste, Status) values (501, 'st', 10)", nullptr},
    {"queue", &TdmProg::tEntSuiviAEnvoyer, &RafraichissementsDemandes::fileEnvoi,
     "insert into Ent_Suivis ([Indice Suivi], Poste, Status) values (502, 'st', -2)", nullptr},
    {"settings", &TdmProg::tParamAppli, &RafraichissementsDemandes::parametresPoste,
     "insert into Parametres (IndicePoste, Poste, IdNumber) values (900, 'other-station', 900)", nullptr},
};

} // namespace

// The refreshes of the data module's datasets that the listener's notices run.
class tst_RafraichissementsDemandes : public QObject
{
    Q_OBJECT

    QTemporaryDir m_racine;
    std::unique_ptr<TdmProg> m_module;
    EcransEspions m_ecrans;

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_racine.isValid());
        const QString programme = m_racine.filePath(QStringLiteral("application/"));
        QVERIFY(QDir().mkpath(programme));
        QVERIFY(QDir().mkpath(m_racine.filePath(QStringLiteral("data"))));
        QFile ini(programme + QStringLiteral("email.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Database]\nType=SQLITE\n");
        ini.close();
        OptionsDataModule options;
        options.dossierProgramme = programme;
        options.dossierExecution = m_racine.filePath(QStringLiteral("run"));
        m_module = std::make_unique<TdmProg>(nullptr, options);
        QVERIFY2(m_module->Demarre(), qPrintable(m_module->ErreurDemarrage()));
        EcransDonnees::installer(&m_ecrans);
    }
    void cleanupTestCase()
    {
        EcransDonnees::installer(nullptr);
        m_module.reset();
    }
    void init() { m_ecrans = {}; }

    void rafraichitLesDonneesOuvertes_data()
    {
        QTest::addColumn<int>("indice");
        for (int i = 0; i < int(std::size(cas)); ++i)
            QTest::newRow(cas[i].nom) << i;
    }
    // An open dataset shows the client's change, and its tab caption follows.
    void rafraichitLesDonneesOuvertes()
    {
        QFETCH(int, indice);
        const Cas& c = cas[indice];
        DataSet& donnees = (*m_module).*c.donnees;
        donnees.Open();
        const int avant = donnees.RecordCount();
        m_module->Sgbd()->ExecuterRequete(QString::fromLatin1(c.insertion));
        const RafraichissementsDemandes r = RafraichissementsDemandes::DuDataModule();
        (r.*c.rafraichir)();
        QCOMPARE(donnees.RecordCount(), avant + 1);
        if (c.onglet)
            QCOMPARE(m_ecrans.*c.onglet, 1);
        donnees.Close();
    }

    void laisseLesDonneesFermees_data() { rafraichitLesDonneesOuvertes_data(); }
    // A notice for a closed dataset opens nothing and changes no caption.
    void laisseLesDonneesFermees()
    {
        QFETCH(int, indice);
        const Cas& c = cas[indice];
        DataSet& donnees = (*m_module).*c.donnees;
        donnees.Close();
        const RafraichissementsDemandes r = RafraichissementsDemandes::DuDataModule();
        (r.*c.rafraichir)();
        QVERIFY(!donnees.Active());
        if (c.onglet)
            QCOMPARE(m_ecrans.*c.onglet, 0);
    }

    void relireParametresPoste()
    {
        DataSet& parametres = m_module->tParamAppli;
        parametres.Open();
        const int avant = parametres.RecordCount();
        m_module->Sgbd()->ExecuterRequete(QStringLiteral(
            "insert into Parametres (IndicePoste, Poste, IdNumber) values (901, 'third', 901)"));
        RelireParametresPoste();
        QCOMPARE(parametres.RecordCount(), avant + 1);
    }
};

QTEST_GUILESS_MAIN(tst_RafraichissementsDemandes)
#include "tst_RafraichissementsDemandes.moc"
