#include "core/DatesLocales.h"

namespace {

constexpr qsizetype HeuresRetenues = 1 << 17;

} // namespace

DatesLocales::DatesLocales(const QTimeZone& zone) : m_zone(zone)
{
    if (!m_zone.isValid())
        return;
    const QDateTime debut(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    if (!m_zone.hasTransitions() || !m_zone.nextTransition(debut).atUtc.isValid())
        m_zoneFixe = QTimeZone(m_zone.offsetFromUtc(debut));
}

std::optional<int> DatesLocales::DecalageHeure(QDate date, int heure) const
{
    const QDateTime debut(date, QTime(heure, 0), m_zone);
    const QDateTime fin(date, QTime(heure, 59, 59, 999), m_zone);
    if (!debut.isValid() || !fin.isValid() || debut.offsetFromUtc() != fin.offsetFromUtc())
        return std::nullopt;
    // Two changes within the hour would give its ends the same offset.
    const QDateTime changement = m_zone.nextTransition(debut).atUtc;
    if (changement.isValid() && changement <= fin)
        return std::nullopt;
    return debut.offsetFromUtc();
}

const QTimeZone& DatesLocales::ZoneFixe(int decalage)
{
    auto it = m_zonesFixes.find(decalage);
    if (it == m_zonesFixes.end())
        it = m_zonesFixes.insert(decalage, QTimeZone(decalage));
    return *it;
}

QDateTime DatesLocales::DateHeure(QDate date, QTime heure)
{
    // A zone Qt cannot read (TZ naming none it knows) leaves the C library's local time.
    if (!m_zone.isValid())
        return QDateTime(date, heure);
    if (!date.isValid() || !heure.isValid())
        return QDateTime(date, heure, m_zone);
    if (m_zoneFixe)
        return QDateTime(date, heure, *m_zoneFixe);
    const qint64 cle = date.toJulianDay() * 24 + heure.hour();
    if (cle != m_derniereCle) {
        auto it = m_decalages.constFind(cle);
        if (it == m_decalages.constEnd()) {
            // Rows spread over centuries would otherwise hold an entry per hour met.
            if (m_decalages.size() >= HeuresRetenues)
                m_decalages.clear();
            it = m_decalages.insert(cle, DecalageHeure(date, heure.hour()));
        }
        m_derniereCle = cle;
        m_derniereZone = *it ? &ZoneFixe(**it) : nullptr;
    }
    return QDateTime(date, heure, m_derniereZone ? *m_derniereZone : m_zone);
}
