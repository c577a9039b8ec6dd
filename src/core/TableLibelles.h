#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// Labels keyed by an integer code, kept in insertion order (filter combo boxes are filled from it).
class TableLibelles
{
public:
    // The code is mapped to the number of labels held before the call (an existing code is
    // remapped), and the label is appended.
    void Ajouter(qint32 code, const QString& libelle);

    int Nombre() const { return static_cast<int>(Libelles.size()); }
    // Empty for a code not in the table.
    QString DonnerLibelle(qint32 code) const;
    // 0-based position of the code's label; -1 for a code not in the table.
    int DonnerIndice(qint32 code) const { return Indices.value(code, -1); }
    // The code whose label stands at that position; none when no code maps there.
    std::optional<qint32> DonnerCode(int indice) const;
    // Labels in insertion order.
    const QStringList& DonnerLibelles() const { return Libelles; }

private:
    QMap<qint32, qint32> Indices;
    QStringList Libelles;
};
