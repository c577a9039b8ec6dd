// Throughput of the address rule and the domain extraction over generated addresses.
#include "core/Utils.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <cstdio>

// Builds a million addresses from a few names and domains, then times one pass that runs
// VerifierSyntaxeEmail and ExtraireDomaine on each. The list is complete before the clock starts,
// so building the strings stays out of the measured time. Both totals are printed beside the rate,
// so the results of the two calls are used.
int main()
{
    constexpr int nombre = 1'000'000;
    const QString noms[] = {QStringLiteral("jean.dupont"), QStringLiteral("contact"),
                            QStringLiteral("a"),           QStringLiteral("marie-claire_92"),
                            QStringLiteral("x..y"),        QStringLiteral("sans arobase")};
    const QString domaines[] = {QStringLiteral("exemple.fr"), QStringLiteral("mail.societe.com"),
                                QStringLiteral("b"), QStringLiteral("domaine-tres-long.example.org")};
    QList<QString> adresses;
    adresses.reserve(nombre);
    for (int i = 0; i < nombre; ++i) {
        const QString& nom = noms[i % std::size(noms)];
        const QString& domaine = domaines[(i / 7) % std::size(domaines)];
        adresses.append(i % 11 == 0 ? nom + domaine : nom + QString::number(i) + QLatin1Char('@') + domaine);
    }

    QElapsedTimer chrono;
    chrono.start();
    qsizetype valides = 0;
    qsizetype longueurDomaines = 0;
    for (const QString& adresse : adresses) {
        if (VerifierSyntaxeEmail(adresse))
            ++valides;
        longueurDomaines += ExtraireDomaine(adresse).size();
    }
    const qint64 ns = chrono.nsecsElapsed();
    const double parSeconde = ns > 0 ? nombre * 1e9 / static_cast<double>(ns) : 0.0;
    std::printf("%d addresses (%lld valid, %lld domain characters) in %s ms: %s addresses per second\n",
                nombre, static_cast<long long>(valides), static_cast<long long>(longueurDomaines),
                qPrintable(QString::number(ns / 1e6, 'f', 1)),
                qPrintable(QString::number(parSeconde, 'f', 0)));
    return 0;
}
