#include "database/dataset/ChargeurLignes.h"

#include "core/PassageEntreFils.h"
#include "database/BorneRequete.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBD.h"
#include "database/SGBDMySQL.h"
#include "database/ServeurIndisponible.h"
#include "database/SessionServeur.h"
#include "database/dataset/DialecteSQL.h"

#include <QAtomicInt>
#include <QMetaObject>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <limits>
#include <mutex>

#include <sys/resource.h>
#include <unistd.h>

namespace {

QAtomicInt compteurConnexions;

constexpr qint64 PlaceAilleurs = -2; // counted by another loader

std::mutex verrouAvantInstruction;
ChargeurLignes::AvantInstruction avantInstruction;

// The dataset closed since the request was made.
struct Arret
{
};

// On SQLite a statement prepared on the columns a connection last knew, which another connection
// changed since, is prepared again by its first step; the Qt driver then writes that first row past
// the values it had sized for the old columns. A look at the schema in a read transaction loads the
// columns as they stand, and every statement of the request is prepared and read in that state.
class LectureFigee
{
public:
    explicit LectureFigee(QSqlDatabase& connexion) : m_connexion(connexion)
    {
        if (!connexion.driverName().startsWith(QLatin1String("QSQLITE")))
            return;
        if (!connexion.transaction())
            throw ErreurBaseDeDonnees(connexion.lastError());
        QSqlQuery schema(connexion);
        if (!schema.exec(QStringLiteral("SELECT 1 FROM sqlite_master LIMIT 1"))) {
            ErreurBaseDeDonnees erreur(schema.lastError());
            schema.finish();
            connexion.rollback();
            throw erreur;
        }
        m_ouverte = true;
    }
    ~LectureFigee()
    {
        if (m_ouverte)
            m_connexion.rollback();
    }
    LectureFigee(const LectureFigee&) = delete;
    LectureFigee& operator=(const LectureFigee&) = delete;

private:
    QSqlDatabase& m_connexion;
    bool m_ouverte = false;
};

} // namespace

ChargeurLignes::ChargeurLignes(const QSqlDatabase& source, QObject* parent)
    : QObject(parent), m_nomSource(source.connectionName()),
      m_nomConnexion(QStringLiteral("ChargeurLignes-%1").arg(compteurConnexions.fetchAndAddRelaxed(1) + 1)),
      m_pairServeur(SGBDMySQL::PairSocket(SGBDMySQL::SocketConnexion(source))), m_contexte(new QObject)
{
    m_fil.setObjectName(QStringLiteral("ChargeurLignes"));
    m_contexte->moveToThread(&m_fil);
    PassageEntreFils::SuivreFin(m_fil);
    m_fil.start();
    // Under a busy processor the window's thread goes first (Linux gives each thread its own nice
    // value): a count that runs long never holds the window's events.
    PassageEntreFils::Appeler(m_contexte, [] { setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 5); });
}

ChargeurLignes::~ChargeurLignes()
{
    m_generation = std::numeric_limits<quint64>::max();
    // Its thread is waited for below: a read stuck on a server that takes no order is cut.
    if (m_connexionFaite)
        BorneRequete::Abandonner(m_nomConnexion);
    LibererDuServeurAbsent();
    PassageEntreFils::Appeler(
        m_contexte,
        [this] {
            if (m_connexion.isValid()) {
                BorneRequete::DefinirArretable(m_connexion, false);
                SGBD::SupprimerConnexion(m_connexion);
            }
        },
        Qt::BlockingQueuedConnection);
    m_fil.quit();
    PassageEntreFils::Attendre(m_fil);
    delete m_contexte;
}

bool ChargeurLignes::PeutCharger(const QSqlDatabase& connexion)
{
    if (!connexion.isValid())
        return false;
    if (!connexion.driverName().startsWith(QLatin1String("QSQLITE")))
        return true;
    const QString nom = connexion.databaseName();
    return !nom.isEmpty() && nom != QLatin1String(":memory:") && !nom.contains(QLatin1String("mode=memory"));
}

void ChargeurLignes::DefinirAvantInstruction(AvantInstruction rappel)
{
    const std::lock_guard verrou(verrouAvantInstruction);
    avantInstruction = std::move(rappel);
}

void ChargeurLignes::DefinirGeneration(quint64 generation)
{
    if (m_generation.exchange(generation) != generation)
        ArreterLecturePerimee();
}

void ChargeurLignes::ArreterLecturePerimee()
{
    // A statement of a request that a later generation made stale stops on the server, instead of
    // loading it (and holding the table's locks) for a result nobody reads.
    const quint64 enCours = m_generationEnCours.load();
    if (enCours != 0 && enCours != m_generation.load())
        BorneRequete::Arreter(m_nomConnexion);
}

void ChargeurLignes::LibererDuServeurAbsent()
{
    // A request whose statement, or whose connection's greeting (which no stop order reaches),
    // waits on a server that does not answer would hold the program's end for its read time-out.
    if (m_generationEnCours.load() == 0 || !ServeurIndisponible::FinSession())
        return;
    const QSqlDatabase source = QSqlDatabase::database(m_nomSource, false);
    if (source.driverName() != QLatin1String("QMYSQL"))
        return;
    // An order that cannot reach the server marks it away.
    if (!ServeurIndisponible::Abandonne())
        SessionServeur(source).Existe();
    if (!ServeurIndisponible::Abandonne())
        return;
    // The window's connection may be closed by now, or its socket already cut.
    const QByteArray pair = SGBDMySQL::PairSocket(SGBDMySQL::SocketConnexion(source));
    SGBDMySQL::CouperConnexionsVers(pair.isEmpty() ? m_pairServeur : pair);
}

void ChargeurLignes::Repondre(std::function<void()> reponse)
{
    PassageEntreFils::Appeler(this, std::move(reponse), Qt::QueuedConnection);
}

void ChargeurLignes::Planifier(quint64 generation, const LecteurPages& lecteur, Travail travail)
{
    DefinirGeneration(generation);
    ++m_enCours;
    PassageEntreFils::Appeler(m_contexte, [this, generation, lecteur, travail = std::move(travail)] {
        // Told after the answers, which go the same way: once it is over, they were all told.
        const auto fin = qScopeGuard([this] { Repondre([this] { --m_enCours; }); });
        // Marked before the generation is looked at: the destructor, which changes the generation
        // and then reads the mark, either sees this request or is seen by it.
        m_generationEnCours = generation;
        const auto finRequete = qScopeGuard([this] { m_generationEnCours = 0; });
        if (Perime(generation) || !lecteur.Courant())
            return;
        try {
            OuvrirConnexion(lecteur);
            const LectureFigee lecture(m_connexion);
            travail([this, &lecteur, generation](const QString& sql, const QVariantList& liees) {
                AvantInstruction rappel;
                {
                    const std::lock_guard verrou(verrouAvantInstruction);
                    rappel = avantInstruction;
                }
                if (rappel)
                    rappel(sql);
                if (!lecteur.Courant() || Perime(generation))
                    throw Arret();
                return LecteurPages::Executer(m_connexion, lecteur.Dialecte(), sql, liees, false);
            });
        } catch (const Arret&) {
            // Its answers would be dropped: the dataset reads its rows anew once open again.
        } catch (const std::exception& exception) {
            // Stopped on the server as stale: nobody waits for its answer.
            if (Perime(generation))
                return;
            const QString message = QString::fromStdString(exception.what());
            Repondre([this, generation, message] { Q_EMIT erreur(generation, message); });
        }
    });
}

void ChargeurLignes::OuvrirConnexion(const LecteurPages& lecteur)
{
    if (!m_connexion.isValid()) {
        // Cloned by name, the form that may be called from another thread than the source's.
        m_connexion = QSqlDatabase::cloneDatabase(m_nomSource, m_nomConnexion);
        if (!m_connexion.isValid())
            throw ErreurBaseDeDonnees(QStringLiteral("The connection could not be copied."));
        BorneRequete::DefinirArretable(m_connexion, true);
        m_connexionFaite = true;
        // A copy of the window's connection: its reads may rightly wait long.
        if (m_connexion.driverName() == QLatin1String("QMYSQL"))
            SGBDMySQL::DefinirDelaiLecture(m_connexion, SGBDMySQL::DelaiLectureS);
    }
    if (!m_connexion.isOpen())
        lecteur.Dialecte().OuvrirConnexion(m_connexion);
}

void ChargeurLignes::Connecter(quint64 generation, const LecteurPages& lecteur)
{
    Planifier(generation, lecteur, [](const auto& executer) { executer(QStringLiteral("SELECT 1"), {}); });
}

void ChargeurLignes::DemanderPage(quint64 generation, int numeroPage, const LecteurPages& lecteur,
                                  const LecteurPages::Voisinage& voisinage, int premieres, bool croissant)
{
    Planifier(generation, lecteur, [=, this](const auto& executer) {
        const auto debutLu = [this, generation, numeroPage](const LecteurPages::Lignes& debut) {
            Repondre(
                [this, generation, numeroPage, debut] { Q_EMIT debutPageLu(generation, numeroPage, debut); });
        };
        LecteurPages::Lignes lignes =
            lecteur.LirePage(numeroPage, voisinage, executer, premieres, debutLu, croissant);
        Repondre([this, generation, numeroPage, lignes = std::move(lignes)] {
            Q_EMIT pageLue(generation, numeroPage, lignes);
        });
    });
}

void ChargeurLignes::DemanderCompte(quint64 generation, const LecteurPages& lecteur)
{
    Planifier(generation, lecteur, [this, generation, lecteur](const auto& executer) {
        const qint64 estime = lecteur.Estimer(executer);
        if (estime >= 0)
            Repondre([this, generation, estime] { Q_EMIT compteLu(generation, estime, false); });
        if (Perime(generation))
            return;
        const qint64 nombre = lecteur.Compter(executer);
        Repondre([this, generation, nombre] { Q_EMIT compteLu(generation, nombre, true); });
    });
}

void ChargeurLignes::DemanderPosition(quint64 generation, const LecteurPages& lecteur,
                                      const LecteurPages::Terme& condition,
                                      const LecteurPages::Repere& repere, qint64 total,
                                      const Estimation& estimation)
{
    Planifier(generation, lecteur, [=, this](const auto& executer) {
        LecteurPages::Position trouvee;
        if (!lecteur.OrdreSimple()) {
            trouvee = lecteur.Chercher(condition.condition, condition.liees, executer, repere, total);
        } else {
            trouvee.rang = lecteur.PremierRang(condition.condition, condition.liees, executer);
            if (!trouvee.rang.isEmpty() && !Perime(generation))
                trouvee.position =
                    Placer(generation, lecteur, trouvee.rang, repere, total, estimation, executer);
            if (trouvee.position == PlaceAilleurs)
                return;
        }
        int numeroPage = -1;
        LecteurPages::Lignes page;
        if (trouvee.position >= 0 && !trouvee.rang.isEmpty() && !Perime(generation)) {
            numeroPage = static_cast<int>(trouvee.position / lecteur.TaillePage());
            LecteurPages::Voisinage voisinage;
            voisinage.positionAncre = trouvee.position;
            voisinage.rangAncre = trouvee.rang;
            voisinage.total = total;
            page = lecteur.LirePage(numeroPage, voisinage, executer);
        }
        Repondre([this, generation, trouvee, numeroPage, page = std::move(page)] {
            Q_EMIT positionLue(generation, trouvee, numeroPage, page);
        });
    });
}

// The row's place; when it needs a count, the row is first shown with its neighbours, read by key,
// at the place it likely has, so that the window shows it without waiting for the count.
qint64 ChargeurLignes::Placer(quint64 generation, const LecteurPages& lecteur, const LecteurPages::Rang& rang,
                              const LecteurPages::Repere& repere, qint64 total, const Estimation& estimation,
                              const LecteurPages::Executeur& executer)
{
    if (estimation.nombre < 0 || LecteurPages::MemePlace(rang, repere))
        return lecteur.Placer(rang, repere, total, executer);
    const int avant = lecteur.TaillePage() / 2;
    int indice = -1;
    LecteurPages::Lignes bloc = lecteur.LireBloc(rang, avant, lecteur.TaillePage(), indice, executer);
    if (indice < 0)
        return lecteur.Placer(rang, repere, total, executer);
    // Fewer rows before it than asked: they are all there, and its place is known.
    if (indice < avant)
        return indice;
    // The row found last among its neighbours (the next key of a search): its place is known too.
    // The row shows there at once, with them, instead of at an estimate that the count then moves;
    // its page follows.
    if (const qint64 place = lecteur.PlaceDansBloc(bloc, indice, repere); place >= 0) {
        Repondre([this, generation, place, indice, bloc = std::move(bloc), rang] {
            Q_EMIT blocLu(generation, place, indice, bloc, rang);
        });
        return place;
    }
    const qint64 apres = static_cast<qint64>(bloc.size()) - indice;
    const qint64 nombre = qMax(estimation.nombre, static_cast<qint64>(bloc.size()));
    qint64 position =
        estimation.position >= 0 ? estimation.position : lecteur.EstimerPosition(rang, nombre, executer);
    position = std::clamp<qint64>(position, indice, qMax<qint64>(indice, nombre - apres));
    Repondre([this, generation, position, indice, bloc = std::move(bloc), rang] {
        Q_EMIT blocLu(generation, position, indice, bloc, rang);
    });
    if (estimation.compterAilleurs) {
        Repondre([this, generation, rang] { Q_EMIT placeACompter(generation, rang); });
        return PlaceAilleurs;
    }
    if (Perime(generation))
        return -1;
    return lecteur.Placer(rang, repere, total, executer);
}

void ChargeurLignes::DemanderFin(quint64 generation, const LecteurPages& lecteur, qint64 total)
{
    Planifier(generation, lecteur, [this, generation, lecteur, total](const auto& executer) {
        const qint64 nombre = total >= 0 ? total : lecteur.Compter(executer);
        int numeroPage = -1;
        LecteurPages::Lignes page;
        if (nombre > 0 && !Perime(generation)) {
            numeroPage = static_cast<int>((nombre - 1) / lecteur.TaillePage());
            LecteurPages::Voisinage voisinage;
            voisinage.total = nombre;
            page = lecteur.LirePage(numeroPage, voisinage, executer);
        }
        Repondre([this, generation, nombre, numeroPage, page = std::move(page)] {
            Q_EMIT finLue(generation, nombre, numeroPage, page);
        });
    });
}
