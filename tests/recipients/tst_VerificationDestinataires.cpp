// The recipient library on SQLite: verification, deletion by category, domain fill, last import,
// filtered delete-all.
#include "support/CasDestinataires.h"

#include <QTest>

class tst_VerificationDestinataires : public QObject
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
        CasDestinataires::ScanDuJeu(BaseDeTest::Genre::SQLite, doublonsAutorises);
    }
    void scanFiltre() { CasDestinataires::ScanFiltre(BaseDeTest::Genre::SQLite); }
    void scanIncomplets() { CasDestinataires::ScanIncomplets(BaseDeTest::Genre::SQLite); }
    void suppressionParCategorie() { CasDestinataires::SuppressionParCategorie(BaseDeTest::Genre::SQLite); }
    void deuxPostes() { CasDestinataires::DeuxPostes(BaseDeTest::Genre::SQLite); }
    void tacheVerification() { CasDestinataires::TacheVerification(BaseDeTest::Genre::SQLite); }
    void tacheVerificationEchec() { CasDestinataires::TacheVerificationEchec(BaseDeTest::Genre::SQLite); }
    void remplirDomaines() { CasDestinataires::RemplirDomaines(BaseDeTest::Genre::SQLite); }
    void dernierImport() { CasDestinataires::DernierImport(BaseDeTest::Genre::SQLite); }
    void suppressionFiltree() { CasDestinataires::SuppressionFiltree(BaseDeTest::Genre::SQLite); }
};

QTEST_GUILESS_MAIN(tst_VerificationDestinataires)
#include "tst_VerificationDestinataires.moc"
