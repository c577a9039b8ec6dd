/*
 * Checks how a recipient address is sorted into a reason for leaving it out, or into Aucun when
 * none applies. One test fills the lists by hand and runs a table of addresses against them; the
 * other puts rows in a SQLite installation and has Charger read them for one folder. Each run
 * builds its own ExclusionsDestinataires, so nothing carries over between rows, and the lists must
 * be filled before Classer is asked.
 */
#include "client/ExclusionsDestinataires.h"
#include "support/InstallationClient.h"

#include <QTest>

class TestExclusionsDestinataires : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void classer_data();
    void classer();
    void chargerDepuisLaBase();
};

void TestExclusionsDestinataires::classer_data()
{
    // The column names and types must match the QFETCH calls in classer(), or Qt Test aborts when
    // the value is fetched.
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("domaine");
    QTest::addColumn<int>("motif");
    using M = ExclusionsDestinataires::Motif;
    QTest::newRow("plain") << "ana@exemple.test"
                           << "exemple.test" << static_cast<int>(M::Aucun);
    QTest::newRow("invalid") << "ana.exemple.test"
                             << "" << static_cast<int>(M::Invalide);
    QTest::newRow("empty") << ""
                           << "" << static_cast<int>(M::Invalide);
    QTest::newRow("remove list, other case") << "Rouge@Exemple.test"
                                             << "" << static_cast<int>(M::ListeRouge);
    // autre.test is on no list, so the match can come only from the domain column, which counts
    // even when it differs from the address.
    QTest::newRow("excluded domain from the column") << "x@autre.test"
                                                     << "bloque.test" << static_cast<int>(M::DomaineExclu);
    // With an empty domain column, the part after the @ decides: BLOQUE.test matches the stored
    // Bloque.test.
    QTest::newRow("excluded domain from the address") << "x@BLOQUE.test"
                                                      << "" << static_cast<int>(M::DomaineExclu);
    QTest::newRow("hard bounce") << "rebond@exemple.test"
                                 << "exemple.test" << static_cast<int>(M::HardBounce);
    // Surrounding blanks must not turn a good address into Invalide.
    QTest::newRow("blanks around") << "  ana@exemple.test "
                                   << "" << static_cast<int>(M::Aucun);
}

void TestExclusionsDestinataires::classer()
{
    QFETCH(QString, email);
    QFETCH(QString, domaine);
    QFETCH(int, motif);
    ExclusionsDestinataires exclusions;
    exclusions.AjouterListeRouge(QStringLiteral("rouge@exemple.test"));
    exclusions.AjouterDomaineExclu(QStringLiteral("Bloque.test"));
    exclusions.AjouterHardBounce(QStringLiteral("REBOND@exemple.test"));
    QCOMPARE(static_cast<int>(exclusions.Classer(email, domaine)), motif);
}

// The global remove list and the campaign folder's count; another folder's does not.
void TestExclusionsDestinataires::chargerDepuisLaBase()
{
    InstallationClient installation(InstallationClient::Genre::SQLite);
    QVERIFY2(installation.Erreur().isEmpty(), qPrintable(installation.Erreur()));
    installation.Executer(QStringLiteral("insert into ListeRouge (Indice,Email,IdDossier) values "
                                         "(1,'global@exemple.test',0)"));
    installation.Executer(QStringLiteral("insert into ListeRouge (Indice,Email,IdDossier) values "
                                         "(2,'dossier3@exemple.test',3)"));
    installation.Executer(QStringLiteral("insert into ListeRouge (Indice,Email,IdDossier) values "
                                         "(3,'dossier4@exemple.test',4)"));
    installation.Executer(QStringLiteral("insert into ExcludedDomains ([Indice Message],[Domain]) values "
                                         "(1,'bloque.test')"));
    installation.Executer(QStringLiteral("insert into HardBounces (Email) values ('rebond@exemple.test')"));
    ExclusionsDestinataires exclusions;
    // The folder is fixed here, since Classer takes none: with 3, the rows whose IdDossier is 0 or
    // 3 count and the row for 4 does not.
    exclusions.Charger(installation.sgbd(), 3);
    using M = ExclusionsDestinataires::Motif;
    QCOMPARE(exclusions.Classer(QStringLiteral("global@exemple.test"), {}), M::ListeRouge);
    QCOMPARE(exclusions.Classer(QStringLiteral("dossier3@exemple.test"), {}), M::ListeRouge);
    QCOMPARE(exclusions.Classer(QStringLiteral("dossier4@exemple.test"), {}), M::Aucun);
    QCOMPARE(exclusions.Classer(QStringLiteral("a@bloque.test"), {}), M::DomaineExclu);
    QCOMPARE(exclusions.Classer(QStringLiteral("rebond@exemple.test"), {}), M::HardBounce);
}

QTEST_GUILESS_MAIN(TestExclusionsDestinataires)
#include "tst_ExclusionsDestinataires.moc"
