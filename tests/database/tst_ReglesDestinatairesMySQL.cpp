// ctest-labels: mariadb
#include "core/BoiteMessageScriptee.h"
#include "core/VarGlob.h"
#include "database/SGBD.h"
#include "database/VerrousAppli.h"
#include "database/dataset/Abandon.h"
#include "support/CasReglesDestinataires.h"
#include "support/RaisonsRelevees.h"

#include <QTest>

#include <memory>

namespace {

// Compared word for word; the name at the end is the holder's, as set in NomUtilisateur by bob().
const QString EditionParBob =
    QStringLiteral("Unauthorized operation, recipient list modification in progress by bob");

} // namespace

// The common cases on MariaDB, and those of the edit-recipients lock between two workstations:
// only a multi-user kind writes locks (on SQLite every take succeeds without a statement).
class tst_ReglesDestinatairesMySQL : public CasReglesDestinataires
{
    Q_OBJECT

protected:
    BaseSchemaTemporaire::Genre genre() const override { return BaseSchemaTemporaire::Genre::MariaDB; }
    void LibererAutresPostes() override
    {
        // Bob's locks were built on his connection and his state, so they go first; after this,
        // bob() would build all three again.
        m_bob.reset();
        m_etatBob.reset();
        m_sgbdBob.reset();
    }

private Q_SLOTS:
    void verrouDUnAutrePosteRefuse_data();
    void verrouDUnAutrePosteRefuse();
    void verrouTenuDuDebutALaValidation();
    void refusDeSuppressionLibereLeVerrou();

private:
    // Reads the holder from the table, so the tests see what the server stores and not what a
    // workstation believes it holds. A null and an empty column both come back as an empty string,
    // meaning that nobody holds the lock.
    QString verrouEdition() { return lire(QStringLiteral("select VerrouEditDest from Messages")).toString(); }
    // bob: another workstation on its own connection, working on the same message.
    VerrousAppli& bob()
    {
        // Built on first use and then kept, so a lock taken through one call can be given back
        // through a later one. Message 1 is also the one the rows inserted by the tests belong to.
        if (!m_bob) {
            m_sgbdBob = m_base->NouveauPoste();
            m_etatBob = std::make_unique<VarGlob>();
            m_etatBob->NomUtilisateur = QStringLiteral("bob");
            m_etatBob->IndiceMessage = 1;
            m_bob = std::make_unique<VerrousAppli>(*m_sgbdBob, m_sgbdBob->Connexion(), *m_etatBob);
        }
        return *m_bob;
    }

    // Members are destroyed in reverse order, so m_bob, declared last, goes before the connection
    // and the state it was given.
    std::unique_ptr<SGBD> m_sgbdBob;
    std::unique_ptr<VarGlob> m_etatBob;
    std::unique_ptr<VerrousAppli> m_bob;
};

void tst_ReglesDestinatairesMySQL::verrouDUnAutrePosteRefuse_data()
{
    // Three datasets times three operations give nine rows, from "recipients insert" to "filter
    // rules delete".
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
    // One recipient and one rule, so that edit and delete have a row to work on and the final
    // count of 1 means that nothing was added or removed.
    m_base->Executer(
        QStringLiteral("insert into Destinataires1 ([Indice Auto], [Indice Message], Email) values "
                       "(1, 1, 'a@example.org')"));
    m_base->Executer(
        QStringLiteral("insert into Filtres_Destinataires ([Indice Message], Champ, Operateur, Valeur, "
                       "Indice) values (1, 'Email', '=', 'a@example.org', 1)"));
    DataSet& d = dataset == QLatin1String("recipients") ? m_poste->tDestinataires
                 : dataset == QLatin1String("columns")  ? m_poste->tDetStructsTables
                                                        : m_poste->tFiltresDestinataires;
    // The rows above were inserted by SQL, behind the dataset's back; it has to read them before
    // it can edit or delete one.
    d.Refresh();
    if (dataset == QLatin1String("columns"))
        QVERIFY(d.Locate(QStringLiteral("Nom Champ"), QStringLiteral("Email")));
    QVERIFY(bob().VerrouillerEditionDestinataires());

    // The refusal names the holder, for the screen to show; the rule shows nothing itself.
    RaisonsRelevees raisons;
    // Append and Edit must be refused as they start, before any value is typed, and not later at
    // Post.
    QVERIFY(raisons.Abandonne([&] {
        if (operation == QLatin1String("insert"))
            d.Append();
        else if (operation == QLatin1String("edit"))
            d.Edit();
        else
            d.Delete();
    }));
    QCOMPARE(raisons.textes(), QStringList{EditionParBob});
    QCOMPARE(raisons.genres(), QList{RaisonAbandon::Genre::Information});
    QCOMPARE(m_boites->textes(), QStringList());
    QCOMPARE(d.CurrentState(), DataSet::State::Browse);
    QCOMPARE(d.RecordCount(), 1);
    QVERIFY(!m_poste->verrous->DetientEditionDestinataires());
    // The refused attempt must leave bob's lock in the table, neither taken over nor cleared.
    QCOMPARE(verrouEdition(), QStringLiteral("bob"));
}

// Follows the lock through a whole insertion: Append writes alice as holder, bob is refused
// meanwhile, and Post frees it for him. The roles are then swapped.
void tst_ReglesDestinatairesMySQL::verrouTenuDuDebutALaValidation()
{
    DataSet& d = m_poste->tDestinataires;
    d.Append();
    QCOMPARE(verrouEdition(), QStringLiteral("alice"));
    QVERIFY(!bob().VerrouillerEditionDestinataires());
    // Drops whatever bob's refused attempt may have shown, so that the empty list checked further
    // down speaks for alice's operations alone.
    m_boites->effacer();
    d.FieldByName(QStringLiteral("Email")).SetValue(QStringLiteral(" New@Example.org"));
    d.Post();
    QVERIFY(!m_poste->verrous->DetientEditionDestinataires());
    QVERIFY(verrouEdition().isEmpty());
    QVERIFY(bob().VerrouillerEditionDestinataires());
    // Now bob holds it: alice's next change is refused with his name.
    RaisonsRelevees raisons;
    QVERIFY(raisons.Abandonne([&] { d.Edit(); }));
    QCOMPARE(raisons.textes(), QStringList{EditionParBob});
    QCOMPARE(m_boites->textes(), QStringList());
    QVERIFY(bob().DeverrouillerEditionDestinataires());
    // With bob's lock given back, alice can edit again; leaving by Cancel has to free the lock
    // just as Post did.
    d.Edit();
    d.Cancel();
    QVERIFY(verrouEdition().isEmpty());
}

void tst_ReglesDestinatairesMySQL::refusDeSuppressionLibereLeVerrou()
{
    DataSet& d = m_poste->tDestinataires;
    d.Append();
    d.FieldByName(QStringLiteral("Email")).SetValue(QStringLiteral("kept@example.org"));
    d.Post();
    // The user declines the deletion: Delete throws Abandon after the lock was asked for, and the
    // lock must not stay behind.
    m_ecrans.reponseSuppression = false;
    QVERIFY_THROWS_EXCEPTION(Abandon, d.Delete());
    QCOMPARE(d.RecordCount(), 1);
    QVERIFY(verrouEdition().isEmpty());
    // The same workstation must still be able to take and give back the sending lock afterwards.
    QVERIFY(m_poste->verrous->VerrouillerEnvoiMessage());
    QVERIFY(m_poste->verrous->DeverrouillerEnvoiMessage());
}

QTEST_GUILESS_MAIN(tst_ReglesDestinatairesMySQL)
#include "tst_ReglesDestinatairesMySQL.moc"
