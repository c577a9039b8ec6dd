// A verification killed while it writes its problem rows: the real verification runs in a child
// process (this test program started again), killed with SIGKILL between two batches. The database
// stays whole, the batches written stay as the partial result of an interrupted run, and the next
// verification replaces them by the whole result, no row twice.
// ctest-labels: mariadb

#include "database/SGBD.h"
#include "recipients/VerificationDestinataires.h"
#include "support/EnfantTue.h"
#include "support/FixtureDestinataires.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <memory>

namespace {

constexpr int Poste = 7;
constexpr int NbDestinataires = 10000; // every other one invalid: 5,000 problems, three batches

VerificationDestinataires::Parametres Parametres()
{
    VerificationDestinataires::Parametres p;
    p.tableDestinataires = QStringLiteral("Destinataires1");
    p.indiceDossier = FixtureDestinataires::Dossier;
    p.indicePoste = Poste;
    return p;
}

// The child: the database's three arguments; stops once two batches are committed.
int VerifierPuisAttendre(const QStringList& arguments)
{
    const std::unique_ptr<SGBD> sgbd = EnfantTue::Connecter(arguments.mid(1, 3));
    if (!sgbd)
        return 4;
    VerificationDestinataires* courante = nullptr;
    VerificationDestinataires::Suivi suivi;
    suivi.progression = [&] {
        if (courante && courante->Etat.NbProblemes >= 2 * VerificationDestinataires::TailleLot)
            EnfantTue::SignalerEtAttendre();
    };
    VerificationDestinataires verification(*sgbd, sgbd->Connexion(), Parametres(), suivi);
    courante = &verification;
    verification.Analyser(false);
    return 5; // never reached: the test kills the child first
}

} // namespace

class tst_VerificationDestinatairesInterrompue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tueeEntreDeuxLots_data();
    void tueeEntreDeuxLots();
};

void tst_VerificationDestinatairesInterrompue::tueeEntreDeuxLots_data()
{
    QTest::addColumn<bool>("mariaDB");
    QTest::newRow("sqlite") << false;
    QTest::newRow("mariadb") << true;
}

void tst_VerificationDestinatairesInterrompue::tueeEntreDeuxLots()
{
    QFETCH(bool, mariaDB);
    FixtureDestinataires f(mariaDB ? BaseDeTest::Genre::MariaDB : BaseDeTest::Genre::SQLite);
    QVERIFY2(f.Erreur().isEmpty(), qPrintable(f.Erreur()));
    SGBD& sgbd = f.base.sgbd();
    QSqlDatabase connexion = f.base.connexion();
    QVERIFY(connexion.transaction());
    for (int i = 1; i <= NbDestinataires; ++i)
        f.AjouterDestinataire(i, i % 2 ? QStringLiteral("u%1@x.fr").arg(i) : QStringLiteral("bad%1").arg(i),
                              QStringLiteral("x.fr"));
    QVERIFY(connexion.commit());
    // Another workstation's rows are not this run's to replace.
    f.base.Executer(QStringLiteral("INSERT INTO DestinatairesProb (IndicePoste, IdEmail, Email, Invalide) "
                                   "VALUES (8, 2, 'bad2', %1)")
                        .arg(sgbd.LiteralVrai()));

    QProcess enfant;
    QString erreur;
    QVERIFY2(EnfantTue::LancerJusquAuPoint(enfant, EnfantTue::ArgumentsBase(sgbd), erreur),
             qPrintable(erreur));
    const QString lignesPoste =
        QStringLiteral("select count(*) from DestinatairesProb where IndicePoste = 7");
    QCOMPARE(f.base.Lire(lignesPoste).toInt(), 2 * VerificationDestinataires::TailleLot);
    enfant.kill();
    QVERIFY(enfant.waitForFinished());
    QCOMPARE(enfant.exitStatus(), QProcess::CrashExit);
    QCOMPARE(EnfantTue::Integrite(sgbd, QStringLiteral("DestinatairesProb")), QStringLiteral("ok"));
    QCOMPARE(f.base.Lire(lignesPoste).toInt(), 2 * VerificationDestinataires::TailleLot);
    QCOMPARE(f.base.Lire(QStringLiteral("select count(*) from Destinataires1")).toInt(), NbDestinataires);

    // Run again after the restart: the whole result, each recipient once, the other station's kept.
    VerificationDestinataires verification(sgbd, connexion, Parametres());
    verification.Analyser(false);
    QCOMPARE(verification.Etat.NbProblemes, NbDestinataires / 2);
    QCOMPARE(f.base.Lire(lignesPoste).toInt(), NbDestinataires / 2);
    QCOMPARE(f.base
                 .Lire(QStringLiteral("select count(distinct IdEmail) from DestinatairesProb where "
                                      "IndicePoste = 7"))
                 .toInt(),
             NbDestinataires / 2);
    QCOMPARE(
        f.base.Lire(QStringLiteral("select count(*) from DestinatairesProb where IndicePoste = 8")).toInt(),
        1);
    QVERIFY(verification.SupprimerProblemes(true, false, false, false));
    QCOMPARE(f.base.Lire(QStringLiteral("select count(*) from Destinataires1")).toInt(), NbDestinataires / 2);
    QCOMPARE(
        f.base.Lire(QStringLiteral("select count(*) from Destinataires1 where Email like 'bad%'")).toInt(),
        0);
}

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (EnfantTue::EstEnfant())
        return VerifierPuisAttendre(application.arguments());
    tst_VerificationDestinatairesInterrompue test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_VerificationDestinatairesInterrompue.moc"
