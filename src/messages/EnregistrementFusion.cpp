#include "messages/EnregistrementFusion.h"

#include "core/Champ.h"
#include "core/DataObject.h"
#include "core/SourceLigne.h"

#include <QSqlRecord>
#include <QVariant>

EnregistrementFusion::EnregistrementFusion(std::initializer_list<std::pair<QString, QString>> champs)
{
    for (const auto& [nom, valeur] : champs)
        Ajouter(nom, valeur);
}

EnregistrementFusion::EnregistrementFusion(const QSqlRecord& ligne)
{
    for (int i = 0; i < ligne.count(); ++i) {
        const QVariant valeur = ligne.value(i);
        // QVariant writes numbers and dates without the locale.
        Ajouter(ligne.fieldName(i), valeur.isNull() ? QString() : valeur.toString());
    }
}

EnregistrementFusion::EnregistrementFusion(const SourceLigne& ligne)
{
    const bool fin = ligne.estALaFin();
    for (int i = 0; i < ligne.nombreChamps(); ++i)
        Ajouter(ligne.nomChamp(i), fin ? QString() : ligne.texteChamp(i));
}

EnregistrementFusion::EnregistrementFusion(const DataObject& ligne)
{
    for (int i = 0; i < ligne.CompterChamps(); ++i) {
        const Champ* champ = ligne.ObtenirChamp(i);
        Ajouter(champ->Nom(), champ->Valeur());
    }
}

QString EnregistrementFusion::CleDuNom(const QString& nom)
{
    QString cle = nom;
    cle.remove(QLatin1Char(' '));
    return cle;
}

void EnregistrementFusion::Ajouter(const QString& nom, const QString& valeur)
{
    const QString cle = CleDuNom(nom);
    // Case folding, not upper-casing: "ß" and the Turkish dotted letters keep their identity.
    // Two fields with the same key: the first one wins.
    const QString cleRepliee = cle.toCaseFolded();
    const qsizetype premier = m_indiceParCle.value(cleRepliee, m_noms.size());
    if (premier == m_noms.size())
        m_indiceParCle.insert(cleRepliee, premier);
    if (!m_indiceParCleTelleQuelle.contains(cle))
        m_indiceParCleTelleQuelle.insert(cle, premier);
    m_noms.append(nom);
    m_valeurs.append(valeur);
    m_cleAvecCrochet = m_cleAvecCrochet || cle.contains(QLatin1Char('['));
}

qsizetype EnregistrementFusion::ChercherCle(const QString& nomNormalise) const
{
    const auto telleQuelle = m_indiceParCleTelleQuelle.constFind(nomNormalise);
    if (telleQuelle != m_indiceParCleTelleQuelle.constEnd())
        return telleQuelle.value();
    return m_indiceParCle.value(nomNormalise.toCaseFolded(), -1);
}

qsizetype EnregistrementFusion::ChercherNom(const QString& nom) const
{
    for (qsizetype i = 0; i < m_noms.size(); ++i) {
        if (m_noms.at(i).compare(nom, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString EnregistrementFusion::ValeurDe(const QString& nom) const
{
    const qsizetype indice = ChercherNom(nom);
    return indice < 0 ? QString() : m_valeurs.at(indice);
}
