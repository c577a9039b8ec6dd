// ctest-labels: gui
// The program's message boxes on a real display without a window manager: Enter presses the
// default button a caller asked for, and once a box closes the keys go back to the window and the
// control that had them, also when the dialog the box came over closes right after it.

#include "shell/BoiteMessageGui.h"
#include "shell/support/PiloteDialogue.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// A key as the user presses it: the window is in front, and the key goes to the widget that has
// the focus there.
void Appuyer(QWidget& fenetre, Qt::Key touche)
{
    QVERIFY2(QTest::qWaitFor([&fenetre] { return QApplication::activeWindow() == &fenetre; }, 5000),
             qPrintable(QStringLiteral("active: %1")
                            .arg(QApplication::activeWindow() ? QApplication::activeWindow()->objectName()
                                                              : QStringLiteral("none"))));
    QWidget* cible = QApplication::focusWidget();
    QVERIFY(cible && cible->window() == &fenetre);
    QTest::keyClick(cible, touche);
}

// A window with a grid of a few rows and a button, as the tracking page has.
class Fenetre : public QWidget
{
public:
    Fenetre()
    {
        setObjectName(QStringLiteral("fenetre"));
        auto* disposition = new QVBoxLayout(this);
        modele.setColumnCount(1);
        for (int i = 0; i < 5; ++i)
            modele.appendRow(new QStandardItem(QStringLiteral("campaign %1").arg(i)));
        grille->setObjectName(QStringLiteral("grille"));
        grille->setModel(&modele);
        disposition->addWidget(grille);
        bouton->setObjectName(QStringLiteral("bouton"));
        bouton->setFocusPolicy(Qt::NoFocus);
        disposition->addWidget(bouton);
        resize(400, 300);
    }

    QStandardItemModel modele;
    QTableView* grille = new QTableView(this);
    QPushButton* bouton = new QPushButton(QStringLiteral("Report"), this);
};

} // namespace

class tst_BoiteMessageGui : public QObject
{
    Q_OBJECT

    std::unique_ptr<Fenetre> m_fenetre;

private Q_SLOTS:
    void initTestCase() { BoiteMessage::installer(std::make_unique<BoiteMessageGui>()); }
    void cleanupTestCase() { BoiteMessage::installer(nullptr); }

    void init()
    {
        m_fenetre = std::make_unique<Fenetre>();
        m_fenetre->show();
        // No window manager activates it.
        m_fenetre->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_fenetre.get()));
        QTableView& grille = *m_fenetre->grille;
        QTest::mouseClick(grille.viewport(), Qt::LeftButton, {},
                          grille.visualRect(m_fenetre->modele.index(0, 0)).center());
        QCOMPARE(grille.currentIndex().row(), 0);
        QVERIFY(grille.hasFocus());
    }

    void cleanup() { m_fenetre.reset(); }

    void defautEntree_data()
    {
        QTest::addColumn<int>("parDefaut");
        QTest::addColumn<int>("reponse");
        QTest::newRow("no default: the first offered") << int(BoiteMessage::Aucun) << int(BoiteMessage::Oui);
        QTest::newRow("No by default") << int(BoiteMessage::Non) << int(BoiteMessage::Non);
        QTest::newRow("Yes by default") << int(BoiteMessage::Oui) << int(BoiteMessage::Oui);
    }

    // Enter on a question presses the default button the caller gave.
    void defautEntree()
    {
        QFETCH(int, parDefaut);
        QFETCH(int, reponse);
        QString texte;
        QuandDialogue<QMessageBox>([&](QMessageBox& boite) {
            texte = boite.text();
            Appuyer(boite, Qt::Key_Return);
        });
        const BoiteMessage::Bouton choisi = boiteMessage().confirmation(
            QStringLiteral("Do you confirm ?"), BoiteMessage::Oui | BoiteMessage::Non, {},
            static_cast<BoiteMessage::Bouton>(parDefaut));
        QCOMPARE(texte, QStringLiteral("Do you confirm ?"));
        QCOMPARE(int(choisi), reponse);
    }

    void confirmationPerte_data()
    {
        QTest::addColumn<int>("boutons");
        QTest::addColumn<QString>("refus");
        QTest::addColumn<QString>("accord");
        QTest::newRow("Yes/No") << int(BoiteMessage::Oui | BoiteMessage::Non) << "No"
                                << "Yes";
        QTest::newRow("OK/Cancel") << int(BoiteMessage::Ok | BoiteMessage::Annuler) << "Cancel"
                                   << "OK";
    }

    // A question whose Yes loses data: Enter takes the refusing button; only a click on the
    // accepting one says yes.
    void confirmationPerte()
    {
        QFETCH(int, boutons);
        QFETCH(QString, refus);
        QFETCH(QString, accord);
        QString defaut;
        QuandDialogue<QMessageBox>([&](QMessageBox& boite) {
            defaut =
                boite.defaultButton() ? boite.defaultButton()->text().remove(QLatin1Char('&')) : QString();
            Appuyer(boite, Qt::Key_Return);
        });
        QVERIFY(!boiteMessage().confirmationPerte(QStringLiteral("Delete ?"), boutons));
        QCOMPARE(defaut, refus);
        QuandDialogue<QMessageBox>([&](QMessageBox& boite) {
            for (QAbstractButton* bouton : boite.buttons())
                if (bouton->text().remove(QLatin1Char('&')) == accord)
                    QTest::mouseClick(bouton, Qt::LeftButton, {}, bouton->rect().center());
        });
        QVERIFY(boiteMessage().confirmationPerte(QStringLiteral("Delete ?"), boutons));
    }

    void titreEntier_data()
    {
        QTest::addColumn<QString>("texte");
        QTest::addColumn<QString>("titre");
        QTest::newRow("short text, the program's title") << "List empty"
                                                         << "";
        QTest::newRow("short text, a long title") << "OK ?"
                                                  << "Historical suppression over period";
    }

    // A box with a short text is still wide enough for its title beside the frame's buttons.
    void titreEntier()
    {
        QFETCH(QString, texte);
        QFETCH(QString, titre);
        QApplication::setApplicationName(QStringLiteral("Corvanel"));
        int largeur = 0;
        QString titreVu;
        QuandDialogue<QMessageBox>([&](QMessageBox& boite) {
            largeur = boite.width();
            titreVu = boite.windowTitle();
            if (const QString dossier = qEnvironmentVariable("EMAIL_CAPTURES_DIR"); !dossier.isEmpty())
                boite.grab().save(dossier + QStringLiteral("/box-") + QString::number(titre.size()) +
                                  QStringLiteral(".png"));
            Appuyer(boite, Qt::Key_Return);
        });
        boiteMessage().information(texte, BoiteMessage::Ok, titre);
        QCOMPARE(titreVu, titre.isEmpty() ? QStringLiteral("Corvanel") : titre);
        // The frame's title bar: the title in its bold font, the icon and three buttons of at least
        // 24 pixels each beside it.
        QFont police = QApplication::font("QMdiSubWindowTitleBar");
        police.setBold(true);
        const int voulue = QFontMetrics(police).horizontalAdvance(titreVu) + 4 * 24;
        QVERIFY2(largeur >= voulue, qPrintable(QStringLiteral("%1 < %2").arg(largeur).arg(voulue)));
    }

    void focusRendu_data()
    {
        QTest::addColumn<bool>("parDialogue");
        QTest::newRow("box over the window") << false;
        // The report chooser's road: the refusal comes over the chooser, which closes after it.
        QTest::newRow("box over a dialog that closes after it") << true;
    }

    // A box closed with Enter gives the keys back: Down then moves in the grid, each time.
    void focusRendu()
    {
        QFETCH(bool, parDialogue);
        Fenetre& fenetre = *m_fenetre;
        for (int essai = 1; essai <= 4; ++essai) {
            bool vue = false;
            const auto boite = [&vue] {
                QuandDialogue<QMessageBox>([&vue](QMessageBox& b) {
                    vue = true;
                    Appuyer(b, Qt::Key_Return);
                });
                boiteMessage().information(QStringLiteral("No error or unsubscription on this campaign"));
            };
            QMetaObject::Connection clic;
            if (parDialogue) {
                clic = connect(fenetre.bouton, &QPushButton::clicked, &fenetre, [&] {
                    QDialog choix(&fenetre);
                    choix.setObjectName(QStringLiteral("choix"));
                    auto* ok = new QPushButton(QStringLiteral("OK"), &choix);
                    connect(ok, &QPushButton::clicked, &choix, [&] {
                        boite();
                        choix.accept();
                    });
                    QuandDialogue<QDialog>([](QDialog& d) {
                        auto* ok = d.findChild<QPushButton*>();
                        QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
                    });
                    choix.exec();
                });
            } else {
                clic = connect(fenetre.bouton, &QPushButton::clicked, &fenetre, boite);
            }
            QTest::mouseClick(fenetre.bouton, Qt::LeftButton, {}, fenetre.bouton->rect().center());
            disconnect(clic);
            QVERIFY(vue);
            QVERIFY(!QApplication::activeModalWidget());
            const int avant = fenetre.grille->currentIndex().row();
            Appuyer(fenetre, Qt::Key_Down);
            QVERIFY2(fenetre.grille->hasFocus(), qPrintable(QString::number(essai)));
            QCOMPARE(fenetre.grille->currentIndex().row(), avant + 1);
        }
    }
};

QTEST_MAIN(tst_BoiteMessageGui)
#include "tst_BoiteMessageGui.moc"
