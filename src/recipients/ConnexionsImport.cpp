/*
 * Turns the settings of an import source into something that can be listed, tested or read row by
 * row. ListerTables and Ouvrir follow the same path: refuse the types without a reader, handle
 * files and folders directly, then treat what remains as a server reached through a Qt connection.
 * MySQL gets its own driver, the other servers an ODBC string from ChaineOdbc. Failures found here
 * are thrown as ErreurSourceImport, which Tester turns into a message. The rest is text work on
 * names, paths, connection strings and queries, without any connection.
 */
#include "recipients/ConnexionsImport.h"

#include "database/SGBD.h"
#include "recipients/Fichiercsv.h"
#include "recipients/SourceDbf.h"
#include "recipients/SourceSql.h"
#include "recipients/SourceTexteDelimite.h"
#include "recipients/SourceXls.h"
#include "recipients/SourceXlsx.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>

#include <algorithm>

namespace {

const QChar Q = QLatin1Char('"');

// A quote inside the name is doubled so that it cannot close the identifier: a"b becomes "a""b".
QString Guillemets(const QString& nom)
{
    return Q + QString(nom).replace(Q, QStringLiteral("\"\"")) + Q;
}

// The text ends with a semicolon, so callers append their next setting directly.
QString PiecesCommunes(const ParametresSourceImport& p)
{
    return QStringLiteral("Password=") + p.motDePasse.trimmed() + QStringLiteral(";User ID=") +
           p.utilisateur.trimmed() + QStringLiteral(";Data Source=") + ConnexionsImport::NomBase(p.base) +
           QStringLiteral(";Persist Security Info=False;");
}

QString CheminLocal(const QString& base)
{
    return QString(ConnexionsImport::NomBase(base)).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// Marked noreturn because RefuserSansPilote relies on it: its cases have no break after this call.
[[noreturn]] void ImpossibleIci(const QString& nom, const QString& raison)
{
    throw ErreurSourceImport(
        QStringLiteral("%1 sources cannot be read on this system: %2.").arg(nom, raison));
}

// A file whose start holds a zero byte, or that holds nothing but line ends, is refused where it
// is chosen: read as text it would give an empty preview, and be refused only at the import.
void RefuserTexteSansDonnees(QFile& fichier, const QString& chemin)
{
    // What the reader refuses at its opening (UTF-16) it says first, in its own words.
    LecteurTexteDelimite(chemin, ';').Ouvrir();
    // 65536 bytes. Only this sample is searched for a zero byte; one further on is not seen here.
    constexpr qint64 Echantillon = 1 << 16;
    const QString nom = QDir::toNativeSeparators(chemin);
    const QByteArray debut = fichier.read(Echantillon);
    // The index starts at 0 and the message counts from 1: a zero in first place is reported at
    // byte 1.
    if (const qsizetype zero = debut.indexOf('\0'); zero >= 0)
        throw ErreurSourceImport(
            QStringLiteral("The file \"%1\" is not a delimited text file: it holds binary data (a zero byte "
                           "at byte %2). Choose a text file whose values are separated by a comma, a "
                           "semicolon, a tab or a bar.")
                .arg(nom)
                .arg(zero + 1));
    // Anything but a carriage return or a line feed counts as data, so a file of blanks or tabs
    // passes.
    const auto donnee = [](QByteArrayView octets) {
        return std::any_of(octets.begin(), octets.end(), [](char c) { return c != '\r' && c != '\n'; });
    };
    // The three bytes of a UTF-8 byte order mark are left out, otherwise a file holding nothing
    // else would seem to hold data.
    const QByteArrayView corps =
        QByteArrayView(debut).startsWith("\xEF\xBB\xBF") ? QByteArrayView(debut).sliced(3) : debut;
    if (donnee(corps))
        return;
    // Past the sample only line ends so far: the rest is read block by block.
    for (QByteArray bloc = fichier.read(Echantillon); !bloc.isEmpty(); bloc = fichier.read(Echantillon))
        if (donnee(bloc))
            return;
    throw ErreurSourceImport(
        QStringLiteral("The file \"%1\" holds no rows: it is empty or holds only line ends.").arg(nom));
}

QSqlDatabase NouvelleConnexionSource(const QString& pilote)
{
    // Each connection needs its own name (email_import_0, email_import_1 and so on), since
    // addDatabase replaces an existing connection of the same name. The counter is atomic so that
    // two threads cannot draw the same number.
    static QAtomicInt compteur;
    if (!QSqlDatabase::isDriverAvailable(pilote))
        throw ErreurSourceImport(QStringLiteral("The %1 database driver is not installed.").arg(pilote));
    return QSqlDatabase::addDatabase(pilote,
                                     QStringLiteral("email_import_%1").arg(compteur.fetchAndAddRelaxed(1)));
}

// The connection comes back configured but not open. It stays registered with Qt under its name
// until removeDatabase is called, which falls to whoever receives it.
QSqlDatabase ConnexionServeur(const ParametresSourceImport& p)
{
    if (p.codeTypeBase == SGBD::CodeMySQL) {
        QSqlDatabase c = NouvelleConnexionSource(QStringLiteral("QMYSQL"));
        QString hote = p.serveur.trimmed();
        const qsizetype deuxPoints = hote.lastIndexOf(QLatin1Char(':'));
        // db:3307 gives host db and port 3307. Without a colon, or with one in first place, the
        // text stays whole as the host and the driver's default port applies.
        if (deuxPoints > 0) {
            c.setPort(hote.mid(deuxPoints + 1).toInt());
            hote.truncate(deuxPoints);
        }
        c.setHostName(hote);
        c.setDatabaseName(ConnexionsImport::NomBase(p.base));
        c.setUserName(p.utilisateur.trimmed());
        c.setPassword(p.motDePasse.trimmed());
        // A silent server gives an error, never a hang.
        c.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=10;MYSQL_OPT_READ_TIMEOUT=60"));
        return c;
    }
    // Qt's ODBC driver takes a whole connection string as the database name, so server, user and
    // password travel inside it and are not set apart.
    QSqlDatabase c = NouvelleConnexionSource(QStringLiteral("QODBC"));
    c.setDatabaseName(ConnexionsImport::ChaineOdbc(p));
    return c;
}

// Types that are read through SQL. CodeAutre is one of them because ChaineOdbc takes its
// connection string straight from the settings.
bool EstServeur(int code)
{
    return code == SGBD::CodeMySQL || code == SGBD::CodeSQLServer || code == SGBD::CodeAccess ||
           code == SGBD::CodeDB2 || code == SGBD::CodeOracle || code == SGBD::CodeAutre;
}

// Called first by both ListerTables and Ouvrir, so that these types get a clear reason before a
// path or a driver is tried.
void RefuserSansPilote(const ParametresSourceImport& p)
{
    switch (p.codeTypeBase) {
    case SGBD::CodeParadox:
        ImpossibleIci(QStringLiteral("PARADOX"), QStringLiteral("no Paradox reader exists here"));
    case SGBD::CodeFileMaker:
        ImpossibleIci(QStringLiteral("FILEMAKER"), QStringLiteral("no FileMaker driver exists here"));
    case SGBD::CodeOutlook:
        ImpossibleIci(QStringLiteral("OUTLOOK"), QStringLiteral("Outlook folders are a Windows component"));
    case SGBD::CodeInconnu:
        throw ErreurSourceImport(QStringLiteral("Select the database type first."));
    default:
        break;
    }
}

} // namespace

// CodeType uses the position in this list as an index into its own table: a name added, removed or
// moved here needs the same change there.
QStringList ConnexionsImport::NomsTypes()
{
    return {QStringLiteral("ACCESS"),  QStringLiteral("DBASE"),      QStringLiteral("DB2"),
            QStringLiteral("EXCEL"),   QStringLiteral("FILEMAKER"),  QStringLiteral("MYSQL"),
            QStringLiteral("ORACLE"),  QStringLiteral("OUTLOOK"),    QStringLiteral("OUTLOOK EXPRESS"),
            QStringLiteral("PARADOX"), QStringLiteral("SQL SERVER"), QStringLiteral("TEXT-CSV"),
            QStringLiteral("OTHER")};
}

int ConnexionsImport::CodeType(const QString& nom)
{
    // One code per name of NomsTypes, in the same order. Position and code differ from MYSQL on:
    // it is at position 5 and has code 6, TEXT-CSV at 11 has 13, OTHER at 12 has 12. The name must
    // match exactly, case included; one not in the list gives CodeInconnu.
    static const int codes[] = {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 13, 12};
    const qsizetype i = NomsTypes().indexOf(nom);
    return i < 0 ? SGBD::CodeInconnu : codes[i];
}

// Line ends are removed, not replaced by blanks, so a path broken over two lines is joined again;
// blanks at both ends go afterwards.
QString ConnexionsImport::NomBase(const QString& champ)
{
    QString d = champ;
    d.remove(QLatin1Char('\r'));
    d.remove(QLatin1Char('\n'));
    return d.trimmed();
}

// C:\bases\Mes clients.fp7 gives Mes%20clients: the folder goes, then everything from the first
// dot, then the rest is encoded. Without a backslash lastIndexOf gives -1 and the name is taken
// from its start.
QString ConnexionsImport::NomSourceFileMaker(const QString& base)
{
    QString nom = NomBase(base);
    nom = nom.mid(nom.lastIndexOf(QLatin1Char('\\')) + 1);
    const qsizetype point = nom.indexOf(QLatin1Char('.'));
    if (point >= 0)
        nom.truncate(point);
    QString code;
    // The encoding works on UTF-8 bytes, not characters, so é becomes %C3%A9. The percent sign is
    // encoded too (%25), which keeps a literal one distinct from an escape.
    for (const unsigned char c : nom.toUtf8()) {
        if (c <= 32 || c > 126 || QByteArrayView("#%*+<>").contains(static_cast<char>(c)))
            code += QStringLiteral("%%1").arg(c, 2, 16, QLatin1Char('0')).toUpper();
        else
            code += QLatin1Char(static_cast<char>(c));
    }
    return code;
}

QString ConnexionsImport::DossierDuChemin(const QString& base)
{
    const QString d = NomBase(base);
    // Either separator counts, whichever comes last, and it stays at the end of the result.
    // Without one the index is -1 and the folder is empty.
    const qsizetype i = qMax(d.lastIndexOf(QLatin1Char('\\')), d.lastIndexOf(QLatin1Char('/')));
    return d.left(i + 1);
}

// In dBase, Paradox and FileMaker the folder is the database and its files are the tables, so a
// chosen D:\base\clients.dbf becomes D:\base\. A path without one of the extensions is taken to be
// a folder already and comes back unchanged.
QString ConnexionsImport::CheminParcouru(int codeTypeBase, const QString& chemin)
{
    if (codeTypeBase != SGBD::CodeDBase && codeTypeBase != SGBD::CodeParadox &&
        codeTypeBase != SGBD::CodeFileMaker && codeTypeBase != SGBD::CodeTexte)
        return chemin;
    const QString haut = chemin.toUpper();
    if (!haut.contains(QLatin1String(".DBF")) && !haut.contains(QLatin1String(".DB")) &&
        !haut.contains(QLatin1String(".FP")))
        return chemin;
    // A text file is its own table: its path stays whole.
    if (codeTypeBase == SGBD::CodeTexte)
        return chemin;
    return DossierDuChemin(chemin);
}

// Builds OLE DB strings, with the Jet or ACE provider given in the settings where one is needed.
// ListerTables and Ouvrir do not go through it: they use the readers or ChaineOdbc. A type without
// a case, such as MySQL, gives an empty string.
QString ConnexionsImport::ChaineConnexion(const ParametresSourceImport& p, int codeSeparateur)
{
    const QString jet = p.fournisseurJet;
    const QString ace = p.fournisseurAce;
    switch (p.codeTypeBase) {
    case SGBD::CodeAccess:
        return QStringLiteral("Provider=") + (ace.isEmpty() ? jet : ace) + QStringLiteral(";") +
               PiecesCommunes(p);
    case SGBD::CodeDBase:
        return QStringLiteral("Provider=") + jet + QStringLiteral(";") + PiecesCommunes(p) +
               QStringLiteral("Extended Properties=dBase 5.0");
    case SGBD::CodeDB2:
        return QStringLiteral("Provider=IBMDADB2.1;") + PiecesCommunes(p) + QStringLiteral("Location=") +
               p.serveur + QStringLiteral(";");
    case SGBD::CodeExcel: {
        // The Xml format needs the ACE provider; without it the string falls back on Jet and Excel
        // 8.0. The extended properties hold semicolons of their own, hence the quotes around them.
        const bool xlsx = !ace.isEmpty() && NomBase(p.base).contains(QLatin1String(".xlsx"));
        const QString debut =
            xlsx ? QStringLiteral("Provider=") + ace + QStringLiteral(";Extended Properties=") + Q +
                       QStringLiteral("Excel 12.0 Xml;HDR=Yes;IMEX=1") + Q + QStringLiteral(";")
                 : QStringLiteral("Provider=") + jet + QStringLiteral(";Extended Properties=") + Q +
                       QStringLiteral("Excel 8.0;HDR=Yes;IMEX=1") + Q + QStringLiteral(";");
        return debut + PiecesCommunes(p);
    }
    case SGBD::CodeFileMaker:
        // Version 5 is reached by driver name alone, without user, password or file. The other
        // versions name the file in SDSN, encoded by NomSourceFileMaker.
        if (p.versionFileMaker == 5)
            return QStringLiteral(
                "Provider= MSDASQL.1;Persist Security Info=False;Data Source=;Driver={FileMaker Pro}");
        return QStringLiteral("Provider= MSDASQL.1;Password=") + p.motDePasse.trimmed() +
               QStringLiteral(";User ID=") + p.utilisateur.trimmed() +
               QStringLiteral(";Data Source=;Persist Security Info=False;") +
               QStringLiteral("Extended Properties=") + Q +
               QStringLiteral("Driver={DataDirect 32-BIT SequeLink 5.4};PRT=2399;HST=127.0.0.1;SDSN=") +
               NomSourceFileMaker(p.base) + Q;
    case SGBD::CodeOracle:
        return QStringLiteral("Provider=OraOLEDB.Oracle.1;") + PiecesCommunes(p);
    case SGBD::CodeOutlook:
        return QStringLiteral("Provider=") + jet +
               QStringLiteral(";Exchange 4.0;MAPILEVEL=;TABLETYPE=1;Database=") + QDir::tempPath() +
               QLatin1Char('/');
    case SGBD::CodeParadox:
        return QStringLiteral("Provider=") + jet + QStringLiteral(";") + PiecesCommunes(p) +
               QStringLiteral("Extended Properties=Paradox 7.X");
    // PiecesCommunes does not fit here: it puts the base in Data Source, where this provider
    // expects the server. The base goes in Initial Catalog instead.
    case SGBD::CodeSQLServer:
        return QStringLiteral("Provider=SQLOLEDB.1;Password=") + p.motDePasse.trimmed() +
               QStringLiteral(";User ID=") + p.utilisateur.trimmed() + QStringLiteral(";Data Source=") +
               p.serveur + QStringLiteral(";Persist Security Info=False;Initial Catalog=") + NomBase(p.base) +
               QStringLiteral(";") +
               (p.securite == QLatin1String("WINDOWS") ? QStringLiteral("Integrated Security=SSPI;")
                                                       : QString());
    case SGBD::CodeTexte: {
        QString format;
        if (codeSeparateur == SeparateurPointVirgule)
            format = QStringLiteral("Delimited");
        else if (codeSeparateur == SeparateurTabulation)
            format = QStringLiteral("TabDelimited");
        else
            format = QStringLiteral("CustomDelimited");
        // For the text driver the folder is the database and each file a table, so only the folder
        // is given.
        return QStringLiteral("Provider=") + jet + QStringLiteral(";Data Source=") + DossierDuChemin(p.base) +
               QStringLiteral(";Persist Security Info=False;Extended Properties=") + Q +
               QStringLiteral("Text;HDR=Yes;FMT=") + format + Q;
    }
    default:
        return {};
    }
}

// Adapts the SQL of an Access view; an empty definition selects the whole table. For example, name
// like 'A*' and city = "Rome" becomes name like 'A%' and city = 'Rome'.
QString ConnexionsImport::LireDefinitionVueAccess(const QString& table, const QString& definitionVue)
{
    if (definitionVue.isEmpty())
        return QStringLiteral("select * from [") + table + QStringLiteral("]");
    QString resultat;
    resultat.reserve(definitionVue.size());
    bool entreApostrophes = false;
    for (QChar c : definitionVue) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            c = QLatin1Char(' ');
        } else if (c == QLatin1Char('\'')) {
            // A doubled apostrophe inside a literal flips the flag twice, so the state after it is
            // right.
            entreApostrophes = !entreApostrophes;
        } else if (c == QLatin1Char('*') && entreApostrophes) {
            // Only a star inside apostrophes is a wildcard; the one of select * or count(*) must
            // stay.
            c = QLatin1Char('%');
        } else if (c == QLatin1Char('"') && !entreApostrophes) {
            c = QLatin1Char('\'');
        }
        resultat += c;
    }
    static const QRegularExpression langage(QStringLiteral("language"),
                                            QRegularExpression::CaseInsensitiveOption);
    // language is bracketed because it can be taken for a keyword. Each occurrence is replaced,
    // whatever its case, and comes out in lower case.
    resultat.replace(langage, QStringLiteral("[language]"));
    return resultat;
}

// Each type quotes names in its own way; identifiantQuote serves only the types without a case
// here.
QString ConnexionsImport::RequeteSource(const ParametresSourceImport& p, const QString& identifiantQuote)
{
    switch (p.codeTypeBase) {
    case SGBD::CodeAccess:
        // The closing bracket is doubled before the call, since LireDefinitionVueAccess puts the
        // table between brackets as it gets it: a]b gives [a]]b].
        return LireDefinitionVueAccess(QString(p.table).replace(QLatin1Char(']'), QLatin1String("]]")), {});
    case SGBD::CodeDB2:
    case SGBD::CodeOracle:
        // Names quoted as identifiers: a name from a template cannot change the statement.
        return QStringLiteral("select * from ") + Guillemets(p.schema) + QStringLiteral(".") +
               Guillemets(p.table);
    case SGBD::CodeFileMaker:
        return p.versionFileMaker == 5
                   ? QStringLiteral("select * from `") +
                         QString(p.table).replace(QLatin1Char('`'), QLatin1String("``")) + QStringLiteral("`")
                   : QStringLiteral("select * from ") + Guillemets(p.table);
    case SGBD::CodeMySQL:
        return QStringLiteral("select * from `") +
               QString(p.table).replace(QLatin1Char('`'), QLatin1String("``")) + QStringLiteral("`");
    case SGBD::CodeSQLServer:
        return QStringLiteral("select * from ") + Guillemets(p.table);
    default:
        return QStringLiteral("select * from ") + identifiantQuote;
    }
}

QString ConnexionsImport::ChaineOdbc(const ParametresSourceImport& p)
{
    // Values go between braces so that a ";" inside one cannot add a setting.
    auto v = [](const QString& s) {
        // A closing brace in the value is doubled so that it does not end the quoting: a;b}c
        // becomes {a;b}}c}.
        return QStringLiteral("{") + QString(s).replace(QLatin1Char('}'), QLatin1String("}}")) +
               QStringLiteral("}");
    };
    switch (p.codeTypeBase) {
    case SGBD::CodeSQLServer: {
        QString hote = p.serveur.trimmed();
        // 1433 is SQL Server's usual port, kept unless the server field carries another: srv:1444
        // gives SERVER={srv} and PORT={1444}.
        QString port = QStringLiteral("1433");
        const qsizetype i = hote.lastIndexOf(QLatin1Char(':'));
        if (i > 0) {
            port = hote.mid(i + 1);
            hote.truncate(i);
        }
        return QStringLiteral("DRIVER={FreeTDS};SERVER=") + v(hote) + QStringLiteral(";PORT=") + v(port) +
               QStringLiteral(";DATABASE=") + v(NomBase(p.base)) + QStringLiteral(";UID=") +
               v(p.utilisateur.trimmed()) + QStringLiteral(";PWD=") + v(p.motDePasse.trimmed()) +
               QStringLiteral(";");
    }
    case SGBD::CodeAccess:
        return QStringLiteral("DRIVER={MDBTools};DBQ=") + v(CheminLocal(p.base)) + QStringLiteral(";");
    case SGBD::CodeDB2:
        return QStringLiteral("DRIVER={IBM DB2 ODBC DRIVER};DATABASE=") + v(NomBase(p.base)) +
               QStringLiteral(";HOSTNAME=") + v(p.serveur.trimmed()) + QStringLiteral(";UID=") +
               v(p.utilisateur.trimmed()) + QStringLiteral(";PWD=") + v(p.motDePasse.trimmed()) +
               QStringLiteral(";");
    case SGBD::CodeOracle:
        return QStringLiteral("DRIVER={Oracle};DBQ=") + v(NomBase(p.base)) + QStringLiteral(";UID=") +
               v(p.utilisateur.trimmed()) + QStringLiteral(";PWD=") + v(p.motDePasse.trimmed()) +
               QStringLiteral(";");
    default:
        // The base field is the connection string itself, without braces, so that its settings
        // keep their meaning.
        return NomBase(p.base);
    }
}

// The test is a full listing, so it meets the same refusals and has the same effects, including
// the "Schema.ini" section written for some text files. `erreur` is left alone on success, and
// exceptions of another type pass through.
bool ConnexionsImport::Tester(const ParametresSourceImport& p, QString& erreur)
{
    try {
        ListerTables(p);
        return true;
    } catch (const ErreurSourceImport& e) {
        erreur = e.Message();
        return false;
    }
}

QStringList ConnexionsImport::ListerTables(const ParametresSourceImport& p)
{
    RefuserSansPilote(p);
    // Refused before anything is opened: the ODBC string always sends a user and a password.
    if (p.codeTypeBase == SGBD::CodeSQLServer && p.securite == QLatin1String("WINDOWS"))
        ImpossibleIci(QStringLiteral("SQL SERVER"),
                      QStringLiteral("Windows security needs a Windows login; choose SQL SERVER security"));
    const QString chemin = CheminLocal(p.base);
    switch (p.codeTypeBase) {
    case SGBD::CodeTexte: {
        if (!QFileInfo(chemin).isFile())
            throw ErreurSourceImport(
                QStringLiteral("The file \"%1\" does not exist.").arg(QDir::toNativeSeparators(chemin)));
        QFile fichier(chemin);
        if (!fichier.open(QIODevice::ReadOnly))
            throw ErreurSourceImport(QStringLiteral("The file \"%1\" cannot be opened: %2")
                                         .arg(QDir::toNativeSeparators(chemin), fichier.errorString()));
        RefuserTexteSansDonnees(fichier, chemin);
        fichier.close();
        // The text driver took a comma or a bar only from the file's section of "Schema.ini".
        if (const int code = DetecterSeparateur(chemin); code == 1 || code == 4)
            EcrireSchemaIni(code, chemin);
        // A text file is its own single table, listed under its file name without the folder.
        return {QFileInfo(chemin).fileName()};
    }
    case SGBD::CodeDBase:
        if (!QFileInfo(chemin).isDir())
            throw ErreurSourceImport(
                QStringLiteral("The folder \"%1\" does not exist.").arg(QDir::toNativeSeparators(chemin)));
        return SourceDbf::ListerTables(chemin);
    case SGBD::CodeExcel:
        if (chemin.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
            return SourceXlsx::ListerFeuilles(chemin);
        return SourceXls::ListerFeuilles(chemin);
    case SGBD::CodeOutlookExpress:
        // One fixed name, to which Ouvrir answers with a source that has columns but no rows.
        return {QStringLiteral("Outlook Express")};
    default:
        break;
    }
    QSqlDatabase c = ConnexionServeur(p);
    // Kept aside because `c` is emptied before the connection is removed by name.
    const QString nom = c.connectionName();
    QStringList tables;
    QString erreur;
    if (c.open())
        tables = SourceSql::ListerTables(c);
    else
        erreur = c.lastError().text();
    // The error text has been read by now. `c` is then replaced by an empty object, because Qt
    // expects no copy of a connection to be left when removeDatabase is called.
    c.close();
    c = QSqlDatabase();
    QSqlDatabase::removeDatabase(nom);
    // Thrown only after the clean-up, so that a failed opening does not leave its connection
    // registered.
    if (!erreur.isEmpty())
        throw ErreurSourceImport(erreur);
    // Oracle puts a dollar sign in names of its own, such as the BIN$ tables of the recycle bin; a
    // user table with one in its name is hidden as well.
    if (p.codeTypeBase == SGBD::CodeOracle)
        tables.erase(std::remove_if(tables.begin(), tables.end(),
                                    [](const QString& t) { return t.contains(QLatin1Char('$')); }),
                     tables.end());
    return tables;
}

namespace {

// The address book of Windows does not exist here: the table keeps its two columns, no row.
class SourceCarnetAdresses : public SourceImport
{
public:
    SourceCarnetAdresses()
    {
        m_colonnes = {{QStringLiteral("Email"), TypeColonneSource::Texte, 255},
                      {QStringLiteral("Last Name"), TypeColonneSource::Texte, 80}};
    }
    const QList<ColonneSource>& Colonnes() const override { return m_colonnes; }
    void Rembobiner() override {}
    // The end is reported at the first call, and there is no position for Rembobiner to reset.
    bool Suivant(QStringList&) override { return false; }

private:
    QList<ColonneSource> m_colonnes;
};

} // namespace

// The caller owns the source returned. A file type goes to its reader with the local path; a
// server type gets a new connection and the query that selects its table.
std::unique_ptr<SourceImport> ConnexionsImport::Ouvrir(const ParametresSourceImport& p)
{
    RefuserSansPilote(p);
    const QString chemin = CheminLocal(p.base);
    switch (p.codeTypeBase) {
    case SGBD::CodeTexte:
        // The separator is detected again from the file, so opening does not depend on a value
        // kept from the listing.
        return std::make_unique<SourceTexteDelimite>(chemin, DetecterSeparateur(chemin));
    case SGBD::CodeDBase:
        return std::make_unique<SourceDbf>(chemin, p.table);
    case SGBD::CodeExcel:
        if (chemin.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
            return std::make_unique<SourceXlsx>(chemin, p.table);
        return std::make_unique<SourceXls>(chemin, p.table);
    case SGBD::CodeOutlookExpress:
        return std::make_unique<SourceCarnetAdresses>();
    default:
        break;
    }
    // Checked before ConnexionServeur, which sends any type but MySQL to ODBC and would register a
    // connection for an unknown code.
    if (!EstServeur(p.codeTypeBase))
        throw ErreurSourceImport(QStringLiteral("This database type cannot be imported."));
    // The connection is handed over still closed. The quoted table name serves CodeAutre alone, as
    // the other server types have their own case in RequeteSource.
    return std::make_unique<SourceSql>(ConnexionServeur(p), RequeteSource(p, Guillemets(p.table)));
}
