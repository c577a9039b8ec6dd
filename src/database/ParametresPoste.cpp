#include "database/ParametresPoste.h"

#include "core/VarGlob.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/TdmProg.h"
#include "database/dataset/DataSet.h"

#include <QVariantList>

const QStringList ColonnesCopieesParametresPoste{
    QStringLiteral("Smtp"),
    QStringLiteral("PortSmtp"),
    QStringLiteral("Utilisateur Smtp"),
    QStringLiteral("Pass Smtp"),
    QStringLiteral("Utilisateur Email CVL"),
    QStringLiteral("TypeCompteTracking"),
    QStringLiteral("Pop"),
    QStringLiteral("PortPop"),
    QStringLiteral("Pass Email CVL"),
    QStringLiteral("Email CVL"),
    QStringLiteral("Periode Pop Email"),
    QStringLiteral("Texte Desabonnement Msg Texte"),
    QStringLiteral("Sender"),
    QStringLiteral("Reply Email"),
    QStringLiteral("URLFtp"),
    QStringLiteral("PortFtp"),
    QStringLiteral("UserFtp"),
    QStringLiteral("PasswordFtp"),
    QStringLiteral("URLWeb"),
    QStringLiteral("URLWebRemove"),
};

namespace {

const QLatin1String colonnePoste("Poste");

void AssurerIdNumber(DataSet& parametres)
{
    ChampDonnees& idNumber = parametres.FieldByName(QStringLiteral("IdNumber"));
    if (!idNumber.IsNull() && idNumber.AsInteger() != 0)
        return;
    const ChampDonnees& indicePoste = parametres.FieldByName(QStringLiteral("IndicePoste"));
    if (indicePoste.IsNull() || indicePoste.AsInteger() == 0)
        return; // nothing to give it
    parametres.Edit();
    idNumber.SetValue(indicePoste.Value());
    parametres.Post();
}

} // namespace

void AssurerParametresPoste()
{
    if (!dmProg)
        throw ErreurBaseDeDonnees(QStringLiteral("The data module does not exist."));
    AssurerParametresPoste(dmProg->tParamAppli, varGlob());
}

void AssurerParametresPoste(DataSet& parametres, const VarGlob& etat)
{
    const QString poste = etat.DonnerNomPoste();
    if (parametres.Locate(colonnePoste, poste)) {
        AssurerIdNumber(parametres);
        return;
    }
    if (parametres.Locate(colonnePoste, etat.NomOrdinateur)) {
        parametres.Edit();
        parametres.FieldByName(colonnePoste).SetValue(poste);
        parametres.Post();
        AssurerIdNumber(parametres);
        return;
    }
    parametres.First();
    QVariantList valeurs;
    if (!parametres.IsEmpty())
        for (const QString& colonne : ColonnesCopieesParametresPoste)
            valeurs.append(parametres.FieldByName(colonne).Value());
    parametres.Append();
    parametres.Post();
    if (!valeurs.isEmpty()) {
        parametres.Edit();
        for (qsizetype i = 0; i < valeurs.size(); ++i)
            parametres.FieldByName(ColonnesCopieesParametresPoste.at(i)).SetValue(valeurs.at(i));
        parametres.Post();
    }
    AssurerIdNumber(parametres);
}
