#pragma once

#include <QDateTime>
#include <QStringListModel>

// The sending log: the client's log notices, oldest first, for the list lbLogSuivi of the tab
// tabLog. It keeps the 80 latest lines and the new one, so it never holds more than 81.
// GUI thread only: the demand listener reaches it through synchronised calls.
class JournalSuivi : public QStringListModel
{
    Q_OBJECT

public:
    static constexpr int LignesConservees = 80;

    explicit JournalSuivi(QObject* parent = nullptr);

    // Drops the oldest lines while more than LignesConservees remain, then appends the moment (the
    // user's short date and long time formats), " - " and the text.
    void AjouterLigne(const QString& infos, const QDateTime& moment = QDateTime::currentDateTime());
    QStringList Lignes() const { return stringList(); }
    // The caption of tabLog: "Log (12)" with twelve lines.
    QString TexteOnglet() const;

Q_SIGNALS:
    // After each line, with the new caption of tabLog.
    void texteOngletChange(const QString& texte);
};
