/*
 * Guesses the separator of a delimited text file from its first bytes, turns separator codes into
 * characters, and describes comma and bar files in the Schema.ini of their folder. Semicolon is
 * the fallback throughout: for an unreadable file, a sample without candidates or an unknown code.
 */
#include "recipients/Fichiercsv.h"

#include "core/FichierIni.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr qint64 TailleEchantillon = 1024;

// A doubled quote inside a value flips the state twice, so it stays right: in "a;b",c the comma
// counts, the semicolon does not.
bool ContientHorsGuillemets(const QByteArray& octets, char candidat)
{
    bool entreGuillemets = false;
    for (const char c : octets) {
        if (c == '"')
            entreGuillemets = !entreGuillemets;
        else if (c == candidat && !entreGuillemets)
            return true;
    }
    return false;
}

} // namespace

int DetecterSeparateurOctets(const QByteArray& debut)
{
    const QByteArray echantillon = debut.left(TailleEchantillon);
    static const struct
    {
        char caractere;
        int code;
    } candidats[] = {{';', SeparateurPointVirgule},
                     {'\t', SeparateurTabulation},
                     {'|', SeparateurBarre},
                     {',', SeparateurVirgule}};
    // Order decides, not frequency: a,b,c;d gives the semicolon.
    for (const auto& candidat : candidats) {
        if (ContientHorsGuillemets(echantillon, candidat.caractere))
            return candidat.code;
    }
    return SeparateurPointVirgule;
}

int DetecterSeparateur(const QString& chemin)
{
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly))
        return SeparateurPointVirgule;
    return DetecterSeparateurOctets(fichier.read(TailleEchantillon));
}

char CaractereSeparateur(int code)
{
    switch (code) {
    case SeparateurVirgule:
        return ',';
    case SeparateurTabulation:
        return '\t';
    case SeparateurBarre:
        return '|';
    default:
        return ';';
    }
}

void EcrireSchemaIni(int code, const QString& chemin)
{
    // For other codes, a section already there stays untouched.
    if (code != SeparateurVirgule && code != SeparateurBarre)
        return;
    const QFileInfo info(QString(chemin).replace(QLatin1Char('\\'), QLatin1Char('/')));
    FichierIni ini(info.absoluteDir().filePath(QStringLiteral("Schema.ini")));
    if (!ini.estCharge())
        return;
    const QString section = info.fileName();
    // Dropped first, else a bar file replacing a comma one would keep its DecimalSymbol.
    ini.supprimerSection(section);
    if (code == SeparateurVirgule)
        ini.ecrireTexte(section, QStringLiteral("DecimalSymbol"), QStringLiteral("."));
    ini.ecrireTexte(section, QStringLiteral("Format"),
                    code == SeparateurVirgule ? QStringLiteral("CSVDelimited")
                                              : QStringLiteral("Delimited(|)"));
    ini.ecrireTexte(section, QStringLiteral("ColNameHeader"), QStringLiteral("True"));
    // 0 makes the text driver scan all rows before choosing column types.
    ini.ecrireTexte(section, QStringLiteral("MaxScanRows"), QStringLiteral("0"));
    ini.enregistrer();
}
