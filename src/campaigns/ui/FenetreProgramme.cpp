#include "campaigns/ui/FenetreProgramme.h"

#include "campaigns/DemandesClient.h"
#include "campaigns/JournalSuivi.h"
#include "campaigns/ui/ServicesProgramme.h"
#include "campaigns/ui/TfPageEnvoi.h"
#include "campaigns/ui/TfPageSuivi.h"
#include "campaigns/ui/TfStartEmailing.h"
#include "database/TdmProg.h"
#include "messages/ui/EditeurWeb.h"
#include "messages/ui/TfCopierMessage.h"
#include "messages/ui/TfPageMessage.h"
#include "messages/ui/TfSelectDossierMessage.h"
#include "recipients/ui/TfPageDestinataires.h"
#include "shell/TfApplication.h"

std::unique_ptr<TfApplication> CreerFenetreProgramme(JournalSuivi& journal)
{
    OptionsLienClientEnvoi lien;
    lien.dossierProgramme = dmProg->DossierProgramme();
    auto fenetre =
        std::make_unique<TfApplication>(std::make_unique<ServicesProgramme>(std::move(lien), journal));
    auto pageMessage = new TfPageMessage(new EditeurWeb);
    pageMessage->demanderSynchroFtp = [] { DemanderSynchroFtp(); };
    TfSelectDossierMessage::Brancher(*pageMessage);
    fenetre->DefinirPage(TfApplication::PageMessage, pageMessage);
    auto pageEnvoi = new TfPageEnvoi;
    pageEnvoi->AfficherJournalSuivi(&journal);
    fenetre->DefinirPage(TfApplication::PageEnvoi, pageEnvoi);
    auto pageSuivi = new TfPageSuivi;
    pageSuivi->copierMessageCampagne = [pageMessage](int dossier, int message, int suivi) {
        TfCopierMessage::CopierCampagneEtOuvrir(*pageMessage, dossier, message, suivi);
    };
    fenetre->DefinirPage(TfApplication::PageSuivi, pageSuivi);
    auto pageDestinataires = new TfPageDestinataires;
    fenetre->DefinirPage(TfApplication::PageDestinataires, pageDestinataires);
    // The campaign check previews the message and corrects its problem recipients where the
    // message and recipient pages do.
    pageEnvoi->fStartEmailing->afficherPrevisualisation = [pageMessage] {
        pageMessage->bpZoomApercuContenuClick();
    };
    pageEnvoi->fStartEmailing->modifierDestinataire = [pageDestinataires] {
        return pageDestinataires->ModifierDestinataire(false);
    };
    return fenetre;
}
