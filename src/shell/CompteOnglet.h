#pragma once

#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <memory>

class ChargeurLignes;
class DataSet;

// Counts the rows of a tab caption's query on a loader's connection, off the window's thread: a
// list of 10^6 rows on a busy server takes a while to count. Only the newest request's number is
// given, and none once the connection it was asked on is closed or set to other data; a failure is
// told in a message box (in the log when the server is away), never thrown. An in-memory database, which no
// other connection reaches, is counted on the spot. Main thread only.
class CompteOnglet
{
public:
    using Afficher = std::function<void(int nombre)>;

    CompteOnglet();
    ~CompteOnglet();
    CompteOnglet(const CompteOnglet&) = delete;
    CompteOnglet& operator=(const CompteOnglet&) = delete;

    // `sql`: an Access-like SELECT; `afficher` gets its number of rows, at once on an in-memory
    // database (its failure then thrown to the caller), else when the loader answers. The loader
    // is asked once the window's turn is over: requests of one turn (an action's end asks more
    // than once) make one count, the newest; a count still running for an older request is
    // stopped.
    void Demander(const QSqlDatabase& connexion, const QString& sql, Afficher afficher);
    // The number the dataset's own count gives, when a view's loader is counting its current rows
    // (the caption's query read afresh): no second count of the same rows. False, and nothing
    // asked, when none is under way.
    bool Suivre(DataSet& dataset, Afficher afficher);
    // A caption count's failure: in a box, or in the log once the server is found away.
    static void DireEchec(const QString& message);

private:
    ChargeurLignes& Chargeur(const QSqlDatabase& connexion);
    // Whether the answer to `demande` is still wanted.
    bool Courante(quint64 demande) const;

    void Envoyer();

    std::unique_ptr<ChargeurLignes> m_chargeur;
    QString m_signature; // the data the loader's connection reaches
    quint64 m_demande = 0;
    Afficher m_afficher;
    // The request of this turn, sent when it is over (see Demander).
    QSqlDatabase m_connexionDemandee;
    QString m_sqlDemande;
    bool m_envoiPrevu = false;
    // Lets the answers queued for this object see whether it is still there.
    std::shared_ptr<CompteOnglet*> m_vivant = std::make_shared<CompteOnglet*>(this);
};
