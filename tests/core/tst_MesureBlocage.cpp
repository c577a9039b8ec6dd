#include "core/MesureBlocage.h"
#include "core/SourceOrdonnancement.h"
#include "support/OrdonnancementScripte.h"

#include <QTest>
#include <QThread>

#include <time.h>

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

    // The wait for a core is left out of each gap, the wall-clock gap kept beside it; a kernel that
    // gives no run-queue wait leaves the gap whole.
    void attenteDeCoeurLaissee_data()
    {
        QTest::addColumn<qint64>("murMs");
        QTest::addColumn<qint64>("attenteMs");
        QTest::addColumn<bool>("donnee");
        QTest::addColumn<qint64>("propreMs");
        QTest::newRow("a handler that works 40 ms") << 40LL << 0LL << true << 40LL;
        QTest::newRow("ready for a core 38 of 40 ms") << 40LL << 38LL << true << 2LL;
        QTest::newRow("ready for a core all along") << 40LL << 40LL << true << 0LL;
        QTest::newRow("run-queue wait not given") << 40LL << 38LL << false << 40LL;
    }
    void attenteDeCoeurLaissee()
    {
        QFETCH(qint64, murMs);
        QFETCH(qint64, attenteMs);
        QFETCH(bool, donnee);
        QFETCH(qint64, propreMs);
        OrdonnancementScripte noyau;
        if (!donnee)
            noyau.Finir(OrdonnancementScripte::FilMesure);
        MesureBlocage mesure;
        mesure.Demarrer();
        noyau.Avancer(murMs * 1000000);
        if (donnee)
            noyau.Fil().compteurs.attenteNs += attenteMs * 1000000;
        QCOMPARE(mesure.Arreter(), propreMs);
        QCOMPARE(mesure.PlusLongMurMs(), murMs);
    }

    // The longest gap of the thread's own and the longest on the wall clock may come from different
    // ticks; each is kept.
    void plusLongsEcartsDesTours()
    {
        OrdonnancementScripte noyau;
        MesureBlocage mesure;
        mesure.Demarrer();
        const struct
        {
            qint64 murMs;
            qint64 attenteMs;
        } ecarts[] = {{5, 0}, {30, 25}, {12, 0}, {8, 1}};
        for (const auto& ecart : ecarts) {
            noyau.Avancer(ecart.murMs * 1000000);
            noyau.Fil().compteurs.attenteNs += ecart.attenteMs * 1000000;
            const int tours = mesure.Tours();
            QTRY_VERIFY(mesure.Tours() > tours);
        }
        QCOMPARE(mesure.Arreter(), 12);
        QCOMPARE(mesure.PlusLongMurMs(), 30);
    }

    // A reading closes its span and starts the next; the time of its own since the start leaves the
    // waits out as the gaps do.
    void releverEtTempsPropre()
    {
        OrdonnancementScripte noyau;
        MesureBlocage mesure;
        mesure.Demarrer();
        noyau.Avancer(50000000);
        noyau.Fil().compteurs.attenteNs += 20000000;
        QCOMPARE(mesure.PropreDepuisDemarrageMs(), 30);
        QCOMPARE(mesure.Relever(), 30);
        QCOMPARE(mesure.PlusLongMurMs(), 50);
        QVERIFY(mesure.Actif());
        noyau.Avancer(10000000);
        QCOMPARE(mesure.PropreDepuisDemarrageMs(), 10);
        QCOMPARE(mesure.Arreter(), 10);
        QCOMPARE(mesure.PlusLongMurMs(), 10);
        QVERIFY(!mesure.Actif());
    }

    // A lock whose holder stands ready for a core (another program has it) is the machine's load:
    // the watcher leaves the wait out while the holder does not run, and counts the holder's runs.
    void verrouDUnFilAffameLaisse_data()
    {
        QTest::addColumn<qint64>("detenteurParMsNs");
        QTest::addColumn<qint64>("propreMs");
        // Ten looks a millisecond apart: the first sets where the wait starts, nine leave it out.
        QTest::newRow("holder never on a core") << 0LL << 1LL;
        QTest::newRow("holder on a core a fifth of the time") << 200000LL << 2LL;
        QTest::newRow("holder works all along") << 1000000LL << 10LL;
    }
    void verrouDUnFilAffameLaisse()
    {
        QFETCH(qint64, detenteurParMsNs);
        QFETCH(qint64, propreMs);
        constexpr pid_t detenteur = OrdonnancementScripte::FilMesure + 1;
        OrdonnancementScripte noyau;
        noyau.Fil(detenteur);
        MesureBlocage mesure;
        mesure.Demarrer();
        noyau.Fil().etat = 'S';
        noyau.Fil().pointAttente = "futex_do_wait";
        for (int regard = 0; regard < 10; ++regard) {
            noyau.Avancer(1000000);
            noyau.Fil(detenteur).compteurs.executionNs += detenteurParMsNs;
            noyau.Regarder();
        }
        QCOMPARE(mesure.Arreter(), propreMs);
        QCOMPARE(mesure.PlusLongMurMs(), 10);
    }

    // On the kernel: a thread that never sleeps either runs or stands ready, so its run time and its
    // run-queue wait never add up to more than the time passed, whatever the machine's load made of
    // the split. They may add up to less: on a virtual machine time also goes to the host, which
    // neither figure counts (the arithmetic on exact figures is the scripted cases').
    void attenteDeCoeurDuNoyau()
    {
        SourceOrdonnancement& noyau = SourceOrdonnancement::Courante();
        const auto lu = noyau.Ouvrir(noyau.FilCourant());
        if (!lu)
            QSKIP("this kernel does not give a thread's scheduling figures");
        const SourceOrdonnancement::Compteurs avant = lu->LireCompteurs();
        const qint64 debut = noyau.MaintenantNs();
        QVERIFY(avant.executionNs >= 0 && avant.attenteNs >= 0 && avant.passages >= 0);
        Tenir(300);
        const SourceOrdonnancement::Compteurs apres = lu->LireCompteurs();
        const qint64 passe = noyau.MaintenantNs() - debut;
        const qint64 execution = apres.executionNs - avant.executionNs;
        const qint64 attente = apres.attenteNs - avant.attenteNs;
        qInfo("%lld ms passed: %lld ms run, %lld ms ready", passe / 1000000, execution / 1000000,
              attente / 1000000);
        QVERIFY2(attente >= 0, qPrintable(QString::number(attente)));
        // A tick's worth either way: the run time of the stint under way may not be added in yet.
        QVERIFY2(execution >= 290000000, qPrintable(QString::number(execution)));
        // A millisecond for the two clocks' reading points.
        QVERIFY2(execution + attente <= passe + 1000000,
                 qPrintable(QStringLiteral("%1 + %2 of %3 ns").arg(execution).arg(attente).arg(passe)));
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
};

QTEST_GUILESS_MAIN(tst_MesureBlocage)
#include "tst_MesureBlocage.moc"
