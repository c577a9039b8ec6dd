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

Q_DECLARE_METATYPE(ReservationPoste::EtatDetenteur)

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
    void detenteurDeCetteMachine_data();
    void detenteurDeCetteMachine();
    void bail();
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

// A claim row whose holder last beat `battementS` on its clock.
void insererReservation(InstallationClient& installation, const QString& infos, qint64 battementS = 0)
{
    installation.Executer(
        QStringLiteral("insert into DmdInterProcess (IdNumber,Dmd,Param1,Param2,Destination,Infos,[Date]) "
                       "values (%1,0,0,%2,%3,%4,%5)")
            .arg(Poste)
            .arg(battementS)
            .arg(static_cast<int>(DestinationReservationClient))
            .arg(installation.sgbd().FormaterTexteSQL(infos),
                 installation.sgbd().FormaterDateHeureSQL(QDateTime::currentDateTime())));
}

// The fields of a holder's text that tell processes apart: machine, boot, pid namespace, time
// namespace, process start, token; this process's as a claim of it names them.
QStringList champsTechniques(const QString& description)
{
    return description.mid(description.lastIndexOf(QLatin1Char('[')) + 1).chopped(1).split(QLatin1Char(' '));
}

QString descriptionDe(qint64 pid, const QStringList& champs)
{
    return QStringLiteral("cvlClientDesktop pid %1 on here since then [%2]")
        .arg(pid)
        .arg(champs.join(QLatin1Char(' ')));
}

// The process number of a process that ran and is gone.
qint64 pidFini()
{
    QProcess fini;
    fini.start(QStringLiteral("/bin/true"), {});
    if (!fini.waitForStarted(10000))
        return -1;
    const qint64 pid = fini.processId();
    return fini.waitForFinished(10000) ? pid : -1;
}

// Beats the claim row on a connection of its own until told to stop, each beat before the manual
// clock moves on (so that a watcher always reads one within its watch).
class Battement
{
public:
    Battement(InstallationClient& installation, HorlogeManuelle& horloge, bool actif)
    {
        if (!actif)
            return;
        m_fil = std::thread([&installation, &horloge, this] {
            std::unique_ptr<SGBD> sgbd = installation.NouvelleConnexion();
            while (!m_fin.load()) {
                sgbd->ExecuterRequete(
                    QStringLiteral("update DmdInterProcess set Param1=Param1+1 where Destination=3"));
                horloge.AvancerApresAttente(100, 200);
            }
        });
    }
    ~Battement() { Arreter(); }
    void Arreter()
    {
        m_fin.store(true);
        if (m_fil.joinable())
            m_fil.join();
    }

private:
    std::atomic_bool m_fin{false};
    std::thread m_fil;
};

} // namespace

void TestReservationPoste::unSeulDetenteur()
{
    InstallationClient installation(InstallationClient::Genre::SQLite);
    QVERIFY2(installation.Erreur().isEmpty(), qPrintable(installation.Erreur()));
    // Installed first: the claims' beats carry its time.
    HorlogeManuelle horloge;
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
    const qint64 pid = pidFini();
    QVERIFY(pid > 0);
    ReservationPoste reservation(Poste);
    QStringList champs = champsTechniques(reservation.Description());
    champs[4] = QStringLiteral("12345");
    const QString ancien = descriptionDe(pid, champs);
    // It beat just now: its process being gone from this namespace is what tells.
    HorlogeManuelle horloge;
    insererReservation(installation, ancien, ReservationPoste::SecondesHorloge());
    QCOMPARE(ReservationPoste::Etat(ancien, ReservationPoste::SecondesHorloge(),
                                    ReservationPoste::DelaiObservationMs),
             ReservationPoste::EtatDetenteur::Disparu);
    QCOMPARE(ReservationPoste::Etat(reservation.Description(), ReservationPoste::SecondesHorloge(),
                                    ReservationPoste::DelaiObservationMs),
             ReservationPoste::EtatDetenteur::Vivant);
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
    const QString ailleurs = QStringLiteral(
        "cvlClientDesktop pid 42 on other since then [0f0f 1e1e 4026531836 4026531834 777 0abc]");
    // Its clock is not this one: however old its beat looks, it is watched.
    HorlogeManuelle horloge;
    insererReservation(installation, ailleurs);
    QCOMPARE(ReservationPoste::Etat(ailleurs, 0, ReservationPoste::DelaiObservationMs),
             ReservationPoste::EtatDetenteur::Inconnu);

    // The silent holder's watch runs out as the clock jumps to each wait's end; the beating one
    // beats before the clock moves on, so the watcher always reads a beat within its watch.
    horloge.AvancerAChaqueAttente(!bat);
    const qint64 debut = horloge.MaintenantMs();
    Battement battement(installation, horloge, bat);
    constexpr int observation = 800;
    ReservationPoste reservation(Poste, observation);
    QString detenteur;
    const ReservationPoste::Issue issue = reservation.Prendre(installation.sgbd(), &detenteur);
    battement.Arreter();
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

void TestReservationPoste::detenteurDeCetteMachine_data()
{
    QTest::addColumn<QString>("genre");
    QTest::addColumn<int>("ageBattementS");
    QTest::addColumn<bool>("bat");
    QTest::addColumn<ReservationPoste::EtatDetenteur>("etat");
    QTest::addColumn<bool>("prise");
    using E = ReservationPoste::EtatDetenteur;
    // "espace": a process of another pid namespace (a container, a sandbox): its number names this
    // test's own process here. "ici": this process. "fini": a process of this namespace that ended.
    QTest::newRow("other namespace, beating: refused")
        << QStringLiteral("espace") << 0 << true << E::Inconnu << false;
    QTest::newRow("other namespace, silent: taken once its beat is as old as the watch")
        << QStringLiteral("espace") << 0 << false << E::Inconnu << true;
    QTest::newRow("other namespace, beat older than the watch: taken at once")
        << QStringLiteral("espace") << 60 << false << E::Disparu << true;
    QTest::newRow("this namespace, process gone: taken at once")
        << QStringLiteral("fini") << 0 << false << E::Disparu << true;
    QTest::newRow("running, beat just now: refused at once")
        << QStringLiteral("ici") << 0 << false << E::Vivant << false;
    QTest::newRow("running, beat 6 s old, beating again: refused")
        << QStringLiteral("ici") << 6 << true << E::Inconnu << false;
    QTest::newRow("running, beat 6 s old, silent (stopped): taken after the rest of the watch")
        << QStringLiteral("ici") << 6 << false << E::Inconnu << true;
    QTest::newRow("running, beat older than the watch (stopped): taken at once")
        << QStringLiteral("ici") << 60 << false << E::Disparu << true;
}

// A holder of this machine is judged by its beat, on this machine's clock; its process number only
// where it means the same process.
void TestReservationPoste::detenteurDeCetteMachine()
{
    QFETCH(QString, genre);
    QFETCH(int, ageBattementS);
    QFETCH(bool, bat);
    QFETCH(ReservationPoste::EtatDetenteur, etat);
    QFETCH(bool, prise);
    if (QSysInfo::machineUniqueId().isEmpty() && QSysInfo::bootUniqueId().isEmpty())
        QSKIP("this machine has no machine id");
    InstallationClient installation(InstallationClient::Genre::SQLite);
    QVERIFY2(installation.Erreur().isEmpty(), qPrintable(installation.Erreur()));
    const ReservationPoste ici(Poste);
    QString holder = ici.Description();
    if (genre == QLatin1String("espace")) {
        QStringList champs = champsTechniques(holder);
        champs[2] = QStringLiteral("1");
        champs[4] = QStringLiteral("1");
        holder = descriptionDe(QCoreApplication::applicationPid(), champs);
    } else if (genre == QLatin1String("fini")) {
        const qint64 pid = pidFini();
        QVERIFY(pid > 0);
        holder = descriptionDe(pid, champsTechniques(holder));
    }

    HorlogeManuelle horloge;
    const qint64 battementS = ReservationPoste::SecondesHorloge() - ageBattementS;
    insererReservation(installation, holder, battementS);
    qint64 observation = 0;
    QCOMPARE(ReservationPoste::Etat(holder, battementS, ReservationPoste::DelaiObservationMs, &observation),
             etat);
    // The watch lasts until its beat is as old as the whole watch (its second cut: one more).
    const qint64 observationAttendue =
        ReservationPoste::DelaiObservationMs - qMax<qint64>(0, (ageBattementS - 1) * 1000);
    if (etat == ReservationPoste::EtatDetenteur::Inconnu)
        QCOMPARE(observation, observationAttendue);

    horloge.AvancerAChaqueAttente(!bat);
    const qint64 debut = horloge.MaintenantMs();
    Battement battement(installation, horloge, bat);
    ReservationPoste reservation(Poste);
    QString detenteur;
    const ReservationPoste::Issue issue = reservation.Prendre(installation.sgbd(), &detenteur);
    battement.Arreter();
    const qint64 surveille = horloge.MaintenantMs() - debut;
    if (prise) {
        QCOMPARE(issue, ReservationPoste::Issue::Prise);
        QCOMPARE(infosReservation(installation), reservation.Description());
        if (etat == ReservationPoste::EtatDetenteur::Disparu)
            QCOMPARE(surveille, 0);
        else
            QVERIFY2(surveille >= observationAttendue && surveille < observationAttendue + 1000,
                     qPrintable(QString::number(surveille)));
    } else {
        QCOMPARE(issue, ReservationPoste::Issue::Occupee);
        QCOMPARE(detenteur, holder);
        QCOMPARE(infosReservation(installation), holder);
        if (etat == ReservationPoste::EtatDetenteur::Vivant)
            QCOMPARE(surveille, 0);
    }
    QCOMPARE(nombreReservations(installation), 1);
}

// The holder begins mails only while its last beat is recent; a round's check renews it by a beat,
// and tells when another took the claim over.
void TestReservationPoste::bail()
{
    InstallationClient installation(InstallationClient::Genre::SQLite);
    QVERIFY2(installation.Erreur().isEmpty(), qPrintable(installation.Erreur()));
    HorlogeManuelle horloge;
    ReservationPoste detenteur(Poste);
    QVERIFY(!detenteur.BailValide());
    QString autre;
    QCOMPARE(detenteur.Prendre(installation.sgbd(), &autre), ReservationPoste::Issue::Prise);
    QVERIFY(detenteur.BailValide());
    horloge.Avancer(ReservationPoste::DureeBailMs - 1);
    QVERIFY(detenteur.BailValide());
    QVERIFY(detenteur.Confirmer(installation.sgbd(), &autre));
    horloge.Avancer(1);
    QVERIFY(!detenteur.BailValide());

    // The lease ran out: the check beats, which renews it.
    const int battements = installation
                               .Lire(QStringLiteral("select Param1 from DmdInterProcess where Destination=%1")
                                         .arg(static_cast<int>(DestinationReservationClient)))
                               .toInt();
    QVERIFY(detenteur.Confirmer(installation.sgbd(), &autre));
    QVERIFY(detenteur.BailValide());
    QCOMPARE(installation
                 .Lire(QStringLiteral("select Param1 from DmdInterProcess where Destination=%1")
                           .arg(static_cast<int>(DestinationReservationClient)))
                 .toInt(),
             battements + 1);

    // Another took it over (its beat looked older than the watch): both checks say so.
    installation.Executer(
        QStringLiteral("update DmdInterProcess set Infos='the other one' where Destination=%1")
            .arg(static_cast<int>(DestinationReservationClient)));
    QVERIFY(!detenteur.Confirmer(installation.sgbd(), &autre));
    QCOMPARE(autre, QStringLiteral("the other one"));
    horloge.Avancer(ReservationPoste::DureeBailMs);
    autre.clear();
    QVERIFY(!detenteur.Confirmer(installation.sgbd(), &autre));
    QCOMPARE(autre, QStringLiteral("the other one"));
    QVERIFY(!detenteur.BailValide());
}

QTEST_GUILESS_MAIN(TestReservationPoste)
#include "tst_ReservationPoste.moc"
