#include "campaigns/ui/TfPageEnvoi.h"

#include <QAbstractItemModel>
#include <QListView>
#include <QTabWidget>
#include <QVBoxLayout>

TfPageEnvoi::TfPageEnvoi(QWidget* parent) : PageApplication(parent)
{
    setObjectName(QStringLiteral("Page3"));
    tabsSuiviEnvois = new QTabWidget(this);
    tabsSuiviEnvois->setObjectName(QStringLiteral("tabsSuiviEnvois"));
    tabFileAttente = new QWidget;
    tabFileAttente->setObjectName(QStringLiteral("tabFileAttente"));
    tabLog = new QWidget;
    tabLog->setObjectName(QStringLiteral("tabLog"));
    lbLogSuivi = new QListView(tabLog);
    lbLogSuivi->setObjectName(QStringLiteral("lbLogSuivi"));
    lbLogSuivi->setEditTriggers(QAbstractItemView::NoEditTriggers);
    (new QVBoxLayout(tabLog))->addWidget(lbLogSuivi);
    tabsSuiviEnvois->addTab(tabFileAttente, QString());
    tabsSuiviEnvois->addTab(tabLog, QString());
    (new QVBoxLayout(this))->addWidget(tabsSuiviEnvois);
    AppliquerTextes();
}

void TfPageEnvoi::AfficherJournalSuivi(QAbstractItemModel* journal)
{
    if (m_journal)
        m_journal->disconnect(this);
    m_journal = journal;
    lbLogSuivi->setModel(journal);
    if (journal) {
        connect(journal, &QAbstractItemModel::rowsInserted, this, &TfPageEnvoi::LegenderLog);
        connect(journal, &QAbstractItemModel::rowsRemoved, this, &TfPageEnvoi::LegenderLog);
        connect(journal, &QAbstractItemModel::modelReset, this, &TfPageEnvoi::LegenderLog);
    }
    LegenderLog();
}

void TfPageEnvoi::AppliquerTextes()
{
    tabsSuiviEnvois->setTabText(OngletFileAttente, QStringLiteral("Spool"));
    LegenderLog();
}

void TfPageEnvoi::LegenderLog()
{
    const int lignes = m_journal ? m_journal->rowCount() : 0;
    tabsSuiviEnvois->setTabText(OngletLog, QStringLiteral("Log (%1)").arg(lignes));
    if (lignes > 0)
        lbLogSuivi->scrollToBottom();
}
