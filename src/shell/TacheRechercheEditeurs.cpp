#include "shell/TacheRechercheEditeurs.h"

#include "shell/TfTacheTraitement.h"

#include <QDir>
#include <QFileInfo>

const QStringList TacheRechercheEditeurs::NomsProgrammes = {
    QStringLiteral("Dreamweaver.exe"), QStringLiteral("netscp6.exe"), QStringLiteral("netscp.exe"),
    QStringLiteral("golive.exe"),      QStringLiteral("FRONTPG.EXE"), QStringLiteral("fpxpress.EXE"),
    QStringLiteral("nvu.exe"),         QStringLiteral("kompozer.exe")};

namespace {

// Programs here carry no ".exe": either form of a name counts.
bool Correspond(const QString& nomFichier, const QString& programme)
{
    if (nomFichier.compare(programme, Qt::CaseInsensitive) == 0)
        return true;
    return nomFichier.compare(programme.chopped(4), Qt::CaseInsensitive) == 0;
}

} // namespace

TacheRechercheEditeurs::TacheRechercheEditeurs(const QStringList& racines,
                                               std::function<void(const QString&)> ajouter)
    : m_racines(racines), m_ajouter(std::move(ajouter))
{
}

QStringList TacheRechercheEditeurs::RacinesParDefaut()
{
    return {QStringLiteral("/usr/bin"), QStringLiteral("/usr/local/bin"), QStringLiteral("/opt"),
            QDir::homePath()};
}

void TacheRechercheEditeurs::run()
{
    for (const QString& racine : m_racines) {
        if (isInterruptionRequested())
            break;
        ChercherDossier(racine);
    }
    TfTacheTraitement::TerminerTravail(true);
}

void TacheRechercheEditeurs::ChercherDossier(const QString& dossier)
{
    const QFileInfo info(dossier);
    const QString canonique = info.canonicalFilePath();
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

void TacheRechercheEditeurs::AjouterEditeurTrouve(const QString& chemin)
{
    m_dernierTrouve = chemin;
    TfTacheTraitement::AppelSynchronise([this, chemin](TfTacheTraitement&) { m_ajouter(chemin); });
}
