/*
 * Gives the main window the object names, the picture stem and the two flags with which it
 * registers a page. The closing booleans are avecMessage, then depart.
 */
#include "shell/CadreApplication.h"

CadreApplication::~CadreApplication() = default;

CadreApplication::DescriptionPage CadreApplication::DescriptionProgramme(int page)
{
    switch (page) {
    case PageMessage:
        return {QStringLiteral("pageMessage"), QStringLiteral("bpContenu"), QStringLiteral("Btn_message"),
                true, false};
    case PageDestinataires:
        return {QStringLiteral("pageDestinataires"), QStringLiteral("bpDestinataires"),
                QStringLiteral("Btn_destnataire"), true, false};
    case PageEnvoi:
        return {QStringLiteral("pageEnvoi"), QStringLiteral("bpEnvoi"), QStringLiteral("Btn_envoi"), false,
                false};
    default:
        break;
    }
    // PageSuivi comes here, as does an index outside the enumeration.
    return {QStringLiteral("pageSuivi"), QStringLiteral("bpStats"), QStringLiteral("Btn_statistique"), false,
            true};
}
