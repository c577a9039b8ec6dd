#pragma once

#include "campaigns/MoteurRapport.h"
#include "campaigns/RequetesRapport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QTextDocument>

// Writes the template `contenu` at `chemin` (its query never ends) and prepares it on `requetes`
// with a time limit of `dureeMs`: empty when the report failed within `delaiMaxMs`, saying it ran
// too long and naming the template; else what happened instead.
inline QString EchecSurDuree(RequetesRapport& requetes, const QString& chemin, const QByteArray& contenu,
                             int dureeMs, qint64 delaiMaxMs)
{
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::WriteOnly) || fichier.write(contenu) != contenu.size())
        return QStringLiteral("cannot write ") + chemin;
    fichier.close();
    MoteurRapport moteur;
    MoteurRapport::Limites limites;
    limites.dureeMs = dureeMs;
    moteur.DefinirLimites(limites);
    moteur.DefinirRequetes(&requetes);
    if (!moteur.ChargerDepuisFichier(chemin))
        return moteur.Erreur();
    QElapsedTimer chrono;
    chrono.start();
    if (moteur.Preparer())
        return QStringLiteral("the report was shown");
    if (chrono.elapsed() >= delaiMaxMs)
        return QStringLiteral("stopped after %1 ms: %2").arg(chrono.elapsed()).arg(moteur.Erreur());
    const QString attendu = QStringLiteral("ran longer than %1 s").arg(dureeMs / 1000.0);
    if (!moteur.Erreur().contains(attendu) || !moteur.Erreur().contains(u'"' + chemin + u'"'))
        return moteur.Erreur();
    return {};
}
