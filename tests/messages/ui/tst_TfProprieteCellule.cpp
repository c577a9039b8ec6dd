/*
 * Drives the cell properties dialog against a fake table editor, which holds the attributes of a
 * table and a cell and logs the name of each operation asked of it. A test fills the editor, gives
 * QuandVisible the steps to play once the dialog shows, then calls ModifierCellule, which returns
 * after the dialog has closed. The log tells the outcome: the table and the cell are read first,
 * and SetTableCellAttrs follows only when the dialog was accepted. The steps have to be set up
 * before ModifierCellule, as nothing else would close the dialog.
 */
#include "messages/ui/TfProprieteCellule.h"
#include "support/EditeurTableauFactice.h"
#include "support/QuandVisible.h"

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

} // namespace

class tst_TfProprieteCellule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The cell has no background of its own in either row. The swatch then shows the table's
    // colour, or the plain button colour when the table has none.
    void celluleSansFond_data()
    {
        QTest::addColumn<QColor>("fondTableau");
        QTest::addColumn<QColor>("attendu");
        QTest::newRow("yellow table") << QColor(Qt::yellow) << QColor(Qt::yellow);
        QTest::newRow("table without background") << QColor() << DialogueCouleurs::CouleurBouton();
    }
    void celluleSansFond()
    {
        QFETCH(QColor, fondTableau);
        QFETCH(QColor, attendu);
        EditeurTableauFactice editeur;
        editeur.aTableau = editeur.aCellule = true;
        // The background is set on the table alone; the cell's stays invalid, which is what ticks
        // the "default" box for the background and leaves the border's box clear.
        editeur.tableau.BgColor = fondTableau;
        editeur.cellule.BorderColor = Qt::blue;
        editeur.cellule.Align = 2;
        editeur.cellule.VAlign = 4;
        TfProprieteCellule dialogue;
        bool montre = false;
        QuandVisible(
            dialogue,
            [&] {
                QCOMPARE(dialogue.windowTitle(), QStringLiteral("Cell properties"));
                QCOMPARE(dialogue.affHauteur->text(), QStringLiteral("Heigth"));
                QVERIFY(dialogue.cbCouleurFondParDefaut->isChecked());
                QCOMPARE(dialogue.CouleurFondAffichee(), attendu);
                QVERIFY(!dialogue.cbCouleurBordureParDefaut->isChecked());
                QCOMPARE(dialogue.CouleurBordureAffichee(), QColor(Qt::blue));
                QCOMPARE(dialogue.cbAlignementHorizontal->currentText(), QStringLiteral("right"));
                QCOMPARE(dialogue.cbAlignementVertical->currentText(), QStringLiteral("baseline"));
                // The key acts wherever the focus is.
                QTest::keyClick(dialogue.cbCouleurBordureParDefaut, Qt::Key_Return);
            },
            &montre);
        dialogue.ModifierCellule(editeur);
        QVERIFY(montre);
        // Accepting writes the attributes even though the user changed nothing.
        QCOMPARE(editeur.Operations(),
                 QStringList({"GetTableInfo", "GetTableCellAttrs", "SetTableCellAttrs"}));
        // The yellow shown in the first data row is only a display: with the default box ticked,
        // the cell is written back without a colour and goes on following the table.
        QVERIFY(!editeur.cellule.BgColor.isValid());
        QCOMPARE(editeur.cellule.BorderColor, QColor(Qt::blue));
        QCOMPARE(editeur.cellule.Align, 2);
        QCOMPARE(editeur.cellule.VAlign, 4);
    }

    // The red border leaves the box clear at first. Three clicks tick, clear and tick it again, so
    // the dialog is accepted with the default chosen and the cell loses its own colour.
    void caseParDefautMontreLaCouleurDuTableau()
    {
        EditeurTableauFactice editeur;
        editeur.aTableau = editeur.aCellule = true;
        editeur.tableau.BorderColor = Qt::darkGreen;
        editeur.cellule.BorderColor = Qt::red;
        TfProprieteCellule dialogue;
        QuandVisible(dialogue, [&] {
            QTest::mouseClick(dialogue.cbCouleurBordureParDefaut, Qt::LeftButton);
            QCOMPARE(dialogue.CouleurBordureAffichee(), QColor(Qt::darkGreen));
            // Clearing the box leaves the swatch as it is.
            QTest::mouseClick(dialogue.cbCouleurBordureParDefaut, Qt::LeftButton);
            QCOMPARE(dialogue.CouleurBordureAffichee(), QColor(Qt::darkGreen));
            QTest::mouseClick(dialogue.cbCouleurBordureParDefaut, Qt::LeftButton);
            dialogue.accept();
        });
        dialogue.ModifierCellule(editeur);
        QVERIFY(!editeur.cellule.BorderColor.isValid());
    }

    // Index 0 of the unit lists is pixels and 1 is percent.
    void unites_data()
    {
        QTest::addColumn<int>("unite");
        QTest::addColumn<bool>("pourcent");
        QTest::newRow("percent") << 1 << true;
        QTest::newRow("back to pixels") << 0 << false;
    }
    void unites()
    {
        QFETCH(int, unite);
        QFETCH(bool, pourcent);
        EditeurTableauFactice editeur;
        editeur.aTableau = editeur.aCellule = true;
        editeur.cellule.Width = 10;
        editeur.cellule.Height = 30;
        editeur.cellule.HeightInPercent = true;
        TfProprieteCellule dialogue;
        QuandVisible(dialogue, [&] {
            QCOMPARE(dialogue.cbHauteurPixelOuPourcent->currentText(), QStringLiteral("%"));
            dialogue.edLargeur->setValue(50);
            // Goes through percent first, so the second data row really switches back to pixels
            // instead of leaving the initial choice alone.
            dialogue.cbLargeurPixelOuPourcent->setCurrentIndex(1);
            dialogue.cbLargeurPixelOuPourcent->setCurrentIndex(unite);
            dialogue.accept();
        });
        dialogue.ModifierCellule(editeur);
        QCOMPARE(editeur.cellule.Width, 50);
        QCOMPARE(editeur.cellule.WidthInPercent, pourcent);
        // The height was not touched: its value and its percent unit must come back as they went
        // in.
        QCOMPARE(editeur.cellule.Height, 30);
        QVERIFY(editeur.cellule.HeightInPercent);
    }

    void horsCellulePasDeDialogue()
    {
        EditeurTableauFactice editeur;
        editeur.aTableau = true;
        TfProprieteCellule dialogue;
        bool montre = false;
        // Should the dialog appear after all, it is closed at once, so the test fails on montre
        // instead of waiting for ever.
        QuandVisible(
            dialogue, [&] { dialogue.reject(); }, &montre);
        dialogue.ModifierCellule(editeur);
        QVERIFY(!montre);
        QVERIFY(!dialogue.isVisible());
        QCOMPARE(editeur.Operations(), QStringList({"GetTableInfo", "GetTableCellAttrs"}));
    }

    void echapLaisseLaCellule()
    {
        EditeurTableauFactice editeur;
        editeur.aTableau = editeur.aCellule = true;
        editeur.cellule.Width = 12;
        TfProprieteCellule dialogue;
        // Stands in for the colour picker, so the click on the button gives magenta at once
        // without opening a second dialog.
        dialogue.choisirCouleur = [](const QColor&) { return QColor(Qt::magenta); };
        QuandVisible(dialogue, [&] {
            dialogue.edLargeur->setValue(99);
            dialogue.bpChangeCouleurFond->click();
            QTest::keyClick(dialogue.edLargeur, Qt::Key_Escape);
        });
        dialogue.ModifierCellule(editeur);
        // Escape drops both edits: no write is logged, the width is still 12 and not 99, and the
        // magenta has not reached the cell.
        QCOMPARE(editeur.Operations(), QStringList({"GetTableInfo", "GetTableCellAttrs"}));
        QCOMPARE(editeur.cellule.Width, 12);
        QVERIFY(!editeur.cellule.BgColor.isValid());
    }
};

QTEST_MAIN(tst_TfProprieteCellule)
#include "tst_TfProprieteCellule.moc"
