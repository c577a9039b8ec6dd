/*
 * Edits the HTML source as plain text in a single text area, which holds all the state: the
 * source, the modified mark, the undo history and the selection. Each answer is read from it on
 * demand, so nothing has to be kept in step. Loading replaces the text at once and announces its
 * end from the event loop.
 */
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
    // Focus events go to the text area, not to this widget; the filter is how eventFilter sees the
    // focus leave and emits Sortie.
    m_zone->installEventFilter(this);
    setFocusProxy(m_zone);
    // Its answers change with each edit: the page follows the typing through it.
    connect(m_zone, &QPlainTextEdit::textChanged, this, &EditeurHtml::EtatRecu);
}

void EditeurHtmlSimple::ChargerFichier(const QString& chemin)
{
    QString source;
    LireFichierTexte(chemin, source);
    DefinirSource(source);
    // Queued, so that ChargerFichier has returned before the signal arrives; with this as context,
    // nothing is emitted if the editor is destroyed first.
    QTimer::singleShot(0, this, [this] { Q_EMIT ChargementTermine(); });
}

void EditeurHtmlSimple::DefinirSource(const QString& source)
{
    m_zone->setPlainText(source);
    m_zone->document()->setModified(false);
}

std::optional<QString> EditeurHtmlSimple::LireSource() const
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

void EditeurHtmlSimple::Executer(Commande commande)
{
    switch (commande) {
    case Commande::Annuler:
        m_zone->undo();
        return;
    case Commande::Refaire:
        m_zone->redo();
        return;
    case Commande::Couper:
        m_zone->cut();
        return;
    case Commande::Copier:
        m_zone->copy();
        return;
    case Commande::Coller:
        m_zone->paste();
        return;
    // Formatting, table and dialog commands have no meaning on raw source and are ignored.
    default:
        return;
    }
}

bool EditeurHtmlSimple::Possible(Commande commande) const
{
    switch (commande) {
    case Commande::Couper:
    case Commande::Copier:
        return m_zone->textCursor().hasSelection();
    case Commande::Coller:
        return m_zone->canPaste();
    default:
        return false;
    }
}

QStringList EditeurHtmlSimple::ExtraireImages(const QString& source)
{
    // One group for each way of writing the value: double quotes, single quotes, or none. <img
    // src="a.png"><IMG SRC=b.gif> gives a.png, then b.gif. Values stay as written, entities
    // included.
    static const QRegularExpression image(
        QStringLiteral(R"re(<img\b[^>]*?\bsrc\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))re"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList images;
    for (auto it = image.globalMatch(source); it.hasNext();) {
        const QRegularExpressionMatch trouve = it.next();
        // A group that took no part starts at -1, so one value is added per match; an empty src=""
        // has a valid start and adds an empty string.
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
    // The focus event is only observed: the text area still receives it.
    return EditeurHtml::eventFilter(objet, evenement);
}
