/*
 * Carries the database settings from the program's email.ini to the XML file of the sending
 * client, and reads that file back. DepuisFichierIni fills an object, Composer turns it into XML
 * and Ecrire stores the result; Lire passes a file's bytes to LireContenu, which does the reverse.
 * The password is in clear in the object and scrambled in both files. Failures are told through an
 * optional error text, and a failed read leaves the object as it was.
 */
#include "campaigns/FichierConfigSGBD.h"

#include "core/FichierIni.h"
#include "core/FileFct.h"
#include "core/FileUtils.h"
#include "core/UtilsAppli.h"
#include "core/Windows1252.h"
#include "database/ContratClientEnvoi.h"
#include "database/SGBD.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

namespace {

const QLatin1String sectionDatabase("Database");

// XML 1.0 has no way to write these, not even as character references.
bool estInterditXml(QChar c)
{
    return c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\r') && c != QLatin1Char('\n');
}

// Markup characters become entities; tab, CR and LF become references so that a reader gives them
// back unchanged instead of normalising them to blanks.
bool echapper(const QString& valeur, QString& sortie)
{
    // The caller passes the same string for each value, so the previous text must go first.
    sortie.clear();
    sortie.reserve(valeur.size());
    for (const QChar c : valeur) {
        // The whole value is refused, not just the character: dropping it would silently change a
        // name or a password. The output then holds only the part before it and must not be used.
        if (estInterditXml(c))
            return false;
        switch (c.unicode()) {
        case '&':
            sortie += QLatin1String("&amp;");
            break;
        case '<':
            sortie += QLatin1String("&lt;");
            break;
        case '>':
            sortie += QLatin1String("&gt;");
            break;
        case '"':
            sortie += QLatin1String("&quot;");
            break;
        case '\'':
            sortie += QLatin1String("&apos;");
            break;
        case '\t':
            sortie += QLatin1String("&#9;");
            break;
        case '\n':
            sortie += QLatin1String("&#10;");
            break;
        case '\r':
            sortie += QLatin1String("&#13;");
            break;
        default:
            sortie += c;
        }
    }
    return true;
}

// Lets the callers pass a null pointer when they do not want the reason.
void definirErreur(QString* erreur, const QString& texte)
{
    if (erreur)
        *erreur = texte;
}

} // namespace

// Empty when there is no client folder, a case that Ecrire turns into an error. The name is
// appended with no separator added here.
QString FichierConfigSGBD::CheminParDefaut()
{
    const QString dossier = DonnerDossierClient();
    return dossier.isEmpty() ? QString() : dossier + NomFichierConfigClientEnvoi;
}

FichierConfigSGBD FichierConfigSGBD::DepuisFichierIni(int codeSGBD, const QString& dossierProgramme)
{
    FichierConfigSGBD config;
    config.nomSGBD = SGBD::ObtenirNomSGBD(codeSGBD);
    const QString dossierData = QFileInfo(DonnerDossierData(dossierProgramme)).absoluteFilePath();
    // Access needs only its file: it returns before email.ini is opened, with host, user and
    // password left empty.
    if (codeSGBD == SGBD::CodeAccess) {
        config.nomBase = QDir(dossierData).filePath(QStringLiteral("email.mdb"));
        return config;
    }
    // The name is appended directly, so dossierProgramme must end with a separator.
    const FichierIni ini(dossierProgramme + QStringLiteral("email.ini"));
    config.hote = ini.lireTexte(sectionDatabase, QStringLiteral("Server"));
    // For SQLite the base is a file of the data folder, whatever the ini says; the servers take
    // its Database key.
    config.nomBase = codeSGBD == SGBD::CodeSQLite
                         ? QDir(dossierData).filePath(QStringLiteral("email.db"))
                         : ini.lireTexte(sectionDatabase, QStringLiteral("Database"));
    // SQL Server alone can log on without an account of its own. Anything but the exact text "SQL
    // SERVER" counts as that mode, an empty value or "sql server" included, and the user and
    // password then stay empty.
    const bool integree =
        codeSGBD == SGBD::CodeSQLServer &&
        ini.lireTexte(sectionDatabase, QStringLiteral("Security")) != QLatin1String("SQL SERVER");
    if (!integree) {
        config.utilisateur = ini.lireTexte(sectionDatabase, QStringLiteral("User"));
        // Read as bytes, since the scrambled form is not text. It is kept in clear from here on;
        // Composer scrambles it again.
        config.motDePasse =
            DebrouillerMotDePasse(ini.lireOctets(sectionDatabase, QStringLiteral("Password")));
    }
    return config;
}

// The reverse of ObtenirNomSGBD, ignoring case; a name that matches none of the four gives
// CodeInconnu.
int FichierConfigSGBD::CodeSGBD() const
{
    for (int code : {SGBD::CodeAccess, SGBD::CodeMySQL, SGBD::CodeSQLServer, SGBD::CodeSQLite}) {
        if (nomSGBD.compare(SGBD::ObtenirNomSGBD(code), Qt::CaseInsensitive) == 0)
            return code;
    }
    return SGBD::CodeInconnu;
}

// The output is assigned only once every value has passed, so on failure the caller's buffer is
// unchanged.
bool FichierConfigSGBD::Composer(QByteArray& contenu, QString* erreur) const
{
    // The client undoes the scrambling byte by byte: the scrambled bytes travel as Windows-1252
    // characters, which map every byte to one character.
    const QString brouille =
        motDePasse.isEmpty() ? QString() : DecoderWindows1252(BrouillerMotDePasse(motDePasse));
    // The entries refer to the members and to the local scrambled text without copying them; all
    // of these outlive the array.
    const struct
    {
        const char* element;
        const QString& valeur;
    } valeurs[] = {{"SGBD", nomSGBD},
                   {"Host", hote},
                   {"DatabaseName", nomBase},
                   {"UserName", utilisateur},
                   {"Password", brouille}};
    const QLatin1String finLigne("\r\n");
    QString texte = QStringLiteral("<?xml version=\"1.0\" encoding= \"UTF-8\"?>") + finLigne +
                    QStringLiteral("<Config Version=\"1.0\">") + finLigne + QStringLiteral("<Database>") +
                    finLigne;
    QString echappee;
    for (const auto& v : valeurs) {
        // The message names the element and never its value. The check covers the scrambled
        // password too: a scrambled byte such as 0x01 becomes the character U+0001, which stops
        // the file here.
        if (!echapper(v.valeur, echappee)) {
            definirErreur(erreur, QStringLiteral("The %1 of the database settings holds a control character "
                                                 "that ConfigSGBD.xml cannot carry.")
                                      .arg(QLatin1String(v.element)));
            return false;
        }
        const QLatin1String element(v.element);
        texte += QLatin1Char('<') + element + QLatin1Char('>') + echappee + QLatin1String("</") + element +
                 QLatin1Char('>') + finLigne;
    }
    texte += QStringLiteral("</Database>") + finLigne + QStringLiteral("</Config>") + finLigne;
    contenu = texte.toUtf8();
    return true;
}

bool FichierConfigSGBD::Ecrire(const QString& chemin, QString* erreur) const
{
    QByteArray contenu;
    // Composed before the disk is touched, so a value that XML cannot carry leaves the existing
    // file alone.
    if (!Composer(contenu, erreur))
        return false;
    if (chemin.isEmpty()) {
        definirErreur(erreur, QStringLiteral("There is no folder for the sending client's settings."));
        return false;
    }
    // EcrireFichierUtf8 takes text, so the UTF-8 just composed is decoded again; nothing is lost
    // on the way.
    if (!EcrireFichierUtf8(chemin, QString::fromUtf8(contenu), true)) {
        definirErreur(
            erreur,
            QStringLiteral("The file %1 could not be written.").arg(QDir::toNativeSeparators(chemin)));
        return false;
    }
    return true;
}

bool FichierConfigSGBD::Lire(const QString& chemin, QString* erreur)
{
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly)) {
        definirErreur(erreur, QStringLiteral("The file %1 could not be read: %2")
                                  .arg(QDir::toNativeSeparators(chemin), fichier.errorString()));
        return false;
    }
    return LireContenu(fichier.readAll(), erreur);
}

bool FichierConfigSGBD::LireContenu(const QByteArray& contenu, QString* erreur)
{
    QXmlStreamReader lecteur(contenu);
    // Everything is read into a separate object and moved over this one at the very end, so an
    // error midway cannot leave a mixture of old and new settings.
    FichierConfigSGBD lu;
    QString brouille;
    bool racine = false;
    bool dansDatabase = false;
    // The two flags stand for the depth: Config, then Database, then its fields. A "continue"
    // without a skip steps into the element just found. The loop ends at the close of the first
    // Database, so a later one is not read.
    while (lecteur.readNextStartElement()) {
        if (!racine) {
            // Another root leaves racine false, which is reported below.
            if (lecteur.name() != QLatin1String("Config"))
                break;
            racine = true;
            continue;
        }
        if (!dansDatabase) {
            if (lecteur.name() == QLatin1String("Database"))
                dansDatabase = true;
            else
                lecteur.skipCurrentElement();
            continue;
        }
        // A view into the reader's own storage: it has to be compared before the reader moves on.
        const QStringView nom = lecteur.name();
        // Names are matched with their case. The password goes to a local, as it still has to be
        // unscrambled. A repeated element overwrites the earlier one, and a missing one leaves its
        // field empty.
        QString* cible = nom == QLatin1String("SGBD")           ? &lu.nomSGBD
                         : nom == QLatin1String("Host")         ? &lu.hote
                         : nom == QLatin1String("DatabaseName") ? &lu.nomBase
                         : nom == QLatin1String("UserName")     ? &lu.utilisateur
                         : nom == QLatin1String("Password")     ? &brouille
                                                                : nullptr;
        // Both branches stop at the element's end, so the next turn finds its sibling. Text inside
        // nested elements is included instead of raising an error.
        if (cible)
            *cible = lecteur.readElementText(QXmlStreamReader::IncludeChildElements);
        else
            lecteur.skipCurrentElement();
    }
    // Reads to the end so that a document cut short or malformed after Database is refused too.
    while (!lecteur.atEnd() && !lecteur.hasError())
        lecteur.readNext();
    // The parse error is told first, because a document cut short may also lack Config or
    // Database. An empty Database is accepted.
    if (lecteur.hasError() || !racine || !dansDatabase) {
        definirErreur(erreur,
                      lecteur.hasError()
                          ? QStringLiteral("ConfigSGBD.xml is not a valid document: %1 (line %2).")
                                .arg(lecteur.errorString())
                                .arg(lecteur.lineNumber())
                          : QStringLiteral("ConfigSGBD.xml holds no Config element with a Database."));
        return false;
    }
    bool complet = true;
    // Undoes the decoding made in Composer, one character to one byte. A character that
    // Windows-1252 lacks, such as a Cyrillic letter, cannot come from there, so the file is
    // refused before any unscrambling.
    const QByteArray octets = EncoderWindows1252(brouille, &complet);
    if (!complet) {
        definirErreur(erreur, QStringLiteral("The password of ConfigSGBD.xml is not a scrambled password."));
        return false;
    }
    // Nothing can fail after this point. The move replaces all the fields, so those absent from
    // the file end up empty and do not keep their former values.
    lu.motDePasse = DebrouillerMotDePasse(octets);
    *this = std::move(lu);
    return true;
}
