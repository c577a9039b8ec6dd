/*
 * Connects to MySQL or MariaDB through Qt's driver and adapts literals, names and batches to that
 * server. Static helpers probe a server, create its database and word connection errors, working
 * on short-lived named copies so that the caller's connection is left alone. Others reach below
 * Qt: they take the client handle from the driver and call the loaded client library to learn the
 * socket, the session id or the transaction state. Time-outs travel as text in the connection
 * options, so they must be set before the connection opens.
 */
#include "database/SGBDMySQL.h"

#include "database/AttenteServeur.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/MiseAJourSchema.h"
#include "database/TraductionSQL.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

SGBDMySQL::SGBDMySQL(QObject* proprietaire, const QSqlDatabase& connexion, bool possedeConnexion)
    : SGBDDbExpress(proprietaire, connexion, possedeConnexion)
{
    m_codeSGBD = CodeMySQL;
    m_multiUtilisateur = true;
    m_literalVrai = QStringLiteral("1");
    m_valeurVrai = 1;
}

namespace {

// The greeting of a server is waited for as long as the connection itself (connect time-out).
QString OptionsDelais(int lectureS, int connexionS = SGBDMySQL::DelaiConnexionS)
{
    // A repeated marker is filled by one arg() call, so reads and writes share lectureS:
    // OptionsDelais(45) gives 10 seconds to connect and 45 for each of the other two.
    return QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%2;MYSQL_OPT_WRITE_TIMEOUT=%2")
        .arg(connexionS)
        .arg(lectureS);
}

// The client library the driver loaded, for the few functions the driver does not offer (no
// headers needed: their interfaces never changed).
void* FonctionClient(const char* nom)
{
    // RTLD_NOLOAD gives a handle only if the library is already in the process. The functions
    // found therefore belong to the same copy that made the driver's handles; otherwise callers
    // get null and take their fallback.
    void* bibliotheque = ::dlopen("libmariadb.so.3", RTLD_NOW | RTLD_NOLOAD);
    return bibliotheque ? ::dlsym(bibliotheque, nom) : nullptr;
}

void* PoigneeClient(const QSqlDatabase& connexion)
{
    if (!connexion.isOpen() || !connexion.driver())
        return nullptr;
    const QVariant poignee = connexion.driver()->handle();
    // The type name is checked before the cast because the variant's content is read as a raw
    // pointer; both spellings of the type are accepted.
    if (!poignee.isValid() ||
        (qstrcmp(poignee.typeName(), "MYSQL*") != 0 && qstrcmp(poignee.typeName(), "st_mysql*") != 0))
        return nullptr;
    // constData() points at the stored pointer, not at the client structure, hence the extra
    // dereference.
    return *static_cast<void* const*>(poignee.constData());
}

} // namespace

bool SGBDMySQL::SonderServeur(const QSqlDatabase& modele, QString& erreur, int* codeNatif)
{
    static std::atomic<int> numero{0};
    // Qt keeps connections by name and replaces one whose name is used again, so the atomic
    // counter gives each probe its own name, even when several threads probe at once.
    const QString nom = QStringLiteral("sonde-mysql-%1").arg(++numero);
    bool ouverte = false;
    if (codeNatif)
        *codeNatif = 0;
    {
        QSqlDatabase sonde = QSqlDatabase::cloneDatabase(modele, nom);
        sonde.setConnectOptions(OptionsDelais(DelaiConnexionS));
        QElapsedTimer chrono;
        chrono.start();
        {
            const AttenteServeur::Appel appel(sonde, AttenteServeur::Genre::Connexion);
            ouverte = sonde.open();
        }
        if (!ouverte) {
            // The error is read before close(), while the probe still holds it.
            erreur = ExpliquerErreurConnexion(sonde.lastError(), sonde);
            if (codeNatif)
                *codeNatif = sonde.lastError().nativeErrorCode().toInt();
            // A refusal comes at once; a silent server runs into the time-out.
            if (chrono.elapsed() >= (DelaiConnexionS - 1) * 1000)
                erreur =
                    QStringLiteral("The database server %1 did not answer within %2 seconds (time-out).\n%3")
                        .arg(modele.hostName())
                        .arg(DelaiConnexionS)
                        .arg(erreur);
        }
        sonde.close();
    }
    // The block above has ended, so no QSqlDatabase object refers to the name any more; Qt warns
    // of a connection still in use if one is alive at this call.
    QSqlDatabase::removeDatabase(nom);
    return ouverte;
}

QString SGBDMySQL::AdresseServeur(const QSqlDatabase& connexion)
{
    const QString hote = connexion.hostName().isEmpty() ? QStringLiteral("localhost") : connexion.hostName();
    // DefinirServeur leaves the port at -1 when none was given, so host db is shown as db:3306,
    // the default port of MySQL.
    return hote + QLatin1Char(':') + QString::number(connexion.port() > 0 ? connexion.port() : 3306);
}

QString SGBDMySQL::ExpliquerErreurConnexion(const QSqlError& erreur, const QSqlDatabase& connexion)
{
    const QString serveur = AdresseServeur(connexion);
    const QString utilisateur = connexion.userName();
    const QString base = connexion.databaseName();
    // Qt gives the native code as text; one that is empty or not a number converts to 0 and ends
    // in the default case.
    switch (erreur.nativeErrorCode().toInt()) {
    case 2002: // no server on the local socket
    case 2003: // nothing listens at host:port
    case 2005: // unknown host name
        return QStringLiteral("No database server answers at %1: no server runs there, or the host name or "
                              "the port is wrong.\nCheck the Server setting (host or host:port) and that "
                              "the server is running.")
            .arg(serveur);
    case ErreurAccesRefuse:
        return QStringLiteral(
                   "The database server %1 refused the user \"%2\": the password is wrong, or this "
                   "user may not connect from this computer.\nCheck the User and the Password.")
            .arg(serveur, utilisateur);
    case ErreurAccesBaseRefuse:
        return QStringLiteral("The user \"%1\" may not use the database \"%2\" on the server %3 (access "
                              "denied).\nAsk the server's administrator to grant this user all rights on it.")
            .arg(utilisateur, base, serveur);
    case ErreurBaseInconnue:
        return QStringLiteral("The database \"%1\" does not exist on the server %2.").arg(base, serveur);
    default: {
        const QString texte = ErreurBaseDeDonnees(erreur).Message();
        return QStringLiteral("The database \"%1\" on the server %2 could not be opened: %3")
            .arg(base, serveur, texte.isEmpty() ? QStringLiteral("the server could not be reached.") : texte);
    }
    }
}

bool SGBDMySQL::CreerBase(const QSqlDatabase& modele, QString& erreur)
{
    static std::atomic<int> numero{0};
    const QString nom = QStringLiteral("creation-mysql-%1").arg(++numero);
    const QString base = modele.databaseName();
    bool creee = false;
    {
        QSqlDatabase serveur = QSqlDatabase::cloneDatabase(modele, nom);
        // Logging in with the name of a database that does not exist yet would be refused
        // (ErreurBaseInconnue), so the connection is made without one. The name stays in base.
        serveur.setDatabaseName(QString());
        serveur.setConnectOptions(OptionsDelais(DelaiConnexionS));
        if (!serveur.open()) {
            erreur = ExpliquerErreurConnexion(serveur.lastError(), serveur);
        } else {
            // The query lives only in this branch, so it is gone before the connection is closed
            // and removed.
            QSqlQuery creation(serveur);
            QString nomSql = base;
            // A backtick inside a quoted name must be doubled: a`b is sent as `a``b`.
            nomSql.replace(QLatin1Char('`'), QStringLiteral("``"));
            // With IF NOT EXISTS, a database that is already there counts as success.
            creee = creation.exec(
                QStringLiteral("CREATE DATABASE IF NOT EXISTS `%1` %2").arg(nomSql, JeuCaracteresMySQL()));
            if (!creee) {
                const QSqlError refus = creation.lastError();
                const int code = refus.nativeErrorCode().toInt();
                // Both codes are worded as a missing right; another failure keeps the server's own
                // text. The sentence chosen here then becomes the third part of the full message
                // below.
                erreur = code == ErreurAccesBaseRefuse || code == 1227
                             ? QStringLiteral("The user \"%1\" may not create it.").arg(modele.userName())
                             : QStringLiteral("It could not be created: %1")
                                   .arg(ErreurBaseDeDonnees(refus).Message());
                erreur =
                    QStringLiteral("The database \"%1\" does not exist on the server %2. %3\nAsk the "
                                   "server's administrator to create it (CREATE DATABASE `%4` CHARACTER SET "
                                   "utf8mb4) and to grant the user all rights on it, or name an existing "
                                   "database.")
                        .arg(base, AdresseServeur(modele), erreur, nomSql);
            }
        }
        serveur.close();
    }
    QSqlDatabase::removeDatabase(nom);
    return creee;
}

void SGBDMySQL::DefinirDelaiLecture(QSqlDatabase& connexion, int secondes)
{
    // Only the read and write waits change; the connect wait goes back to DelaiConnexionS, and the
    // whole option string is replaced.
    connexion.setConnectOptions(OptionsDelais(secondes));
}

void SGBDMySQL::DefinirDelais(QSqlDatabase& connexion, int secondes)
{
    connexion.setConnectOptions(OptionsDelais(secondes, secondes));
}

int SGBDMySQL::DelaiLecture(const QSqlDatabase& connexion)
{
    // The value is read back from the text OptionsDelais wrote: MYSQL_OPT_READ_TIMEOUT=45 gives
    // 45. Options without that entry give 0.
    static const QRegularExpression lecture(QStringLiteral("MYSQL_OPT_READ_TIMEOUT=(\\d+)"));
    const QRegularExpressionMatch valeur = lecture.match(connexion.connectOptions());
    return valeur.hasMatch() ? valeur.captured(1).toInt() : 0;
}

int SGBDMySQL::SocketConnexion(const QSqlDatabase& connexion)
{
    using FonctionSocket = int (*)(void*);
    // Looked up on the first call and kept for the process. Without the function or an open handle
    // the answer is -1, which PairSocket and ServeurAFermeConnexion take as no socket.
    static const auto socketDe = reinterpret_cast<FonctionSocket>(FonctionClient("mysql_get_socket"));
    void* mysql = PoigneeClient(connexion);
    return socketDe && mysql ? socketDe(mysql) : -1;
}

QByteArray SGBDMySQL::PairSocket(int socket)
{
    sockaddr_storage adresse{};
    socklen_t taille = sizeof adresse;
    if (socket < 0 || ::getpeername(socket, reinterpret_cast<sockaddr*>(&adresse), &taille) != 0)
        return {};
    // getpeername sets taille to the length it filled, 16 bytes for IPv4, so only the address
    // itself is returned and two sockets to the same server and port compare equal.
    return QByteArray(reinterpret_cast<const char*>(&adresse), static_cast<qsizetype>(taille));
}

int SGBDMySQL::CouperConnexionsVers(const QByteArray& pair)
{
    // PairSocket also returns an empty value for sockets that are not connected; without this test
    // an empty pair would match all of those.
    if (pair.isEmpty())
        return 0;
    // A connection still in its greeting has no handle to ask for its socket yet: the process's
    // descriptors are the one list that holds it. A number closed and opened again by another thread
    // between the peer check and shutdown() is, at the session's end, a worker's new connection to
    // the same server, which is to be cut anyway (a descriptor other than a socket refuses shutdown).
    int coupees = 0;
    const QDir descripteurs(QStringLiteral("/proc/self/fd"));
    // QDir::System is needed because the entries lead to sockets, not regular files. The list is
    // complete before the loop starts, so a descriptor may have closed meanwhile; fstat then fails
    // and it is passed over.
    for (const QString& nom : descripteurs.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const int socket = nom.toInt(&ok);
        struct stat etat
        {
        };
        // shutdown() ends the traffic but leaves the descriptor open: its owner still closes it,
        // and the number cannot be reused under that owner in the meantime.
        if (ok && ::fstat(socket, &etat) == 0 && S_ISSOCK(etat.st_mode) && PairSocket(socket) == pair &&
            ::shutdown(socket, SHUT_RDWR) == 0)
            ++coupees;
    }
    return coupees;
}

quint64 SGBDMySQL::IdentifiantSession(const QSqlDatabase& connexion)
{
    // Read from the client library without a round trip; by the statement when it is not there.
    using FonctionId = unsigned long (*)(void*);
    static const auto idDe = reinterpret_cast<FonctionId>(FonctionClient("mysql_thread_id"));
    void* mysql = PoigneeClient(connexion);
    // No open handle means no session, so the statement below is not tried on a closed connection.
    if (!mysql)
        return 0;
    if (idDe)
        return idDe(mysql);
    QSqlQuery requete(connexion);
    return requete.exec(QStringLiteral("SELECT CONNECTION_ID()")) && requete.next()
               ? requete.value(0).toULongLong()
               : 0;
}

bool SGBDMySQL::ServeurAFermeConnexion(const QSqlDatabase& connexion)
{
    const int socket = SocketConnexion(connexion);
    if (socket < 0)
        return false;
    // Between statements the server sends nothing: an end of stream or an error on the socket
    // means it went away. Data alone (a result not yet read) does not count.
    pollfd attente{socket, POLLRDHUP, 0};
    // A zero time-out makes poll return at once. POLLHUP and POLLERR are reported without being
    // asked for, so only POLLRDHUP, the peer's end of stream, is requested above.
    return ::poll(&attente, 1, 0) > 0 && (attente.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

bool SGBDMySQL::TransactionEnCours(const QSqlDatabase& connexion)
{
    using FonctionInfo = char (*)(void*, int, void*, ...);
    static const auto infoDe = reinterpret_cast<FonctionInfo>(FonctionClient("mariadb_get_infov"));
    constexpr int etatServeur = 30; // MARIADB_CONNECTION_SERVER_STATUS
    constexpr unsigned enTransaction = 1, autocommit = 2;
    void* mysql = PoigneeClient(connexion);
    unsigned etat = 0;
    // A missing function, a closed connection or a failed call all answer true, so callers take
    // the cautious path.
    if (!infoDe || !mysql || infoDe(mysql, etatServeur, &etat) != 0)
        return true;
    // Status 2 (autocommit on, nothing open) gives false; 3 gives true because a transaction is
    // open, and 0 gives true because autocommit is off.
    return (etat & enTransaction) != 0 || (etat & autocommit) == 0;
}

void SGBDMySQL::DefinirServeur(QSqlDatabase& connexion, const QString& serveur)
{
    connexion.setConnectOptions(OptionsDelais(DelaiLectureS));
    const int deuxPoints = serveur.indexOf(QLatin1Char(':'));
    // Exactly one colon, not in first place, can introduce a port: db:3307 gives host db and port
    // 3307. An IPv6 address such as ::1 has several and is kept whole as the host.
    if (deuxPoints > 0 && serveur.count(QLatin1Char(':')) == 1) {
        bool ok = false;
        const int port = serveur.mid(deuxPoints + 1).toInt(&ok);
        // When the part after the colon is not a port from 1 to 65535, as in db:70000, the whole
        // text becomes the host name.
        if (ok && port > 0 && port < 65536) {
            connexion.setHostName(serveur.left(deuxPoints));
            connexion.setPort(port);
            return;
        }
    }
    connexion.setHostName(serveur);
    // -1 is Qt's value for the default port; it also clears a port set earlier on the same
    // connection.
    connexion.setPort(-1);
}

bool SGBDMySQL::Connecter(const QString& serveur, const QString& base, const QString& utilisateur,
                          const QString& motDePasse)
{
    try {
        // A failure to prepare the connection is turned into false, like a failed open().
        PreparerConnexionPropre();
    } catch (const std::exception&) {
        return false;
    }
    // Host, time-outs, database and user must all be set before open(), which is when Qt reads
    // them.
    DefinirServeur(m_connexion, serveur);
    m_connexion.setDatabaseName(base);
    m_connexion.setUserName(utilisateur);
    m_connexion.setPassword(motDePasse);
    return m_connexion.open();
}

QString SGBDMySQL::TraduireSQL(const QString& sql) const
{
    // Built once and shared by all instances. The two words come in the opposite order to those of
    // SGBDAccess.
    static const TraductionSQL traduction{QLatin1Char('`'), false, QStringLiteral("IIF"),
                                          QStringLiteral("IFF")};
    return traduction.Traduire(sql);
}

void SGBDMySQL::ExecuterEnUnAller(const QStringList& requetes)
{
    if (requetes.isEmpty())
        return;
    std::lock_guard verrou(Verrou());
    QSqlDatabase connexion = Connexion();
    AssurerOuverture(connexion);
    QStringList traduites;
    for (const QString& requete : requetes)
        traduites.append(TraduireSQL(requete));
    // Statements are translated one by one, then sent as a single text, so two of them travel as
    // first;\nsecond.
    const QString lot = traduites.join(QStringLiteral(";\n"));
    QSqlQuery requete(connexion);
    // This call reports only a failure of the first statement. Errors of later ones appear while
    // the results are walked through below, which also empties the connection for its next
    // statement.
    Executer(connexion, requete, lot);
    // The server stops at the first failing statement: its error comes with the result after the
    // last one that ran.
    while (requete.nextResult()) {
    }
    // Statements that ran before the failing one are not undone here.
    if (requete.lastError().isValid()) {
        ErreurBaseDeDonnees erreur(requete.lastError(), lot);
        // The EnvoiSQL of Executer ended when that call returned, so a connection lost during the
        // later results is handled here, before the throw.
        TraiterPerteConnexion(connexion, erreur);
        throw erreur;
    }
}

int SGBDMySQL::DescripteurServeur() const
{
    return SocketConnexion(Connexion());
}

QString SGBDMySQL::FormaterTexteSQL(const QString& texte) const
{
    // Quotes are doubled first, then backslashes: MySQL reads a backslash as an escape.
    QString resultat = SGBDDbExpress::FormaterTexteSQL(texte);
    // A path such as C:\temp is written C:\\temp, which the server reads back as one backslash.
    resultat.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return resultat;
}

QString SGBDMySQL::FormaterDateSQL(const QDate& date) const
{
    if (!date.isValid())
        return FormaterNullSQL();
    // Two single quotes in a Qt format stand for one literal quote: 5 March 2024 gives
    // '2024-03-05'.
    return date.toString(u"''yyyy-MM-dd''");
}

QString SGBDMySQL::FormaterDateHeureSQL(const QDateTime& dateHeure) const
{
    if (!dateHeure.isValid())
        return FormaterNullSQL();
    // The format stops at seconds, so milliseconds are dropped: 14:07:09.250 is written 14:07:09.
    return dateHeure.toString(u"''yyyy-MM-dd HH:mm:ss''");
}

QString SGBDMySQL::FormaterIdentifiantSQL(const QString& nom) const
{
    // A name that already holds a backtick, such as `a`.`b`, is taken as quoted and returned
    // unchanged.
    if (nom.contains(QLatin1Char('`')))
        return nom;
    return QLatin1Char('`') + nom + QLatin1Char('`');
}

void SGBDMySQL::SupprimerIndex(const QString& table, const QString& index)
{
    // MySQL gives this name to the primary key's index: for table t the statement is ALTER TABLE
    // `t` DROP PRIMARY KEY.
    if (index == QLatin1String("PRIMARY"))
        ExecuterRequeteFormat("ALTER TABLE %s DROP PRIMARY KEY", FormaterIdentifiantSQL(table));
    else
        SGBDDbExpress::SupprimerIndex(table, index);
}

std::unique_ptr<SGBD> SGBDMySQL::Cloner() const
{
    // The clone gets a connection of its own, and true makes it the owner. It is built from the
    // same kind of settings, not shared with this object.
    return std::make_unique<SGBDMySQL>(m_proprietaire, CreerConnexionSemblable(), true);
}

QString SGBDMySQL::ReecrireLigneScript(const QString& ligne) const
{
    QString resultat = ligne;
    // The whole line is changed, not only its quoted texts, so a script cannot use MySQL escapes:
    // \n in a literal is stored as a backslash and the letter n.
    resultat.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return resultat;
}
