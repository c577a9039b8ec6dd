// The common cases on SQLite, and those of a kind that is not multi-user: takes and releases
// write nothing.
#include "support/CasVerrousAppli.h"

#include "database/SGBD.h"

#include <QTest>

// The checks set three things side by side: what a take or release answers, the flag the lock
// object keeps (the Detient methods) and the text in the lock's column, which stays empty on this
// kind.
class tst_VerrousAppli : public CasVerrousAppli
{
    Q_OBJECT

protected:
    BaseSchemaTemporaire::Genre genre() const override { return BaseSchemaTemporaire::Genre::SQLite; }

private Q_SLOTS:
    void editionMessageSansInstruction();
    void prisesRefuseesDansListeEnvoi_data();
    void prisesRefuseesDansListeEnvoi();
    void editionDestinatairesSansControle();
    void verrousGenerauxSansInstruction_data();
    void verrousGenerauxSansInstruction();
};

// Takes and releases both locks of a message and looks at the column while each is taken. The edit
// lock lives only in the object's flag. Taking it twice, or releasing it when it is no longer
// held, also answers true.
void tst_VerrousAppli::editionMessageSansInstruction()
{
    auto verrous = creerVerrous();
    QVERIFY(verrous->VerrouillerEditionMessage());
    QVERIFY(verrous->DetientEditionMessage());
    QVERIFY(texteMessage(1, QStringLiteral("VerrouEditMsg")).isEmpty());
    QVERIFY(verrous->VerrouillerEditionMessage());
    QVERIFY(verrous->DeverrouillerEditionMessage());
    QVERIFY(!verrous->DetientEditionMessage());
    QVERIFY(verrous->DeverrouillerEditionMessage());

    QVERIFY(verrous->VerrouillerEnvoiMessage());
    QVERIFY2(!verrous->DetientEnvoiMessage(), "no flag for the send lock on a single-user kind");
    QVERIFY(texteMessage(1, QStringLiteral("VerrouSendMsg")).isEmpty());
    QVERIFY(verrous->DeverrouillerEnvoiMessage());
    QVERIFY(verrous->Refus().isEmpty());
}

// Statuses -2, 2 and 9 keep the message in the sending list and refuse both takes; 10 and 11 are
// over and refuse neither.
void tst_VerrousAppli::prisesRefuseesDansListeEnvoi_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("refusee");

    QTest::newRow("queued") << -2 << true;
    QTest::newRow("waiting") << 2 << true;
    QTest::newRow("paused") << 9 << true;
    QTest::newRow("finished") << 10 << false;
    QTest::newRow("cancelled") << 11 << false;
}

// On a multi-user kind the send take meets the edit lock just taken (campagneDuMessage covers the
// sending list there).
void tst_VerrousAppli::prisesRefuseesDansListeEnvoi()
{
    QFETCH(int, status);
    QFETCH(bool, refusee);
    // The third argument is the message: this campaign is on message 1, the one the lock object
    // works on.
    m_base->AjouterCampagne(100, 10, 1, status, QStringLiteral("bob"));
    // A campaign of another message never blocks this one.
    m_base->AjouterCampagne(101, 10, 2, 2, QStringLiteral("bob"));
    auto verrous = creerVerrous();

    const QString attendu = refusee ? DansListeEnvoi : QString();
    // With status 9 this take answers false, Refus gives the sending list text and no flag is set;
    // with 10 it answers true, Refus is empty and the flag is set.
    QCOMPARE(verrous->VerrouillerEditionMessage(), !refusee);
    QCOMPARE(verrous->Refus(), attendu);
    QCOMPARE(verrous->DetientEditionMessage(), !refusee);
    QCOMPARE(verrous->VerrouillerEnvoiMessage(), !refusee);
    QCOMPARE(verrous->Refus(), attendu);
    // Holds for the granted rows too: on this kind a send take sets no flag.
    QVERIFY(!verrous->DetientEnvoiMessage());
}

// The campaign has status 2, which refuses the message and send takes above, yet the recipients
// take is granted. It sets no flag either, unlike the message edit take.
void tst_VerrousAppli::editionDestinatairesSansControle()
{
    m_base->AjouterCampagne(100, 10, 1, 2, QStringLiteral("bob"));
    auto verrous = creerVerrous();
    QVERIFY(verrous->VerrouillerEditionDestinataires());
    QVERIFY(!verrous->DetientEditionDestinataires());
    QVERIFY(verrous->DeverrouillerEditionDestinataires());
    QVERIFY(texteMessage(1, QStringLiteral("VerrouEditDest")).isEmpty());
    QVERIFY(verrous->Refus().isEmpty());
}

void tst_VerrousAppli::verrousGenerauxSansInstruction_data()
{
    QTest::addColumn<QString>("colonne");
    QTest::newRow("remove list") << QStringLiteral("VerrouListeRouge");
    QTest::newRow("excluded domains") << QStringLiteral("VerrouDomExcl");
}

// One body serves both general locks: the lambdas choose the pair of methods from the column name
// of the row. Unlike the recipients lock, these set their flag on a single-user kind.
void tst_VerrousAppli::verrousGenerauxSansInstruction()
{
    QFETCH(QString, colonne);
    const bool listeRouge = colonne == QLatin1String("VerrouListeRouge");
    auto verrous = creerVerrous();
    const auto prendre = [&] {
        return listeRouge ? verrous->VerrouillerListeRouge() : verrous->VerrouillerDomainesExclus();
    };
    const auto rendre = [&] {
        return listeRouge ? verrous->DeverrouillerListeRouge() : verrous->DeverrouillerDomainesExclus();
    };
    const auto detient = [&] {
        return listeRouge ? verrous->DetientListeRouge() : verrous->DetientDomainesExclus();
    };

    QVERIFY(prendre());
    QVERIFY(detient());
    QVERIFY(texteGeneral(colonne).isEmpty());
    QVERIFY(rendre());
    QVERIFY(!detient());
    QVERIFY(verrous->Refus().isEmpty());
}

QTEST_GUILESS_MAIN(tst_VerrousAppli)
#include "tst_VerrousAppli.moc"
