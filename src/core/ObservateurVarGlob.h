#pragma once

#include <QString>

// What the main window shows of the application state. The main window installs itself while it
// exists (VarGlob::DefinirObservateur); without it the setters only store.
class ObservateurVarGlob
{
public:
    virtual ~ObservateurVarGlob() = default;

    // Folder label.
    virtual void AfficherDossier(const QString& nom) = 0;
    // Message label and message-name edit.
    virtual void AfficherMessage(const QString& nom) = 0;
    // Title edit gets the title; the launch-title label gets titreLancement, where every "&" is
    // doubled so that no character is taken as an accelerator.
    virtual void AfficherTitreMessage(const QString& titre, const QString& titreLancement) = 0;
};
