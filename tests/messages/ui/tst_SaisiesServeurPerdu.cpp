// ctest-labels: gui
// The message page on a MariaDB server of the test's own that is killed while the HTML body holds
// typing: leaving the body tells why once, naming the table, and keeps the text; once the server
// is back, the first retry saves.
#include "shell/support/ActionsFenetre.h"
#include "support/PageMessageTest.h"
#include "support/ServeurMariaDBPrive.h"

#include "core/BoiteMessageScriptee.h"
#include "core/UtilsAppli.h"
#include "database/AttenteServeur.h"
#include "database/SGBDMySQL.h"
#include "messages/ui/EditeurHtml.h"

#include <QLineEdit>
#include <QTest>
#include <QWindow>

namespace {

// A click as the display delivers it: to the window, at the point where the control shows.
void Cliquer(QWidget* controle)
{
    QVERIFY(controle && controle->isVisible());
    QWidget* fenetre = controle->window();
    QTest::mouseClick(fenetre->windowHandle(), Qt::LeftButton, {}, controle->mapTo(fenetre, QPoint(5, 5)));
}

} // namespace

class tst_SaisiesServeurPerdu : public QObject
{
    Q_OBJECT

private:
    ServeurMariaDBPrive m_serveur;

private Q_SLOTS:
    void initTestCase()
    {
        const QString erreur = m_serveur.Demarrer();
        QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
        SGBDMySQL administration;
        QVERIFY(administration.Connecter(QStringLiteral("127.0.0.1:%1").arg(m_serveur.Port()),
                                         QStringLiteral("mysql"), m_serveur.Utilisateur(),
                                         m_serveur.MotDePasse()));
        administration.ExecuterRequete(QStringLiteral("create database email"));
    }

    void cleanupTestCase() { AttenteServeur::Arreter(); }

    void corpsHtmlServeurTue()
    {
        const QByteArray ini =
            "[Database]\nType=MySQL\nServer=127.0.0.1:" + QByteArray::number(m_serveur.Port()) +
            "\nDatabase=email\nUser=" + m_serveur.Utilisateur().toUtf8() +
            "\nPassword=" + BrouillerMotDePasse(m_serveur.MotDePasse()) + "\n";
        PageMessageTest test(ini);
        QVERIFY2(test.Erreur().isEmpty(), qPrintable(test.Erreur()));
        QVERIFY(test.Demarrer());
        test.AjouterDossier(1, QStringLiteral("News"));
        const QString html = test.EcrireFichier(QStringLiteral("messages/msg3.html"),
                                                "<html><head></head><body><p>Hello</p></body></html>");
        test.AjouterMessage(3, 1, QStringLiteral("Promo"), html, {}, true, false, QStringLiteral("utf-7"));
        QVERIFY(test.Ouvrir(3));
        test.fenetre().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&test.fenetre()));
        TfPageMessage& page = test.page();
        QWidget* editeur = page.afficheurWeb->focusProxy();
        test.boite().effacer();

        Cliquer(editeur);
        QTRY_VERIFY(editeur->hasFocus());
        QTest::keyClick(editeur, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(editeur, QStringLiteral("typed words"));
        m_serveur.Tuer();
        // Leaving the body: one box, naming the table; the text stays on screen and in no file yet.
        Cliquer(page.edTitreMessage);
        QTRY_VERIFY(!test.boite().textes().isEmpty());
        const QStringList textes = test.boite().textes();
        QVERIFY2(textes.size() == 1, qPrintable(textes.join(QStringLiteral("\n----\n"))));
        QVERIFY2(textes.first().startsWith(
                     QStringLiteral("The table \"Ent_Suivis\" could not be read: the database "
                                    "server does not answer")),
                 qPrintable(textes.first()));
        QVERIFY(page.afficheurWeb->Modifie());
        QVERIFY(!test.LireFichier(html).contains("typed words"));

        // The server back: the first retry saves, without a box.
        const QString relance = m_serveur.Relancer();
        QVERIFY2(relance.isEmpty(), qPrintable(relance));
        test.boite().effacer();
        Cliquer(editeur);
        QTRY_VERIFY(editeur->hasFocus());
        Cliquer(page.edTitreMessage);
        QTRY_VERIFY(test.LireFichier(html).contains("typed words"));
        QCOMPARE(test.boite().textes(), QStringList());
    }
};

QTEST_MAIN(tst_SaisiesServeurPerdu)
#include "tst_SaisiesServeurPerdu.moc"
