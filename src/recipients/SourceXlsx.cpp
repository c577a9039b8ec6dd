/*
 * Reads one sheet of an .xlsx workbook, a zip archive of XML parts, and returns its rows as text.
 * The constructor resolves the sheet's name to an archive entry, loads the shared strings, then
 * takes the column names from the first row. After that Suivant gets a row from LireLigne, which
 * calls LireCellule for each cell; both ask Alimenter for another block when the parser runs out
 * of bytes. m_flux and m_xml must stay in step, which is why Rembobiner restarts them together.
 */
#include "recipients/SourceXlsx.h"

#include "core/BibliothequeZip.h"

#include <QDir>
#include <QHash>

namespace {

// The whole of a small entry (workbook, relations, shared strings); empty when missing.
QByteArray LireEntree(zip* archive, const QString& nom, bool* present = nullptr)
{
    const BibliothequeZip& api = BibliothequeZip::Fonctions();
    zip_file* f = api.zip_fopen(archive, nom.toUtf8().constData(), 0);
    // Tells a missing entry from an empty one, as both give an empty array.
    if (present)
        *present = f != nullptr;
    if (!f)
        return {};
    QByteArray octets;
    char bloc[65536];
    zip_int64_t lu;
    while ((lu = api.zip_fread(f, bloc, sizeof bloc)) > 0)
        octets.append(bloc, static_cast<qsizetype>(lu));
    api.zip_fclose(f);
    return octets;
}

// The caller owns the archive and closes it with zip_close. Charger runs here, before the other
// functions of the file rely on Fonctions.
zip* OuvrirArchive(const QString& chemin)
{
    QString absente;
    const BibliothequeZip* api = BibliothequeZip::Charger(&absente);
    if (!api)
        throw ErreurSourceImport(QStringLiteral("The workbook \"%1\" cannot be read: %2")
                                     .arg(QDir::toNativeSeparators(chemin), absente));
    int code = 0;
    zip* archive = api->zip_open(QFile::encodeName(chemin).constData(), ZIP_RDONLY, &code);
    if (!archive)
        throw ErreurSourceImport(QStringLiteral("The file \"%1\" is not a readable Excel workbook (.xlsx).")
                                     .arg(QDir::toNativeSeparators(chemin)));
    return archive;
}

// A sheet's displayed name and the path of its part inside the archive.
struct Feuille
{
    QString nom;
    QString entree;
};

// The workbook part gives each sheet a name and a relation id, and the relations part maps that id
// to a path. The map is therefore built first, then looked up sheet by sheet, which keeps the
// workbook's order.
QList<Feuille> LireFeuilles(zip* archive, const QString& chemin)
{
    bool present = false;
    const QByteArray classeur = LireEntree(archive, QStringLiteral("xl/workbook.xml"), &present);
    if (!present)
        throw ErreurSourceImport(QStringLiteral("The file \"%1\" is not a readable Excel workbook (.xlsx).")
                                     .arg(QDir::toNativeSeparators(chemin)));
    QHash<QString, QString> cibles;
    QXmlStreamReader rels(LireEntree(archive, QStringLiteral("xl/_rels/workbook.xml.rels")));
    while (!rels.atEnd()) {
        rels.readNext();
        if (rels.isStartElement() && rels.name() == QLatin1String("Relationship"))
            cibles.insert(rels.attributes().value(QLatin1String("Id")).toString(),
                          rels.attributes().value(QLatin1String("Target")).toString());
    }
    QList<Feuille> feuilles;
    QXmlStreamReader xml(classeur);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("sheet")) {
            QString id;
            for (const QXmlStreamAttribute& a : xml.attributes()) {
                // name() is the local name without its prefix, so r:id matches whatever prefix the
                // file declares, while sheetId does not.
                if (a.name() == QLatin1String("id"))
                    id = a.value().toString();
            }
            QString cible = cibles.value(id);
            // A target with a leading slash counts from the archive's root, another one from xl/:
            // "/xl/worksheets/sheet1.xml" and "worksheets/sheet1.xml" both give
            // "xl/worksheets/sheet1.xml".
            if (cible.startsWith(QLatin1Char('/')))
                cible = cible.mid(1);
            else
                cible.prepend(QLatin1String("xl/"));
            feuilles.append({xml.attributes().value(QLatin1String("name")).toString(), cible});
        }
    }
    return feuilles;
}

// "BC12" -> 54 (0-based column).
int IndiceColonneReference(QStringView reference)
{
    // The letters are base-26 digits running from 1 to 26: B gives 2, C makes it 2 * 26 + 3 = 55,
    // and the final subtraction gives 54. A reference that does not start with a capital letter
    // gives -1, which LireLigne discards.
    int n = 0;
    for (const QChar c : reference) {
        if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
            break;
        n = n * 26 + (c.unicode() - 'A' + 1);
    }
    return n - 1;
}

} // namespace

SourceXlsx::SourceXlsx(const QString& chemin, const QString& feuille) : m_chemin(chemin)
{
    m_archive = OuvrirArchive(chemin);
    const BibliothequeZip& api = BibliothequeZip::Fonctions();
    for (const Feuille& f : LireFeuilles(m_archive, chemin)) {
        if (f.nom == feuille)
            m_entree = f.entree;
    }
    if (m_entree.isEmpty()) {
        // The destructor does not run for a constructor that throws.
        api.zip_close(m_archive);
        m_archive = nullptr;
        throw ErreurSourceImport(QStringLiteral("The workbook \"%1\" has no sheet \"%2\".")
                                     .arg(QDir::toNativeSeparators(chemin), feuille));
    }
    // The shared strings part is optional: when it is missing the list just stays empty. Cells
    // refer to these strings by position, so an empty si must still be appended to keep the later
    // indices right.
    QXmlStreamReader chaines(LireEntree(m_archive, QStringLiteral("xl/sharedStrings.xml")));
    QString courante;
    bool dansSi = false;
    while (!chaines.atEnd()) {
        chaines.readNext();
        if (chaines.isStartElement() && chaines.name() == QLatin1String("si")) {
            dansSi = true;
            courante.clear();
        } else if (chaines.isStartElement() && chaines.name() == QLatin1String("t") && dansSi) {
            // Rich text is split into several t elements within one si, and they are joined: "Jo"
            // and "hn" give "John".
            courante += chaines.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (chaines.isStartElement() && chaines.name() == QLatin1String("rPh")) {
            chaines.skipCurrentElement(); // phonetic hints are not part of the text
        } else if (chaines.isEndElement() && chaines.name() == QLatin1String("si")) {
            dansSi = false;
            m_chainesPartagees.append(courante);
        }
    }
    // m_colonnes is still empty here, so Rembobiner skips no row and the next LireLigne returns
    // the header itself.
    Rembobiner();
    QStringList entete;
    if (LireLigne(entete)) {
        for (int i = 0; i < entete.size(); ++i) {
            ColonneSource colonne;
            colonne.nom =
                entete.at(i).trimmed().isEmpty() ? QStringLiteral("F%1").arg(i + 1) : entete.at(i).trimmed();
            colonne.taille = 255;
            m_colonnes.append(colonne);
        }
    }
}

SourceXlsx::~SourceXlsx()
{
    const BibliothequeZip& api = BibliothequeZip::Fonctions();
    // The entry is closed before the archive it was opened from.
    if (m_flux)
        api.zip_fclose(m_flux);
    if (m_archive)
        api.zip_close(m_archive);
}

void SourceXlsx::Echouer(const QString& raison) const
{
    throw ErreurSourceImport(QStringLiteral("The workbook \"%1\" is damaged: %2.")
                                 .arg(QDir::toNativeSeparators(m_chemin), raison));
}

QStringList SourceXlsx::ListerFeuilles(const QString& chemin)
{
    zip* archive = OuvrirArchive(chemin);
    const BibliothequeZip& api = BibliothequeZip::Fonctions();
    QStringList noms;
    try {
        for (const Feuille& f : LireFeuilles(archive, chemin))
            noms << f.nom;
    } catch (...) {
        // LireFeuilles throws when the workbook part is missing; the archive must be closed before
        // the error goes on.
        api.zip_close(archive);
        throw;
    }
    api.zip_close(archive);
    return noms;
}

void SourceXlsx::Rembobiner()
{
    const BibliothequeZip& api = BibliothequeZip::Fonctions();
    if (m_flux)
        api.zip_fclose(m_flux);
    // Assigned even on failure: a null m_flux keeps the destructor from closing the old stream a
    // second time.
    m_flux = api.zip_fopen(m_archive, m_entree.toUtf8().constData(), 0);
    if (!m_flux)
        Echouer(QStringLiteral("the sheet's part is missing"));
    // Drops the parser's buffered bytes and its error state; otherwise the fresh bytes would be
    // read as the continuation of the previous pass.
    m_xml.clear();
    // The header row is skipped once the columns are known.
    if (!m_colonnes.isEmpty()) {
        QStringList entete;
        LireLigne(entete);
    }
}

// Gives the parser up to 65536 more bytes of the sheet; false means that the entry is used up.
// QXmlStreamReader can resume after PrematureEndOfDocumentError once data is added, so the callers
// simply call readNext again after true.
bool SourceXlsx::Alimenter()
{
    const BibliothequeZip& api = BibliothequeZip::Fonctions();
    char bloc[65536];
    const zip_int64_t lu = api.zip_fread(m_flux, bloc, sizeof bloc);
    if (lu < 0)
        Echouer(QStringLiteral("the sheet cannot be unpacked"));
    if (lu == 0)
        return false;
    m_xml.addData(QByteArray(bloc, static_cast<qsizetype>(lu)));
    return true;
}

// Starts with the parser on a c start tag and returns once its end tag is read. The type is the
// cell's t attribute: "s" makes the value an index into the shared strings, "b" a boolean, and for
// other types the text is returned as it stands. A cell with neither a v nor a t element gives a
// null string.
QString SourceXlsx::LireCellule(const QString& type)
{
    QString valeur;
    bool nul = true;
    while (true) {
        const QXmlStreamReader::TokenType jeton = m_xml.readNext();
        if (jeton == QXmlStreamReader::Invalid) {
            if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && Alimenter())
                continue;
            Echouer(m_xml.errorString());
        }
        // v holds a stored value and t the text of an inline string. The text of a formula (f)
        // matches neither and is passed over.
        if (jeton == QXmlStreamReader::StartElement &&
            (m_xml.name() == QLatin1String("v") || m_xml.name() == QLatin1String("t"))) {
            QString texte;
            // Text may arrive in several pieces when a block ends inside it.
            while (true) {
                const QXmlStreamReader::TokenType t = m_xml.readNext();
                if (t == QXmlStreamReader::Characters)
                    texte += m_xml.text();
                else if (t == QXmlStreamReader::Invalid &&
                         m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && Alimenter())
                    continue;
                else if (t == QXmlStreamReader::Invalid)
                    Echouer(m_xml.errorString());
                else
                    break;
            }
            valeur += texte;
            nul = false;
        } else if (jeton == QXmlStreamReader::EndElement && m_xml.name() == QLatin1String("c")) {
            break;
        }
    }
    if (nul)
        return {};
    if (type == QLatin1String("s")) {
        const int i = valeur.toInt();
        // An index outside the list gives an empty value, not an error.
        return i >= 0 && i < m_chainesPartagees.size() ? m_chainesPartagees.at(i) : QString();
    }
    if (type == QLatin1String("b"))
        return valeur == QLatin1String("1") ? QStringLiteral("True") : QStringLiteral("False");
    return valeur;
}

// Reads up to the next row end tag; false at the end of the sheet. Cells are placed by their
// reference and not by their order, because a sheet may leave out empty ones: A1 followed by D1
// gives four entries, with null strings for B and C.
bool SourceXlsx::LireLigne(QStringList& cellules)
{
    cellules.clear();
    bool dansLigne = false;
    while (true) {
        const QXmlStreamReader::TokenType jeton = m_xml.readNext();
        if (jeton == QXmlStreamReader::Invalid) {
            if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && Alimenter())
                continue;
            // Alimenter has just found no more bytes. Outside a row that counts as the end of the
            // sheet; inside one the row is cut short and the sheet is reported as damaged.
            if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && !dansLigne)
                return false;
            Echouer(m_xml.errorString());
        }
        if (jeton == QXmlStreamReader::EndDocument)
            return false;
        if (jeton == QXmlStreamReader::StartElement && m_xml.name() == QLatin1String("row")) {
            dansLigne = true;
        } else if (jeton == QXmlStreamReader::StartElement && m_xml.name() == QLatin1String("c") &&
                   dansLigne) {
            const QXmlStreamAttributes a = m_xml.attributes();
            const QString reference = a.value(QLatin1String("r")).toString();
            const QString type = a.value(QLatin1String("t")).toString();
            // A cell without a reference takes the place after the last one filled.
            const int colonne =
                reference.isEmpty() ? static_cast<int>(cellules.size()) : IndiceColonneReference(reference);
            // Read before the column is checked, so that the parser is past the cell even when its
            // value is dropped. The bound below keeps a bad reference from growing the row without
            // limit.
            const QString valeur = LireCellule(type);
            if (colonne >= 0 && colonne < 16384) {
                while (cellules.size() <= colonne)
                    cellules.append(QString());
                cellules[colonne] = valeur;
            }
        } else if (jeton == QXmlStreamReader::EndElement && m_xml.name() == QLatin1String("row")) {
            return true;
        }
    }
}

bool SourceXlsx::Suivant(QStringList& valeurs)
{
    if (!LireLigne(m_cellules))
        return false;
    // Each row is cut or padded to the header's width: with 3 columns, a row of 5 cells loses its
    // last two and a row of 1 cell gets two null strings.
    const int n = static_cast<int>(m_colonnes.size());
    valeurs.resize(n);
    for (int i = 0; i < n; ++i)
        valeurs[i] = i < m_cellules.size() ? m_cellules.at(i) : QString();
    return true;
}
