// ctest-labels: gui
// The attachment dialog's path edits show a long path whole while the screen has room for it (the
// virtual X server's screen is 1600 pixels wide).
#include "messages/ui/TfAjoutPieceJointe.h"

#include "shell/support/PiloteDialogue.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

const QString Long = QStringLiteral(
    "/home/alice/Documents/Customers/2026/Quarterly statements/Northern region/statement-of-account.pdf");

// Whether the edit draws its whole text: the caret moves by the text's full width from its start
// to its end, the text not scrolled.
bool Entier(QLineEdit* edit)
{
    // Where the caret is drawn, as input methods are told.
    const auto curseur = [edit] { return edit->inputMethodQuery(Qt::ImCursorRectangle).toRect(); };
    // The edit scrolls its text when it paints: painted after each key, as the user sees it.
    QTest::keyClick(edit, Qt::Key_Home);
    edit->repaint();
    const int debut = curseur().center().x();
    QTest::keyClick(edit, Qt::Key_End);
    edit->repaint();
    const int fin = curseur().center().x();
    return fin - debut >= edit->fontMetrics().horizontalAdvance(edit->text()) - 1 &&
           edit->rect().contains(curseur().center());
}

} // namespace

class tst_TfAjoutPieceJointe : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A stored path shows whole when the dialog opens; a longer one typed in widens it; OK keeps it.
    void cheminEntier()
    {
        TfAjoutPieceJointe dialogue;
        dialogue.DecomposerChemin(Long);
        bool ouvertEntier = false;
        bool tapeEntier = false;
        bool expire = false;
        const QString plusLong = Long + QStringLiteral(".backup-copy-kept-by-the-archive");
        QuandDialogue<TfAjoutPieceJointe>(
            [&](TfAjoutPieceJointe& d) {
                QLineEdit* chemin = d.edCheminFichierPieceJointe;
                QVERIFY(chemin->isVisible());
                QCOMPARE(chemin->text(), Long);
                ouvertEntier = Entier(chemin);
                d.grab().save(QStringLiteral("/tmp/i57b_piece_jointe.png"));
                Taper(chemin, plusLong);
                // The window grows as the window system lets it.
                tapeEntier = QTest::qWaitFor([chemin] { return Entier(chemin); }, 3000);
                d.grab().save(QStringLiteral("/tmp/i57b_piece_jointe_tape.png"));
                QPushButton* ok = d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
                QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
            },
            &expire);
        QCOMPARE(dialogue.exec(), int(QDialog::Accepted));
        QVERIFY(!expire);
        QVERIFY(ouvertEntier);
        QVERIFY(tapeEntier);
        QCOMPARE(dialogue.ComposerChemin(), plusLong);
    }

    // Per recipient, the start folder and the file name show whole as well.
    void parDestinataireEntier()
    {
        TfAjoutPieceJointe dialogue;
        bool entiers = false;
        bool expire = false;
        QuandDialogue<TfAjoutPieceJointe>(
            [&](TfAjoutPieceJointe& d) {
                QTest::mouseClick(d.radioParDestinataire, Qt::LeftButton, {},
                                  QPoint(8, d.radioParDestinataire->height() / 2));
                QVERIFY(d.edDebutRepPieceJointe->isVisible());
                Taper(d.edDebutRepPieceJointe, Long.section(QLatin1Char('/'), 0, -2) + QLatin1Char('/'));
                Taper(d.edNomPieceJointe,
                      QStringLiteral("statement-of-account-for-the-whole-year-[Email].pdf"));
                entiers = QTest::qWaitFor(
                    [&d] { return Entier(d.edDebutRepPieceJointe) && Entier(d.edNomPieceJointe); }, 3000);
                d.grab().save(QStringLiteral("/tmp/i57b_piece_jointe_destinataire.png"));
                d.reject();
            },
            &expire);
        dialogue.exec();
        QVERIFY(!expire);
        QVERIFY(entiers);
    }
};

QTEST_MAIN(tst_TfAjoutPieceJointe)
#include "tst_TfAjoutPieceJointe.moc"
