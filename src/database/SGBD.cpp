#include "database/SGBD.h"

#include "core/Windows1252.h"
#include "database/AttenteServeur.h"
#include "database/BorneRequete.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/ParamConnectionSGBD.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBDMySQL.h"
#include "database/SGBDSQLServer.h"
#include "database/SGBDSQLite.h"
#include "database/ServeurIndisponible.h"

#include <QAtomicInteger>
#include <QRegularExpression>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

QAtomicInteger<quint64> compteurConnexions;

} // namespace

SGBD::SGBD(QObject* proprietaire, const QSqlDatabase& connexion, bool possedeConnexion)
    : m_proprietaire(proprietaire), m_connexion(connexion), m_possedeConnexion(possedeConnexion)
{
}

SGBD::~SGBD()
{
    if (m_possedeConnexion)
        SupprimerConnexion(m_connexion);
}

// ---------------------------------------------------------------------------------------------
// Datasets

void SGBD::LibererRequete(Requete* requete)
{
    std::lock_guard verrou(m_verrou);
    requete->Fermer();
    delete requete;
}

void SGBD::RemplacerSQLRequete(const QString& sql, Requete* requete)
{
    requete->DefinirSql(TraduireSQL(sql));
}

void SGBD::RemplacerSQLRequeteSiPresente(const QString& sql, Requete* requete)
{
    if (requete)
        RemplacerSQLRequete(sql, requete);
}

bool SGBD::VerifierExistenceTable(const QString& table)
{
    try {
        ExecuterRequeteFormat("select * from %s where 0=1", FormaterIdentifiantSQL(table));
        return true;
    } catch (const ErreurBaseDeDonnees& erreur) {
        // A lost server says nothing of the table: read as "absent", it would have a table made
        // again or a copy refused for the wrong reason.
        if (erreur.ConnexionPerdue())
            throw;
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Counting

int SGBD::CompterEnregistrements(const QString& table, const QString& condition)
{
    QString sql = QStringLiteral("select count(*) as nbEnr from [%1] ").arg(table);
    if (!condition.isEmpty())
        sql += QStringLiteral(" where ") + condition;
    RequeteLiberee requete(OuvrirRequete(sql));
    return requete->Valeur(QStringLiteral("nbEnr")).toInt();
}

int SGBD::CompterLignesRequeteConnexion(const QSqlDatabase& connexion, const QString& sql)
{
    static const QRegularExpression from(QStringLiteral("\\sfrom\\s"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression orderBy(QStringLiteral("\\sorder\\s+by\\s"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Rows that a count over the FROM part would not give: grouped, distinct or nested selects.
    static const QRegularExpression regroupe(
        QStringLiteral("\\b(distinct|group\\s+by|union)\\b|\\(\\s*select\\b"),
        QRegularExpression::CaseInsensitiveOption);
    QString reste = sql;
    const QRegularExpressionMatch ordre = orderBy.match(reste);
    if (ordre.hasMatch())
        reste.truncate(ordre.capturedStart() + 1);
    QString requete;
    if (regroupe.match(reste).hasMatch()) {
        requete = QStringLiteral("select count(*) as nbEnr from (%1) nbEnrSource ").arg(reste);
    } else {
        const QRegularExpressionMatch debut = from.match(reste);
        reste = debut.hasMatch() ? reste.mid(debut.capturedStart()) : QStringLiteral("from ") + reste;
        requete = QStringLiteral("select count(*) as nbEnr %1 ").arg(reste);
    }
    RequeteLiberee resultat(OuvrirRequeteConnexion(connexion, requete));
    return resultat->Valeur(QStringLiteral("nbEnr")).toInt();
}

int SGBD::CompterLignesRequete(const QString& sql)
{
    return CompterLignesRequeteConnexion(m_connexion, sql);
}

bool SGBD::LireEntier(int& valeur, const QString& sql)
{
    RequeteLiberee requete(OuvrirRequete(sql));
    if (requete->Eof() || requete->NombreChamps() < 1)
        return false;
    valeur = requete->Valeur(0).toInt();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Booleans

bool SGBD::LireBooleen(const QSqlField& champ) const
{
    if (champ.metaType().id() == QMetaType::Bool)
        return champ.value().toBool();
    return champ.value().toLongLong() != m_valeurFaux;
}

bool SGBD::LireBooleen(const QVariant& valeur) const
{
    if (valeur.metaType().id() == QMetaType::Bool)
        return valeur.toBool();
    return valeur.toLongLong() != m_valeurFaux;
}

void SGBD::EcrireBooleen(QSqlField& champ, bool valeur) const
{
    if (champ.metaType().id() == QMetaType::Bool)
        champ.setValue(valeur);
    else
        champ.setValue(valeur ? m_valeurVrai : m_valeurFaux);
}

// ---------------------------------------------------------------------------------------------
// Literals

QString SGBD::FormaterTexteSQL(const QString& texte) const
{
    QString resultat;
    resultat.reserve(texte.size() + 8);
    resultat += QLatin1Char('\'');
    for (qsizetype i = 0; i < texte.size(); ++i) {
        const QChar c = texte.at(i);
        if (c.unicode() < 32) {
            resultat += QLatin1Char(' ');
        } else if (c == QLatin1Char('\'')) {
            resultat += QLatin1String("''");
        } else if (c.isHighSurrogate() && i + 1 < texte.size() && texte.at(i + 1).isLowSurrogate()) {
            resultat += c;
            resultat += texte.at(++i);
        } else if (c.isSurrogate()) {
            // Half a pair: a driver that reads the statement as UTF-16 would take the next unit,
            // the closing quote perhaps, as its other half.
            resultat += QChar(QChar::ReplacementCharacter);
        } else {
            resultat += c;
        }
    }
    resultat += QLatin1Char('\'');
    return resultat;
}

QString SGBD::FormaterTexteSQLDepuisC(const char* texte) const
{
    return FormaterTexteSQL(texte ? DecoderWindows1252(QByteArrayView(texte, std::strlen(texte)))
                                  : QString());
}

QString SGBD::FormaterReelSQL(double valeur) const
{
    if (!std::isfinite(valeur))
        return FormaterNullSQL();
    // QString::number never uses the locale: "." is the only decimal point it writes.
    return QString::number(valeur, 'g', 15);
}

QString SGBD::FormaterBooleenSQL(bool valeur) const
{
    return valeur ? m_literalVrai : m_literalFaux;
}

QString SGBD::FormaterNullSQL() const
{
    return QStringLiteral("NULL");
}

QString SGBD::FormaterValeurChampSQL(const QSqlField& champ) const
{
    const QVariant valeur = champ.value();
    switch (champ.metaType().id()) {
    case QMetaType::QString:
    case QMetaType::QChar:
        return FormaterTexteSQL(valeur.toString());
    case QMetaType::Bool:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return FormaterBooleenSQL(LireBooleen(champ));
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
        return QString::number(valeur.toLongLong());
    case QMetaType::ULongLong:
        return QString::number(valeur.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return FormaterReelSQL(valeur.toDouble());
    case QMetaType::QDate: {
        // A null date is the platform's day zero, as the other kinds of this program wrote it.
        const QDate date = valeur.isNull() ? QDate(1899, 12, 30) : valeur.toDate();
        return FormaterDateSQL(date);
    }
    case QMetaType::QDateTime:
        if (valeur.isNull())
            return FormaterNullSQL();
        return FormaterDateHeureSQL(valeur.toDateTime());
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------------------------
// Connections

QString SGBD::PiloteQt(int codeSGBD)
{
    switch (codeSGBD) {
    case CodeSQLite:
        return QStringLiteral("QSQLITE");
    case CodeMySQL:
        return QStringLiteral("QMYSQL");
    case CodeSQLServer:
        return QStringLiteral("QODBC");
    default:
        return {};
    }
}

QSqlDatabase SGBD::NouvelleConnexion(int codeSGBD)
{
    const QString pilote = PiloteQt(codeSGBD);
    if (pilote.isEmpty())
        throw ErreurBaseDeDonnees(
            QStringLiteral("No database driver for this kind of database (code %1).").arg(codeSGBD));
    const QString nom = QStringLiteral("SGBD-%1").arg(compteurConnexions.fetchAndAddRelaxed(1) + 1);
    QSqlDatabase connexion = QSqlDatabase::addDatabase(pilote, nom);
    if (codeSGBD == CodeSQLite)
        SGBDSQLite::ConfigurerConnexion(connexion);
    return connexion;
}

void SGBD::SupprimerConnexion(QSqlDatabase& connexion)
{
    if (!connexion.isValid()) {
        connexion = QSqlDatabase();
        return;
    }
    const QString nom = connexion.connectionName();
    connexion.close();
    connexion = QSqlDatabase();
    if (QSqlDatabase::contains(nom))
        QSqlDatabase::removeDatabase(nom);
}

QSqlDatabase SGBD::CreerConnexionSemblable() const
{
    return CreerConnexionSemblable(m_connexion);
}

QSqlDatabase SGBD::CreerConnexionSemblable(const QSqlDatabase& source)
{
    if (!source.isValid())
        throw ErreurBaseDeDonnees(QStringLiteral("There is no connection to copy."));
    const QString nom = QStringLiteral("SGBD-%1").arg(compteurConnexions.fetchAndAddRelaxed(1) + 1);
    // Cloning by name is the form that may be called from another thread than the source's.
    QSqlDatabase connexion = QSqlDatabase::cloneDatabase(source.connectionName(), nom);
    if (!connexion.isValid())
        throw ErreurBaseDeDonnees(QStringLiteral("The connection could not be copied."));
    // A copy serves a worker thread, whose large statements may rightly keep the server busy for long.
    if (connexion.driverName() == QLatin1String("QMYSQL"))
        SGBDMySQL::DefinirDelaiLecture(connexion, SGBDMySQL::DelaiLectureS);
    if (connexion.driverName() == QLatin1String("QMYSQL") && !connexion.open()) {
        const QSqlError erreur = connexion.lastError();
        SupprimerConnexion(connexion);
        throw ErreurBaseDeDonnees(erreur);
    }
    return connexion;
}

void SGBD::CopierParametresConnexion(const QSqlDatabase& source, QSqlDatabase& cible)
{
    if (!source.isValid() || !cible.isValid() || source.driverName() != cible.driverName())
        throw ErreurBaseDeDonnees(
            QStringLiteral("Connection settings can only be copied between connections of "
                           "the same driver."));
    cible.close();
    cible.setHostName(source.hostName());
    cible.setPort(source.port());
    cible.setDatabaseName(source.databaseName());
    cible.setUserName(source.userName());
    cible.setPassword(source.password());
    cible.setConnectOptions(source.connectOptions());
    cible.setNumericalPrecisionPolicy(source.numericalPrecisionPolicy());
}

void SGBD::RefuserSiAbandonne(const QSqlDatabase& connexion)
{
    if (!ServeurIndisponible::Abandonne())
        return;
    ErreurBaseDeDonnees erreur(
        QStringLiteral("The database server %1 does not answer: the session ends without waiting for it.")
            .arg(SGBDMySQL::AdresseServeur(connexion)));
    erreur.MarquerConnexionPerdue();
    throw erreur;
}

void SGBD::AssurerOuverture(QSqlDatabase& connexion) const
{
    if (!connexion.isValid())
        throw ErreurBaseDeDonnees(QStringLiteral("The database is not connected."));
    if (connexion.driverName() == QLatin1String("QMYSQL"))
        RefuserSiAbandonne(connexion);
    ReprendreConnexionFermee(connexion);
    if (connexion.isOpen())
        return;
    AttenteServeur::Appel appel(connexion, AttenteServeur::Genre::Connexion);
    if (!connexion.open()) {
        ErreurBaseDeDonnees erreur(connexion.lastError());
        TraiterPerteConnexion(connexion, erreur, appel.DureeMs());
        throw erreur;
    }
    ServeurIndisponible::Retabli();
    ApresOuverture(connexion);
}

bool SGBD::EstCodeConnexionPerdue(const QString& pilote, const QString& codeNatif)
{
    if (pilote != QLatin1String("QMYSQL"))
        return false;
    // Client codes: cannot connect (2002, 2003), server gone or lost (2006, 2013, 2055); server
    // codes: shutdown under way (1053), connection killed (1927), idle connection closed (4031).
    static const int codes[] = {1053, 1927, 2002, 2003, 2006, 2013, 2055, 4031};
    bool ok = false;
    const int code = codeNatif.toInt(&ok);
    return ok && std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

void SGBD::TraiterPerteConnexion(QSqlDatabase& connexion, ErreurBaseDeDonnees& erreur, qint64 dureeMs)
{
    if (!connexion.isValid() || !EstCodeConnexionPerdue(connexion.driverName(), erreur.CodeNatif()))
        return;
    erreur.MarquerConnexionPerdue();
    ServeurIndisponible::Noter();
    const QString adresse = SGBDMySQL::AdresseServeur(connexion);
    const QString suite = QStringLiteral("check that the server runs, then try again.");
    switch (erreur.CodeNatif().toInt()) {
    case 2002:
    case 2003:
        erreur.Reformuler(SGBDMySQL::ExpliquerErreurConnexion(
            QSqlError(erreur.TexteDuPilote(), {}, QSqlError::ConnectionError, erreur.CodeNatif()),
            connexion));
        break;
    case 2013:
    case 2055: {
        // The statement may have reached the server and run there: it is not sent again.
        const int delaiS = BorneRequete::DelaiAnnonceS(connexion);
        const bool delaiEcoule = delaiS > 0 && dureeMs >= (delaiS - 1) * 1000LL;
        const bool lecture = EstLecture(erreur.Sql());
        QString texte;
        if (erreur.ServeurInjoignable())
            texte =
                QStringLiteral("The database server %1 does not answer: no reply came within %2 seconds, and "
                               "a second connection could not reach it either, so the program stopped "
                               "waiting. ")
                    .arg(adresse)
                    .arg(delaiS);
        else if (delaiEcoule)
            texte = QStringLiteral("The database server %1 does not answer: no reply came within %2 "
                                   "seconds, and the program stopped waiting. ")
                        .arg(adresse)
                        .arg(delaiS);
        else
            texte = QStringLiteral("The connection to the database server %1 was lost during the statement "
                                   "(the server stopped, or a network failed). ")
                        .arg(adresse);
        texte += lecture ? QStringLiteral("Nothing was read; ") + suite
                         : QStringLiteral("The change was not confirmed by the server: once it answers, "
                                          "look whether it is there before making it again.");
        erreur.Reformuler(texte);
        break;
    }
    default:
        erreur.Reformuler(QStringLiteral("The database server %1 does not answer: it closed the connection "
                                         "(it stopped, restarted or ended this session). %2")
                              .arg(adresse, EstLecture(erreur.Sql())
                                                ? QStringLiteral("Nothing was read; ")
                                                : QStringLiteral("What was being saved was not saved; ")) +
                          suite);
        break;
    }
    qWarning("Database server %s: %s", qUtf8Printable(adresse), qUtf8Printable(erreur.TexteDuPilote()));
    connexion.close();
}

void SGBD::TraiterArretBorne(const QSqlDatabase& connexion, ErreurBaseDeDonnees& erreur)
{
    erreur.MarquerRequeteArretee();
    const QString adresse = SGBDMySQL::AdresseServeur(connexion);
    const int delaiS = BorneRequete::DelaiAnnonceS(connexion);
    erreur.Reformuler(
        EstLecture(erreur.Sql())
            ? QStringLiteral(
                  "The database server %1 was still busy with this read after %2 seconds: the program "
                  "stopped it there. Nothing was changed; try again when the server is less busy.")
                  .arg(adresse)
                  .arg(delaiS)
            : QStringLiteral("The database server %1 was still busy with this change after %2 seconds: the "
                             "program stopped it there and the server undid it, so nothing of it was saved. "
                             "Try again when the server is less busy.")
                  .arg(adresse)
                  .arg(delaiS));
    qWarning("Database server %s: a statement stopped at its bound", qUtf8Printable(adresse));
}

bool SGBD::EstLecture(const QString& sql)
{
    static const QRegularExpression lecture(QStringLiteral("^\\s*\\(*\\s*(select|show|describe|explain)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    return lecture.match(sql).hasMatch() && !sql.contains(QLatin1String(" into "), Qt::CaseInsensitive);
}

void SGBD::ReprendreConnexionFermee(QSqlDatabase& connexion)
{
    if (!connexion.isOpen() || connexion.driverName() != QLatin1String("QMYSQL") ||
        !SGBDMySQL::ServeurAFermeConnexion(connexion))
        return;
    const bool transaction = SGBDMySQL::TransactionEnCours(connexion);
    connexion.close();
    if (!transaction)
        return;
    ErreurBaseDeDonnees erreur(QStringLiteral("MySQL server has gone away"));
    erreur.MarquerConnexionPerdue();
    erreur.Reformuler(QStringLiteral("The database server %1 does not answer: it closed the connection (it "
                                     "stopped or restarted) during the work under way, which it has undone. "
                                     "Check that the server runs, then try again.")
                          .arg(SGBDMySQL::AdresseServeur(connexion)));
    throw erreur;
}

void SGBD::ApresOuverture(QSqlDatabase&) const {}

void SGBD::PreparerConnexionPropre()
{
    const QString pilote = PiloteQt(m_codeSGBD);
    if (m_connexion.isValid() && m_connexion.driverName() == pilote) {
        m_connexion.close();
        return;
    }
    if (m_possedeConnexion)
        SupprimerConnexion(m_connexion);
    m_connexion = NouvelleConnexion(m_codeSGBD);
    m_possedeConnexion = true;
}

bool SGBD::TesterConnexion(const ParamConnectionSGBD& parametres, QString* raison)
{
    const int code = ObtenirCodeSGBD(parametres.typeSGBD);
    QString erreur;
    switch (code) {
    case CodeAccess:
        erreur = QStringLiteral("Access databases are not available on this system.");
        break;
    case CodeSQLServer:
    case CodeMySQL: {
        if (code == CodeSQLServer &&
            parametres.securite.compare(QLatin1String("SQL SERVER"), Qt::CaseInsensitive) != 0) {
            erreur = SGBDSQLServer::MessageSecuriteIntegreeIndisponible();
            break;
        }
        if (!QSqlDatabase::isDriverAvailable(PiloteQt(code))) {
            erreur = QStringLiteral("The database driver %1 is not installed.").arg(PiloteQt(code));
            break;
        }
        QSqlDatabase connexion = NouvelleConnexion(code);
        if (code == CodeMySQL) {
            SGBDMySQL::DefinirServeur(connexion, parametres.serveur);
            connexion.setDatabaseName(parametres.base);
            connexion.setUserName(parametres.utilisateur);
            connexion.setPassword(parametres.motDePasse);
        } else {
            connexion.setDatabaseName(SGBDSQLServer::ChaineConnexionOdbc(
                parametres.serveur, parametres.base, parametres.utilisateur, parametres.motDePasse));
        }
        if (!connexion.open()) {
            erreur = code == CodeMySQL ? SGBDMySQL::ExpliquerErreurConnexion(connexion.lastError(), connexion)
                                       : ErreurBaseDeDonnees(connexion.lastError()).Message();
            if (erreur.isEmpty())
                erreur = QStringLiteral("The database could not be reached.");
        }
        SupprimerConnexion(connexion);
        break;
    }
    default:
        return false;
    }
    if (raison)
        *raison = erreur;
    return erreur.isEmpty();
}

int SGBD::ObtenirCodeSGBD(const QString& nom)
{
    static const struct
    {
        const char* nom;
        int code;
    } noms[] = {
        {"SQL SERVER", CodeSQLServer},
        {"MYSQL", CodeMySQL},
        {"ORACLE", CodeOracle},
        {"FOXPRO", CodeFoxPro},
        {"ACCESS", CodeAccess},
        {"SQLITE", CodeSQLite},
        {"DBASE", CodeDBase},
        {"TEXT", CodeTexte},
        {"TEXTE", CodeTexte},
        {"TEXTE-CSV", CodeTexte},
        {"TEXT-CSV", CodeTexte},
        {"DB2", CodeDB2},
        {"EXCEL", CodeExcel},
        {"PARADOX", CodeParadox},
        {"FILEMAKER", CodeFileMaker},
        {"OUTLOOK", CodeOutlook},
        {"OUTLOOK EXPRESS", CodeOutlookExpress},
        {"AUTRE", CodeAutre},
        {"OTHER", CodeAutre},
    };
    const QString majuscules = nom.toUpper();
    for (const auto& entree : noms) {
        if (majuscules == QLatin1String(entree.nom))
            return entree.code;
    }
    return CodeInconnu;
}

QString SGBD::ObtenirNomSGBD(int code)
{
    switch (code) {
    case CodeAccess:
        return QStringLiteral("Access");
    case CodeMySQL:
        return QStringLiteral("MySQL");
    case CodeSQLServer:
        return QStringLiteral("SQLServer");
    case CodeSQLite:
        return QStringLiteral("SQLite");
    default:
        return {};
    }
}

QString SGBD::ObtenirExtensionFichier(int code)
{
    switch (code) {
    case CodeAccess:
        return QStringLiteral(".mdb");
    case CodeDBase:
        return QStringLiteral(".dbf");
    case CodeExcel:
        return QStringLiteral(".xls");
    case CodeTexte:
        return QStringLiteral(".csv");
    default:
        return {};
    }
}
