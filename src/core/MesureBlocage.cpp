#include "core/MesureBlocage.h"

#include "core/VeilleFil.h"

#include <QByteArray>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace {

// The run-queue wait in ns, the second field of a thread's schedstat; -1 when unreadable.
qint64 AttenteLue(int fd)
{
    char texte[96];
    const ssize_t lus = fd < 0 ? -1 : pread(fd, texte, sizeof texte - 1, 0);
    if (lus <= 0)
        return -1;
    const QList<QByteArray> champs = QByteArray(texte, lus).split(' ');
    bool ok = false;
    const qint64 attente = champs.value(1).toLongLong(&ok);
    return ok ? attente : -1;
}

int OuvrirSchedstat()
{
    const QByteArray chemin = "/proc/self/task/" + QByteArray::number(gettid()) + "/schedstat";
    return open(chemin.constData(), O_RDONLY | O_CLOEXEC);
}

} // namespace

MesureBlocage::MesureBlocage(QObject* parent) : QObject(parent)
{
    m_minuterie.setInterval(1);
    m_minuterie.setTimerType(Qt::PreciseTimer);
    connect(&m_minuterie, &QTimer::timeout, this, &MesureBlocage::Noter);
}

MesureBlocage::~MesureBlocage()
{
    if (m_schedstat >= 0)
        close(m_schedstat);
}

qint64 MesureBlocage::AttenteCoeurNs()
{
    const int fd = OuvrirSchedstat();
    const qint64 attente = AttenteLue(fd);
    if (fd >= 0)
        close(fd);
    return attente;
}

void MesureBlocage::Demarrer()
{
    // Started on the thread it measures: the file is that thread's.
    if (m_schedstat >= 0)
        close(m_schedstat);
    m_schedstat = OuvrirSchedstat();
    m_veille.reset();
    m_veille = std::make_unique<VeilleFil>(gettid());
    m_plusLongNs = 0;
    m_plusLongMurNs = 0;
    m_derniereAttenteNs = LireExcuse();
    m_excuseDebutNs = m_derniereAttenteNs;
    m_horloge.start();
    m_dernierNs = 0;
    m_tours = 0;
    m_minuterie.start();
}

qint64 MesureBlocage::Arreter()
{
    Noter();
    m_minuterie.stop();
    m_veille.reset();
    m_murReleveNs = m_plusLongMurNs;
    return m_plusLongNs / 1000000;
}

qint64 MesureBlocage::Relever()
{
    const qint64 plusLong = Arreter();
    Demarrer();
    return plusLong;
}

qint64 MesureBlocage::LireAttente()
{
    const qint64 attente = AttenteLue(m_schedstat);
    if (attente < 0 && m_schedstat >= 0) {
        close(m_schedstat);
        m_schedstat = -1;
    }
    return std::max<qint64>(attente, 0);
}

qint64 MesureBlocage::LireExcuse()
{
    return LireAttente() + (m_veille ? m_veille->ExcuseNs() : 0);
}

qint64 MesureBlocage::PropreDepuisDemarrageMs()
{
    return (m_horloge.nsecsElapsed() - (LireExcuse() - m_excuseDebutNs)) / 1000000;
}

void MesureBlocage::Noter()
{
    // The clock and the waits read together: a wait between the two readings would count against
    // this gap although the clock read before it left it to the next.
    qint64 attente = LireExcuse();
    qint64 maintenant = 0;
    for (int essai = 0; essai < 3; ++essai) {
        maintenant = m_horloge.nsecsElapsed();
        const qint64 apres = LireExcuse();
        if (apres == attente)
            break;
        attente = apres;
    }
    const qint64 ecart = maintenant - m_dernierNs;
    m_plusLongMurNs = std::max(m_plusLongMurNs, ecart);
    m_plusLongNs = std::max(m_plusLongNs, ecart - std::max<qint64>(attente - m_derniereAttenteNs, 0));
    m_dernierNs = maintenant;
    m_derniereAttenteNs = attente;
    ++m_tours;
}
