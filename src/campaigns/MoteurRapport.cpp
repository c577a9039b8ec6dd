/*
 * Forwards each call to the script engine made by the script module, and answers in its place when
 * the module did not load. The constructor settles which for the object's whole life, and the
 * other methods test `m_script`. Without an engine the setters do nothing, loading returns false
 * and Preparer returns null, while Erreur and ProduireHtml give the reason kept by the
 * constructor.
 */
#include "campaigns/MoteurRapport.h"

#include "campaigns/RequetesRapport.h"
#include "core/ChargeurBibliotheque.h"
#include "core/ModuleScript.h"

#include <QTextDocument>

#include <stdexcept>

namespace {

struct ModuleScriptRapport : Bibliotheque<ModuleScriptRapport>, ModuleScript
{
    static void Resoudre(ChargeurBibliotheque& chargeur, ModuleScriptRapport& f)
    {
        chargeur.Resoudre(f.creer, EMAIL_CREER_SCRIPT_RAPPORT);
    }
    CreationScriptRapport creer;
};

} // namespace

MoteurRapport::MoteurRapport()
{
    QString raison;
    if (const ModuleScriptRapport* module = ModuleScriptRapport::Charger(&raison))
        m_script.reset(module->creer());
    else
        m_erreur = QStringLiteral("Reports cannot be shown: the script module is missing.\n%1").arg(raison);
}

MoteurRapport::~MoteurRapport() = default;

bool MoteurRapport::AjouterFonction(const QString& declaration, const QString&, const QString&)
{
    // The category and the description are dropped; false also means that there is no engine.
    return m_script && m_script->AjouterFonction(declaration);
}

void MoteurRapport::DefinirFonctionUtilisateur(FonctionUtilisateur gestionnaire)
{
    if (m_script)
        m_script->DefinirFonctionUtilisateur(std::move(gestionnaire));
}

void MoteurRapport::DefinirRequetes(RequetesRapport* requetes)
{
    if (!m_script)
        return;
    // A null `requetes` hands on three empty functions in place of any reader.
    ScriptRapport::Requetes acces;
    if (requetes) {
        // The three lambdas hold the bare pointer, so the RequetesRapport must outlive every call
        // the engine makes through them.
        acces.lire = [requetes](const QString& sql, const std::function<void(const QVariantMap&)>& ligne) {
            requetes->Lire(sql, ligne);
        };
        acces.definirDureeMaximale = [requetes](int millisecondes) {
            requetes->DefinirDureeMaximale(millisecondes);
        };
        acces.interrompre = [requetes] { requetes->Interrompre(); };
    }
    m_script->DefinirRequetes(std::move(acces));
}

void MoteurRapport::DefinirLigne(const QString& nom, const QVariantMap& valeurs)
{
    if (m_script)
        m_script->DefinirLigne(nom, valeurs);
}

void MoteurRapport::DefinirRequete(const QString& nom, const QString& sql)
{
    if (m_script)
        m_script->DefinirRequete(nom, sql);
}

void MoteurRapport::DefinirLimites(const Limites& limites)
{
    if (m_script)
        m_script->DefinirLimites(limites);
}

bool MoteurRapport::ChargerDepuisFichier(const QString& chemin)
{
    return m_script && m_script->ChargerDepuisFichier(chemin);
}

const GabaritRapport& MoteurRapport::Gabarit() const
{
    // The result is a reference, so the empty member template stands in when there is no engine.
    return m_script ? m_script->Gabarit() : m_gabarit;
}

std::unique_ptr<QTextDocument> MoteurRapport::Preparer()
{
    return m_script ? m_script->Preparer() : nullptr;
}

const QString& MoteurRapport::Erreur() const
{
    return m_script ? m_script->Erreur() : m_erreur;
}

void MoteurRapport::Abandonner()
{
    if (m_script)
        m_script->Abandonner();
}

QString MoteurRapport::ProduireHtml()
{
    // There is no null result to signal failure here, so the missing module is thrown, with the
    // same text as Erreur().
    if (!m_script)
        throw std::runtime_error(m_erreur.toStdString());
    return m_script->ProduireHtml();
}
