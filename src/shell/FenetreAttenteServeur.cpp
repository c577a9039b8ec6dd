/*
 * Shows a line of text over a running bar, and replaces the text with what arrives on a file
 * descriptor. LigneTexte and LireLigneTexte are the two ends of that exchange, as TexteCadre and
 * LireCadre are for the frame's rectangle. Incoming bytes gather in m_recu until a line is
 * complete, since a read may stop in the middle of one. Placer gets its position from Emplacement,
 * which is plain arithmetic on rectangles and touches no window.
 */
#include "shell/FenetreAttenteServeur.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QSocketNotifier>
#include <QVBoxLayout>

#include <cerrno>

#include <unistd.h>

FenetreAttenteServeur::FenetreAttenteServeur(const QString& texte, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint),
      m_texte(new QLabel(texte, this))
{
    setWindowTitle(QApplication::applicationName());
    setAttribute(Qt::WA_ShowWithoutActivating);
    setCursor(Qt::BusyCursor);
    m_texte->setWordWrap(true);
    m_texte->setTextFormat(Qt::PlainText);
    auto* activite = new QProgressBar(this);
    // No end known: the bar runs to and fro while the wait lasts.
    activite->setRange(0, 0);
    activite->setTextVisible(false);
    auto* disposition = new QVBoxLayout(this);
    disposition->addWidget(m_texte);
    disposition->addWidget(activite);
    setFixedWidth(m_texte->fontMetrics().averageCharWidth() * 84);
}

QString FenetreAttenteServeur::Texte() const
{
    return m_texte->text();
}

void FenetreAttenteServeur::DefinirTexte(const QString& texte)
{
    m_texte->setText(texte);
    // The text may take more lines: the notice grows, its width stays.
    adjustSize();
}

QByteArray FenetreAttenteServeur::LigneTexte(const QString& texte)
{
    QByteArray ligne = texte.toUtf8();
    // Backslashes are doubled first: done second, this would also double the one that stands for a
    // line break. A text of two lines thus travels as one.
    ligne.replace('\\', "\\\\").replace('\n', "\\n");
    return ligne + '\n';
}

QString FenetreAttenteServeur::LireLigneTexte(QByteArrayView ligne)
{
    QByteArray texte;
    for (qsizetype i = 0; i < ligne.size(); ++i) {
        // A backslash that ends the line has nothing to escape and is kept as it is.
        if (ligne.at(i) == '\\' && i + 1 < ligne.size()) {
            ++i;
            texte += ligne.at(i) == 'n' ? '\n' : ligne.at(i);
            continue;
        }
        texte += ligne.at(i);
    }
    return QString::fromUtf8(texte);
}

void FenetreAttenteServeur::SuivreTextes(int descripteur)
{
    m_notificateur = new QSocketNotifier(qintptr(descripteur), QSocketNotifier::Read, this);
    connect(m_notificateur, &QSocketNotifier::activated, this,
            [this, descripteur] { LireTextes(descripteur); });
}

void FenetreAttenteServeur::LireTextes(int descripteur)
{
    char tampon[4096];
    const ssize_t lus = ::read(descripteur, tampon, sizeof tampon);
    // Nothing to read for now is not the end: the notifier stays on and calls again.
    if (lus < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    // At the end of input the descriptor stays readable, so a notifier left on would fire without
    // pause.
    if (lus <= 0) {
        // The program closed its end: nothing more to say.
        m_notificateur->setEnabled(false);
        return;
    }
    m_recu.append(tampon, lus);
    const qsizetype fin = m_recu.lastIndexOf('\n');
    if (fin < 0)
        return;
    // Only the last complete line counts. With "un\ndeux\ntr" received, fin is 7 and debut 3:
    // "deux" is shown and "tr" waits for its end. When fin is 0 the search is skipped, as a start
    // of -1 would mean the buffer's last byte.
    const qsizetype debut = fin > 0 ? m_recu.lastIndexOf('\n', fin - 1) + 1 : 0;
    DefinirTexte(LireLigneTexte(QByteArrayView(m_recu).sliced(debut, fin - debut)));
    m_recu.remove(0, fin + 1);
}

void FenetreAttenteServeur::Placer(const QRect& cadre)
{
    // A frame whose middle lies on no screen falls back to the primary one.
    const QScreen* ecran = cadre.isValid() ? QGuiApplication::screenAt(cadre.center()) : nullptr;
    if (!ecran)
        ecran = QGuiApplication::primaryScreen();
    if (!ecran)
        return;
    const QRect zone = ecran->availableGeometry();
    adjustSize();
    const QRect place = Emplacement(frameGeometry().size(), cadre, zone);
    // The frame's size less the title bar and borders a window manager adds.
    const QSize marges = frameGeometry().size() - size();
    // setFixedWidth takes the width without the frame, hence the margins taken off.
    if (place.width() < frameGeometry().width())
        setFixedWidth(place.width() - marges.width());
    move(place.topLeft());
}

QRect FenetreAttenteServeur::Emplacement(const QSize& taille, const QRect& cadre, const QRect& ecran)
{
    QRect place(QPoint(), taille.boundedTo(ecran.size()));
    place.moveCenter(cadre.isValid() ? cadre.center() : ecran.center());
    // QRect's right is left + width - 1, hence the + 1: on a screen from 0 to 1919, a notice 600
    // wide has its left at 1320 at most. The size was bounded first, so the upper limit never
    // falls below the lower.
    place.moveLeft(qBound(ecran.left(), place.left(), ecran.right() + 1 - place.width()));
    place.moveTop(qBound(ecran.top(), place.top(), ecran.bottom() + 1 - place.height()));
    return place;
}

QString FenetreAttenteServeur::TexteCadre(const QRect& cadre)
{
    return QStringLiteral("%1,%2,%3,%4").arg(cadre.x()).arg(cadre.y()).arg(cadre.width()).arg(cadre.height());
}

QRect FenetreAttenteServeur::LireCadre(const QString& texte)
{
    const QStringList parties = texte.split(QLatin1Char(','));
    // Anything but four whole numbers gives a null rectangle, which Placer takes as no frame
    // known.
    if (parties.size() != 4)
        return {};
    int valeurs[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        valeurs[i] = parties.at(i).trimmed().toInt(&ok);
        if (!ok)
            return {};
    }
    return QRect(valeurs[0], valeurs[1], valeurs[2], valeurs[3]);
}
