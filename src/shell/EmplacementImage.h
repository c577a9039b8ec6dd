#pragma once

#include <QLabel>
#include <QPointer>

class BpRollover;

// A picture control placed at design time where an image button will stand: its window shows,
// hides, enables, places it and sets its hint and click handler, and the image button
// (BpRollover) built inside it when the window shows follows all of that. Windows connect their
// click logic to its `clic` signal.
class EmplacementImage : public QLabel
{
    Q_OBJECT

public:
    explicit EmplacementImage(QWidget* parent = nullptr);

    // Emits `clic`: what a click on the control, or on the image button over it, does.
    void Cliquer();

    // The image button over the control, when one is built: the widget the user sees and clicks.
    BpRollover* Bouton() const;
    void AttacherBouton(BpRollover* bouton);

    // Room between the picture and a caption of the control, which reads beside it.
    static constexpr int EcartLegende = 6;

    // A layout gives the control the size its picture (and its caption) asks for.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void clic();
    void doubleClic();

protected:
    void mousePressEvent(QMouseEvent* evenement) override;
    void mouseReleaseEvent(QMouseEvent* evenement) override;
    void mouseDoubleClickEvent(QMouseEvent* evenement) override;
    void resizeEvent(QResizeEvent* evenement) override;

private:
    QPointer<BpRollover> m_bouton;
    bool m_appui = false;
};
