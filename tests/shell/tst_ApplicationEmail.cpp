#include "core/BoiteMessageScriptee.h"
#include "database/ErreurBaseDeDonnees.h"
#include "shell/ApplicationEmail.h"
#include "shell/TfApplication.h"
#include "support/ServicesDeTest.h"

#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace {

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
        auto* page = new PageFragile;
        fenetre.DefinirPage(TfApplication::PageEnvoi, page);
        fenetre.timerRefreshSuiviParSecurite->setInterval(10);
        fenetre.timerRefreshSuiviParSecurite->start();
        QTRY_VERIFY(page->passes >= 3);
        QCOMPARE(m_boite->textes(), QStringList{QStringLiteral("Refresh failed")});
        QVERIFY(fenetre.timerRefreshSuiviParSecurite->isActive());
    }
};

int main(int argc, char* argv[])
{
    ApplicationEmail application(argc, argv);
    tst_ApplicationEmail suite;
    return QTest::qExec(&suite, argc, argv);
}

#include "tst_ApplicationEmail.moc"
