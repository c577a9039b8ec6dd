#include "recipients/ImportEnCours.h"

#include "core/FileFct.h"
#include "database/CompteursIdentifiants.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/Requete.h"
#include "database/SGBD.h"
#include "database/TablesMessage.h"
#include "database/TdmProg.h"
#include "recipients/TacheImport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>

#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Suffixe = QStringLiteral(".import");
const QByteArray Entete = "email-import 1\n";

// The lock is what tells a living import from a dead one: the kernel drops it with the process.
int OuvrirVerrouille(const QString& chemin, int drapeaux, int modeVerrou)
{
    const int fd = ::open(QFile::encodeName(chemin).constData(), drapeaux | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (::flock(fd, modeVerrou) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The name may have gone (another process undid the import and removed it) between the listing
// and the lock: only a lock on the file still under that name counts.
bool ToujoursSousCeNom(int fd, const QString& chemin)
{
    struct stat ouvert
    {
    };
    struct stat nomme
    {
    };
    return ::fstat(fd, &ouvert) == 0 && ::stat(QFile::encodeName(chemin).constData(), &nomme) == 0 &&
           ouvert.st_ino == nomme.st_ino && ouvert.st_dev == nomme.st_dev;
}

bool EcrireTout(int fd, const QByteArray& octets)
{
    qsizetype fait = 0;
    while (fait < octets.size()) {
        const ssize_t n = ::write(fd, octets.constData() + fait, static_cast<size_t>(octets.size() - fait));
        if (n <= 0)
            return false;
        fait += n;
    }
    return true;
}

} // namespace

ImportEnCours::~ImportEnCours()
{
    if (m_descripteur >= 0)
        ::close(m_descripteur);
}

QString ImportEnCours::Dossier()
{
    const QString donnees = DonnerDossierDonneesAppli();
    return donnees.isEmpty() ? QString() : donnees + QStringLiteral("/email/imports");
}

QString ImportEnCours::Empreinte(const SGBD& sgbd)
{
    const QSqlDatabase connexion = sgbd.Connexion();
    // Several installations may share the data folder: the mark names its database.
    const QByteArray base = QStringLiteral("%1|%2|%3|%4")
                                .arg(connexion.driverName(), connexion.hostName())
                                .arg(connexion.port())
                                .arg(connexion.databaseName())
                                .toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(base, QCryptographicHash::Sha256).toHex().left(24));
}

bool ImportEnCours::Poser(const SGBD& sgbd, int typeImport, int indiceMessage, int indiceImport)
{
    Lever();
    const QString dossier = Dossier();
    if (dossier.isEmpty() || !QDir().mkpath(dossier))
        return false;
    const QString chemin =
        QStringLiteral("%1/%2-%3%4").arg(dossier, Empreinte(sgbd)).arg(indiceImport).arg(Suffixe);
    // Written and locked under another name, then renamed: a mark is never seen half-written or
    // unlocked while its import lives.
    const QString provisoire = chemin + QStringLiteral(".tmp");
    const int fd = OuvrirVerrouille(provisoire, O_RDWR | O_CREAT | O_TRUNC, LOCK_EX);
    if (fd < 0)
        return false;
    const QByteArray contenu = Entete + QStringLiteral("mode=%1\nmessage=%2\nimport=%3\n")
                                            .arg(typeImport)
                                            .arg(indiceMessage)
                                            .arg(indiceImport)
                                            .toLatin1();
    if (!EcrireTout(fd, contenu) || ::fsync(fd) != 0 ||
        ::rename(QFile::encodeName(provisoire).constData(), QFile::encodeName(chemin).constData()) != 0) {
        ::unlink(QFile::encodeName(provisoire).constData());
        ::close(fd);
        return false;
    }
    m_chemin = chemin;
    m_descripteur = fd;
    return true;
}

void ImportEnCours::Lever()
{
    if (m_descripteur < 0)
        return;
    // Removed while still locked, so that nobody undoes an import that is complete.
    ::unlink(QFile::encodeName(m_chemin).constData());
    ::close(m_descripteur);
    m_descripteur = -1;
    m_chemin.clear();
}

bool ImportEnCours::Lire(const QByteArray& contenu, Interrompu& import)
{
    if (!contenu.startsWith(Entete))
        return false;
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
    return trouves == 3 && import.typeImport >= 1 && import.typeImport <= 5 && import.indiceImport >= 0;
}

bool ImportEnCours::Defaire(SGBD& sgbd, const Interrompu& import, int& nbLignes)
{
    const QString table = TacheImport::TableCible(import.typeImport, import.indiceMessage);
    if (!sgbd.VerifierExistenceTable(table))
        return false; // the message and its list were deleted meanwhile
    const QString condition = QStringLiteral("[Indice Import] = %1").arg(import.indiceImport);
    nbLignes = sgbd.CompterEnregistrements(table, condition);
    sgbd.ExecuterRequete(QStringLiteral("delete from [%1] where %2").arg(table, condition));
    if (import.typeImport == 2) {
        // A large import into an empty table drops the plain indexes while it writes.
        std::unique_ptr<CompteursIdentifiants> compteursPropres;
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
        std::unique_ptr<Requete> r(sgbd.OuvrirRequeteFormat(
            "select Message from Messages where [Indice Message] = %d", import.indiceMessage));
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
    const QString dossier = Dossier();
    if (dossier.isEmpty())
        return lignes;
    const QString prefixe = Empreinte(sgbd) + QLatin1Char('-');
    const QStringList noms = QDir(dossier).entryList({prefixe + QLatin1Char('*') + Suffixe}, QDir::Files);
    for (const QString& nom : noms) {
        const QString chemin = dossier + QLatin1Char('/') + nom;
        const int fd = OuvrirVerrouille(chemin, O_RDWR, LOCK_EX | LOCK_NB);
        if (fd < 0)
            continue; // a living import holds it
        QFile fichier;
        Interrompu import;
        import.chemin = chemin;
        bool lever = false;
        if (ToujoursSousCeNom(fd, chemin) &&
            fichier.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
            if (!Lire(fichier.read(4096), import)) {
                lever = true; // not a mark of ours
            } else {
                try {
                    int nbLignes = 0;
                    if (Defaire(sgbd, import, nbLignes))
                        lignes << Description(sgbd, import, nbLignes);
                    lever = true;
                } catch (const ErreurBaseDeDonnees&) {
                    // Tried again at the next start or import.
                }
            }
        }
        if (lever)
            ::unlink(QFile::encodeName(chemin).constData());
        ::close(fd);
    }
    return lignes;
}
