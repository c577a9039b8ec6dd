// ctest-labels: gui
// The attachment dialog's path edits show a long path whole while the screen has room for it (the
// virtual X server's screen is 1600 pixels wide).
#include "messages/ui/TfAjoutPieceJointe.h"

#include "shell/support/PiloteDialogue.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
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
    // Per recipient, a tag put where it makes a path that names no file is told under the fields,
    // with the path built for the first recipient; once mended, the path shows without warning.
    void cheminDuPremierDestinataire();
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

// The "+" button beside a field list, found as the user finds it: on the list's row of the grid.
QPushButton* BoutonAjout(TfAjoutPieceJointe& d, QComboBox* liste)
{
    for (QPushButton* bouton : d.findChildren<QPushButton*>())
        if (bouton->isVisible() && bouton->text() == QLatin1String("+") &&
            qAbs(bouton->geometry().center().y() - liste->geometry().center().y()) <= 8)
            return bouton;
    return nullptr;
}

void tst_TfAjoutPieceJointe::cheminDuPremierDestinataire()
{
    QTemporaryDir dossier;
    QFile fichier(dossier.filePath(QStringLiteral("doc-ana@shop.test.txt")));
    QVERIFY(fichier.open(QIODevice::WriteOnly));
    fichier.write("statement");
    fichier.close();
    const QString debut = dossier.path() + QLatin1Char('/');
    TfAjoutPieceJointe dialogue;
    dialogue.premierDestinataire = [] {
        return std::optional<EnregistrementFusion>(
            EnregistrementFusion{{QStringLiteral("Email"), QStringLiteral("ana@shop.test")}});
    };
    QString avertissement;
    QString correct;
    bool vuAvantTag = true;
    bool expire = false;
    QuandDialogue<TfAjoutPieceJointe>(
        [&](TfAjoutPieceJointe& d) {
            QTest::mouseClick(d.radioParDestinataire, Qt::LeftButton, {},
                              QPoint(8, d.radioParDestinataire->height() / 2));
            Taper(d.edDebutRepPieceJointe, debut);
            Taper(d.edNomPieceJointe, QStringLiteral("doc-.txt"));
            // No tag yet: nothing to tell.
            vuAvantTag = d.lbCheminPremier->isVisible();
            // The field added with the sub-folder's "+" instead of the name's.
            ChoisirDansListe(d.cbChampSuiteRepPieceJointe, 0);
            QPushButton* plusSuite = BoutonAjout(d, d.cbChampSuiteRepPieceJointe);
            QVERIFY(plusSuite);
            QTest::mouseClick(plusSuite, Qt::LeftButton);
            QVERIFY(d.lbCheminPremier->isVisible());
            avertissement = d.lbCheminPremier->text();
            QDir().mkpath(QStringLiteral(EMAIL_BINARY_DIR "/screenshots"));
            QVERIFY(d.grab().save(
                QStringLiteral(EMAIL_BINARY_DIR "/screenshots/attachment-first-recipient-no-file.png")));
            // Mended: the sub-folder emptied, the tag put into the name.
            Taper(d.edSuiteRepPieceJointe, QString());
            Taper(d.edNomPieceJointe, QStringLiteral("doc-"));
            ChoisirDansListe(d.cbChampNomPieceJointe, 0);
            QPushButton* plusNom = BoutonAjout(d, d.cbChampNomPieceJointe);
            QVERIFY(plusNom);
            QTest::mouseClick(plusNom, Qt::LeftButton);
            d.edNomPieceJointe->end(false);
            QTest::keyClicks(d.edNomPieceJointe, QStringLiteral(".txt"));
            QVERIFY(d.lbCheminPremier->isVisible());
            correct = d.lbCheminPremier->text();
            QVERIFY(d.grab().save(
                QStringLiteral(EMAIL_BINARY_DIR "/screenshots/attachment-first-recipient-file.png")));
            d.reject();
        },
        &expire);
    dialogue.exec();
    QVERIFY(!expire);
    QVERIFY(!vuAvantTag);
    QCOMPARE(avertissement, QStringLiteral("Warning: for the first recipient this path names no file:\n") +
                                QDir::toNativeSeparators(debut + QStringLiteral("ana@shop.test/doc-.txt")));
    QCOMPARE(correct, QStringLiteral("For the first recipient:\n") +
                          QDir::toNativeSeparators(debut + QStringLiteral("doc-ana@shop.test.txt")));
}

QTEST_MAIN(tst_TfAjoutPieceJointe)
#include "tst_TfAjoutPieceJointe.moc"
