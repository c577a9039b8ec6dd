/*
 * Turns unsubscribe tags in a message body into links or plain sentences, and checks how the
 * address behind them is chosen and encoded. With a tracking address, the link goes to that server
 * and carries the unsubscribe page as an encoded parameter; without one, it goes to the page
 * itself with the remaining parameters appended. The page comes from the message, then the
 * workstation, then the tracking server. Most cases are tables of input and expected text, and one
 * runs the same path from the application's state.
 */
#include "core/VarGlob.h"
#include "messages/BalisesDesabonnement.h"
#include "messages/EnregistrementFusion.h"

#include <QTest>
#include <QUrl>
#include <QUrlQuery>

namespace {

// Shared by the cases that go through a tracking server. It is constant, so a case needing another
// page works on its own copy.
const ParametresDesabonnement Suivi{QStringLiteral("http://track.ex.fr/ret2.php"),
                                    QStringLiteral("http://www.ex.fr/rem"), 77};

QString lien(int commande, const QString& texte, int suivi = 5, int idMail = 12)
{
    return QStringLiteral("<a href=\"http://track.ex.fr/ret2.php?link=http%3A%2F%2Fwww.ex.fr%2Frem&suivi=") +
           QString::number(suivi) + QStringLiteral("&idMail=") + QString::number(idMail) +
           QStringLiteral("&id=77&cmd=") + QString::number(commande) + QStringLiteral("\">") + texte +
           QStringLiteral("</a>");
}

} // namespace

class tst_BalisesDesabonnement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void remplacer_data();
    void remplacer();
    void lienLuParServeur();
    void sansServeurDeSuivi_data();
    void sansServeurDeSuivi();
    void texte_data();
    void texte();
    void urlDesabonnement_data();
    void urlDesabonnement();
    void etatApplication();
    void encoderValeur_data();
    void encoderValeur();
};

void tst_BalisesDesabonnement::remplacer_data()
{
    QTest::addColumn<QString>("corps");
    QTest::addColumn<QString>("attendu");
    // The + binds tighter than <<, so the whole anchor is assembled before it is streamed into the
    // row.
    QTest::newRow("global list") << "<p>[Remove_Tag]</p>"
                                 << "<p>" + lien(1, "Remove") + "</p>";
    QTest::newRow("folder list") << "[Remove_Folder_Tag]" << lien(2, "Remove");
    // Each occurrence keeps its place and its own command, here 1, 2, 1.
    QTest::newRow("both, repeated") << "[Remove_Tag] [Remove_Folder_Tag] [Remove_Tag]"
                                    << lien(1, "Remove") + " " + lien(2, "Remove") + " " + lien(1, "Remove");
    // With no text between two tags, a scan that skipped a character after a replacement would
    // miss the second one.
    QTest::newRow("adjacent, at both ends")
        << "[Remove_Tag][Remove_Tag]x[Remove_Tag]"
        << lien(1, "Remove") + lien(1, "Remove") + "x" + lien(1, "Remove");
    QTest::newRow("case matters") << "[remove_tag] [Remove_tag]"
                                  << "[remove_tag] [Remove_tag]";
    // The recipient does have an Email value, yet the tag stays: this step handles the unsubscribe
    // tags and leaves the merge fields alone.
    QTest::newRow("fields left") << "[Email]"
                                 << "[Email]";
    QTest::newRow("nothing to do") << "plain"
                                   << "plain";
}

void tst_BalisesDesabonnement::remplacer()
{
    QFETCH(QString, corps);
    QFETCH(QString, attendu);
    const EnregistrementFusion fiche{{"Indice Auto", "12"}, {"Email", "ann@ex.fr"}};
    // The body is changed in place. The "Indice Auto" field of the record supplies the idMail=12
    // of the link.
    RemplacerBalisesDesabonnement(fiche, corps, 5, QStringLiteral("Remove"), Suivi);
    QCOMPARE(corps, attendu);
}

void tst_BalisesDesabonnement::lienLuParServeur()
{
    // An unsubscribe page with "&", "#" and a blank reaches the tracking server whole.
    ParametresDesabonnement suivi = Suivi;
    suivi.UrlDesabonnement = QStringLiteral("http://www.ex.fr/rem?a=1&b=2#top x");
    QString corps = QStringLiteral("[Remove_Tag]");
    RemplacerBalisesDesabonnement(EnregistrementFusion{{"Indice Auto", "3"}}, corps, 0, QStringLiteral("R"),
                                  suivi);
    // Takes the text between the first two double quotes, which is the href value; debut is one
    // past the opening quote.
    const qsizetype debut = corps.indexOf(QLatin1Char('"')) + 1;
    const QUrl url(corps.mid(debut, corps.indexOf(QLatin1Char('"'), debut) - debut));
    QVERIFY(url.isValid());
    const QUrlQuery requete(url);
    // FullyDecoded undoes the percent escapes, so the comparison is with the page exactly as it
    // was given.
    QCOMPARE(requete.queryItemValue("link", QUrl::FullyDecoded), suivi.UrlDesabonnement);
    // Zero is a value like the others here and is still written in the link.
    QCOMPARE(requete.queryItemValue("suivi"), QStringLiteral("0"));
    QCOMPARE(requete.queryItemValue("idMail"), QStringLiteral("3"));
    QCOMPARE(requete.queryItemValue("id"), QStringLiteral("77"));
    QCOMPARE(requete.queryItemValue("cmd"), QStringLiteral("1"));
}

void tst_BalisesDesabonnement::sansServeurDeSuivi_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("attendu");
    // The parameters expected after the page. There is no "link" among them, since the page is
    // already the target.
    const QString suite = QStringLiteral("suivi=5&idMail=12&id=77&cmd=1");
    // The joining character depends on how the page ends: "?" when it has no query, "&" after an
    // existing one, and nothing when it already ends with "?" or "&".
    QTest::newRow("plain page") << "https://unsub.example.com/u"
                                << "https://unsub.example.com/u?" + suite;
    QTest::newRow("page with a query") << "https://unsub.example.com/u?lang=en"
                                       << "https://unsub.example.com/u?lang=en&" + suite;
    QTest::newRow("query ending with &") << "https://unsub.example.com/u?lang=en&"
                                         << "https://unsub.example.com/u?lang=en&" + suite;
    QTest::newRow("empty query") << "https://unsub.example.com/u?"
                                 << "https://unsub.example.com/u?" + suite;
    // A browser does not send what follows "#", so parameters placed after it would never reach
    // the page.
    QTest::newRow("fragment kept last") << "https://unsub.example.com/u#bye"
                                        << "https://unsub.example.com/u?" + suite + "#bye";
    // Outer blanks are trimmed, while the inner blank becomes %20 and the quote %22; a raw quote
    // would close the href early.
    QTest::newRow("quote and blank cannot end the attribute")
        << " https://unsub.example.com/a \"b "
        << "https://unsub.example.com/a%20%22b?" + suite;
}

// The default tracking server answers nothing: the link leads to the unsubscribe page itself, with
// the same parameters but the page.
void tst_BalisesDesabonnement::sansServeurDeSuivi()
{
    QFETCH(QString, page);
    QFETCH(QString, attendu);
    // The empty first address is what selects the direct link.
    const ParametresDesabonnement direct{QString(), page, 77};
    // The address is checked alone first, then inside the anchor, so a failure shows which of the
    // two steps is wrong.
    QCOMPARE(AdresseLienDesabonnement(direct, 5, 12, 1), attendu);
    QString corps = QStringLiteral("<p>[Remove_Tag]</p>");
    RemplacerBalisesDesabonnement(EnregistrementFusion{{"Indice Auto", "12"}}, corps, 5, QStringLiteral("R"),
                                  direct);
    QCOMPARE(corps, QStringLiteral("<p><a href=\"") + attendu + QStringLiteral("\">R</a></p>"));
}

void tst_BalisesDesabonnement::texte_data()
{
    QTest::addColumn<QString>("corps");
    QTest::addColumn<QString>("attendu");
    QTest::newRow("sentence") << "Bye.\r\n[Remove_Tag]"
                              << "Bye.\r\nReply STOP";
    // The text form knows the global tag alone, unlike the HTML form, which replaces both.
    QTest::newRow("folder tag stays") << "[Remove_Folder_Tag]"
                                      << "[Remove_Folder_Tag]";
    QTest::newRow("twice") << "[Remove_Tag][Remove_Tag]"
                           << "Reply STOPReply STOP";
    QTest::newRow("case matters") << "[REMOVE_TAG]"
                                  << "[REMOVE_TAG]";
}

void tst_BalisesDesabonnement::texte()
{
    QFETCH(QString, corps);
    QFETCH(QString, attendu);
    RemplacerBaliseDesabonnementTexte(corps, QStringLiteral("Reply STOP"));
    QCOMPARE(corps, attendu);
}

void tst_BalisesDesabonnement::urlDesabonnement_data()
{
    QTest::addColumn<int>("message");
    QTest::addColumn<QString>("duMessage");
    QTest::addColumn<QString>("duPoste");
    QTest::addColumn<QString>("attendu");
    // Without a positive message number the result is empty, even though both pages are filled in.
    QTest::newRow("no message") << -1 << "http://m/"
                                << "http://p/"
                                << "";
    QTest::newRow("message number 0") << 0 << "http://m/"
                                      << "http://p/"
                                      << "";
    QTest::newRow("message's own, trimmed") << 4 << "  http://m/x  "
                                            << "http://p/"
                                            << "http://m/x";
    QTest::newRow("bare http: workstation's") << 4 << "http://"
                                              << " http://p/ "
                                              << "http://p/";
    QTest::newRow("empty: workstation's") << 4 << "   "
                                          << "http://p/"
                                          << "http://p/";
    // When neither page is usable, "/rem" is added to the tracking server's address.
    QTest::newRow("both empty: tracking server") << 4 << ""
                                                 << "http://"
                                                 << "http://track.ex.fr/rem";
}

void tst_BalisesDesabonnement::urlDesabonnement()
{
    QFETCH(int, message);
    QFETCH(QString, duMessage);
    QFETCH(QString, duPoste);
    QFETCH(QString, attendu);
    QCOMPARE(DonnerUrlDesabonnement(message, duMessage, duPoste, QStringLiteral("http://track.ex.fr")),
             attendu);
}

// Follows the same choices through the application's state, in order: no message yet, then message
// 4, then a change of tracking server on the same object. IdNumber is set once and must still be
// 77 in the last address.
void tst_BalisesDesabonnement::etatApplication()
{
    VarGlob etat;
    // The blanks around the address are expected to be gone from the page built below. The flag
    // tells a default server (true) from one the user has set (false).
    etat.DefinirServeurSuivi(QStringLiteral(" http://track.ex.fr "), false);
    etat.IdNumber = 77;
    QCOMPARE(DonnerUrlDesabonnement(etat, QString(), QString()), QString());
    etat.IndiceMessage = 4;
    // Both pages count as empty, so the fallback to the tracking server is the branch exercised.
    const QString page = DonnerUrlDesabonnement(etat, QStringLiteral("http://"), QString());
    QCOMPARE(page, QStringLiteral("http://track.ex.fr/rem"));
    const ParametresDesabonnement parametres =
        ParametresDesabonnementCourants(etat, QStringLiteral("http://www.ex.fr/rem"));
    QString corps = QStringLiteral("[Remove_Folder_Tag]");
    RemplacerBalisesDesabonnement(EnregistrementFusion{{"Indice Auto", "12"}}, corps, 5,
                                  QStringLiteral("Remove"), parametres);
    QCOMPARE(corps, lien(2, QStringLiteral("Remove")));

    // The default tracking server, never set by the user: no link goes through it.
    etat.DefinirServeurSuivi(QStringLiteral("https://tracking.corvanel.example"), true);
    const ParametresDesabonnement direct =
        ParametresDesabonnementCourants(etat, QStringLiteral("https://unsub.example.com/u"));
    QVERIFY(direct.UrlRetourSuivi.isEmpty());
    QCOMPARE(AdresseLienDesabonnement(direct, 5, 12, 2),
             QStringLiteral("https://unsub.example.com/u?suivi=5&idMail=12&id=77&cmd=2"));
}

void tst_BalisesDesabonnement::encoderValeur_data()
{
    QTest::addColumn<QString>("valeur");
    QTest::addColumn<QString>("attendu");
    QTest::newRow("at and comma") << "a@b,c"
                                  << "a%40b%2Cc";
    // These characters have no special role in a URL, so they pass unchanged.
    QTest::newRow("unreserved kept") << "Az09-._~"
                                     << "Az09-._~";
    // Each of these would alter a link: "#" starts a fragment, "&" and "=" split parameters, "%"
    // opens an escape, "+" is often read as a blank, and quotes can end an attribute.
    QTest::newRow("query breakers") << "#&%+= \"'"
                                    << "%23%26%25%2B%3D%20%22%27";
    // One escape per UTF-8 byte, in upper-case digits: two for "é", three for "€".
    QTest::newRow("non-ASCII as UTF-8") << "é€"
                                        << "%C3%A9%E2%82%AC";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_BalisesDesabonnement::encoderValeur()
{
    QFETCH(QString, valeur);
    QFETCH(QString, attendu);
    QCOMPARE(EncoderValeurUrl(valeur), attendu);
}

// Runs on a core application without a display. The moc file below is included because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(tst_BalisesDesabonnement)
#include "tst_BalisesDesabonnement.moc"
