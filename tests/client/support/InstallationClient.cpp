/*
 * Builds a throwaway installation for the client tests and runs the processes around it. A
 * constructor creates a SQLite file or a MariaDB database, then brings the schema up to date;
 * failures are kept as text for Erreur(), to be read before anything else is called. The Ajouter
 * methods and LancerCampagne fill the tables, after which DemarrerProgramme or DemarrerClient runs
 * against the same database. ServeurSmtpBoite starts a Python mail server, and its files tell
 * which mails and sessions arrived.
 */
#include "support/InstallationClient.h"

#include "core/UtilsAppli.h"

#include "campaigns/FichierConfigSGBD.h"
#include "campaigns/InstallationCampagne.h"
#include "core/FichierIni.h"
#include "core/UtilsAppli.h"
#include "database/CompteursIdentifiants.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/MiseAJourSchema.h"
#include "database/Requete.h"
#include "database/SGBDMySQL.h"
#include "database/SGBDSQLite.h"
#include "database/TablesMessage.h"
#include "support/PortAnnonce.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QThread>
#include <QUuid>

// SQLite needs nothing from outside. The other kind reads its server from the environment and,
// without it, stops with an error before m_sgbd exists.
InstallationClient::InstallationClient(Genre genre) : m_genre(genre)
{
    if (genre == Genre::SQLite) {
        PreparerSQLite();
        Preparer();
        return;
    }
    const QString hote = qEnvironmentVariable("EMAIL_TEST_MYSQL_HOST");
    const QString port = qEnvironmentVariable("EMAIL_TEST_MYSQL_PORT");
    const QString utilisateur = qEnvironmentVariable("EMAIL_TEST_MYSQL_USER");
    // The password is not among the required values: a server may accept an empty one.
    if (hote.isEmpty() || port.isEmpty() || utilisateur.isEmpty()) {
        m_erreur =
            QStringLiteral("EMAIL_TEST_MYSQL_HOST, EMAIL_TEST_MYSQL_PORT and EMAIL_TEST_MYSQL_USER must "
                           "name the MariaDB test server");
        return;
    }
    PreparerMySQL({hote, port.toInt(), utilisateur, qEnvironmentVariable("EMAIL_TEST_MYSQL_PASSWORD")});
    Preparer();
}

InstallationClient::InstallationClient(const ServeurMySQL& serveur) : m_genre(Genre::MySQL)
{
    PreparerMySQL(serveur);
    Preparer();
}

// Runs once the connection is open. An earlier error skips the update, since m_sgbd may then be
// null or unconnected, and a database exception becomes text instead of leaving the constructor.
void InstallationClient::Preparer()
{
    try {
        if (m_erreur.isEmpty())
            MettreAJourSchemaBase(*m_sgbd, m_sgbd->Connexion());
    } catch (const ErreurBaseDeDonnees& erreur) {
        m_erreur = QStringLiteral("schema not created: ") + erreur.Message();
    }
}

// The installation's own connection is closed before its database is dropped. With SQLite there is
// no admin connection and the method ends there.
InstallationClient::~InstallationClient()
{
    m_sgbd.reset();
    if (m_nomConnexionAdmin.isEmpty())
        return;
    {
        // The inner block ends the life of this handle before removeDatabase is called; Qt warns
        // that a connection is still in use when a copy of it exists.
        QSqlDatabase admin = QSqlDatabase::database(m_nomConnexionAdmin);
        QSqlQuery(admin).exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(m_base));
        admin.close();
    }
    QSqlDatabase::removeDatabase(m_nomConnexionAdmin);
}

void InstallationClient::PreparerSQLite()
{
    if (!m_dossier.isValid()) {
        m_erreur = QStringLiteral("no temporary folder");
        return;
    }
    m_sgbd = std::make_unique<SGBDSQLite>();
    m_base = m_dossier.filePath(QStringLiteral("data/email.db"));
    // SQLite creates a missing file but not a missing folder.
    QDir().mkpath(m_dossier.filePath(QStringLiteral("data")));
    if (!m_sgbd->Connecter({}, m_base, {}, {}))
        m_erreur = QStringLiteral("cannot open ") + m_base;
}

void InstallationClient::PreparerMySQL(const ServeurMySQL& serveur)
{
    const QString hote = serveur.hote;
    m_utilisateur = serveur.utilisateur;
    m_motDePasse = serveur.motDePasse;
    m_hote = hote + QLatin1Char(':') + QString::number(serveur.port);
    // Connection names are shared by the whole process and adding one twice replaces the first, so
    // each installation draws its own.
    m_nomConnexionAdmin = QStringLiteral("admin-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_nomConnexionAdmin);
    admin.setHostName(hote);
    admin.setPort(serveur.port);
    admin.setUserName(m_utilisateur);
    admin.setPassword(m_motDePasse);
    if (!admin.open()) {
        m_erreur = QStringLiteral("MariaDB test server unreachable: ") + admin.lastError().text();
        return;
    }
    // Process number and eight hexadecimal digits, as in email_client_4321_00a3f9c2, keep runs on
    // the same server from sharing a database.
    m_base = QStringLiteral("email_client_%1_%2")
                 .arg(QCoreApplication::applicationPid())
                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    QSqlQuery creation(admin);
    // The admin connection creates the database first, because the application's connection opens
    // it by name.
    if (!creation.exec(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4").arg(m_base))) {
        m_erreur = QStringLiteral("cannot create the test database: ") + creation.lastError().text();
        return;
    }
    m_sgbd = std::make_unique<SGBDMySQL>();
    if (!m_sgbd->Connecter(m_hote, m_base, m_utilisateur, m_motDePasse))
        m_erreur = QStringLiteral("cannot connect to the test database ") + m_base;
}

// Gives a client run inside the test a connection of its own, apart from the one the test reads
// with.
std::unique_ptr<SGBD> InstallationClient::NouvelleConnexion() const
{
    return m_sgbd->Cloner();
}

void InstallationClient::Executer(const QString& sql)
{
    m_sgbd->ExecuterRequete(sql);
}

QVariant InstallationClient::Lire(const QString& sql)
{
    RequeteLiberee requete = m_sgbd->OuvrirRequete(sql);
    // First column of the first row, or an invalid value when there is no row. It is copied out
    // before the query is released on return.
    const QVariant valeur = requete->Eof() ? QVariant() : requete->Valeur(0);
    return valeur;
}

// The workstation is stored under "computer-user", as in "PC1-alice", the pair that a client must
// run under to find it. idNumber serves as both the row's index and the installation's number, and
// the SMTP host is this machine.
void InstallationClient::AjouterPoste(const QString& ordinateur, const QString& utilisateur, int idNumber,
                                      int portSmtp, int mailsParSession, int attenteSession)
{
    m_sgbd->ExecuterRequeteFormat(
        QStringLiteral(
            "insert into Parametres (IndicePoste,Poste,IdNumber,Smtp,PortSmtp,Sender,[Reply Email],"
            "[Nb Email By Session],[Wait Session],[Texte Desabonnement Msg Texte]) values "
            "(%d,%s,%d,%s,%d,%s,%s,%d,%d,%s)"),
        idNumber, m_sgbd->FormaterTexteSQL(ordinateur + QLatin1Char('-') + utilisateur), idNumber,
        m_sgbd->FormaterTexteSQL(QStringLiteral("127.0.0.1")), portSmtp,
        m_sgbd->FormaterTexteSQL(QStringLiteral("Poste Expediteur")),
        m_sgbd->FormaterTexteSQL(QStringLiteral("reponse@exemple.test")), mailsParSession, attenteSession,
        m_sgbd->FormaterTexteSQL(QStringLiteral("To stop receiving our mails, reply STOP.")));
}

// Writes the message's files, then the rows that refer to them. Objects are written to the
// message's folder and listed by name; attachments are listed by the path given, and their files
// are left to the caller.
void InstallationClient::AjouterMessage(const MessageTest& message)
{
    const QString dossier = m_dossier.filePath(QStringLiteral("messages/%1").arg(message.indiceMessage));
    QDir().mkpath(dossier);
    const QString cheminHtml = dossier + QStringLiteral("/msg.html");
    const QString cheminTexte = dossier + QStringLiteral("/msg.txt");
    auto ecrire = [](const QString& chemin, const QByteArray& octets) {
        QFile fichier(chemin);
        if (fichier.open(QIODevice::WriteOnly))
            fichier.write(octets);
    };
    // An empty body gets no file. Its path is still stored in the row, and the Msg HTML or Msg TXT
    // flag, set from the same test, says that the body is absent.
    if (!message.html.isEmpty())
        ecrire(cheminHtml, message.html.toUtf8());
    if (!message.texte.isEmpty())
        ecrire(cheminTexte, message.texte.toUtf8());
    for (const auto& [nom, octets] : message.objets)
        ecrire(dossier + QLatin1Char('/') + nom, octets);

    SGBD& s = *m_sgbd;
    // The arguments follow the column list one for one, except LastFileAgeMsgHTML, whose 0 stands
    // in the text itself. A column added here needs its place in all three lists.
    s.ExecuterRequeteFormat(
        QStringLiteral(
            "insert into Messages ([Indice Message],[Indice Dossier],Message,Encodage,Titre,[Chemin Msg "
            "HTML],[Chemin Msg TXT],[Msg HTML],[Msg TXT],TrackingLiens,ReadTracking,Sender,SenderEmail,"
            "[Txt Balise Desabonnement HTML],[Reply Email],Deleted,URLWeb,URLFtp,PortFtp,UserFtp,"
            "PasswordFtp,DataEncodage,ObjectsOnline,LastFileAgeMsgHTML,TxtVisuMailWeb) values "
            "(%d,%d,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%d,%s,%s,%s,%s,0,%s)"),
        message.indiceMessage, message.indiceDossier,
        s.FormaterTexteSQL(QStringLiteral("Message %1").arg(message.indiceMessage)),
        s.FormaterTexteSQL(message.encodage), s.FormaterTexteSQL(message.titre),
        s.FormaterTexteSQL(cheminHtml), s.FormaterTexteSQL(cheminTexte),
        s.FormaterBooleenSQL(!message.html.isEmpty()), s.FormaterBooleenSQL(!message.texte.isEmpty()),
        s.FormaterBooleenSQL(false), s.FormaterBooleenSQL(false),
        s.FormaterTexteSQL(QStringLiteral("Société Exemple")),
        s.FormaterTexteSQL(QStringLiteral("campagnes@exemple.test")),
        s.FormaterTexteSQL(QStringLiteral("unsubscribe")),
        s.FormaterTexteSQL(QStringLiteral("reponse@exemple.test")), s.FormaterBooleenSQL(false),
        s.FormaterTexteSQL(QStringLiteral("http://web.exemple.test/en-ligne/")),
        s.FormaterTexteSQL(message.urlFtp), message.portFtp, s.FormaterTexteSQL(message.utilisateurFtp),
        s.FormaterTexteSQL(message.motDePasseFtp), s.FormaterTexteSQL(QString()), s.FormaterBooleenSQL(false),
        s.FormaterTexteSQL(QStringLiteral("View online")));
    // Objects are numbered from 1 within the message, in the order of the list.
    int numero = 1;
    for (const auto& objet : message.objets) {
        s.ExecuterRequeteFormat(
            QStringLiteral(
                "insert into ObjetsMessages ([Indice Message],[No Objet],Objet,[Type Objet],Inclure,"
                "[A Supprimer],[Possible Inclure]) values (%d,%d,%s,%s,%s,%s,%s)"),
            message.indiceMessage, numero++, s.FormaterTexteSQL(objet.first),
            s.FormaterTexteSQL(QStringLiteral("image/png")), s.FormaterBooleenSQL(true),
            s.FormaterBooleenSQL(false), s.FormaterBooleenSQL(true));
    }
    for (const QString& piece : message.piecesJointes) {
        s.ExecuterRequeteFormat(
            QStringLiteral("insert into Attachments ([Indice Message],Attachment) values (%d,%s)"),
            message.indiceMessage, s.FormaterTexteSQL(piece));
    }
}

// Can be called several times for one message: the table is made by the first call and later ones
// add rows to it. premier is the index of the first new row, so it must lie beyond those already
// used.
void InstallationClient::AjouterDestinataires(int indiceMessage, bool test, const QList<QStringList>& lignes,
                                              int premier)
{
    const QString table = TablesMessage::ObtenirNomTableDestinataires(indiceMessage, test);
    if (!m_sgbd->VerifierExistenceTable(table)) {
        CompteursIdentifiants compteurs(*m_sgbd);
        TablesMessage(*m_sgbd, compteurs)
            .SynchroniserTableDestinataires(indiceMessage, m_sgbd->Connexion(), test);
        // Inside the test for a missing table, because adding the column a second time would fail.
        m_sgbd->ExecuterRequeteFormat(QStringLiteral("alter table [%s] add [Prenom] varchar(50)"), table);
    }
    // One transaction for the whole list, so that thousands of rows cost one commit. If it cannot
    // be opened the inserts still run, and the commit is skipped.
    const bool transaction = m_sgbd->Connexion().transaction();
    int indice = premier;
    for (const QStringList& ligne : lignes) {
        const QString email = ligne.value(0);
        m_sgbd->ExecuterRequeteFormat(
            QStringLiteral("insert into [%s] ([Indice Auto],[Indice Message],Email,Domaine,Prenom) values "
                           "(%d,%d,%s,%s,%s)"),
            table, indice++, indiceMessage, m_sgbd->FormaterTexteSQL(email),
            m_sgbd->FormaterTexteSQL(email.section(QLatin1Char('@'), 1)),
            m_sgbd->FormaterTexteSQL(ligne.value(1)));
    }
    if (transaction)
        m_sgbd->Connexion().commit();
}

void InstallationClient::LancerCampagne(int indiceSuivi, int indiceMessage, int indiceDossier,
                                        int nbDestinataires, const QString& utilisateur, int idNumber,
                                        bool test, bool viaService, const QDateTime& date)
{
    SGBD& s = *m_sgbd;
    // Read once, so the stored date and the Schedule flag are judged against the same moment. A
    // date one hour ahead is kept and marked as scheduled; one an hour past is replaced by now and
    // is not.
    const QDateTime maintenant = QDateTime::currentDateTime();
    s.ExecuterRequeteFormat(
        QStringLiteral(
            "INSERT INTO Ent_Suivis ([Date Heure],[Indice Suivi],[Indice Liste Rouge],[Indice Message],"
            "[Indice Dossier],[Taille Message],[Nb Email Liste Rouge],[Nb Destinataires],[Poste],[Status],"
            "[Nb Sent],[Nb Err],[Nb Read],[Nb Email Invalid],[Nb Desabonnement],[NbLiensClic],"
            "[TailleFichiersHtmlTXT],[TrackingLiens],[ExcludedEmails],[ToSent],[SendViaASP],[Test],"
            "[Schedule],[ReadTracking],[IdCampagneClient],[URLTrackingServer],[URLASPServer]) VALUES "
            "(%s,%d,%d,%d,%d,%s,0,%d,%s,-2,0,0,0,0,0,0,%d,%s,0,%d,%s,%s,%s,%s,%d,%s,%s)"),
        s.FormaterDateHeureSQL(date < maintenant ? maintenant : date), indiceSuivi, 0, indiceMessage,
        indiceDossier, QStringLiteral("  12.50"), nbDestinataires, s.FormaterTexteSQL(utilisateur), 1000,
        s.FormaterBooleenSQL(false), nbDestinataires, s.FormaterBooleenSQL(viaService),
        s.FormaterBooleenSQL(test), s.FormaterBooleenSQL(date > maintenant), s.FormaterBooleenSQL(false),
        indiceSuivi, s.FormaterTexteSQL(QStringLiteral("http://suivi.exemple.test/ret2.php")),
        s.FormaterTexteSQL(QStringLiteral("http://asp.exemple.test")));
    // Ties the new campaign to the installation that is to send it; the row must exist first.
    EnregistrerInstallationCampagne(s, indiceSuivi, idNumber);
}

// With SQLite the host, user and password stay empty and the base is the file's path. A failed
// write is kept in m_erreur, and the path is returned all the same.
QString InstallationClient::EcrireConfiguration()
{
    FichierConfigSGBD configuration;
    configuration.nomSGBD = m_genre == Genre::MySQL ? QStringLiteral("MySQL") : QStringLiteral("SQLite");
    configuration.hote = m_hote;
    configuration.nomBase = m_base;
    configuration.utilisateur = m_utilisateur;
    configuration.motDePasse = m_motDePasse;
    const QString chemin = m_dossier.filePath(QStringLiteral("client/ConfigSGBD.xml"));
    QString erreur;
    if (!configuration.Ecrire(chemin, &erreur))
        m_erreur = erreur;
    return chemin;
}

// Settings for the program, apart from the client's XML file. SQLite needs the type alone; MySQL
// also names server, base, user and the password in the form BrouillerMotDePasse gives it.
QByteArray InstallationClient::IniProgramme() const
{
    if (m_genre == Genre::SQLite)
        return "[Database]\nType=SQLITE\n";
    return "[Database]\nType=MYSQL\nServer=" + m_hote.toUtf8() + "\nDatabase=" + m_base.toUtf8() +
           "\nUser=" + m_utilisateur.toUtf8() + "\nPassword=" + BrouillerMotDePasse(m_motDePasse) + "\n";
}

// Returns null on failure with the reason in *erreur, so erreur must not be null.
std::unique_ptr<TdmProg> InstallationClient::DemarrerProgramme(QString* erreur) const
{
    OptionsDataModule options;
    options.dossierProgramme = Dossier() + QStringLiteral("/application");
    options.dossierExecution = Dossier() + QStringLiteral("/run");
    QFile ini(options.dossierProgramme + QStringLiteral("/email.ini"));
    // The order matters: the folder is made before the file is opened, and the file is opened
    // before it is written.
    if (!QDir().mkpath(options.dossierProgramme) || !ini.open(QIODevice::WriteOnly) ||
        ini.write(IniProgramme()) < 0) {
        *erreur = QStringLiteral("cannot write ") + ini.fileName();
        return nullptr;
    }
    // Closed before the module is built, so that the settings are on disk when it starts.
    ini.close();
    auto module = std::make_unique<TdmProg>(nullptr, options);
    if (!module->Demarre()) {
        *erreur = module->ErreurDemarrage();
        return nullptr;
    }
    return module;
}

// Starts the client under a chosen computer and user name, passed through the environment, so
// several workstations can be played on one machine. The caller owns the process.
std::unique_ptr<QProcess> InstallationClient::DemarrerClient(const QString& ordinateur,
                                                             const QString& utilisateur, bool lireErreurs,
                                                             const QStringList& enveloppe,
                                                             const QString& dossiersPropres)
{
    auto processus = std::make_unique<QProcess>();
    QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
    environnement.insert(QStringLiteral("EMAIL_COMPUTER_NAME"), ordinateur);
    environnement.insert(QStringLiteral("EMAIL_USER_NAME"), utilisateur);
    // Separate data, settings and cache folders make the client look like one from another login.
    // With an empty path it keeps those of the test.
    if (!dossiersPropres.isEmpty())
        for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            const QString dossier = dossiersPropres + QLatin1Char('/') + QLatin1String(variable);
            QDir().mkpath(dossier);
            environnement.insert(QLatin1String(variable), dossier);
        }
    processus->setProcessEnvironment(environnement);
    // The client's errors are either kept for the caller to read or passed on to the test's own
    // error output.
    processus->setProcessChannelMode(lireErreurs ? QProcess::SeparateChannels
                                                 : QProcess::ForwardedErrorChannel);
    const QStringList commande{QStringLiteral(EMAIL_BINARY_DIR "/bin/cvlClientDesktop"),
                               QStringLiteral("-l:EN"), QStringLiteral("--config"), EcrireConfiguration()};
    // A wrapper command may come in front: its first word becomes the program and the client's
    // path one of its arguments. With none, the client itself is first.
    const QStringList complete = enveloppe + commande;
    processus->start(complete.first(), complete.mid(1));
    processus->waitForStarted(10000);
    return processus;
}

ServeurSmtpBoite::ServeurSmtpBoite() = default;

ServeurSmtpBoite::~ServeurSmtpBoite()
{
    Arreter();
}

// Returns an empty text on success and the reason otherwise. The extra options are placed after
// the folder and session file.
QString ServeurSmtpBoite::Demarrer(const QStringList& options)
{
    if (!m_dossier.isValid())
        return QStringLiteral("no temporary folder");
    // The server binds a port of its choosing and announces it: no port is guessed.
    m_processus.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_processus.start(QStringLiteral("/usr/bin/python3"),
                      QStringList{QStringLiteral(EMAIL_SOURCE_DIR "/tests/client/boite_smtp.py"),
                                  m_dossier.filePath(QStringLiteral("boite")), QStringLiteral("--sessions"),
                                  m_dossier.filePath(QStringLiteral("sessions"))} +
                          options);
    if (!m_processus.waitForStarted(10000))
        return QStringLiteral("the SMTP server did not start: ") + m_processus.errorString();
    QString erreur;
    // The port is read from the server's standard output, which is why only its error output is
    // forwarded above.
    m_port = LirePortAnnonce(m_processus, &erreur);
    return m_port > 0 ? QString() : QStringLiteral("the SMTP server did not start: ") + erreur;
}

// Asks first and kills after five seconds without an end. A server already stopped is left alone,
// so an explicit call may be followed by the destructor's.
void ServeurSmtpBoite::Arreter()
{
    if (m_processus.state() != QProcess::NotRunning) {
        m_processus.terminate();
        if (!m_processus.waitForFinished(5000)) {
            m_processus.kill();
            m_processus.waitForFinished(5000);
        }
    }
}

QJsonArray ServeurSmtpBoite::Mails() const
{
    QProcess lecture;
    lecture.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral(EMAIL_SOURCE_DIR "/tests/client/lire_boite.py"),
                   m_dossier.filePath(QStringLiteral("boite"))});
    // A measured run's box holds tens of thousands of mails, each parsed whole.
    lecture.waitForFinished(900000);
    // Output that is not a JSON array gives an empty list.
    return QJsonDocument::fromJson(lecture.readAllStandardOutput()).array();
}

ServeurSmtpBoite::Sessions ServeurSmtpBoite::LireSessions() const
{
    Sessions sessions;
    QFile fichier(m_dossier.filePath(QStringLiteral("sessions")));
    if (!fichier.open(QIODevice::ReadOnly))
        return sessions;
    // A line still being written has no end yet.
    const QList<QByteArray> lignes = fichier.readAll().split('\n');
    // The piece after the last newline is skipped, whether empty or half written. For "+", "3",
    // "+", "0", "+", each ended by a newline, the result is three sessions opened, two closed and
    // one of them without mail.
    for (qsizetype i = 0; i + 1 < lignes.size(); ++i) {
        if (lignes.at(i) == "+") {
            ++sessions.ouvertes;
            continue;
        }
        ++sessions.fermees;
        if (lignes.at(i) == "0")
            ++sessions.sansMail;
    }
    return sessions;
}

// Counts the files without opening them, far cheaper than Mails() while a campaign is running. A
// folder not yet created gives 0.
int ServeurSmtpBoite::NombreMails() const
{
    const QDir nouveaux(m_dossier.filePath(QStringLiteral("boite/new")));
    return static_cast<int>(nouveaux.entryList(QDir::Files).size());
}
