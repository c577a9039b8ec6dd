// ctest-labels: mariadb
// The recipient library on MariaDB: verification, deletion by category, domain fill, last import,
// filtered delete-all.
#include "support/CasDestinataires.h"

#include <QTest>

class tst_VerificationDestinatairesMariaDB : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scanDuJeu_data()
    {
        QTest::addColumn<bool>("doublonsAutorises");
        QTest::newRow("duplicates looked for") << false;
        QTest::newRow("duplicates allowed") << true;
    }
    void scanDuJeu()
    {
        QFETCH(bool, doublonsAutorises);
        CasDestinataires::ScanDuJeu(BaseDeTest::Genre::MariaDB, doublonsAutorises);
    }
    void scanFiltre() { CasDestinataires::ScanFiltre(BaseDeTest::Genre::MariaDB); }
    void scanIncomplets() { CasDestinataires::ScanIncomplets(BaseDeTest::Genre::MariaDB); }
    void suppressionParCategorie() { CasDestinataires::SuppressionParCategorie(BaseDeTest::Genre::MariaDB); }
    void deuxPostes() { CasDestinataires::DeuxPostes(BaseDeTest::Genre::MariaDB); }
    void tacheVerification() { CasDestinataires::TacheVerification(BaseDeTest::Genre::MariaDB); }
    void tacheVerificationEchec() { CasDestinataires::TacheVerificationEchec(BaseDeTest::Genre::MariaDB); }
    void remplirDomaines() { CasDestinataires::RemplirDomaines(BaseDeTest::Genre::MariaDB); }
    void dernierImport() { CasDestinataires::DernierImport(BaseDeTest::Genre::MariaDB); }
    void suppressionFiltree() { CasDestinataires::SuppressionFiltree(BaseDeTest::Genre::MariaDB); }
};

QTEST_GUILESS_MAIN(tst_VerificationDestinatairesMariaDB)
#include "tst_VerificationDestinatairesMariaDB.moc"
