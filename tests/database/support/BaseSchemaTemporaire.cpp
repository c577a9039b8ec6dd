#include "support/BaseSchemaTemporaire.h"

#include "database/SGBD.h"

BaseSchemaTemporaire::BaseSchemaTemporaire(Genre genre)
    : BaseDeTest(genre, PreparationBaseDeTest(QStringLiteral("email_schema")))
{
}

void BaseSchemaTemporaire::AjouterMessage(int indiceMessage, int indiceDossier, const QString& verrouEditMsg,
                                          const QString& verrouSendMsg, const QString& verrouEditDest)
{
    const auto literal = [this](const QString& texte) {
        return texte.isEmpty() ? sgbd().FormaterNullSQL() : sgbd().FormaterTexteSQL(texte);
    };
    Executer(
        QStringLiteral("insert into Messages ([Indice Message],[Indice Dossier],[Message],[VerrouEditMsg],"
                       "[VerrouSendMsg],[VerrouEditDest]) values (%1,%2,%3,%4,%5,%6)")
            .arg(indiceMessage)
            .arg(indiceDossier)
            .arg(sgbd().FormaterTexteSQL(QStringLiteral("Message %1").arg(indiceMessage)),
                 literal(verrouEditMsg), literal(verrouSendMsg), literal(verrouEditDest)));
}

void BaseSchemaTemporaire::AjouterCampagne(int indiceSuivi, int indiceDossier, int indiceMessage, int status,
                                           const QString& poste, bool viaService, int indiceEmailEnvoye)
{
    Executer(
        QStringLiteral("insert into Ent_Suivis ([Indice Suivi],[Indice Dossier],[Indice Message],[Status],"
                       "[Poste],[SendViaASP],[Indice Email Envoye]) values (%1,%2,%3,%4,%5,%6,%7)")
            .arg(indiceSuivi)
            .arg(indiceDossier)
            .arg(indiceMessage)
            .arg(status)
            .arg(sgbd().FormaterTexteSQL(poste), sgbd().FormaterBooleenSQL(viaService))
            .arg(indiceEmailEnvoye));
}
