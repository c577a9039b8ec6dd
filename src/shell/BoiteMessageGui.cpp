#include "shell/BoiteMessageGui.h"

#include "shell/FinSession.h"
#include "shell/RetourActivation.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QSpacerItem>
#include <QThread>

namespace {

Q_LOGGING_CATEGORY(journalBoites, "email.boites")

constexpr std::pair<BoiteMessage::Bouton, QMessageBox::StandardButton> correspondances[] = {
    {BoiteMessage::Ok, QMessageBox::Ok},
    {BoiteMessage::Annuler, QMessageBox::Cancel},
    {BoiteMessage::Oui, QMessageBox::Yes},
    {BoiteMessage::Non, QMessageBox::No},
    {BoiteMessage::Abandonner, QMessageBox::Abort},
    {BoiteMessage::Reessayer, QMessageBox::Retry},
    {BoiteMessage::Ignorer, QMessageBox::Ignore},
};

// Room the window manager's frame takes beside the title: its icon and its three buttons.
constexpr int MargeTitre = 160;

// Wide enough for the whole title: a box only as wide as a short text leaves the window manager too
// little room for it beside its buttons, and the title shows cut.
void LargeurPourTitre(QMessageBox& boite)
{
    auto* grille = qobject_cast<QGridLayout*>(boite.layout());
    if (!grille)
        return;
    QFont police = QApplication::font("QMdiSubWindowTitleBar");
    police.setBold(true);
    const int largeur = QFontMetrics(police).horizontalAdvance(boite.windowTitle()) + MargeTitre;
    grille->addItem(new QSpacerItem(largeur, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                    grille->rowCount(), 0, 1, grille->columnCount());
}

// Escape's answer: the cancelling one offered, else the only one.
BoiteMessage::Bouton ReponseSansChoix(int boutons)
{
    if (boutons & BoiteMessage::Annuler)
        return BoiteMessage::Annuler;
    if (boutons & BoiteMessage::Non)
        return BoiteMessage::Non;
    return BoiteMessage::Ok;
}

BoiteMessage::Bouton montrer(BoiteMessage::Genre genre, const QString& titre, const QString& texte,
                             int boutons, BoiteMessage::Bouton parDefaut)
{
    // Nobody may be there to answer at the session's end.
    if (FinSession::Commencee()) {
        qCInfo(journalBoites).noquote() << "Not asked at the end of the session:" << texte;
        return ReponseSansChoix(boutons);
    }
    QMessageBox::StandardButtons qtBoutons;
    for (const auto& [notre, qt] : correspondances) {
        if (boutons & notre)
            qtBoutons |= qt;
    }
    if (!qtBoutons)
        qtBoutons = QMessageBox::Ok;
    QMessageBox::Icon icone = QMessageBox::Information;
    switch (genre) {
    case BoiteMessage::Genre::Information:
        icone = QMessageBox::Information;
        break;
    case BoiteMessage::Genre::Avertissement:
        icone = QMessageBox::Warning;
        break;
    case BoiteMessage::Genre::Confirmation:
        icone = QMessageBox::Question;
        break;
    case BoiteMessage::Genre::Erreur:
        icone = QMessageBox::Critical;
        break;
    }
    QMessageBox boite(icone, titre.isEmpty() ? QApplication::applicationName() : titre, texte, qtBoutons,
                      QApplication::activeWindow());
    for (const auto& [notre, qt] : correspondances) {
        if (notre == parDefaut && (qtBoutons & qt))
            boite.setDefaultButton(qt);
    }
    LargeurPourTitre(boite);
    const auto choisi = static_cast<QMessageBox::StandardButton>(boite.exec());
    for (const auto& [notre, qt] : correspondances) {
        if (qt == choisi)
            return notre;
    }
    // Closed by Escape, the close box or the session's end.
    return ReponseSansChoix(boutons);
}

} // namespace

BoiteMessageGui::BoiteMessageGui()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        m_retour = std::make_unique<RetourActivation>();
    // The boxes open when the session ends close as Escape closes them.
    m_finSession = QObject::connect(&FinSession::Instance(), &FinSession::commencee, [] {
        for (QWidget* fenetre : QApplication::topLevelWidgets())
            if (auto* boite = qobject_cast<QMessageBox*>(fenetre); boite && boite->isVisible())
                boite->done(-1);
    });
}

BoiteMessageGui::~BoiteMessageGui()
{
    QObject::disconnect(m_finSession);
}

BoiteMessage::Bouton BoiteMessageGui::afficher(Genre genre, const QString& titre, const QString& texte,
                                               int boutons, Bouton parDefaut)
{
    auto* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return montrer(genre, titre, texte, boutons, parDefaut);
    Bouton resultat = ReponseSansChoix(boutons);
    FinSession::AppelerEnAttendant(*app,
                                   [&] { resultat = montrer(genre, titre, texte, boutons, parDefaut); });
    return resultat;
}
