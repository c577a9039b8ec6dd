#pragma once

#include <QPointer>

class QLayout;
class QWidget;

// Holds a page's layout back while it is put in a notebook or a stack: the first page added
// becomes the current one and is shown, which lays out its whole content at once. While the
// notebook's window is not on screen that work is thrown away, since the window lays everything
// out again at its own size when it shows. The layout comes back as it was when this object ends.
class MiseEnPageSuspendue
{
public:
    MiseEnPageSuspendue(QWidget* page, const QWidget& conteneur);
    ~MiseEnPageSuspendue();

    MiseEnPageSuspendue(const MiseEnPageSuspendue&) = delete;
    MiseEnPageSuspendue& operator=(const MiseEnPageSuspendue&) = delete;

private:
    QPointer<QLayout> m_disposition;
    bool m_active = false;
};
