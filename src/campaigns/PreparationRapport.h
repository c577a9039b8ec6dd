#pragma once

#include "campaigns/MoteurRapport.h"

#include <QList>
#include <QObject>
#include <QPageLayout>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <utility>

class QTextDocument;
class QThread;
class SGBD;

// A report prepared on a thread of its own, so that a template running up to the engine's time
// limit never holds the window: the script engine and its database connections (a clone of the
// given database, the read-only one of RequetesRapport) are made, used and closed on that thread.
// The answer, Terminee, comes on the thread that started it; the object then deletes itself.
class PreparationRapport : public QObject
{
    Q_OBJECT

public:
    struct Demande
    {
        QString chemin; // the template file
        QString nomLigne;
        QVariantMap ligne;                           // MoteurRapport::DefinirLigne
        QList<std::pair<QString, QString>> requetes; // MoteurRapport::DefinirRequete
        MoteurRapport::Limites limites;
    };

    // Starts preparing; `sgbd` must outlive the start of the thread (it is cloned there).
    static PreparationRapport* Lancer(const SGBD& sgbd, Demande demande);

    // Stops the preparation soon, from any thread; Terminee still comes, with an error.
    void Arreter();

Q_SIGNALS:
    // The document (owned by the receiver's thread) and the template's page layout; or no
    // document and the error, naming the template.
    void Terminee(std::shared_ptr<QTextDocument> document, QPageLayout miseEnPage, QString erreur);

private:
    struct Etat;
    explicit PreparationRapport(std::shared_ptr<Etat> etat);
    static void Preparer(const SGBD& sgbd, Etat& etat);
    void Repondre();

    std::shared_ptr<Etat> m_etat;
    QThread* m_fil = nullptr;
};
