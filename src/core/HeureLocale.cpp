#include "core/HeureLocale.h"

namespace {

// Long enough to spare the zone file, short enough that a change of offset shows within seconds.
constexpr qint64 ValiditeDecalageMs = 5000;

} // namespace

QDateTime HeureLocaleCourante()
{
    thread_local qint64 valideJusquA = -1;
    thread_local int decalageS = 0;
    const QDateTime utc = QDateTime::currentDateTimeUtc();
    const qint64 maintenant = utc.toMSecsSinceEpoch();
    if (valideJusquA < 0 || maintenant >= valideJusquA || maintenant < valideJusquA - ValiditeDecalageMs) {
        decalageS = utc.toLocalTime().offsetFromUtc();
        valideJusquA = maintenant + ValiditeDecalageMs;
    }
    return utc.toOffsetFromUtc(decalageS);
}
