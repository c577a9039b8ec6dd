#include "core/DataObject.h"

#include "core/SourceLigne.h"

DataObject::DataObject() = default;

DataObject::~DataObject() = default;

int DataObject::CompterChamps() const
{
    return static_cast<int>(m_champs.size());
}

void DataObject::ChargerDepuisDataSet(const SourceLigne& source)
{
    m_champs.clear();
    const bool aLaFin = source.estALaFin();
    const int nombre = source.nombreChamps();
    m_champs.reserve(nombre > 0 ? static_cast<size_t>(nombre) : 0);
    for (int i = 0; i < nombre; ++i)
        AjouterChamp(source.nomChamp(i), aLaFin ? QString() : source.texteChamp(i));
}

Champ* DataObject::AjouterChamp(const QString& nom, const QString& valeur)
{
    m_champs.push_back(std::make_unique<Champ>(nom, valeur));
    return m_champs.back().get();
}

Champ* DataObject::ChercherChamp(const QString& nom) const
{
    for (const auto& champ : m_champs) {
        if (champ->Nom() == nom)
            return champ.get();
    }
    return nullptr;
}

Champ* DataObject::ObtenirChamp(int indice) const
{
    if (indice < 0 || indice >= CompterChamps())
        return nullptr;
    return m_champs[static_cast<size_t>(indice)].get();
}

QString DataObject::ObtenirValeur(const QString& nom) const
{
    const Champ* champ = ChercherChamp(nom);
    return champ ? champ->Valeur() : QString();
}
