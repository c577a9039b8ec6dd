#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

// The worker of the HTML editor search: hands each editor program it finds to `ajouter` on the
// main thread (through the progress dialog's synchronised call), each path once. It walks the
// folder trees below its roots for the known programs (symbolic links to folders are not followed
// and no folder is entered twice, so that a loop in the tree cannot keep it running), then looks
// for them in the program folders, then takes the programs of the desktop entries that edit HTML.
class TacheRechercheEditeurs : public QThread
{
    Q_OBJECT

public:
    struct Lieux
    {
        // Walked down to every sub-folder.
        QStringList racines;
        // Searched without their sub-folders, as the command search path is.
        QStringList dossiersProgrammes;
        // Data folders whose "applications" sub-folder holds desktop entries.
        QStringList dossiersDonnees;
    };

    TacheRechercheEditeurs(const Lieux& lieux, std::function<void(const QString&)> ajouter);

    // The program names looked for, in the order their finds are listed within a folder.
    static const QStringList NomsProgrammes;
    // Where a Linux desktop keeps programs: /opt walked down; the command search path, /usr/bin and
    // /usr/local/bin; the desktop entries of the XDG data folders.
    static Lieux LieuxDuSysteme();
    // The program a desktop entry starts when it is an application that edits HTML (its types
    // name text/html and its categories an editor), found in `dossiersProgrammes` when the entry
    // names it without a folder; empty otherwise.
    static QString ProgrammeEditeurHtml(const QString& entreeBureau, const QStringList& dossiersProgrammes);

    // One folder and, unless asked to stop, its sub-folders.
    void ChercherDossier(const QString& dossier);
    const QString& DernierTrouve() const { return m_dernierTrouve; }

protected:
    void run() override;

private:
    void ChercherProgrammes(const QString& dossier);
    void ChercherEntreesBureau(const QString& dossierDonnees);
    void AjouterEditeurTrouve(const QString& chemin);

    Lieux m_lieux;
    QString m_dernierTrouve;
    std::function<void(const QString&)> m_ajouter;
    QSet<QString> m_visites;
    QSet<QString> m_trouves;
};
