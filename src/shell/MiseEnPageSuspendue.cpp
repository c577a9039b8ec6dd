#include "shell/MiseEnPageSuspendue.h"

#include <QLayout>
#include <QWidget>

MiseEnPageSuspendue::MiseEnPageSuspendue(QWidget* page, const QWidget& conteneur)
{
    // In a window on screen the page must be laid out as it shows.
    if (!page || !page->layout() || conteneur.window()->isVisible())
        return;
    m_disposition = page->layout();
    m_active = m_disposition->isEnabled();
    m_disposition->setEnabled(false);
}

MiseEnPageSuspendue::~MiseEnPageSuspendue()
{
    if (m_disposition)
        m_disposition->setEnabled(m_active);
}
