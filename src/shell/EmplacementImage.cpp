#include "shell/EmplacementImage.h"

#include "shell/BpRollover.h"

#include <QMouseEvent>

EmplacementImage::EmplacementImage(QWidget* parent) : QLabel(parent) {}

void EmplacementImage::Cliquer()
{
    Q_EMIT clic();
}

BpRollover* EmplacementImage::Bouton() const
{
    return m_bouton;
}

void EmplacementImage::AttacherBouton(BpRollover* bouton)
{
    m_bouton = bouton;
    updateGeometry();
}

QSize EmplacementImage::sizeHint() const
{
    return m_bouton ? m_bouton->sizeHint() : QLabel::sizeHint();
}

QSize EmplacementImage::minimumSizeHint() const
{
    return m_bouton ? m_bouton->minimumSizeHint() : QLabel::minimumSizeHint();
}

void EmplacementImage::resizeEvent(QResizeEvent* evenement)
{
    QLabel::resizeEvent(evenement);
    if (m_bouton)
        m_bouton->setGeometry(rect());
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
