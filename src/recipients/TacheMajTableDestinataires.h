#pragma once

#include "recipients/TacheConnexionPropre.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>

class SGBD;

// The domain column fill of a recipient table: `Domaine` := the text after the first "@" of
// `Email` ("@" alone when there is none) on every row, as one update per batch of keys, on a
// connection of its own made inside the thread. The screens give it their synchronised display
// and its end, as for TacheMajTDestinatairesProb.
class TacheMajTableDestinataires : public TacheConnexionPropre
{
    Q_OBJECT

public:
    struct Affichage
    {
        std::function<void(const TacheMajTableDestinataires&)> progression;
        std::function<void(bool reussi)> terminer;
    };

    static constexpr int TailleLot = 5000;

    TacheMajTableDestinataires(SGBD& sgbd, const QString& tableDestinataires);

    void DefinirAffichage(Affichage affichage)
    {
        DefinirFin(affichage.terminer);
        m_affichage = std::move(affichage);
    }

    // The fill itself, on the given connection (any thread); `progression` after each batch.
    static void RemplirDomaines(SGBD& sgbd, const QSqlDatabase& connexion, const QString& table,
                                const std::function<void(double traites, double lignes)>& progression = {});
    // The kind's expression of ExtraireDomaine on [Email], cut to the column's 100 characters.
    static QString ExpressionDomaine(int codeSGBD);

    double NbTraites() const { return m_nbTraites; }
    double NbLignes() const { return m_nbLignes; }
    int Pourcent() const;

protected:
    void Travailler(const QSqlDatabase& connexion) override;

private:
    QString m_table;
    Affichage m_affichage;
    double m_nbTraites = 0;
    double m_nbLignes = 0;
};
