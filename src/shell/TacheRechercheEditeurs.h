#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

// The worker of the HTML editor search: walks the folder trees below its roots and hands each
// editor program it finds to `ajouter` on the main thread (through the progress dialog's
// synchronised call). Symbolic links to folders are not followed and no folder is entered twice,
// so that a loop in the tree cannot keep it running.
class TacheRechercheEditeurs : public QThread
{
    Q_OBJECT

public:
    TacheRechercheEditeurs(const QStringList& racines, std::function<void(const QString&)> ajouter);

    // The program names looked for, in the order their finds are listed within a folder.
    static const QStringList NomsProgrammes;
    // Where editors live on this system: /usr/bin, /usr/local/bin, /opt and the home folder.
    static QStringList RacinesParDefaut();

    // One folder and, unless asked to stop, its sub-folders.
    void ChercherDossier(const QString& dossier);
    const QString& DernierTrouve() const { return m_dernierTrouve; }

protected:
    void run() override;

private:
    void AjouterEditeurTrouve(const QString& chemin);

    QStringList m_racines;
    QString m_dernierTrouve;
    std::function<void(const QString&)> m_ajouter;
    QSet<QString> m_visites;
};
