#include "campaigns/EcrivainRtf.h"
#include "campaigns/ExportRapport.h"
#include "campaigns/MoteurRapport.h"
#include "campaigns/RequetesRapport.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

class tst_MoteurRapport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dossier;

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
        QTest::newRow("escaped") << QByteArray("{{ c.Message }}") << "A &lt;b&gt; &amp; c";
        QTest::newRow("null is empty") << QByteArray("[{{ c.Vide }}]") << "[]";
        QTest::newRow("helpers") << QByteArray("{{ pct(1, 3) }}|{{ pct(1, 0) }}|{{ num(2.345, 2) }}")
                                 << "33.3 %|0.0 %|2.35";
        QTest::newRow("if") << QByteArray("{{#if c[\"Nb Sent\"] > 0}}yes{{/if}}{{#if false}}no{{/if}}")
                            << "yes";
        QTest::newRow("each with index")
            << QByteArray("{{#each lignes}}{{ index }}={{ row.v }};{{/each}}") << "1=a;2=b;";
        QTest::newRow("nested each restores row")
            << QByteArray("{{#each lignes}}{{#each lignes}}{{ row.v }}{{/each}}{{ row.v }} {{/each}}")
            << "aba abb ";
        QTest::newRow("registered function") << QByteArray("{{ Echo(\"x\", 2) }}") << "Echo:x,2";
        QTest::newRow("date") << QByteArray("{{ c.Quand }}") << "2026-11-20 08:30";
    }

    // What a body gives with a row, a list and a registered function.
    void corps()
    {
        QFETCH(QByteArray, corps);
        QFETCH(QString, attendu);
        MoteurRapport moteur;
        QVERIFY(moteur.AjouterFonction(QStringLiteral("function Echo(a:String; b:Integer): String")));
        moteur.DefinirFonctionUtilisateur([](const QString& nom, const QVariantList& arguments) {
            QStringList textes;
            for (const QVariant& v : arguments)
                textes << v.toString();
            return QVariant(nom + u':' + textes.join(u','));
        });
        moteur.DefinirLigne(QStringLiteral("c"),
                            {{QStringLiteral("Nb Sent"), 9200},
                             {QStringLiteral("Message"), QStringLiteral("A <b> & c")},
                             {QStringLiteral("Vide"), QVariant()},
                             {QStringLiteral("Quand"), QDateTime(QDate(2026, 11, 20), QTime(8, 30))}});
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
        QTest::newRow("bad page") << QByteArray("<report><page size=\"B9\"/><body/></report>")
                                  << "unknown page size";
        QTest::newRow("unclosed each")
            << QByteArray("<report><body>{{#each x}}</body></report>") << "{{/each}} is missing";
        QTest::newRow("bad expression")
            << QByteArray("<report><body>{{ 1 + }}</body></report>") << "\"1 +\" failed";
        QTest::newRow("unknown dataset")
            << QByteArray("<report><body>{{#each nope}}{{/each}}</body></report>")
            << "unknown dataset \"nope\"";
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
        if (moteur.ChargerDepuisFichier(chemin))
            QVERIFY(!moteur.Preparer());
        QVERIFY2(moteur.Erreur().contains(message), qPrintable(moteur.Erreur()));
    }

    void miseEnPage()
    {
        MoteurRapport moteur;
        QVERIFY(moteur.ChargerDepuisFichier(Gabarit("<report><body>x</body></report>")));
        const QPageLayout defaut = moteur.Gabarit().MiseEnPage();
        QCOMPARE(defaut.pageSize().id(), QPageSize::A4);
        QCOMPARE(defaut.orientation(), QPageLayout::Portrait);
        QCOMPARE(defaut.margins(QPageLayout::Millimeter), QMarginsF(10, 10, 10, 10));
        QVERIFY(moteur.ChargerDepuisFichier(Gabarit("<report><page size=\"Letter\" orientation=\"landscape\" "
                                                    "margins=\"15\"/><body>x</body></report>")));
        QCOMPARE(moteur.Gabarit().MiseEnPage().pageSize().id(), QPageSize::Letter);
        QCOMPARE(moteur.Gabarit().MiseEnPage().orientation(), QPageLayout::Landscape);
    }

    void refusLecture_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("accepte");
        QTest::newRow("select") << "select * from Ent_Suivis" << true;
        QTest::newRow("select, final ;") << "SELECT 1;  " << true;
        QTest::newRow("words in literals") << "select 'delete; into' as [update], \"lock\" from t" << true;
        QTest::newRow("comment first") << "/* report */ select 1" << true;
        QTest::newRow("delete") << "delete from Ent_Suivis" << false;
        QTest::newRow("second statement") << "select 1; drop table Ent_Suivis" << false;
        QTest::newRow("into outfile") << "select * from t into outfile '/tmp/x'" << false;
        QTest::newRow("for update") << "select * from t for update" << false;
        QTest::newRow("with") << "with x as (select 1) delete from t" << false;
        QTest::newRow("pragma") << "pragma query_only = off" << false;
        QTest::newRow("attach") << "attach database '/tmp/x' as y" << false;
        QTest::newRow("comment hides nothing") << "select 1 -- x\n; delete from t" << false;
        QTest::newRow("empty") << "  " << false;
    }

    void refusLecture()
    {
        QFETCH(QString, sql);
        QFETCH(bool, accepte);
        QCOMPARE(RequetesRapport::RefusLecture(sql).isEmpty(), accepte);
    }

    // RTF: page size and margins in twips, text escaped, tables as rows of cells.
    void rtf()
    {
        QTextDocument document;
        document.setHtml(QStringLiteral("<p align=\"center\"><b>Title {x}</b></p><table><tr><td>a\\b</td>"
                                        "<td>caf\u00E9 \u263A</td></tr></table>"));
        document.setMetaInformation(QTextDocument::DocumentTitle, QStringLiteral("T"));
        const QByteArray rtf = EcrivainRtf(GabaritRapport::MiseEnPageParDefaut()).Ecrire(document);
        QVERIFY(rtf.startsWith("{\\rtf1"));
        QVERIFY(rtf.contains("\\paperw11906\\paperh16838\\margl567"));
        QVERIFY(rtf.contains("\\qc {\\b Title \\{x\\}}"));
        QVERIFY(rtf.contains("\\trowd"));
        QVERIFY(rtf.contains("a\\\\b}\\cell"));
        QVERIFY(rtf.contains("caf\\u233? \\u9786?"));
        QVERIFY(rtf.contains("\\row"));
        int profondeur = 0;
        for (qsizetype i = 0; i < rtf.size(); ++i) {
            if (rtf.at(i) == '\\') {
                ++i;
                continue;
            }
            profondeur += rtf.at(i) == '{' ? 1 : rtf.at(i) == '}' ? -1 : 0;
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
        const std::pair<ExportRapport::Format, QByteArray> formats[] = {
            {ExportRapport::Format::Pdf, "%PDF-"},
            {ExportRapport::Format::Html, "<!DOCTYPE"},
            {ExportRapport::Format::Rtf, "{\\rtf1"},
            {ExportRapport::Format::Odt, "PK"}};
        for (const auto& [format, debut] : formats) {
            const QString chemin = m_dossier.filePath(QStringLiteral("export-%1").arg(int(format)));
            QString erreur;
            QVERIFY2(rapport.Exporter(format, chemin, &erreur), qPrintable(erreur));
            QFile fichier(chemin);
            QVERIFY(fichier.open(QIODevice::ReadOnly));
            QVERIFY(fichier.read(64).startsWith(debut));
        }
        QVERIFY(rapport.Produire(ExportRapport::Format::Html).contains("9200 sent"));
        QVERIFY(rapport.Produire(ExportRapport::Format::Rtf).contains("9200 sent"));
        QVERIFY(
            rapport.Produire(ExportRapport::Format::Odt).contains("application/vnd.oasis.opendocument.text"));
        const QString impossible = m_dossier.filePath(QStringLiteral("missing/folder/r.pdf"));
        QString erreur;
        QVERIFY(!rapport.Exporter(ExportRapport::Format::Pdf, impossible, &erreur));
        QVERIFY(erreur.contains(impossible));
    }
};

QTEST_MAIN(tst_MoteurRapport)
#include "tst_MoteurRapport.moc"
