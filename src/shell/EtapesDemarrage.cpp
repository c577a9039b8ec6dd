#include "shell/EtapesDemarrage.h"

#include <QFile>
#include <QLoggingCategory>

#include <ctime>
#include <unistd.h>

Q_LOGGING_CATEGORY(journalEtapesDemarrage, "email.demarrage.etapes", QtWarningMsg)

namespace {

// The process's start, in milliseconds of the boot clock (/proc/self/stat, field 22).
double DebutProcessus()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray ligne = stat.readAll();
    // The fields after the command name, which may hold blanks, between parentheses.
    const QList<QByteArray> champs = ligne.mid(ligne.lastIndexOf(')') + 2).split(' ');
    return champs.size() > 19 ? champs.at(19).toDouble() * 1000.0 / double(sysconf(_SC_CLK_TCK)) : 0;
}

double MaintenantMs()
{
    timespec t{};
    clock_gettime(CLOCK_BOOTTIME, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

} // namespace

void EtapesDemarrage::Noter(const char* etape)
{
    if (!journalEtapesDemarrage().isDebugEnabled())
        return;
    static const double debut = DebutProcessus();
    qCDebug(journalEtapesDemarrage).noquote()
        << QString::number(MaintenantMs() - debut, 'f', 1).rightJustified(8) << "ms" << etape;
}
