// Sending throughput of the client program: a campaign of 10^4 recipients with merge tags, from the
// client's start to Status 10, against a loopback SMTP sink; mails per second and the client's peak
// memory, beside the reference of postfix's smtp-source (5 sessions, mails of the same size) to the
// same sink in the same run.
// Usage: bench_ClientEnvoi [sqlite|mariadb] [recipients] [sink-host sink-port]; mariadb reads
// EMAIL_TEST_MYSQL_*. Without a sink it starts postfix's smtp-sink when installed, else the tests'
// Python sink (aiosmtpd, slower than the client). Needs cvlClientDesktop in ../bin beside this
// program (or CVL_CLIENT_PROGRAM). Prints its figures; not part of the test run.
#include "core/UtilsAppli.h"
#include "core/Windows1252.h"
#include "database/CompteursIdentifiants.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/MiseAJourSchema.h"
#include "database/Requete.h"
#include "database/SGBDMySQL.h"
#include "database/SGBDSQLite.h"
#include "database/TablesMessage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QXmlStreamWriter>

#include <memory>

#include <unistd.h>

namespace {

// Buffered: lines ending in '\n' may appear only when this object is destroyed at exit, after the
// qInfo traces written during the run.
QTextStream sortie(stdout);

// Gives 0 when LireEntier leaves valeur untouched, so a caller cannot tell a missing row from a
// stored 0.
int lireEntier(SGBD& sgbd, const QString& sql)
{
    int valeur = 0;
    sgbd.LireEntier(valeur, sql);
    return valeur;
}

// Peak resident memory of a process in KB, read from its /proc status. A negative result means the
// process is gone or is a zombie, which main takes as the client's end; 0 means no peak was
// listed.
qint64 memoireCreteKo(qint64 pid)
{
    QFile statut(QStringLiteral("/proc/%1/status").arg(pid));
    if (!statut.open(QIODevice::ReadOnly))
        return -1;
    // A /proc file has no size (atEnd() holds at once): read lines until one comes back empty.
    for (QByteArray ligne = statut.readLine(); !ligne.isEmpty(); ligne = statut.readLine()) {
        // A client that has exited keeps its /proc entry until QProcess reaps it, which the
        // polling loop in main never gives it a chance to do. Without this test the loop would run
        // on to its time limit.
        if (ligne.startsWith("State:") && ligne.contains('Z'))
            return -1;
        // "VmHWM:   51234 kB" loses its 6-character label, is trimmed, and its first word gives
        // 51234.
        if (ligne.startsWith("VmHWM:"))
            return ligne.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    // Harmless to the caller, which keeps the maximum of the values read.
    return 0;
}

const QString SmtpSink = QStringLiteral("/usr/sbin/smtp-sink");
const QString SmtpSource = QStringLiteral("/usr/sbin/smtp-source");

// Tries up to 100 times with a new socket each time. Refused connections make it give up after
// about 10 s (100 pauses of 100 ms); attempts that each run to their 200 ms limit make it about 30
// s.
bool attendrePort(const QString& hote, int port)
{
    for (int i = 0; i < 100; ++i) {
        QTcpSocket sonde;
        sonde.connectToHost(hote, static_cast<quint16>(port));
        if (sonde.waitForConnected(200))
            return true;
        QThread::msleep(100);
    }
    return false;
}

// smtp-source's rate to the sink: `nombre` mails of `taille` bytes over 5 sessions kept open.
double referenceSmtpSource(const QString& hote, int port, int nombre, qsizetype taille)
{
    // The clock covers the start of smtp-source too, as the client's own figure covers its start.
    // A failure or a run of over 10 minutes gives -1, which main leaves out of the comparison.
    QProcess source;
    QElapsedTimer chrono;
    chrono.start();
    source.start(SmtpSource,
                 {QStringLiteral("-d"), QStringLiteral("-s"), QStringLiteral("5"), QStringLiteral("-m"),
                  QString::number(nombre), QStringLiteral("-l"), QString::number(taille),
                  QStringLiteral("-f"), QStringLiteral("bench@exemple.test"), QStringLiteral("-t"),
                  QStringLiteral("d1@exemple.test"), QStringLiteral("%1:%2").arg(hote).arg(port)});
    if (!source.waitForFinished(10 * 60 * 1000) || source.exitCode() != 0)
        return -1;
    return nombre / (chrono.nsecsElapsed() / 1e9);
}

// Writes the connection settings the client is given through --config. With SQLite, base is the
// database file's path and the host, user and password are empty. The file is closed on return, so
// it is complete before the client starts.
bool ecrireConfiguration(const QString& chemin, const QString& genre, const QString& hote,
                         const QString& base, const QString& utilisateur, const QString& motDePasse)
{
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::WriteOnly))
        return false;
    QXmlStreamWriter xml(&fichier);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("Config"));
    xml.writeAttribute(QStringLiteral("Version"), QStringLiteral("1.0"));
    xml.writeStartElement(QStringLiteral("Database"));
    xml.writeTextElement(QStringLiteral("SGBD"), genre);
    xml.writeTextElement(QStringLiteral("Host"), hote);
    xml.writeTextElement(QStringLiteral("DatabaseName"), base);
    xml.writeTextElement(QStringLiteral("UserName"), utilisateur);
    // The scrambled password is bytes while the XML writer takes text, hence the decoding through
    // Windows-1252.
    xml.writeTextElement(QStringLiteral("Password"), DecoderWindows1252(BrouillerMotDePasse(motDePasse)));
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return true;
}

} // namespace

// Opens a new database, makes sure a sink answers, then stores one message, its recipients and one
// campaign. The client is started on that database and followed from outside, through the
// campaign's row and /proc. The reference runs before and after the client, never beside it, so
// that they do not compete for the sink.
int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // Anything other than "mariadb", or no argument at all, selects SQLite.
    const bool mariadb = arguments.value(1) == QLatin1String("mariadb");
    const int nombre = arguments.size() > 2 ? arguments.at(2).toInt() : 10000;
    const QString programme =
        qEnvironmentVariable("CVL_CLIENT_PROGRAM", QCoreApplication::applicationDirPath() +
                                                       QStringLiteral("/../bin/cvlClientDesktop"));
    // Holds the SQLite database, the message, the client's configuration and its default log.
    // Declared before sgbd, it is removed after the connection has been destroyed.
    QTemporaryDir dossier;

    std::unique_ptr<SGBD> sgbd;
    QString hote;
    QString base;
    QString utilisateur;
    QString motDePasse;
    QString connexionAdmin;
    if (mariadb) {
        const QString h = qEnvironmentVariable("EMAIL_TEST_MYSQL_HOST");
        const QString port = qEnvironmentVariable("EMAIL_TEST_MYSQL_PORT");
        utilisateur = qEnvironmentVariable("EMAIL_TEST_MYSQL_USER");
        motDePasse = qEnvironmentVariable("EMAIL_TEST_MYSQL_PASSWORD");
        hote = h + QLatin1Char(':') + port;
        // The administration connection is registered under a name because it is needed twice:
        // here to create the database, and at the end to drop it once sgbd is closed.
        connexionAdmin = QStringLiteral("bench-admin");
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connexionAdmin);
        admin.setHostName(h);
        admin.setPort(port.toInt());
        admin.setUserName(utilisateur);
        admin.setPassword(motDePasse);
        if (!admin.open()) {
            sortie << "MariaDB unreachable: " << admin.lastError().text() << '\n';
            return 1;
        }
        // A random suffix of 8 hexadecimal digits keeps runs on one server apart: 0x2af gives
        // email_bench_client_000002af.
        base = QStringLiteral("email_bench_client_%1")
                   .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        QSqlQuery(admin).exec(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4").arg(base));
        sgbd = std::make_unique<SGBDMySQL>();
    } else {
        base = dossier.filePath(QStringLiteral("email.db"));
        sgbd = std::make_unique<SGBDSQLite>();
    }
    if (!sgbd->Connecter(hote, base, utilisateur, motDePasse)) {
        sortie << "cannot open the database\n";
        return 1;
    }

    QString hoteSmtp = arguments.value(3, QStringLiteral("127.0.0.1"));
    // A missing or unreadable port becomes 0, which makes the program start a sink of its own.
    int port = arguments.value(4).toInt();
    QProcess puits;
    QString nomPuits = QStringLiteral("the sink at %1:%2").arg(hoteSmtp).arg(port);
    if (port <= 0) {
        {
            // Listening on port 0 lets the system pick a free one. The inner scope then closes the
            // listener, without which the sink could not bind that port.
            QTcpServer libre;
            libre.listen(QHostAddress::LocalHost, 0);
            port = libre.serverPort();
        }
        const QString adresse = QStringLiteral("127.0.0.1:%1").arg(port);
        if (QFileInfo(SmtpSink).isExecutable()) {
            nomPuits = QStringLiteral("postfix's smtp-sink");
            QStringList options;
            // As root it must be told whom to run as once its socket is open.
            if (::getuid() == 0)
                options << QStringLiteral("-u") << QStringLiteral("nobody");
            // The last argument is the length of the queue of pending connections.
            puits.start(SmtpSink, options << adresse << QStringLiteral("256"));
        } else {
            nomPuits = QStringLiteral("the tests' Python sink (slower than the client)");
            puits.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral("-m"), QStringLiteral("aiosmtpd"), QStringLiteral("-n"),
                         QStringLiteral("-l"), adresse, QStringLiteral("-c"),
                         QStringLiteral("aiosmtpd.handlers.Sink")});
        }
    }
    // A sink named on the command line is checked in the same way as one started here.
    if (!attendrePort(hoteSmtp, port)) {
        sortie << "the SMTP sink did not start\n";
        return 1;
    }

    QElapsedTimer chrono;
    try {
        // Comes first because the inserts below need its tables.
        MettreAJourSchemaBase(*sgbd, sgbd->Connexion());
        // 'BENCH-bench' joins the computer and user names put in the client's environment below.
        // The identifier 3 comes back as the campaign's IdSuiviASP and in the closing
        // DmdInterProcess request, so change them together.
        sgbd->ExecuterRequeteFormat(
            QStringLiteral("insert into Parametres (IndicePoste,Poste,IdNumber,Smtp,PortSmtp) values "
                           "(3,'BENCH-bench',3,%s,%d)"),
            sgbd->FormaterTexteSQL(hoteSmtp), port);
        const QString html = dossier.filePath(QStringLiteral("msg.html"));
        QFile fichier(html);
        fichier.open(QIODevice::WriteOnly);
        // [Prenom], [Nom] and [Code] match the columns added to Destinataires1 below, so each mail
        // needs its own merge. The filler brings the file to a little over 8000 bytes, and its
        // size is reused for the reference mails.
        fichier.write(
            "<html><head><meta charset=\"utf-8\"></head><body><p>Dear [Prenom] [Nom],</p><p>Your code: "
            "[Code]</p>" +
            QByteArray(8000, 'x') + "<p>[Remove_Tag]</p></body></html>");
        fichier.close();
        // Of the seven %s, the first is the HTML file's path, the second sets [Msg HTML] to true,
        // and the others are false: no text part, no link or read tracking, not deleted, no online
        // objects. FormaterBooleenSQL lets one statement serve both engines.
        sgbd->ExecuterRequeteFormat(
            QStringLiteral(
                "insert into Messages ([Indice Message],[Indice Dossier],Message,Encodage,Titre,[Chemin Msg "
                "HTML],[Msg HTML],[Msg TXT],TrackingLiens,ReadTracking,SenderEmail,Deleted,"
                "ObjectsOnline,LastFileAgeMsgHTML,PortFtp) values (1,1,'Bench','utf-8','Hello [Prenom]',"
                "%s,%s,%s,%s,%s,'bench@exemple.test',%s,%s,0,0)"),
            sgbd->FormaterTexteSQL(html), sgbd->FormaterBooleenSQL(true), sgbd->FormaterBooleenSQL(false),
            sgbd->FormaterBooleenSQL(false), sgbd->FormaterBooleenSQL(false), sgbd->FormaterBooleenSQL(false),
            sgbd->FormaterBooleenSQL(false));
        CompteursIdentifiants compteurs(*sgbd);
        // Must precede the alter statements, which work on Destinataires1, the table of message 1.
        TablesMessage(*sgbd, compteurs).SynchroniserTableDestinataires(1, sgbd->Connexion(), false);
        for (const char* colonne : {"Prenom", "Nom", "Code"})
            sgbd->ExecuterRequeteFormat(QStringLiteral("alter table Destinataires1 add [%s] varchar(50)"),
                                        QString::fromLatin1(colonne));
        sgbd->Connexion().transaction();
        // Batches of 500 rows per statement, within one transaction: 1200 recipients give 1 to
        // 500, 501 to 1000 and 1001 to 1200.
        for (int debut = 1; debut <= nombre; debut += 500) {
            QStringList valeurs;
            for (int i = debut; i < debut + 500 && i <= nombre; ++i)
                valeurs.append(
                    QStringLiteral("(%1,1,'d%1@exemple.test','exemple.test','P%1','N%1','C%1')").arg(i));
            sgbd->ExecuterRequete(QStringLiteral("insert into Destinataires1 ([Indice Auto],[Indice "
                                                 "Message],Email,Domaine,Prenom,Nom,Code) values ") +
                                  valeurs.join(QLatin1Char(',')));
        }
        sgbd->Connexion().commit();
        // Inserted last, once message and recipients are in place. Status starts at -2, and nombre
        // fills both [Nb Destinataires] and [ToSent].
        sgbd->ExecuterRequeteFormat(
            QStringLiteral(
                "INSERT INTO Ent_Suivis ([Date Heure],[Indice Suivi],[Indice Message],[Indice Dossier],"
                "[Nb Destinataires],[Poste],[Status],[Nb Sent],[Nb Err],[Nb Read],[Nb Email Invalid],"
                "[Nb Desabonnement],[NbLiensClic],[ExcludedEmails],[Nb Email Liste Rouge],[ToSent],"
                "[Test],[SendViaASP],[IdSuiviASP]) VALUES "
                "(%s,1,1,1,%d,'bench',-2,0,0,0,0,0,0,0,0,%d,%s,%s,3)"),
            sgbd->FormaterDateHeureSQL(QDateTime::currentDateTime()), nombre, nombre,
            sgbd->FormaterBooleenSQL(false), sgbd->FormaterBooleenSQL(false));
    } catch (const ErreurBaseDeDonnees& e) {
        sortie << "set-up failed: " << e.Message() << '\n';
        return 1;
    }

    const QString config = dossier.filePath(QStringLiteral("ConfigSGBD.xml"));
    ecrireConfiguration(config, mariadb ? QStringLiteral("MySQL") : QStringLiteral("SQLite"), hote, base,
                        utilisateur, motDePasse);
    const bool avecReference = QFileInfo(SmtpSource).isExecutable();
    const qsizetype tailleMail = QFileInfo(dossier.filePath(QStringLiteral("msg.html"))).size();
    // One run before the client and one after, so that a drift in the machine's speed shows and is
    // averaged out.
    const double referenceAvant =
        avecReference ? referenceSmtpSource(hoteSmtp, port, nombre, tailleMail) : -1;

    QProcess client;
    QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
    environnement.insert(QStringLiteral("EMAIL_COMPUTER_NAME"), QStringLiteral("BENCH"));
    environnement.insert(QStringLiteral("EMAIL_USER_NAME"), QStringLiteral("bench"));
    client.setProcessEnvironment(environnement);
    // Set BENCH_CLIENT_LOG to keep the log outside the temporary folder; it also turns on the
    // trace of each poll below.
    client.setStandardErrorFile(
        qEnvironmentVariable("BENCH_CLIENT_LOG", dossier.filePath(QStringLiteral("client.log"))));
    // Started before the process, so the client's start-up counts in its rate.
    chrono.start();
    client.start(programme, {QStringLiteral("-l:EN"), QStringLiteral("--config"), config});
    if (!client.waitForStarted(10000)) {
        sortie << "cannot start " << programme << '\n';
        return 1;
    }
    // -1 means that sending has not been seen to begin.
    qint64 debutEnvoi = -1;
    qint64 memoire = 0;
    int statut = -2;
    const qint64 pid = client.processId();
    // Ends when the campaign reaches Status 10, when the client exits, or after 30 minutes.
    while (statut != 10 && chrono.elapsed() < 30 * 60 * 1000) {
        // The pause keeps the polling light on the database the client is using; it also limits
        // how finely the times below are known.
        QThread::msleep(20);
        const qint64 crete = memoireCreteKo(pid);
        if (crete < 0)
            break; // the client ended
        memoire = qMax(memoire, crete);
        statut = lireEntier(*sgbd, QStringLiteral("select Status from Ent_Suivis where [Indice Suivi]=1"));
        if (qEnvironmentVariableIsSet("BENCH_CLIENT_LOG"))
            qInfo("t=%lld peak=%lld status=%d", chrono.elapsed(), crete, statut);
        // Keeps the first poll that sees Status 1. If the campaign passes through that status
        // between two polls, the value stays -1.
        if (statut == 1 && debutEnvoi < 0)
            debutEnvoi = chrono.elapsed();
    }
    // Taken before the closing request, so the client's shutdown is not counted.
    const qint64 fin = chrono.elapsed();
    const int envoyes =
        lireEntier(*sgbd, QStringLiteral("select [Nb Sent] from Ent_Suivis where [Indice Suivi]=1"));
    // Addressed to the client by its IdNumber 3; the client then has 10 s to end before the second
    // reference run starts.
    sgbd->ExecuterRequete(
        QStringLiteral("insert into DmdInterProcess (IdNumber,Dmd,Param1,Param2,Destination) "
                       "values (3,5,0,0,1)"));
    client.waitForFinished(10000);
    const double referenceApres =
        avecReference ? referenceSmtpSource(hoteSmtp, port, nombre, tailleMail) : -1;
    puits.terminate();
    puits.waitForFinished(5000);

    if (statut != 10) {
        QFile journal(dossier.filePath(QStringLiteral("client.log")));
        journal.open(QIODevice::ReadOnly);
        sortie << "the campaign did not end; the client said:\n" << journal.readAll() << '\n';
    }
    // 10000 mails in 25000 ms give 25.00 s and 400.0 mails/s.
    const double secondes = fin / 1000.0;
    const double debit = envoyes / secondes;
    sortie << "sink: " << nomPuits << "\n";
    sortie << (mariadb ? "MariaDB" : "SQLite") << ": " << envoyes << " of " << nombre
           << " mails from the client's start to the campaign's end in " << QString::number(secondes, 'f', 2)
           << " s = " << QString::number(debit, 'f', 1) << " mails/s (start-up to first mail " << debutEnvoi
           << " ms); client peak memory " << memoire << " KB\n";
    // Both runs must have succeeded, as a failed one is -1 and would distort the mean. With 2400
    // before and 2600 after, the reference is 2500, and a client at 400 mails/s shows 0.16.
    if (referenceAvant > 0 && referenceApres > 0) {
        const double reference = (referenceAvant + referenceApres) / 2;
        sortie << "reference smtp-source, 5 sessions, " << nombre << " mails of " << tailleMail
               << " bytes to the same sink: " << QString::number(referenceAvant, 'f', 1)
               << " mails/s before, " << QString::number(referenceApres, 'f', 1)
               << " after; client / reference = " << QString::number(debit / reference, 'f', 2) << "\n";
    } else {
        // avecReference tells a program that ran and failed from one that is not installed.
        sortie << "no reference: " << SmtpSource
               << (avecReference ? " failed" : " is not installed (postfix)") << "\n";
    }
    // Closes the benchmark's own connection before its database is dropped. With SQLite
    // connexionAdmin is empty and the temporary folder takes the file away.
    sgbd.reset();
    if (!connexionAdmin.isEmpty()) {
        QSqlQuery(QSqlDatabase::database(connexionAdmin))
            .exec(QStringLiteral("DROP DATABASE `%1`").arg(base));
    }
    // A campaign that did not reach Status 10 still prints its figures, but the exit code reports
    // the failure.
    return statut == 10 ? 0 : 1;
}
