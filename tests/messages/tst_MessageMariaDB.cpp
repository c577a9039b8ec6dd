// ctest-labels: mariadb
#include "support/BaseMessagesTest.h"

#include "database/CompteursIdentifiants.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/Requete.h"
#include "database/SGBD.h"
#include "messages/ChargementMessage.h"
#include "messages/Message.h"
#include "messages/ObjetsMessage.h"

#include <QMap>
#include <QSqlRecord>
#include <QTest>

// Link registration and object rebuild on a real MariaDB server, where updates count only the rows
// they change and a second BEGIN would commit the first.
class tst_MessageMariaDB : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void mettreAJourLiens();
    void liensEgauxPourLeServeur();
    void clicsCampagne();
    void synchroniserObjets();

private:
    std::unique_ptr<BaseMessagesTest> m_base;
    std::unique_ptr<CompteursIdentifiants> m_compteurs;
};

void tst_MessageMariaDB::init()
{
    m_base = std::make_unique<BaseMessagesTest>(BaseMessagesTest::Genre::MariaDB);
    if (!m_base->Erreur().isEmpty())
        QFAIL(qPrintable(QStringLiteral("MariaDB test database unavailable: ") + m_base->Erreur()));
    m_compteurs = std::make_unique<CompteursIdentifiants>(m_base->sgbd());
}

void tst_MessageMariaDB::cleanup()
{
    m_compteurs.reset();
    m_base.reset();
}

void tst_MessageMariaDB::mettreAJourLiens()
{
    const QString entete = QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>");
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
    QCOMPARE(m_base->CompteurLiens(), avant + 3);

    // A second run changes no identifier, even though MariaDB reports unchanged rows as untouched.
    ChargerMessage(m_base->sgbd(), 5)->MettreAJourLiens(*m_compteurs);
    QCOMPARE(m_base->LiensMessage(5), premiers);
    QCOMPARE(m_base->CompteurLiens(), avant + 3);
    QCOMPARE(m_base->LiensMessage(9).size(), 1);

    m_base->EcrireFichier(QStringLiteral("msg5.html"),
                          entete + "<a href=\"http://a.fr/2\\x\">2</a></body></html>");
    ChargerMessage(m_base->sgbd(), 5)->MettreAJourLiens(*m_compteurs);
    QCOMPARE(m_base->LiensMessage(5),
             (QMap<QString, int>{{"http://a.fr/2\\x", premiers.value("http://a.fr/2\\x")}}));
    QCOMPARE(m_base->LiensMessage(9).size(), 1);
}

void tst_MessageMariaDB::liensEgauxPourLeServeur()
{
    // The server compares without case and the rows stay put from run to run.
    m_base->InsererMessage(
        5, m_base->EcrireFichier(QStringLiteral("msg5.html"), "<a href=\"http://a.fr/X\">1</a>"), true);
    m_base->Executer(QStringLiteral("insert into EntLiensMessages (IdLien, IdMessage, Lien, ToDelete) values "
                                    "(70, 5, 'HTTP://A.FR/x', 0)"));
    const int avant = m_base->CompteurLiens();
    ChargerMessage(m_base->sgbd(), 5)->MettreAJourLiens(*m_compteurs);
    ChargerMessage(m_base->sgbd(), 5)->MettreAJourLiens(*m_compteurs);
    QCOMPARE(m_base->LiensMessage(5), (QMap<QString, int>{{"HTTP://A.FR/x", 70}}));
    // At most the one number counted before the transaction was drawn.
    QVERIFY(m_base->CompteurLiens() <= avant + 2);
}

void tst_MessageMariaDB::clicsCampagne()
{
    const QString long_ = QStringLiteral("http://l.fr/") + QString(250, QLatin1Char('y'));
    m_base->InsererMessage(
        5, m_base->EcrireFichier(QStringLiteral("msg5.html"), "<a href=\"" + long_ + "\">l</a>"), true);
    const auto message = ChargerMessage(m_base->sgbd(), 5);
    message->MettreAJourLiens(*m_compteurs);
    message->InitialiserClicsCampagne(5, 12);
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

void tst_MessageMariaDB::synchroniserObjets()
{
    m_base->InsererMessage(5,
                           m_base->EcrireFichier(QStringLiteral("msg5.html"),
                                                 "<img src=\"a.gif\"><img src=\"https://x.fr/b.jpg\">"
                                                 "<img src=\"" +
                                                     QString(300, QLatin1Char('n')) + ".png\">"),
                           true);
    m_base->Executer(QStringLiteral(
        "insert into ObjetsMessages ([Indice Message], [No Objet], [Objet]) values (5, 9, 'old.gif')"));
    Requete* requete =
        m_base->sgbd().OuvrirRequete(QStringLiteral("select * from Messages where [Indice Message] = 5"));
    const QSqlRecord ligne = requete->Enregistrement();
    m_base->sgbd().LibererRequete(requete);
    QVERIFY(SynchroniserObjetsMessage(m_base->sgbd(), ligne));
    QCOMPARE(m_base->Lire(QStringLiteral("select count(*) from ObjetsMessages where [Indice Message] = 5"))
                 .toInt(),
             3);
    QCOMPARE(m_base->Lire(QStringLiteral("select Objet from ObjetsMessages where [No Objet] = 1")).toString(),
             QStringLiteral("https://x.fr/b.jpg"));
    QCOMPARE(m_base->Lire(QStringLiteral("select Inclure from ObjetsMessages where [No Objet] = 1")).toInt(),
             0);
    QCOMPARE(m_base->Lire(QStringLiteral("select Inclure from ObjetsMessages where [No Objet] = 0")).toInt(),
             1);
    QCOMPARE(m_base->Lire(QStringLiteral("select Objet from ObjetsMessages where [No Objet] = 2"))
                 .toString()
                 .size(),
             LongueurMaxNomObjet);
}

QTEST_GUILESS_MAIN(tst_MessageMariaDB)
#include "tst_MessageMariaDB.moc"
