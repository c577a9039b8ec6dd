/*
 * Records an import's identity in a mark file, and uses the marks left behind to delete the rows
 * of imports that did not finish. Poser writes three numbers that Lire parses back; Reprendre
 * walks the marks of one database, passing each through Lire, Defaire and Description. The import
 * number is the link between the mark and the rows, since Defaire deletes by the column "Indice
 * Import".
 */
#include "recipients/ImportEnCours.h"

#include "database/CompteursIdentifiants.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/Requete.h"
#include "database/SGBD.h"
#include "database/TablesMessage.h"
#include "database/TdmProg.h"
#include "recipients/TacheImport.h"

#include <QDir>
#include <QSqlDatabase>

#include <memory>

namespace {

// Poser ends file names with this and Reprendre searches for it, so both must keep using the same
// value.
const QString Suffixe = QStringLiteral(".import");
// Lire refuses content that does not start with exactly these bytes, so changing them makes
// existing marks unrecognised and their imports are no longer undone.
const QByteArray Entete = "email-import 1\n";

} // namespace

QString ImportEnCours::Dossier()
{
    return MarqueTravail::Dossier(QStringLiteral("imports"));
}

bool ImportEnCours::Poser(const SGBD& sgbd, int typeImport, int indiceMessage, int indiceImport)
{
    const QString dossier = Dossier();
    if (dossier.isEmpty())
        return false;
    const QString chemin = QStringLiteral("%1/%2-%3%4")
                               .arg(dossier, MarqueTravail::Empreinte(sgbd))
                               .arg(indiceImport)
                               .arg(Suffixe);
    // For import 7 into the recipients of message 15, the lines after the header are mode=2,
    // message=15 and import=7.
    const QByteArray contenu = Entete + QStringLiteral("mode=%1\nmessage=%2\nimport=%3\n")
                                            .arg(typeImport)
                                            .arg(indiceMessage)
                                            .arg(indiceImport)
                                            .toLatin1();
    return m_marque.Poser(chemin, contenu);
}

void ImportEnCours::Lever()
{
    m_marque.Lever();
}

bool ImportEnCours::Lire(const QByteArray& contenu, Interrompu& import)
{
    if (!contenu.startsWith(Entete))
        return false;
    // Counts recognised lines, so a mark cut short before its third line is refused instead of
    // being used with default values. The empty piece after the final line break has no "=" and is
    // skipped.
    int trouves = 0;
    for (const QByteArray& ligne : contenu.mid(Entete.size()).split('\n')) {
        const qsizetype egal = ligne.indexOf('=');
        bool ok = false;
        const int valeur = ligne.mid(egal + 1).toInt(&ok);
        if (egal <= 0 || !ok)
            continue;
        const QByteArray cle = ligne.left(egal);
        if (cle == "mode")
            import.typeImport = valeur;
        else if (cle == "message")
            import.indiceMessage = valeur;
        else if (cle == "import")
            import.indiceImport = valeur;
        else
            continue;
        ++trouves;
    }
    // The range 1 to 5 matches the lists Description can name. Import number 0 is valid, while the
    // default of -1 is not.
    return trouves == 3 && import.typeImport >= 1 && import.typeImport <= 5 && import.indiceImport >= 0;
}

bool ImportEnCours::Defaire(SGBD& sgbd, const Interrompu& import, int& nbLignes)
{
    const QString table = TacheImport::TableCible(import.typeImport, import.indiceMessage);
    if (!sgbd.VerifierExistenceTable(table))
        return false; // the message and its list were deleted meanwhile
    const QString condition = QStringLiteral("[Indice Import] = %1").arg(import.indiceImport);
    // Counted before the delete, because this is the figure given to the user.
    nbLignes = sgbd.CompterEnregistrements(table, condition);
    sgbd.ExecuterRequete(QStringLiteral("delete from [%1] where %2").arg(table, condition));
    if (import.typeImport == 2) {
        // A large import into an empty table drops the plain indexes while it writes.
        std::unique_ptr<CompteursIdentifiants> compteursPropres;
        // The program-wide counters are used when dmProg exists; otherwise a private set lives
        // until the end of this block, after the synchronisation that refers to it.
        CompteursIdentifiants* compteurs = dmProg ? &dmProg->Compteurs() : nullptr;
        if (!compteurs) {
            compteursPropres = std::make_unique<CompteursIdentifiants>(sgbd);
            compteurs = compteursPropres.get();
        }
        QSqlDatabase connexion = sgbd.Connexion();
        TablesMessage(sgbd, *compteurs)
            .SynchroniserTableDestinataires(import.indiceMessage, connexion, false);
    }
    return true;
}

QString ImportEnCours::Description(SGBD& sgbd, const Interrompu& import, int nbLignes)
{
    QString liste;
    switch (import.typeImport) {
    case 1:
        liste = QStringLiteral("the global remove list");
        break;
    case 2: {
        RequeteLiberee r(sgbd.OuvrirRequeteFormat("select Message from Messages where [Indice Message] = %d",
                                                  import.indiceMessage));
        // If the message row is gone while its table remains, the text falls back to the message
        // number.
        liste = r->Eof() ? QStringLiteral("the recipients of message %1").arg(import.indiceMessage)
                         : QStringLiteral("the recipients of the message \"%1\"").arg(r->Texte(0));
        break;
    }
    case 3:
        liste = QStringLiteral("the excluded domains");
        break;
    case 4:
        liste = QStringLiteral("the remove list of a folder");
        break;
    default:
        liste = QStringLiteral("the hard bounces");
        break;
    }
    const QString lignes = nbLignes == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(nbLignes);
    return QStringLiteral("An import into %1 was interrupted when the program stopped; it was undone "
                          "(%2 removed).")
        .arg(liste, lignes);
}

QStringList ImportEnCours::Reprendre(SGBD& sgbd)
{
    QStringList lignes;
    // The database fingerprint leads the file name, so the pattern leaves out marks belonging to
    // other databases.
    MarqueTravail::Reprendre(Dossier(), MarqueTravail::Empreinte(sgbd) + QStringLiteral("-*") + Suffixe,
                             [&](const QByteArray& contenu) {
                                 Interrompu import;
                                 if (!Lire(contenu, import))
                                     return true; // not a mark of ours
                                 try {
                                     int nbLignes = 0;
                                     if (Defaire(sgbd, import, nbLignes))
                                         lignes << Description(sgbd, import, nbLignes);
                                     // True means the mark is finished with, including when
                                     // Defaire found no table and added no line for the user.
                                     return true;
                                 } catch (const ErreurBaseDeDonnees&) {
                                     // Caught per mark, so a database error on one import does not
                                     // stop the others from being undone. Defaire can be repeated:
                                     // it deletes whatever rows remain and synchronises the
                                     // indexes again.
                                     return false; // tried again at the next start or import
                                 }
                             });
    return lignes;
}
