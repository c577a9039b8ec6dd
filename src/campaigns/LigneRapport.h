#pragma once

#include <QStringDecoder>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <vector>

// The row a report query hands on, by column name, made anew for each row in the same map: as long
// as the reader keeps no copy of the map or of a text, a row costs no allocation but for its blobs
// and its texts longer than the last ones of their columns. A name given twice keeps the value of
// its last column.
class LigneRapport
{
public:
    explicit LigneRapport(const QStringList& noms);

    // Before a row's values are set.
    void Commencer();

    void DefinirNul(int colonne) { *m_cases[colonne] = QVariant(); }
    void DefinirEntier(int colonne, qlonglong valeur) { *m_cases[colonne] = valeur; }
    void DefinirReel(int colonne, double valeur) { *m_cases[colonne] = valeur; }
    void Definir(int colonne, const QVariant& valeur) { *m_cases[colonne] = valeur; }
    void DefinirTexte(int colonne, const char* utf8, qsizetype octets);
    void DefinirBlob(int colonne, const char* octets, qsizetype nombre);

    const QVariantMap& Valeurs() const { return m_valeurs; }
    int Colonnes() const { return int(m_cases.size()); }

private:
    void Situer();

    QStringList m_noms;
    QVariantMap m_valeurs;
    std::vector<QVariant*> m_cases; // in m_valeurs, by column
    // As QString::fromUtf8: a byte-order mark stays, invalid bytes become U+FFFD.
    QStringDecoder m_utf8{QStringDecoder::Utf8,
                          QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
};
