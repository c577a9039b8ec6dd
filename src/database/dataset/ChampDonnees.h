#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class DataSet;

// A date-time as the drivers return it: QDateTime, or text where the kind has no date type.
QDateTime LireDateHeure(const QVariant& valeur);

// One field of a DataSet: a column of its query (Donnee), a value computed for each row by the
// dataset's OnCalcFields (Calcule), or a value looked up in another dataset (Lookup). Reads give
// the value of the dataset's active row: the row being edited or inserted, else the current row
// (or, inside OnCalcFields and the text handlers called by a grid, the row being shown).
// Writes need the dataset in edit or insert state (calculated fields: only inside OnCalcFields)
// and throw ErreurBaseDeDonnees otherwise or when a text does not convert to the field's type.
class ChampDonnees
{
public:
    enum class Genre
    {
        Donnee,
        Calcule,
        Lookup
    };

    // Display text (affichage true: grids, labels) or entry text (false: edits) of the field.
    using GestionnaireTexteLu = std::function<QString(const ChampDonnees& champ, bool affichage)>;
    // Stores an entry text typed by the user (in place of SetAsString).
    using GestionnaireTexteEcrit = std::function<void(ChampDonnees& champ, const QString& texte)>;

    ChampDonnees(DataSet& dataset, const QString& nom, Genre genre, QMetaType::Type type);
    ChampDonnees(const ChampDonnees&) = delete;
    ChampDonnees& operator=(const ChampDonnees&) = delete;

    DataSet& Dataset() const { return m_dataset; }
    const QString& Name() const { return m_nom; }
    Genre Kind() const { return m_genre; }
    QMetaType::Type Type() const { return m_type; }
    // Position of the field in the dataset's field list.
    int Index() const { return m_indice; }

    QVariant Value() const;
    void SetValue(const QVariant& valeur);
    // The value of the stored row before the pending edit (null for a row being inserted).
    QVariant OldValue() const;
    bool IsNull() const;
    void Clear() { SetValue(QVariant()); }

    // Conversions as the platform's fields do them: null gives "", 0, false; numbers in text are
    // read and written without the locale; any non-zero number reads as true.
    QString AsString() const;
    void SetAsString(const QString& texte);
    qint64 AsInteger() const;
    void SetAsInteger(qint64 valeur) { SetValue(valeur); }
    bool AsBoolean() const;
    // A boolean column takes the boolean; any other takes the database's true value or 0.
    void SetAsBoolean(bool valeur);
    double AsFloat() const;
    void SetAsFloat(double valeur) { SetValue(valeur); }
    QDateTime AsDateTime() const;
    void SetAsDateTime(const QDateTime& valeur) { SetValue(valeur); }

    // Texts through OnGetText/OnSetText when set, else AsString / SetAsString.
    QString DisplayText() const;
    QString Text() const;
    void SetText(const QString& texte);

    GestionnaireTexteLu OnGetText;
    GestionnaireTexteEcrit OnSetText;

    // A post is refused while a required field is null (after BeforePost has run).
    bool Required = false;
    // Grids and bound edits do not change the field; code still may (lookup fields never).
    bool ReadOnly = false;
    bool Visible = true;
    // Column title for grids; the name when empty.
    QString DisplayLabel;
    // Maximum length of a text (0: none), for edits.
    int Size = 0;

    QString Label() const { return DisplayLabel.isEmpty() ? m_nom : DisplayLabel; }
    bool IsNumeric() const;

    // Lookup definition: the value is the field `champResultat` of the row of `source` whose
    // `clesSource` equal this dataset's `cles` (first match, the source's cursor does not move).
    struct DefinitionLookup
    {
        QStringList cles;
        DataSet* source = nullptr;
        QStringList clesSource;
        QString champResultat;
    };
    const DefinitionLookup& Lookup() const { return m_lookup; }

private:
    friend class DataSet;

    QVariant Convertir(const QVariant& valeur) const;

    DataSet& m_dataset;
    QString m_nom;
    Genre m_genre;
    QMetaType::Type m_type;
    int m_indice = -1;
    bool m_lie = false; // bound to a column of the open query
    DefinitionLookup m_lookup;
};
