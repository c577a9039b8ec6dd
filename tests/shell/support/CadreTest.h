#pragma once

#include "shell/BpRollover.h"
#include "shell/EmplacementImage.h"
#include "shell/MessageOuvert.h"
#include "shell/PageApplication.h"
#include "shell/TfApplication.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

// A picture of the window, "windows-<nom>.png" in EMAIL_CAPTURES_DIR (the build's screenshots by
// default).
inline void CapturerFenetre(QWidget& fenetre, const QString& nom)
{
    const QString dossier =
        qEnvironmentVariable("EMAIL_CAPTURES_DIR", QStringLiteral(EMAIL_BINARY_DIR "/screenshots"));
    QDir().mkpath(dossier);
    QVERIFY(fenetre.grab().save(dossier + QStringLiteral("/windows-") + nom + QStringLiteral(".png")));
}

// Clicks the image button of the control as a user does: it shows, it is enabled, and the click
// lands on it.
inline void CliquerImage(EmplacementImage* controle)
{
    QVERIFY(controle);
    BpRollover* bouton = controle->Bouton();
    QVERIFY2(bouton && bouton->isVisible() && bouton->isEnabled(), qPrintable(controle->objectName()));
    QTest::mouseClick(bouton, Qt::LeftButton);
}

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
