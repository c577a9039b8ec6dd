#include "campaigns/ui/FenetreProgramme.h"

#include "campaigns/DemandesClient.h"
#include "campaigns/JournalSuivi.h"
#include "campaigns/ui/ServicesProgramme.h"
#include "campaigns/ui/TfPageEnvoi.h"
#include "campaigns/ui/TfPageSuivi.h"
#include "campaigns/ui/TfStartEmailing.h"
#include "database/TdmProg.h"
#include "messages/ui/ApercuPageMessage.h"
#include "messages/ui/EditeurWeb.h"
#include "messages/ui/TfCopierMessage.h"
#include "messages/ui/TfPageMessage.h"
#include "messages/ui/TfSelectDossierMessage.h"
#include "recipients/ui/TfPageDestinataires.h"
#include "shell/CadreApplication.h"

std::unique_ptr<ServicesApplication> CreerServicesProgramme(JournalSuivi& journal)
{
    OptionsLienClientEnvoi lien;
    lien.dossierProgramme = dmProg->DossierProgramme();
    return std::make_unique<ServicesProgramme>(std::move(lien), journal);
}

void InscrirePagesProgramme(CadreApplication& cadre, JournalSuivi& journal)
{
    auto pageMessage = new TfPageMessage(new EditeurWeb);
    pageMessage->Apercu().demanderSynchroFtp = [] { DemanderSynchroFtp(); };
    TfSelectDossierMessage::Brancher(*pageMessage);
    // In the order of CadreApplication::Page, which is the row of buttons' and the order in which
    // the pages hear the open message's notices. The start shows the message page: the others,
    // about a third of the window's making, come once it has been painted.
    cadre.AjouterPage(CadreApplication::DescriptionProgramme(CadreApplication::PageMessage), pageMessage);
    cadre.AjouterPageApresAffichage(
        CadreApplication::DescriptionProgramme(CadreApplication::PageDestinataires),
        [] { return new TfPageDestinataires; });
    cadre.AjouterPageApresAffichage(
        CadreApplication::DescriptionProgramme(CadreApplication::PageEnvoi), [&cadre, &journal, pageMessage] {
            auto pageEnvoi = new TfPageEnvoi;
            pageEnvoi->AfficherJournalSuivi(&journal);
            // The campaign check previews the message and corrects its problem recipients where
            // the message and recipient pages do.
            pageEnvoi->fStartEmailing->afficherPrevisualisation = [pageMessage] {
                pageMessage->Apercu().bpZoomApercuContenuClick();
            };
            pageEnvoi->fStartEmailing->modifierDestinataire = [&cadre] {
                auto* destinataires =
                    qobject_cast<TfPageDestinataires*>(cadre.Page(CadreApplication::PageDestinataires));
                return destinataires && destinataires->ModifierDestinataire(false);
            };
            return pageEnvoi;
        });
    cadre.AjouterPageApresAffichage(
        CadreApplication::DescriptionProgramme(CadreApplication::PageSuivi), [pageMessage] {
            auto pageSuivi = new TfPageSuivi;
            pageSuivi->copierMessageCampagne = [pageMessage](int dossier, int message, int suivi) {
                TfCopierMessage::CopierCampagneEtOuvrir(*pageMessage, dossier, message, suivi);
            };
            return pageSuivi;
        });
}
