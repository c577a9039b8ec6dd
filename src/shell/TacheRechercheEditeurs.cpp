/*
 * Searches the machine for HTML editors on a worker thread and passes each program found to a
 * callback. run() works through the three lists of m_lieux in turn: trees walked to the bottom,
 * program folders read flat, then desktop entries parsed for the command they start. The three
 * ways meet in AjouterEditeurTrouve, which drops a program already reported, so the earliest way
 * to reach a program decides the path that is shown. An interruption request is polled between
 * folders and names, and the end of the work is announced after a stop too.
 */
#include "shell/TacheRechercheEditeurs.h"

#include "core/PassageEntreFils.h"
#include "shell/TfTacheTraitement.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>

// The order matters: both folder scans loop over this list first and over the files second. The
// letter case does not, since Correspond ignores it.
const QStringList TacheRechercheEditeurs::NomsProgrammes = {
    QStringLiteral("Dreamweaver.exe"), QStringLiteral("netscp6.exe"), QStringLiteral("netscp.exe"),
    QStringLiteral("golive.exe"), QStringLiteral("FRONTPG.EXE"), QStringLiteral("fpxpress.EXE"),
    QStringLiteral("nvu.exe"), QStringLiteral("kompozer.exe"),
    // HTML editors of Linux distributions.
    QStringLiteral("bluegriffon"), QStringLiteral("bluefish")};

namespace {

// Programs here carry no ".exe": either form of a name counts.
bool Correspond(const QString& nomFichier, const QString& programme)
{
    if (nomFichier.compare(programme, Qt::CaseInsensitive) == 0)
        return true;
    // "nvu.exe" accepts "NVU.EXE" above and "nvu" here, once its four last characters are cut.
    // "bluefish" has no suffix to cut and matches only itself.
    return programme.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive) &&
           nomFichier.compare(programme.chopped(4), Qt::CaseInsensitive) == 0;
}

// Keeps the first occurrence, so the search order survives. The comparison is on the cleaned text:
// "/usr/bin/" and "/usr/bin" are one folder, while a link to it stays a second one. Empty names
// are dropped because QDir would take them for the current folder.
QStringList SansDoublons(const QStringList& dossiers)
{
    QStringList uniques;
    for (const QString& dossier : dossiers)
        if (!dossier.isEmpty() && !uniques.contains(QDir::cleanPath(dossier)))
            uniques << QDir::cleanPath(dossier);
    return uniques;
}

// A list of the environment, ":" between its folders; the default when it is unset or empty.
QStringList DossiersEnvironnement(const char* variable, const QStringList& parDefaut)
{
    const QString valeur = qEnvironmentVariable(variable);
    if (valeur.isEmpty())
        return parDefaut;
    // Empty parts are skipped, so ":/usr/bin" gives one folder; a value of ":" alone gives an
    // empty list, not the default.
    return valeur.split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

// The program of an Exec line: its first word, quotes removed, past an "env" and its settings.
QString ProgrammeCommande(const QString& commande)
{
    QStringList mots;
    QString mot;
    bool guillemets = false;
    // Tells a word that has begun from the space between words, so that an empty pair of quotes
    // still counts as a word.
    bool commence = false;
    for (qsizetype i = 0; i < commande.size(); ++i) {
        const QChar c = commande.at(i);
        // Inside quotes a backslash makes the next character literal, so an escaped quote does not
        // close the word.
        if (guillemets && c == QLatin1Char('\\') && i + 1 < commande.size()) {
            mot += commande.at(++i);
        } else if (c == QLatin1Char('"')) {
            guillemets = !guillemets;
            commence = true;
        } else if (!guillemets && c.isSpace()) {
            if (commence)
                mots << mot;
            mot.clear();
            commence = false;
        } else {
            mot += c;
            commence = true;
        }
    }
    if (commence)
        mots << mot;
    // For env LANG=C "/opt/my app/edit" %f the words are env, LANG=C, /opt/my app/edit and %f: the
    // loop passes the setting and stops at index 2. value() gives an empty string when nothing is
    // left, as for an empty command.
    qsizetype i = 0;
    if (i < mots.size() && mots.at(i) == QLatin1String("env"))
        for (++i; i < mots.size() && mots.at(i).contains(QLatin1Char('=')); ++i) {
        }
    return mots.value(i);
}

// The executable file a program name stands for: a path as it is, a bare name in the folders.
QString TrouverProgramme(const QString& programme, const QStringList& dossiers)
{
    if (programme.isEmpty())
        return {};
    // Folders usually carry the execute permission too, hence the isFile() test.
    const auto executable = [](const QFileInfo& info) { return info.isFile() && info.isExecutable(); };
    // A relative path with a slash, such as "bin/edit", is refused: it would depend on the current
    // folder of the process.
    if (programme.contains(QLatin1Char('/'))) {
        const QFileInfo info(programme);
        return info.isAbsolute() && executable(info) ? info.absoluteFilePath() : QString();
    }
    for (const QString& dossier : dossiers) {
        const QFileInfo info(QDir(dossier), programme);
        if (executable(info))
            return info.absoluteFilePath();
    }
    return {};
}

bool EstVrai(const QString& valeur)
{
    return valeur.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// "text/html;text/css;" gives two elements; the closing semicolon adds no empty one.
QStringList Liste(const QString& valeur)
{
    QStringList elements;
    for (const QString& element : valeur.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        elements << element.trimmed();
    return elements;
}

} // namespace

TacheRechercheEditeurs::TacheRechercheEditeurs(const Lieux& lieux,
                                               std::function<void(const QString&)> ajouter)
    : m_lieux(lieux), m_ajouter(std::move(ajouter))
{
    PassageEntreFils::SuivreFin(*this);
}

TacheRechercheEditeurs::Lieux TacheRechercheEditeurs::LieuxDuSysteme()
{
    Lieux lieux;
    lieux.racines = {QStringLiteral("/opt")};
    // The folders of PATH come first, in their own order; the two usual ones are appended for a
    // PATH that is unset or lacks them.
    lieux.dossiersProgrammes =
        SansDoublons(DossiersEnvironnement("PATH", {}) +
                     QStringList{QStringLiteral("/usr/bin"), QStringLiteral("/usr/local/bin")});
    const QString maison = qEnvironmentVariable("XDG_DATA_HOME");
    lieux.dossiersDonnees = SansDoublons(
        QStringList{maison.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : maison} +
        DossiersEnvironnement("XDG_DATA_DIRS",
                              {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")}));
    return lieux;
}

QString TacheRechercheEditeurs::ProgrammeEditeurHtml(const QString& entreeBureau,
                                                     const QStringList& dossiersProgrammes)
{
    QFile fichier(entreeBureau);
    if (!fichier.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QHash<QString, QString> cles;
    bool groupePrincipal = false;
    while (!fichier.atEnd()) {
        const QString ligne = QString::fromUtf8(fichier.readLine()).trimmed();
        if (ligne.startsWith(QLatin1Char('['))) {
            // Other groups, such as the desktop actions, have an Exec of their own, and insert()
            // replaces an earlier value: without this test the last group would win.
            groupePrincipal = ligne == QLatin1String("[Desktop Entry]");
            continue;
        }
        // Only the first "=" separates, so the settings of an "env" command stay in the value.
        const qsizetype egal = ligne.indexOf(QLatin1Char('='));
        // Translated keys ("Name[fr]") are other keys: only the plain ones are read.
        if (groupePrincipal && egal > 0 && !ligne.startsWith(QLatin1Char('#')))
            cles.insert(ligne.left(egal).trimmed(), ligne.mid(egal + 1).trimmed());
    }
    if (cles.value(QStringLiteral("Type")) != QLatin1String("Application") ||
        EstVrai(cles.value(QStringLiteral("Hidden"))) ||
        !Liste(cles.value(QStringLiteral("MimeType")))
             .contains(QStringLiteral("text/html"), Qt::CaseInsensitive))
        return {};
    const QStringList categories = Liste(cles.value(QStringLiteral("Categories")));
    // A browser opens HTML too: only an editor is one.
    if (!categories.contains(QStringLiteral("TextEditor")) &&
        !categories.contains(QStringLiteral("WebDevelopment")))
        return {};
    // TryExec names the program itself, so it goes in unparsed. When it is set but not found the
    // entry is given up, without falling back on Exec.
    const QString essai = cles.value(QStringLiteral("TryExec"));
    return TrouverProgramme(essai.isEmpty() ? ProgrammeCommande(cles.value(QStringLiteral("Exec"))) : essai,
                            dossiersProgrammes);
}

void TacheRechercheEditeurs::run()
{
    for (const QString& racine : m_lieux.racines) {
        if (isInterruptionRequested())
            break;
        ChercherDossier(racine);
    }
    for (const QString& dossier : m_lieux.dossiersProgrammes) {
        if (isInterruptionRequested())
            break;
        ChercherProgrammes(dossier);
    }
    for (const QString& dossier : m_lieux.dossiersDonnees) {
        if (isInterruptionRequested())
            break;
        ChercherEntreesBureau(dossier);
    }
    TfTacheTraitement::TerminerTravail(true);
}

void TacheRechercheEditeurs::ChercherDossier(const QString& dossier)
{
    const QFileInfo info(dossier);
    const QString canonique = info.canonicalFilePath();
    // The canonical path is empty for a folder that does not exist, such as a missing /opt.
    // m_visites is kept for the life of the object, so overlapping roots, or a second call on the
    // same folder, do no work twice.
    if (canonique.isEmpty() || m_visites.contains(canonique))
        return;
    m_visites.insert(canonique);
    const QDir repertoire(dossier);
    // Hidden entries included: editors below hidden folders are found; hidden programs are not.
    const QFileInfoList fichiers =
        repertoire.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QString& programme : NomsProgrammes) {
        if (isInterruptionRequested())
            return;
        for (const QFileInfo& fichier : fichiers) {
            // No execute permission is asked here, unlike in ChercherProgrammes. isFile() is
            // needed because QDir::System also lists broken links, sockets and devices.
            if (!fichier.isHidden() && fichier.isFile() && Correspond(fichier.fileName(), programme))
                AjouterEditeurTrouve(fichier.absoluteFilePath());
        }
    }
    const QFileInfoList sousDossiers = repertoire.entryInfoList(
        QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QFileInfo& sousDossier : sousDossiers) {
        if (isInterruptionRequested())
            return;
        if (!sousDossier.isSymLink())
            ChercherDossier(sousDossier.absoluteFilePath());
    }
}

// The known programs in one folder, its sub-folders left.
void TacheRechercheEditeurs::ChercherProgrammes(const QString& dossier)
{
    const QFileInfoList fichiers = QDir(dossier).entryInfoList(QDir::Files | QDir::Executable, QDir::NoSort);
    for (const QString& programme : NomsProgrammes)
        for (const QFileInfo& fichier : fichiers)
            if (Correspond(fichier.fileName(), programme))
                AjouterEditeurTrouve(fichier.absoluteFilePath());
}

void TacheRechercheEditeurs::ChercherEntreesBureau(const QString& dossierDonnees)
{
    QStringList entrees;
    QDirIterator parcours(dossierDonnees + QStringLiteral("/applications"), {QStringLiteral("*.desktop")},
                          QDir::Files, QDirIterator::Subdirectories);
    while (parcours.hasNext() && !isInterruptionRequested())
        entrees << parcours.next();
    // The iterator promises no order; sorting makes the finds come in the same order from one run
    // to the next.
    entrees.sort();
    for (const QString& entree : std::as_const(entrees)) {
        const QString programme = ProgrammeEditeurHtml(entree, m_lieux.dossiersProgrammes);
        if (!programme.isEmpty())
            AjouterEditeurTrouve(programme);
    }
}

void TacheRechercheEditeurs::AjouterEditeurTrouve(const QString& chemin)
{
    // One program reached twice (a link on the search path, an entry naming it) is listed once.
    const QString canonique = QFileInfo(chemin).canonicalFilePath();
    // With /opt/bluefish/bluefish already found, a link to it in /usr/bin has the same canonical
    // path and is ignored. When no canonical path can be had, the path itself is the key.
    if (m_trouves.contains(canonique.isEmpty() ? chemin : canonique))
        return;
    m_trouves.insert(canonique.isEmpty() ? chemin : canonique);
    // Set before the call, so that the callback can already read it through DernierTrouve().
    m_dernierTrouve = chemin;
    TfTacheTraitement::AppelSynchronise([this, chemin](TfTacheTraitement&) { m_ajouter(chemin); });
}
