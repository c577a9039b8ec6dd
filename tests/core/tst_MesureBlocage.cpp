#include "core/MesureBlocage.h"

#include <QEventLoop>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

// The calling thread's processor time in ns.
qint64 TempsProcesseurNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// A slow handler: the thread serves no event while it works this long (on a busy machine, its
// waits for a core come on top).
void Tenir(int ms)
{
    const qint64 fin = TempsProcesseurNs() + qint64(ms) * 1000000;
    while (TempsProcesseurNs() < fin) {
    }
}

// The calling thread kept to one core.
void GarderSurCoeur(int coeur)
{
    cpu_set_t ensemble;
    CPU_ZERO(&ensemble);
    CPU_SET(coeur, &ensemble);
    sched_setaffinity(0, sizeof ensemble, &ensemble);
}

} // namespace

class tst_MesureBlocage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A block is seen whether a tick came after it or the reading comes while it is under way.
    void blocageVu_data()
    {
        QTest::addColumn<bool>("tourApres");
        QTest::newRow("ticks after the block") << true;
        QTest::newRow("read at the block's end") << false;
    }
    void blocageVu()
    {
        QFETCH(bool, tourApres);
        MesureBlocage mesure;
        mesure.Demarrer();
        QVERIFY(QTest::qWaitFor([&] { return mesure.Tours() >= 3; }));
        Tenir(40);
        if (tourApres) {
            const int tours = mesure.Tours();
            QVERIFY(QTest::qWaitFor([&] { return mesure.Tours() > tours; }));
        }
        QVERIFY2(mesure.Arreter() >= 40, "a 40 ms block went unseen");
        QVERIFY(!mesure.Actif());
    }

    // Reading starts a new span: the next reading no longer holds an earlier block.
    void releverRepart()
    {
        MesureBlocage mesure;
        mesure.Demarrer();
        Tenir(300);
        QVERIFY(mesure.Relever() >= 300);
        QVERIFY(mesure.Actif());
        QCOMPARE(mesure.Tours(), 0);
        QVERIFY(QTest::qWaitFor([&] { return mesure.Tours() >= 1; }));
        Tenir(20);
        const qint64 second = mesure.Relever();
        QVERIFY2(second >= 20 && second < 300, qPrintable(QString::number(second)));
    }

    // A thread that stands ready while another program has its core counts none of that wait: on
    // one core with a busy thread that goes first, its ticks come far apart on the wall clock, yet
    // it was never held.
    void attenteDeCoeurLaissee()
    {
        if (MesureBlocage::AttenteCoeurNs() < 0)
            QSKIP("this kernel does not give a thread's run-queue wait");
        cpu_set_t permis;
        QCOMPARE(sched_getaffinity(0, sizeof permis, &permis), 0);
        int coeur = 0;
        while (!CPU_ISSET(coeur, &permis))
            ++coeur;
        std::atomic_bool fin = false;
        std::atomic_bool parti = false;
        std::thread occupe([&] {
            GarderSurCoeur(coeur);
            parti = true;
            while (!fin) {
            }
        });
        while (!parti) {
        }
        qint64 propre = -1;
        qint64 mur = -1;
        QThread* fil = QThread::create([&] {
            GarderSurCoeur(coeur);
            // Idle policy rather than a low nice value: a thread that sleeps between its ticks and
            // merely has a lower weight is woken ahead of the busy one by recent schedulers, its
            // gaps a few ms; an idle-policy thread waits for the busy one to give up its turn.
            const sched_param aucun{};
            QCOMPARE(sched_setscheduler(0, SCHED_IDLE, &aucun), 0);
            MesureBlocage mesure;
            QEventLoop boucle;
            // The measure first: a wait for the core before it would make the end already due when
            // the loop starts, and the loop would end before the first tick.
            mesure.Demarrer();
            QTimer::singleShot(1000, &boucle, &QEventLoop::quit);
            boucle.exec();
            propre = mesure.Arreter();
            mur = mesure.PlusLongMurMs();
        });
        fil->start();
        QVERIFY(fil->wait(60000));
        delete fil;
        fin = true;
        occupe.join();
        qInfo("longest gap: %lld ms on the wall clock, %lld ms of its own", mur, propre);
        QVERIFY2(mur >= 30, qPrintable(QString::number(mur)));
        QVERIFY2(propre < mur / 4, qPrintable(QStringLiteral("%1 of %2 ms").arg(propre).arg(mur)));
    }

    // What the thread waits for itself counts whole: a sleep holds it as a busy handler does.
    void attentePropreComptee()
    {
        MesureBlocage mesure;
        mesure.Demarrer();
        QVERIFY(QTest::qWaitFor([&] { return mesure.Tours() >= 3; }));
        QThread::msleep(150);
        QVERIFY2(mesure.Arreter() >= 150, "a 150 ms sleep went unseen");
    }

    // A wait on another thread of the program counts whole when that thread works or sleeps.
    void attenteSurUnAutreFilComptee_data()
    {
        QTest::addColumn<bool>("travaille");
        QTest::newRow("a thread that works 150 ms") << true;
        QTest::newRow("a thread that sleeps 150 ms") << false;
    }
    void attenteSurUnAutreFilComptee()
    {
        QFETCH(bool, travaille);
        MesureBlocage mesure;
        mesure.Demarrer();
        QVERIFY(QTest::qWaitFor([&] { return mesure.Tours() >= 3; }));
        std::thread autre([travaille] {
            if (travaille)
                Tenir(150);
            else
                QThread::msleep(150);
        });
        autre.join();
        const qint64 propre = mesure.Arreter();
        QVERIFY2(propre >= 140, qPrintable(QString::number(propre)));
    }

    // A lock held by a thread that stands ready for a core (another program has it) is the machine's
    // load: the wait counts only the holder's runs.
    void verrouDUnFilAffameLaisse()
    {
        if (MesureBlocage::AttenteCoeurNs() < 0)
            QSKIP("this kernel does not give a thread's run-queue wait");
        cpu_set_t permis;
        QCOMPARE(sched_getaffinity(0, sizeof permis, &permis), 0);
        if (CPU_COUNT(&permis) < 2)
            QSKIP("one core: the measured thread would starve as well");
        int coeur = 0;
        while (!CPU_ISSET(coeur, &permis))
            ++coeur;
        // The other program: a child that keeps the holder's core busy.
        const pid_t occupe = fork();
        QVERIFY(occupe >= 0);
        if (occupe == 0) {
            GarderSurCoeur(coeur);
            for (;;) {
            }
        }
        std::mutex verrou;
        std::atomic_bool tenu = false;
        std::thread detenteur([&] {
            GarderSurCoeur(coeur);
            // The idle policy, as above: a low nice value alone left it a fair share of the core.
            const sched_param aucun{};
            sched_setscheduler(0, SCHED_IDLE, &aucun);
            const std::lock_guard garde(verrou);
            tenu = true;
            Tenir(10);
        });
        while (!tenu) {
        }
        MesureBlocage mesure;
        mesure.Demarrer();
        verrou.lock();
        verrou.unlock();
        const qint64 propre = mesure.Arreter();
        const qint64 mur = mesure.PlusLongMurMs();
        detenteur.join();
        kill(occupe, SIGKILL);
        waitpid(occupe, nullptr, 0);
        qInfo("longest gap: %lld ms on the wall clock, %lld ms of its own", mur, propre);
        QVERIFY2(mur >= 100, qPrintable(QString::number(mur)));
        QVERIFY2(propre < mur / 4, qPrintable(QStringLiteral("%1 of %2 ms").arg(propre).arg(mur)));
    }
};

QTEST_GUILESS_MAIN(tst_MesureBlocage)
#include "tst_MesureBlocage.moc"
