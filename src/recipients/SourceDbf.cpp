/*
 * Reads a dBase table record by record through the libshp functions, which are loaded at run time.
 * The constructor opens the file, chooses the text encoding and describes the columns; after that,
 * Suivant walks the records with m_ligne as its only moving state. Deleted records remain
 * physically in the file, so both reading and counting have to pass over them.
 */
#include "recipients/SourceDbf.h"

#include "core/Windows1252.h"
#include "recipients/BibliothequeShp.h"

#include <QDir>
#include <QFile>

namespace {
// The handle is kept as a plain pointer in the class, so that the header needs no libshp type;
// this gives it back its type for each call.
DBFHandle Dbf(void* p)
{
    return static_cast<DBFHandle>(p);
}
} // namespace

SourceDbf::SourceDbf(const QString& dossier, const QString& table)
{
    const QString chemin = QDir(dossier).filePath(table);
    QString absente;
    const BibliothequeShp* charge = BibliothequeShp::Charger(&absente);
    // A missing library is reported as an unreadable source, with the text that Charger supplied,
    // before any of its functions is called.
    if (!charge)
        throw ErreurSourceImport(QStringLiteral("The file \"%1\" cannot be read: %2")
                                     .arg(QDir::toNativeSeparators(chemin), absente));
    const BibliothequeShp& api = *charge;
    m_dbf = api.DBFOpen(QFile::encodeName(chemin).constData(), "rb");
    if (!m_dbf)
        throw ErreurSourceImport(QStringLiteral("The file \"%1\" is not a readable dBase file.")
                                     .arg(QDir::toNativeSeparators(chemin)));
    // This is the physical number of records, deleted ones included: it is the upper bound for
    // m_ligne, not the number of rows.
    m_nbLignes = api.DBFGetRecordCount(Dbf(m_dbf));
    const char* page = api.DBFGetCodePage(Dbf(m_dbf));
    m_utf8 = page && QByteArray(page).toUpper().contains("UTF-8");
    const int n = api.DBFGetFieldCount(Dbf(m_dbf));
    for (int i = 0; i < n; ++i) {
        // The extra zeroed byte guarantees an ending null after the longest name.
        char nom[XBASE_FLDNAME_LEN_READ + 1] = {};
        int largeur = 0;
        int decimales = 0;
        const DBFFieldType type = api.DBFGetFieldInfo(Dbf(m_dbf), i, nom, &largeur, &decimales);
        ColonneSource colonne;
        colonne.nom = DecoderWindows1252(nom).trimmed();
        switch (type) {
        case FTInteger:
            colonne.type = TypeColonneSource::Entier;
            break;
        case FTDouble:
            colonne.type = TypeColonneSource::Reel;
            break;
        case FTLogical:
            colonne.type = TypeColonneSource::Booleen;
            break;
        case FTDate:
            colonne.type = TypeColonneSource::Date;
            break;
        default:
            // libshp reports a memo field as a string, so the native type letter is what tells
            // them apart. A text field of width 40 gets size 40, whereas a memo gets 0, since its
            // width is not the length of its text.
            colonne.type = api.DBFGetNativeFieldType(Dbf(m_dbf), i) == 'M' ? TypeColonneSource::Memo
                                                                           : TypeColonneSource::Texte;
            colonne.taille = colonne.type == TypeColonneSource::Texte ? largeur : 0;
            break;
        }
        m_colonnes.append(colonne);
    }
}

SourceDbf::~SourceDbf()
{
    const BibliothequeShp& api = BibliothequeShp::Fonctions();
    if (m_dbf)
        api.DBFClose(Dbf(m_dbf));
}

QStringList SourceDbf::ListerTables(const QString& dossier)
{
    QDir d(dossier);
    QStringList tables;
    for (const QString& nom : d.entryList(QDir::Files, QDir::Name)) {
        if (nom.endsWith(QLatin1String(".dbf"), Qt::CaseInsensitive))
            tables << nom;
    }
    return tables;
}

int SourceDbf::CompterLignes()
{
    // Only the deletion marks are read, and m_ligne is untouched, so counting in the middle of a
    // reading does not disturb it. Ten records with two deleted give 8.
    const BibliothequeShp& api = BibliothequeShp::Fonctions();
    int n = 0;
    for (int i = 0; i < m_nbLignes; ++i)
        n += api.DBFIsRecordDeleted(Dbf(m_dbf), i) ? 0 : 1;
    return n;
}

bool SourceDbf::Suivant(QStringList& valeurs)
{
    const BibliothequeShp& api = BibliothequeShp::Fonctions();
    while (m_ligne < m_nbLignes && api.DBFIsRecordDeleted(Dbf(m_dbf), m_ligne))
        ++m_ligne;
    if (m_ligne >= m_nbLignes)
        return false;
    const int n = static_cast<int>(m_colonnes.size());
    valeurs.resize(n);
    for (int i = 0; i < n; ++i) {
        // Null is tested first, so that a null field yields a null QString and is not read as
        // text.
        if (api.DBFIsAttributeNULL(Dbf(m_dbf), m_ligne, i)) {
            valeurs[i] = QString();
            continue;
        }
        // The pointer belongs to libshp and is overwritten by later reads, hence the conversion to
        // a QString at once.
        const char* texte = api.DBFReadStringAttribute(Dbf(m_dbf), m_ligne, i);
        valeurs[i] = m_utf8 ? QString::fromUtf8(texte) : DecoderWindows1252(texte);
    }
    ++m_ligne;
    return true;
}
