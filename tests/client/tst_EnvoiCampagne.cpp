#include "client/CampagnesClient.h"
#include "client/EnvoiCampagne.h"
#include "client/JournalRemises.h"
#include "client/ParametresPosteClient.h"
#include "database/CompteursIdentifiants.h"
#include "database/ContratClientEnvoi.h"
#include "database/SGBD.h"
#include "support/HorlogeManuelle.h"
#include "support/InstallationClient.h"
#include "support/PortFerme.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

// One campaign sent in-process against a real SMTP server on loopback.
class TestEnvoiCampagne : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void panneDuServeurMetEnPause();
    void serveurQuiFermeApresQuelquesMails_data();
    void serveurQuiFermeApresQuelquesMails();
    void adressesHorsAsciiAvecSmtpUtf8_data();
    void adressesHorsAsciiAvecSmtpUtf8();
    void remiseInterrompueNonRenvoyee();
    void repriseSelonLeJournal_data();
    void repriseSelonLeJournal();
    void campagneDeTestVersLaTableDeTest();
    void liensDesabonnement_data();
    void liensDesabonnement();
    void serviceHebergeEnvoyeParSmtp();
    void pieceJointeDontLeCheminViendraitDuDestinataire_data();
    void pieceJointeDontLeCheminViendraitDuDestinataire();
    void arretAvantLeDestinataireSuivant();
    void sessionsEtAttente();
    void plusieursConnexionsSansAttente_data();
    void plusieursConnexionsSansAttente();
    void repriseApresDesDestinatairesDejaAtteints();
    void journalPerimeNeRamenePasEnArriere_data();
    void journalPerimeNeRamenePasEnArriere();
    void toursSurPlusieursPages();

private:
    void Preparer(int portSmtp, const InstallationClient::MessageTest& message = {});
    // A server of its own with boite_smtp.py's options, instead of the plain one.
    void RedemarrerServeur(const QStringList& options);
    EnvoiCampagne::Fin Envoyer(int indiceSuivi);
    // Campaign 1 to d1..dN@exemple.test, launched and taken by this workstation, as a client left
    // it before the state a case writes.
    void LancerCampagneReservee(int nombre);
    int Compteur(const QString& colonne, int indiceSuivi = 1);
    // The hand-over journal of campaign 1 as a client without a claim keeps it.
    QString EcrireJournal(const QByteArray& contenu);
    // The addresses the server received, sorted.
    QStringList AdressesRecues() const;
    // The workstation's Nb Email By Session and Wait Session, read back into m_poste.
    void DefinirSessions(int mailsParSession, int attenteS);

    std::unique_ptr<ServeurSmtpBoite> m_serveur;
    std::unique_ptr<InstallationClient> m_installation;
    ParametresPosteClient m_poste;
    QStringList m_journal;
    std::atomic_bool m_arret{false};
    std::atomic_bool m_interruption{false};
    EnvoiCampagne::Liens m_reglages; // the tries on a closed connection
};

namespace {

constexpr int Moi = 7;

InstallationClient::MessageTest messageSimple()
{
    InstallationClient::MessageTest message;
    message.titre = QStringLiteral("News for [Prenom]");
    message.texte = QStringLiteral("Dear [Prenom]\r\n");
    return message;
}

} // namespace

void TestEnvoiCampagne::init()
{
    m_serveur = std::make_unique<ServeurSmtpBoite>();
    const QString erreur = m_serveur->Demarrer();
    if (!erreur.isEmpty())
        QFAIL(qPrintable(erreur));
    m_installation = std::make_unique<InstallationClient>(InstallationClient::Genre::SQLite);
    QVERIFY2(m_installation->Erreur().isEmpty(), qPrintable(m_installation->Erreur()));
    m_journal.clear();
    m_arret = false;
    m_interruption = false;
    m_reglages = EnvoiCampagne::Liens();
}

void TestEnvoiCampagne::RedemarrerServeur(const QStringList& options)
{
    m_serveur = std::make_unique<ServeurSmtpBoite>();
    const QString erreur = m_serveur->Demarrer(options);
    QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
}

void TestEnvoiCampagne::cleanup()
{
    m_installation.reset();
    m_serveur.reset();
}

void TestEnvoiCampagne::Preparer(int portSmtp, const InstallationClient::MessageTest& message)
{
    m_installation->AjouterPoste(QStringLiteral("PC1"), QStringLiteral("alice"), Moi, portSmtp);
    m_installation->AjouterMessage(message.titre.isEmpty() ? messageSimple() : message);
    QVERIFY(LireParametresPosteClient(m_installation->sgbd(), QStringLiteral("PC1"), QStringLiteral("alice"),
                                      m_poste));
    QCOMPARE(m_poste.idNumber, Moi);
}

EnvoiCampagne::Fin TestEnvoiCampagne::Envoyer(int indiceSuivi)
{
    CompteursIdentifiants compteurs(m_installation->sgbd());
    ReserverCampagnes(m_installation->sgbd(), Moi);
    PreparerCampagnes(m_installation->sgbd(), compteurs, Moi);
    EnvoiCampagne::Liens liens;
    liens.journal = [this](const QString& ligne) { m_journal.append(ligne); };
    liens.arret = &m_arret;
    liens.interruption = &m_interruption;
    liens.tentativesConnexion = m_reglages.tentativesConnexion;
    liens.premiereAttenteReconnexionMs = m_reglages.premiereAttenteReconnexionMs;
    EnvoiCampagne envoi(m_installation->sgbd(), compteurs, m_poste, liens);
    return envoi.Envoyer(indiceSuivi);
}

void TestEnvoiCampagne::LancerCampagneReservee(int nombre)
{
    QList<QStringList> lignes;
    for (int i = 1; i <= nombre; ++i)
        lignes.append({QStringLiteral("d%1@exemple.test").arg(i), QStringLiteral("P%1").arg(i)});
    m_installation->AjouterDestinataires(1, false, lignes);
    m_installation->LancerCampagne(1, 1, 1, nombre, QStringLiteral("alice"), Moi);
    CompteursIdentifiants compteurs(m_installation->sgbd());
    ReserverCampagnes(m_installation->sgbd(), Moi);
    PreparerCampagnes(m_installation->sgbd(), compteurs, Moi);
}

void TestEnvoiCampagne::DefinirSessions(int mailsParSession, int attenteS)
{
    m_installation->Executer(
        QStringLiteral("update Parametres set [Nb Email By Session]=%1, [Wait Session]=%2")
            .arg(mailsParSession)
            .arg(attenteS));
    QVERIFY(LireParametresPosteClient(m_installation->sgbd(), QStringLiteral("PC1"), QStringLiteral("alice"),
                                      m_poste));
}

QString TestEnvoiCampagne::EcrireJournal(const QByteArray& contenu)
{
    const QString chemin = JournalRemises::Chemin(m_installation->sgbd(), 1);
    QDir().mkpath(QFileInfo(chemin).absolutePath());
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::WriteOnly) || fichier.write(contenu) != contenu.size())
        return {};
    return chemin;
}

QStringList TestEnvoiCampagne::AdressesRecues() const
{
    QStringList recus;
    for (const QJsonValue& mail : m_serveur->Mails())
        recus.append(mail.toObject().value(QStringLiteral("to")).toString());
    recus.sort();
    return recus;
}

int TestEnvoiCampagne::Compteur(const QString& colonne, int indiceSuivi)
{
    return m_installation
        ->Lire(QStringLiteral("select [%1] from Ent_Suivis where [Indice Suivi]=%2")
                   .arg(colonne)
                   .arg(indiceSuivi))
        .toInt();
}

// A server that cannot be reached is tried again a few times, waiting longer each time; then the
// campaign pauses with its error code and a log line that says so. Nothing is counted and the
// recipient is sent once the server is back and the campaign resumed.
void TestEnvoiCampagne::panneDuServeurMetEnPause()
{
    const PortFerme ferme;
    Preparer(ferme.port());
    m_installation->AjouterDestinataires(1, false,
                                         {{QStringLiteral("a@exemple.test"), QStringLiteral("A")},
                                          {QStringLiteral("b@exemple.test"), QStringLiteral("B")}});
    m_installation->LancerCampagne(1, 1, 1, 2, QStringLiteral("alice"), Moi);
    {
        HorlogeManuelle horloge;
        horloge.AvancerAChaqueAttente(true);
        const qint64 debut = horloge.MaintenantMs();
        QCOMPARE(Envoyer(1), EnvoiCampagne::Fin::EnPause);
        // Five tries: waits of 0.5, 1, 2 and 4 s between them.
        QCOMPARE(horloge.MaintenantMs() - debut, 7500);
    }
    QCOMPARE(m_journal.filter(QStringLiteral("Trying again in")).size(), 4);
    QVERIFY2(!m_journal.filter(QStringLiteral("Trying again in 4.0 s.")).isEmpty(),
             qPrintable(m_journal.join(QLatin1Char('\n'))));
    QCOMPARE(Compteur(QStringLiteral("Status")), static_cast<int>(StatutCampagneEnPause));
    QCOMPARE(Compteur(QStringLiteral("Code Erreur")), -1);
    QCOMPARE(Compteur(QStringLiteral("Nb Sent")) + Compteur(QStringLiteral("Nb Err")), 0);
    QCOMPARE(m_installation->Lire(QStringLiteral("select count(*) from DetStat1")).toInt(), 0);
    QVERIFY2(
        !m_journal.filter(QStringLiteral("Campaign 1 paused: the SMTP server 127.0.0.1 failed")).isEmpty(),
        qPrintable(m_journal.join(QLatin1Char('\n'))));
    QVERIFY2(
        !m_journal.filter(QStringLiteral("It stayed unreachable after 5 attempts over 7.5 s.")).isEmpty(),
        qPrintable(m_journal.join(QLatin1Char('\n'))));

    m_installation->Executer(QStringLiteral("update Parametres set PortSmtp=%1").arg(m_serveur->Port()));
    QVERIFY(LireParametresPosteClient(m_installation->sgbd(), QStringLiteral("PC1"), QStringLiteral("alice"),
                                      m_poste));
    QVERIFY(AppliquerCommandeCampagne(m_installation->sgbd(), Moi, 1, CommandeReprendre));
    QCOMPARE(Envoyer(1), EnvoiCampagne::Fin::Terminee);
    QCOMPARE(m_serveur->NombreMails(), 2);
    QCOMPARE(Compteur(QStringLiteral("Nb Sent")), 2);
}

void TestEnvoiCampagne::serveurQuiFermeApresQuelquesMails_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("attenteSession"); // 0: four connections; else one
    const QStringList facons = {QStringLiteral("421"), QStringLiteral("reset"), QStringLiteral("after-data")};
    for (const QString& facon : facons) {
        for (const bool pipeline : {false, true}) {
            QStringList options{QStringLiteral("--close-after"), QStringLiteral("3"),
                                QStringLiteral("--close-how"), facon};
            if (pipeline)
                options << QStringLiteral("--pipelining");
            const QString nom =
                QStringLiteral("%1%2").arg(facon, pipeline ? QStringLiteral(", pipelined") : QString());
            QTest::newRow(qPrintable(nom + QStringLiteral(", 4 connections"))) << options << 0;
            QTest::newRow(qPrintable(nom + QStringLiteral(", 1 connection"))) << options << 1;
        }
    }
    // One connection of four closes after four of its eight mails: its other four go first in the
    // next round, one at the head of each connection, before the next round's mails the others
    // had opened.
    for (const bool pipeline : {false, true}) {
        QStringList options{QStringLiteral("--close-after"),         QStringLiteral("4"),
                            QStringLiteral("--close-how"),           QStringLiteral("421"),
                            QStringLiteral("--closing-connections"), QStringLiteral("1")};
        if (pipeline)
            options << QStringLiteral("--pipelining");
        QTest::newRow(pipeline ? "one connection of 4 closes, pipelined" : "one connection of 4 closes")
            << options << 0;
    }
}

// A server that closes every connection after three mails (with a 421 at the next MAIL, without a
// word there, or right after the third reply), or only one of four connections: the mails it did
// not take go again on new connections, without a pause or a wait; every address gets one mail and
// the campaign ends.
void TestEnvoiCampagne::serveurQuiFermeApresQuelquesMails()
{
    QFETCH(QStringList, options);
    QFETCH(int, attenteSession);
    RedemarrerServeur(options);
    Preparer(m_serveur->Port());
    DefinirSessions(0, attenteSession);
    constexpr int Nombre = 40;
    LancerCampagneReservee(Nombre);
    HorlogeManuelle horloge;
    horloge.AvancerAChaqueAttente(true);
    QVERIFY2(Envoyer(1) == EnvoiCampagne::Fin::Terminee, qPrintable(m_journal.join(QLatin1Char('\n'))));
    // Every wait before a try is logged: none came.
    QVERIFY2(m_journal.filter(QStringLiteral("Trying again")).isEmpty(),
             qPrintable(m_journal.join(QLatin1Char('\n'))));
    QVERIFY2(m_journal.filter(QStringLiteral("paused")).isEmpty(),
             qPrintable(m_journal.join(QLatin1Char('\n'))));
    QCOMPARE(m_serveur->NombreMails(), Nombre);
    QSet<QString> recus;
    for (const QJsonValue& mail : m_serveur->Mails())
        recus.insert(mail.toObject().value(QStringLiteral("to")).toString());
    QCOMPARE(recus.size(), Nombre);
    QCOMPARE(Compteur(QStringLiteral("Nb Sent")), Nombre);
    QCOMPARE(Compteur(QStringLiteral("Nb Err")), 0);
    QCOMPARE(Compteur(QStringLiteral("Indice Email Envoye")), Nombre);
    QCOMPARE(m_installation->Lire(QStringLiteral("select count(*) from DetStat1 where Status=0")).toInt(),
             Nombre);
}

void TestEnvoiCampagne::adressesHorsAsciiAvecSmtpUtf8_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("offert");
    QTest::newRow("SMTPUTF8") << QStringList{QStringLiteral("--smtputf8")} << true;
    QTest::newRow("SMTPUTF8, pipelined")
        << QStringList{QStringLiteral("--smtputf8"), QStringLiteral("--pipelining")} << true;
    QTest::newRow("no SMTPUTF8") << QStringList{} << false;
    QTest::newRow("no SMTPUTF8, pipelined") << QStringList{QStringLiteral("--pipelining")} << false;
}

// Addresses with letters outside ASCII before the "@" go with SMTPUTF8 where the server offers it;
// elsewhere each fails on its own with the reason, and the others go.
void TestEnvoiCampagne::adressesHorsAsciiAvecSmtpUtf8()
{
    QFETCH(QStringList, options);
    QFETCH(bool, offert);
    RedemarrerServeur(options);
    Preparer(m_serveur->Port());
    const QString jose = QStringLiteral("josé@exemple.test");
    const QString chen = QStringLiteral("陈@例子.test");
    m_installation->AjouterDestinataires(1, false,
                                         {{QStringLiteral("a@exemple.test"), QStringLiteral("A")},
                                          {jose, QStringLiteral("José")},
                                          {chen, QStringLiteral("Chen")},
                                          {QStringLiteral("b@exemple.test"), QStringLiteral("B")}});
    m_installation->LancerCampagne(1, 1, 1, 4, QStringLiteral("alice"), Moi);
    QCOMPARE(Envoyer(1), EnvoiCampagne::Fin::Terminee);
    QCOMPARE(Compteur(QStringLiteral("Nb Sent")), offert ? 4 : 2);
    QCOMPARE(Compteur(QStringLiteral("Nb Err")), offert ? 0 : 2);
    QSet<QString> recus;
    for (const QJsonValue& valeur : m_serveur->Mails()) {
        const QJsonObject mail = valeur.toObject();
        const QString a = mail.value(QStringLiteral("to")).toString();
        recus.insert(a);
        const bool horsAscii = a == jose || a.startsWith(QStringLiteral("陈@"));
        QCOMPARE(mail.value(QStringLiteral("smtputf8")).toString(), horsAscii ? u"yes"_qs : u"no"_qs);
        if (a == jose)
            QVERIFY2(mail.value(QStringLiteral("toHeader")).toString().contains(jose),
                     qPrintable(mail.value(QStringLiteral("toHeader")).toString()));
    }
    QSet<QString> attendus{QStringLiteral("a@exemple.test"), QStringLiteral("b@exemple.test")};
    if (offert)
        attendus << jose << QStringLiteral("陈@xn--fsqu00a.test");
    QCOMPARE(recus, attendus);
    if (!offert) {
        QCOMPARE(m_journal.filter(QStringLiteral("does not offer SMTPUTF8")).size(), 2);
        QCOMPARE(
            m_installation->Lire(QStringLiteral("select count(*) from DetStat1 where Status<>0")).toInt(), 2);
    }
}

// A detail row left in the hand-over state by a crash is reported and counted, never sent again.
void TestEnvoiCampagne::remiseInterrompueNonRenvoyee()
{
    Preparer(m_serveur->Port());
    m_installation->AjouterDestinataires(1, false,
                                         {{QStringLiteral("a@exemple.test"), QStringLiteral("A")},
                                          {QStringLiteral("b@exemple.test"), QStringLiteral("B")},
                                          {QStringLiteral("c@exemple.test"), QStringLiteral("C")}});
    m_installation->LancerCampagne(1, 1, 1, 3, QStringLiteral("alice"), Moi);
    CompteursIdentifiants compteurs(m_installation->sgbd());
    ReserverCampagnes(m_installation->sgbd(), Moi);
    PreparerCampagnes(m_installation->sgbd(), compteurs, Moi);
    // The state a kill leaves after recipient 1 was done and recipient 2 handed over.
    m_installation->Executer(QStringLiteral("insert into DetStat1 (Email,[Indice Email],Status) values "
                                            "('a@exemple.test',1,0),('b@exemple.test',2,%1)")
                                 .arg(EnvoiCampagne::StatutDetailRemise));
    m_installation->Executer(
        QStringLiteral("update Ent_Suivis set Status=1, [Nb Sent]=1, [Indice Email Envoye]=1"));

    QCOMPARE(Envoyer(1), EnvoiCampagne::Fin::Terminee);
    const QJsonArray mails = m_serveur->Mails();
    QCOMPARE(mails.size(), 1);
    QCOMPARE(mails.at(0).toObject().value(QStringLiteral("to")).toString(), QStringLiteral("c@exemple.test"));
    QCOMPARE(
        m_installation->Lire(QStringLiteral("select Status from DetStat1 where [Indice Email]=2")).toInt(),
        static_cast<int>(StatutDetailErreur));
    QCOMPARE(Compteur(QStringLiteral("Nb Sent")), 2);
    QCOMPARE(Compteur(QStringLiteral("Nb Err")), 1);
    QCOMPARE(m_journal.filter(QStringLiteral("b@exemple.test was being handed over")).size(), 1);
}

void TestEnvoiCampagne::repriseSelonLeJournal_data()
{
    QTest::addColumn<bool>("avecJournal");
    QTest::addColumn<QByteArray>("journal");
    QTest::addColumn<QStringList>("renvoyes");
    QTest::addColumn<QList<int>>("statuts"); // rows 2 to 5 afterwards
    QTest::addColumn<int>("envoyes");
    QTest::addColumn<int>("erreurs");
    QTest::addColumn<int>("signales");
    QTest::addColumn<QList<int>>("absents"); // rows among 2 to 5 an earlier recovery already removed
    QTest::addColumn<int>("repriseAvant");   // Indice Email Envoye at the kill
    const int ok = StatutDetailOk;
    const int erreur = StatutDetailErreur;
    QTest::newRow("no journal") << false << QByteArray() << QStringList{QStringLiteral("d6@exemple.test")}
                                << QList<int>{erreur, erreur, erreur, erreur} << 2 << 4 << 4 << QList<int>{}
                                << 1;
    // 2 never left (its mark is removed although 3, after it, is reported), 3 left unanswered, 4
    // and 5 were answered.
    QTest::newRow("each state") << true << QByteArray("M 2 3 4 5\nD 3\nD 4\nO 4 0\nD 5\nO 5 3\n")
                                << QStringList{QStringLiteral("d2@exemple.test"),
                                               QStringLiteral("d6@exemple.test")}
                                << QList<int>{ok, erreur, ok, int(StatutDetailEmailInconnu)} << 4 << 2 << 1
                                << QList<int>{} << 1;
    // The same kill, then a recovery killed right after it removed 2's mark: 2 is still sent.
    QTest::newRow("recovery stopped after the removal")
        << true << QByteArray("M 2 3 4 5\nD 3\nD 4\nO 4 0\nD 5\nO 5 3\n")
        << QStringList{QStringLiteral("d2@exemple.test"), QStringLiteral("d6@exemple.test")}
        << QList<int>{ok, erreur, ok, int(StatutDetailEmailInconnu)} << 4 << 2 << 1 << QList<int>{2} << 1;
    // Whatever moved the resume point past a mark whose mail never left, that recipient is sent;
    // those after it with a row are not sent again.
    QTest::newRow("resume point past a removed mark")
        << true << QByteArray("M 2 3 4 5\nD 3\nD 4\nO 4 0\nD 5\nO 5 3\n")
        << QStringList{QStringLiteral("d2@exemple.test"), QStringLiteral("d6@exemple.test")}
        << QList<int>{ok, erreur, ok, int(StatutDetailEmailInconnu)} << 4 << 2 << 1 << QList<int>{} << 5;
    // The server failed before 2's content; the line for 4 was cut short by the kill, so its content
    // never left.
    QTest::newRow("server failure and a cut line")
        << true << QByteArray("M 2 3 4 5\nD 2\nN 2\nD 3\nO 3 0\nD 4")
        << QStringList{QStringLiteral("d2@exemple.test"), QStringLiteral("d4@exemple.test"),
                       QStringLiteral("d5@exemple.test"), QStringLiteral("d6@exemple.test")}
        << QList<int>{ok, ok, ok, ok} << 6 << 0 << 0 << QList<int>{} << 1;
}

// Rows a kill left in hand-over while the next round was already marked: the journal tells which
// mails never left (sent now), which were answered (their outcome is written) and which may have
// left (reported); without it every such row is reported.
void TestEnvoiCampagne::repriseSelonLeJournal()
{
    QFETCH(bool, avecJournal);
    QFETCH(QByteArray, journal);
    QFETCH(QStringList, renvoyes);
    QFETCH(QList<int>, statuts);
    QFETCH(int, envoyes);
    QFETCH(int, erreurs);
    QFETCH(int, signales);
    QFETCH(QList<int>, absents);
    QFETCH(int, repriseAvant);
    Preparer(m_serveur->Port());
    LancerCampagneReservee(6);
    m_installation->Executer(QStringLiteral("insert into DetStat1 (Email,[Indice Email],Status) values "
                                            "('d1@exemple.test',1,0)"));
    for (int i = 2; i <= 5; ++i)
        if (!absents.contains(i))
            m_installation->Executer(
                QStringLiteral("insert into DetStat1 (Email,[Indice Email],Status) values "
                               "('d%1@exemple.test',%1,%2)")
                    .arg(i)
                    .arg(EnvoiCampagne::StatutDetailRemise));
    m_installation->Executer(
        QStringLiteral("update Ent_Suivis set Status=1, [Nb Sent]=1, [Indice Email Envoye]=%1")
            .arg(repriseAvant));
    const QString chemin = JournalRemises::Chemin(m_installation->sgbd(), 1);
    QVERIFY(!chemin.isEmpty());
    QFile::remove(chemin);
    if (avecJournal)
        QCOMPARE(EcrireJournal(journal), chemin);

    QCOMPARE(Envoyer(1), EnvoiCampagne::Fin::Terminee);
    QCOMPARE(AdressesRecues(), renvoyes);
    for (int i = 2; i <= 5; ++i)
        QCOMPARE(
            m_installation->Lire(QStringLiteral("select Status from DetStat1 where [Indice Email]=%1").arg(i))
                .toInt(),
            statuts.at(i - 2));
    QCOMPARE(Compteur(QStringLiteral("Nb Sent")), envoyes);
    QCOMPARE(Compteur(QStringLiteral("Nb Err")), erreurs);
    QCOMPARE(m_journal.filter(QStringLiteral("was being handed over")).size(), signales);
    QCOMPARE(Compteur(QStringLiteral("Indice Email Envoye")), 6);
    // A finished campaign leaves no journal behind.
    QVERIFY(!QFile::exists(chemin));
}

void TestEnvoiCampagne::campagneDeTestVersLaTableDeTest()
{
    Preparer(m_serveur->Port());
    m_installation->AjouterDestinataires(1, false,
                                         {{QStringLiteral("reel@exemple.test"), QStringLiteral("R")}});
    m_installation->AjouterDestinataires(1, true,
                                         {{QStringLiteral("essai1@exemple.test"), QStringLiteral("E1")},
                                          {QStringLiteral("essai2@exemple.test"), QStringLiteral("E2")}},
                                         50);
    m_installation->LancerCampagne(1, 1, 1, 2, QStringLiteral("alice"), Moi, true);
    QCOMPARE(Envoyer(1), EnvoiCampagne::Fin::Terminee);
    QSet<QString> destinataires;
    for (const QJsonValue& mail : m_serveur->Mails())
        destinataires.insert(mail.toObject().value(QStringLiteral("subject")).toString());
    QCOMPARE(destinataires, (QSet<QString>{QStringLiteral("News for E1"), QStringLiteral("News for E2")}));
    QCOMPARE(m_installation->Lire(QStringLiteral("select count(*) from DetStat1")).toInt(), 2);
}

void TestEnvoiCampagne::liensDesabonnement_data()
{
    QTest::addColumn<QString>("serveurSuivi"); // empty: the default one the schema wrote
    QTest::addColumn<QString>("global");
    QTest::addColumn<QString>("dossier");
    QTest::newRow("default tracking server: straight to the page")
        << QString() << "https://unsub.example.com/u?suivi=1&idMail=1&id=7&cmd=1"
        << "https://unsub.example.com/u?suivi=1&idMail=1&id=7&cmd=2";
    QTest::newRow("tracking server set")
        << "https://track.example.org"
        << "https://track.example.org/"
           "ret2.php?link=https%3A%2F%2Funsub.example.com%2Fu&suivi=1&idMail=1&id=7&cmd=1"
        << "https://track.example.org/"
           "ret2.php?link=https%3A%2F%2Funsub.example.com%2Fu&suivi=1&idMail=1&id=7&cmd=2";
}

// The mails as the SMTP server took them: each unsubscribe link's address, through the tracking
// server only when the user set one; the text body carries the opt-out sentence.
void TestEnvoiCampagne::liensDesabonnement()
{
    QFETCH(QString, serveurSuivi);
    QFETCH(QString, global);
    QFETCH(QString, dossier);
    InstallationClient::MessageTest message = messageSimple();
    message.html = QStringLiteral("<html><body><p>Dear [Prenom]</p><p>[Remove_Tag]</p>"
                                  "<p>[Remove_Folder_Tag]</p></body></html>");
    message.texte = QStringLiteral("Dear [Prenom]\r\n[Remove_Tag]\r\n");
    Preparer(m_serveur->Port(), message);
    m_installation->Executer(
        QStringLiteral("update Messages set URLWebRemove='https://unsub.example.com/u'"));
    QCOMPARE(
        m_installation->Lire(QStringLiteral("select URLTrackingServer from ParamsGenerauxAppli")).toString(),
        QStringLiteral("https://tracking.corvanel.example"));
    if (!serveurSuivi.isEmpty())
        m_installation->Executer(QStringLiteral("update ParamsGenerauxAppli set URLTrackingServer='%1', "
                                                "DefaultURLTrackingServer=0")
                                     .arg(serveurSuivi));
    m_installation->AjouterDestinataires(1, false, {{QStringLiteral("a@exemple.test"), QStringLiteral("A")}});
    m_installation->LancerCampagne(1, 1, 1, 1, QStringLiteral("alice"), Moi);
    QCOMPARE(Envoyer(1), EnvoiCampagne::Fin::Terminee);
    const QJsonArray mails = m_serveur->Mails();
    QCOMPARE(mails.size(), 1);
    QStringList liens;
    QString texte;
    static const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
    for (const QJsonValue& p : mails.first().toObject().value(QStringLiteral("parts")).toArray()) {
        const QJsonObject partie = p.toObject();
        const QString contenu = partie.value(QStringLiteral("text")).toString();
        if (partie.value(QStringLiteral("type")).toString() == QLatin1String("text/plain"))
            texte = contenu;
        for (auto m = href.globalMatch(contenu); m.hasNext();)
            liens << m.next().captured(1);
    }
    QCOMPARE(liens, (QStringList{global, dossier}));
    QVERIFY2(texte.contains(QStringLiteral("To stop receiving our mails, reply STOP.")), qPrintable(texte));
    QVERIFY(!texte.contains(QStringLiteral("[Remove_Tag]")));
    QVERIFY(!texte.contains(QStringLiteral("tracking.corvanel.example")));
}

void TestEnvoiCampagne::serviceHebergeEnvoyeParSmtp()
{
    Preparer(m_serveur->Port());
    m_installation->AjouterDestinataires(1, false, {{QStringLiteral("a@exemple.test"), QStringLiteral("A")}});
    m_installation->LancerCampagne(1, 1, 1, 1, QStringLiteral("alice"), Moi, false, true);
    QCOMPARE(Envoyer(1), EnvoiCampagne::Fin::Terminee);
    QCOMPARE(m_serveur->NombreMails(), 1);
    QCOMPARE(m_journal.filter(QStringLiteral("marked for the hosted sending service")).size(), 1);
}

void TestEnvoiCampagne::pieceJointeDontLeCheminViendraitDuDestinataire_data()
{
    // The attachment path under the folder "pieces", then the values of the two recipients: the
    // first one's file is "pieces/A.txt", the second's would leave the folder.
    QTest::addColumn<QString>("modele");
    QTest::addColumn<QString>("valeurA");
    QTest::addColumn<QString>("valeurB");
    QTest::newRow("value holding a path") << "/[Prenom].txt"
                                          << "A"
                                          << "../../etc/passwd";
    QTest::newRow("adjacent tags make ..") << "/[Prenom][Prenom]/A.txt"
                                           << ""
                                           << ".";
}

// A recipient's values cannot choose which local file a recipient receives, alone or combined.
void TestEnvoiCampagne::pieceJointeDontLeCheminViendraitDuDestinataire()
{
    QFETCH(QString, modele);
    QFETCH(QString, valeurA);
    QFETCH(QString, valeurB);
    const QString dossier = m_installation->Dossier() + QStringLiteral("/pieces");
    QDir().mkpath(dossier);
    for (const QString& chemin :
         {dossier + QStringLiteral("/A.txt"), m_installation->Dossier() + QStringLiteral("/A.txt")}) {
        QFile fichier(chemin);
        QVERIFY(fichier.open(QIODevice::WriteOnly));
        fichier.write(chemin.contains(QLatin1String("/pieces/")) ? "facture A\n" : "secret\n");
    }
    InstallationClient::MessageTest message = messageSimple();
    message.piecesJointes = {dossier + modele};
    Preparer(m_serveur->Port(), message);
    m_installation->AjouterDestinataires(
        1, false, {{QStringLiteral("a@exemple.test"), valeurA}, {QStringLiteral("b@exemple.test"), valeurB}});
    m_installation->LancerCampagne(1, 1, 1, 2, QStringLiteral("alice"), Moi);
    QCOMPARE(Envoyer(1), EnvoiCampagne::Fin::Terminee);
    const QJsonArray mails = m_serveur->Mails();
    QCOMPARE(mails.size(), 1);
    bool pieceVue = false;
    for (const QJsonValue& partie : mails.at(0).toObject().value(QStringLiteral("parts")).toArray())
        pieceVue |= partie.toObject().value(QStringLiteral("filename")).toString() == QLatin1String("A.txt");
    QVERIFY(pieceVue);
    QCOMPARE(
        m_installation->Lire(QStringLiteral("select Status from DetStat1 where [Indice Email]=2")).toInt(),
        static_cast<int>(StatutDetailErreur));
    QCOMPARE(Compteur(QStringLiteral("Nb Err")), 1);
    QCOMPARE(m_journal.filter(QStringLiteral("would take a path from the recipient's values")).size(), 1);
}

void TestEnvoiCampagne::arretAvantLeDestinataireSuivant()
{
    Preparer(m_serveur->Port());
    m_installation->AjouterDestinataires(1, false, {{QStringLiteral("a@exemple.test"), QStringLiteral("A")}});
    m_installation->LancerCampagne(1, 1, 1, 1, QStringLiteral("alice"), Moi);
    m_arret = true;
    QCOMPARE(Envoyer(1), EnvoiCampagne::Fin::Arret);
    QCOMPARE(m_serveur->NombreMails(), 0);
    QCOMPARE(Compteur(QStringLiteral("Status")), static_cast<int>(StatutCampagneEnCours));
}

// Nb Email By Session mails per connection, Wait Session seconds between connections.
void TestEnvoiCampagne::sessionsEtAttente()
{
    Preparer(m_serveur->Port());
    DefinirSessions(2, 1);
    QList<QStringList> lignes;
    for (int i = 1; i <= 5; ++i)
        lignes.append({QStringLiteral("d%1@exemple.test").arg(i), QStringLiteral("P%1").arg(i)});
    m_installation->AjouterDestinataires(1, false, lignes);
    m_installation->LancerCampagne(1, 1, 1, 5, QStringLiteral("alice"), Moi);
    QElapsedTimer chrono;
    chrono.start();
    QCOMPARE(Envoyer(1), EnvoiCampagne::Fin::Terminee);
    // Three sessions: two waits of a second.
    QVERIFY2(chrono.elapsed() >= 2000, qPrintable(QString::number(chrono.elapsed())));
    QCOMPARE(m_serveur->NombreMails(), 5);
}

void TestEnvoiCampagne::plusieursConnexionsSansAttente_data()
{
    QTest::addColumn<int>("mailsParSession");
    QTest::addColumn<int>("connexionsAttendues");
    // 14 mails in rounds of four over 4 connections; with sessions of 2 mails each connection opens
    // again after its second mail.
    QTest::newRow("one session each") << 0 << 4;
    QTest::newRow("sessions of 2 mails") << 2 << 8;
}

// Without a wait between sessions the mails go over four connections at once; left-out and refused
// recipients among them are counted once, and every other address receives one mail.
void TestEnvoiCampagne::plusieursConnexionsSansAttente()
{
    QFETCH(int, mailsParSession);
    QFETCH(int, connexionsAttendues);
    Preparer(m_serveur->Port());
    DefinirSessions(mailsParSession, 0);
    QCOMPARE(EnvoiCampagne::NombreConnexions(m_poste), 4);
    QList<QStringList> lignes;
    QSet<QString> attendus;
    for (int i = 1; i <= 18; ++i) {
        // Every fifth address is invalid (left out); the last, on the third connection, is refused.
        const QString adresse = i % 5 == 0 ? QStringLiteral("invalide%1.exemple.test").arg(i)
                                : i == 18  ? QStringLiteral("inconnu%1@exemple.test").arg(i)
                                           : QStringLiteral("d%1@exemple.test").arg(i);
        lignes.append({adresse, QStringLiteral("P%1").arg(i)});
        if (i % 5 != 0 && i != 18)
            attendus.insert(adresse);
    }
    m_installation->AjouterDestinataires(1, false, lignes);
    m_installation->LancerCampagne(1, 1, 1, 18, QStringLiteral("alice"), Moi);
    QCOMPARE(Envoyer(1), EnvoiCampagne::Fin::Terminee);

    QHash<QString, int> recus;
    QSet<QString> connexions;
    for (const QJsonValue& mail : m_serveur->Mails()) {
        ++recus[mail.toObject().value(QStringLiteral("to")).toString()];
        connexions.insert(mail.toObject().value(QStringLiteral("peer")).toString());
    }
    QCOMPARE(QSet<QString>(recus.keyBegin(), recus.keyEnd()), attendus);
    for (const int fois : std::as_const(recus))
        QCOMPARE(fois, 1);
    QCOMPARE(connexions.size(), connexionsAttendues);
    QCOMPARE(Compteur(QStringLiteral("Nb Sent")), 14);
    QCOMPARE(Compteur(QStringLiteral("Nb Err")), 1);
    QCOMPARE(Compteur(QStringLiteral("Nb Email Invalid")), 3);
    QCOMPARE(Compteur(QStringLiteral("ExcludedEmails")), 3);
    QCOMPARE(Compteur(QStringLiteral("Indice Email Envoye")), 18);
    QCOMPARE(m_installation
                 ->Lire(QStringLiteral("select count(*) from DetStat1 where Status=%1")
                            .arg(EnvoiCampagne::StatutDetailRemise))
                 .toInt(),
             0);
    QCOMPARE(m_installation->Lire(QStringLiteral("select count(*) from DetStat1")).toInt(), 15);
}

// After a round in which a server failure removed the mark of one recipient, the resume point stays
// before it while later recipients of the round already have their rows: the resumed campaign sends
// the first and never the others again.
void TestEnvoiCampagne::repriseApresDesDestinatairesDejaAtteints()
{
    Preparer(m_serveur->Port());
    LancerCampagneReservee(5);
    m_installation->Executer(QStringLiteral("insert into DetStat1 (Email,[Indice Email],Status) values "
                                            "('d1@exemple.test',1,0),('d3@exemple.test',3,0),"
                                            "('d4@exemple.test',4,0)"));
    m_installation->Executer(
        QStringLiteral("update Ent_Suivis set Status=1, [Nb Sent]=3, [Indice Email Envoye]=1"));

    QCOMPARE(Envoyer(1), EnvoiCampagne::Fin::Terminee);
    QSet<QString> recus;
    for (const QJsonValue& mail : m_serveur->Mails())
        recus.insert(mail.toObject().value(QStringLiteral("to")).toString());
    QCOMPARE(recus, (QSet<QString>{QStringLiteral("d2@exemple.test"), QStringLiteral("d5@exemple.test")}));
    QCOMPARE(m_serveur->NombreMails(), 2);
    QCOMPARE(Compteur(QStringLiteral("Nb Sent")), 5);
    QCOMPARE(Compteur(QStringLiteral("Indice Email Envoye")), 5);
}

void TestEnvoiCampagne::journalPerimeNeRamenePasEnArriere_data()
{
    QTest::addColumn<QList<int>>("absents"); // among 1 to 6, with no row
    QTest::addColumn<QStringList>("renvoyes");
    QTest::newRow("every one it names has an outcome")
        << QList<int>{} << QStringList{QStringLiteral("d7@exemple.test"), QStringLiteral("d8@exemple.test")};
    QTest::newRow("one of them has none")
        << QList<int>{3}
        << QStringList{QStringLiteral("d3@exemple.test"), QStringLiteral("d7@exemple.test"),
                       QStringLiteral("d8@exemple.test")};
}

// A hand-over journal that says recipients 2 to 5 never left, while they have an outcome since (the
// file of a client that was displaced, read back): the resume point goes back only before one
// without an outcome, the others are not sent again, and no SMTP session is opened for them.
void TestEnvoiCampagne::journalPerimeNeRamenePasEnArriere()
{
    QFETCH(QList<int>, absents);
    QFETCH(QStringList, renvoyes);
    // Each connection is opened for a mail: none only asks what the server offers.
    RedemarrerServeur({QStringLiteral("--pipelining")});
    Preparer(m_serveur->Port());
    LancerCampagneReservee(8);
    for (int i = 1; i <= 6; ++i)
        if (!absents.contains(i))
            m_installation->Executer(
                QStringLiteral("insert into DetStat1 (Email,[Indice Email],Status) values "
                               "('d%1@exemple.test',%1,0)")
                    .arg(i));
    const int atteints = 6 - static_cast<int>(absents.size());
    m_installation->Executer(
        QStringLiteral("update Ent_Suivis set Status=1, [Nb Sent]=%1, [Indice Email Envoye]=6")
            .arg(atteints));
    QVERIFY(!EcrireJournal("M 2 3 4 5\n").isEmpty());

    QCOMPARE(Envoyer(1), EnvoiCampagne::Fin::Terminee);
    QCOMPARE(AdressesRecues(), renvoyes);
    QCOMPARE(m_installation->Lire(QStringLiteral("select count(*) from DetStat1 where Status=0")).toInt(), 8);
    QCOMPARE(Compteur(QStringLiteral("Nb Sent")), 8);
    QCOMPARE(Compteur(QStringLiteral("Indice Email Envoye")), 8);
    QTRY_VERIFY_WITH_TIMEOUT(m_serveur->LireSessions().fermees == m_serveur->LireSessions().ouvertes, 10000);
    QVERIFY(m_serveur->LireSessions().ouvertes > 0);
    QCOMPARE(m_serveur->LireSessions().sansMail, 0);
}

// Rounds run on across the pages of recipients, read ahead while a round goes out: every address
// once, those left out counted once, the resume point at the last.
void TestEnvoiCampagne::toursSurPlusieursPages()
{
    Preparer(m_serveur->Port());
    DefinirSessions(0, 0);
    constexpr int nombre = 650;
    QList<QStringList> lignes;
    QSet<QString> attendus;
    for (int i = 1; i <= nombre; ++i) {
        // Runs of invalid addresses, one of them across the end of the first page (200).
        const bool invalide = i % 9 == 0 || (i >= 195 && i <= 205);
        const QString adresse = invalide ? QStringLiteral("invalide%1.exemple.test").arg(i)
                                         : QStringLiteral("d%1@exemple.test").arg(i);
        lignes.append({adresse, QStringLiteral("P%1").arg(i)});
        if (!invalide)
            attendus.insert(adresse);
    }
    m_installation->AjouterDestinataires(1, false, lignes);
    m_installation->LancerCampagne(1, 1, 1, nombre, QStringLiteral("alice"), Moi);
    QCOMPARE(Envoyer(1), EnvoiCampagne::Fin::Terminee);

    QHash<QString, int> recus;
    for (const QJsonValue& mail : m_serveur->Mails())
        ++recus[mail.toObject().value(QStringLiteral("to")).toString()];
    QCOMPARE(QSet<QString>(recus.keyBegin(), recus.keyEnd()), attendus);
    for (const int fois : std::as_const(recus))
        QCOMPARE(fois, 1);
    const int invalides = nombre - static_cast<int>(attendus.size());
    QCOMPARE(Compteur(QStringLiteral("Nb Sent")), static_cast<int>(attendus.size()));
    QCOMPARE(Compteur(QStringLiteral("Nb Email Invalid")), invalides);
    QCOMPARE(Compteur(QStringLiteral("ExcludedEmails")), invalides);
    QCOMPARE(m_installation->Lire(QStringLiteral("select count(*) from DetStat1")).toInt(),
             static_cast<int>(attendus.size()));
    QCOMPARE(Compteur(QStringLiteral("Indice Email Envoye")), nombre);
}

QTEST_GUILESS_MAIN(TestEnvoiCampagne)
#include "tst_EnvoiCampagne.moc"
