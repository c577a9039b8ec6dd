#pragma once

#include "support/BaseSchemaTemporaire.h"

#include <QObject>

#include <memory>

class CompteursAppli;
class SGBD;
class VarGlob;

// The in-use counters' cases, one table for every database kind: a suite derives from it and names
// the kind. Two program instances, each on its own connection, keep their counters; the increments
// and decrements write only on the multi-user kinds, so each case says what a kind that does not
// write leaves.
class CasCompteursAppli : public QObject
{
    Q_OBJECT

public:
    // One program instance: its state, its connection and its counters (destroyed first: its
    // destructor still writes).
    struct Instance
    {
        std::unique_ptr<SGBD> sgbd;
        std::unique_ptr<VarGlob> etat;
        std::unique_ptr<CompteursAppli> compteurs;

        Instance();
        Instance(Instance&&) noexcept;
        Instance& operator=(Instance&&) noexcept;
        ~Instance();
        void liberer();
    };

protected:
    virtual BaseDeTest::Genre genre() const = 0;

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void ecrituresSelonLeGenre();
    void ouvertureAjouteeUneSeuleFois();
    void decrementSansIncrement();
    void jamaisSousZero();
    void compteurJamaisEcrit();
    void selection();
    void remiseAZero();
    void lireCompteurSelection_data();
    void lireCompteurSelection();
    void dossierOuvertAilleurs_data();
    void dossierOuvertAilleurs();
    void dossierOuvertAilleursComptePropre();
    void messageOuvertAilleurs_data();
    void messageOuvertAilleurs();
    void messageOuvertAilleursParLeCompteur_data();
    void messageOuvertAilleursParLeCompteur();
    void destructeurRendCeQuIlAAjoute();
    void partsEnregistreesParPoste();
    void partsDUnProgrammeArreteReprises();

private:
    Instance creerInstance(int indiceMessage = 1, int idNumber = 0);
    // Share records of a workstation (every one when idNumber is negative).
    int parts(int idNumber = -1);
    int compteurOpen(int indiceMessage);
    int compteurSelection();
    // What a counter holds after this instance's writes: n on a multi-user kind, else `sinon`.
    int ecrit(int n, int sinon = 0) const { return m_multi ? n : sinon; }

    std::unique_ptr<BaseSchemaTemporaire> m_base;
    bool m_multi = false;
    Instance m_a;
    Instance m_b;
};
