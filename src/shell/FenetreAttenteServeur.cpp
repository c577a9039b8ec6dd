#include "shell/FenetreAttenteServeur.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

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
