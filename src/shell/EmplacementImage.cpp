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
    // The button's picture is drawn at the control's start: a caption of the control reads after
    // it, not under it.
    setIndent(m_bouton && !text().isEmpty() ? m_bouton->sizeHint().width() + EcartLegende : -1);
    updateGeometry();
}

QSize EmplacementImage::sizeHint() const
{
    if (!m_bouton)
        return QLabel::sizeHint();
    if (text().isEmpty())
        return m_bouton->sizeHint();
    return QLabel::sizeHint().expandedTo(m_bouton->sizeHint());
}

QSize EmplacementImage::minimumSizeHint() const
{
    if (!m_bouton)
        return QLabel::minimumSizeHint();
    if (text().isEmpty())
        return m_bouton->minimumSizeHint();
    return QLabel::minimumSizeHint().expandedTo(m_bouton->minimumSizeHint());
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
