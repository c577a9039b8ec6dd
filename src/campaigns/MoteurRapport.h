#pragma once

#include "campaigns/GabaritRapport.h"

#include <QHash>
#include <QJSEngine>
#include <QJSValue>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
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
// a watchdog stops the preparation (scripts and queries) past a time limit, the body nests
// {{#if}}/{{#each}} only so deep, and the items all its {{#each}} walk (and the rows its queries
// read) are counted against one limit. Past a bound Preparer() fails with a message naming the
// template; the engine is ready again for the next preparation.
class MoteurRapport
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
    };

    using FonctionUtilisateur = std::function<QVariant(const QString& nom, const QVariantList& arguments)>;

    MoteurRapport();
    ~MoteurRapport();

    // A declaration such as "function ConvertSQL(requete:String): String"; false when it names no
    // function. Calls reach the user-function handler with the declared name.
    bool AjouterFonction(const QString& declaration, const QString& categorie = {},
                         const QString& description = {});
    void DefinirFonctionUtilisateur(FonctionUtilisateur gestionnaire);
    void DefinirRequetes(RequetesRapport* requetes) { m_requetes = requetes; }
    void DefinirLigne(const QString& nom, const QVariantMap& valeurs);
    void DefinirRequete(const QString& nom, const QString& sql);
    void DefinirLimites(const Limites& limites) { m_limites = limites; }

    // False (the reason in Erreur()) when the template does not load.
    bool ChargerDepuisFichier(const QString& chemin);
    const GabaritRapport& Gabarit() const { return m_gabarit; }

    // The document of the loaded template with the current data; null with the reason in Erreur()
    // when an expression or a query fails.
    std::unique_ptr<QTextDocument> Preparer();
    const QString& Erreur() const { return m_erreur; }

    // Stops the preparation under way (or the next one) soon, from any thread: it fails as when
    // the time limit hits.
    void Abandonner();

    // The HTML Preparer lays out; throws std::runtime_error naming the failing expression or the
    // bound met, under the watchdog.
    QString ProduireHtml();

private:
    struct Noeud;
    std::vector<Noeud> Analyser(const QString& texte, qsizetype& position, const QString& fin,
                                int profondeur);
    void Rendre(const std::vector<Noeud>& noeuds, QString& sortie);
    void RendreChaque(const Noeud& chaque, QString& sortie);
    QString ProduireHtmlSurveille();
    void CompterElements(qint64 nombre, const QString& quoi);
    void VerifierArret() const;
    QJSValue Jeu(const QString& nom);
    QJSValue LireJeu(const QString& sql);
    QJSValue VersScript(const QVariantMap& valeurs);
    QJSValue Valeur(const QString& expression);
    QString Texte(const QString& expression);

    QJSEngine m_js;
    QObject* m_pont;
    QJSValue m_enTexte;
    GabaritRapport m_gabarit;
    RequetesRapport* m_requetes = nullptr;
    FonctionUtilisateur m_fonction;
    QHash<QString, QString> m_sqlRequetes;
    QHash<QString, QJSValue> m_jeuxLus;
    QHash<QString, QJSValue> m_expressions;
    QString m_erreur;
    QString m_chemin;
    Limites m_limites;
    qint64 m_elements = 0;
    std::atomic<bool> m_abandon{false};
};
