#pragma once

#include <QPushButton>
#include <QString>
#include <QTabWidget>

// The message page's controls carry the names the frame and its tests find them by.
template <typename T> T* Nommer(T* controle, const QString& nom)
{
    controle->setObjectName(nom);
    return controle;
}

inline QPushButton* BoutonNomme(const QString& nom, const QString& texte, const QString& bulle = {})
{
    auto* bouton = Nommer(new QPushButton(texte), nom);
    bouton->setToolTip(bulle);
    return bouton;
}

// Qt's bar forgets a pending re-layout when a later call leaves its tab as it was, and the tab just
// hidden keeps its room: only changes are made.
inline void MontrerOnglet(QTabWidget* onglets, int index, bool visible)
{
    if (onglets->isTabVisible(index) != visible)
        onglets->setTabVisible(index, visible);
}
