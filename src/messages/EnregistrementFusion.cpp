/*
 * Builds a merge row from a query, a row source, a detached object or plain pairs, and looks
 * fields up by key or by name. Names, keys and lookup tables sit in a shared block, copied only
 * when a record sharing it is changed; each record owns its values. Values and names are parallel
 * lists, so an index found in one is valid in the other. Ajouter is the one place where the block
 * is filled, which keeps its tables in step.
 */
#include "messages/EnregistrementFusion.h"

#include "core/Champ.h"
#include "core/DataObject.h"
#include "core/SourceLigne.h"

#include <QSqlRecord>
#include <QVariant>

namespace {

// NULL gives an empty value; QVariant writes numbers and dates without the locale.
QString texteDuChamp(const QSqlRecord& ligne, int indice)
{
    const QVariant valeur = ligne.value(indice);
    return valeur.isNull() ? QString() : valeur.toString();
}

} // namespace

EnregistrementFusion::EnregistrementFusion(std::initializer_list<std::pair<QString, QString>> champs)
{
    for (const auto& [nom, valeur] : champs)
        Ajouter(nom, valeur);
}

EnregistrementFusion::EnregistrementFusion(const QSqlRecord& ligne)
{
    for (int i = 0; i < ligne.count(); ++i)
        Ajouter(ligne.fieldName(i), texteDuChamp(ligne, i));
}

EnregistrementFusion::EnregistrementFusion(const SourceLigne& ligne)
{
    const bool fin = ligne.estALaFin();
    // Past the end the names are still read, so the record keeps the same fields with empty
    // values.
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

EnregistrementFusion::EnregistrementFusion(const EnregistrementFusion& memesChamps, const QSqlRecord& ligne)
{
    // Names must agree in number, order and case, since the values are then stored by position
    // alone. Otherwise the row builds a block of its own.
    if (!memesChamps.MemesNoms(ligne)) {
        *this = EnregistrementFusion(ligne);
        return;
    }
    m_champs = memesChamps.m_champs;
    m_valeurs.reserve(ligne.count());
    for (int i = 0; i < ligne.count(); ++i)
        m_valeurs.append(texteDuChamp(ligne, i));
}

bool EnregistrementFusion::MemesNoms(const QSqlRecord& ligne) const
{
    if (ligne.count() != m_champs->noms.size())
        return false;
    for (int i = 0; i < ligne.count(); ++i) {
        if (ligne.fieldName(i) != m_champs->noms.at(i))
            return false;
    }
    return true;
}

QString EnregistrementFusion::CleDuNom(const QString& nom)
{
    QString cle = nom;
    // Only the space character is removed; tabs and no-break spaces stay in the key.
    cle.remove(QLatin1Char(' '));
    return cle;
}

void EnregistrementFusion::Ajouter(const QString& nom, const QString& valeur)
{
    const QString cle = CleDuNom(nom);
    // Case folding, not upper-casing: "ß" and the Turkish dotted letters keep their identity.
    // Two fields with the same key: the first one wins.
    const QString cleRepliee = cle.toCaseFolded();
    // This non-const access detaches the block when other records share it, so a field added here
    // does not appear in theirs.
    Champs& champs = *m_champs;
    // The current size is the index the new field will get, so it doubles as the "key not seen
    // yet" answer.
    const qsizetype premier = champs.indiceParCle.value(cleRepliee, champs.noms.size());
    if (premier == champs.noms.size())
        champs.indiceParCle.insert(cleRepliee, premier);
    // Points to the first field of the folded key, not to this one, so both tables agree: after "E
    // mail" at 0, "EMAIL" at 1 is stored with index 0.
    if (!champs.indiceParCleTelleQuelle.contains(cle))
        champs.indiceParCleTelleQuelle.insert(cle, premier);
    champs.noms.append(nom);
    champs.clesRepliees.append(cleRepliee);
    m_valeurs.append(valeur);
    champs.cleAvecCrochet = champs.cleAvecCrochet || cle.contains(QLatin1Char('['));
}

qsizetype EnregistrementFusion::ChercherCle(const QString& nomNormalise) const
{
    // The exact spelling is tried first to spare the folding. The argument must already be without
    // spaces, as the keys are: "First Name" finds nothing here, "FirstName" does.
    const Champs& champs = *m_champs;
    const auto telleQuelle = champs.indiceParCleTelleQuelle.constFind(nomNormalise);
    if (telleQuelle != champs.indiceParCleTelleQuelle.constEnd())
        return telleQuelle.value();
    return champs.indiceParCle.value(nomNormalise.toCaseFolded(), -1);
}

qsizetype EnregistrementFusion::ChercherNom(const QString& nom) const
{
    const QList<QString>& noms = m_champs->noms;
    // Compares names with their spaces, unlike ChercherCle, and reads through the list without a
    // table.
    for (qsizetype i = 0; i < noms.size(); ++i) {
        if (noms.at(i).compare(nom, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString EnregistrementFusion::ValeurDe(const QString& nom) const
{
    const qsizetype indice = ChercherNom(nom);
    return indice < 0 ? QString() : m_valeurs.at(indice);
}
