#include "core/SourceOrdonnancement.h"
#include "core/VeilleFil.h"
#include "support/OrdonnancementScripte.h"

#include <QScopeGuard>
#include <QTest>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

// The watched thread asleep on a lock of the program.
void BloquerSurVerrou(OrdonnancementScripte& noyau)
{
    noyau.Fil().etat = 'S';
    noyau.Fil().pointAttente = "futex_do_wait";
}

// `regards` looks a millisecond apart.
void RegarderChaqueMs(OrdonnancementScripte& noyau, int regards)
{
    for (int regard = 0; regard < regards; ++regard) {
        noyau.Avancer(1000000);
        noyau.Regarder();
    }
}

} // namespace

class tst_VeilleFil : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Which waits of the watched thread are left out, and how much of them: five looks a millisecond
    // apart, the first setting where the wait starts; another thread of the program runs so much of
    // each millisecond.
    void attentesLaissees_data()
    {
        QTest::addColumn<char>("etat");
        QTest::addColumn<QByteArray>("point");
        QTest::addColumn<bool>("affichage");
        QTest::addColumn<qint64>("autreParMsNs");
        QTest::addColumn<bool>("autreDort");
        QTest::addColumn<bool>("filTourne");
        QTest::addColumn<qint64>("laisseNs");
        const QByteArray verrou = "futex_do_wait";
        QTest::newRow("lock, the other threads stand still")
            << 'S' << verrou << false << 0LL << false << false << 4000000LL;
        QTest::newRow("lock, another thread runs a quarter of the time")
            << 'S' << verrou << false << 250000LL << false << false << 3000000LL;
        QTest::newRow("lock, another thread works all along")
            << 'S' << verrou << false << 1000000LL << false << false << 0LL;
        QTest::newRow("lock, another thread sleeps") << 'S' << verrou << false << 0LL << true << false << 0LL;
        QTest::newRow("lock, yet the thread ran between looks")
            << 'S' << verrou << false << 0LL << false << true << 0LL;
        QTest::newRow("disk") << 'D' << QByteArray("folio_wait_bit_common") << false << 0LL << false << false
                              << 4000000LL;
        QTest::newRow("poll on the display server alone")
            << 'S' << QByteArray("do_sys_poll") << true << 0LL << false << false << 4000000LL;
        QTest::newRow("poll on another connection")
            << 'S' << QByteArray("do_sys_poll") << false << 0LL << false << false << 0LL;
        QTest::newRow("a sleep of its own")
            << 'S' << QByteArray("hrtimer_nanosleep") << false << 0LL << false << false << 0LL;
        QTest::newRow("a pipe") << 'S' << QByteArray("pipe_read") << false << 0LL << false << false << 0LL;
        QTest::newRow("running or ready for a core")
            << 'R' << QByteArray("0") << false << 0LL << false << false << 0LL;
    }
    void attentesLaissees()
    {
        QFETCH(char, etat);
        QFETCH(QByteArray, point);
        QFETCH(bool, affichage);
        QFETCH(qint64, autreParMsNs);
        QFETCH(bool, autreDort);
        QFETCH(bool, filTourne);
        QFETCH(qint64, laisseNs);
        constexpr pid_t surveille = OrdonnancementScripte::FilMesure;
        constexpr pid_t autre = surveille + 1;
        OrdonnancementScripte noyau;
        noyau.Fil(autre).etat = autreDort ? 'S' : 'R';
        noyau.Fil(autre).pointAttente = autreDort ? "hrtimer_nanosleep" : "0";
        noyau.Fil().etat = etat;
        noyau.Fil().pointAttente = point;
        noyau.Fil().affichage = affichage;
        VeilleFil veille(surveille, noyau);
        for (int regard = 0; regard < 5; ++regard) {
            noyau.Avancer(1000000);
            noyau.Fil(autre).compteurs.executionNs += autreParMsNs;
            if (filTourne) {
                noyau.Fil().compteurs.executionNs += 100000;
                ++noyau.Fil().compteurs.passages;
            }
            noyau.Regarder();
        }
        QCOMPARE(veille.ExcuseNs(), laisseNs);
    }

    // A thread that starts during the wait is looked for every few milliseconds; once seen, all its
    // work counts, that of the looks before it was seen included.
    void filNePendantLAttente()
    {
        constexpr pid_t nouveau = OrdonnancementScripte::FilMesure + 1;
        OrdonnancementScripte noyau;
        BloquerSurVerrou(noyau);
        VeilleFil veille(OrdonnancementScripte::FilMesure, noyau);
        RegarderChaqueMs(noyau, 2);
        QCOMPARE(veille.ExcuseNs(), 1000000);
        noyau.Fil(nouveau);
        // Unseen at the third look, found at the fourth with the work of both.
        for (int regard = 0; regard < 6; ++regard) {
            noyau.Avancer(1000000);
            noyau.Fil(nouveau).compteurs.executionNs += 1000000;
            noyau.Regarder();
        }
        QCOMPARE(veille.ExcuseNs(), 1000000);
    }

    // The watcher itself may wait long for a core: a thread that started and worked meanwhile counts
    // for the whole span, though the look before did not know it.
    void filNeAvantUnRegardTardif()
    {
        constexpr pid_t nouveau = OrdonnancementScripte::FilMesure + 1;
        OrdonnancementScripte noyau;
        BloquerSurVerrou(noyau);
        VeilleFil veille(OrdonnancementScripte::FilMesure, noyau);
        RegarderChaqueMs(noyau, 2);
        noyau.Fil(nouveau).compteurs.executionNs = 140000000;
        noyau.Avancer(150000000);
        noyau.Regarder();
        QCOMPARE(veille.ExcuseNs(), 1000000 + 10000000);
    }

    // The kernel adds a running thread's time at its scheduler's ticks: read at every look, the work
    // of a thread that runs all along comes four milliseconds at a time, and counts whole.
    void travailLuAuxTopsDuNoyau()
    {
        constexpr pid_t autre = OrdonnancementScripte::FilMesure + 1;
        OrdonnancementScripte noyau;
        noyau.Fil(autre);
        BloquerSurVerrou(noyau);
        VeilleFil veille(OrdonnancementScripte::FilMesure, noyau);
        // The first look sets where the wait starts.
        RegarderChaqueMs(noyau, 1);
        for (int regard = 1; regard <= 12; ++regard) {
            noyau.Avancer(1000000);
            if (regard % 4 == 0)
                noyau.Fil(autre).compteurs.executionNs += 4000000;
            noyau.Regarder();
        }
        QCOMPARE(veille.ExcuseNs(), 0);
    }

    // Another thread seen in a sleep stays asleep while it does not run, though the kernel reads no
    // wait point for it a while; once it has run, its sleep is over.
    void sommeilSuiviSansPointAttente()
    {
        constexpr pid_t autre = OrdonnancementScripte::FilMesure + 1;
        OrdonnancementScripte noyau;
        noyau.Fil().etat = 'S';
        noyau.Fil().pointAttente = "futex_do_wait";
        noyau.Fil(autre).etat = 'S';
        noyau.Fil(autre).pointAttente = "hrtimer_nanosleep";
        VeilleFil veille(OrdonnancementScripte::FilMesure, noyau);
        const auto regarder = [&noyau] {
            noyau.Avancer(1000000);
            noyau.Regarder();
        };
        regarder();
        regarder();
        noyau.Fil(autre).pointAttente = "0";
        regarder();
        regarder();
        QCOMPARE(veille.ExcuseNs(), 0);
        // It ran a quarter of a millisecond and now waits on a pipe.
        noyau.Fil(autre).compteurs.executionNs += 250000;
        ++noyau.Fil(autre).compteurs.passages;
        noyau.Fil(autre).pointAttente = "pipe_read";
        regarder();
        regarder();
        QCOMPARE(veille.ExcuseNs(), 1750000);
    }

    // A thread whose figures cannot be read is not watched: nothing is left out.
    void filIlliblePasSurveille()
    {
        OrdonnancementScripte noyau;
        noyau.Finir(OrdonnancementScripte::FilMesure);
        VeilleFil veille(OrdonnancementScripte::FilMesure, noyau);
        noyau.Avancer(5000000);
        noyau.Regarder();
        QCOMPARE(veille.ExcuseNs(), 0);
    }

    // On the kernel: a thread blocked on a lock is seen asleep in a futex, one asleep in a sleep, and
    // both are among the process's other threads; waited for, not timed.
    void filsDuNoyau()
    {
        SourceOrdonnancement& source = SourceOrdonnancement::Courante();
        if (!source.Ouvrir(source.FilCourant()))
            QSKIP("this kernel does not give a thread's scheduling figures");
        std::mutex verrou;
        std::atomic<pid_t> bloque = 0;
        std::atomic<pid_t> endormi = 0;
        std::atomic_bool fin = false;
        verrou.lock();
        std::thread attendVerrou([&] {
            bloque = gettid();
            const std::lock_guard garde(verrou);
        });
        std::thread dort([&] {
            endormi = gettid();
            while (!fin)
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
        });
        const auto liberer = qScopeGuard([&] {
            if (attendVerrou.joinable()) {
                verrou.unlock();
                attendVerrou.join();
            }
            fin = true;
            dort.join();
        });
        QTRY_VERIFY(bloque != 0 && endormi != 0);
        const auto luBloque = source.Ouvrir(bloque);
        const auto luEndormi = source.Ouvrir(endormi);
        QVERIFY(luBloque && luEndormi);
        // Each figure read alone: the state and the wait point are two looks, not one.
        QTRY_COMPARE_WITH_TIMEOUT(luBloque->Etat(), 'S', 30000);
        QTRY_VERIFY_WITH_TIMEOUT(luBloque->PointAttente().startsWith("futex"), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(luEndormi->Etat(), 'S', 30000);
        QTRY_VERIFY2_WITH_TIMEOUT(luEndormi->PointAttente().contains("nanosleep"), luEndormi->PointAttente(),
                                  30000);
        const SourceOrdonnancement::Compteurs compteurs = luBloque->LireCompteurs();
        QVERIFY(compteurs.executionNs >= 0 && compteurs.attenteNs >= 0 && compteurs.passages >= 1);
        QVERIFY(!luBloque->AttendAffichage());
        const QList<pid_t> autres = source.AutresFils();
        QVERIFY(autres.contains(bloque));
        QVERIFY(autres.contains(endormi));
        QVERIFY(!autres.contains(source.FilCourant()));
        // A joined thread may linger under /proc a moment after its end: waited for.
        verrou.unlock();
        attendVerrou.join();
        QTRY_VERIFY_WITH_TIMEOUT(!source.Ouvrir(bloque), 30000);
    }
};

QTEST_GUILESS_MAIN(tst_VeilleFil)
#include "tst_VeilleFil.moc"
