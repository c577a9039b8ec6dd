#pragma once

#include "shell/DialogueOkAnnuler.h"

#include <memory>
#include <vector>

class BpRollover;
class EmplacementImage;
class QComboBox;
class QLabel;

// The list of Internet access providers from which the settings dialog takes an SMTP server.
// Each line of the provider file is "name:host"; the list shows whole lines.
class TfSelectProvider : public DialogueOkAnnuler
{
    Q_OBJECT

public:
    explicit TfSelectProvider(QWidget* proprietaire);
    ~TfSelectProvider() override;

    // Empties the list, then fills it with the lines of the file (8-bit text); a missing or
    // unreadable file leaves it empty.
    void ChargerListe(const QString& fichier);
    // The SMTP host of a provider line: everything after its first ":"; null without one.
    static QString ServeurDeLigne(const QString& ligne);

    void FormShow() override;
    void FormHide() override;
    void bpOkClick() override { bpSelectionProviderClick(); }
    void bpCancelClick() override { bpAbandonSelectionProviderClick(); }
    void bpSelectionProviderClick();
    void bpAbandonSelectionProviderClick();

    QLabel* affListeFournisseurDAcces;
    QComboBox* cbSelectProvider;
    EmplacementImage* bpSelectionProvider;
    EmplacementImage* bpAbandonSelectionProvider;
    std::vector<std::unique_ptr<BpRollover>> ListeBoutons;
};

// The provider dialog while the settings dialog shows; null otherwise.
extern TfSelectProvider* fSelectProvider;
