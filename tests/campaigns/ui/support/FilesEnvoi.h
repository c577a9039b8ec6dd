#pragma once

#include "campaigns/ui/TfPageEnvoi.h"
#include "database/TdmProg.h"
#include "database/dataset/DataSet.h"

#include <QAbstractItemModel>
#include <QString>
#include <QTableView>

// What the client's notice or the safety timer does in the program: the queue and the history
// read again.
inline void RafraichirFiles()
{
    dmProg->tEntSuiviAEnvoyer.Refresh();
    dmProg->tEntSuiviEnvoye.Refresh();
}

// The status text the history shows for a campaign; empty when it is not there.
inline QString StatutHistorique(int indiceSuivi)
{
    DataSet& historique = dmProg->tEntSuiviEnvoye;
    QString texte;
    for (int ligne = 0; ligne < historique.RecordCount(); ++ligne)
        historique.WithRow(ligne, [&] {
            if (historique.FieldByName(QStringLiteral("Indice Suivi")).AsInteger() == indiceSuivi)
                texte = historique.FieldByName(QStringLiteral("Status")).DisplayText();
        });
    return texte;
}

// The queue row of a campaign as the grid shows it: the text of the column with that title; empty
// when not queued.
inline QString TexteAffiche(TfPageEnvoi& page, int indiceSuivi, const QString& titre)
{
    DataSet& file = dmProg->tEntSuiviAEnvoyer;
    QAbstractItemModel& grille = *page.dbgSuivi->model();
    int colonne = -1;
    for (int c = 0; c < grille.columnCount(); ++c)
        if (grille.headerData(c, Qt::Horizontal).toString() == titre)
            colonne = c;
    for (int ligne = 0; ligne < grille.rowCount(); ++ligne) {
        int indice = 0;
        file.WithRow(ligne, [&] {
            indice = static_cast<int>(file.FieldByName(QStringLiteral("Indice Suivi")).AsInteger());
        });
        if (indice == indiceSuivi)
            return grille.index(ligne, colonne).data().toString();
    }
    return {};
}

// The status text of a campaign's queue row; empty when not queued.
inline QString StatutAffiche(TfPageEnvoi& page, int indiceSuivi)
{
    return TexteAffiche(page, indiceSuivi, QStringLiteral("Status"));
}
