#include "support/ScenariosClient.h"

#include "campaigns/DemandesClient.h"
#include "campaigns/JournalSuivi.h"
#include "campaigns/TacheDmdInterProcess.h"
#include "client/ClientEnvoi.h"
#include "client/GroupeConnexionsSmtp.h"
#include "client/ReservationPoste.h"
#include "database/ContratClientEnvoi.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/Requete.h"
#include "database/SGBD.h"
#include "support/DureeHorsFileAttente.h"
#include "support/FileAttenteProcessus.h"
#include "support/ServeurMariaDBPrive.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include <signal.h>

namespace {

constexpr int IdNumberTest = 7;
const QString Ordinateur = QStringLiteral("PC1");
const QString Utilisateur = QStringLiteral("alice");

bool attendre(const std::function<bool()>& condition, int delaiMs)
{
    // Serves the demand listener's calls to this thread meanwhile.
    return QTest::qWaitFor(condition, delaiMs);
}

// The client's error output as it comes, passed on to the test's own.
class SortieClient
{
public:
    explicit SortieClient(QProcess& client)
    {
        QObject::connect(&client, &QProcess::readyReadStandardError, &client, [this, &client] {
            const QByteArray morceau = client.readAllStandardError();
            std::fwrite(morceau.constData(), 1, static_cast<size_t>(morceau.size()), stderr);
            m_texte += QString::fromUtf8(morceau);
        });
    }
    bool Contient(const QString& texte) const { return m_texte.contains(texte); }

private:
    QString m_texte;
};

// Whether the loopback TCP socket whose local port is `portLocal` and whose peer is `portDistant`
// belongs to the process `pid` (one of its open files).
bool SocketDuProcessus(qint64 pid, quint16 portLocal, quint16 portDistant)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QString local = QStringLiteral("0100007F:%1").arg(portLocal, 4, 16, QLatin1Char('0')).toUpper();
    const QString distant = QStringLiteral("0100007F:%1").arg(portDistant, 4, 16, QLatin1Char('0')).toUpper();
    // An earlier connection between the same ports may linger, closed, without a file (inode 0).
    std::set<std::string> cibles;
    for (const QByteArray& ligne : table.readAll().split('\n')) {
        const QStringList champs = QString::fromLatin1(ligne).simplified().split(QLatin1Char(' '));
        if (champs.size() > 9 && champs.at(1) == local && champs.at(2) == distant && champs.at(9) != u"0")
            cibles.insert(QStringLiteral("socket:[%1]").arg(champs.at(9)).toStdString());
    }
    std::error_code erreur;
    for (const auto& fichier :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", erreur))
        if (cibles.contains(std::filesystem::read_symlink(fichier.path(), erreur).string()))
            return true;
    return false;
}

// Stands at the port of a database server that is down and counts the client's attempts to
// reach it: each connection is cut at once, as a server that is going away cuts it.
class TentativesConnexion
{
public:
    TentativesConnexion(quint16 port, qint64 pidClient) : m_port(port), m_pidClient(pidClient)
    {
        QObject::connect(&m_serveur, &QTcpServer::newConnection, &m_serveur, [this] {
            while (QTcpSocket* connexion = m_serveur.nextPendingConnection()) {
                // Looked up while the peer still waits for the greeting: its socket is open.
                if (SocketDuProcessus(m_pidClient, connexion->peerPort(), m_port))
                    ++m_client;
                connexion->abort();
                connexion->deleteLater();
            }
        });
    }
    bool Ecouter() { return m_serveur.listen(QHostAddress::LocalHost, m_port); }
    QString Erreur() const { return m_serveur.errorString(); }
    int DuClient() const { return m_client; }
    void Fermer() { m_serveur.close(); }

private:
    QTcpServer m_serveur;
    quint16 m_port;
    qint64 m_pidClient;
    int m_client = 0;
};

// The client went twice round its demand loop since now (each round handles the demands and the
// next recipients), so that what it was to send meanwhile has gone.
bool attendreToursClient(InstallationClient& installation)
{
    const QString restantes =
        QStringLiteral(
            "select count(*) from DmdInterProcess where Destination = %1 and IdNumber = %2 and Dmd = %3")
            .arg(int(DestinationClientEnvoi))
            .arg(IdNumberTest)
            .arg(int(DemandeParametresPosteModifies));
    for (int tour = 0; tour < 2; ++tour) {
        SignalerParametresModifies(installation.sgbd(), IdNumberTest);
        if (!attendre([&] { return installation.Lire(restantes).toInt() == 0; }, 30000))
            return false;
    }
    return true;
}

QByteArray imagePng()
{
    return QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
}

int statut(InstallationClient& installation, int indiceSuivi)
{
    return installation
        .Lire(QStringLiteral("select Status from Ent_Suivis where [Indice Suivi]=%1").arg(indiceSuivi))
        .toInt();
}

int compteur(InstallationClient& installation, int indiceSuivi, const QString& colonne)
{
    return installation
        .Lire(QStringLiteral("select [%1] from Ent_Suivis where [Indice Suivi]=%2")
                  .arg(colonne)
                  .arg(indiceSuivi))
        .toInt();
}

// `dureeMs`: from the demand to the client's end, less the time this thread and the client's
// threads stood ready for a core (other programs' load).
bool arreterClient(InstallationClient& installation, QProcess& client, qint64* dureeMs)
{
    const DureeHorsFileAttente duree;
    const FileAttenteProcessus fileClient(static_cast<pid_t>(client.processId()));
    DemanderArretClient(installation.sgbd(), IdNumberTest);
    const bool fini = client.waitForFinished(10000);
    if (dureeMs)
        *dureeMs = duree.Ms() - fileClient.Ms();
    return fini;
}

// Starts the SMTP server and adds this workstation to the installation (a wait between sessions
// keeps it to one connection). Empty when both are ready.
QString preparerPoste(InstallationClient& installation, ServeurSmtpBoite& serveur,
                      const QStringList& optionsServeur = {}, int attenteSession = 0)
{
    if (!installation.Erreur().isEmpty())
        return installation.Erreur();
    const QString erreur = serveur.Demarrer(optionsServeur);
    if (erreur.isEmpty())
        installation.AjouterPoste(Ordinateur, Utilisateur, IdNumberTest, serveur.Port(), 0, attenteSession);
    return erreur;
}

// A text message "News for [Prenom]" for `nombre` recipients d<i>@exemple.test; returns them.
QSet<QString> preparerCampagne(InstallationClient& installation, int indiceMessage, int nombre,
                               const QString& titre = QStringLiteral("News for [Prenom]"),
                               const QString& texte = QStringLiteral("Dear [Prenom]\r\n"))
{
    InstallationClient::MessageTest message;
    message.indiceMessage = indiceMessage;
    message.indiceDossier = indiceMessage;
    message.titre = titre;
    message.texte = texte;
    installation.AjouterMessage(message);
    QList<QStringList> lignes;
    QSet<QString> tous;
    for (int i = 1; i <= nombre; ++i) {
        lignes.append({QStringLiteral("d%1@exemple.test").arg(i), QStringLiteral("P%1").arg(i)});
        tous.insert(lignes.last().first());
    }
    installation.AjouterDestinataires(indiceMessage, false, lignes);
    return tous;
}

// How many mails each address received.
QHash<QString, int> recusParAdresse(const ServeurSmtpBoite& serveur)
{
    QHash<QString, int> recus;
    for (const QJsonValue& mail : serveur.Mails())
        ++recus[mail.toObject().value(QStringLiteral("to")).toString()];
    return recus;
}

QSet<QString> adressesEnErreur(InstallationClient& installation, int indiceSuivi)
{
    QSet<QString> adresses;
    RequeteLiberee lignes =
        installation.sgbd().OuvrirRequete(QStringLiteral("select Email from DetStat%1 where Status=%2")
                                              .arg(indiceSuivi)
                                              .arg(static_cast<int>(StatutDetailErreur)));
    for (; !lignes->Eof(); lignes->Suivant())
        adresses.insert(lignes->Texte(0));
    return adresses;
}

int lignesJournal(InstallationClient& installation, const QString& motif)
{
    return installation
        .Lire(QStringLiteral("select count(*) from DmdInterProcess where Dmd=6 and Infos like %1")
                  .arg(installation.sgbd().FormaterTexteSQL(motif)))
        .toInt();
}

// Campaign 1 ended with no address reached twice and every one reached or reported: an interrupted
// hand-over (at most `maxInterrompues`) is an error reported in the log (`rapportsLus` of those
// reports were already taken by the program's listener). Its mail may or may not have reached the
// server: a client killed with replies unread has its connection reset, which drops what had not
// left yet, so only that it is never sent again is asserted.
void verifierChaqueAdresseUneFois(InstallationClient& installation, const ServeurSmtpBoite& serveur,
                                  const QSet<QString>& tous, int maxInterrompues, int rapportsLus = 0)
{
    const QHash<QString, int> recus = recusParAdresse(serveur);
    for (auto it = recus.cbegin(); it != recus.cend(); ++it)
        QVERIFY2(it.value() == 1, qPrintable(it.key()));
    const QSet<QString> interrompus = adressesEnErreur(installation, 1);
    QVERIFY(interrompus.size() <= maxInterrompues);
    QCOMPARE(lignesJournal(installation, QStringLiteral("%was being handed over%")) + rapportsLus,
             static_cast<int>(interrompus.size()));
    QSet<QString> atteints(recus.keyBegin(), recus.keyEnd());
    atteints.unite(interrompus);
    QCOMPARE(atteints, tous);
    const int nombre = static_cast<int>(tous.size());
    QCOMPARE(installation.Lire(QStringLiteral("select count(*) from DetStat1")).toInt(), nombre);
    QCOMPARE(compteur(installation, 1, QStringLiteral("Nb Sent")) +
                 compteur(installation, 1, QStringLiteral("Nb Err")),
             nombre);
    QCOMPARE(compteur(installation, 1, QStringLiteral("Nb Err")), static_cast<int>(interrompus.size()));
}

// The command that starts a program in a user and pid namespace of its own, as a container or a
// sandbox starts it; empty when this machine does not allow it.
QStringList enveloppeEspaceDeNoms()
{
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        return {};
    const QStringList enveloppe{unshare,
                                QStringLiteral("--user"),
                                QStringLiteral("--map-root-user"),
                                QStringLiteral("--pid"),
                                QStringLiteral("--fork"),
                                QStringLiteral("--mount-proc")};
    QProcess essai;
    essai.start(unshare, enveloppe.mid(1) + QStringList{QStringLiteral("/bin/true")});
    if (!essai.waitForFinished(10000) || essai.exitStatus() != QProcess::NormalExit || essai.exitCode() != 0)
        return {};
    return enveloppe;
}

bool toutesSessionsFermees(const ServeurSmtpBoite& serveur)
{
    const ServeurSmtpBoite::Sessions sessions = serveur.LireSessions();
    return sessions.ouvertes > 0 && sessions.fermees == sessions.ouvertes;
}

// The client's own process: the child of the command that started it in a namespace of its own
// (which passes no signal on), else the process itself.
pid_t processusClient(const QProcess& processus, bool enveloppe)
{
    const auto pid = static_cast<pid_t>(processus.processId());
    if (!enveloppe)
        return pid;
    QFile enfants(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (!enfants.open(QIODevice::ReadOnly))
        return 0;
    return static_cast<pid_t>(enfants.readAll().trimmed().split(' ').first().toInt());
}

// Campaign 1 after a take-over: no address got two mails; each one without a mail is left out
// (no row, counted in ExcludedEmails) or reported (an error row, with its log line); every row has
// its outcome, and the counters and the closing log line match the rows.
void verifierIssuesApresReprise(InstallationClient& installation, const ServeurSmtpBoite& serveur,
                                const QSet<QString>& tous, const QSet<QString>& exclus)
{
    const QHash<QString, int> recus = recusParAdresse(serveur);
    for (auto it = recus.cbegin(); it != recus.cend(); ++it)
        QVERIFY2(it.value() == 1, qPrintable(it.key()));
    QHash<QString, int> statuts;
    {
        RequeteLiberee lignes =
            installation.sgbd().OuvrirRequete(QStringLiteral("select Email, Status from DetStat1"));
        for (; !lignes->Eof(); lignes->Suivant())
            statuts.insert(lignes->Texte(0), lignes->Valeur(1).toInt());
    }
    int envoyes = 0;
    int erreurs = 0;
    for (auto it = statuts.cbegin(); it != statuts.cend(); ++it) {
        QVERIFY2(!exclus.contains(it.key()), qPrintable(it.key()));
        if (it.value() == StatutDetailOk) {
            ++envoyes;
            QVERIFY2(recus.contains(it.key()), qPrintable(it.key()));
        } else {
            QCOMPARE(it.value(), static_cast<int>(StatutDetailErreur));
            ++erreurs;
        }
    }
    for (const QString& adresse : tous)
        QVERIFY2(statuts.contains(adresse) || exclus.contains(adresse), qPrintable(adresse));
    const int nombre = static_cast<int>(tous.size());
    QCOMPARE(installation.Lire(QStringLiteral("select count(*) from DetStat1")).toInt(),
             nombre - exclus.size());
    QCOMPARE(compteur(installation, 1, QStringLiteral("Nb Sent")), envoyes);
    QCOMPARE(compteur(installation, 1, QStringLiteral("Nb Err")), erreurs);
    QCOMPARE(compteur(installation, 1, QStringLiteral("ExcludedEmails")), static_cast<int>(exclus.size()));
    QCOMPARE(lignesJournal(installation, QStringLiteral("%was being handed over%")), erreurs);
    QCOMPARE(
        lignesJournal(installation, QStringLiteral("Campaign 1 finished: %1 sent, %2 failed, %3 left out.")
                                        .arg(envoyes)
                                        .arg(erreurs)
                                        .arg(exclus.size())),
        1);
}

} // namespace

void ScenarioCampagneComplete(InstallationClient::Genre genre)
{
    InstallationClient installation(genre);
    ServeurSmtpBoite serveur;
    const QString erreurPoste = preparerPoste(installation, serveur);
    if (!erreurPoste.isEmpty())
        QFAIL(qPrintable(erreurPoste));
    const QString piece = installation.Dossier() + QStringLiteral("/tarif.pdf");
    {
        QFile fichier(piece);
        QVERIFY(fichier.open(QIODevice::WriteOnly));
        fichier.write("%PDF-1.4 price list\n");
    }
    InstallationClient::MessageTest message;
    message.titre = QStringLiteral("Hello [Prenom], our news");
    message.html =
        QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body><p>Dear [Prenom],</p>"
                       "<img src=\"logo.png\"><p>[Email_Online_Tag]</p><p>[Remove_Tag]</p></body></html>");
    message.texte = QStringLiteral("Dear [Prenom],\r\nOur news.\r\n[Remove_Tag]\r\n");
    message.objets = {{QStringLiteral("logo.png"), imagePng()}};
    message.piecesJointes = {piece};
    installation.AjouterMessage(message);
    installation.AjouterDestinataires(1, false,
                                      {{QStringLiteral("ana@exemple.test"), QStringLiteral("Ana")},
                                       {QStringLiteral("inconnu@exemple.test"), QStringLiteral("Bob")},
                                       {QStringLiteral("rouge@exemple.test"), QStringLiteral("Rita")},
                                       {QStringLiteral("x@bloque.test"), QStringLiteral("Xavier")},
                                       {QStringLiteral("rebond@exemple.test"), QStringLiteral("Remi")},
                                       {QStringLiteral("pas-une-adresse"), QStringLiteral("Paul")},
                                       {QStringLiteral("zoe@exemple.test"), QStringLiteral("Zoé")}});
    installation.Executer(QStringLiteral("insert into ListeRouge (Indice,Email,IdDossier) values "
                                         "(1,'rouge@exemple.test',0)"));
    installation.Executer(QStringLiteral("insert into ExcludedDomains ([Indice Message],[Domain]) values "
                                         "(1,'bloque.test')"));
    installation.Executer(QStringLiteral("insert into HardBounces (Email) values ('rebond@exemple.test')"));
    installation.LancerCampagne(1, 1, 1, 7, Utilisateur, IdNumberTest);

    // The program's demand listener takes the client's notices as they come.
    JournalSuivi journal;
    int historiques = 0;
    int filesEnvoi = 0;
    RafraichissementsDemandes rafraichissements;
    rafraichissements.historique = [&] { ++historiques; };
    rafraichissements.fileEnvoi = [&] { ++filesEnvoi; };
    rafraichissements.ajouterLigneLog = [&](const QString& infos) { journal.AjouterLigne(infos); };
    TacheDmdInterProcess ecoute(installation.sgbd(), IdNumberTest, rafraichissements);
    ecoute.DefinirIntervalle(200);
    ecoute.Demarrer();

    std::unique_ptr<QProcess> client = installation.DemarrerClient(Ordinateur, Utilisateur);
    QVERIFY(client->state() == QProcess::Running);
    QVERIFY2(attendre([&] { return statut(installation, 1) == StatutCampagneTerminee; }, 60000),
             qPrintable(QStringLiteral("Status %1").arg(statut(installation, 1))));
    QVERIFY(attendre(
        [&] {
            return !journal.Lignes()
                        .filter(QStringLiteral(" - Campaign 1 finished: 2 sent, 1 failed, 4 left out."))
                        .isEmpty();
        },
        10000));
    QVERIFY(attendre([&] { return historiques > 0 && filesEnvoi > 0; }, 10000));
    QCOMPARE(journal.Lignes().filter(QStringLiteral(" - Campaign 1: inconnu@exemple.test refused: ")).size(),
             1);
    QCOMPARE(journal.Lignes().filter(QStringLiteral(" - Sending client started on PC1-alice.")).size(), 1);
    ecoute.ArreterEtAttendre();

    // What the server took.
    const QJsonArray mails = serveur.Mails();
    QCOMPARE(mails.size(), 2);
    QSet<QString> sujets;
    for (const QJsonValue& valeur : mails) {
        const QJsonObject mail = valeur.toObject();
        QVERIFY2(mail.value(QStringLiteral("defects")).toArray().isEmpty(),
                 qPrintable(QJsonDocument(mail).toJson()));
        sujets.insert(mail.value(QStringLiteral("to")).toString() + QLatin1Char('|') +
                      mail.value(QStringLiteral("subject")).toString());
        QCOMPARE(mail.value(QStringLiteral("type")).toString(), QStringLiteral("multipart/mixed"));
        const bool ana = mail.value(QStringLiteral("to")).toString().startsWith(QLatin1String("ana"));
        const QString prenom = ana ? QStringLiteral("Ana") : QStringLiteral("Zoé");
        const int indiceAuto = ana ? 1 : 7;
        QStringList types;
        bool texteVu = false;
        bool htmlVu = false;
        for (const QJsonValue& p : mail.value(QStringLiteral("parts")).toArray()) {
            const QJsonObject partie = p.toObject();
            const QString type = partie.value(QStringLiteral("type")).toString();
            types.append(type);
            const QString texte = partie.value(QStringLiteral("text")).toString();
            if (type == QLatin1String("text/plain")) {
                texteVu = true;
                QVERIFY2(texte.contains(QStringLiteral("Dear ") + prenom), qPrintable(texte));
                QVERIFY(texte.contains(QStringLiteral("To stop receiving our mails, reply STOP.")));
                QVERIFY(!texte.contains(QStringLiteral("[Remove_Tag]")));
            } else if (type == QLatin1String("text/html")) {
                htmlVu = true;
                QVERIFY2(texte.contains(QStringLiteral("Dear ") + prenom), qPrintable(texte));
                QVERIFY(texte.contains(QStringLiteral("src=\"cid:")));
                QVERIFY(texte.contains(QStringLiteral("http://web.exemple.test/en-ligne/1/msg.html")));
                // The view-online link names the recipient and the one field its body uses.
                const QString parametres = QStringLiteral("msg.html?i=%1,1,%2\"")
                                               .arg(QString::number(indiceAuto),
                                                    QString::fromLatin1(QUrl::toPercentEncoding(prenom)));
                QVERIFY2(texte.contains(parametres), qPrintable(texte));
                QVERIFY(!texte.contains(QStringLiteral("[Remove_Tag]")));
                QVERIFY(!texte.contains(QStringLiteral("[Email_Online_Tag]")));
            } else if (type == QLatin1String("image/png")) {
                QVERIFY(!partie.value(QStringLiteral("cid")).toString().isEmpty());
                QCOMPARE(partie.value(QStringLiteral("size")).toInt(), imagePng().size());
            } else if (type == QLatin1String("application/pdf")) {
                QCOMPARE(partie.value(QStringLiteral("filename")).toString(), QStringLiteral("tarif.pdf"));
                QCOMPARE(partie.value(QStringLiteral("disposition")).toString(),
                         QStringLiteral("attachment"));
            }
        }
        QVERIFY(texteVu && htmlVu);
        QCOMPARE(types.mid(0, 3),
                 (QStringList{QStringLiteral("multipart/mixed"), QStringLiteral("multipart/related"),
                              QStringLiteral("multipart/alternative")}));
        QVERIFY(types.contains(QStringLiteral("image/png")));
        QVERIFY(types.contains(QStringLiteral("application/pdf")));
    }
    QCOMPARE(sujets, (QSet<QString>{QStringLiteral("ana@exemple.test|Hello Ana, our news"),
                                    QStringLiteral("zoe@exemple.test|Hello Zoé, our news")}));

    // One detail row per recipient handed to the server, with its result.
    QCOMPARE(installation.Lire(QStringLiteral("select count(*) from DetStat1")).toInt(), 3);
    QCOMPARE(installation.Lire(QStringLiteral("select Status from DetStat1 where [Indice Email]=1")).toInt(),
             static_cast<int>(StatutDetailOk));
    QCOMPARE(installation.Lire(QStringLiteral("select Status from DetStat1 where [Indice Email]=2")).toInt(),
             static_cast<int>(StatutDetailEmailInconnu));
    QCOMPARE(installation.Lire(QStringLiteral("select Status from DetStat1 where [Indice Email]=7")).toInt(),
             static_cast<int>(StatutDetailOk));
    QCOMPARE(
        installation.Lire(QStringLiteral("select Email from DetStat1 where [Indice Email]=7")).toString(),
        QStringLiteral("zoe@exemple.test"));

    QCOMPARE(compteur(installation, 1, QStringLiteral("Nb Sent")), 2);
    QCOMPARE(compteur(installation, 1, QStringLiteral("Nb Err")), 1);
    QCOMPARE(compteur(installation, 1, QStringLiteral("Nb Email Invalid")), 1);
    QCOMPARE(compteur(installation, 1, QStringLiteral("Nb Email Liste Rouge")), 1);
    QCOMPARE(compteur(installation, 1, QStringLiteral("ExcludedEmails")), 4);
    QCOMPARE(compteur(installation, 1, QStringLiteral("Indice Email Envoye")), 7);
    QCOMPARE(installation.Lire(QStringLiteral("select [Dernier Email Envoye] from Ent_Suivis")).toString(),
             QStringLiteral("zoe@exemple.test"));
    QCOMPARE(statut(installation, 1), static_cast<int>(StatutCampagneTerminee));

    // The listener took every notice.
    QCOMPARE(
        installation.Lire(QStringLiteral("select count(*) from DmdInterProcess where Destination=2")).toInt(),
        0);

    // The quit demand ends the client well within the program's wait.
    qint64 duree = 0;
    QVERIFY(arreterClient(installation, *client, &duree));
    QVERIFY2(duree < DelaiMaxArretClientMs, qPrintable(QString::number(duree)));
    QCOMPARE(client->exitStatus(), QProcess::NormalExit);
    QCOMPARE(client->exitCode(), 0);
    QCOMPARE(
        installation.Lire(QStringLiteral("select count(*) from DmdInterProcess where Destination=1")).toInt(),
        0);
}

void ScenarioCommandesCampagne(InstallationClient::Genre genre)
{
    InstallationClient installation(genre);
    ServeurSmtpBoite serveur;
    const QString erreurPoste = preparerPoste(installation, serveur);
    if (!erreurPoste.isEmpty())
        QFAIL(qPrintable(erreurPoste));
    constexpr int nombre = 400;
    preparerCampagne(installation, 1, nombre);
    installation.LancerCampagne(1, 1, 1, nombre, Utilisateur, IdNumberTest);

    std::unique_ptr<QProcess> client = installation.DemarrerClient(Ordinateur, Utilisateur);
    QVERIFY(attendre([&] { return serveur.NombreMails() >= 5; }, 30000));

    // Pause: the campaign stops at the next recipient and stays still.
    DemanderCommandeCampagne(installation.sgbd(), IdNumberTest, 1, CommandePause);
    QVERIFY(attendre([&] { return statut(installation, 1) == StatutCampagneEnPause; }, 5000));
    // The mail under way when the pause came is counted once the server has it.
    QVERIFY(attendre(
        [&] { return serveur.NombreMails() == compteur(installation, 1, QStringLiteral("Nb Sent")); },
        30000));
    const int enPause = serveur.NombreMails();
    QVERIFY(enPause < nombre);
    QVERIFY(attendreToursClient(installation));
    QCOMPARE(serveur.NombreMails(), enPause);
    QCOMPARE(compteur(installation, 1, QStringLiteral("Nb Sent")), enPause);

    // Quit while paused, start again: still paused, nothing sent.
    qint64 duree = 0;
    QVERIFY(arreterClient(installation, *client, &duree));
    QVERIFY(duree < DelaiMaxArretClientMs);
    client = installation.DemarrerClient(Ordinateur, Utilisateur);
    QVERIFY(attendreToursClient(installation));
    QCOMPARE(serveur.NombreMails(), enPause);

    // Resume: the rest goes out, each recipient once.
    DemanderCommandeCampagne(installation.sgbd(), IdNumberTest, 1, CommandeReprendre);
    QVERIFY(attendre([&] { return statut(installation, 1) == StatutCampagneTerminee; }, 60000));
    QCOMPARE(serveur.NombreMails(), nombre);
    QCOMPARE(compteur(installation, 1, QStringLiteral("Nb Sent")), nombre);

    // Cancel a second campaign while it is being sent; quit while sending stays within the wait.
    installation.LancerCampagne(2, 1, 1, nombre, Utilisateur, IdNumberTest);
    QVERIFY(attendre([&] { return serveur.NombreMails() >= nombre + 5; }, 30000));
    DemanderCommandeCampagne(installation.sgbd(), IdNumberTest, 2, CommandeAnnuler);
    QVERIFY(attendre([&] { return statut(installation, 2) == StatutCampagneAnnulee; }, 5000));
    QVERIFY(attendre(
        [&] {
            return serveur.NombreMails() - nombre == compteur(installation, 2, QStringLiteral("Nb Sent"));
        },
        30000));
    const int annule = serveur.NombreMails();
    QVERIFY(annule < 2 * nombre);
    QVERIFY(attendreToursClient(installation));
    QCOMPARE(serveur.NombreMails(), annule);
    QCOMPARE(compteur(installation, 2, QStringLiteral("Nb Sent")), annule - nombre);
    QVERIFY(installation
                .Lire(QStringLiteral(
                    "select count(*) from DmdInterProcess where Dmd=6 and Infos like '%Campaign 2 "
                    "cancelled.%'"))
                .toInt() == 1);

    installation.LancerCampagne(3, 1, 1, nombre, Utilisateur, IdNumberTest);
    QVERIFY(attendre([&] { return serveur.NombreMails() >= annule + 5; }, 30000));
    QVERIFY(arreterClient(installation, *client, &duree));
    QVERIFY2(duree < DelaiMaxArretClientMs, qPrintable(QString::number(duree)));
    QCOMPARE(statut(installation, 3), static_cast<int>(StatutCampagneEnCours));
}

void ScenarioArretsBrutaux(InstallationClient::Genre genre, const QStringList& optionsServeur)
{
    InstallationClient installation(genre);
    ServeurSmtpBoite serveur;
    const QString erreurPoste = preparerPoste(installation, serveur, optionsServeur);
    if (!erreurPoste.isEmpty())
        QFAIL(qPrintable(erreurPoste));
    constexpr int nombre = 2000;
    const QSet<QString> tous = preparerCampagne(installation, 1, nombre);
    installation.LancerCampagne(1, 1, 1, nombre, Utilisateur, IdNumberTest);

    // One more kill falls while the client starts, mostly while it sorts out what the previous kill
    // left in hand-over.
    std::unique_ptr<QProcess> client;
    auto tuer = [&] {
        client->kill();
        return client->waitForFinished(10000);
    };
    constexpr int arrets = 6;
    for (int k = 0; k < arrets; ++k) {
        if (k == 2) {
            const int avant = serveur.NombreMails();
            const int delaiMs = QRandomGenerator::global()->bounded(0, 300);
            client = installation.DemarrerClient(Ordinateur, Utilisateur);
            QElapsedTimer chrono;
            chrono.start();
            while (chrono.elapsed() < delaiMs && serveur.NombreMails() == avant)
                QThread::msleep(1);
            QVERIFY(tuer());
        }
        client = installation.DemarrerClient(Ordinateur, Utilisateur);
        const int avant = serveur.NombreMails();
        // Each kill falls while mails are still going out, whatever the machine's speed: after a
        // random time, or sooner once the server took a random share of what the later kills leave.
        const int part = std::max(1, (nombre - avant) / (arrets - k + 1));
        const int limite = avant + QRandomGenerator::global()->bounded(1, part + 1);
        const int delaiMs = QRandomGenerator::global()->bounded(50, 1200);
        QVERIFY(attendre([&] { return serveur.NombreMails() > avant; }, 30000));
        QElapsedTimer chrono;
        chrono.start();
        while (chrono.elapsed() < delaiMs && serveur.NombreMails() < limite)
            QThread::msleep(5);
        QVERIFY(tuer());
        QVERIFY2(serveur.NombreMails() < nombre,
                 qPrintable(QStringLiteral("kill %1 came too late").arg(k + 1)));
    }
    QVERIFY(serveur.NombreMails() < nombre);
    client = installation.DemarrerClient(Ordinateur, Utilisateur);
    QVERIFY(attendre([&] { return statut(installation, 1) == StatutCampagneTerminee; }, 180000));
    QVERIFY(arreterClient(installation, *client, nullptr));

    // No wait between sessions: each run kept several connections busy, and a kill leaves at most
    // one uncertain hand-over per open connection.
    QSet<QString> connexions;
    for (const QJsonValue& mail : serveur.Mails())
        connexions.insert(mail.toObject().value(QStringLiteral("peer")).toString());
    QVERIFY2(connexions.size() > arrets + 1, qPrintable(QString::number(connexions.size())));
    verifierChaqueAdresseUneFois(installation, serveur, tous,
                                 (arrets + 1) * GroupeConnexionsSmtp::NombreMaximal);
}

void ScenarioArretAutourDeLaFin(InstallationClient::Genre genre, const QString& point, bool pipelining,
                                bool uneConnexion)
{
    InstallationClient installation(genre);
    ServeurSmtpBoite serveur;
    const QString tenu = QStringLiteral("d2@exemple.test");
    QStringList options{QStringLiteral("--stall-at"),   point,
                        QStringLiteral("--stall-for"),  tenu,
                        QStringLiteral("--stall-note"), serveur.FichierArret()};
    if (pipelining)
        options.append(QStringLiteral("--pipelining"));
    const QString erreurPoste = preparerPoste(installation, serveur, options, uneConnexion ? 1 : 0);
    if (!erreurPoste.isEmpty())
        QFAIL(qPrintable(erreurPoste));
    // Held part-way through its content, a mail must be larger than what the client's socket
    // buffer takes (up to 4 MiB), or the client would be waiting past its end.
    QString texte = QStringLiteral("Dear [Prenom]\r\n");
    if (point == u"data")
        texte += QString(QString(72, QLatin1Char('x')) + QStringLiteral("\r\n")).repeated(90000);
    constexpr int nombre = 3;
    const QSet<QString> tous =
        preparerCampagne(installation, 1, nombre, QStringLiteral("News for [Prenom]"), texte);
    installation.LancerCampagne(1, 1, 1, nombre, Utilisateur, IdNumberTest);

    std::unique_ptr<QProcess> client = installation.DemarrerClient(Ordinateur, Utilisateur);
    QVERIFY(attendre([&] { return QFile::exists(serveur.FichierArret()); }, 60000));
    client->kill();
    QVERIFY(client->waitForFinished(10000));
    const bool finPartie = point == u"end";
    QCOMPARE(recusParAdresse(serveur).contains(tenu), finPartie);

    client = installation.DemarrerClient(Ordinateur, Utilisateur);
    QVERIFY2(attendre([&] { return statut(installation, 1) == StatutCampagneTerminee; }, 60000),
             qPrintable(QStringLiteral("Status %1").arg(statut(installation, 1))));
    QVERIFY(arreterClient(installation, *client, nullptr));

    const QHash<QString, int> recus = recusParAdresse(serveur);
    QCOMPARE(QSet<QString>(recus.keyBegin(), recus.keyEnd()), tous);
    for (auto it = recus.cbegin(); it != recus.cend(); ++it)
        QVERIFY2(it.value() == 1, qPrintable(it.key()));
    // The held mail is reported only when its end left. On several connections the kill may also
    // fall after another mail's end left, before its reply was read: that one the server has too
    // (each address reached it), and it is reported as well.
    const QSet<QString> erreurs = adressesEnErreur(installation, 1);
    if (uneConnexion)
        QCOMPARE(erreurs, (finPartie ? QSet<QString>{tenu} : QSet<QString>{}));
    QCOMPARE(erreurs.contains(tenu), finPartie);
    QCOMPARE(lignesJournal(installation, QStringLiteral("%the mail to ") + tenu +
                                             QStringLiteral(" was being handed over%")),
             finPartie ? 1 : 0);
    QCOMPARE(lignesJournal(installation, QStringLiteral("%was being handed over%")),
             static_cast<int>(erreurs.size()));
    QCOMPARE(compteur(installation, 1, QStringLiteral("Nb Sent")), nombre - static_cast<int>(erreurs.size()));
}

void ScenarioRedemarrageBase()
{
    ServeurMariaDBPrive base;
    const QString erreurBase = base.Demarrer();
    if (!erreurBase.isEmpty())
        QFAIL(qPrintable(erreurBase));
    InstallationClient installation(
        InstallationClient::ServeurMySQL{base.Hote(), base.Port(), base.Utilisateur(), base.MotDePasse()});
    ServeurSmtpBoite serveur;
    const QString erreurPoste = preparerPoste(installation, serveur);
    if (!erreurPoste.isEmpty())
        QFAIL(qPrintable(erreurPoste));
    constexpr int nombre = 2000;
    const QSet<QString> tous = preparerCampagne(installation, 1, nombre);
    installation.LancerCampagne(1, 1, 1, nombre, Utilisateur, IdNumberTest);

    // The program's demand listener, on its own connection.
    JournalSuivi journal;
    RafraichissementsDemandes rafraichissements;
    rafraichissements.ajouterLigneLog = [&](const QString& infos) { journal.AjouterLigne(infos); };
    TacheDmdInterProcess ecoute(installation.sgbd(), IdNumberTest, rafraichissements);
    ecoute.DefinirIntervalle(200);
    ecoute.Demarrer();

    std::unique_ptr<QProcess> client = installation.DemarrerClient(Ordinateur, Utilisateur, true);
    const SortieClient sortie(*client);
    QVERIFY(attendre([&] { return serveur.NombreMails() >= 200; }, 60000));
    QVERIFY2(serveur.NombreMails() < nombre / 2, "the campaign went too fast for the test");
    base.Tuer();
    const int aLArret = serveur.NombreMails();

    // The program's connection: the statement that meets the dead server fails and says why.
    bool perdue = false;
    try {
        installation.Lire(QStringLiteral("select count(*) from Ent_Suivis"));
    } catch (const ErreurBaseDeDonnees& e) {
        perdue = e.ConnexionPerdue();
    }
    QVERIFY(perdue);
    // The client says that it lost the database; the mails under way when it went (one per
    // connection) are all that left.
    QVERIFY(attendre(
        [&] { return sortie.Contient(QStringLiteral("The connection to the database was lost")); }, 30000));
    const int aLaPerte = serveur.NombreMails();
    QVERIFY2(aLaPerte <= aLArret + GroupeConnexionsSmtp::NombreMaximal,
             qPrintable(QString::number(aLaPerte - aLArret)));
    // Nothing more leaves while the client keeps trying to reach the database: a few of its
    // attempts, each cut at the server's port.
    TentativesConnexion tentatives(static_cast<quint16>(base.Port()), client->processId());
    QVERIFY2(tentatives.Ecouter(), qPrintable(tentatives.Erreur()));
    QVERIFY2(attendre([&] { return tentatives.DuClient() >= 4; }, 30000),
             qPrintable(QString::number(tentatives.DuClient())));
    QCOMPARE(serveur.NombreMails(), aLaPerte);
    QCOMPARE(client->state(), QProcess::Running);
    tentatives.Fermer();

    const QString erreurRelance = base.Relancer();
    if (!erreurRelance.isEmpty())
        QFAIL(qPrintable(erreurRelance));
    // ... and the next one works.
    QCOMPARE(installation.Lire(QStringLiteral("select count(*) from Ent_Suivis")).toInt(), 1);

    QVERIFY2(
        attendre([&] { return statut(installation, 1) == StatutCampagneTerminee; }, 180000),
        qPrintable(
            QStringLiteral("Status %1, %2 sent").arg(statut(installation, 1)).arg(serveur.NombreMails())));
    // The listener shows the client's lines again, the loss among them.
    QVERIFY(attendre(
        [&] {
            return !journal.Lignes()
                        .filter(QStringLiteral("The connection to the database was lost"))
                        .isEmpty() &&
                   !journal.Lignes().filter(QStringLiteral("The database is back after")).isEmpty() &&
                   !journal.Lignes().filter(QStringLiteral("Campaign 1 finished")).isEmpty();
        },
        20000));
    ecoute.ArreterEtAttendre();

    // A quit demand still ends it, and goes.
    QVERIFY(arreterClient(installation, *client, nullptr));
    QCOMPARE(client->exitCode(), 0);
    QCOMPARE(
        installation.Lire(QStringLiteral("select count(*) from DmdInterProcess where Destination=1")).toInt(),
        0);

    // At most one hand-over per open connection is left uncertain, and each is reported.
    verifierChaqueAdresseUneFois(
        installation, serveur, tous, GroupeConnexionsSmtp::NombreMaximal,
        static_cast<int>(journal.Lignes().filter(QStringLiteral("was being handed over")).size()));
    QCOMPARE(installation.Lire(QStringLiteral("select [Code Erreur] from Ent_Suivis")).toInt(), 0);
}

void ScenarioDeuxClientsUnPoste(InstallationClient::Genre genre)
{
    InstallationClient installation(genre);
    ServeurSmtpBoite serveur;
    const QString erreurPoste = preparerPoste(installation, serveur);
    if (!erreurPoste.isEmpty())
        QFAIL(qPrintable(erreurPoste));
    constexpr int nombre = 600;
    const QSet<QString> tous = preparerCampagne(installation, 1, nombre);
    installation.LancerCampagne(1, 1, 1, nombre, Utilisateur, IdNumberTest);

    std::unique_ptr<QProcess> premier = installation.DemarrerClient(Ordinateur, Utilisateur);
    QVERIFY(attendre([&] { return serveur.NombreMails() >= 5; }, 30000));
    const QString reservation =
        installation
            .Lire(QStringLiteral("select Infos from DmdInterProcess where Destination=%1 and IdNumber=%2")
                      .arg(static_cast<int>(DestinationReservationClient))
                      .arg(IdNumberTest))
            .toString();
    const QString nomPremier = QStringLiteral("cvlClientDesktop pid %1 ").arg(premier->processId());
    QVERIFY2(reservation.startsWith(nomPremier), qPrintable(reservation));

    std::unique_ptr<QProcess> second = installation.DemarrerClient(Ordinateur, Utilisateur);
    QVERIFY(second->waitForFinished(20000));
    QCOMPARE(second->exitCode(), ClientEnvoi::CodeDejaEnCours);
    QCOMPARE(
        lignesJournal(installation, QStringLiteral("Another sending client already works for PC1-alice: ") +
                                        nomPremier + QStringLiteral("%. This one does not start.")),
        1);

    QVERIFY(attendre([&] { return statut(installation, 1) == StatutCampagneTerminee; }, 60000));
    const QHash<QString, int> recus = recusParAdresse(serveur);
    QCOMPARE(QSet<QString>(recus.keyBegin(), recus.keyEnd()), tous);
    for (auto it = recus.cbegin(); it != recus.cend(); ++it)
        QVERIFY2(it.value() == 1, qPrintable(it.key()));
    QCOMPARE(compteur(installation, 1, QStringLiteral("Nb Sent")), nombre);
    QCOMPARE(compteur(installation, 1, QStringLiteral("Nb Err")), 0);
    QCOMPARE(lignesJournal(installation, QStringLiteral("%was being handed over%")), 0);

    // One quit demand ends the one client; its claim goes with it.
    QVERIFY(arreterClient(installation, *premier, nullptr));
    QCOMPARE(premier->exitCode(), 0);
    QCOMPARE(installation
                 .Lire(QStringLiteral("select count(*) from DmdInterProcess where Destination<>%1")
                           .arg(static_cast<int>(DestinationProgramme)))
                 .toInt(),
             0);
}

void ScenarioRepriseDuPoste(InstallationClient::Genre genre, FinSecondClient fin, bool dossiersPropres)
{
    InstallationClient installation(genre);
    ServeurSmtpBoite serveur;
    // The first client's round holds at this recipient's RCPT until the test lets it go on: the
    // first stops there, with mails of that round and marks of the next in flight, and no
    // transaction of its own open. The server offers PIPELINING: each connection is opened for a
    // mail (without it a client's first one only asks what the server offers).
    const QString tenu = QStringLiteral("d300@exemple.test");
    const QString reprendre = serveur.FichierArret() + QStringLiteral(".fin");
    QStringList options{
        QStringLiteral("--stall-at"),   QStringLiteral("rcpt"), QStringLiteral("--stall-for"),   tenu,
        QStringLiteral("--stall-note"), serveur.FichierArret(), QStringLiteral("--stall-until"), reprendre,
        QStringLiteral("--pipelining")};
    // Each mail's reply waits a little, so that a second that is to be ended still sends then.
    if (fin != FinSecondClient::Campagne)
        options += {QStringLiteral("--delay-ms"), QStringLiteral("10")};
    const QString erreurPoste = preparerPoste(installation, serveur, options);
    if (!erreurPoste.isEmpty())
        QFAIL(qPrintable(erreurPoste));
    const int nombre = std::max(2000, qEnvironmentVariableIntValue("EMAIL_REPRISE_DESTINATAIRES"));
    const QSet<QString> tous = preparerCampagne(installation, 1, nombre);
    // The server takes a few hundred mails a second.
    const int delaiFinMs = 120000 + 20 * nombre;
    // Every 400th address is on the remove list: left out, with no outcome row.
    QSet<QString> exclus;
    for (int i = 400; i <= nombre; i += 400) {
        const QString adresse = QStringLiteral("d%1@exemple.test").arg(i);
        installation.Executer(
            QStringLiteral("insert into ListeRouge (Indice,Email,IdDossier) values (%1,'%2',0)")
                .arg(i / 400)
                .arg(adresse));
        exclus.insert(adresse);
    }
    installation.LancerCampagne(1, 1, 1, nombre, Utilisateur, IdNumberTest);
    const QStringList espace = enveloppeEspaceDeNoms();
    if (espace.isEmpty())
        qWarning("No pid namespace can be made here: the other clients run beside the first.");
    const QTemporaryDir autreSession;
    const QString dossiersSecond = dossiersPropres ? autreSession.path() : QString();

    std::unique_ptr<QProcess> premier = installation.DemarrerClient(Ordinateur, Utilisateur);
    QVERIFY(attendre([&] { return QFile::exists(serveur.FichierArret()); }, 60000));

    // Started beside it: the first beats, so it works, whatever its process number says there.
    std::unique_ptr<QProcess> oisif =
        installation.DemarrerClient(Ordinateur, Utilisateur, false, espace, dossiersSecond);
    QVERIFY(oisif->waitForFinished(30000));
    QCOMPARE(oisif->exitCode(), ClientEnvoi::CodeDejaEnCours);
    QCOMPARE(
        lignesJournal(installation, QStringLiteral("Another sending client already works for PC1-alice: %")),
        1);

    // The first stops dead (a suspended machine), and its beat with it.
    const auto pid = static_cast<pid_t>(premier->processId());
    QCOMPARE(::kill(pid, SIGSTOP), 0);
    const int avantReprise = serveur.NombreMails();
    QVERIFY2(avantReprise < nombre - 1000, qPrintable(QString::number(avantReprise)));
    if (espace.isEmpty()) {
        // In the first's namespace a claimant sees its process: a beat just now would say it works.
        const QString beat = QStringLiteral("select Param2 from DmdInterProcess where Destination=%1")
                                 .arg(static_cast<int>(DestinationReservationClient));
        QVERIFY(attendre(
            [&] {
                return ReservationPoste::SecondesHorloge() - installation.Lire(beat).toLongLong() >
                       2 * ReservationPoste::IntervalleBattementMs / 1000 + 1;
            },
            30000));
    }
    std::unique_ptr<QProcess> second =
        installation.DemarrerClient(Ordinateur, Utilisateur, false, espace, dossiersSecond);
    // Taken over once the first's beat is as old as the watch; the second sends on. Only one that
    // reads the first's hand-over journal (the same folders) knows that the held mail never left.
    QVERIFY(attendre(
        [&] {
            return lignesJournal(installation, QStringLiteral("Sending client started on PC1-alice.")) == 2;
        },
        60000));
    QVERIFY(attendre(
        [&] {
            return serveur.NombreMails() >= avantReprise + 100 &&
                   (dossiersPropres || recusParAdresse(serveur).contains(tenu));
        },
        60000));

    // The first goes on, the answer to its held RCPT waiting: it lets no mail leave, writes
    // nothing, and ends naming the new holder.
    {
        QFile fin(reprendre);
        QVERIFY(fin.open(QIODevice::WriteOnly));
    }
    QCOMPARE(::kill(pid, SIGCONT), 0);
    QVERIFY(premier->waitForFinished(30000));
    QCOMPARE(premier->exitStatus(), QProcess::NormalExit);
    QCOMPARE(premier->exitCode(), 0);
    QCOMPARE(lignesJournal(installation,
                           QStringLiteral("Sending client stopped: another client took PC1-alice over (%")),
             1);

    std::unique_ptr<QProcess> dernier;
    if (fin == FinSecondClient::Campagne) {
        QVERIFY2(attendre([&] { return statut(installation, 1) == StatutCampagneTerminee; }, delaiFinMs),
                 qPrintable(QStringLiteral("Status %1").arg(statut(installation, 1))));
        dernier = std::move(second);
    } else {
        // Ended while it sends; then the first's login starts a client again, which resumes.
        const int avantFin = serveur.NombreMails();
        QVERIFY(attendre([&] { return serveur.NombreMails() >= avantFin + 200; }, 60000));
        const pid_t pidSecond = processusClient(*second, !espace.isEmpty());
        QVERIFY(pidSecond > 0);
        QCOMPARE(::kill(pidSecond, fin == FinSecondClient::Sigterm ? SIGTERM : SIGKILL), 0);
        QVERIFY(second->waitForFinished(30000));
        QVERIFY2(statut(installation, 1) != StatutCampagneTerminee, "the second was ended too late");
        // What its connections still carried has reached the server.
        QVERIFY(attendre([&] { return toutesSessionsFermees(serveur); }, 30000));
        const int aLaFin = serveur.NombreMails();
        QElapsedTimer depuisDemarrage;
        depuisDemarrage.start();
        dernier = installation.DemarrerClient(Ordinateur, Utilisateur);
        // It waits for nothing but a killed holder's beat to age (the watch).
        QVERIFY(attendre([&] { return serveur.NombreMails() > aLaFin; }, 60000));
        qInfo("The new client's first mail came %lld ms after its start.",
              static_cast<long long>(depuisDemarrage.elapsed()));
        QVERIFY2(attendre([&] { return statut(installation, 1) == StatutCampagneTerminee; }, delaiFinMs),
                 qPrintable(QStringLiteral("Status %1").arg(statut(installation, 1))));
    }
    QVERIFY(arreterClient(installation, *dernier, nullptr));
    QCOMPARE(dernier->exitCode(), 0);
    if (!dossiersPropres)
        QCOMPARE(recusParAdresse(serveur).value(tenu), 1);
    verifierIssuesApresReprise(installation, serveur, tous, exclus);

    // Every client has ended: the server has seen each of their connections close.
    QVERIFY(attendre([&] { return toutesSessionsFermees(serveur); }, 30000));
    const ServeurSmtpBoite::Sessions sessions = serveur.LireSessions();
    const QHash<QString, int> recus = recusParAdresse(serveur);
    const auto deuxFois = std::count_if(recus.cbegin(), recus.cend(), [](int n) { return n > 1; });
    qInfo("%d recipients: %d received, %d twice, %d without a mail (%d left out), %d SMTP sessions, %d "
          "without a mail",
          nombre, static_cast<int>(recus.size()), static_cast<int>(deuxFois),
          nombre - static_cast<int>(recus.size()), static_cast<int>(exclus.size()), sessions.ouvertes,
          sessions.sansMail);
    QCOMPARE(sessions.sansMail, 0);
}

void ScenarioServeurQuiFerme(InstallationClient::Genre genre, const QStringList& optionsServeur)
{
    InstallationClient installation(genre);
    if (!installation.Erreur().isEmpty())
        QFAIL(qPrintable(installation.Erreur()));
    ServeurSmtpBoite serveur;
    const QString erreurServeur = serveur.Demarrer(optionsServeur);
    if (!erreurServeur.isEmpty())
        QFAIL(qPrintable(erreurServeur));
    installation.AjouterPoste(Ordinateur, Utilisateur, IdNumberTest, serveur.Port());
    constexpr int nombre = 200;
    const QSet<QString> tous = preparerCampagne(installation, 1, nombre);
    installation.LancerCampagne(1, 1, 1, nombre, Utilisateur, IdNumberTest);

    std::unique_ptr<QProcess> client = installation.DemarrerClient(Ordinateur, Utilisateur);
    QVERIFY(attendre([&] { return statut(installation, 1) == StatutCampagneTerminee; }, 120000));
    verifierChaqueAdresseUneFois(installation, serveur, tous, 0);
    QCOMPARE(lignesJournal(installation, QStringLiteral("%paused%")), 0);
    QVERIFY(arreterClient(installation, *client, nullptr));
    QCOMPARE(client->exitCode(), 0);
}

void ScenarioDeuxPostesUnUtilisateur(InstallationClient::Genre genre)
{
    ServeurSmtpBoite serveurs[2];
    for (ServeurSmtpBoite& serveur : serveurs) {
        const QString erreurServeur = serveur.Demarrer();
        if (!erreurServeur.isEmpty())
            QFAIL(qPrintable(erreurServeur));
    }
    InstallationClient installation(genre);
    if (!installation.Erreur().isEmpty())
        QFAIL(qPrintable(installation.Erreur()));
    const QString ordinateurs[2] = {QStringLiteral("PC1"), QStringLiteral("PC2")};
    const int idNumbers[2] = {IdNumberTest, IdNumberTest + 1};
    constexpr int nombre = 150;
    std::unique_ptr<QProcess> clients[2];
    for (int i = 0; i < 2; ++i) {
        installation.AjouterPoste(ordinateurs[i], Utilisateur, idNumbers[i], serveurs[i].Port());
        preparerCampagne(installation, i + 1, nombre,
                         QStringLiteral("From %1 to [Prenom]").arg(ordinateurs[i]));
        installation.LancerCampagne(i + 1, i + 1, i + 1, nombre, Utilisateur, idNumbers[i]);
    }
    for (int i = 0; i < 2; ++i)
        clients[i] = installation.DemarrerClient(ordinateurs[i], Utilisateur);

    QVERIFY(attendre(
        [&] {
            return statut(installation, 1) == StatutCampagneTerminee &&
                   statut(installation, 2) == StatutCampagneTerminee;
        },
        60000));
    for (int i = 0; i < 2; ++i) {
        const QJsonArray mails = serveurs[i].Mails();
        QCOMPARE(mails.size(), nombre);
        for (const QJsonValue& mail : mails) {
            const QString sujet = mail.toObject().value(QStringLiteral("subject")).toString();
            QVERIFY2(sujet.startsWith(QStringLiteral("From %1 to ").arg(ordinateurs[i])), qPrintable(sujet));
        }
        QCOMPARE(
            installation
                .Lire(QStringLiteral("select IdSuiviASP from Ent_Suivis where [Indice Suivi]=%1").arg(i + 1))
                .toInt(),
            idNumbers[i]);
        DemanderArretClient(installation.sgbd(), idNumbers[i]);
    }
    for (std::unique_ptr<QProcess>& client : clients) {
        QVERIFY(client->waitForFinished(10000));
        QCOMPARE(client->exitCode(), 0);
    }
}
