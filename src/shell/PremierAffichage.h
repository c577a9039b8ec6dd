#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Calls back once, right after a widget's first paint has been done (the start-up benchmark's
// end point).
class PremierAffichage : public QObject
{
public:
    PremierAffichage(QWidget& widget, std::function<void()> apresPeinture);

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    std::function<void()> m_apresPeinture;
    bool m_vu = false;
};
