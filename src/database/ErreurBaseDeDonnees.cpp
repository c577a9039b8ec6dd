/*
 * Builds the text of a database failure and turns it into a reason and advice for the user. The
 * constructors keep the driver's text both as the current message and as the original, and
 * Reformuler replaces only the former. Raison and Conseil find their words through the same
 * look-up, so they agree with each other. MessageEcriture combines them, or uses the reworded
 * message after a lost connection or a stopped statement.
 */
#include "database/ErreurBaseDeDonnees.h"

#include <utility>

namespace {

// Gives "driver: database", or one text alone when the other is empty or the database's text
// already contains the driver's. "Unable to fetch row" and "disk I/O error" become "Unable to
// fetch row: disk I/O error".
QString TexteErreur(const QSqlError& erreur)
{
    const QString base = erreur.databaseText().trimmed();
    const QString pilote = erreur.driverText().trimmed();
    if (base.isEmpty())
        return pilote;
    if (pilote.isEmpty() || base.contains(pilote))
        return base;
    return pilote + QStringLiteral(": ") + base;
}

} // namespace

ErreurBaseDeDonnees::ErreurBaseDeDonnees(const QString& message, const QString& sql)
    : std::runtime_error(message.toStdString()), m_message(message), m_textePilote(message),
      m_texteUtf8(message.toStdString()), m_sql(sql)
{
}

// Members are initialised in the order of their declaration, so m_message must stay declared
// before m_textePilote and m_texteUtf8, which are copied from it here.
ErreurBaseDeDonnees::ErreurBaseDeDonnees(const QSqlError& erreur, const QString& sql)
    : std::runtime_error(TexteErreur(erreur).toStdString()), m_message(TexteErreur(erreur)),
      m_textePilote(m_message), m_texteUtf8(m_message.toStdString()), m_sql(sql),
      m_codeNatif(erreur.nativeErrorCode())
{
}

namespace {

// `raison` is a fragment without a final stop, since MessageEcriture puts it after a colon and
// adds the stop; `conseil` is a full sentence for a line of its own.
struct MotsBase
{
    const char* raison;
    const char* conseil;
};

const MotsBase ServeurMuet{"the database server does not answer",
                           "Check that the server runs and that this computer reaches it, then try again."};
const MotsBase DisquePlein{"the disk of the database is full", "Make room on that disk, then try again."};
const MotsBase LectureSeule{"the database is read-only for this user",
                            "Give your user the right to write the database, then try again."};
const MotsBase Verrouillee{"another workstation or program keeps the database locked",
                           "Wait until the other work ends, then try again."};
const MotsBase Endommagee{"the database file is damaged", "Restore the database from a backup."};
const MotsBase Disque{"the disk of the database could not be read or written",
                      "Check that disk, then try again."};
const MotsBase Occupe{"the database server was still busy with it when the program stopped it there, and "
                      "nothing of it was done",
                      "Try again when the server is less busy."};
const MotsBase Droit{"the database user may not make this change",
                     "Ask the database administrator for the right, then try again."};

// SQLite's own texts (sqlite3_errstr) tell its codes apart from the server's, whose numbers they
// share.
const MotsBase* MotsSQLite(const QString& message)
{
    static const std::pair<const char*, const MotsBase*> textes[] = {
        {"database or disk is full", &DisquePlein},
        {"attempt to write a readonly database", &LectureSeule},
        {"database is locked", &Verrouillee},
        {"database table is locked", &Verrouillee},
        {"database disk image is malformed", &Endommagee},
        {"file is not a database", &Endommagee},
        {"disk I/O error", &Disque},
    };
    // A case-insensitive search inside the message, because the driver's text may stand before
    // SQLite's. The first match wins.
    for (const auto& [texte, mots] : textes)
        if (message.contains(QLatin1String(texte), Qt::CaseInsensitive))
            return mots;
    return nullptr;
}

const MotsBase* MotsServeur(const QString& codeNatif)
{
    bool ok = false;
    // An empty code or one that is not a number converts to 0, which fits no case and gives null.
    switch (codeNatif.toInt(&ok)) {
    case 1021: // disk full
    case 1114: // table full
        return &DisquePlein;
    case 1205: // lock wait timeout
        return &Verrouillee;
    case 1317: // stopped on the server (KILL QUERY)
        return &Occupe;
    case 1036: // table read-only
    case 1290: // --read-only
    case 1792: // a read-only transaction or session
        return &LectureSeule;
    case 1044:
    case 1142:
    case 1143:
        return &Droit;
    case 1053:
    case 1927:
    case 2002:
    case 2003:
    case 2006:
    case 2013:
    case 2055:
    case 4031:
        return &ServeurMuet;
    default:
        return nullptr;
    }
}

const MotsBase* TrouverMots(const ErreurBaseDeDonnees& erreur)
{
    // The lost-connection mark outranks the text and the code, so such an error gets the same
    // words whatever the driver reported.
    if (erreur.ConnexionPerdue())
        return &ServeurMuet;
    if (const MotsBase* mots = MotsSQLite(erreur.Message()))
        return mots;
    return MotsServeur(erreur.CodeNatif());
}

} // namespace

QString ErreurBaseDeDonnees::Raison() const
{
    const MotsBase* mots = TrouverMots(*this);
    return mots ? QString::fromLatin1(mots->raison) : m_message;
}

QString ErreurBaseDeDonnees::Conseil() const
{
    const MotsBase* mots = TrouverMots(*this);
    return mots ? QString::fromLatin1(mots->conseil) : QString();
}

QString ErreurBaseDeDonnees::MessageEcriture(const QString& quoi, const QString& table) const
{
    // A lost server's or a stopped statement's words already say what became of it and what to do.
    if ((m_connexionPerdue || m_requeteArretee) && m_message != m_textePilote)
        return QStringLiteral("%1 could not be saved in the table \"%2\".\n%3").arg(quoi, table, m_message);
    QString raison = Raison().trimmed();
    // A driver's text used as the reason may bring its own full stop; it is removed because the
    // pattern below adds one.
    if (raison.endsWith(QLatin1Char('.')))
        raison.chop(1);
    // All three texts go into a single arg() call, so a "%1" inside a name or a driver's text is
    // not replaced in its turn.
    QString message =
        QStringLiteral("%1 could not be saved in the table \"%2\": %3.").arg(quoi, table, raison);
    const QString conseil = Conseil();
    if (!conseil.isEmpty())
        message += QLatin1Char('\n') + conseil;
    return message;
}

void ErreurBaseDeDonnees::Reformuler(const QString& message)
{
    // what() reads m_texteUtf8, so both copies must change together; m_textePilote keeps the
    // original, and MessageEcriture compares the two to see whether the message was reworded.
    m_message = message;
    m_texteUtf8 = message.toStdString();
}
