#pragma once

#include "campaigns/GabaritRapport.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

class QTextDocument;

// The script side of a report (see MoteurRapport): the template's expressions, scripts and
// {{#each}}/{{#if}} run by the JavaScript engine of the script module (libemail_script.so), which
// the program loads when a report is first prepared. It reaches the program only through what it
// is given here.
class ScriptRapport
{
public:
    struct Limites
    {
        int dureeMs = 10000;
        int profondeur = 64;
        qint64 elements = 100000;
        qsizetype caracteres = 16 * 1024 * 1024; // of the HTML laid out
        // Of a text a regular expression searches: the engine's matcher cannot be interrupted,
        // and its time grows with the text (about 1 s for this length at worst).
        qsizetype recherche = 65536;
        // What the process may grow by while a report is prepared: the engine has no heap limit of
        // its own, and one text it builds (s += s) is built whole, past any interruption, in time
        // growing with its length.
        qint64 memoire = 256 * 1024 * 1024;
    };

    using FonctionUtilisateur = std::function<QVariant(const QString& nom, const QVariantList& arguments)>;

    // The report's queries as the program runs them (RequetesRapport); without `lire` the report
    // has no database.
    struct Requetes
    {
        // Hands each row of the statement to `ligne`; throws a std::exception for a refused or
        // failing statement.
        std::function<void(const QString& sql, const std::function<void(const QVariantMap&)>& ligne)> lire;
        std::function<void(int millisecondes)> definirDureeMaximale;
        // From any thread: stops the statement being read.
        std::function<void()> interrompre;
    };

    virtual ~ScriptRapport() = default;

    virtual bool AjouterFonction(const QString& declaration) = 0;
    virtual void DefinirFonctionUtilisateur(FonctionUtilisateur gestionnaire) = 0;
    virtual void DefinirRequetes(Requetes requetes) = 0;
    virtual void DefinirLigne(const QString& nom, const QVariantMap& valeurs) = 0;
    virtual void DefinirRequete(const QString& nom, const QString& sql) = 0;
    virtual void DefinirLimites(const Limites& limites) = 0;
    virtual bool ChargerDepuisFichier(const QString& chemin) = 0;
    virtual const GabaritRapport& Gabarit() const = 0;
    virtual std::unique_ptr<QTextDocument> Preparer() = 0;
    virtual const QString& Erreur() const = 0;
    virtual void Abandonner() = 0;
    virtual QString ProduireHtml() = 0;
};

// The module's entry point, found by this name.
#define EMAIL_CREER_SCRIPT_RAPPORT "email_creer_script_rapport"
using CreationScriptRapport = ScriptRapport* (*)();
