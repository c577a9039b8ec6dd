#pragma once

#include <QLabel>

// A picture control placed at design time where an image button will stand: it carries the
// position, size, hint, enabled state and click handler that the image button (BpRollover) takes
// over when the window shows. Windows connect their click logic to its `clic` signal.
class EmplacementImage : public QLabel
{
    Q_OBJECT

public:
    explicit EmplacementImage(QWidget* parent = nullptr);

    // Emits `clic`: what a click on the control, or on the image button over it, does.
    void Cliquer();

Q_SIGNALS:
    void clic();
    void doubleClic();

protected:
    void mousePressEvent(QMouseEvent* evenement) override;
    void mouseReleaseEvent(QMouseEvent* evenement) override;
    void mouseDoubleClickEvent(QMouseEvent* evenement) override;

private:
    bool m_appui = false;
};
