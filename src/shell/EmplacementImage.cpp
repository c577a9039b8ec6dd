#include "shell/EmplacementImage.h"

#include <QMouseEvent>

EmplacementImage::EmplacementImage(QWidget* parent) : QLabel(parent) {}

void EmplacementImage::Cliquer()
{
    Q_EMIT clic();
}

void EmplacementImage::mousePressEvent(QMouseEvent* evenement)
{
    // Accepted so that the release comes back here.
    m_appui = evenement->button() == Qt::LeftButton;
    evenement->accept();
}

void EmplacementImage::mouseReleaseEvent(QMouseEvent* evenement)
{
    // A click is a press and a release of the left button over the control, as for a button.
    const bool clique =
        m_appui && evenement->button() == Qt::LeftButton && rect().contains(evenement->position().toPoint());
    m_appui = false;
    evenement->accept();
    if (clique && isEnabled())
        Cliquer();
}

void EmplacementImage::mouseDoubleClickEvent(QMouseEvent* evenement)
{
    QLabel::mouseDoubleClickEvent(evenement);
    if (evenement->button() == Qt::LeftButton && isEnabled())
        Q_EMIT doubleClic();
}
