#pragma once

#include "support/BaseDeTest.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

class CompteursIdentifiants;

// The shared test database, with rows for tests that simulate workstations.
class BaseSchemaTemporaire : public BaseDeTest
{
public:
    explicit BaseSchemaTemporaire(Genre genre);

    // A Messages row with its locks and open counter (empty texts stay NULL).
    void AjouterMessage(int indiceMessage, int indiceDossier, const QString& verrouEditMsg = {},
                        const QString& verrouSendMsg = {}, const QString& verrouEditDest = {});
    // A recipient table declared in Ent_Structs_Tables / Det_Structs_Tables with text columns of
    // those lengths, under a number drawn from the counters.
    void DeclarerTable(CompteursIdentifiants& compteurs, const QString& table,
                       const QList<std::pair<QString, int>>& colonnes);
    QStringList NomsColonnes(const QString& table);
    // The column's length; -1 when the table has no such column.
    int TailleColonne(const QString& table, const QString& nom);
    // The first field of every row, "<null>" for NULL.
    QStringList Valeurs(const QString& sql);
    // An Ent_Suivis row (a campaign).
    void AjouterCampagne(int indiceSuivi, int indiceDossier, int indiceMessage, int status,
                         const QString& poste, bool viaService = false, int indiceEmailEnvoye = 0);
};
