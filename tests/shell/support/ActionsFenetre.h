#pragma once

#include "shell/BpRollover.h"
#include "shell/EmplacementImage.h"
#include "shell/support/CadreTest.h"

#include <QDir>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWidget>

// What a suite does to a window as the user does, kept apart from CadreTest.h, which the
// benchmarks include without linking Qt Test.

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

// Goes to one of the frame's four pages (CadreApplication::PageMessage...) by its image button.
inline void AllerALaPage(const QWidget& fenetre, int page)
{
    const char* boutons[] = {"bpContenu", "bpDestinataires", "bpEnvoi", "bpStats"};
    CliquerImage(ControleCadre<EmplacementImage>(fenetre, boutons[page]));
    QTRY_COMPARE(OngletsCadre(fenetre)->currentIndex(), page);
}

// Shows a tab as the user does: a click on it where the tab bar shows it.
inline void CliquerOnglet(QTabWidget& onglets, int index)
{
    QTabBar* barre = onglets.tabBar();
    QVERIFY(barre->isVisible() && onglets.isTabVisible(index) && onglets.isTabEnabled(index));
    QTest::mouseClick(barre, Qt::LeftButton, {}, barre->tabRect(index).center());
}
