#pragma once

#include "recipients/SourceImport.h"

#include <QXmlStreamReader>

#include <memory>

struct zip;
struct zip_file;

// A sheet of an .xlsx workbook as an import source: the first row names the columns. The sheet
// is read as a stream out of the archive (libzip) through QXmlStreamReader; only the shared
// strings are held in memory.
class SourceXlsx : public SourceImport
{
public:
    // Throws ErreurSourceImport naming the file when it is not a readable workbook or has no such
    // sheet.
    SourceXlsx(const QString& chemin, const QString& feuille);
    ~SourceXlsx() override;

    const QList<ColonneSource>& Colonnes() const override { return m_colonnes; }
    void Rembobiner() override;
    bool Suivant(QStringList& valeurs) override;

    // The sheet names of a workbook, in their order. Throws ErreurSourceImport.
    static QStringList ListerFeuilles(const QString& chemin);

private:
    bool LireLigne(QStringList& cellules);
    bool Alimenter();
    QString LireCellule(const QString& type);
    [[noreturn]] void Echouer(const QString& raison) const;

    QString m_chemin;
    zip* m_archive = nullptr;
    zip_file* m_flux = nullptr;
    QString m_entree;
    QXmlStreamReader m_xml;
    QStringList m_chainesPartagees;
    QList<ColonneSource> m_colonnes;
    QStringList m_cellules;
};
