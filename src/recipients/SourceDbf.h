#pragma once

#include "recipients/SourceImport.h"

// A dBase file (.dbf) as an import source (libshp's reader). A dBase source is a folder; its
// tables are the folder's .dbf files. Texts are read as Windows-1252 unless the file's code page
// (its .cpg companion or language driver) says UTF-8.
class SourceDbf : public SourceImport
{
public:
    // Throws ErreurSourceImport naming the file.
    SourceDbf(const QString& dossier, const QString& table);
    ~SourceDbf() override;

    const QList<ColonneSource>& Colonnes() const override { return m_colonnes; }
    void Rembobiner() override { m_ligne = 0; }
    bool Suivant(QStringList& valeurs) override;
    // Deleted records are not rows.
    int CompterLignes() override;

    // The .dbf files of a folder (names with their extension), sorted.
    static QStringList ListerTables(const QString& dossier);

private:
    void* m_dbf = nullptr; // DBFHandle
    int m_nbLignes = 0;
    int m_ligne = 0;
    bool m_utf8 = false;
    QList<ColonneSource> m_colonnes;
};
