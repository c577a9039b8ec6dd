/*
 * Drives the table dialog against a fake HTML editor and checks what reaches that editor. A test
 * fills the fake's attributes, registers with QuandVisible the actions to perform once the dialog
 * shows, then calls InsererTableau or ModifierTableau, which runs the dialog and those actions.
 * The registration has to come first, because the results are read as soon as that call returns.
 * Afterwards the fake's list of operations and its stored attributes tell whether the dialog wrote
 * the right values, or nothing at all.
 */
#include "messages/ui/TfAjoutModificationTableau.h"
#include "support/EditeurTableauFactice.h"
#include "support/QuandVisible.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Accepts the dialog from the keyboard: the spin box does not keep Return for itself, so the key
// goes on to the dialog. This also covers Return pressed while a number field is being edited,
// which a direct accept() would skip.
void ok(TfAjoutModificationTableau& dialogue)
{
    QTest::keyClick(dialogue.edNbColonnes, Qt::Key_Return);
}

} // namespace

// Test slots build their own fake editor and dialog, so no colour, size or recorded call passes
// from one test to the next.
class tst_TfAjoutModificationTableau : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The editor starts with red and blue backgrounds left in its attributes. Since the dialog
    // opens with its default-colour boxes checked, accepting it untouched must replace those
    // colours with invalid ones, which stand for "no colour written".
    void insertionParDefaut()
    {
        EditeurTableauFactice editeur;
        editeur.TableAttrs.BgColor = Qt::red;
        editeur.TableAttrs.Width = 80;
        editeur.TableAttrs.WidthInPercent = true;
        editeur.TableCellAttrs.BgColor = Qt::blue;
        TfAjoutModificationTableau dialogue;
        bool montre = false;
        QuandVisible(
            dialogue,
            [&] {
                QCOMPARE(dialogue.windowTitle(), QStringLiteral("Add table"));
                QCOMPARE(dialogue.grpTaille->title(), QStringLiteral("Size"));
                QCOMPARE(dialogue.edNbColonnes->value(), 2);
                QCOMPARE(dialogue.edNbLignes->value(), 2);
                QCOMPARE(dialogue.edEpaisseurBordure->value(), 0);
                QVERIFY(dialogue.cbCouleurFondParDefaut->isChecked());
                QVERIFY(dialogue.cbCouleurBordureParDefaut->isChecked());
                QCOMPARE(dialogue.CouleurFondAffichee(), DialogueCouleurs::CouleurBouton());
                QCOMPARE(dialogue.cbAlignementHorizontal->currentText(), QStringLiteral("default"));
                QCOMPARE(dialogue.focusWidget(), dialogue.edNbColonnes);
                ok(dialogue);
            },
            &montre);
        dialogue.InsererTableau(editeur);
        // Proves that the actions ran; without it, the checks inside the lambda could be skipped
        // unnoticed.
        QVERIFY(montre);
        // Must precede the access to appels[0]: QCOMPARE leaves the test on a mismatch, so the
        // index is not used on an empty list.
        QCOMPARE(editeur.Operations(), QStringList{"InsertTable"});
        const auto& appel = editeur.appels[0];
        QCOMPARE(appel.lignes, 2);
        QCOMPARE(appel.colonnes, 2);
        QVERIFY(!appel.table.BgColor.isValid());
        QVERIFY(!appel.table.BorderColor.isValid());
        QVERIFY(!appel.cellule.BgColor.isValid());
        QCOMPARE(appel.table.BorderSize, 0);
        // The "default" entry of the alignment list is stored as 0, just as "center" goes with 3
        // in modification().
        QCOMPARE(appel.table.Align, 0);
        // What the dialog does not show is kept for the insertion.
        QCOMPARE(appel.table.Width, 80);
        QVERIFY(appel.table.WidthInPercent);
    }

    void couleurEtCaseParDefaut_data()
    {
        QTest::addColumn<bool>("caseApres");
        QTest::addColumn<bool>("couleurEcrite");
        QTest::newRow("colour then default: none written") << true << false;
        QTest::newRow("default then colour: box cleared, colour written") << false << true;
    }
    void couleurEtCaseParDefaut()
    {
        QFETCH(bool, caseApres);
        QFETCH(bool, couleurEcrite);
        EditeurTableauFactice editeur;
        TfAjoutModificationTableau dialogue;
        // The picker answers green at once, so no second modal window has to be driven.
        dialogue.choisirCouleur = [](const QColor&) { return QColor(Qt::green); };
        QuandVisible(dialogue, [&] {
            // The box starts checked, so the first click clears it and the second checks it again.
            // The colour chosen next must then clear a box the user has just set.
            if (!caseApres)
                QTest::mouseClick(dialogue.cbCouleurFondParDefaut, Qt::LeftButton);
            if (!caseApres)
                QTest::mouseClick(dialogue.cbCouleurFondParDefaut, Qt::LeftButton);
            dialogue.bpChangeCouleurFond->click();
            QVERIFY(!dialogue.cbCouleurFondParDefaut->isChecked());
            QCOMPARE(dialogue.CouleurFondAffichee(), QColor(Qt::green));
            // Checking the box after the choice drops green: the sample returns to the button
            // colour and BgColor is sent invalid.
            if (caseApres) {
                QTest::mouseClick(dialogue.cbCouleurFondParDefaut, Qt::LeftButton);
                QCOMPARE(dialogue.CouleurFondAffichee(), DialogueCouleurs::CouleurBouton());
            }
            ok(dialogue);
        });
        dialogue.InsererTableau(editeur);
        QCOMPARE(editeur.Operations(), QStringList{"InsertTable"});
        QCOMPARE(editeur.appels[0].table.BgColor.isValid(), couleurEcrite);
        if (couleurEcrite)
            QCOMPARE(editeur.appels[0].table.BgColor, QColor(Qt::green));
    }

    void annulationDuChoixDeCouleur()
    {
        EditeurTableauFactice editeur;
        TfAjoutModificationTableau dialogue;
        // An invalid QColor is what Qt's colour dialog returns when cancelled; the default box
        // must stay checked and no border colour be written.
        dialogue.choisirCouleur = [](const QColor&) { return QColor(); };
        QuandVisible(dialogue, [&] {
            dialogue.bpChangeCouleurBordure->click();
            QVERIFY(dialogue.cbCouleurBordureParDefaut->isChecked());
            ok(dialogue);
        });
        dialogue.InsererTableau(editeur);
        QVERIFY(!editeur.appels[0].table.BorderColor.isValid());
    }

    void modification_data()
    {
        QTest::addColumn<int>("colonnes");
        QTest::addColumn<QStringList>("operations");
        // SetTableAttrs is expected in both rows because the border goes from 2 to 5 in each;
        // AlterTable is added only when the column count differs from the current 3.
        QTest::newRow("3x3 to 3x4") << 4 << QStringList{"GetTableInfo", "SetTableAttrs", "AlterTable"};
        QTest::newRow("left at 3x3") << 3 << QStringList{"GetTableInfo", "SetTableAttrs"};
    }
    void modification()
    {
        QFETCH(int, colonnes);
        QFETCH(QStringList, operations);
        EditeurTableauFactice editeur;
        editeur.aTableau = true;
        editeur.lignes = 3;
        editeur.colonnes = 3;
        editeur.tableau.BgColor = Qt::yellow;
        editeur.tableau.BorderSize = 2;
        editeur.tableau.Align = 3;
        // Not touched by the actions below, so it must still be 4 after the attributes are written
        // back.
        editeur.tableau.CellPadding = 4;
        TfAjoutModificationTableau dialogue;
        QuandVisible(dialogue, [&] {
            QCOMPARE(dialogue.windowTitle(), QStringLiteral("Table properties"));
            QCOMPARE(dialogue.edNbLignes->value(), 3);
            QCOMPARE(dialogue.edNbColonnes->value(), 3);
            QCOMPARE(dialogue.edEpaisseurBordure->value(), 2);
            QVERIFY(!dialogue.cbCouleurFondParDefaut->isChecked());
            QCOMPARE(dialogue.CouleurFondAffichee(), QColor(Qt::yellow));
            // No border colour was given to the table, so the dialog shows it as default while the
            // yellow background clears its own box.
            QVERIFY(dialogue.cbCouleurBordureParDefaut->isChecked());
            QCOMPARE(dialogue.CouleurBordureAffichee(), DialogueCouleurs::CouleurBouton());
            QCOMPARE(dialogue.cbAlignementHorizontal->currentText(), QStringLiteral("center"));
            dialogue.edNbColonnes->setValue(colonnes);
            dialogue.edEpaisseurBordure->setValue(5);
            ok(dialogue);
        });
        dialogue.ModifierTableau(editeur);
        QCOMPARE(editeur.Operations(), operations);
        QCOMPARE(editeur.tableau.BorderSize, 5);
        QCOMPARE(editeur.tableau.BgColor, QColor(Qt::yellow));
        QCOMPARE(editeur.tableau.Align, 3);
        QCOMPARE(editeur.tableau.CellPadding, 4);
        QCOMPARE(editeur.lignes, 3);
        QCOMPARE(editeur.colonnes, colonnes);
    }

    void horsTableauPasDeDialogue()
    {
        EditeurTableauFactice editeur;
        TfAjoutModificationTableau dialogue;
        bool montre = false;
        // The dialog is expected not to open. Should it open after all, reject() closes it, so the
        // test fails on montre instead of waiting in a modal loop.
        QuandVisible(
            dialogue, [&] { dialogue.reject(); }, &montre);
        dialogue.ModifierTableau(editeur);
        QCOMPARE(editeur.Operations(), QStringList{"GetTableInfo"});
        QVERIFY(!montre);
        QVERIFY(!dialogue.isVisible());
    }

    // Rows go from 2 to 7 and red is picked before Escape, yet the only operation left is the
    // initial read: edits stay in the dialog until it is accepted.
    void echapLaisseLeTableau()
    {
        EditeurTableauFactice editeur;
        editeur.aTableau = true;
        editeur.lignes = 2;
        editeur.colonnes = 2;
        TfAjoutModificationTableau dialogue;
        dialogue.choisirCouleur = [](const QColor&) { return QColor(Qt::red); };
        QuandVisible(dialogue, [&] {
            dialogue.edNbLignes->setValue(7);
            dialogue.bpChangeCouleurFond->click();
            // Sent to the combo box rather than the dialog: with its list closed, the combo lets
            // Escape through to the dialog.
            QTest::keyClick(dialogue.cbAlignementHorizontal, Qt::Key_Escape);
        });
        dialogue.ModifierTableau(editeur);
        QCOMPARE(editeur.Operations(), QStringList{"GetTableInfo"});
        QCOMPARE(editeur.lignes, 2);
        QVERIFY(!editeur.tableau.BgColor.isValid());
    }
};

QTEST_MAIN(tst_TfAjoutModificationTableau)
#include "tst_TfAjoutModificationTableau.moc"
