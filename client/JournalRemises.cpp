/*
 * Keeps a campaign's hand-overs in an append-only text file, one line per event, so that the state
 * of each recipient can be rebuilt from it. Commencer opens an empty journal, then Annoncer,
 * Partir, NoterIssue and NoterNonParti add their lines through Ecrire. Lire replays such a file
 * into one state per recipient, the later lines replacing the earlier ones. Recommencer swaps the
 * file for a given content while the journal is open. Chemin and Fichiers build and find the names
 * from the same root, so they must change together.
 */
#include "client/JournalRemises.h"

#include "core/FileFct.h"
#include "database/MarqueTravail.h"
#include "database/SGBD.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

JournalRemises::JournalRemises(QString chemin) : m_chemin(std::move(chemin)) {}

JournalRemises::~JournalRemises()
{
    if (m_descripteur >= 0)
        ::close(m_descripteur);
}

namespace {

// "<data folder>/cvlClient/remises-<database>-<campaign>", the start of every file of a campaign;
// empty without a data folder.
QString Racine(const SGBD& sgbd, int indiceSuivi)
{
    const QString donnees = DonnerDossierDonneesAppli();
    if (donnees.isEmpty())
        return {};
    // Several installations may share this folder: the file names its database.
    const QString empreinte = MarqueTravail::Empreinte(sgbd);
    return donnees + QStringLiteral("/cvlClient/remises-%1-%2").arg(empreinte).arg(indiceSuivi);
}

} // namespace

QString JournalRemises::Chemin(const SGBD& sgbd, int indiceSuivi, const QString& ecrivain)
{
    const QString racine = Racine(sgbd, indiceSuivi);
    // Without a writer the name is the root plus ".log"; without a data folder it is empty, which
    // Commencer refuses.
    if (racine.isEmpty() || ecrivain.isEmpty())
        return racine.isEmpty() ? racine : racine + QStringLiteral(".log");
    // The writer's name is hashed so that the file name has a fixed length and no character a path
    // could not take: 16 hexadecimal digits, the first 8 bytes of the SHA-1.
    const QByteArray empreinte = QCryptographicHash::hash(ecrivain.toUtf8(), QCryptographicHash::Sha1);
    return racine + QLatin1Char('-') + QString::fromLatin1(empreinte.toHex().left(16)) +
           QStringLiteral(".log");
}

QStringList JournalRemises::Fichiers(const SGBD& sgbd, int indiceSuivi)
{
    const QString racine = Racine(sgbd, indiceSuivi);
    if (racine.isEmpty())
        return {};
    const QFileInfo info(racine);
    // "-<writer>" after the campaign's number: campaign 1 never takes the files of campaign 12.
    const QStringList formes{info.fileName() + QStringLiteral(".log*"),
                             info.fileName() + QStringLiteral("-*.log*")};
    // The star after ".log" also takes in a ".log.new" that Recommencer did not get to rename.
    QStringList fichiers;
    const QDir dossier = info.dir();
    for (const QString& nom : dossier.entryList(formes, QDir::Files))
        fichiers.append(dossier.filePath(nom));
    return fichiers;
}

QHash<int, JournalRemises::Entree> JournalRemises::Lire(const QString& chemin)
{
    QHash<int, Entree> entrees;
    QFile fichier(chemin);
    // A file that cannot be opened gives the same empty result as an empty journal.
    if (chemin.isEmpty() || !fichier.open(QIODevice::ReadOnly))
        return entrees;
    const QByteArray contenu = fichier.readAll();
    // "M 5\nD 5" splits in two and the unfinished "D 5" is ignored, so 5 stays announced. A file
    // that ends properly has an empty last part, and nothing is lost.
    const QList<QByteArray> lignes = contenu.split('\n');
    // The part after the last line end is a line whose write did not end.
    for (qsizetype i = 0; i + 1 < lignes.size(); ++i) {
        const QList<QByteArray> mots = lignes.at(i).split(' ');
        if (mots.size() < 2 || mots.first().size() != 1)
            continue;
        const char genre = mots.first().at(0);
        bool ok = false;
        const int indice = mots.at(1).toInt(&ok);
        if (!ok)
            continue;
        switch (genre) {
        // "M 4 5 6" announces three recipients. One already known keeps its state, so a new
        // announcement never hides that a mail left or how it ended.
        case 'M':
            for (qsizetype m = 1; m < mots.size(); ++m) {
                const int annonce = mots.at(m).toInt(&ok);
                if (ok && !entrees.contains(annonce))
                    entrees.insert(annonce, {Etat::Annonce, 0});
            }
            break;
        // These lines replace what was there: "M 7", "D 7", then "O 7 3" leave 7 at Issue with
        // status 3.
        case 'D':
            entrees[indice] = {Etat::Parti, 0};
            break;
        case 'O':
            // Without its status the line is skipped and the recipient keeps the state of the
            // earlier lines.
            if (mots.size() == 3)
                entrees[indice] = {Etat::Issue, mots.at(2).toInt()};
            break;
        case 'N':
            entrees[indice] = {Etat::NonParti, 0};
            break;
        default:
            break;
        }
    }
    return entrees;
}

bool JournalRemises::Ouvrir(const QString& chemin, bool vider)
{
    // The new descriptor is obtained before the old one is closed, so a failure leaves the current
    // journal usable. O_APPEND places each write at the end of the file, and 0600 keeps it to its
    // owner.
    const int descripteur = ::open(QFile::encodeName(chemin).constData(),
                                   O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (vider ? O_TRUNC : 0), 0600);
    if (descripteur < 0)
        return false;
    if (m_descripteur >= 0)
        ::close(m_descripteur);
    m_descripteur = descripteur;
    return true;
}

bool JournalRemises::Commencer()
{
    if (m_descripteur >= 0)
        ::close(m_descripteur);
    m_descripteur = -1;
    m_taille = 0;
    // An existing journal at this path is emptied, so whatever it says must have been read with
    // Lire before.
    return !m_chemin.isEmpty() && QDir().mkpath(QFileInfo(m_chemin).absolutePath()) && Ouvrir(m_chemin, true);
}

bool JournalRemises::Recommencer(const QByteArray& contenu)
{
    if (m_descripteur < 0)
        return false;
    const QString nouveau = m_chemin + QStringLiteral(".new");
    QFile fichier(nouveau);
    if (!fichier.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        fichier.write(contenu) != contenu.size()) {
        QFile::remove(nouveau);
        return false;
    }
    // Closed before the rename, so that Qt's buffer is written out before the file takes the
    // journal's name.
    fichier.close();
    // A crash leaves either file whole: the old one says everything the new one does.
    if (::rename(QFile::encodeName(nouveau).constData(), QFile::encodeName(m_chemin).constData()) != 0) {
        QFile::remove(nouveau);
        return false;
    }
    // The open descriptor still leads to the replaced file, which no longer has a name: lines
    // written there would be lost. The new file is opened without emptying it.
    if (!Ouvrir(m_chemin, false)) {
        // Nothing more can be written: whoever needs the journal sees it closed.
        ::close(m_descripteur);
        m_descripteur = -1;
        return false;
    }
    m_taille = contenu.size();
    return true;
}

void JournalRemises::Supprimer()
{
    if (m_descripteur >= 0)
        ::close(m_descripteur);
    m_descripteur = -1;
    if (!m_chemin.isEmpty())
        QFile::remove(m_chemin);
}

bool JournalRemises::Ecrire(const QByteArray& ligne)
{
    if (m_descripteur < 0)
        return false;
    // One write per line: lines of several connections never mix.
    for (;;) {
        // An interrupted call that returns -1 wrote nothing, so the whole line can be sent again
        // without doubling it. m_taille grows only by lines written in full.
        const ssize_t n = ::write(m_descripteur, ligne.constData(), static_cast<size_t>(ligne.size()));
        if (n == ligne.size()) {
            m_taille += n;
            return true;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return false;
    }
}

bool JournalRemises::Annoncer(const QList<int>& indices)
{
    // No line is needed for an empty list, and this succeeds even when the journal is closed.
    // Indices 4 and 5 give "M 4 5".
    if (indices.isEmpty())
        return true;
    QByteArray ligne("M");
    for (const int indice : indices)
        ligne += ' ' + QByteArray::number(indice);
    return Ecrire(ligne + '\n');
}

bool JournalRemises::Partir(int indice)
{
    // The caller must look at the result: on false, the journal may not show that this mail left.
    return Ecrire("D " + QByteArray::number(indice) + '\n');
}

void JournalRemises::NoterIssue(int indice, int statut)
{
    // No result is returned: if the line cannot be written, a reader still finds the recipient at
    // Parti, not at a wrong outcome.
    Ecrire("O " + QByteArray::number(indice) + ' ' + QByteArray::number(statut) + '\n');
}

void JournalRemises::NoterNonParti(int indice)
{
    // Replaces an earlier "D" when the file is read, so the recipient no longer counts as gone.
    Ecrire("N " + QByteArray::number(indice) + '\n');
}
