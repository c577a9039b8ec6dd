#pragma once

#include <QDateTime>

// The local time now, for stamps written at a high rate (mail Date headers, detail rows): the
// zone's offset from UTC is looked up again at most every few seconds per thread instead of on
// every call (each look-up rereads the zone file).
QDateTime HeureLocaleCourante();
