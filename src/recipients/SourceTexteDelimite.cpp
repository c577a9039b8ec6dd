/*
 * Presents a delimited text file as rows of decoded columns, with the settings of a Schema.ini in
 * the same folder when it has a section for the file. The constructor settles the header, the
 * encoding and the columns in that order, because decoding header names needs the encoding.
 * m_lecteur holds the reading position, so counting and rewinding move the same cursor as Suivant.
 * Records are split as bytes and decoded field by field afterwards.
 */
#include "recipients/SourceTexteDelimite.h"

#include "core/ConversionCharset.h"
#include "core/FichierIni.h"
#include "core/Windows1252.h"
#include "recipients/Fichiercsv.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

constexpr int PageUtf8 = 65001;
constexpr int PageAnsi = 1252;
constexpr int PageOem = 850;

bool EstUtf8Valide(QByteArray octets)
{
    // A multi-byte character cut by the sample's end does not count against it.
    int coupe = 0;
    // Steps back over at most three continuation bytes to find the lead byte of the last
    // character. A sample ending in E2 82, the start of a three-byte character, gives coupe = 1
    // and loses both bytes. A complete last character is dropped as well, while a sample ending in
    // ASCII is left whole.
    while (coupe < 3 && coupe < octets.size() &&
           (static_cast<unsigned char>(octets.at(octets.size() - 1 - coupe)) & 0xC0) == 0x80)
        ++coupe;
    if (coupe < octets.size() &&
        (static_cast<unsigned char>(octets.at(octets.size() - 1 - coupe)) & 0xC0) == 0xC0)
        octets.chop(coupe + 1);
    return octets.isValidUtf8();
}

// The comparison is on the lowercased word, and an unknown type falls back to text. Both date
// words give DateHeure.
TypeColonneSource TypeDeclare(const QString& type)
{
    const QString t = type.toLower();
    if (t == QLatin1String("integer") || t == QLatin1String("short") || t == QLatin1String("long") ||
        t == QLatin1String("byte"))
        return TypeColonneSource::Entier;
    if (t == QLatin1String("double") || t == QLatin1String("float") || t == QLatin1String("single") ||
        t == QLatin1String("decimal"))
        return TypeColonneSource::Reel;
    if (t == QLatin1String("currency"))
        return TypeColonneSource::Monnaie;
    if (t == QLatin1String("bit"))
        return TypeColonneSource::Booleen;
    if (t == QLatin1String("date") || t == QLatin1String("datetime"))
        return TypeColonneSource::DateHeure;
    if (t == QLatin1String("memo") || t == QLatin1String("longchar"))
        return TypeColonneSource::Memo;
    return TypeColonneSource::Texte;
}

// "Col3=\"First Name\" Text Width 40" -> name, type, width.
bool LireDeclarationColonne(const QString& valeur, ColonneSource& colonne)
{
    static const QRegularExpression forme(
        QStringLiteral(R"re(^\s*(?:"([^"]*)"|(\S+))(?:\s+(\S+))?(?:\s+width\s+(\d+))?\s*$)re"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = forme.match(valeur);
    if (!m.hasMatch())
        return false;
    // The quoted form takes priority, since only it can hold spaces. The type and width are each
    // optional: "Nom Width 40" is a text of 40, and "Age Integer" is an integer with size 0.
    colonne.nom = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
    colonne.type = m.captured(3).isEmpty() ? TypeColonneSource::Texte : TypeDeclare(m.captured(3));
    colonne.taille = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    // Only text gets the default of 255; for the other types, memo included, 0 means that no size
    // is declared.
    if (colonne.taille == 0 && colonne.type == TypeColonneSource::Texte)
        colonne.taille = 255;
    return true;
}

} // namespace

SourceTexteDelimite::SourceTexteDelimite(const QString& chemin, int codeSeparateur)
    : m_lecteur(chemin, CaractereSeparateur(codeSeparateur))
{
    m_lecteur.Ouvrir();
    QList<ColonneSource> declarees;
    int pageDeclaree = 0;
    {
        // These defaults stand when there is no Schema.ini or no section for this file: a header
        // is assumed, and no column is declared.
        bool entete = true;
        LireSchemaIni(entete, declarees);
        m_entete = entete;
        pageDeclaree = m_pageCode;
    }
    // A byte order mark overrides the declared character set. Without a mark or a usable
    // declaration, the first 65536 bytes decide: valid UTF-8, which includes plain ASCII, is read
    // as such, anything else as Windows-1252.
    if (m_lecteur.AvaitBomUtf8())
        m_pageCode = PageUtf8;
    else if (pageDeclaree == 0)
        m_pageCode = EstUtf8Valide(m_lecteur.Debut(1 << 16)) ? PageUtf8 : PageAnsi;

    QList<QByteArray> premiere;
    if (!m_lecteur.Lire(premiere))
        throw ErreurSourceImport(
            QStringLiteral("The file \"%1\" is empty.").arg(QDir::toNativeSeparators(chemin)));
    // The first record fixes the number of columns, and declarations beyond it are unused. A
    // declared column takes precedence over the header's name, and a column left without a name is
    // numbered. Three fields with no header and one declaration give the declared column, then F2
    // and F3.
    for (int i = 0; i < premiere.size(); ++i) {
        ColonneSource colonne;
        colonne.taille = 255;
        if (i < declarees.size())
            colonne = declarees.at(i);
        else if (m_entete)
            colonne.nom = Decoder(premiere.at(i)).trimmed();
        if (colonne.nom.isEmpty())
            colonne.nom = QStringLiteral("F%1").arg(i + 1);
        m_colonnes.append(colonne);
    }
    // The first record was consumed to find the columns; this puts the reader back before the
    // first data row.
    Rembobiner();
}

void SourceTexteDelimite::LireSchemaIni(bool& entete, QList<ColonneSource>& declarees)
{
    // Zero stands for "no character set declared" and makes the constructor examine the content.
    // An unknown CharacterSet value leaves it so.
    m_pageCode = 0;
    const QFileInfo info(m_lecteur.Chemin());
    const FichierIni ini(info.absoluteDir().filePath(QStringLiteral("Schema.ini")));
    const QString section = info.fileName();
    if (!ini.estCharge() || !ini.existeSection(section))
        return;
    entete = ini.lireTexte(section, QStringLiteral("ColNameHeader"), QStringLiteral("True"))
                 .trimmed()
                 .compare(QLatin1String("False"), Qt::CaseInsensitive) != 0;
    const QString jeu = ini.lireTexte(section, QStringLiteral("CharacterSet")).trimmed();
    if (jeu.compare(QLatin1String("ANSI"), Qt::CaseInsensitive) == 0)
        m_pageCode = PageAnsi;
    else if (jeu.compare(QLatin1String("OEM"), Qt::CaseInsensitive) == 0)
        m_pageCode = PageOem;
    else if (jeu.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0 ||
             jeu.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0)
        m_pageCode = PageUtf8;
    else if (jeu.toInt() > 0 && EstPageCodeConnue(jeu.toInt()))
        m_pageCode = jeu.toInt();
    // Columns are numbered from 1 without gaps: with Col1, Col2 and Col4 only two are read. An
    // unreadable declaration also ends the list, because skipping it would shift the later ones
    // onto the wrong fields.
    for (int n = 1;; ++n) {
        const QString cle = QStringLiteral("Col%1").arg(n);
        if (!ini.existeCle(section, cle))
            break;
        ColonneSource colonne;
        if (!LireDeclarationColonne(ini.lireTexte(section, cle), colonne))
            break;
        declarees.append(colonne);
    }
}

QString SourceTexteDelimite::Decoder(QByteArrayView octets, int pageCode)
{
    if (pageCode == PageUtf8)
        return QString::fromUtf8(octets);
    if (pageCode == PageAnsi)
        return DecoderWindows1252(octets);
    return DecoderPageCode(octets, pageCode);
}

void SourceTexteDelimite::Rembobiner()
{
    m_lecteur.Rembobiner();
    // The header record is stepped over here, so Suivant and CompterLignes need not know about it.
    if (m_entete)
        m_lecteur.LireEnregistrement();
}

bool SourceTexteDelimite::Suivant(QStringList& valeurs)
{
    if (!m_lecteur.LireEnregistrement())
        return false;
    const int n = static_cast<int>(m_colonnes.size());
    const qsizetype lus = m_lecteur.NombreChamps();
    valeurs.resize(n);
    // A short record is completed with nulls and surplus fields are dropped: with five columns and
    // three fields read, the last two are null.
    for (int i = 0; i < n; ++i)
        valeurs[i] = i < lus ? Decoder(m_lecteur.Champ(i)) : QString();
    return true;
}

int SourceTexteDelimite::CompterLignes()
{
    Rembobiner();
    int n = 0;
    // Records are counted without decoding their fields, which spares the work of the base
    // version. The reading position is lost, and the next Suivant returns the first row.
    while (m_lecteur.LireEnregistrement())
        ++n;
    Rembobiner();
    return n;
}
