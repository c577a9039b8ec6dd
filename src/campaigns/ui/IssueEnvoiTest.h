#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QAbstractItemModel;

// The outcome of the test sends queued from this window, told in a box once each has ended: the
// sending client sends them later, and a test that sent nothing or failed for an address would
// otherwise show only in the sending log. Each refresh of the history (the client's notice when a
// campaign ends) looks at the tests still running.
class IssueEnvoiTest : public QObject
{
    Q_OBJECT

public:
    explicit IssueEnvoiTest(QObject* parent = nullptr);

    // The sending log, whose lines about the campaign give the reasons.
    void DefinirJournal(QAbstractItemModel* journal) { m_journal = journal; }
    void Attendre(int indiceSuivi);
    // The box's text; empty when every address was sent.
    static QString Texte(int envoyes, int echecs, const QStringList& raisons);

private:
    void Examiner();
    QStringList Raisons(int indiceSuivi) const;

    QList<int> m_attendues;
    QPointer<QAbstractItemModel> m_journal;
    QMetaObject::Connection m_rafraichissement;
    bool m_examenPrevu = false;
};
