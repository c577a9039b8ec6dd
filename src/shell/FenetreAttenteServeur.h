#pragma once

#include <QWidget>

class QLabel;

// The small notice that the program waits for its database server, shown by a process of its own
// ("avisAttente") while the main window's thread is blocked in that wait and paints nothing. It
// stays on top without taking the focus; its running bar shows that the program is alive.
class FenetreAttenteServeur : public QWidget
{
    Q_OBJECT

public:
    explicit FenetreAttenteServeur(const QString& texte, QWidget* parent = nullptr);
    QString Texte() const;

private:
    QLabel* m_texte;
};
