#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

#include <memory>
#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define EMAIL_SUIVI_FILS 1
#include <sanitizer/tsan_interface.h>
// Part of the runtime, not of its header.
extern "C" {
void __tsan_ignore_thread_begin();
void __tsan_ignore_thread_end();
}
#endif

// Where this program hands data from one thread to another through Qt (a queued call, a pool's
// task, a thread's end). The distribution's Qt is not built for the thread sanitizer: the locks it
// takes on the way are futexes the tool does not see, so each hand-off would look like a race on
// the data handed over. In a ThreadSanitizer build these calls tell the tool the order Qt keeps;
// elsewhere they are the plain Qt calls.
class PassageEntreFils
{
public:
    // What this thread wrote so far is seen by a thread that calls Recevoir with the same address
    // after it.
    static void Publier([[maybe_unused]] const void* adresse)
    {
#ifdef EMAIL_SUIVI_FILS
        __tsan_release(const_cast<void*>(adresse));
#endif
    }
    static void Recevoir([[maybe_unused]] const void* adresse)
    {
#ifdef EMAIL_SUIVI_FILS
        __tsan_acquire(const_cast<void*>(adresse));
#endif
    }

    // Runs `appel` on `contexte`'s thread, as QMetaObject::invokeMethod does.
    template <typename F>
    static bool Appeler(QObject* contexte, F&& appel, Qt::ConnectionType type = Qt::AutoConnection)
    {
#ifdef EMAIL_SUIVI_FILS
        auto jeton = std::make_shared<char>();
        Publier(jeton.get());
        bool appele = false;
        {
            const HorsSuivi horsSuivi;
            appele = QMetaObject::invokeMethod(contexte, Enveloppe(jeton, std::forward<F>(appel)), type);
        }
        // A blocking call returns once the call ran: what it wrote is ours to read.
        Recevoir(jeton.get());
        return appele;
#else
        return QMetaObject::invokeMethod(contexte, std::forward<F>(appel), type);
#endif
    }

    // Runs `tache` in one of `pool`'s threads.
    template <typename F> static void Lancer(QThreadPool& pool, F&& tache)
    {
#ifdef EMAIL_SUIVI_FILS
        auto jeton = std::make_shared<char>();
        Publier(jeton.get());
        const HorsSuivi horsSuivi;
        pool.start(Enveloppe(jeton, std::forward<F>(tache)));
#else
        pool.start(std::forward<F>(tache));
#endif
    }

    // Marks the end of `fil`'s work when it ends (to call before it starts); Attendre then sees all
    // that the thread wrote, as does a handler of its finished signal connected after this call
    // that begins with Recevoir(&fil).
    static void SuivreFin([[maybe_unused]] QThread& fil)
    {
#ifdef EMAIL_SUIVI_FILS
        // Direct: run by the ending thread itself, after its work. Made while the thread may run:
        // the connection is Qt's to hand over.
        const HorsSuivi horsSuivi;
        QObject::connect(&fil, &QThread::finished, [&fil] { Publier(&fil); });
#endif
    }
    static bool Attendre(QThread& fil, QDeadlineTimer limite = QDeadlineTimer(QDeadlineTimer::Forever))
    {
        const bool fini = fil.wait(limite);
        Recevoir(&fil);
        return fini;
    }

    // condition.wait(&mutex, limite). The tool follows a QMutex through the marks its inline lock
    // and unlock leave in this tree's code, not through the wait, which releases and takes it
    // again inside Qt: told here.
    static bool AttendreCondition(QWaitCondition& condition, QMutex& mutex, QDeadlineTimer limite)
    {
#ifdef EMAIL_SUIVI_FILS
        __tsan_mutex_pre_unlock(&mutex, 0);
        __tsan_mutex_post_unlock(&mutex, 0);
#endif
        const bool reveille = condition.wait(&mutex, limite);
#ifdef EMAIL_SUIVI_FILS
        __tsan_mutex_pre_lock(&mutex, 0);
        __tsan_mutex_post_lock(&mutex, 0, 0);
#endif
        return reveille;
    }

private:
#ifdef EMAIL_SUIVI_FILS
    // What Qt writes while it queues a call (its copy of the functor, its event) is fresh memory the
    // receiving thread reads and frees after Qt's own, unseen, lock: not followed.
    struct HorsSuivi
    {
        HorsSuivi()
        {
            ++profondeur();
            __tsan_ignore_thread_begin();
        }
        ~HorsSuivi()
        {
            __tsan_ignore_thread_end();
            --profondeur();
        }
        HorsSuivi(const HorsSuivi&) = delete;
        HorsSuivi& operator=(const HorsSuivi&) = delete;
        static int& profondeur()
        {
            thread_local int n = 0;
            return n;
        }
    };
    // Followed again while the call runs, also when it runs at once inside Appeler.
    struct DansSuivi
    {
        DansSuivi() : m_n(std::exchange(HorsSuivi::profondeur(), 0))
        {
            for (int i = 0; i < m_n; ++i)
                __tsan_ignore_thread_end();
        }
        ~DansSuivi()
        {
            for (int i = 0; i < m_n; ++i)
                __tsan_ignore_thread_begin();
            HorsSuivi::profondeur() = m_n;
        }
        DansSuivi(const DansSuivi&) = delete;
        DansSuivi& operator=(const DansSuivi&) = delete;
        int m_n;
    };
    template <typename F> static auto Enveloppe(std::shared_ptr<char> jeton, F&& appel)
    {
        return [jeton = std::move(jeton), appel = std::forward<F>(appel)]() mutable {
            const DansSuivi suivi;
            Recevoir(jeton.get());
            appel();
            Publier(jeton.get());
        };
    }
#endif
};
