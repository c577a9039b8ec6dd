/*
 * Exercises the checks made on a message before its campaign leaves: size, tracking server
 * address, links, contents and reply address. Most tests store message 1 and its body files in a
 * fresh SQLite database, then hand a context to a VerificationCampagne and call one check or the
 * whole series. The context's callbacks answer in place of the network, so reachability is decided
 * by the test. Findings are read from Defauts, and in liens() from Avertissements too, compared as
 * whole lists: wording, order and the absence of further entries all count.
 */
#include "campaigns/VerificationCampagne.h"

#include "campaigns/LancementCampagne.h"
#include "database/SGBD.h"
#include "support/BaseDeTest.h"

#include <QDir>
#include <QFile>
#include <QTest>

class tst_VerificationCampagne : public QObject
{
    Q_OBJECT

    std::unique_ptr<BaseDeTest> m_base;

    // Writes the bytes unchanged, with no text-mode conversion, because tailleMessage() counts
    // them exactly. The full path comes back even if the file could not be opened, in which case
    // the check under test would meet a missing file.
    QString Fichier(const QString& nom, const QByteArray& contenu)
    {
        const QString chemin = m_base->Chemin(nom);
        QFile fichier(chemin);
        if (fichier.open(QIODevice::WriteOnly))
            fichier.write(contenu);
        return chemin;
    }

    // Flags and paths are independent, so a test can ask for a body whose file is missing
    // (defautsMessage) or give a path without its flag (sansCorps). The message number is fixed at
    // 1, so call it once per test.
    void Message(bool html, const QString& cheminHtml, bool texte, const QString& cheminTexte,
                 const QString& titre = QStringLiteral("Title"), const QString& reponse = {})
    {
        SGBD& s = m_base->sgbd();
        // The seven placeholders are filled by position, from Titre to ObjectsOnline. A new column
        // needs its placeholder and its argument at the same rank.
        s.ExecuterRequeteFormat(
            QStringLiteral("insert into Messages ([Indice Message],[Indice Dossier],Message,Titre,"
                           "[Msg HTML],[Chemin Msg HTML],[Msg TXT],[Chemin Msg TXT],"
                           "[Reply Email],ObjectsOnline) values (1,1,'M',%s,%s,%s,%s,%s,%s,%s)"),
            s.FormaterTexteSQL(titre), s.FormaterBooleenSQL(html), s.FormaterTexteSQL(cheminHtml),
            s.FormaterBooleenSQL(texte), s.FormaterTexteSQL(cheminTexte), s.FormaterTexteSQL(reponse),
            s.FormaterBooleenSQL(false));
    }

    // A context that raises no fault by itself for a plain message. Tests start from it and change
    // only the fields they are about.
    static ContexteVerification Contexte(bool serveurJoignable = true)
    {
        ContexteVerification c;
        c.smtp = QStringLiteral("127.0.0.1");
        c.emailCompte = QStringLiteral("box@shop.test");
        c.urlServeurSuivi = QStringLiteral("http://tracking.shop.test");
        c.serveurSuiviParDefaut = false;
        // Field tags found in a body are looked up among these names, without regard to case:
        // [first name] and [EMAIL] in defautsMessage() are both accepted.
        c.colonnesDestinataires = {QStringLiteral("Indice Auto"), QStringLiteral("Email"),
                                   QStringLiteral("First Name")};
        c.urlAccessible = [serveurJoignable](const QString&) { return serveurJoignable; };
        // Hands its input back, so every address submitted is reported as unreachable.
        c.urlsInjoignables = [](const QStringList& adresses) { return adresses; };
        return c;
    }

private Q_SLOTS:
    // QtTest calls this before each data row, so message number 1 is free again every time.
    void init()
    {
        m_base = std::make_unique<BaseDeTest>(BaseDeTest::Genre::SQLite);
        QVERIFY2(m_base->Erreur().isEmpty(), qPrintable(m_base->Erreur()));
    }
    void cleanup() { m_base.reset(); }

    void taille_data()
    {
        QTest::addColumn<double>("octets");
        QTest::addColumn<QString>("texte");
        // 1536 / 1024 is 1.5. The number is padded on the left to six characters, hence the two
        // leading spaces here and none before 400.00.
        QTest::newRow("1536 bytes") << 1536.0 << QStringLiteral("  1.50 Ko");
        // 2047 / 1024 is about 1.999, which rounding would show as 2.00.
        QTest::newRow("2047 bytes, truncated") << 2047.0 << QStringLiteral("  1.99 Ko");
        QTest::newRow("400 KB") << 409600.0 << QStringLiteral("400.00 Ko");
        // 409611 is 11 bytes above 409600, and a hundredth of a Ko is 10.24 bytes: 400.0107 is cut
        // to 400.01, where 10 bytes more would still read 400.00.
        QTest::newRow("a byte over 400 KB") << 409611.0 << QStringLiteral("400.01 Ko");
    }
    void taille()
    {
        QFETCH(double, octets);
        QFETCH(QString, texte);
        // The conversion and the formatting are checked as a pair, so the truncation may sit in
        // either one.
        QCOMPARE(VerificationCampagne::FormaterTailleKo(LancementCampagne::TailleKo(octets)), texte);
    }

    void serveurSuivi_data()
    {
        QTest::addColumn<QString>("adresse");
        QTest::addColumn<bool>("parDefaut");
        QTest::addColumn<bool>("joignable");
        QTest::addColumn<QStringList>("defauts");
        // The address follows the colon directly, without a space, and an empty address leaves the
        // bare sentence.
        const QString invalide =
            QStringLiteral("URL of tracking server is invalid. Contact technical support:");
        QTest::newRow("empty") << QString() << true << true << QStringList{invalide};
        // The server counts as reachable in this row, so the fault comes from the spelling alone:
        // the scheme is compared with its case.
        QTest::newRow("upper-case scheme")
            << "HTTP://t.test" << true << true << QStringList{invalide + "HTTP://t.test"};
        // Silence from the default server is not reported, whereas the same address set by the
        // installation gives a fault in the next row.
        QTest::newRow("default, unreachable") << "http://t.test" << true << false << QStringList();
        QTest::newRow("own, unreachable")
            << "http://t.test" << false << false
            << QStringList{QStringLiteral(
                   "URL of  tracking server is invalid ( application parameters): http://t.test does not "
                   "answer. It is the installation's tracking server, the URLTrackingServer setting of the "
                   "general settings (table ParamsGenerauxAppli): ask your administrator to check that "
                   "server or to correct the address.")};
        QTest::newRow("own, reachable") << "http://t.test" << false << true << QStringList();
    }
    void serveurSuivi()
    {
        QFETCH(QString, adresse);
        QFETCH(bool, parDefaut);
        QFETCH(bool, joignable);
        QFETCH(QStringList, defauts);
        ContexteVerification c = Contexte(joignable);
        c.urlServeurSuivi = adresse;
        c.serveurSuiviParDefaut = parDefaut;
        VerificationCampagne verification(m_base->sgbd(), 1, c);
        // Only the server check is called, so no message row has been inserted.
        verification.VerifierServeurTracking();
        QCOMPARE(verification.Defauts, defauts);
    }

    void liens_data()
    {
        QTest::addColumn<bool>("parDefaut");
        QTest::addColumn<QString>("pageMessage");
        QTest::addColumn<QString>("pagePoste");
        QTest::addColumn<QString>("urlWeb");
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("phrase"); // of the message's text body
        QTest::addColumn<QStringList>("defauts");
        QTest::addColumn<QStringList>("avertissements");
        // Expected when three conditions meet: the default tracking server, an unsubscribe tag in
        // the HTML body, and no page on either the message or the workstation. The rows below lift
        // them one at a time.
        const QString versDefaut =
            QStringLiteral("The unsubscribe links ([Remove_Tag], [Remove_Folder_Tag]) would lead to "
                           "https://tracking.corvanel.example/rem, an address you did not set (no tracking "
                           "server is set and no unsubscribe page either): enter the unsubscribe web page on "
                           "the message's Parameters tab or in the settings' Message tab");
        const QString sansWeb = QStringLiteral(
            "The view-online link ([Email_Online_Tag]) would lead nowhere: the message has no web address; "
            "enter the Web site URL on its Online message tab");
        // Builds the expected warning around the sentence as it is quoted, which can differ from
        // the stored one by its blanks.
        const auto phraseSansAdresse = [](const QString& phrase) {
            return QStringList{QStringLiteral("In the text message [Remove_Tag] becomes the opt-out message "
                                              "\"%1\", which names no web or mail address to unsubscribe at")
                                   .arg(phrase)};
        };
        const QString lien = QStringLiteral("<p>[Remove_Tag]</p>");
        const QString phraseWeb = QStringLiteral("Unsubscribe at https://unsub.example.com/u");
        QTest::newRow("default server, no page anywhere")
            << true << ""
            << ""
            << "http://w.test/" << lien << phraseWeb << QStringList{versDefaut} << QStringList();
        // A page reduced to its scheme counts as not filled in, so this row gives the same fault
        // as an empty one.
        QTest::newRow("default server, folder tag, no page")
            << true << "http://"
            << ""
            << "http://w.test/"
            << "[Remove_Folder_Tag]" << phraseWeb << QStringList{versDefaut} << QStringList();
        QTest::newRow("default server, message's page")
            << true << "https://unsub.example.com/u"
            << ""
            << "http://w.test/" << lien << phraseWeb << QStringList() << QStringList();
        // Either page is enough: the workstation's serves when the message has none.
        QTest::newRow("default server, workstation's page")
            << true << ""
            << "https://unsub.example.com/p"
            << "http://w.test/" << lien << phraseWeb << QStringList() << QStringList();
        QTest::newRow("own server, no page: its /rem")
            << false << ""
            << ""
            << "http://w.test/" << lien << phraseWeb << QStringList() << QStringList();
        // The text body written by liens() still holds [Remove_Tag], but there the tag becomes the
        // opt-out sentence, so it does not count as an unsubscribe link.
        QTest::newRow("no unsubscribe tag") << true << ""
                                            << ""
                                            << "http://w.test/"
                                            << "<p>Hi</p>" << phraseWeb << QStringList() << QStringList();
        // A web address made of blanks counts as none.
        QTest::newRow("view-online link without a web address")
            << false << ""
            << ""
            << "  "
            << "[Email_Online_Tag]" << phraseWeb << QStringList{sansWeb} << QStringList();
        // The stored sentence has two spaces after Reply and the warning quotes it with one: runs
        // of blanks are reduced before it is quoted.
        QTest::newRow("opt-out sentence naming no address")
            << false << ""
            << ""
            << "http://w.test/"
            << "<p>Hi</p>"
            << "Reply  STOP to stop." << QStringList()
            << phraseSansAdresse(QStringLiteral("Reply STOP to stop."));
        // A bare mail address inside the sentence is enough, with no scheme in front of it.
        QTest::newRow("opt-out sentence with a mail address")
            << false << ""
            << ""
            << "http://w.test/"
            << "<p>Hi</p>"
            << "Write to stop@shop.test" << QStringList() << QStringList();
        // With nothing stored on the message, the workstation's sentence set in liens() is the one
        // examined and quoted.
        QTest::newRow("empty sentence: the workstation's, which names none")
            << false << ""
            << ""
            << "http://w.test/"
            << "<p>Hi</p>"
            << "" << QStringList() << phraseSansAdresse(QStringLiteral("Reply STOP."));
    }

    // The links the mails would carry to an address the user did not set are faults; a text
    // body's opt-out sentence without an address is a warning only.
    void liens()
    {
        QFETCH(bool, parDefaut);
        QFETCH(QString, pageMessage);
        QFETCH(QString, pagePoste);
        QFETCH(QString, urlWeb);
        QFETCH(QString, html);
        QFETCH(QString, phrase);
        QFETCH(QStringList, defauts);
        QFETCH(QStringList, avertissements);
        // Both bodies are present in every row, so the HTML links and the text sentence are
        // examined together. A row that is about one must therefore keep the other free of
        // findings.
        Message(true, Fichier(QStringLiteral("m.html"), html.toUtf8()), true,
                Fichier(QStringLiteral("m.txt"), "Hi\r\n[Remove_Tag]\r\n"));
        SGBD& s = m_base->sgbd();
        // These columns are not filled by Message(), so the row must exist first. No where clause
        // is needed, as it is the only message.
        s.ExecuterRequeteFormat(
            QStringLiteral(
                "update Messages set URLWebRemove=%s, URLWeb=%s, [Txt Desabonnement Msg Texte]=%s"),
            s.FormaterTexteSQL(pageMessage), s.FormaterTexteSQL(urlWeb), s.FormaterTexteSQL(phrase));
        ContexteVerification c = Contexte();
        // The address changes along with the flag, because the expected fault quotes the default
        // one followed by /rem.
        c.urlServeurSuivi = parDefaut ? QStringLiteral("https://tracking.corvanel.example")
                                      : QStringLiteral("https://track.example.org");
        c.serveurSuiviParDefaut = parDefaut;
        c.urlDesabonnementPoste = pagePoste;
        c.phraseDesabonnementPoste = QStringLiteral("Reply STOP.");
        VerificationCampagne verification(s, 1, c);
        verification.VerifierLiens();
        QCOMPARE(verification.Defauts, defauts);
        QCOMPARE(verification.Avertissements, avertissements);
    }

    // Faults come in the documented order; missing bodies give both their faults.
    void defautsMessage()
    {
        // Only the path is built and no file is written, which is what makes the HTML body
        // missing.
        const QString html = m_base->Chemin(QStringLiteral("missing.html"));
        // The first and last tags match recipient columns. The middle one matches none, and in
        // lower case it is not taken for the unsubscribe tag, so it ends up as an unknown field.
        const QString texte = Fichier(QStringLiteral("msg.txt"), "Hi [first name] [remove_tag] [EMAIL]");
        // Two more faults are planted here: a title made of blanks, and a reply address equal to
        // emailCompte in the context.
        Message(true, html, true, texte, QStringLiteral("  "), QStringLiteral("box@shop.test"));
        ContexteVerification c = Contexte();
        c.smtp.clear();
        VerificationCampagne verification(m_base->sgbd(), 1, c);
        verification.Verifier();
        // The missing HTML file accounts for the first and the fourth entries: not found, then
        // empty contents. The sender and title faults fall between them, so the order of the steps
        // in Verifier() is fixed by this list.
        QCOMPARE(verification.Defauts,
                 (QStringList{"Warning, HTML message " + html + " not found",
                              "Email sender address should be different from Email account for Corvanel",
                              "Message title is empty", "Contents of HTML message is empty",
                              "Unable to send, you should configure the Smtp parameter",
                              "Fields remove_tag unknow in recipients table"}));
    }

    // A stored reply address the sending client would leave out is named; one with blanks around
    // it is used trimmed, and none at all is no fault.
    void adresseReponse_data()
    {
        QTest::addColumn<QString>("reponse");
        QTest::addColumn<QStringList>("defauts");
        // Takes the address as the fault quotes it, already trimmed, which is why the row with
        // blanks around bad@@x expects the same text as the row without.
        const auto defaut = [](const char* adresse) {
            return QStringList{
                QStringLiteral("The reply address \"%1\" is not a valid email address: correct it "
                               "on the message, or the mails leave without a reply address")
                    .arg(QLatin1String(adresse))};
        };
        QTest::newRow("two at signs") << "bad@@x" << defaut("bad@@x");
        QTest::newRow("no address") << "not-an-address" << defaut("not-an-address");
        QTest::newRow("blanks around a bad one") << "  bad@@x " << defaut("bad@@x");
        QTest::newRow("blanks around a good one") << "  reply@shop.test " << QStringList();
        QTest::newRow("none") << QString() << QStringList();
    }
    void adresseReponse()
    {
        QFETCH(QString, reponse);
        QFETCH(QStringList, defauts);
        // The body has no tag, link or object, so the reply address is the only possible source of
        // a fault.
        const QString html = Fichier(QStringLiteral("msg.html"), "<html><body>Hello</body></html>");
        Message(true, html, false, QString(), QStringLiteral("Title"), reponse);
        VerificationCampagne verification(m_base->sgbd(), 1, Contexte());
        verification.Verifier();
        QCOMPARE(verification.Defauts, defauts);
    }

    // Without any body flag the HTML steps do not run, even with a path set.
    void sansCorps()
    {
        // Had the HTML steps run, this path would have added a "not found" fault to the single one
        // expected.
        Message(false, m_base->Chemin(QStringLiteral("missing.html")), false, QString());
        VerificationCampagne verification(m_base->sgbd(), 1, Contexte());
        verification.Verifier();
        QCOMPARE(verification.Defauts, QStringList{QStringLiteral("No Html or Text message")});
    }

    // Size: the bodies, the attachments that exist and the embedded objects by 8/7, an object read
    // as the sending client reads it (an address written by the editor, "&amp;" for "&"); a
    // missing object is a fault, and so is one that cannot be read.
    void tailleMessage()
    {
        const QString html = Fichier(QStringLiteral("msg.html"), QByteArray(1000, 'h'));
        Fichier(QStringLiteral("logo.png"), QByteArray(700, 'p'));
        // A directory bearing an image's name exists but cannot be read as a file, which separates
        // the two object faults. The call also creates the pictures folder, needed before the next
        // line can write into it.
        QVERIFY(QDir().mkpath(m_base->Chemin(QStringLiteral("pictures/folder.png"))));
        // The space and the ampersand in the name force the stored address to be decoded before
        // the file can be found.
        const QString image = Fichier(QStringLiteral("pictures/img x&y.png"), QByteArray(70, 'i'));
        const QString piece = Fichier(QStringLiteral("price.pdf"), QByteArray(300, 'f'));
        Message(true, html, false, QString());
        SGBD& s = m_base->sgbd();
        s.ExecuterRequeteFormat(
            QStringLiteral("insert into Attachments ([Indice Message],Attachment) values (1,%s)"),
            s.FormaterTexteSQL(piece));
        // This attachment is never written. It adds nothing to the size and, unlike a missing
        // object, no fault either.
        s.ExecuterRequeteFormat(
            QStringLiteral("insert into Attachments ([Indice Message],Attachment) values (1,%s)"),
            s.FormaterTexteSQL(m_base->Chemin(QStringLiteral("gone.pdf"))));
        // Works on a copy, since replace() changes the string it is called on.
        const QString adresseImage =
            QStringLiteral("file://") +
            QString(image).replace(u' ', QStringLiteral("%20")).replace(u'&', QStringLiteral("&amp;"));
        // Bare names are resolved against the test database's folder, as the paths in the expected
        // faults show, while the third entry is a full file address.
        const QStringList objets = {QStringLiteral("logo.png"), QStringLiteral("absent.png"), adresseImage,
                                    QStringLiteral("pictures/folder.png")};
        for (qsizetype numero = 0; numero < objets.size(); ++numero)
            s.ExecuterRequeteFormat(
                QStringLiteral("insert into ObjetsMessages ([Indice Message],[No Objet],Objet,"
                               "Inclure) values (1,%d,%s,%s)"),
                int(numero + 1), s.FormaterTexteSQL(objets.at(numero)), s.FormaterBooleenSQL(true));
        VerificationCampagne verification(m_base->sgbd(), 1, Contexte());
        // 1000 for the body, 300 for the attachment found, then the objects: 700 x 8/7 = 800 and
        // 70 x 8/7 = 80, or 2180 in all. Both object sizes are multiples of 7, which keeps the sum
        // whole.
        QCOMPARE(verification.CalculerTailleMessage(true), 1000.0 + 300.0 + 800.0 + 80.0);
        // The faults follow the objects' numbers: the second is absent, the fourth is the
        // directory.
        QCOMPARE(
            verification.Defauts,
            (QStringList{"Warning, object " + m_base->Chemin(QStringLiteral("absent.png")) + " not found",
                         "Warning, object " + m_base->Chemin(QStringLiteral("pictures/folder.png")) +
                             " cannot be read"}));
    }
};

QTEST_GUILESS_MAIN(tst_VerificationCampagne)
#include "tst_VerificationCampagne.moc"
