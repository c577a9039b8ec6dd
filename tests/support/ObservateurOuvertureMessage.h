#pragma once

#include "database/EcransDonnees.h"
#include "database/ObservateurTableDestinataires.h"
#include "database/TdmProg.h"
#include "database/dataset/DataSet.h"

// What the message page does when a message opens, for suites and benchmarks without it: the
// recipient dataset reopened on the table's SELECT, the tab's count.
class ObservateurOuvertureMessage : public ObservateurTableDestinataires
{
public:
    void FermerDestinataires() override { dmProg->tDestinataires.Close(); }
    void OuvrirDestinataires(const QString& sql) override
    {
        DataSet& d = dmProg->tDestinataires;
        d.Close();
        d.SetSQL(sql);
        d.SetKeyFields({QStringLiteral("Indice Auto")});
        d.Open();
    }
    void ConfigurerGrillesDestinataires() override {}
    QStringList NomsChampsDestinataires() const override { return dmProg->tDestinataires.FieldNames(); }
    void ReconstruireMenusChamps(const QStringList&) override
    {
        EcransDonnees::courant().MajOngletDestinataires();
    }
};
