/*
 * Feeds small templates, written to a temporary folder, to the report engine and compares the
 * HTML, the laid-out document, the page layout or the error text that comes back. The table-driven
 * cases take their rows from the matching _data slot and build a new engine for each row. A failed
 * preparation returns a null document and leaves its reason in Erreur(); the cases about bounds
 * then load another template into the same engine to show that it still works. The RTF and export
 * cases skip the engine and start from a QTextDocument filled from HTML.
 */
#include "campaigns/EcrivainRtf.h"
#include "campaigns/ExportRapport.h"
#include "campaigns/MoteurRapport.h"
#include "support/MemoireProcessus.h"
#include "support/TempsProcesseur.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

class tst_MoteurRapport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dossier;

    // The static counter gives each call a new file (en_1.fr3, en_2.fr3), so a second template
    // never overwrites the first. The path is returned even if the file could not be opened; the
    // load then fails in the calling test.
    QString Gabarit(const QByteArray& contenu)
    {
        static int numero = 0;
        const QString chemin = m_dossier.filePath(QStringLiteral("en_%1.fr3").arg(++numero));
        QFile fichier(chemin);
        if (fichier.open(QIODevice::WriteOnly))
            fichier.write(contenu);
        return chemin;
    }

private Q_SLOTS:
    void corps_data()
    {
        QTest::addColumn<QByteArray>("corps");
        QTest::addColumn<QString>("attendu");
        QTest::newRow("field") << QByteArray("{{ c[\"Nb Sent\"] }} sent") << "9200 sent";
        // The row holds "A <b> & c": values are escaped for HTML on output, so data cannot turn
        // into markup.
        QTest::newRow("escaped") << QByteArray("{{ c.Message }}") << "A &lt;b&gt; &amp; c";
        QTest::newRow("null is empty") << QByteArray("[{{ c.Vide }}]") << "[]";
        // A zero total gives 0.0 % and not a division error, and num rounds 2.345 to 2.35.
        QTest::newRow("helpers") << QByteArray("{{ pct(1, 3) }}|{{ pct(1, 0) }}|{{ num(2.345, 2) }}")
                                 << "33.3 %|0.0 %|2.35";
        QTest::newRow("if") << QByteArray("{{#if c[\"Nb Sent\"] > 0}}yes{{/if}}{{#if false}}no{{/if}}")
                            << "yes";
        // index counts from 1, not from 0 as a script array does.
        QTest::newRow("each with index")
            << QByteArray("{{#each lignes}}{{ index }}={{ row.v }};{{/each}}") << "1=a;2=b;";
        // In the first outer turn the inner loop writes "ab", then row must be "a" again, giving
        // "aba "; the second turn gives "abb ". An inner loop that left its own last row behind
        // would write "abb" both times.
        QTest::newRow("nested each restores row")
            << QByteArray("{{#each lignes}}{{#each lignes}}{{ row.v }}{{/each}}{{ row.v }} {{/each}}")
            << "aba abb ";
        QTest::newRow("registered function") << QByteArray("{{ Echo(\"x\", 2) }}") << "Echo:x,2";
        QTest::newRow("date") << QByteArray("{{ c.Quand }}") << "2026-11-20 08:30:00";
    }

    // What a body gives with a row, a list and a registered function.
    void corps()
    {
        QFETCH(QByteArray, corps);
        QFETCH(QString, attendu);
        MoteurRapport moteur;
        QVERIFY(moteur.AjouterFonction(QStringLiteral("function Echo(a:String; b:Integer): String")));
        // The callback receives the function's name with the arguments, so one callback can serve
        // several registered functions. Here it joins them: Echo("x", 2) becomes "Echo:x,2".
        moteur.DefinirFonctionUtilisateur([](const QString& nom, const QVariantList& arguments) {
            QStringList textes;
            for (const QVariant& v : arguments)
                textes << v.toString();
            return QVariant(nom + u':' + textes.join(u','));
        });
        // "Nb Sent" has a space, hence the c["Nb Sent"] form in the bodies; the invalid QVariant
        // plays the null value, which must print as nothing.
        moteur.DefinirLigne(QStringLiteral("c"),
                            {{QStringLiteral("Nb Sent"), 9200},
                             {QStringLiteral("Message"), QStringLiteral("A <b> & c")},
                             {QStringLiteral("Vide"), QVariant()},
                             {QStringLiteral("Quand"), QDateTime(QDate(2026, 11, 20), QTime(8, 30))}});
        // The list comes from the template's own script, which shows that its variables are
        // visible to the body. CDATA lets the bodies hold <, > and & as typed.
        QVERIFY(moteur.ChargerDepuisFichier(
            Gabarit("<report title=\"T\"><script>var lignes = [{v: 'a'}, {v: 'b'}];</script><body><![CDATA[" +
                    corps + "]]></body></report>")));
        QCOMPARE(moteur.ProduireHtml(), attendu);
    }

    void erreurs_data()
    {
        QTest::addColumn<QByteArray>("contenu");
        QTest::addColumn<QString>("message");
        QTest::newRow("not xml") << QByteArray("hello") << "must begin with <report>";
        QTest::newRow("no body") << QByteArray("<report/>") << "it has no <body>";
        QTest::newRow("declaration after text")
            << QByteArray("x\n<?xml version=\"1.0\"?>\n<report><body/></report>")
            << "(line 1): it must begin";
        QTest::newRow("declaration not at the start, lines counted from the top")
            << QByteArray("\n\n<!-- a -->\n<?xml version=\"1.0\"?>\n<report><body/></report>")
            << "(line 4): it must begin with <report> (";
        QTest::newRow("mismatched tag on its line")
            << QByteArray("\n<?xml version=\"1.0\"?>\n<report>\n<body></bod>\n</report>") << "(line 4)";
        QTest::newRow("bad page") << QByteArray("<report><page size=\"B9\"/><body/></report>")
                                  << "unknown page size";
        QTest::newRow("unclosed each")
            << QByteArray("<report><body>{{#each x}}</body></report>") << "{{/each}} is missing";
        // The message quotes the expression without the spaces next to its braces.
        QTest::newRow("bad expression")
            << QByteArray("<report><body>{{ 1 + }}</body></report>") << "\"1 +\" failed";
        QTest::newRow("unknown dataset")
            << QByteArray("<report><body>{{#each nope}}{{/each}}</body></report>")
            << "unknown dataset \"nope\"";
        // The dataset's text is itself a script expression, here a string holding the query, and
        // this engine was given no connection to run it on.
        QTest::newRow("query without connection")
            << QByteArray("<report><dataset name=\"d\">\"select 1\"</dataset><body/></report>")
            << "no database connection";
    }

    // A template that does not load, or fails while prepared, says why; nothing is laid out.
    void erreurs()
    {
        QFETCH(QByteArray, contenu);
        QFETCH(QString, message);
        MoteurRapport moteur;
        const QString chemin = Gabarit(contenu);
        // Some rows fail while loading, others only while preparing; in both cases the reason is
        // read from Erreur() afterwards.
        if (moteur.ChargerDepuisFichier(chemin))
            QVERIFY(!moteur.Preparer());
        QVERIFY2(moteur.Erreur().contains(message), qPrintable(moteur.Erreur()));
    }

    void debutsLus_data()
    {
        QTest::addColumn<QByteArray>("debut");
        QTest::newRow("declaration first") << QByteArray();
        QTest::newRow("blank line") << QByteArray("\n");
        QTest::newRow("blank lines and spaces") << QByteArray(" \r\n\t\n  ");
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF");
        // Both must be skipped, the mark first: a blank line is only seen as leading once the mark
        // before it is gone.
        QTest::newRow("byte-order mark and a blank line") << QByteArray("\xEF\xBB\xBF\n");
    }

    // What a text editor leaves before the declaration (a blank line typed at the top, a
    // byte-order mark) does not stop the template from loading.
    void debutsLus()
    {
        QFETCH(QByteArray, debut);
        MoteurRapport moteur;
        // XML allows a declaration only at the very start of the text, so the loader has to deal
        // with what precedes it before parsing.
        QVERIFY2(moteur.ChargerDepuisFichier(Gabarit(
                     debut + "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- a -->\n<report title=\"T\">"
                             "<body>x</body></report>\n")),
                 qPrintable(moteur.Erreur()));
        QCOMPARE(moteur.Gabarit().Titre(), QStringLiteral("T"));
        QCOMPARE(moteur.ProduireHtml(), QStringLiteral("x"));
    }

    void bornes_data()
    {
        QTest::addColumn<QByteArray>("contenu");
        QTest::addColumn<QString>("message");
        const auto corps = [](const QByteArray& texte) {
            return "<report><body><![CDATA[" + texte + "]]></body></report>";
        };
        // Opening and closing tags balance, so the depth is the only thing wrong with these
        // templates.
        const auto imbrique = [&](const QByteArray& ouvre, const QByteArray& ferme, int n) {
            return corps(ouvre.repeated(n) + "x" + ferme.repeated(n));
        };
        // Setting the length alone makes an array with 2e9 items and no storage behind them. It
        // costs the test nothing, but a loop over it would be endless in practice.
        const QByteArray grandTableau = "<script>var grand = []; grand.length = 2e9;</script>";
        const QString temps = QStringLiteral("ran longer than 0.5 s and was stopped");
        // As written the first "}}" ends the expression: a syntax error, told at once.
        QTest::newRow("endless expression as written")
            << corps("{{ (function(){for(;;){}})() }}") << QStringLiteral("SyntaxError");
        // The spaces between the closing braces keep "}}" from appearing inside the expression, so
        // that it really runs.
        QTest::newRow("endless expression") << corps("{{ (function(){ for(;;){ } })() }}") << temps;
        // The outer loop starts again after each catch, so a stop that the script could catch like
        // an ordinary exception would not end it.
        QTest::newRow("endless loop catching its stop")
            << corps("{{ (function(){for(;;){try{for(;;){ } }catch(e){ } } })() }}") << temps;
        QTest::newRow("endless condition") << corps("{{#if (function(){while(true);})()}}x{{/if}}") << temps;
        // The script runs during preparation, not while loading: bornes() expects the load to
        // succeed for this row too.
        QTest::newRow("endless script")
            << QByteArray("<report><script>for(;;){}</script><body/></report>") << temps;
        // The "}}" inside is harmless here: the whole text of the element is the expression, with
        // no braces around it.
        QTest::newRow("endless dataset expression")
            << QByteArray("<report><dataset name=\"d\">(function(){for(;;){}})()</dataset><body/></report>")
            << temps;
        // Reading item 0 runs script, so the time bound must also cover the engine's fetching of a
        // row and not just the expressions written in the body.
        QTest::newRow("endless getter of a row")
            << QByteArray("<report><script>var t = [1]; Object.defineProperty(t, 0, {get: function() "
                          "{for(;;){}}});</script><body>{{#each t}}{{ row }}{{/each}}</body></report>")
            << temps;
        QTest::newRow("6000 nested if")
            << imbrique("{{#if true}}", "{{/if}}", 6000) << "more than 64 levels deep";
        QTest::newRow("30000 nested if")
            << imbrique("{{#if true}}", "{{/if}}", 30000) << "more than 64 levels deep";
        // t is defined nowhere, yet the depth is what must be told: nesting is judged before the
        // list is looked up.
        QTest::newRow("30000 nested each")
            << imbrique("{{#each t}}", "{{/each}}", 30000) << "more than 64 levels deep";
        QTest::newRow("each of 2e9 items")
            << QByteArray("<report>" + grandTableau + "<body>{{#each grand}}x{{/each}}</body></report>")
            << "{{#each grand}} gives more than 100000 items";
        // The greatest length a script array can have. Taken as a signed 32-bit number it would be
        // -1 and pass under the bound.
        QTest::newRow("each of 2^32-1 items")
            << QByteArray("<report><script>var g = []; g.length = 4294967295;</script>"
                          "<body>{{#each g}}x{{/each}}</body></report>")
            << "{{#each g}} gives more than 100000 items";
        // Each list has only 1001 items, but the inner loop would give 1001 x 1001 = 1002001, so
        // items are counted over the whole report. The empty body keeps the text bound out of it.
        QTest::newRow("nested eaches together over the bound")
            << QByteArray("<report><script>var m = new Array(1001);</script>"
                          "<body>{{#each m}}{{#each m}}{{/each}}{{/each}}</body></report>")
            << "{{#each m}} gives more than 100000 items";
        // One character over the 1048576 that bornes() sets as the bound.
        QTest::newRow("huge text") << corps("{{ 'x'.repeat((1 << 20) + 1) }}") << "longer than 1048576";
        const QString liste = QStringLiteral("A list of the report would be longer than 100000");
        const QString texte = QStringLiteral("A text of the report would be longer than 1048576");
        // "Would be" in the message matters: the 2^30 characters are refused before they are
        // built.
        QTest::newRow("repeat") << corps("{{ 'x'.repeat(Math.pow(2, 30)) }}") << texte;
        QTest::newRow("padStart") << corps("{{ 'x'.padStart(2e9) }}") << texte;
        QTest::newRow("join of 2e9 items")
            << QByteArray("<report>" + grandTableau + "<body>{{ grand.join('x') }}</body></report>") << liste;
        QTest::newRow("fill of 2e9 items")
            << QByteArray("<report>" + grandTableau + "<body>{{ grand.fill(0).length }}</body></report>")
            << liste;
        // Writing an array as text joins its items, so it must meet the same bound as an explicit
        // join.
        QTest::newRow("list as text")
            << QByteArray("<report>" + grandTableau + "<body>{{ grand }}</body></report>") << liste;
        // 21 doublings give 2^21 = 2097152 characters. The message says "is longer", as this text
        // already exists when it is measured.
        QTest::newRow("text doubled")
            << corps("{{ (function(){ var s = 'x'; for (var i = 0; i < 21; ++i) s += s; "
                     "return s; })() }}")
            << "A text of the report is longer than 1048576 characters";
        QTest::newRow("typed array") << corps("{{ new Uint8Array(Math.pow(2, 31)).length }}") << "Uint8Array";
        // A regular expression cannot be interrupted: the text it searches is bounded.
        const QString recherche = QStringLiteral(
            "A text searched by a regular expression of the report would be longer than 65536");
        // A million letters with neither b nor c: the pattern can match each a in two ways and
        // never finishes a match, so its backtracking grows beyond any useful time.
        const QByteArray longTexte = "'a'.repeat(1000000)";
        // Each entry reaches the regular expression engine by another route, including the Symbol
        // methods called directly on the expression, so that no route escapes the bound on the
        // searched text.
        const std::pair<const char*, QByteArray> expressions[] = {
            {"test", "/(a|a)*?(?:b|c)/.test(" + longTexte + ")"},
            {"exec", "new RegExp('(a|a)*?(?:b|c)').exec(" + longTexte + ")"},
            {"match", longTexte + ".match(/(a|a)*?(?:b|c)/g)"},
            {"replace", longTexte + ".replace(/(a|a)*?(?:b|c)/g, 'x').length"},
            {"search", longTexte + ".search(/(a|a)*?(?:b|c)/)"},
            {"split", longTexte + ".split(/(a|a)*?(?:b|c)/).length"},
            {"Symbol.replace", "/(a|a)*?(?:b|c)/[Symbol.replace](" + longTexte + ", 'x').length"},
            {"Symbol.split", "/(a|a)*?(?:b|c)/[Symbol.split](" + longTexte + ").length"}};
        for (const auto& [nom, expression] : expressions)
            QTest::addRow("regular expression: %s over a long text", nom)
                << corps("{{ (" + expression + ") }}") << recherche;
        // Sort's callback is script: the watchdog stops it.
        QTest::newRow("sort with an endless callback")
            << corps("{{ [3, 1, 2].sort(function(a, b){ for(;;){ } }) }}") << temps;
        QTest::newRow("sort of 2e9 items")
            << QByteArray("<report>" + grandTableau + "<body>{{ grand.sort().length }}</body></report>")
            << liste;
        // Neither the list (20000 items) nor one value (1000 characters) is too big; their output
        // is. The total passes 1048576 in turn 1049, at 1049000 characters.
        QTest::newRow("text grown by an each")
            << QByteArray("<report><script>var m = new Array(20000); var k = 'y'.repeat(1000);</script>"
                          "<body>{{#each m}}{{ k }}{{/each}}</body></report>")
            << "longer than 1048576 characters";
    }

    // A hostile template fails within its bounds, says why and names itself; the engine then
    // prepares the next template as usual.
    void bornes()
    {
        QFETCH(QByteArray, contenu);
        QFETCH(QString, message);
        MoteurRapport moteur;
        MoteurRapport::Limites limites;
        // A short limit where time is the bound met; the others fail on their own bound first.
        limites.dureeMs = message.contains(QStringLiteral("ran longer")) ? 500 : 10000;
        // The expected messages quote this value, 1048576; changing it means changing the rows as
        // well.
        limites.caracteres = 1 << 20;
        moteur.DefinirLimites(limites);
        const QString chemin = Gabarit(contenu);
        // Loading must succeed for each row, as these bounds are met during preparation.
        QVERIFY(moteur.ChargerDepuisFichier(chemin));
        // Processor time: the clock also counts the other programs of a busy machine. A template
        // that no bound stopped would keep the processor busy past this.
        const qint64 processeur = TempsProcesseurMs();
        QVERIFY(!moteur.Preparer());
        const qint64 duree = TempsProcesseurMs() - processeur;
        // The 5 s on top leave room for work around the bound itself: a row with a 500 ms limit
        // may use up to 5.5 s of processor time.
        QVERIFY2(duree < limites.dureeMs + 5000, qPrintable(QString::number(duree)));
        QVERIFY2(moteur.Erreur().contains(message), qPrintable(moteur.Erreur()));
        QVERIFY2(moteur.Erreur().contains(u'"' + chemin + u'"'), qPrintable(moteur.Erreur()));
        // The same engine must have dropped the earlier stop and counts. The list gives "2;4;" and
        // the loop adds 0 to 999, which is 499500; the loop would fail if an interruption were
        // still pending.
        QVERIFY(moteur.ChargerDepuisFichier(Gabarit(
            "<report><script>var l = [1, 2];</script><body><![CDATA[{{#each l}}{{ row * 2 }};{{/each}}{{ "
            "(function(){ var n = 0; for (var i = 0; i < 1000; ++i) n += i; return n; })() "
            "}}]]></body></report>")));
        const std::unique_ptr<QTextDocument> document = moteur.Preparer();
        QVERIFY2(document, qPrintable(moteur.Erreur()));
        QCOMPARE(document->toPlainText(), QStringLiteral("2;4;499500"));
    }

    void texteDouble_data()
    {
        QTest::addColumn<QByteArray>("contenu");
        // Run to its end this would make 2^40 characters. The expression below returns only the
        // length, so the bound on output text cannot be what stops it.
        const QByteArray doubler = "var s = 'x'; for (var i = 0; i < 40; ++i) s += s;";
        QTest::newRow("in an expression") << "<report><body><![CDATA[{{ (function(){ " + doubler +
                                                 " return s.length; })() }}]]></body></report>";
        QTest::newRow("in a script") << "<report><script><![CDATA[" + doubler +
                                            "]]></script><body>x</body></report>";
    }
    // A text doubled 40 times: each doubling is one operation of the engine, which no interruption
    // stops and whose time grows with the text. The memory bound stops it early, within the time
    // bound, with the template's error; what it built is given back.
    void texteDouble()
    {
        QFETCH(QByteArray, contenu);
        MoteurRapport moteur;
        // The time bound counts the clock, which a busy machine stretches: here it only stops a
        // hang, and the processor time below shows the memory bound comes within the usual one.
        const int dureeUsuelleMs = MoteurRapport::Limites().dureeMs;
        MoteurRapport::Limites limites;
        limites.dureeMs = 120000;
        moteur.DefinirLimites(limites);
        const QString chemin = Gabarit(contenu);
        QVERIFY(moteur.ChargerDepuisFichier(chemin));
        const qint64 avant = MemoireProcessus("VmRSS:");
        // Resets the peak after the starting size is read, so that VmHWM below covers this
        // preparation and not an earlier case that used more memory.
        QVERIFY(RemettrePicMemoire());
        // Processor time: the clock also counts the other programs of a busy machine.
        const qint64 processeur = TempsProcesseurMs();
        QVERIFY(!moteur.Preparer());
        const qint64 duree = TempsProcesseurMs() - processeur;
        // Peak minus starting size: the most memory the preparation held at one time, even if it
        // has been released since.
        const qint64 croissance = MemoireProcessus("VmHWM:") - avant;
        // Compared with the default time limit and not with the 120 s set above: the memory bound
        // has to act before the usual time bound would.
        QVERIFY2(duree < dureeUsuelleMs, qPrintable(QString::number(duree)));
        QVERIFY2(
            moteur.Erreur().contains(QStringLiteral("It used more than 256 MB of memory and was stopped.")),
            qPrintable(moteur.Erreur()));
        QVERIFY2(moteur.Erreur().contains(u'"' + chemin + u'"'), qPrintable(moteur.Erreur()));
        // The operation under way when the bound is met at most doubles what was there.
        QVERIFY2(croissance < 2 * limites.memoire, qPrintable(QString::number(croissance)));
        QVERIFY(moteur.ChargerDepuisFichier(Gabarit("<report><body>{{ 'x'.repeat(3) }}</body></report>")));
        const std::unique_ptr<QTextDocument> document = moteur.Preparer();
        QVERIFY2(document, qPrintable(moteur.Erreur()));
        QCOMPARE(document->toPlainText(), QStringLiteral("xxx"));
        // The present size this time, not the peak: it shows that the memory of the stopped
        // template was released.
        QVERIFY2(MemoireProcessus("VmRSS:") - avant < limites.memoire,
                 qPrintable(QString::number(MemoireProcessus("VmRSS:") - avant)));
    }

    // The bounds leave room for what a report really holds: 64 levels, 100,000 items.
    void bornesAtteintes()
    {
        MoteurRapport moteur;
        // Both bounds are approached from below. 62 ifs and two eaches make 64 levels; 315 outer
        // items and 315 x 315 inner ones make 99540, while 316 would give 100172.
        QVERIFY(moteur.ChargerDepuisFichier(
            Gabarit("<report><script>var m = new Array(315);</script><body>" +
                    QByteArray("{{#if true}}").repeated(62) + "{{#each m}}{{#each m}}{{/each}}{{/each}}ok" +
                    QByteArray("{{/if}}").repeated(62) + "</body></report>")));
        QCOMPARE(moteur.ProduireHtml(), QStringLiteral("ok"));
        // Regular expressions and sorts as reports use them.
        QVERIFY(moteur.ChargerDepuisFichier(
            Gabarit("<report><body><![CDATA[{{ 'user@example.test'.replace(/@.*$/, '') }};{{ "
                    "'a'.repeat(65535).concat('b').search(/b/) }};{{ 'c,a;b'.split(/[,;]/).sort(function(x, "
                    "y) { return x < y ? -1 : 1; }).join('') }}]]></body></report>")));
        // The searched text has 65535 a's and one b, exactly the 65536 characters allowed, so b is
        // found at index 65535.
        QCOMPARE(moteur.ProduireHtml(), QStringLiteral("user;65535;abc"));
    }

    void miseEnPage()
    {
        MoteurRapport moteur;
        QVERIFY(moteur.ChargerDepuisFichier(Gabarit("<report><body>x</body></report>")));
        const QPageLayout defaut = moteur.Gabarit().MiseEnPage();
        QCOMPARE(defaut.pageSize().id(), QPageSize::A4);
        QCOMPARE(defaut.orientation(), QPageLayout::Portrait);
        QCOMPARE(defaut.margins(QPageLayout::Millimeter), QMarginsF(10, 10, 10, 10));
        // Loaded into the same engine, so the layout of the previous template must be replaced,
        // not kept.
        QVERIFY(moteur.ChargerDepuisFichier(Gabarit("<report><page size=\"Letter\" orientation=\"landscape\" "
                                                    "margins=\"15\"/><body>x</body></report>")));
        QCOMPARE(moteur.Gabarit().MiseEnPage().pageSize().id(), QPageSize::Letter);
        QCOMPARE(moteur.Gabarit().MiseEnPage().orientation(), QPageLayout::Landscape);
    }

    // RTF: page size and margins in twips, text escaped, tables as rows of cells.
    void rtf()
    {
        QTextDocument document;
        // Braces and the backslash are RTF's own control characters, and the two special letters
        // lie inside and outside Latin-1.
        document.setHtml(QStringLiteral("<p align=\"center\"><b>Title {x}</b></p><table><tr><td>a\\b</td>"
                                        "<td>caf\u00E9 \u263A</td></tr></table>"));
        document.setMetaInformation(QTextDocument::DocumentTitle, QStringLiteral("T"));
        const QByteArray rtf = EcrivainRtf(GabaritRapport::MiseEnPageParDefaut()).Ecrire(document);
        QVERIFY(rtf.startsWith("{\\rtf1"));
        // A twip is 1/1440 inch: 210 mm gives 11906, 297 mm gives 16838 and the 10 mm margin gives
        // 567.
        QVERIFY(rtf.contains("\\paperw11906\\paperh16838\\margl567"));
        QVERIFY(rtf.contains("\\qc {\\b Title \\{x\\}}"));
        QVERIFY(rtf.contains("\\trowd"));
        QVERIFY(rtf.contains("a\\\\b}\\cell"));
        // RTF writes a Unicode character as its decimal code, E9 being 233 and 263A being 9786,
        // followed by a "?" for readers that cannot show it.
        QVERIFY(rtf.contains("caf\\u233? \\u9786?"));
        QVERIFY(rtf.contains("\\row"));
        int profondeur = 0;
        // Walks the groups: a backslash hides the character after it, so the escaped braces of
        // "\{x\}" do not count.
        for (qsizetype i = 0; i < rtf.size(); ++i) {
            if (rtf.at(i) == '\\') {
                ++i;
                continue;
            }
            profondeur += rtf.at(i) == '{' ? 1 : rtf.at(i) == '}' ? -1 : 0;
            // Checked at each step, since a group closed too early could be balanced again by a
            // later one and leave a final depth of 0.
            QVERIFY(profondeur >= 0);
        }
        QCOMPARE(profondeur, 0);
    }

    // Each export lands in its file; a folder that does not exist is told, naming the file.
    void exports()
    {
        QTextDocument document;
        document.setHtml(QStringLiteral("<h1>Overview</h1><p>9200 sent</p>"));
        const ExportRapport rapport(document, GabaritRapport::MiseEnPageParDefaut());
        // Each format is recognised by its first bytes; an ODT file is a zip archive, hence "PK".
        const std::pair<ExportRapport::Format, QByteArray> formats[] = {
            {ExportRapport::Format::Pdf, "%PDF-"},
            {ExportRapport::Format::Html, "<!DOCTYPE"},
            {ExportRapport::Format::Rtf, "{\\rtf1"},
            {ExportRapport::Format::Odt, "PK"}};
        for (const auto& [format, debut] : formats) {
            // The name has no extension, so the format can only come from the argument.
            const QString chemin = m_dossier.filePath(QStringLiteral("export-%1").arg(int(format)));
            QString erreur;
            QVERIFY2(rapport.Exporter(format, chemin, &erreur), qPrintable(erreur));
            QFile fichier(chemin);
            QVERIFY(fichier.open(QIODevice::ReadOnly));
            QVERIFY(fichier.read(64).startsWith(debut));
        }
        QVERIFY(rapport.Produire(ExportRapport::Format::Html).contains("9200 sent"));
        QVERIFY(rapport.Produire(ExportRapport::Format::Rtf).contains("9200 sent"));
        // An ODT archive stores its mimetype entry uncompressed, so the type can be found in the
        // raw bytes, unlike the compressed text.
        QVERIFY(
            rapport.Produire(ExportRapport::Format::Odt).contains("application/vnd.oasis.opendocument.text"));
        const QString impossible = m_dossier.filePath(QStringLiteral("missing/folder/r.pdf"));
        QString erreur;
        QVERIFY(!rapport.Exporter(ExportRapport::Format::Pdf, impossible, &erreur));
        QVERIFY(erreur.contains(impossible));
    }
};

// Laying out a QTextDocument needs fonts, and so a GUI application, which the guiless main does
// not create.
QTEST_MAIN(tst_MoteurRapport)
#include "tst_MoteurRapport.moc"
