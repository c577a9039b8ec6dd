// The import into MariaDB where the server refuses LOAD DATA LOCAL (local_infile off): the rows go
// as inserts, the same rows. The server's switch is global, so this suite runs alone.
// ctest-labels: mariadb serial

#include "database/SGBD.h"
#include "recipients/TacheImport.h"
#include "support/BaseDeTest.h"

#include <QFile>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace {

// Stands in for the user interface: errors and questions are kept in lists and the final result in
// a flag, so the test can check them once Executer returns.
class SuiviMuet : public SuiviTacheImport
{
public:
    void AfficherProgression(int, int) override {}
    void AfficherErreur(const QString& message) override { erreurs << message; }
    // Answers yes so that a question cannot stop the run, but records it; the test later requires
    // the list to be empty.
    bool DemanderContinuation(const QString& message) override
    {
        questions << message;
        return true;
    }
    void AfficherFinImport(bool r, int) override { reussi = r; }
    QStringList erreurs, questions;
    bool reussi = false;
};

} // namespace

class tst_TacheImportSansChargement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void insertsQuandRefuse_data();
    void insertsQuandRefuse();
};

void tst_TacheImportSansChargement::insertsQuandRefuse_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("table");
    // Each row pairs the mode given to the task with the table where its rows are then counted.
    QTest::newRow("recipients") << 2 << "Destinataires7";
    QTest::newRow("remove list") << 1 << "ListeRouge";
}

void tst_TacheImportSansChargement::insertsQuandRefuse()
{
    QFETCH(int, mode);
    QFETCH(QString, table);
    BaseDeTest base(BaseDeTest::Genre::MariaDB);
    QVERIFY2(base.Erreur().isEmpty(), qPrintable(base.Erreur()));
    QSqlQuery q(base.connexion());
    QVERIFY(q.exec(QStringLiteral("SELECT @@GLOBAL.local_infile")) && q.next());
    // Read before the switch is changed, so the guard below can put back the server's own value,
    // be it 0 or 1.
    const int avant = q.value(0).toInt();
    QVERIFY2(q.exec(QStringLiteral("SET GLOBAL local_infile = 0")), qPrintable(q.lastError().text()));
    // A failed QVERIFY or QCOMPARE returns from the method at once, so the restore sits in a scope
    // guard rather than at the end. Declared after base, it runs before base is destroyed and can
    // still use its connection.
    const auto retablir = qScopeGuard([&] {
        QSqlQuery r(base.connexion());
        r.exec(QStringLiteral("SET GLOBAL local_infile = %1").arg(avant));
    });
    QByteArray csv = "Email;Note\n";
    // The note holds a single backslash (a\b once C++ has read the literal), a character that an
    // SQL string literal would treat as an escape.
    for (int i = 0; i < 7000; ++i)
        csv += "r" + QByteArray::number(i) + "@x.fr;a\\b\n";
    const QString chemin = base.Chemin(QStringLiteral("r.csv"));
    QFile f(chemin);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(csv);
    f.close();
    base.Executer(
        QStringLiteral("insert into Det_Formats_Imports ([Indice Import],[Nom Champ Destinataire],[Nom "
                       "Champ Import],Taille) values (1,'Email','Email',255)"));
    // Only mode 2 maps Note; the remove list row imports Email alone, although the file has both
    // columns.
    if (mode == 2)
        base.Executer(
            QStringLiteral("insert into Det_Formats_Imports ([Indice Import],[Nom Champ "
                           "Destinataire],[Nom Champ Import],Taille) values (1,'Note','Note',100)"));
    ParametresSourceImport p;
    p.codeTypeBase = SGBD::CodeTexte;
    p.base = chemin;
    p.table = QStringLiteral("r.csv");
    TacheImport tache(base.sgbd(), mode, 1, p, 7, 3);
    tache.DefinirSansAttente(true);
    SuiviMuet suivi;
    tache.Executer(suivi);
    QVERIFY2(suivi.reussi, qPrintable(suivi.erreurs.join('\n')));
    QCOMPARE(suivi.questions, QStringList());
    // The row count alone would not tell the two paths apart; zero bulk loads shows that the rows
    // went in as inserts.
    QCOMPARE(tache.NbChargesEnBloc(), 0);
    QCOMPARE(tache.NbEcrits(), 7000);
    QCOMPARE(base.Lire(QStringLiteral("select count(*) from %1 where [Indice Import] = %2")
                           .arg(table)
                           .arg(tache.IndiceImport()))
                 .toInt(),
             7000);
    // C++ halves the four backslashes to two and MariaDB reads those as one, so this matches a\b
    // exactly; a lost or doubled backslash would lower the count below 7000.
    if (mode == 2)
        QCOMPARE(
            base.Lire(QStringLiteral("select count(*) from Destinataires7 where Note = 'a\\\\b'")).toInt(),
            7000);
}

QTEST_GUILESS_MAIN(tst_TacheImportSansChargement)
#include "tst_TacheImportSansChargement.moc"
