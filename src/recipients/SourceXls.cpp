/*
 * Reads one sheet of an .xls workbook through libfreexl and hands its rows out as text. The
 * position of the sheet's name in the list of names is what selects it; row 0 then gives the
 * column names. Suivant advances m_ligne and has Cellule turn each typed cell into a string. A
 * constructed object owns its workbook handle until its destructor, while ListerFeuilles opens and
 * closes one of its own.
 */
#include "recipients/SourceXls.h"

#include "recipients/BibliothequeFreexl.h"

#include <QDir>
#include <QFile>

namespace {

// The caller owns the returned handle and must close it with freexl_close. Charger runs here,
// ahead of the calls to Fonctions on the workbook, so a library that cannot be loaded ends as an
// error naming the file.
const void* OuvrirClasseur(const QString& chemin)
{
    QString absente;
    const BibliothequeFreexl* charge = BibliothequeFreexl::Charger(&absente);
    if (!charge)
        throw ErreurSourceImport(QStringLiteral("The workbook \"%1\" cannot be read: %2")
                                     .arg(QDir::toNativeSeparators(chemin), absente));
    const BibliothequeFreexl& api = *charge;
    const void* classeur = nullptr;
    if (api.freexl_open(QFile::encodeName(chemin).constData(), &classeur) != FREEXL_OK) {
        // A failed open may still have set the handle.
        if (classeur)
            api.freexl_close(classeur);
        throw ErreurSourceImport(
            QStringLiteral("The file \"%1\" is not a readable Excel 97-2003 workbook (.xls).")
                .arg(QDir::toNativeSeparators(chemin)));
    }
    return classeur;
}

QStringList NomsFeuilles(const void* classeur)
{
    const BibliothequeFreexl& api = BibliothequeFreexl::Fonctions();
    unsigned int nombre = 0;
    QStringList noms;
    if (api.freexl_get_info(classeur, FREEXL_BIFF_SHEET_COUNT, &nombre) != FREEXL_OK)
        return noms;
    for (unsigned int i = 0; i < nombre; ++i) {
        const char* nom = nullptr;
        if (api.freexl_get_worksheet_name(classeur, static_cast<unsigned short>(i), &nom) == FREEXL_OK && nom)
            noms << QString::fromUtf8(nom);
    }
    return noms;
}

} // namespace

SourceXls::SourceXls(const QString& chemin, const QString& feuille) : m_chemin(chemin)
{
    m_classeur = OuvrirClasseur(chemin);
    const BibliothequeFreexl& api = BibliothequeFreexl::Fonctions();
    const qsizetype indice = NomsFeuilles(m_classeur).indexOf(feuille);
    // The order counts: the dimensions and the cell reads apply to the active worksheet. An
    // unknown name gives -1, and the short-circuit keeps it from being cast to a sheet number.
    if (indice < 0 ||
        api.freexl_select_active_worksheet(m_classeur, static_cast<unsigned short>(indice)) != FREEXL_OK ||
        api.freexl_worksheet_dimensions(m_classeur, &m_nbLignes, &m_nbColonnes) != FREEXL_OK) {
        // The destructor does not run when a constructor throws, so the handle is closed here.
        api.freexl_close(m_classeur);
        m_classeur = nullptr;
        throw ErreurSourceImport(QStringLiteral("The workbook \"%1\" has no sheet \"%2\".")
                                     .arg(QDir::toNativeSeparators(chemin), feuille));
    }
    // Without rows there is no row 0 to read, and the column list stays empty. A blank header in
    // the third column (c = 2) becomes F3.
    for (unsigned short c = 0; c < m_nbColonnes && m_nbLignes > 0; ++c) {
        ColonneSource colonne;
        colonne.nom = Cellule(0, c).trimmed();
        if (colonne.nom.isEmpty())
            colonne.nom = QStringLiteral("F%1").arg(c + 1);
        colonne.taille = 255;
        m_colonnes.append(colonne);
    }
}

SourceXls::~SourceXls()
{
    const BibliothequeFreexl& api = BibliothequeFreexl::Fonctions();
    if (m_classeur)
        api.freexl_close(m_classeur);
}

QStringList SourceXls::ListerFeuilles(const QString& chemin)
{
    const void* classeur = OuvrirClasseur(chemin);
    const BibliothequeFreexl& api = BibliothequeFreexl::Fonctions();
    const QStringList noms = NomsFeuilles(classeur);
    api.freexl_close(classeur);
    return noms;
}

QString SourceXls::Cellule(unsigned int ligne, unsigned short colonne) const
{
    const BibliothequeFreexl& api = BibliothequeFreexl::Fonctions();
    FreeXL_CellValue valeur;
    if (api.freexl_get_cell_value(m_classeur, ligne, colonne, &valeur) != FREEXL_OK)
        throw ErreurSourceImport(QStringLiteral("The workbook \"%1\" is damaged (row %2).")
                                     .arg(QDir::toNativeSeparators(m_chemin))
                                     .arg(ligne + 1));
    switch (valeur.type) {
    case FREEXL_CELL_INT:
        return QString::number(valeur.value.int_value);
    case FREEXL_CELL_DOUBLE:
        // Fifteen significant digits drop binary rounding noise: 0.1 + 0.2 comes out as 0.3, not
        // 0.30000000000000004.
        return QString::number(valeur.value.double_value, 'g', 15);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        return QString::fromUtf8(valeur.value.text_value);
    default:
        return {};
    }
}

bool SourceXls::Suivant(QStringList& valeurs)
{
    // Rows count from 0 and the header is row 0, so a sheet of 3 rows gives rows 1 and 2, then
    // false.
    if (m_ligne >= m_nbLignes)
        return false;
    const int n = static_cast<int>(m_colonnes.size());
    valeurs.resize(n);
    for (int c = 0; c < n; ++c)
        valeurs[c] = Cellule(m_ligne, static_cast<unsigned short>(c));
    ++m_ligne;
    return true;
}
