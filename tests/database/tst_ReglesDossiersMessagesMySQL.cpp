// ctest-labels: mariadb
// The folder and message rules between two workstations (each with its own connection, datasets,
// counters and rules) on the MariaDB test server.

#include "core/BoiteMessageScriptee.h"
#include "core/Utf7.h"
#include "core/VarGlob.h"
#include "database/CompteursIdentifiants.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBD.h"
#include "database/VerrousAppli.h"
#include "database/dataset/Abandon.h"
#include "database/dataset/DataSet.h"
#include "database/regles/ReglesDossiersMessages.h"
#include "support/FixtureReglesDossiersMessages.h"

#include <QFileInfo>
#include <QTest>

#include <memory>

class tst_ReglesDossiersMessagesMySQL : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void memeDossierSurDeuxPostes_data();
    void memeDossierSurDeuxPostes();
    void memeMessageSurDeuxPostes();
    void nouveauMessageStocke();
    void campagneDUnAutrePosteBloqueLesPiecesJointes();
    void numerosDistinctsAvecLeDrapeauDesCompteurs();
    void ligneSupprimeeParUnAutrePoste();
    void parametresDeDeuxPostes();

private:
    BoiteMessageScriptee* m_boite = nullptr;
    // Workstation A (alice) made the database; B (bob) shares it.
    std::unique_ptr<FixtureReglesDossiersMessages> m_a;
    std::unique_ptr<FixtureReglesDossiersMessages> m_b;
};

void tst_ReglesDossiersMessagesMySQL::initTestCase()
{
    m_boite = BoiteMessageScriptee::installerNouvelle();
}

void tst_ReglesDossiersMessagesMySQL::init()
{
    m_boite->effacer();
    auto etat = std::make_unique<VarGlob>();
    etat->NomOrdinateur = QStringLiteral("PC-TEST");
    etat->NomUtilisateur = QStringLiteral("alice");
    etat->IndiceMessage = 5;
    VarGlob::Installer(std::move(etat));
    m_a = std::make_unique<FixtureReglesDossiersMessages>(BaseSchemaTemporaire::Genre::MariaDB);
    QVERIFY2(m_a->Erreur().isEmpty(), qPrintable(m_a->Erreur()));
    m_b = std::make_unique<FixtureReglesDossiersMessages>(*m_a);
    QVERIFY2(m_b->Erreur().isEmpty(), qPrintable(m_b->Erreur()));
}

void tst_ReglesDossiersMessagesMySQL::cleanup()
{
    verrousAppli = nullptr;
    m_b.reset();
    m_a.reset();
    VarGlob::Installer(nullptr);
}

void tst_ReglesDossiersMessagesMySQL::memeDossierSurDeuxPostes_data()
{
    QTest::addColumn<QString>("nomB");
    QTest::addColumn<bool>("refuse");

    QTest::newRow("same name") << QStringLiteral("Clients") << true;
    // The server's text comparison ignores case.
    QTest::newRow("other case") << QStringLiteral("CLIENTS") << true;
    QTest::newRow("other name") << QStringLiteral("Prospects") << false;
}

void tst_ReglesDossiersMessagesMySQL::memeDossierSurDeuxPostes()
{
    QFETCH(QString, nomB);
    QFETCH(bool, refuse);

    // Both choosers are open before either creates its folder.
    m_a->tDossiersSelect.Open();
    m_b->tDossiersSelect.Open();
    m_a->tDossiersSelect.Append();
    m_a->tDossiersSelect.FieldByName(QStringLiteral("Dossier")).SetValue(QStringLiteral("Clients"));
    m_a->tDossiersSelect.Post();

    m_b->tDossiersSelect.Append();
    m_b->tDossiersSelect.FieldByName(QStringLiteral("Dossier")).SetValue(nomB);
    if (refuse) {
        QVERIFY_THROWS_EXCEPTION(Abandon, m_b->tDossiersSelect.Post());
        QCOMPARE(m_boite->textes(), QStringList{QStringLiteral("Folder already exist")});
        QCOMPARE(m_b->tDossiersSelect.CurrentState(), DataSet::State::Browse);
        QCOMPARE(m_a->Lire(QStringLiteral("select count(*) from Dossiers")).toInt(), 1);
    } else {
        m_b->tDossiersSelect.Post();
        QVERIFY(m_boite->textes().isEmpty());
        QCOMPARE(m_a->Lire(QStringLiteral("select count(distinct [Indice Dossier]) from Dossiers")).toInt(),
                 2);
    }
}

void tst_ReglesDossiersMessagesMySQL::memeMessageSurDeuxPostes()
{
    m_a->AjouterDossier(1, QStringLiteral("Clients"));
    m_a->AjouterDossier(2, QStringLiteral("Fournisseurs"));
    m_a->AjouterMessage(10, 1, QStringLiteral("Ancien"), true);
    m_a->FixerCompteur(QStringLiteral("Indice Message"), 10);
    QVERIFY(m_a->ChoisirDossier(1));
    QVERIFY(m_b->ChoisirDossier(2));
    m_a->tMessagesSelect.Open();
    m_b->tMessagesSelect.Open();

    // A reuses the name of a deleted message.
    m_a->tMessagesSelect.Append();
    m_a->tMessagesSelect.FieldByName(QStringLiteral("Message")).SetValue(QStringLiteral("Ancien"));
    m_a->tMessagesSelect.Post();
    QVERIFY(m_boite->textes().isEmpty());

    // B, in another folder, cannot take it.
    m_b->tMessagesSelect.Append();
    m_b->tMessagesSelect.FieldByName(QStringLiteral("Message")).SetValue(QStringLiteral("ancien"));
    QVERIFY_THROWS_EXCEPTION(Abandon, m_b->tMessagesSelect.Post());
    QCOMPARE(m_boite->textes(), QStringList{QStringLiteral("Message already exist")});
    QCOMPARE(m_a->Lire(QStringLiteral("select count(*) from Messages")).toInt(), 2);
    QCOMPARE(m_a->Compteur(QStringLiteral("Indice Message")), 11);
    QCOMPARE(m_a->Lire(QStringLiteral("select [Indice Dossier] from Messages where [Indice Message] = 11"))
                 .toInt(),
             1);

    // A saves its message under its own name.
    m_a->tMessagesSelect.Edit();
    m_a->tMessagesSelect.FieldByName(QStringLiteral("Titre")).SetValue(QStringLiteral("Bonjour"));
    m_a->tMessagesSelect.Post();
    QCOMPARE(m_a->Lire(QStringLiteral("select Titre from Messages where [Indice Message] = 11")).toString(),
             QStringLiteral("Bonjour"));
}

void tst_ReglesDossiersMessagesMySQL::nouveauMessageStocke()
{
    const QString expediteur = QStringLiteral("Caf\u00e9 & Cie");
    SGBD& sgbd = m_a->Sgbd();
    m_a->AjouterParametres(QStringLiteral("Sender, URLFtp, PortFtp, UserFtp, PasswordFtp"),
                           sgbd.FormaterTexteSQL(expediteur) +
                               QStringLiteral(", 'ftp.example.org', 21, 'bob', 'pw'"));
    m_a->AjouterDossier(3, QStringLiteral("Clients"));
    m_a->tParamAppli.Open();
    QVERIFY(m_a->ChoisirDossier(3));
    m_a->tMessagesSelect.Open();
    m_a->tMessagesSelect.Append();
    m_a->tMessagesSelect.FieldByName(QStringLiteral("Message")).SetValue(QStringLiteral("Soldes"));
    m_a->tMessagesSelect.Post();
    const int indice =
        static_cast<int>(m_a->tMessagesSelect.FieldByName(QStringLiteral("Indice Message")).AsInteger());

    const auto colonne = [this, indice](const char* nom) {
        return m_a->Lire(QStringLiteral("select [%1] from Messages where [Indice Message] = %2")
                             .arg(QLatin1String(nom))
                             .arg(indice));
    };
    for (const char* nom : {"Msg HTML", "TrackingLiens", "ReadTracking", "ObjectsOnline"})
        QVERIFY2(sgbd.LireBooleen(colonne(nom)), nom);
    for (const char* nom : {"Deleted", "Msg TXT"}) {
        QVERIFY2(!colonne(nom).isNull(), nom);
        QVERIFY2(!sgbd.LireBooleen(colonne(nom)), nom);
    }
    QCOMPARE(colonne("VerrouSendMsg").toString(), QString());
    QVERIFY(!colonne("VerrouSendMsg").isNull());
    QCOMPARE(DecoderUtf7(colonne("Sender").toString().toLatin1()), expediteur);
    QCOMPARE(colonne("DataEncodage").toString(), QStringLiteral("utf-7"));
    QCOMPARE(colonne("Indice Dossier").toInt(), 3);
    QVERIFY(QFileInfo::exists(colonne("Chemin Msg HTML").toString()));
    QVERIFY(QFileInfo::exists(colonne("Chemin Msg TXT").toString()));
}

void tst_ReglesDossiersMessagesMySQL::campagneDUnAutrePosteBloqueLesPiecesJointes()
{
    m_a->AjouterPieceJointe(5, QStringLiteral("/a/un.pdf"));
    VerrousAppli verrous(m_a->Sgbd(), m_a->Base().connexion(), varGlob());
    verrousAppli = &verrous;
    m_a->tPiecesJointes.Open();

    // B queues a campaign of the message A has open.
    m_b->Sgbd().ExecuterRequete(
        QStringLiteral("insert into Ent_Suivis ([Indice Suivi], [Indice Dossier], "
                       "[Indice Message], Status, Poste) values (1, 1, 5, 9, 'PC-B-bob')"));
    QVERIFY_THROWS_EXCEPTION(Abandon, m_a->tPiecesJointes.Append());
    QVERIFY_THROWS_EXCEPTION(Abandon, m_a->tPiecesJointes.Delete());
    QCOMPARE(
        m_boite->textes(),
        QStringList(2, QStringLiteral("Function not available because the message is in the sending list")));
    QCOMPARE(m_a->Lire(QStringLiteral("select count(*) from Attachments")).toInt(), 1);

    // Once it has finished, the attachments change again.
    m_b->Sgbd().ExecuterRequete(QStringLiteral("update Ent_Suivis set Status = 10"));
    m_boite->effacer();
    m_a->tPiecesJointes.Delete();
    QVERIFY(m_boite->textes().isEmpty());
    QCOMPARE(m_a->Lire(QStringLiteral("select count(*) from Attachments")).toInt(), 0);
    verrousAppli = nullptr;
}

void tst_ReglesDossiersMessagesMySQL::numerosDistinctsAvecLeDrapeauDesCompteurs()
{
    // While the lock objects exist, each draw takes the Verrou flag of Compteurs.
    m_a->Compteurs().DefinirVerrouPosteActif(true);
    m_b->Compteurs().DefinirVerrouPosteActif(true);
    m_a->tDossiersSelect.Open();
    m_b->tDossiersSelect.Open();
    m_a->tCompteurs.Open();
    for (int i = 0; i < 3; ++i) {
        for (auto* poste : {m_a.get(), m_b.get()}) {
            poste->tDossiersSelect.Append();
            poste->tDossiersSelect.FieldByName(QStringLiteral("Dossier"))
                .SetValue(QStringLiteral("Dossier %1 %2").arg(i).arg(poste == m_a.get() ? 'A' : 'B'));
            poste->tDossiersSelect.Post();
        }
    }
    QCOMPARE(m_a->Lire(QStringLiteral("select count(distinct [Indice Dossier]) from Dossiers")).toInt(), 6);
    QCOMPARE(m_a->Compteur(QStringLiteral("Indice Dossier")), 6);
    QCOMPARE(m_a->Compteur(QStringLiteral("Verrou")), 0);

    // A's counters row shows B's draws after its own post.
    m_a->tCompteurs.Edit();
    m_a->tCompteurs.FieldByName(QStringLiteral("Indice Objet")).SetValue(40);
    m_a->tCompteurs.Post();
    QCOMPARE(m_a->tCompteurs.FieldByName(QStringLiteral("Indice Dossier")).AsInteger(), 6);
}

void tst_ReglesDossiersMessagesMySQL::ligneSupprimeeParUnAutrePoste()
{
    m_a->AjouterDossier(1, QStringLiteral("Clients"));
    m_a->AjouterMessage(5, 1, QStringLiteral("Soldes"));
    m_a->tMessages.Open();
    m_b->Sgbd().ExecuterRequete(QStringLiteral("delete from Messages where [Indice Message] = 5"));
    m_a->tMessages.Edit();
    m_a->tMessages.FieldByName(QStringLiteral("Message")).SetValue(QStringLiteral("Soldes d'hiver"));
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, m_a->tMessages.Post());
    QCOMPARE(m_a->tMessages.CurrentState(), DataSet::State::Browse);
    QCOMPARE(m_a->tMessages.FieldByName(QStringLiteral("Message")).AsString(), QStringLiteral("Soldes"));
}

void tst_ReglesDossiersMessagesMySQL::parametresDeDeuxPostes()
{
    m_a->FixerCompteur(QStringLiteral("IndicePoste"), 0);
    m_a->tParamAppli.Open();
    m_a->tParamAppli.Append();
    m_a->tParamAppli.Post();
    varGlob().NomUtilisateur = QStringLiteral("bob");
    m_b->tParamAppli.Open();
    m_b->tParamAppli.Append();
    m_b->tParamAppli.Post();

    QCOMPARE(m_a->Lire(QStringLiteral("select count(*) from Parametres")).toInt(), 2);
    QCOMPARE(m_a->Lire(QStringLiteral("select count(distinct IndicePoste) from Parametres")).toInt(), 2);
    QCOMPARE(
        m_a->Lire(QStringLiteral("select IndicePoste from Parametres where Poste = 'PC-TEST-bob'")).toInt(),
        2);
    QCOMPARE(m_a->Lire(QStringLiteral("select IdNumber from Parametres where Poste = 'PC-TEST-bob'")).toInt(),
             0);
    QCOMPARE(m_a->Lire(QStringLiteral("select [Email CVL] from Parametres where Poste = 'PC-TEST-alice'"))
                 .toString(),
             ReglesDossiersMessages::AdresseEmailCvlParDefaut);
}

QTEST_GUILESS_MAIN(tst_ReglesDossiersMessagesMySQL)
#include "tst_ReglesDossiersMessagesMySQL.moc"
