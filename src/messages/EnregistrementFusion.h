#pragma once

#include <QHash>
#include <QList>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>

#include <initializer_list>
#include <utility>

class DataObject;
class QSqlRecord;
class SourceLigne;

// One recipient row as the merge sees it: field names and values as text, in field order.
// Detached from any dataset so that the previews, the checks and the sending client share it.
class EnregistrementFusion
{
public:
    EnregistrementFusion() = default;
    EnregistrementFusion(std::initializer_list<std::pair<QString, QString>> champs);
    // One field per column of the row; NULL gives an empty value, numbers are written without the locale.
    explicit EnregistrementFusion(const QSqlRecord& ligne);
    // The source's current row; past the last row every value is empty.
    explicit EnregistrementFusion(const SourceLigne& ligne);
    // A detached row, such as a test recipient.
    explicit EnregistrementFusion(const DataObject& ligne);
    // Another row of the same query: the field names and their keys are shared with `memesChamps`
    // when they match (a page of recipients builds its keys once).
    EnregistrementFusion(const EnregistrementFusion& memesChamps, const QSqlRecord& ligne);

    void Ajouter(const QString& nom, const QString& valeur);
    qsizetype CompterChamps() const { return m_champs->noms.size(); }
    const QString& Nom(qsizetype indice) const { return m_champs->noms.at(indice); }
    const QString& Valeur(qsizetype indice) const { return m_valeurs.at(indice); }
    // The field's key (CleDuNom) case-folded.
    const QString& CleRepliee(qsizetype indice) const { return m_champs->clesRepliees.at(indice); }

    // The first field whose key (its name without blanks) equals the given name without regard to
    // case; -1 when none.
    qsizetype ChercherCle(const QString& nomNormalise) const;
    // The first field whose name equals the given one without regard to case; -1 when none.
    qsizetype ChercherNom(const QString& nom) const;
    // Value of the field of that name (without regard to case); empty when there is none.
    QString ValeurDe(const QString& nom) const;
    // Whether some key holds a "[", which a tag name holding another "[" could then match.
    bool CleAvecCrochet() const { return m_champs->cleAvecCrochet; }

    // The key of a field name: every blank removed.
    static QString CleDuNom(const QString& nom);

private:
    struct Champs : QSharedData
    {
        QList<QString> noms;
        QList<QString> clesRepliees;
        QHash<QString, qsizetype> indiceParCle; // case-folded key -> first field
        // Key as written -> the same first field: a tag written like its column is found without
        // folding its name.
        QHash<QString, qsizetype> indiceParCleTelleQuelle;
        bool cleAvecCrochet = false;
    };

    bool MemesNoms(const QSqlRecord& ligne) const;

    QSharedDataPointer<Champs> m_champs{new Champs};
    QList<QString> m_valeurs;
};
