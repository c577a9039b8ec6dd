// Libraries loaded when a feature first needs them: the reasons a missing library or function
// gives, and the real libraries found whole, once, from several threads at a time.
#include "core/BibliothequeCurl.h"
#include "core/BibliothequeZip.h"
#include "core/ChargeurBibliotheque.h"
#include "core/ModuleScript.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <zlib.h>

#include <thread>
#include <vector>

namespace {

using FonctionVersion = const char* (*)();

// A library this machine lacks.
struct BibliothequeAbsente : Bibliotheque<BibliothequeAbsente>
{
    static constexpr const char* Nom = "email-absente";
    static constexpr int Version = 1;
    static void Resoudre(ChargeurBibliotheque& c, BibliothequeAbsente& f)
    {
        c.Resoudre(f.version, "version");
    }
    FonctionVersion version;
};

// A library older than the program: one of its functions is not there.
struct ZlibIncomplete : Bibliotheque<ZlibIncomplete>
{
    static constexpr const char* Nom = "z";
    static constexpr int Version = 1;
    static void Resoudre(ChargeurBibliotheque& c, ZlibIncomplete& f)
    {
        c.Resoudre(f.zlibVersion, "zlibVersion");
        c.Resoudre(f.absente, "email_fonction_absente");
        c.Resoudre(f.zlibCompileFlags, "zlibCompileFlags");
    }
    FonctionVersion zlibVersion;
    FonctionVersion absente;
    decltype(&::zlibCompileFlags) zlibCompileFlags;
};

const QString LibZAbsente = QStringLiteral(
    "The library libz.so.1 lacks the function email_fonction_absente: it is older than this program needs");

} // namespace

class tst_ChargeurBibliotheque : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // What the user reads when the library or one of its functions is missing; nothing when both
    // are there, and the function found is the library's own.
    void raisons_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<int>("version");
        QTest::addColumn<QByteArray>("symbole");
        QTest::addColumn<QString>("debutRaison");
        QTest::newRow("library missing") << "email-absente" << 1 << QByteArray("zlibVersion")
                                         << "The library libemail-absente.so.1 could not be loaded: ";
        QTest::newRow("other version missing")
            << "z" << 99 << QByteArray("zlibVersion") << "The library libz.so.99 could not be loaded: ";
        QTest::newRow("function missing") << "z" << 1 << QByteArray("email_fonction_absente") << LibZAbsente;
        QTest::newRow("both there") << "z" << 1 << QByteArray("zlibVersion") << QString();
    }
    void raisons()
    {
        QFETCH(QString, nom);
        QFETCH(int, version);
        QFETCH(QByteArray, symbole);
        QFETCH(QString, debutRaison);
        ChargeurBibliotheque chargeur(nom, version);
        FonctionVersion fonction = nullptr;
        chargeur.Resoudre(fonction, symbole.constData());
        if (debutRaison.isEmpty()) {
            QCOMPARE(chargeur.Raison(), QString());
            QVERIFY(fonction);
            QCOMPARE(QByteArray(fonction()), QByteArray(::zlibVersion()));
            return;
        }
        QVERIFY(!fonction);
        QVERIFY2(chargeur.Raison().startsWith(debutRaison), qPrintable(chargeur.Raison()));
        // The reason names the file, and the system's own words when it could not be opened.
        if (version == 99 || nom != QLatin1String("z"))
            QVERIFY2(chargeur.Raison().contains(QLatin1String("No such file or directory")),
                     qPrintable(chargeur.Raison()));
    }

    // A module of the program is taken from the folder given (the program's): the real script
    // module answers there; one missing from it is named with its folder, unless the process
    // already holds it (the suites link the script module).
    void modulesDuProgramme_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<bool>("dansLeDossier");
        QTest::addColumn<bool>("trouve");
        QTest::newRow("beside the program") << "email_script" << true << true;
        QTest::newRow("missing") << "email-absente" << false << false;
        QTest::newRow("held by the process") << "email_script" << false << true;
    }
    void modulesDuProgramme()
    {
        QFETCH(QString, nom);
        QFETCH(bool, dansLeDossier);
        QFETCH(bool, trouve);
        QTemporaryDir vide;
        const QString dossier = dansLeDossier ? QStringLiteral(EMAIL_BINARY_DIR "/bin") : vide.path();
        ChargeurBibliotheque chargeur(nom, dossier);
        EvaluationScriptProxy evaluer = nullptr;
        chargeur.Resoudre(evaluer, EMAIL_EVALUER_SCRIPT_PROXY);
        if (!trouve) {
            QVERIFY(!evaluer);
            const QString debut = QStringLiteral("The library %1 could not be loaded: ")
                                      .arg(QDir(dossier).filePath(QStringLiteral("lib%1.so").arg(nom)));
            QVERIFY2(chargeur.Raison().startsWith(debut), qPrintable(chargeur.Raison()));
            QVERIFY2(chargeur.Raison().contains(QLatin1String("No such file or directory")),
                     qPrintable(chargeur.Raison()));
            return;
        }
        QCOMPARE(chargeur.Raison(), QString());
        QVERIFY(evaluer);
        QCOMPARE(evaluer(QStringLiteral(
                             "function FindProxyForURL(u, h) { return 'PROXY p.example:3128; DIRECT'; }"),
                         QStringLiteral("http://a.example/")),
                 QStringLiteral("PROXY p.example:3128"));
    }

    // A library's struct is whole or not given at all; its first missing function is the reason,
    // asked as often as a feature tries.
    void structureIncomplete()
    {
        for (int essai = 0; essai < 2; ++essai) {
            QString raison;
            QVERIFY(!ZlibIncomplete::Charger(&raison));
            QCOMPARE(raison, LibZAbsente);
            raison.clear();
            QVERIFY(!BibliothequeAbsente::Charger(&raison));
            QVERIFY2(
                raison.startsWith(QLatin1String("The library libemail-absente.so.1 could not be loaded: ")),
                qPrintable(raison));
        }
        QVERIFY(!BibliothequeAbsente::Charger());
    }

    // The real libraries load whole, once for every thread, and work: the workers of the sending
    // client and the downloader ask for libcurl at the same time.
    void bibliothequesReellesUneFois()
    {
        constexpr int Fils = 8;
        std::vector<const BibliothequeCurl*> curl(Fils);
        std::vector<const BibliothequeZip*> zip(Fils);
        std::vector<int> poignee(Fils); // not vector<bool>: each thread writes its own
        std::vector<std::thread> fils;
        for (int i = 0; i < Fils; ++i) {
            fils.emplace_back([&, i] {
                curl[i] = BibliothequeCurl::Charger();
                zip[i] = BibliothequeZip::Charger();
                if (CURL* c = curl[i] ? curl[i]->curl_easy_init() : nullptr) {
                    poignee[i] = curl[i]->curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
                    curl[i]->curl_easy_cleanup(c);
                }
            });
        }
        for (std::thread& f : fils)
            f.join();
        QString raison;
        QVERIFY2(BibliothequeCurl::Charger(&raison), qPrintable(raison));
        QVERIFY2(BibliothequeZip::Charger(&raison), qPrintable(raison));
        for (int i = 0; i < Fils; ++i) {
            QCOMPARE(curl[i], BibliothequeCurl::Charger());
            QCOMPARE(zip[i], BibliothequeZip::Charger());
            QVERIFY(poignee[i]);
        }
        QCOMPARE(&BibliothequeCurl::Fonctions(), BibliothequeCurl::Charger());
        QCOMPARE(QString::fromUtf8(BibliothequeCurl::Fonctions().curl_easy_strerror(CURLE_OK)),
                 QStringLiteral("No error"));
    }
};

QTEST_GUILESS_MAIN(tst_ChargeurBibliotheque)
#include "tst_ChargeurBibliotheque.moc"
