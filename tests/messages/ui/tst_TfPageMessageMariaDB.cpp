// ctest-labels: mariadb
#include "support/PageMessageTest.h"

#include "core/BoiteMessageScriptee.h"
#include "core/UtilsAppli.h"
#include "core/VarGlob.h"
#include "database/SGBD.h"
#include "database/Stockage.h"
#include "messages/ui/ChampsMessage.h"
#include "support/BaseMariaDBTemporaire.h"

#include <QLineEdit>
#include <QTest>

// The message page between workstations on MariaDB, where the edit lock is a column of the row.
class tst_TfPageMessageMariaDB : public QObject
{
    Q_OBJECT

private:
    // Gives each test its own page over a recreated database holding folder 1 and message 3. Null
    // means the database could not be recreated; a fixture whose Erreur() is not empty is handed
    // back as it is, before anything is started. Callers therefore check the pointer first, then
    // Erreur().
    std::unique_ptr<PageMessageTest> Preparer()
    {
        // Must come first: the tests insert the same folder and message numbers, and leave locks
        // and a sending-list row behind them.
        if (!m_mariaDB.Recreer())
            return nullptr;
        // The password is the one value passed through BrouillerMotDePasse; the server, database
        // and user names go in as plain UTF-8.
        const QByteArray ini = "[Database]\nType=MySQL\nServer=" + m_mariaDB.Serveur().toUtf8() +
                               "\nDatabase=" + m_mariaDB.Nom().toUtf8() +
                               "\nUser=" + m_mariaDB.Utilisateur().toUtf8() +
                               "\nPassword=" + BrouillerMotDePasse(m_mariaDB.MotDePasse()) + "\n";
        auto test = std::make_unique<PageMessageTest>(ini);
        // Returned rather than dropped, so that the caller's QVERIFY2 can print the reason.
        if (!test->Erreur().isEmpty())
            return test;
        test->Demarrer();
        test->AjouterDossier(1, QStringLiteral("News"));
        const QString html =
            test->EcrireFichier(QStringLiteral("messages/msg3.html"), "<html><body>Hello</body></html>");
        test->AjouterMessage(3, 1, QStringLiteral("Promo"), html, {}, true, false, QStringLiteral("utf-7"));
        return test;
    }

    // A NULL column and an empty one both read as an empty string, so comparing with QString()
    // means "nobody holds the lock".
    QString Verrou(PageMessageTest& test) { return test.Lire(QStringLiteral("VerrouEditMsg"), 3).toString(); }

private Q_SLOTS:
    void initTestCase()
    {
        // A skip in initTestCase skips every test of the class, so without a server the run does
        // not fail. A variable set to nothing counts as unset.
        if (qEnvironmentVariableIsEmpty("EMAIL_TEST_MYSQL_HOST"))
            QSKIP("No MariaDB test server (scripts/test starts one).");
        QVERIFY2(m_mariaDB.Erreur().isEmpty(), qPrintable(m_mariaDB.Erreur()));
    }

    // A change from a control holds the lock while it works and gives it back; opening counts the
    // message as open.
    void verrouPrisEtRendu()
    {
        auto test = Preparer();
        QVERIFY(test);
        QVERIFY2(test->Erreur().isEmpty(), qPrintable(test->Erreur()));
        TfPageMessage& page = test->page();
        QVERIFY(test->Ouvrir(3));
        QCOMPARE(test->base().CodeSGBD(), int(SGBD::CodeMySQL));
        QCOMPARE(test->Lire(QStringLiteral("CompteurOpen"), 3).toInt(), 1);
        QString pendant;
        // Called from within bpSelectionHTMLClick, which makes it the one place where the lock can
        // be seen while the change is under way. If the page never called it, `pendant` would stay
        // empty and the comparison with "alice" would fail.
        page.choisirFichier = [&](const QString&, const QString&, const QString&) {
            pendant = Verrou(*test);
            return QString();
        };
        page.bpSelectionHTMLClick();
        QCOMPARE(pendant, QStringLiteral("alice"));
        QCOMPARE(Verrou(*test), QString());

        page.editNomExpediteur->setText(QStringLiteral("Zoé"));
        // After setText, never before: QLineEdit::setText clears the modified flag. The exit
        // handler is then called directly, with no focus change needed.
        page.editNomExpediteur->setModified(true);
        page.Champs().editNomExpediteurExit(page.editNomExpediteur);
        // The column holds the encoded form, not "Zoé" itself: in UTF-7 the é is written in ASCII
        // as +AOk-. It has to be decoded before it is compared.
        QCOMPARE(Stockage::DecoderTexte(QStringLiteral("utf-7"),
                                        test->Lire(QStringLiteral("Sender"), 3).toString()),
                 QStringLiteral("Zoé"));
        QCOMPARE(Verrou(*test), QString());
        QVERIFY(test->boite().textes().isEmpty());
    }

    // Another user edits the message: a change from a control and the page's commit both refuse,
    // set what was typed aside (one box: the reason and where the text is kept) and show the stored
    // value again.
    void verrouDUnAutre()
    {
        auto test = Preparer();
        QVERIFY(test);
        QVERIFY2(test->Erreur().isEmpty(), qPrintable(test->Erreur()));
        TfPageMessage& page = test->page();
        QVERIFY(test->Ouvrir(3));
        // Set by SQL once the page has the message open, so the page meets the lock at the moment
        // of writing and not at opening.
        test->Executer(QStringLiteral("update Messages set VerrouEditMsg='bob' where [Indice Message]=3"));
        const QString refus =
            QStringLiteral("Unauthorized operation, message modification in progress by bob");
        // True for exactly one box that starts with the reason, then names the field. The end of
        // the text, where the copy is kept, varies and is not compared. Boxes add up until
        // effacer(), so each new check needs the earlier ones cleared.
        const auto misDeCote = [&test](const QString& raison, const QString& champ) {
            const QStringList boites = test->boite().textes();
            return boites.size() == 1 &&
                   boites.first().startsWith(raison +
                                             QStringLiteral("\nThe text typed in this message's fields (") +
                                             champ + QStringLiteral(") was not saved: it is kept in "));
        };

        page.editAdresseEmailReponse->setText(QStringLiteral("new@ex.fr"));
        page.editAdresseEmailReponse->setModified(true);
        page.Champs().editAdresseEmailReponseExit(page.editAdresseEmailReponse);
        QVERIFY2(misDeCote(refus, QStringLiteral("Reply Email address")),
                 qPrintable(test->boite().textes().join(u'|')));
        QCOMPARE(page.editAdresseEmailReponse->text(), QStringLiteral("reply@ex.fr"));

        test->boite().effacer();
        page.edTitreMessage->setText(QStringLiteral("not mine to change"));
        page.edTitreMessage->setModified(true);
        // The second way to a refusal: the subject's own exit handler is not called, the page's
        // commit finds the modified field by itself.
        page.ValiderSaisiesEnCours();
        QVERIFY2(misDeCote(refus, QStringLiteral("Subject")), qPrintable(test->boite().textes().join(u'|')));
        QCOMPARE(page.edTitreMessage->text(), QStringLiteral("Subject"));
        QCOMPARE(test->Lire(QStringLiteral("Titre"), 3).toString(), QStringLiteral("Subject"));
        // Neither refusal may release or replace a lock that belongs to someone else.
        QCOMPARE(Verrou(*test), QStringLiteral("bob"));

        // The sending list refuses before any lock is asked for.
        test->Executer(QStringLiteral("update Messages set VerrouEditMsg=NULL where [Indice Message]=3"));
        // The lock has just been set to NULL, so this row alone can cause the next refusal, and
        // the reason expected changes with it.
        test->Executer(
            QStringLiteral("insert into Ent_Suivis ([Indice Suivi], [Indice Dossier], [Indice Message], "
                           "Status, Poste) values (41, 1, 3, 9, 'bob')"));
        test->boite().effacer();
        page.editAdresseEmailReponse->setText(QStringLiteral("new@ex.fr"));
        page.editAdresseEmailReponse->setModified(true);
        page.Champs().editAdresseEmailReponseExit(page.editAdresseEmailReponse);
        QVERIFY2(
            misDeCote(QStringLiteral("Function not available because the message is in the sending list"),
                      QStringLiteral("Reply Email address")),
            qPrintable(test->boite().textes().join(u'|')));
        QCOMPARE(test->Lire(QStringLiteral("Reply Email"), 3).toString(), QStringLiteral("reply@ex.fr"));
        QCOMPARE(Verrou(*test), QString());
    }

    // Characters beyond the first plane typed into the subject and the sender are saved and shown
    // again once the message is opened anew: a new message's fields (stored in UTF-7) and an older
    // one's, stored as typed until then.
    void champsQuatreOctets_data()
    {
        // Each row runs the test once, and Preparer recreates the database for each.
        QTest::addColumn<QString>("encodage");
        QTest::newRow("utf-7") << QStringLiteral("utf-7");
        QTest::newRow("as typed") << QString();
    }
    void champsQuatreOctets()
    {
        QFETCH(QString, encodage);
        auto test = Preparer();
        QVERIFY(test);
        QVERIFY2(test->Erreur().isEmpty(), qPrintable(test->Erreur()));
        const QString html =
            test->EcrireFichier(QStringLiteral("messages/msg4.html"),
                                QStringLiteral("<html><body>\U0001F600</body></html>").toUtf8());
        test->AjouterMessage(4, 1, QStringLiteral("Four"), html, {}, true, false, encodage);
        TfPageMessage& page = test->page();
        QVERIFY(test->Ouvrir(4));
        // Each of these two symbols takes two UTF-16 units in a QString and four bytes in UTF-8:
        // U+1F600 is D83D DE00, then F0 9F 98 80. A column or conversion limited to three bytes
        // would lose them.
        const QString titre = QStringLiteral("Soldes \U0001F600 \U00020BB7");
        const QString expediteur = QStringLiteral("Zo\u00e9 \U0001F4E7");
        page.edTitreMessage->setText(titre);
        page.edTitreMessage->setModified(true);
        page.editNomExpediteur->setText(expediteur);
        page.editNomExpediteur->setModified(true);
        // The two fields take different paths: the sender is written by its exit handler while the
        // subject is still pending, then the commit writes the subject.
        page.Champs().editNomExpediteurExit(page.editNomExpediteur);
        page.ValiderSaisiesEnCours();
        QVERIFY2(test->boite().textes().isEmpty(), qPrintable(test->boite().textes().join(u'\n')));
        // As the row says it stores its texts now (an older message's are converted when written).
        const QString stockage = test->Lire(QStringLiteral("DataEncodage"), 4).toString();
        // Decoded by what the row says and not by `encodage`, since the "as typed" row may have
        // changed its storage when it was written.
        QCOMPARE(Stockage::DecoderTexte(stockage, test->Lire(QStringLiteral("Titre"), 4).toString()), titre);
        QCOMPARE(Stockage::DecoderTexte(stockage, test->Lire(QStringLiteral("Sender"), 4).toString()),
                 expediteur);
        // Going through message 3 makes the page load other values, so the texts compared below
        // come from the row and are not what was left in the fields.
        QVERIFY(test->Ouvrir(3));
        QVERIFY(test->Ouvrir(4));
        QCOMPARE(page.edTitreMessage->text(), titre);
        QCOMPARE(page.editNomExpediteur->text(), expediteur);
    }

private:
    // One for the whole class: the tests share this database and depend on Preparer to start
    // afresh.
    BaseMariaDBTemporaire m_mariaDB{QStringLiteral("email_page")};
};

// With Qt Widgets linked, this main creates the QApplication that the page's widgets need.
QTEST_MAIN(tst_TfPageMessageMariaDB)
#include "tst_TfPageMessageMariaDB.moc"
