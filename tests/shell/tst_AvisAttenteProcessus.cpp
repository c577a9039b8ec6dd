// ctest-labels: gui
// The notice that the program waits for its database server: its window, and the process of its
// own that shows it while the main window's thread is blocked.
#include "database/AttenteServeur.h"
#include "shell/AvisAttenteProcessus.h"
#include "shell/FenetreAttenteServeur.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include <csignal>

#include <signal.h>

class tst_AvisAttenteProcessus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fenetreMontreLeTexte();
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
             QStringLiteral("Waiting for the database server base.example.com:3306, which does not "
                            "answer yet.\nThe program gives up after 15 seconds without an answer."));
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

void tst_AvisAttenteProcessus::processusMontreEtMasque()
{
    AvisAttenteProcessus avis(QStringLiteral(EMAIL_BINARY_DIR) + QStringLiteral("/bin/") +
                              QLatin1String(AvisAttenteProcessus::NomProgramme));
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
    avis.Masquer();
    QCOMPARE(avis.Processus(), 0);
    // Ended and reaped.
    QVERIFY(::kill(static_cast<pid_t>(pid), 0) != 0);
}

QTEST_MAIN(tst_AvisAttenteProcessus)
#include "tst_AvisAttenteProcessus.moc"
