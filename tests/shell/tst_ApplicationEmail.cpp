#include "core/BoiteMessageScriptee.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBD.h"
#include "database/ServeurIndisponible.h"
#include "database/dataset/Abandon.h"
#include "shell/ApplicationEmail.h"
#include "shell/TfApplication.h"
#include "support/CadreTest.h"
#include "support/EnvironnementTemporaire.h"
#include "support/ServicesDeTest.h"

#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace {

// The libraries a program of the build names in its dynamic section (DT_NEEDED).
QStringList BibliothequesNecessaires(const QString& programme)
{
    QProcess readelf;
    QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
    environnement.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    readelf.setProcessEnvironment(environnement);
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), QStringLiteral("-W"), programme});
    if (!readelf.waitForFinished(30000) || readelf.exitCode() != 0)
        return {};
    QStringList noms;
    static const QRegularExpression necessaire(
        QStringLiteral(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])"));
    for (const auto& trouve : necessaire.globalMatch(QString::fromLocal8Bit(readelf.readAllStandardOutput())))
        noms << trouve.captured(1);
    return noms;
}

class Lanceur : public QObject
{
    Q_OBJECT

public:
    int appels = 0;

public Q_SLOTS:
    void lancer()
    {
        ++appels;
        throw std::runtime_error("The file /data/x.txt could not be read.");
    }
    void lancerErreurBase()
    {
        ++appels;
        throw ErreurBaseDeDonnees(QStringLiteral("Lost connection to server"), QStringLiteral("select 1"));
    }
};

// A page whose safety refresh fails once.
class PageFragile : public PageApplication
{
public:
    int passes = 0;
    void RafraichirParSecurite() override
    {
        if (++passes == 1)
            throw std::runtime_error("Refresh failed");
    }
};

// A page that counts its safety refreshes.
class PageComptee : public PageApplication
{
public:
    int passes = 0;
    void RafraichirParSecurite() override { ++passes; }
};

// A lost server as the database layer words it (a statement cut in the middle, 2013).
ErreurBaseDeDonnees PerteServeur()
{
    QSqlDatabase connexion = QSqlDatabase::database(QStringLiteral("serveur-perdu"), false);
    if (!connexion.isValid()) {
        connexion = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("serveur-perdu"));
        connexion.setHostName(QStringLiteral("127.0.0.1"));
        connexion.setPort(3306);
    }
    ErreurBaseDeDonnees erreur(QSqlError(QStringLiteral("Lost connection to server during query"), {},
                                         QSqlError::StatementError, QStringLiteral("2013")),
                               QStringLiteral("update Destinataires1 set Email = 'a@b.fr'"));
    SGBD::TraiterPerteConnexion(connexion, erreur);
    return erreur;
}

} // namespace

class tst_ApplicationEmail : public QObject
{
    Q_OBJECT

    BoiteMessageScriptee* m_boite = nullptr;

private Q_SLOTS:
    void init() { m_boite = BoiteMessageScriptee::installerNouvelle(); }

    // A slot that throws, reached through the event loop, shows the error's text (the database's
    // message without its SQL) and the loop goes on with the next event.
    void slotQuiLance_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QString>("texte");
        QTest::newRow("exception") << "lancer"
                                   << "The file /data/x.txt could not be read.";
        QTest::newRow("database error") << "lancerErreurBase"
                                        << "Lost connection to server";
    }
    void slotQuiLance()
    {
        QFETCH(QString, slot);
        QFETCH(QString, texte);
        Lanceur lanceur;
        QMetaObject::invokeMethod(&lanceur, slot.toLatin1().constData(), Qt::QueuedConnection);
        QMetaObject::invokeMethod(&lanceur, slot.toLatin1().constData(), Qt::QueuedConnection);
        QTRY_COMPARE(lanceur.appels, 2);
        QCOMPARE(m_boite->textes(), QStringList({texte, texte}));
    }

    // A timer whose handler threw runs again.
    void minuterieQuiLance()
    {
        auto services = std::make_unique<ServicesDeTest>();
        TfApplication fenetre(std::move(services));
        InscrirePagesVides(fenetre);
        auto* page = new PageFragile;
        fenetre.DefinirPage(TfApplication::PageEnvoi, page);
        ControleCadre<QTimer>(fenetre, "timerRefreshSuiviParSecurite")->setInterval(10);
        ControleCadre<QTimer>(fenetre, "timerRefreshSuiviParSecurite")->start();
        QTRY_VERIFY(page->passes >= 3);
        QCOMPARE(m_boite->textes(), QStringList{QStringLiteral("Refresh failed")});
        QVERIFY(ControleCadre<QTimer>(fenetre, "timerRefreshSuiviParSecurite")->isActive());
    }

    // A data rule's Abandon ends the action of a click, a timer or a queued call with the box of
    // its reason (none without one), and the next one runs again; a lost connection thrown there
    // keeps its one box.
    void abandonEtErreurDesActions_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("abandon");
        QTest::addColumn<QString>("raison");
        const QString raison = QStringLiteral("Invalid email");
        for (const char* source : {"click", "timer", "queued call"}) {
            QTest::addRow("Abandon, %s", source) << QString::fromLatin1(source) << true << QString();
            QTest::addRow("Abandon with its reason, %s", source)
                << QString::fromLatin1(source) << true << raison;
            QTest::addRow("lost connection, %s", source) << QString::fromLatin1(source) << false << QString();
        }
    }
    void abandonEtErreurDesActions()
    {
        QFETCH(QString, source);
        QFETCH(bool, abandon);
        QFETCH(QString, raison);
        QWidget fenetre;
        auto* bouton = new QPushButton(QStringLiteral("Save"), &fenetre);
        fenetre.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fenetre));
        int appels = 0;
        const auto action = [&appels, abandon, raison] {
            ++appels;
            if (abandon && !raison.isEmpty())
                throw Abandon::Avertissement(raison);
            if (abandon)
                throw Abandon();
            throw ErreurBaseDeDonnees(QStringLiteral("Lost connection to server"),
                                      QStringLiteral("select 1"));
        };
        QTimer minuterie;
        if (source == QLatin1String("click")) {
            ConnecterGarde(bouton, &QPushButton::clicked, &fenetre, action);
            QTest::mouseClick(bouton, Qt::LeftButton);
            QTest::mouseClick(bouton, Qt::LeftButton);
            QCOMPARE(appels, 2);
            QVERIFY(!bouton->isDown());
        } else if (source == QLatin1String("timer")) {
            minuterie.setInterval(1);
            ConnecterGarde(&minuterie, &QTimer::timeout, &fenetre, action);
            minuterie.start();
            QTRY_VERIFY(appels >= 3);
            QVERIFY(minuterie.isActive());
            minuterie.stop();
        } else {
            QMetaObject::invokeMethod(&fenetre, action, Qt::QueuedConnection);
            QMetaObject::invokeMethod(&fenetre, action, Qt::QueuedConnection);
            QTRY_COMPARE(appels, 2);
        }
        // One box per failed action or reason, none for a silent Abandon.
        if (!abandon)
            QCOMPARE(m_boite->textes(), QStringList(appels, QStringLiteral("Lost connection to server")));
        else
            QCOMPARE(m_boite->textes(), raison.isEmpty() ? QStringList() : QStringList(appels, raison));
        const auto genre = abandon ? BoiteMessage::Genre::Avertissement : BoiteMessage::Genre::Erreur;
        for (const BoiteMessageScriptee::Affichage& affichage : m_boite->affichages())
            QCOMPARE(affichage.genre, genre);
    }

    // A lost server met by several statements of one click (a dialog's own box for its save, then
    // the refresh after it) is told in one box; the next click tells it again, once; a timer's pass,
    // which no user asked for, tells it in the log only.
    void uneBoiteParAction()
    {
        QWidget fenetre;
        auto* bouton = new QPushButton(QStringLiteral("OK"), &fenetre);
        fenetre.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fenetre));
        const QString texte = PerteServeur().Message();
        ConnecterGarde(bouton, &QPushButton::clicked, &fenetre, [] {
            boiteMessage().erreur(PerteServeur().MessageEcriture(QStringLiteral("The recipient"),
                                                                 QStringLiteral("Destinataires1")));
            throw PerteServeur();
        });
        const QString boite =
            QStringLiteral("The recipient could not be saved in the table \"Destinataires1\".\n") + texte;
        QTest::mouseClick(bouton, Qt::LeftButton);
        QCOMPARE(m_boite->textes(), QStringList{boite});
        QTest::mouseClick(bouton, Qt::LeftButton);
        QCOMPARE(m_boite->textes(), QStringList({boite, boite}));

        QTimer minuterie;
        int passes = 0;
        minuterie.setInterval(1);
        QObject::connect(&minuterie, &QTimer::timeout, &fenetre, [&passes] {
            ++passes;
            ApplicationEmail::GarderMinuterie([] { throw PerteServeur(); });
        });
        minuterie.start();
        QTRY_VERIFY(passes >= 3);
        minuterie.stop();
        QCOMPARE(m_boite->textes().size(), 2);
        ServeurIndisponible::Retabli();
    }

    // While the database server is known to be away, the window's timers leave it alone (each pass
    // would hold the window for the statements' bound and fail again); once back, they run again.
    void minuteriesSansServeur()
    {
        TfApplication fenetre(std::make_unique<ServicesDeTest>());
        InscrirePagesVides(fenetre);
        auto* page = new PageComptee;
        fenetre.DefinirPage(TfApplication::PageEnvoi, page);
        auto* minuterie = ControleCadre<QTimer>(fenetre, "timerRefreshSuiviParSecurite");
        QSignalSpy tics(minuterie, &QTimer::timeout);
        ServeurIndisponible::Noter();
        minuterie->setInterval(1);
        minuterie->start();
        QTRY_VERIFY(tics.size() >= 3);
        QCOMPARE(page->passes, 0);
        ServeurIndisponible::Retabli();
        QTRY_VERIFY(page->passes >= 2);
        QCOMPARE(m_boite->textes(), QStringList());
    }

    // Run by root the web engine goes without its sandbox (it refuses to start one there), and
    // the log says so; otherwise nothing changes. Without the sandbox, however it went, the engine
    // goes without its zygote, whose boot its start would wait for; other flags are kept.
    void moteurWebEnRoot_data()
    {
        QTest::addColumn<bool>("root");
        QTest::addColumn<bool>("dejaSansBac");
        QTest::addColumn<QByteArray>("drapeaux");
        QTest::addColumn<QByteArray>("drapeauxAttendus");
        QTest::newRow("root") << true << false << QByteArray() << QByteArray("--no-zygote");
        QTest::newRow("root, sandbox already off")
            << true << true << QByteArray() << QByteArray("--no-zygote");
        QTest::newRow("root, other flags kept")
            << true << false << QByteArray("--lang=fr ") << QByteArray("--lang=fr --no-zygote");
        QTest::newRow("root, zygote already off")
            << true << false << QByteArray("--no-zygote") << QByteArray("--no-zygote");
        QTest::newRow("another user") << false << false << QByteArray("--lang=fr") << QByteArray("--lang=fr");
        QTest::newRow("another user, sandbox off")
            << false << true << QByteArray() << QByteArray("--no-zygote");
        QTest::newRow("another user, sandbox off by flag")
            << false << false << QByteArray("--no-sandbox") << QByteArray("--no-sandbox --no-zygote");
    }
    void moteurWebEnRoot()
    {
        QFETCH(bool, root);
        QFETCH(bool, dejaSansBac);
        QFETCH(QByteArray, drapeaux);
        QFETCH(QByteArray, drapeauxAttendus);
        const EnvironnementTemporaire bac("QTWEBENGINE_DISABLE_SANDBOX",
                                          dejaSansBac ? QByteArray("1") : QByteArray());
        const EnvironnementTemporaire chromium("QTWEBENGINE_CHROMIUM_FLAGS",
                                               drapeaux.isEmpty() ? QByteArray() : drapeaux);
        const bool enAvant = root && !dejaSansBac && !drapeaux.contains("--no-sandbox");
        if (enAvant)
            QTest::ignoreMessage(
                QtWarningMsg,
                "Running as root: the web engine (HTML editor and previews) runs without its sandbox.");
        const bool coupe = ApplicationEmail::PreparerMoteurWeb(root);
        QCOMPARE(coupe, enAvant);
        QCOMPARE(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"),
                 root || dejaSansBac ? QByteArray("1") : QByteArray());
        QCOMPARE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), drapeauxAttendus);
    }

    // The libraries of features reached late (the script engine among them) are loaded by them
    // when first used: neither the program nor its sending client names them, so that their start
    // maps none of them.
    void bibliothequesChargeesAuBesoin_data()
    {
        QTest::addColumn<QString>("programme");
        for (const char* programme : {"email", "cvlClientDesktop"})
            QTest::newRow(programme) << QString::fromLatin1(programme);
    }
    void bibliothequesChargeesAuBesoin()
    {
        QFETCH(QString, programme);
        const QStringList necessaires =
            BibliothequesNecessaires(QStringLiteral(EMAIL_BINARY_DIR "/bin/") + programme);
        QVERIFY2(necessaires.contains(QStringLiteral("libQt6Core.so.6")), qPrintable(necessaires.join(u' ')));
        for (const char* differee : {"libcurl", "libzip", "libminizip", "libfreexl", "libxlsxwriter",
                                     "libshp", "libmariadb", "libodbc", "libltdl", "libQt6Qml"}) {
            const QString prefixe = QString::fromLatin1(differee) + QStringLiteral(".so");
            for (const QString& nom : necessaires)
                QVERIFY2(!nom.startsWith(prefixe), qPrintable(programme + QStringLiteral(" needs ") + nom));
        }
    }
};

int main(int argc, char* argv[])
{
    ApplicationEmail application(argc, argv);
    tst_ApplicationEmail suite;
    return QTest::qExec(&suite, argc, argv);
}

#include "tst_ApplicationEmail.moc"
