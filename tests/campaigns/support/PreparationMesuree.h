#pragma once

#include "campaigns/PreparationRapport.h"
#include "support/MemoireProcessus.h"
#include "support/TempsProcesseur.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTextDocument>

#include <memory>

// What a report preparation gave, how long it took and how much it made the process's peak grow.
struct PreparationMesuree
{
    QString texte; // of the document
    QString erreur;
    qint64 dureeMs = -1;
    qint64 processeurMs = -1; // of this process and its ended children
    qint64 croissance = -1;
};

// Writes the template `contenu` at `chemin` and prepares it on its own thread with the bounds
// `limites` (by default the program's), as the tracking page does; fails the test when no answer
// comes within 30 s after the time bound.
inline void MesurerPreparation(const SGBD& sgbd, const QString& chemin, const QByteArray& contenu,
                               PreparationMesuree& mesure,
                               const MoteurRapport::Limites& limites = MoteurRapport::Limites())
{
    QFile fichier(chemin);
    QVERIFY(fichier.open(QIODevice::WriteOnly) && fichier.write(contenu) == contenu.size());
    fichier.close();
    PreparationRapport::Demande demande;
    demande.chemin = chemin;
    demande.limites = limites;
    const qint64 avant = MemoireProcessus("VmRSS:");
    QVERIFY(RemettrePicMemoire());
    const qint64 processeur = TempsProcesseurMs();
    QElapsedTimer chrono;
    chrono.start();
    // Shared with the answer, which may come after a failed wait.
    const auto recue = std::make_shared<PreparationMesuree>();
    PreparationRapport* preparation = PreparationRapport::Lancer(sgbd, demande);
    QObject::connect(preparation, &PreparationRapport::Terminee,
                     [recue, avant, chrono, processeur](std::shared_ptr<QTextDocument> document,
                                                        const QPageLayout&, const QString& erreur) {
                         recue->dureeMs = chrono.elapsed();
                         recue->processeurMs = TempsProcesseurMs() - processeur;
                         recue->croissance = MemoireProcessus("VmHWM:") - avant;
                         recue->texte = document ? document->toPlainText() : QString();
                         recue->erreur = erreur;
                     });
    QTRY_VERIFY_WITH_TIMEOUT(recue->dureeMs >= 0, limites.dureeMs + 30000);
    mesure = *recue;
}

// Bounds under which only the other bounds can stop a preparation on a busy machine: the tests of
// those bounds measure the work done (processor time), not the clock.
inline MoteurRapport::Limites SansBorneDeTemps()
{
    MoteurRapport::Limites limites;
    limites.dureeMs = 120000;
    return limites;
}
