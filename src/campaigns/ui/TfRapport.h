#pragma once

#include "shell/DialogueOkAnnuler.h"

#include <QStringList>
#include <QVariant>

#include <QPageLayout>
#include <QPointer>

#include <memory>
#include <vector>

class BpRollover;
class CurseurOccupe;
class EmplacementImage;
class PreparationRapport;
class QComboBox;
class QPushButton;
class QTextDocument;

// The report chooser of the tracking page: the templates "en_<name>.fr3" of the installation's
// "reports" folder, previewed on the history's current campaign; with " -r" on the command line
// the chosen template opens in the designer.
class TfRapport : public DialogueOkAnnuler
{
    Q_OBJECT

public:
    explicit TfRapport(QWidget* parent = nullptr);
    ~TfRapport() override;

    void FormShow() override;
    void FormHide() override;
    void bpOkClick() override { bpOKClick(); }
    void bpCancelClick() override { reject(); }
    void reject() override;

    // Prepares the chosen report on a thread of its own; the chooser closes once the preview or
    // the error has been shown.
    void bpOKClick();
    void bpEditRapportClick();
    void RemplirListeRapports();
    bool ListerRapports(QComboBox& liste) const;
    // False when no name is chosen.
    bool ObtenirCheminRapport(QString& chemin) const;
    // Starts preparing the chosen report; false when there is none to show (a message said why).
    bool AfficherRapport();
    // Whether a report is being prepared.
    bool EnPreparation() const { return !m_preparation.isNull(); }
    QVariant reportUserFunction(const QString& nom, const QVariantList& arguments) const;
    static QString ConvertirUtf7(const QString& chaine);

    // The installation's "reports" folder, with its final "/".
    static QString CheminDossierRapports();

    // The program's arguments; " -r" shows the designer button.
    QStringList Arguments;
    QString DossierRapports;

    QComboBox* cbSelectRapport;
    EmplacementImage* bpOK;
    EmplacementImage* bpCancel;
    QPushButton* bpEditRapport;

private:
    void RapportPrepare(const std::shared_ptr<QTextDocument>& document, const QPageLayout& miseEnPage,
                        const QString& erreur);
    void ArreterPreparation();

    std::vector<std::unique_ptr<BpRollover>> m_boutons;
    QPointer<PreparationRapport> m_preparation;
    std::unique_ptr<CurseurOccupe> m_curseur;
};
