/*
 * Runs a blocking HTTP client against a local test server and compares both the answer received
 * and the requests the server recorded. An answer separates transport from status: "recue" tells
 * that a response arrived, whatever its code, and "erreur" is filled when none did. The same
 * server class also plays the proxy, where an absolute target in its record proves which way a
 * request went.
 */
#include "core/ClientHttp.h"
#include "support/PortFerme.h"
#include "support/ServeurHttpTest.h"

#include <QScopeGuard>
#include <QTest>

class tst_ClientHttp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void obtenirGardeLeCorps()
    {
        ServeurHttpTest serveur;
        QVERIFY(serveur.port());
        ClientHttp client;
        const ClientHttp::Reponse avec = client.obtenir(serveur.adresse(QStringLiteral("/ok")));
        QVERIFY(avec.recue);
        QCOMPARE(avec.statut, 200);
        QCOMPARE(avec.corps, QByteArray("ok"));
        // With false as second argument the body is dropped from the answer, yet the server still
        // sees a GET, not a HEAD, as the record below shows.
        const ClientHttp::Reponse sans = client.obtenir(serveur.adresse(QStringLiteral("/ok")), false);
        QVERIFY(sans.recue);
        QVERIFY(sans.corps.isEmpty());
        QCOMPARE(serveur.requetes(), QStringList({"GET /ok", "GET /ok"}));
    }

    void statutsRendusSansErreur_data()
    {
        QTest::addColumn<QString>("chemin");
        QTest::addColumn<int>("statut");
        QTest::newRow("404") << "/absent" << 404;
        QTest::newRow("500") << "/erreur" << 500;
    }

    // A 404 or 500 is still an answer received: the status is handed back and the error text stays
    // empty.
    void statutsRendusSansErreur()
    {
        QFETCH(QString, chemin);
        QFETCH(int, statut);
        ServeurHttpTest serveur;
        QVERIFY(serveur.port());
        ClientHttp client;
        const ClientHttp::Reponse reponse = client.tete(serveur.adresse(chemin));
        QVERIFY(reponse.recue);
        QCOMPARE(reponse.statut, statut);
        QVERIFY(reponse.erreur.isEmpty());
    }

    void redirectionsSelonLeReglage()
    {
        ServeurHttpTest serveur;
        QVERIFY(serveur.port());
        ClientHttp client;
        // The setting can change between two requests of one client: the same address gives the
        // 302 itself, then the 200 of its destination.
        client.definirSuivreRedirections(false);
        QCOMPARE(client.tete(serveur.adresse(QStringLiteral("/redirige"))).statut, 302);
        client.definirSuivreRedirections(true);
        QCOMPARE(client.tete(serveur.adresse(QStringLiteral("/redirige"))).statut, 200);
    }

    void erreursDeTransport()
    {
        // Kept alive for the whole test, because the refused connection below depends on its port.
        const PortFerme ferme;
        const quint16 port = ferme.port();
        ClientHttp client;
        const ClientHttp::Reponse refusee = client.tete(QStringLiteral("http://127.0.0.1:%1/").arg(port));
        QVERIFY(!refusee.recue);
        QVERIFY(!refusee.erreur.isEmpty());
        // Only http and https.
        const ClientHttp::Reponse fichier = client.obtenir(QStringLiteral("file:///etc/hostname"));
        QVERIFY(!fichier.recue);
        QVERIFY(fichier.corps.isEmpty());
    }

    void parLeProxy()
    {
        ServeurHttpTest proxy;
        QVERIFY(proxy.port());
        ClientHttp client;
        client.definirProxy(QStringLiteral("127.0.0.1"), proxy.port());
        // The .invalid domain is reserved and never resolves, so a 200 can only mean that the
        // proxy received the request without the client looking up the host.
        QCOMPARE(client.obtenir(QStringLiteral("http://site.invalid/ok")).statut, 200);
        QCOMPARE(proxy.requetes(), QStringList{"GET http://site.invalid/ok"});
    }

    // The proxy set is the one used: no_proxy of the environment does not send a request round it,
    // and an empty proxy is a direct connection whatever http_proxy says.
    void environnementIgnore()
    {
        ServeurHttpTest proxy;
        ServeurHttpTest serveur;
        QVERIFY(proxy.port() && serveur.port());
        qputenv("no_proxy", "127.0.0.1,localhost");
        qputenv("http_proxy", QByteArray("http://127.0.0.1:") + QByteArray::number(proxy.port()));
        // A failed check returns from the function at once; the guard still clears both variables,
        // which would otherwise reach later requests in this process.
        const auto retablir = qScopeGuard([] {
            qunsetenv("no_proxy");
            qunsetenv("http_proxy");
        });
        ClientHttp client;
        client.definirProxy(QStringLiteral("127.0.0.1"), proxy.port());
        QCOMPARE(client.obtenir(serveur.adresse(QStringLiteral("/ok"))).statut, 200);
        // The absolute address in the record shows the request came as a proxy request, although
        // no_proxy lists its host.
        QCOMPARE(proxy.requetes(), QStringList{"GET " + serveur.adresse(QStringLiteral("/ok"))});
        QCOMPARE(serveur.requetes(), QStringList());
        // Empties the proxy's record so that the second half can show that nothing more reached
        // it.
        proxy.effacer();
        client.definirProxy({}, 0);
        QCOMPARE(client.obtenir(serveur.adresse(QStringLiteral("/ok"))).statut, 200);
        QCOMPARE(proxy.requetes(), QStringList());
        QCOMPARE(serveur.requetes(), QStringList{"GET /ok"});
    }
};

QTEST_GUILESS_MAIN(tst_ClientHttp)
#include "tst_ClientHttp.moc"
