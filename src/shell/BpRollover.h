#pragma once

#include <QLabel>
#include <QPixmap>
#include <QPointer>

class EmplacementImage;

// An image button built over a design-time picture control (EmplacementImage) when its window
// shows. It lives inside the control and covers it, so that the window keeps working on the
// control alone: showing, hiding, enabling, moving it or changing its hint is what the user sees
// on the button. It shows its normal picture, its hover picture while the mouse is over it, or its
// selected picture while the program keeps it selected. Pictures are the program's resources,
// named without regard to case. A button without a selected picture is drawn with the key colour
// transparent.
class BpRollover : public QLabel
{
    Q_OBJECT

public:
    enum Etat
    {
        Normal = 1,
        Survol = 2,
        Selectionne = 3
    };

    // A child of the placeholder, kept in the window's button list, which frees it.
    BpRollover(EmplacementImage* emplacement, const QString& imageNormale, const QString& imageSurvol,
               const QString& imageSelection = {});
    ~BpRollover() override;

    // true: the selected picture (when there is one); false: the normal picture.
    void Selectionner(bool selection);

    int EtatCourant() const { return m_etat; }
    EmplacementImage* Emplacement() const { return m_emplacement; }

    // The colour that stands for "no picture" around the shapes.
    static constexpr QRgb CouleurTransparente = qRgb(209, 206, 199);

    // A picture of the program by name (without its ".png"; any case); null when none has that
    // name.
    static QPixmap ChargerImage(const QString& nom);
    // Decodes every picture ahead, on a worker thread while the program starts: the window's
    // thread then only wraps the ones it shows. A picture asked before its turn is read as usual.
    static void DecoderImagesAvance();
    static bool ExisteImage(const QString& nom);

protected:
    void enterEvent(QEnterEvent* evenement) override;
    void leaveEvent(QEvent* evenement) override;
    void mousePressEvent(QMouseEvent* evenement) override;
    void mouseReleaseEvent(QMouseEvent* evenement) override;

private:
    void AfficherImage(const QString& nom);

    QString m_imageNormale;
    QString m_imageSurvol;
    QString m_imageSelection;
    QPointer<EmplacementImage> m_emplacement;
    int m_etat = Normal;
    bool m_appui = false;
};
