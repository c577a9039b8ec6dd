#pragma once

#include "shell/DialogueOkAnnuler.h"

#include <QHash>
#include <QList>

#include <functional>

#include <memory>
#include <vector>

class BpRollover;
class Champ;
class Destinataire;
class EmplacementImage;
class QCheckBox;
class QLabel;
class QLineEdit;

// The test send's dialog: up to five test addresses and one value per merge field the message uses,
// kept in the message's test table from one test to the next.
class TfTestEmailing : public DialogueOkAnnuler
{
    Q_OBJECT

public:
    static constexpr int NombreDestinatairesTest = 5;

    explicit TfTestEmailing(QWidget* parent = nullptr);
    ~TfTestEmailing() override;

    // The checks in test mode, then the dialog: true when it closed with OK (the recipients then
    // hold what was typed).
    bool PreparerTest(std::vector<std::unique_ptr<Destinataire>>& destinataires);
    void ConstruireSaisies(std::vector<std::unique_ptr<Destinataire>>& destinataires);
    // One line per test address whose per-recipient attachment, built with the values typed, cannot
    // be read (the sending client would fail that address).
    static QStringList
    PiecesJointesIllisibles(const std::vector<std::unique_ptr<Destinataire>>& destinataires);
    // The field's name, upper-cased and without blanks, is among the used merge fields.
    static bool EstChampUtilise(const QString& nom, const QStringList& champsUtilises);

    void bpTestClick();
    void bpOkClick() override { bpTestClick(); }
    void bpCancelClick() override;
    void FormShow() override;
    void FormHide() override;

    // The main window, whose width the fields' layout follows (null: 800 pixels).
    std::function<QWidget*()> fenetrePrincipale;
    // The program's five test recipients when the main window has none (tests).
    std::vector<std::unique_ptr<Destinataire>> DestinatairesTestCourants;

    EmplacementImage* bpCancel;
    EmplacementImage* bpTest;
    QCheckBox* cbSendViaASP;
    QList<QLineEdit*> SaisiesEmail;
    QLineEdit* PremiereSaisie = nullptr;

private:
    void LibererSaisies();
    void ChargerDestinataires(std::vector<std::unique_ptr<Destinataire>>& destinataires);
    QStringList ListerChampsUtilises();

    std::vector<std::unique_ptr<QLabel>> m_labels;
    std::vector<std::unique_ptr<QLineEdit>> m_saisies;
    std::vector<std::unique_ptr<BpRollover>> m_boutons;
    QHash<QLineEdit*, Champ*> m_liaisons;
    std::vector<std::unique_ptr<Destinataire>>* m_destinataires = nullptr;
};
