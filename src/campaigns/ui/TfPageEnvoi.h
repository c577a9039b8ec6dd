#pragma once

#include "shell/PageApplication.h"

class QAbstractItemModel;
class QListView;
class QTabWidget;

// The sending page: the sending queue and the sending client's log.
class TfPageEnvoi : public PageApplication
{
    Q_OBJECT

public:
    enum Onglet
    {
        OngletFileAttente = 0,
        OngletLog = 1
    };

    explicit TfPageEnvoi(QWidget* parent = nullptr);

    // Shows the sending client's log (a list model of lines, not taken over) in tabLog, whose
    // caption counts the lines.
    void AfficherJournalSuivi(QAbstractItemModel* journal);

    void AppliquerTextes() override;

    QTabWidget* tabsSuiviEnvois;
    QWidget* tabFileAttente;
    QWidget* tabLog;
    QListView* lbLogSuivi;

private:
    void LegenderLog();

    QAbstractItemModel* m_journal = nullptr;
};
