#pragma once

#include "shell/BpRollover.h"
#include "shell/EmplacementImage.h"
#include "shell/MessageOuvert.h"
#include "shell/PageApplication.h"
#include "shell/TfApplication.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QTimer>

// The frame's four pages as the program registers them, each a page that does nothing until a
// test gives its own (DefinirPage).
inline void InscrirePagesVides(CadreApplication& cadre)
{
    for (const auto page : {CadreApplication::PageMessage, CadreApplication::PageDestinataires,
                            CadreApplication::PageEnvoi, CadreApplication::PageSuivi})
        cadre.AjouterPage(CadreApplication::DescriptionProgramme(page), nullptr);
}

// A control of the frame, by its object name, as a test reads it (null when there is none).
template <typename T> T* ControleCadre(const QWidget& fenetre, const char* nom)
{
    return fenetre.findChild<T*>(QLatin1String(nom));
}

// The frames that exist, found as a test finds a window: by object name.
inline QList<QWidget*> FenetresCadre()
{
    QList<QWidget*> fenetres;
    for (QWidget* fenetre : QApplication::topLevelWidgets())
        if (fenetre->objectName() == QLatin1String("fApplication"))
            fenetres.append(fenetre);
    return fenetres;
}

inline QTabWidget* OngletsCadre(const QWidget& fenetre)
{
    return fenetre.findChild<QTabWidget*>(QStringLiteral("tabOnglet"), Qt::FindDirectChildrenOnly);
}
