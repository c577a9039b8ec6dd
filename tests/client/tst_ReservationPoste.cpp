#include "client/ReservationPoste.h"
#include "database/ContratClientEnvoi.h"
#include "database/SGBD.h"
#include "support/HorlogeManuelle.h"
#include "support/InstallationClient.h"

#include <QProcess>
#include <QSysInfo>
#include <QTest>

#include <atomic>
#include <thread>

// The claim of a workstation by one client, on SQLite: the holder's text, its beat, and how a
// second claimant tells a living holder from a dead one.
class TestReservationPoste : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void unSeulDetenteur();
    void detenteurDisparuDeCetteMachine();
    void detenteurDUneAutreMachine_data();
    void detenteurDUneAutreMachine();
};

namespace {

constexpr int Poste = 7;

QString infosReservation(InstallationClient& installation)
{
    return installation
        .Lire(QStringLiteral("select Infos from DmdInterProcess where Destination=%1 and IdNumber=%2")
                  .arg(static_cast<int>(DestinationReservationClient))
                  .arg(Poste))
        .toString();
}

int nombreReservations(InstallationClient& installation)
{
    return installation
        .Lire(QStringLiteral("select count(*) from DmdInterProcess where Destination=%1")
                  .arg(static_cast<int>(DestinationReservationClient)))
        .toInt();
}

void insererReservation(InstallationClient& installation, const QString& infos)
{
    installation.Executer(
        QStringLiteral("insert into DmdInterProcess (IdNumber,Dmd,Param1,Param2,Destination,Infos,[Date]) "
                       "values (%1,0,0,0,%2,%3,%4)")
            .arg(Poste)
            .arg(static_cast<int>(DestinationReservationClient))
            .arg(installation.sgbd().FormaterTexteSQL(infos),
                 installation.sgbd().FormaterDateHeureSQL(QDateTime::currentDateTime())));
}

} // namespace

void TestReservationPoste::unSeulDetenteur()
{
    InstallationClient installation(InstallationClient::Genre::SQLite);
    QVERIFY2(installation.Erreur().isEmpty(), qPrintable(installation.Erreur()));
    ReservationPoste premier(Poste);
    ReservationPoste second(Poste);
    ReservationPoste autrePoste(Poste + 1);
    QString detenteur;
    QCOMPARE(premier.Prendre(installation.sgbd(), &detenteur), ReservationPoste::Issue::Prise);
    QVERIFY2(
        premier.Description().contains(QStringLiteral(" pid %1 ").arg(QCoreApplication::applicationPid())),
        qPrintable(premier.Description()));
    QCOMPARE(infosReservation(installation), premier.Description());

    // A living process of this machine holds it: refused at once, naming the holder. Every wait
    // moves the clock to its end, so an unchanged clock shows that nothing was watched.
    HorlogeManuelle horloge;
    horloge.AvancerAChaqueAttente(true);
    const qint64 debut = horloge.MaintenantMs();
    QCOMPARE(second.Prendre(installation.sgbd(), &detenteur), ReservationPoste::Issue::Occupee);
    QCOMPARE(horloge.MaintenantMs(), debut);
    QCOMPARE(detenteur, premier.Description());
    // The log names it without the part that tells processes apart.
    QVERIFY(detenteur.startsWith(ReservationPoste::NomLisible(detenteur) + QStringLiteral(" [")));
    QVERIFY(!ReservationPoste::NomLisible(detenteur).contains(QLatin1Char('[')));
    QCOMPARE(nombreReservations(installation), 1);
    QCOMPARE(autrePoste.Prendre(installation.sgbd(), &detenteur), ReservationPoste::Issue::Prise);

    QVERIFY(premier.Battre(installation.sgbd(), &detenteur));
    QVERIFY(premier.Battre(installation.sgbd(), &detenteur));
    QCOMPARE(
        installation
            .Lire(QStringLiteral("select Param1 from DmdInterProcess where Destination=%1 and IdNumber=%2")
                      .arg(static_cast<int>(DestinationReservationClient))
                      .arg(Poste))
            .toInt(),
        2);
    premier.Liberer(installation.sgbd());
    QCOMPARE(nombreReservations(installation), 1);
    QCOMPARE(second.Prendre(installation.sgbd(), &detenteur), ReservationPoste::Issue::Prise);
    QVERIFY(!premier.Battre(installation.sgbd(), &detenteur));
    QCOMPARE(detenteur, second.Description());
}

// A client killed on this machine left its claim: the next one takes it over at once.
void TestReservationPoste::detenteurDisparuDeCetteMachine()
{
    if (QSysInfo::machineUniqueId().isEmpty())
        QSKIP("this machine has no machine id");
    InstallationClient installation(InstallationClient::Genre::SQLite);
    QVERIFY2(installation.Erreur().isEmpty(), qPrintable(installation.Erreur()));
    QProcess fini;
    fini.start(QStringLiteral("/bin/sleep"), {QStringLiteral("0.2")});
    QVERIFY(fini.waitForStarted(10000));
    const qint64 pid = fini.processId();
    QVERIFY(fini.waitForFinished(10000));
    const QString ancien = QStringLiteral("cvlClientDesktop pid %1 on here since then [%2 %3 12345 0abc]")
                               .arg(pid)
                               .arg(QString::fromLatin1(QSysInfo::machineUniqueId()),
                                    QString::fromLatin1(QSysInfo::bootUniqueId()));
    insererReservation(installation, ancien);
    QCOMPARE(ReservationPoste::Etat(ancien), ReservationPoste::EtatDetenteur::Disparu);

    ReservationPoste reservation(Poste);
    QCOMPARE(ReservationPoste::Etat(reservation.Description()), ReservationPoste::EtatDetenteur::Vivant);
    HorlogeManuelle horloge;
    horloge.AvancerAChaqueAttente(true);
    const qint64 debut = horloge.MaintenantMs();
    QString detenteur;
    QCOMPARE(reservation.Prendre(installation.sgbd(), &detenteur), ReservationPoste::Issue::Prise);
    QCOMPARE(horloge.MaintenantMs(), debut);
    QCOMPARE(infosReservation(installation), reservation.Description());
    QCOMPARE(nombreReservations(installation), 1);
}

void TestReservationPoste::detenteurDUneAutreMachine_data()
{
    QTest::addColumn<bool>("bat");
    QTest::newRow("silent: taken over after the watch") << false;
    QTest::newRow("beating: refused") << true;
}

// Another machine's holder is judged by its beat while the claimant watches.
void TestReservationPoste::detenteurDUneAutreMachine()
{
    QFETCH(bool, bat);
    InstallationClient installation(InstallationClient::Genre::SQLite);
    QVERIFY2(installation.Erreur().isEmpty(), qPrintable(installation.Erreur()));
    const QString ailleurs =
        QStringLiteral("cvlClientDesktop pid 42 on other since then [0f0f 1e1e 777 0abc]");
    insererReservation(installation, ailleurs);
    QCOMPARE(ReservationPoste::Etat(ailleurs), ReservationPoste::EtatDetenteur::Inconnu);

    // The silent holder's watch runs out as the clock jumps to each wait's end; the beating one
    // beats before the clock moves on, so the watcher always reads a beat within its watch.
    HorlogeManuelle horloge;
    horloge.AvancerAChaqueAttente(!bat);
    const qint64 debut = horloge.MaintenantMs();
    std::atomic_bool fin{false};
    std::thread battement([&] {
        if (!bat)
            return;
        std::unique_ptr<SGBD> sgbd = installation.NouvelleConnexion();
        while (!fin.load()) {
            sgbd->ExecuterRequete(
                QStringLiteral("update DmdInterProcess set Param1=Param1+1 where Destination=3"));
            horloge.AvancerApresAttente(100, 200);
        }
    });
    constexpr int observation = 800;
    ReservationPoste reservation(Poste, observation);
    QString detenteur;
    const ReservationPoste::Issue issue = reservation.Prendre(installation.sgbd(), &detenteur);
    fin.store(true);
    battement.join();
    if (bat) {
        QCOMPARE(issue, ReservationPoste::Issue::Occupee);
        QCOMPARE(detenteur, ailleurs);
        QCOMPARE(infosReservation(installation), ailleurs);
    } else {
        QCOMPARE(issue, ReservationPoste::Issue::Prise);
        QVERIFY(horloge.MaintenantMs() - debut >= observation);
        QCOMPARE(infosReservation(installation), reservation.Description());
    }
    QCOMPARE(nombreReservations(installation), 1);
}

QTEST_GUILESS_MAIN(TestReservationPoste)
#include "tst_ReservationPoste.moc"
