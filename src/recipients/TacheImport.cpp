#include "recipients/TacheImport.h"

#include "core/SuperString.h"
#include "core/Utils.h"
#include "database/ChangementDeclare.h"
#include "database/CompteursIdentifiants.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/NomColonneSQL.h"
#include "database/Requete.h"
#include "database/SGBD.h"
#include "database/SGBDSQLite.h"
#include "database/TablesMessage.h"
#include "database/TdmProg.h"
#include "recipients/ChargementMariaDb.h"
#include "recipients/FiltreImport.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringEncoder>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <sqlite3.h>

namespace {

// A multi-row insert: fewer statements for the server to parse, and far below the smallest packet
// limit of the servers (4 MB) even in UTF-8.
constexpr int LignesParInstruction = 1000;
constexpr qsizetype CaracteresParInstruction = 1 << 19;

struct LigneImport
{
    enum class Etat
    {
        AEcrire,
        Vide,   // every mapped value empty
        Refusee // modes 3 and 5: not of a valid syntax
    };
    std::optional<qint64> identifiant;
    QStringList textes; // Domaine first in mode 2, then the mapped values
    Etat etat = Etat::AEcrire;
    int coupees = 0; // values cut to the column's size
    // As the server's bulk path takes it, when the writer asked for it; a view of the reader's
    // block, valid while the row is being written.
    QByteArrayView encodee;
};

// Gives the source's rows mapped and checked, read on a thread of their own when the source
// allows it: the next rows are read, mapped and encoded while the server stores the ones before.
// Blocks of rows go through a bounded queue, so that the rows read ahead stay a few
// transactions' worth whatever the source. The caller reads the rows where they lie and hands
// each block back whole: the reader clears and fills it again, so every row's strings are freed
// by the thread that made them (the allocator's arenas are per thread; a string freed by the
// other thread takes the reader's arena lock while the reader allocates). The reader's failure
// reaches the caller after the rows read before it.
class LectureEnAvance
{
public:
    // `lire`: the next row, its bulk encoding appended to `encodees` when wanted; false at the
    // end; may throw. The row comes cleared.
    using Lire = std::function<bool(LigneImport&, QByteArray& encodees)>;

    LectureEnAvance(Lire lire, bool autreFil) : m_lire(std::move(lire))
    {
        if (autreFil)
            m_fil = std::thread([this] { Produire(); });
    }
    ~LectureEnAvance()
    {
        if (!m_fil.joinable())
            return;
        {
            const std::lock_guard verrou(m_mutex);
            m_arret = true;
        }
        m_place.notify_all();
        m_fil.join();
    }
    LectureEnAvance(const LectureEnAvance&) = delete;
    LectureEnAvance& operator=(const LectureEnAvance&) = delete;

    // The next row, null at the end; it and its encoding (encodee) stay valid until the next call.
    const LigneImport* Suivante()
    {
        if (!m_fil.joinable())
            return SuivanteSurCeFil();
        while (m_position == m_courant.remplies) {
            std::unique_lock verrou(m_mutex);
            m_pret.wait(verrou, [this] { return !m_blocs.empty() || m_fin; });
            if (m_blocs.empty()) {
                if (m_erreur)
                    std::rethrow_exception(m_erreur);
                return nullptr;
            }
            m_libres.push_back(std::exchange(m_courant, std::move(m_blocs.front())));
            m_blocs.pop_front();
            m_position = 0;
            verrou.unlock();
            m_place.notify_one();
        }
        LigneImport& ligne = m_courant.lignes[m_position];
        const qsizetype debut = m_position == 0 ? 0 : m_courant.fins[m_position - 1];
        ligne.encodee = QByteArrayView(m_courant.encodees).sliced(debut, m_courant.fins[m_position] - debut);
        ++m_position;
        return &ligne;
    }

private:
    struct Bloc
    {
        // Rows past `remplies` are kept from an earlier fill, to be filled again.
        std::vector<LigneImport> lignes;
        size_t remplies = 0;
        QByteArray encodees;
        std::vector<qsizetype> fins; // where each row's encoding ends in `encodees`

        // The next row to fill, cleared; its strings' list keeps its room.
        LigneImport& ProchaineLigne()
        {
            if (remplies == lignes.size())
                lignes.emplace_back();
            LigneImport& ligne = lignes[remplies];
            ligne.identifiant.reset();
            ligne.textes.clear();
            ligne.etat = LigneImport::Etat::AEcrire;
            ligne.coupees = 0;
            ligne.encodee = {};
            return ligne;
        }
    };
    static constexpr size_t LignesParBloc = 1024;
    // Above one transaction, so that a whole one is ready when the server is done with the last.
    static constexpr size_t BlocsEnAttente = 8;

    const LigneImport* SuivanteSurCeFil()
    {
        m_courant.remplies = 0;
        m_courant.encodees.resize(0);
        LigneImport& ligne = m_courant.ProchaineLigne();
        if (!m_lire(ligne, m_courant.encodees))
            return nullptr;
        ligne.encodee = m_courant.encodees;
        return &ligne;
    }

    // Fills a block with up to LignesParBloc rows; true at the end of the rows (or on an error).
    bool Remplir(Bloc& bloc, std::exception_ptr& erreur)
    {
        bloc.remplies = 0;
        bloc.encodees.resize(0);
        bloc.fins.clear();
        try {
            while (bloc.remplies < LignesParBloc) {
                if (!m_lire(bloc.ProchaineLigne(), bloc.encodees))
                    return true;
                ++bloc.remplies;
                bloc.fins.push_back(bloc.encodees.size());
            }
        } catch (...) {
            erreur = std::current_exception();
            return true;
        }
        return false;
    }

    void Produire()
    {
        std::exception_ptr erreur;
        bool fin = false;
        while (!fin) {
            Bloc bloc;
            {
                const std::lock_guard verrou(m_mutex);
                if (!m_libres.empty()) {
                    bloc = std::move(m_libres.back());
                    m_libres.pop_back();
                }
            }
            bloc.lignes.reserve(LignesParBloc);
            fin = Remplir(bloc, erreur);
            std::unique_lock verrou(m_mutex);
            m_place.wait(verrou, [this] { return m_arret || m_blocs.size() < BlocsEnAttente; });
            if (m_arret)
                return;
            m_blocs.push_back(std::move(bloc));
            m_fin = fin;
            m_erreur = erreur;
            verrou.unlock();
            m_pret.notify_one();
        }
    }

    Lire m_lire;
    std::mutex m_mutex;
    std::condition_variable m_pret;  // a block or the end is there
    std::condition_variable m_place; // the queue has room, or the reader is to stop
    std::deque<Bloc> m_blocs;
    std::vector<Bloc> m_libres; // blocks read, to be filled again
    bool m_fin = false;
    bool m_arret = false;
    std::exception_ptr m_erreur;
    Bloc m_courant; // the caller's block
    size_t m_position = 0;
    std::thread m_fil;
};

// A row the database refused, with its reason: false when the import is to stop at once.
using SurEchec = std::function<bool(const QString&)>;

// Writes rows inside transactions; a row that fails is reported and skipped.
class Ecrivain
{
public:
    virtual ~Ecrivain() = default;
    virtual void Commencer() = 0;
    virtual void Valider() = 0;
    virtual void Annuler() = 0;
    // Buffered rows may be written later (at Vider or Valider). Returns false when asked to stop.
    virtual bool Ajouter(const LigneImport& ligne) = 0;
    virtual bool Vider() = 0;
    virtual int Ecrits() const { return m_ecrits; }
    // Rows written through a server's bulk path.
    virtual int ChargesEnBloc() const { return 0; }
    // Whether the rows should come with their bulk encoding (LigneImport::encodee).
    virtual bool LignesEncodees() const { return false; }

protected:
    int m_ecrits = 0;
};

// SQLite: one prepared statement on the connection's own handle, as fast as the shell's import.
class EcrivainSQLite : public Ecrivain
{
public:
    EcrivainSQLite(sqlite3* base, const QString& sql, SurEchec surEchec)
        : m_base(base), m_surEchec(std::move(surEchec))
    {
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(m_base, utf8.constData(), static_cast<int>(utf8.size()), &m_instruction,
                               nullptr) != SQLITE_OK)
            throw ErreurBaseDeDonnees(QString::fromUtf8(sqlite3_errmsg(m_base)), sql);
    }
    ~EcrivainSQLite() override { sqlite3_finalize(m_instruction); }
    void Commencer() override { Executer("BEGIN IMMEDIATE"); }
    void Valider() override { Executer("COMMIT"); }
    void Annuler() override { sqlite3_exec(m_base, "ROLLBACK", nullptr, nullptr, nullptr); }
    bool Ajouter(const LigneImport& ligne) override
    {
        int n = 1;
        if (ligne.identifiant)
            sqlite3_bind_int64(m_instruction, n++, *ligne.identifiant);
        if (m_tampons.size() < static_cast<size_t>(ligne.textes.size()))
            m_tampons.resize(ligne.textes.size());
        for (qsizetype i = 0; i < ligne.textes.size(); ++i) {
            const QByteArray& octets = EncoderSansControles(ligne.textes.at(i), m_tampons[i]);
            sqlite3_bind_text(m_instruction, n++, octets.constData(), static_cast<int>(octets.size()),
                              SQLITE_STATIC);
        }
        const int code = sqlite3_step(m_instruction);
        bool continuer = true;
        if (code == SQLITE_DONE)
            ++m_ecrits;
        else if ((code & 0xff) == SQLITE_CONSTRAINT || code == SQLITE_MISMATCH || code == SQLITE_TOOBIG)
            continuer = m_surEchec(QString::fromUtf8(sqlite3_errmsg(m_base)));
        else
            throw ErreurBaseDeDonnees(QString::fromUtf8(sqlite3_errmsg(m_base)));
        sqlite3_reset(m_instruction);
        return continuer;
    }
    bool Vider() override { return true; }

private:
    void Executer(const char* sql)
    {
        if (sqlite3_exec(m_base, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw ErreurBaseDeDonnees(QString::fromUtf8(sqlite3_errmsg(m_base)));
    }
    // UTF-8 into a buffer kept from row to row; control characters become blanks, as in the
    // other kinds' literals (in UTF-8 they are single bytes).
    QByteArray& EncoderSansControles(const QString& texte, QByteArray& tampon)
    {
        tampon.resize(m_encodeur.requiredSpace(texte.size()));
        m_encodeur.resetState();
        char* fin = m_encodeur.appendToBuffer(tampon.data(), texte);
        tampon.resize(fin - tampon.constData());
        for (char& c : tampon) {
            if (static_cast<unsigned char>(c) < 32)
                c = ' ';
        }
        return tampon;
    }
    sqlite3* m_base;
    sqlite3_stmt* m_instruction = nullptr;
    SurEchec m_surEchec;
    QStringEncoder m_encodeur{QStringEncoder::Utf8};
    std::vector<QByteArray> m_tampons;
};

// Other kinds: multi-row inserts of literals; a failing batch is replayed one row at a time.
class EcrivainLitteraux : public Ecrivain
{
public:
    EcrivainLitteraux(SGBD& sgbd, const QString& tete, const QString& constantes, SurEchec surEchec)
        : m_sgbd(sgbd), m_connexion(sgbd.Connexion()), m_tete(tete), m_constantes(constantes),
          m_surEchec(std::move(surEchec))
    {
    }
    void Commencer() override
    {
        if (!m_connexion.transaction())
            throw ErreurBaseDeDonnees(m_connexion.lastError());
    }
    void Valider() override
    {
        Vider();
        if (!m_connexion.commit())
            throw ErreurBaseDeDonnees(m_connexion.lastError());
    }
    void Annuler() override
    {
        m_lot.clear();
        m_caracteres = 0;
        m_connexion.rollback();
    }
    bool Ajouter(const LigneImport& ligne) override
    {
        m_lot.append(Tuple(ligne));
        m_caracteres += m_lot.constLast().size();
        if (m_lot.size() >= LignesParInstruction || m_caracteres >= CaracteresParInstruction)
            return Vider();
        return true;
    }
    bool Vider() override
    {
        if (m_lot.isEmpty())
            return true;
        const QStringList lot = std::exchange(m_lot, {});
        m_caracteres = 0;
        QSqlQuery q(m_connexion);
        if (q.exec(m_tete + lot.join(QLatin1Char(',')))) {
            m_ecrits += static_cast<int>(lot.size());
            return true;
        }
        for (const QString& tuple : lot) {
            if (q.exec(m_tete + tuple))
                ++m_ecrits;
            else if (!m_surEchec(ErreurBaseDeDonnees(q.lastError()).Message()))
                return false;
        }
        return true;
    }

private:
    QString Tuple(const LigneImport& ligne) const
    {
        QString t = QStringLiteral("(") + m_constantes;
        bool premier = m_constantes.isEmpty();
        auto ajouter = [&](const QString& litteral) {
            if (!premier)
                t += QLatin1Char(',');
            t += litteral;
            premier = false;
        };
        if (ligne.identifiant)
            ajouter(QString::number(*ligne.identifiant));
        for (const QString& texte : ligne.textes)
            ajouter(m_sgbd.FormaterTexteSQL(texte));
        return t + QLatin1Char(')');
    }
    SGBD& m_sgbd;
    QSqlDatabase m_connexion;
    QString m_tete;
    QString m_constantes;
    SurEchec m_surEchec;
    QStringList m_lot;
    qsizetype m_caracteres = 0;
};

// MySQL/MariaDB: each batch through LOAD DATA LOCAL, fed from memory, inside the import's
// transactions. The server's loading takes a row it cannot store as it is with a warning where
// an insert fails: such a batch is rolled back to its savepoint and goes again as inserts, and so
// does one whose statement failed, so that the rows written and the failures reported are those
// of the inserts. A server or client that refuses the path gets inserts for the rest.
class EcrivainChargement : public Ecrivain
{
public:
    EcrivainChargement(std::unique_ptr<ChargementMariaDb> chargement, std::unique_ptr<Ecrivain> inserts)
        : m_chargement(std::move(chargement)), m_inserts(std::move(inserts))
    {
    }
    void Commencer() override { m_inserts->Commencer(); }
    void Valider() override
    {
        Vider();
        m_inserts->Valider();
    }
    void Annuler() override
    {
        m_lot.clear();
        m_chargement->Vider();
        m_inserts->Annuler();
    }
    bool Ajouter(const LigneImport& ligne) override
    {
        if (m_refuse)
            return m_inserts->Ajouter(ligne);
        m_lot.append(ligne);
        m_lot.last().encodee = {};
        if (!ligne.encodee.isEmpty())
            m_chargement->AjouterLigneEncodee(ligne.encodee);
        else
            m_chargement->AjouterLigne(ligne.identifiant ? &*ligne.identifiant : nullptr, ligne.textes);
        return true;
    }
    bool Vider() override
    {
        if (m_refuse || m_lot.isEmpty())
            return m_inserts->Vider();
        const QList<LigneImport> lot = std::exchange(m_lot, {});
        if (!m_chargement->Executer("SAVEPOINT chargement"))
            throw ErreurBaseDeDonnees(m_chargement->Erreur());
        const ChargementMariaDb::Issue issue = m_chargement->Charger();
        if (issue == ChargementMariaDb::Issue::Chargees) {
            m_charges += static_cast<int>(lot.size());
            return true;
        }
        if (issue == ChargementMariaDb::Issue::Avertissements &&
            !m_chargement->Executer("ROLLBACK TO SAVEPOINT chargement"))
            throw ErreurBaseDeDonnees(m_chargement->Erreur());
        m_refuse = issue == ChargementMariaDb::Issue::Refus;
        for (const LigneImport& ligne : lot) {
            if (!m_inserts->Ajouter(ligne))
                return false;
        }
        return m_inserts->Vider();
    }
    int Ecrits() const override { return m_charges + m_inserts->Ecrits(); }
    int ChargesEnBloc() const override { return m_charges; }
    bool LignesEncodees() const override { return true; }

private:
    std::unique_ptr<ChargementMariaDb> m_chargement;
    std::unique_ptr<Ecrivain> m_inserts;
    QList<LigneImport> m_lot;
    int m_charges = 0;
    bool m_refuse = false;
};

// Whether the table holds no row.
bool TableVide(const QSqlDatabase& connexion, const QString& table)
{
    QSqlQuery q(connexion);
    if (!q.exec(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(table)))
        throw ErreurBaseDeDonnees(q.lastError(), q.lastQuery());
    return !q.next();
}

QList<RegleFiltre> LireRegles(SGBD& clone, int indiceImport)
{
    QList<RegleFiltre> regles;
    RequeteLiberee r(
        clone.OuvrirRequeteFormat("SELECT * FROM Filtres_Import WHERE [Indice Import] = %d", indiceImport));
    for (; !r->Eof(); r->Suivant())
        regles.append({r->Texte(QStringLiteral("Champ")), r->Texte(QStringLiteral("Operateur")),
                       r->Texte(QStringLiteral("Valeur")), r->Valeur(QStringLiteral("TypeChamp")).toInt()});
    return regles;
}

// SQLite: one statement prepared on the connection's own handle; MySQL: the server's bulk path,
// inserts of literals behind it; the other kinds: literals.
std::unique_ptr<Ecrivain> CreerEcrivain(SGBD& clone, const QSqlDatabase& connexion, const QString& table,
                                        const QString& tete, const QString& constantes,
                                        const QList<std::pair<QString, QString>>& fixes,
                                        const QStringList& colonnesLigne, int nbParametres, int typeImport,
                                        int indiceDossier, bool indexDifferes, const SurEchec& surEchec)
{
    sqlite3* base = SGBDSQLite::Poignee(connexion);
    if (!base) {
        auto inserts = std::make_unique<EcrivainLitteraux>(clone, tete, constantes, surEchec);
        if (clone.CodeSGBD() != SGBD::CodeMySQL)
            return inserts;
        auto chargement = std::make_unique<ChargementMariaDb>(connexion, table, colonnesLigne, fixes);
        if (!chargement->Disponible())
            return inserts;
        return std::make_unique<EcrivainChargement>(std::move(chargement), std::move(inserts));
    }
    // This connection only: into a table that keeps its indexes, the index pages stay in memory
    // instead of being read again from the file at every row (16 MiB); with the indexes deferred,
    // the rows only grow the trees' right edges and the cache mostly bounds the sort that makes an
    // index again (it takes as much), so 4 MiB, which 10^5 rows already fill: the import's memory
    // stays the same whatever the rows. A commit does not wait for the disk (in WAL mode a crash
    // still leaves the database whole, the import's last rows may be missing); the log is copied
    // back into the database less often, so that an index page rewritten by many commits is
    // copied once per 64 MiB of log rather than once per 4 MiB.
    const QByteArray reglages = QByteArray("PRAGMA cache_size = ") + (indexDifferes ? "-4096" : "-16384") +
                                "; PRAGMA synchronous = NORMAL; PRAGMA wal_autocheckpoint = 16384";
    sqlite3_exec(base, reglages.constData(), nullptr, nullptr, nullptr);
    // Fixed values stay literals; the identifier (modes 1, 2, 4), Domaine and values are bound.
    QString marques = constantes;
    auto ajouter = [&](const QString& m) {
        if (!marques.isEmpty())
            marques += QLatin1Char(',');
        marques += m;
    };
    if (typeImport == 1 || typeImport == 4) {
        ajouter(QStringLiteral("?"));
        ajouter(QString::number(typeImport == 4 ? indiceDossier : 0));
    } else if (typeImport == 2) {
        ajouter(QStringLiteral("?"));
        ajouter(QStringLiteral("?"));
    }
    for (int i = 0; i < nbParametres; ++i)
        ajouter(QStringLiteral("?"));
    return std::make_unique<EcrivainSQLite>(base, tete + QStringLiteral("(") + marques + QStringLiteral(")"),
                                            surEchec);
}

} // namespace

// Each commit writes every index page its rows touched again (SQLite into its log); the address
// index takes its pages at random, so 5000-row commits into a large table rewrote most of it each
// time (SQLite: a fourfold write volume; MariaDB: half the server's time). The table's plain
// indexes are dropped in their own statements and made again after the rows, from their stored
// definitions (SQLite) or their columns (MariaDB). An import stopped in between (a crash) leaves
// the table whole without them, and the table's synchronisation at its next opening makes the
// declared index again; the rows read the same meanwhile, only slower.
class TacheImport::IndexDifferes
{
public:
    IndexDifferes(const QSqlDatabase& connexion, const QString& table)
        : m_connexion(connexion), m_table(table), m_sqlite(SGBDSQLite::Poignee(connexion) != nullptr)
    {
        QSqlQuery q(m_connexion);
        if (m_sqlite) {
            q.prepare(
                QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT "
                               "NULL AND tbl_name = ?"));
            q.addBindValue(m_table);
            Executer(q);
            while (q.next()) {
                m_noms << q.value(0).toString();
                m_creations << q.value(1).toString();
            }
        } else {
            // A DDL statement waiting for another session's lock gives up instead of waiting a day.
            q.exec(QStringLiteral("SET SESSION lock_wait_timeout = 30"));
            q.prepare(
                QStringLiteral("SELECT index_name, column_name, sub_part FROM information_schema.statistics "
                               "WHERE table_schema = DATABASE() AND table_name = ? AND non_unique = 1 "
                               "ORDER BY index_name, seq_in_index"));
            q.addBindValue(m_table);
            Executer(q);
            QStringList colonnes;
            while (q.next()) {
                const QString nom = q.value(0).toString();
                if (m_noms.isEmpty() || m_noms.constLast() != nom) {
                    m_noms << nom;
                    m_creations << QString();
                }
                QString colonne = Identifiant(q.value(1).toString());
                if (!q.value(2).isNull())
                    colonne += QStringLiteral("(%1)").arg(q.value(2).toInt());
                QString& creation = m_creations.last();
                creation += (creation.isEmpty() ? QString() : QStringLiteral(",")) + colonne;
            }
            for (qsizetype i = 0; i < m_noms.size(); ++i)
                m_creations[i] = QStringLiteral("ALTER TABLE %1 ADD INDEX %2 (%3)")
                                     .arg(Identifiant(m_table), Identifiant(m_noms.at(i)), m_creations.at(i));
        }
        // Only those dropped are made again: an index another session holds stays as it is.
        for (qsizetype i = 0; i < m_noms.size(); ++i) {
            const QString suppression = m_sqlite
                                            ? QStringLiteral("DROP INDEX %1").arg(Identifiant(m_noms.at(i)))
                                            : QStringLiteral("ALTER TABLE %1 DROP INDEX %2")
                                                  .arg(Identifiant(m_table), Identifiant(m_noms.at(i)));
            if (!q.exec(suppression)) {
                m_noms.resize(i);
                m_creations.resize(i);
                break;
            }
        }
    }
    // Again whenever asked: one made meanwhile (by a synchronisation) is left as it is.
    void Retablir()
    {
        for (qsizetype i = 0; i < m_noms.size(); ++i) {
            if (!Existe(m_noms.at(i))) {
                QSqlQuery q(m_connexion);
                if (!q.exec(m_creations.at(i)))
                    throw ErreurBaseDeDonnees(q.lastError(), m_creations.at(i));
            }
        }
    }

private:
    QString Identifiant(QString nom) const
    {
        return m_sqlite
                   ? QLatin1Char('"') + nom.replace(QLatin1Char('"'), QLatin1String("\"\"")) +
                         QLatin1Char('"')
                   : QLatin1Char('`') + nom.replace(QLatin1Char('`'), QLatin1String("``")) + QLatin1Char('`');
    }
    static void Executer(QSqlQuery& q)
    {
        if (!q.exec())
            throw ErreurBaseDeDonnees(q.lastError(), q.lastQuery());
    }
    bool Existe(const QString& nom)
    {
        QSqlQuery q(m_connexion);
        q.prepare(m_sqlite
                      ? QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?")
                      : QStringLiteral("SELECT 1 FROM information_schema.statistics WHERE table_schema = "
                                       "DATABASE() AND table_name = ? AND index_name = ?"));
        if (!m_sqlite)
            q.addBindValue(m_table);
        q.addBindValue(nom);
        Executer(q);
        return q.next();
    }

    QSqlDatabase m_connexion;
    QString m_table;
    bool m_sqlite;
    QStringList m_noms;
    QStringList m_creations;
};

TacheImport::~TacheImport() = default;

TacheImport::TacheImport(SGBD& sgbdApplication, int typeImport, int indiceFormatImport,
                         ParametresSourceImport source, int indiceMessage, int indiceDossier)
    : m_sgbd(sgbdApplication), m_typeImport(typeImport), m_indiceFormatImport(indiceFormatImport),
      m_source(std::move(source)), m_indiceMessage(indiceMessage), m_indiceDossier(indiceDossier)
{
}

QString TacheImport::TableCible(int typeImport, int indiceMessage)
{
    switch (typeImport) {
    case 2:
        return TablesMessage::ObtenirNomTableDestinataires(indiceMessage, false);
    case 3:
        return QStringLiteral("ExcludedDomains");
    case 5:
        return QStringLiteral("HardBounces");
    default:
        return QStringLiteral("ListeRouge");
    }
}

QString TacheImport::TexteProgression(int nbLus, int nbEnregistrements)
{
    return QStringLiteral("%1 / %2").arg(nbLus, 6).arg(nbEnregistrements, 6);
}

int TacheImport::PositionProgression(int nbLus, int nbEnregistrements)
{
    return nbEnregistrements > 0 ? static_cast<int>(static_cast<qint64>(nbLus) * 1000 / nbEnregistrements)
                                 : 0;
}

QString TacheImport::ValeurColonne(int typeImport, const QString& brute, int tailleSource, int tailleCible,
                                   bool* coupee)
{
    if (coupee)
        *coupee = false;
    if (brute.isNull())
        return QLatin1String("");
    // Sizes count characters, as the server's columns do: a cut never leaves half a surrogate pair.
    QString v = brute;
    const auto couper = [&v, coupee](qsizetype nombre) {
        const qsizetype fin = FinCaracteres(v, nombre);
        if (fin == v.size())
            return;
        // Blanks the trim would remove anyway are no loss.
        if (coupee && !QStringView(v).mid(fin).trimmed().isEmpty())
            *coupee = true;
        v.truncate(fin);
    };
    if (typeImport == 2) {
        if (tailleSource <= 0 || tailleSource > 255)
            couper(255);
    } else if (tailleSource <= 0) {
        couper(250);
    }
    v = v.trimmed();
    if (typeImport == 2 && tailleCible > 0) {
        couper(tailleCible);
        v = v.trimmed();
    }
    return v;
}

QString TacheImport::ValeurEmail(int typeImport, const QString& valeur)
{
    switch (typeImport) {
    case 2: {
        if (std::none_of(valeur.cbegin(), valeur.cend(), [](QChar c) { return c.isSpace(); }))
            return valeur.toLower(); // no copy when already in lower case
        QString v;
        v.reserve(valeur.size());
        for (const QChar c : valeur) {
            if (!c.isSpace())
                v += c;
        }
        return v.toLower();
    }
    case 1:
    case 4:
        return valeur.toLower();
    default:
        return valeur;
    }
}

bool TacheImport::AccepterRefus(SuiviTacheImport& suivi)
{
    if (m_annule || m_arret)
        return false;
    // Other lists skip a refused row (one already there) unasked.
    if (m_typeImport != 2 || m_nbRefuses == 0 || m_refusAcceptes)
        return true;
    m_refusAcceptes = suivi.DemanderContinuation(TexteRefus(m_nbRefuses, m_messageErreurLigne));
    // Stopping is the import's cancel: its rows are removed.
    if (!m_refusAcceptes)
        m_annule = true;
    return m_refusAcceptes && !m_arret;
}

QString TacheImport::TexteRefus(int nbRefuses, const QString& premiereRaison)
{
    return QStringLiteral("The database refused %1 row(s) so far. The first: %2\nContinue skips such rows "
                          "without asking again; Stop cancels the import.")
        .arg(nbRefuses)
        .arg(premiereRaison.trimmed());
}

void TacheImport::AttendrePause()
{
    while (m_enPause && !m_arret)
        QThread::msleep(200);
}

void TacheImport::LireCorrespondances(SGBD& clone)
{
    m_paires.clear();
    RequeteLiberee r(clone.OuvrirRequeteFormat("Select * From Det_Formats_Imports where [Indice Import] = %d",
                                               m_indiceFormatImport));
    for (; !r->Eof(); r->Suivant()) {
        Paire p;
        p.source = r->Texte(QStringLiteral("Nom Champ Import"));
        if (p.source.isEmpty())
            continue;
        p.destination = r->Texte(QStringLiteral("Nom Champ Destinataire"));
        p.taille = r->Valeur(QStringLiteral("Taille")).toInt();
        if (!NomColonneSQLAcceptable(p.destination))
            throw ErreurBaseDeDonnees(MessageNomColonneSQLRefuse(p.destination));
        m_paires.append(p);
    }
}

void TacheImport::EtendreColonnesDeclarees(SGBD& clone)
{
    const QString table = TableCible(2, m_indiceMessage);
    QSqlDatabase connexion = clone.Connexion();
    clone.AssurerOuverture(connexion);
    std::unique_ptr<CompteursIdentifiants> compteursPropres;
    CompteursIdentifiants* compteurs = dmProg ? &dmProg->Compteurs() : nullptr;
    if (!compteurs) {
        compteursPropres = std::make_unique<CompteursIdentifiants>(clone);
        compteurs = compteursPropres.get();
    }
    TablesMessage tables(clone, *compteurs);
    // A message without a declaration gets one first, so that the columns below join it.
    tables.SynchroniserTableDestinataires(m_indiceMessage, connexion, false);
    const QSqlRecord colonnes = connexion.record(clone.TraduireSQL(QStringLiteral("[%1]").arg(table))
                                                     .remove(QLatin1Char('"'))
                                                     .remove(QLatin1Char('`')));
    int s = 0;
    clone.LireEntierFormat(s,
                           "SELECT [Indice Structure Table] FROM Ent_Structs_Tables WHERE [Nom Table] = %s",
                           clone.FormaterTexteSQL(table));
    for (const Paire& p : m_paires) {
        bool existe = false;
        for (int i = 0; i < colonnes.count(); ++i)
            existe = existe || colonnes.fieldName(i).compare(p.destination, Qt::CaseInsensitive) == 0;
        if (!existe) {
            try {
                clone.ExecuterRequeteFormat("insert into Det_Structs_Tables ([Indice Structure Table],[Nom "
                                            "Champ],Taille,Type,Obligatoire) values (%d, %s,%d,%d,%s)",
                                            s, clone.FormaterTexteSQL(p.destination.trimmed()),
                                            std::min(p.taille, 255), 1, clone.LiteralVrai());
            } catch (const ErreurBaseDeDonnees&) {
                // Already declared: the column's row stays as it is.
            }
        } else {
            const int t = std::min(p.taille, 255);
            clone.ExecuterRequeteFormat(
                "update Det_Structs_Tables set Taille = %d where [Indice Structure Table] = %d "
                "and Taille < %d and [Nom Champ] = %s",
                t, s, t, clone.FormaterTexteSQL(p.destination));
        }
    }
    // The import's own new columns, just declared: the table follows. The run above has already
    // made any older difference whole.
    const ChangementDeclare changement;
    const TablesMessage::Resultat resultat =
        tables.SynchroniserTableDestinataires(m_indiceMessage, connexion, false);
    if (!resultat.Complet())
        throw ErreurBaseDeDonnees(resultat.erreur.isEmpty() ? resultat.messages.join(QLatin1Char('\n'))
                                                            : resultat.erreur);
    clone.LireEntierFormat(s,
                           "SELECT [Indice Structure Table] FROM Ent_Structs_Tables WHERE [Nom Table] = %s",
                           clone.FormaterTexteSQL(table));
    for (Paire& p : m_paires) {
        int taille = 0;
        if (p.destination.compare(QLatin1String("Email"), Qt::CaseInsensitive) == 0)
            taille = 255;
        else
            clone.LireEntierFormat(
                taille,
                "SELECT Taille FROM Det_Structs_Tables WHERE [Indice Structure Table] = %d AND "
                "[Nom Champ] = %s",
                s, clone.FormaterTexteSQL(p.destination));
        p.tailleCible = taille;
    }
}

void TacheImport::Executer(SuiviTacheImport& suivi)
{
    std::unique_ptr<SGBD> clone;
    try {
        clone = m_sgbd.Cloner();
        LireCorrespondances(*clone);
        if (m_typeImport == 2)
            EtendreColonnesDeclarees(*clone);
        ImporterLignes(*clone, suivi);
        m_reussi = !m_annule;
    } catch (const std::exception& e) {
        const auto* bd = dynamic_cast<const ErreurBaseDeDonnees*>(&e);
        const auto* src = dynamic_cast<const ErreurSourceImport*>(&e);
        m_messageErreur = bd ? bd->Message() : src ? src->Message() : QString::fromUtf8(e.what());
        m_reussi = false;
        // A failed import leaves the list as it was.
        if (clone && m_indiceImport >= 0) {
            try {
                SupprimerLignesImport(*clone);
                m_marque.Lever();
            } catch (const ErreurBaseDeDonnees&) {
                // The mark stays: the next start removes them.
            }
        }
        if (m_indexDifferes) {
            try {
                m_indexDifferes->Retablir();
            } catch (const ErreurBaseDeDonnees&) {
                // Made again by the table's synchronisation at its next opening.
            }
            m_indexDifferes.reset();
        }
        suivi.AfficherErreur(m_messageErreur);
    }
    // The end report tells what the table holds, whatever the writer counted (a removal that failed).
    if (clone && m_indiceImport >= 0) {
        try {
            m_nbEcrits = CompterLignesImport(*clone);
        } catch (const ErreurBaseDeDonnees&) {
            // The writer's count stands.
        }
    }
    suivi.AfficherProgression(m_nbLus, m_nbEnregistrements);
    suivi.AfficherFinImport(m_reussi, m_nbVides);
    while (!m_arret && !m_sansAttente)
        QThread::msleep(50);
    if (m_annule && clone && m_indiceImport >= 0) {
        try {
            // The rows may have ended while the cancel was being confirmed.
            if (!m_marque.Pose())
                m_marque.Poser(*clone, m_typeImport, m_indiceMessage, m_indiceImport);
            SupprimerLignesImport(*clone);
            m_marque.Lever();
            m_nbEcrits = 0;
        } catch (const ErreurBaseDeDonnees& e) {
            m_messageErreur = e.Message();
        }
        m_reussi = false;
    }
}

void TacheImport::SupprimerLignesImport(SGBD& clone)
{
    clone.ExecuterRequeteFormat("delete from %s where [Indice Import] = %d",
                                QStringLiteral("[%1]").arg(TableCible(m_typeImport, m_indiceMessage)),
                                m_indiceImport);
}

int TacheImport::CompterLignesImport(SGBD& clone)
{
    int nombre = 0;
    clone.LireEntierFormat(nombre, "select count(*) from %s where [Indice Import] = %d",
                           QStringLiteral("[%1]").arg(TableCible(m_typeImport, m_indiceMessage)),
                           m_indiceImport);
    return nombre;
}

TacheImport::ColonnesParticulieres TacheImport::RelierColonnes(const SourceImport& source)
{
    ColonnesParticulieres colonnes;
    for (int i = 0; i < m_paires.size(); ++i) {
        Paire& p = m_paires[i];
        p.colonneSource = source.IndiceColonne(p.source);
        if (p.colonneSource < 0)
            continue;
        if (p.destination == QLatin1String("Email"))
            colonnes.email = i;
        if ((m_typeImport == 5 && p.destination == QLatin1String("Email")) ||
            (m_typeImport == 3 && p.destination == QLatin1String("Domain")))
            colonnes.test = p.colonneSource;
    }
    return colonnes;
}

// The rows the import will write at most: the rules read every row once.
int TacheImport::CompterLignesSource(SourceImport& source, const FiltreImport& filtre)
{
    if (filtre.Vide())
        return source.CompterLignes();
    int total = 0;
    QStringList v;
    source.Rembobiner();
    while (source.Suivant(v))
        total += filtre.Accepter(v) ? 1 : 0;
    source.Rembobiner();
    return total;
}

TacheImport::Instruction TacheImport::PreparerInstruction(SGBD& clone) const
{
    const QString table = TableCible(m_typeImport, m_indiceMessage);
    const QString maintenant = clone.FormaterDateHeureSQL(QDateTime::currentDateTime());
    const QString import = QString::number(m_indiceImport);
    Instruction instruction;
    switch (m_typeImport) {
    case 2:
        instruction.fixes = {{QStringLiteral("Indice Message"), QString::number(m_indiceMessage)},
                             {QStringLiteral("Indice Import"), import}};
        instruction.colonnesLigne = {QStringLiteral("Indice Auto"), QStringLiteral("Domaine")};
        instruction.compteur = QStringLiteral("Indice Destinataire");
        break;
    case 3:
        instruction.fixes = {{QStringLiteral("Indice Message"), QStringLiteral("-1")},
                             {QStringLiteral("Date"), maintenant},
                             {QStringLiteral("Indice Import"), import}};
        break;
    case 5:
        instruction.fixes = {{QStringLiteral("Indice Import"), import},
                             {QStringLiteral("UsedDate"), maintenant},
                             {QStringLiteral("Date"), maintenant}};
        break;
    default:
        instruction.fixes = {{QStringLiteral("Indice Import"), import}, {QStringLiteral("Date"), maintenant}};
        instruction.colonnesLigne = {QStringLiteral("Indice"), QStringLiteral("IdDossier")};
        instruction.compteur = QStringLiteral("Indice Liste Rouge");
        break;
    }
    for (const Paire& p : m_paires) {
        if (p.colonneSource >= 0) {
            instruction.colonnesLigne << p.destination;
            ++instruction.nbParametres;
        }
    }
    QStringList colonnes;
    QStringList constantes;
    for (const auto& [colonne, valeur] : std::as_const(instruction.fixes)) {
        colonnes << QStringLiteral("[%1]").arg(colonne);
        constantes << valeur;
    }
    for (const QString& colonne : std::as_const(instruction.colonnesLigne))
        colonnes << QStringLiteral("[%1]").arg(colonne);
    instruction.constantes = constantes.join(QLatin1Char(','));
    instruction.tete = clone.TraduireSQL(
        QStringLiteral("insert into [%1] (%2) values ").arg(table, colonnes.join(QLatin1Char(','))));
    return instruction;
}

bool TacheImport::RemplirTextes(const QStringList& valeurs, const SourceImport& source,
                                const ColonnesParticulieres& colonnes, QStringList& textes,
                                int& coupees) const
{
    const qsizetype positionDomaine = textes.size();
    if (m_typeImport == 2)
        textes.append(QStringLiteral("@"));
    bool vide = true;
    for (int i = 0; i < m_paires.size(); ++i) {
        const Paire& p = m_paires.at(i);
        if (p.colonneSource < 0)
            continue;
        const ColonneSource& c = source.Colonnes().at(p.colonneSource);
        bool coupee = false;
        QString v =
            ValeurColonne(m_typeImport, valeurs.value(p.colonneSource), c.taille, p.tailleCible, &coupee);
        coupees += coupee ? 1 : 0;
        vide = vide && v.isEmpty();
        if (i == colonnes.email) {
            v = ValeurEmail(m_typeImport, v);
            // The domain of the address as written, so that it matches the address.
            if (m_typeImport == 2)
                textes[positionDomaine] = ExtraireDomaine(v).left(100);
        }
        textes.append(v);
    }
    return vide;
}

bool TacheImport::SyntaxeAcceptee(const QStringList& valeurs, const ColonnesParticulieres& colonnes) const
{
    const QString teste = colonnes.test >= 0 ? valeurs.value(colonnes.test) : QString();
    if (m_typeImport == 3)
        return VerifierSyntaxeDomaine(teste);
    if (m_typeImport == 5)
        return VerifierSyntaxeEmail(teste);
    return true;
}

void TacheImport::ImporterLignes(SGBD& clone, SuiviTacheImport& suivi)
{
    // The source first: a damaged file stops here, before a number is drawn or a row written.
    std::unique_ptr<SourceImport> source = ConnexionsImport::Ouvrir(m_source);
    QStringList affectees;
    for (const Paire& p : std::as_const(m_paires))
        affectees << p.source;
    const FiltreImport filtre(FiltreImport::AvecConditionOutlook(LireRegles(clone, m_indiceFormatImport),
                                                                 m_source.codeTypeBase,
                                                                 source->NomsColonnes(), affectees),
                              *source);
    const ColonnesParticulieres colonnes = RelierColonnes(*source);
    const int total = CompterLignesSource(*source, filtre);
    m_nbEnregistrements = total;
    m_nbLus = 0;
    m_nbVides = 0;
    suivi.AfficherProgression(0, total);

    QSqlDatabase connexion = clone.Connexion();
    clone.AssurerOuverture(connexion);
    CompteursIdentifiants compteursPropres(clone);
    CompteursIdentifiants& compteurs = dmProg ? dmProg->Compteurs() : compteursPropres;
    m_indiceImport = compteurs.ObtenirNouvelIndice(QStringLiteral("Indice Import"), connexion, 1);
    // Before any row or index changes: a crash from here on is undone at the next start.
    m_marque.Poser(clone, m_typeImport, m_indiceMessage, m_indiceImport);
    const Instruction instruction = PreparerInstruction(clone);
    qint64 prochainIdentifiant = 0;
    if (!instruction.compteur.isEmpty() && total > 0)
        prochainIdentifiant =
            compteurs.ObtenirNouvelIndice(instruction.compteur, connexion, total) - total + 1;

    // Refused rows are counted as they come; the user is asked once the writer is back (AccepterRefus).
    const SurEchec surEchec = [&](const QString& message) {
        if (m_nbRefuses++ == 0)
            m_messageErreurLigne = message;
        return !m_annule && !m_arret;
    };
    const QString table = TableCible(m_typeImport, m_indiceMessage);
    const bool indexDifferables = clone.CodeSGBD() == SGBD::CodeSQLite || clone.CodeSGBD() == SGBD::CodeMySQL;
    if (m_typeImport == 2 && total > TailleTransaction && indexDifferables &&
        TableVide(connexion, clone.TraduireSQL(QStringLiteral("[%1]").arg(table))))
        m_indexDifferes = std::make_unique<IndexDifferes>(connexion, table);
    std::unique_ptr<Ecrivain> ecrivain =
        CreerEcrivain(clone, connexion, table, instruction.tete, instruction.constantes, instruction.fixes,
                      instruction.colonnesLigne, instruction.nbParametres, m_typeImport, m_indiceDossier,
                      m_indexDifferes != nullptr, surEchec);
    // Modes 1 and 4: the folder follows the identifier; the literal writer takes it as a text.
    const bool dossierApresIdentifiant =
        (m_typeImport == 1 || m_typeImport == 4) && !SGBDSQLite::Poignee(connexion);

    // Reading, mapping and checking a row (and its bulk encoding) happen ahead, on the reader's
    // thread when the source allows it; the statements stay on this one.
    const bool encoder = ecrivain->LignesEncodees();
    ChargementMariaDb::Encodeur encodeur;
    QStringList valeurs;
    LectureEnAvance lecture(
        [&](LigneImport& ligne, QByteArray& encodees) {
            while (source->Suivant(valeurs)) {
                if (!filtre.Vide() && !filtre.Accepter(valeurs))
                    continue;
                if (!instruction.compteur.isEmpty())
                    ligne.identifiant = prochainIdentifiant++;
                if (dossierApresIdentifiant)
                    ligne.textes.append(QString::number(m_typeImport == 4 ? m_indiceDossier : 0));
                if (RemplirTextes(valeurs, *source, colonnes, ligne.textes, ligne.coupees))
                    ligne.etat = LigneImport::Etat::Vide;
                else if (!SyntaxeAcceptee(valeurs, colonnes))
                    ligne.etat = LigneImport::Etat::Refusee;
                else if (encoder)
                    encodeur.Ligne(ligne.identifiant ? &*ligne.identifiant : nullptr, ligne.textes, encodees);
                return true;
            }
            return false;
        },
        source->LisibleDUnAutreFil());
    const LigneImport* ligne = nullptr;
    int dansTransaction = 0;
    ecrivain->Commencer();
    try {
        while (!m_arret && (ligne = lecture.Suivante()) != nullptr) {
            AttendrePause();
            if (m_arret)
                break;
            ++m_nbLus;
            if (m_nbLus % 100 == 0)
                suivi.AfficherProgression(m_nbLus, total);
            if (ligne->etat == LigneImport::Etat::Vide) {
                ++m_nbVides;
                continue;
            }
            if (ligne->etat == LigneImport::Etat::Refusee)
                continue;
            m_nbCoupees += ligne->coupees;
            if (!ecrivain->Ajouter(*ligne) || !AccepterRefus(suivi))
                break;
            if (++dansTransaction >= TailleTransaction) {
                if (!ecrivain->Vider() || !AccepterRefus(suivi))
                    break;
                ecrivain->Valider();
                ecrivain->Commencer();
                dansTransaction = 0;
            }
        }
        // A cancel ends here: the rows of the transaction under way go at once, the others with
        // the import's removal.
        if (!m_annule && ecrivain->Vider())
            AccepterRefus(suivi);
        if (m_annule)
            ecrivain->Annuler();
        else
            ecrivain->Valider();
    } catch (...) {
        ecrivain->Annuler();
        throw;
    }
    m_nbEcrits = ecrivain->Ecrits();
    m_nbChargesEnBloc = ecrivain->ChargesEnBloc();
    ecrivain.reset();
    if (m_indexDifferes) {
        m_indexDifferes->Retablir();
        m_indexDifferes.reset();
    }
    // Complete: a crash from now on keeps the rows. A cancel keeps the mark until they are gone.
    if (!m_annule)
        m_marque.Lever();
}
