/*
 * Declares a report run whose whole state sits in one object: the script engine, the values made
 * in it, the loaded template, the caller's limits and an element count. Rows, queries and
 * functions come in through the setters, and the text goes out through a string handed down the
 * rendering methods.
 */
#pragma once

#include "campaigns/ScriptRapport.h"

#include <QHash>
#include <QJSEngine>
#include <QJSValue>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <vector>

// The report engine of the script module: a template's expressions, scripts and blocks run by
// Qt's JavaScript engine under the template's bounds (see MoteurRapport).
class ScriptRapportJs : public ScriptRapport
{
public:
    ScriptRapportJs();
    ~ScriptRapportJs() override;

    bool AjouterFonction(const QString& declaration) override;
    void DefinirFonctionUtilisateur(FonctionUtilisateur gestionnaire) override;
    void DefinirRequetes(Requetes requetes) override;
    void DefinirLigne(const QString& nom, const QVariantMap& valeurs) override;
    void DefinirRequete(const QString& nom, const QString& sql) override;
    void DefinirLimites(const Limites& limites) override { m_limites = limites; }
    bool ChargerDepuisFichier(const QString& chemin) override;
    const GabaritRapport& Gabarit() const override { return m_gabarit; }
    std::unique_ptr<QTextDocument> Preparer() override;
    const QString& Erreur() const override { return m_erreur; }
    void Abandonner() override;
    QString ProduireHtml() override;

private:
    struct Noeud;
    // The position is taken by reference, so a nested call can move its caller's place in the
    // text, while the depth is a copy private to each level.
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

    // Must stay declared ahead of the QJSValue members and hashes: members are destroyed in
    // reverse order, so those values go before their engine.
    QJSEngine m_js;
    QObject* m_pont;
    QJSValue m_enTexte;
    GabaritRapport m_gabarit;
    Requetes m_requetes;
    FonctionUtilisateur m_fonction;
    QHash<QString, QString> m_sqlRequetes;
    QHash<QString, QJSValue> m_jeuxLus;
    QHash<QString, QJSValue> m_expressions;
    QString m_erreur;
    QString m_chemin;
    Limites m_limites;
    qint64 m_elements = 0;
    // Atomic, so a stop requested from another thread is no data race with the run.
    std::atomic<bool> m_abandon{false};
};
