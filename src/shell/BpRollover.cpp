#include "shell/BpRollover.h"

#include "shell/EmplacementImage.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QMouseEvent>
#include <QPixmapCache>

#include <mutex>
#include <utility>

// The pictures live in this library's resource file, which a static library must initialise
// itself (outside any namespace).
static void InitialiserImagesShell()
{
    Q_INIT_RESOURCE(ImagesShell);
}

namespace {

// Resource path by lower-case name: names compare without regard to case.
const QHash<QString, QString>& indexImages()
{
    static const QHash<QString, QString> index = [] {
        InitialiserImagesShell();
        QHash<QString, QString> resultat;
        QDirIterator it(QStringLiteral(":/images"), {QStringLiteral("*.png")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString chemin = it.next();
            resultat.insert(QFileInfo(chemin).completeBaseName().toLower(), chemin);
        }
        return resultat;
    }();
    return index;
}

// The pictures decoded ahead by path, each taken once by the window's thread.
struct ImagesDecodees
{
    std::mutex verrou;
    QHash<QString, QImage> images;
};

ImagesDecodees& imagesDecodees()
{
    static ImagesDecodees images;
    return images;
}

QPixmap avecCleTransparente(const QPixmap& image)
{
    QImage argb = image.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        auto* ligne = reinterpret_cast<QRgb*>(argb.scanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qRed(ligne[x]) == qRed(BpRollover::CouleurTransparente) &&
                qGreen(ligne[x]) == qGreen(BpRollover::CouleurTransparente) &&
                qBlue(ligne[x]) == qBlue(BpRollover::CouleurTransparente))
                ligne[x] = qRgba(0, 0, 0, 0);
        }
    }
    return QPixmap::fromImage(argb);
}

} // namespace

QPixmap BpRollover::ChargerImage(const QString& nom)
{
    const QString chemin = indexImages().value(nom.toLower());
    if (chemin.isEmpty())
        return {};
    QImage decodee;
    {
        ImagesDecodees& avance = imagesDecodees();
        const std::lock_guard verrou(avance.verrou);
        decodee = avance.images.take(chemin);
    }
    return decodee.isNull() ? QPixmap(chemin) : QPixmap::fromImage(std::move(decodee));
}

void BpRollover::DecoderImagesAvance()
{
    for (const QString& chemin : indexImages()) {
        QImage image(chemin);
        ImagesDecodees& avance = imagesDecodees();
        const std::lock_guard verrou(avance.verrou);
        avance.images.insert(chemin, std::move(image));
    }
}

bool BpRollover::ExisteImage(const QString& nom)
{
    return indexImages().contains(nom.toLower());
}

BpRollover::BpRollover(EmplacementImage* emplacement, const QString& imageNormale, const QString& imageSurvol,
                       const QString& imageSelection)
    : QLabel(emplacement), m_imageNormale(imageNormale), m_imageSurvol(imageSurvol),
      m_imageSelection(imageSelection), m_emplacement(emplacement)
{
    setObjectName(emplacement->objectName() + QStringLiteral("_image"));
    setAlignment(emplacement->alignment());
    setGeometry(emplacement->rect());
    // Without a selected picture the key colour shows what lies behind.
    if (m_imageSelection.isEmpty())
        setAttribute(Qt::WA_TranslucentBackground);
    AfficherImage(m_imageNormale);
    emplacement->AttacherBouton(this);
    // Seen exactly when the placeholder is: a child follows its parent.
    show();
}

BpRollover::~BpRollover()
{
    if (m_emplacement)
        m_emplacement->AttacherBouton(nullptr);
}

void BpRollover::Selectionner(bool selection)
{
    if (selection) {
        if (!m_imageSelection.isEmpty() && m_etat != Selectionne) {
            AfficherImage(m_imageSelection);
            m_etat = Selectionne;
        }
    } else if (m_etat != Normal) {
        m_etat = Normal;
        AfficherImage(m_imageNormale);
    }
}

void BpRollover::AfficherImage(const QString& nom)
{
    // The window makes over a hundred buttons at its first show, many on the same pictures, and
    // each hover shows another one: a picture is decoded (and keyed) once, not at every use.
    const bool transparente = m_imageSelection.isEmpty();
    const QString cle =
        QStringLiteral("BpRollover/%1/%2").arg(QLatin1String(transparente ? "t" : "o")).arg(nom.toLower());
    QPixmap image;
    if (!QPixmapCache::find(cle, &image)) {
        image = ChargerImage(nom);
        if (image.isNull()) {
            // A name without a picture is a fault of the window that names it; the button stays
            // usable, without a picture.
            qWarning("BpRollover: no picture named %s", qPrintable(nom));
            clear();
            return;
        }
        if (transparente)
            image = avecCleTransparente(image);
        QPixmapCache::insert(cle, image);
    }
    setPixmap(image);
}

void BpRollover::enterEvent(QEnterEvent* evenement)
{
    QLabel::enterEvent(evenement);
    if (isVisible() && m_etat == Normal) {
        AfficherImage(m_imageSurvol);
        m_etat = Survol;
    }
}

void BpRollover::leaveEvent(QEvent* evenement)
{
    QLabel::leaveEvent(evenement);
    if (isVisible() && m_etat == Survol) {
        AfficherImage(m_imageNormale);
        m_etat = Normal;
    }
}

void BpRollover::mousePressEvent(QMouseEvent* evenement)
{
    m_appui = evenement->button() == Qt::LeftButton;
    evenement->accept();
}

void BpRollover::mouseReleaseEvent(QMouseEvent* evenement)
{
    const bool clique =
        m_appui && evenement->button() == Qt::LeftButton && rect().contains(evenement->position().toPoint());
    m_appui = false;
    evenement->accept();
    // The placeholder's own click: the window's handler, whatever it is.
    if (clique && isEnabled() && m_emplacement)
        m_emplacement->Cliquer();
}
