#include "messages/ui/EditeurHtmlSimple.h"

#include "core/FileFct.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

EditeurHtmlSimple::EditeurHtmlSimple(QWidget* parent) : EditeurHtml(parent), m_zone(new QPlainTextEdit(this))
{
    auto* disposition = new QVBoxLayout(this);
    disposition->setContentsMargins(0, 0, 0, 0);
    disposition->addWidget(m_zone);
    m_zone->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_zone->installEventFilter(this);
    setFocusProxy(m_zone);
}

void EditeurHtmlSimple::ChargerFichier(const QString& chemin)
{
    QString source;
    LireFichierTexte(chemin, source);
    DefinirSource(source);
    QTimer::singleShot(0, this, [this] { Q_EMIT ChargementTermine(); });
}

void EditeurHtmlSimple::DefinirSource(const QString& source)
{
    m_zone->setPlainText(source);
    m_zone->document()->setModified(false);
}

QString EditeurHtmlSimple::DonnerSource() const
{
    return m_zone->toPlainText();
}

bool EditeurHtmlSimple::Modifie() const
{
    return m_zone->document()->isModified();
}

void EditeurHtmlSimple::DefinirModifie(bool modifie)
{
    m_zone->document()->setModified(modifie);
}

QStringList EditeurHtmlSimple::DonnerImages() const
{
    return ExtraireImages(DonnerSource());
}

void EditeurHtmlSimple::InsererTexte(const QString& texte)
{
    m_zone->insertPlainText(texte);
}

QStringList EditeurHtmlSimple::ExtraireImages(const QString& source)
{
    static const QRegularExpression image(
        QStringLiteral(R"re(<img\b[^>]*?\bsrc\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))re"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList images;
    for (auto it = image.globalMatch(source); it.hasNext();) {
        const QRegularExpressionMatch trouve = it.next();
        for (int groupe = 1; groupe <= 3; ++groupe)
            if (trouve.capturedStart(groupe) >= 0)
                images << trouve.captured(groupe);
    }
    return images;
}

bool EditeurHtmlSimple::eventFilter(QObject* objet, QEvent* evenement)
{
    if (objet == m_zone && evenement->type() == QEvent::FocusOut)
        Q_EMIT Sortie();
    return EditeurHtml::eventFilter(objet, evenement);
}
