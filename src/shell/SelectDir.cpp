/*
 * Lets the user pick a folder, restoring the process's current directory after the dialog;
 * cancelling returns false and leaves `dossier` unchanged.
 */
#include "shell/SelectDir.h"

#include <QDir>
#include <QFileDialog>

bool ChoisirDossier(QWidget* proprietaire, QString& dossier)
{
    const QString courant = QDir::currentPath();
    const QString choisi =
        QFileDialog::getExistingDirectory(proprietaire, QString(), dossier, QFileDialog::ShowDirsOnly);
    QDir::setCurrent(courant);
    if (choisi.isEmpty())
        return false;
    dossier = choisi;
    return true;
}
