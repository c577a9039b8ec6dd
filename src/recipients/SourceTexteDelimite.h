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

    // The next row as the file's bytes, for a reader that decodes only the values it shows: its
    // fields stay readable through ChampLu until the next call (those past NombreChampsLus are
    // empty). Throws as Suivant.
    bool SuivantOctets() { return m_lecteur.LireEnregistrement(); }
    qsizetype NombreChampsLus() const { return m_lecteur.NombreChamps(); }
    QByteArrayView ChampLu(qsizetype i) const { return m_lecteur.Champ(i); }
    // A field's value from its bytes in the charset of this page code, as Suivant gives it.
    static QString Decoder(QByteArrayView octets, int pageCode);

private:
    void LireSchemaIni(bool& entete, QList<ColonneSource>& declarees);
    QString Decoder(QByteArrayView octets) const { return Decoder(octets, m_pageCode); }

    LecteurTexteDelimite m_lecteur;
    QList<ColonneSource> m_colonnes;
    int m_pageCode = 65001;
    bool m_entete = true;
};
