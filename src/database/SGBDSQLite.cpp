#include "database/SGBDSQLite.h"

#include "core/FileUtils.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/TraductionSQL.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlQuery>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

const QLatin1String optionDelai("QSQLITE_BUSY_TIMEOUT");

// Also runs BEGIN IMMEDIATE and ROLLBACK for VerifierEcriture. A failure is thrown with the
// statement's text, so callers need no check of their own.
void ExecuterPragma(QSqlDatabase& connexion, const QString& pragma)
{
    QSqlQuery requete(connexion);
    if (!requete.exec(pragma))
        throw ErreurBaseDeDonnees(requete.lastError(), pragma);
}

// Names are written in double quotes on this kind; SQLite's legacy rule would read a misspelt
// name as a text literal and answer silently with wrong rows, so the rule is switched off.
void RefuserTextesEntreGuillemets(QSqlDatabase& connexion)
{
    sqlite3* base = SGBDSQLite::Poignee(connexion);
    if (!base)
        return;
    // Both switches belong to the connection and are not stored in the file, so they are set at
    // each configuration of an open one. DML covers queries and writes, DDL covers CREATE
    // statements. The last argument is variadic, hence the typed null pointer: the resulting state
    // is not asked for.
    sqlite3_db_config(base, SQLITE_DBCONFIG_DQS_DML, 0, static_cast<int*>(nullptr));
    sqlite3_db_config(base, SQLITE_DBCONFIG_DQS_DDL, 0, static_cast<int*>(nullptr));
}

// SQLite says "disk I/O error" when it cannot grow its shared-memory file on a full disk.
bool DisquePlein(const QString& dossier)
{
    struct statvfs etat
    {
    };
    // With blocks of 4096 bytes, 15 free ones (61440) count as full and 16 (65536) do not. The
    // cast keeps the product from overflowing where the fields are 32 bits wide. A failed statvfs
    // answers false.
    return ::statvfs(QFile::encodeName(dossier).constData(), &etat) == 0 &&
           static_cast<unsigned long long>(etat.f_bavail) * etat.f_frsize < 64 * 1024;
}

// The connection's busy timeout (0: no wait).
int DelaiOccupe(sqlite3* base)
{
    sqlite3_stmt* instruction = nullptr;
    int delai = 0;
    if (sqlite3_prepare_v2(base, "PRAGMA busy_timeout", -1, &instruction, nullptr) == SQLITE_OK &&
        sqlite3_step(instruction) == SQLITE_ROW)
        delai = sqlite3_column_int(instruction, 0);
    // Finalizing a null statement does nothing, so a failed prepare needs no branch of its own and
    // the delay stays 0.
    sqlite3_finalize(instruction);
    return delai;
}

} // namespace

SGBDSQLite::AttenteEcritureCourte::AttenteEcritureCourte(const QSqlDatabase& connexion, int delaiMs)
    : m_delaiMs(delaiMs)
{
    sqlite3* base = Poignee(connexion);
    if (!base)
        return;
    // Read before the handler is installed: sqlite3_busy_handler resets the connection's timeout,
    // and the destructor needs the old value.
    m_delaiAvant = DelaiOccupe(base);
    if (m_delaiAvant <= 0)
        return;
    // Set only when a handler goes in: a null m_base tells the destructor that there is nothing to
    // restore.
    m_base = base;
    sqlite3_busy_handler(m_base, &AttenteEcritureCourte::Attendre, this);
}

SGBDSQLite::AttenteEcritureCourte::~AttenteEcritureCourte()
{
    // Puts SQLite's own wait back and makes it forget the pointer to this object. The connection
    // must still be open here, as m_base is its raw handle.
    if (m_base)
        sqlite3_busy_timeout(m_base, m_delaiAvant);
}

// SQLite calls this when a lock is held by another connection. Returning 1 makes it try again;
// returning 0 ends the wait and the statement fails with SQLITE_BUSY.
int SGBDSQLite::AttenteEcritureCourte::Attendre(void* attente, int essai)
{
    auto* moi = static_cast<AttenteEcritureCourte*>(attente);
    const auto maintenant = std::chrono::steady_clock::now();
    // The count restarts at 0 for each new wait, so every blocked wait gets the full delay, not
    // what an earlier one left over.
    if (essai == 0)
        moi->m_debut = maintenant;
    if (maintenant - moi->m_debut >= std::chrono::milliseconds(moi->m_delaiMs))
        return 0;
    sqlite3_sleep(1);
    return 1;
}

bool SGBDSQLite::EstOccupe(const ErreurBaseDeDonnees& erreur)
{
    bool numerique = false;
    // The low byte is the primary code: SQLITE_BUSY_SNAPSHOT, 517, gives 5, which is SQLITE_BUSY.
    // A code that is not a number leaves numerique false and is not taken for busy.
    const int code = erreur.CodeNatif().toInt(&numerique) & 0xff;
    return numerique && code == SQLITE_BUSY;
}

SGBDSQLite::SGBDSQLite(QObject* proprietaire, const QSqlDatabase& connexion, bool possedeConnexion)
    : SGBDDbExpress(proprietaire, connexion, possedeConnexion)
{
    m_codeSGBD = CodeSQLite;
    // True is -1 on this kind, in the literal and in the value alike; the two must stay in step.
    m_literalVrai = QStringLiteral("-1");
    m_valeurVrai = -1;
    if (m_connexion.isValid() && m_connexion.driverName() == QLatin1String("QSQLITE"))
        ConfigurerConnexion(m_connexion);
}

QString SGBDSQLite::CheminBaseParDefaut()
{
    // No separator is added, so the data folder's path has to end with one.
    return DonnerDossierData() + QStringLiteral("email.db");
}

void SGBDSQLite::ConfigurerConnexion(QSqlDatabase& connexion)
{
    if (connexion.isOpen()) {
        RefuserTextesEntreGuillemets(connexion);
        // The timeout comes before the journal mode, since the switch to WAL may have to wait for
        // a lock.
        ExecuterPragma(connexion, QStringLiteral("PRAGMA busy_timeout = %1").arg(DelaiOccupeMs));
        // An in-memory database answers "memory": WAL only applies to files.
        ExecuterPragma(connexion, QStringLiteral("PRAGMA journal_mode = WAL"));
        return;
    }
    QStringList options = connexion.connectOptions().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // An older timeout is removed first, so that repeated calls leave a single entry:
    // "QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=100" becomes
    // "QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000". The driver reads these options when it
    // opens.
    options.removeIf([](const QString& option) { return option.trimmed().startsWith(optionDelai); });
    options.append(QStringLiteral("%1=%2").arg(optionDelai).arg(DelaiOccupeMs));
    connexion.setConnectOptions(options.join(QLatin1Char(';')));
}

void SGBDSQLite::PreparerFichierPrive(const QString& chemin)
{
    // An empty name, :memory: and a file: URI are not plain paths: creating them here would leave
    // a stray file of that name.
    if (chemin.isEmpty() || chemin == QLatin1String(":memory:") || chemin.startsWith(QLatin1String("file:")))
        return;
    const QString dossier = QFileInfo(chemin).absolutePath();
    // Only a folder made here is narrowed to its owner; one that already exists keeps its mode.
    if (!QFileInfo::exists(dossier) && QDir().mkpath(dossier))
        QFile::setPermissions(dossier,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // SQLite gives its -wal and -shm files the mode of the database file: an empty file made 0600
    // here (an empty file is an empty database) keeps all three private.
    const int fd = ::open(QFile::encodeName(chemin).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    // O_EXCL makes the open fail on an existing file, whose mode and content then stay untouched.
    // Any other failure is passed over too, and shows when SQLite opens the file.
    if (fd >= 0)
        ::close(fd);
}

void SGBDSQLite::VerifierEcriture(QSqlDatabase& connexion)
{
    // A file SQLite could only open for reading takes the lock all the same: asked first.
    if (sqlite3* base = Poignee(connexion); base && sqlite3_db_readonly(base, "main") == 1)
        throw ErreurBaseDeDonnees(QSqlError(QStringLiteral("The database is read-only"),
                                            QString::fromUtf8(sqlite3_errstr(SQLITE_READONLY)),
                                            QSqlError::ConnectionError, QString::number(SQLITE_READONLY)));
    // BEGIN IMMEDIATE takes the write lock, so it waits the busy timeout for another writer.
    ExecuterPragma(connexion, QStringLiteral("BEGIN IMMEDIATE"));
    // Ends the transaction with nothing written. Without it the connection would keep the write
    // lock and block other writers.
    ExecuterPragma(connexion, QStringLiteral("ROLLBACK"));
}

void SGBDSQLite::SupprimerCompagnonInutilisable(const QString& chemin)
{
    const QByteArray nom = QFile::encodeName(chemin);
    struct stat etat
    {
    };
    // lstat does not follow links, so a symbolic link is not a regular file here and stays. The
    // owner's write bit is what counts, because the file must belong to this user.
    if (::lstat(nom.constData(), &etat) == 0 && S_ISREG(etat.st_mode) && etat.st_uid == ::getuid() &&
        (etat.st_mode & S_IWUSR) == 0)
        ::unlink(nom.constData());
}

QStringList SGBDSQLite::CompagnonsLectureSeule(const QString& chemin)
{
    QStringList compagnons;
    // For email.db these are email.db-wal and email.db-shm. A missing file is not listed, since
    // SQLite can create it.
    for (const char* suffixe : {"-wal", "-shm"})
        if (const QString compagnon = chemin + QLatin1String(suffixe);
            QFileInfo::exists(compagnon) && ::access(QFile::encodeName(compagnon).constData(), W_OK) != 0)
            compagnons.append(compagnon);
    return compagnons;
}

namespace {

QString Nommer(const QStringList& chemins)
{
    QStringList noms;
    for (const QString& chemin : chemins)
        noms.append(QDir::toNativeSeparators(chemin));
    return noms.join(QStringLiteral(", "));
}

// The read-only refusal: the first line blames the file that is read-only (the database file, or
// only the files beside it), and says when the refused open changed their modes.
QString ExpliquerLectureSeule(const QString& chemin, const QStringList& compagnonsAvant)
{
    const QString fichier = QDir::toNativeSeparators(chemin);
    const QString dossier = QDir::toNativeSeparators(QFileInfo(chemin).absolutePath());
    QStringList restent = SGBDSQLite::CompagnonsLectureSeule(chemin);
    QStringList changes;
    // What was read-only before, still exists and is now writable was changed by the open. With
    // -wal and -shm noted before and only -shm left, changes holds -wal. A file that has vanished
    // is in neither list.
    for (const QString& compagnon : compagnonsAvant)
        if (!restent.contains(compagnon) && QFileInfo::exists(compagnon))
            changes.append(compagnon);
    const bool baseLectureSeule = ::access(QFile::encodeName(chemin).constData(), W_OK) != 0;
    QString texte;
    // The database file is also blamed when no companion explains the refusal, so the text always
    // names a file.
    if (baseLectureSeule || (restent.isEmpty() && changes.isEmpty())) {
        texte = QStringLiteral("The database file %1 is read-only: the program cannot write into it.\n"
                               "Give your user the right to write the file and its folder %2 (for "
                               "example: chmod u+w), then start the program again.")
                    .arg(fichier, dossier);
        if (!restent.isEmpty())
            texte += QStringLiteral("\nThese files beside it are read-only too and need the same right: %1.")
                         .arg(Nommer(restent));
    } else {
        const QStringList tous = changes + restent;
        // "were" once the open changed them all.
        const bool un = tous.size() == 1;
        // The past tense is used only when nothing is read-only any more: one changed file gives
        // "was", while one changed and one still read-only give "are".
        const QString verbe = restent.isEmpty() ? (un ? QStringLiteral("was") : QStringLiteral("were"))
                                                : (un ? QStringLiteral("is") : QStringLiteral("are"));
        texte =
            QStringLiteral("The %1 %2 beside the database file %3 %4 read-only: ")
                .arg(un ? QStringLiteral("file") : QStringLiteral("files"), Nommer(tous), fichier, verbe) +
            QStringLiteral("the program cannot write into the database, which itself may be written.");
        if (!restent.isEmpty())
            texte += QStringLiteral("\nGive your user the right to write %1 (for example: chmod u+w), then "
                                    "start the program again.")
                         .arg(Nommer(restent));
    }
    // Starting again is enough only if no file is still read-only; otherwise the text above has
    // already said which rights to give first.
    if (!changes.isEmpty())
        texte += QStringLiteral("\nThis start gave %1 the rights of the database file (the database engine "
                                "does so with empty ones as it opens them)%2")
                     .arg(Nommer(changes), restent.isEmpty() && !baseLectureSeule
                                               ? QStringLiteral(": start the program again.")
                                               : QStringLiteral("."));
    return texte;
}

} // namespace

QString SGBDSQLite::ExpliquerErreurFichier(const QString& chemin, const ErreurBaseDeDonnees& erreur,
                                           const QStringList& compagnonsAvant)
{
    const QString fichier = QDir::toNativeSeparators(chemin);
    const QString dossier = QDir::toNativeSeparators(QFileInfo(chemin).absolutePath());
    bool numerique = false;
    // The primary code: the extended ones (read-only directory, cannot lock...) add nothing here.
    const int code = erreur.CodeNatif().toInt(&numerique) & 0xff;
    if (numerique && code == SQLITE_READONLY)
        return ExpliquerLectureSeule(chemin, compagnonsAvant);
    if (numerique && (code == SQLITE_BUSY || code == SQLITE_LOCKED))
        return QStringLiteral("The database file %1 is locked by another program, which still held it "
                              "after %2 seconds.\nClose the program that works on this file (a database "
                              "tool, a backup or copy), then start the program again.")
            .arg(fichier)
            .arg(DelaiOccupeMs / 1000);
    if (numerique && (code == SQLITE_CANTOPEN || code == SQLITE_PERM))
        return QStringLiteral("The database file %1 cannot be opened: this user may not read and write it, "
                              "or its folder %2 does not exist or cannot be written.\nCheck the file and "
                              "its folder, then start the program again.")
            .arg(fichier, dossier);
    if (numerique && (code == SQLITE_NOTADB || code == SQLITE_CORRUPT))
        return QStringLiteral("The file %1 is not a database of the program, or it is damaged (%2).\n"
                              "Restore it from a backup, then start the program again.")
            .arg(fichier, erreur.Message());
    // SQLITE_IOERR has many causes, so it counts as a full disk only when the free space confirms
    // it; otherwise it falls to the general text below.
    if (numerique && (code == SQLITE_FULL || (code == SQLITE_IOERR && DisquePlein(dossier))))
        return QStringLiteral("The disk of the database file %1 is full.\nMake room on it, then start the "
                              "program again.")
            .arg(fichier);
    return QStringLiteral("The database file %1 could not be opened: %2").arg(fichier, erreur.Message());
}

bool SGBDSQLite::Connecter(const QString&, const QString& base, const QString&, const QString&)
{
    // Server, user and password mean nothing for a file and are ignored. Any standard exception on
    // the way closes the connection and becomes false, so the caller gets no reason.
    try {
        PreparerConnexionPropre();
        const QString chemin = base.isEmpty() ? CheminBaseParDefaut() : base;
        // Has to come before the opening: SQLite would otherwise create the missing file itself,
        // with the mode the umask leaves.
        PreparerFichierPrive(chemin);
        m_connexion.setDatabaseName(chemin);
        ConfigurerConnexion(m_connexion);
        AssurerOuverture(m_connexion);
        return m_connexion.isOpen();
    } catch (const std::exception&) {
        m_connexion.close();
        return false;
    }
}

QString SGBDSQLite::TraduireSQL(const QString& sql) const
{
    // Built at the first call and shared by all instances afterwards.
    static const TraductionSQL traduction{QLatin1Char('"'), true, {}, {}};
    return traduction.Traduire(sql);
}

QString SGBDSQLite::FormaterDateSQL(const QDate& date) const
{
    if (!date.isValid())
        return FormaterNullSQL();
    return date.toString(u"''yyyy-MM-dd''");
}

QString SGBDSQLite::FormaterDateHeureSQL(const QDateTime& dateHeure) const
{
    if (!dateHeure.isValid())
        return FormaterNullSQL();
    // Fixed-width, zero-padded fields from year to second make text order the same as time order.
    // Milliseconds are dropped.
    return dateHeure.toString(u"''yyyy-MM-dd HH:mm:ss''");
}

QString SGBDSQLite::FormaterIdentifiantSQL(const QString& nom) const
{
    return nom;
}

void SGBDSQLite::SupprimerIndex(const QString&, const QString& index)
{
    // An index name is unique within an SQLite schema, so the table is not needed.
    ExecuterRequeteFormat("DROP INDEX [%s]", index);
}

std::unique_ptr<SGBD> SGBDSQLite::Cloner() const
{
    // The clone owns its new connection. m_sansFlush is not carried over: a clone starts with
    // false.
    return std::make_unique<SGBDSQLite>(m_proprietaire, CreerConnexionSemblable(), true);
}

void SGBDSQLite::ApresOuverture(QSqlDatabase& connexion) const
{
    // Runs first, so that WAL is requested before the synchronous level that relies on it.
    ConfigurerConnexion(connexion);
    if (m_sansFlush)
        ExecuterPragma(connexion, QStringLiteral("PRAGMA synchronous = NORMAL"));
}

void SGBDSQLite::ValiderSansFlush()
{
    m_sansFlush = true;
    if (m_connexion.isOpen())
        ExecuterPragma(m_connexion, QStringLiteral("PRAGMA synchronous = NORMAL"));
}

QString SGBDSQLite::ReecrireLigneScript(const QString& ligne) const
{
    QString resultat = ligne;
    resultat.replace(QLatin1String("now()"), QDateTime::currentDateTime().toString(u"''yyyy-MM-dd HH:mm''"));
    return resultat;
}

sqlite3* SGBDSQLite::Poignee(const QSqlDatabase& connexion)
{
    const QVariant poignee = connexion.driver() ? connexion.driver()->handle() : QVariant();
    // The type name is checked because another driver's handle has another type, and the cast
    // below would misread it.
    if (!poignee.isValid() || qstrcmp(poignee.typeName(), "sqlite3*") != 0)
        return nullptr;
    // constData gives the address of the pointer stored in the variant, hence the extra
    // dereference. The handle still belongs to Qt's driver: callers must not close it, nor use it
    // once the connection is closed.
    return *static_cast<sqlite3* const*>(poignee.constData());
}
