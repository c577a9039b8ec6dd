#pragma once

#include <QString>

#include <functional>
#include <memory>

class ChargeurLignes;
class QSqlDatabase;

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
    // database (its failure then thrown to the caller), else when the loader answers.
    void Demander(const QSqlDatabase& connexion, const QString& sql, Afficher afficher);
    // A caption count's failure: in a box, or in the log once the server is found away.
    static void DireEchec(const QString& message);

private:
    ChargeurLignes& Chargeur(const QSqlDatabase& connexion);
    // Whether the answer to `demande` is still wanted.
    bool Courante(quint64 demande) const;

    std::unique_ptr<ChargeurLignes> m_chargeur;
    QString m_signature; // the data the loader's connection reaches
    quint64 m_demande = 0;
    Afficher m_afficher;
};
