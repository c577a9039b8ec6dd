#pragma once

#include "recipients/SourceImport.h"

// A sheet of an Excel 97-2003 workbook (.xls) as an import source (libfreexl); the first row names
// the columns.
class SourceXls : public SourceImport
{
public:
    // Throws ErreurSourceImport naming the file.
    SourceXls(const QString& chemin, const QString& feuille);
    ~SourceXls() override;

    const QList<ColonneSource>& Colonnes() const override { return m_colonnes; }
    void Rembobiner() override { m_ligne = 1; }
    bool Suivant(QStringList& valeurs) override;
    int CompterLignes() override { return m_nbLignes > 0 ? static_cast<int>(m_nbLignes) - 1 : 0; }

    static QStringList ListerFeuilles(const QString& chemin);

private:
    QString Cellule(unsigned int ligne, unsigned short colonne) const;

    QString m_chemin;
    const void* m_classeur = nullptr;
    unsigned int m_nbLignes = 0;
    unsigned short m_nbColonnes = 0;
    unsigned int m_ligne = 1;
    QList<ColonneSource> m_colonnes;
};
