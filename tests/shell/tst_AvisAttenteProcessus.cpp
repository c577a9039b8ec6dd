// ctest-labels: gui
// The notice that the program waits for its database server: its window, and the process of its
// own that shows it while the main window's thread is blocked.
#include "database/AttenteServeur.h"
#include "database/MiseAJourSchema.h"
#include "shell/AvisAttenteProcessus.h"
#include "shell/FenetreAttenteServeur.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QRect>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

#include <csignal>

#include <signal.h>
#include <unistd.h>

class tst_AvisAttenteProcessus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fenetreMontreLeTexte();
    void emplacement_data();
    void emplacement();
    void fenetrePlaceeSurLaFenetrePrincipale();
    void texteSuivant();
    void processusMontreEtMasque();
};

namespace {

QString Texte()
{
    return AttenteServeur::TexteAttente(QStringLiteral("base.example.com:3306"), 15);
}

} // namespace

void tst_AvisAttenteProcessus::fenetreMontreLeTexte()
{
    QApplication::setApplicationName(QStringLiteral("Corvanel"));
    FenetreAttenteServeur fenetre(Texte());
    fenetre.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fenetre));
    QCOMPARE(fenetre.windowTitle(), QStringLiteral("Corvanel"));
    auto* texte = fenetre.findChild<QLabel*>();
    QVERIFY(texte && texte->isVisible());
    QCOMPARE(texte->text(),
             QStringLiteral("Waiting for the database server base.example.com:3306 to finish the program's "
                            "request.\nThe program stops waiting after 15 seconds."));
    // The whole text fits: nothing cut.
    QVERIFY(texte->height() >= texte->heightForWidth(texte->width()));
    auto* activite = fenetre.findChild<QProgressBar*>();
    QVERIFY(activite && activite->isVisible());
    QCOMPARE(activite->maximum(), 0);
    QVERIFY(activite->geometry().top() >= texte->geometry().bottom());
    const QString dossier = QStringLiteral(EMAIL_BINARY_DIR) + QStringLiteral("/screenshots");
    QDir().mkpath(dossier);
    QVERIFY(fenetre.grab().save(dossier + QStringLiteral("/wait-for-database-server.png")));
}

void tst_AvisAttenteProcessus::emplacement_data()
{
    QTest::addColumn<QRect>("cadre");
    QTest::addColumn<QRect>("attendu");
    // A 1600x1000 screen and a 600x120 notice.
    QTest::newRow("over the middle of the window") << QRect(100, 100, 800, 600) << QRect(200, 340, 600, 120);
    QTest::newRow("window in the bottom-right corner, half off")
        << QRect(1300, 900, 800, 600) << QRect(1000, 880, 600, 120);
    QTest::newRow("window off the top-left") << QRect(-700, -500, 800, 600) << QRect(0, 0, 600, 120);
    QTest::newRow("no window known: the screen's middle") << QRect() << QRect(500, 440, 600, 120);
}

// Whole on the screen, as near the middle of the main window as that allows.
void tst_AvisAttenteProcessus::emplacement()
{
    QFETCH(QRect, cadre);
    QFETCH(QRect, attendu);
    const QRect ecran(0, 0, 1600, 1000);
    QCOMPARE(FenetreAttenteServeur::Emplacement(QSize(600, 120), cadre, ecran), attendu);
    // Wider than the screen: as wide as it.
    QCOMPARE(FenetreAttenteServeur::Emplacement(QSize(2000, 120), cadre, ecran).width(), 1600);
    QCOMPARE(FenetreAttenteServeur::LireCadre(FenetreAttenteServeur::TexteCadre(cadre)), cadre);
}

// The notice shows over the middle of the main window; over one that runs off the screen's
// bottom-right corner it still shows whole.
void tst_AvisAttenteProcessus::fenetrePlaceeSurLaFenetrePrincipale()
{
    const QRect ecran = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget fenetrePrincipale;
    fenetrePrincipale.setWindowTitle(QStringLiteral("Corvanel"));
    const QRect principale(ecran.left() + 200, ecran.top() + 150, 1200, 800);
    fenetrePrincipale.setGeometry(principale);
    fenetrePrincipale.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fenetrePrincipale));
    {
        FenetreAttenteServeur fenetre(Texte());
        fenetre.Placer(fenetrePrincipale.frameGeometry());
        fenetre.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fenetre));
        QVERIFY(principale.contains(fenetre.frameGeometry()));
        QVERIFY((fenetre.frameGeometry().center() - principale.center()).manhattanLength() <= 2);
        const QString dossier = QStringLiteral(EMAIL_BINARY_DIR) + QStringLiteral("/screenshots");
        QDir().mkpath(dossier);
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(
            dossier + QStringLiteral("/wait-notice-on-screen.png")));
    }
    const QRect horsEcran(ecran.right() - 300, ecran.bottom() - 200, 1200, 900);
    FenetreAttenteServeur fenetre(Texte());
    fenetre.Placer(horsEcran);
    fenetre.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fenetre));
    QVERIFY2(ecran.contains(fenetre.frameGeometry()),
             qPrintable(FenetreAttenteServeur::TexteCadre(fenetre.frameGeometry())));
    QVERIFY(fenetre.frameGeometry().intersects(horsEcran));
    auto* texte = fenetre.findChild<QLabel*>();
    QVERIFY(texte->height() >= texte->heightForWidth(texte->width()));
}

// How far the program's work is reaches the notice shown, a line at a time on its input: the
// last one whole is shown, line ends and backslashes as they were, nothing cut.
void tst_AvisAttenteProcessus::texteSuivant()
{
    QApplication::setApplicationName(QStringLiteral("Corvanel"));
    FenetreAttenteServeur fenetre(Texte());
    int tube[2];
    QVERIFY(::pipe(tube) == 0);
    const auto fermer = qScopeGuard([&] {
        ::close(tube[0]);
        ::close(tube[1]);
    });
    fenetre.SuivreTextes(tube[0]);
    fenetre.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fenetre));
    auto* texte = fenetre.findChild<QLabel*>();
    const QString deuxieme = TexteConversionUtf8mb4(2, 31, QStringLiteral("Destinataires12"), 1234567);
    const QString troisieme = TexteConversionUtf8mb4(3, 31, QStringLiteral("Dossier\\Ancien"), 0);
    QCOMPARE(FenetreAttenteServeur::LireLigneTexte(FenetreAttenteServeur::LigneTexte(troisieme).chopped(1)),
             troisieme);
    const QByteArray lignes = FenetreAttenteServeur::LigneTexte(deuxieme);
    QCOMPARE(::write(tube[1], lignes.constData(), size_t(lignes.size())), ssize_t(lignes.size()));
    QTRY_COMPARE(texte->text(), deuxieme);
    QVERIFY(texte->text().contains(QStringLiteral("table 2 of 31, Destinataires12 (about 1,234,567 rows)")));
    QVERIFY(texte->height() >= texte->heightForWidth(texte->width()));
    const QString dossier = QStringLiteral(EMAIL_BINARY_DIR) + QStringLiteral("/screenshots");
    QDir().mkpath(dossier);
    QVERIFY(fenetre.grab().save(dossier + QStringLiteral("/wait-notice-conversion.png")));
    // A line in two writes: shown once whole.
    const QByteArray suite = FenetreAttenteServeur::LigneTexte(troisieme);
    QCOMPARE(::write(tube[1], suite.constData(), 10), ssize_t(10));
    QCOMPARE(::write(tube[1], suite.constData() + 10, size_t(suite.size() - 10)), ssize_t(suite.size() - 10));
    QTRY_COMPARE(texte->text(), troisieme);
}

void tst_AvisAttenteProcessus::processusMontreEtMasque()
{
    AvisAttenteProcessus avis(QStringLiteral(EMAIL_BINARY_DIR) + QStringLiteral("/bin/") +
                              QLatin1String(AvisAttenteProcessus::NomProgramme));
    // The main window's frame reaches the notice, which goes over it.
    avis.DefinirCadre(QRect(40, 30, 1200, 800));
    avis.Montrer(Texte());
    const qint64 pid = avis.Processus();
    QVERIFY(pid > 0);
    // The kernel shows the new program's command line a moment after the spawn returns: wait for
    // the exec rather than race it.
    const auto ligneDeCommande = [pid] {
        QFile ligne(QStringLiteral("/proc/%1/cmdline").arg(pid));
        return ligne.open(QIODevice::ReadOnly) ? ligne.readAll().split('\0') : QList<QByteArray>();
    };
    QTRY_VERIFY_WITH_TIMEOUT(ligneDeCommande().contains(Texte().toUtf8()), 30000);
    QVERIFY(ligneDeCommande().contains(QByteArray("40,30,1200,800")));
    // A later text goes to the notice shown, not to a new one.
    avis.Changer(TexteConversionUtf8mb4(1, 2, QStringLiteral("Compteurs"), 1));
    QCOMPARE(avis.Processus(), pid);
    QVERIFY(::kill(static_cast<pid_t>(pid), 0) == 0);
    avis.Masquer();
    QCOMPARE(avis.Processus(), 0);
    // Ended and reaped.
    QVERIFY(::kill(static_cast<pid_t>(pid), 0) != 0);
}

QTEST_MAIN(tst_AvisAttenteProcessus)
#include "tst_AvisAttenteProcessus.moc"
