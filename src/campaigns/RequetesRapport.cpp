#include "campaigns/RequetesRapport.h"

#include "campaigns/BibliothequeOdbc.h"
#include "campaigns/LecteurRapportMySQL.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBD.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#include <fcntl.h>
#include <sqlext.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace {

// How a kind of database reads quotes and comments: the check must cut a statement where its
// server does, or a quote it closes earlier than the server hides code from the check.
struct Dialecte
{
    bool antislash = false;        // MySQL: "\" escapes inside '...' and "..." (never in `...`)
    bool guillemetInverse = false; // `...` identifiers (MySQL, SQLite)
    bool crochets = true;          // [...] identifiers; SQL Server doubles "]" inside
    bool crochetDouble = false;
    bool commentaires = true;                // -- and /* */
    bool tiretsSuivisBlanc = false;          // MySQL: "--" starts a comment only before a blank
    bool diese = false;                      // MySQL: "#" comment
    bool executables = false;                // MySQL: /*! ... */ may be run, so it is read as code
    bool imbriques = false;                  // SQL Server nests /* */
    bool instructionsSansSeparateur = false; // SQL Server runs "select 1 delete from t" as two
    bool lectureFichier = false;             // MySQL: LOAD_FILE reads a file of the server's host
};

Dialecte DialecteDe(int codeSGBD)
{
    Dialecte d;
    switch (codeSGBD) {
    case SGBD::CodeMySQL:
        d.antislash = true;
        d.guillemetInverse = true;
        d.crochets = false;
        d.tiretsSuivisBlanc = true;
        d.diese = true;
        d.executables = true;
        d.lectureFichier = true;
        break;
    case SGBD::CodeSQLServer:
        d.crochetDouble = true;
        d.imbriques = true;
        d.instructionsSansSeparateur = true;
        break;
    case SGBD::CodeAccess:
        d.commentaires = false;
        break;
    default: // SQLite and the rest
        d.guillemetInverse = true;
        break;
    }
    return d;
}

// Longer than any word refused.
constexpr qsizetype LongueurMaxMotInterdit = 16;

// The words of the statement outside literals, identifiers and comments, lower-cased, and
// whether a ";" ends a statement before its end.
struct Analyse
{
    QStringList mots;
    QStringList nomsCites; // the back-quoted names, lower-cased: MySQL calls a function named so
    bool plusieursInstructions = false;
    bool citationOuverte = false;      // a quote or bracket the text never closes
    bool commentaireVersionne = false; // a MySQL comment that some server runs and another skips
};

class Lecteur
{
public:
    Lecteur(const QString& sql, const Dialecte& dialecte) : m_sql(sql), m_d(dialecte) {}

    Analyse Lire()
    {
        for (m_i = 0; m_i < m_sql.size(); ++m_i)
            Caractere(m_sql.at(m_i));
        FinirMot();
        return m_analyse;
    }

private:
    QChar A(qsizetype i) const { return i < m_sql.size() ? m_sql.at(i) : QChar(); }

    void FinirMot()
    {
        if (m_mot.isEmpty())
            return;
        const QString mot = m_mot.toLower();
        m_analyse.mots << mot;
        if (m_numerique) {
            // A server ends a number where its digits, point, exponent or hexadecimal digits end, and
            // reads what follows as a word of its own ("1.0into", "1e1into", "0x1delete"): each end a
            // number of some server could have is a word here, as far as the longest word refused.
            for (qsizetype p = qMax<qsizetype>(1, mot.size() - LongueurMaxMotInterdit);
                 p <= m_prefixeNombre && p < mot.size(); ++p)
                m_analyse.mots << mot.mid(p);
            m_finNombre = m_i;
        }
        m_mot.clear();
    }

    static bool EstChiffre(QChar c) { return c >= u'0' && c <= u'9'; }

    // What a number may hold in some server's lexer: digits, hexadecimal (0x1F) and binary (0b1)
    // digits, an exponent (1e5).
    static bool CaractereDeNombre(QChar c)
    {
        return EstChiffre(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') || c == u'x' ||
               c == u'X';
    }

    void Lettre(QChar c)
    {
        if (m_mot.isEmpty()) {
            // A number, or the part after the point of one ("1.e1into" is 1.e1, then INTO).
            m_numerique = EstChiffre(c) || (m_i >= 1 && m_sql.at(m_i - 1) == u'.' && m_finNombre == m_i - 1);
            m_prefixeNombre = 0;
        }
        if (m_numerique && m_prefixeNombre == m_mot.size() && CaractereDeNombre(c))
            ++m_prefixeNombre;
        m_mot += c;
    }

    // Leaves m_i on the closing character (or at the end).
    void SauterCitation(QChar fin, bool antislash, bool doublee)
    {
        for (++m_i; m_i < m_sql.size(); ++m_i) {
            const QChar c = m_sql.at(m_i);
            if (antislash && c == u'\\') {
                ++m_i;
            } else if (c == fin) {
                if (!doublee || A(m_i + 1) != fin)
                    return;
                ++m_i;
            }
        }
        m_analyse.citationOuverte = true;
    }

    void SauterLigne()
    {
        while (m_i < m_sql.size() && m_sql.at(m_i) != u'\n')
            ++m_i;
    }

    void SauterBloc()
    {
        int profondeur = 1;
        for (m_i += 2; m_i < m_sql.size(); ++m_i) {
            if (m_d.imbriques && m_sql.at(m_i) == u'/' && A(m_i + 1) == u'*') {
                ++profondeur;
                ++m_i;
            } else if (m_sql.at(m_i) == u'*' && A(m_i + 1) == u'/') {
                ++m_i;
                if (--profondeur == 0)
                    return;
            }
        }
    }

    bool DebutLigneCommentaire() const
    {
        if (!m_d.commentaires || m_sql.at(m_i) != u'-' || A(m_i + 1) != u'-')
            return false;
        if (!m_d.tiretsSuivisBlanc)
            return true;
        // Only an ASCII blank or control character: from 0x80 the server reads bytes as a name's.
        const char16_t apres = A(m_i + 2).unicode();
        return apres <= 0x20 || apres == 0x7F;
    }

    // MySQL and MariaDB run a /*!NNNNN comment's text only up to their own version (MariaDB reads a
    // sixth digit, and skips MySQL's versions from 5.7 on), and only MariaDB a /*M!: a skipped one
    // ends at its first "*/", quotes or not. Only what every server runs is read, as code: "/*!"
    // without a version, or with one older than any server of this kind in use.
    bool ExecutableCommeCode()
    {
        constexpr int versionLue = 50500;
        if (A(m_i + 2) == u'M') {
            m_analyse.commentaireVersionne = true;
            return false;
        }
        qsizetype chiffres = 0;
        while (chiffres < 6 && A(m_i + 3 + chiffres).unicode() >= u'0' &&
               A(m_i + 3 + chiffres).unicode() <= u'9')
            ++chiffres;
        if (chiffres < 5)
            return true;
        if (chiffres > 5 || m_sql.mid(m_i + 3, 5).toInt() >= versionLue) {
            m_analyse.commentaireVersionne = true;
            return false;
        }
        return true;
    }

    void Caractere(QChar c)
    {
        if (c == u'\'' || c == u'"') {
            FinirMot();
            SauterCitation(c, m_d.antislash, true);
        } else if (c == u'`' && m_d.guillemetInverse) {
            FinirMot();
            const qsizetype debut = m_i + 1;
            SauterCitation(c, false, true);
            m_analyse.nomsCites
                << m_sql.mid(debut, m_i - debut).replace(QStringLiteral("``"), QStringLiteral("`")).toLower();
        } else if (c == u'[' && m_d.crochets) {
            FinirMot();
            SauterCitation(u']', false, m_d.crochetDouble);
        } else if (DebutLigneCommentaire() || (c == u'#' && m_d.diese)) {
            FinirMot();
            SauterLigne();
        } else if (m_d.commentaires && c == u'/' && A(m_i + 1) == u'*') {
            FinirMot();
            // The text of a /*! ... */ every server runs stays code, and the version after the "!" a
            // number like any other; the other forms are refused.
            const bool executable =
                m_d.executables && (A(m_i + 2) == u'!' || (A(m_i + 2) == u'M' && A(m_i + 3) == u'!'));
            if (executable && ExecutableCommeCode())
                m_i += 2;
            else
                SauterBloc();
        } else if (c == u';') {
            FinirMot();
            // Servers read bytes from 0x80 as a name's, not as blanks.
            if (std::any_of(m_sql.cbegin() + m_i + 1, m_sql.cend(),
                            [](QChar c) { return c.unicode() > 0x20; }))
                m_analyse.plusieursInstructions = true;
        } else if (c.isLetterOrNumber() || c == u'_') {
            Lettre(c);
        } else {
            FinirMot();
        }
    }

    const QString& m_sql;
    const Dialecte m_d;
    qsizetype m_i = 0;
    QString m_mot;
    bool m_numerique = false;      // m_mot begins with a number
    qsizetype m_prefixeNombre = 0; // how many of its first characters a number may hold
    qsizetype m_finNombre = -1;    // where the last number ended
    Analyse m_analyse;
};

// Words no single read holds. SQL Server needs no ";" between statements, so there any word that
// begins one is refused too.
const QStringList& MotsInterdits(const Dialecte& d)
{
    // SELECT ... INTO writes (a file, a variable, a table); FOR UPDATE and LOCK take locks.
    static const QStringList communs{QStringLiteral("into"), QStringLiteral("update"),
                                     QStringLiteral("lock")};
    // Words that begin a T-SQL statement and never stand in a SELECT (CASE's ELSE and END, and
    // OFFSET's FETCH, do).
    static const QStringList sansSeparateur = [] {
        QStringList mots = communs;
        for (const char* mot :
             {"insert", "delete",     "merge",      "drop",      "create",     "alter",       "truncate",
              "exec",   "execute",    "declare",    "set",       "grant",      "revoke",      "deny",
              "use",    "backup",     "restore",    "shutdown",  "kill",       "dbcc",        "waitfor",
              "begin",  "commit",     "rollback",   "save",      "bulk",       "reconfigure", "while",
              "if",     "goto",       "return",     "print",     "raiserror",  "throw",       "open",
              "close",  "deallocate", "checkpoint", "writetext", "updatetext", "revert",      "setuser",
              "enable", "disable",    "send",       "receive"})
            mots << QLatin1String(mot);
        return mots;
    }();
    return d.instructionsSansSeparateur ? sansSeparateur : communs;
}

} // namespace

RequetesRapport::RequetesRapport(const SGBD& sgbd)
    : m_connexion(sgbd.CreerConnexionSemblable()), m_codeSGBD(sgbd.CodeSGBD())
{
    // Its reader starts while the report is made ready.
    if (SQLite())
        m_processus.Preparer();
}

RequetesRapport::~RequetesRapport()
{
    SGBD::SupprimerConnexion(m_connexion);
}

QString RequetesRapport::RefusLecture(const QString& sql, int codeSGBD)
{
    const Dialecte dialecte = DialecteDe(codeSGBD);
    const Analyse analyse = Lecteur(sql, dialecte).Lire();
    if (analyse.mots.isEmpty())
        return QStringLiteral("The report query is empty.");
    if (analyse.citationOuverte)
        return QStringLiteral("A quote of the report query is not closed.");
    if (analyse.plusieursInstructions)
        return QStringLiteral("A report query holds one statement only.");
    if (analyse.commentaireVersionne)
        return QStringLiteral("A report query may not hold a versioned comment (/*!NNNNN from version 5.5, "
                              "/*M!): servers differ on what it runs.");
    if (analyse.mots.first() != u"select")
        return QStringLiteral("A report query must begin with SELECT.");
    for (const QString& interdit : MotsInterdits(dialecte))
        if (analyse.mots.contains(interdit))
            return QStringLiteral("A report query may not use %1.").arg(interdit.toUpper());
    // The report's read-only session reads the database, not the server host's files.
    const QString lectureFichier = QStringLiteral("load_file");
    if (dialecte.lectureFichier &&
        (analyse.mots.contains(lectureFichier) || analyse.nomsCites.contains(lectureFichier)))
        return QStringLiteral("A report query may not use LOAD_FILE: it reads files on the database server.");
    return {};
}

namespace {

QStringList ModeSql(QSqlDatabase& connexion)
{
    QSqlQuery lecture(connexion);
    const QString sql = QStringLiteral("select @@SESSION.sql_mode");
    if (!lecture.exec(sql) || !lecture.next())
        throw ErreurBaseDeDonnees(lecture.lastError(), sql);
    return lecture.value(0).toString().split(u',', Qt::SkipEmptyParts);
}

// The check reads quotes as MySQL does by default: "\" escapes in '...' and "...", and "..." is a
// literal. A server set otherwise (NO_BACKSLASH_ESCAPES, ANSI_QUOTES, or a mode that includes
// one) gets that default back on the report's own session.
void AssurerGuillemetsMySQL(QSqlDatabase& connexion)
{
    static const QStringList autres{QStringLiteral("NO_BACKSLASH_ESCAPES"),
                                    QStringLiteral("ANSI_QUOTES"),
                                    QStringLiteral("ANSI"),
                                    QStringLiteral("DB2"),
                                    QStringLiteral("MAXDB"),
                                    QStringLiteral("MSSQL"),
                                    QStringLiteral("ORACLE"),
                                    QStringLiteral("POSTGRESQL")};
    const auto sansAutres = [&](QStringList mode) {
        mode.removeIf([&](const QString& m) { return autres.contains(m.trimmed(), Qt::CaseInsensitive); });
        return mode;
    };
    const QStringList mode = ModeSql(connexion);
    if (sansAutres(mode) == mode)
        return;
    const QString voulu = sansAutres(mode).join(u',');
    static const QRegularExpression nomsDeMode(QStringLiteral("^[A-Za-z_,]*$"));
    QSqlQuery reglage(connexion);
    const QString sql = QStringLiteral("SET SESSION sql_mode = '%1'").arg(voulu);
    if (!nomsDeMode.match(voulu).hasMatch() || !reglage.exec(sql))
        throw ErreurBaseDeDonnees(reglage.lastError(), sql);
    if (const QStringList lu = ModeSql(connexion); sansAutres(lu) != lu)
        throw ErreurBaseDeDonnees(
            QStringLiteral("The report connection cannot leave the server's SQL mode %1.")
                .arg(lu.join(u',')));
}

// MariaDB's limit in seconds, else MySQL's in milliseconds (reads only); a server with neither
// keeps the connection's read time-out.
void LimiterDuree(QSqlDatabase& connexion, int millisecondes)
{
    if (millisecondes <= 0)
        return;
    QSqlQuery reglage(connexion);
    if (!reglage.exec(QStringLiteral("SET SESSION max_statement_time = %1").arg(millisecondes / 1000.0)))
        reglage.exec(QStringLiteral("SET SESSION max_execution_time = %1").arg(millisecondes));
}

// The query time-out of an ODBC statement: whole seconds, rounded up (0: none).
SQLULEN DelaiOdbc(int millisecondes)
{
    return millisecondes <= 0 ? 0 : (static_cast<SQLULEN>(millisecondes) + 999) / 1000;
}

} // namespace

void RequetesRapport::DefinirDureeMaximale(int millisecondes)
{
    if (millisecondes != m_dureeMaxMs)
        m_pret = false;
    m_dureeMaxMs = millisecondes;
    m_processus.Rearmer();
}

void RequetesRapport::AssurerLectureSeule()
{
    if (m_pret && m_connexion.isOpen())
        return;
    if (!m_connexion.isOpen() && !m_connexion.open())
        throw ErreurBaseDeDonnees(m_connexion.lastError());
    // Other kinds have no session switch: the statement check alone guards them.
    if (m_codeSGBD == SGBD::CodeMySQL) {
        QSqlQuery reglage(m_connexion);
        const QString sql = QStringLiteral("SET SESSION TRANSACTION READ ONLY");
        if (!reglage.exec(sql))
            throw ErreurBaseDeDonnees(reglage.lastError(), sql);
        AssurerGuillemetsMySQL(m_connexion);
        LimiterDuree(m_connexion, m_dureeMaxMs);
    }
    if (MySQL())
        LecteurRapportMySQL::BornerLignes(m_connexion, OctetsMaxLigne);
    m_pret = true;
}

void RequetesRapport::Interrompre()
{
    m_processus.Interrompre();
    const std::lock_guard verrou(m_mutexInstruction);
    // ODBC lets another thread cancel the statement a call is running.
    if (m_instructionOdbc)
        BibliothequeOdbc::Fonctions().SQLCancel(static_cast<SQLHSTMT>(m_instructionOdbc));
    // The MySQL client library has no such call: its reads end once the socket is shut down.
    if (m_socketMySQL >= 0) {
        ::shutdown(m_socketMySQL, SHUT_RDWR);
        m_mysqlInterrompu = true;
    }
}

int RequetesRapport::LireMySQL(const QString& sql, const std::function<void(const QVariantMap&)>& ligne)
{
    const LecteurRapportMySQL::Session session = LecteurRapportMySQL::SessionDe(m_connexion);
    {
        // A descriptor of its own: the read may close the session's, whose number another
        // thread may then be given.
        const std::lock_guard verrou(m_mutexInstruction);
        m_socketMySQL = ::fcntl(session.socket, F_DUPFD_CLOEXEC, 0);
        m_mysqlInterrompu = false;
    }
    // Whether the session was cut, once no interruption can reach its socket any more.
    const auto coupee = [this] {
        const std::lock_guard verrou(m_mutexInstruction);
        if (m_socketMySQL >= 0)
            ::close(m_socketMySQL);
        m_socketMySQL = -1;
        return std::exchange(m_mysqlInterrompu, false);
    };
    const auto arreter = [&] {
        m_connexion.close();
        m_pret = false;
        ArreterSurServeur(session.id);
        return ErreurBaseDeDonnees(QStringLiteral("The report query was stopped."), sql);
    };
    int lignes = 0;
    try {
        lignes = LecteurRapportMySQL::Lire(m_connexion, sql, ColonnesMax, ligne);
    } catch (...) {
        if (coupee())
            throw arreter();
        throw;
    }
    if (coupee())
        throw arreter();
    return lignes;
}

void RequetesRapport::ArreterSurServeur(unsigned long session)
{
    // The server ends a statement only once it sees it killed: a cut session alone would run it
    // to its end.
    try {
        QSqlDatabase arret = SGBD::CreerConnexionSemblable(m_connexion);
        {
            QSqlQuery tuer(arret);
            tuer.exec(QStringLiteral("KILL %1").arg(session));
        }
        SGBD::SupprimerConnexion(arret);
    } catch (const ErreurBaseDeDonnees&) {
        // The server is out of reach: it ends the session when it writes to it.
    }
}

void RequetesRapport::SuivreInstructionOdbc(const QSqlQuery& requete)
{
    const QVariant poignee = requete.result() ? requete.result()->handle() : QVariant();
    if (!poignee.isValid() || qstrcmp(poignee.typeName(), "void*") != 0)
        throw ErreurBaseDeDonnees(
            QStringLiteral("The ODBC driver gives no statement to run the report query on."));
    void* instruction = *static_cast<void* const*>(poignee.constData());
    // The statement is watched only once its cancel can be called.
    QString absente;
    const BibliothequeOdbc* odbc = BibliothequeOdbc::Charger(&absente);
    if (!odbc)
        throw ErreurBaseDeDonnees(absente);
    if (const SQLULEN delai = DelaiOdbc(m_dureeMaxMs); delai > 0) {
        const SQLRETURN retour =
            odbc->SQLSetStmtAttr(static_cast<SQLHSTMT>(instruction), SQL_ATTR_QUERY_TIMEOUT,
                                 reinterpret_cast<SQLPOINTER>(delai), 0);
        if (!SQL_SUCCEEDED(retour))
            throw ErreurBaseDeDonnees(QStringLiteral("The ODBC driver does not take a time limit for the "
                                                     "report query."));
    }
    const std::lock_guard verrou(m_mutexInstruction);
    m_instructionOdbc = instruction;
}

bool RequetesRapport::SQLite() const
{
    return m_codeSGBD == SGBD::CodeSQLite && m_connexion.driverName() == QLatin1String("QSQLITE");
}

bool RequetesRapport::MySQL() const
{
    return m_codeSGBD == SGBD::CodeMySQL && m_connexion.driverName() == QLatin1String("QMYSQL");
}

int RequetesRapport::Lire(const QString& sql, const std::function<void(const QVariantMap&)>& ligne)
{
    if (const QString refus = RefusLecture(sql, m_codeSGBD); !refus.isEmpty())
        throw ErreurBaseDeDonnees(refus, sql);
    if (SQLite()) {
        ProcessusLecteurRapport::Demande demande;
        demande.base = m_connexion.databaseName();
        demande.sql = sql;
        demande.colonnesMax = ColonnesMax;
        demande.octetsValeur = OctetsMaxValeur;
        demande.octetsLigne = OctetsMaxLigne;
        demande.octetsMemoire = OctetsMaxMemoireSQLite;
        demande.octetsTemporaires = OctetsMaxTemporairesSQLite;
        return m_processus.Lire(demande, ligne);
    }
    AssurerLectureSeule();
    // The server judges the statement too, where it can say what the statement does.
    if (MySQL())
        return LireMySQL(sql, ligne);
    return LireParQt(sql, ligne);
}

int RequetesRapport::LireParQt(const QString& sql, const std::function<void(const QVariantMap&)>& ligne)
{
    // SQL Server has no read-only session: whatever the statement might change is undone.
    const bool annuler = m_codeSGBD == SGBD::CodeSQLServer && m_connexion.transaction();
    const auto defaire = qScopeGuard([&] {
        if (annuler)
            m_connexion.rollback();
    });
    QSqlQuery requete(m_connexion);
    requete.setForwardOnly(true);
    const auto oublier = qScopeGuard([this] {
        const std::lock_guard verrou(m_mutexInstruction);
        m_instructionOdbc = nullptr;
    });
    // Through ODBC the statement is made first, to get its time limit and be cancelled.
    const bool odbc = m_connexion.driverName() == QLatin1String("QODBC");
    if (odbc && !requete.prepare(sql))
        throw ErreurBaseDeDonnees(requete.lastError(), sql);
    if (odbc)
        SuivreInstructionOdbc(requete);
    if (!(odbc ? requete.exec() : requete.exec(sql)))
        throw ErreurBaseDeDonnees(requete.lastError(), sql);
    int lignes = 0;
    const QSqlRecord structure = requete.record();
    while (requete.next()) {
        QVariantMap valeurs;
        for (int i = 0; i < structure.count(); ++i)
            valeurs.insert(structure.fieldName(i), requete.value(i));
        ligne(valeurs);
        ++lignes;
    }
    return lignes;
}
