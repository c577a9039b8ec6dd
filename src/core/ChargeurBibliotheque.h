#pragma once

#include <QLibrary>
#include <QString>

#include <optional>

// The C libraries of features a user reaches late (transfers, spreadsheets, dBase files, archives,
// server cancels) are not linked: mapping and relocating them and the many libraries they pull in
// would delay every start's window. Each is loaded by its versioned name the first time a feature
// asks for it, and its few functions are resolved into a struct of pointers (see Bibliotheque).
class ChargeurBibliotheque
{
public:
    // Loads lib<nom>.so.<version>; Raison() tells why when it cannot.
    ChargeurBibliotheque(const QString& nom, int version);
    // Loads one of the program's own modules: lib<nom>.so in `dossier` (the program's folder), or
    // by its name when it is not there (a module the process already holds, as the suites link it).
    ChargeurBibliotheque(const QString& nom, const QString& dossier);

    // Resolves one function by its name; a missing one is left null and named by Raison().
    template <typename Fonction> void Resoudre(Fonction& fonction, const char* symbole)
    {
        fonction = reinterpret_cast<Fonction>(adresse(symbole));
    }

    // Empty while the library and every function asked for so far were found.
    const QString& Raison() const { return m_raison; }

private:
    QFunctionPointer adresse(const char* symbole);

    QString m_fichier;
    QLibrary m_bibliotheque;
    QString m_raison;
};

// The base of one library's struct of function pointers: T names its file (Nom, and Version, or
// Dossier() for a module of the program) and fills itself in T::Resoudre(ChargeurBibliotheque&,
// T&). Loaded once for the whole program, whatever the thread (several workers transfer at once);
// never unloaded.
template <typename T> struct Bibliotheque
{
    // nullptr, and the reason in *raison, when the library or one of its functions is missing.
    static const T* Charger(QString* raison = nullptr)
    {
        const Etat& etat = charge();
        if (etat.raison.isEmpty())
            return &etat.fonctions;
        if (raison)
            *raison = etat.raison;
        return nullptr;
    }

    // For the code behind a handle the library made: once Charger() succeeded.
    static const T& Fonctions()
    {
        const Etat& etat = charge();
        if (!etat.raison.isEmpty())
            qFatal("%s", qPrintable(etat.raison));
        return etat.fonctions;
    }

private:
    struct Etat
    {
        T fonctions{};
        QString raison;
    };

    static const Etat& charge()
    {
        static const Etat etat = [] {
            Etat e;
            std::optional<ChargeurBibliotheque> chargeur;
            if constexpr (requires { T::Dossier(); })
                chargeur.emplace(QLatin1String(T::Nom), T::Dossier());
            else
                chargeur.emplace(QLatin1String(T::Nom), T::Version);
            if (chargeur->Raison().isEmpty())
                T::Resoudre(*chargeur, e.fonctions);
            e.raison = chargeur->Raison();
            return e;
        }();
        return etat;
    }
};
