/*
 * Tests the helpers that normalise FTP and HTTP addresses, turn a link in a saved page into a
 * local path, pick a proxy and probe whether addresses answer. Table-driven tests pair a slot with
 * a "_data" slot of the same name: Qt Test runs the "_data" slot first, then the test once per
 * row. Settings and environment variables are process-wide state which the tested functions read
 * for themselves, so both are reset before each row and a test must write them before its call.
 * Network cases talk to a test server created inside the test, and its request log shows which
 * requests were really made.
 */
#include "core/ClientHttp.h"
#include "core/StockRegistre.h"
#include "core/UtilsInternet.h"
#include "support/DureeHorsFileAttente.h"
#include "support/PortFerme.h"
#include "support/ServeurHttpTest.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

class tst_UtilsInternet : public QObject
{
    Q_OBJECT

private:
    // Holds the settings files of the whole run. The directory is deleted with this object, so it
    // has to outlive every test.
    QTemporaryDir m_dossier;
    // Incremented before use, so the first store is reg1.json, the next reg2.json, and no row sees
    // values written by an earlier one.
    int m_numero = 0;

    // A fresh, empty settings store for the test, and no proxy from the environment.
    void reglagesVides()
    {
        StockRegistre::definirCheminParDefaut(
            m_dossier.filePath(QStringLiteral("reg%1.json").arg(++m_numero)));
        // Both spellings are removed because variable names are case-sensitive on Unix. A variable
        // set by one test stays in the process, so without this the http_proxy put there by
        // proxyDesReglages would leak into later tests.
        for (const char* variable :
             {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
            qunsetenv(variable);
    }

private Q_SLOTS:
    // A failure here makes Qt Test skip all the test functions, which could not store their
    // settings without the directory.
    void initTestCase() { QVERIFY(m_dossier.isValid()); }
    // Qt Test calls this before each data row, not just before each function, so rows are
    // independent of one another.
    void init() { reglagesVides(); }
    // Drops the path into the temporary directory before that directory is deleted.
    void cleanupTestCase() { StockRegistre::definirCheminParDefaut({}); }

    void normaliserUrlFtp_data()
    {
        QTest::addColumn<QString>("saisie");
        QTest::addColumn<QString>("attendu");
        // Three changes at once: the outer blanks go, the missing scheme is put in front and a
        // final slash is added.
        QTest::newRow("bare host") << QStringLiteral("  ftp.exemple.fr  ")
                                   << QStringLiteral("ftp://ftp.exemple.fr/");
        QTest::newRow("capital scheme kept")
            << QStringLiteral("FTP://Hote/dir") << QStringLiteral("FTP://Hote/dir/");
        QTest::newRow("final slash kept") << QStringLiteral("ftp://h/") << QStringLiteral("ftp://h/");
        // Empty input gives the bare scheme, with no third slash added.
        QTest::newRow("empty") << QString() << QStringLiteral("ftp://");
        QTest::newRow("ftps kept") << QStringLiteral("ftps://h") << QStringLiteral("ftps://h/");
        QTest::newRow("FTPS kept") << QStringLiteral("FTPS://h/") << QStringLiteral("FTPS://h/");
    }

    void normaliserUrlFtp()
    {
        QFETCH(QString, saisie);
        QFETCH(QString, attendu);
        QCOMPARE(NormaliserUrlFtp(saisie), attendu);
    }

    // Unlike the FTP variant, the final slash is added only when "barre" is true.
    void normaliserUrlHttp_data()
    {
        QTest::addColumn<QString>("saisie");
        QTest::addColumn<bool>("barre");
        QTest::addColumn<QString>("attendu");
        QTest::newRow("no scheme, no slash")
            << QStringLiteral(" www.a.fr ") << false << QStringLiteral("http://www.a.fr");
        QTest::newRow("no scheme, slash")
            << QStringLiteral("www.a.fr") << true << QStringLiteral("http://www.a.fr/");
        QTest::newRow("capital scheme kept")
            << QStringLiteral("HTTP://A.fr") << true << QStringLiteral("HTTP://A.fr/");
        QTest::newRow("slash not doubled")
            << QStringLiteral("http://a.fr/") << true << QStringLiteral("http://a.fr/");
        QTest::newRow("https kept") << QStringLiteral("https://a.fr") << false
                                    << QStringLiteral("https://a.fr");
        QTest::newRow("HTTPS kept") << QStringLiteral("HTTPS://a.fr") << true
                                    << QStringLiteral("HTTPS://a.fr/");
        QTest::newRow("empty") << QString() << false << QStringLiteral("http://");
    }

    void normaliserUrlHttp()
    {
        QFETCH(QString, saisie);
        QFETCH(bool, barre);
        QFETCH(QString, attendu);
        QCOMPARE(NormaliserUrlHttp(saisie, barre), attendu);
    }

    // Each reference is resolved against the page /srv/msg/page.html. Results use backslashes
    // throughout, even for a page path given with slashes.
    void cheminLocalObjet_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("attendu");
        const QString f = QStringLiteral("\\srv\\msg\\"); // folder of /srv/msg/page.html in the stored form
        QTest::newRow("relative with escaped blank")
            << QStringLiteral("images/mon%20logo.gif") << f + QStringLiteral("images\\mon logo.gif");
        QTest::newRow("file URL with drive")
            << QStringLiteral("file:///C:/img/a.gif") << QStringLiteral("C:\\img\\a.gif");
        // The old notation with a bar for the drive colon must give the same path as the row
        // above.
        QTest::newRow("drive with bar")
            << QStringLiteral("file:///C|/img/a.gif") << QStringLiteral("C:\\img\\a.gif");
        // A web address counts as absolute: it is not joined to the page folder, but its slashes
        // are still turned into backslashes.
        QTest::newRow("web address") << QStringLiteral("http://www.a.fr/i.gif")
                                     << QStringLiteral("http:\\\\www.a.fr\\i.gif");
        QTest::newRow("network path") << QStringLiteral("file://serveur/partage/a.gif")
                                      << QStringLiteral("\\\\serveur\\partage\\a.gif");
        QTest::newRow("line ends removed") << QStringLiteral("a\r\n.gif") << f + QStringLiteral("a.gif");
        // "%zz" is not hexadecimal and "%00" would put a null character in the path. Both are
        // removed whole, leaving "a", "b" and "c".
        QTest::newRow("bad and null escapes dropped")
            << QStringLiteral("a%zzb%00c.gif") << f + QStringLiteral("abc.gif");
        // Only percent escapes are decoded; a plus sign is not read as a blank, since it is legal
        // in a file name.
        QTest::newRow("plus stays") << QStringLiteral("a+b.gif") << f + QStringLiteral("a+b.gif");
        QTest::newRow("single character is relative") << QStringLiteral("a") << f + QStringLiteral("a");
        // An empty reference gives an empty path, not the page folder.
        QTest::newRow("empty") << QString() << QString();
    }

    void cheminLocalObjet()
    {
        QFETCH(QString, reference);
        QFETCH(QString, attendu);
        QCOMPARE(DonnerCheminLocalObjet(QStringLiteral("/srv/msg/page.html"), reference), attendu);
    }

    void scriptProxy_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("adresse");
        QTest::addColumn<QString>("attendu");
        const QString regles = QStringLiteral(
            "function FindProxyForURL(url, host) {"
            "  if (isPlainHostName(host)) return 'DIRECT';"
            "  if (dnsDomainIs(host, '.interne.fr')) return 'DIRECT';"
            "  if (shExpMatch(url, 'http://*.exemple.fr/*')) return 'PROXY p1.fr:3128; DIRECT';"
            "  if (isInNet(host, '10.0.0.0', '255.0.0.0')) return 'PROXY p2.fr:8080';"
            "  if (isInNet(host, '127.0.0.0', '255.0.0.0')) return 'SOCKS s.fr:1080';"
            "  return 'PROXY p3.fr:80';"
            "}");
        QTest::newRow("plain host") << regles << QStringLiteral("http://intranet/") << QString();
        QTest::newRow("domain direct") << regles << QStringLiteral("http://a.interne.fr/") << QString();
        // The script answers "PROXY p1.fr:3128; DIRECT"; what follows the first semicolon is
        // dropped.
        QTest::newRow("first entry only")
            << regles << QStringLiteral("http://www.exemple.fr/x") << QStringLiteral("PROXY p1.fr:3128");
        QTest::newRow("in net by address")
            << regles << QStringLiteral("http://10.1.2.3/") << QStringLiteral("PROXY p2.fr:8080");
        // A SOCKS answer gives the same empty result as DIRECT, so callers see no proxy.
        QTest::newRow("socks not used") << regles << QStringLiteral("http://127.0.0.1/") << QString();
        QTest::newRow("fallback") << regles << QStringLiteral("http://192.0.2.1/")
                                  << QStringLiteral("PROXY p3.fr:80");
        // This row and the next two show that a script that does not parse, lacks the function or
        // throws gives an empty string rather than an error.
        QTest::newRow("syntax error")
            << QStringLiteral("function FindProxyForURL(") << QStringLiteral("http://a.fr/") << QString();
        QTest::newRow("no function") << QStringLiteral("var x = 1;") << QStringLiteral("http://a.fr/")
                                     << QString();
        QTest::newRow("throws") << QStringLiteral("function FindProxyForURL(u, h) { throw 'x'; }")
                                << QStringLiteral("http://a.fr/") << QString();
        // The proxy comes back only if myIpAddress exists and returns a non-empty value.
        QTest::newRow("my address") << QStringLiteral("function FindProxyForURL(u, h) {"
                                                      "  return myIpAddress() ? 'PROXY m.fr:1' : 'DIRECT'; }")
                                    << QStringLiteral("http://a.fr/") << QStringLiteral("PROXY m.fr:1");
    }

    void scriptProxy()
    {
        QFETCH(QString, script);
        QFETCH(QString, adresse);
        QFETCH(QString, attendu);
        QCOMPARE(EvaluerScriptProxy(script, adresse), attendu);
    }

    // An endless script has to be interrupted and count as no proxy. The measure starts before the
    // call and must stay under 15 s.
    void scriptSansFinArrete()
    {
        const DureeHorsFileAttente duree;
        QCOMPARE(EvaluerScriptProxy(QStringLiteral("function FindProxyForURL(u, h) { for (;;) {} }"),
                                    QStringLiteral("http://a.fr/")),
                 QString());
        QVERIFY2(duree.Ms() < 15000, qPrintable(QString::number(duree.Ms())));
    }

    void proxyParScriptTelecharge()
    {
        ServeurHttpTest serveur;
        QVERIFY(serveur.port());
        serveur.definirScriptPac(
            "function FindProxyForURL(url, host) { return 'PROXY cache.fr:3128; DIRECT'; }");
        QCOMPARE(
            DonnerProxyPourUrl(serveur.adresse(QStringLiteral("/pac.js")), QStringLiteral("http://a.fr/")),
            QStringLiteral("PROXY cache.fr:3128"));
        // A script that cannot be downloaded means no proxy, just like one that fails to run.
        QCOMPARE(
            DonnerProxyPourUrl(serveur.adresse(QStringLiteral("/absent")), QStringLiteral("http://a.fr/")),
            QString());

        // ConfigurerClientHttp receives no store, so the script address reaches it through the
        // default path set in init().
        QVERIFY(StockRegistre().ecrireTexte(QStringLiteral("AutoConfigURL"),
                                            serveur.adresse(QStringLiteral("/pac.js"))));
        ClientHttp client;
        ConfigurerClientHttp(client, QStringLiteral("http://a.fr/"));
        QCOMPARE(client.proxyHote(), QStringLiteral("cache.fr"));
        QCOMPARE(client.proxyPort(), 3128);
        QCOMPARE(client.agentUtilisateur(), QString::fromLatin1(AgentUtilisateurHttp));
    }

    void proxyDesReglages_data()
    {
        QTest::addColumn<QString>("scriptAuto"); // "-" for none
        QTest::addColumn<int>("actif");          // -1 for none
        QTest::addColumn<QString>("serveur");    // "-" for none
        QTest::addColumn<QString>("hote");
        QTest::addColumn<int>("port");
        QTest::newRow("host and port") << "-" << 1 << "proxy.fr:8080"
                                       << "proxy.fr" << 8080;
        QTest::newRow("disabled") << "-" << 0 << "proxy.fr:8080"
                                  << "" << 0;
        QTest::newRow("per protocol") << "-" << 1 << "ftp=f.fr:21;HTTP=h.fr:3128;https=s.fr:443"
                                      << "h.fr" << 3128;
        // "abc" is not a number, so the port becomes 0 while the host is kept.
        QTest::newRow("bad port keeps host") << "-" << 1 << "proxy.fr:abc"
                                             << "proxy.fr" << 0;
        // A script address that is not plain http is not used, and it still takes precedence: the
        // result is no proxy, not proxy.fr from ProxyServer.
        QTest::newRow("https script ignored") << "https://a.fr/p.pac" << 1 << "proxy.fr:8080"
                                              << "" << 0;
        QTest::newRow("file script ignored") << "file:///p.pac" << 1 << "proxy.fr:8080"
                                             << "" << 0;
    }

    void proxyDesReglages()
    {
        QFETCH(QString, scriptAuto);
        QFETCH(int, actif);
        QFETCH(QString, serveur);
        QFETCH(QString, hote);
        QFETCH(int, port);
        StockRegistre reglages;
        if (scriptAuto != QLatin1String("-"))
            QVERIFY(reglages.ecrireTexte(QStringLiteral("AutoConfigURL"), scriptAuto));
        if (actif >= 0)
            QVERIFY(reglages.ecrireEntier(QStringLiteral("ProxyEnable"), actif));
        if (serveur != QLatin1String("-"))
            QVERIFY(reglages.ecrireTexte(QStringLiteral("ProxyServer"), serveur));
        // The environment counts only when the settings say nothing.
        qputenv("http_proxy", "http://env.fr:9999/");
        ClientHttp client;
        // Starts from a stale proxy, so the rows expecting an empty host and port 0 prove that the
        // old value is cleared and not merely left alone.
        client.definirProxy(QStringLiteral("ancien.fr"), 1);
        ConfigurerClientHttp(client, QStringLiteral("http://a.fr/"));
        QCOMPARE(client.proxyHote(), hote);
        QCOMPARE(client.proxyPort(), port);
    }

    void proxyDeLEnvironnement_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QString>("adresse");
        QTest::addColumn<QString>("hote");
        QTest::addColumn<int>("port");
        QTest::newRow("http_proxy") << QByteArray("http://env.fr:9999/") << "http://a.fr/"
                                    << "env.fr" << 9999;
        // Without a scheme the value is still read as a host, and the missing port becomes 80.
        QTest::newRow("no scheme, default port") << QByteArray("env.fr") << "http://a.fr/"
                                                 << "env.fr" << 80;
        QTest::newRow("none") << QByteArray() << "http://a.fr/"
                              << "" << 0;
    }

    void proxyDeLEnvironnement()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QString, adresse);
        QFETCH(QString, hote);
        QFETCH(int, port);
        // The "none" row leaves the variable unset, as init() made it, instead of setting it to an
        // empty value.
        if (!variable.isEmpty())
            qputenv("http_proxy", variable);
        ClientHttp client;
        ConfigurerClientHttp(client, adresse);
        QCOMPARE(client.proxyHote(), hote);
        QCOMPARE(client.proxyPort(), port);
    }

    // "requetes" is the exact log expected, so an extra retry or a missing fallback fails the row
    // even when the result is right.
    void adresseAccessible_data()
    {
        QTest::addColumn<QString>("chemin");
        QTest::addColumn<bool>("accessible");
        QTest::addColumn<QStringList>("requetes");
        QTest::newRow("200") << "/ok" << true << QStringList{"HEAD /ok"};
        // An error status is a definite answer: there is neither a second attempt nor a GET.
        QTest::newRow("404 ends at once") << "/absent" << false << QStringList{"HEAD /absent"};
        QTest::newRow("500 ends at once") << "/erreur" << false << QStringList{"HEAD /erreur"};
        QTest::newRow("redirect followed")
            << "/redirige" << true << QStringList{"HEAD /redirige", "HEAD /ok"};
        // When HEAD itself is not served, the same address is asked again with GET before it is
        // judged.
        QTest::newRow("HEAD refused then GET")
            << "/sanshead" << true << QStringList{"HEAD /sanshead", "GET /sanshead"};
        QTest::newRow("HEAD 405 then GET")
            << "/refuse405" << true << QStringList{"HEAD /refuse405", "GET /refuse405"};
    }

    void adresseAccessible()
    {
        QFETCH(QString, chemin);
        QFETCH(bool, accessible);
        QFETCH(QStringList, requetes);
        ServeurHttpTest serveur;
        QVERIFY(serveur.port());
        QCOMPARE(VerifierUrlAccessible(serveur.adresse(chemin)), accessible);
        QCOMPARE(serveur.requetes(), requetes);
    }

    void autreSchemaSansRequete()
    {
        QVERIFY(!VerifierUrlAccessible(QStringLiteral("ftp://127.0.0.1/")));
        QVERIFY(!VerifierUrlAccessible(QStringLiteral("mailto:a@b.fr")));
    }

    void serveurFermeEchoueApresLesTentatives_data()
    {
        QTest::addColumn<bool>("plus");
        QTest::newRow("2 attempts") << false;
        QTest::newRow("4 attempts") << true;
    }

    void serveurFermeEchoueApresLesTentatives()
    {
        QFETCH(bool, plus);
        // A port held without listening: connections are refused at once.
        const PortFerme ferme;
        const quint16 port = ferme.port();
        QVERIFY(!VerifierUrlAccessible(QStringLiteral("http://127.0.0.1:%1/ok").arg(port), plus));
    }

    // A server that accepts but never answers must not block the caller. Four requests of about 2
    // s take some 8 s: the lower bound is 4 * 1900 = 7600 ms and the upper one 4 * 5000 = 20000
    // ms. The lower bound uses elapsed time, the upper one the time out of the run queue, so a
    // busy machine does not fail the test.
    void serveurMuetBorneDansLeTemps()
    {
        ServeurHttpTest serveur;
        QVERIFY(serveur.port());
        QElapsedTimer montre;
        montre.start();
        const DureeHorsFileAttente horsFile;
        QVERIFY(!VerifierUrlAccessible(serveur.adresse(QStringLiteral("/muet"))));
        // 2 attempts of a HEAD and a GET, each cut after 2 s without a byte.
        QCOMPARE(serveur.requetes(), QStringList({"HEAD /muet", "GET /muet", "HEAD /muet", "GET /muet"}));
        const qint64 ecoule = montre.elapsed();
        QVERIFY2(
            ecoule >= 4 * 1900 && horsFile.Ms() < 4 * (3000 + 2000),
            qPrintable(QStringLiteral("%1 ms, %2 ms out of the run queue").arg(ecoule).arg(horsFile.Ms())));
    }

    void parUnProxy()
    {
        ServeurHttpTest proxy;
        QVERIFY(proxy.port());
        QVERIFY(StockRegistre().ecrireEntier(QStringLiteral("ProxyEnable"), 1));
        QVERIFY(StockRegistre().ecrireTexte(QStringLiteral("ProxyServer"),
                                            QStringLiteral("127.0.0.1:%1").arg(proxy.port())));
        // The ".invalid" domain is reserved and never resolves, so success is possible only
        // through the proxy.
        QVERIFY(VerifierUrlAccessible(QStringLiteral("http://site.invalid/ok")));
        // A proxy is sent the full address in the request line, where a direct request carries
        // just the path.
        QCOMPARE(proxy.requetes(), QStringList{"HEAD http://site.invalid/ok"});
    }

    void listeDAdresses()
    {
        ServeurHttpTest serveur;
        QVERIFY(serveur.port());
        const QString echec = serveur.adresse(QStringLiteral("/absent"));
        const QStringList sansReponse =
            VerifierListeUrls({echec, QStringLiteral("mailto:a@b.fr"), serveur.adresse(QStringLiteral("/ok")),
                               serveur.adresse(QStringLiteral("/erreur"))});
        // The result holds the addresses that failed, in input order. The mailto entry is left out
        // although VerifierUrlAccessible returns false for it, so it is not reported as a dead
        // link.
        QCOMPARE(sansReponse, QStringList({echec, serveur.adresse(QStringLiteral("/erreur"))}));
        QVERIFY(VerifierListeUrls({}).isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_UtilsInternet)
#include "tst_UtilsInternet.moc"
