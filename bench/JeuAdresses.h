#pragma once

#include <QString>

// The recipients the large-table benchmarks write: distinct addresses whose order differs from
// the insertion order (k runs over a permutation of 0..n-1, the multiplier being a prime that does
// not divide n) and whose case varies.
inline QString Adresse(int k)
{
    return QStringLiteral("%1%2@d%3.example.org")
        .arg(k % 2 ? QStringLiteral("User") : QStringLiteral("user"))
        .arg(k, 7, 10, QLatin1Char('0'))
        .arg(k % 97);
}

inline int Permutation(int i, int n)
{
    return static_cast<int>((static_cast<qint64>(i) * 7919) % n);
}
