#pragma once

#include "support/BaseDeTest.h"

#include <QString>

// The shared test database, with rows for tests that simulate workstations.
class BaseSchemaTemporaire : public BaseDeTest
{
public:
    explicit BaseSchemaTemporaire(Genre genre);

    // A Messages row with its locks and open counter (empty texts stay NULL).
    void AjouterMessage(int indiceMessage, int indiceDossier, const QString& verrouEditMsg = {},
                        const QString& verrouSendMsg = {}, const QString& verrouEditDest = {});
    // An Ent_Suivis row (a campaign).
    void AjouterCampagne(int indiceSuivi, int indiceDossier, int indiceMessage, int status,
                         const QString& poste, bool viaService = false, int indiceEmailEnvoye = 0);
};
