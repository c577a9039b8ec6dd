// The message page's fields at a kill: typed in the Subject of a real child program (this test
// program started again on the same installation), the child killed with SIGKILL once the
// recovery copy its pause in the typing writes is there. The next opening of the message offers
// the text back: Enter (the default) puts it back and saves it, No deletes it.
// ctest-labels: gui

#include "support/EnfantTue.h"
#include "support/PageMessageTest.h"

#include "core/BoiteMessageScriptee.h"
#include "core/Utf7.h"
#include "messages/ui/RepriseChampsMessage.h"
#include "shell/BoiteMessageGui.h"
#include "shell/support/ActionsFenetre.h"
#include "shell/support/PiloteDialogue.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

const QString Saisie = QStringLiteral(" typed before the kill");

// The child: opens message 3 of the installation its test named, types in the Subject, says so,
// and runs (its copy written after the pause) until it is killed.
int TaperPuisAttendre()
{
    PageMessageTest test;
    if (!test.Erreur().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(test.Erreur()));
        return 4;
    }
    if (!test.Demarrer() || !test.Ouvrir(3))
        return 6;
    test.fenetre().activateWindow();
    if (!QTest::qWaitForWindowActive(&test.fenetre()))
        return 5;
    QLineEdit* sujet = test.page().edTitreMessage;
    QTest::mouseClick(sujet, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(sujet, Qt::Key_End);
    QTest::keyClicks(sujet, Saisie);
    EnfantTue::SignalerPoint();
    return QApplication::exec();
}

} // namespace

class tst_RepriseChampsMessage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sujetOffertApresKill_data()
    {
        QTest::addColumn<bool>("reprendre");
        QTest::newRow("restored") << true;
        QTest::newRow("deleted") << false;
    }

    void sujetOffertApresKill()
    {
        QFETCH(bool, reprendre);
        // One installation for the three programs that run on it in turn (one at a time, as the
        // program allows): the test's preparation, the child, the next run.
        QTemporaryDir installation;
        qputenv(PageMessageTest::VariableInstallation, QFile::encodeName(installation.path()));
        const auto oublier = qScopeGuard([] { qunsetenv(PageMessageTest::VariableInstallation); });
        {
            PageMessageTest preparation;
            QVERIFY2(preparation.Erreur().isEmpty(), qPrintable(preparation.Erreur()));
            preparation.AjouterDossier(1, QStringLiteral("News"));
            const QString html = preparation.EcrireFichier(QStringLiteral("messages/msg3.html"),
                                                           "<html><body><p>Hello</p></body></html>");
            const QString texte = preparation.EcrireFichier(QStringLiteral("messages/msg3.txt"), "Hello");
            preparation.AjouterMessage(3, 1, QStringLiteral("Promo"), html, texte, true, true,
                                       QStringLiteral("utf-7"), QStringLiteral("Subject"));
        }

        QProcess enfant;
        const auto tuer = qScopeGuard([&enfant] { EnfantTue::Terminer(enfant); });
        QString erreur;
        QVERIFY2(EnfantTue::LancerJusquAuPoint(enfant, {}, erreur), qPrintable(erreur));
        // The copy, a pause after the last key: waited for, not timed.
        const QDir reprises(QDir(installation.path()).filePath(QStringLiteral("donnees/email/recovery")));
        const QStringList filtre{QStringLiteral("*.fields.json")};
        QTRY_VERIFY_WITH_TIMEOUT(!reprises.entryList(filtre, QDir::Files).isEmpty(), 120000);
        enfant.kill();
        QVERIFY(enfant.waitForFinished());
        QCOMPARE(enfant.exitStatus(), QProcess::CrashExit);

        PageMessageTest test;
        QVERIFY2(test.Erreur().isEmpty(), qPrintable(test.Erreur()));
        QCOMPARE(DecoderUtf7(test.Lire(QStringLiteral("Titre"), 3).toString().toLatin1()),
                 QStringLiteral("Subject"));

        // The next run reopens the last message at its start; the offer is read in the program's own
        // box (Enter) or answered No.
        QuestionVue offre;
        if (reprendre) {
            BoiteMessage::installer(std::make_unique<BoiteMessageGui>());
            EntreeSurQuestion(&offre, {}, [](QMessageBox& boite) {
                CapturerFenetre(boite, QStringLiteral("box-message-fields-recovery-offer"));
            });
        } else {
            test.boite().repondre(BoiteMessage::Non);
        }
        QVERIFY(test.Demarrer());
        if (!reprendre) {
            const QList<BoiteMessageScriptee::Affichage> boites = test.boite().affichages();
            QCOMPARE(boites.size(), 1);
            offre.texte = boites.first().texte;
            QCOMPARE(boites.first().parDefaut, BoiteMessage::Oui);
        } else {
            QVERIFY(!offre.expire);
            QCOMPARE(offre.defaut, QStringLiteral("Yes"));
        }
        QVERIFY2(
            offre.texte.startsWith(QStringLiteral("Text typed in this message's fields (Subject) was not "
                                                  "saved before the program ended.")),
            qPrintable(offre.texte));
        const QString attendu = reprendre ? QStringLiteral("Subject") + Saisie : QStringLiteral("Subject");
        QCOMPARE(test.page().edTitreMessage->text(), attendu);
        QCOMPARE(DecoderUtf7(test.Lire(QStringLiteral("Titre"), 3).toString().toLatin1()), attendu);
        QVERIFY(reprises.entryList(filtre, QDir::Files).isEmpty());
        // Nothing is offered any more.
        BoiteMessageScriptee* boite = reprendre ? BoiteMessageScriptee::installerNouvelle() : &test.boite();
        boite->effacer();
        QVERIFY(test.Ouvrir(3));
        QCOMPARE(boite->textes(), QStringList());
    }
};

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (EnfantTue::EstEnfant())
        return TaperPuisAttendre();
    // The temporary folders of the children this test kills go with this one.
    QTemporaryDir temporaires;
    qputenv("TMPDIR", QFile::encodeName(temporaires.path()));
    tst_RepriseChampsMessage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_RepriseChampsMessage.moc"
