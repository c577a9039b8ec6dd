/*
 * Lets a test stand in for what surrounds the main window: the services it calls and the pages it
 * drives. A test fills in the std::function members it cares about, and the virtual overrides
 * forward to them at call time, so a hook can be set or replaced after the object is built. The
 * page double also appends a line to a list owned by the test, and pages given the same list leave
 * one chronological trace across them.
 */
#pragma once

#include "shell/PageApplication.h"
#include "shell/ServicesApplication.h"
#include "shell/TfApplication.h"

#include <QStringList>
#include <QThread>

#include <functional>

// Main-window services for tests: each hook, when set, answers for its service; unset, the
// service does what ServicesApplication does by default (nothing), except the end of the
// program, which tests count rather than run.
struct ServicesDeTest : ServicesApplication
{
    // Starts as an empty lambda rather than unset; both end in no action, since the override never
    // reaches the base class.
    std::function<void()> terminerApplication = [] {};
    std::function<void()> demarrerClientEnvoi;
    std::function<void()> surveillerClientEnvoi;
    std::function<std::unique_ptr<QThread>()> creerEcouteDemandes;
    std::function<void()> fermerClientEnvoi;
    std::function<bool()> afficherParametres;
    std::function<void()> signalerParametresModifies;
    // Run by RelireParametresPoste, despite the different verb.
    std::function<void()> rafraichirParametresPoste;
    std::function<void()> ouvrirChoixDossierMessage;
    std::function<bool()> demanderMotDePasseAdmin;
    std::function<void()> changerMotDePasseAdmin;

    void TerminerApplication() override { appeler(terminerApplication); }
    void DemarrerClientEnvoi() override { appeler(demarrerClientEnvoi); }
    void SurveillerClientEnvoi() override { appeler(surveillerClientEnvoi); }
    std::unique_ptr<QThread> CreerEcouteDemandes() override
    {
        // Ownership of the thread passes to the caller, which gets null when no hook is set.
        return creerEcouteDemandes ? creerEcouteDemandes() : nullptr;
    }
    void FermerClientEnvoi() override { appeler(fermerClientEnvoi); }
    // Unset counts as false, and the test before && keeps an empty function from being called.
    bool AfficherParametres() override { return afficherParametres && afficherParametres(); }
    void SignalerParametresModifies() override { appeler(signalerParametresModifies); }
    void RelireParametresPoste() override { appeler(rafraichirParametresPoste); }
    void OuvrirChoixDossierMessage() override { appeler(ouvrirChoixDossierMessage); }
    bool DemanderMotDePasseAdmin() override
    {
        // Unlike the hooks run through appeler, the two password ones fall back to the base class,
        // whose answer is returned here.
        return demanderMotDePasseAdmin ? demanderMotDePasseAdmin()
                                       : ServicesApplication::DemanderMotDePasseAdmin();
    }
    void ChangerMotDePasseAdmin() override
    {
        if (changerMotDePasseAdmin)
            changerMotDePasseAdmin();
        else
            ServicesApplication::ChangerMotDePasseAdmin();
    }

private:
    // Calling an empty std::function throws std::bad_function_call, hence the test.
    static void appeler(const std::function<void()>& f)
    {
        if (f)
            f();
    }
};

// A stand-in page: records each call of the frame as "<name>:<hook>" in a shared list.
class PageDeTest : public PageApplication
{
public:
    // The list is kept by reference, so it must outlive the page.
    PageDeTest(QString nom, QStringList& appels) : m_nom(std::move(nom)), m_appels(appels) {}

    std::function<void()> auDemarrage;
    std::function<void()> auPremierAffichage;
    // What ApresPremierAffichage leaves for later turns.
    std::vector<std::function<void()>> suitesPremierAffichage;

    void AppliquerTextes() override { noter(QStringLiteral("textes")); }
    void ConstruireBoutons(std::vector<std::unique_ptr<BpRollover>>&) override
    {
        noter(QStringLiteral("boutons"));
    }
    void Demarrer() override
    {
        // Noted before the hook runs, so the entry stands even if the hook throws, and comes ahead
        // of whatever the hook causes.
        noter(QStringLiteral("demarrer"));
        if (auDemarrage)
            auDemarrage();
    }
    std::vector<std::function<void()>> ApresPremierAffichage() override
    {
        noter(QStringLiteral("apres peinture"));
        if (auPremierAffichage)
            auPremierAffichage();
        // Read after the hook, which may therefore still fill it. A copy is returned, so a second
        // call would hand out the same steps again.
        return suitesPremierAffichage;
    }
    void Entrer() override { noter(QStringLiteral("entrer")); }
    void Quitter() override { noter(QStringLiteral("quitter")); }
    void ValiderSaisiesEnCours() override { noter(QStringLiteral("valider")); }
    // When set, the last entries are "saved" with its answer, noted as "<name>:dernieres saisies".
    std::function<bool()> dernieresSaisies;
    void ApresDernieresSaisies(RaisonFin raison, std::function<void(bool)> suite) override
    {
        if (!dernieresSaisies) {
            // The base class decides when to call the continuation; this path adds no entry to the
            // list.
            PageApplication::ApresDernieresSaisies(raison, std::move(suite));
            return;
        }
        noter(QStringLiteral("dernieres saisies"));
        // The continuation runs before this method returns, and the reason is ignored.
        suite(dernieresSaisies());
    }
    void RafraichirParSecurite() override { noter(QStringLiteral("securite")); }
    void RelireParametresGeneraux() override { noter(QStringLiteral("generaux")); }
    void ParametresModifies() override { noter(QStringLiteral("parametres")); }
    void Arreter() override { noter(QStringLiteral("arreter")); }

private:
    // + binds tighter than <<, so one string is appended: name "envoi" and call "entrer" give
    // "envoi:entrer".
    void noter(const QString& appel) { m_appels << m_nom + QLatin1Char(':') + appel; }

    QString m_nom;
    QStringList& m_appels;
};
