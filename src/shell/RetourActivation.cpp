#include "shell/RetourActivation.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

bool EstModal(const QObject* objet)
{
    const auto* widget = qobject_cast<const QWidget*>(objet);
    return widget && widget->isWindow() && widget->isModal();
}

} // namespace

RetourActivation::RetourActivation(QObject* parent) : QObject(parent)
{
    qApp->installEventFilter(this);
}

bool RetourActivation::eventFilter(QObject* objet, QEvent* evenement)
{
    if (evenement->type() == QEvent::Show && EstModal(objet)) {
        QWidget* fenetre = QApplication::activeWindow();
        // Shown before the window it came over had the keys back: the window it belongs to.
        if ((!fenetre || !fenetre->isVisible()) && static_cast<QWidget*>(objet)->parentWidget())
            fenetre = static_cast<QWidget*>(objet)->parentWidget()->window();
        m_avant.insert(objet, {fenetre, QApplication::focusWidget()});
    } else if (evenement->type() == QEvent::Hide && m_avant.contains(objet)) {
        // Once the hide is over: the caller may show another window meanwhile.
        QTimer::singleShot(0, this,
                           [modal = QPointer<QWidget>(static_cast<QWidget*>(objet)),
                            avant = m_avant.take(objet)] { Rendre(modal, avant); });
    }
    return QObject::eventFilter(objet, evenement);
}

void RetourActivation::Rendre(QWidget* modal, const Avant& avant)
{
    if (modal && modal->isVisible())
        return;
    // A modal still open above takes the keys; else the window the closed one came over.
    QWidget* cible = QApplication::activeModalWidget();
    if (!cible || !cible->isVisible())
        cible = avant.fenetre;
    if (!cible || !cible->isVisible() || !cible->isEnabled() || cible == modal)
        return;
    // Another window that shows has them already (a window manager, or a window shown since).
    if (QWidget* active = QApplication::activeWindow(); active && active != modal && active->isVisible())
        return;
    if (!cible->focusWidget() && avant.focus && avant.focus->window() == cible && avant.focus->isVisible())
        avant.focus->setFocus(Qt::ActiveWindowFocusReason);
    cible->activateWindow();
}
