#pragma once

#include "campaigns/ScriptRapport.h"

#include <QString>
#include <QVariantMap>

#include <memory>

class QTextDocument;
class RequetesRapport;

// The report object: a template (GabaritRapport), the data it is given and the script functions
// registered with it; Preparer() turns them into a document (QTextDocument) that the preview,
// the printer and the exports (ExportRapport) use.
//
// What a template's expressions reach (JavaScript):
//   - a row given by DefinirLigne, as an object of its fields: tEntSuiviEnvoye["Nb Sent"];
//   - each dataset of the template and each statement given by DefinirRequete, as an array of
//     row objects, read on first use (a statement the template never names is never run);
//   - arrays the template's <script> elements make, which {{#each}} also walks;
//   - inside {{#each name}}, `row` (the current row) and `index` (from 1);
//   - the functions given by AjouterFonction, answered by the user-function handler;
//   - helpers: pct(part, whole) -> "12.5 %", num(value, decimals).
// Every query goes through RequetesRapport: read-only, a single SELECT.
//
// A template is a file anyone who can write the reports folder may change, so its work is bounded:
// a watchdog stops the preparation (scripts and queries) past a time limit or once the process
// has grown past a memory limit, the body nests
// {{#if}}/{{#each}} only so deep, and the items all its {{#each}} walk (and the rows its queries
// read) are counted against one limit. Past a bound Preparer() fails with a message naming the
// template; the engine is ready again for the next preparation.
//
// The engine is the script module's (ScriptRapport), which the first report loads: the program
// starts without the JavaScript engine. Without the module every preparation fails, saying so.
class MoteurRapport
{
public:
    using Limites = ScriptRapport::Limites;
    using FonctionUtilisateur = ScriptRapport::FonctionUtilisateur;

    MoteurRapport();
    ~MoteurRapport();
    MoteurRapport(const MoteurRapport&) = delete;
    MoteurRapport& operator=(const MoteurRapport&) = delete;

    // A declaration such as "function ConvertSQL(requete:String): String"; false when it names no
    // function. Calls reach the user-function handler with the declared name.
    bool AjouterFonction(const QString& declaration, const QString& categorie = {},
                         const QString& description = {});
    void DefinirFonctionUtilisateur(FonctionUtilisateur gestionnaire);
    void DefinirRequetes(RequetesRapport* requetes);
    void DefinirLigne(const QString& nom, const QVariantMap& valeurs);
    void DefinirRequete(const QString& nom, const QString& sql);
    void DefinirLimites(const Limites& limites);

    // False (the reason in Erreur()) when the template does not load.
    bool ChargerDepuisFichier(const QString& chemin);
    const GabaritRapport& Gabarit() const;

    // The document of the loaded template with the current data; null with the reason in Erreur()
    // when an expression or a query fails.
    std::unique_ptr<QTextDocument> Preparer();
    const QString& Erreur() const;

    // Stops the preparation under way (or the next one) soon, from any thread: it fails as when
    // the time limit hits.
    void Abandonner();

    // The HTML Preparer lays out; throws std::runtime_error naming the failing expression or the
    // bound met, under the watchdog.
    QString ProduireHtml();

private:
    std::unique_ptr<ScriptRapport> m_script;
    // Without the module: why, and the empty template.
    QString m_erreur;
    GabaritRapport m_gabarit;
};
