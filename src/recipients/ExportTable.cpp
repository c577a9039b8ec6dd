#include "recipients/ExportTable.h"

#include "core/FileFct.h"
#include "core/RaisonEnMots.h"
#include "core/Windows1252.h"
#include "database/ChampTable.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/NomColonneSQL.h"
#include "database/SGBD.h"
#include "database/SGBDSQLite.h"
#include "database/dataset/TexteValeur.h"
#include "recipients/BibliothequeXlsxWriter.h"
#include "recipients/LecteurTexteMySQL.h"
#include "recipients/LecturePagesEnFond.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QTemporaryFile>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

namespace {

constexpr qint64 EntierExactMax = qint64(1) << 53;

bool EstBooleen(const QSqlField& champ)
{
    return ChampTable(champ).codeType == ChampTable::Booleen;
}

QByteArray Utf8(const QString& texte)
{
    return texte.toUtf8();
}

// 0666 less this process's umask, read from /proc (umask() itself would change it for a moment
// under the other threads).
QFileDevice::Permissions PermissionsNouveauFichier()
{
    unsigned masque = 022;
    QFile statut(QStringLiteral("/proc/self/status"));
    if (statut.open(QIODevice::ReadOnly))
        for (const QByteArray& ligne : statut.readAll().split('\n'))
            if (ligne.startsWith("Umask:"))
                masque = ligne.mid(6).trimmed().toUInt(nullptr, 8);
    QFileDevice::Permissions permissions;
    const std::pair<unsigned, QFileDevice::Permission> bits[] = {
        {0400, QFileDevice::ReadOwner},  {0200, QFileDevice::WriteOwner}, {0040, QFileDevice::ReadGroup},
        {0020, QFileDevice::WriteGroup}, {0004, QFileDevice::ReadOther},  {0002, QFileDevice::WriteOther}};
    for (const auto& [bit, permission] : bits)
        if (!(masque & bit))
            permissions |= permission;
    return permissions;
}

// A write the disk cut short (it filled meanwhile) goes on until the system refuses a byte, which
// then gives the file its error and reason.
bool EcrireTout(QIODevice& fichier, QByteArrayView octets)
{
    for (qsizetype fait = 0; fait < octets.size();) {
        const qint64 ecrits = fichier.write(octets.data() + fait, octets.size() - fait);
        if (ecrits <= 0)
            return false;
        fait += ecrits;
    }
    return true;
}

// "Unable to write file <path>: <reason>" and its kin.
ErreurBaseDeDonnees ErreurFichier(const char* action, const QString& chemin, const QString& raison = {})
{
    QString message = QStringLiteral("Unable to %1 file %2").arg(QLatin1String(action), chemin);
    if (!raison.isEmpty())
        message += QLatin1String(": ") + raison;
    return ErreurBaseDeDonnees(message);
}

// A source value as the server table takes it bound: Qt's driver binds the small integer types
// as text (a char type as its character), so they go as numbers; a boolean column gets 0 or 1.
QVariant ValeurLiee(const QVariant& valeur, bool booleen)
{
    if (valeur.isNull())
        return valeur;
    if (booleen)
        return QVariant(valeur.toLongLong() != 0 ? 1 : 0);
    switch (valeur.typeId()) {
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
        return QVariant(valeur.toLongLong());
    case QMetaType::ULong:
        return QVariant(valeur.toULongLong());
    case QMetaType::Float:
        return QVariant(valeur.toDouble());
    default:
        return valeur;
    }
}

} // namespace

ExportTable::ExportTable(const QString& requete, int typeExport, int codeFormat, const QString& nomCible,
                         const QString& ligneEntete, SGBD& sgbd, DemandeRemplacement demander,
                         bool demanderAvant, const QString& nomUtilisateur)
    : m_requete(requete), m_typeExport(typeExport), m_codeFormat(codeFormat),
      m_nomCible(AvecExtension(nomCible, codeFormat)), m_ligneEntete(ligneEntete), m_sgbd(sgbd),
      m_demander(std::move(demander)), m_demanderAvant(demanderAvant), m_nomUtilisateur(nomUtilisateur)
{
}

ExportTable::~ExportTable()
{
    // An export left on an exception is not complete: its file must not replace the older one.
    Abandonner();
    sqlite3_finalize(m_instruction);
    if (!m_nomTemporaire.isEmpty())
        QFile::remove(m_nomTemporaire);
    if (m_verrouTemporaire >= 0)
        ::close(m_verrouTemporaire);
}

QString ExportTable::AvecExtension(const QString& nom, int codeFormat)
{
    QString extension = SGBD::ObtenirExtensionFichier(codeFormat);
    // Only .xlsx is written here.
    if (codeFormat == SGBD::CodeExcel)
        extension += QLatin1Char('x');
    if (extension.isEmpty() || nom.endsWith(extension, Qt::CaseInsensitive))
        return nom;
    return nom + extension;
}

QString ExportTable::TexteValeur(const QVariant& valeur, bool booleen)
{
    if (booleen)
        return !valeur.isNull() && valeur.toLongLong() != 0 ? QStringLiteral("Yes") : QStringLiteral("No");
    return ::TexteValeur(valeur);
}

QString ExportTable::LigneTexte(const QStringList& valeurs)
{
    QString ligne;
    for (const QString& v : valeurs) {
        ligne += QLatin1Char('"');
        ligne += QString(v).replace(QLatin1Char('"'), QLatin1String("\"\""));
        ligne += QLatin1String("\";");
    }
    return ligne + QLatin1String("\r\n");
}

QString ExportTable::NomColonne(int i) const
{
    return i < m_libelles.size() ? m_libelles.at(i) : m_source.record().fieldName(i);
}

void ExportTable::Preparer(bool& refuse)
{
    refuse = false;
    m_libelles = m_ligneEntete.split(QLatin1Char(';'));
    if (!m_libelles.isEmpty() && m_libelles.constLast().isEmpty())
        m_libelles.removeLast();
    const bool serveur = m_codeFormat == SGBD::CodeMySQL || m_codeFormat == SGBD::CodeSQLServer;
    const bool fichier = m_codeFormat == SGBD::CodeTexte || m_codeFormat == SGBD::CodeExcel;
    if (!serveur && !fichier)
        throw ErreurBaseDeDonnees(QStringLiteral("This export format cannot be written on this system: ") +
                                  SGBD::ObtenirNomSGBD(m_codeFormat));
    if (!PreparerNomCible(serveur)) {
        refuse = true;
        return;
    }
    OuvrirSource();
    if (serveur) {
        m_cible = m_sgbd.Cloner();
        if (!RemplacerTableServeur(refuse))
            return;
        CreerTableServeur();
    } else if (m_codeFormat == SGBD::CodeExcel) {
        CreerClasseur();
    } else {
        CreerFichierTexte();
    }
}

bool ExportTable::PreparerNomCible(bool serveur)
{
    const int barre = static_cast<int>(m_nomCible.lastIndexOf(QLatin1Char('/')));
    const QString dossier = barre >= 0 ? m_nomCible.left(barre + 1) : QString();
    m_nomTable = m_nomCible.mid(barre + 1);
    if (serveur) {
        m_nomTable = m_nomUtilisateur + QLatin1Char('_') + m_nomTable;
        // The name reaches DDL between brackets.
        if (!NomColonneSQLAcceptable(m_nomTable))
            throw ErreurBaseDeDonnees(MessageNomColonneSQLRefuse(m_nomTable));
    }
    if (!dossier.isEmpty() && !QFileInfo::exists(dossier) && !QDir().mkpath(dossier))
        throw ErreurBaseDeDonnees(QStringLiteral("Unable to create folder") + QLatin1Char('-') + dossier);
    if (serveur || !QFileInfo::exists(m_nomCible))
        return true;
    // The older file is replaced only by a complete new one (a rename at the end).
    return !m_demanderAvant || !m_demander || m_demander(m_nomCible);
}

void ExportTable::OuvrirSource()
{
    QSqlDatabase connexion = m_sgbd.Connexion();
    m_sgbd.AssurerOuverture(connexion);
    if (m_sgbd.CodeSGBD() != SGBD::CodeMySQL)
        m_requetePage = nullptr;
    // A file's or a MySQL table's rows are read ahead, page by page, on a connection of their own:
    // the first row here gives the columns.
    const bool enFond =
        m_requetePage && (m_codeFormat == SGBD::CodeTexte || m_codeFormat == SGBD::CodeExcel || LotsMySQL());
    // Counted before the source opens: a server connection runs one statement at a time.
    if (!enFond)
        m_nbLignes = m_sgbd.CompterLignesRequete(m_requete);
    const QString sql = m_sgbd.TraduireSQL(
        m_requetePage ? m_requetePage(QVariant(), enFond ? 1 : m_lignesParPage) : m_requete);
    ExecuterSource(sql);
    m_termine = false;
    // Which columns read "Yes"/"No" (a boolean or a 16-bit integer), decided once.
    const QSqlRecord structure = m_source.record();
    for (int i = 0; i < structure.count(); ++i)
        m_booleens << EstBooleen(structure.field(i));
    if (enFond) {
        // Text is made from the server's bytes in the reading thread when every column allows it.
        std::vector<LecteurTexteMySQL::Genre> genres;
        if (m_codeFormat == SGBD::CodeTexte)
            genres = LecteurTexteMySQL::Genres(m_source, m_booleens);
        m_texteEnFond = !genres.empty();
        m_enFond = std::make_unique<LecturePagesEnFond>(
            connexion,
            [&sgbd = m_sgbd, requetePage = m_requetePage](const QVariant& cle, int lignes) {
                return sgbd.TraduireSQL(requetePage(cle, lignes));
            },
            m_colonneCle, m_lignesParPage, std::move(genres));
        // Counted while the first pages are read on the other connection.
        m_nbLignes = m_sgbd.CompterLignesRequete(m_requete);
    }
    if (m_codeFormat == SGBD::CodeTexte)
        OuvrirInstructionSQLite(connexion, sql);
    m_fin = m_instruction ? !LigneSQLiteSuivante() : !LigneSourceSuivante();
}

void ExportTable::PaginerParCle(RequetePage requetePage, int colonneCle)
{
    m_requetePage = std::move(requetePage);
    m_colonneCle = colonneCle;
}

void ExportTable::ExecuterSource(const QString& sql)
{
    std::lock_guard<std::recursive_mutex> verrou(m_sgbd.Verrou());
    m_source = QSqlQuery(m_sgbd.Connexion());
    // Forward only: rows are not kept once read, whatever the table's size.
    m_source.setForwardOnly(true);
    if (!m_source.exec(sql))
        throw ErreurBaseDeDonnees(m_source.lastError(), sql);
    m_lignesPage = 0;
}

QVariant ExportTable::Valeur(int colonne) const
{
    return m_enFond ? m_ligneEnFond.value(colonne) : m_source.value(colonne);
}

bool ExportTable::LigneSourceSuivante()
{
    if (m_enFond) {
        if (m_texteEnFond ? m_enFond->SuivanteTexte(m_ligneTexte) : m_enFond->Suivante(m_ligneEnFond))
            return true;
        // Read as the end of the rows: the count then tells that the export is short.
        m_messageErreur = m_enFond->Erreur();
        m_interrompue = !m_messageErreur.isEmpty();
        return false;
    }
    if (m_source.next()) {
        ++m_lignesPage;
        if (m_requetePage)
            m_derniereCle = m_source.value(m_colonneCle);
        return true;
    }
    // After a full page, the rows after its last key.
    if (!m_requetePage || m_lignesPage < m_lignesParPage)
        return false;
    try {
        ExecuterSource(m_sgbd.TraduireSQL(m_requetePage(m_derniereCle, m_lignesParPage)));
    } catch (const ErreurBaseDeDonnees& erreur) {
        // Read as the end of the rows: the count then tells that the export is short.
        m_messageErreur = erreur.Message();
        m_interrompue = true;
        return false;
    }
    // An empty page ends the rows.
    return LigneSourceSuivante();
}

void ExportTable::OuvrirInstructionSQLite(const QSqlDatabase& connexion, const QString& sql)
{
    // SQLite's own statement gives the text's UTF-8 bytes: no UTF-16 copy and no QVariant per value.
    sqlite3* base = SGBDSQLite::Poignee(connexion);
    if (!base)
        return;
    m_source.finish();
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(base, utf8.constData(), static_cast<int>(utf8.size()), &m_instruction, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(std::exchange(m_instruction, nullptr));
        throw ErreurBaseDeDonnees(QString::fromUtf8(sqlite3_errmsg(base)), sql);
    }
}

bool ExportTable::LigneSQLiteSuivante()
{
    const int code = sqlite3_step(m_instruction);
    if (code == SQLITE_ROW)
        return true;
    if (code != SQLITE_DONE) {
        // Read as the end of the rows: the count then tells that the export is short.
        m_messageErreur = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_instruction)));
        m_interrompue = true;
    }
    return false;
}

void ExportTable::CreerFichierTexte()
{
    m_fichier = std::make_unique<QSaveFile>(m_nomCible);
    if (!m_fichier->open(QIODevice::WriteOnly))
        throw ErreurFichier("create", m_nomCible, m_fichier->errorString());
    QString entete;
    for (const QString& libelle : std::as_const(m_libelles))
        entete += libelle + QLatin1Char(';');
    entete += QLatin1String("\r\n");
    bool complet = true;
    const QByteArray octets = EncoderWindows1252(entete, &complet);
    if (complet) {
        m_fichier->write(octets);
        return;
    }
    m_fichier->write(TamponTexteExport::MarqueUtf8.data(), TamponTexteExport::MarqueUtf8.size());
    m_fichier->write(entete.toUtf8());
    m_utf8 = true;
    m_ligne.PasserEnUtf8();
}

void ExportTable::PasserFichierEnUtf8()
{
    // Every byte written so far is of the code page: they are read back from the file being
    // written (QSaveFile's temporary, through its descriptor) into a new one, as UTF-8 after its
    // byte order mark. Once per file at most.
    const auto echec = [this](const QString& raison) { return ErreurFichier("write", m_nomCible, raison); };
    if (!m_fichier->flush())
        throw echec(m_fichier->errorString());
    QFile lecture(QStringLiteral("/proc/self/fd/%1").arg(m_fichier->handle()));
    if (!lecture.open(QIODevice::ReadOnly))
        throw echec(lecture.errorString());
    auto nouveau = std::make_unique<QSaveFile>(m_nomCible);
    if (!nouveau->open(QIODevice::WriteOnly))
        throw echec(nouveau->errorString());
    nouveau->write(TamponTexteExport::MarqueUtf8.data(), TamponTexteExport::MarqueUtf8.size());
    QByteArray morceau(1 << 20, Qt::Uninitialized);
    QByteArray utf8;
    for (;;) {
        const qint64 lus = lecture.read(morceau.data(), morceau.size());
        if (lus < 0)
            throw echec(lecture.errorString());
        if (lus == 0)
            break;
        utf8.clear();
        TamponTexteExport::ConvertirWindows1252EnUtf8(QByteArrayView(morceau.constData(), lus), utf8);
        if (!EcrireTout(*nouveau, utf8))
            throw echec(nouveau->errorString());
    }
    m_fichier->cancelWriting();
    m_fichier = std::move(nouveau);
    m_utf8 = true;
}

bool ExportTable::RemplacerTableServeur(bool& refuse)
{
    QSqlDatabase connexion = m_cible->Connexion();
    m_cible->AssurerOuverture(connexion);
    const QStringList tables = connexion.tables();
    const bool existe = tables.contains(m_nomTable, Qt::CaseInsensitive);
    if (!existe)
        return true;
    if (m_demanderAvant && m_demander && !m_demander(m_nomCible)) {
        refuse = true;
        return false;
    }
    try {
        m_cible->ExecuterRequete(QStringLiteral("DROP TABLE [%1] ").arg(m_nomTable));
    } catch (const ErreurBaseDeDonnees&) {
        // The CREATE below then says what is wrong.
    }
    return true;
}

void ExportTable::CreerTableServeur()
{
    const QSqlRecord structure = m_source.record();
    QStringList definitions;
    QStringList colonnes;
    for (int i = 0; i < structure.count(); ++i) {
        const QString nom = NomColonne(i);
        if (!NomColonneSQLAcceptable(nom))
            throw ErreurBaseDeDonnees(MessageNomColonneSQLRefuse(nom));
        ChampTable champ(structure.field(i));
        champ.nom = nom;
        const QString definition = champ.ConstruireDefinitionColonne(m_codeFormat);
        if (!definition.isEmpty())
            definitions << definition;
        colonnes << QStringLiteral("[%1]").arg(nom);
    }
    m_cible->ExecuterRequete(QStringLiteral("CREATE TABLE [%1] (%2)").arg(m_nomTable, definitions.join(',')));
    m_tableCreee = true;
    m_teteInsertion =
        QStringLiteral("INSERT INTO [%1] (%2) VALUES (").arg(m_nomTable, colonnes.join(QLatin1Char(',')));
    // One statement per row cost a round trip each (about 1,500 rows a second). Bound values
    // also keep every value as it is: NULL, control characters, a double's every digit.
    if (LotsMySQL() && !colonnes.isEmpty()) {
        constexpr int ParametresMax = 65535;
        m_lignesParLot = std::max(1, std::min<int>(LignesParLot, ParametresMax / int(colonnes.size())));
        m_insertionLot = QSqlQuery(m_cible->Connexion());
        if (!m_insertionLot.prepare(InstructionLot(m_lignesParLot)))
            throw ErreurBaseDeDonnees(m_insertionLot.lastError(), m_insertionLot.lastQuery());
    }
}

bool ExportTable::LotsMySQL() const
{
    return m_codeFormat == SGBD::CodeMySQL && m_sgbd.Connexion().driverName() == QLatin1String("QMYSQL");
}

QString ExportTable::InstructionLot(int lignes) const
{
    const QString marques = QStringLiteral("?,").repeated(m_booleens.size()).chopped(1) + QLatin1Char(')');
    QString sql = m_cible->TraduireSQL(m_teteInsertion) + marques;
    sql.reserve(sql.size() + (lignes - 1) * (marques.size() + 2));
    for (int i = 1; i < lignes; ++i)
        sql += QLatin1String(",(") + marques;
    return sql;
}

namespace {

// The workbook's name while it is written; a process writing it holds a lock on it, so that a file
// of a killed export is told from one another export is writing into the same folder.
QString MotifTemporaire(const QFileInfo& cible)
{
    return QStringLiteral(".") + cible.completeBaseName() + QStringLiteral(".XXXXXX.xlsx");
}

int Verrouiller(const QString& chemin)
{
    const int fd = ::open(QFile::encodeName(chemin).constData(), O_RDWR | O_CLOEXEC);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What a killed export of the same target left.
void SupprimerTemporairesAbandonnes(const QFileInfo& cible)
{
    QString motif = MotifTemporaire(cible);
    motif.replace(QStringLiteral("XXXXXX"), QStringLiteral("??????"));
    const QDir dossier(cible.absolutePath());
    for (const QString& nom : dossier.entryList({motif}, QDir::Files | QDir::Hidden)) {
        const QString chemin = dossier.filePath(nom);
        const int fd = Verrouiller(chemin);
        if (fd < 0)
            continue;
        QFile::remove(chemin);
        ::close(fd);
    }
}

// The workbook's bytes synced before it takes the target's name: a file system that tells a
// failed write only then (network ones, quotas) must not leave a damaged workbook in its place.
bool SurLeDisque(const QString& chemin, QString& raison)
{
    const int fd = ::open(QFile::encodeName(chemin).constData(), O_RDONLY | O_CLOEXEC);
    const bool synchronise = fd >= 0 && (::fsync(fd) == 0 || errno == EINVAL);
    if (!synchronise)
        raison = QString::fromLocal8Bit(std::strerror(errno));
    if (fd >= 0)
        ::close(fd);
    return synchronise;
}

} // namespace

void ExportTable::CreerClasseur()
{
    QString absente;
    const BibliothequeXlsxWriter* charge = BibliothequeXlsxWriter::Charger(&absente);
    if (!charge)
        throw ErreurFichier("create", m_nomCible, absente);
    const BibliothequeXlsxWriter& api = *charge;
    // The workbook is written under a name of its own in the target folder and renamed over the
    // target once complete, as QSaveFile does for text: a failed write keeps the older file.
    const QFileInfo cible(m_nomCible);
    SupprimerTemporairesAbandonnes(cible);
    QTemporaryFile reserve(cible.absolutePath() + QLatin1Char('/') + MotifTemporaire(cible));
    if (!reserve.open())
        throw ErreurFichier("create", m_nomCible, reserve.errorString());
    reserve.setAutoRemove(false);
    m_nomTemporaire = reserve.fileName();
    // Locked on its own descriptor at once: the lock outlives the reservation's closing.
    m_verrouTemporaire = ::fcntl(reserve.handle(), F_DUPFD_CLOEXEC, 0);
    if (m_verrouTemporaire >= 0)
        ::flock(m_verrouTemporaire, LOCK_EX);
    // The reserved name is private (0600); the workbook gets the older file's rights, or those a
    // new file of this user gets.
    reserve.setPermissions(cible.exists() ? cible.permissions() : PermissionsNouveauFichier());
    reserve.close();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    const QByteArray temporaire = DonnerDossierTemporaire().toUtf8();
    options.tmpdir = temporaire.isEmpty() ? nullptr : const_cast<char*>(temporaire.constData());
    m_classeur = api.workbook_new_opt(QFile::encodeName(m_nomTemporaire).constData(), &options);
    if (!m_classeur) {
        QFile::remove(m_nomTemporaire);
        m_nomTemporaire.clear();
        throw ErreurFichier("create", m_nomCible);
    }
    EcrireEnteteFeuille();
}

void ExportTable::FermerClasseur()
{
    const BibliothequeXlsxWriter& api = BibliothequeXlsxWriter::Fonctions();
    errno = 0;
    const lxw_error erreur = api.workbook_close(m_classeur);
    // The zip writer's failed write leaves the system's reason (a full disk, a size limit).
    const int codeSysteme = errno;
    m_classeur = nullptr;
    m_feuille = nullptr;
    const QString temporaire = std::exchange(m_nomTemporaire, QString());
    // Held until the workbook has its name or is removed.
    struct Deverrouiller
    {
        int& fd;
        ~Deverrouiller()
        {
            if (fd >= 0)
                ::close(std::exchange(fd, -1));
        }
    } deverrouiller{m_verrouTemporaire};
    QString raison;
    if (erreur != LXW_NO_ERROR)
        raison = (codeSysteme == ENOSPC || codeSysteme == EDQUOT || codeSysteme == EFBIG ||
                  codeSysteme == EIO || codeSysteme == EROFS)
                     ? RaisonSysteme(codeSysteme)
                     : QString::fromUtf8(api.lxw_strerror(erreur));
    else if (SurLeDisque(temporaire, raison) && ::rename(QFile::encodeName(temporaire).constData(),
                                                         QFile::encodeName(m_nomCible).constData()) != 0)
        raison = QString::fromLocal8Bit(std::strerror(errno));
    if (raison.isEmpty()) {
        m_nbEcrites = m_nbExportees;
        return;
    }
    QFile::remove(temporaire);
    throw ErreurFichier("write", m_nomCible, raison);
}

void ExportTable::EcrireEnteteFeuille()
{
    const BibliothequeXlsxWriter& api = BibliothequeXlsxWriter::Fonctions();
    // A sheet holds LignesParFeuille rows, its header included: the rows past it go on to "data2"...
    ++m_feuilles;
    const QByteArray nom = m_feuilles == 1 ? QByteArray("data") : "data" + QByteArray::number(m_feuilles);
    m_feuille = api.workbook_add_worksheet(m_classeur, nom.constData());
    if (!m_feuille)
        throw ErreurBaseDeDonnees(QStringLiteral("Unable to add a sheet to ") + m_nomCible);
    const QSqlRecord structure = m_source.record();
    for (int i = 0; i < structure.count(); ++i)
        api.worksheet_write_string(m_feuille, 0, static_cast<lxw_col_t>(i), Utf8(NomColonne(i)).constData(),
                                   nullptr);
    m_ligneFeuille = 1;
}

bool ExportTable::ExporterLigneSuivante()
{
    if (m_fin || m_interrompue || m_termine)
        return false;
    bool ecrite = false;
    if (m_fichier)
        ecrite = EcrireLigneTexte();
    else if (m_classeur)
        ecrite = EcrireLigneClasseur();
    else if (m_cible)
        ecrite = EcrireLigneServeur();
    if (!ecrite) {
        m_interrompue = true;
        return false;
    }
    ++m_nbExportees;
    m_fin = m_instruction ? !LigneSQLiteSuivante() : !LigneSourceSuivante();
    return true;
}

bool ExportTable::EcrireLigneTexte()
{
    if (m_texteEnFond)
        return EcrireLigneEnFond();
    ComposerLigneTexte();
    if (m_ligne.Perte()) {
        PasserFichierEnUtf8();
        m_ligne.PasserEnUtf8();
        ComposerLigneTexte();
    }
    return EcrireTout(*m_fichier, m_ligne.Octets());
}

void ExportTable::ComposerLigneTexte()
{
    m_ligne.Vider();
    for (int i = 0; i < m_booleens.size(); ++i) {
        if (m_instruction)
            AjouterValeurSQLite(i);
        else
            AjouterValeur(i);
    }
    m_ligne.FinirLigne();
}

bool ExportTable::EcrireLigneEnFond()
{
    const bool ligneUtf8 = m_enFond->EncodageTexte() == TamponTexteExport::Encodage::Utf8;
    if (ligneUtf8 && !m_utf8)
        PasserFichierEnUtf8();
    if (ligneUtf8 || !m_utf8)
        return EcrireTout(*m_fichier, m_ligneTexte);
    // A page read before the file went over to UTF-8.
    m_conversion.clear();
    TamponTexteExport::ConvertirWindows1252EnUtf8(m_ligneTexte, m_conversion);
    return EcrireTout(*m_fichier, m_conversion);
}

void ExportTable::AjouterValeur(int colonne)
{
    const QVariant valeur = Valeur(colonne);
    if (m_booleens.at(colonne) || valeur.typeId() != QMetaType::QString)
        m_ligne.AjouterTexte(TexteValeur(valeur, m_booleens.at(colonne)));
    else
        m_ligne.AjouterTexte(valeur.toString());
}

void ExportTable::AjouterValeurSQLite(int colonne)
{
    // The same texts as the values Qt's driver gives (integers, reals, text, bytes, null).
    const int type = sqlite3_column_type(m_instruction, colonne);
    if (m_booleens.at(colonne)) {
        const bool vrai = type != SQLITE_NULL && sqlite3_column_int64(m_instruction, colonne) != 0;
        m_ligne.AjouterAscii(vrai ? QByteArrayView("Yes") : QByteArrayView("No"));
        return;
    }
    switch (type) {
    case SQLITE_NULL:
        m_ligne.AjouterAscii({});
        break;
    case SQLITE_INTEGER:
        m_ligne.AjouterAscii(QByteArray::number(sqlite3_column_int64(m_instruction, colonne)));
        break;
    case SQLITE_FLOAT:
        m_ligne.AjouterAscii(QByteArray::number(sqlite3_column_double(m_instruction, colonne), 'g', 15));
        break;
    case SQLITE_BLOB:
        m_ligne.AjouterLatin1(
            QByteArrayView(static_cast<const char*>(sqlite3_column_blob(m_instruction, colonne)),
                           sqlite3_column_bytes(m_instruction, colonne)));
        break;
    default:
        m_ligne.AjouterUtf8(
            QByteArrayView(reinterpret_cast<const char*>(sqlite3_column_text(m_instruction, colonne)),
                           sqlite3_column_bytes(m_instruction, colonne)));
        break;
    }
}

bool ExportTable::EcrireLigneClasseur()
{
    const BibliothequeXlsxWriter& api = BibliothequeXlsxWriter::Fonctions();
    if (m_ligneFeuille >= m_lignesParFeuille)
        EcrireEnteteFeuille();
    const auto rangee = static_cast<lxw_row_t>(m_ligneFeuille);
    for (int i = 0; i < m_booleens.size(); ++i) {
        const QVariant valeur = Valeur(i);
        if (valeur.isNull())
            continue;
        const auto colonne = static_cast<lxw_col_t>(i);
        lxw_error erreur = LXW_NO_ERROR;
        const int type = valeur.typeId();
        if (m_booleens.at(i)) {
            erreur =
                api.worksheet_write_boolean(m_feuille, rangee, colonne, valeur.toLongLong() != 0, nullptr);
        } else if (type == QMetaType::Double || type == QMetaType::Float) {
            const double d = valeur.toDouble();
            erreur = std::isfinite(d) ? api.worksheet_write_number(m_feuille, rangee, colonne, d, nullptr)
                                      : LXW_NO_ERROR;
        } else if ((type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt ||
                    type == QMetaType::ULongLong) &&
                   std::llabs(valeur.toLongLong()) < EntierExactMax) {
            erreur = api.worksheet_write_number(m_feuille, rangee, colonne,
                                                static_cast<double>(valeur.toLongLong()), nullptr);
        } else {
            erreur = api.worksheet_write_string(m_feuille, rangee, colonne,
                                                Utf8(::TexteValeur(valeur)).constData(), nullptr);
        }
        if (erreur != LXW_NO_ERROR) {
            m_messageErreur = QString::fromUtf8(api.lxw_strerror(erreur));
            return false;
        }
    }
    ++m_ligneFeuille;
    return true;
}

bool ExportTable::AjouterAuLot()
{
    QSqlDatabase connexion = m_cible->Connexion();
    if (m_lignesTransaction == 0)
        connexion.transaction();
    for (int i = 0; i < m_booleens.size(); ++i) {
        QVariant valeur = ValeurLiee(Valeur(i), m_booleens.at(i));
        if (valeur.typeId() == QMetaType::QString)
            m_octetsLot += 3 * valeur.toString().size();
        else if (valeur.typeId() == QMetaType::QByteArray)
            m_octetsLot += valeur.toByteArray().size();
        m_lot.append(std::move(valeur));
    }
    ++m_lignesTransaction;
    const bool plein =
        m_lot.size() >= qsizetype(m_lignesParLot) * m_booleens.size() || m_octetsLot >= OctetsParLot;
    if (plein && !EcrireLot())
        return false;
    return ValiderTransactionPleine(connexion);
}

bool ExportTable::ValiderTransactionPleine(QSqlDatabase& connexion)
{
    if (m_lignesTransaction < LignesParTransaction)
        return true;
    if (!EcrireLot())
        return false;
    if (!connexion.commit()) {
        m_messageErreur = connexion.lastError().text();
        m_lignesTransaction = 0;
        return false;
    }
    m_nbEcrites += std::exchange(m_lignesTransaction, 0);
    return true;
}

bool ExportTable::EcrireLot()
{
    const int colonnes = int(m_booleens.size());
    const int lignes = colonnes > 0 ? int(m_lot.size() / colonnes) : 0;
    if (lignes == 0)
        return true;
    const QVariantList lot = std::exchange(m_lot, {});
    m_octetsLot = 0;
    const auto executer = [&](QSqlQuery& q, int premiere, int nombre) {
        for (int i = 0; i < nombre * colonnes; ++i)
            q.bindValue(i, lot.at(qsizetype(premiere) * colonnes + i));
        return q.exec();
    };
    std::lock_guard<std::recursive_mutex> verrou(m_cible->Verrou());
    if (lignes == m_lignesParLot && executer(m_insertionLot, 0, lignes))
        return true;
    if (lignes != m_lignesParLot) {
        QSqlQuery partiel(m_cible->Connexion());
        if (partiel.prepare(InstructionLot(lignes)) && executer(partiel, 0, lignes))
            return true;
    }
    QSqlQuery une(m_cible->Connexion());
    if (!une.prepare(InstructionLot(1))) {
        m_messageErreur = ErreurBaseDeDonnees(une.lastError(), une.lastQuery()).Message();
        m_lignesTransaction -= lignes;
        return false;
    }
    for (int ligne = 0; ligne < lignes; ++ligne)
        if (!executer(une, ligne, 1)) {
            m_messageErreur = ErreurBaseDeDonnees(une.lastError(), une.lastQuery()).Message();
            // The refused row and those after it are not in the table.
            m_lignesTransaction -= lignes - ligne;
            return false;
        }
    return true;
}

bool ExportTable::EcrireLigneServeur()
{
    if (m_lignesParLot > 0)
        return AjouterAuLot();
    const QSqlRecord ligne = m_source.record();
    QString instruction = m_teteInsertion;
    for (int i = 0; i < ligne.count(); ++i) {
        if (i > 0)
            instruction += QLatin1Char(',');
        instruction += m_cible->FormaterValeurChampSQL(ligne.field(i));
    }
    instruction += QLatin1Char(')');
    QSqlDatabase connexion = m_cible->Connexion();
    try {
        if (m_lignesTransaction == 0)
            connexion.transaction();
        m_cible->ExecuterRequete(instruction);
    } catch (const ErreurBaseDeDonnees& erreur) {
        m_messageErreur = erreur.Message();
        return false;
    }
    ++m_lignesTransaction;
    return ValiderTransactionPleine(connexion);
}

void ExportTable::Abandonner()
{
    if (m_termine)
        return;
    m_termine = true;
    m_abandonnee = true;
    m_enFond.reset();
    m_source.finish();
    sqlite3_finalize(std::exchange(m_instruction, nullptr));
    if (m_fichier)
        std::exchange(m_fichier, nullptr)->cancelWriting();
    if (m_classeur)
        BibliothequeXlsxWriter::Fonctions().workbook_close(std::exchange(m_classeur, nullptr));
    if (!m_nomTemporaire.isEmpty())
        QFile::remove(std::exchange(m_nomTemporaire, QString()));
    if (m_verrouTemporaire >= 0)
        ::close(std::exchange(m_verrouTemporaire, -1));
    if (m_cible)
        SupprimerTableServeur();
}

void ExportTable::SupprimerTableServeur()
{
    // No partial table is left: the rows not committed are rolled back, and the table this export
    // made is dropped with the rows committed before.
    QSqlDatabase connexion = m_cible->Connexion();
    m_lot.clear();
    if (std::exchange(m_lignesTransaction, 0) > 0)
        connexion.rollback();
    if (!m_tableCreee)
        return;
    try {
        m_cible->ExecuterRequete(QStringLiteral("DROP TABLE [%1] ").arg(m_nomTable));
        m_tableCreee = false;
        m_nbEcrites = 0;
    } catch (const ErreurBaseDeDonnees& erreur) {
        m_messageErreur = erreur.Message();
    }
}

void ExportTable::Terminer()
{
    if (m_termine)
        return;
    // A file whose rows could not all be read is short: it does not replace the older one. A
    // failed write is told by the file's own validation below.
    if (m_interrompue && ((m_fichier && m_fichier->error() == QFileDevice::NoError) || m_classeur)) {
        const QString raison =
            QStringLiteral("not every row could be read") +
            (m_messageErreur.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(m_messageErreur));
        Abandonner();
        throw ErreurFichier("write", m_nomCible, raison);
    }
    m_termine = true;
    m_enFond.reset();
    m_source.finish();
    sqlite3_finalize(std::exchange(m_instruction, nullptr));
    if (m_fichier) {
        QString raison;
        const bool ok = ValiderFichier(*m_fichier, &raison);
        m_fichier.reset();
        if (!ok)
            throw ErreurFichier("write", m_nomCible, raison);
        m_nbEcrites = m_nbExportees;
    }
    if (m_classeur)
        FermerClasseur();
    // A refused row among those held ends the rows there, as one refused at once would have.
    if (m_cible && !EcrireLot())
        m_interrompue = true;
    if (m_cible && m_lignesTransaction > 0) {
        QSqlDatabase connexion = m_cible->Connexion();
        // The rows before a failed one stay written.
        if (!connexion.commit())
            throw ErreurBaseDeDonnees(connexion.lastError());
        m_nbEcrites += std::exchange(m_lignesTransaction, 0);
    }
}
