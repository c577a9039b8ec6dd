/*
 * Checks how messages are loaded, how their links are extracted and registered, how the online tag
 * is replaced, and how campaign clicks and image objects are stored. A typical test writes a body
 * file, inserts a Messages row pointing to it, loads the message through the helper charger(int)
 * and compares the outcome with the tables. Link registration draws its numbers from m_compteurs,
 * which works on the same database as m_base, so the tests measure the counter before and after.
 * Functions ending in _data supply the rows for the test of the same name.
 */
#include "support/CasMessage.h"

#include "core/Encodage.h"
#include "core/Utf7.h"
#include "database/CompteursIdentifiants.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/Requete.h"
#include "database/SGBD.h"
#include "messages/ChargementMessage.h"
#include "messages/EnregistrementFusion.h"
#include "messages/Message.h"
#include "messages/ObjetsMessage.h"
#include "support/TempsProcesseur.h"

#include <QMap>
#include <QSqlRecord>
#include <QTest>

namespace {

// The meta tag names UTF-8, the encoding EcrireFichier writes, so accented letters and emoji can
// be compared after reading back.
const QString Entete =
    QStringLiteral("<html><head><meta charset=\"utf-8\"><title>[Title]</title></head><body>");
const QString Pied = QStringLiteral("</body></html>");

} // namespace

// Qt Test calls this before each test function and each data row. The tests reuse message number
// 5, so they count on rows of the previous case being gone.
void CasMessage::init()
{
    m_base = std::make_unique<BaseMessagesTest>(genre());
    // QFAIL also returns, so no counters are built on a database that reported an error, and Qt
    // Test does not run the test function after a failed init.
    if (!m_base->Erreur().isEmpty())
        QFAIL(qPrintable(QStringLiteral("Test database unavailable: ") + m_base->Erreur()));
    m_compteurs = std::make_unique<CompteursIdentifiants>(m_base->sgbd());
}

void CasMessage::cleanup()
{
    // Reverse order of init: the counters were built on the database held by m_base, so they go
    // first.
    m_compteurs.reset();
    m_base.reset();
}

std::unique_ptr<Message> CasMessage::charger(int indice)
{
    std::unique_ptr<Message> message = ChargerMessage(m_base->sgbd(), indice);
    // The result stays null and only a warning names the number. Tests that dereference the result
    // at once must have inserted the row beforehand.
    if (!message)
        qWarning("message %d not found", indice);
    return message;
}

void CasMessage::chargerAbsent()
{
    // Calls ChargerMessage directly, so the warning of the helper is not printed for a number that
    // is absent on purpose.
    QVERIFY(!ChargerMessage(m_base->sgbd(), 42));
}

void CasMessage::charger()
{
    // The file holds é as two UTF-8 bytes while the row says iso-8859-1. Read with the row's
    // encoding, the letter would come back as two characters, so the body comparison also shows
    // that the column does not govern how the file is decoded.
    const QString corps = Entete + QStringLiteral("<p>é [Email]</p>") + Pied;
    m_base->InsererMessage(5, m_base->EcrireFichier(QStringLiteral("msg5.html"), corps), true);
    const auto message = charger(5);
    QVERIFY(message);
    QCOMPARE(message->IndiceMessage(), 5);
    QVERIFY(message->EstHtml());
    // The flags and FTP values expected from here on are the ones InsererMessage writes for every
    // row; a change there must be repeated here.
    QVERIFY(message->EstSuiviLiens());
    QVERIFY(!message->EstSuiviLecture());
    QVERIFY(!message->EstObjetsEnLigne());
    QCOMPARE(message->LireCorpsHtml(), corps + QStringLiteral("\r\n"));
    QCOMPARE(message->TexteVisuEnLigne(), QStringLiteral("Click here"));
    QCOMPARE(message->UrlWeb(), QStringLiteral("http://www.ex.fr/web/"));
    QCOMPARE(message->UrlFtp(), QStringLiteral("ftp://ftp.ex.fr/"));
    QCOMPARE(message->UtilisateurFtp(), QStringLiteral("user"));
    QCOMPARE(message->MotDePasseFtp(), QStringLiteral("secret"));
    QCOMPARE(message->PortFtp(), 21);
    QCOMPARE(message->DateFichierHtml(), 7);
    QVERIFY(message->DonnerEncodage());
    QCOMPARE(message->DonnerEncodage()->DonnerCode().toLower(), QStringLiteral("iso-8859-1"));
}

void CasMessage::chargerSansHtml()
{
    // The file exists but the message says it has no HTML body; a missing file gives an empty body.
    m_base->InsererMessage(5, m_base->EcrireFichier(QStringLiteral("msg5.html"), QStringLiteral("<p>x</p>")),
                           false);
    m_base->InsererMessage(6, m_base->Chemin(QStringLiteral("absent.html")), true);
    QCOMPARE(charger(5)->LireCorpsHtml(), QString());
    QCOMPARE(charger(6)->LireCorpsHtml(), QString());
}

void CasMessage::texteEnLigneUtf7_data()
{
    QTest::addColumn<QString>("marque");
    QTest::addColumn<QString>("stocke");
    QTest::addColumn<QString>("attendu");
    const QString grec = QStringLiteral("Κλικ εδώ");
    // UTF-7 output is pure ASCII, so the Latin-1 conversion loses nothing. The same encoded text
    // serves two rows: decoded under the lower-case marker, returned as stored under the
    // upper-case one.
    const QString encode = QString::fromLatin1(EncoderUtf7(grec));
    QTest::newRow("utf-7") << "utf-7" << encode << grec;
    QTest::newRow("upper case marker is plain") << "UTF-7" << encode << encode;
    // In UTF-7 the pair +- stands for a plain plus sign. Decoding would give "Click + here", so
    // the unchanged text proves that nothing was decoded.
    QTest::newRow("no marker") << ""
                               << "Click +- here"
                               << "Click +- here";
    // ZZZ carries 18 bits: one 16-bit unit and two left-over bits, 01, where UTF-7 wants zeros.
    // The stored text has to come back whole, not half decoded.
    QTest::newRow("broken utf-7 shown plain") << "utf-7"
                                              << "a+ZZZ="
                                              << "a+ZZZ=";
    QTest::newRow("non-ASCII is no utf-7") << "utf-7"
                                           << "Ω here"
                                           << "Ω here";
}

void CasMessage::texteEnLigneUtf7()
{
    QFETCH(QString, marque);
    QFETCH(QString, stocke);
    QFETCH(QString, attendu);
    m_base->InsererMessage(5, QString(), false, QStringLiteral("http://w/"), stocke);
    SGBD& s = m_base->sgbd();
    // InsererMessage leaves the marker column empty, so the marker is set afterwards, and before
    // charger reads the row.
    s.ExecuterRequeteFormat(
        QStringLiteral("update Messages set DataEncodage = %s where [Indice Message] = 5"),
        s.FormaterTexteSQL(marque));
    QCOMPARE(charger(5)->TexteVisuEnLigne(), attendu);
}

void CasMessage::colonneManquante()
{
    // The record holds a single column, so the constructor meets a column it needs but cannot
    // find. It must throw rather than carry on with a default value.
    const QSqlRecord ligne = m_base->sgbd()
                                 .OuvrirRequete(QStringLiteral("select [Indice Message] from Messages"))
                                 ->Enregistrement();
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, Message(m_base->sgbd(), ligne));
}

void CasMessage::urlEnLigne()
{
    // The online address is the web address, the message number, a slash and the file name: for
    // message 5 the part added is 5/msg5.html. The test writes neither file, so the row alone is
    // enough.
    m_base->InsererMessage(5, QStringLiteral("/srv/email/messages/msg5.html"), false);
    // Backslashes must separate folders too, whatever system runs the test: only msg6.html may
    // remain of this path.
    m_base->InsererMessage(6, QStringLiteral("C:\\email\\messages\\msg6.html"), false,
                           QStringLiteral("http://w.fr"));
    QCOMPARE(charger(5)->ConstruireUrlEnLigne(), QStringLiteral("http://www.ex.fr/web/5/msg5.html"));
    // No separator is added after the stored address.
    QCOMPARE(charger(6)->ConstruireUrlEnLigne(), QStringLiteral("http://w.fr6/msg6.html"));
}

void CasMessage::contientChampsFusion_data()
{
    QTest::addColumn<QString>("corps");
    QTest::addColumn<bool>("attendu");
    QTest::newRow("after head") << "<head></head>[x]" << true;
    // Merge tags inside the head do not count; only the text after its end is searched.
    QTest::newRow("only in head") << "<head>[x]</head>x" << false;
    // A lone opening bracket is enough, and without a head the whole text is searched.
    QTest::newRow("no head") << "[x" << true;
    QTest::newRow("none") << "<head></head>x" << false;
}

void CasMessage::contientChampsFusion()
{
    QFETCH(QString, corps);
    QFETCH(bool, attendu);
    QCOMPARE(Message::ContientChampsFusion(corps), attendu);
}

void CasMessage::baliseEnLigne_data()
{
    QTest::addColumn<QString>("corps");
    QTest::addColumn<bool>("avecDestinataire");
    QTest::addColumn<int>("campagne");
    QTest::addColumn<bool>("html");
    QTest::addColumn<QString>("attendu");

    const QString url = QStringLiteral("http://www.ex.fr/web/5/msg5.html");
    const QString corpsChamps = QStringLiteral("<head></head>Dear [First Name], [Email_Online_Tag] [Email]");
    // The parameters are the recipient's Indice Auto (12), the campaign (0), then the values of
    // the fields used in the body. Email comes before First Name because the record has that
    // order, although the body names First Name first. Ville has no tag and is left out. The comma
    // inside the email becomes %2C, so it cannot pass for a separator.
    QTest::newRow("preview with fields, html") << corpsChamps << true << 0 << true
                                               << "<head></head>Dear [First Name], <a href=\"" + url +
                                                      "?i=12,0,a%40b%2Cc,Ann%20Lee\">Click here</a> [Email]";
    QTest::newRow("campaign, text form")
        << corpsChamps << true << 31 << false
        << "<head></head>Dear [First Name], Click here - " + url + "?i=12,31,a%40b%2Cc,Ann%20Lee [Email]";
    // A campaign of -1 drops the parameters altogether, whereas 0 in the preview row keeps them.
    QTest::newRow("no campaign: plain link")
        << corpsChamps << true << -1 << true
        << "<head></head>Dear [First Name], <a href=\"" + url + "\">Click here</a> [Email]";
    QTest::newRow("no recipient: plain link")
        << "[Email_Online_Tag]" << false << 3 << false << "Click here - " + url;
    // The tag is replaced in the head as well, but with no merge tag after the head the link gets
    // no recipient parameters.
    QTest::newRow("tag only in head: no parameters") << "<head>[Email_Online_Tag]</head>x" << true << 3
                                                     << false << "<head>Click here - " + url + "</head>x";
    // The online tag itself counts as a merge tag, which is why the numbers appear, but it matches
    // no field of the recipient, so no value follows them.
    QTest::newRow("only the tag itself: numbers only")
        << "[Email_Online_Tag]" << true << 3 << false << "Click here - " + url + "?i=12,3";
    QTest::newRow("every occurrence") << "[Email_Online_Tag][Email_Online_Tag]" << false << -1 << false
                                      << "Click here - " + url + "Click here - " + url;
    // Unlike field names, which match in any case, the online tag must be spelled exactly.
    QTest::newRow("case matters") << "[email_online_tag]" << true << 3 << true << "[email_online_tag]";
}

void CasMessage::baliseEnLigne()
{
    QFETCH(QString, corps);
    QFETCH(bool, avecDestinataire);
    QFETCH(int, campagne);
    QFETCH(bool, html);
    QFETCH(QString, attendu);
    m_base->InsererMessage(5, QStringLiteral("/m/msg5.html"), false);
    const EnregistrementFusion destinataire{
        {"Indice Auto", "12"}, {"Email", "a@b,c"}, {"First Name", "Ann Lee"}, {"Ville", "Lyon"}};
    // The body is changed in place, so corps is both input and result. The message supplies only
    // the link text and address, and a null recipient stands for a send without one.
    charger(5)->RemplacerBaliseEnLigne(avecDestinataire ? &destinataire : nullptr, corps, campagne,
                                       html ? Message::FormeLien::Html : Message::FormeLien::Texte);
    QCOMPARE(corps, attendu);
}

void CasMessage::parametresDestinataire()
{
    // In a raw URL, & would split the parameters, # would cut off the rest and + could be read as
    // a space. The values hold all three, plus accented letters that must become UTF-8 percent
    // codes.
    const EnregistrementFusion destinataire{
        {"Indice Auto", "7"}, {"Email", "x&y#z@ex.fr"}, {"Nom", "Ünïcode +1"}, {"Unused", "u"}};
    // Field order decides, not tag order; values travel whole through any URL parser.
    const auto parametres = [&](const QString& corps) {
        return Message::ConstruireParametresDestinataire(destinataire, 4,
                                                         Message::AnalyserBalises(corps).utilisees);
    };
    // [nom] and [EMAIL] match their fields despite the case, [Nope] matches none and adds nothing,
    // and Unused is skipped because no tag names it.
    QCOMPARE(parametres(QStringLiteral("[nom] [EMAIL] [Nope]")),
             QStringLiteral("7,4,x%26y%23z%40ex.fr,%C3%9Cn%C3%AFcode%20%2B1"));
    QCOMPARE(parametres(QStringLiteral("no tag")), QStringLiteral("7,4"));
}

void CasMessage::extraireLiens_data()
{
    QTest::addColumn<QString>("corps");
    QTest::addColumn<QStringList>("attendu");
    // The third link equals the first once case is ignored, so it is dropped and the first
    // spelling is kept.
    QTest::newRow("order of the body, case once")
        << "<a href=\"http://B.fr/X\">1</a><a href='https://a.fr'>2</a><a href=\"http://b.fr/x\">3</a>"
        << QStringList{"http://B.fr/X", "https://a.fr"};
    QTest::newRow("mailto only") << "<a href=\"mailto:a@b.fr\">m</a>" << QStringList{};
    QTest::newRow("ftp left out") << "<a href=\"ftp://f.fr/\">f</a>" << QStringList{};
    QTest::newRow("area element") << "<map><area href=\"http://m.fr/1\" shape=rect></map>"
                                  << QStringList{"http://m.fr/1"};
    QTest::newRow("upper-case markup") << "<A HREF = 'http://u.fr'>u</A>" << QStringList{"http://u.fr"};
    // The quote that opens the value also decides where it ends, so double quotes inside single
    // quotes belong to the link.
    QTest::newRow("single quote first")
        << "<a href='http://s.fr/\"q\"'>s</a>" << QStringList{"http://s.fr/\"q\""};
    QTest::newRow("unquoted takes next quotes")
        << "<a href=http://n.fr title=\"http://t.fr\">n</a>" << QStringList{"http://t.fr"};
    // An a element counts only if its closing tag follows; an area element needs none, as the row
    // above it shows.
    QTest::newRow("not an element without end") << "<a href=\"http://e.fr\">never closed" << QStringList{};
    // In this row and the next, the opening quote has no partner, so the search must stop at the
    // end of the body and yield no link.
    QTest::newRow("quote at last character") << "<area href=x>\"" << QStringList{};
    QTest::newRow("quote at next-to-last character") << "<area href=x>\"h" << QStringList{};
    QTest::newRow("empty body") << "" << QStringList{};
    // İ becomes two UTF-16 units in lower case. After three of them, positions found in a
    // lower-cased copy are three ahead of the body, and a link cut there would be shifted.
    QTest::newRow("letters that lower-case longer before the link")
        << "<p>İİİ</p><a href=\"http://a.fr/İ\">x</a>" << QStringList{"http://a.fr/İ"};
}

void CasMessage::extraireLiens()
{
    QFETCH(QString, corps);
    QFETCH(QStringList, attendu);
    // Without a meta tag the file is read as UTF-8; the reader ends the last line with CR LF.
    m_base->InsererMessage(5, m_base->EcrireFichier(QStringLiteral("msg5.html"), corps), true);
    QCOMPARE(charger(5)->ExtraireLiens(), attendu);
}

void CasMessage::extraireLiensLineaire_data()
{
    QTest::addColumn<QString>("motif");
    QTest::addColumn<int>("liens");
    QTest::newRow("links without quotes") << "<a href=x></a>" << 0;
    QTest::newRow("elements closed once at the end") << "<a href=x>" << 0;
    QTest::newRow("area elements") << "<area href=x>" << 0;
    // All copies carry the same link, and duplicates are kept once, hence 1 however often the
    // pattern is repeated.
    QTest::newRow("quoted links") << "<a href=\"http://a.fr\"></a>" << 1;
    // No quote is closed inside its own element, only by the quote of the following one. The text
    // holds no web address, so nothing is found whatever the pairing.
    QTest::newRow("opening quotes only") << "<a href=\"x>" << 0;
}

void CasMessage::extraireLiensLineaire()
{
    // 1 MB of links: each is read from where the last one ended, never from the start or to the end.
    QFETCH(QString, motif);
    QFETCH(int, liens);
    // The final closing tag gives the unclosed patterns a single shared end. The 10-character
    // pattern is repeated 104857 times, so looking for that end afresh from each element would
    // read about 55 thousand million characters.
    const QString corps = motif.repeated((1 << 20) / motif.size()) + QStringLiteral("</a>");
    m_base->InsererMessage(5, m_base->EcrireFichier(QStringLiteral("msg5.html"), corps), true);
    const std::unique_ptr<Message> message = charger(5);
    const qint64 debut = TempsProcesseurMs();
    const QStringList trouves = message->ExtraireLiens();
    // Linear: tens of milliseconds. Processor time: other programs' load adds none.
    const qint64 duree = TempsProcesseurMs() - debut;
    // The limit lies far above the expected time, which leaves room for slow machines, while a
    // scan whose cost grows with the square of the length would exceed it.
    QVERIFY2(duree < 2000, qPrintable(QString::number(duree) + " ms"));
    QCOMPARE(trouves.size(), liens);
}

void CasMessage::mettreAJourLiens()
{
    const QString chemin = m_base->EcrireFichier(
        QStringLiteral("msg5.html"),
        Entete + QStringLiteral("<a href=\"http://a.fr/1\">1</a><a href=\"http://a.fr/2\">2</a>") +
            QStringLiteral("<a href=\"HTTP://A.FR/1\">again</a>") + Pied);
    // The body has three anchors but two distinct links, since the last repeats the first in
    // capitals. It must neither add a row nor draw a number.
    m_base->InsererMessage(5, chemin, true);
    const int avant = m_base->CompteurLiens();
    charger(5)->MettreAJourLiens(*m_compteurs);
    const QMap<QString, int> premiers = m_base->LiensMessage(5);
    QCOMPARE(premiers.keys(), (QStringList{"http://a.fr/1", "http://a.fr/2"}));
    // One block of two numbers.
    QCOMPARE(m_base->CompteurLiens(), avant + 2);
    QCOMPARE(QList<int>(premiers.values()).size(), 2);
    QVERIFY(premiers.value("http://a.fr/1") > avant && premiers.value("http://a.fr/2") > avant);

    // Unchanged body: same identifiers, nothing drawn, nothing left marked.
    charger(5)->MettreAJourLiens(*m_compteurs);
    // Comparing the whole maps checks texts and identifiers together, so a link deleted and
    // inserted again under a new number would fail.
    QCOMPARE(m_base->LiensMessage(5), premiers);
    QCOMPARE(m_base->CompteurLiens(), avant + 2);
    QCOMPARE(
        m_base->Lire(QStringLiteral("select count(*) from EntLiensMessages where ToDelete <> 0")).toInt(), 0);

    // A link leaves, one arrives: the one that stays keeps its number.
    m_base->EcrireFichier(
        QStringLiteral("msg5.html"),
        Entete + QStringLiteral("<a href=\"http://a.fr/1\">1</a><a href=\"http://a.fr/3\">3</a>") + Pied);
    // The row needs no update because the file was rewritten at the same path; loading the message
    // again picks up the new body.
    charger(5)->MettreAJourLiens(*m_compteurs);
    const QMap<QString, int> seconds = m_base->LiensMessage(5);
    QCOMPARE(seconds.keys(), (QStringList{"http://a.fr/1", "http://a.fr/3"}));
    QCOMPARE(seconds.value("http://a.fr/1"), premiers.value("http://a.fr/1"));
    // With a counter at 10, the first run takes 11 and 12, the unchanged run takes none, and the
    // new link gets 13. The number of the link that left is not handed out again.
    QCOMPARE(seconds.value("http://a.fr/3"), avant + 3);
}

void CasMessage::mettreAJourLiensSansHtml()
{
    m_base->InsererMessage(
        5,
        m_base->EcrireFichier(QStringLiteral("msg5.html"), QStringLiteral("<a href=\"http://a.fr\">a</a>")),
        false);
    // The row is inserted unmarked, so the run itself has to find it obsolete. As the message has
    // no HTML body, the link in its file is not registered either.
    m_base->Executer(QStringLiteral("insert into EntLiensMessages (IdLien, IdMessage, Lien, ToDelete) values "
                                    "(1, 5, 'http://old.fr', 0)"));
    charger(5)->MettreAJourLiens(*m_compteurs);
    QVERIFY(m_base->LiensMessage(5).isEmpty());
}

void CasMessage::mettreAJourLiensAutresMessagesIntacts()
{
    // Rows of another message, even marked, belong to its own registration.
    m_base->InsererMessage(5, m_base->EcrireFichier(QStringLiteral("msg5.html"), QString()), true);
    m_base->Executer(QStringLiteral("insert into EntLiensMessages (IdLien, IdMessage, Lien, ToDelete) values "
                                    "(1, 9, 'http://nine.fr', -1)"));
    m_base->Executer(QStringLiteral("insert into EntLiensMessages (IdLien, IdMessage, Lien, ToDelete) values "
                                    "(2, 9, 'http://nine.fr/2', 0)"));
    m_base->Executer(QStringLiteral("insert into EntLiensMessages (IdLien, IdMessage, Lien, ToDelete) values "
                                    "(3, 5, 'http://gone.fr', 0)"));
    // Message 5 has an empty body, so its unmarked row must go. A delete that looked at ToDelete
    // alone would also take the marked row of message 9.
    charger(5)->MettreAJourLiens(*m_compteurs);
    QVERIFY(m_base->LiensMessage(5).isEmpty());
    QCOMPARE(m_base->LiensMessage(9).size(), 2);
}

void CasMessage::mettreAJourLiensEnLigne_data()
{
    QTest::addColumn<QString>("urlWeb");
    QTest::addColumn<QStringList>("attendu");
    QTest::newRow("web address registered")
        << "http://www.ex.fr/web/" << QStringList{"http://www.ex.fr/web/5/msg5.html"};
    QTest::newRow("no web address: mailto only, nothing") << "" << QStringList{};
}

void CasMessage::mettreAJourLiensEnLigne()
{
    QFETCH(QString, urlWeb);
    QFETCH(QStringList, attendu);
    // The mailto link is never registered, so a stored link can come only from the online tag,
    // which adds the message's online address when the row has a web address.
    m_base->InsererMessage(5,
                           m_base->EcrireFichier(QStringLiteral("msg5.html"),
                                                 Entete +
                                                     QStringLiteral("<a href=\"mailto:a@b.fr\">m</a> "
                                                                    "[Email_Online_Tag]") +
                                                     Pied),
                           true, urlWeb);
    charger(5)->MettreAJourLiens(*m_compteurs);
    QCOMPARE(m_base->LiensMessage(5).keys(), attendu);
}

void CasMessage::clicsCampagne()
{
    // 12 characters plus 250 make 262, more than the 200 kept in LienTronque, while Lien must hold
    // the full text.
    const QString long_ = QStringLiteral("http://l.fr/") + QString(250, QLatin1Char('x'));
    m_base->InsererMessage(
        5,
        m_base->EcrireFichier(QStringLiteral("msg5.html"),
                              "<a href=\"http://a.fr\">a</a><a href=\"" + long_ + "\">l</a>"),
        true);
    const auto message = charger(5);
    message->MettreAJourLiens(*m_compteurs);
    // One old row belongs to campaign 31 and must disappear; the other belongs to campaign 30 and
    // must survive.
    m_base->Executer(QStringLiteral("insert into EntSuivisLiens ([Indice Suivi Lien], [Indice Suivi], Lien, "
                                    "NbClic) values (99, 31, 'http://stale.fr', 4)"));
    m_base->Executer(QStringLiteral("insert into EntSuivisLiens ([Indice Suivi Lien], [Indice Suivi], Lien, "
                                    "NbClic) values (98, 30, 'http://other.fr', 4)"));

    // Links must be registered first: the click rows take over the identifiers of the registered
    // links.
    message->InitialiserClicsCampagne(5, 31);
    const QMap<QString, int> ids = m_base->LiensMessage(5);
    RequeteLiberee requete = m_base->sgbd().OuvrirRequete(
        QStringLiteral("select [Indice Suivi Lien], Lien, LienTronque, NbClic from EntSuivisLiens where "
                       "[Indice Suivi] = 31 order by Lien"));
    QStringList lignes;
    for (; !requete->Eof(); requete->Suivant()) {
        // value() gives 0 for an unregistered text, so the old row numbered 99 would fail here if
        // it were still present.
        QCOMPARE(requete->Valeur(0).toInt(), ids.value(requete->Texte(1)));
        QCOMPARE(requete->Texte(2), requete->Texte(1).left(200));
        QCOMPARE(requete->Valeur(3).toInt(), 0);
        lignes << requete->Texte(1);
    }
    // The loop checks nothing when there are no rows; this comparison also fixes their number and
    // texts.
    QCOMPARE(lignes, (QStringList{"http://a.fr", long_}));
    QCOMPARE(
        m_base->Lire(QStringLiteral("select count(*) from EntSuivisLiens where [Indice Suivi] = 30")).toInt(),
        1);
}

void CasMessage::mettreAJourLiensCaracteresSpeciaux()
{
    const QString entete = QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>");
    // Quotes and backslashes must pass through SQL text unharmed on both databases. MariaDB treats
    // a backslash in a literal as an escape by default, SQLite does not.
    m_base->InsererMessage(
        5,
        m_base->EcrireFichier(
            QStringLiteral("msg5.html"),
            entete + "<a href=\"http://a.fr/1?x=1&y='2'\">1</a><a href=\"http://a.fr/2\\x\">2</a>"
                     "[Email_Online_Tag]</body></html>"),
        true);
    m_base->Executer(QStringLiteral("insert into EntLiensMessages (IdLien, IdMessage, Lien, ToDelete) values "
                                    "(1, 9, 'http://nine.fr', 1)"));
    const int avant = m_base->CompteurLiens();

    ChargerMessage(m_base->sgbd(), 5)->MettreAJourLiens(*m_compteurs);
    const QMap<QString, int> premiers = m_base->LiensMessage(5);
    QCOMPARE(premiers.keys(), (QStringList{"http://a.fr/1?x=1&y='2'", "http://a.fr/2\\x",
                                           "http://www.ex.fr/web/5/msg5.html"}));
    // Two anchors and the address from the online tag make three new numbers; the row of message 9
    // plays no part.
    QCOMPARE(m_base->CompteurLiens(), avant + 3);

    // A second run changes no identifier, even though MariaDB reports unchanged rows as untouched.
    ChargerMessage(m_base->sgbd(), 5)->MettreAJourLiens(*m_compteurs);
    QCOMPARE(m_base->LiensMessage(5), premiers);
    QCOMPARE(m_base->CompteurLiens(), avant + 3);
    QCOMPARE(m_base->LiensMessage(9).size(), 1);

    m_base->EcrireFichier(QStringLiteral("msg5.html"),
                          entete + "<a href=\"http://a.fr/2\\x\">2</a></body></html>");
    ChargerMessage(m_base->sgbd(), 5)->MettreAJourLiens(*m_compteurs);
    // Dropping one anchor and the tag removes two rows. The whole map is compared, so the
    // remaining link must also keep its first identifier.
    QCOMPARE(m_base->LiensMessage(5),
             (QMap<QString, int>{{"http://a.fr/2\\x", premiers.value("http://a.fr/2\\x")}}));
    QCOMPARE(m_base->LiensMessage(9).size(), 1);
}

// Characters beyond the first plane (emoji, CJK extension B) in a body and its links: the body
// reads back whole and the links are stored and read back as written.
void CasMessage::corpsEtLiensQuatreOctets()
{
    // Each of these characters takes four bytes in UTF-8 and two units in a QString. A column
    // limited to three-byte UTF-8 could not store them.
    const QString lien = QStringLiteral("http://a.fr/\U0001F600/\U00020BB7");
    const QString corps =
        Entete +
        QStringLiteral("<p>\U0001F600 \U00020BB7 [Email]</p><a href=\"%1\">\U0001F4E7</a>").arg(lien) + Pied;
    m_base->InsererMessage(5, m_base->EcrireFichier(QStringLiteral("msg5.html"), corps), true);
    QCOMPARE(charger(5)->LireCorpsHtml(), corps + QStringLiteral("\r\n"));
    ChargerMessage(m_base->sgbd(), 5)->MettreAJourLiens(*m_compteurs);
    QVERIFY2(m_base->LiensMessage(5).contains(lien), qPrintable(m_base->LiensMessage(5).keys().join(u' ')));
}

void CasMessage::liensEgauxPourLaBase()
{
    // The database compares without case and the rows stay put from run to run.
    m_base->InsererMessage(
        5, m_base->EcrireFichier(QStringLiteral("msg5.html"), "<a href=\"http://a.fr/X\">1</a>"), true);
    m_base->Executer(QStringLiteral("insert into EntLiensMessages (IdLien, IdMessage, Lien, ToDelete) values "
                                    "(70, 5, 'HTTP://A.FR/x', 0)"));
    const int avant = m_base->CompteurLiens();
    // The stored row differs from the body only in case, so it keeps its spelling and number 70.
    // Each of the two runs may draw one number that ends up unused, hence the bound of avant + 2.
    ChargerMessage(m_base->sgbd(), 5)->MettreAJourLiens(*m_compteurs);
    ChargerMessage(m_base->sgbd(), 5)->MettreAJourLiens(*m_compteurs);
    QCOMPARE(m_base->LiensMessage(5), (QMap<QString, int>{{"HTTP://A.FR/x", 70}}));
    // At most the one number counted before the transaction was drawn.
    QVERIFY(m_base->CompteurLiens() <= avant + 2);
}

void CasMessage::clicsCampagneUneLigneParLien()
{
    const QString long_ = QStringLiteral("http://l.fr/") + QString(250, QLatin1Char('y'));
    m_base->InsererMessage(
        5, m_base->EcrireFichier(QStringLiteral("msg5.html"), "<a href=\"" + long_ + "\">l</a>"), true);
    const auto message = ChargerMessage(m_base->sgbd(), 5);
    message->MettreAJourLiens(*m_compteurs);
    message->InitialiserClicsCampagne(5, 12);
    // The second call must leave one row per link, not add another set. The later queries without
    // a condition rely on that row being the only one in the table.
    message->InitialiserClicsCampagne(5, 12);
    QCOMPARE(
        m_base->Lire(QStringLiteral("select count(*) from EntSuivisLiens where [Indice Suivi] = 12")).toInt(),
        1);
    QCOMPARE(m_base->Lire(QStringLiteral("select Lien from EntSuivisLiens")).toString(), long_);
    QCOMPARE(m_base->Lire(QStringLiteral("select LienTronque from EntSuivisLiens")).toString(),
             long_.left(200));
    QCOMPARE(m_base->Lire(QStringLiteral("select [Indice Suivi Lien] from EntSuivisLiens")).toInt(),
             m_base->LiensMessage(5).value(long_));
}

void CasMessage::synchroniserObjets()
{
    m_base->InsererMessage(5,
                           m_base->EcrireFichier(QStringLiteral("msg5.html"),
                                                 "<img src=\"a.gif\"><img src=\"https://x.fr/b.jpg\">"
                                                 "<img src=\"" +
                                                     QString(300, QLatin1Char('n')) + ".png\">"),
                           true);
    // Object 9 is a leftover no longer in the body. Were it kept, the count below would be 4
    // instead of 3.
    m_base->Executer(QStringLiteral(
        "insert into ObjetsMessages ([Indice Message], [No Objet], [Objet]) values (5, 9, 'old.gif')"));
    const QSqlRecord ligne =
        m_base->sgbd()
            .OuvrirRequete(QStringLiteral("select * from Messages where [Indice Message] = 5"))
            ->Enregistrement();
    QVERIFY(SynchroniserObjetsMessage(m_base->sgbd(), ligne));
    QCOMPARE(m_base->Lire(QStringLiteral("select count(*) from ObjetsMessages where [Indice Message] = 5"))
                 .toInt(),
             3);
    // Objects are numbered from 0 in body order: the local image is 0, the remote one 1 and the
    // long name 2. Only the remote one is stored with Inclure false.
    QCOMPARE(m_base->Lire(QStringLiteral("select Objet from ObjetsMessages where [No Objet] = 1")).toString(),
             QStringLiteral("https://x.fr/b.jpg"));
    // Each kind stores its own true literal (-1 on SQLite, 1 on MariaDB).
    QVERIFY(!m_base->sgbd().LireBooleen(
        m_base->Lire(QStringLiteral("select Inclure from ObjetsMessages where [No Objet] = 1"))));
    QVERIFY(m_base->sgbd().LireBooleen(
        m_base->Lire(QStringLiteral("select Inclure from ObjetsMessages where [No Objet] = 0"))));
    // False is the literal 0 on both databases, so it can be compared as a number, which true
    // cannot.
    QCOMPARE(m_base->Lire(QStringLiteral("select Inclure from ObjetsMessages where [No Objet] = 1")).toInt(),
             0);
    // The third name has 304 characters and must be cut to exactly the limit, not refused or left
    // out.
    QCOMPARE(m_base->Lire(QStringLiteral("select Objet from ObjetsMessages where [No Objet] = 2"))
                 .toString()
                 .size(),
             LongueurMaxNomObjet);
}
