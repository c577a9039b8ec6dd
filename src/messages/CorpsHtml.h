#pragma once

#include <QString>
#include <QStringList>

// Rules of the HTML body file as the message page loads and writes it: object addresses for the
// browser, local picture references made relative again, unquoted values quoted, the external
// editor's command line and the rotating backup copies. No state but the two copy counters.
class CorpsHtml
{
public:
    // "%" and two upper-case hexadecimal digits for every blank, "#", "%", "*", "+", "<", ">",
    // control character and byte of a non-ASCII character (its UTF-8 bytes: file names are UTF-8
    // here); every other character stays.
    static QString EncoderPourcent(const QString& texte);
    // "%" and two hexadecimal digits read back as one byte (1 to 255); an invalid or zero value is
    // dropped with its three characters. The bytes are read as UTF-8 when they form it, else as
    // Windows-1252.
    static QString DecoderPourcent(const QString& texte);
    // The browser's address of a local file: "file://" and the absolute path with "\" turned into
    // "/", percent-encoded ("/home/u/My Pics/x.png" gives "file:///home/u/My%20Pics/x.png").
    static QString AdresseObjet(const QString& chemin);

    // A picture reference written by the editor (as the source writes it, "&amp;" for "&") made
    // relative to the folder of the HTML file when the picture lies under it (percent-encoded, as
    // an attribute writes it); another local picture keeps its "file:///" form; other references
    // are returned unchanged.
    static QString RelativiserReference(const QString& reference, const QString& cheminHtml);
    // Every listed picture reference of the source rewritten as above.
    static QString RelativiserReferences(const QString& source, const QStringList& images,
                                         const QString& cheminHtml);

    // value=x inside a start tag becomes value="x"; double- or single-quoted values, and "value="
    // outside tags (text, comments), stay as they are. The attribute name is found in any case.
    static QString CoterValeurs(const QString& source);

    // The external editor's arguments: "-edit" first for the editors that need it (the path,
    // upper-cased, holds "NETSCAPE", "NETSCP6" or "NVU"), then the HTML file's absolute path.
    static QStringList ArgumentsEditeurExterne(const QString& editeur, const QString& cheminHtml);

    // The HTML font size of an item of the size list: 3 for "Default" (item 0), else the index.
    static int TailleHtmlPolice(int indiceItem);
};

// A rotating backup counter: 0 to 5, then 0 again, so that at most six copies of a kind exist.
class RotationSauvegarde
{
public:
    static constexpr int NombreCopies = 6;
    int Valeur() const { return m_valeur; }
    void Avancer() { m_valeur = (m_valeur + 1) % NombreCopies; }

    // Copies the file to its path + suffix + the counter's value, replacing an older copy. False
    // when the file is missing or could not be copied.
    bool Copier(const QString& chemin, const QString& suffixe) const;

private:
    int m_valeur = 0;
};
