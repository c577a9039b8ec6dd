#pragma once

#include "recipients/LecteurTexteDelimite.h"
#include "recipients/SourceImport.h"

#include <memory>

// A delimited text file as an import source. The delimiter is the detected one (a "Schema.ini"
// section never overrides it); from the file's section of its folder's "Schema.ini" the source
// takes ColNameHeader, CharacterSet (ANSI, OEM, UTF-8 or a code page number) and the ColN
// declarations ("Name Type Width n"). Without a declared charset: UTF-8 when the file has a
// byte-order mark or its start is valid UTF-8, else Windows-1252.
// Columns not declared are text of size 255; a header cell that is empty is named F1, F2...
class SourceTexteDelimite : public SourceImport
{
public:
    // Throws ErreurSourceImport: unreadable, empty or damaged header.
    SourceTexteDelimite(const QString& chemin, int codeSeparateur);

    const QList<ColonneSource>& Colonnes() const override { return m_colonnes; }
    void Rembobiner() override;
    bool Suivant(QStringList& valeurs) override;
    // One pass over the whole file: a damaged file throws here, before anything is written.
    int CompterLignes() override;
    int PageCode() const { return m_pageCode; }

private:
    void LireSchemaIni(bool& entete, QList<ColonneSource>& declarees);
    QString Decoder(QByteArrayView octets) const;

    LecteurTexteDelimite m_lecteur;
    QList<ColonneSource> m_colonnes;
    int m_pageCode = 65001;
    bool m_entete = true;
};
