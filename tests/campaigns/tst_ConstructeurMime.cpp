/*
 * Checks the mails ConstructeurMime builds by having a separate parser read them back. A typical
 * test fills a builder and hands it to analyser(), which builds the bytes, turns them into a JSON
 * object through AnalyserMime and refuses any defect; the test then compares the parsed fields
 * with what it put in. Where the exact form matters, the raw header lines are examined too. The
 * error test takes the other path: the build must fail and its message must name the cause. Each
 * test makes its own builder, so none depends on another having run.
 */
#include "campaigns/ConstructeurMime.h"
#include "support/AnalyseMime.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

namespace {

ConstructeurMime::Piece piece(const QString& nom, const QByteArray& contenu, const QString& contentId = {})
{
    ConstructeurMime::Piece p;
    p.nomFichier = nom;
    p.contenu = contenu;
    // Marks the bytes as given in memory. Pieces made from a path leave this field and contenu
    // alone.
    p.contenuFourni = true;
    p.contentId = contentId;
    return p;
}

// Holds the addresses without which a build fails, plus a subject, but no body. A test changes one
// of them by calling its setter again.
ConstructeurMime base(const QString& charset = QStringLiteral("utf-8"))
{
    ConstructeurMime c;
    c.definirCharset(charset);
    c.definirExpediteur(QStringLiteral("Newsletter"), QStringLiteral("news@example.com"));
    c.definirDestinataire(QStringLiteral("Jean Martin"), QStringLiteral("jean.martin@example.org"));
    c.definirObjet(QStringLiteral("Hello"));
    return c;
}

// Builds, parses back, and checks what every mail must satisfy whatever its content.
bool analyser(const ConstructeurMime& constructeur, QJsonObject& analyse, QByteArray* brut = nullptr)
{
    QByteArray message;
    QString erreur;
    if (!constructeur.construire(message, &erreur)) {
        qWarning("build failed: %s", qPrintable(erreur));
        return false;
    }
    analyse = AnalyserMime(message, &erreur);
    // An empty object means the parser itself did not run, and erreur then holds its reason, not
    // the builder's.
    if (analyse.isEmpty()) {
        qWarning("%s", qPrintable(erreur));
        return false;
    }
    // One defect is enough to fail the check, but all of them are logged first.
    const QJsonArray defauts = analyse.value(QLatin1String("defects")).toArray();
    for (const QJsonValue& defaut : defauts)
        qWarning("defect: %s", qPrintable(defaut.toString()));
    if (!defauts.isEmpty())
        return false;
    // 998 is the mail standard's limit for a line, its CRLF not counted.
    if (!analyse.value(QLatin1String("crlf")).toBool() ||
        analyse.value(QLatin1String("max_line")).toInt() > 998 ||
        analyse.value(QLatin1String("mime_version")).toString() != QLatin1String("1.0")) {
        qWarning("bad form: %s", message.left(2000).constData());
        return false;
    }
    // Filled only once all the checks have passed; a caller cannot count on it after false.
    if (brut)
        *brut = message;
    return true;
}

// Gives the first match in depth-first order. With no match the object is empty, so champ() on it
// gives empty text and the caller's comparison fails.
QJsonObject feuilleDeType(const QJsonObject& analyse, const QString& type)
{
    for (const QJsonObject& f : FeuillesMime(analyse.value(QLatin1String("tree")).toObject())) {
        if (f.value(QLatin1String("type")).toString() == type)
            return f;
    }
    return {};
}

QString champ(const QJsonObject& o, const char* cle)
{
    // An absent key, or a value that is not a string, gives an empty text.
    return o.value(QLatin1String(cle)).toString();
}

QStringList lignesEntete(const QByteArray& message)
{
    // Cuts at the blank line that ends the headers. Latin-1 turns each byte into one character, so
    // the size of an entry is its length in bytes. A folded header gives several entries, one for
    // each physical line.
    return QString::fromLatin1(message.left(message.indexOf("\r\n\r\n"))).split(QLatin1String("\r\n"));
}

} // namespace

// Qt Test runs each private slot as a test. When a slot of the same name ending in _data exists,
// it is called first and the test then runs once for each of its rows.
class tst_ConstructeurMime : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void structure_data()
    {
        QTest::addColumn<bool>("texte");
        QTest::addColumn<bool>("html");
        // objets counts the images shown inside the HTML and pieces the attached files; arbre is
        // the tree expected from them, in the notation of DecrireArbreMime.
        QTest::addColumn<int>("objets");
        QTest::addColumn<int>("pieces");
        QTest::addColumn<QString>("arbre");
        QTest::newRow("text") << true << false << 0 << 0 << "text/plain";
        QTest::newRow("html") << false << true << 0 << 0 << "text/html";
        // Without any body the mail still has one text part, so a missing body is not an error.
        QTest::newRow("nothing") << false << false << 0 << 0 << "text/plain";
        QTest::newRow("both") << true << true << 0 << 0 << "multipart/alternative(text/plain,text/html)";
        QTest::newRow("html+object") << false << true << 1 << 0 << "multipart/related(text/html,image/png)";
        QTest::newRow("both+objects")
            << true << true << 2 << 0
            << "multipart/related(multipart/alternative(text/plain,text/html),image/png,image/png)";
        QTest::newRow("both+attachment")
            << true << true << 0 << 1
            << "multipart/mixed(multipart/alternative(text/plain,text/html),application/pdf)";
        // Shows the full nesting: the two bodies are alternatives, the image is related to that
        // pair, and the attachments sit outside both. A level appears only when it has something
        // to hold, as the rows above show.
        QTest::newRow("all")
            << true << true << 1 << 2
            << "multipart/mixed(multipart/related(multipart/alternative(text/plain,text/html),"
               "image/png),application/pdf,application/pdf)";
        QTest::newRow("text+attachment")
            << true << false << 0 << 1 << "multipart/mixed(text/plain,application/pdf)";
    }
    void structure()
    {
        QFETCH(bool, texte);
        QFETCH(bool, html);
        QFETCH(int, objets);
        QFETCH(int, pieces);
        QFETCH(QString, arbre);
        ConstructeurMime c = base();
        if (texte)
            c.definirCorpsTexte(QStringLiteral("Plain body\n"));
        if (html)
            c.definirCorpsHtml(
                QStringLiteral("<html><body><img src=\"cid:logo0@example.com\"></body></html>"));
        // Image i is an 8-byte PNG signature followed by 300 bytes of value i, so a swap of two
        // images would show. No type is given: the image/png expected below has to come from the
        // builder.
        for (int i = 0; i < objets; ++i)
            c.ajouterObjetIntegre(piece(QStringLiteral("logo%1.png").arg(i),
                                        QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(300, char(i)),
                                        QStringLiteral("logo%1@example.com").arg(i)));
        for (int i = 0; i < pieces; ++i)
            c.ajouterPieceJointe(
                piece(QStringLiteral("doc%1.pdf").arg(i), "%PDF-1.4 " + QByteArray::number(i)));
        QJsonObject analyse;
        QVERIFY(analyser(c, analyse));
        const QJsonObject racine = analyse.value(QLatin1String("tree")).toObject();
        QCOMPARE(DecrireArbreMime(racine), arbre);

        // Leaves are checked by type, and the body parts are passed over here; their content is
        // the matter of corps().
        const QList<QJsonObject> feuilles = FeuillesMime(racine);
        for (const QJsonObject& f : feuilles) {
            if (champ(f, "type") == QLatin1String("image/png")) {
                // The index comes back from the file name: "logo1.png" has "1" at position 4. The
                // content id and bytes expected are then those of that same image, whatever the
                // order of the leaves.
                const int i = champ(f, "filename").mid(4, 1).toInt();
                QCOMPARE(champ(f, "cid"), QStringLiteral("<logo%1@example.com>").arg(i));
                QCOMPARE(champ(f, "disposition"), QStringLiteral("inline"));
                QCOMPARE(DonneesFeuille(f), QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(300, char(i)));
            } else if (champ(f, "type") == QLatin1String("application/pdf")) {
                QCOMPARE(champ(f, "disposition"), QStringLiteral("attachment"));
                // Here the digit is at position 3, as in "doc1.pdf".
                QCOMPARE(DonneesFeuille(f), "%PDF-1.4 " + champ(f, "filename").mid(3, 1).toLatin1());
            }
        }
        // A related part names the type of its root part, as readers expect.
        if (objets > 0) {
            // The related part is the root unless there are attachments; then it is the first
            // child of the mixed part. In the row "all" the steps go from mixed to related to its
            // first child, so the expected type is multipart/alternative; for "html+object" it is
            // text/html.
            QJsonObject related = racine;
            if (champ(related, "type") == QLatin1String("multipart/mixed"))
                related = related.value(QLatin1String("children")).toArray().first().toObject();
            const QString typeRacine =
                champ(related.value(QLatin1String("children")).toArray().first().toObject(), "type");
            QCOMPARE(
                related.value(QLatin1String("params")).toObject().value(QLatin1String("type")).toString(),
                typeRacine);
        }
    }

    void entetesNonAscii_data()
    {
        QTest::addColumn<QString>("charset");
        QTest::addColumn<QString>("objet");
        QTest::addColumn<QString>("nom");
        // The charset the encoded subject must announce, which can differ from that of the
        // message. Empty means that the subject needs no encoding.
        QTest::addColumn<QString>("charsetEntete");
        QTest::newRow("latin1") << "iso-8859-1" << QStringLiteral("Soldes d'été à Noël : -50 % sur le café")
                                << QStringLiteral("Zoé Lefèvre") << "iso-8859-1";
        // The euro sign does not exist in ISO-8859-1, so this header has to change to UTF-8
        // although the message asks for Latin-1.
        QTest::newRow("latin1 needs utf-8")
            << "iso-8859-1" << QStringLiteral("Prix : 10 € – offre") << QStringLiteral("Zoé") << "utf-8";
        QTest::newRow("utf-8") << "utf-8" << QStringLiteral("Привет, мир — 你好 😀")
                               << QStringLiteral("Иван «Петров»") << "utf-8";
        QTest::newRow("windows-1251") << "windows-1251" << QStringLiteral("Скидки на кофе")
                                      << QStringLiteral("Иван Петров") << "windows-1251";
        // Pure ASCII, but the comma and quotes have a meaning in an address header, so the name
        // must be quoted there to come back whole.
        QTest::newRow("ascii specials") << "iso-8859-1" << QStringLiteral("Plain: 100% (really) <ok> \"yes\"")
                                        << QStringLiteral("Martin, Jean \"JM\"") << "";
        // Such a text would be read as an encoded word if it went out as it is.
        QTest::newRow("looks encoded") << "iso-8859-1" << QStringLiteral("=?utf-8?Q?x?= not decoded")
                                       << QStringLiteral("=?utf-8?Q?x?=") << "iso-8859-1";
        // A charset name that is not known does not stop the build; UTF-8 takes its place.
        QTest::newRow("unknown charset")
            << "x-nothing" << QStringLiteral("Café") << QStringLiteral("Zoé") << "utf-8";
        // Twelve copies give 228 characters, while one encoded word may take 75 at most, so the
        // subject must be split and joined again without loss, its last blank included.
        QTest::newRow("long latin1") << "iso-8859-1"
                                     << QString(QStringLiteral("Édition spéciale : ")).repeated(12)
                                     << QStringLiteral("Société générale d'édition") << "iso-8859-1";
    }
    void entetesNonAscii()
    {
        QFETCH(QString, charset);
        QFETCH(QString, objet);
        QFETCH(QString, nom);
        QFETCH(QString, charsetEntete);
        ConstructeurMime c = base(charset);
        c.definirObjet(objet);
        // The same name goes into three address headers, replacing the values set by base().
        c.definirExpediteur(nom, QStringLiteral("news@example.com"));
        c.definirDestinataire(nom, QStringLiteral("jean@example.org"));
        c.definirRepondreA(nom, QStringLiteral("reply@example.com"));
        QJsonObject analyse;
        QByteArray message;
        QVERIFY(analyser(c, analyse, &message));
        QCOMPARE(champ(analyse, "subject"), objet);
        for (const char* entete : {"from", "to", "reply_to"})
            QCOMPARE(champ(analyse.value(QLatin1String(entete)).toObject(), "name"), nom);
        QCOMPARE(champ(analyse.value(QLatin1String("reply_to")).toObject(), "addr"),
                 QStringLiteral("reply@example.com"));
        const QStringList lignes = lignesEntete(message);
        // Finds the first physical line of the subject only; continuation lines begin with a
        // blank. If there were no such line, value(0) would give an empty text.
        const QString sujetBrut = lignes.filter(QRegularExpression(QStringLiteral("^Subject:"))).value(0);
        // With no charset expected, "=?" may appear only if the line is exactly the subject as
        // given, unencoded.
        if (charsetEntete.isEmpty())
            QVERIFY2(!sujetBrut.contains(QLatin1String("=?")) ||
                         sujetBrut == QLatin1String("Subject: ") + objet,
                     qPrintable(sujetBrut));
        else
            QVERIFY2(sujetBrut.startsWith(QStringLiteral("Subject: =?%1?").arg(charsetEntete)),
                     qPrintable(sujetBrut));
        // Encoded headers are folded into lines readers accept.
        for (const QString& ligne : lignes)
            QVERIFY2(ligne.size() <= 78 || !ligne.contains(QLatin1String("=?")), qPrintable(ligne));
    }

    void corps_data()
    {
        QTest::addColumn<QString>("charset");
        QTest::addColumn<int>("encodage");
        QTest::addColumn<QString>("texte");
        QTest::addColumn<QString>("cteAttendu");
        // Gathers what a transfer encoding can damage: blanks before a line break, an equals sign,
        // a lone dot, a dot at the start of a line, a line of more than 350 characters, and the
        // three kinds of line break (LF, CRLF and a lone CR).
        const QString francais =
            QStringLiteral(
                "Bonjour Zoé,\n\nVoici la lettre d'été = promesse tenue.   \n.\n.point en tête\r\n") +
            QString(QStringLiteral("Une très longue ligne sans retour, ")).repeated(10) +
            QStringLiteral("\rfin");
        // Nearly all the letters are outside ASCII. Quoted-printable would spend three characters
        // on each of their bytes, and the automatic choice is expected to be base64.
        const QString russe = QStringLiteral("Здравствуйте! Это письмо на русском языке.\n").repeated(5);
        // The encoding travels as an int, so the test data needs no registered type for the
        // enumeration; corps() casts it back.
        const int automatique = int(ConstructeurMime::EncodageCorps::Automatique);
        QTest::newRow("latin1 auto") << "iso-8859-1" << automatique << francais << "quoted-printable";
        QTest::newRow("utf-8 auto") << "utf-8" << automatique << francais << "quoted-printable";
        QTest::newRow("utf-8 russian auto") << "utf-8" << automatique << russe << "base64";
        // An explicit choice wins over the text: the same Russian text that gives base64
        // automatically must go out as quoted-printable here.
        QTest::newRow("windows-1251 qp")
            << "windows-1251" << int(ConstructeurMime::EncodageCorps::QuotedPrintable) << russe
            << "quoted-printable";
        QTest::newRow("latin1 base64")
            << "iso-8859-1" << int(ConstructeurMime::EncodageCorps::Base64) << francais << "base64";
    }
    // Bodies decode to the texts given, in the message's charset, with their line breaks as CRLF.
    void corps()
    {
        QFETCH(QString, charset);
        QFETCH(int, encodage);
        QFETCH(QString, texte);
        QFETCH(QString, cteAttendu);
        ConstructeurMime c = base(charset);
        c.definirEncodageCorps(ConstructeurMime::EncodageCorps(encodage));
        c.definirCorpsTexte(texte);
        // The HTML wraps the same text, so both parts meet the same difficulties and must use the
        // same encoding.
        const QString html = QStringLiteral("<html><body><p>") + texte + QStringLiteral("</p></body></html>");
        c.definirCorpsHtml(html);
        QJsonObject analyse;
        QVERIFY(analyser(c, analyse));
        QString attendu = texte;
        // The parser's text has LF line ends. CRLF must be replaced before the lone CR: in the
        // other order "\r\n" would become "\n\n" and add an empty line.
        attendu.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
        QString htmlAttendu = html;
        htmlAttendu.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
        for (const auto& [type, corps] :
             {std::pair{"text/plain", attendu}, std::pair{"text/html", htmlAttendu}}) {
            const QJsonObject f = feuilleDeType(analyse, QLatin1String(type));
            QCOMPARE(champ(f, "text"), corps);
            // All the rows use characters their charset can hold, so neither part may leave the
            // charset asked for.
            QCOMPARE(champ(f, "charset"), charset);
            QCOMPARE(champ(f, "cte"), cteAttendu);
        }
    }

    // Characters the charset cannot hold are not lost: the HTML gets character references, the text
    // part goes out in UTF-8.
    void caracteresHorsCharset()
    {
        ConstructeurMime c = base(QStringLiteral("iso-8859-1"));
        c.definirCorpsTexte(QStringLiteral("Prix : 10 € 😀 café"));
        c.definirCorpsHtml(QStringLiteral("<p>Prix : 10 € 😀 café</p>"));
        QJsonObject analyse;
        QVERIFY(analyser(c, analyse));
        const QJsonObject texte = feuilleDeType(analyse, QStringLiteral("text/plain"));
        QCOMPARE(champ(texte, "text"), QStringLiteral("Prix : 10 € 😀 café"));
        QCOMPARE(champ(texte, "charset"), QStringLiteral("utf-8"));
        const QJsonObject html = feuilleDeType(analyse, QStringLiteral("text/html"));
        QCOMPARE(champ(html, "charset"), QStringLiteral("iso-8859-1"));
        // The numbers are the decimal code points: U+20AC is 8364 and U+1F600 is 128512. The emoji
        // takes two UTF-16 units in a QString but must give a single reference. The "é" exists in
        // ISO-8859-1 and stays as it is.
        QCOMPARE(champ(html, "text"), QStringLiteral("<p>Prix : 10 &#8364; &#128512; café</p>"));
    }

    void nomsDeFichiers_data()
    {
        QTest::addColumn<QString>("charset");
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("type");
        QTest::newRow("ascii") << "utf-8"
                               << "report.pdf"
                               << "application/pdf";
        QTest::newRow("latin1") << "iso-8859-1" << QStringLiteral("résumé été.pdf") << "application/pdf";
        QTest::newRow("utf-8 long")
            << "utf-8"
            << QStringLiteral("Programme très détaillé du séminaire d'été 2026 – Ελληνικά – "
                              "日本語のファイル名.docx")
            << "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
        // Only the name needs UTF-8; the message's charset must not cost it the euro sign.
        QTest::newRow("latin1 name needing utf-8")
            << "iso-8859-1" << QStringLiteral("tarif €.txt") << "text/plain";
        QTest::newRow("quotes and long ascii")
            << "utf-8"
            << QStringLiteral("the \"final\" version of the yearly report for all the shareholders.csv")
            << "text/csv";
    }
    void nomsDeFichiers()
    {
        QFETCH(QString, charset);
        QFETCH(QString, nom);
        QFETCH(QString, type);
        QTemporaryDir dossier;
        QVERIFY(dossier.isValid());
        const QString chemin = dossier.filePath(nom);
        QFile fichier(chemin);
        QVERIFY(fichier.open(QIODevice::WriteOnly));
        QByteArray contenu;
        // The values run through i * 7 modulo 256. As 7 and 256 have no common factor, 256 steps
        // give each byte value once, so the 5000 bytes include NUL, CR, LF and those above 127.
        for (int i = 0; i < 5000; ++i)
            contenu.append(char(i * 7));
        fichier.write(contenu);
        // Closing writes out what is still buffered; the builder later reads the file through its
        // path.
        fichier.close();

        ConstructeurMime c = base(charset);
        c.definirCorpsTexte(QStringLiteral("See attached."));
        ConstructeurMime::Piece jointe;
        jointe.chemin = chemin; // name taken from the path, type guessed from it
        c.ajouterPieceJointe(jointe);
        QJsonObject analyse;
        QVERIFY(analyser(c, analyse));
        const QList<QJsonObject> feuilles = FeuillesMime(analyse.value(QLatin1String("tree")).toObject());
        // The body is leaf 0 and the attachment leaf 1; the indexes below rely on this count.
        QCOMPARE(feuilles.size(), 2);
        QCOMPARE(champ(feuilles[1], "filename"), nom);
        QCOMPARE(champ(feuilles[1], "type"), type);
        QCOMPARE(DonneesFeuille(feuilles[1]), contenu);
    }

    void entetesDeBase()
    {
        ConstructeurMime c = base();
        // A fixed offset of 3600 s, so the header ends in +0100 whatever the time zone of the
        // machine.
        const QDateTime date(QDate(2026, 12, 14), QTime(5, 44, 22), QTimeZone(3600));
        c.definirDate(date);
        c.definirExpediteur(QStringLiteral("Büro"), QStringLiteral("info@bücher.example"));
        c.ajouterEntete("List-Unsubscribe", QStringLiteral("<mailto:unsub@example.com?subject=42>"));
        c.ajouterEntete("X-Campaign", QStringLiteral("Été"));
        QJsonObject analyse;
        QByteArray message;
        QVERIFY(analyser(c, analyse, &message));
        QCOMPARE(champ(analyse, "date"), date.toString(Qt::ISODate));
        // Also requires Date to be the very first header.
        QVERIFY(message.startsWith("Date: Mon, 14 Dec 2026 05:44:22 +0100\r\n"));
        // The domain goes out in its ASCII form, while the display name keeps its accent through
        // encoding.
        QCOMPARE(champ(analyse.value(QLatin1String("from")).toObject(), "addr"),
                 QStringLiteral("info@xn--bcher-kva.example"));
        // The generated id ends with the sender's domain, again in ASCII form. Its left part may
        // be any text without blanks, angle brackets or "@".
        QVERIFY(QRegularExpression(QStringLiteral("^<[^<>@ ]+@xn--bcher-kva\\.example>$"))
                    .match(champ(analyse, "message_id"))
                    .hasMatch());
        const QStringList lignes = lignesEntete(message);
        // The list holds whole lines, so this header must be on one line, neither folded nor
        // encoded.
        QVERIFY(lignes.contains(QStringLiteral("List-Unsubscribe: <mailto:unsub@example.com?subject=42>")));
        // The parser's list gives the names in lower case, hence "x-campaign" for the header added
        // as "X-Campaign".
        QVERIFY(
            analyse.value(QLatin1String("header_names")).toArray().contains(QStringLiteral("x-campaign")));

        // Each build draws its own id.
        QByteArray second;
        // A builder can be built again after a first build.
        QVERIFY(c.construire(second));
        QVERIFY(lignesEntete(second).filter(QStringLiteral("Message-ID")) !=
                lignes.filter(QStringLiteral("Message-ID")));
        // A chosen id is given without angle brackets; the builder adds them.
        c.definirIdMessage(QStringLiteral("fixed.1@example.com"));
        QVERIFY(c.construire(second));
        QVERIFY(lignesEntete(second).contains(QStringLiteral("Message-ID: <fixed.1@example.com>")));
    }

    // Text from recipients' data cannot add headers.
    void pasDInjectionDEntete()
    {
        ConstructeurMime c = base();
        // The two line breaks would start new headers if they were written as they are.
        c.definirObjet(QStringLiteral("Offer\r\nBcc: victim@example.net\nX-Evil: 1"));
        c.definirDestinataire(QStringLiteral("Jean\r\nBcc: other@example.net"),
                              QStringLiteral("jean@example.org"));
        QJsonObject analyse;
        QVERIFY(analyser(c, analyse));
        const QJsonArray noms = analyse.value(QLatin1String("header_names")).toArray();
        QVERIFY(!noms.contains(QStringLiteral("bcc")));
        QVERIFY(!noms.contains(QStringLiteral("x-evil")));
        // The text itself is kept: each line break, CRLF or LF, becomes one blank, so the words
        // stay inside the subject.
        QCOMPARE(champ(analyse, "subject"), QStringLiteral("Offer Bcc: victim@example.net X-Evil: 1"));
    }

    void lignesDEnteteCourtes_data()
    {
        QTest::addColumn<QString>("nom");
        // Without a blank there is no natural place to fold, so the word itself has to be split.
        QTest::newRow("one long word") << QString(2000, u'x');
        QTest::newRow("long word of specials") << QString(1200, u'"');
        // Inside quotes a backslash is written as two characters, so these 600 take 1200. A limit
        // checked on the name before quoting would miss that.
        QTest::newRow("long word of backslashes") << QString(600, u'\\');
        QTest::newRow("long non-ascii word") << QString(1500, QChar(0xE9));
        // Makes 1599 characters with a blank after each comma but the last: many places to fold,
        // and commas that force quoting.
        QTest::newRow("many short words") << QStringList(400, QStringLiteral("ab,")).join(u' ');
    }
    void lignesDEnteteCourtes()
    {
        // No header line passes 998 characters, whatever the display names hold.
        QFETCH(QString, nom);
        ConstructeurMime c = base();
        c.definirExpediteur(nom, QStringLiteral("news@example.com"));
        c.definirDestinataire(nom, QStringLiteral("jean@example.org"));
        c.definirRepondreA(nom, QStringLiteral("reply@example.com"));
        // The text also goes through the subject and an added header, which are not addresses and
        // hold it without address quoting.
        c.definirObjet(nom);
        c.ajouterEntete("X-Campaign", nom);
        c.definirCorpsTexte(QStringLiteral("x"));
        QJsonObject analyse;
        QByteArray brut;
        QVERIFY(analyser(c, analyse, &brut));
        // The parser's own measure has already been checked in analyser(); this reads the raw
        // header lines and shows the start of one that is too long.
        for (const QString& ligne : lignesEntete(brut))
            QVERIFY2(ligne.size() <= 998, qPrintable(ligne.left(80)));
    }

    void erreurs_data()
    {
        // cas picks the branch of the switch in erreurs(), so the numbers of the rows and of the
        // branches must stay in step. fragment is a part of the message expected.
        QTest::addColumn<int>("cas");
        QTest::addColumn<QString>("fragment");
        QTest::newRow("no sender") << 0 << "no sender address";
        QTest::newRow("no recipient") << 1 << "no recipient address";
        QTest::newRow("blank in address") << 2 << "\"jean martin@example.org\" cannot be used";
        // Outside ASCII the local part goes in UTF-8 (sent with SMTPUTF8): its limit counts octets.
        QTest::newRow("non-ascii local part over 64 octets") << 3 << "longer than 64 characters";
        QTest::newRow("missing file") << 4 << "cannot be read";
        QTest::newRow("bad content id") << 5 << "no usable content id";
        QTest::newRow("reserved header") << 6 << "\"Subject\" cannot be used";
        QTest::newRow("bad mime type") << 7 << "is not a MIME type";
        QTest::newRow("bad message id") << 8 << "cannot be used as a message id";
        QTest::newRow("address injection") << 9 << "cannot be used";
        QTest::newRow("mime type ending in a line feed") << 10 << "is not a MIME type";
        QTest::newRow("recipient address over 254") << 11 << "longer than 254 characters";
        QTest::newRow("recipient local part over 64") << 12 << "longer than 64 characters";
        QTest::newRow("message id over 900") << 13 << "cannot be used as a message id";
    }
    void erreurs()
    {
        QFETCH(int, cas);
        QFETCH(QString, fragment);
        // Starts from a mail with both addresses and a body; each case then spoils one thing, so
        // that the message can be tied to it.
        ConstructeurMime c;
        c.definirExpediteur(QStringLiteral("A"), QStringLiteral("a@example.com"));
        c.definirDestinataire(QStringLiteral("B"), QStringLiteral("b@example.com"));
        c.definirCorpsHtml(QStringLiteral("<p>x</p>"));
        switch (cas) {
        case 0:
            // A new builder is the way to have no sender. The recipient is set again, or its
            // absence could be reported instead.
            c = ConstructeurMime();
            c.definirDestinataire({}, QStringLiteral("b@example.com"));
            break;
        case 1:
            // Blanks alone count as no address at all, which gives another message than an address
            // that is malformed.
            c.definirDestinataire(QStringLiteral("B"), QStringLiteral("  "));
            break;
        case 2:
            c.definirDestinataire({}, QStringLiteral("jean martin@example.org"));
            break;
        case 3:
            // 33 characters look short enough, but each "é" takes two bytes in UTF-8: 66 octets,
            // over the limit of 64.
            c.definirDestinataire({}, QString(33, u'é') + QStringLiteral("@example.org"));
            break;
        case 4: {
            ConstructeurMime::Piece p;
            p.chemin = QStringLiteral("/nonexistent/file.pdf");
            c.ajouterPieceJointe(p);
            break;
        }
        case 5:
            // The blank makes the id unusable, since it has to stand between angle brackets in a
            // header.
            c.ajouterObjetIntegre(piece(QStringLiteral("a.png"), "x", QStringLiteral("bad id")));
            break;
        case 6:
            // The builder writes this header itself, so a second one is refused.
            c.ajouterEntete("Subject", QStringLiteral("second subject"));
            break;
        case 7: {
            ConstructeurMime::Piece p = piece(QStringLiteral("a.bin"), "x");
            // A type is written into a header of the part, where this line break would start
            // another header.
            p.typeMime = QStringLiteral("text/plain\r\nX-Evil: 1");
            c.ajouterPieceJointe(p);
            break;
        }
        case 8:
            c.definirIdMessage(QStringLiteral("a b@c"));
            break;
        case 9:
            // Would close the address early and begin a new header; it is refused, whereas line
            // breaks in a display name become blanks.
            c.definirRepondreA({}, QStringLiteral("a@b.com>\r\nBcc: c@d.com"));
            break;
        case 10: {
            ConstructeurMime::Piece p = piece(QStringLiteral("a.bin"), "x");
            // In Perl-style patterns "$" also matches before a final line feed, so a check written
            // that way would let this value pass.
            p.typeMime = QStringLiteral("text/plain\n");
            c.ajouterPieceJointe(p);
            break;
        }
        case 11:
            // The length is 60 + 1 + 4 * 48 + 3 = 256, over 254. The local part stays under 64 and
            // each label under 63, so the total is the one limit passed.
            c.definirDestinataire(QStringLiteral("B"), QString(60, u'a') + QLatin1Char('@') +
                                                           QStringList(4, QString(48, u'd')).join(u'.'));
            break;
        case 12:
            // One character over 64, while the whole address, 77 characters, is far below 254.
            c.definirDestinataire(QStringLiteral("B"), QString(65, u'a') + QStringLiteral("@example.com"));
            break;
        case 13:
            // 901 + 12 gives 913 characters of otherwise plain form, so only the length can be the
            // reason.
            c.definirIdMessage(QString(901, u'i') + QStringLiteral("@example.com"));
            break;
        }
        QByteArray message("untouched");
        QString erreur;
        QVERIFY(!c.construire(message, &erreur));
        QVERIFY2(erreur.contains(fragment), qPrintable(erreur));
    }
};

// Runs the tests with a core application, without a display. The .moc file is included after it
// because the class with Q_OBJECT is declared in a source file.
QTEST_GUILESS_MAIN(tst_ConstructeurMime)
#include "tst_ConstructeurMime.moc"
