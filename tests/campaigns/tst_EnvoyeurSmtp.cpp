/*
 * Sends mails through EnvoyeurSmtp to local test servers and checks both sides: the Resultat the
 * sender returns and the mails the server stored, read back by their X- headers. A mail goes out
 * by envoyer in one call, or by preparer, which opens its transaction, followed by livrer or
 * livrerEtOuvrir, which sends its content. Table-driven cases on the dot-stuffing, the reply
 * readers and the status mapping call static or free functions and need no server. The suite runs
 * twice, and serveursAvecPipeline, changed between the runs, selects the expectations that differ
 * between the two transports.
 */
#include "campaigns/CanalSmtpPipeline.h"
#include "campaigns/ConstructeurMime.h"
#include "campaigns/EnvoyeurSmtp.h"
#include "campaigns/LigneReponseSmtp.h"
#include "database/ContratClientEnvoi.h"
#include "support/AnalyseMime.h"
#include "support/DureeHorsFileAttente.h"
#include "support/MemoireProcessus.h"
#include "support/PortFerme.h"
#include "support/ServeurSmtpTest.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace {

// Envelope sender and From address of the built mails. expediteurRefuse also hands it to the
// server as the address to refuse, so both sides stay in step if it changes.
const QString Expediteur = QStringLiteral("news@example.com");

// Builds a whole mail: a text body, an HTML body that repeats the subject, and an attachment only
// when jointe holds bytes. The display names, the attachment's name and some subjects carry
// accents, so header encoding is exercised by nearly every mail sent.
QByteArray construire(const QString& destinataire, const QString& objet, const QString& texte,
                      const QByteArray& jointe = {})
{
    ConstructeurMime c;
    // The accented letters used in these names and texts exist in this charset. The To header that
    // partieLocaleUtf8 reads is still expected in UTF-8 despite it.
    c.definirCharset(QStringLiteral("iso-8859-1"));
    c.definirExpediteur(QStringLiteral("Lettre d'été"), Expediteur);
    c.definirDestinataire(QStringLiteral("Zoé"), destinataire);
    c.definirObjet(objet);
    c.definirCorpsTexte(texte);
    c.definirCorpsHtml(QStringLiteral("<html><body><p>") + objet + QStringLiteral("</p></body></html>"));
    // An empty array means no attachment. The three leaves counted in envoiEtRelecture come only
    // from a mail built with one.
    if (!jointe.isEmpty()) {
        ConstructeurMime::Piece p;
        p.nomFichier = QStringLiteral("tarifs été.pdf");
        p.contenu = jointe;
        c.ajouterPieceJointe(p);
    }
    QByteArray message;
    // qFatal ends the process: with no mail to send, a later failure would wrongly point at the
    // sender.
    if (!c.construire(message))
        qFatal("the test mail cannot be built");
    return message;
}

// The value of a header of a stored mail (first occurrence, unfolded).
QString entete(const QByteArray& message, const char* nom)
{
    // Only the part before the first blank line is searched, so a body line that looks like a
    // header cannot match. The stored mails end their lines with a bare line feed, hence "\n\n".
    const QString entetes = QString::fromUtf8(message.left(message.indexOf("\n\n")));
    // The group takes the value plus the continuation lines, those that start with a blank or a
    // tab. "Subject: a\n b" captures "a\n b", which becomes "a b" once the line feed is removed.
    // The name goes into the pattern unescaped, which suits names made of letters and hyphens.
    const QRegularExpression re(QStringLiteral("^%1: (.*(?:\\n[ \\t].*)*)$").arg(QLatin1String(nom)),
                                QRegularExpression::MultilineOption |
                                    QRegularExpression::CaseInsensitiveOption);
    // A header that is not there gives no match, and captured(1) is then an empty string; a
    // comparison with an expected value fails instead of crashing.
    return re.match(entetes).captured(1).replace(QLatin1Char('\n'), QString()).trimmed();
}

// Finds a stored mail by its envelope recipient, not by its To header. The comparison is exact, so
// an international domain must be given in the xn-- form in which it crossed the connection. With
// no match the result is empty, which callers test; with duplicates the first one wins.
QByteArray trouverPour(const QList<QByteArray>& messages, const QString& destinataire)
{
    for (const QByteArray& m : messages) {
        if (entete(m, "X-RcptTo") == destinataire)
            return m;
    }
    return {};
}

// Whether the servers of this run offer PIPELINING.
bool serveursAvecPipeline = false;

// The value is constant within a run, as main sets the flag between its two calls of qExec; a case
// may read it at any point.
bool pipelineOffert()
{
    return serveursAvecPipeline;
}

// Settings shared by the cases: the loopback address, 5 seconds to connect and 10 seconds for a
// reply. Cases that wait for a timeout on purpose lower delaiReponseMs first, and those needing a
// login, TLS or a session limit set these fields on the returned value before building their
// sender.
EnvoyeurSmtp::Parametres parametres(int port)
{
    EnvoyeurSmtp::Parametres p;
    p.serveur = QStringLiteral("127.0.0.1");
    p.port = port;
    p.delaiConnexionMs = 5000;
    p.delaiReponseMs = 10000;
    return p;
}

} // namespace

// Each slot builds its own sender and server, and the class keeps no members, so cases do not
// depend on their order and the same object can run twice. A slot whose name ends in _data gives
// the rows of the slot named without that ending; Qt Test calls it first, and QFETCH then reads
// the columns by name and type.
class tst_EnvoyeurSmtp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Mails built here reach a stock SMTP server intact, one after the other on one connection.
    void envoiEtRelecture()
    {
        // Declared before the sender, so C++ destroys it after the sender: the session is closed
        // while the server still exists.
        ServeurSmtpTest serveur;
        QString erreur;
        QVERIFY2(serveur.demarrerStandard(&erreur), qPrintable(erreur));
        EnvoyeurSmtp envoyeur(parametres(serveur.port()));

        // Lines the transfer must dot-stuff and unstuff.
        const QString texte = QStringLiteral("Bonjour Zoé,\n.\n..\n. point\nFin.\n");
        QByteArray jointe;
        // The bytes run from 0 to 250 and start again, so the attachment holds NUL, CR, LF and
        // dots. 20000 is 79 times 251 plus 171, so the last byte is 170. As the period is no power
        // of two, a block lost or repeated at a usual buffer size shifts the pattern and fails the
        // comparison.
        for (int i = 0; i < 20000; ++i)
            jointe.append(char(i % 251));
        // The third address has a domain outside ASCII: it is given here with its accent and must
        // reach the envelope in ASCII form.
        const QStringList destinataires = {QStringLiteral("zoe@example.org"),
                                           QStringLiteral("marc@example.net"),
                                           QStringLiteral("anne@bücher.example")};
        for (int i = 0; i < destinataires.size(); ++i) {
            const QString objet = QStringLiteral("Soldes d'été n°%1").arg(i);
            // envoyer returns once the outcome is known, so the result can be checked before the
            // next mail starts.
            const EnvoyeurSmtp::Resultat r = envoyeur.envoyer(
                Expediteur, destinataires[i], construire(destinataires[i], objet, texte, jointe));
            QVERIFY2(r.envoye, qPrintable(r.erreur));
            QCOMPARE(r.codeSmtp, 250);
            QCOMPARE(r.statutDetail, int(StatutDetailOk));
            QCOMPARE(r.portee, EnvoyeurSmtp::Portee::Aucune);
            QVERIFY(r.erreur.isEmpty());
            // Only the first mail may open a connection; the two others must find it still open.
            QCOMPARE(r.nouvelleConnexion, i == 0);
        }
        QVERIFY(serveur.attendreMessages(3));
        const QList<QByteArray> recus = serveur.messagesRecus();
        // An exact count, so that a mail delivered twice fails here, which the wait for three
        // alone would let pass.
        QCOMPARE(recus.size(), 3);
        QStringList pairs;
        for (int i = 0; i < destinataires.size(); ++i) {
            // The domain of the third recipient reaches RCPT in its xn-- form, and X-RcptTo
            // repeats what the server received.
            const QString enveloppe =
                i == 2 ? QStringLiteral("anne@xn--bcher-kva.example") : destinataires[i];
            const QByteArray recu = trouverPour(recus, enveloppe);
            QVERIFY2(!recu.isEmpty(), qPrintable(enveloppe));
            QCOMPARE(entete(recu, "X-MailFrom"), Expediteur);
            // MAIL, RCPT and DATA in one write exactly when the server offers PIPELINING.
            QCOMPARE(entete(recu, "X-Pipelined"), QString::fromLatin1(pipelineOffert() ? "yes" : "no"));
            pairs << entete(recu, "X-Peer");
            // An empty object is taken as a failed parse, with the reason in erreur; it is tested
            // before the fields are read, as a missing field would only look like an empty value.
            const QJsonObject analyse = AnalyserMime(recu, &erreur);
            QVERIFY2(!analyse.isEmpty(), qPrintable(erreur));
            QVERIFY(analyse.value(QLatin1String("defects")).toArray().isEmpty());
            QCOMPARE(analyse.value(QLatin1String("subject")).toString(),
                     QStringLiteral("Soldes d'été n°%1").arg(i));
            // The leaves come in the order text, HTML, attachment, hence index 0 for the text and
            // index 2 for the file.
            const QList<QJsonObject> feuilles = FeuillesMime(analyse.value(QLatin1String("tree")).toObject());
            QCOMPARE(feuilles.size(), 3);
            QCOMPARE(feuilles[0].value(QLatin1String("text")).toString(), texte);
            QCOMPARE(DonneesFeuille(feuilles[2]), jointe);
            QCOMPARE(feuilles[2].value(QLatin1String("filename")).toString(),
                     QStringLiteral("tarifs été.pdf"));
        }
        // The server saw one client connection (the peer's address and port) for the three.
        QCOMPARE(pairs.size(), 3);
        // X-Peer holds the client's address and port, so equal values confirm from the server's
        // side what nouvelleConnexion claimed from the sender's.
        QCOMPARE(pairs.count(pairs.first()), 3);
    }

    // Lines opening with a dot cross the transfer unchanged (the builder's own bodies never hold one).
    void pointsEnDebutDeLigne()
    {
        ServeurSmtpTest serveur;
        QString erreur;
        QVERIFY2(serveur.demarrerStandard(&erreur), qPrintable(erreur));
        EnvoyeurSmtp envoyeur(parametres(serveur.port()));
        // The first line is a lone dot right after the blank line that ends the headers. Sent
        // without stuffing, it would be the end of the content, and the lines after it would be
        // read as commands. The blank line before another lone dot repeats the case inside the
        // body.
        const QByteArray corps = ".\r\n..\r\n.x\r\n\r\n.\r\nend\r\n";
        // The message is written by hand and not by construire, so that the dots reach the
        // transfer at the start of their lines.
        const EnvoyeurSmtp::Resultat r =
            envoyeur.envoyer(Expediteur, QStringLiteral("a@example.org"),
                             "From: news@example.com\r\nTo: a@example.org\r\nSubject: dots\r\n\r\n" + corps);
        QVERIFY2(r.envoye, qPrintable(r.erreur));
        QVERIFY(serveur.attendreMessages(1));
        const QByteArray recu = serveur.messagesRecus().first();
        // The body starts two bytes after the position of "\n\n". The expected text loses its
        // carriage returns because the server stores bare line feeds.
        QCOMPARE(recu.mid(recu.indexOf("\n\n") + 2), QByteArray(corps).replace("\r\n", "\n"));
    }

    // Each row gives a message, the bytes that follow it in the same write, and the exact result.
    // A dot is doubled at the start of the message and after a line feed; a line end is added when
    // the message lacks one; then comes the lone dot that ends the content.
    void contenuData_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("suite");
        QTest::addColumn<QByteArray>("attendu");
        // An empty message does not end with a line break, so one is added before the final dot,
        // which must stand alone on its line.
        QTest::newRow("empty") << QByteArray() << QByteArray() << QByteArray("\r\n.\r\n");
        QTest::newRow("no dot") << QByteArray("a.b\r\nc\r\n") << QByteArray()
                                << QByteArray("a.b\r\nc\r\n.\r\n");
        QTest::newRow("dot first") << QByteArray(".a") << QByteArray() << QByteArray("..a\r\n.\r\n");
        // Traced: "." becomes "..", ".." becomes "...", "y." keeps its dot because it does not
        // open the line, and the last ".", which has no line end, becomes ".." followed by the
        // added break and then the final dot.
        QTest::newRow("dot lines") << QByteArray("x\r\n.\r\n..\r\ny.\r\n.") << QByteArray()
                                   << QByteArray("x\r\n..\r\n...\r\ny.\r\n..\r\n.\r\n");
        // A bare line feed counts as a line start for the doubling, yet is not turned into a full
        // line break: "\n." gives "\n..". Only the end of the message receives a carriage return.
        QTest::newRow("bare line feeds")
            << QByteArray("\n.\n\n.") << QByteArray() << QByteArray("\n..\n\n..\r\n.\r\n");
        // The message already ends its last line, so no break is added. The following command
        // comes right after the final dot, unchanged, which is how a content and the next mail's
        // opening share one write.
        QTest::newRow("with the next commands")
            << QByteArray("x\r\n.y\r\n") << QByteArray("MAIL FROM:<a@b>\r\n")
            << QByteArray("x\r\n..y\r\n.\r\nMAIL FROM:<a@b>\r\n");
    }
    // Compares whole buffers, so a missing or extra byte at the junction of the content, the final
    // dot and the next commands fails.
    void contenuData()
    {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, suite);
        QFETCH(QByteArray, attendu);
        QCOMPARE(CanalSmtpPipeline::ContenuData(message, suite), attendu);
    }

    // With two mails per session, mails 0 and 1 share a first connection, 2 and 3 a second, and 4
    // opens a third. The sender's flag is checked first, then the server's view of the peers.
    void sessionsLimitees()
    {
        ServeurSmtpTest serveur;
        QString erreur;
        QVERIFY2(serveur.demarrerStandard(&erreur), qPrintable(erreur));
        EnvoyeurSmtp::Parametres p = parametres(serveur.port());
        p.mailsParSession = 2;
        EnvoyeurSmtp envoyeur(p);
        QList<bool> nouvelles;
        for (int i = 0; i < 5; ++i) {
            const QString a = QStringLiteral("r%1@example.org").arg(i);
            const EnvoyeurSmtp::Resultat r =
                envoyeur.envoyer(Expediteur, a, construire(a, QStringLiteral("s"), u"t"_qs));
            QVERIFY2(r.envoye, qPrintable(r.erreur));
            nouvelles << r.nouvelleConnexion;
        }
        QCOMPARE(nouvelles, (QList<bool>{true, false, true, false, true}));
        // The third session has carried one mail of its two, so the new connection of the next
        // mail can only come from this call, not from the limit.
        envoyeur.fermerSession();
        const QString a = QStringLiteral("last@example.org");
        QVERIFY(envoyeur.envoyer(Expediteur, a, construire(a, u"s"_qs, u"t"_qs)).nouvelleConnexion);

        // Five mails of the loop and the one sent after fermerSession.
        QVERIFY(serveur.attendreMessages(6));
        const QList<QByteArray> recus = serveur.messagesRecus();
        // Gives the client address and port the server saw for mail i of the loop. An unknown
        // index would give an empty string.
        auto pair = [&](int i) {
            return entete(trouverPour(recus, QStringLiteral("r%1@example.org").arg(i)), "X-Peer");
        };
        QCOMPARE(pair(0), pair(1));
        // The peer changes between sessions: the limit closes the connection for real instead of
        // only resetting a counter.
        QVERIFY(pair(1) != pair(2));
        QCOMPARE(pair(2), pair(3));
        QVERIFY(pair(3) != pair(4));
    }

    // A refused recipient fails alone, with the status of its reply; the next mail goes.
    void destinataireRefuse()
    {
        ServeurSmtpTest serveur;
        QString erreur;
        // The script refuses this recipient at RCPT and takes the others.
        QVERIFY2(serveur.demarrerScript({QStringLiteral("--refuse"), QStringLiteral("nobody@example.org")},
                                        &erreur),
                 qPrintable(erreur));
        EnvoyeurSmtp envoyeur(parametres(serveur.port()));
        const QStringList destinataires = {QStringLiteral("a@example.org"),
                                           QStringLiteral("nobody@example.org"),
                                           QStringLiteral("b@example.org")};
        QList<EnvoyeurSmtp::Resultat> resultats;
        // One sender carries the three mails in turn, so the third also proves that a refusal
        // leaves no half-open transaction behind.
        for (const QString& a : destinataires)
            resultats << envoyeur.envoyer(Expediteur, a, construire(a, u"Offre"_qs, u"Texte"_qs));
        QVERIFY(resultats[0].envoye);
        QVERIFY(resultats[2].envoye);
        const EnvoyeurSmtp::Resultat& refus = resultats[1];
        QVERIFY(!refus.envoye);
        // The scope tells the caller what to do next: Destinataire means that only this mail
        // failed, while Serveur means that the following ones would fail too.
        QCOMPARE(refus.portee, EnvoyeurSmtp::Portee::Destinataire);
        QCOMPARE(refus.codeSmtp, 550);
        // commande names the command whose reply decided the outcome. With MAIL, RCPT and DATA in
        // one write, several replies arrive together, and the right one must be picked.
        QCOMPARE(refus.commande, QStringLiteral("RCPT"));
        QCOMPARE(refus.statutDetail, int(StatutDetailEmailInconnu));
        QVERIFY2(refus.reponseSmtp.contains(QLatin1String("User unknown")), qPrintable(refus.reponseSmtp));
        // The text meant for people needs both the address and the start of the server's reply, so
        // that a log line can be understood alone.
        QVERIFY2(refus.erreur.contains(QLatin1String("nobody@example.org")) &&
                     refus.erreur.contains(QLatin1String("550 5.1.1")),
                 qPrintable(refus.erreur));

        QVERIFY(serveur.attendreMessages(2));
        // The server stores a mail before it answers its data: the count is final once sent.
        const QList<QByteArray> recus = serveur.messagesRecus();
        // Exactly two: the refused recipient must not have received the content that was sent to
        // the others.
        QCOMPARE(recus.size(), 2);
        QVERIFY(trouverPour(recus, QStringLiteral("nobody@example.org")).isEmpty());
    }

    // A refused sender concerns every mail: the campaign must stop.
    void expediteurRefuse()
    {
        ServeurSmtpTest serveur;
        QString erreur;
        // This refusal answers MAIL, with 553, while RCPT itself would be accepted.
        QVERIFY2(serveur.demarrerScript({QStringLiteral("--refuse-from"), Expediteur}, &erreur),
                 qPrintable(erreur));
        EnvoyeurSmtp envoyeur(parametres(serveur.port()));
        const QString a = QStringLiteral("a@example.org");
        const EnvoyeurSmtp::Resultat r = envoyeur.envoyer(Expediteur, a, construire(a, u"s"_qs, u"t"_qs));
        QVERIFY(!r.envoye);
        // The reply is a permanent one, as for a refused recipient, but the scope follows the
        // command: the same sender address is used for the next mails, so they would be refused as
        // well.
        QCOMPARE(r.portee, EnvoyeurSmtp::Portee::Serveur);
        QCOMPARE(r.codeSmtp, 553);
        QCOMPARE(r.commande, QStringLiteral("MAIL"));
        QVERIFY2(r.erreur.contains(QLatin1String("refused the sender news@example.com")),
                 qPrintable(r.erreur));
    }

    // A connection dropped before the server answered MAIL is no refusal of the sender: the log says
    // the connection was lost, after which command, and what the server said last.
    void connexionCoupeeAuMail()
    {
        ServeurSmtpTest serveur;
        QString erreur;
        // The script cuts the connection when it receives MAIL, without a reply.
        QVERIFY2(serveur.demarrerScript({QStringLiteral("--reset-at-mail")}, &erreur), qPrintable(erreur));
        EnvoyeurSmtp envoyeur(parametres(serveur.port()));
        const QString a = QStringLiteral("a@example.org");
        const EnvoyeurSmtp::Resultat r = envoyeur.envoyer(Expediteur, a, construire(a, u"s"_qs, u"t"_qs));
        QVERIFY(!r.envoye);
        QVERIFY(r.connexionPerdue);
        QCOMPARE(r.portee, EnvoyeurSmtp::Portee::Serveur);
        QCOMPARE(r.statutDetail, int(StatutDetailErreur));
        // No content had left yet, so the mail cannot have been delivered and may be sent again.
        QVERIFY(!r.remiseIncertaine);
        QVERIFY2(r.erreur.startsWith(
                     QStringLiteral("The connection to the SMTP server 127.0.0.1:%1 was lost after MAIL: ")
                         .arg(serveur.port())),
                 qPrintable(r.erreur));
        // The last reply before MAIL was the one to the greeting command, a 250. The error must
        // quote it as the last thing heard, not as the answer to MAIL.
        QVERIFY2(r.erreur.contains(QLatin1String("Last reply: 250")), qPrintable(r.erreur));
        // The word would lead the reader to blame the sender address, while the server said
        // nothing about it.
        QVERIFY(!r.erreur.contains(QLatin1String("refused")));
    }

    // A kept connection the server dropped after the last mail, before answering the next MAIL,
    // took nothing of that mail. The connection libcurl keeps: the mail goes at once on a new one.
    // The pipelined connection: the mail is a lost connection without delivery, which the campaign
    // sends again on a new connection, as the next mail here goes.
    void connexionGardeeCoupeeAuMail()
    {
        ServeurSmtpTest serveur;
        QString erreur;
        // A connection is cut at MAIL once it has carried one mail. Through libcurl, each mail
        // after the first meets a dead connection and goes on a new one: three mails, three
        // connections. Pipelined, b is lost on the first connection and c opens the second.
        QVERIFY2(
            serveur.demarrerScript({QStringLiteral("--reset-at-mail-after"), QStringLiteral("1")}, &erreur),
            qPrintable(erreur));
        EnvoyeurSmtp envoyeur(parametres(serveur.port()));
        const QStringList adresses = {QStringLiteral("a@example.org"), QStringLiteral("b@example.org"),
                                      QStringLiteral("c@example.org")};
        for (const QString& a : adresses) {
            const EnvoyeurSmtp::Resultat r = envoyeur.envoyer(Expediteur, a, construire(a, u"s"_qs, u"t"_qs));
            // Only the second mail fails, and only in the pipelined run. It must be reported as
            // lost and not uncertain, which is the pair that allows sending it again.
            if (serveursAvecPipeline && a == adresses[1]) {
                QVERIFY(!r.envoye);
                QVERIFY(r.connexionPerdue);
                QVERIFY(!r.remiseIncertaine);
                continue;
            }
            QVERIFY2(r.envoye, qPrintable(r.erreur));
            // True for the mails sent again inside the call too: the flag describes the connection
            // that finally carried the mail, not the one tried first.
            QVERIFY(r.nouvelleConnexion);
        }
        const int attendus = serveursAvecPipeline ? 2 : 3;
        QVERIFY(serveur.attendreMessages(attendus));
        // An exact count, as a mail sent again after a cut must not arrive twice.
        QCOMPARE(serveur.messagesRecus().size(), attendus);
    }

    // Nothing listens on the port, so connecting fails at once. No reply was read, hence code 0,
    // and the scope is the server since any other mail would meet the same failure. The PortFerme
    // object lives until the end of the case, past the attempt.
    void serveurArrete()
    {
        const PortFerme ferme;
        const int port = ferme.port();
        EnvoyeurSmtp envoyeur(parametres(port));
        const QString a = QStringLiteral("a@example.org");
        const EnvoyeurSmtp::Resultat r = envoyeur.envoyer(Expediteur, a, construire(a, u"s"_qs, u"t"_qs));
        QVERIFY(!r.envoye);
        QCOMPARE(r.portee, EnvoyeurSmtp::Portee::Serveur);
        QCOMPARE(r.codeSmtp, 0);
        QCOMPARE(r.statutDetail, int(StatutDetailErreur));
        QVERIFY2(r.erreur.startsWith(
                     QStringLiteral("Could not connect to the SMTP server 127.0.0.1:%1: ").arg(port)),
                 qPrintable(r.erreur));
    }

    // A server that accepts the connection and never greets: a clear error after the reply wait.
    void serveurMuet()
    {
        QTcpServer muet;
        // Port 0 lets the system choose a free one. The system completes the connection for a
        // listening socket even though nothing here takes it, so connecting succeeds and only the
        // greeting is missing.
        QVERIFY(muet.listen(QHostAddress::LocalHost, 0));
        EnvoyeurSmtp::Parametres p = parametres(muet.serverPort());
        // Shortened from the 10 seconds of parametres, so that the case ends soon and the limit in
        // use can be told apart.
        p.delaiReponseMs = 1000;
        EnvoyeurSmtp envoyeur(p);
        const DureeHorsFileAttente duree;
        const QString a = QStringLiteral("a@example.org");
        const EnvoyeurSmtp::Resultat r = envoyeur.envoyer(Expediteur, a, construire(a, u"s"_qs, u"t"_qs));
        // 8 seconds leaves room for a slow machine above the 1 second set here, and stays under
        // the default of 10: passing shows that the shortened wait was the one applied.
        QVERIFY2(duree.Ms() < 8000, qPrintable(QString::number(duree.Ms())));
        QVERIFY(!r.envoye);
        QCOMPARE(r.portee, EnvoyeurSmtp::Portee::Serveur);
        QCOMPARE(r.codeSmtp, 0);
        QVERIFY2(
            r.erreur.startsWith(
                QStringLiteral("The SMTP server 127.0.0.1:%1 did not answer in time").arg(muet.serverPort())),
            qPrintable(r.erreur));
    }

    // Whether a failed mail may still have reached the server decides whether it may be sent again.
    void remiseIncertaine()
    {
        ServeurSmtpTest serveur;
        QString erreur;
        // One server gives two kinds of failure: for the first address it takes the content and
        // then stays silent; the second is refused at RCPT, before any content counts.
        QVERIFY2(
            serveur.demarrerScript({QStringLiteral("--silent-after-data"), QStringLiteral("slow@example.org"),
                                    QStringLiteral("--refuse"), QStringLiteral("nobody@example.org")},
                                   &erreur),
            qPrintable(erreur));
        EnvoyeurSmtp::Parametres p = parametres(serveur.port());
        p.delaiReponseMs = 1000;
        EnvoyeurSmtp envoyeur(p);
        const QString lent = QStringLiteral("slow@example.org");
        const EnvoyeurSmtp::Resultat r =
            envoyeur.envoyer(Expediteur, lent, construire(lent, u"s"_qs, u"t"_qs));
        QVERIFY(!r.envoye);
        QCOMPARE(r.portee, EnvoyeurSmtp::Portee::Serveur);
        // The end of the content left and no reply came: the server may have kept the mail.
        // Sending it again could deliver it twice, so the doubt must be reported.
        QVERIFY(r.remiseIncertaine);

        const QString refuse = QStringLiteral("nobody@example.org");
        const EnvoyeurSmtp::Resultat refus =
            envoyeur.envoyer(Expediteur, refuse, construire(refuse, u"s"_qs, u"t"_qs));
        QVERIFY(!refus.envoye);
        // A refusal is a clear answer, so there is no doubt. This mail also follows a connection
        // that timed out, and it must get its own reply, not a late one meant for the previous
        // mail.
        QVERIFY(!refus.remiseIncertaine);

        const PortFerme portFerme;
        EnvoyeurSmtp::Parametres ferme = parametres(portFerme.port());
        EnvoyeurSmtp sansServeur(ferme);
        const QString a = QStringLiteral("a@example.org");
        // Without a connection nothing left at all: the failure is certain.
        QVERIFY(!sansServeur.envoyer(Expediteur, a, construire(a, u"s"_qs, u"t"_qs)).remiseIncertaine);
    }

    // The end of a mail's content leaves only once AvantFin agreed; when it says no the server drops
    // the mail (a server failure, never an uncertain one) and the next mail goes on a new connection.
    // Over a pipelined connection livrerEtOuvrir tells the outcome before it returns.
    void finDesDonnees_data()
    {
        // ouvrirSuivant chooses between livrerEtOuvrir and livrer; accord is what the AvantFin
        // callback answers. The four rows cover both calls with both answers.
        QTest::addColumn<bool>("ouvrirSuivant");
        QTest::addColumn<bool>("accord");
        QTest::newRow("livrer, agreed") << false << true;
        QTest::newRow("livrer, refused") << false << false;
        QTest::newRow("livrerEtOuvrir, agreed") << true << true;
        QTest::newRow("livrerEtOuvrir, refused") << true << false;
    }
    void finDesDonnees()
    {
        QFETCH(bool, ouvrirSuivant);
        QFETCH(bool, accord);
        ServeurSmtpTest serveur;
        QString erreur;
        QVERIFY2(serveur.demarrerStandard(&erreur), qPrintable(erreur));
        EnvoyeurSmtp envoyeur(parametres(serveur.port()));
        const QString a = QStringLiteral("a@example.org");
        const QString b = QStringLiteral("b@example.org");
        // An empty optional means that the transaction is open, or at least not refused so far; a
        // value would be the failure itself. livrer needs this step first.
        QVERIFY(!envoyeur.preparer(Expediteur, a));
        int appels = 0;
        QList<bool> issues;
        // Captures the counter and the answer by reference. This holds because the callback is
        // used only during the calls below, while these locals live.
        const EnvoyeurSmtp::AvantFin avantFin = [&] {
            ++appels;
            return accord;
        };
        const QByteArray mail = construire(a, u"s"_qs, u"t"_qs);
        // The empty argument stands where livraisonEtOuvertureSuivante passes a function to run
        // meanwhile; none is wanted here. The last one collects the outcome when it is told before
        // the return.
        const EnvoyeurSmtp::Resultat r =
            ouvrirSuivant ? envoyeur.livrerEtOuvrir(
                                mail, Expediteur, b, {}, avantFin,
                                [&](const EnvoyeurSmtp::Resultat& issue) { issues.append(issue.envoye); })
                          : envoyeur.livrer(mail, avantFin);
        // Asked exactly once, whatever the answer: a second question could get another answer for
        // the same mail.
        QCOMPARE(appels, 1);
        QVERIFY2(r.envoye == accord, qPrintable(r.erreur));
        QVERIFY(!r.remiseIncertaine);
        if (!accord) {
            QCOMPARE(r.portee, EnvoyeurSmtp::Portee::Serveur);
            QCOMPARE(r.statutDetail, int(StatutDetailErreur));
            QCOMPARE(r.erreur, QStringLiteral("The mail to a@example.org was dropped before the end of its "
                                              "content left."));
        }
        // The early outcome comes only for an accepted mail over a pipelined connection opened
        // with the next one. In the other combinations the list stays empty, and the returned
        // value is the sole source, so a caller cannot rely on the callback alone.
        QCOMPARE(issues, (ouvrirSuivant && accord && pipelineOffert() ? QList<bool>{true} : QList<bool>{}));

        // After an agreed livrerEtOuvrir the transaction for b may already be open, and preparer
        // takes it over. After a refusal the connection is gone, and preparer has to open another.
        const std::optional<EnvoyeurSmtp::Resultat> refus = envoyeur.preparer(Expediteur, b);
        QVERIFY(!refus);
        const EnvoyeurSmtp::Resultat suivant = envoyeur.livrer(construire(b, u"s"_qs, u"t"_qs));
        QVERIFY2(suivant.envoye, qPrintable(suivant.erreur));
        // Leaving a content without its end makes the connection unusable for commands, since the
        // server would read them as content. So a refusal forces a new connection, and an
        // agreement must keep the old one.
        QCOMPARE(suivant.nouvelleConnexion, !accord);
        QVERIFY(serveur.attendreMessages(accord ? 2 : 1));
        QStringList recus;
        for (const QByteArray& m : serveur.messagesRecus())
            recus.append(entete(m, "X-RcptTo"));
        // Checks the order as well as the set: a is stored before b, and a dropped mail leaves no
        // trace.
        QCOMPARE(recus, (accord ? QStringList{a, b} : QStringList{b}));
    }

    // A mail prepared (its transaction opened) and then dropped is never delivered, however it is
    // dropped; the mail after it goes.
    void preparationAbandonnee_data()
    {
        QTest::addColumn<QString>("abandon");
        // Each value names the way the open transaction is dropped. "preparer" has no branch of
        // its own in the case: preparing the next mail, which every row does, is what drops it.
        QTest::newRow("abandoned") << QStringLiteral("abandonner");
        QTest::newRow("another mail prepared") << QStringLiteral("preparer");
        QTest::newRow("session ended") << QStringLiteral("fermerSession");
        QTest::newRow("sender destroyed") << QStringLiteral("detruire");
    }
    void preparationAbandonnee()
    {
        QFETCH(QString, abandon);
        ServeurSmtpTest serveur;
        QString erreur;
        QVERIFY2(serveur.demarrerStandard(&erreur), qPrintable(erreur));
        // Held by pointer so that one row can destroy the sender while a transaction is open.
        auto envoyeur = std::make_unique<EnvoyeurSmtp>(parametres(serveur.port()));
        const QString premier = QStringLiteral("first@example.org");
        const QString abandonne = QStringLiteral("dropped@example.org");
        // A first delivery leaves a connection open, so the abandoned transaction starts on one
        // already in use.
        QVERIFY(envoyeur->envoyer(Expediteur, premier, construire(premier, u"s"_qs, u"t"_qs)).envoye);
        const std::optional<EnvoyeurSmtp::Resultat> refus = envoyeur->preparer(Expediteur, abandonne);
        QVERIFY2(!refus, qPrintable(refus ? refus->erreur : QString()));
        // In the last branch the new sender is built before the assignment destroys the old one,
        // so the two exist together for a moment. In the row without a branch the transaction
        // stays open until the next preparer.
        if (abandon == QLatin1String("abandonner"))
            envoyeur->abandonner();
        else if (abandon == QLatin1String("fermerSession"))
            envoyeur->fermerSession();
        else if (abandon == QLatin1String("detruire"))
            envoyeur = std::make_unique<EnvoyeurSmtp>(parametres(serveur.port()));
        const QString suivant = QStringLiteral("next@example.org");
        // The transaction left open must not make this one fail, as a server refuses a second MAIL
        // inside a transaction.
        QVERIFY(!envoyeur->preparer(Expediteur, suivant));
        const EnvoyeurSmtp::Resultat r = envoyeur->livrer(construire(suivant, u"s"_qs, u"t"_qs));
        QVERIFY2(r.envoye, qPrintable(r.erreur));
        // Nothing is left to deliver.
        const EnvoyeurSmtp::Resultat sansPreparation =
            envoyeur->livrer(construire(suivant, u"s"_qs, u"t"_qs));
        // livrer used up the preparation. A second call without a new one must fail rather than
        // send to the previous recipient again.
        QVERIFY(!sansPreparation.envoye);

        QVERIFY(serveur.attendreMessages(2));
        // The sender goes away before the mails are read, so its closing is over when the count is
        // taken.
        envoyeur.reset();
        const QList<QByteArray> recus = serveur.messagesRecus();
        // First and next only. A third mail would mean that the abandoned recipient got a content,
        // possibly the one meant for the next.
        QCOMPARE(recus.size(), 2);
        QVERIFY(!trouverPour(recus, premier).isEmpty());
        QVERIFY(!trouverPour(recus, suivant).isEmpty());
        QVERIFY(trouverPour(recus, abandonne).isEmpty());
    }

    // A mail's content goes with the next mail's opening commands: the next one is delivered only
    // with its own content, its refusal comes from preparer, another mail prepared instead drops it,
    // and the last mail of a session opens nothing.
    void livraisonEtOuvertureSuivante_data()
    {
        // courant is delivered while suivant is being opened; ensuite is the mail prepared
        // afterwards, mostly the same as suivant. recus lists who must have a mail in the end,
        // starting with p, sent before the others; 0 in mailsParSession sets no limit that these
        // rows would reach.
        QTest::addColumn<QString>("courant");
        QTest::addColumn<QString>("suivant");
        QTest::addColumn<QString>("ensuite");
        QTest::addColumn<int>("mailsParSession");
        QTest::addColumn<bool>("courantEnvoye");
        QTest::addColumn<bool>("ensuiteRefuse");
        QTest::addColumn<QStringList>("recus");
        const QString a = QStringLiteral("a@example.org");
        const QString b = QStringLiteral("b@example.org");
        const QString c = QStringLiteral("c@example.org");
        const QString inconnu = QStringLiteral("nobody@example.org");
        const QString spam = QStringLiteral("spam@example.org");
        const QString p = QStringLiteral("p@example.org");
        QTest::newRow("next opened") << a << b << b << 0 << true << false << QStringList{p, a, b};
        QTest::newRow("next refused") << a << inconnu << inconnu << 0 << true << true << QStringList{p, a};
        // The content of the current mail is refused after the next transaction was asked for in
        // the same write. That transaction must survive, so b is still delivered.
        QTest::newRow("content refused") << spam << b << b << 0 << false << false << QStringList{p, b};
        // b is opened but c is prepared: b must be dropped, and the content written for c must not
        // reach b.
        QTest::newRow("another mail instead") << a << b << c << 0 << true << false << QStringList{p, a, c};
        // p and a fill the session of two mails, so b cannot be opened behind a and needs a new
        // connection; the outcome for the caller is the same.
        QTest::newRow("last of its session") << a << b << b << 2 << true << false << QStringList{p, a, b};
    }
    void livraisonEtOuvertureSuivante()
    {
        QFETCH(QString, courant);
        QFETCH(QString, suivant);
        QFETCH(QString, ensuite);
        QFETCH(int, mailsParSession);
        QFETCH(bool, courantEnvoye);
        QFETCH(bool, ensuiteRefuse);
        QFETCH(QStringList, recus);
        ServeurSmtpTest serveur;
        QString erreur;
        // One address is refused at RCPT with 550, the other only after its content with 554, so
        // the refusal falls on either side of the content.
        QVERIFY2(
            serveur.demarrerScript({QStringLiteral("--refuse"), QStringLiteral("nobody@example.org"),
                                    QStringLiteral("--refuse-content"), QStringLiteral("spam@example.org")},
                                   &erreur),
            qPrintable(erreur));
        EnvoyeurSmtp::Parametres p = parametres(serveur.port());
        p.mailsParSession = mailsParSession;
        EnvoyeurSmtp envoyeur(p);
        const QString premier = QStringLiteral("p@example.org");
        QVERIFY(envoyeur.envoyer(Expediteur, premier, construire(premier, u"s"_qs, u"t"_qs)).envoye);

        QVERIFY(!envoyeur.preparer(Expediteur, courant));
        int pendant = 0;
        // The content for courant and the opening of suivant go together; the function passed last
        // runs during the call, where a caller can do other work while the server answers.
        const EnvoyeurSmtp::Resultat r = envoyeur.livrerEtOuvrir(construire(courant, u"s"_qs, u"t"_qs),
                                                                 Expediteur, suivant, [&] { ++pendant; });
        // Runs once in every row, including the refused content and the last mail of a session,
        // where nothing is opened. Work placed there is neither lost nor done twice.
        QCOMPARE(pendant, 1);
        QVERIFY2(r.envoye == courantEnvoye, qPrintable(r.erreur));
        if (!courantEnvoye) {
            // A content refusal concerns this mail alone: the next one has another content and
            // goes on.
            QCOMPARE(r.portee, EnvoyeurSmtp::Portee::Destinataire);
            QCOMPARE(r.codeSmtp, 554);
            QCOMPARE(r.statutDetail, int(StatutDetailBloque));
        }
        // When ensuite is the recipient already opened, this returns the outcome of that opening;
        // otherwise the opening is dropped and a new one made.
        const std::optional<EnvoyeurSmtp::Resultat> refus = envoyeur.preparer(Expediteur, ensuite);
        // Over a pipelined connection the refusal is known before any content.
        if (pipelineOffert())
            QCOMPARE(refus.has_value(), ensuiteRefuse);
        // libcurl may report the refusal only when the mail is delivered, so the two ways are
        // joined here and the checks below hold for both transports.
        const EnvoyeurSmtp::Resultat fin =
            refus ? *refus : envoyeur.livrer(construire(ensuite, u"s"_qs, u"t"_qs));
        QVERIFY2(fin.envoye == !ensuiteRefuse, qPrintable(fin.erreur));
        if (ensuiteRefuse) {
            QCOMPARE(fin.portee, EnvoyeurSmtp::Portee::Destinataire);
            QCOMPARE(fin.codeSmtp, 550);
            QCOMPARE(fin.commande, QStringLiteral("RCPT"));
        }
        // The connection still serves a mail afterwards.
        const QString dernier = QStringLiteral("z@example.org");
        // A mail more in every row: an unread reply or an open transaction left by the steps above
        // would make it fail.
        QVERIFY(envoyeur.envoyer(Expediteur, dernier, construire(dernier, u"s"_qs, u"t"_qs)).envoye);
        recus.append(dernier);

        QVERIFY(serveur.attendreMessages(recus.size()));
        // The server stores a mail before it answers its data: the count is final once sent.
        const QList<QByteArray> messages = serveur.messagesRecus();
        QStringList adresses;
        for (const QByteArray& m : messages)
            adresses.append(entete(m, "X-RcptTo"));
        // Both lists are sorted, so the order of arrival does not matter, but a missing, extra or
        // doubled recipient still does.
        adresses.sort();
        recus.sort();
        QCOMPARE(adresses, recus);
    }

    // The server goes away in the middle of a session: the next mail fails clearly, and once the server
    // is back the same sender reconnects.
    void serveurPerduPendantLaSession()
    {
        auto serveur = std::make_unique<ServeurSmtpTest>();
        QString erreur;
        QVERIFY2(serveur->demarrerStandard(&erreur), qPrintable(erreur));
        // Kept in a variable because the error is checked after the server object is gone.
        const int port = serveur->port();
        EnvoyeurSmtp envoyeur(parametres(port));
        const QString a = QStringLiteral("a@example.org");
        QVERIFY(envoyeur.envoyer(Expediteur, a, construire(a, u"s"_qs, u"t"_qs)).envoye);
        // Destroys the server while the sender still holds its connection, which it can only
        // notice when it sends the next mail.
        serveur.reset();
        const EnvoyeurSmtp::Resultat r = envoyeur.envoyer(Expediteur, a, construire(a, u"s"_qs, u"t"_qs));
        QVERIFY(!r.envoye);
        QCOMPARE(r.portee, EnvoyeurSmtp::Portee::Serveur);
        QVERIFY(!r.erreur.isEmpty());
        // The loss may show on the old connection or when connecting again. Either way, the text
        // must name the server it concerns.
        QVERIFY2(r.erreur.contains(QStringLiteral("127.0.0.1:%1").arg(port)), qPrintable(r.erreur));
    }

    // The server knows a single password; the second row gives another, which no part of an error
    // may repeat.
    void authentification_data()
    {
        QTest::addColumn<QString>("motDePasse");
        QTest::addColumn<bool>("accepte");
        QTest::newRow("right") << "s3cr3t-Pw" << true;
        QTest::newRow("wrong") << "wrong-Pw-123" << false;
    }
    void authentification()
    {
        QFETCH(QString, motDePasse);
        QFETCH(bool, accepte);
        ServeurSmtpTest serveur;
        QString erreur;
        QVERIFY2(serveur.demarrerScript({QStringLiteral("--user"), QStringLiteral("sender"),
                                         QStringLiteral("--password"), QStringLiteral("s3cr3t-Pw")},
                                        &erreur),
                 qPrintable(erreur));
        EnvoyeurSmtp::Parametres p = parametres(serveur.port());
        p.utilisateur = QStringLiteral("sender");
        p.motDePasse = motDePasse;
        EnvoyeurSmtp envoyeur(p);
        const QString a = QStringLiteral("a@example.org");
        const EnvoyeurSmtp::Resultat r = envoyeur.envoyer(Expediteur, a, construire(a, u"s"_qs, u"t"_qs));
        QCOMPARE(r.envoye, accepte);
        if (accepte) {
            QVERIFY(serveur.attendreMessages(1));
            // X-Auth shows that the server really saw the login, where a mail accepted without one
            // would also have been reported as sent.
            QCOMPARE(entete(serveur.messagesRecus().first(), "X-Auth"), QStringLiteral("sender"));
        } else {
            // Wrong credentials would fail for each mail of the campaign, so the scope is the
            // server and not the recipient.
            QCOMPARE(r.portee, EnvoyeurSmtp::Portee::Serveur);
            QCOMPARE(r.codeSmtp, 535);
            QVERIFY2(r.erreur.contains(QLatin1String("refused the user name or password")),
                     qPrintable(r.erreur));
        }
        // Checked in both rows, on the error text and on the stored reply, since both may end up
        // in a log. A failed login is the likelier place for the password to slip into one.
        QVERIFY(!r.erreur.contains(motDePasse));
        QVERIFY(!r.reponseSmtp.contains(motDePasse));
    }

    // false starts in clear and changes to TLS with a command; true starts TLS as soon as the
    // connection opens. The checks on certificates must be the same for the two.
    void tls_data()
    {
        QTest::addColumn<bool>("implicite");
        QTest::newRow("STARTTLS") << false;
        QTest::newRow("SMTPS") << true;
    }
    // STARTTLS is taken when offered, and TLS only goes on with a certificate that verifies.
    void tls()
    {
        QFETCH(bool, implicite);
        QTemporaryDir dossier;
        QVERIFY(dossier.isValid());
        const QString certificat = dossier.filePath(QStringLiteral("cert.pem"));
        const QString cle = dossier.filePath(QStringLiteral("key.pem"));
        QProcess openssl;
        // Makes a self-signed certificate, which can serve as its own authority later. The address
        // is put in subjectAltName because that is where a client looks for the name it connected
        // to; -nodes leaves the key without a passphrase, so the server can load it unattended.
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                       QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                       QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                       QStringLiteral("-keyout"), cle, QStringLiteral("-out"), certificat});
        // waitForFinished also gives false when the program cannot be started, so a machine
        // without openssl fails here and not later with a TLS error.
        QVERIFY2(openssl.waitForFinished(60000) && openssl.exitCode() == 0,
                 openssl.readAllStandardError().constData());

        ServeurSmtpTest serveur;
        QString erreur;
        QStringList arguments = {QStringLiteral("--tlscert"), certificat, QStringLiteral("--tlskey"), cle};
        if (implicite)
            arguments << QStringLiteral("--smtps");
        QVERIFY2(serveur.demarrerScript(arguments, &erreur), qPrintable(erreur));
        const QString a = QStringLiteral("a@example.org");

        // Unknown to the system's authorities: refused, nothing sent in clear instead.
        EnvoyeurSmtp::Parametres p = parametres(serveur.port());
        p.tlsImplicite = implicite;
        // This sender gets no authority file, so the system's list decides, and a certificate made
        // a moment ago is not in it.
        EnvoyeurSmtp nonVerifiable(p);
        const EnvoyeurSmtp::Resultat refus =
            nonVerifiable.envoyer(Expediteur, a, construire(a, u"s"_qs, u"t"_qs));
        QVERIFY(!refus.envoye);
        QCOMPARE(refus.portee, EnvoyeurSmtp::Portee::Serveur);
        QVERIFY2(refus.erreur.startsWith(QLatin1String("No secure connection to the SMTP server")),
                 qPrintable(refus.erreur));

        // The certificate is given as the authority that vouches for itself. Nothing else changes,
        // so the success below comes from this setting alone.
        p.fichierAutorites = certificat;
        EnvoyeurSmtp envoyeur(p);
        const EnvoyeurSmtp::Resultat r = envoyeur.envoyer(Expediteur, a, construire(a, u"s"_qs, u"t"_qs));
        QVERIFY2(r.envoye, qPrintable(r.erreur));
        QVERIFY(serveur.attendreMessages(1));
        // The server stores a mail before it answers its data: the count is final once sent.
        QCOMPARE(serveur.messagesRecus().size(), 1);
        QCOMPARE(entete(serveur.messagesRecus().first(), "X-TLS"), QStringLiteral("yes"));
    }

    // The scope follows the address at fault: a bad recipient fails alone, a bad sender would
    // spoil every mail. It is stored as an int so that the column needs no registered type.
    void adressesRefuseesSansConnexion_data()
    {
        QTest::addColumn<QString>("expediteur");
        QTest::addColumn<QString>("destinataire");
        QTest::addColumn<int>("portee");
        QTest::newRow("blank") << Expediteur << "a b@example.org" << int(EnvoyeurSmtp::Portee::Destinataire);
        // The line break inside the address would end the RCPT command and start a second one,
        // adding a recipient nobody asked for.
        QTest::newRow("command injection") << Expediteur << "a@example.org>\r\nRCPT TO:<b@example.org"
                                           << int(EnvoyeurSmtp::Portee::Destinataire);
        QTest::newRow("bad sender") << "news"
                                    << "a@example.org" << int(EnvoyeurSmtp::Portee::Serveur);
    }
    void adressesRefuseesSansConnexion()
    {
        QFETCH(QString, expediteur);
        QFETCH(QString, destinataire);
        QFETCH(int, portee);
        // The port is closed on purpose: a sender that tried to connect would report a failed
        // connection. The expected "cannot be used" shows that the addresses are checked before
        // that.
        const PortFerme ferme;
        EnvoyeurSmtp envoyeur(parametres(ferme.port()));
        const EnvoyeurSmtp::Resultat r =
            envoyeur.envoyer(expediteur, destinataire, "Subject: x\r\n\r\nx\r\n");
        QVERIFY(!r.envoye);
        QCOMPARE(int(r.portee), portee);
        QVERIFY2(r.erreur.contains(QLatin1String("cannot be used")), qPrintable(r.erreur));
        QVERIFY(!r.nouvelleConnexion);
    }

    // Lines are given without their line end. valide tells whether the line is a reply at all,
    // derniere whether the reply stops there; an invalid line must give code 0 and not the digits
    // it began with.
    void lignesDeReponse_data()
    {
        QTest::addColumn<QByteArray>("ligne");
        QTest::addColumn<bool>("valide");
        QTest::addColumn<bool>("derniere");
        QTest::addColumn<int>("code");
        QTest::newRow("last line") << QByteArray("250 2.0.0 Ok") << true << true << 250;
        // The hyphen after the code announces another line, so the code is known but the reply is
        // not over.
        QTest::newRow("more to come") << QByteArray("250-PIPELINING") << true << false << 250;
        QTest::newRow("code alone") << QByteArray("354") << true << true << 354;
        QTest::newRow("code and blank") << QByteArray("421 ") << true << true << 421;
        QTest::newRow("two digits") << QByteArray("20 x") << false << false << 0;
        QTest::newRow("letters") << QByteArray("abc") << false << false << 0;
        // The fourth character must be a separator; without this check the line would pass for a
        // 250.
        QTest::newRow("four digits") << QByteArray("2500 x") << false << false << 0;
        QTest::newRow("tab after the code") << QByteArray("250\tok") << false << false << 0;
        // Three digits are not enough: the first one gives the class of the reply, and neither 0
        // nor 6 is one.
        QTest::newRow("class 0") << QByteArray("099 x") << false << false << 0;
        QTest::newRow("class 6") << QByteArray("650 x") << false << false << 0;
        QTest::newRow("blank first") << QByteArray(" 250 ok") << false << false << 0;
        QTest::newRow("empty") << QByteArray() << false << false << 0;
    }
    // A reply line is three digits then a blank, a hyphen or its end: "20 x" is no code 20 (which a
    // RCPT would take for an acceptance) and "abc" no code 0 (a lost connection).
    void lignesDeReponse()
    {
        QFETCH(QByteArray, ligne);
        QFETCH(bool, valide);
        QFETCH(bool, derniere);
        QFETCH(int, code);
        // The reader keeps no state from one line to the next; joining the lines of a reply is the
        // work of LireReponseTampon.
        const LigneReponseSmtp lue = LireLigneReponseSmtp(ligne);
        QCOMPARE(lue.valide, valide);
        QCOMPARE(lue.derniere, derniere);
        QCOMPARE(lue.code, code);
    }

    // morceaux are the pieces as they might arrive from the connection, lignes the number of lines
    // kept in the reply, and reste what must stay in the buffer for the next read.
    void reponsesEnTampon_data()
    {
        QTest::addColumn<QList<QByteArray>>("morceaux");
        QTest::addColumn<int>("lecture");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("lignes");
        QTest::addColumn<QByteArray>("reste");
        using L = CanalSmtpPipeline::Lecture;
        // The first two lines form the reply. The third answers a later command and stays in the
        // buffer, as happens when several commands were sent in one write.
        QTest::newRow("whole") << QList<QByteArray>{"250-a\r\n250 b\r\n354 go\r\n"} << int(L::Complete) << 250
                               << 2 << QByteArray("354 go\r\n");
        // The first piece yields one line and leaves "25". The second completes it into "250 b",
        // ended by a bare line feed, which is accepted as well.
        QTest::newRow("cut in a line")
            << QList<QByteArray>{"250-a\r\n25", "0 b\n"} << int(L::Complete) << 250 << 2 << QByteArray();
        // "250" alone would be a valid last line, but without its line end more characters may
        // still come, so it waits in the buffer and no code is given yet.
        QTest::newRow("cut short") << QList<QByteArray>{"250-a\r\n250"} << int(L::Incomplete) << 0 << 1
                                   << QByteArray("250");
        // The faulty line is removed from the buffer but not counted, and the valid line behind it
        // stays unread.
        QTest::newRow("not a reply") << QList<QByteArray>{"250-a\r\nabc\r\n250 b\r\n"} << int(L::Invalide)
                                     << 0 << 1 << QByteArray("250 b\r\n");
        QTest::newRow("empty line") << QList<QByteArray>{"\r\n250 b\r\n"} << int(L::Invalide) << 0 << 0
                                    << QByteArray("250 b\r\n");
        // RFC 5321 bounds a line at 512 octets; a reply past the client's bounds never ends.
        const QByteArray ligneMax = "250 " + QByteArray(BornesReponseSmtp::octetsLigne - 6, 'x') + "\r\n";
        QTest::newRow("longest line")
            << QList<QByteArray>{ligneMax} << int(L::Complete) << 250 << 1 << QByteArray();
        // Five bytes more than the longest line. It stays whole in the buffer, and the line taken
        // before it still counts.
        QTest::newRow("line too long") << QList<QByteArray>{"250-a\r\n", "250 x" + ligneMax}
                                       << int(L::Depassement) << 0 << 1 << QByteArray("250 x" + ligneMax);
        // Longer than the bound even without a line end: the reader must give up on the size
        // alone, as waiting for the end would let the buffer grow without limit.
        const QByteArray sansFin = "250 " + QByteArray(BornesReponseSmtp::octetsLigne, 'x');
        QTest::newRow("line never ended") << QList<QByteArray>{sansFin.left(100), sansFin}
                                          << int(L::Depassement) << 0 << 0 << sansFin.left(100) + sansFin;
        // Each line has 7 bytes. Removing the last 7 and adding a final line gives exactly the
        // allowed number of lines; keeping them all and adding one goes past it.
        const QByteArray suite = QByteArray("250-x\r\n").repeated(BornesReponseSmtp::lignes);
        QTest::newRow("most lines") << QList<QByteArray>{suite.left(suite.size() - 7) + "250 x\r\n"}
                                    << int(L::Complete) << 250 << int(BornesReponseSmtp::lignes)
                                    << QByteArray();
        QTest::newRow("too many lines") << QList<QByteArray>{suite, "250 x\r\n"} << int(L::Depassement) << 0
                                        << int(BornesReponseSmtp::lignes) << QByteArray("250 x\r\n");
        // One line is 4 + 1000 + 2 = 1006 bytes. For a bound of 65536 bytes, 65 lines make 65390
        // and are taken; one more would reach 66396, so it is left in the buffer.
        const QByteArray longue = "250-" + QByteArray(1000, 'x') + "\r\n";
        const int lignesMax = int(BornesReponseSmtp::octets / longue.size());
        QTest::newRow("too many bytes") << QList<QByteArray>{longue.repeated(lignesMax), longue}
                                        << int(L::Depassement) << 0 << lignesMax << longue;
    }
    // The reply reader takes whole lines only, keeps what follows the reply, and stops at a line
    // that is not a reply, naming it.
    void reponsesEnTampon()
    {
        QFETCH(QList<QByteArray>, morceaux);
        QFETCH(int, lecture);
        QFETCH(int, code);
        QFETCH(int, lignes);
        QFETCH(QByteArray, reste);
        QByteArray tampon;
        CanalSmtpPipeline::Reponse reponse;
        QByteArray invalide;
        CanalSmtpPipeline::Lecture lue = CanalSmtpPipeline::Lecture::Incomplete;
        // The buffer and the reply are kept from piece to piece, and the reader is called after
        // each one, as a receiving loop would do. Only the result of the last call is compared.
        for (const QByteArray& morceau : morceaux) {
            tampon += morceau;
            lue = CanalSmtpPipeline::LireReponseTampon(tampon, reponse, &invalide);
        }
        QCOMPARE(int(lue), lecture);
        QCOMPARE(reponse.code, code);
        QCOMPARE(reponse.lignes.size(), lignes);
        QCOMPARE(tampon, reste);
        // isNull and not isEmpty: in the row with an empty line, the faulty line named is itself
        // empty but must not be null, which is how it differs from no faulty line.
        QCOMPARE(invalide.isNull(), lue != CanalSmtpPipeline::Lecture::Invalide);
    }

    // forme is the way the reply fails to end and commande the command it answers. The rows for
    // EHLO repeat raison in the last column, which is not read for them: libcurl reads the reply
    // in question only at MAIL.
    void reponseSansFin_data()
    {
        QTest::addColumn<QString>("forme");
        QTest::addColumn<QString>("commande");
        QTest::addColumn<QString>("raison");
        QTest::addColumn<QString>("raisonCurl"); // where libcurl reads the reply
        // Lines of 76 bytes: the bound of the bytes comes before that of the lines (the reader's
        // table shows each).
        const QString lignes = QStringLiteral("the server sent a reply longer than 65536 bytes");
        const QString ligne = QStringLiteral("the server sent a reply line longer than 4096 bytes");
        const QString apresMail = QStringLiteral("broke the protocol after MAIL: ");
        QTest::newRow("endless lines to EHLO") << u"lines"_qs << u"EHLO"_qs << lignes << lignes;
        QTest::newRow("endless line to EHLO") << u"line"_qs << u"EHLO"_qs << ligne << ligne;
        QTest::newRow("endless lines to MAIL")
            << u"lines"_qs << u"MAIL"_qs << apresMail + lignes << apresMail + lignes;
        // libcurl keeps the start of a line past its buffer and drops the rest, up to its own bound
        // of a transfer's replies.
        // Each line comes well within the time limit: the reply as a whole does not.
        const QString lente = QStringLiteral("did not answer in time: the reply did not end within 3000 ms");
        QTest::newRow("slow endless lines to EHLO") << u"slow"_qs << u"EHLO"_qs << lente << lente;
        QTest::newRow("slow endless lines to MAIL")
            << u"slow"_qs << u"MAIL"_qs << lente << u"did not answer in time"_qs;
        QTest::newRow("endless line to MAIL")
            << u"line"_qs << u"MAIL"_qs << apresMail + ligne << apresMail + u"Too large response headers"_qs;
    }
    // A server whose reply never ends (endless continuation lines or one line without its end, sent
    // as fast as they are read, or lines that come slowly): that connection fails within the reply's
    // time limit, with the reason, keeping little memory; the next mail goes on a new connection.
    void reponseSansFin()
    {
        QFETCH(QString, forme);
        QFETCH(QString, commande);
        QFETCH(QString, raison);
        QFETCH(QString, raisonCurl);
        ServeurSmtpTest serveur;
        QString erreur;
        QVERIFY2(
            serveur.demarrerScript({u"--endless-reply"_qs, forme, u"--endless-at"_qs, commande}, &erreur),
            qPrintable(erreur));
        EnvoyeurSmtp::Parametres p = parametres(serveur.port());
        p.delaiReponseMs = 3000;
        EnvoyeurSmtp envoyeur(p);
        const QString a = QStringLiteral("a@example.org");
        // Built before the memory is measured, so that its own cost is not counted as growth.
        const QByteArray message = construire(a, u"s"_qs, u"t"_qs);
        // VmRSS is the memory resident now, VmHWM its highest value since the last reset. The
        // reset below makes the later reading cover this sending only, even if an earlier case
        // used more.
        const qint64 avant = MemoireProcessus("VmRSS:");
        QVERIFY(RemettrePicMemoire());
        const DureeHorsFileAttente horsFile;
        const EnvoyeurSmtp::Resultat r = envoyeur.envoyer(Expediteur, a, message);
        const qint64 duree = horsFile.Ms();
        const qint64 croissance = MemoireProcessus("VmHWM:") - avant;
        QVERIFY(!r.envoye);
        QCOMPARE(r.portee, EnvoyeurSmtp::Portee::Serveur);
        // True only where libcurl reads the endless reply: at MAIL, in the run without PIPELINING.
        // The reply to EHLO gives the same reason in both runs.
        const bool parCurl = !serveursAvecPipeline && commande == u"MAIL";
        // Past the time limit libcurl sends QUIT on that connection and waits as long for its reply.
        const int attentes = parCurl && forme == u"slow" ? 2 : 1;
        // The limit is 3000 + 1500 = 4500 ms for one wait and 2 × 3000 + 1500 = 7500 ms for the
        // two of libcurl. A limit counted anew for each line would never end on slow lines.
        QVERIFY2(duree < attentes * p.delaiReponseMs + 1500, qPrintable(QString::number(duree)));
        // 16 MiB is far above the bounds on a reply, so it leaves room for libraries loaded on the
        // way while still catching a reply stored without limit.
        QVERIFY2(croissance < 16 * 1024 * 1024, qPrintable(QString::number(croissance)));
        QVERIFY2(r.erreur.contains(parCurl ? raisonCurl : raison), qPrintable(r.erreur));
        const EnvoyeurSmtp::Resultat suivant = envoyeur.envoyer(Expediteur, a, message);
        // The unread rest of the endless reply must not be taken for the answers to this mail, so
        // the sender has to leave that connection.
        QVERIFY2(suivant.envoye, qPrintable(suivant.erreur));
        QVERIFY(serveur.attendreMessages(1));
    }

    // Each row replaces the reply to one command by a line that is no reply, and names the command
    // that the error must blame.
    void reponseHorsProtocole_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("ligne");
        QTest::addColumn<QString>("commande");
        QTest::newRow("letters for MAIL") << QStringList{u"--reply-to-mail"_qs, u"abc"_qs} << "abc"
                                          << "MAIL";
        QTest::newRow("two digits for MAIL") << QStringList{u"--reply-to-mail"_qs, u"20 x"_qs} << "20 x"
                                             << "MAIL";
        QTest::newRow("two digits for RCPT") << QStringList{u"--reply-to-rcpt"_qs, u"20 x"_qs} << "20 x"
                                             << "RCPT";
    }
    // A line that is not an SMTP reply is a protocol error, named with the line: never an
    // acceptance, never a lost connection with an empty reason. The mail does not go.
    void reponseHorsProtocole()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, ligne);
        QFETCH(QString, commande);
        ServeurSmtpTest serveur;
        QString erreur;
        QVERIFY2(serveur.demarrerScript(arguments, &erreur), qPrintable(erreur));
        EnvoyeurSmtp::Parametres p = parametres(serveur.port());
        // libcurl waits past such a line for a reply that never comes.
        p.delaiReponseMs = 1000;
        EnvoyeurSmtp envoyeur(p);
        const QString a = QStringLiteral("a@example.org");
        const EnvoyeurSmtp::Resultat r = envoyeur.envoyer(Expediteur, a, construire(a, u"s"_qs, u"t"_qs));
        QVERIFY(!r.envoye);
        QCOMPARE(r.portee, EnvoyeurSmtp::Portee::Serveur);
        // The connection itself still works: calling it lost would suggest a network fault and
        // hide what the server said.
        QVERIFY(!r.connexionPerdue);
        QCOMPARE(r.statutDetail, int(StatutDetailErreur));
        QVERIFY2(r.erreur.contains(QStringLiteral("broke the protocol after %1").arg(commande)),
                 qPrintable(r.erreur));
        QVERIFY2(r.erreur.contains(QStringLiteral("is not an SMTP reply: \"%1\"").arg(ligne)),
                 qPrintable(r.erreur));
        // No mail is expected, so there is no count to wait for. The server is stopped first so
        // that the list can no longer change.
        serveur.arreter();
        QVERIFY(serveur.messagesRecus().isEmpty());
    }

    void partieLocaleUtf8_data()
    {
        QTest::addColumn<bool>("offert");
        QTest::newRow("server offers SMTPUTF8") << true;
        QTest::newRow("server without SMTPUTF8") << false;
    }
    // An address with letters outside ASCII before the "@" goes with SMTPUTF8 where the server
    // offers it, its To header in UTF-8; elsewhere that recipient is refused with the reason, and
    // the next mail goes as usual.
    void partieLocaleUtf8()
    {
        QFETCH(bool, offert);
        ServeurSmtpTest serveur;
        QString erreur;
        QVERIFY2(serveur.demarrerScript(offert ? QStringList{u"--smtputf8"_qs} : QStringList{}, &erreur),
                 qPrintable(erreur));
        EnvoyeurSmtp envoyeur(parametres(serveur.port()));
        const QString zoe = QStringLiteral("zoé.müller@bücher.example");
        // Two attempts, the first on a new connection and the second on the kept one: what the
        // server offers must be remembered with the connection and give the same answer.
        for (int essai = 0; essai < 2; ++essai) {
            const EnvoyeurSmtp::Resultat r =
                envoyeur.envoyer(Expediteur, zoe, construire(zoe, u"s"_qs, u"t"_qs));
            QCOMPARE(r.envoye, offert);
            if (!offert) {
                // The server lacks an extension, but only addresses of this kind need it, so the
                // recipient fails and the campaign can go on.
                QCOMPARE(r.portee, EnvoyeurSmtp::Portee::Destinataire);
                QVERIFY2(r.erreur.contains(QLatin1String("does not offer SMTPUTF8")), qPrintable(r.erreur));
                QVERIFY2(r.erreur.contains(zoe), qPrintable(r.erreur));
            }
        }
        const QString a = QStringLiteral("a@example.org");
        const EnvoyeurSmtp::Resultat r = envoyeur.envoyer(Expediteur, a, construire(a, u"s"_qs, u"t"_qs));
        QVERIFY2(r.envoye, qPrintable(r.erreur));
        // Two mails to the accented address plus one plain one when the extension is offered, the
        // plain one alone otherwise.
        QVERIFY(serveur.attendreMessages(offert ? 3 : 1));
        const QList<QByteArray> recus = serveur.messagesRecus();
        QCOMPARE(recus.size(), offert ? 3 : 1);
        if (offert) {
            QCOMPARE(entete(recus.first(), "X-Smtputf8"), QStringLiteral("yes"));
            // Within one address the two parts differ: the letters before the "@" stay in UTF-8,
            // while the domain is in its ASCII form.
            QVERIFY2(
                entete(recus.first(), "To").contains(QStringLiteral("<zoé.müller@xn--bcher-kva.example>")),
                qPrintable(entete(recus.first(), "To")));
        }
        // The last mail has a plain address, so SMTPUTF8 is asked for each mail that needs it and
        // not once for the connection.
        QCOMPARE(entete(recus.last(), "X-Smtputf8"), QStringLiteral("no"));
    }

    void interruption()
    {
        ServeurSmtpTest serveur;
        QString erreur;
        QVERIFY2(serveur.demarrerStandard(&erreur), qPrintable(erreur));
        // Already true before the sending, so the case does not depend on timing. Declared before
        // the sender, which is given its address, so it lives longer than the sender does.
        std::atomic_bool arreter = true;
        EnvoyeurSmtp envoyeur(parametres(serveur.port()));
        envoyeur.definirInterruption(&arreter);
        const QString a = QStringLiteral("a@example.org");
        const EnvoyeurSmtp::Resultat r = envoyeur.envoyer(Expediteur, a, construire(a, u"s"_qs, u"t"_qs));
        QVERIFY(!r.envoye);
        // Kept apart from the other failures, as a stop asked for by the user is no fault of the
        // server although the scope says Serveur.
        QVERIFY(r.interrompu);
        QCOMPARE(r.portee, EnvoyeurSmtp::Portee::Serveur);
        // The flag is read again for the next mail: the same sender works once it is cleared, with
        // no need to build another.
        arreter = false;
        QVERIFY(envoyeur.envoyer(Expediteur, a, construire(a, u"s"_qs, u"t"_qs)).envoye);
        // One mail only is waited for, that of the second attempt.
        QVERIFY(serveur.attendreMessages(1));
    }

    // A row gives the reply code, the whole reply text and the expected status. The mapping has to
    // use the enhanced code or the words when the plain code is too vague: 550 alone leads to four
    // different statuses below.
    void statutDetail_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("texte");
        QTest::addColumn<int>("statut");
        QTest::newRow("ok") << 250 << "250 2.0.0 Ok: queued" << int(StatutDetailOk);
        // Code 0 stands for no reply at all, as after a failed connection, and is told apart from
        // a refusal by the server.
        QTest::newRow("no reply") << 0 << "" << int(StatutDetailErreur);
        QTest::newRow("user unknown")
            << 550
            << "550 5.1.1 <x@y.z>: Recipient address rejected: User unknown in local "
               "recipient table"
            << int(StatutDetailEmailInconnu);
        // With neither an enhanced code nor telling words, a 550 counts as an unknown address.
        QTest::newRow("bare 550") << 550 << "550 Requested action not taken" << int(StatutDetailEmailInconnu);
        QTest::newRow("host unknown") << 550 << "550 5.1.2 Host unknown" << int(StatutDetailHoteInconnu);
        // This reply and the spam one below share both 554 and 5.7.1; only the words tell a
        // refused relay from a blocked message.
        QTest::newRow("relay") << 554 << "554 5.7.1 <x@y.z>: Relay access denied"
                               << int(StatutDetailRelaisRefuse);
        QTest::newRow("relay no enhanced") << 550 << "550 relaying denied" << int(StatutDetailRelaisRefuse);
        QTest::newRow("blocked") << 554 << "554 5.7.1 Message rejected as spam" << int(StatutDetailBloque);
        // The reply is temporary, yet the full mailbox is the more useful fact: it wins over the
        // general status of 4xx replies.
        QTest::newRow("over quota temp")
            << 452 << "452 4.2.2 The email account is over quota" << int(StatutDetailQuotaDepasse);
        QTest::newRow("mailbox full")
            << 552 << "552 Requested mail action aborted: exceeded storage allocation"
            << int(StatutDetailQuotaDepasse);
        QTest::newRow("disabled") << 550 << "550 5.2.1 The email account that you tried to reach is disabled"
                                  << int(StatutDetailDesactive);
        // The text also says that the recipient was rejected, but a 450 means to try later, so the
        // address must not be marked as unknown.
        QTest::newRow("greylisted") << 450 << "450 4.7.1 Recipient address rejected: Greylisted"
                                    << int(StatutDetailNonDelivre);
        QTest::newRow("temporary") << 451 << "451 Local error in processing" << int(StatutDetailNonDelivre);
        // A permanent failure with no sign of its cause gets the general sending error, as opposed
        // to the 451 above it.
        QTest::newRow("other permanent") << 554 << "554 Transaction failed" << int(StatutDetailErreurEnvoi);
    }
    void statutDetail()
    {
        QFETCH(int, code);
        QFETCH(QString, texte);
        QFETCH(int, statut);
        // A static function of the code and the text alone, so the two runs give the same results
        // here.
        QCOMPARE(EnvoyeurSmtp::StatutDetailPourReponse(code, texte), statut);
    }
};

// Every case runs twice: against a server without PIPELINING (libcurl speaks), then against one
// that offers it (MAIL, RCPT and DATA in one write), with the same outcomes.
int main(int argc, char* argv[])
{
    // Must exist before the tests, as Qt's sockets and processes rely on an application object.
    QCoreApplication application(argc, argv);
    tst_EnvoyeurSmtp suite;
    // Gives the number of failed tests, kept so that the second run adds to it.
    int echecs = QTest::qExec(&suite, argc, argv);
    // This and the flag below change together, between the runs: the servers started from here on
    // offer the extension, and the cases expect it. With only one of them changed, the checks on
    // X-Pipelined would fail.
    ServeurSmtpTest::definirArgumentsCommuns({QStringLiteral("--pipelining")});
    serveursAvecPipeline = true;
    echecs += QTest::qExec(&suite, argc, argv);
    // Zero only if neither run had a failure, so the second cannot hide the first.
    return echecs;
}
#include "tst_EnvoyeurSmtp.moc"
