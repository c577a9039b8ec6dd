#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QThread>

#include <functional>
#include <vector>

class CompteursIdentifiants;
class SGBD;

// Draws blocks of "Indice Destinataire" numbers on a connection of its own, made in the thread: as
// another workstation (an SGBD clone with counters of its own) or as a worker of this program (the
// shared object and counters, a connection of its own).
class ThreadTirageIdentifiants : public QThread
{
public:
    // One block handed out: [premier, dernier].
    struct Bloc
    {
        int premier;
        int dernier;
    };
    // Draw number i asks for taille(i) numbers.
    using Taille = std::function<int(int)>;

    ThreadTirageIdentifiants(
        SGBD& sgbd, CompteursIdentifiants& compteurs, int tirages, bool autrePoste,
        Taille taille = [](int) { return 1; });

    // Every number drawn, in the order drawn.
    std::vector<int> Numeros() const;

    std::vector<Bloc> blocs;
    QString erreur;

protected:
    void run() override;

private:
    void Tirer(CompteursIdentifiants& compteurs, const QSqlDatabase& connexion);

    SGBD& m_sgbd;
    CompteursIdentifiants& m_compteurs;
    // Only its name is used here: the copy is made by name in the thread.
    QSqlDatabase m_source;
    int m_tirages;
    bool m_autrePoste;
    Taille m_taille;
};
