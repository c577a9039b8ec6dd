#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// The ordered start and end of the program's shared objects. Each step has a unique name, a
// priority from 0 to 255 and optional start and end routines. Start runs the steps by ascending
// priority, then in registration order; end runs the end routines of the started steps in the
// reverse order of their start. Each routine runs at most once, however often start and end are
// called.
//
// The program's steps, registered in this order at start (app/email.cpp):
//   30  lock column names, counter column names, "VarGlob" (PrioriteVarGlob), merge constants,
//       data-module labels
//   32  schema catalogue (built after all of them, destroyed before them)
class InitialisationApplication
{
public:
    using Routine = std::function<void()>;

    // False (with a warning) for an empty or already registered name or a priority outside 0-255.
    bool Enregistrer(const QString& nom, int priorite, Routine initialisation, Routine sortie = {});

    // Starts every registered step not started yet. A routine that throws stops the start; the
    // exception goes to the caller and the steps started before it still end in Terminer.
    void Initialiser();
    // Ends the started steps, last started first.
    void Terminer();

    // True while the step has started successfully and not ended yet.
    bool EstInitialise(const QString& nom) const;
    // Step names in the order Initialiser runs them.
    QStringList DonnerOrdre() const;

private:
    struct Etape
    {
        QString nom;
        int priorite;
        Routine initialisation;
        Routine sortie;
        bool initialisee = false;
    };
    std::vector<size_t> ordre() const;

    std::vector<Etape> Etapes;
    // Indices into Etapes in the order the steps started.
    std::vector<size_t> Demarrees;
};

// The program's one registry.
InitialisationApplication& initialisationApplication();
