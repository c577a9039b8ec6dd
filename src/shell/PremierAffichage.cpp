#include "shell/PremierAffichage.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

PremierAffichage::PremierAffichage(QWidget& widget, std::function<void()> apresPeinture)
    : QObject(&widget), m_apresPeinture(std::move(apresPeinture))
{
    widget.installEventFilter(this);
}

bool PremierAffichage::eventFilter(QObject* objet, QEvent* evenement)
{
    if (!m_vu && evenement->type() == QEvent::Paint) {
        m_vu = true;
        objet->removeEventFilter(this);
        // The filter runs before the paint: what is queued now runs once it is done.
        QTimer::singleShot(0, this, [this] { m_apresPeinture(); });
    }
    return false;
}
