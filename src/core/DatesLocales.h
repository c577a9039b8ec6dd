#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QTime>
#include <QTimeZone>

#include <optional>

// Dates and times of one zone, made in bulk (a query's rows). Qt rereads the zone's rule for each
// local time it is given past the zone file's last change, which costs more than the rows: a zone
// that never changes its offset gives one fixed-offset zone; any other has each local hour's offset
// looked up once. The instants, wall times and offsets are those QDateTime(date, time, zone)
// gives, also around changes of offset (a time the change skips stays invalid); the zone they
// carry is the fixed offset, not the zone's name.
class DatesLocales
{
public:
    explicit DatesLocales(const QTimeZone& zone = QTimeZone::systemTimeZone());

    QDateTime DateHeure(QDate date, QTime heure);

private:
    // The offset of every time of that local hour, or none when a change of offset falls in it.
    std::optional<int> DecalageHeure(QDate date, int heure) const;
    const QTimeZone& ZoneFixe(int decalage);

    QTimeZone m_zone;
    std::optional<QTimeZone> m_zoneFixe;
    QHash<int, QTimeZone> m_zonesFixes;
    QHash<qint64, std::optional<int>> m_decalages;
    // Rows often come in date order: the last hour asked for spares the table.
    qint64 m_derniereCle = -1;
    const QTimeZone* m_derniereZone = nullptr;
};
