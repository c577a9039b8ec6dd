#pragma once

#include "campaigns/PreparationRapport.h"
#include "support/MemoireProcessus.h"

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
    qint64 croissance = -1;
};

// Writes the template `contenu` at `chemin` and prepares it on its own thread with the default
// bounds, as the tracking page does; fails the test when no answer comes within 30 s.
inline void MesurerPreparation(const SGBD& sgbd, const QString& chemin, const QByteArray& contenu,
                               PreparationMesuree& mesure)
{
    QFile fichier(chemin);
    QVERIFY(fichier.open(QIODevice::WriteOnly) && fichier.write(contenu) == contenu.size());
    fichier.close();
    PreparationRapport::Demande demande;
    demande.chemin = chemin;
    const qint64 avant = MemoireProcessus("VmRSS:");
    QVERIFY(RemettrePicMemoire());
    QElapsedTimer chrono;
    chrono.start();
    // Shared with the answer, which may come after a failed wait.
    const auto recue = std::make_shared<PreparationMesuree>();
    PreparationRapport* preparation = PreparationRapport::Lancer(sgbd, demande);
    QObject::connect(preparation, &PreparationRapport::Terminee,
                     [recue, avant, chrono](std::shared_ptr<QTextDocument> document, const QPageLayout&,
                                            const QString& erreur) {
                         recue->dureeMs = chrono.elapsed();
                         recue->croissance = MemoireProcessus("VmHWM:") - avant;
                         recue->texte = document ? document->toPlainText() : QString();
                         recue->erreur = erreur;
                     });
    QTRY_VERIFY_WITH_TIMEOUT(recue->dureeMs >= 0, 30000);
    mesure = *recue;
}
